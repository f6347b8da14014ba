// The shadow map: the sun direction and its snapping, the sweep order of the
// blocks, the rays over a raised pixel (with and without water), a map too
// small to cast, and a cast that fails on the height field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/derived/Shadow.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;

namespace
{
constexpr const char* kAxialOff = "calc_SH_GenMap event:\r\n - Disabling shadow multi-casting for axial lighting";

TEST(ShadowDirection, TheAzimuthIsBroughtIntoRangeAndSnappedToTheAxes)
{
    const struct
    {
        double azim;
        double snapped;
        bool axialX, axialY;
    } cases[] = {
        {360.5, 0.0, false, true}, {-0.5, 0.0, false, true}, {89.5, 90.0, true, false}, {-90.0, 270.0, true, false},
        {180.9, 180.0, false, true}, {1.0, 1.0, false, false}, {725.0, 5.0, false, false}, {268.9, 268.9, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.azim);
        const ShadowDirection d = calc_SH_Direction(c.azim, 30.0, 4, 10.0);
        EXPECT_NEAR(d.AzimDeg, c.snapped, 1e-9);
        EXPECT_EQ(d.IsAxialX, c.axialX);
        EXPECT_EQ(d.IsAxialY, c.axialY);
        EXPECT_EQ(d.MultiCastMax, c.axialX || c.axialY ? 1 : 4);
        EXPECT_EQ(d.ShadowCountLimit, 4);
    }
    // 360.5: rays along -y only, one per caster pixel.
    const ShadowDirection north = calc_SH_Direction(360.5, 30.0, 6, 10.0);
    EXPECT_EQ(north.sy, -1);
    EXPECT_LT(north.v[1], 0.0);
    EXPECT_STREQ(north.MultiCastOff, kAxialOff);
    EXPECT_EQ(north.ShadowCountLimit, 4);
}

TEST(ShadowDirection, FortyFiveDegreesStepsOnePixelDiagonallyAndDropsRootTwo)
{
    const ShadowDirection d = calc_SH_Direction(45.0, 45.0, 6, 10.0);
    EXPECT_NEAR(d.v[0], -1.0, 1e-5);
    EXPECT_NEAR(d.v[1], -1.0, 1e-5);
    EXPECT_NEAR(d.v[2], -1.41421, 1e-4);
    EXPECT_EQ(d.sx, -1);
    EXPECT_EQ(d.sy, -1);
    EXPECT_EQ(d.MultiCastMax, 6);
    EXPECT_EQ(d.ShadowCountLimit, 6);
    EXPECT_EQ(d.MultiCastOff, nullptr);
    // Under water the ray is steeper.
    EXPECT_LT(d.refv[2], d.v[2]);
    EXPECT_NEAR(std::max(std::fabs(d.refv[0]), std::fabs(d.refv[1])), 1.0, 1e-9);
}

TEST(ShadowSweep, EveryBlockComesOnceInTheOrderOfTheSigns)
{
    const struct
    {
        int nx, ny, tile;
    } cases[] = {{130, 70, 65}, {1000, 600, 512}, {200, 200, 30}, {64, 64, 512}};
    for (const auto& c : cases)
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
            {
                SCOPED_TRACE(std::to_string(c.nx) + "x" + std::to_string(c.ny) + " tile " + std::to_string(c.tile) +
                             " signs " + std::to_string(sx) + "," + std::to_string(sy));
                const std::vector<ShadowBlock> order = calc_SH_BlockOrder(c.nx, c.ny, c.tile, sx, sy);
                const int nbx = (c.nx + 63) / 64;
                const int nby = (c.ny + 63) / 64;
                std::set<std::pair<int, int>> seen;
                for (const ShadowBlock& b : order)
                {
                    ASSERT_TRUE(b.bx >= 0 && b.bx < nbx && b.by >= 0 && b.by < nby) << b.bx << ", " << b.by;
                    EXPECT_TRUE(seen.insert({b.bx, b.by}).second) << b.bx << ", " << b.by;
                }
                EXPECT_EQ(seen.size(), static_cast<size_t>(nbx * nby));
                // The corner the sun's rays leave from comes first.
                EXPECT_EQ(order.front().bx, sx > 0 ? 0 : nbx - 1);
                EXPECT_EQ(order.front().by, sy > 0 ? 0 : nby - 1);
            }
}

class ShadowTest : public CalcWorkersTest
{
protected:
    void SetUp() override
    {
        CalcWorkersTest::SetUp();
        Sun(90.0f, 45.0f);
        Water(false);
    }

    void TearDown() override
    {
        const int index = SettingsTree().FindItemA("Presets");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
        CalcWorkersTest::TearDown();
    }

    void Sun(float azim, float elev)
    {
        ASSERT_TRUE(Group().Settings().Set("LM.Azim", VarID_float, &azim));
        ASSERT_TRUE(Group().Settings().Set("LM.Elev", VarID_float, &elev));
    }
    void Water(bool on) { ASSERT_TRUE(Group().Settings().Set("LM.UseWM", VarID_bool, &on)); }

    // The project map of that name, freed first and made again.
    CMapWrap* Fresh(const char* name, int nx, int ny, int type)
    {
        CMapWrap* pMap = nullptr;
        if (GetMap(name, &pMap) && pMap)
        {
            pMap->SetBusyFlag(false);
            pMap->FreeMap(true);
        }
        return MakeMap(name, nx, ny, type);
    }

    // Flat ground at 0 of nx x ny, the light and shadow maps of that size (or
    // of the light map's size when given), the shadow map busy as the light
    // map hands it over.
    CMapWrap* Ground(int nx, int ny, int lmx = 0, int lmy = 0)
    {
        CMapWrap* pHF = Fresh("HF", nx, ny, MAPTYPE_HF);
        Fill(*pHF, 0.0f);
        Fresh("LM", lmx ? lmx : nx, lmy ? lmy : ny, MAPTYPE_RGB);
        CMapWrap* pSH = Fresh("SH", lmx ? lmx : nx, lmy ? lmy : ny, MAPTYPE_BYTE);
        EXPECT_TRUE(pSH->SetBusyFlag(true));
        Fresh("WM", 0, 0, MAPTYPE_WM);
        return pHF;
    }

    // The shadowed pixels.
    static std::set<std::pair<int, int>> Shadowed(CMapWrap& sh)
    {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < sh.GetHeight(); ++y)
            for (int x = 0; x < sh.GetWidth(); ++x)
            {
                uint8_t c = 0;
                EXPECT_TRUE(sh.GetPixel(x, y, &c));
                if (c != 0)
                {
                    EXPECT_EQ(c, 1) << x << ", " << y;
                    out.insert({x, y});
                }
            }
        return out;
    }

    CMapWrap& SH()
    {
        CMapWrap* pSH = nullptr;
        EXPECT_TRUE(GetMap("SH", &pSH));
        return *pSH;
    }
};

TEST_F(ShadowTest, ARaisedPixelShadowsExactlyThePixelsItsRayPassesAbove)
{
    CMapWrap* pHF = Ground(12, 5);
    const float raised = 3.5f;
    ASSERT_TRUE(pHF->SetPixel(6, 2, &raised));
    ASSERT_TRUE(calc_SH_GenMap(Group()));
    const std::set<std::pair<int, int>> expected = {{5, 2}, {4, 2}, {3, 2}};
    EXPECT_EQ(Shadowed(SH()), expected);
    EXPECT_FALSE(SH().GetBusyFlag());
    EXPECT_TRUE(SH().GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(SH().GetMapFlag(MAPFLAG_INVALID));
    EXPECT_TRUE(LogContains(kAxialOff));
    float seconds = -1.0f;
    EXPECT_TRUE(Group().Settings().Get("CalcTimers.LM.CastShadows", VarID_float, &seconds));
    // The presets were written on the first run.
    int32_t multi = 0;
    EXPECT_TRUE(GetAppValue("Presets.Calcs.LM.CastShadows.MultiCastMax", VarID_int, &multi));
    EXPECT_EQ(multi, 4);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ShadowTest, ARayThatDivesIntoWaterBendsDownAndEndsSooner)
{
    const auto cast = [&](bool water) {
        CMapWrap* pHF = Ground(16, 3);
        const float raised = 10.5f;
        EXPECT_TRUE(pHF->SetPixel(13, 1, &raised));
        if (water)
        {
            CMapWrap* pWM = Fresh("WM", 16, 3, MAPTYPE_WM);
            WMPixel lake;
            lake.Type = WATER_LAKE;
            lake.Level = 5.0f;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 16; ++x)
                    EXPECT_TRUE(pWM->SetPixel(x, y, &lake));
        }
        Water(water);
        EXPECT_TRUE(calc_SH_GenMap(Group()));
        return Shadowed(SH());
    };
    std::set<std::pair<int, int>> dry;
    for (int x = 3; x <= 12; ++x)
        dry.insert({x, 1});
    EXPECT_EQ(cast(false), dry);
    // Refracted after passing below the level above pixel 7, it drops 1.59
    // a step from 4.5 and ends under ground after pixel 5.
    std::set<std::pair<int, int>> wet;
    for (int x = 5; x <= 12; ++x)
        wet.insert({x, 1});
    EXPECT_EQ(cast(true), wet);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ShadowTest, AOnePixelMapTakesNoStep)
{
    Ground(1, 1);
    ASSERT_TRUE(calc_SH_GenMap(Group()));
    EXPECT_TRUE(Shadowed(SH()).empty());
    EXPECT_TRUE(SH().GetMapFlag(MAPFLAG_READY));

    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetMap("HF", &pHF));
    HeightSampler hf(*pHF);
    ShadowCounts counts(SH());
    ShadowCast one;
    one.HF = &hf;
    one.SH = &counts;
    one.kLimit = 1;
    const double down[3] = {-1.0, 0.0, -1.0};
    EXPECT_EQ(calc_SH_CastRay(one, 0, 0, 100.0, down, down), 0);
}

TEST_F(ShadowTest, AFailedHeightFieldReadEndsTheCastWithTheShadowMapFree)
{
    // A light map larger than its height field at one pixel per pixel.
    Ground(4, 4, 8, 8);
    EXPECT_FALSE(calc_SH_GenMap(Group()));
    EXPECT_TRUE(HasError("calc_SH_GenMap error\r\n - cannot retrieve heightfield pixel"));
    EXPECT_FALSE(SH().GetBusyFlag());
    EXPECT_FALSE(SH().GetMapFlag(MAPFLAG_READY));
}

TEST_F(ShadowTest, AShadowMapOfAnotherSizeOrTypeIsRefusedBeforeAnyRay)
{
    Ground(8, 8);
    Fresh("SH", 8, 7, MAPTYPE_BYTE);
    EXPECT_FALSE(calc_SH_GenMap(Group()));
    EXPECT_TRUE(HasError("calc_SH_GenMap error:\r\n - shadow map is incorrect size"));
    Fresh("SH", 8, 8, MAPTYPE_WORD);
    EXPECT_FALSE(calc_SH_GenMap(Group()));
    EXPECT_TRUE(HasError("calc_SH_GenMap error:\r\n - shadow map is incorrect type"));
    EXPECT_FALSE(SH().GetBusyFlag());
}
TEST_F(ShadowTest, MosaicsCastTheSameShadowsAsMapsInRam)
{
    // Rough ground under an oblique sun, half of it under a lake, with
    // several rays per caster: the height field, water and shadow maps as
    // mosaics of small tiles read and count exactly as in RAM. The light
    // map stays in RAM, so that the blocks come in the same order.
    const auto cast = [&](bool mosaic) {
        constexpr int kSide = 80;
        Ground(kSide, kSide);
        CMapWrap* pHF = nullptr;
        CMapWrap* pWM = nullptr;
        EXPECT_TRUE(GetMap("HF", &pHF));
        pWM = Fresh("WM", kSide, kSide, MAPTYPE_WM);
        if (mosaic)
        {
            SH().SetBusyFlag(false);
            for (CMapWrap* pMap : {pHF, pWM, &SH()})
            {
                const int type = pMap->GetMapType();
                pMap->FreeMap(true);
                EXPECT_TRUE(pMap->InitMap2(kSide, kSide, type, 1.0f, false, MAPALLOC_VIRTUAL, 32));
            }
            EXPECT_TRUE(SH().SetBusyFlag(true));
        }
        Fill(*pHF, [](int x, int y) { return 6.0f * PerlinLatticeNoise(x, y, 11) + 0.05f * static_cast<float>(x); });
        WMPixel lake;
        lake.Type = WATER_LAKE;
        lake.Level = 1.0f;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide / 2; ++x)
                EXPECT_TRUE(pWM->SetPixel(x, y, &lake));
        Sun(120.0f, 20.0f);
        Water(true);
        mySRand(7);
        EXPECT_TRUE(calc_SH_GenMap(Group()));
        std::vector<uint8_t> counts;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                uint8_t c = 0;
                EXPECT_TRUE(SH().GetPixel(x, y, &c));
                counts.push_back(c);
            }
        EXPECT_EQ(SH().IsMosaic(), mosaic);
        return counts;
    };
    const std::vector<uint8_t> ram = cast(false);
    EXPECT_GT(std::count_if(ram.begin(), ram.end(), [](uint8_t c) { return c > 1; }), 0);
    EXPECT_EQ(cast(true), ram);
    EXPECT_TRUE(Errors().empty());
}
TEST_F(ShadowTest, AnAxialSunCastsItsLinesOnTheWorkersAsOneThreadDoes)
{
    // Rough ground, half under a lake, several lines of blocks across each
    // axial sun, every map a mosaic whose tiles the lines cross: the lines
    // swept on eight workers count exactly what one thread sweeping the
    // blocks in order counts.
    Workers(8);
    constexpr int kW = 230;
    constexpr int kH = 170;
    const auto cast = [&](bool oneThread) {
        Ground(kW, kH);
        CMapWrap* pHF = nullptr;
        EXPECT_TRUE(GetMap("HF", &pHF));
        CMapWrap* pWM = Fresh("WM", kW, kH, MAPTYPE_WM);
        SH().SetBusyFlag(false);
        for (CMapWrap* pMap : {pHF, pWM, &SH()})
        {
            const int type = pMap->GetMapType();
            pMap->FreeMap(true);
            EXPECT_TRUE(pMap->InitMap2(kW, kH, type, 1.0f, false, MAPALLOC_VIRTUAL, 48));
        }
        EXPECT_TRUE(SH().SetBusyFlag(true));
        Fill(*pHF, [](int x, int y) {
            return 8.0f * PerlinLatticeNoise(x / 3, y / 3, 5) + 0.03f * static_cast<float>(x - y);
        });
        WMPixel lake;
        lake.Type = WATER_LAKE;
        lake.Level = 0.5f;
        for (int y = kH / 3; y < kH; ++y)
            for (int x = 0; x < kW / 2; ++x)
                EXPECT_TRUE(pWM->SetPixel(x, y, &lake));
        EXPECT_TRUE(calc_SH_GenMap(Group(), oneThread));
        std::vector<uint8_t> counts;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                uint8_t c = 0;
                EXPECT_TRUE(SH().GetPixel(x, y, &c));
                counts.push_back(c);
            }
        return counts;
    };
    Water(true);
    for (const float azim : {0.0f, 90.0f, 180.0f, 270.0f})
    {
        SCOPED_TRACE(azim);
        Sun(azim, 15.0f);
        const std::vector<uint8_t> one = cast(true);
        EXPECT_GT(std::count_if(one.begin(), one.end(), [](uint8_t c) { return c > 1; }), 0);
        EXPECT_LT(std::count(one.begin(), one.end(), uint8_t{0}), static_cast<std::ptrdiff_t>(one.size()) * 9 / 10);
        EXPECT_EQ(cast(false), one);
    }
    EXPECT_TRUE(Errors().empty());
}
} // namespace
