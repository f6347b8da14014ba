// The Atlas export's arithmetic and texts without the host: sizes, tile
// counts, the dialog's arrow steps, the folder rule, the script form of
// paths and the build script of both profiles.
#include <filesystem>
#include <gtest/gtest.h>

#include "AtlasRules.h"
#include "support/TempEnv.h"

namespace fs = std::filesystem;

TEST(AtlasRules, SizesTilesAndDepths)
{
    // Accepted sides are a power of two or one more than that. Raw turns 512 into 513 and leaves
    // 513 alone, and it also leaves refused sides such as 1000 unchanged. Zero is listed because a
    // bare bit test for powers of two would let it pass.
    const struct
    {
        int Side;
        bool Accepted;
        int Raw;
    } sides[] = {{512, true, 513}, {513, true, 513}, {1024, true, 1025}, {1025, true, 1025},
                 {1000, false, 1000}, {768, false, 768}, {514, false, 514}, {0, false, 0}};
    for (const auto& s : sides)
    {
        EXPECT_EQ(atlas::IsAtlasSide(s.Side), s.Accepted) << s.Side;
        EXPECT_EQ(atlas::RawSide(s.Side), s.Raw) << s.Side;
    }
    // Tiles are 512 wide and a started tile counts in full: 2048 gives 4, 2049 gives 5, and 100
    // still gives 1.
    const std::pair<int, int> tiles[] = {{512, 1}, {513, 2}, {1024, 2}, {2048, 4}, {2049, 5}, {100, 1}};
    for (const auto& [width, count] : tiles)
        EXPECT_EQ(atlas::TileCountPerSide(width), count) << width;
    // The depth is 1 at 512 and grows by one with each full doubling, so 1023 still gives 1 and
    // 8192, four doublings up, gives 5. Smaller fields stay at 1.
    const std::pair<int, int> depths[] = {{512, 1}, {1023, 1}, {1024, 2}, {2048, 3}, {4096, 4}, {8192, 5}, {100, 1}};
    for (const auto& [width, depth] : depths)
        EXPECT_EQ(atlas::DefaultTreeDepth(width), depth) << width;
    EXPECT_EQ(atlas::VirtualTextureSize(1024, 8.0f), 8192);
    // 513 times 1.5 is 769.5, and the fraction is dropped, not rounded up.
    EXPECT_EQ(atlas::VirtualTextureSize(513, 1.5f), 769);
}

TEST(AtlasRules, TreeDepthArrowsStopAtTheBitLengthAndAtOne)
{
    // The bound is the number of bits in the width: 4096 is 2 to the 12th and needs 13 bits.
    EXPECT_EQ(atlas::TreeDepthUpperBound(4096), 13);
    EXPECT_EQ(atlas::TreeDepthUpperBound(2048), 12);
    // A width of 0 has no bits to count, so a fixed bound of 24 is given instead.
    EXPECT_EQ(atlas::TreeDepthUpperBound(0), 24);
    // This width has 31 bits, but the bound stops at 25.
    EXPECT_EQ(atlas::TreeDepthUpperBound(1 << 30), 25);
    // Starts as true, so the first check below proves that a free step clears the flag and does
    // not just leave it alone.
    bool clamped = true;
    EXPECT_EQ(atlas::StepTreeDepth(12, true, 13, clamped), 13);
    EXPECT_FALSE(clamped);
    // At the bound the value stays and the flag goes up, which is the dialog's cue to beep.
    // Arriving at the bound, as the step from 12 to 13 did, does not count as clamped.
    EXPECT_EQ(atlas::StepTreeDepth(13, true, 13, clamped), 13);
    EXPECT_TRUE(clamped);
    EXPECT_EQ(atlas::StepTreeDepth(2, false, 13, clamped), 1);
    EXPECT_FALSE(clamped);
    EXPECT_EQ(atlas::StepTreeDepth(1, false, 13, clamped), 1);
    EXPECT_TRUE(clamped);
}

TEST(AtlasRules, ResolutionArrowsStepThroughPowersOfTwo)
{
    // Feeds each result into the next step, as repeated clicks on an arrow do, and records the
    // value and the flag of each click.
    auto walk = [](float from, bool up, int steps) {
        std::vector<float> seen;
        std::vector<bool> beeps;
        float v = from;
        for (int i = 0; i < steps; ++i)
        {
            // A fresh flag for each step keeps one clamped click from colouring the next.
            bool clamped = false;
            v = atlas::StepTextureResolution(v, up, clamped);
            seen.push_back(v);
            beeps.push_back(clamped);
        }
        return std::make_pair(seen, beeps);
    };
    // Seven steps lead from 8 to 1024; the eighth has nowhere to go, repeats 1024 and is the one
    // that beeps.
    auto [up, upBeeps] = walk(8.0f, true, 8);
    EXPECT_EQ(up, (std::vector<float>{16, 32, 64, 128, 256, 512, 1024, 1024}));
    EXPECT_EQ(upBeeps, (std::vector<bool>{false, false, false, false, false, false, false, true}));
    // Three steps lead from 8 down to 1, and the fourth stays there with a beep.
    auto [down, downBeeps] = walk(8.0f, false, 4);
    EXPECT_EQ(down, (std::vector<float>{4, 2, 1, 1}));
    EXPECT_EQ(downBeeps, (std::vector<bool>{false, false, false, true}));
    bool clamped = false;
    // A typed value between two powers goes to the neighbour in the arrow's direction: 5 becomes 8
    // upwards and 4 downwards.
    EXPECT_EQ(atlas::StepTextureResolution(5.0f, true, clamped), 8.0f);
    EXPECT_EQ(atlas::StepTextureResolution(5.0f, false, clamped), 4.0f);
    // A value below the lowest step is treated as if it were 1 before it goes up, so 0.5 gives 2
    // and not 1.
    EXPECT_EQ(atlas::StepTextureResolution(0.5f, true, clamped), 2.0f);
}

TEST(AtlasRules, MaxErrorArrowsStayWithinASixteenthAndSixteenTimesTheScale)
{
    // A quarter of the horizontal scale of 10, which is 2.5, is the starting point for both
    // directions.
    float v = 10.0f * 0.25f;
    bool clamped = false;
    // Each step doubles the value. The sixth lands on 160, sixteen times the scale, and landing
    // there is not yet clamped.
    for (const float expected : {5.0f, 10.0f, 20.0f, 40.0f, 80.0f, 160.0f})
    {
        v = atlas::StepMaxError(v, true, 10.0f, clamped);
        EXPECT_FLOAT_EQ(v, expected);
        EXPECT_FALSE(clamped);
    }
    EXPECT_FLOAT_EQ(atlas::StepMaxError(v, true, 10.0f, clamped), 160.0f);
    EXPECT_TRUE(clamped);
    // Each step down halves the value: 2.5, 1.25, 0.625. The last is 10 / 16, the lower bound, so
    // a third step changes nothing and sets the flag.
    v = 2.5f;
    v = atlas::StepMaxError(v, false, 10.0f, clamped);
    v = atlas::StepMaxError(v, false, 10.0f, clamped);
    EXPECT_FLOAT_EQ(v, 0.625f);
    EXPECT_FALSE(clamped);
    EXPECT_FLOAT_EQ(atlas::StepMaxError(v, false, 10.0f, clamped), 0.625f);
    EXPECT_TRUE(clamped);
}

TEST(AtlasRules, InsideTheFolderGoesByResolvedComponents)
{
    m4tr::test::TempEnv env;
    const fs::path root = env.Root();
    fs::create_directories(root / "TGEA" / "game");
    // This sibling shares its first letters with the folder, which tells a comparison by path
    // components from one by text.
    fs::create_directories(root / "TGEA2");
    fs::create_directories(root / "other");
    // The link lies outside the folder but leads into it, so the check has to follow links before
    // it compares.
    fs::create_symlink(root / "TGEA" / "game", root / "other" / "link");
    const std::string tgea = (root / "TGEA").string();
    // Targets need not exist yet, as "new/deeper" shows, so the part that is missing on disk must
    // still resolve. A ".." is followed out of the folder, and the folder itself does not count as
    // inside.
    const struct
    {
        fs::path Path;
        bool Inside;
    } cases[] = {
        {root / "TGEA" / "terrain.atlas", true},
        {root / "TGEA" / "game" / "terrain.atlas", true},
        {root / "TGEA" / "new" / "deeper" / "terrain.atlas", true},
        // A link into the folder counts where it leads.
        {root / "other" / "link" / "terrain.atlas", true},
        {root / "TGEA2" / "terrain.atlas", false},
        {root / "tgea" / "terrain.atlas", false},
        {root / "TGEA" / ".." / "other" / "terrain.atlas", false},
        {root / "TGEA", false},
        {root / "TGEAterrain.atlas", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(atlas::IsInsideFolder(c.Path.string(), tgea), c.Inside) << c.Path;
    // A trailing separator on the folder changes nothing.
    EXPECT_TRUE(atlas::IsInsideFolder((root / "TGEA" / "x.atlas").string(), tgea + "/"));
    EXPECT_FALSE(atlas::IsInsideFolder("", tgea));
}

TEST(AtlasRules, ScriptPathsAreRelativeToTheTgeaFolder)
{
    // This folder need not exist: the functions below are checked on the text of the paths.
    const std::string tgea = "/nowhere-h80/TGEA";
    EXPECT_EQ(atlas::ScriptFormOf("/nowhere-h80/TGEA/game/deleteme/HF.raw", tgea), "game/deleteme/HF.raw");
    // Backslashes become forward slashes, and the separator at the end of the folder does not cost
    // the result its first letter.
    EXPECT_EQ(atlas::ScriptFormOf("/nowhere-h80/TGEA/game\\sub/x.atlas", tgea + "/"), "game/sub/x.atlas");
    // A bare file name gets "./" in front; the next check shows that a path with a folder in it
    // stays as it is.
    EXPECT_EQ(atlas::AtlasPathForScript(atlas::ScriptFormOf("/nowhere-h80/TGEA/t.atlas", tgea)), "./t.atlas");
    EXPECT_EQ(atlas::AtlasPathForScript("game/t.atlas"), "game/t.atlas");
    // The layer folder is named after the Atlas file without its extension, so two exports into
    // one folder keep their textures apart.
    EXPECT_EQ(atlas::LayerTextureName("my terrain", 3), "my terrain layers/layer_3.jpg");

    std::string out;
    // Backslashes and quotes each get a backslash in front, while the space needs none.
    EXPECT_TRUE(atlas::EscapeScriptString("a\\b\"c d", out));
    EXPECT_EQ(out, "a\\\\b\\\"c d");
    // Control characters are refused, not escaped, so the caller has to check the return value
    // before it uses the text.
    for (const char* bad : {"new\nline", "tab\there", "bell\x07"})
        EXPECT_FALSE(atlas::EscapeScriptString(bad, out)) << bad;
}

namespace
{
// The values shared by the script tests. They appear as literals in kHead, so a change to the
// width, scale, step, error or depth here needs the same change there. AtlasFile does not appear
// in kHead, which lets tests replace it freely.
atlas::ScriptInput BaseInput(int profile)
{
    atlas::ScriptInput in;
    in.Profile = profile;
    in.TgeaDir = "/nowhere-h80/TGEA";
    in.ScratchDir = "/nowhere-h80/TGEA/game/deleteme";
    in.AtlasFile = "/nowhere-h80/TGEA/game/terrain.atlas";
    in.HFWidth = 512;
    in.HorizScale = 10.0f;
    in.HeightStep = 0.5f;
    in.MaxError = 2.5f;
    in.TreeDepth = 4;
    return in;
}

// The part of the script that both profiles share, with CR LF line ends. Floats are written with
// six decimals, and the width is the field's own 512, not the 513 of the raw file.
const char* const kHead = "//This script was generated by the M4TRio_Dazud2 plugin for M4TR\r\n"
                          "//For more info, please see <https://m4tr.example.org/help/torque/tgea-atlas-export/>\r\n"
                          "enableWinConsole(true);\r\n"
                          "setLogMode(6);\r\n"
                          "cls();\r\n"
                          "echo(\"Starting Atlas Build!\\n\\n\");\r\n"
                          "\r\n"
                          "// make geometry CHU and atlas\r\n"
                          "atlasOldGenerateChunkFileFromRaw16(\"game/deleteme/HF.raw\", 512, 10.000000, 0.500000, "
                          "\"game/deleteme/HF.chu\", 2.500000, 4);\r\n"
                          "importOldAtlasCHU(\"game/deleteme/HF.chu\", \"game/deleteme/geom.atlas\");\r\n"
                          "\r\n";
} // namespace

TEST(AtlasRules, UniqueTextureScript)
{
    atlas::ScriptInput in = BaseInput(0);
    in.TextureTiles = 2;
    std::string text;
    std::string reason;
    ASSERT_TRUE(atlas::ComposeScript(in, text, reason)) << reason;
    // The whole text is compared, since order matters: the final call reads the atlases made above
    // it. The echoed "Build complete!" is the marker the console watch waits for, so neither can
    // change without the other.
    EXPECT_EQ(text, std::string(kHead) +
                        "// make texture map atlas\r\n"
                        "atlasGenerateTextureTOCFromTiles(2, \"game/deleteme/TX/TX_x%dy%d\", "
                        "\"game/deleteme/tex.atlas\", 0);\r\n"
                        "\r\n"
                        "// make unique textured atlas\r\n"
                        "atlasGenerateUniqueTerrain(\"game/terrain.atlas\", \"game/deleteme/geom.atlas\", "
                        "\"game/deleteme/tex.atlas\");\r\n"
                        "\r\n"
                        "echo(\"Build complete!\");\r\n"
                        "quit();");
}

TEST(AtlasRules, BlendedScriptGivesEachMosaicItsOwnTileCount)
{
    // 8 textures with a second opacity map, the Atlas file directly in the
    // TGEA folder, PNG light-map tiles.
    atlas::ScriptInput in = BaseInput(1);
    in.AtlasFile = "/nowhere-h80/TGEA/terrain.atlas";
    // The three mosaics get different counts, 4, 2 and 1, so a count used for the wrong mosaic
    // shows up in the text.
    in.LightTiles = 4;
    in.LightPng = true;
    in.OpacityTiles = 2;
    in.Opacity2Tiles = 1;
    in.Use8Textures = true;
    in.VirtualSize = 8192;
    // Two names in the eight-texture call leave six empty slots, because the number of arguments
    // is fixed.
    in.Layers = {"terrain layers/layer_1.jpg", "terrain layers/layer_2.jpg"};
    std::string text;
    std::string reason;
    ASSERT_TRUE(atlas::ComposeScript(in, text, reason)) << reason;
    EXPECT_EQ(text, std::string(kHead) +
                        "// make light map atlas\r\n"
                        "atlasGenerateTextureTOCFromTiles(4, \"game/deleteme/LM/LM_x%dy%d\", "
                        "\"game/deleteme/lightmap.atlas\", 1);\r\n"
                        "\r\n"
                        "// make opacity map atlas\r\n"
                        "atlasGenerateTextureTOCFromTiles(2, \"game/deleteme/alpha/alpha_x%dy%d\", "
                        "\"game/deleteme/opacity.atlas\", 1);\r\n"
                        "// make 2nd opacity map\r\n"
                        "atlasGenerateTextureTOCFromTiles(1, \"game/deleteme/alpha2/alpha2_x%dy%d\", "
                        "\"game/deleteme/opacity2.atlas\", 1);\r\n"
                        "\r\n"
                        "//generate blended terrain\r\n"
                        "atlasGenerateBlenderTerrain(\"./terrain.atlas\", \"game/deleteme/geom.atlas\", "
                        "\"game/deleteme/opacity.atlas\", \"game/deleteme/opacity2.atlas\", "
                        "\"game/deleteme/lightmap.atlas\", 8192, \"terrain layers/layer_1.jpg\", "
                        "\"terrain layers/layer_2.jpg\", \"\", \"\", \"\", \"\", \"\", \"\");\r\n"
                        "\r\n"
                        "echo(\"Build complete!\");\r\n"
                        "quit();");

    // Four textures: three names and one empty slot, no second opacity
    // map; five are refused.
    in.Use8Textures = false;
    // Opacity2Tiles is still 1 from above, so it is the texture mode and not the tile count that
    // drops the second opacity map.
    in.Layers = {"a", "b", "c"};
    ASSERT_TRUE(atlas::ComposeScript(in, text, reason)) << reason;
    EXPECT_EQ(text.find("2nd opacity"), std::string::npos);
    // The light map now follows the first opacity map directly, and one empty string fills the
    // fourth slot.
    EXPECT_NE(text.find("\"game/deleteme/opacity.atlas\", \"game/deleteme/lightmap.atlas\", 8192, \"a\", \"b\", "
                        "\"c\", \"\");"),
              std::string::npos)
        << text;
    in.Layers = {"a", "b", "c", "d", "e"};
    EXPECT_FALSE(atlas::ComposeScript(in, text, reason));
    EXPECT_EQ(reason, "layer count must be less than or equal to 4 for 'atlasGenerateBlenderTerrain'.");
}

TEST(AtlasRules, PathsAreEscapedAndControlCharactersRefused)
{
    atlas::ScriptInput in = BaseInput(0);
    // Quotes are legal in a file name here but would end the script's string early, so they must
    // arrive escaped.
    in.AtlasFile = "/nowhere-h80/TGEA/my \"best\" terrain.atlas";
    std::string text;
    std::string reason;
    ASSERT_TRUE(atlas::ComposeScript(in, text, reason));
    EXPECT_NE(text.find("atlasGenerateUniqueTerrain(\"./my \\\"best\\\" terrain.atlas\""), std::string::npos) << text;
    // A line break in the name would end the string and put "quit();" on a script line of its own,
    // so no script is composed.
    in.AtlasFile = "/nowhere-h80/TGEA/bad\r\nquit();.atlas";
    EXPECT_FALSE(atlas::ComposeScript(in, text, reason));
    EXPECT_EQ(reason, "a path holds a control character");
}
