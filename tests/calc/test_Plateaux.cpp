// Plateaux: the blob (its size limit, its shaping, a flat fractal), the raise
// under a shape (levels by mode, where it lies, the edges, no lowering), and
// the pass (what a mark changes and what it leaves, the progress grid, the
// refusals, an abort, a failed step, the registered name).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "AbortingProgressWindow.h"
#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/DiamondSquare.h"
#include "calc/heightfield/Plateaux.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"

using namespace m4tr::test;

namespace
{
// Reports a failed read with its coordinates through EXPECT rather than ASSERT, because ASSERT
// needs a function that returns void. The calling test therefore carries on with whatever v holds,
// which starts at 0.
float Alt(CMapWrap& map, int x, int y)
{
    float v = 0.0f;
    EXPECT_TRUE(map.GetPixel(x, y, &v)) << x << ", " << y;
    return v;
}

// Calls value once per pixel, row by row with x running fastest. The random fills further down
// rely on that fixed order: with the same seed, the same draw lands on the same pixel. A failed
// write ends this helper, not the test that called it.
template <typename Fn>
void FillMap(CMapWrap& map, Fn&& value)
{
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
        {
            const float v = value(x, y);
            ASSERT_TRUE(map.SetPixel(x, y, &v));
        }
}

// Copies the map row by row, so pixel (x, y) is at index y * width + x. Tests that index a copy by
// hand use the same formula, and two copies of one map can be compared whole.
std::vector<float> Pixels(CMapWrap& map)
{
    std::vector<float> all;
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
            all.push_back(Alt(map, x, y));
    return all;
}

// A shape from rows of values, top row first.
void MakeShape(CMapWrap& shape, const std::vector<std::vector<float>>& rows)
{
    // The width comes from the first row alone, so rows must hold at least one row, and the others
    // must be as long as the first or the fill below reads past their ends.
    ASSERT_TRUE(shape.InitMap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), MAPTYPE_HF));
    FillMap(shape, [&](int x, int y) { return rows[static_cast<size_t>(y)][static_cast<size_t>(x)]; });
}

class PlateauxTest : public CalcTest
{
protected:
    // The project map of that name, made anew.
    CMapWrap* Fresh(const char* name, int nx, int ny, int type)
    {
        // An existing map of that name is emptied before MakeMap sets it up. This lets a test ask
        // for "HF" again on each turn of a loop, with another size or type if need be.
        CMapWrap* pMap = nullptr;
        if (GetOrCreateMap(name, &pMap) && pMap)
            pMap->FreeMap(true);
        return MakeMap(name, nx, ny, type);
    }
    // Writes a default pixel to each cell, so the marks a test adds afterwards are the only ones
    // on the map. Here u is the column and w the row.
    CMapWrap* DesignMap(int nx, int ny)
    {
        CMapWrap* pDM = Fresh("DM", nx, ny, MAPTYPE_DM);
        DMPixel zero;
        for (int w = 0; w < ny; ++w)
            for (int u = 0; u < nx; ++u)
                EXPECT_TRUE(pDM->SetPixel(u, w, &zero));
        return pDM;
    }
    // Overwrites the whole pixel: apart from Special and SpecialArg it goes back to its defaults.
    // The pass tests use Special 3 for a plateau, with SpecialArg as its kind.
    static void Mark(CMapWrap& dm, int u, int w, uint8_t special, uint8_t arg)
    {
        DMPixel px;
        px.Special = special;
        px.SpecialArg = arg;
        ASSERT_TRUE(dm.SetPixel(u, w, &px));
    }
    // A height field of relief everywhere: a tilted plane with ripples.
    CMapWrap* Terrain(int n)
    {
        // The relief matters to the pass tests: in mode 0 the raise takes its levels from the
        // spread between low and high ground, so on flat ground both levels would equal the ground
        // and nothing would visibly change.
        CMapWrap* pHF = Fresh("HF", n, n, MAPTYPE_HF);
        FillMap(*pHF, [](int x, int y) {
            return 0.5f * static_cast<float>(x) + 0.25f * static_cast<float>(y) +
                   20.0f * std::sin(static_cast<float>(x) * 0.05f) * std::cos(static_cast<float>(y) * 0.07f);
        });
        return pHF;
    }
};

// --- The blob -----------------------------------------------------------------------------

TEST_F(PlateauxTest, BlobRefusesSizesAbove512AndFreesAnEarlierMapFirst)
{
    // P is an exponent, the blob being 1 << P pixels each way: 9 gives 512 and is accepted, 10
    // gives 1024 and is refused. Equal thresholds are refused too, since the shaping divides by hi
    // - lo.
    struct Case
    {
        int P;
        float Lo;
        float Hi;
        bool Ok;
        const char* Report;
    } const cases[] = {
        {10, 0.3f, 0.5f, false, "calc_HF_CalcPlateauOverlay error:\r\n - size too large"},
        {9, 0.3f, 0.5f, true, nullptr},
        {5, 0.5f, 0.5f, false, "calc_HF_CalcPlateauOverlay error:\r\n - lo must be below hi"},
        {5, 0.3f, 0.5f, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.P);
        CMapWrap blob;
        // The blob starts as a valid 16 x 16 map so that both outcomes can be told from doing
        // nothing: a success must replace it with the larger size, and a refusal must leave it
        // uninitialised.
        ASSERT_TRUE(blob.InitMap(16, 16, MAPTYPE_HF));
        EXPECT_EQ(calc_HF_CalcPlateauOverlay(&blob, c.P, c.Lo, c.Hi), c.Ok);
        if (c.Ok)
        {
            EXPECT_EQ(blob.GetWidth(), 1 << c.P);
            EXPECT_EQ(blob.GetHeight(), 1 << c.P);
        }
        else
        {
            EXPECT_FALSE(blob.IsInitialised());
            EXPECT_TRUE(HasError(c.Report));
        }
    }
    EXPECT_FALSE(calc_HF_CalcPlateauOverlay(nullptr, 7, 0.3f, 0.5f));
}

// Rebuilds the expected blob from the bare fractal. Both calls draw from the shared random
// generator, so it is seeded again with the same value right before each one; a draw added in
// between would make the two fractals differ.
TEST_F(PlateauxTest, BlobIsTheRadialFractalNormalisedAndShapedBetweenItsThresholds)
{
    for (unsigned seed : {3u, 77u})
    {
        SCOPED_TRACE(seed);
        CMapWrap fractal;
        mySRand(seed);
        // These arguments have to match the ones the blob uses for its own fractal, otherwise the
        // pixel by pixel comparison below has nothing in common to compare.
        ASSERT_TRUE(calc_HF_DiamondSquareR2(&fractal, 7, 0.5f, 1.0f, 2, 0));
        const std::vector<float> g = Pixels(fractal);
        const auto [mn, mx] = std::minmax_element(g.begin(), g.end());
        const float lo = 0.3f;
        const float hi = 0.5f;

        CMapWrap blob;
        mySRand(seed);
        ASSERT_TRUE(calc_HF_CalcPlateauOverlay(&blob, 7, lo, hi));
        ASSERT_EQ(blob.GetWidth(), 128);
        const std::vector<float> m = Pixels(blob);
        int outside = 0;
        int top = 0;
        for (size_t i = 0; i < g.size(); ++i)
        {
            // Stretches the fractal to 0..1 by its own extremes before the thresholds apply. This
            // needs mx above mn; the flat case has a test of its own.
            const float n = (g[i] - *mn) / (*mx - *mn);
            const float t = (n - lo) / (hi - lo);
            // With lo 0.3 and hi 0.5, a normalised height of 0.4 gives t = 0.5 and so 0.25, while
            // 0.45 gives t = 0.75 and so 0.5625. Squaring keeps the foot of the slope shallow and
            // steepens it towards the top. A height exactly at lo gives 0, which still belongs to
            // the shape, unlike kPlateauOutside.
            const float want = n < lo ? kPlateauOutside : n > hi ? 1.0f : t * t;
            ASSERT_NEAR(m[i], want, 1e-6f) << i;
            // Compared exactly, not within a tolerance: the outside value and the top are set
            // values, and the raise treats them differently from the slope.
            outside += m[i] == kPlateauOutside ? 1 : 0;
            top += m[i] == 1.0f ? 1 : 0;
        }
        // Without these two checks the test could pass on a blob that lies wholly inside or wholly
        // outside the thresholds.
        EXPECT_GT(outside, 0);
        EXPECT_GT(top, 0);
    }
    EXPECT_TRUE(Errors().empty());
}

// With the highest and lowest values equal there is no range to normalise by. The call still
// returns true, marks every pixel as outside the shape and leaves a warning, so a caller must not
// take success to mean that there is a plateau.
TEST_F(PlateauxTest, AFlatFractalIsNoPlateauWithAWarning)
{
    CMapWrap blob;
    ASSERT_TRUE(blob.InitMap(16, 16, MAPTYPE_HF));
    FillMap(blob, [](int, int) { return 5.0f; });
    ASSERT_TRUE(calc_HF_ShapePlateauBlob(&blob, 0.3f, 0.5f));
    for (float v : Pixels(blob))
        ASSERT_EQ(v, kPlateauOutside);
    EXPECT_TRUE(HasError("calc_HF_ShapePlateauBlob warning:\r\n - flat fractal, no plateau"));

    // A byte map is initialised but of the wrong type, and gets the same report as one that was
    // never set up.
    CMapWrap bytes;
    ASSERT_TRUE(bytes.InitMap(16, 16, MAPTYPE_BYTE));
    EXPECT_FALSE(calc_HF_ShapePlateauBlob(&bytes, 0.3f, 0.5f));
    EXPECT_TRUE(HasError("calc_HF_ShapePlateauBlob error:\r\n - map not initialised as heightfield"));
}

// --- The raise ----------------------------------------------------------------------------

// Slope (0.5) round a top (1), a foot pixel (0) and corners outside.
const std::vector<std::vector<float>> kShape4 = {
    {-100.0f, 0.5f, 0.5f, -100.0f},
    {0.5f, 1.0f, 1.0f, 0.5f},
    {0.5f, 1.0f, 1.0f, 0.5f},
    {-100.0f, 0.5f, 0.0f, -100.0f},
};

// In mode 0, C and D are fractions of the relief between the lowest ground under the slope and the
// highest under the top: 45 + 0.2 * 21 = 49.2 and 45 + 0.8 * 21 = 61.8. In mode 1 they are
// offsets, C from the lowest and D from the highest: 45 - 5 = 40 and 66 + 3 = 69.
TEST_F(PlateauxTest, RaiseLiftsGroundUnderTheShapeToLevelsFromTheLocalRelief)
{
    // Centred on (6, 6), the 4 x 4 shape covers columns and rows 4..7: under
    // its slope the lowest ground is 45 at (5, 4), under its top the highest
    // is 66 at (6, 6).
    struct Case
    {
        float C;
        float D;
        int Mode;
        float Base;
        float Top;
    } const cases[] = {
        {0.2f, 0.8f, 0, 49.2f, 61.8f},
        {0.0f, 1.0f, 0, 45.0f, 66.0f},
        {0.0f, 100.0f, 1, 45.0f, 166.0f},
        {-5.0f, 3.0f, 1, 40.0f, 69.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Mode);
        CMapWrap* pHF = Fresh("HF", 12, 12, MAPTYPE_HF);
        // Each pixel holds x + 10 * y, so a height names its place. The corner (4, 4) holds 44,
        // less than the 45 expected as the lowest ground, which shows that pixels outside the
        // shape are left out of the survey.
        FillMap(*pHF, [](int x, int y) { return static_cast<float>(x + 10 * y); });
        CMapWrap shape;
        MakeShape(shape, kShape4);
        ASSERT_TRUE(calc_HF_ApplyPlateauOverlay(pHF, &shape, 6, 6, c.C, c.D, c.Mode));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
            {
                const float h = static_cast<float>(x + 10 * y);
                float want = h;
                if (x >= 4 && x <= 7 && y >= 4 && y <= 7)
                {
                    const float m = kShape4[static_cast<size_t>(y - 4)][static_cast<size_t>(x - 4)];
                    // Zero counts as inside the shape and asks for the base level; only negative
                    // values are skipped.
                    if (m >= 0.0f)
                        want = std::max(h, c.Base + (c.Top - c.Base) * m);
                }
                ASSERT_NEAR(Alt(*pHF, x, y), want, 1e-4f) << x << ", " << y;
            }
    }
    EXPECT_TRUE(Errors().empty());
}

// A missing slope or top leaves one of the two levels without ground to measure from. That is no
// failure: the call returns true, reports nothing and leaves the map as it was.
TEST_F(PlateauxTest, RaiseChangesNothingWithoutASlopeOrATopUnderTheShape)
{
    const std::vector<std::vector<std::vector<float>>> shapes = {
        {{-100.0f, 1.0f}, {1.0f, 1.0f}},  // no slope
        {{0.5f, 0.0f}, {0.8f, -100.0f}},  // no top
        {{0.9f, 0.9f}, {0.0f, 0.9f}},     // 0.9 is neither
    };
    for (const auto& rows : shapes)
    {
        CMapWrap* pHF = Fresh("HF", 8, 8, MAPTYPE_HF);
        FillMap(*pHF, [](int x, int y) { return static_cast<float>(x * y); });
        const std::vector<float> before = Pixels(*pHF);
        CMapWrap shape;
        MakeShape(shape, rows);
        // The 100 in mode 1 would put the top at least 100 above ground that reaches only 49, so a
        // raise done by mistake could not go unnoticed.
        EXPECT_TRUE(calc_HF_ApplyPlateauOverlay(pHF, &shape, 4, 4, 0.0f, 100.0f, 1));
        EXPECT_EQ(Pixels(*pHF), before);
    }
    EXPECT_TRUE(Errors().empty());
}

// The survey and the raise treat the edge differently. Wrapped, the slope finds -10 in columns 8
// and 9 and the top finds 0 in columns 0 and 1, giving levels of -10 and 0 + 5 = 5. Without
// wrapping the slope lies off the map, so there is nothing to measure and no raise.
TEST_F(PlateauxTest, RaiseSurveysAcrossTheEdgeOfAWrappingMapButRaisesOnlyInsideIt)
{
    // Centred on (0, 5), shape columns 0 and 1 fall beyond the left edge,
    // where a wrapping map has its low columns 8 and 9.
    const std::vector<std::vector<float>> rows(4, std::vector<float>{0.5f, 0.5f, 1.0f, 1.0f});
    for (bool wrap : {true, false})
    {
        SCOPED_TRACE(wrap);
        CMapWrap hf;
        ASSERT_TRUE(hf.InitMap(10, 10, MAPTYPE_HF, 1.0f, wrap));
        FillMap(hf, [](int x, int) { return x >= 8 ? -10.0f : 0.0f; });
        const std::vector<float> before = Pixels(hf);
        CMapWrap shape;
        MakeShape(shape, rows);
        ASSERT_TRUE(calc_HF_ApplyPlateauOverlay(&hf, &shape, 0, 5, 0.0f, 5.0f, 1));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
            {
                // Only columns 0 and 1 in rows 3 to 6 may rise. Had the raise wrapped as well, the
                // slope of 0.5 would have lifted columns 8 and 9 to -10 + 0.5 * 15 = -2.5.
                const bool raised = wrap && x <= 1 && y >= 3 && y <= 6;
                EXPECT_EQ(Alt(hf, x, y), raised ? 5.0f : before[static_cast<size_t>(y * 10 + x)]) << x << ", " << y;
            }
    }
}

// Checks two rules that must hold whatever the levels are, so the centre, the shape, c and d are
// all drawn at random. Levels may be negative and c may exceed d. Even seeds wrap, and seeds 3 and
// 6 use mode 1.
TEST_F(PlateauxTest, RaiseNeverLowersGroundAndStaysWithinTheShape)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u})
    {
        SCOPED_TRACE(seed);
        mySRand(seed);
        const bool wrap = seed % 2 == 0;
        CMapWrap hf;
        ASSERT_TRUE(hf.InitMap(40, 30, MAPTYPE_HF, 1.0f, wrap));
        FillMap(hf, [](int, int) { return 50.0f * myRandSigned(); });
        CMapWrap shape;
        ASSERT_TRUE(shape.InitMap(16, 12, MAPTYPE_HF));
        // Takes one draw for a pixel outside the shape and two for one inside, so the fill order
        // also decides every draw after it, such as the centre and the levels.
        FillMap(shape, [](int, int) { return myRand() < 0.3f ? kPlateauOutside : myRand(); });
        const std::vector<float> before = Pixels(hf);
        const std::vector<float> m = Pixels(shape);
        // The centre may fall up to 6 pixels outside the map, so parts of the shape can hang over
        // an edge.
        const int x = myRandInt() % 52 - 6;
        const int y = myRandInt() % 42 - 6;
        const float c = myRandSigned();
        const float d = myRandSigned();
        ASSERT_TRUE(calc_HF_ApplyPlateauOverlay(&hf, &shape, x, y, c, d, seed % 3 == 0 ? 1 : 0));
        for (int r = 0; r < 30; ++r)
            for (int q = 0; q < 40; ++q)
            {
                const float was = before[static_cast<size_t>(r * 40 + q)];
                const float now = Alt(hf, q, r);
                ASSERT_GE(now, was) << q << ", " << r;
                if (now == was)
                    continue;
                // Turns a map pixel back into a shape pixel: the 16 x 12 shape starts 8 columns
                // left of and 6 rows above its centre. There is no wrapping in this sum, so ground
                // changed across an edge fails the next check.
                const int sc = q - (x - 8);
                const int sr = r - (y - 6);
                ASSERT_TRUE(sc >= 0 && sc < 16 && sr >= 0 && sr < 12) << q << ", " << r;
                ASSERT_GE(m[static_cast<size_t>(sr * 16 + sc)], 0.0f) << q << ", " << r;
            }
    }
    EXPECT_TRUE(Errors().empty());
}

// Each map is tried unset in turn with the other one valid, so each report can come only from the
// map under test.
TEST_F(PlateauxTest, RaiseRefusesMapsThatAreNotReady)
{
    CMapWrap* pHF = Fresh("HF", 8, 8, MAPTYPE_HF);
    CMapWrap shape;
    MakeShape(shape, kShape4);
    CMapWrap unset;
    EXPECT_FALSE(calc_HF_ApplyPlateauOverlay(&unset, &shape, 4, 4, 0.0f, 1.0f, 0));
    EXPECT_TRUE(HasError("calc_HF_ApplyPlateauOverlay error:\n - heightfield not initialised"));
    EXPECT_FALSE(calc_HF_ApplyPlateauOverlay(pHF, &unset, 4, 4, 0.0f, 1.0f, 0));
    EXPECT_TRUE(HasError("calc_HF_ApplyPlateauOverlay error:\n - overlay not initialised"));
}

// --- The pass -----------------------------------------------------------------------------

TEST_F(PlateauxTest, PassWithoutPlateauMarksSucceedsWithoutTakingTheMaps)
{
    CMapWrap* pHF = Terrain(64);
    CMapWrap* pDM = DesignMap(8, 8);
    // None of these asks for a plateau: Special 2 and 4 are other marks, and the last has a kind
    // in SpecialArg but no mark.
    Mark(*pDM, 1, 1, 2, 3);
    Mark(*pDM, 2, 2, 4, 3);
    Mark(*pDM, 3, 3, 0, 1);
    const std::vector<float> before = Pixels(*pHF);
    // A pass that tried to take the height field would be refused with "Heightfield is busy", so
    // success here shows that it finished before that step.
    ASSERT_TRUE(pHF->SetBusyFlag(true));
    EXPECT_TRUE(calc_HF_PlateauPass(Group(), nullptr, nullptr));
    // The test set the flag itself and must clear it, since the pass never took the map.
    pHF->SetBusyFlag(false);
    EXPECT_EQ(Pixels(*pHF), before);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PlateauxTest, EachKindRaisesGroundNearItsMarkOnlyAndNeverLowersIt)
{
    // Design-map cell (3, 3) covers height-field pixels 192..255 each way; a
    // plateau's centre stays within it and its shape within 128 of the centre.
    constexpr int kN = 512;
    // A cell is 512 / 8 = 64 pixels wide, so cell 3 starts at 192. Reaching 128 pixels beyond it
    // on either side gives 64 up to, but not including, 384.
    constexpr int kLo = 3 * 64 - 128;
    constexpr int kHi = 4 * 64 + 128;
    // Kinds 1 and 2 are the ones held to the local relief; 7 stands for the kinds that may rise
    // above it.
    for (uint8_t kind : {uint8_t{1}, uint8_t{2}, uint8_t{7}})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        CMapWrap* pHF = Terrain(kN);
        CMapWrap* pDM = DesignMap(8, 8);
        Mark(*pDM, 3, 3, 3, kind);
        // Other special marks, and the kind byte without the mark, get nothing.
        Mark(*pDM, 0, 0, 2, kind);
        Mark(*pDM, 7, 7, 4, kind);
        Mark(*pDM, 0, 7, 0, kind);
        const std::vector<float> before = Pixels(*pHF);
        const float highest = *std::max_element(before.begin(), before.end());
        // Centre and shape depend on the generator, so each kind gets a fixed seed: 501, 502 and
        // 507.
        mySRand(500u + kind);
        ASSERT_TRUE(calc_HF_PlateauPass(Group(), pHF, pDM));
        const std::vector<float> after = Pixels(*pHF);
        int changed = 0;
        float top = -1e30f;
        for (int y = 0; y < kN; ++y)
            for (int x = 0; x < kN; ++x)
            {
                const size_t i = static_cast<size_t>(y * kN + x);
                ASSERT_GE(after[i], before[i]) << x << ", " << y;
                if (after[i] == before[i])
                    continue;
                ++changed;
                top = std::max(top, after[i]);
                ASSERT_TRUE(x >= kLo && x < kHi && y >= kLo && y < kHi) << x << ", " << y;
            }
        // The other checks hold for an untouched map as well, so at least one pixel has to have
        // changed.
        EXPECT_GT(changed, 0);
        // Kinds 1 and 2 stay within the local relief; others rise above it.
        if (kind == 7)
            EXPECT_LE(top, highest + 100.0f);
        else
            EXPECT_LE(top, highest);

        CMapWrap* pGrid = GridMap();
        ASSERT_NE(pGrid, nullptr);
        for (int w = 0; w < 8; ++w)
            for (int u = 0; u < 8; ++u)
            {
                // Starts at a value that is neither 0 nor 240, so a read that stored nothing could
                // not pass for either.
                uint8_t cell = 1;
                ASSERT_TRUE(pGrid->GetPixel(u, w, &cell));
                EXPECT_EQ(cell, u == 3 && w == 3 ? 240 : 0) << u << ", " << w;
            }
        // The pass has to give both maps back when it succeeds, just as after a failure or an
        // abort.
        EXPECT_FALSE(pHF->GetBusyFlag());
        EXPECT_FALSE(pDM->GetBusyFlag());
        EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    }
    EXPECT_TRUE(Errors().empty());
}

// The mark at (0, 0) is reached first and its smoothing fails, so the three marks in row 2 are
// never started. They carry kinds 1, 2 and 3 to show the grid value of each kind while it waits.
TEST_F(PlateauxTest, AFailedStepStopsThePassBeforeItsPlateauIsAppliedAndTheRestWait)
{
    CMapWrap* pHF = Terrain(256);
    CMapWrap* pDM = DesignMap(4, 4);
    Mark(*pDM, 0, 0, 3, 1);
    for (uint8_t kind = 1; kind <= 3; ++kind)
        Mark(*pDM, kind, 2, 3, kind);
    const std::vector<float> before = Pixels(*pHF);
    // Opening it stops the calculation, as the user would from the window.
    m4tr::test::AbortingProgressWindow window(Group());
    // The window is local to this test, so the fixture's own one is put back before the first
    // check on the result. The result is kept in ok for that reason.
    Shell.Progress = &window;
    mySRand(11);
    const bool ok = calc_HF_PlateauPass(Group(), pHF, pDM);
    Shell.Progress = &Progress;

    // The smoothing of the first plateau fails; its shape is not applied.
    EXPECT_FALSE(ok);
    // Two reports are expected: the failing step gives its own reason, and the pass then adds that
    // it stopped.
    EXPECT_TRUE(HasError("calc_HF_CurvFilter error:\r\n - User has aborted calculation"));
    EXPECT_TRUE(HasError("calc_HF_PlateauPass error\r\n - calculation terminated following errors"));
    EXPECT_EQ(Pixels(*pHF), before);
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
    // The window cleared the grid as it opened; the marks were put back.
    CMapWrap* pGrid = GridMap();
    ASSERT_NE(pGrid, nullptr);
    // Rows run along w. The waiting kinds 1, 2 and 3 show 37, 33 and 40. The mark at (0, 0) is
    // also of kind 1 but shows 70, so it had been started when the pass stopped.
    const uint8_t want[4][4] = {{70, 0, 0, 0}, {0, 0, 0, 0}, {0, 37, 33, 40}, {0, 0, 0, 0}};
    for (int w = 0; w < 4; ++w)
        for (int u = 0; u < 4; ++u)
        {
            uint8_t cell = 1;
            ASSERT_TRUE(pGrid->GetPixel(u, w, &cell));
            EXPECT_EQ(cell, want[w][u]) << u << ", " << w;
        }
}

TEST_F(PlateauxTest, AnAbortEndsThePassAsAFailureBeforeAnyPlateau)
{
    CMapWrap* pHF = Terrain(64);
    CMapWrap* pDM = DesignMap(8, 8);
    Mark(*pDM, 3, 3, 3, 1);
    const std::vector<float> before = Pixels(*pHF);
    // The abort comes before the pass begins. The pass must heed it rather than clear it at its
    // start, and must still release both maps.
    Group().Calc().Abort();
    EXPECT_FALSE(calc_HF_PlateauPass(Group(), pHF, pDM));
    EXPECT_TRUE(HasError("calc_HF_PlateauPass error\r\n - calculation terminated following errors"));
    EXPECT_EQ(Pixels(*pHF), before);
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
}

TEST_F(PlateauxTest, PassRefusesMissingUnreadyBusyAndNarrowMaps)
{
    CMapWrap* pHF = Terrain(32);
    CMapWrap* pDM = DesignMap(8, 8);
    // Needed for the busy rows below: without a plateau mark the pass would succeed before it
    // tried to take either map.
    Mark(*pDM, 2, 2, 3, 1);
    CMapWrap* pByte = Fresh("B", 32, 32, MAPTYPE_BYTE);
    // Four columns against the design map's eight leaves less than one height-field pixel for each
    // cell.
    CMapWrap* pNarrow = Fresh("N", 4, 32, MAPTYPE_HF);
    CMapWrap unset;
    const std::vector<float> before = Pixels(*pHF);
    // Each row gives the height field, the design map, the map held busy for that case or null,
    // and the expected report. The byte map shows that a wrong type is refused with the same words
    // as an unset map.
    ExpectPassRefusals([this](CMapWrap* pH, CMapWrap* pD) { return calc_HF_PlateauPass(Group(), pH, pD); }, *pHF, *pDM,
                       {{pHF, &unset, nullptr, "calc_HF_PlateauPass error\r\n - design map not initialised"},
                        {pHF, pByte, nullptr, "calc_HF_PlateauPass error\r\n - design map not initialised"},
                        {&unset, pDM, nullptr, "calc_HF_PlateauPass error\r\n - heightfield not initialised"},
                        {pByte, pDM, nullptr, "calc_HF_PlateauPass error\r\n - heightfield not initialised"},
                        {pNarrow, pDM, nullptr, "calc_HF_PlateauPass error\r\n - heightfield narrower than design map"},
                        {pHF, pDM, pDM, "calc_HF_PlateauPass error\r\n - Design map is busy"},
                        {pHF, pDM, pHF, "calc_HF_PlateauPass error\r\n - Heightfield is busy"}});
    EXPECT_EQ(Pixels(*pHF), before);
}

// The handles go by position, 0 for the height field and 1 for the design map. Leaving the second
// unset makes the wrapper itself refuse, with a report under its own name and a false return
// value.
TEST_F(PlateauxTest, RegisteredPassRunsOnTheNamedMaps)
{
    CMapWrap* pHF = Terrain(128);
    CMapWrap* pDM = DesignMap(4, 4);
    Mark(*pDM, 2, 2, 3, 2);
    const std::vector<float> before = Pixels(*pHF);

    mySRand(5);
    CalcCall call("calc.HF.PlateauPass");
    call.SetHandle(0, MapVar("HF"));
    call.SetHandle(1, MapVar("DM"));
    ASSERT_TRUE(call.Run());
    EXPECT_TRUE(call.Rval());
    EXPECT_NE(Pixels(*pHF), before);

    CalcCall missing("calc.HF.PlateauPass");
    missing.SetHandle(0, MapVar("HF"));
    EXPECT_FALSE(missing.Run());
    EXPECT_FALSE(missing.Rval());
    EXPECT_TRUE(HasError("qelfunc_calc_HF_PlateauPass error:\r\n - invalid hDM argument"));
}

} // namespace
