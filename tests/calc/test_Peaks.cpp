// Peaks: the overlay shapes and the extended cone, one added peak, the ladder
// of radii, and the peak-layer pass (its peaks and pits, where they land, the
// tile order, the progress grid, the refusals, the registered names).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/Overlays.h"
#include "calc/heightfield/Peaks.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using namespace m4tr::test;

namespace
{
// One fixed seed for the pass and for its replay, so that both see the same sequence of draws and
// can be compared pixel by pixel.
constexpr unsigned kPeakSeed = 777;

class PeaksTest : public CalcTest
{
protected:
    // One test sets a sleep on the shared group. It is reset here, so that it is undone even when
    // that test stops at a failed assertion.
    void TearDown() override
    {
        Group().ThrottleSleep = 0;
        CalcTest::TearDown();
    }
    // Replaces the whole design pixel: the fields other than PeakRough fall back to their
    // defaults. A value of 0 removes an earlier mark.
    static void Mark(CMapWrap& dm, int u, int w, uint8_t peak)
    {
        DMPixel px;
        px.PeakRough = peak;
        ASSERT_TRUE(dm.SetPixel(u, w, &px));
    }
    // A height field of the project at horizontal scale 100, all 10.
    CMapWrap* HeightField(int n)
    {
        CMapWrap* pHF = MakeMap("HF", n, n, MAPTYPE_HF);
        EXPECT_TRUE(pHF->SetHorizScale(100.0f));
        Fill(*pHF, 10.0f);
        return pHF;
    }
    // The value the generator gives after `draws` draws from the seed.
    static int DrawAfter(int draws)
    {
        // This reseeds the shared generator and loses its place, so a caller must take its own
        // next draw before calling here.
        mySRand(kPeakSeed);
        for (int i = 0; i < draws; ++i)
            myRandInt();
        return myRandInt();
    }
};

// --- Shapes -----------------------------------------------------------------------

TEST_F(PeaksTest, OverlayShapesFollowTheirProfilesAndVanishAtTheRadius)
{
    // Radius 5, height 8: t = 1 at the centre, 0.6 at distance 2, 0 from 5 on.
    struct Case
    {
        int Mode;
        // The expected height two pixels from the centre, where t = 1 - 2 / 5 = 0.6. The cone
        // gives 8 * 0.6 = 4.8; the last shape multiplies the cosine ramp by exp(-2 / 5).
        double AtTwo;
    } const cases[] = {
        {PEAK_CONE, 8 * 0.6},
        {7, 8 * 0.6}, // any unknown mode is the cone
        {PEAK_COSINE, 8 * myCosRamp(0.6f)},
        {PEAK_EXPCOS, 8 * std::exp(-0.4) * myCosRamp(0.6f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Mode);
        CMapWrap peak;
        ASSERT_TRUE(calc_HF_GenPeakOverlay(&peak, 5, 8.0f, c.Mode));
        ASSERT_TRUE(peak.IsInitialisedAs(MAPTYPE_HF));
        // The side is 2 * radius + 1, so there is a true centre pixel, here (5, 5).
        EXPECT_EQ(peak.GetWidth(), 11);
        EXPECT_EQ(peak.GetHeight(), 11);
        EXPECT_FALSE(peak.GetWrapFlag());
        EXPECT_FLOAT_EQ(Alt(peak, 5, 5), 8.0f);
        EXPECT_NEAR(Alt(peak, 7, 5), c.AtTwo, 1e-5);
        EXPECT_NEAR(Alt(peak, 5, 3), c.AtTwo, 1e-5);
        EXPECT_NEAR(Alt(peak, 10, 5), 0.0, 1e-6); // distance 5
        EXPECT_NEAR(Alt(peak, 0, 0), 0.0, 1e-9);   // beyond the radius
    }
}

TEST_F(PeaksTest, RadiusOneGivesAThreeByThreeConeWithZeroCorners)
{
    CMapWrap peak;
    ASSERT_TRUE(calc_HF_GenPeakOverlay(&peak, 1, 5.0f, PEAK_CONE));
    ASSERT_EQ(peak.GetWidth(), 3);
    ASSERT_EQ(peak.GetHeight(), 3);
    EXPECT_EQ(Alt(peak, 1, 1), 5.0f);
    // A corner lies at distance 1.41, beyond the radius of 1. The plain formula would give a
    // negative height there, so the cone has to stop at 0.
    for (int corner : {0, 2})
    {
        EXPECT_EQ(Alt(peak, corner, 0), 0.0f);
        EXPECT_EQ(Alt(peak, corner, 2), 0.0f);
    }
}

TEST_F(PeaksTest, OverlayRefusesARadiusBelowOneAndLeavesTheMap)
{
    CMapWrap peak;
    ASSERT_TRUE(peak.InitMap(5, 5, MAPTYPE_HF));
    for (int radius : {0, -3})
    {
        EXPECT_FALSE(calc_HF_GenPeakOverlay(&peak, radius, 1.0f, PEAK_CONE));
        EXPECT_TRUE(HasError("calc_HF_GenPeakOverlay error:\r\n - invalid radius"));
    }
    // The radius is checked before the map is reshaped, so the old 5 x 5 map is still there.
    EXPECT_EQ(peak.GetWidth(), 5);
}

TEST_F(PeaksTest, OverlayReshapesAMapOfAnotherSizeOrType)
{
    // Radius 4 needs a 9 x 9 height field. The cases start from a map that is too small, one that
    // fits, one of the right size but the wrong type, and one that is too large.
    struct Case
    {
        int Size;
        int Type;
    } const cases[] = {{3, MAPTYPE_HF}, {9, MAPTYPE_HF}, {9, MAPTYPE_BYTE}, {20, MAPTYPE_HF}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Size << " type " << c.Type);
        CMapWrap map;
        ASSERT_TRUE(map.InitMap(c.Size, c.Size, c.Type));
        ASSERT_TRUE(calc_HF_GenPeakOverlay(&map, 4, 2.0f, PEAK_CONE));
        EXPECT_TRUE(map.IsInitialisedAs(MAPTYPE_HF));
        EXPECT_EQ(map.GetWidth(), 9);
        EXPECT_EQ(map.GetHeight(), 9);
        EXPECT_EQ(Alt(map, 4, 4), 2.0f);
        // Distance 2 of radius 4 is halfway down the cone: 2 * 0.5 = 1.
        EXPECT_FLOAT_EQ(Alt(map, 6, 4), 1.0f);
    }
}

TEST_F(PeaksTest, ExtendedConeReachesBeyondItsRadiusBelowZero)
{
    CMapWrap cone;
    ASSERT_TRUE(calc_HF_GenPeakOverlay2(&cone, 10, 4.0f, 1.5f));
    // The map reaches radius * factor = 15 pixels from the centre, so its side is 2 * 15 + 1 = 31.
    ASSERT_EQ(cone.GetWidth(), 31);
    ASSERT_EQ(cone.GetHeight(), 31);
    // The corner is sqrt(15 * 15 + 15 * 15) = 21.2 pixels from the centre, so the height is (1 -
    // 2.12) * 4, about -4.5. This cone is not cut off at 0 as the peak shapes are.
    const float corner = static_cast<float>((1.0 - std::sqrt(450.0) / 10) * 4.0);
    EXPECT_LT(corner, 0.0f);
    EXPECT_FLOAT_EQ(Alt(cone, 0, 0), corner);
    EXPECT_FLOAT_EQ(Alt(cone, 30, 30), corner);
    EXPECT_FLOAT_EQ(Alt(cone, 15, 15), 4.0f);
    EXPECT_NEAR(Alt(cone, 25, 15), 0.0f, 1e-6); // distance 10

    // A map already there is re-created at the cone's size.
    ASSERT_TRUE(calc_HF_GenPeakOverlay2(&cone, 4, 1.0f, 1.0f));
    EXPECT_EQ(cone.GetWidth(), 9);
}

TEST_F(PeaksTest, ExtendedConeRefusesARadFactorBelowOneAndANonPositiveRadius)
{
    CMapWrap cone;
    EXPECT_FALSE(calc_HF_GenPeakOverlay2(&cone, 10, 1.0f, 0.99f));
    EXPECT_TRUE(HasError("calc_HF_GenPeakOverlay2 error\n - RadFactor < 1"));
    // Comparisons with NaN are false, so a plain test for a factor below 1 would let it through.
    // It must be refused and reported like 0.99, which the count of two errors shows.
    EXPECT_FALSE(calc_HF_GenPeakOverlay2(&cone, 10, 1.0f, std::nanf("")));
    EXPECT_EQ(Errors().size(), 2u);
    // A radius of 0 is refused too, but without a report: the count stays at 2.
    EXPECT_FALSE(calc_HF_GenPeakOverlay2(&cone, 0, 1.0f, 1.5f));
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_FALSE(cone.IsInitialised());
}

TEST_F(PeaksTest, AddPeakRaisesTheHeightFieldAroundItsCentre)
{
    CMapWrap* pHF = MakeMap("HF", 20, 20, MAPTYPE_HF);
    Fill(*pHF, 10.0f);
    ASSERT_TRUE(calc_HF_AddPeak(pHF, 6, 7, 3, 6.0f, PEAK_CONE));
    EXPECT_FLOAT_EQ(Alt(*pHF, 6, 7), 16.0f);
    // Distance 2 of radius 3 leaves a third of the height: 10 + 6 / 3 = 12. At distance 3, checked
    // next, nothing is added.
    EXPECT_FLOAT_EQ(Alt(*pHF, 8, 7), 12.0f);
    EXPECT_FLOAT_EQ(Alt(*pHF, 6, 10), 10.0f);
    EXPECT_FLOAT_EQ(Alt(*pHF, 15, 15), 10.0f);
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(calc_HF_AddPeak(pHF, 6, 7, 0, 6.0f, PEAK_CONE));
}

// --- The ladder of radii ---------------------------------------------------------------

TEST_F(PeaksTest, LadderHoldsAtMostElevenRadiiFromAFifthOfTheScaleUp)
{
    struct Case
    {
        // R is the scale, the number of height field pixels per design pixel. With n = MaxR - MinR
        // + 1, Count is n / Step rounded down: for 64 the radii 12 to 64 give n = 53, and 53 / 5 =
        // 10.
        int R;
        PeakLadder Expected;
    } const cases[] = {
        {1, {4, 4, 1, 1}},     // small scales keep radius 4 (radii 4, 5)
        {8, {4, 8, 1, 5}},     // n = 5
        {13, {4, 13, 1, 10}},  // n = 10, still step 1
        {14, {4, 14, 2, 5}},   // n = 11
        {16, {4, 16, 2, 6}},   // radii 4, 6, ..., 16
        {64, {12, 64, 5, 10}}, // n = 53
        {100, {20, 100, 8, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.R);
        const PeakLadder l = calc_HF_PeakLadder(c.R);
        EXPECT_EQ(l.MinR, c.Expected.MinR);
        EXPECT_EQ(l.MaxR, c.Expected.MaxR);
        EXPECT_EQ(l.Step, c.Expected.Step);
        EXPECT_EQ(l.Count, c.Expected.Count);
        // Every radius a peak may get has its library entry.
        EXPECT_LE((l.MaxR - l.MinR) / l.Step, l.Count);
        // The library has one entry more than Count. For 64 the index runs up to (64 - 12) / 5 =
        // 10, which makes eleven entries.
        EXPECT_LE(l.Count + 1, 11);
    }
}

// --- The pass ------------------------------------------------------------------------------

TEST_F(PeaksTest, PeakValue255PlacesAHundredAlternatingPeaksWithinTheRadiusOfItsBlock)
{
    // R = 128 / 8 = 16: radii 4..16 in steps of 2.
    CMapWrap* pHF = HeightField(128);
    CMapWrap* pDM = DesignMap(8, 8);
    Mark(*pDM, 3, 4, 255);
    const std::vector<float> before = Pixels(*pHF);

    // Seeded directly before the pass, so that its first draw is the first of the sequence.
    mySRand(kPeakSeed);
    ASSERT_TRUE(calc_HF_PeakPass(Group(), pHF, pDM));
    // Four draws per peak, none for the library.
    const int next = myRandInt();
    EXPECT_EQ(next, DrawAfter(400));

    // The same peaks placed one by one from the library's shapes.
    CMapWrap expected;
    ASSERT_TRUE(expected.InitMap2(128, 128, MAPTYPE_HF, 100.0f, false, MAPALLOC_RAM, 0));
    Fill(expected, 10.0f);
    // About 65, the height towards which the peaks grow. Peak j starts from v * j / 100, so the
    // first one has height 0 and the last ones are the tallest.
    const double v = (1.0 - std::exp(-0.0105 * 100.0)) * 100.0;
    // The replay starts from the same seed. It must draw in the order of the pass: x, y, height,
    // radius. Any other order gives different peaks.
    mySRand(kPeakSeed);
    double S = 0.0;
    int pits = 0;
    for (int j = 0; j < 100; ++j)
    {
        const double r1 = myRand();
        const double r2 = myRand();
        const double s = j / 100.0;
        double H = (myRandSigned() * 0.5 + 1.0) * (v * s);
        // S sums radius times height over the peaks so far. While it is positive the next one is
        // turned into a pit, which keeps the raised and lowered ground near balance.
        if (S > 0)
            H = -H;
        pits += H < 0 ? 1 : 0;
        // The radius grows with the square of s: at s = 0.5 and a factor of 1 it is 12 * 0.25 + 4
        // = 7. The clamp keeps it within the ladder's 4 to 16.
        const int r = std::clamp(static_cast<int>((myRandSigned() * 0.5 + 1.0) * (12.0 * s * s) + 4), 4, 16);
        CMapWrap peak;
        // The shape comes from the ladder, so the radius is rounded down to a step of 2: 7 gives 4
        // + 3 / 2 * 2 = 6. It has height 1 and is scaled by H when it is applied.
        ASSERT_TRUE(calc_HF_GenPeakOverlay(&peak, 4 + (r - 4) / 2 * 2, 1.0f, PEAK_EXPCOS));
        ASSERT_TRUE(calc_HF_ApplyOverlay(&expected, &peak, static_cast<int>((r1 + 3) * 16),
                                         static_cast<int>((r2 + 4) * 16), static_cast<float>(H), true));
        // The balance uses the radius before rounding to the ladder, and each product is cut to a
        // whole number. Both details steer the sign of later peaks.
        S += static_cast<int64_t>(r * H);
    }
    EXPECT_GT(pits, 30);
    const std::vector<float> after = Pixels(*pHF);
    EXPECT_EQ(Changed(after, Pixels(expected)), 0);

    // Nothing moved farther than the largest radius from the block 48..64 x 64..80.
    int changed = 0;
    // The centres lie inside the marked block, and a shape is 0 at its radius, so a changed pixel
    // is less than 16 away from the block on each axis.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if (after[static_cast<size_t>(y * 128 + x)] != before[static_cast<size_t>(y * 128 + x)])
            {
                ++changed;
                EXPECT_LT(std::max({48 - x, 0, x - 64}), 16) << x << ", " << y;
                EXPECT_LT(std::max({64 - y, 0, y - 80}), 16) << x << ", " << y;
            }
    EXPECT_GT(changed, 200);
}

TEST_F(PeaksTest, PeakValueSetsTheNumberOfPeaksAndTheProgressGrid)
{
    // The number of peaks is value * 100 / 255 rounded down: 25 gives 9, 26 gives 10, 128 gives
    // 50. In these cases the grid cell is 20 + peaks / 10, so 50 peaks give 25, while fewer than
    // 10 peaks leave it at 0.
    struct Case
    {
        uint8_t Peak;
        int Draws; // four per peak
        uint8_t Cell;
    } const cases[] = {{0, 0, 0}, {25, 36, 0}, {26, 40, 21}, {128, 200, 25}, {255, 400, 30}};
    CMapWrap* pHF = HeightField(64);
    CMapWrap* pDM = DesignMap(8, 8);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int{c.Peak});
        // Each case overwrites the same design pixel. The height field keeps the peaks of earlier
        // cases, which does no harm, as only draws and grid cells are compared.
        Mark(*pDM, 2, 5, c.Peak);
        mySRand(kPeakSeed);
        ASSERT_TRUE(calc_HF_PeakPass(Group(), pHF, pDM));
        const int next = myRandInt();
        EXPECT_EQ(next, DrawAfter(c.Draws));
        // A start value that no case expects, so a read that stored nothing would be noticed.
        uint8_t cell = 0xFF;
        ASSERT_TRUE(GridMap()->GetPixel(2, 5, &cell));
        EXPECT_EQ(cell, c.Cell);
        ASSERT_TRUE(GridMap()->GetPixel(0, 0, &cell));
        EXPECT_EQ(cell, 0);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PeaksTest, PassOnTheProjectMapsShowsItsProgressAndReleasesTheMaps)
{
    CMapWrap* pHF = HeightField(64);
    CMapWrap* pDM = DesignMap(8, 8);
    Mark(*pDM, 1, 1, 200);
    Group().ThrottleSleep = 1;
    const std::vector<float> before = Pixels(*pHF);

    // Null pointers make the pass use the project's own height field and design map, which were
    // made above.
    ASSERT_TRUE(calc_HF_PeakPass(Group(), nullptr, nullptr));
    EXPECT_GT(Changed(before, Pixels(*pHF)), 0);
    CMapWrap* pGrid = GridMap();
    ASSERT_NE(pGrid, nullptr);
    EXPECT_EQ(pGrid->GetWidth(), 8);
    EXPECT_TRUE(Progress.Saw("SetTitle:Overlaying peaks"));
    EXPECT_TRUE(Progress.Saw("SetDisplayMode:2"));
    EXPECT_TRUE(LogContains("Applying peak pass"));
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PeaksTest, PixelsAreVisitedInTheHeightFieldsTileOrder)
{
    // 2 x 2 tiles of 32 over an 8 x 8 design map: pixel (0, 3) lies in the
    // first tile, (4, 0) in the second, so (0, 3) comes first although a
    // row-by-row walk would reach (4, 0) first. The first takes the first
    // draws after the seed, as it would alone.
    CMapWrap hf;
    ASSERT_TRUE(hf.InitMap2(64, 64, MAPTYPE_HF, 100.0f, false, MAPALLOC_VIRTUAL, 32));
    ASSERT_TRUE(hf.IsMosaic());
    CMapWrap* pDM = DesignMap(8, 8);
    // Runs the pass with either pixel marked or not, always from the same ground and seed, so that
    // two runs differ by the marks alone.
    auto run = [&](bool a, bool b) {
        Mark(*pDM, 0, 3, a ? 255 : 0);
        Mark(*pDM, 4, 0, b ? 255 : 0);
        Fill(hf, 10.0f);
        mySRand(kPeakSeed);
        EXPECT_TRUE(calc_HF_PeakPass(Group(), &hf, pDM));
        return Pixels(hf);
    };
    // The reference: pixel (0, 3) alone, with the first 400 draws. If (4, 0) were visited first in
    // the second run, (0, 3) would get later draws and its surroundings would differ.
    const std::vector<float> aAlone = run(true, false);
    const std::vector<float> both = run(true, true);
    // Around (0, 3)'s block (0..8 x 24..32), out of reach of (4, 0)'s peaks.
    int around = 0;
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 12; ++x)
        {
            const size_t i = static_cast<size_t>(y * 64 + x);
            EXPECT_EQ(both[i], aAlone[i]) << x << ", " << y;
            around += both[i] != 10.0f ? 1 : 0;
        }
    // Makes sure the comparison covered real peaks and not just untouched ground.
    EXPECT_GT(around, 20);
}

TEST_F(PeaksTest, PassRefusesBusyAndNarrowMapsAndIsQuietWithoutMaps)
{
    CMapWrap* pHF = HeightField(32);
    CMapWrap* pDM = DesignMap(8, 8);
    Mark(*pDM, 2, 2, 255);
    CMapWrap* pNarrow = MakeMap("N", 4, 32, MAPTYPE_HF);
    CMapWrap* pByte = MakeMap("B", 32, 32, MAPTYPE_BYTE);
    CMapWrap unset;
    const std::vector<float> before = Pixels(*pHF);
    // Each entry gives the height field, the design map, the map to be held busy and the expected
    // report. Unset maps and maps of the wrong type are refused without a report, and the narrow
    // map because 4 columns cannot hold 8 design pixels.
    ExpectPassRefusals([this](CMapWrap* pH, CMapWrap* pD) { return calc_HF_PeakPass(Group(), pH, pD); }, *pHF, *pDM,
                       {{pHF, &unset, nullptr, nullptr},
                        {pHF, pByte, nullptr, nullptr},
                        {&unset, pDM, nullptr, nullptr},
                        {pByte, pDM, nullptr, nullptr},
                        {pNarrow, pDM, nullptr, "calc_HF_PeakPass error\r\n - heightfield narrower than design map"},
                        {pHF, pDM, pDM, "calc_HF_PeakPass error\r\n - Design map is busy"},
                        {pHF, pDM, pHF, "calc_HF_PeakPass error\r\n - Heightfield is busy"}});
    EXPECT_EQ(Changed(before, Pixels(*pHF)), 0);
}

TEST_F(PeaksTest, AnAbortStopsThePassBeforeTheFirstPeak)
{
    CMapWrap* pHF = HeightField(32);
    CMapWrap* pDM = DesignMap(8, 8);
    Mark(*pDM, 0, 0, 255);
    const std::vector<float> before = Pixels(*pHF);
    // The abort is set before the pass starts, so it has to be noticed before any peak is added,
    // and the pixels must stay the same.
    Group().Calc().Abort();
    EXPECT_FALSE(calc_HF_PeakPass(Group(), pHF, pDM));
    EXPECT_TRUE(HasError("calc_HF_PeakPass error\r\n - calculation aborted"));
    EXPECT_EQ(Changed(before, Pixels(*pHF)), 0);
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
}

TEST_F(PeaksTest, RegisteredNamesReshapeTheGivenMapAndRunThePass)
{
    CMapWrap* pMap = MakeMap("P", 4, 4, MAPTYPE_HF);
    CalcCall gen("calc.HF.GenPeakOverlay");
    gen.SetHandle(0, MapVar("P"));
    gen.Set(1, int32_t{6});
    gen.Set(2, 3.0f);
    gen.Set(3, int32_t{PEAK_COSINE});
    ASSERT_TRUE(gen.Run());
    EXPECT_TRUE(gen.Rval());
    // The 4 x 4 map behind the handle is reshaped for radius 6: 2 * 6 + 1 = 13.
    EXPECT_EQ(pMap->GetWidth(), 13);
    EXPECT_FLOAT_EQ(Alt(*pMap, 6, 6), 3.0f);

    // The radius is not set, and its starting value is refused as invalid. The arguments were
    // readable, so Run succeeds and the refusal shows in Rval.
    CalcCall bad("calc.HF.GenPeakOverlay");
    bad.SetHandle(0, MapVar("P"));
    ASSERT_TRUE(bad.Run());
    EXPECT_FALSE(bad.Rval());
    EXPECT_TRUE(HasError("calc_HF_GenPeakOverlay error:\r\n - invalid radius"));

    CMapWrap* pHF = HeightField(32);
    CMapWrap* pDM = DesignMap(8, 8);
    Mark(*pDM, 2, 2, 255);
    const std::vector<float> before = Pixels(*pHF);
    CalcCall pass("calc.HF.PeakPass");
    pass.SetHandle(0, MapVar("HF"));
    pass.SetHandle(1, MapVar("DM"));
    ASSERT_TRUE(pass.Run());
    EXPECT_TRUE(pass.Rval());
    EXPECT_GT(Changed(before, Pixels(*pHF)), 0);
}
} // namespace
