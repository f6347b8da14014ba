// The viewer's arithmetic: the view basis, the camera that frames a height
// field, the driver version check, the render-mode toggle and the move of a
// decimated mesh into centred pixel units.
#include <gtest/gtest.h>

#include "MorvaneRules.h"

using namespace morvane;

TEST(MorvaneRules, AzimuthAndElevationGiveLookAndUp)
{
    struct Case
    {
        float az, el;
        Vec3d look, up;
    };
    // Azimuth turns from +y towards +x, and a negative elevation looks down. Looking straight
    // down, the up vector becomes +y, which the window test relies on to tell left from right.
    const Case cases[] = {
        {0, 0, {0, 1, 0}, {0, 0, 1}},
        {90, 0, {1, 0, 0}, {0, 0, 1}},
        {0, -90, {0, 0, -1}, {0, 1, 0}},
        {0, -45, {0, 0.70710678, -0.70710678}, {0, 0.70710678, 0.70710678}},
    };
    for (const Case& c : cases)
    {
        const ViewBasis b = ViewRotation(c.az, c.el);
        EXPECT_NEAR(b.Look.x, c.look.x, 1e-6) << c.az << "," << c.el;
        EXPECT_NEAR(b.Look.y, c.look.y, 1e-6) << c.az << "," << c.el;
        EXPECT_NEAR(b.Look.z, c.look.z, 1e-6) << c.az << "," << c.el;
        EXPECT_NEAR(b.Up.x, c.up.x, 1e-6) << c.az << "," << c.el;
        EXPECT_NEAR(b.Up.y, c.up.y, 1e-6) << c.az << "," << c.el;
        EXPECT_NEAR(b.Up.z, c.up.z, 1e-6) << c.az << "," << c.el;
    }
}

TEST(MorvaneRules, HeightFieldCameraLooksAtTheOrigin)
{
    const CameraSetup c = HeightFieldCamera(1024, 512);
    EXPECT_NEAR(c.Pos.x, 0.0, 1e-9);
    // The two values fit the elevation of -40 degrees: 660.95 / 787.69 is about 0.839, the tangent
    // of 40 degrees.
    EXPECT_NEAR(c.Pos.y, -787.69, 0.005);
    EXPECT_NEAR(c.Pos.z, 660.95, 0.005);
    EXPECT_EQ(c.AzimDeg, 0.0f);
    EXPECT_EQ(c.ElevDeg, -40.0f);
    EXPECT_EQ(c.NearClip, 1.0f);
    EXPECT_EQ(c.FarClip, 2048.0f);
    // The line of sight from the camera passes through the origin.
    const ViewBasis b = ViewRotation(c.AzimDeg, c.ElevDeg);
    // t is the distance along the line of sight to height 0: 660.95 / 0.6428 is about 1028.3. Over
    // that length y advances by about 787.7, which brings it back to 0.
    const double t = -c.Pos.z / b.Look.z;
    EXPECT_NEAR(c.Pos.y + t * b.Look.y, 0.0, 0.05);
}

TEST(MorvaneRules, VersionsFrom12PassAndTheModeToggles)
{
    // Text after the number does not matter, but a major number alone, an empty text and null are
    // all refused.
    const std::pair<const char*, bool> versions[] = {{"1.1", false}, {"1.2", true},  {"2.0", true},
                                                     {"4.5 (Compatibility Profile) Mesa 23.2.1", true},
                                                     {"1", false},   {"", false},    {nullptr, false}};
    // Streaming a null char pointer is undefined, so the message names it instead.
    for (const auto& [text, ok] : versions)
        EXPECT_EQ(GlVersionSupported(text), ok) << (text ? text : "null");
    EXPECT_EQ(ToggledRenderMode(ToggledRenderMode(0)), 0);
    EXPECT_EQ(ToggledRenderMode(1), 0);
    // A mode that is neither 0 nor 1 toggles to 1, just as 0 does.
    EXPECT_EQ(ToggledRenderMode(5), 1);
}

TEST(MorvaneRules, DecimatedVerticesMoveToCentredPixelUnits)
{
    // The first vertex becomes 0 / 10 - 8 / 2 = -4, 0 / 10 - 4 / 2 = -2 and (110 - 100) / 10 = 1;
    // the second lands on the centre at the base height.
    float xyz[] = {0, 0, 110, 40, 20, 100};
    ToPixelUnits(xyz, 2, 10.0f, 8, 4, 100.0f);
    const float expected[] = {-4, -2, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(xyz[i], expected[i]) << i;
}
