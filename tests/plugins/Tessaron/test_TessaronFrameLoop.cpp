// The frame loop's arithmetic without a window: movement per tick and its
// displayed speed, the hold above the ground, the zoom keys, the key polling
// rule, the frame-rate meter and the HUD text.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "TessaronFrame.h"

using namespace tessaron;

TEST(TessaronMove, ForwardAndLeftTogetherMoveOnBothAxesAtRootTwoTheSpeed)
{
    // Camera looking along +y with a slight downward tilt: forward (0, .9, -.4)
    // flattens to (0, 1), right is +x.
    MoveKeys forward;
    forward.Forward = true;
    MoveKeys both = forward;
    both.Left = true;
    const MoveStep one = ComputeMove(forward, 0, 0.9, -0.4, 1, 0, 0, 5.0, 1.0, 40.0f);
    const MoveStep two = ComputeMove(both, 0, 0.9, -0.4, 1, 0, 0, 5.0, 1.0, 40.0f);
    EXPECT_DOUBLE_EQ(one.Dx, 0.0);
    EXPECT_DOUBLE_EQ(one.Dy, 5.0);
    EXPECT_DOUBLE_EQ(two.Dx, -5.0);
    EXPECT_DOUBLE_EQ(two.Dy, 5.0);
    EXPECT_FLOAT_EQ(one.DisplayedSpeed, static_cast<float>(5.0 * 40.0 * 3.6));
    EXPECT_FLOAT_EQ(two.DisplayedSpeed, static_cast<float>(std::sqrt(2.0) * one.DisplayedSpeed));

    MoveKeys none;
    EXPECT_EQ(ComputeMove(none, 0, 1, 0, 1, 0, 0, 5.0, 1.0, 40.0f).DisplayedSpeed, 0.0f);
    MoveKeys upDown;
    upDown.Up = upDown.Down = true;
    EXPECT_DOUBLE_EQ(ComputeMove(upDown, 0, 1, 0, 1, 0, 0, 5.0, 1.0, 40.0f).Dz, 2.5);
}

TEST(TessaronMove, SpeedUnitsAndTheRateBeforeTheFirstMeasurement)
{
    MoveSpeeds speeds; // walk 1, walk turbo 3, fly 5, fly turbo 15
    struct Case
    {
        int Unit;
        bool Walk, Turbo;
        double HorizScale;
        float Rate;
        double Expected;
    };
    const Case cases[] = {
        {2, false, false, 10.0, 0.0f, 5.0},   // vertices per tick: rate and scale do not matter
        {2, true, true, 1.0, 60.0f, 3.0},
        {0, false, true, 2.0, 50.0f, 15.0 / (2.0 * 50.0 * 3.6)},
        {1, true, false, 1.0, 30.0f, 1.0 / (30.0 * 3.6 * 0.621371192)},
        // Nothing measured yet (the first ten frames): 25 frames a second, not
        // a division by zero.
        {0, false, false, 1.0, 0.0f, 5.0 / (25.0 * 3.6)},
        {1, false, false, 1.0, 0.5f, 5.0 / (25.0 * 3.6 * 0.621371192)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "unit " << c.Unit << " rate " << c.Rate);
        speeds.UnitMode = c.Unit;
        const double s = SpeedPerTick(speeds, c.Walk, c.Turbo, c.HorizScale, c.Rate);
        EXPECT_TRUE(std::isfinite(s));
        EXPECT_DOUBLE_EQ(s, c.Expected);
    }
    // In km/h mode the displayed speed is the set speed whatever the rate.
    speeds.UnitMode = 0;
    MoveKeys forward;
    forward.Forward = true;
    const double s = SpeedPerTick(speeds, false, false, 4.0, 0.0f);
    EXPECT_FLOAT_EQ(ComputeMove(forward, 0, 1, 0, 1, 0, 0, s, 4.0, 0.0f).DisplayedSpeed, 5.0f);
}

TEST(TessaronMove, WalkHoldsTheCameraOnTheGroundHoverOnlyAboveIt)
{
    // Clearance: 2 vertical units, at least half a pixel spacing.
    EXPECT_DOUBLE_EQ(GroundClearance(1.0), 2.0);
    EXPECT_DOUBLE_EQ(GroundClearance(0.1), 0.5);
    EXPECT_DOUBLE_EQ(HoldAboveGround(50.0, 10.0, 1.0, true), 12.0);
    EXPECT_DOUBLE_EQ(HoldAboveGround(3.0, 10.0, 1.0, true), 12.0);
    EXPECT_DOUBLE_EQ(HoldAboveGround(10.1, 10.0, 0.1, true), 10.5);
    EXPECT_DOUBLE_EQ(HoldAboveGround(50.0, 10.0, 1.0, false), 50.0);
    EXPECT_DOUBLE_EQ(HoldAboveGround(3.0, 10.0, 1.0, false), 12.0);
}

TEST(TessaronMove, ZoomStaysWithinOneAndEightHoweverLongAKeyIsHeld)
{
    double zoom = 1.0;
    bool changed = false;
    for (int i = 0; i < 100; ++i)
        zoom = StepZoom(zoom, true, false, changed);
    EXPECT_TRUE(changed);
    EXPECT_DOUBLE_EQ(zoom, 8.0);
    for (int i = 0; i < 100; ++i)
        zoom = StepZoom(zoom, false, true, changed);
    EXPECT_DOUBLE_EQ(zoom, 1.0);
    EXPECT_DOUBLE_EQ(StepZoom(2.0, true, true, changed), 2.2); // zoom in wins
    EXPECT_DOUBLE_EQ(StepZoom(2.0, false, false, changed), 2.0);
    EXPECT_FALSE(changed);
}

TEST(TessaronMove, LettersAndDigitsArePolledAsUpperCaseOthersFollowMessages)
{
    EXPECT_EQ(PolledKeyCode('w'), 'W');
    EXPECT_EQ(PolledKeyCode('D'), 'D');
    EXPECT_EQ(PolledKeyCode('9'), '9');
    EXPECT_EQ(PolledKeyCode(' '), -1);
    EXPECT_EQ(PolledKeyCode(33), -1); // Page Up
    EXPECT_EQ(PolledKeyCode('\\'), -1);
}

TEST(TessaronFrameRate, MeasuredOverEveryTenFramesAndZeroBefore)
{
    FrameRateMeter meter;
    meter.Restart(1000);
    int64_t now = 1000;
    for (int i = 0; i < 8; ++i)
    {
        now += 20;
        meter.FrameDrawn(now);
        EXPECT_EQ(meter.Rate(), 0.0f) << "frame " << i + 2;
    }
    now += 20;
    meter.FrameDrawn(now); // the tenth frame since the show, 180 ms after it
    EXPECT_FLOAT_EQ(meter.Rate(), static_cast<float>(10 / 0.18));
    for (int i = 0; i < 10; ++i)
    {
        now += 40;
        meter.FrameDrawn(now);
    }
    EXPECT_FLOAT_EQ(meter.Rate(), 25.0f);

    EXPECT_TRUE(HudTextDue(4.9f, 7)); // below 5 fps: every frame
    EXPECT_TRUE(HudTextDue(50.0f, 20));
    EXPECT_FALSE(HudTextDue(50.0f, 21));
}

TEST(TessaronHud, TextLinesInTheirOrderAndTheirOptionalParts)
{
    HudValues v;
    v.X = 31.6;
    v.Y = 8.2;
    v.Z = 20.0;
    v.VertFactor = 0.5;
    v.HasGround = true;
    v.Ground = 5.0;
    v.Walk = false;
    v.Turbo = true;
    v.FrameRate = 59.94f;
    v.FrameMs = 12;
    v.TexUsed = 5 * 1048576 + 10;
    v.TexTotal = 100 * 1048576;
    v.TexBias = 1;
    v.TexBiasAuto = true;
    v.Triangles = 1234;
    v.TriangleTarget = 32768;
    v.FrameVariance = 2.345f;
    v.FarDistance = 1024;
    v.HorizScale = 2.0;
    EXPECT_EQ(HudText(v), "pos: 32, 8\n"
                          "alt: 40.0m (+30.0m) - hovering, turbo\n"
                          "fps: 59.9 (12ms)\n"
                          "tex: 5 / 100MB (1 bias-auto)\n"
                          "tri: 1234 / 32768\n"
                          "var: 2.35\n"
                          "far: 2048m (1024v)");

    v.Speed = 36.0f;
    v.Walk = true;
    v.Turbo = false;
    v.Z = 4.0; // below the ground
    v.TexBiasAuto = false;
    v.CursorValid = true;
    v.CursorX = 1.25;
    v.CursorY = 2.0;
    v.CursorZ = 3.0;
    EXPECT_EQ(HudText(v), "pos: 32, 8\n"
                          "speed: 36.0 km/h\n"
                          "alt: 8.0m (-2.0m) - walking\n"
                          "fps: 59.9 (12ms)\n"
                          "tex: 5 / 100MB (1 bias-user)\n"
                          "tri: 1234 / 32768\n"
                          "var: 2.35\n"
                          "far: 2048m (1024v)\n"
                          "cur: 1.2, 2.0, 6.0m");

    // Outside the map the height above ground is left out.
    v.HasGround = false;
    EXPECT_NE(HudText(v).find("alt: 8.0m - walking\n"), std::string::npos);
}
