// Terraces: the staircase profile, the disc overlay within its band, the
// cliffs-layer pass (its discs, the marks that get none, the tile order, the
// progress grid, the refusals, the registered name) and the variant without
// a design map.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/Terraces.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using namespace m4tr::test;

namespace
{
// Wherever a test compares two runs, or a run with its own replay, it passes this to mySRand
// before each of them, so that both take the same random draws.
constexpr unsigned kTerraceSeed = 4242;

class TerracesTest : public CalcTest
{
protected:
    void TearDown() override
    {
        // One test sets a throttle of 1. It is put back while the fixture is still set up, before
        // the base class tears down.
        Group().ThrottleSleep = 0;
        CalcTest::TearDown();
    }
    // A tilted plane a x + b y: every band crosses it, and a square's
    // extremes lie at its corners.
    static void Ramp(CMapWrap& map, float a, float b)
    {
        // On a 64 x 64 map with slopes 3 and 2 the altitudes run from 0 to 63 x 3 + 63 x 2 = 315.
        // Each call overwrites the whole map, so a test can reuse one map for several cases. A
        // failed ASSERT here leaves only this helper, not the test that called it.
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                const float v = a * static_cast<float>(x) + b * static_cast<float>(y);
                ASSERT_TRUE(map.SetPixel(x, y, &v));
            }
    }
    // Writes the whole design-map pixel, so a second call at the same place replaces both values.
    // Marking a pixel with 0 takes back an earlier mark.
    static void Mark(CMapWrap& dm, int u, int w, uint8_t cliffs, uint8_t special = 0)
    {
        DMPixel px;
        px.Cliffs = cliffs;
        px.Special = special;
        ASSERT_TRUE(dm.SetPixel(u, w, &px));
    }
};

// --- The profile and the overlay ------------------------------------------------------

TEST_F(TerracesTest, ProfileEndsAtZeroHasItsLargerExtremeAtHalfTheAmplitudeAndTakes128Draws)
{
    for (unsigned seed : {1u, 2u, kTerraceSeed})
        for (float amplitude : {0.4f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " amplitude " << amplitude);
            mySRand(seed);
            // The sign of the first draw after the seed decides the direction: a negative draw
            // must give a positive middle point, which the last check of the loop compares.
            const bool up = myRandSigned() < 0.0f;
            mySRand(seed);
            // Skips as many draws as the profile may take. The one after them is what the
            // generator must return once the profile is made; one draw more or less would shift
            // every later random value of a pass.
            for (int i = 0; i < 128; ++i)
                myRandInt();
            const int next = myRandInt();

            mySRand(seed);
            const auto p = calc_HF_TerraceProfile(0.5f, amplitude);
            // Has to follow the profile call directly, since any draw in between would move the
            // sequence on.
            EXPECT_EQ(myRandInt(), next);
            EXPECT_EQ(p.front(), 0.0f);
            EXPECT_EQ(p.back(), 0.0f);
            const auto [lo, hi] = std::minmax_element(p.begin(), p.end());
            // The ends are 0, so the minimum is at most 0 and the maximum at least 0, and both
            // terms are non-negative. The larger one is 0.2 for an amplitude of 0.4 and 0.5 for
            // 1.0.
            EXPECT_FLOAT_EQ(std::max(-*lo, *hi), amplitude / 2);
            // The first level's point keeps its place and its sign.
            EXPECT_EQ(p[64] > 0.0f, up) << p[64];
        }
}

TEST_F(TerracesTest, OverlayMovesOnlyTheBandInsideTheDiscAndByNoMoreThanTheProfileAllows)
{
    CMapWrap* pHF = MakeMap("HF", 41, 41, MAPTYPE_HF);
    // The plane runs from 0 to 90 and has 40 + 5 = 45 at the disc's centre (20, 20), which is the
    // level used below. Along the centre row the disc spans about 21 to 69, so it holds pixels
    // below, inside and above the band 35 to 55.
    Ramp(*pHF, 2.0f, 0.25f);
    const std::vector<float> before = Pixels(*pHF);
    // Makes the stored range valid first; otherwise the last check could not show that the overlay
    // invalidates it.
    ASSERT_TRUE(pHF->CalcMinMax());
    const float level = 45.0f;
    const float band = 20.0f;
    const float amplitude = 0.8f;
    mySRand(kTerraceSeed);
    ASSERT_TRUE(calc_HF_TerraceOverlay(pHF, 20, 20, 12, level, band, 0.4f, amplitude));
    int changed = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
        {
            const float g = before[static_cast<size_t>(y * 41 + x)];
            const float v = Alt(*pHF, x, y);
            const double d = std::hypot(x - 20.0, y - 20.0);
            if (v == g)
                continue;
            ++changed;
            EXPECT_LT(d, 12.0) << x << ", " << y;
            EXPECT_GT(g, level - band / 2) << x << ", " << y;
            EXPECT_LT(g, level + band / 2) << x << ", " << y;
            // The disc's weight falls linearly from 1 at the centre to 0 at the rim, and the
            // profile reaches at most amplitude / 2. The limit is therefore 0.4 x 20 = 8 at the
            // centre and 4 at distance 6; the small addend allows for float rounding.
            EXPECT_LE(std::abs(v - g), (1.0 - d / 12) * amplitude / 2 * band + 1e-4) << x << ", " << y;
        }
    // Without a minimum count the loop would also pass for an overlay that changed nothing.
    EXPECT_GT(changed, 50);
    EXPECT_FALSE(pHF->IsMinMaxValid());
}

TEST_F(TerracesTest, OverlayIndexesTheProfileByThePlaceInTheBandAndLeavesItsEdgesAlone)
{
    // Band 35..55 in 129 steps; the disc's centre has weight 1.
    struct Case
    {
        // The altitude of the whole map in this case. The index is the whole part of (Value - 35)
        // x 129 / 20: 35.1 gives 0.6 and so 0, 35.2 gives 1.3 and so 1, 45 gives 64.5 and so 64,
        // 54.9 gives 128.4 and so 128.
        float Value;
        // Tells whether the expected altitude takes the profile into account. At k = 128 the
        // profile adds 0, so that row would expect the same altitude either way.
        bool Remapped;
    } const cases[] = {
        {35.0f, false}, // the lower edge
        {35.1f, false}, // k = 0
        {35.2f, true},  // k = 1
        {45.0f, true},  // k = 64
        {54.9f, true},  // k = 128, where the profile is 0
        {55.0f, false}, // the upper edge
        {60.0f, false}, // beyond
    };
    CMapWrap* pHF = MakeMap("HF", 7, 7, MAPTYPE_HF);
    mySRand(kTerraceSeed);
    // Drawn from the same seed as the overlay below, so this is the very profile the overlay makes
    // for itself. That works only as long as the overlay's first draws are those of its profile.
    const auto profile = calc_HF_TerraceProfile(0.35f, 0.6f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Value);
        Fill(*pHF, c.Value);
        mySRand(kTerraceSeed);
        ASSERT_TRUE(calc_HF_TerraceOverlay(pHF, 3, 3, 3, 45.0f, 20.0f, 0.35f, 0.6f));
        // Also computed for altitudes outside the band, where it can pass the last index: 55 gives
        // 129 and 60 gives 161. The profile is read only for remapped cases, whose k stays within
        // 0 to 128.
        const int k = static_cast<int>((c.Value - 35.0f) * 129 / 20.0f);
        const float expected = c.Remapped ? c.Value + profile[static_cast<size_t>(k)] * 20.0f : c.Value;
        EXPECT_FLOAT_EQ(Alt(*pHF, 3, 3), expected);
    }
}

TEST_F(TerracesTest, OverlayCrossesTheEdgesOfAWrappingMapAndIsClippedByAPlainOne)
{
    mySRand(kTerraceSeed);
    const auto profile = calc_HF_TerraceProfile(0.35f, 0.6f);
    for (bool wrap : {true, false})
    {
        SCOPED_TRACE(wrap);
        CMapWrap map;
        ASSERT_TRUE(map.InitMap2(16, 12, MAPTYPE_HF, 1.0f, wrap, MAPALLOC_RAM, 0));
        // With the whole map at the level, each pixel falls on k = 64 and only the distance weight
        // differs between pixels.
        Fill(map, 45.0f);
        mySRand(kTerraceSeed);
        ASSERT_TRUE(calc_HF_TerraceOverlay(&map, 0, 0, 5, 45.0f, 20.0f, 0.35f, 0.6f));
        // (15, 11) is (-1, -1) across both edges.
        const float moved = 45.0f + static_cast<float>((1.0 - std::sqrt(2.0) / 5) * profile[64] * 20.0f);
        EXPECT_FLOAT_EQ(Alt(map, 15, 11), wrap ? moved : 45.0f);
        EXPECT_FLOAT_EQ(Alt(map, 1, 1), moved);
        // Lies 10 from the centre, directly as well as across the edges, and so outside the radius
        // of 5 in both cases.
        EXPECT_EQ(Alt(map, 8, 6), 45.0f);
    }
}

TEST_F(TerracesTest, OverlayRefusesARadiusBelowTwoAndAMapThatIsNoHeightField)
{
    CMapWrap* pHF = MakeMap("HF", 9, 9, MAPTYPE_HF);
    CMapWrap* pByte = MakeMap("B", 9, 9, MAPTYPE_BYTE);
    // Has had no InitMap2 call, so it stands for a handle that exists but holds no map.
    CMapWrap unset;
    Fill(*pHF, 45.0f);
    struct Case
    {
        CMapWrap* Map;
        // The rows with a bad map use 4, a radius that is large enough, so that only the map can
        // be the cause of the refusal.
        int Radius;
        const char* Report;
    } const cases[] = {
        {pHF, 1, "calc_HF_TerraceOverlay error\n - radius too small"},
        {pHF, 0, "calc_HF_TerraceOverlay error\n - radius too small"},
        {nullptr, 4, "calc_HF_TerraceOverlay error\n - invalid heightfield handle"},
        {&unset, 4, "calc_HF_TerraceOverlay error\n - invalid heightfield handle"},
        {pByte, 4, "calc_HF_TerraceOverlay error\n - invalid heightfield handle"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(calc_HF_TerraceOverlay(c.Map, 4, 4, c.Radius, 45.0f, 20.0f, 0.35f, 0.6f)) << c.Report;
        EXPECT_TRUE(HasError(c.Report)) << c.Report;
    }
    // The altitude equals the level, where an overlay would have shifted it, so an unchanged value
    // shows that the refused calls wrote nothing.
    EXPECT_EQ(Alt(*pHF, 4, 4), 45.0f);
}

// --- The cliffs-layer pass ------------------------------------------------------------------

// The lowest and highest altitude of the square of half-width s, clipped.
void SquareRange(CMapWrap& map, int x, int y, int s, float& lo, float& hi)
{
    // Both limits start beyond the altitudes used here, so the first pixel read sets the two of
    // them.
    lo = 1e30f;
    hi = -1e30f;
    // Rows and columns outside the map are left out, not wrapped. For y = 5 and s = 12 the rows
    // run from 0 to 17.
    for (int r = std::max(y - s, 0); r <= std::min(y + s, map.GetHeight() - 1); ++r)
        for (int c = std::max(x - s, 0); c <= std::min(x + s, map.GetWidth() - 1); ++c)
        {
            float v = 0.0f;
            ASSERT_TRUE(map.GetPixel(c, r, &v));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
}

TEST_F(TerracesTest, ACliffsValueOf255PlacesFifteenDiscsOfOneAndAHalfTimesTheScale)
{
    // R = 64 / 8 = 8: radius int(1.5 x 8) = 12, the discs' centres within
    // the design-map pixel's 8 x 8 block.
    CMapWrap* pHF = MakeMap("HF", 64, 64, MAPTYPE_HF);
    // An unclipped square of half-width 12 covers 24 steps each way, so on the untouched plane its
    // relief is 24 x 3 + 24 x 2 = 120.
    Ramp(*pHF, 3.0f, 2.0f);
    CMapWrap* pDM = DesignMap(8, 8);
    // The marked pixel covers the columns 24 to 31 and the rows 32 to 39 of the height field.
    Mark(*pDM, 3, 4, 255);
    CMapWrap expected;
    ASSERT_TRUE(expected.InitMap2(64, 64, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    Ramp(expected, 3.0f, 2.0f);
    const std::vector<float> before = Pixels(*pHF);

    // The replay below starts from the same seed. It matches only if it makes the same draws in
    // the same order as the pass: place, level, band, amplitude, then those of the profile.
    mySRand(kTerraceSeed);
    ASSERT_TRUE(calc_HF_TerracePass(Group(), pHF, pDM));

    // The same discs, placed one by one.
    mySRand(kTerraceSeed);
    for (int i = 0; i < 15; ++i)
    {
        // The two draws are separate statements, which fixes their order: first across, then down.
        const double r1 = myRand();
        const double r2 = myRand();
        // A draw of 0.5 gives (0.5 + 3) x 8 = 28, the middle of the block.
        const int px = static_cast<int>((r1 + 3) * 8);
        const int py = static_cast<int>((r2 + 4) * 8);
        float lo = 0.0f;
        float hi = 0.0f;
        // Measured on the map that already holds the earlier discs, as overlapping discs change
        // the relief the next one sees. Reading the untouched plane instead would give other
        // levels and bands.
        SquareRange(expected, px, py, 12, lo, hi);
        const float level = static_cast<float>((0.5 + 0.3 * myRandSigned()) * (hi - lo) + lo);
        // The cap of 40 takes effect on steep ground: at a relief of 120 a draw of 0 gives 36,
        // while a draw of 0.5 gives 48 and is cut to 40.
        const float band = std::min(static_cast<float>((0.3 + 0.2 * myRand()) * (hi - lo)), 40.0f);
        // The replay has no branch for a band that is too small, so it relies on each band being
        // above 2.
        ASSERT_GT(band, 2.0f);
        const float amplitude = static_cast<float>(0.4 + myRand() * 0.2);
        ASSERT_TRUE(calc_HF_TerraceOverlay(&expected, px, py, 12, level, band, 0.35f, amplitude));
    }
    const std::vector<float> after = Pixels(*pHF);
    // Not one pixel may differ, which confirms the number of discs, their radius and the order of
    // the draws together.
    EXPECT_EQ(Changed(after, Pixels(expected)), 0);

    // Beyond the discs nothing moved: every change lies within 12 of the block.
    int changed = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (after[static_cast<size_t>(y * 64 + x)] != before[static_cast<size_t>(y * 64 + x)])
            {
                ++changed;
                // The distance from the pixel to the block, 0 for a coordinate within it. For (20,
                // 45) it is 4 across and 5 down, together 6.4, so a disc may reach that pixel.
                const double dx = std::max({24.0 - x, 0.0, x - 32.0});
                const double dy = std::max({32.0 - y, 0.0, y - 40.0});
                EXPECT_LT(std::hypot(dx, dy), 12.0) << x << ", " << y;
            }
    EXPECT_GT(changed, 100);
}

TEST_F(TerracesTest, MountainAndVolcanoMarksGetNoTerracesEvenWithACliffsValue)
{
    CMapWrap* pHF = MakeMap("HF", 64, 64, MAPTYPE_HF);
    CMapWrap* pDM = DesignMap(8, 8);
    struct Case
    {
        // The value 3 keeps its terraces although it shares a bit with 2, so the two excluded
        // values are compared as numbers and not tested as bits.
        uint8_t Special;
        bool Terraced;
    } const cases[] = {{0, true}, {2, false}, {4, false}, {3, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int{c.Special});
        // Restores the plane, which an earlier case may have terraced.
        Ramp(*pHF, 3.0f, 2.0f);
        const std::vector<float> before = Pixels(*pHF);
        Mark(*pDM, 3, 4, 255, c.Special);
        mySRand(kTerraceSeed);
        ASSERT_TRUE(calc_HF_TerracePass(Group(), pHF, pDM));
        EXPECT_EQ(Changed(before, Pixels(*pHF)) > 0, c.Terraced);
        uint8_t cell = 0;
        ASSERT_TRUE(GridMap()->GetPixel(3, 4, &cell));
        // The progress cell follows the cliffs value and not the discs: it shows 110 for 255 even
        // where the special mark kept the terraces away.
        EXPECT_EQ(cell, 110);
    }
}

TEST_F(TerracesTest, PassOnTheProjectMapsFillsTheProgressGridAndReleasesTheMaps)
{
    CMapWrap* pHF = MakeMap("HF", 64, 64, MAPTYPE_HF);
    Ramp(*pHF, 3.0f, 2.0f);
    CMapWrap* pDM = DesignMap(8, 8);
    const uint8_t cliffs[] = {0, 25, 26, 128, 255};
    // The values fit 100 plus the whole tenths of 255, with 0 where there is no whole tenth: 25
    // falls just short of one, 26 gives 101, 128 gives 105 and 255 gives 110.
    const uint8_t cells[] = {0, 0, 101, 105, 110};
    for (int i = 0; i < 5; ++i)
        Mark(*pDM, i, 2, cliffs[i]);
    // Runs the pass with throttling switched on; TearDown sets it back to 0.
    Group().ThrottleSleep = 1;
    ASSERT_TRUE(pHF->CalcMinMax());

    // Two null maps make the pass take the project's own HF and DM, the ones prepared above.
    ASSERT_TRUE(calc_HF_TerracePass(Group(), nullptr, nullptr));
    CMapWrap* pGrid = GridMap();
    ASSERT_NE(pGrid, nullptr);
    EXPECT_EQ(pGrid->GetWidth(), 8);
    EXPECT_EQ(pGrid->GetHeight(), 8);
    for (int i = 0; i < 5; ++i)
    {
        uint8_t cell = 0;
        ASSERT_TRUE(pGrid->GetPixel(i, 2, &cell));
        EXPECT_EQ(cell, cells[i]) << int{cliffs[i]};
    }
    EXPECT_TRUE(Progress.Saw("SetTitle:Making cliffs and terraces"));
    EXPECT_TRUE(Progress.Saw("SetDisplayMode:2"));
    EXPECT_TRUE(LogContains("Applying terrace pass"));
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FALSE(pHF->IsMinMaxValid());
    // A finished pass flips this flag, and the next pass reads it to choose its tile order.
    EXPECT_TRUE(Group().TerraceTilesReversed);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TerracesTest, TwoRunsVisitTheTilesInOppositeOrders)
{
    // 2 x 2 tiles of 32; design-map pixel A lies under the first tile, B
    // under the last, their discs far apart. Whichever comes first takes the
    // first draws after the seed, as it would alone.
    CMapWrap hf;
    // Virtual allocation with tiles of 32 makes the map a mosaic, which gives the pass four tiles
    // whose order can be seen.
    ASSERT_TRUE(hf.InitMap2(64, 64, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 32));
    ASSERT_TRUE(hf.IsMosaic());
    CMapWrap* pDM = DesignMap(8, 8);
    auto run = [&](bool a, bool b) {
        // Both marks are written on each run, so none is left over from the run before. A's block
        // covers 8 to 15 and its discs of radius 12 stay below 28; B's covers 48 to 55 and its
        // discs stay above 35. Neither leaves its own tile.
        Mark(*pDM, 1, 1, a ? 255 : 0);
        Mark(*pDM, 6, 6, b ? 255 : 0);
        Ramp(hf, 3.0f, 2.0f);
        mySRand(kTerraceSeed);
        EXPECT_TRUE(calc_HF_TerracePass(Group(), &hf, pDM));
        return Pixels(hf);
    };
    // The quadrants of A and of B.
    auto quadrant = [](const std::vector<float>& all, int q) {
        // Both coordinates start at q x 32, so q = 0 is the first tile and q = 1 the last one, on
        // the diagonal.
        std::vector<float> part;
        for (int y = q * 32; y < q * 32 + 32; ++y)
            for (int x = q * 32; x < q * 32 + 32; ++x)
                part.push_back(all[static_cast<size_t>(y * 64 + x)]);
        return part;
    };
    // With a single mark the tile order does not matter, because the other tiles take no draws.
    // These two runs are the references for coming first.
    const std::vector<float> aAlone = quadrant(run(true, false), 0);
    const std::vector<float> bAlone = quadrant(run(false, true), 1);

    // Each run flips the flag, so the order is set explicitly before the two runs that are
    // compared.
    Group().TerraceTilesReversed = false;
    const std::vector<float> forward = run(true, true);
    EXPECT_TRUE(Group().TerraceTilesReversed);
    EXPECT_EQ(Changed(quadrant(forward, 0), aAlone), 0);
    // B comes second here and gets the draws that follow A's, so its discs differ from those it
    // makes alone.
    EXPECT_GT(Changed(quadrant(forward, 1), bAlone), 0);

    // The flag is left as the forward run set it, and that alone turns the order round.
    const std::vector<float> backward = run(true, true);
    EXPECT_FALSE(Group().TerraceTilesReversed);
    EXPECT_EQ(Changed(quadrant(backward, 1), bAlone), 0);
    EXPECT_GT(Changed(quadrant(backward, 0), aAlone), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TerracesTest, HeightFieldsLittleFinerThanTheDesignMapGetNoDiscsBelowRadiusTwo)
{
    // R = 2: the radius int((0.9 P + 0.1) x 3) reaches 2 from a cliffs value
    // of 161; R = 1 never does.
    struct Case
    {
        // The edge of the height field. The design map has 16 pixels across, so 16 gives R = 1 and
        // 32 gives R = 2.
        int Size;
        // At R = 2 a value of 160 gives (0.9 x 0.627 + 0.1) x 3 = 1.99 and so radius 1, while 170
        // gives 2.1 and so radius 2. At R = 1 even 255 gives only 1.5 and so 1.
        uint8_t Cliffs;
        bool Terraced;
    } const cases[] = {{16, 60, false}, {16, 255, false}, {32, 60, false}, {32, 160, false}, {32, 170, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Size << " cliffs " << int{c.Cliffs});
        CMapWrap hf;
        ASSERT_TRUE(hf.InitMap2(c.Size, c.Size, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
        Ramp(hf, 3.0f, 2.0f);
        const std::vector<float> before = Pixels(hf);
        CMapWrap dm;
        ASSERT_TRUE(dm.InitMap2(16, 16, MAPTYPE_DM, 1.0f, false, MAPALLOC_RAM, 0));
        for (int w = 0; w < 16; ++w)
            for (int u = 0; u < 16; ++u)
                Mark(dm, u, w, c.Cliffs);
        mySRand(kTerraceSeed);
        // Discs that are too small are skipped, and the pass still succeeds without a report.
        EXPECT_TRUE(calc_HF_TerracePass(Group(), &hf, &dm));
        EXPECT_EQ(Changed(before, Pixels(hf)) > 0, c.Terraced);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TerracesTest, PassRefusesMissingUnreadyBusyAndNarrowMaps)
{
    CMapWrap* pHF = MakeMap("HF", 32, 32, MAPTYPE_HF);
    Ramp(*pHF, 3.0f, 2.0f);
    CMapWrap* pDM = DesignMap(8, 8);
    Mark(*pDM, 2, 2, 255);
    CMapWrap* pByte = MakeMap("B", 32, 32, MAPTYPE_BYTE);
    // Four columns against the design map's eight would leave less than one height-field pixel for
    // each design-map pixel.
    CMapWrap* pNarrow = MakeMap("N", 4, 32, MAPTYPE_HF);
    CMapWrap unset;
    const std::vector<float> before = Pixels(*pHF);
    // A row holds the two maps passed in and the report expected. In the last two rows the third
    // entry is the map that the report calls busy.
    ExpectPassRefusals([this](CMapWrap* pH, CMapWrap* pD) { return calc_HF_TerracePass(Group(), pH, pD); }, *pHF, *pDM,
                       {{pHF, &unset, nullptr, "calc_HF_TerracePass error:\r\n - design map not initialised"},
                        {pHF, pByte, nullptr, "calc_HF_TerracePass error:\r\n - design map not initialised"},
                        {&unset, pDM, nullptr, "calc_HF_TerracePass error:\r\n - heightfield not initialised"},
                        {pByte, pDM, nullptr, "calc_HF_TerracePass error:\r\n - heightfield not initialised"},
                        {pNarrow, pDM, nullptr, "calc_HF_TerracePass error:\r\n - heightfield narrower than design map"},
                        {pHF, pDM, pDM, "calc_HF_TerracePass error\r\n - Design map is busy"},
                        {pHF, pDM, pHF, "calc_HF_TerracePass error\r\n - Heightfield is busy"}});
    EXPECT_EQ(Changed(before, Pixels(*pHF)), 0);
    // A refused call does not count as a turn, so the tile order stays as it was.
    EXPECT_FALSE(Group().TerraceTilesReversed);
}

TEST_F(TerracesTest, AnAbortEndsThePassAsAFailureBeforeTheFirstDisc)
{
    CMapWrap* pHF = MakeMap("HF", 32, 32, MAPTYPE_HF);
    Ramp(*pHF, 3.0f, 2.0f);
    CMapWrap* pDM = DesignMap(8, 8);
    // The mark would produce discs, so an unchanged map shows that the abort came before the first
    // of them.
    Mark(*pDM, 2, 2, 255);
    const std::vector<float> before = Pixels(*pHF);
    Group().Calc().Abort();
    EXPECT_FALSE(calc_HF_TerracePass(Group(), pHF, pDM));
    EXPECT_TRUE(HasError("calc_HF_TerracePass error:\r\n - calculation terminated following errors"));
    EXPECT_EQ(Changed(before, Pixels(*pHF)), 0);
    // The failure path has to release both maps too, or later passes would refuse them as busy.
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
}

TEST_F(TerracesTest, RegisteredPassRunsOnTheNamedMaps)
{
    CMapWrap* pHF = MakeMap("HF", 32, 32, MAPTYPE_HF);
    Ramp(*pHF, 3.0f, 2.0f);
    CMapWrap* pDM = DesignMap(8, 8);
    Mark(*pDM, 2, 2, 255);
    const std::vector<float> before = Pixels(*pHF);

    CalcCall call("calc.HF.TerracePass");
    call.SetHandle(0, MapVar("HF"));
    call.SetHandle(1, MapVar("DM"));
    ASSERT_TRUE(call.Run());
    EXPECT_TRUE(call.Rval());
    EXPECT_GT(Changed(before, Pixels(*pHF)), 0);

    CalcCall missing("calc.HF.TerracePass");
    missing.SetHandle(0, MapVar("HF"));
    // Only the first argument is set. The named function refuses this even though the project has
    // a design map, while the direct call accepts two null maps.
    EXPECT_FALSE(missing.Run());
    EXPECT_FALSE(missing.Rval());
    EXPECT_TRUE(HasError("qelfunc_calc_HF_TerracePass error:\r\n - invalid hDM argument"));
}

// --- Without a design map ------------------------------------------------------------------------

TEST_F(TerracesTest, PassWithoutDesignMapRefusesQuietlyOrWithItsReason)
{
    CMapWrap* pHF = MakeMap("HF", 32, 32, MAPTYPE_HF);
    Ramp(*pHF, 3.0f, 2.0f);
    CMapWrap mosaic;
    ASSERT_TRUE(mosaic.InitMap2(32, 32, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 16));
    Ramp(mosaic, 3.0f, 2.0f);
    CMapWrap unset;
    const std::vector<float> before = Pixels(*pHF);
    struct Case
    {
        CMapWrap* Map;
        float S;
        int Radius;
        const char* Report; // none: refused without a word
    } const cases[] = {
        {&mosaic, 0.2f, 10, nullptr},
        {&unset, 0.2f, 10, nullptr},
        {nullptr, 0.2f, 10, nullptr},
        {pHF, 0.0f, 10, "calc_HF_TerracePassNoDM error\n - S must exceed 0"},
        {pHF, -1.0f, 10, "calc_HF_TerracePassNoDM error\n - S must exceed 0"},
        // The disc count divides by the radius squared.
        {pHF, 0.2f, 1, "calc_HF_TerracePassNoDM error\n - radius too small"},
        {pHF, 0.2f, 0, "calc_HF_TerracePassNoDM error\n - radius too small"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Report ? c.Report : "quiet");
        // Reports pile up over the cases, so a quiet refusal is recognised by an unchanged count.
        const size_t reports = Errors().size();
        EXPECT_FALSE(calc_HF_TerracePassNoDM(c.Map, c.S, c.Radius));
        if (c.Report)
        {
            EXPECT_TRUE(HasError(c.Report));
        }
        else
        {
            EXPECT_EQ(Errors().size(), reports);
        }
        EXPECT_FALSE(pHF->GetBusyFlag());
    }
    // Here the map is already in use by someone else. The pass must refuse it quietly and leave
    // the flag set, since it was not the pass that set it.
    ASSERT_TRUE(pHF->SetBusyFlag(true));
    const size_t reports = Errors().size();
    EXPECT_FALSE(calc_HF_TerracePassNoDM(pHF, 0.2f, 10));
    EXPECT_EQ(Errors().size(), reports);
    EXPECT_TRUE(pHF->GetBusyFlag());
    pHF->SetBusyFlag(false);
    EXPECT_EQ(Changed(before, Pixels(*pHF)), 0);
}

TEST_F(TerracesTest, PassWithoutDesignMapTerracesWhereTheReliefAllowsABandOfFive)
{
    // The relief of a square of 21 is at most 40 x the slope, and the band
    // at most 0.8 x the relief.
    struct Case
    {
        // The slope applies in both directions. At 0.15 the relief is at most 6 and the band at
        // most 4.8, just under 5; at 3.0 the relief is 120 and the band has ample room.
        float Slope;
        bool Terraced;
    } const cases[] = {{0.0f, false}, {0.15f, false}, {3.0f, true}};
    CMapWrap* pHF = MakeMap("HF", 64, 64, MAPTYPE_HF);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Slope);
        Ramp(*pHF, c.Slope, c.Slope);
        // Cleared after the ramp is written, so that the check below sees only what the pass
        // itself sets.
        ASSERT_TRUE(pHF->SetMapFlag(MAPFLAG_MODIFIED, false));
        const std::vector<float> before = Pixels(*pHF);
        mySRand(kTerraceSeed);
        EXPECT_TRUE(calc_HF_TerracePassNoDM(pHF, 0.2f, 10));
        EXPECT_EQ(Changed(before, Pixels(*pHF)) > 0, c.Terraced);
        // The map counts as modified even when the ground was too flat for a single terrace.
        EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
        EXPECT_FALSE(pHF->GetBusyFlag());
    }
    EXPECT_TRUE(Errors().empty());
}
} // namespace
