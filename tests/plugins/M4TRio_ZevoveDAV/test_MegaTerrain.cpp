// The MegaTerrain's plain parts: the tile grid and where it stands in the
// world, the tile and neighbour names, and the mission file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MegaTerrain.h"
#include "TerExportText.h"

namespace
{
// Reads the file in binary, so its CR LF line ends reach the comparison unchanged. A file that
// cannot be opened gives an empty string, and the failure then shows up in the caller's
// comparison.
std::string MegaGolden(const char* name)
{
    std::ifstream in(std::string(M4TR_TEST_DATA_DIR) + "/../plugins/M4TRio_ZevoveDAV/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search goes on one character behind each hit, so overlapping matches count as well: "aa"
// stands twice in "aaa".
std::size_t MegaCount(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Builds a mission that gets a water block: it is asked for and the offset is above 0. Tests that
// want a dry or refused mission change a field of the result.
ter::MegaMissionParams MegaMission(int width, int height, const std::string& terFile)
{
    ter::MegaMissionParams m;
    m.Grid = ter::MegaGridFor(width, height);
    // Names go in row by row with x running fastest, so tile (x, y) is element y * nX + x: tile
    // (1, 2) of a 4 x 4 grid is element 9. The counts come from the grid, so 512 x 600 gives 2 x 2
    // = 4 names.
    for (int y = 0; y < m.Grid.nY; ++y)
        for (int x = 0; x < m.Grid.nX; ++x)
            m.TileFiles.push_back(ter::MegaTileFileName(terFile, x, y));
    m.WaterBlock = true;
    m.zOffset = 36.0f;
    m.zScale = 0.5f;
    m.SpawnHeight = 23.0f;
    return m;
}
} // namespace

TEST(MegaTerrain, GridIsCentredOnEachAxisByItsOwnTileCount)
{
    // The origin is minus half the tile count, in whole tiles of 256. 1000 / 256 gives 3 tiles and
    // 3 / 2 gives 1, so that axis starts at -256 and runs to 512. A single tile starts at 0.
    const struct
    {
        int W, H;
        int nX, nY;
        int OriginX, OriginY;
        int SpawnX, SpawnY;
    } cases[] = {
        {1024, 1024, 4, 4, -512, -512, 512, 512},
        {1000, 600, 3, 2, -256, -256, 256, 256}, // the remainders are left out
        {256, 256, 1, 1, 0, 0, 0, 0},
        // Wide and tall fields: each axis by its own count, so the spawn
        // pixel stays on the map.
        {1024, 256, 4, 1, -512, 0, 512, 0},
        {256, 1024, 1, 4, 0, -512, 0, 512},
        {2048, 768, 8, 3, -1024, -256, 1024, 256},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
        const ter::MegaGrid g = ter::MegaGridFor(c.W, c.H);
        ASSERT_TRUE(g.Valid());
        EXPECT_EQ(g.nX, c.nX);
        EXPECT_EQ(g.nY, c.nY);
        EXPECT_EQ(g.Count(), c.nX * c.nY);
        EXPECT_EQ(g.OriginX, c.OriginX);
        EXPECT_EQ(g.OriginY, c.OriginY);
        EXPECT_EQ(g.SpawnX, c.SpawnX);
        EXPECT_EQ(g.SpawnY, c.SpawnY);
        // The spawn pixel is the world origin and lies inside the exported tiles.
        EXPECT_EQ(g.OriginX + g.SpawnX, 0);
        EXPECT_EQ(g.OriginY + g.SpawnY, 0);
        EXPECT_LT(g.SpawnX, g.nX * 256);
        EXPECT_LT(g.SpawnY, g.nY * 256);
    }
    // One side below 256 makes the whole grid invalid, however long the other is. -256 divides
    // evenly by the tile side and still has to be refused.
    for (const auto& [w, h] : {std::pair{255, 1024}, {1024, 255}, {0, 0}, {-256, 512}})
        EXPECT_FALSE(ter::MegaGridFor(w, h).Valid()) << w << " x " << h;
}

TEST(MegaTerrain, TilesAreNamedBesideTheFileAndNeighboursRelativeToTheGameFolder)
{
    const std::string file = "/g/scriptsAndAssets/data/terrains/island.ter";
    // Tile (0, 0) keeps the chosen name unchanged; the others get their position put in before the
    // extension, without padding.
    EXPECT_EQ(ter::MegaTileFileName(file, 0, 0), file);
    EXPECT_EQ(ter::MegaTileFileName(file, 1, 0), "/g/scriptsAndAssets/data/terrains/island_x1y0.ter");
    EXPECT_EQ(ter::MegaTileFileName(file, 3, 12), "/g/scriptsAndAssets/data/terrains/island_x3y12.ter");
    // Only the last dot of the file name starts the extension. The dots in the folder and in
    // "my.map" stay where they are.
    EXPECT_EQ(ter::MegaTileFileName("/g.d/my.map.ter", 0, 1), "/g.d/my.map_x0y1.ter");

    const struct
    {
        // A slash at the end of the game folder makes no difference, and backslashes come out as
        // forward slashes. The match has to end at a folder boundary, so "/g" does not cover
        // "/games". Steps up are resolved before the comparison: "/g/../x" is "/x" and lies
        // outside "/g".
        std::string File, Game, Relative;
    } relative[] = {
        {file, "/g", "scriptsAndAssets/data/terrains/island.ter"},
        {file, "/g/", "scriptsAndAssets/data/terrains/island.ter"},
        {"C:\\Game\\data\\terrains\\island.ter", "C:\\Game", "data/terrains/island.ter"},
        // Outside the game folder, or in a sibling that only starts like it:
        // the whole name.
        {file, "/h", file},
        {"/games/island.ter", "/g", "/games/island.ter"},
        {"/g/../x/island.ter", "/g", "/x/island.ter"},
    };
    for (const auto& c : relative)
        EXPECT_EQ(ter::MegaRelativeName(c.File, c.Game), c.Relative) << c.File << " in " << c.Game;

    // Tile (0, 0) of a 4 x 4 grid names tile (1, 0) and tile (0, 1).
    const ter::MegaGrid four = ter::MegaGridFor(1024, 1024);
    // The neighbour names are built from the relative name, so they carry its forward slashes and
    // its folder.
    const std::string rel = ter::MegaRelativeName("C:\\Game\\data\\terrains\\island.ter", "C:\\Game");
    const ter::MegaNeighbours first = ter::MegaNeighbourNames(rel, four, 0, 0);
    EXPECT_EQ(first.X, "data/terrains/island_x1y0.ter");
    EXPECT_EQ(first.Y, "data/terrains/island_x0y1.ter");

    // The right and bottom edges of a 2 x 2 grid have no neighbour there.
    const ter::MegaGrid two = ter::MegaGridFor(512, 512);
    // A neighbour is the tile one step further on that axis. For tile (1, 0), x + 1 = 2 is past
    // the last column, so X has no name, while Y still names tile (1, 1).
    const struct
    {
        int X, Y;
        const char* NX;
        const char* NY;
    } edges[] = {
        {0, 0, "t/island_x1y0.ter", "t/island_x0y1.ter"},
        {1, 0, "", "t/island_x1y1.ter"},
        {0, 1, "t/island_x1y1.ter", ""},
        {1, 1, "", ""},
    };
    for (const auto& e : edges)
    {
        const ter::MegaNeighbours n = ter::MegaNeighbourNames("t/island.ter", two, e.X, e.Y);
        EXPECT_EQ(n.X, e.NX) << e.X << "," << e.Y;
        EXPECT_EQ(n.Y, e.NY) << e.X << "," << e.Y;
    }
    // The only tile of a 1 x 1 grid lies on the right and the bottom edge at once.
    const ter::MegaNeighbours single = ter::MegaNeighbourNames("t/island.ter", ter::MegaGridFor(256, 256), 0, 0);
    EXPECT_TRUE(single.X.empty() && single.Y.empty());
}

TEST(MegaTerrain, MissionFileOfTwoByTwoTilesWithWater)
{
    std::string text;
    std::string reason;
    // 600 leaves a remainder of 88 behind two tiles, so the grid is 2 x 2. The golden file then
    // fixes the whole text, line ends included.
    ASSERT_TRUE(ter::MissionTextMega(MegaMission(512, 600, "/g/data/island.ter"), text, reason)) << reason;
    EXPECT_EQ(text, MegaGolden("mega_2x2.mis"));
}

TEST(MegaTerrain, MissionAreaTilesAndWaterCoverTheWholeGrid)
{
    // The area runs from the origin to the origin plus the tile count times 256: for 1024 x 256
    // that is -512 to -512 + 4 * 256 = 512 in x and 0 to 256 in y. The last tile starts one tile
    // before the end, at 256.
    const struct
    {
        int W, H;
        const char* Area;
        const char* Water;
        std::vector<const char*> Positions; // first and last tile
    } cases[] = {
        {1024, 1024, "-512 -512 512 512", "1024 1024 50", {"-512 -512 0", "256 256 0"}},
        {1024, 256, "-512 0 512 256", "1024 256 50", {"-512 0 0", "256 0 0"}},
        {256, 256, "0 0 256 256", "256 256 50", {"0 0 0", "0 0 0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Area);
        const ter::MegaMissionParams m = MegaMission(c.W, c.H, "/g/island.ter");
        std::string text;
        std::string reason;
        ASSERT_TRUE(ter::MissionTextMega(m, text, reason)) << reason;
        // The tabs in front and the line end behind are part of the search, so indentation and CR
        // LF are checked along with the values.
        EXPECT_NE(text.find(std::string("\t\tArea = \"") + c.Area + "\";\r\n"), std::string::npos);
        EXPECT_NE(text.find(std::string("\t\tscale = \"") + c.Water + "\";\r\n"), std::string::npos);
        EXPECT_EQ(MegaCount(text, "\t\tnew TerrainBlock() {\r\n"), m.TileFiles.size());
        const std::size_t first = text.find(std::string("\t\t\tposition = \"") + c.Positions.front() + "\";");
        // The last tile is searched from the end of the text. With a single tile both searches hit
        // the same place, which is why the order check below allows equality.
        const std::size_t last = text.rfind(std::string("\t\t\tposition = \"") + c.Positions.back() + "\";");
        ASSERT_NE(first, std::string::npos);
        ASSERT_NE(last, std::string::npos);
        EXPECT_LE(first, last);
        // The search starts at the first tile's position, and the folder of the tile file is
        // replaced by "./".
        EXPECT_NE(text.find("\t\t\tterrainFile = \"./island.ter\";\r\n", first), std::string::npos);
    }

    // No water below the sea or when not asked for.
    for (const auto& [asked, offset] : {std::pair{true, -84.0f}, {false, 36.0f}, {true, 0.0f}})
    {
        ter::MegaMissionParams m = MegaMission(512, 512, "/g/island.ter");
        // The mission starts out with water, so the two values set here decide alone. An offset of
        // exactly 0 counts as dry.
        m.WaterBlock = asked;
        m.zOffset = offset;
        std::string text;
        std::string reason;
        ASSERT_TRUE(ter::MissionTextMega(m, text, reason));
        EXPECT_EQ(text.find("WaterBlock"), std::string::npos) << offset;
        // With the water block left out, the closing lines must still follow as they are, with
        // nothing behind the end mark.
        const std::string end = "\t};\r\n};\r\n//--- OBJECT WRITE END ---";
        EXPECT_EQ(text.substr(text.size() - end.size()), end);
    }
}

TEST(MegaTerrain, TileNamesAreQuotedForTheScriptOrRefused)
{
    // A quote in the file name is written with a backslash, so it does not end the script string
    // early.
    ter::MegaMissionParams m = MegaMission(256, 256, "/g/is\"land.ter");
    std::string text;
    std::string reason;
    ASSERT_TRUE(ter::MissionTextMega(m, text, reason)) << reason;
    EXPECT_NE(text.find("\t\t\tterrainFile = \"./is\\\"land.ter\";\r\n"), std::string::npos);

    // A line break cannot be kept by escaping here: the whole mission is refused, and the reason
    // has to say why.
    m = MegaMission(512, 256, "/g/is\nland.ter");
    EXPECT_FALSE(ter::MissionTextMega(m, text, reason));
    EXPECT_NE(reason.find("control character"), std::string::npos) << reason;

    m = MegaMission(512, 256, "/g/island.ter");
    // There must be one file name per tile. The 2 x 1 grid now has one name for two tiles and is
    // refused.
    m.TileFiles.pop_back();
    EXPECT_FALSE(ter::MissionTextMega(m, text, reason));
}
