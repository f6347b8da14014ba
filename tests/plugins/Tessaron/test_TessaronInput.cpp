// The renderer's input rules without a window: typed characters and their
// actions, the wheel, the triangle budget and far distance keys, the render
// mode cycle, the edit records of the brush modes and the ground pick.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TessaronInput.h"
#include "TessaronSettings.h"

using namespace tessaron;

TEST(TessaronInput, TheWheelStepsTheRadiusByATenthAtLeastOneWithinItsLimits)
{
    struct Case
    {
        int Radius, Delta, Expected;
    };
    for (const Case c : {Case{10, 120, 11}, Case{10, -120, 9}, Case{200, 120, 200}, Case{1, -120, 1},
                         Case{55, 120, 60}, Case{199, 120, 200}, Case{10, 0, 9}})
        EXPECT_EQ(WheelRadius(c.Radius, c.Delta), c.Expected) << c.Radius << " " << c.Delta;
    EXPECT_DOUBLE_EQ(WheelZoom(1.0, 120), 1.2);
    EXPECT_DOUBLE_EQ(WheelZoom(1.0, -120), 1.0);
    EXPECT_DOUBLE_EQ(WheelZoom(7.5, 120), 8.0);
}

TEST(TessaronInput, TriangleBudgetAndFarDistanceKeys)
{
    long long target = 32768;
    float variance = 2.0f;
    ASSERT_TRUE(RaiseTriangleTarget(target));
    EXPECT_EQ(target, 46340);
    target = 1048000;
    ASSERT_TRUE(RaiseTriangleTarget(target));
    EXPECT_EQ(target, 1048576);
    EXPECT_FALSE(RaiseTriangleTarget(target));
    EXPECT_EQ(target, 1048576);

    target = 32768;
    ASSERT_TRUE(LowerTriangleTarget(target, variance));
    EXPECT_EQ(target, 23170);
    EXPECT_FLOAT_EQ(variance, static_cast<float>(2.0 * std::sqrt(2.0)));
    target = 9000;
    ASSERT_TRUE(LowerTriangleTarget(target, variance));
    EXPECT_EQ(target, 8192);
    variance = 1.0f;
    EXPECT_FALSE(LowerTriangleTarget(target, variance));
    EXPECT_EQ(target, 8192);
    EXPECT_FLOAT_EQ(variance, 1.0f);

    EXPECT_EQ(LowerFarDistance(1024), static_cast<int>(1024 / std::pow(2.0, 0.2)));
    EXPECT_EQ(LowerFarDistance(280), 256);
    variance = 1.0f;
    EXPECT_EQ(RaiseFarDistance(1024, variance), static_cast<int>(1024 * std::pow(2.0, 0.2)));
    EXPECT_FLOAT_EQ(variance, 1.5f);
}

TEST(TessaronInput, TypedCharactersRunTheirActionsInOrderAndADuplicateRunsBoth)
{
    TessaronConfig config;
    EXPECT_EQ(ActionsForChar(config.Keys, 'p'), std::vector<KeyAction>{KeyAction::PauseToggle});
    EXPECT_EQ(ActionsForChar(config.Keys, 27), std::vector<KeyAction>{KeyAction::Hide});
    EXPECT_EQ(ActionsForChar(config.Keys, 'm'), std::vector<KeyAction>{KeyAction::RenderModeToggle});
    EXPECT_TRUE(ActionsForChar(config.Keys, 'w').empty()) << "movement keys are not typed actions";
    EXPECT_TRUE(ActionsForChar(config.Keys, 'P').empty()) << "typed characters match exactly";
    // The render mode toggle is bound to the pause key too: pause first, the
    // render mode last, as matched.
    config.Keys[16] = 'p';
    EXPECT_EQ(ActionsForChar(config.Keys, 'p'),
              (std::vector<KeyAction>{KeyAction::PauseToggle, KeyAction::RenderModeToggle}));
    config.Keys[22] = '=';
    EXPECT_EQ(ActionsForChar(config.Keys, '='),
              (std::vector<KeyAction>{KeyAction::FogDistIncr, KeyAction::SkyboxRotLft}));
}

TEST(TessaronInput, RenderModeCycleAndTheEditRecordsOfTheBrushModes)
{
    EXPECT_EQ(NextRenderMode(1, true), 2);
    EXPECT_EQ(NextRenderMode(2, true), 0);
    EXPECT_EQ(NextRenderMode(2, false), 1);
    EXPECT_EQ(NextRenderMode(0, true), 1);

    EditRecordPlan plan;
    ASSERT_TRUE(EditRecordForMode(2, plan));
    EXPECT_EQ(plan.RecordName, "Edit HF");
    EXPECT_EQ(plan.MapNames, "HF");
    EXPECT_EQ(plan.RestoreScript, "Tessaron.RefreshHF\nview.RefreshMap \"HF\"");
    ASSERT_TRUE(EditRecordForMode(3, plan));
    EXPECT_EQ(plan.MapNames, "AM|AM-image");
    EXPECT_EQ(plan.RestoreScript, "Tessaron.RefreshTX\nview.RefreshMap \"AM\"");
    ASSERT_TRUE(EditRecordForMode(4, plan));
    EXPECT_EQ(plan.RecordName, "Edit TX");
    EXPECT_EQ(plan.MapNames, "TX|AM");
    EXPECT_FALSE(EditRecordForMode(0, plan));
    EXPECT_FALSE(EditRecordForMode(1, plan));
}

namespace
{
// A 100 × 100 map whose ground rises along x: altitude x / 10.
bool Slope(double x, double, float& h)
{
    h = static_cast<float>(x / 10.0);
    return true;
}

Vec3d Dir(double x, double y, double z)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}
} // namespace

TEST(TessaronInput, TheGroundPickFindsTheGroundOnlyWhereARayFromAboveMeetsIt)
{
    std::vector<std::string> reports;
    const auto report = [&](const std::string& text) { reports.push_back(text); };
    float hit[3] = {};
    // From 20 m above (10, 50) looking 45 degrees down along +y: the ground
    // at altitude 1 is met about 19 pixels on.
    ASSERT_TRUE(PickGround({10, 50, 20}, Dir(0, 1, -1), 1000, 100, 100, Slope, report, hit));
    EXPECT_NEAR(hit[0], 10.0, 1e-4);
    EXPECT_NEAR(hit[1], 69.0, 0.15);
    EXPECT_FLOAT_EQ(hit[2], 1.0f);

    // Looking up by more than 30 degrees, or a far distance below 2: none.
    EXPECT_FALSE(PickGround({10, 50, 20}, Dir(0, 1, 0.6), 1000, 100, 100, Slope, report, hit));
    EXPECT_FALSE(PickGround({10, 50, 20}, Dir(0, 1, -1), 1.5, 100, 100, Slope, report, hit));
    // A camera below the ground finds nothing, looking down or not.
    EXPECT_FALSE(PickGround({50, 50, 2}, Dir(0, 1, -0.2), 1000, 100, 100, Slope, report, hit));
    // Outside the map heading away, or leaving it without meeting the ground.
    EXPECT_FALSE(PickGround({-5, 50, 20}, Dir(-1, 0, -0.1), 1000, 100, 100, Slope, report, hit));
    EXPECT_FALSE(PickGround({50, 50, 50}, Dir(0, 1, -0.05), 1000, 100, 100, Slope, report, hit));
    // From outside the map heading in, the ground inside is found.
    ASSERT_TRUE(PickGround({-20, 50, 10}, Dir(1, 0, -0.2), 1000, 100, 100, Slope, report, hit));
    EXPECT_GT(hit[0], 0.0f);
    EXPECT_NEAR(hit[2], hit[0] / 10.0f, 0.02f);
    EXPECT_TRUE(reports.empty());

    // A failed altitude read is reported and gives no cursor.
    const auto broken = [](double, double, float&) { return false; };
    EXPECT_FALSE(PickGround({10, 50, 20}, Dir(0, 1, -1), 1000, 100, 100, broken, report, hit));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("CTessaronWnd::CalcCursorMapPos error:\r\n - call to InterpHeight failed for ", 0), 0u);
}

TEST(TessaronInput, SpeedUnitsConvertThroughKilometresPerHour)
{
    const double speeds[4] = {1, 3, 5, 15};
    const double kmh[4] = {180, 540, 900, 2700};
    const double mph[4] = {111.8, 335.5, 559.2, 1677.7};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(ConvertSpeed(speeds[i], 2, 0, 25, 2), kmh[i], 1e-9);
        const double m = ConvertSpeed(kmh[i], 0, 1, 25, 2);
        EXPECT_NEAR(m, mph[i], 0.05);
        EXPECT_NEAR(ConvertSpeed(m, 1, 2, 25, 2), speeds[i], 1e-9);
    }
    // Rate 0 counts as 25, scale 0 as 1.
    EXPECT_NEAR(ConvertSpeed(1, 2, 0, 0, 0), 90.0, 1e-9);
    EXPECT_TRUE(IsPlainItemName("Summit view"));
    EXPECT_FALSE(IsPlainItemName("a.b"));
    EXPECT_FALSE(IsPlainItemName(""));
}
