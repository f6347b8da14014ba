// Thermal erosion: the talus rule on small fixtures with exact results, mass
// conservation, levels from the mask, the tile order, wrap, storage kinds,
// progress and abort, the argument checks, the byte limits of the level
// counts and the registered names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/ThermalErosion.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using namespace m4tr::test;

namespace
{
double Sum(CMapWrap& map)
{
    double sum = 0.0;
    for (float v : Pixels(map))
        sum += v;
    return sum;
}

// The heights' bits, hashed (FNV-1a).
uint64_t Checksum(CMapWrap& map)
{
    uint64_t h = 1469598103934665603ull;
    for (float v : Pixels(map))
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    }
    return h;
}

void FillRandomHeights(CMapWrap& map, unsigned seed)
{
    mySRand(seed);
    Fill(map, [](int, int) { return static_cast<float>(myRandInt() % 2000) / 10.0f; });
}

// A byte mask of the given values (rows of the table), block size g.
void MakeMask(CMapWrap& mask, int g, const std::vector<std::vector<uint8_t>>& rows, bool wrap = false)
{
    ASSERT_TRUE(mask.InitMap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), MAPTYPE_BYTE,
                             static_cast<float>(g), wrap));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            ASSERT_TRUE(mask.SetPixel(static_cast<int>(x), static_cast<int>(y), &rows[y][x]));
}

class ThermalErosionTest : public CalcTest
{
protected:
    // A project map of that name made anew.
    CMapWrap* FreshMap(const char* name, int nx, int ny, int type)
    {
        CMapWrap* pMap = MakeMap(name, 0, 0, type);
        EXPECT_NE(pMap, nullptr);
        if (!pMap)
            return nullptr;
        pMap->FreeMap(true);
        EXPECT_TRUE(pMap->InitMap2(nx, ny, type, 1.0f, false, MAPALLOC_RAM, 0));
        return pMap;
    }
    // A flat 9 x 9 height field with one spike of height h at (sx, sy).
    CMapWrap* Spike(float h, int sx = 4, int sy = 4, bool wrap = false)
    {
        CMapWrap* pHF = FreshMap("HF", 9, 9, MAPTYPE_HF);
        pHF->SetWrapFlag(wrap);
        Fill(*pHF, [&](int x, int y) { return x == sx && y == sy ? h : 0.0f; });
        return pHF;
    }
    // The pixels other than those listed are still 0.
    static void ExpectFlatExcept(CMapWrap& map, const std::vector<std::pair<int, int>>& except)
    {
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                if (std::find(except.begin(), except.end(), std::make_pair(x, y)) == except.end())
                {
                    ASSERT_EQ(Alt(map, x, y), 0.0f) << x << ", " << y;
                }
            }
    }
    int LevelTitles()
    {
        int n = 0;
        for (const std::string& call : Progress.Calls())
            n += call.rfind("SetTitle:Thermal erosion (level", 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(ThermalErosionTest, SpikeLosesHalfToItsUpperNeighbour)
{
    CMapWrap* pHF = Spike(8.0f);
    ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pHF, 1, 0, 1.0f, 0.0f, false));
    EXPECT_EQ(Alt(*pHF, 4, 4), 4.0f);
    EXPECT_EQ(Alt(*pHF, 4, 3), 4.0f);
    ExpectFlatExcept(*pHF, {{4, 4}, {4, 3}});
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FALSE(pHF->GetBusyFlag());
}

TEST_F(ThermalErosionTest, OnlyTheDropBeyondTheThresholdMoves)
{
    struct Case
    {
        const char* What;
        float Height;
        float Scale;
        float Threshold;
        float Loss;
        float Moved;
    } const cases[] = {
        {"exactly at the threshold", 2.0f, 4.0f, 0.5f, 1.0f, 0.0f},
        {"twice the threshold moves a quarter", 4.0f, 4.0f, 0.5f, 1.0f, 1.0f},
        {"half the loss fraction", 4.0f, 4.0f, 0.5f, 0.5f, 0.5f},
        {"below the threshold", 1.5f, 4.0f, 0.5f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        CMapWrap* pHF = Spike(c.Height);
        ASSERT_TRUE(pHF->SetHorizScale(c.Scale));
        ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pHF, 1, 0, c.Loss, c.Threshold, false));
        EXPECT_EQ(Alt(*pHF, 4, 4), c.Height - c.Moved);
        EXPECT_EQ(Alt(*pHF, 4, 3), c.Moved);
        ExpectFlatExcept(*pHF, {{4, 4}, {4, 3}});
    }
    // A ramp whose every step is the threshold keeps its shape.
    CMapWrap* pHF = FreshMap("HF", 12, 12, MAPTYPE_HF);
    ASSERT_TRUE(pHF->SetHorizScale(4.0f));
    Fill(*pHF, [](int x, int) { return 2.0f * static_cast<float>(x); });
    const std::vector<float> before = Pixels(*pHF);
    ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pHF, 5, 3, 1.0f, 0.5f, false));
    EXPECT_EQ(Pixels(*pHF), before);
}

TEST_F(ThermalErosionTest, SlidesFollowTheSteepestDescentAndKeepTheTotal)
{
    // A spike at the top of a long slope down to the right: with MaxLength
    // the material slides along it instead of landing next to the spike.
    CMapWrap* pHF = MakeMap("HF", 16, 5, MAPTYPE_HF);
    Fill(*pHF, [](int x, int y) { return (x == 2 && y == 2 ? 40.0f : 0.0f) + 20.0f - static_cast<float>(x); });
    const double total = Sum(*pHF);
    ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pHF, 1, 4, 1.0f, 1.0f, false));
    EXPECT_LT(Alt(*pHF, 2, 2), 60.0f - 2.0f);
    EXPECT_NEAR(Sum(*pHF), total, 1e-3);

    for (bool wrap : {false, true})
    {
        SCOPED_TRACE(wrap);
        CMapWrap* pRough = FreshMap("Rough", 70, 50, MAPTYPE_HF);
        pRough->SetWrapFlag(wrap);
        FillRandomHeights(*pRough, 5);
        const double before = Sum(*pRough);
        const std::vector<float> start = Pixels(*pRough);
        ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pRough, 4, 6, 0.8f, 0.3f, false));
        EXPECT_NE(Pixels(*pRough), start);
        EXPECT_NEAR(Sum(*pRough), before, before * 1e-6);
    }
}

// Rough terrain as the engine eroded it pixel after pixel on one thread,
// before neighbours were read from the rows and blocks ran on the workers:
// every height stays the same to the bit, with and without wrap, with blocks
// whose slides reach past the next block, and with a mask; on one worker and
// on eight.
class ThermalWorkersTest : public CalcWorkersTest
{
};

TEST_F(ThermalWorkersTest, RoughTerrainErodesToTheSameBitsOnAnyNumberOfWorkers)
{
    for (int32_t workers : {1, 8})
    {
        SCOPED_TRACE(workers);
        Workers(workers);
        struct Case
        {
            bool Wrap;
            uint64_t Checksum;
        };
        const Case cases[] = {{false, 0xf8a461f1c26467e1ull}, {true, 0x2e74fbc17b19e97full}};
        for (const Case& c : cases)
        {
            CMapWrap hf;
            ASSERT_TRUE(hf.InitMap2(200, 150, MAPTYPE_HF, 1.0f, c.Wrap, MAPALLOC_RAM, 0));
            Fill(hf, [](int x, int y) {
                return 40.0f * PerlinLatticeNoise(x, y, 9) + 0.3f * static_cast<float>(x + y);
            });
            ASSERT_TRUE(calc_HF_ErodeThermal(Group(), &hf, 3, 7, 0.8f, 0.4f, false));
            EXPECT_EQ(Checksum(hf), c.Checksum) << c.Wrap;
        }
        // Blocks of 6 with slides of 9 steps: a block's slides reach four
        // blocks on, and half the blocks take part in a second level.
        CMapWrap hf;
        ASSERT_TRUE(hf.InitMap2(200, 150, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
        Fill(hf, [](int x, int y) { return 30.0f * PerlinLatticeNoise(x, y, 3) - 0.2f * static_cast<float>(x); });
        CMapWrap mask;
        ASSERT_TRUE(mask.InitMap(34, 25, MAPTYPE_BYTE, 6.0f, false));
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 34; ++x)
            {
                const uint8_t v = static_cast<uint8_t>(1 + (x / 5 + y / 4) % 2);
                ASSERT_TRUE(mask.SetPixel(x, y, &v));
            }
        ASSERT_TRUE(calc_HF_ErodeThermal(Group(), &hf, &mask, 9, 0.7f, 0.5f, false));
        EXPECT_EQ(Checksum(hf), 0x2a3171a9abd35f72ull);
    }
}

TEST_F(ThermalErosionTest, WithWrapSlidesCrossTheEdge)
{
    // A spike of three times the threshold in the top row: its (0, -1)
    // neighbour is the bottom row's pixel with wrap, and missing without
    // (the left one gets it then). What lands stays: its own drop is the
    // threshold.
    for (bool wrap : {true, false})
    {
        SCOPED_TRACE(wrap);
        CMapWrap* pHF = Spike(6.0f, 4, 0, wrap);
        ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pHF, 1, 0, 1.0f, 2.0f, false));
        EXPECT_EQ(Alt(*pHF, 4, 0), 4.0f);
        const std::pair<int, int> target = wrap ? std::make_pair(4, 8) : std::make_pair(3, 0);
        EXPECT_EQ(Alt(*pHF, target.first, target.second), 2.0f);
        ExpectFlatExcept(*pHF, {{4, 0}, target});
    }

    // A slide from the left edge on into the right one: a cliff at x = 1
    // drops onto x = 0, which is higher than the last column.
    for (bool wrap : {true, false})
    {
        SCOPED_TRACE(wrap);
        CMapWrap* pHF = FreshMap("HF", 9, 3, MAPTYPE_HF);
        pHF->SetWrapFlag(wrap);
        Fill(*pHF, [](int x, int) { return x == 0 ? 1.0f : (x == 1 ? 30.0f : (x == 8 ? 0.0f : 2.0f)); });
        ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pHF, 1, 1, 1.0f, 3.0f, false));
        const float lastColumn = Alt(*pHF, 8, 0) + Alt(*pHF, 8, 1) + Alt(*pHF, 8, 2);
        if (wrap)
        {
            EXPECT_GT(lastColumn, 0.0f);
        }
        else
        {
            EXPECT_EQ(lastColumn, 0.0f);
        }
    }
}

TEST_F(ThermalErosionTest, TheMaskSaysInHowManyLevelsEachAreaTakesPart)
{
    // Block size 32: the left block's mask value rises from 0 at x = 0
    // towards 3 at its right neighbour; the right block has 3 throughout.
    CMapWrap mask;
    MakeMask(mask, 32, {{0, 3}});
    CMapWrap* pHF = MakeMap("HF", 64, 9, MAPTYPE_HF);
    Fill(*pHF, [](int x, int y) { return y == 4 && (x == 2 || x == 40) ? 64.0f : 0.0f; });
    ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pHF, &mask, 0, 1.0f, 0.0f, true));
    // The spike at a value of 0.19 takes part in level 0 only.
    EXPECT_EQ(Alt(*pHF, 2, 4), 32.0f);
    EXPECT_EQ(Alt(*pHF, 2, 3), 32.0f);
    // The other is worn down in all three.
    EXPECT_LT(Alt(*pHF, 40, 4), 32.0f);
    EXPECT_EQ(LevelTitles(), 3);

    // A mask of zeros: nothing to do, nothing marked.
    CMapWrap zeros;
    MakeMask(zeros, 32, {{0, 0}});
    CMapWrap* pOther = MakeMap("Other", 64, 9, MAPTYPE_HF);
    Fill(*pOther, [](int x, int) { return static_cast<float>(x * x); });
    ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pOther, &zeros, 0, 1.0f, 0.0f, false));
    EXPECT_FALSE(pOther->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_EQ(Alt(*pOther, 63, 0), 63.0f * 63.0f);
}

TEST_F(ThermalErosionTest, ALevelThatErodesNothingEndsTheRunAndLevelsAlternateTheTileOrder)
{
    CMapWrap* pHF = MakeMap("HF", 20, 20, MAPTYPE_HF);
    Fill(*pHF, [](int, int) { return 7.0f; });
    Group().TileOrderFlag = false;
    ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pHF, 50, 2, 1.0f, 0.0f, true));
    EXPECT_EQ(LevelTitles(), 1);
    EXPECT_TRUE(Group().TileOrderFlag.load());

    FillRandomHeights(*pHF, 9);
    ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pHF, 2, 2, 1.0f, 0.0f, true));
    EXPECT_EQ(LevelTitles(), 3);
    EXPECT_TRUE(Group().TileOrderFlag.load()); // inverted twice more
}

TEST_F(ThermalErosionTest, MosaicTilesInEitherOrderKeepTheTotal)
{
    // One tile holding the whole map works as a map in RAM does, pixel
    // for pixel; smaller tiles change the order, not the total.
    CMapWrap* pRam = MakeMap("HF", 48, 40, MAPTYPE_HF);
    FillRandomHeights(*pRam, 21);
    CMapWrap whole;
    CMapWrap tiled;
    ASSERT_TRUE(whole.InitMap2(48, 40, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 64));
    ASSERT_TRUE(tiled.InitMap2(48, 40, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 16));
    Fill(whole, [&](int x, int y) { return Alt(*pRam, x, y); });
    Fill(tiled, [&](int x, int y) { return Alt(*pRam, x, y); });
    const double total = Sum(*pRam);
    CMapWrap mask;
    MakeMask(mask, 8, std::vector<std::vector<uint8_t>>(5, std::vector<uint8_t>(6, 3)));
    for (CMapWrap* pMap : {pRam, &whole, &tiled})
    {
        Group().TileOrderFlag = true;
        ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pMap, &mask, 3, 1.0f, 0.2f, false));
        EXPECT_NEAR(Sum(*pMap), total, total * 1e-6);
        EXPECT_FALSE(pMap->GetBusyFlag());
    }
    EXPECT_EQ(Pixels(whole), Pixels(*pRam));
    EXPECT_NE(Pixels(tiled), Pixels(*pRam));
}

TEST_F(ThermalErosionTest, ProgressGridShowsErodedBlocks)
{
    CMapWrap* pHF = MakeMap("HF", 64, 64, MAPTYPE_HF);
    // Rough on the left quarter, flat beyond: with a threshold, what slides
    // off the rough part comes to rest before the right half.
    mySRand(4);
    Fill(*pHF, [](int x, int) { return x < 16 ? static_cast<float>(myRandInt() % 1000) : 0.0f; });
    ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pHF, 1, 0, 1.0f, 2.0f, true));
    CVar* pVar = nullptr;
    ASSERT_TRUE(Group().WorkList().GetItem("ProgressGridMap", &pVar) && pVar);
    auto* pGrid = static_cast<CMapWrap*>(pVar->GetDataPtr());
    ASSERT_EQ(pGrid->GetWidth(), 2);
    ASSERT_EQ(pGrid->GetHeight(), 2);
    uint8_t rough = 0;
    uint8_t flat = 1;
    ASSERT_TRUE(pGrid->GetPixel(0, 1, &rough));
    ASSERT_TRUE(pGrid->GetPixel(1, 1, &flat));
    EXPECT_GT(rough, 130); // at least a tenth of the block eroded
    EXPECT_LE(rough, 140);
    EXPECT_EQ(flat, 0);
    EXPECT_TRUE(Progress.Saw("SetTitle:Thermal erosion (level 1 of 1)"));
}

// The abort is its user's: the run stops without an error report (the
// calculation logs the cancel). A run that failed for itself still reports.
TEST_F(ThermalErosionTest, AnAbortStopsTheRunWithoutAReport)
{
    CMapWrap* pHF = MakeMap("HF", 40, 40, MAPTYPE_HF);
    FillRandomHeights(*pHF, 2);
    const std::vector<float> before = Pixels(*pHF);
    Group().Calc().Abort();
    for (bool showProgress : {false, true})
    {
        EXPECT_FALSE(calc_HF_ErodeThermal(Group(), pHF, 3, 2, 1.0f, 0.0f, showProgress));
        EXPECT_FALSE(pHF->GetBusyFlag());
    }
    EXPECT_EQ(Pixels(*pHF), before);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(ThermalErosionTest, BadArgumentsAreRefused)
{
    CMapWrap* pHF = MakeMap("HF", 16, 16, MAPTYPE_HF);
    Fill(*pHF, [](int x, int) { return static_cast<float>(x * x); });
    CMapWrap* pByte = MakeMap("B", 4, 4, MAPTYPE_BYTE);
    CMapWrap unset;
    CMapWrap mask;
    MakeMask(mask, 4, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(4, 2)));
    CMapWrap fine;
    MakeMask(fine, 1, {{2}});
    ASSERT_TRUE(fine.SetHorizScale(0.5f));
    struct Case
    {
        CMapWrap* HF;
        CMapWrap* Mask;
        const char* Report;
    } const cases[] = {
        {nullptr, &mask, "calc_HF_ErodeThermal error\n - NULL pointer to heightfield"},
        {pByte, &mask, "calc_HF_ErodeThermal error\n - heightfield argument isn't initialised"},
        {pHF, nullptr, "calc_HF_ErodeThermal error\n - NULL pointer to mask map"},
        {pHF, &unset, "calc_HF_ErodeThermal error\n - mask map argument isn't initialised"},
        {pHF, pHF, "calc_HF_ErodeThermal error\n - mask map argument isn't initialised"},
        // A block size of 0 would divide every position by zero.
        {pHF, &fine, "calc_HF_ErodeThermal error\r\n - mask scale must be 1 or more (it is the block size)"},
    };
    const std::vector<float> before = Pixels(*pHF);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Report);
        EXPECT_FALSE(calc_HF_ErodeThermal(Group(), c.HF, c.Mask, 2, 1.0f, 0.0f, false));
        EXPECT_TRUE(HasError(c.Report));
    }
    EXPECT_FALSE(calc_HF_ErodeThermal(Group(), nullptr, 3, 2, 1.0f, 0.0f, false));
    EXPECT_TRUE(HasError("calc_HF_ErodeThermal error\r\n - heightfield handle is NULL"));
    EXPECT_FALSE(calc_HF_ErodeThermal(Group(), &unset, 3, 2, 1.0f, 0.0f, false));
    EXPECT_TRUE(HasError("calc_HF_ErodeThermal error\r\n - heightfield not initialised"));

    ASSERT_TRUE(pHF->SetBusyFlag(true));
    EXPECT_FALSE(calc_HF_ErodeThermal(Group(), pHF, &mask, 2, 1.0f, 0.0f, false));
    EXPECT_TRUE(HasError("calc_HF_ErodeThermal error\r\n - Heightfield is busy"));
    EXPECT_TRUE(pHF->GetBusyFlag());
    ASSERT_TRUE(pHF->SetBusyFlag(false));
    EXPECT_EQ(Pixels(*pHF), before);
}

// --- Design-map pass and the byte limits ----------------------------------------------------

class ThermalPassTest : public ThermalErosionTest
{
protected:
    // A design map of 2 x 1 pixels with those erosion bytes.
    CMapWrap* DesignMap(uint8_t left, uint8_t right)
    {
        CMapWrap* pDM = FreshMap("DM", 2, 1, MAPTYPE_DM);
        DMPixel px;
        px.Erosion = left;
        EXPECT_TRUE(pDM->SetPixel(0, 0, &px));
        px.Erosion = right;
        EXPECT_TRUE(pDM->SetPixel(1, 0, &px));
        return pDM;
    }
    CMapWrap* TwoSpikes()
    {
        CMapWrap* pHF = FreshMap("HF", 64, 9, MAPTYPE_HF);
        Fill(*pHF, [](int x, int y) { return y == 4 && (x == 2 || x == 40) ? 64.0f : 0.0f; });
        return pHF;
    }
};

TEST_F(ThermalPassTest, AnAreaAtTheOffsetStillTakesPartInTheFirstLevel)
{
    CMapWrap* pHF = TwoSpikes();
    ASSERT_TRUE(calc_HF_ThermalPass(Group(), pHF, DesignMap(5, 7), 1, 5, 0, 1.0f, 0.0f));
    EXPECT_TRUE(LogContains("Applying erosion pass (thermal erosion)"));
    EXPECT_EQ(Alt(*pHF, 2, 4), 32.0f); // mask 0 (x 0.06 of the way to 2): level 0 only
    EXPECT_LT(Alt(*pHF, 40, 4), 32.0f);
    EXPECT_EQ(LevelTitles(), 2);
}

TEST_F(ThermalPassTest, LevelCountsAboveAByteAreHeldAt255)
{
    // 256 levels kept to their low byte would be none at all.
    struct Case
    {
        const char* What;
        std::function<bool(CMapWrap*)> Run;
    } const cases[] = {
        {"MaxCycles 256", [this](CMapWrap* p) { return calc_HF_ErodeThermal(Group(), p, 256, 0, 1.0f, 0.0f, true); }},
        {"MaxCycles 300", [this](CMapWrap* p) { return calc_HF_ErodeThermal(Group(), p, 300, 0, 1.0f, 0.0f, true); }},
        {"multiplier x (erosion - offset) = 256",
         [this](CMapWrap* p) { return calc_HF_ThermalPass(Group(), p, DesignMap(7, 7), 128, 5, 0, 1.0f, 0.0f); }},
        {"= 512", [this](CMapWrap* p) { return calc_HF_ThermalPass(Group(), p, DesignMap(6, 6), 512, 5, 0, 1.0f, 0.0f); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        CMapWrap* pHF = TwoSpikes();
        const size_t before = Progress.Calls().size();
        ASSERT_TRUE(c.Run(pHF));
        EXPECT_LT(Alt(*pHF, 2, 4), 32.0f);
        const std::vector<std::string> calls = Progress.Calls();
        bool of255 = false;
        for (size_t i = before; i < calls.size(); ++i)
            of255 = of255 || calls[i] == "SetTitle:Thermal erosion (level 2 of 255)";
        EXPECT_TRUE(of255);
    }
    // Negative counts are no levels.
    CMapWrap* pHF = TwoSpikes();
    ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pHF, -1, 0, 1.0f, 0.0f, false));
    EXPECT_EQ(Alt(*pHF, 2, 4), 64.0f);
}

TEST_F(ThermalPassTest, BadMapsAreRefused)
{
    CMapWrap* pHF = TwoSpikes();
    CMapWrap* pDM = DesignMap(3, 3);
    CMapWrap unset;
    // A design map wider than the height field has no block size.
    CMapWrap* pSmall = MakeMap("Small", 1, 9, MAPTYPE_HF);
    struct Case
    {
        CMapWrap* HF;
        CMapWrap* DM;
        const char* Reason;
    } const cases[] = {
        {nullptr, pDM, "heightfield handle is NULL"},
        {&unset, pDM, "heightfield not initialised"},
        {pHF, nullptr, "design map handle is NULL"},
        {pHF, pHF, "design map not initialised"},
        {pSmall, pDM, "design map is wider than the heightfield"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Reason);
        EXPECT_FALSE(calc_HF_ThermalPass(Group(), c.HF, c.DM, 1, 0, 0, 1.0f, 0.0f));
        EXPECT_TRUE(HasError(std::string("calc_HF_ThermalPass error\r\n - ") + c.Reason));
    }
    EXPECT_EQ(Alt(*pHF, 2, 4), 64.0f);
    EXPECT_FALSE(pSmall->GetBusyFlag());
}

// --- Registered names -----------------------------------------------------------------------

TEST_F(ThermalErosionTest, RegisteredNamesRunTheCalculations)
{
    CMapWrap* pHF = Spike(8.0f);
    CalcCall whole("calc.HF.ErodeThermal");
    whole.SetHandle(0, MapVar("HF"));
    whole.Set(1, int32_t{1});
    whole.Set(2, int32_t{0});
    whole.Set(3, 1.0f);
    whole.Set(4, 0.0f);
    ASSERT_TRUE(whole.Run());
    EXPECT_TRUE(whole.Rval());
    EXPECT_EQ(Alt(*pHF, 4, 3), 4.0f);

    CMapWrap* pMask = MakeMap("Mask", 0, 0, MAPTYPE_BYTE);
    MakeMask(*pMask, 16, {{1}});
    CalcCall ex("calc.HF.ErodeThermalEx");
    ex.SetHandle(0, MapVar("HF"));
    ex.SetHandle(1, MapVar("Mask"));
    ex.Set(2, int32_t{0});
    ex.Set(3, 1.0f);
    ex.Set(4, 0.0f);
    ASSERT_TRUE(ex.Run());
    EXPECT_TRUE(ex.Rval());
    EXPECT_LT(Alt(*pHF, 4, 4), 4.0f);

    DMPixel px;
    px.Erosion = 1;
    CMapWrap* pDM = MakeMap("DM", 1, 1, MAPTYPE_DM);
    ASSERT_TRUE(pDM->SetPixel(0, 0, &px));
    CalcCall pass("calc.HF.ThermalPass");
    pass.SetHandle(0, MapVar("HF"));
    pass.SetHandle(1, MapVar("DM"));
    pass.Set(2, int32_t{1});
    pass.Set(3, int32_t{0});
    pass.Set(4, int32_t{0});
    pass.Set(5, 1.0f);
    pass.Set(6, 0.0f);
    ASSERT_TRUE(pass.Run());
    EXPECT_TRUE(pass.Rval());

    // A refused calculation is no malformed call.
    pass.SetHandle(1, MapVar("HF"));
    EXPECT_TRUE(pass.Run());
    EXPECT_FALSE(pass.Rval());

    const struct
    {
        const char* Name;
        int Item;
        const char* Report;
    } words[] = {
        {"calc.HF.ErodeThermal", 0, "qelfunc_calc_HF_ErodeThermal error:\r\n - invalid hHF argument"},
        {"calc.HF.ErodeThermalEx", 1, "qelfunc_calc_HF_ErodeThermalEx error:\r\n - invalid hMapkMap argument"},
        {"calc.HF.ThermalPass", 1, "qelfunc_calc_HF_ThermalPass error:\r\n - invalid hDM argument"},
    };
    for (const auto& w : words)
    {
        SCOPED_TRACE(w.Report);
        CalcCall call(w.Name);
        if (w.Item == 1)
            call.SetHandle(0, MapVar("HF"));
        EXPECT_FALSE(call.Run());
        EXPECT_TRUE(HasError(w.Report));
    }
}
} // namespace

namespace
{
TEST_F(ThermalWorkersTest, AMosaicErodesTileByTileAsTheSameMapInRam)
{
    // One level, with tiles and blocks that walk both maps in the same
    // order (a later level reverses the tiles only): blocks as large as the
    // tiles, or tiles as wide as the map. On a rough ramp slides of up to 9
    // steps cross the tiles' borders (and a wrapping map's edge); a wrapping
    // map only three tiles across puts pixels of the far side into a tile's
    // copy; tiles of 32 rows of blocks go to the workers. A slide of 20
    // steps on a wrapping map two tiles across reaches further than the map
    // is wide: pixel by pixel.
    struct Case
    {
        int Width;
        int Height;
        int Tile;
        int Block;
        bool Wrap;
        int MaxLength;
    };
    const Case cases[] = {{96, 96, 32, 32, false, 9}, {96, 96, 32, 32, true, 9}, {32, 96, 32, 1, false, 9},
                          {32, 32, 16, 16, true, 20}};
    for (int32_t workers : {1, 8})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << workers << " workers, wrap " << c.Wrap << ", " << c.Width << " x "
                                            << c.Height);
            Workers(workers);
            CMapWrap ram, mosaic, mask;
            ASSERT_TRUE(ram.InitMap2(c.Width, c.Height, MAPTYPE_HF, 1.0f, c.Wrap, MAPALLOC_RAM, 0));
            ASSERT_TRUE(mosaic.InitMap2(c.Width, c.Height, MAPTYPE_HF, 1.0f, c.Wrap, MAPALLOC_VIRTUAL, c.Tile));
            const auto ground = [](int x, int y) {
                return 2.0f * PerlinLatticeNoise(x, y, 5) + 1.5f * static_cast<float>(x + y);
            };
            Fill(ram, ground);
            Fill(mosaic, ground);
            const std::vector<float> before = Pixels(ram);
            MakeMask(mask, c.Block,
                     std::vector<std::vector<uint8_t>>(static_cast<size_t>(c.Height / c.Block),
                                                       std::vector<uint8_t>(static_cast<size_t>(c.Width / c.Block), 1)),
                     c.Wrap);
            for (CMapWrap* pMap : {&ram, &mosaic})
            {
                Group().TileOrderFlag = false;
                ASSERT_TRUE(calc_HF_ErodeThermal(Group(), pMap, &mask, c.MaxLength, 0.8f, 0.3f, false));
            }
            EXPECT_NE(Pixels(ram), before);
            EXPECT_EQ(Pixels(mosaic), Pixels(ram));
        }
}
} // namespace
