// Volcanoes: the cone stack of the body, the noise size, the overlay (its
// shape, its reach, the refused arguments) and the pass (the two sizes, the
// progress grid, failed volcanoes, the refusals, the registered names).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/Volcanoes.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using namespace m4tr::test;

namespace
{
// Tests of the volcano code on flat ground of height 100, so a pixel that differs from 100 was
// changed by the code under test. The cone and overlay tests check a single volcano directly. The
// pass tests mark design map pixels, run the pass, and either repeat its work with the same random
// seed on a second map or swap in a builder that records what it is asked for. That builder writes
// to a list shared by the whole file, so a test that uses it clears the list first. Random numbers
// are reseeded right before a call whose pixels are checked.
constexpr unsigned kVolcanoSeed = 31337;
constexpr float kGround = 100.0f;

class VolcanoesTest : public CalcTest
{
protected:
    // Changed pixels that lie farther than `reach` (on either axis) from (x, y).
    static int ChangedBeyond(const std::vector<float>& a, const std::vector<float>& b, int width, int x, int y,
                             int reach)
    {
        // The two maps must have the same size. The distance is the larger of the two axis
        // distances, so the untouched zone lies outside a square, and a pixel exactly `reach` away
        // is not counted.
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            // The pixels lie row by row: with width 160, index 330 is column 10 of row 2.
            const int px = static_cast<int>(i) % width;
            const int py = static_cast<int>(i) / width;
            if (a[i] != b[i] && std::max(std::abs(px - x), std::abs(py - y)) > reach)
                ++n;
        }
        return n;
    }
    CMapWrap* HeightField(int n)
    {
        // The map joins the group under the name "HF", which lets a pass called without maps, or a
        // call by name, find it.
        CMapWrap* pHF = MakeMap("HF", n, n, MAPTYPE_HF);
        Fill(*pHF, kGround);
        return pHF;
    }
    static void Mark(CMapWrap& dm, int u, int w, uint8_t special, uint8_t arg)
    {
        DMPixel px;
        px.Special = special;
        px.SpecialArg = arg;
        // A failed ASSERT leaves this helper only, so the test that called it runs on and reports
        // its own failures as well.
        ASSERT_TRUE(dm.SetPixel(u, w, &px));
    }
};

// --- The body ------------------------------------------------------------------------

TEST_F(VolcanoesTest, BodyConesMeetAtTheRimHeightOnTheRim)
{
    // The widths are 3 B + 1, which is odd, so there is a true centre pixel: for B 120 the body is
    // 361 wide and reaches 180 pixels to each side. The noise powers follow from the widths: 361
    // needs 2^9 = 512, 181 needs 2^8 = 256 and 61 needs 2^6 = 64.
    struct Case
    {
        int B;
        int Rr;
        float Hr;
        int Width;
        int NoisePower;
    } const cases[] = {
        {120, 12, 400.0f, 361, 9}, // large
        {60, 8, 300.0f, 181, 8},   // small
        {20, 5, 150.0f, 61, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.B);
        CMapWrap body;
        // Filled by the call with the height of the body at its centre, which the checks below
        // compare with the map and with the rim height.
        float W = 0.0f;
        ASSERT_TRUE(calc_HF_VolcanoCones(&body, c.B, c.Rr, c.Hr, W));
        ASSERT_EQ(body.GetWidth(), c.Width);
        ASSERT_EQ(body.GetHeight(), c.Width);
        EXPECT_EQ(calc_HF_VolcanoNoisePower(body.GetWidth()), c.NoisePower);
        // Integer division of the odd width gives the centre: 361 / 2 = 180.
        const int e = c.Width / 2;
        // The six cones give exactly Hr at distance Rr, on both axes.
        EXPECT_NEAR(Alt(body, e + c.Rr, e), c.Hr, c.Hr * 1e-5);
        EXPECT_NEAR(Alt(body, e, e - c.Rr), c.Hr, c.Hr * 1e-5);
        // The centre is a peak here, higher than the rim. The cones alone have no crater.
        EXPECT_NEAR(Alt(body, e, e), W, W * 1e-5);
        EXPECT_GT(W, c.Hr);
        // Outward the body falls below the ground of the base.
        EXPECT_LT(Alt(body, e + c.B, e), 0.5f);
        // The corner is the farthest point from the centre. It has to lie below zero so that the
        // body sinks under the ground instead of ending in a step.
        EXPECT_LT(Alt(body, 0, 0), 0.0f);
    }
}

TEST_F(VolcanoesTest, NoiseIsTheSmallestPowerOfTwoCoveringTheBody)
{
    // The pairs sit on both sides of a power of two: 256 still fits 2^8, while 257 needs 2^9. A
    // body of one pixel needs 2^0.
    const int cases[][2] = {{1, 0}, {2, 1}, {19, 5}, {256, 8}, {257, 9}, {361, 9}, {512, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(calc_HF_VolcanoNoisePower(c[0]), c[1]) << c[0];
}

// --- The overlay ------------------------------------------------------------------------

TEST_F(VolcanoesTest, OverlayRaisesARimAroundACraterAndLeavesTheGroundBeyondItsReach)
{
    // B 30: the body reaches int(1.5 x 30) = 45 pixels from the centre.
    CMapWrap* pHF = HeightField(160);
    const std::vector<float> before = Pixels(*pHF);
    // The overlay draws random numbers, so a fixed seed keeps the rim and floor heights checked
    // below the same in each run.
    mySRand(kVolcanoSeed);
    ASSERT_TRUE(calc_HF_VolcanoOverlay(Group(), pHF, 80, 80, 30, 9, 200.0f, 4, -80.0f));
    const std::vector<float> after = Pixels(*pHF);
    // The limit is the reach of 45 plus one pixel of rounding.
    EXPECT_EQ(ChangedBeyond(before, after, 160, 80, 80, 46), 0);
    EXPECT_GT(Changed(before, after), 2000);

    // The rim stands high above the ground; the crater near the centre lies
    // well below the rim.
    float rim = -1e30f;
    // Both extremes start beyond possible heights, so the first pixel inside its circle replaces
    // them.
    float floor = 1e30f;
    for (int y = 80 - 12; y <= 80 + 12; ++y)
        for (int x = 80 - 12; x <= 80 + 12; ++x)
        {
            // The rim is sought within 12 pixels, which includes the rim radius 9, and the floor
            // within 2 pixels, well inside the core radius 4.
            const double d = std::hypot(x - 80.0, y - 80.0);
            if (d <= 12.0)
                rim = std::max(rim, Alt(*pHF, x, y));
            if (d <= 2.0)
                floor = std::min(floor, Alt(*pHF, x, y));
        }
    EXPECT_GT(rim, kGround + 100.0f);
    EXPECT_LT(floor, rim - 40.0f);
    // Far out on the base the soft maximum keeps the ground.
    EXPECT_NEAR(Alt(*pHF, 80 + 44, 80), kGround, 5.0f);
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(VolcanoesTest, OverlayRefusesRadiiOutOfOrderAndUnusableHeightsBeforeTouchingTheMap)
{
    CMapWrap* pHF = HeightField(64);
    const std::vector<float> before = Pixels(*pHF);
    const std::string radii = "calc_HF_VolcanoOverlay error:\r\n - invalid radii (0 < CoreRadius < RimRadius < BaseRadius needed)";
    // Each row breaks one rule and keeps the others. The rows with a bad height use the valid
    // radii 20, 6 and 3, so their report can only come from the height or the depth.
    struct Case
    {
        int B;
        int Rr;
        int Rc;
        float Hr;
        float Dc;
        std::string Report;
    } const cases[] = {
        {20, 20, 4, 100.0f, -20.0f, radii}, // rim on the base: division by zero
        {20, 25, 4, 100.0f, -20.0f, radii}, // rim beyond the base
        {20, 6, 6, 100.0f, -20.0f, radii},  // core on the rim: division by zero
        {20, 6, 8, 100.0f, -20.0f, radii},
        {20, 6, 0, 100.0f, -20.0f, radii},
        {20, 6, -2, 100.0f, -20.0f, radii},
        {20, 17, 4, 100.0f, -20.0f,
         "calc_HF_VolcanoOverlay error:\r\n - BaseRadius too close to RimRadius (at least RimRadius + 4 needed)"},
        {20, 6, 3, std::nanf(""), -20.0f, "calc_HF_VolcanoOverlay error:\r\n - invalid RimHeight or CoreDepth"},
        {20, 6, 3, 100.0f, INFINITY, "calc_HF_VolcanoOverlay error:\r\n - invalid RimHeight or CoreDepth"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.B << " " << c.Rr << " " << c.Rc);
        EXPECT_FALSE(calc_HF_VolcanoOverlay(Group(), pHF, 32, 32, c.B, c.Rr, c.Hr, c.Rc, c.Dc));
        EXPECT_TRUE(HasError(c.Report));
    }
    // The smallest accepted spacing builds.
    mySRand(kVolcanoSeed);
    // RimRadius 16 + 4 = 20 just equals the base radius. The row with 17 above needs 21 and is
    // refused.
    EXPECT_TRUE(calc_HF_VolcanoOverlay(Group(), pHF, 32, 32, 20, 16, 100.0f, 4, -20.0f));
    EXPECT_GT(Changed(before, Pixels(*pHF)), 0);

    // A map that was given no size, as opposed to a null pointer: the two have different reports.
    CMapWrap unset;
    EXPECT_FALSE(calc_HF_VolcanoOverlay(Group(), nullptr, 32, 32, 20, 6, 100.0f, 3, -20.0f));
    EXPECT_TRUE(HasError("calc_HF_VolcanoOverlay error:\r\n - handle to heightfield is NULL"));
    EXPECT_FALSE(calc_HF_VolcanoOverlay(Group(), &unset, 32, 32, 20, 6, 100.0f, 3, -20.0f));
    EXPECT_TRUE(HasError("calc_HF_VolcanoOverlay error:\r\n - heightfield isn't initialised"));
}

// --- The pass -------------------------------------------------------------------------------

TEST_F(VolcanoesTest, PassChoosesTheSizeFromTheMarksParameter)
{
    // R = 512 / 8 = 64; the mark (3, 3) puts the volcano near (224, 224).
    struct Case
    {
        // Parameter 1 asks for the large volcano. Both 0 and 2 lead to the small one, so the small
        // one is not tied to a single value.
        uint8_t Arg;
        int B, Rr, Rc;
        float Hr, Dc;
    } const cases[] = {
        {1, 120, 12, 6, 400.0f, -150.0f},
        {0, 60, 8, 4, 300.0f, -75.0f},
        {2, 60, 8, 4, 300.0f, -75.0f},
    };
    CMapWrap* pHF = HeightField(512);
    CMapWrap* pDM = DesignMap(8, 8);
    CMapWrap expected;
    // This map stands outside the group, so the pass cannot reach it. It takes the result of the
    // direct overlay call.
    ASSERT_TRUE(expected.InitMap2(512, 512, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int{c.Arg});
        // Both maps go back to flat ground for each case. Otherwise the volcano of the case before
        // would remain in the comparison.
        Fill(*pHF, kGround);
        Fill(expected, kGround);
        Mark(*pDM, 3, 3, kVolcanoSpecial, c.Arg);
        mySRand(kVolcanoSeed);
        ASSERT_TRUE(calc_HF_VolcanoPass(Group(), pHF, pDM));

        // The same seed replays the pass's random numbers. It draws two for the position before it
        // builds, and the overlay goes on from there, so a draw more or less at this point would
        // shift the noise and the maps would differ.
        mySRand(kVolcanoSeed);
        const double r1 = myRandSigned();
        const double r2 = myRandSigned();
        // The volcano is moved by a fraction of 0.2 of a design pixel from the pixel's centre: r1
        // = 0 gives 3.5 x 64 = 224, and r1 = 0.5 gives 3.6 x 64 = 230.4, cut to 230.
        const int x = static_cast<int>((r1 * 0.2 + 3.5) * 64);
        const int y = static_cast<int>((r2 * 0.2 + 3.5) * 64);
        ASSERT_TRUE(calc_HF_VolcanoOverlay(Group(), &expected, x, y, c.B, c.Rr, c.Hr, c.Rc, c.Dc));
        const std::vector<float> after = Pixels(*pHF);
        EXPECT_EQ(Changed(after, Pixels(expected)), 0);
        const std::vector<float> flat(after.size(), kGround);
        // The reach is 1.5 B plus a pixel: 181 for B 120 and 91 for B 60. The next check asks for
        // changes farther out than B itself, which a small volcano in place of the large one could
        // not give.
        EXPECT_EQ(ChangedBeyond(flat, after, 512, x, y, c.B * 3 / 2 + 1), 0);
        EXPECT_GT(ChangedBeyond(flat, after, 512, x, y, c.B), 0);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(VolcanoesTest, PassMarksTheProgressGridAndReleasesTheMaps)
{
    CMapWrap* pHF = HeightField(256);
    CMapWrap* pDM = DesignMap(4, 4);
    Mark(*pDM, 1, 2, kVolcanoSpecial, 0);
    Mark(*pDM, 3, 0, 2, 0); // a mountain mark: no volcano
    mySRand(kVolcanoSeed);
    // With null for both maps the pass takes "HF" and "DM" from the group. The modified flag
    // checked below on pHF shows that it found them.
    ASSERT_TRUE(calc_HF_VolcanoPass(Group(), nullptr, nullptr));
    CMapWrap* pGrid = GridMap();
    ASSERT_NE(pGrid, nullptr);
    for (int w = 0; w < 4; ++w)
        for (int u = 0; u < 4; ++u)
        {
            // Starts at a value that is not expected anywhere, so a read that fills nothing cannot
            // pass for an empty cell.
            uint8_t cell = 0xFF;
            ASSERT_TRUE(pGrid->GetPixel(u, w, &cell));
            // 240 stands in the cell of the volcano that was made. The mountain's cell stays 0,
            // like those of the unmarked pixels.
            EXPECT_EQ(cell, u == 1 && w == 2 ? 240 : 0) << u << ", " << w;
        }
    EXPECT_TRUE(Progress.Saw("SetTitle:Making volcanos"));
    EXPECT_TRUE(LogContains("Applying volcano pass"));
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(VolcanoesTest, PassWithoutMarksSucceedsWithoutTakingTheMaps)
{
    CMapWrap* pHF = HeightField(64);
    CMapWrap* pDM = DesignMap(4, 4);
    // A pass that took the design map would be refused because it is busy. Success with the flag
    // set shows that the marks are looked for first.
    ASSERT_TRUE(pDM->SetBusyFlag(true));
    const std::vector<float> before = Pixels(*pHF);
    EXPECT_TRUE(calc_HF_VolcanoPass(Group(), pHF, pDM));
    EXPECT_EQ(Changed(before, Pixels(*pHF)), 0);
    pDM->SetBusyFlag(false);
    EXPECT_TRUE(Errors().empty());
}

// What the pass asked of its builder; the first volcano fails.
struct BuiltVolcano
{
    int X, Y, B, Rr, Rc;
    float Hr, Dc;
};
// Kept at file scope because the builder below is a plain function without an object of its own.
// Its contents outlive a test, so clear it before each use.
std::vector<BuiltVolcano> g_Built;
bool FailFirst(CMapGroup&, CMapWrap*, int x, int y, int B, int Rr, float Hr, int Rc, float Dc, OverlayHold hold)
{
    // The pass already holds the heightfield busy and must say so to its builder.
    EXPECT_EQ(hold, OverlayHold::CallerHoldsHF);
    // The fields are filled in the order of the struct, with Rc ahead of Hr, which is not the
    // order of the parameters.
    g_Built.push_back({x, y, B, Rr, Rc, Hr, Dc});
    // The call is recorded first, so the size is 1 during the first call, which fails, and larger
    // in later ones, which succeed.
    return g_Built.size() > 1;
}

TEST_F(VolcanoesTest, PassGoesOnAfterAFailedVolcanoAndReportsIt)
{
    // R = 64: each volcano lies within 0.2 R of its pixel's centre.
    CMapWrap* pHF = HeightField(256);
    CMapWrap* pDM = DesignMap(4, 4);
    Mark(*pDM, 1, 1, kVolcanoSpecial, 1);
    // Parameter 7 gets the small volcano too, as 0 and 2 do.
    Mark(*pDM, 2, 3, kVolcanoSpecial, 7);
    g_Built.clear();
    EXPECT_FALSE(calc_HF_VolcanoPassWith(Group(), pHF, pDM, FailFirst));
    EXPECT_TRUE(HasError("calc_HF_VolcanoPass error\r\n - 1 volcano(s) could not be made"));
    ASSERT_EQ(g_Built.size(), 2u);
    const BuiltVolcano& large = g_Built[0];
    EXPECT_EQ(large.B, 120);
    EXPECT_EQ(large.Rr, 12);
    EXPECT_EQ(large.Rc, 6);
    EXPECT_EQ(large.Hr, 400.0f);
    EXPECT_EQ(large.Dc, -150.0f);
    // Pixel 1 has its centre at 1.5 x 64 = 96, and the shift is at most 0.2 x 64 = 12.8, hence the
    // tolerance of 13. In the same way pixel (2, 3) is centred on (160, 224).
    EXPECT_NEAR(large.X, 96, 13);
    EXPECT_NEAR(large.Y, 96, 13);
    const BuiltVolcano& small = g_Built[1];
    EXPECT_EQ(small.B, 60);
    EXPECT_EQ(small.Rr, 8);
    EXPECT_EQ(small.Rc, 4);
    EXPECT_EQ(small.Hr, 300.0f);
    EXPECT_EQ(small.Dc, -75.0f);
    EXPECT_NEAR(small.X, 160, 13);
    EXPECT_NEAR(small.Y, 224, 13);
    // Visits (1, 1) and (2, 3). The cell of the failed volcano is set to 240 as well, so the grid
    // shows the pixels that were dealt with, not those that succeeded.
    for (int i : {1, 2})
    {
        uint8_t cell = 0;
        ASSERT_TRUE(GridMap()->GetPixel(i, i == 1 ? 1 : 3, &cell));
        EXPECT_EQ(cell, 240);
    }
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
}

TEST_F(VolcanoesTest, AnAbortStopsThePassAfterThePixelUnderWay)
{
    CMapWrap* pHF = HeightField(256);
    CMapWrap* pDM = DesignMap(4, 4);
    Mark(*pDM, 0, 0, kVolcanoSpecial, 0);
    Mark(*pDM, 2, 2, kVolcanoSpecial, 0);
    // The abort is requested before the pass starts. The first marked pixel is still built, so the
    // abort takes effect after a pixel and not in the middle of one.
    Group().Calc().Abort();
    g_Built.clear();
    EXPECT_FALSE(calc_HF_VolcanoPassWith(Group(), pHF, pDM, FailFirst));
    EXPECT_EQ(g_Built.size(), 1u);
    uint8_t cell = 0;
    ASSERT_TRUE(GridMap()->GetPixel(2, 2, &cell));
    EXPECT_EQ(cell, 33); // marked small, never visited
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
}

TEST_F(VolcanoesTest, PassRefusesBusyAndNarrowMapsAndIsQuietWithoutMaps)
{
    CMapWrap* pHF = HeightField(64);
    CMapWrap* pDM = DesignMap(4, 4);
    Mark(*pDM, 1, 1, kVolcanoSpecial, 1);
    // Two pixels wide against the four of the design map, so a design pixel would cover less than
    // one pixel of ground.
    CMapWrap* pNarrow = MakeMap("N", 2, 64, MAPTYPE_HF);
    CMapWrap unset;
    const std::vector<float> before = Pixels(*pHF);
    // In the rows with a busy report the third entry is the map that is busy. The rows with
    // uninitialised maps carry no report, because there the pass says nothing.
    ExpectPassRefusals([this](CMapWrap* pH, CMapWrap* pD) { return calc_HF_VolcanoPass(Group(), pH, pD); }, *pHF, *pDM,
                       {{pHF, &unset, nullptr, nullptr},
                        {&unset, pDM, nullptr, nullptr},
                        {pNarrow, pDM, nullptr, "calc_HF_VolcanoPass error\r\n - heightfield narrower than design map"},
                        {pHF, pDM, pDM, "calc_HF_VolcanoPass error\r\n - Design map is busy"},
                        {pHF, pDM, pHF, "calc_HF_VolcanoPass error\r\n - Heightfield is busy"}});
    EXPECT_EQ(Changed(before, Pixels(*pHF)), 0);
}

TEST_F(VolcanoesTest, RegisteredNamesCheckTheOverlaysRadiiAndRunThePass)
{
    CMapWrap* pHF = HeightField(128);
    const std::vector<float> before = Pixels(*pHF);
    // By name, the three radii come first and the height and depth last, whereas the C++ function
    // has the rim height between the rim and core radii.
    auto overlay = [](int B, int Rr, int Rc) {
        CalcCall call("calc.HF.VolcanoOverlay");
        call.SetHandle(0, MapVar("HF"));
        call.Set(1, int32_t{64});
        call.Set(2, int32_t{64});
        call.Set(3, int32_t{B});
        call.Set(4, int32_t{Rr});
        call.Set(5, int32_t{Rc});
        call.Set(6, 150.0f);
        call.Set(7, -40.0f);
        // The call itself succeeds even when the overlay refuses its arguments. The refusal shows
        // in the returned value.
        EXPECT_TRUE(call.Run());
        return call.Rval();
    };
    EXPECT_FALSE(overlay(20, 20, 4));
    EXPECT_FALSE(overlay(20, 8, 8));
    EXPECT_TRUE(HasError(
        "calc_HF_VolcanoOverlay error:\r\n - invalid radii (0 < CoreRadius < RimRadius < BaseRadius needed)"));
    EXPECT_EQ(Changed(before, Pixels(*pHF)), 0);
    mySRand(kVolcanoSeed);
    EXPECT_TRUE(overlay(20, 8, 4));
    EXPECT_GT(Changed(before, Pixels(*pHF)), 0);

    CMapWrap* pDM = DesignMap(4, 4);
    Mark(*pDM, 2, 2, kVolcanoSpecial, 0);
    // A second snapshot is needed because the overlay has changed the ground already. Compared
    // with `before`, the pass would seem to work even if it did nothing.
    const std::vector<float> middle = Pixels(*pHF);
    CalcCall pass("calc.HF.VolcanoPass");
    pass.SetHandle(0, MapVar("HF"));
    pass.SetHandle(1, MapVar("DM"));
    ASSERT_TRUE(pass.Run());
    EXPECT_TRUE(pass.Rval());
    EXPECT_GT(Changed(middle, Pixels(*pHF)), 0);
}
} // namespace
