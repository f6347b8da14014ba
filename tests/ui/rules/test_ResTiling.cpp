// The resolution and tiling group's arithmetic and its checks on Next, as
// plain functions: spin steps, read-outs and the size checks.
#include <gtest/gtest.h>
#include <string>

#include "support/LogEnv.h"
#include "ui/wizard/panes/ResTiling.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;

// A step goes to the next power of two in its direction, even from a value between two powers:
// ratio 3 goes to 4 or 2. Results stay within 1 to 32 for ratios and 64 to 4096 for tiles.
TEST(ResTiling, SpinStepsGoThroughPowersOfTwoWithinRange)
{
    // The signs run against intuition: a negative delta raises the value.
    const int up = -1, down = 1;
    const struct
    {
        bool Ratio;
        // Out-of-range starts land on the nearest bound: tile 10 gives 64 in both directions and
        // ratio 100 stepped down gives 32. A delta of 0 on tile 0 also gives 64.
        int Value, Delta, Expected;
    } cases[] = {
        {true, 3, up, 4},       {true, 3, down, 2},      {true, 1, down, 1},     {true, 32, up, 32},
        {true, 0, up, 2},       {true, 4, up, 8},        {true, 2, down, 1},     {true, 100, down, 32},
        {false, 100, down, 64}, {false, 4096, up, 4096}, {false, 512, down, 256}, {false, 10, down, 64},
        {false, 10, up, 64},    {false, 3000, up, 4096}, {false, 4096, down, 2048}, {false, 0, 0, 64},
    };
    for (const auto& c : cases)
    {
        const int got = c.Ratio ? ResTilingRatioStep(c.Value, c.Delta) : ResTilingTileStep(c.Value, c.Delta);
        EXPECT_EQ(got, c.Expected) << (c.Ratio ? "ratio " : "tile ") << c.Value << " delta " << c.Delta;
    }
    // Values far above the range step without overflowing.
    EXPECT_EQ(ResTilingTileStep(2000000000, up), 4096);
    // Called directly, the shared step has a floor of 1, so the minimum of 64 belongs to the tile
    // step.
    EXPECT_EQ(PowerOfTwoStep(-7, down), 1);
}

// Sizes are the height field times the ratio, and tile counts round up: 2000 / 512 and 1200 / 512
// give 4 x 3. When a single tile covers the map, the text asks about it but the input stays valid.
TEST(ResTiling, ReadOutsShowSizeTilesOrTheFirstIllegalValue)
{
    CResTilingFields hf;
    hf.HFnx = 1000;
    hf.HFny = 600;
    hf.HFSizeKnown = true;
    // Left at its defaults, which must mean an unknown size: both texts stay empty for legal
    // values, while an illegal ratio is still reported.
    CResTilingFields unknown;
    const struct
    {
        const CResTilingFields* Size;
        bool HiRes;
        int Ratio;
        bool Mosaic;
        int Tile;
        const char* SizeText;
        const char* TileText;
        bool Valid;
    } cases[] = {
        {&hf, true, 2, true, 512, "2000 x 1200 pixels", "4 x 3 tiles", true},
        {&hf, true, 2, true, 4096, "2000 x 1200 pixels", "mosaic with one tile?", true},
        {&hf, false, 2, true, 512, "1000 x 600 pixels", "2 x 2 tiles", true}, // ratio counts only with hi-res
        {&hf, true, 2, false, 512, "2000 x 1200 pixels", "", true},
        {&hf, true, 1, true, 1000, "1000 x 600 pixels", "mosaic with one tile?", true},
        {&hf, true, 0, true, 0, "<- illegal value", "", false}, // only the first problem is shown
        {&hf, true, 33, true, 512, "<- illegal value", "", false},
        {&hf, true, 2, true, 0, "", "<- illegal value", false},
        {&hf, true, 2, false, 0, "2000 x 1200 pixels", "", true}, // no tiles, no tile check
        {&hf, true, 2, true, 10, "2000 x 1200 pixels", "200 x 120 tiles", true},
        {&unknown, true, 2, true, 512, "", "", true},
        {&unknown, true, 40, true, 512, "<- illegal value", "", false},
    };
    for (const auto& c : cases)
    {
        const ResTilingInfo info = ResTilingInfoOf(*c.Size, c.HiRes, c.Ratio, c.Mosaic, c.Tile);
        EXPECT_EQ(info.SizeText, c.SizeText) << c.Ratio << " " << c.Tile;
        EXPECT_EQ(info.TileText, c.TileText) << c.Ratio << " " << c.Tile;
        EXPECT_EQ(info.Valid, c.Valid) << c.Ratio << " " << c.Tile;
    }
}

namespace
{
class ResTilingCheck : public ::testing::Test
{
  protected:
    // Only the limit: the rest of the tree holds what the project tests of
    // this program registered once for the process.
    void SetUp() override { ForgetLimit(); }
    // The settings tree is shared by the whole process, so the limit is removed after each test as
    // well as before it; a leftover value would change the results of later tests.
    void TearDown() override { ForgetLimit(); }
    static void ForgetLimit()
    {
        if (SettingsTree().ItemExistsA("Local.File.AutoMosaicLimit"))
            SettingsTree().DeleteItemA("Local.File.AutoMosaicLimit");
    }
    // Builds the pane's input in one line. Pass known as false to test the checks that run without
    // a height field size.
    static CResTilingFields Fields(int nx, int ny, bool hiRes, int ratio, bool mosaic, int tile, bool known = true)
    {
        CResTilingFields f;
        f.HFnx = nx;
        f.HFny = ny;
        f.HFSizeKnown = known;
        f.HiResFlag = hiRes;
        f.Ratio = ratio;
        f.MosaicFlag = mosaic;
        f.TileSize = tile;
        return f;
    }
    // Returns -1 when the setting does not exist, which keeps "never created" apart from 0, the
    // value that turns the limit off.
    static int Limit()
    {
        int limit = -1;
        return GetAppValue("Local.File.AutoMosaicLimit", VarID_int, &limit) ? limit : -1;
    }
    LogEnv Env;
};
} // namespace

// The limit applies to the longer side after scaling. Here 4096 x 4 = 16384 exceeds the default
// 8192, so tiles are switched on and the tile size drops from 2048 to 512.
TEST_F(ResTilingCheck, LargeUntiledMapIsSwitchedToTilesUnlessTheLimitIsOff)
{
    CResTilingFields f = Fields(4096, 4096, true, 4, false, 2048);
    bool forced = false;
    EXPECT_TRUE(ResTilingCheckSize(f, kResTilingAM, forced));
    EXPECT_TRUE(forced);
    EXPECT_TRUE(f.MosaicFlag);
    EXPECT_EQ(f.TileSize, 512);
    EXPECT_EQ(Limit(), 8192); // created on first use
    EXPECT_NE(Env.ReadEntries().find("CWizardPane_AM::OnNext report:\r\n - Disregarding user preference and forcing "
                                     "mosaic map due to large size."),
              std::string::npos);
    EXPECT_EQ(Env.Boxes.Count(), 0u);

    const int off = 0;
    ASSERT_TRUE(SetAppValue("Local.File.AutoMosaicLimit", VarID_int, &off));
    // Rebuilt because the previous call changed the fields in place.
    f = Fields(4096, 4096, true, 4, false, 2048);
    EXPECT_TRUE(ResTilingCheckSize(f, kResTilingTN, forced));
    // The flag was still true from the first call, so this also shows that the check resets it.
    EXPECT_FALSE(forced);
    EXPECT_FALSE(f.MosaicFlag);
    EXPECT_EQ(f.TileSize, 2048);

    // At the limit itself nothing is forced; a lower limit of the user's counts.
    const int limit = 4096;
    ASSERT_TRUE(SetAppValue("Local.File.AutoMosaicLimit", VarID_int, &limit));
    f = Fields(4096, 2048, true, 1, false, 512);
    EXPECT_TRUE(ResTilingCheckSize(f, kResTilingTN, forced));
    EXPECT_FALSE(forced);
    // One pixel over the limit on one side is enough, although the other side is only 2048.
    f = Fields(4097, 2048, false, 1, false, 512);
    EXPECT_TRUE(ResTilingCheckSize(f, kResTilingTN, forced));
    EXPECT_TRUE(forced);
    // The log heading follows the row passed in: the TN row reports under the normals pane, the AM
    // row above under its own.
    EXPECT_NE(Env.ReadEntries().find("CWizardPane_Normals::OnNext report:"), std::string::npos);
}

// In the size cases one side is 262144 x 32 = 8388608, twice the maximum of 4194304, while the
// other reaches only 32768. One side is therefore enough to refuse.
TEST_F(ResTilingCheck, RefusalsShowTheirMessageAndKeepTheWizardOnThePane)
{
    const struct
    {
        // Selects the pane, and with it the name of the map used in the size message.
        const ResTilingRow* Row;
        CResTilingFields Fields;
        const char* Text;
        unsigned Icon;
    } cases[] = {
        {&kResTilingAM, Fields(262144, 1024, true, 32, true, 512),
         "The attributes map size exceeds limit of 4194304 x 4194304 for tiled maps. Please reduce attributes map "
         "resolution.",
         platform::MB_ICONWARNING},
        {&kResTilingTN, Fields(1024, 262144, true, 32, false, 512), // forced to tiles, then still too large
         "The normal map size exceeds limit of 4194304 x 4194304 for tiled maps. Please reduce normal map resolution.",
         platform::MB_ICONWARNING},
        {&kResTilingLM, Fields(262144, 1024, true, 32, true, 512),
         "The light map size exceeds limit of 4194304 x 4194304 for tiled maps. Please reduce light map resolution.",
         platform::MB_ICONWARNING},
        {&kResTilingTX, Fields(262144, 1024, true, 32, true, 512),
         "The texture size exceeds limit of 4194304 x 4194304 for tiled maps. Please reduce texture resolution.",
         platform::MB_ICONWARNING},
        {&kResTilingAM, Fields(1000, 600, true, 2, true, 5000), "Invalid tile size (1...4096)",
         platform::MB_ICONINFORMATION},
        {&kResTilingAM, Fields(0, 0, true, 2, true, 0, false), "Invalid tile size (1...4096)",
         platform::MB_ICONINFORMATION},
        {&kResTilingAM, Fields(0, 0, true, 40, false, 512, false), "Invalid res ratio (1...32)",
         platform::MB_ICONINFORMATION},
    };
    for (const auto& c : cases)
    {
        // The recorder lives as long as the fixture, so without clearing it the count of one box
        // would fail from the second case on.
        Env.Boxes.Clear();
        CResTilingFields f = c.Fields;
        bool forced = false;
        EXPECT_FALSE(ResTilingCheckSize(f, *c.Row, forced)) << c.Text;
        const auto boxes = Env.Boxes.Boxes();
        // Must stop the test on a mismatch, because the next lines read the first box.
        ASSERT_EQ(boxes.size(), 1u) << c.Text;
        EXPECT_EQ(boxes[0].Text, c.Text);
        // Masks out the icon bits of the message box style, so the buttons do not affect the
        // comparison.
        EXPECT_EQ(boxes[0].Style & 0xF0u, c.Icon) << c.Text;
    }
}

TEST_F(ResTilingCheck, UnknownSizeChecksOnlyTheValues)
{
    // A tiny tile size that the spins never reach is legal when typed; an
    // unknown size skips the size rules.
    const struct
    {
        CResTilingFields Fields;
        bool Ok;
    } cases[] = {
        {Fields(0, 0, true, 32, false, 0, false), true},
        {Fields(0, 0, false, 99, true, 10, false), true}, // the ratio counts only with hi-res
        {Fields(100000, 100000, false, 1, true, 4096, false), true},
        {Fields(1000, 600, true, 2, true, 10), true},
    };
    for (const auto& c : cases)
    {
        CResTilingFields f = c.Fields;
        // Starts as true so that the false expected below proves the check writes the flag even
        // when it forces nothing.
        bool forced = true;
        EXPECT_EQ(ResTilingCheckSize(f, kResTilingAM, forced), c.Ok);
        EXPECT_FALSE(forced);
    }
    // The boxes are not cleared between the cases, so this covers the whole loop.
    EXPECT_EQ(Env.Boxes.Count(), 0u);
    EXPECT_EQ(Limit(), -1); // only a known untiled size reads the limit
}
