// The arithmetic and texts of a TER export without the host: sizes, the
// height fit, the dialog's name completion and folder test, and the mission
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TerExportText.h"
#include "TerHeight.h"
#include "support/TempEnv.h"

namespace fs = std::filesystem;

namespace
{
// Splits at CR LF and leaves the line ends out. What follows the last CR LF is pushed too, so a
// text that ends with a line end gives one more, empty entry. A lone LF stays inside its line.
std::vector<std::string> TxLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}

std::size_t TxCount(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(TerExportText, NearestPowerOfTwoResolvesTiesUpward)
{
    // 3, 768 and 1536 lie midway between two powers and take the upper one; 767 is 255 above 512
    // but 257 below 1024, so it goes down. Zero and negative sizes give -1.
    const std::pair<int, int> cases[] = {{1, 1},      {2, 2},       {3, 4},       {5, 4},       {6, 8},
                                         {767, 512},  {768, 1024},  {1025, 1024}, {1536, 2048}, {4096, 4096},
                                         {0, -1},     {-1, -1}};
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(ter::NearestPowerOfTwo(n), expected) << n;
    const std::pair<int, int> below[] = {{0, -1}, {1, 1}, {767, 512}, {1024, 1024}, {8191, 4096}};
    for (const auto& [n, expected] : below)
        EXPECT_EQ(ter::LargestPowerOfTwoNotAbove(n), expected) << n;
}

TEST(TerExportText, HeightFitUsesTheSpareRoomAndRescalesOnlyWhenAsked)
{
    // A sample is (height + zOffset) x zScale x 32, so 65535 stands for 2047.96875 m, the largest
    // range that fits at scale 1. Spare room lifts the lowest point by up to 16 m: a range of 2040
    // m leaves 7.96875 m, hence the sample 255. In the last case the range is 4095.9375 m and the
    // offset still counts in unscaled metres: (4045.9375 + 50) x 0.5 x 32 = 65535.
    const struct
    {
        float Min, Max;
        bool Exceeds;
        float zScale, zOffset;
        int FirstSample, LastSample;
    } cases[] = {
        {10.0f, 10.0f, false, 1.0f, 6.0f, 512, 512},                // flat: lifted by 16 m of room
        {100.0f, 100.0f + 2047.96875f, false, 1.0f, -100.0f, 0, 65535}, // exactly the limit
        {0.0f, 2031.96875f, false, 1.0f, 16.0f, 512, 65535},        // the whole 512 of room
        {0.0f, 2040.0f, false, 1.0f, 7.96875f, 255, 65535},         // part of it
        {-50.0f, 4045.9375f, true, 0.5f, 50.0f, 0, 65535},          // twice the limit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Max);
        EXPECT_EQ(ter::HeightRangeExceedsLimit(c.Min, c.Max), c.Exceeds);
        const ter::HeightFit fit = ter::FitHeights(c.Min, c.Max, true);
        EXPECT_FLOAT_EQ(fit.zScale, c.zScale);
        EXPECT_FLOAT_EQ(fit.zOffset, c.zOffset);
        bool clamped = false;
        EXPECT_EQ(ter::EncodeHeight(c.Min, fit.zOffset, fit.zScale, clamped), c.FirstSample);
        EXPECT_EQ(ter::EncodeHeight(c.Max, fit.zOffset, fit.zScale, clamped), c.LastSample);
        // 0 and 65535 are also what clamping yields, so this flag is what tells an exact fit from
        // a height cut off.
        EXPECT_FALSE(clamped);
    }
    // Declined: the scale stays 1 and nothing is lifted.
    const ter::HeightFit kept = ter::FitHeights(0.0f, 4095.9375f, false);
    EXPECT_FLOAT_EQ(kept.zScale, 1.0f);
    EXPECT_FLOAT_EQ(kept.zOffset, 0.0f);
}

TEST(TerExportText, DefaultHeightfieldScriptSpellsEscapesAsTwoCharacters)
{
    EXPECT_EQ(ter::DefaultHeightfieldScript(),
              "General\\tTab_general\\tgeneral_min_height\\t50.000000\\tgeneral_scale\\t300.000000"
              "\\tgeneral_water\\t0.000000\\tgeneral_centerx\\t0.000000\\tgeneral_centery\\t0.000000");
}

TEST(TerExportText, OnlyAFieldLargerThanOneFileGetsTheWindowNote)
{
    for (const auto& [w, h] : {std::pair{256, 256}, {100, 256}, {1, 1}})
        EXPECT_EQ(ter::WindowOnlyNote(w, h), "") << w << " x " << h;
    EXPECT_EQ(ter::WindowOnlyNote(512, 300),
              "Only the window (0, 0) to (255, 255) of the 512 x 300 heightfield was exported. The MegaTerrain "
              "export (Torque TGEA) takes the whole field.");
    // One side over 256 is enough for the note, whichever side it is.
    EXPECT_NE(ter::WindowOnlyNote(256, 257), "");
    EXPECT_NE(ter::WindowOnlyNote(257, 10), "");
}

TEST(TerExportText, FileNamesAreCompletedUnderTheGameFolder)
{
    // The version picks the folder for a bare name: 3 gives data/terrains, 5 puts scriptsAndAssets
    // in front of it, 7 gives art/terrains, and 4 stays in the game folder itself. A relative name
    // with a separator starts from the game folder instead. The .ter is added when the name has no
    // dot of its own, so terrain.old.bak keeps its ending. Backslashes come out as slashes.
    const struct
    {
        const char* Name;
        const char* Game;
        int Version;
        const char* Expected;
    } cases[] = {
        {"My Map", "/g/Game/", 5, "/g/Game/scriptsAndAssets/data/terrains/My Map.ter"},
        {"My Map", "/g/Game", 3, "/g/Game/data/terrains/My Map.ter"},
        {"island", "/g/Game", 7, "/g/Game/art/terrains/island.ter"},
        {"terrain.old.bak", "/g/Game", 3, "/g/Game/data/terrains/terrain.old.bak"},
        {"sub/x", "/g/Game", 3, "/g/Game/sub/x.ter"},
        {"sub\\x.ter", "\\g\\Game\\", 5, "/g/Game/sub/x.ter"},
        {"/other/x", "/g/Game", 5, "/other/x.ter"},
        {"x", "/g/Game", 4, "/g/Game/x.ter"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ter::CompleteTerFileName(c.Name, c.Game, c.Version), c.Expected) << c.Name;
    EXPECT_EQ(ter::FirstDotExtension("/a.b/terrain.old.bak"), "old.bak");
    EXPECT_EQ(ter::AutoTexturePath(5, "/g/Game/scriptsAndAssets/data/terrains/My Map.ter"), "../terrains/My Map");
    // Version 7 takes the name up to its first dot and adds a suffix, where version 5 gives a path
    // relative to the folder of the TER file.
    EXPECT_EQ(ter::AutoTexturePath(7, "C:\\Game\\art\\terrains\\isle.v2.ter"), "isle textures");
    EXPECT_EQ(ter::AutoTexturePath(3, ""), "");
    // Resolved from the folder that holds the TER file: up from terrains, back into it, then m,
    // with the closing backslash dropped.
    EXPECT_EQ(ter::TextureFolderFor("/g/Game/data/terrains/m.ter", "../terrains/m\\"), "/g/Game/data/terrains/m");
}

TEST(TerExportText, OnlyFilesWhoseResolvedPathLiesInTheGameFolderAreInside)
{
    m4tr::test::TempEnv temp;
    const fs::path game = temp.Root() / "Game";
    fs::create_directories(game / "data");
    // The name begins with Game, so a prefix test that left out the closing slash would accept it.
    // The folder is also the target of the link below.
    fs::create_directories(temp.Root() / "GameData");
    fs::create_directory_symlink(temp.Root() / "GameData", game / "link");
    // The folders new/deeper are not on disk, so a path must resolve even where its end does not
    // exist yet. The two .. steps leave data and then Game.
    const struct
    {
        fs::path File;
        bool Inside;
    } cases[] = {
        {game / "data" / "x.ter", true},
        {game / "new" / "deeper" / "x.ter", true},
        {temp.Root() / "GameData" / "x.ter", false}, // a sibling that starts alike
        {game / "data" / ".." / ".." / "x.ter", false},
        {game / "link" / "x.ter", false}, // a link out of the folder
        {game, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ter::IsInsideFolder(c.File.string(), game.string() + "/"), c.Inside) << c.File;
}

TEST(TerExportText, MissionFilesAreNamedUpToTheLastDotAndEscapeTheTerName)
{
    EXPECT_EQ(ter::MissionPathFor("/g/data/terrains/island.ter"), "/g/data/terrains/island.mis");
    // The last dot counts here, so my.map is kept, while FirstDotExtension starts at the first
    // one. In the next case the dot belongs to the folder, and .mis is appended.
    EXPECT_EQ(ter::MissionPathFor("/g/my.map.ter"), "/g/my.map.mis");
    EXPECT_EQ(ter::MissionPathFor("/g.d/plain"), "/g.d/plain.mis");
    // The newline turns into the four characters \x0a; the d after them is the next letter of the
    // input.
    EXPECT_EQ(ter::EscapeScriptString("a\"b\\c\nd"), "a\\\"b\\\\c\\x0ad");

    ter::MissionParams p;
    // Left unescaped, the first quote in this name would end the string and the rest would be read
    // as script.
    p.TerFileName = "x\"; quit(); \".ter";
    const std::string text = ter::MissionTextTGE(p);
    EXPECT_NE(text.find("\t\tterrainFile = \"./x\\\"; quit(); \\\".ter\";\r\n"), std::string::npos);
}

TEST(TerExportText, TgeMissionFileLineByLine)
{
    ter::MissionParams p;
    p.TerFileName = "island.ter";
    p.WaterBlock = true;
    p.zOffset = 16.0f;
    p.zScale = 0.5f;
    p.Wrap = true;
    const std::string text = ter::MissionTextTGE(p);
    const std::vector<std::string> lines = TxLines(text);
    // 70 lines, 7 of them followed by an empty line; the last has no end.
    ASSERT_EQ(lines.size(), 70u + 7u);
    EXPECT_EQ(lines[0], "// Mission file generated by M4TRio_ZevoveDAV");
    EXPECT_EQ(lines[4], "\tEnabled = \"1\";");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[17], "\t\tArea = \"-1024 -1024 1024 1024\";");
    EXPECT_EQ(lines[37], "\tnew Sun() {");
    EXPECT_EQ(lines[38], "\t\tcanSaveDynamicFields = \"1\";");
    EXPECT_EQ(lines[39], "\t\tazimuth = \"0\";");
    EXPECT_EQ(lines[53], "\t\tposition = \"-1024 -1024 0\";");
    EXPECT_EQ(lines[57], "\t\tterrainFile = \"./island.ter\";");
    EXPECT_EQ(lines[59], "\t\ttile = \"1\";");
    EXPECT_EQ(lines[62], "\tnew WaterBlock() {");
    EXPECT_EQ(lines[63], "\t\tposition = \"0 0 8.000000\";"); // the sea level scaled
    EXPECT_EQ(lines[65], "\t\tscale = \"2048 2048 50\";");
    EXPECT_EQ(lines[72], "\t\ttile = \"1\";");
    EXPECT_EQ(lines[75], "};");
    EXPECT_EQ(lines[76], "//--- OBJECT WRITE END ---");
    EXPECT_EQ(text.substr(text.size() - 2), "--");

    // Water needs both the request and a zOffset above zero: 0 and -84 give no block even when it
    // is asked for.
    const struct
    {
        bool Asked;
        float zOffset;
        bool Wrap;
        bool Water;
    } cases[] = {{true, 16.0f, false, true}, {true, -84.0f, false, false}, {true, 0.0f, true, false},
                 {false, 16.0f, true, false}};
    for (const auto& c : cases)
    {
        p.WaterBlock = c.Asked;
        p.zOffset = c.zOffset;
        p.Wrap = c.Wrap;
        const std::string t = ter::MissionTextTGE(p);
        EXPECT_EQ(TxCount(t, "new WaterBlock() {"), c.Water ? 1u : 0u) << c.zOffset;
        // The water block's tile is 1 whatever Wrap says, while the terrain's follows Wrap, so the
        // count is the sum of the two.
        EXPECT_EQ(TxCount(t, "\t\ttile = \"1\";"), (c.Water ? 1u : 0u) + (c.Wrap ? 1u : 0u)) << c.zOffset;
        // Without water the 13 entries 62 to 74 drop out, empty line included: 77 - 13 = 64.
        EXPECT_EQ(TxLines(t).size(), c.Water ? 77u : 64u);
    }
}

TEST(TerExportText, TgeaMissionFileLineByLine)
{
    // squareSize is 1 in this format, so the 256 samples of a side span 256 units: -128 to 128 for
    // the terrain, and a scale of 256 for the water.
    ter::MissionParams p;
    p.TerFileName = "a.b.ter";
    p.WaterBlock = true;
    p.zOffset = 36.0f;
    p.zScale = 1.0f;
    p.SpawnHeight = 141.5f;
    const std::string text = ter::MissionTextTGEA(p);
    const std::vector<std::string> lines = TxLines(text);
    // 105 lines, 9 of them followed by an empty line.
    ASSERT_EQ(lines.size(), 105u + 9u);
    EXPECT_EQ(lines[17], "\t\tArea = \"-128 -128 128 128\";");
    EXPECT_EQ(lines[28], "\t\tmaterialList = \"scriptsAndAssets/data/skies/sky_skybox.dml\";");
    EXPECT_EQ(lines[37], "\tnew sgSun() {");
    EXPECT_EQ(lines[39], "\t\tEnabled = \"1\";");
    EXPECT_EQ(lines[51], "\tnew SimGroup(PlayerDropPoints) {");
    EXPECT_EQ(lines[54], "");
    EXPECT_EQ(lines[55], "\t\tnew SpawnSphere() {");
    EXPECT_EQ(lines[58], "\t\t\tposition = \"0 0 141.500000\";");
    EXPECT_EQ(lines[64], "\t\t};");
    EXPECT_EQ(lines[70], "\t\tposition = \"-128 -128 0\";");
    EXPECT_EQ(lines[74], "\t\tterrainFile = \"./a.b.ter\";");
    EXPECT_EQ(lines[75], "\t\tsquareSize = \"1\";");
    EXPECT_EQ(lines[79], "");
    EXPECT_EQ(lines[80], "\tnew WaterBlock() {");
    EXPECT_EQ(lines[81], "\t\tposition = \"0 0 36.000000\";");
    EXPECT_EQ(lines[83], "\t\tscale = \"256 256 50\";");
    EXPECT_EQ(lines[109], "\t\trenderFogMesh = \"1\";");
    EXPECT_EQ(lines[110], "\t};");
    EXPECT_EQ(lines[113], "//--- OBJECT WRITE END ---");

    // WaterBlock is still set, so it is the negative level that removes the block.
    p.zOffset = -84.0f;
    EXPECT_EQ(TxCount(ter::MissionTextTGEA(p), "WaterBlock"), 0u);
}
