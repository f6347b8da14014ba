// The arithmetic of the main-road wizard panes: size limits and slider
// series, read-outs, rounding to the design-map ratio, noise conversions and
// the Perlin slider limits.
#include <gtest/gtest.h>

#include "ui/wizard/panes/PaneRules.h"

using namespace wizpanes;

TEST(HFSizeRules, WorldSizeTextStepsDownItsUnits)
{
    // The extent and the area choose their units separately. 512 m stays in metres while its area,
    // 262144 sq. m, is already given as 0.262 sq. km; 65536 sq. m is not converted. In the fourth
    // row 256 x 0.001 m is 0.256 m, shown as 256 mm.
    const struct
    {
        int nx, ny;
        float scale;
        const char* text;
    } cases[] = {
        {512, 512, 10.0f, "World size: 5.12 x 5.12 km (26.2 sq. km)"},
        {512, 512, 1.0f, "World size: 512 x 512 m (0.262 sq. km)"},
        {256, 256, 1.0f, "World size: 256 x 256 m (65536 sq. m)"},
        {256, 256, 0.001f, "World size: 256 x 256 mm (65536 sq. mm)"},
        {8192, 4096, 10.0f, "World size: 81.9 x 41.0 km (3355 sq. km)"},
        {131072, 131072, 10.0f, "World size: 1311 x 1311 km (1.72E+06 sq. km)"},
        // A width typed as text reads as 0: no extent to show.
        {0, 512, 10.0f, "World size: -"},
        {512, -3, 10.0f, "World size: -"},
        {512, 512, 0.0f, "World size: -"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HFWorldSizeText(c.nx, c.ny, c.scale), c.text) << c.nx << " at " << c.scale;
}

TEST(HFSizeRules, SliderSeriesFollowTheLimits)
{
    const HFLimits plain{256, 8192}, mosaic{256, 131072};
    // From 256 to 8192 is five doublings, and half steps make that 10 positions. From 256 to
    // 131072 is nine doublings, taken in whole steps.
    ASSERT_EQ(HFSliderSteps(plain, true), 10);
    ASSERT_EQ(HFSliderSteps(mosaic, false), 9);
    std::vector<int> series;
    // Even positions double the minimum and odd ones lie half-way to the next: 256, then 256 x 1.5
    // = 384, then 512.
    for (int p = 0; p <= 10; ++p)
        series.push_back(HFSliderValue(256, p, true));
    EXPECT_EQ(series, (std::vector<int>{256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 6144, 8192}));
    EXPECT_EQ(HFSliderValue(256, 9, false), 131072);
    // A size between two steps stands at the step above it; the minimum and
    // anything below at 0.
    const struct
    {
        int size;
        bool half;
        int pos;
    } positions[] = {{512, true, 2}, {100, true, 0}, {256, true, 0}, {600, true, 3}, {8192, true, 10},
                     {600, false, 2}, {131072, false, 9}};
    // The same size can stand at different positions: 600 lies between 512 and 768 in half steps,
    // so at 3, but between 512 and 1024 in whole steps, so at 2.
    for (const auto& c : positions)
        EXPECT_EQ(HFSliderPos(256, c.size, c.half), c.pos) << c.size;
}

TEST(HFSizeRules, ScaleSliderRunsOneTwoFive)
{
    const float values[] = {0.1f, 0.2f, 0.5f, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    for (int p = 0; p <= 12; ++p)
    {
        EXPECT_FLOAT_EQ(HFScaleValue(p), values[p]);
        EXPECT_EQ(HFScalePos(values[p]), p);
    }
    EXPECT_EQ(HFScalePos(0.0f), 0);
    // A scale between two steps goes to the upper one: 3 lies between 2 and 5 and stands at
    // position 5, whose value is 5. Values outside the range stop at the ends, 0 and 12.
    EXPECT_EQ(HFScalePos(3.0f), 5);
    EXPECT_EQ(HFScalePos(5000.0f), 12);
    EXPECT_EQ(HFScaleText(10.0f), "10");
    EXPECT_EQ(HFScaleText(0.5f), "0.5");
}

TEST(HFSizeRules, TileTextAndSpin)
{
    EXPECT_EQ(HFTileText(false, 1024, 1024, 256), "");
    // Tiles are counted upwards: 1000 / 256 is 3.9, which needs a fourth tile that is only partly
    // filled.
    EXPECT_EQ(HFTileText(true, 1024, 1000, 256), "4 x 4 mosaic");
    EXPECT_EQ(HFTileText(true, 512, 512, 512), "One tile in mosaic?");
    EXPECT_EQ(HFTileText(true, 512, 512, 0), "Invalid tile size");
    EXPECT_EQ(HFTileText(true, 0, 512, 256), "Invalid map size");
    // The spin doubles and halves along powers of two and stops where Next
    // accepts the tile size.
    EXPECT_EQ(HFSpinTile(512, -1), 1024);
    // A size that is not a power of two goes to the nearest one in the direction of the spin, so
    // 500 becomes 512 and not 1000. A delta of -1 means larger.
    EXPECT_EQ(HFSpinTile(500, -1), 512);
    EXPECT_EQ(HFSpinTile(512, 1), 256);
    EXPECT_EQ(HFSpinTile(4096, -1), 4096);
    EXPECT_EQ(HFSpinTile(64, 1), 64);
    HFValues v;
    v.Mosaic = true;
    v.Tile = HFSpinTile(HFSpinTile(2048, -1), -1);
    EXPECT_EQ(HFCheck(v, HFAllLimits{}), "");
}

TEST(HFSizeRules, NextRefusesAndCorrects)
{
    // Each row gives the values typed, the message and the values left behind. A refusal also
    // corrects the value it complains about, to the limit for a size and to 512 or 1 for the tile
    // or the scale, and leaves the others alone: 9000 x 300 becomes 8192 x 300.
    const struct
    {
        HFValues in;
        const char* message;
        int nx, ny, tile;
        float scale;
    } cases[] = {
        {{100, 512, 10, false, 512, false}, "The map size must be larger than or equal to 256x256.", 256, 512, 512, 10},
        {{9000, 300, 10, false, 512, false}, "The map size must be less than or equal to 8192x8192 in non-mosaic maps.",
         8192, 300, 512, 10},
        {{20000, 512, 10, true, 512, false}, "", 20000, 512, 512, 10},
        {{200000, 512, 10, true, 512, false}, "The map size must be less than or equal to 131072x131072 in mosaic maps.",
         131072, 512, 512, 10},
        {{100, 512, 10, true, 512, false}, "The map size must be larger than or equal to 256x256 in mosaic maps.", 256,
         512, 512, 10},
        {{512, 512, 10, true, 8192, false}, "Invalid tile size (1<=size<=4096)", 512, 512, 512, 10},
        {{512, 512, 0, false, 512, false}, "Invalid horizontal scale", 512, 512, 512, 1},
        {{512, 512, 10, false, 8192, false}, "", 512, 512, 8192, 10}, // the tile counts only with mosaic
    };
    for (const auto& c : cases)
    {
        // HFCheck changes what it is given, so it works on a copy of the row.
        HFValues v = c.in;
        EXPECT_EQ(HFCheck(v, HFAllLimits{}), c.message);
        EXPECT_EQ(v.Nx, c.nx) << c.message;
        EXPECT_EQ(v.Ny, c.ny) << c.message;
        EXPECT_EQ(v.Tile, c.tile) << c.message;
        EXPECT_FLOAT_EQ(v.Scale, c.scale) << c.message;
    }
}

TEST(DesignMapRules, RoundingReadOutAndNames)
{
    EXPECT_EQ(DMRound(1000, 64), 1024); // remainder 40 > 32
    EXPECT_EQ(DMRound(992, 64), 960);   // exactly half rounds down
    EXPECT_EQ(DMRound(512, 64), 512);
    EXPECT_EQ(DMReadOut(512, 512, 64), "8 x 8 pixels");
    EXPECT_EQ(DMReadOut(512, 512, 0), "oops, error!");
    EXPECT_EQ(DMInflateName(64), "InflateDM64");
    EXPECT_EQ(DMInflateName(48), "");
    const int ratios[] = {16, 32, 64, 128};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(DMComboIndex(ratios[i]), i);
        EXPECT_EQ(DMRatioOfIndex(i), ratios[i]);
    }
    EXPECT_EQ(DMComboIndex(48), 2); // shown as 64, kept as 48
}

TEST(DesignMapRules, NoiseStrengthAndShapeGiveRoughness)
{
    // The rows fit frac = s x h / 50 and peak = s x (100 - h) / 50, both cut off at 100. For 80
    // and 25 that is 2000 / 50 = 40 and 6000 / 50 = 120, cut to 100.
    const struct
    {
        int s, h, frac, peak;
    } cases[] = {{50, 50, 50, 50}, {100, 100, 100, 0}, {0, 0, 0, 0}, {100, 0, 0, 100}, {80, 25, 40, 100}};
    for (const auto& c : cases)
    {
        int frac = -1, peak = -1;
        DMRoughness(c.s, c.h, frac, peak);
        EXPECT_EQ(frac, c.frac) << c.s << "/" << c.h;
        EXPECT_EQ(peak, c.peak) << c.s << "/" << c.h;
    }
    int s = -1, h = -1;
    DMNoise(50, 50, s, h);
    EXPECT_EQ(s, 50);
    EXPECT_EQ(h, 50);
    // With no roughness at all there is no ratio to take a shape from, so the shape goes to the
    // middle, 50.
    DMNoise(0, 0, s, h);
    EXPECT_EQ(h, 50);
    // The way back is not exact once a value was cut off: strength 100 and shape 100 give 100 and
    // 0, which come back as strength 50.
    DMNoise(100, 0, s, h);
    EXPECT_EQ(s, 50);
    EXPECT_EQ(h, 100);
}

TEST(FractalPerlinRules, ReadOutAndSliderLimits)
{
    // The argument is the power of two of the side: 2 to the 7th is 128, and 128 x 128 = 16384
    // pixels = 16 x 1024.
    EXPECT_EQ(FractalReadOut(7), "Size: 128 x 128 (16 kpxls)");
    EXPECT_EQ(FractalReadOut(10), "Size: 1024 x 1024 (1 Mpxls)");
    EXPECT_EQ(FractalReadOut(13), "Size: 8192 x 8192 (64 Mpxls)");
    // The limit is how often size x scale can be halved until it falls below 1. 1024 x 0.2 = 204.8
    // takes 8 halvings, exactly 256 takes 9, and 4 x 0.2 = 0.8 is below 1 from the start.
    EXPECT_EQ(PerlinOctaveLimit(1024, 0.2f), 8);
    EXPECT_EQ(PerlinOctaveLimit(1280, 0.2f), 9); // 256
    EXPECT_EQ(PerlinOctaveLimit(4, 0.2f), 0);
    EXPECT_EQ(PerlinMinScalePos(1024), 1);
    // The results fit a slider in hundredths whose lowest position still covers a whole pixel: 64
    // x 0.01 is only 0.64, so 64 needs position 2, while 100 x 0.01 is exactly 1.
    EXPECT_EQ(PerlinMinScalePos(64), 2);
    EXPECT_EQ(PerlinMinScalePos(100), 1);
}
