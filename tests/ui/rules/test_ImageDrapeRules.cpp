// The image drape's plain rules: the colour mix with its two keys, the size
// of a drape built from a large map, the blink clock and the spin.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>

#include "ui/frame/DisplayCommands.h"
#include "ui/view/ImageDrapeRules.h"

// Covers functions that work on numbers and small structs alone, with no view or bitmap behind
// them. The mixing and size tests are tables of independent rows. The blink and menu tests carry
// state instead: the caller owns the DrapeBlink that each tick updates, and one CFrameState is
// changed step by step, so the order of the lines in those two tests matters.
TEST(ImageDrapeRules, ColourRuleKeysAndMix)
{
    constexpr uint32_t white = 0xFFFFFF, black = 0, map = 0x204080, red = 0x0000FF;
    // Transparency 0 shows the drape and 1 the map. The drape key is tested first: with both keys
    // matching, the map is shown, where the map key alone would show the drape. The map key also
    // overrides the transparency, so 0.75 still gives pure red. In the half mix each channel is
    // truncated by itself: 0x03 becomes 1.5 and then 0x01, 0xFF becomes 127.5 and then 0x7F.
    const struct
    {
        const char* Case;
        DrapeMix Mix;
        uint32_t Map, Drape, Shown;
    } cases[] = {
        {"drape key white hides white drape pixels", {0.0f, true, white, false, 0}, map, white, map},
        {"opaque drape replaces the map elsewhere", {0.0f, true, white, false, 0}, map, red, red},
        {"drape key wins over the map key", {0.0f, true, white, true, map}, map, white, map},
        {"map key shows the drape pure", {0.75f, false, white, true, map}, map, red, red},
        {"map key needs the map colour", {1.0f, false, white, true, black}, map, red, map},
        {"transparency 1 without keys shows the map", {1.0f, false, white, false, 0}, map, red, map},
        {"half and half, truncated", {0.5f, false, white, false, 0}, 0x000000, 0x0303FF, 0x01017F},
        {"the high byte of a buffer cell is no colour", {0.0f, true, white, false, 0}, map, 0xFF000000 | white, map},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Drape_MixColour(c.Map, c.Drape, c.Mix), c.Shown) << c.Case;
}

TEST(ImageDrapeRules, LargeMapsAreSampledEveryPowerOfTwoPixel)
{
    // The step doubles until both sides are at most 4096: 10000 goes to 5000 and then 2500, so the
    // step is 4 and the height is 6000 / 4 = 1500. Division truncates and nothing holds a side at
    // 1, so a map 1 pixel wide gives width 0.
    const struct
    {
        int W, H, OutW, OutH, Step;
    } cases[] = {
        {10000, 6000, 2500, 1500, 4},
        {4096, 4096, 4096, 4096, 1},
        {4097, 10, 2048, 5, 2},
        {1, 9000, 0, 2250, 4},
    };
    for (const auto& c : cases)
    {
        const DrapeBuildSize size = Drape_BuildSize(c.W, c.H);
        EXPECT_EQ(size.W, c.OutW) << c.W << "x" << c.H;
        EXPECT_EQ(size.H, c.OutH) << c.W << "x" << c.H;
        EXPECT_EQ(size.Step, c.Step) << c.W << "x" << c.H;
    }
}

TEST(ImageDrapeRules, DrapeBitmapKeepsTheDrapesDetailHalvedToMaxSizeSquared)
{
    // A side of the result is the buffer's side times drape over map: 160 * 4096 / 1024 = 640. The
    // buffer's own size is used when that is no larger on either side. MaxSize limits the area,
    // not a side: 1280 x 640 is below 1024 squared and stays, while 2560 x 2560 is halved twice to
    // 640. In the last row 1048576 x 2 goes to 524288 x 1 and then 262144 x 1, where plain halving
    // would have reached height 0.
    const struct
    {
        const char* Case;
        int BW, BH, DW, DH, MapW, MapH, MaxSize, OutW, OutH;
    } cases[] = {
        {"no larger than the map: the buffer's cells", 512, 512, 512, 512, 512, 512, 1024, 512, 512},
        {"smaller than the map", 300, 200, 100, 100, 600, 400, 1024, 300, 200},
        {"four times the map at base zoom fits", 256, 256, 1024, 1024, 256, 256, 1024, 1024, 1024},
        {"4096 over 1024 at base zoom: halved twice", 1024, 1024, 4096, 4096, 1024, 1024, 1024, 1024, 1024},
        {"4096 over 1024 with MaxSize 2048", 1024, 1024, 4096, 4096, 1024, 1024, 2048, 2048, 2048},
        {"4096 over 1024, a 640 buffer zoomed in", 640, 640, 4096, 4096, 1024, 1024, 1024, 640, 640},
        {"4096 over 1024, a 160 buffer zoomed in", 160, 160, 4096, 4096, 1024, 1024, 1024, 640, 640},
        {"4096 over 1024, a 320 x 160 strip", 320, 160, 4096, 4096, 1024, 1024, 1024, 1280, 640},
        {"only wider: the height follows the drape", 100, 100, 2000, 50, 1000, 1000, 1024, 200, 5},
        {"a side that truncates to 0 becomes 1", 100, 2, 2000, 100, 1000, 1000, 1024, 200, 1},
        {"halving holds a side at 1", 1024, 2, 1048576, 2, 1024, 2, 512, 262144, 1},
    };
    for (const auto& c : cases)
    {
        const DrapeBitmapSize size = Drape_BitmapSize(c.BW, c.BH, c.DW, c.DH, c.MapW, c.MapH, c.MaxSize);
        EXPECT_EQ(size.W, c.OutW) << c.Case;
        EXPECT_EQ(size.H, c.OutH) << c.Case;
        // The buffer's own area is the second bound because a result equal to the buffer is not
        // halved. The casts come before the multiplications so that the products are formed in 64
        // bits.
        EXPECT_LE(int64_t(size.W) * size.H, std::max(int64_t(c.MaxSize) * c.MaxSize, int64_t(c.BW) * c.BH))
            << c.Case;
    }
}

TEST(ImageDrapeRules, BlinkFlipsOnTheTickThatPassesThePeriod)
{
    // A new blinking drape starts hidden.
    DrapeBlink blink{0, false};
    // Twenty ticks of 50 ms reach exactly 1000, which is not yet past the period. The next tick
    // makes 1050 and flips the phase.
    for (int tick = 1; tick <= 20; ++tick)
        EXPECT_FALSE(Drape_BlinkTick(blink, 1000, 50)) << tick;
    EXPECT_TRUE(Drape_BlinkTick(blink, 1000, 50));
    EXPECT_TRUE(blink.Phase);
    // The clock restarts from 0; the 50 ms beyond the period are not carried over.
    EXPECT_EQ(blink.ElapsedMs, 0);
}

TEST(ImageDrapeRules, SpinStepsATenthAndHoldsTheEnds)
{
    // A negative delta raises the transparency and a positive one lowers it. Near the ends the
    // step is cut: 0.95 + 0.1 is held at 1.
    EXPECT_FLOAT_EQ(Drape_SpinTransparency(0.5f, -1), 0.6f);
    EXPECT_FLOAT_EQ(Drape_SpinTransparency(0.5f, 1), 0.4f);
    EXPECT_FLOAT_EQ(Drape_SpinTransparency(0.95f, -1), 1.0f);
    EXPECT_FLOAT_EQ(Drape_SpinTransparency(0.05f, 1), 0.0f);
    EXPECT_FLOAT_EQ(Drape_SpinTransparency(1.0f, -1), 1.0f);
    EXPECT_FLOAT_EQ(Drape_SpinTransparency(0.0f, 1), 0.0f);
}

TEST(ImageDrapeRules, MenuRulesOfTheDrapeAndOverlayCommands)
{
    CFrameState s;
    // Everything but the view is in place, so the first result depends on HasView alone.
    s.Ready = s.HasProject = s.ProjectOpen = true;
    // Without a view there is nothing to drape over.
    EXPECT_EQ(UpdateDisplayCmd_ImageDrape(s).Enable, CmdTri::Off);
    s.HasView = true;
    EXPECT_EQ(UpdateDisplayCmd_ImageDrape(s).Enable, CmdTri::On);
    EXPECT_EQ(UpdateDisplayCmd_ImageDrape(s).Check, CmdTri::Off);
    s.ImageDrapeShown = true;
    EXPECT_EQ(UpdateDisplayCmd_ImageDrape(s).Check, CmdTri::On);
    EXPECT_EQ(UpdateDisplayCmd_OverlayManager(s).Enable, CmdTri::On);

    s.Busy = true;
    EXPECT_EQ(UpdateDisplayCmd_ImageDrape(s).Enable, CmdTri::Off);
    EXPECT_EQ(UpdateDisplayCmd_OverlayManager(s).Enable, CmdTri::Off);
    // Busy has to be cleared before the project is closed, or it would still switch both commands
    // off and hide the effect of ProjectOpen.
    s.Busy = false;
    s.ProjectOpen = false;
    EXPECT_EQ(UpdateDisplayCmd_ImageDrape(s).Enable, CmdTri::Off);
    EXPECT_EQ(UpdateDisplayCmd_OverlayManager(s).Enable, CmdTri::On) << "the overlays are no project's";
    // Ready is the only flag changed since the overlay command was last found enabled, so it alone
    // accounts for the change.
    s.Ready = false;
    EXPECT_EQ(UpdateDisplayCmd_OverlayManager(s).Enable, CmdTri::Off);
}
