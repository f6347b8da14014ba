// The T3D export's plain parts: the tile plan, the mission file's text, the
// spawn search and the material renames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "T3DPlan.h"
#include "TerExportText.h"
#include "TerHeight.h"

namespace
{
// Splits at CR LF only, so a bare line feed stays inside its line. What follows the last line end
// is kept as a line, even when it is empty.
std::vector<std::string> MissionLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", at))
    {
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    lines.push_back(text.substr(at));
    return lines;
}

// Compares whole lines, tabs included, so a value that merely contains the expected text does not
// pass.
bool HasLine(const std::string& text, const std::string& line)
{
    for (const std::string& l : MissionLines(text))
        if (l == line)
            return true;
    return false;
}

// Binary mode keeps the CR LF line ends. A file that cannot be opened gives an empty string, which
// no written mission matches.
std::string Golden(const char* name)
{
    std::ifstream in(std::string(M4TR_TEST_DATA_DIR) + "/t3d/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One tile of 1024 at 10 m; two by two tiles of 256 at 2 m with water.
ter::T3DMission OneTile()
{
    ter::T3DMission m;
    m.LevelName = "island";
    m.N = 1024;
    m.HorizScale = 10.0f;
    // The file names and the texture sizes below are parallel lists with one entry for each tile.
    m.TileFiles = {"art/terrains/island.ter"};
    m.BaseTexSizes = {1024};
    m.SpawnX = 512;
    m.SpawnY = 512;
    m.SpawnZ = 40.0f;
    m.zOffset = 16.0f;
    return m;
}

ter::T3DMission FourTiles()
{
    ter::T3DMission m;
    m.LevelName = "bay";
    m.N = 256;
    // Neighbouring tiles share a row or column of samples, so two tiles of 256 make 2 * 255 + 1 =
    // 511 samples a side.
    m.TilesX = m.TilesY = 2;
    m.HorizScale = 2.0f;
    m.zScale = 0.5f;
    m.zOffset = 30.0f;
    // The water block needs both a minimum below 0 and the option; the tests take away one at a
    // time.
    m.MinAlt = -20.0f;
    m.WaterBlock = true;
    m.Azimuth = 225.0f;
    m.Elevation = 45.0f;
    // Row by row with x running fastest: (0, 0), (1, 0), (0, 1), (1, 1). The size 0 in the next
    // list therefore belongs to tile (0, 1).
    m.TileFiles = {"levels/bay.ter", "levels/bay_x1y0.ter", "levels/bay_x0y1.ter", "/elsewhere/bay_x1y1.ter"};
    m.BaseTexSizes = {256, 256, 0, 256};
    m.SpawnX = 128;
    m.SpawnY = 130;
    m.SpawnZ = 2.5f;
    return m;
}
} // namespace

TEST(T3DPlan, TilesStepByOneLessThanTheirSideAndAreNamedByPosition)
{
    // Four tiles cover 4 * 255 + 1 = 1021 of the 1024 samples. A fifth would need 1276, so the
    // last three columns are left out.
    const ter::T3DTilePlan plan = ter::PlanTiles(1024, 1024, 256);
    EXPECT_EQ(plan.TilesX, 4);
    EXPECT_EQ(plan.TilesY, 4);
    EXPECT_EQ(plan.CoveredX, 1021);
    EXPECT_EQ((std::vector<int>{ter::TileOrigin(0, 256), ter::TileOrigin(1, 256), ter::TileOrigin(2, 256),
                                ter::TileOrigin(3, 256)}),
              (std::vector<int>{0, 255, 510, 765}));
    const ter::T3DTilePlan wide = ter::PlanTiles(1024, 512, 512);
    EXPECT_EQ(wide.TilesX, 2);
    EXPECT_EQ(wide.TilesY, 1);
    // A field one sample short of the tile side holds no tile, and the plan says so with a count
    // of 0.
    EXPECT_EQ(ter::PlanTiles(255, 1024, 256).TilesX, 0);

    EXPECT_EQ(ter::TileFileName("/g/levels/terrain.ter", 0, 0), "/g/levels/terrain.ter");
    EXPECT_EQ(ter::TileFileName("/g/levels/terrain.ter", 3, 2), "/g/levels/terrain_x3y2.ter");
    // The extension starts at the first dot of the file name here, so ".b" is dropped as well;
    // dots in the folder are left alone.
    EXPECT_EQ(ter::TileFileName("/g/my.levels/a.b.ter", 1, 0), "/g/my.levels/a_x1y0.ter");

    const struct
    {
        int X, Y;
        bool Materials, Split;
        // The flags add up: 2 is set in every case, 4 comes with the split, and 1 with the
        // materials, but only on tile (0, 0). So tile (0, 1) with both options has 2 + 4 = 6 and
        // tile (0, 0) has 7.
        uint32_t Flags;
    } cases[] = {
        {0, 0, false, false, 2}, {0, 0, true, false, 3}, {1, 0, true, false, 2},
        {0, 0, true, true, 7},   {0, 1, true, true, 6},  {2, 3, false, true, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ter::TileFlags(c.X, c.Y, c.Materials, c.Split), c.Flags) << c.X << "," << c.Y;
}

TEST(T3DPlan, HeightsAreFittedWithHeadroomOrSqueezedWhenAsked)
{
    // The lowest point is lifted to 16 m, so the offset is 16 + 20 = 36. A metre is 32 counts: -20
    // becomes 16 * 32 = 512 and 300 becomes 336 * 32 = 10752.
    ter::HeightFit fit = ter::FitHeights(-20.0f, 300.0f, false);
    EXPECT_EQ(fit.zScale, 1.0f);
    EXPECT_EQ(fit.zOffset, 36.0f);
    bool clamped = false;
    EXPECT_EQ(ter::EncodeHeight(-20.0f, fit.zOffset, fit.zScale, clamped), 512);
    EXPECT_EQ(ter::EncodeHeight(300.0f, fit.zOffset, fit.zScale, clamped), 10752);
    EXPECT_FALSE(clamped);
    // 2047.96875 is 65535 / 32, the highest altitude 16 bits can hold. A range of exactly that
    // size still fits, but leaves no room for headroom, so the offset is 0.
    EXPECT_FALSE(ter::HeightRangeExceedsLimit(0.0f, 2047.96875f));
    EXPECT_EQ(ter::FitHeights(0.0f, 2047.96875f, false).zOffset, 0.0f);
    EXPECT_TRUE(ter::HeightRangeExceedsLimit(0.0f, 3000.0f));
    // 3000 m would take 96000 counts, so the heights are scaled by 65535 / 96000, about 0.68, to
    // fit.
    fit = ter::FitHeights(0.0f, 3000.0f, true);
    EXPECT_EQ(fit.zScale, static_cast<float>(65535.0 / 96000.0));
    EXPECT_EQ(fit.zOffset, 0.0f);
    // The top lands on the last count but one or the last (single precision).
    EXPECT_GE(ter::EncodeHeight(3000.0f, fit.zOffset, fit.zScale, clamped), 65534);
    EXPECT_FALSE(clamped);
}

TEST(T3DMission, OneTileIsCentredOnTheOrigin)
{
    std::string text;
    std::string reason;
    ASSERT_TRUE(ter::MissionTextT3D(OneTile(), text, reason)) << reason;
    // 1024 samples of 10 m are 10240 m, and half of that lies on either side of the origin.
    EXPECT_TRUE(HasLine(text, "\t\tArea = \"-5120 -5120 5120 5120\";"));
    EXPECT_TRUE(HasLine(text, "\t\tnew TerrainBlock(TerrainTile_x0y0) {"));
    EXPECT_TRUE(HasLine(text, "\t\t\tposition = \"-5120 -5120 0\";"));
    EXPECT_TRUE(HasLine(text, "\t\t\tsquareSize = \"10.000000\";"));
    // No light-map settings: the defaults.
    EXPECT_TRUE(HasLine(text, "\t\t\tazimuth = \"0.0\";"));
    EXPECT_TRUE(HasLine(text, "\t\t\televation = \"30.0\";"));
    // No water below 0: no water block, whatever the option says.
    EXPECT_EQ(text.find("WaterBlock"), std::string::npos);
    EXPECT_EQ(text, Golden("one_tile.mis"));
}

TEST(T3DMission, TilesGoRowByRowAndTheWaterSitsAtTheScaledSeaLevel)
{
    const ter::T3DMission m = FourTiles();
    std::string text;
    std::string reason;
    ASSERT_TRUE(ter::MissionTextT3D(m, text, reason)) << reason;
    // W = 511 samples x 2 m = 1022 m.
    std::vector<std::size_t> at;
    // A tile that is not found gives npos, the largest value. Sorted offsets with a last one other
    // than npos therefore show that all four blocks are there and in order.
    for (const char* block : {"TerrainTile_x0y0", "TerrainTile_x1y0", "TerrainTile_x0y1", "TerrainTile_x1y1"})
        at.push_back(text.find(block));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_NE(at.back(), std::string::npos);
    // The second tile starts 255 samples of 2 m further on, at -511 + 510 = -1. The water level is
    // the offset times the scale, 30 * 0.5 = 15, and its extent is the full 1022 m on both axes.
    for (const char* line : {"\t\t\tposition = \"-511 -511 0\";", "\t\t\tposition = \"-1 -511 0\";",
                             "\t\t\tposition = \"-511 -1 0\";", "\t\t\tposition = \"-1 -1 0\";",
                             "\t\t\tbaseTexSize = \"0\";", "\t\t\tterrainFile = \"/elsewhere/bay_x1y1.ter\";",
                             "\t\t\tazimuth = \"225.0\";", "\t\t\televation = \"45.0\";",
                             "\tnew WaterBlock(theWater) {", "\t\tposition = \"0 0 15.000000\";",
                             "\t\tscale = \"1022 1022 50\";", "\t\tgridElementSize = \"5.0\";"})
        EXPECT_TRUE(HasLine(text, line)) << line;
    EXPECT_EQ(text, Golden("four_tiles.mis"));

    // Without the option, or at a minimum of exactly 0, no water.
    ter::T3DMission dry = m;
    dry.WaterBlock = false;
    ASSERT_TRUE(ter::MissionTextT3D(dry, text, reason));
    EXPECT_EQ(text.find("WaterBlock"), std::string::npos);
    // Starting again from the full mission brings the water option back, so only the minimum
    // altitude differs.
    dry = m;
    dry.MinAlt = 0.0f;
    ASSERT_TRUE(ter::MissionTextT3D(dry, text, reason));
    EXPECT_EQ(text.find("WaterBlock"), std::string::npos);
}

TEST(T3DMission, OddExtentsKeepTheirHalfMetreAndHostileTextsAreRefusedOrEscaped)
{
    ter::T3DMission m = OneTile();
    m.N = 256;
    m.TilesX = 2; // 511 m wide at 1 m
    m.HorizScale = 1.0f;
    m.TileFiles = {"a.ter", "b.ter"};
    m.BaseTexSizes = {256, 256};
    std::string text;
    std::string reason;
    ASSERT_TRUE(ter::MissionTextT3D(m, text, reason)) << reason;
    // Half of 511 m is 255.5, while the single row of 256 m gives a whole 128. The second tile
    // starts at -255.5 + 255 = -0.5.
    EXPECT_TRUE(HasLine(text, "\t\tArea = \"-255.5 -128 255.5 128\";"));
    EXPECT_TRUE(HasLine(text, "\t\t\tposition = \"-255.5 -128 0\";"));
    EXPECT_TRUE(HasLine(text, "\t\t\tposition = \"-0.5 -128 0\";"));
    // Negative zero compares equal to zero but would normally print with its sign; the mission
    // text must not contain "-0".
    EXPECT_EQ(ter::PlacementText(-0.0), "0");
    EXPECT_EQ(ter::PlacementText(-0.25), "-0.25");

    m.TileFiles = {"a\".ter", "b\\c.ter"};
    ASSERT_TRUE(ter::MissionTextT3D(m, text, reason)) << reason;
    EXPECT_TRUE(HasLine(text, "\t\t\tterrainFile = \"a\\\".ter\";"));
    EXPECT_TRUE(HasLine(text, "\t\t\tterrainFile = \"b\\\\c.ter\";"));
    // The level name goes through the same check as the file names, and a line break makes the
    // whole mission fail.
    m.LevelName = "two\nlines";
    EXPECT_FALSE(ter::MissionTextT3D(m, text, reason));
    EXPECT_NE(reason.find("control character"), std::string::npos);
    // The name is made valid again so that the next refusal can only come from the list of sizes,
    // which has one entry for two tiles.
    m.LevelName = "ok";
    m.BaseTexSizes = {256};
    EXPECT_FALSE(ter::MissionTextT3D(m, text, reason));
    EXPECT_EQ(reason, "cannot get stored tile tex size");
}

TEST(T3DSpawn, AStartUnderWaterWalksTenRaysToTheFirstDryPixel)
{
    // Everything is under water at 10 m except the pixels listed dry.
    const int x0 = 50, y0 = 50;
    // The search's second to fifth candidates in their order; the start pixel itself is the first.
    const std::vector<std::pair<int, int>> candidates = {{x0, y0 + 1}, {x0, y0 + 2}, {x0 - 3, y0 + 2}, {x0 - 5, y0}};
    for (std::size_t k = 0; k < candidates.size(); ++k)
    {
        std::map<std::pair<int, int>, bool> dry;
        // In round k the candidates before k are wet and those from k on are dry, so the result
        // must be candidate k. A search that tried them in another order would stop at a different
        // one.
        for (std::size_t j = k; j < candidates.size(); ++j)
            dry[candidates[j]] = true;
        // The tenth candidate is dry in every round and must still lose to the earlier ones.
        dry[{x0 + 10, y0}] = true;
        ter::SpawnGround g;
        g.Width = g.Height = 100;
        g.Ground = [&](int x, int y, float& z)
        {
            // Dry ground has an altitude made from its x, so the z that comes back shows which
            // column it was read from: (47, 52) gives 67. Wet ground at 1 m lies below the water
            // level of 10 m.
            z = dry.count({x, y}) ? 20.0f + static_cast<float>(x) : 1.0f;
            return true;
        };
        g.Water = [&](int x, int y, int& type, float& level)
        {
            type = dry.count({x, y}) ? 0 : 10;
            level = 10.0f;
            return true;
        };
        int x = x0, y = y0;
        // Position and altitude are passed in and overwritten. 1000 is no ground altitude in this
        // test, so a z that was left alone would be noticed.
        float z = 1000.0f;
        ter::FindDrySpawnPoint(g, x, y, z);
        EXPECT_EQ(std::make_pair(x, y), candidates[k]) << "candidate " << k + 2;
        EXPECT_EQ(z, 20.0f + static_cast<float>(candidates[k].first));
    }
    // Only candidate 10 is dry: (x + 10, y).
    ter::SpawnGround g;
    g.Width = g.Height = 100;
    // The nine candidates before (60, 50) are all wet here, so the search has to go through to its
    // last one.
    g.Ground = [](int x, int y, float& z)
    {
        z = (x == 60 && y == 50) ? 30.0f : 0.0f;
        return true;
    };
    g.Water = [](int x, int y, int& type, float& level)
    {
        type = (x == 60 && y == 50) ? 0 : 30;
        level = 5.0f;
        return true;
    };
    int x = x0, y = y0;
    float z = 1000.0f;
    ter::FindDrySpawnPoint(g, x, y, z);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(60, 50));
    EXPECT_EQ(z, 30.0f);

    // Without a water map: the start point at ground altitude.
    g.Water = nullptr;
    // The ground function from above is still in place and gives 0 at (50, 50), which is the
    // altitude expected below.
    x = y = 50;
    z = 1000.0f;
    ter::FindDrySpawnPoint(g, x, y, z);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(50, 50));
    EXPECT_EQ(z, 0.0f);
}

TEST(T3DRenames, AllRenamesApplyAtOnceSoThatNamesCanBeSwapped)
{
    // "A" stands twice and both are renamed; "a" stays, because names are compared with their
    // case.
    std::vector<std::string> layers = {"A", "B", "C", "A", "a"};
    // Done one after another, the first rename would turn "A" into "B" and the second would turn
    // it back. Each layer is therefore looked up once, by the name it had at the start.
    const int changed = ter::ApplyMaterialRenames({{"A", "B"}, {"B", "A"}, {"C", "C2"}}, layers);
    EXPECT_EQ(layers, (std::vector<std::string>{"B", "A", "C2", "B", "a"}));
    // The result counts changed layers, not renames: three renames change four of the five.
    EXPECT_EQ(changed, 4);
}
