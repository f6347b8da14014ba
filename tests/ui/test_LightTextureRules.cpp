// The light-map dials, the absorption track bars and the texture pane's
// anti-aliasing steps as tables.
#include <gtest/gtest.h>

#include "ui/wizard/panes/LightMapRules.h"
#include "ui/wizard/panes/TextureRules.h"

namespace
{
// The default dial boxes at 96 DPI: 73 x 68 pixels.
const DialBox kAzim{22, 95, 53, 121};
// The members run left, right, top, bottom: 193 - 120 = 73 wide and 121 - 53 = 68 high, on the
// same rows as the direction dial.
const DialBox kElev{120, 193, 53, 121};
} // namespace

TEST(LightMapDials, DraggingInTheDirectionDialGivesTheCompassAngle)
{
    // Integer division puts the centre at (58, 87): 117 / 2 drops its half pixel.
    const DialPoint c{(kAzim.left + kAzim.right) / 2, (kAzim.top + kAzim.bottom) / 2};
    const struct
    {
        // Offsets are in screen pixels, so a negative dy is up, or north, and angles grow
        // clockwise. The two upper diagonals are not symmetric: the right one gives 44, not 45,
        // and the left one 315. The centre itself has no direction and gives 90.
        int dx, dy, azim;
    } cases[] = {{20, 0, 90}, {0, 20, 180}, {-20, 0, 270}, {0, -20, 0}, {20, -20, 44}, {-20, -20, 315}, {0, 0, 90}};
    for (const auto& k : cases)
        EXPECT_EQ(AzimuthFromPoint(kAzim, c.x + k.dx, c.y + k.dy), k.azim) << k.dx << "," << k.dy;
}

TEST(LightMapDials, DraggingInTheElevationDialGivesTheAngleAboveTheHorizon)
{
    // The cases are offsets from this origin, so the 30 degrees only choose where it lies.
    const DialPoint o = ElevationOrigin(kElev, 30.0);
    const struct
    {
        // Results stay within 0 to 90: right of the origin but below the horizon gives 0, and
        // straight above or anywhere to the left gives 90. In between the fraction is dropped:
        // (30, -10) is 18.4 degrees and gives 18.
        int dx, dy, elev;
    } cases[] = {{20, -20, 45}, {20, 0, 0}, {20, 15, 0}, {-20, -5, 90}, {-20, 10, 90}, {0, -20, 90}, {30, -10, 18}};
    for (const auto& k : cases)
        EXPECT_EQ(ElevationFromPoint(o, o.x + k.dx, o.y + k.dy), k.elev) << k.dx << "," << k.dy;
}

TEST(LightMapDials, FiguresFollowTheAngles)
{
    // The origin moves about 10 pixels in as the sun climbs (truncated).
    EXPECT_EQ(ElevationOrigin(kElev, 0.0).x, kElev.left + 10);
    // Ten pixels further in than at 0 degrees would be 20; truncation leaves 19, so x is 139.
    EXPECT_EQ(ElevationOrigin(kElev, 90.0).x, kElev.left + 19);
    EXPECT_EQ(ElevationOrigin(kElev, 90.0).y, kElev.bottom - 10);

    const ElevationFigure flat = ElevationDialFigure(kElev, 0.0);
    EXPECT_FALSE(flat.RightAngle);
    EXPECT_EQ(flat.RayEnd.x, flat.Origin.x + 35);
    EXPECT_EQ(flat.RayEnd.y, flat.Origin.y);
    const ElevationFigure up = ElevationDialFigure(kElev, 90.0);
    EXPECT_TRUE(up.RightAngle);
    EXPECT_EQ(up.RayEnd.y, up.Origin.y - 34); // 35 truncated after the turn
    EXPECT_LT(up.Sun.y, up.RayEnd.y);
    // The right-angle mark belongs to 90 itself; half a degree less already drops it.
    EXPECT_FALSE(ElevationDialFigure(kElev, 89.5).RightAngle);

    // At 0 an arrow pointing up: tail 25 below the centre, sun 20 above (each
    // truncated after the turn by the dials' pi).
    const DirectionFigure north = DirectionDialFigure(kAzim, 0.0);
    EXPECT_EQ(north.Tail.x, north.Centre.x);
    EXPECT_EQ(north.Tail.y, north.Centre.y + 24);
    EXPECT_EQ(north.Sun.y, north.Centre.y - 19);
    EXPECT_EQ(north.StrokeRight.x, north.Centre.x + 4);
    EXPECT_EQ(north.StrokeLeft.x, north.Centre.x - 4);
    // Both strokes end well below the centre, on the tail's side of the arrow.
    EXPECT_GT(north.StrokeRight.y, north.Centre.y + 15);
    // At 90 the sun stands right of the centre.
    const DirectionFigure east = DirectionDialFigure(kAzim, 90.0);
    EXPECT_GE(east.Sun.x, east.Centre.x + 19);
    EXPECT_NEAR(east.Sun.y, east.Centre.y, 1);
}

TEST(LightMapDials, RotateVectorTurnsClockwiseOnTheScreenAndTruncates)
{
    const struct
    {
        DialPoint v;
        double a;
        // A quarter turn of length 10 gives 9: with the shortened pi the sine falls just under 1,
        // and 9.99... is truncated.
        DialPoint r;
    } cases[] = {{{10, 0}, 90, {0, 9}}, {{10, 0}, -90, {0, -9}}, {{0, -10}, 90, {9, 0}}, {{0, 0}, 45, {0, 0}}};
    for (const auto& k : cases)
    {
        const DialPoint r = RotateVector(k.v, k.a);
        EXPECT_NEAR(r.x, k.r.x, 1) << k.v.x << "," << k.v.y << " by " << k.a;
        EXPECT_NEAR(r.y, k.r.y, 1) << k.v.x << "," << k.v.y << " by " << k.a;
    }
    // This is 3.14159 / 2. A full-precision pi gives 1.570796..., which this comparison rejects.
    EXPECT_DOUBLE_EQ(VectorAngle(0, 5), 1.570795);
    EXPECT_DOUBLE_EQ(VectorAngle(0, -5), -1.570795);
    EXPECT_DOUBLE_EQ(VectorAngle(0, 0), 0.0);
}

TEST(LightMapWater, HalfDepthsMapLogarithmicallyToTheTrackBars)
{
    const struct
    {
        float metres;
        // Each factor of ten is 25 steps, starting from 0.1 m: 3 m gives 25 * (log10(3) + 1) =
        // 36.9, truncated to 36. Zero, negative and too small depths stop at 0, too large ones at
        // 100.
        int position;
    } toSlider[] = {{0.1f, 0}, {1.0f, 25}, {10.0f, 50}, {100.0f, 75}, {1000.0f, 100}, {3.0f, 36},
                    {0.0f, 0}, {-4.0f, 0}, {0.01f, 0},  {1e6f, 100}};
    for (const auto& k : toSlider)
        EXPECT_EQ(HalfDepthToSlider(k.metres), k.position) << k.metres;

    const struct
    {
        int position;
        // The way back is 10^(position / 25 - 1): position 60 gives 10^1.4 = 25.1. Decimals shrink
        // as the depth grows, from two at 1.00 to none at 100.
        const char* text;
    } fromSlider[] = {{50, "10.0"}, {25, "1.00"}, {0, "0.10"}, {75, "100"}, {100, "1000"}, {60, "25.1"}};
    for (const auto& k : fromSlider)
        EXPECT_EQ(FormatHalfDepth(SliderToHalfDepth(k.position)), k.text) << k.position;
}

TEST(TextureAntiAlias, PositionsLevelsAndTexts)
{
    // The index is the slider position. Position 0 means off; from 1 on, the level is 2^(p - 1).
    const int levels[] = {0, 1, 2, 4, 8, 16, 32};
    for (int p = 0; p <= 6; ++p)
    {
        EXPECT_EQ(AntiAliasLevelFromPosition(p), levels[p]) << p;
        if (p > 0)
        {
            EXPECT_EQ(AntiAliasPosition(levels[p], true), p) << p;
        }
    }
    // The switch wins over the level: 4 would be position 3, but turned off it shows 0.
    EXPECT_EQ(AntiAliasPosition(4, false), 0);
    EXPECT_EQ(AntiAliasPosition(0, true), 0);
    EXPECT_EQ(AntiAliasPosition(5, true), 3); // a level between steps shows the step below
    EXPECT_EQ(AntiAliasText(4, true), "4x");
    EXPECT_EQ(AntiAliasText(1, true), "1x");
    EXPECT_EQ(AntiAliasText(4, false), "none");
    EXPECT_EQ(AntiAliasText(0, true), "none");
}

TEST(TextureTiling, SourcePriorityIsLightNormalsAttributesHeightfield)
{
    // The arguments stand in priority order and the first true one decides.
    EXPECT_STREQ(TextureTilingSource(true, true, true), "LM");
    EXPECT_STREQ(TextureTilingSource(false, true, true), "TN");
    EXPECT_STREQ(TextureTilingSource(false, false, true), "AM");
    // The height field has no flag of its own; it is what remains when all three are false.
    EXPECT_STREQ(TextureTilingSource(false, false, false), "HF");
}
