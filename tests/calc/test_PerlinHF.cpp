// Perlin noise height fields: the block size and progress grid, the
// argument checks before the busy flag, the parallel run against a plain
// loop over the generator, the abort, the noise disc and the registered
// names.
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "CalcTestSupport.h"
#include "calc/heightfield/PerlinHF.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MipMaps.h"
#include "vars/CPerlinGen.h"

using namespace m4tr::test;

namespace
{
// Three octaves at persistence 0.5: the amplitude divides by 1 + 0.5 + 0.25
// although the generator sums a fourth octave where it is coarse enough.
constexpr float kScale = 0.5f;
constexpr int kOctaves = 3;
constexpr float kPersistence = 0.5f;
// The generator gets no mean height: the calculation adds that afterwards, so noise and range are
// centred on 0.
constexpr float kRange = 40.0f;
// The divisor is written out, so changing kOctaves or kPersistence means changing 1.75 by hand.
// Here 40 / 1.75 gives about 22.86.
constexpr float kAmplitude = kRange / 1.75f;
constexpr int kKey = 12345;

class PerlinHFTest : public CalcWorkersTest
{
protected:
    // A failed ASSERT returns from Fill alone; the calling test carries on with a partly filled
    // map, though the failure is recorded.
    static void Fill(CMapWrap& map, float value)
    {
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
                ASSERT_TRUE(map.SetPixel(x, y, &value));
    }
    // Uses EXPECT because a fatal gtest assertion cannot stand in a function that returns a value.
    // A failed read is recorded as a failure and the caller goes on with v.
    static float Alt(CMapWrap& map, int x, int y)
    {
        float v = 0.0f;
        EXPECT_TRUE(map.GetPixel(x, y, &v)) << x << ", " << y;
        return v;
    }
    // The generator of calc_HF_Perlin for a map of that size, set up by hand.
    static CPerlinGen MapGen(int nx, int ny)
    {
        CPerlinGen g;
        // The frequency is one over the feature size in pixels, taken from the longer side: a 150
        // x 90 map at scale 0.5 has features of 75 pixels and a frequency of 1/75. Swapping width
        // and height therefore changes nothing.
        g.Init(1.0f / (static_cast<float>(std::max(nx, ny)) * kScale), kOctaves, kPersistence, kAmplitude, kKey);
        return g;
    }
    // Counts the pixels that differ from the plain loop, naming a few.
    static int Mismatches(CMapWrap& map, float meanAlt)
    {
        // Rebuilds the generator from the map's size and the shared constants, so the comparison
        // holds only for maps calculated with kScale, kOctaves, kPersistence, kRange and kKey.
        const CPerlinGen g = MapGen(map.GetWidth(), map.GetHeight());
        int wrong = 0;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                const float expected = g.PerlinPixel(x, y) + meanAlt;
                const float got = Alt(map, x, y);
                // Exact comparison on purpose: the calculation must do the same float operations
                // as this loop, whichever worker does them. The short circuit raises the count on
                // a real difference alone, and counting goes on after the third message.
                if (got != expected && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << got << " != " << expected;
            }
        return wrong;
    }
    // Returns null when the work list holds no progress grid, which lets the tests also check that
    // none was made.
    CMapWrap* GridMap()
    {
        CVar* pVar = nullptr;
        if (!Group().WorkList().GetItem("ProgressGridMap", &pVar) || !pVar)
            return nullptr;
        return static_cast<CMapWrap*>(pVar->GetDataPtr());
    }
};

TEST_F(PerlinHFTest, BlocksGrowUntilTheGridIsAtMost128CellsEachWay)
{
    // The block starts at 32 and doubles while the longer side needs more than 128 blocks. 4096 /
    // 32 is exactly 128 and keeps 32; 4097 would need a 129th block and moves to 64; 8193 passes
    // 128 blocks of 64 and moves to 128.
    struct Case
    {
        int Width, Height, Block;
    } const cases[] = {
        {100, 100, 32}, {4096, 4096, 32}, {4097, 10, 64}, {10, 4097, 64}, {8192, 8192, 64}, {8193, 1, 128}, {1, 1, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calc_HF_PerlinBlockSize(c.Width, c.Height), c.Block) << c.Width << " x " << c.Height;
}

TEST_F(PerlinHFTest, ProgressGridHasACellPerBlockBandedByTheBlocksLastPixel)
{
    Workers(4);
    CMapWrap* pHF = MakeMap("HF", 100, 100, MAPTYPE_HF);
    // A mean altitude of 0 leaves the bare noise in the map, so the loop below can work out the
    // expected band from the heights alone.
    ASSERT_TRUE(calc_HF_Perlin(Group(), pHF, kScale, kOctaves, kPersistence, 0.0f, kRange, kKey, true));
    CMapWrap* pGrid = GridMap();
    ASSERT_NE(pGrid, nullptr);
    ASSERT_TRUE(pGrid->IsInitialisedAs(MAPTYPE_BYTE));
    // 100 pixels in blocks of 32 give three full blocks and a rest of 4 pixels, hence 4 cells.
    EXPECT_EQ(pGrid->GetWidth(), 4);
    EXPECT_EQ(pGrid->GetHeight(), 4);
    EXPECT_FALSE(pGrid->GetWrapFlag());
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx)
        {
            // The last pixel of a block; the blocks of the last row and
            // column stop at the map's edge.
            const float n0 = Alt(*pHF, std::min(bx * 32 + 31, 99), std::min(by * 32 + 31, 99));
            // Maps noise from -40..40 onto bands 0..10 with 0 in the middle: 8 gives 6 and -8
            // gives 4. The cast cuts off the fraction, and the clamp holds values beyond the range
            // at the end bands.
            const int k = std::clamp(static_cast<int>(n0 * 5 / kRange + 5), 0, 10);
            // The sign picks the offset, so band 5 can appear as 15 just below zero and as 25 from
            // zero up. With the examples above, 8 ends as 26 and -8 as 14; band 0 stays 0.
            const int expected = k == 0 ? 0 : (n0 >= 0 ? k + 20 : k + 10);
            uint8_t cell = 0;
            ASSERT_TRUE(pGrid->GetPixel(bx, by, &cell));
            EXPECT_EQ(cell, expected) << "block " << bx << ", " << by << " noise " << n0;
        }
    EXPECT_TRUE(Progress.Saw("SetTitle:Generating perlin map"));
    EXPECT_TRUE(Progress.Saw("SetDisplayMode:2"));
    EXPECT_FALSE(pHF->GetBusyFlag());
}

TEST_F(PerlinHFTest, BadArgumentsAreRefusedBeforeTheBusyFlagIsTaken)
{
    CMapWrap* pHF = MakeMap("HF", 40, 30, MAPTYPE_HF);
    CMapWrap* pByte = MakeMap("B", 40, 30, MAPTYPE_BYTE);
    CMapWrap unset;
    // A known height everywhere makes a stray write by one of the refused calls visible in the
    // final loop.
    Fill(*pHF, 7.0f);
    struct Case
    {
        // Apart from the map cases, a row spoils a single argument, so its report can come from
        // that check alone. The unset map and the byte map share one text, since a map of the
        // wrong type is refused like an uninitialised one.
        CMapWrap* Map;
        float Scale;
        int Octaves;
        float Persistence;
        float Range;
        const char* Report;
    } const cases[] = {
        {nullptr, kScale, 3, 0.5f, 10.0f, "calc_HF_Perlin error\r\n - heightfield handle is NULL"},
        {&unset, kScale, 3, 0.5f, 10.0f, "CMapGroup::HF_Perli2n error\r\n - heightfield not initialised"},
        {pByte, kScale, 3, 0.5f, 10.0f, "CMapGroup::HF_Perli2n error\r\n - heightfield not initialised"},
        {pHF, kScale, 0, 0.5f, 10.0f, "calc_HF_Perlin error\r\n - invalid nOctaves argument"},
        {pHF, kScale, 3, 0.0f, 10.0f, "calc_HF_Perlin error\r\n - invalid Persistence argument"},
        {pHF, kScale, 3, 0.5f, 0.0f, "calc_HF_Perlin error\r\n - invalid AltRange argument"},
        {pHF, 0.0f, 3, 0.5f, 10.0f, "calc_HF_Perlin error\r\n - invalid FeatureScale argument"},
        {pHF, -1.0f, 3, 0.5f, 10.0f, "calc_HF_Perlin error\r\n - invalid FeatureScale argument"},
    };
    // A busy map shows the order: an argument refused after the busy flag
    // would report the busy map instead.
    ASSERT_TRUE(pHF->SetBusyFlag(true));
    for (const Case& c : cases)
    {
        // Progress is switched on here so that the missing grid checked after the loop means
        // something: these refusals come before the grid is made.
        EXPECT_FALSE(calc_HF_Perlin(Group(), c.Map, c.Scale, c.Octaves, c.Persistence, 0.0f, c.Range, 1, true)) << c.Report;
        EXPECT_TRUE(HasError(c.Report)) << c.Report;
    }
    EXPECT_FALSE(HasError("calc_HF_Perlin error\r\n - heightfield is busy"));
    EXPECT_EQ(GridMap(), nullptr);

    // The same busy map with good arguments: now the flag is reached, and the call must fail
    // without clearing a flag it did not set.
    EXPECT_FALSE(calc_HF_Perlin(Group(), pHF, kScale, 3, 0.5f, 0.0f, 10.0f, 1, false));
    EXPECT_TRUE(HasError("calc_HF_Perlin error\r\n - heightfield is busy"));
    EXPECT_TRUE(pHF->GetBusyFlag()); // still the other holder's

    ASSERT_TRUE(pHF->SetBusyFlag(false));
    // With the map free again, a refused argument must leave the flag clear, not taken and
    // forgotten.
    EXPECT_FALSE(calc_HF_Perlin(Group(), pHF, 0.0f, 3, 0.5f, 0.0f, 10.0f, 1, false));
    EXPECT_FALSE(pHF->GetBusyFlag());
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(Alt(*pHF, x, y), 7.0f) << x << ", " << y;
}

// The map splits into 5 x 3 blocks; the last column is 22 pixels wide and the last row 26 high.
// The cases vary storage, worker count and throttling, but the expected pixels stay the same.
TEST_F(PerlinHFTest, ParallelRunGivesThePixelsOfAPlainLoop)
{
    // 150 x 90 in blocks of 32: ragged blocks on the right and at the top.
    CMapWrap* pRam = MakeMap("HF", 150, 90, MAPTYPE_HF);
    // Tiles of 48 cut through blocks, which must still be computed once.
    CMapWrap mosaic;
    // With tiles of 48 and blocks of 32, the block covering x = 32..63 lies in two tiles, so work
    // cannot be split simply by tile.
    ASSERT_TRUE(mosaic.InitMap2(150, 90, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 48));
    ASSERT_TRUE(mosaic.IsMosaic());
    // Mip levels are written with each pixel on their step. Made here in
    // RAM: the test has no tile format to make them as mosaics.
    CMapWrap mipped;
    ASSERT_TRUE(mipped.InitMap2(150, 90, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    // Asks for levels with steps 4 and 16. The loop below gives their maps a size, going through
    // the list from the finer level to the coarser.
    ASSERT_TRUE(mxMip_Alloc(&mipped, 4, 16));
    for (int i = 0, step = 4; i < mipped.GetMipMapList().nItems(); ++i, step *= 4)
    {
        CVar* pLevelVar = nullptr;
        ASSERT_TRUE(mipped.GetMipMapList().GetItemI(i, &pLevelVar));
        auto* pLevel = static_cast<CMapWrap*>(pLevelVar->GetDataPtr());
        // Integer division drops the rest: the levels are 37 x 22 and 9 x 5 pixels.
        ASSERT_TRUE(pLevel->InitMap2(150 / step, 90 / step, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    }
    struct Case
    {
        const char* What;
        CMapWrap* Map;
        int32_t Workers;
        int32_t ThrottleMs;
    } const cases[] = {
        {"RAM, one worker", pRam, 1, 0},  {"RAM, two workers", pRam, 2, 0},   {"RAM, eight workers", pRam, 8, 0},
        {"mosaic", &mosaic, 4, 0},        {"mip-mapped", &mipped, 4, 0},      {"throttled", pRam, 3, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Workers(c.Workers);
        Group().ThrottleSleep = c.ThrottleMs;
        // pRam serves several cases, so without this a later run that skipped pixels would pass on
        // the heights left by an earlier one. The value lies far below anything noise around 250
        // can reach.
        Fill(*c.Map, -1.0e6f);
        // Odd worker counts run without progress and even ones with it, so both ways through the
        // calculation are compared with the plain loop.
        ASSERT_TRUE(calc_HF_Perlin(Group(), c.Map, kScale, kOctaves, kPersistence, 250.0f, kRange, kKey, c.Workers % 2 == 0));
        EXPECT_EQ(Mismatches(*c.Map, 250.0f), 0);
        EXPECT_FALSE(c.Map->GetBusyFlag());
    }
    // Set back to 0 so the throttle of the last case does not outlive the loop.
    Group().ThrottleSleep = 0;
    CMapWrap* pLevel4 = nullptr;
    CMapWrap* pLevel16 = nullptr;
    ASSERT_TRUE(mxMip_GetMipMap(&mipped, 4, &pLevel4));
    ASSERT_TRUE(mxMip_GetMipMap(&mipped, 16, &pLevel16));
    // Level pixel times step gives the map pixel: 36 x 4 = 144 and 21 x 4 = 84. This is the last
    // pixel of its level, as (8, 4) is of the one below, so the far edges are covered too.
    EXPECT_EQ(Alt(*pLevel4, 36, 21), Alt(mipped, 144, 84));
    EXPECT_EQ(Alt(*pLevel16, 8, 4), Alt(mipped, 128, 64));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PerlinHFTest, AnAbortStopsBeforeTheNextBlockWithoutAReport)
{
    Workers(4);
    CMapWrap* pHF = MakeMap("HF", 100, 100, MAPTYPE_HF);
    Fill(*pHF, 7.0f);
    // Raised before the first call and not renewed, so the request must still stand when the
    // second call starts.
    Group().Calc().Abort();
    // The run with progress comes second; the grid examined at the end is the one it made.
    for (bool showProgress : {false, true})
    {
        SCOPED_TRACE(showProgress);
        EXPECT_FALSE(calc_HF_Perlin(Group(), pHF, kScale, kOctaves, kPersistence, 0.0f, kRange, kKey, showProgress));
        EXPECT_FALSE(pHF->GetBusyFlag());
    }
    // An abort is told by the false return alone; the error list stays empty.
    EXPECT_TRUE(Errors().empty());
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(Alt(*pHF, x, y), 7.0f) << x << ", " << y;
    // With progress shown, a block whose progress report was refused is
    // still marked as being worked on; no block got a band value.
    CMapWrap* pGrid = GridMap();
    ASSERT_NE(pGrid, nullptr);
    int marked = 0;
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx)
        {
            uint8_t cell = 0;
            ASSERT_TRUE(pGrid->GetPixel(bx, by, &cell));
            EXPECT_TRUE(cell == 0 || cell == 246) << int{cell};
            marked += cell == 246 ? 1 : 0;
        }
    // Just a lower bound, as the number of blocks marked before the four workers stop depends on
    // their timing.
    EXPECT_GE(marked, 1);
}

// --- The noise disc ---------------------------------------------------------------------

TEST_F(PerlinHFTest, BombAddsNoiseWeightedFromTheCentreToNothingAtTheRadius)
{
    CMapWrap* pHF = MakeMap("HF", 41, 41, MAPTYPE_HF);
    Fill(*pHF, 5.0f);
    ASSERT_TRUE(calc_HF_PerlinBomb(pHF, 20, 20, 10, kScale, kOctaves, kPersistence, kRange));
    CPerlinGen g;
    // The bomb takes its feature size from the radius, not from the map: 1 / (10 x 0.5) = 0.2. It
    // has no key argument, and its noise is that of key 0.
    g.Init(1.0f / (10 * kScale), kOctaves, kPersistence, kAmplitude, 0);
    EXPECT_EQ(Alt(*pHF, 20, 20), 5.0f + g.PerlinPixel(20, 20)); // the full noise
    // Guards the check above: if the noise happened to be 0 at the centre, a bomb that added
    // nothing would pass it.
    EXPECT_NE(g.PerlinPixel(20, 20), 0.0f);
    // The weight is 1 - d^2 / r^2. Pixel (23, 24) is 3 and 4 away, so 1 - 25 / 100 = 0.75. The
    // comparison allows for rounding, because the weight may be worked out in another order than
    // here.
    EXPECT_FLOAT_EQ(Alt(*pHF, 23, 24), 5.0f + 0.75f * g.PerlinPixel(23, 24)); // d^2 = 25 of 100
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
        {
            // At the radius itself the weight is already 0, so pixels with d^2 = 100 belong to the
            // untouched ones.
            if ((x - 20) * (x - 20) + (y - 20) * (y - 20) >= 100) // (30, 20), (26, 28) and beyond
            {
                ASSERT_EQ(Alt(*pHF, x, y), 5.0f) << x << ", " << y;
            }
        }
}

TEST_F(PerlinHFTest, BombCrossesTheEdgesOfAWrappingMapAndIsClippedByAPlainOne)
{
    CPerlinGen g;
    g.Init(1.0f / (6 * kScale), kOctaves, kPersistence, kAmplitude, 0);
    for (bool wrap : {true, false})
    {
        SCOPED_TRACE(wrap);
        CMapWrap map;
        ASSERT_TRUE(map.InitMap2(32, 24, MAPTYPE_HF, 1.0f, wrap, MAPALLOC_RAM, 0));
        Fill(map, 0.0f);
        // Around (1, 1) a radius of 6 reaches down to -5 on both axes, which takes the disc over
        // two edges and a corner.
        ASSERT_TRUE(calc_HF_PerlinBomb(&map, 1, 1, 6, kScale, kOctaves, kPersistence, kRange));
        // (3, 2) lies inside the map: d^2 = 5 of 36.
        EXPECT_FLOAT_EQ(Alt(map, 3, 2), (1.0f - 5.0f / 36) * g.PerlinPixel(3, 2));
        // (30, 22) is (-2, -2) across both edges: d^2 = 18, the noise read
        // where the pixel lies.
        EXPECT_FLOAT_EQ(Alt(map, 30, 22), wrap ? 0.5f * g.PerlinPixel(30, 22) : 0.0f);
        // Outside the disc in both cases: even counted across the edges, (20, 12) is 13 columns
        // away from the centre.
        EXPECT_EQ(Alt(map, 20, 12), 0.0f);
    }
}

TEST_F(PerlinHFTest, BombWithoutOctavesUsesAmplitudeOneAndRefusesAZeroRadius)
{
    CMapWrap* pHF = MakeMap("HF", 21, 21, MAPTYPE_HF);
    Fill(*pHF, 0.0f);
    // The range of 1000 is there to be ignored: without octaves there is no sum of amplitudes to
    // divide it by, and the amplitude falls back to 1.
    ASSERT_TRUE(calc_HF_PerlinBomb(pHF, 10, 10, 8, kScale, 0, kPersistence, 1000.0f));
    CPerlinGen g;
    g.Init(1.0f / (8 * kScale), 0, kPersistence, 1.0f, 0);
    EXPECT_EQ(Alt(*pHF, 10, 10), g.PerlinPixel(10, 10));
    // A bound that does not lean on the generator set up above; a range of 1000 let through would
    // be likely to break it.
    EXPECT_LE(std::abs(Alt(*pHF, 10, 10)), 1.0f);

    CMapWrap unset;
    struct Case
    {
        CMapWrap* Map;
        int Rad;
        const char* Report;
    } const cases[] = {
        {pHF, 0, "calc_HF_PerlinBomb error\r\n - invalid radius"},
        {nullptr, 5, "calc_HF_PerlinBomb error\r\n - heightfield handle is NULL"},
        {&unset, 5, "CMapGroup::HF_PerlinBomb error\r\n - heightfield not initialised"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(calc_HF_PerlinBomb(c.Map, 10, 10, c.Rad, kScale, 3, kPersistence, 10.0f)) << c.Report;
        EXPECT_TRUE(HasError(c.Report)) << c.Report;
    }
}

// --- Registered names -----------------------------------------------------------------------

TEST_F(PerlinHFTest, RegisteredNamesRunTheCalculations)
{
    // The registered calls take the map's variable as their handle, while the checks read the map
    // itself through pHF.
    CVar* pVar = MapVar("HF");
    CMapWrap* pHF = MakeMap("HF", 64, 48, MAPTYPE_HF);
    CalcCall perlin("calc.HF.Perlin");
    perlin.SetHandle(0, pVar);
    perlin.Set(1, kScale);
    // The braces fix the argument's type as int32_t. The stored type matters, since reading an
    // argument as another type is an error, as the next test shows.
    perlin.Set(2, int32_t{kOctaves});
    perlin.Set(3, kPersistence);
    perlin.Set(4, 3.0f);
    perlin.Set(5, kRange);
    perlin.Set(6, int32_t{kKey});
    ASSERT_TRUE(perlin.Run());
    EXPECT_TRUE(perlin.Rval());
    EXPECT_EQ(Mismatches(*pHF, 3.0f), 0);

    CalcCall bomb("calc.HF.PerlinBomb");
    bomb.SetHandle(0, pVar);
    bomb.Set(1, int32_t{30});
    bomb.Set(2, int32_t{20});
    bomb.Set(3, int32_t{4});
    bomb.Set(4, kScale);
    bomb.Set(5, int32_t{kOctaves});
    bomb.Set(6, kPersistence);
    bomb.Set(7, kRange);
    // The bomb adds to the Perlin heights already there, so its share can be told only against the
    // value from before.
    const float before = Alt(*pHF, 30, 20);
    ASSERT_TRUE(bomb.Run());
    EXPECT_TRUE(bomb.Rval());
    CPerlinGen g;
    g.Init(1.0f / (4 * kScale), kOctaves, kPersistence, kAmplitude, 0);
    // At the centre the weight is 1 and the whole noise is added, which allows an exact
    // comparison.
    EXPECT_EQ(Alt(*pHF, 30, 20), before + g.PerlinPixel(30, 20));

    // A refused calculation is no malformed call.
    perlin.Set(2, int32_t{0});
    // Run tells whether the arguments could be read, Rval what the calculation returned. Zero
    // octaves is readable but refused, so the two differ here.
    EXPECT_TRUE(perlin.Run());
    EXPECT_FALSE(perlin.Rval());
}

TEST_F(PerlinHFTest, RegisteredNamesReportTheirOwnArgumentWords)
{
    CVar* pVar = MapVar("HF");
    MakeMap("HF", 8, 8, MAPTYPE_HF);
    CVar buffer;
    // A variable that exists but holds no map, for the case where the handle is set and yet yields
    // no height field.
    ASSERT_TRUE(buffer.Create(VarID_buffer, "buf"));
    struct Case
    {
        const char* Name;
        // Spoils the argument list of a fresh call just before it runs. An empty function leaves
        // the handle unset, which gives another report than a list without the item.
        std::function<void(CalcCall&)> Prepare;
        const char* Report;
        // Set where the item exists with the wrong type: the variable list then reports first, and
        // the function adds its own words after it.
        bool TypeMismatchFirst;
    } const cases[] = {
        {"calc.HF.Perlin", [](CalcCall& c) { c.List().DeleteAll(); },
         "qelfunc_calc_HF_Perlin error:\r\n - cannot retrieve hHF input", false},
        {"calc.HF.Perlin", [](CalcCall&) {}, "qelfunc_calc_HF_Perlin error:\r\n - invalid hHF argument", false},
        {"calc.HF.PerlinBomb", [&](CalcCall& c) { c.SetHandle(0, &buffer); },
         "qelfunc_calc_HF_PerlinBomb error:\r\n - cannot retrieve hHF data", false},
        {"calc.HF.Perlin",
         [&](CalcCall& c) {
             // The handle must be good, or the function would stop there and not get as far as
             // FeatureScale.
             c.SetHandle(0, pVar);
             ASSERT_TRUE(c.List().DeleteItemI(1));
             auto* pItem = new CVar();
             // Keeps the name and the position and changes the type alone, so the report comes
             // from the type and not from a missing item.
             ASSERT_TRUE(pItem->Create(VarID_int, "FeatureScale"));
             ASSERT_TRUE(c.List().AddAt(1, pItem));
         },
         "qelfunc_calc_HF_Perlin error:\r\n - cannot retrieve FeatureScale input input", true},
        {"calc.HF.PerlinBomb",
         [&](CalcCall& c) {
             c.SetHandle(0, pVar);
             // Deletes at index 3 again and again, as later items move down. The handle and the
             // two centre coordinates remain, so the radius is the first one missing. A failed
             // delete leaves the lambda through the ASSERT, which keeps the loop from running on
             // for ever.
             while (c.List().nItems() > 3)
                 ASSERT_TRUE(c.List().DeleteItemI(3));
         },
         "qelfunc_calc_HF_PerlinBomb error:\r\n - cannot retrieve rad input input", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Report);
        // Errors pile up over the cases; remembering the count lets the checks look at those of
        // this call alone.
        const size_t before = Errors().size();
        CalcCall call(c.Name);
        c.Prepare(call);
        EXPECT_FALSE(call.Run());
        EXPECT_FALSE(call.Rval());
        // Held in one vector so that both iterators below belong to the same container.
        const std::vector<std::string> all = Errors();
        const std::vector<std::string> errors(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        // Fatal, because the checks below index into the vector and would read past the end of an
        // empty one.
        ASSERT_EQ(errors.size(), c.TypeMismatchFirst ? 2u : 1u);
        if (c.TypeMismatchFirst)
        {
            EXPECT_EQ(errors[0], "CVarList::GetItemValueI error:\r\n - type mismatch");
        }
        EXPECT_EQ(errors.back(), c.Report);
    }
}
} // namespace
