// The sculpting tool's rules without a window: the peak per tick, the script
// lines, typed values and their ranges, the settings rows and the patches a
// change touches.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "HfToolRules.h"

using namespace tessaron;

// Each expectation pins one factor of the peak, with the arguments in the order tool, radius,
// scale, strength, frame rate. Full strength gives s = 2, so the case without a measured rate
// works out as 10 × 1 × 2 / 1 = 20.
TEST(HfToolRules, ThePeakPerTickFollowsStrengthRadiusScaleAndFrameRate)
{
    // 50 % strength gives s = 1.05: 5 × 2 × 1.05 / 25 = 0.42 m.
    EXPECT_NEAR(PeakAmount(HF_RAISE, 5, 2.0, 0.5, 25.0), 0.42, 1e-12);
    // Lowering is the same amount with the sign turned, not a formula of its own.
    EXPECT_NEAR(PeakAmount(HF_LOWER, 5, 2.0, 0.5, 25.0), -0.42, 1e-12);
    // Radius 40 gives the same peak as radius 10, so beyond some size a larger brush widens the
    // peak without making it higher.
    EXPECT_DOUBLE_EQ(PeakAmount(HF_RAISE, 40, 2.0, 0.5, 25.0), PeakAmount(HF_RAISE, 10, 2.0, 0.5, 25.0));
    // Without a measured rate the rate is 1.
    EXPECT_NEAR(PeakAmount(HF_RAISE, 10, 1.0, 1.0, 0.0), 20.0, 1e-12);
    EXPECT_NEAR(PerlinRange(2.0, 1.0, 10), 2.0f, 1e-6f);
}

TEST(HfToolRules, ScriptLinesOfTheTools)
{
    // The numbers that no argument supplies, such as 100 0.35 0.4 for the cliffs, depend on the
    // defaults here. Changing a default can therefore break these strings.
    HfToolParams p;
    EXPECT_EQ(BrushScript(HF_SMOOTH, 12, 34, 5, 0, 0, p, 1.0), "calc.HF.CurvFilterAreaRad <GetMap \"HF\"> 12 34 5 5 0 0\n");
    // A small step keeps its digits instead of rounding to nothing.
    EXPECT_EQ(BrushScript(HF_RAISE, 3, 4, 2, 0, 4.2e-8, p, 1.0),
              "hvar hPeak\nset hPeak <GetVar \"Tessaron.PeakMap\">\ncalc.HF.GenPeakOverlay hPeak 2 4.2e-08 2\n"
              "calc.HF.ApplyOverlay <GetMap \"HF\"> hPeak 3 4 1.0 true\n");
    EXPECT_EQ(BrushScript(HF_CLIFFS, 1, 2, 3, 12.5, 0, p, 1.0),
              "calc.HF.TerraceOverlay <GetMap \"HF\"> 1 2 3 12.5 100 0.35 0.4\n");
    EXPECT_EQ(BrushScript(HF_AVALANCHE, 1, 2, 3, 0, 0, p, 1.0),
              "calc.HF.ErodeThermalAreaRad <GetMap \"HF\"> 1 2 3 2 50 0.5 0\n");
    // These two tools have no brush line and answer with an empty string; the bulldozer gets its
    // script from RampScript below.
    EXPECT_TRUE(BrushScript(HF_SET_TO, 1, 2, 3, 0, 0, p, 1.0).empty());
    EXPECT_TRUE(BrushScript(HF_BULLDOZER, 1, 2, 3, 0, 0, p, 1.0).empty());
    // A leveller from a pixel at 100 m with offset -2 passes 98 at both ends.
    p.VertOffset = -2.0;
    // The caller adds the offset to both end heights before the call. Radius 4 goes out as width
    // 8.
    EXPECT_EQ(RampScript(HF_LEVELLER, 5, 6, 100.0 + p.VertOffset, 20, 6, 100.0 + p.VertOffset, 4, p),
              "calc.HF.roads.LinearRampEx <GetMap \"HF\"> 5 6 98 20 6 98 8 0 0");
    // VertOffset is still -2 here, yet heights 1 and 2 come out unchanged: RampScript does not
    // apply the offset itself.
    EXPECT_EQ(RampScript(HF_BULLDOZER, 5, 6, 1, 20, 6, 2, 4, p),
              "calc.HF.roads.LinearRampEx <GetMap \"HF\"> 5 6 1 20 6 2 8 1 100");
}

TEST(HfToolRules, TypedValuesAreParsedClampedOrRejected)
{
    struct Case
    {
        int Tool, Row;
        const char* Text;
        StoreResult Result;
    };
    // One parameter set and one radius are shared by all calls below, so each check sees what the
    // earlier ones stored and the order matters.
    HfToolParams p;
    int radius = 10;
    const auto store = [&](const Case& c) { return StoreSetting(c.Tool, c.Row, c.Text, p, radius); };

    // The row is typed in percent and kept as a fraction: 1000 % is cut to 100 %, stored as 1.0.
    EXPECT_EQ(store({HF_RAISE, 1, "1e3", StoreResult::Clamped}), StoreResult::Clamped);
    EXPECT_DOUBLE_EQ(p.Strength, 1.0);
    // A rejected text must leave the earlier value, 1.0, untouched.
    EXPECT_EQ(store({HF_RAISE, 1, "1.2.3", {}}), StoreResult::Rejected);
    EXPECT_DOUBLE_EQ(p.Strength, 1.0);
    // Empty text is not an error; it ends at the lower limit of 1 %.
    EXPECT_EQ(store({HF_RAISE, 1, "", {}}), StoreResult::Clamped);
    EXPECT_DOUBLE_EQ(p.Strength, 0.01);
    EXPECT_EQ(store({HF_RAISE, 1, " 40 ", {}}), StoreResult::Stored);
    EXPECT_DOUBLE_EQ(p.Strength, 0.4);

    // The bulldozer's row 0 is a width, halved in whole pixels: 25 becomes radius 12, and 500
    // would be 250 but stops at 200.
    EXPECT_EQ(store({HF_BULLDOZER, 0, "25", {}}), StoreResult::Stored);
    EXPECT_EQ(radius, 12);
    EXPECT_EQ(store({HF_BULLDOZER, 0, "500", {}}), StoreResult::Clamped);
    EXPECT_EQ(radius, 200);
    EXPECT_EQ(store({HF_SMOOTH, 0, "0", {}}), StoreResult::Clamped);
    EXPECT_EQ(radius, 1);

    // The slope is typed in degrees and stored as a tangent, which grows without bound towards 90,
    // hence the limit of 89.
    EXPECT_EQ(store({HF_AVALANCHE, 1, "90", {}}), StoreResult::Clamped);
    // The shortened pi has to match the one used for storing: near 89 degrees even its ninth digit
    // shifts the tangent beyond what EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(p.MinSlope, std::tan(89.0 / 180.0 * 3.14159265));
    EXPECT_EQ(SettingsRows(HF_AVALANCHE, p, radius)[1].second, "89.0");
    EXPECT_EQ(store({HF_AVALANCHE, 2, "1.5", {}}), StoreResult::Rejected) << "an integer row";
    EXPECT_EQ(store({HF_AVALANCHE, 2, "101", {}}), StoreResult::Clamped);
    EXPECT_EQ(p.RunLength, 100);
    EXPECT_EQ(store({HF_CLIFFS, 1, "-3", {}}), StoreResult::Clamped);
    EXPECT_DOUBLE_EQ(p.AltRange, 1.0);
    EXPECT_EQ(store({HF_PERLIN, 2, "+7", {}}), StoreResult::Stored);
    EXPECT_EQ(p.Octaves, 7);
    EXPECT_EQ(store({HF_PERLIN, 4, "1", {}}), StoreResult::Clamped);
    EXPECT_DOUBLE_EQ(p.Persistence, 0.99);

    double v = 0.0;
    for (const char* good : {"1e-3", "-2.5E+2", "  7 ", "", ".5"})
        EXPECT_TRUE(ParseFloatText(good, v)) << good;
    // Refused are a second point, an exponent without digits before it, a repeated or fractional
    // exponent, a sign or space inside the number, and letters.
    for (const char* bad : {"1.2.3", "e3", "1e3e2", "1e3.5", "1-2", "abc", "1 2"})
        EXPECT_FALSE(ParseFloatText(bad, v)) << bad;
    int n = 0;
    EXPECT_FALSE(ParseIntText("1-", n));
    EXPECT_TRUE(ParseIntText("-12", n));
    EXPECT_EQ(n, -12);
}

TEST(HfToolRules, SettingsRowsAndPatchRange)
{
    HfToolParams p;
    const auto rows = SettingsRows(HF_BULLDOZER, p, 12);
    // The size is asserted because the lines below index up to row 3.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Width (px)", "24"}));
    EXPECT_EQ(rows[1].second, "45.0");
    EXPECT_EQ(rows[2].second, "100.0");
    EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{"Vert. offset (m)", "0.00"}));
    EXPECT_EQ(SettingsRows(HF_PERLIN, p, 3).size(), 5u);
    EXPECT_EQ(SettingsRows(HF_POINT_GRAB, p, 3).size(), 1u);

    int c0, c1, r0, r1;
    // The ranges are half open. With 64-pixel patches, x 60 to 70 touches columns 0 and 1, giving
    // 0 to 2; y starts at -5, is cut to 0 and stays in row 0, giving 0 to 1.
    PatchRange(60, -5, 70, 10, 64, 4, 4, c0, c1, r0, r1);
    EXPECT_EQ(c0, 0);
    EXPECT_EQ(c1, 2);
    EXPECT_EQ(r0, 0);
    EXPECT_EQ(r1, 1);
    // 300 / 64 would be column 4, outside the grid of four, so the end stays at 4.
    PatchRange(200, 200, 300, 300, 64, 4, 4, c0, c1, r0, r1);
    EXPECT_EQ(c0, 3);
    EXPECT_EQ(c1, 4);
}
