// The smoothing filters: the chequerboard sub-passes on a spike, the block
// grid with its partial blocks and the map's borders, the threshold measures
// and the horizontal scale, the mask (a zero block, the wrong size, a mask
// larger than the map), the tile order of the curvature filter, the disc
// filter, the registered names and the project's queued requests.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CalcTestSupport.h"
#include "calc/heightfield/SmoothFilters.h"
#include "calc/steps/QueuedOps.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/thread/CCalcThread.h"

using namespace m4tr::test;

namespace
{
enum class Filter
{
    Grad,
    Curv
};

// Runs one filter over the whole map with one level of sub-passes.
bool RunFilter(CMapGroup& group, Filter f, CMapWrap* pHF, int subPasses, float threshold, CMapWrap* pMask = nullptr)
{
    if (f == Filter::Grad)
        return calc_HF_GradFilter(group, pHF, subPasses, threshold, false, pMask);
    return calc_HF_CurvFilter(group, pHF, 1, subPasses, threshold, 0, pMask, nullptr, nullptr);
}

const char* NameOf(Filter f)
{
    return f == Filter::Grad ? "gradient" : "curvature";
}

class SmoothFiltersTest : public CalcTest
{
protected:
    static void Put(CMapWrap& map, int x, int y, float v) { ASSERT_TRUE(map.SetPixel(x, y, &v)); }
    // An uneven map: every pixel differs from its neighbours.
    static void Rough(CMapWrap& map)
    {
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
                Put(map, x, y, static_cast<float>((x * 7 + y * 13) % 11));
    }
    // A project map of that name, initialised afresh (all 0).
    CMapWrap* Fresh(const char* name, int nx, int ny, int type = MAPTYPE_HF)
    {
        CMapWrap* pMap = MakeMap(name, 0, 0);
        if (pMap && pMap->IsInitialised())
        {
            EXPECT_TRUE(pMap->FreeMap(false));
        }
        return MakeMap(name, nx, ny, type);
    }
    CMapWrap* ByteMap(const char* name, int nx, int ny, uint8_t value)
    {
        CMapWrap* pMap = Fresh(name, nx, ny, MAPTYPE_BYTE);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                EXPECT_TRUE(pMap->SetPixel(x, y, &value));
        return pMap;
    }
    CMapWrap* GridMap()
    {
        CVar* pVar = nullptr;
        if (!Group().WorkList().GetItem("ProgressGridMap", &pVar) || !pVar)
            return nullptr;
        return static_cast<CMapWrap*>(pVar->GetDataPtr());
    }
};

TEST_F(SmoothFiltersTest, SubPassesSmoothASpikeThenItsNeighbours)
{
    for (Filter f : {Filter::Grad, Filter::Curv})
        for (int passes : {1, 2})
        {
            SCOPED_TRACE(std::string(NameOf(f)) + ", sub-passes " + std::to_string(passes));
            CMapWrap* pHF = Fresh("HF", 16, 16);
            // (6, 4): its offset from the block's first column has its row's parity.
            Put(*pHF, 6, 4, 5.0f);
            ASSERT_TRUE(RunFilter(Group(), f, pHF, passes, 0.0f));
            const float side = passes == 2 ? 0.2f : 0.0f;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                {
                    float expected = 0.0f;
                    if (x == 6 && y == 4)
                        expected = 1.0f;
                    else if ((x == 6 && (y == 3 || y == 5)) || (y == 4 && (x == 5 || x == 7)))
                        expected = side;
                    ASSERT_FLOAT_EQ(Alt(*pHF, x, y), expected) << x << ", " << y;
                }
            EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
            EXPECT_FALSE(pHF->GetBusyFlag());
        }
}

TEST_F(SmoothFiltersTest, PartialBlocksAreFilteredAndBordersAverageTheirNeighbours)
{
    // 100 x 70 in blocks of 32: a 4 x 3 grid whose last column covers x 96..99
    // and last row y 64..69. Each spike lies on the first sub-pass's parity.
    struct Spike
    {
        int x, y;
        float expected;
    };
    const Spike spikes[] = {
        {96, 64, 1.0f},        // first pixel of the last block: four neighbours
        {99, 69, 5.0f / 3.0f}, // corner: two
        {50, 0, 5.0f / 4.0f},  // top edge: three
        {0, 34, 5.0f / 4.0f},  // left edge: three
        {97, 41, 1.0f},        // last column, middle row
    };
    for (Filter f : {Filter::Grad, Filter::Curv})
    {
        SCOPED_TRACE(NameOf(f));
        CMapWrap* pHF = Fresh("HF", 100, 70);
        for (const Spike& s : spikes)
            Put(*pHF, s.x, s.y, 5.0f);
        if (f == Filter::Grad)
            ASSERT_TRUE(calc_HF_GradFilter(Group(), pHF, 1, 0.0f, false, nullptr));
        else
            ASSERT_TRUE(calc_HF_CurvFilter(Group(), pHF, 1, 1, 0.0f, 1, nullptr, nullptr, nullptr));
        for (const Spike& s : spikes)
            EXPECT_FLOAT_EQ(Alt(*pHF, s.x, s.y), s.expected) << s.x << ", " << s.y;
    }
    // The curvature filter's grid shows every block of the 4 x 3 grid filtered.
    CMapWrap* pGrid = GridMap();
    ASSERT_NE(pGrid, nullptr);
    ASSERT_EQ(pGrid->GetWidth(), 4);
    ASSERT_EQ(pGrid->GetHeight(), 3);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
        {
            uint8_t cell = 0;
            ASSERT_TRUE(pGrid->GetPixel(i, k, &cell));
            EXPECT_GE(cell, 95) << i << ", " << k;
            EXPECT_LE(cell, 100) << i << ", " << k;
        }
}

TEST_F(SmoothFiltersTest, ThresholdComparesTheMeasureDividedByTheHorizontalScale)
{
    // A spike of 5 on a flat plane: second difference -10 at its top (its
    // slope there is 0). A ramp of 2 per pixel: slope 2 at its corner.
    struct Case
    {
        Filter f;
        float scale;
        float threshold;
        bool smoothed;
    };
    const Case cases[] = {
        {Filter::Curv, 1.0f, 9.0f, true},   {Filter::Curv, 1.0f, 11.0f, false},
        {Filter::Curv, 10.0f, 0.5f, true},  {Filter::Curv, 10.0f, 1.5f, false},
        {Filter::Grad, 1.0f, 1.5f, true},   {Filter::Grad, 1.0f, 2.5f, false},
        {Filter::Grad, 2.0f, 0.5f, true},   {Filter::Grad, 2.0f, 1.5f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(NameOf(c.f)) + " scale " + std::to_string(c.scale) + " threshold " +
                     std::to_string(c.threshold));
        CMapWrap* pHF = Fresh("HF", 8, 8);
        ASSERT_TRUE(pHF->SetHorizScale(c.scale));
        int x = 4, y = 4;
        if (c.f == Filter::Curv)
            Put(*pHF, x, y, 5.0f);
        else
        {
            x = y = 0;
            for (int py = 0; py < 8; ++py)
                for (int px = 0; px < 8; ++px)
                    Put(*pHF, px, py, 2.0f * static_cast<float>(px));
        }
        const float before = Alt(*pHF, x, y);
        ASSERT_TRUE(RunFilter(Group(), c.f, pHF, 1, c.threshold));
        EXPECT_EQ(Alt(*pHF, x, y) != before, c.smoothed);
    }
}

TEST_F(SmoothFiltersTest, AThresholdAboveEveryMeasureChangesNothingButMarksTheMap)
{
    CMapWrap* pHF = Fresh("HF", 64, 64);
    Rough(*pHF);
    const std::vector<float> before = Pixels(*pHF);
    ASSERT_TRUE(calc_HF_CurvFilter(Group(), pHF, 1, 4, 100.0f, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(Pixels(*pHF), before);
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    // Each block stopped after a sub-pass that smoothed nothing.
    CMapWrap* pGrid = GridMap();
    ASSERT_NE(pGrid, nullptr);
    uint8_t cell = 0;
    ASSERT_TRUE(pGrid->GetPixel(1, 1, &cell));
    EXPECT_EQ(cell, 92);
    ASSERT_TRUE(calc_HF_GradFilter(Group(), pHF, 4, 100.0f, false, nullptr));
    EXPECT_EQ(Pixels(*pHF), before);
}

TEST_F(SmoothFiltersTest, AZeroMaskPixelLeavesItsBlockUntouched)
{
    for (Filter f : {Filter::Grad, Filter::Curv})
    {
        SCOPED_TRACE(NameOf(f));
        CMapWrap* pHF = Fresh("HF", 64, 64);
        Rough(*pHF);
        CMapWrap* pMask = ByteMap("Mask", 2, 2, 1);
        const uint8_t zero = 0;
        ASSERT_TRUE(pMask->SetPixel(1, 0, &zero));
        const std::vector<float> before = Pixels(*pHF);
        ASSERT_TRUE(f == Filter::Grad ? calc_HF_GradFilter(Group(), pHF, 2, 0.0f, false, pMask)
                                      : calc_HF_CurvFilter(Group(), pHF, 1, 2, 0.0f, 1, pMask, nullptr, nullptr));
        const std::vector<float> after = Pixels(*pHF);
        int changedOutside = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const size_t k = static_cast<size_t>(y) * 64 + static_cast<size_t>(x);
                // Only a filtered block's own pixels are written.
                if (x >= 32 && y < 32)
                    ASSERT_EQ(after[k], before[k]) << x << ", " << y;
                else if (x < 32 && after[k] != before[k])
                    ++changedOutside;
            }
        EXPECT_GT(changedOutside, 0);
        if (f == Filter::Curv)
        {
            uint8_t cell = 1;
            ASSERT_TRUE(GridMap()->GetPixel(1, 0, &cell));
            EXPECT_EQ(cell, 0);
        }
    }
}

TEST_F(SmoothFiltersTest, AMaskOfTheWrongSizeIsWarnedAboutByTheCurvatureFilterAndRefusedByTheGradientFilter)
{
    CMapWrap* pHF = Fresh("HF", 64, 64);
    Rough(*pHF);
    // Blocks of max(64 / 3, 64 / 2) = 32: the grid is 2 x 2, not 3 x 2.
    CMapWrap* pMask = ByteMap("Mask", 3, 2, 1);
    const std::vector<float> before = Pixels(*pHF);

    EXPECT_FALSE(calc_HF_GradFilter(Group(), pHF, 1, 0.0f, false, pMask));
    EXPECT_TRUE(HasError("HF_GradFilter error\r\n - result map is incorrect size\r\n>> 3 x 2 instead of 2 x 2"));
    EXPECT_EQ(Pixels(*pHF), before);
    EXPECT_FALSE(pHF->GetBusyFlag());

    EXPECT_TRUE(calc_HF_CurvFilter(Group(), pHF, 1, 1, 0.0f, 0, pMask, nullptr, nullptr));
    EXPECT_TRUE(LogContains("HF_CurvFilter warning"));
    EXPECT_TRUE(LogContains("3 x 2 instead of 2 x 2"));
    EXPECT_NE(Pixels(*pHF), before);
}

TEST_F(SmoothFiltersTest, AMaskLargerThanTheMapIsRefused)
{
    for (Filter f : {Filter::Grad, Filter::Curv})
    {
        SCOPED_TRACE(NameOf(f));
        CMapWrap* pHF = Fresh("HF", 16, 16);
        Rough(*pHF);
        CMapWrap* pMask = ByteMap("Mask", 17, 20, 1);
        const std::vector<float> before = Pixels(*pHF);
        EXPECT_FALSE(RunFilter(Group(), f, pHF, 1, 0.0f, pMask));
        EXPECT_TRUE(ErrorContains("MaskMap is larger than the heightfield"));
        EXPECT_EQ(Pixels(*pHF), before);
        EXPECT_FALSE(pHF->GetBusyFlag());
    }
}

TEST_F(SmoothFiltersTest, TheCallersTileOrderFlagIsInvertedAtEveryLevel)
{
    // A mosaic of 2 x 2 tiles of one block each. Walked backwards, the tiles
    // are filtered in the reverse of the block order, which a map in RAM gets
    // by filtering one block at a time through a mask.
    CMapWrap mosaic;
    ASSERT_TRUE(mosaic.InitMap2(64, 64, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 32));
    ASSERT_TRUE(mosaic.IsMosaic());
    Rough(mosaic);
    CMapWrap* pRam = Fresh("HF", 64, 64);
    Rough(*pRam);
    CMapWrap* pMask = ByteMap("Mask", 2, 2, 0);
    for (int n = 3; n >= 0; --n)
    {
        const uint8_t one = 1, zero = 0;
        ASSERT_TRUE(pMask->SetPixel(n % 2, n / 2, &one));
        ASSERT_TRUE(calc_HF_CurvFilter(Group(), pRam, 1, 2, 0.0f, 0, pMask, nullptr, nullptr));
        ASSERT_TRUE(pMask->SetPixel(n % 2, n / 2, &zero));
    }
    bool order = true;
    ASSERT_TRUE(calc_HF_CurvFilter(Group(), &mosaic, 1, 2, 0.0f, 0, nullptr, nullptr, &order));
    EXPECT_FALSE(order);
    EXPECT_EQ(Pixels(mosaic), Pixels(*pRam));

    // Forwards the mosaic matches the whole map in RAM; two levels leave the
    // flag as it was.
    CMapWrap* pWhole = Fresh("Whole", 64, 64);
    Rough(*pWhole);
    Rough(mosaic);
    order = false;
    ASSERT_TRUE(calc_HF_CurvFilter(Group(), &mosaic, 1, 2, 0.0f, 0, nullptr, nullptr, &order));
    ASSERT_TRUE(calc_HF_CurvFilter(Group(), pWhole, 1, 2, 0.0f, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(Pixels(mosaic), Pixels(*pWhole));
    ASSERT_TRUE(calc_HF_CurvFilter(Group(), &mosaic, 2, 1, 0.0f, 0, nullptr, nullptr, &order));
    EXPECT_TRUE(order);
}

TEST_F(SmoothFiltersTest, TheDiscFilterReachesTheCentreOnTheLevelsOfItsParity)
{
    struct Case
    {
        int levels;
        float centre;
    };
    // Row 5 starts at 5 + (level + 5) mod 2: level 0 passes the centre by.
    for (const Case& c : {Case{1, 5.0f}, Case{2, 1.0f}})
    {
        CMapWrap* pHF = Fresh("HF", 11, 11);
        Put(*pHF, 5, 5, 5.0f);
        ASSERT_TRUE(calc_HF_CurvFilterAreaRad(pHF, 5, 5, 0, c.levels, 0.0f));
        EXPECT_FLOAT_EQ(Alt(*pHF, 5, 5), c.centre) << c.levels;
        EXPECT_FLOAT_EQ(Alt(*pHF, 6, 5), 0.0f);
        EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    }
}

TEST_F(SmoothFiltersTest, TheDiscFilterKeepsTheChequerboardWhereTheMapCutsItsRows)
{
    // Row 4 of the disc around (0, 4) starts left of the map; its odd
    // columns are reached as well as the even ones.
    CMapWrap* pHF = Fresh("HF", 8, 8);
    for (int x : {1, 3})
        Put(*pHF, x, 4, 5.0f);
    ASSERT_TRUE(calc_HF_CurvFilterAreaRad(pHF, 0, 4, 3, 2, 0.0f));
    for (int x : {1, 3})
        EXPECT_LT(Alt(*pHF, x, 4), 5.0f) << x;
}

TEST_F(SmoothFiltersTest, RegisteredNamesTakeAMaskHandleWithoutAMapAsNoMask)
{
    CMapWrap* pHF = Fresh("HF", 16, 16);
    Put(*pHF, 6, 4, 5.0f);
    CVar notAMap;
    ASSERT_TRUE(notAMap.Create(VarID_int, "n"));
    CMapWrap* pEmpty = MakeMap("Empty", 0, 0);
    ASSERT_NE(pEmpty, nullptr);
    for (CVar* pMask : {static_cast<CVar*>(nullptr), &notAMap, MapVar("Empty")})
    {
        Put(*pHF, 6, 4, 5.0f);
        CalcCall call("calc.HF.GradFilter");
        call.SetHandle(0, MapVar("HF"));
        call.Set(1, int32_t{1});
        call.SetHandle(4, pMask);
        ASSERT_TRUE(call.Run());
        EXPECT_TRUE(call.Rval());
        EXPECT_FLOAT_EQ(Alt(*pHF, 6, 4), 1.0f);
    }
    CalcCall curv("calc.HF.CurvFilter");
    curv.SetHandle(0, MapVar("HF"));
    curv.Set(1, int32_t{1});
    curv.Set(2, int32_t{1});
    curv.SetHandle(5, &notAMap);
    ASSERT_TRUE(curv.Run());
    EXPECT_TRUE(curv.Rval());

    Put(*pHF, 5, 5, 5.0f);
    CalcCall area("calc.HF.CurvFilterAreaRad");
    area.SetHandle(0, MapVar("HF"));
    area.Set(1, int32_t{5});
    area.Set(2, int32_t{5});
    area.Set(4, int32_t{2});
    ASSERT_TRUE(area.Run());
    EXPECT_TRUE(area.Rval());
    EXPECT_FLOAT_EQ(Alt(*pHF, 5, 5), 1.0f);
}

class QueuedSmoothingTest : public SmoothFiltersTest
{
protected:
    void SetUp() override
    {
        SmoothFiltersTest::SetUp();
        // The steps are registered with the filters, noting the thread.
        CQueuedOpCalculations calcs;
        calcs.HF_GradFilter = [this](CMapGroup& g, CMapWrap* pHF, int nLevels, float threshold, bool progress,
                                     CMapWrap* pMask) {
            Threads.push_back(std::this_thread::get_id());
            return calc_HF_GradFilter(g, pHF, nLevels, threshold, progress, pMask);
        };
        calcs.HF_CurvFilter = [this](CMapGroup& g, CMapWrap* pHF, int nLevels, int nLevelsPerBlock, float threshold,
                                     int progressMode, CMapWrap* pMask, CMapWrap* pProgMap, bool* pTileOrder) {
            Threads.push_back(std::this_thread::get_id());
            return calc_HF_CurvFilter(g, pHF, nLevels, nLevelsPerBlock, threshold, progressMode, pMask, pProgMap,
                                      pTileOrder);
        };
        ASSERT_TRUE(CALC_RegisterQueuedOpSteps(calcs));
    }
    void TearDown() override
    {
        Group().Calc().Join();
        CALC_UnregisterQueuedOpSteps();
        SmoothFiltersTest::TearDown();
    }
    std::vector<std::thread::id> Threads;
};

TEST_F(QueuedSmoothingTest, QueuedRequestsRunTheFiltersOnTheCalculationThread)
{
    CMapWrap* pHF = Fresh("HF", 16, 16);
    CMapWrap* pWM = Fresh("WM", 16, 16);
    for (int code : {CALC_HF_GRADFILTER, CALC_HF_CURVFILTER})
    {
        SCOPED_TRACE(code);
        Threads.clear();
        Put(*pHF, 6, 4, 5.0f);
        ASSERT_TRUE(pWM->SetMapFlag(MAPFLAG_INVALID, false));
        ASSERT_TRUE(code == CALC_HF_GRADFILTER ? MapGroup_HF_GradFilterThreaded(Group(), 0.0f, 2)
                                               : MapGroup_HF_CurvFilterThreaded(Group(), 0.0f, 2));
        Group().Calc().Join();
        ASSERT_EQ(Threads.size(), 1u);
        EXPECT_NE(Threads[0], std::this_thread::get_id());
        EXPECT_FLOAT_EQ(Alt(*pHF, 6, 4), 1.0f);
        EXPECT_FLOAT_EQ(Alt(*pHF, 7, 4), 0.2f);
        // A filter that succeeded makes the maps after the height field stale.
        EXPECT_TRUE(pWM->GetMapFlag(MAPFLAG_INVALID));
        Put(*pHF, 6, 4, 0.0f);
        for (int x : {5, 7})
            Put(*pHF, x, 4, 0.0f);
        for (int y : {3, 5})
            Put(*pHF, 6, y, 0.0f);
    }
}
} // namespace

namespace
{
class SmoothWorkersTest : public CalcWorkersTest
{
};

// The tiles of a mosaic that does not wrap are filtered on the workers, each
// with its blocks in walk order: the result is the walk's own, block after
// block, which a map in RAM gives one block at a time through a mask. Blocks
// as wide as half a tile, and blocks of an odd edge that straddle the tiles
// (the last ones cut by the map's edge); two levels, the second walking the
// tiles backwards; on one worker and on eight.
TEST_F(SmoothWorkersTest, AMosaicFilteredOnTheWorkersMatchesItsWalkBlockByBlock)
{
    struct Case
    {
        int Size;
        int Block;
    };
    for (int32_t workers : {1, 8})
        for (const Case c : {Case{96, 16}, Case{99, 11}})
        {
            SCOPED_TRACE(testing::Message() << workers << " workers, block " << c.Block);
            Workers(workers);
            const int tile = 32;
            const int n = c.Size / c.Block;
            const auto ground = [](int x, int y) { return static_cast<float>((x * 7 + y * 13) % 11) + 0.25f * x; };
            CMapWrap mosaic, ram, mask, one;
            ASSERT_TRUE(mosaic.InitMap2(c.Size, c.Size, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, tile));
            ASSERT_TRUE(mosaic.IsMosaic());
            ASSERT_TRUE(ram.InitMap2(c.Size, c.Size, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
            ASSERT_TRUE(mask.InitMap(n, n, MAPTYPE_BYTE, 1.0f, false));
            ASSERT_TRUE(one.InitMap(n, n, MAPTYPE_BYTE, 1.0f, false));
            Fill(mosaic, ground);
            Fill(ram, ground);
            const uint8_t yes = 1, no = 0;
            for (int k = 0; k < n; ++k)
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_TRUE(one.SetPixel(i, k, &yes));
                    ASSERT_TRUE(mask.SetPixel(i, k, &no));
                }
            const std::vector<float> before = Pixels(ram);

            const int tiles = (c.Size + tile - 1) / tile;
            for (bool reversed : {false, true})
                for (int t = 0; t < tiles * tiles; ++t)
                {
                    const int m = reversed ? tiles * tiles - 1 - t : t;
                    const int tx0 = m % tiles * tile, ty0 = m / tiles * tile;
                    // The blocks whose first pixel lies in the tile.
                    for (int k = (ty0 + c.Block - 1) / c.Block; k < n && k * c.Block < ty0 + tile; ++k)
                        for (int i = (tx0 + c.Block - 1) / c.Block; i < n && i * c.Block < tx0 + tile; ++i)
                        {
                            ASSERT_TRUE(mask.SetPixel(i, k, &yes));
                            ASSERT_TRUE(calc_HF_CurvFilter(Group(), &ram, 1, 2, 0.0f, 0, &mask, nullptr, nullptr));
                            ASSERT_TRUE(mask.SetPixel(i, k, &no));
                        }
                }
            bool order = false;
            ASSERT_TRUE(calc_HF_CurvFilter(Group(), &mosaic, 2, 2, 0.0f, 0, &one, nullptr, &order));
            EXPECT_NE(Pixels(ram), before);
            EXPECT_EQ(Pixels(mosaic), Pixels(ram));
        }
}

// The curvature filter's blocks give the same bits on one worker and on
// several: a map in RAM (its block rows, as its row walk gives them)
// and a mosaic (its tiles), of sizes the blocks do not divide, with blocks
// left out by the mask, with and without a threshold, over two levels; the
// progress grid the blocks mark comes out the same too.
TEST_F(SmoothWorkersTest, TheCurvatureFilterGivesTheSameBitsOnOneWorkerAndOnSeveral)
{
    struct Case
    {
        int W;
        int H;
        int Block;
        bool Mosaic;
        float Threshold;
    };
    const auto bits = [](CMapWrap& map) {
        const std::vector<float> px = Pixels(map);
        std::vector<uint32_t> out(px.size());
        std::memcpy(out.data(), px.data(), px.size() * sizeof(float));
        return out;
    };
    const auto ground = [](int x, int y) { return static_cast<float>((x * 7 + y * 13) % 11) * 0.37f + 0.01f * x * y; };
    // Maps in RAM of a mebipixel and more (smaller ones stay on the
    // calculating thread).
    for (const Case c : {Case{1030, 1025, 37, false, 0.0f}, Case{1100, 960, 50, false, 0.2f},
                         Case{1024, 1025, 1, false, 0.0f}, Case{1025, 1024, 2, false, 0.0f}, Case{99, 70, 11, true, 0.0f},
                         Case{80, 45, 6, true, 0.2f}})
    {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << ", block " << c.Block << (c.Mosaic ? ", mosaic" : ", RAM"));
        const int bw = (c.W + c.Block - 1) / c.Block, bh = (c.H + c.Block - 1) / c.Block;
        std::vector<std::vector<uint32_t>> results;
        std::vector<std::vector<float>> grids;
        std::vector<uint32_t> before;
        for (int32_t workers : {1, 6})
        {
            Workers(workers);
            CMapWrap hf, mask, grid;
            ASSERT_TRUE(hf.InitMap2(c.W, c.H, MAPTYPE_HF, 1.0f, false, c.Mosaic ? MAPALLOC_VIRTUAL : MAPALLOC_RAM,
                                    c.Mosaic ? 32 : 0));
            ASSERT_EQ(hf.IsMosaic(), c.Mosaic);
            ASSERT_TRUE(mask.InitMap(bw, bh, MAPTYPE_BYTE, 1.0f, false));
            ASSERT_TRUE(grid.InitMap(bw, bh, MAPTYPE_BYTE, 1.0f, false));
            Fill(hf, ground);
            before = bits(hf);
            for (int k = 0; k < bh; ++k)
                for (int i = 0; i < bw; ++i)
                {
                    const uint8_t v = (i + 2 * k) % 5 != 0;
                    ASSERT_TRUE(mask.SetPixel(i, k, &v));
                }
            ASSERT_TRUE(calc_HF_CurvFilterBlocks(Group(), &hf, c.Block, 2, 2, c.Threshold, 2, &mask, &grid, nullptr));
            results.push_back(bits(hf));
            std::vector<float> cells;
            for (int k = 0; k < bh; ++k)
                for (int i = 0; i < bw; ++i)
                {
                    uint8_t v = 0;
                    ASSERT_TRUE(grid.GetPixel(i, k, &v));
                    cells.push_back(v);
                }
            grids.push_back(cells);
        }
        EXPECT_NE(results[0], before);
        EXPECT_TRUE(results[0] == results[1]);
        EXPECT_EQ(grids[0], grids[1]);
        if (c.Mosaic || bw * bh > 1024)
            continue;
        // A map in RAM is walked block row by block row: the same blocks
        // one at a time in that order give the same bits (where the blocks
        // are few enough to take one by one).
        CMapWrap walk, single;
        ASSERT_TRUE(walk.InitMap2(c.W, c.H, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
        ASSERT_TRUE(single.InitMap(bw, bh, MAPTYPE_BYTE, 1.0f, false));
        Fill(walk, ground);
        const uint8_t yes = 1, no = 0;
        for (int level = 0; level < 2; ++level)
            for (int k = 0; k < bh; ++k)
                for (int i = 0; i < bw; ++i)
                {
                    if ((i + 2 * k) % 5 == 0)
                        continue;
                    ASSERT_TRUE(single.SetPixel(i, k, &yes));
                    ASSERT_TRUE(calc_HF_CurvFilterBlocks(Group(), &walk, c.Block, 1, 2, c.Threshold, 0, &single, nullptr,
                                                         nullptr));
                    ASSERT_TRUE(single.SetPixel(i, k, &no));
                }
        EXPECT_TRUE(results[0] == bits(walk));
    }
}
} // namespace
