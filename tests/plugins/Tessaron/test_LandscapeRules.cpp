// The landscape's rules without a map: the tiled texture's fit to the patch
// grid and the water triangle's corners.
#include <cstring>

#include <gtest/gtest.h>

#include "LandscapeRules.h"

using namespace tessaron;

// The arguments are tile size, texture width, height field width and the wanted patch size. The
// ratio is 1024 / 256 = 4 and the largest patch 256 / 4 = 64, so a wanted 128 is reduced with a
// warning while 32 passes silently.
TEST(LandscapeTextureTiles, PatchSizeFollowsTheTileOrTheTextureIsRefused)
{
    // tile 256 over a texture 4 x the height field: a patch spans 64 pixels.
    TextureTileFit fit = FitTextureTiles(256, 1024, 256, 128);
    EXPECT_TRUE(fit.Accepted);
    EXPECT_EQ(fit.Ratio, 4);
    EXPECT_EQ(fit.PatchSize, 64);
    EXPECT_TRUE(fit.PatchReduced);
    EXPECT_EQ(fit.Report, "CtLandscape::InitLandscape warning:\r\n - setting patch size to 64 to accommodate 4x "
                          "texture with 256 tile size.\r\n - for better performance, please consider increasing the "
                          "texture tile size.");

    fit = FitTextureTiles(256, 1024, 256, 32); // already small enough
    EXPECT_TRUE(fit.Accepted);
    EXPECT_EQ(fit.PatchSize, 32);
    EXPECT_FALSE(fit.PatchReduced);
    EXPECT_TRUE(fit.Report.empty());

    // 250 is no multiple of the ratio 4, so the tile edges would not fall on whole height field
    // pixels.
    fit = FitTextureTiles(250, 1024, 256, 64);
    EXPECT_FALSE(fit.Accepted);
    EXPECT_EQ(fit.Report, "CtLandscape::InitLandscape error:\r\n - texture tile size (250) is not divisible by the "
                          "texture resolution (4)\r\n - 250 mod 4 = 2 (this must be zero)\r\n > Tessaron cannot "
                          "render this tiled texture!\r\n > To avoid this problem in the future, use only powers of "
                          "two for the tile size and the texture resolution.");

    // Narrower than the height field: ratio 0 is refused, not divided by.
    fit = FitTextureTiles(256, 128, 256, 64);
    // 128 / 256 is 0 in whole numbers, so this case has to be caught before any modulo by the
    // ratio.
    EXPECT_FALSE(fit.Accepted);
    EXPECT_EQ(fit.Ratio, 0);
    EXPECT_NE(fit.Report.find("narrower than the heightfield"), std::string::npos);
}

namespace
{
// Builds a raw water pixel, with the type in byte 2 and the level as a float from byte 4. Bytes 0
// and 3 are not zero, so a type read from either of them would show up in the checks.
WaterCorner Corner(uint8_t type, float level)
{
    unsigned char pixel[8] = {7, 0, type, 0xEE, 0, 0, 0, 0};
    std::memcpy(pixel + 4, &level, sizeof level);
    return ReadWaterPixel(pixel);
}
// The level given to corners without water. It survives only when no corner has a level to lend.
constexpr float kNoWater = -1.0e6f;
} // namespace

TEST(LandscapeWater, DryCornersTakeANeighboursLevelAndAllDryIsNotDrawn)
{
    const WaterCorner sea = Corner('S', 12.5f);
    EXPECT_EQ(sea.Type, 'S');
    EXPECT_FLOAT_EQ(sea.Level, 12.5f);

    struct Case
    {
        const char* Name;
        WaterCorner L, R, A;
        // The expected return value. A 'Z' corner is counted here too, although it has a level; at
        // 3 the triangle is not drawn.
        int Dry;
        float LevelL, LevelR, LevelA;
    };
    // With 'Z' at 3.0 on the left and sea at 12.5 on the right, the left corner keeps 3.0 and the
    // empty apex takes 12.5 from the sea. Without any sea, the same 3.0 is lent to both empty
    // corners.
    const Case cases[] = {
        {"two dry, sea at the apex: flat at sea level", Corner(0, kNoWater), Corner(0, kNoWater), sea, 2, 12.5f,
         12.5f, 12.5f},
        {"sea on the left lifts right and apex", sea, Corner(0, kNoWater), Corner(0, kNoWater), 2, 12.5f, 12.5f,
         12.5f},
        {"three dry", Corner(0, kNoWater), Corner(0, kNoWater), Corner(0, kNoWater), 3, kNoWater, kNoWater,
         kNoWater},
        {"water table counts as dry but keeps its level", Corner('Z', 3.0f), Corner(0, kNoWater),
         Corner(0, kNoWater), 3, 3.0f, 3.0f, 3.0f},
        {"water table beside the sea", Corner('Z', 3.0f), sea, Corner(0, kNoWater), 2, 3.0f, 12.5f, 12.5f},
        {"all wet", sea, Corner('L', 4.0f), Corner('R', 5.0f), 0, 12.5f, 4.0f, 5.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // ResolveWaterCorners writes the levels into its arguments, so it works on copies and has
        // to run before the levels are compared.
        WaterCorner l = c.L, r = c.R, a = c.A;
        EXPECT_EQ(ResolveWaterCorners(l, r, a), c.Dry);
        EXPECT_FLOAT_EQ(l.Level, c.LevelL);
        EXPECT_FLOAT_EQ(r.Level, c.LevelR);
        EXPECT_FLOAT_EQ(a.Level, c.LevelA);
    }
}
