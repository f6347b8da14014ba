// The land type of one attributes-map pixel: the score of a land type, the
// choice among the climates of the design map, the survey mask of the fine
// pixels, one climate's choice and its registered name.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ResourceLists.h"
#include "base/M4TRMath.h"
#include "calc/derived/AttrPixel.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using namespace m4tr::test;

namespace
{
class AttrPixelTest : public CalcTest
{
protected:
    // A climate of the application, referenced by the project at the next
    // index, with land types of these base scores (after the placeholder).
    CClimate* Climate(const std::string& name, const std::vector<float>& baseProbs)
    {
        CClimate* pClimate = nullptr;
        EXPECT_TRUE(AddClimate(&pClimate));
        if (!pClimate)
            return nullptr;
        pClimate->Name = name;
        for (float p : baseProbs)
        {
            CLandType* pLT = nullptr;
            EXPECT_TRUE(pClimate->AddLandType(&pLT));
            pLT->BaseProb = p;
        }
        EXPECT_TRUE(Group().AddClimate(GetClimateCount() - 1));
        return pClimate;
    }
    static CLandType* Type(CClimate* pClimate, int i)
    {
        CLandType* pLT = nullptr;
        EXPECT_TRUE(pClimate->GetLandType(i, &pLT));
        return pLT;
    }
    // A flat height field at altitude alt.
    CMapWrap* FlatHF(int nx, int ny, float alt)
    {
        CMapWrap* pHF = MakeMap("HF", nx, ny, MAPTYPE_HF);
        Fill(*pHF, alt);
        return pHF;
    }
    static void PaintClimate(CMapWrap& dm, int x1, int x2, uint8_t climate)
    {
        for (int y = 0; y < dm.GetHeight(); ++y)
            for (int x = x1; x <= x2; ++x)
            {
                DMPixel px;
                ASSERT_TRUE(dm.GetPixel(x, y, &px));
                px.Climate = climate;
                ASSERT_TRUE(dm.SetPixel(x, y, &px));
            }
    }
    static uint16_t Code(int climate, int landType) { return static_cast<uint16_t>(climate + 256 * landType); }
};

// --- Scores ---------------------------------------------------------------------------

struct ScoreCase
{
    const char* What;
    bool MinFlag;
    float Min1, Min2;
    bool MaxFlag;
    float Max1, Max2;
    float Water; // land type's water weight; base score is 1 - Water
    float Alt;
    float Level; // water level, NaN for none
    float Expected;
};

TEST_F(AttrPixelTest, LandTypeScoresFollowAltitudeRampsAndWaterProximity)
{
    const float none = std::nanf("");
    const ScoreCase cases[] = {
        {"below MinAlt1", true, 100, 200, false, 0, 0, 0, 50, none, kAM_ScoreExcluded},
        {"on the lower ramp", true, 100, 200, false, 0, 0, 0, 150, none, 0.5f},
        {"above the lower ramp", true, 100, 200, false, 0, 0, 0, 250, none, 1.0f},
        {"on the upper ramp", false, 0, 0, true, 500, 600, 0, 575, none, 0.25f},
        {"above MaxAlt2", false, 0, 0, true, 500, 600, 0, 601, none, kAM_ScoreExcluded},
        {"between the limits", true, 100, 200, true, 500, 600, 0, 300, none, 1.0f},
        {"no limits", false, 100, 200, false, 500, 600, 0, -1000, none, 1.0f},
        {"water 10 m above", false, 0, 0, false, 0, 0, 1, 100, 110, 1.0f},
        {"water 10 m below", false, 0, 0, false, 0, 0, 1, 100, 90, 0.5f},
        {"water 20 m below", false, 0, 0, false, 0, 0, 1, 100, 80, 0.25f},
        {"no water map", false, 0, 0, false, 0, 0, 1, 100, none, 0.0f},
    };
    CClimate* pClimate = Climate("Temperate", {1.0f});
    CLandType* pLT = Type(pClimate, 1);
    const float zero = 0.0f;
    for (const ScoreCase& c : cases)
        for (bool reversed : {false, true})
        {
            SCOPED_TRACE(std::string(c.What) + (reversed ? ", pairs reversed" : ""));
            pLT->BaseProb = 1.0f - c.Water;
            pLT->Water = c.Water;
            pLT->MinAltFlag = c.MinFlag;
            pLT->MaxAltFlag = c.MaxFlag;
            pLT->MinAlt1 = reversed ? c.Min2 : c.Min1;
            pLT->MinAlt2 = reversed ? c.Min1 : c.Min2;
            pLT->MaxAlt1 = reversed ? c.Max2 : c.Max1;
            pLT->MaxAlt2 = reversed ? c.Max1 : c.Max2;
            const float* pLevel = std::isnan(c.Level) ? nullptr : &c.Level;
            const float lo = calc_AM_LandTypeScore(3, 4, pLT, pClimate, &c.Alt, &zero, &zero, pLevel, nullptr);
            const float hi = calc_AM_LandTypeScoreHiRes(3, 4, 2, pLT, pClimate, &c.Alt, &zero, &zero, pLevel, nullptr);
            EXPECT_NEAR(lo, c.Expected, 1e-6f);
            EXPECT_NEAR(hi, c.Expected, 1e-6f);
            // Scoring never rewrites the land type: workers share it.
            EXPECT_EQ(pLT->MinAlt1, reversed ? c.Min2 : c.Min1);
            EXPECT_EQ(pLT->MaxAlt1, reversed ? c.Max2 : c.Max1);
        }
}

TEST_F(AttrPixelTest, WeightsAndNoiseAddToTheBaseScoreBeforeTheRamp)
{
    CClimate* pClimate = Climate("Temperate", {2.0f});
    pClimate->GlobalGrad = 2.0f;
    pClimate->GlobalCurv = 3.0f;
    pClimate->GlobalWater = 0.5f;
    pClimate->GlobalSalin = 4.0f;
    CLandType* pLT = Type(pClimate, 1);
    pLT->Grad = 1.0f;
    pLT->Curv = -1.0f;
    pLT->Water = 2.0f;
    pLT->Salin = 0.25f;
    pLT->MinAltFlag = true;
    pLT->MinAlt1 = 0.0f;
    pLT->MinAlt2 = 200.0f;
    const float alt = 100.0f, grad = 0.5f, curv = 0.25f, level = 120.0f, salin = 0.5f;
    // 2 + 1*2*0.5 - 1*3*0.25 + 2*(0.25*0.5*4 + 1)*1*0.5 = 3.75, then x 0.5.
    EXPECT_FLOAT_EQ(calc_AM_LandTypeScore(0, 0, pLT, pClimate, &alt, &grad, &curv, &level, &salin), 1.875f);

    // The lattice noise keys on x*x*y + RandKey, wrapping in 32 bits.
    pLT->Grad = pLT->Curv = pLT->Water = 0.0f;
    pLT->MinAltFlag = false;
    pLT->RandAmp = 3.0f;
    pLT->RandKey = 2147483000;
    const int x = 40000, y = 7;
    const uint32_t key = uint32_t(x) * uint32_t(x) * uint32_t(y) + uint32_t(pLT->RandKey);
    EXPECT_FLOAT_EQ(calc_AM_LandTypeScore(x, y, pLT, pClimate, &alt, &grad, &curv, nullptr, nullptr),
                    2.0f + 3.0f * PerlinLatticeNoise(x, y, static_cast<int32_t>(key)));

    // Disabled or missing: never chosen.
    pLT->Enabled = false;
    EXPECT_EQ(calc_AM_LandTypeScore(0, 0, pLT, pClimate, &alt, &grad, &curv, nullptr, nullptr), kAM_ScoreExcluded);
    EXPECT_EQ(calc_AM_LandTypeScore(0, 0, nullptr, pClimate, &alt, &grad, &curv, nullptr, nullptr), kAM_ScoreExcluded);
}

TEST_F(AttrPixelTest, OrderingTheLimitsOfTheProjectPutsEveryPairInOrder)
{
    CClimate* pClimate = Climate("Temperate", {1.0f, 1.0f});
    CLandType* pLT = Type(pClimate, 2);
    pLT->MinAlt1 = 200.0f;
    pLT->MinAlt2 = 100.0f;
    pLT->MaxAlt1 = 600.0f;
    pLT->MaxAlt2 = 500.0f;
    calc_AM_OrderAltitudeLimits(Group());
    EXPECT_EQ(pLT->MinAlt1, 100.0f);
    EXPECT_EQ(pLT->MinAlt2, 200.0f);
    EXPECT_EQ(pLT->MaxAlt1, 500.0f);
    EXPECT_EQ(pLT->MaxAlt2, 600.0f);
}

// --- Height-field pixels -----------------------------------------------------------------

TEST_F(AttrPixelTest, ThePixelTakesTheBestLandTypeAndTiesKeepTheLowerIndex)
{
    CClimate* pClimate = Climate("Temperate", {1.0f, 3.0f, 3.0f, 2.0f});
    CMapWrap* pHF = FlatHF(16, 16, 100.0f);
    CMapWrap* pDM = DesignMap(4, 4);
    uint16_t code = 0xFFFF;
    ASSERT_TRUE(calc_AM_GenPixel(Group(), 5, 6, &code, pDM, pHF, nullptr, nullptr));
    EXPECT_EQ(code, Code(0, 2));
    // Without a design map every pixel is of climate 0.
    ASSERT_TRUE(calc_AM_GenPixel(Group(), 15, 15, &code, nullptr, pHF, nullptr, nullptr));
    EXPECT_EQ(code, Code(0, 2));
    // No eligible land type: land type 0.
    for (int i = 1; i < pClimate->nLandTypes(); ++i)
        Type(pClimate, i)->Enabled = false;
    ASSERT_TRUE(calc_AM_GenPixel(Group(), 5, 6, &code, pDM, pHF, nullptr, nullptr));
    EXPECT_EQ(code, Code(0, 0));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AttrPixelTest, NearABorderTheClimateOfTheNearerCellWins)
{
    Climate("Grass", {1.0f});
    Climate("Desert", {1.0f});
    CMapWrap* pHF = FlatHF(64, 16, 100.0f);
    CMapWrap* pDM = DesignMap(8, 2); // cells of 8 x 8 pixels, climate 1 from x = 32
    PaintClimate(*pDM, 4, 7, 1);
    // Both cells are candidates on either side of the border; the blend
    // weight falls off with the distance from each cell's centre.
    uint16_t code = 0;
    ASSERT_TRUE(calc_AM_GenPixel(Group(), 27, 4, &code, pDM, pHF, nullptr, nullptr));
    EXPECT_EQ(code, Code(0, 1));
    ASSERT_TRUE(calc_AM_GenPixel(Group(), 36, 4, &code, pDM, pHF, nullptr, nullptr));
    EXPECT_EQ(code, Code(1, 1));
    ASSERT_TRUE(calc_AM_GenPixel(Group(), 60, 12, &code, pDM, pHF, nullptr, nullptr));
    EXPECT_EQ(code, Code(1, 1));
    // The fine pixels at the same places agree.
    ASSERT_TRUE(calc_AM_GenPixelEx(Group(), 4 * 36 + 1, 16, 4, 1, &code, pDM, pHF, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(code, Code(1, 1));
    ASSERT_TRUE(calc_AM_GenPixelEx(Group(), 4 * 27, 16, 4, 1, &code, pDM, pHF, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(code, Code(0, 1));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AttrPixelTest, ClimatesOutsideTheProjectAndMissingMapsAreReported)
{
    Climate("Grass", {1.0f});
    CMapWrap* pHF = FlatHF(16, 16, 100.0f);
    CMapWrap* pDM = DesignMap(4, 4);
    PaintClimate(*pDM, 0, 3, 5);
    uint16_t code = 0;
    EXPECT_FALSE(calc_AM_GenPixel(Group(), 1, 1, &code, pDM, pHF, nullptr, nullptr));
    EXPECT_TRUE(HasError("calc_AM_GenPixel error\r\n - invalid climate index\r\n - index = 5\r\n - Group CliList size = 1"));
    EXPECT_FALSE(calc_AM_GenPixel(Group(), 1, 1, &code, pDM, nullptr, nullptr, nullptr));
    EXPECT_TRUE(HasError("calc_AM_GenPixel error:\r\n - invalid handle to heightfield"));
    EXPECT_FALSE(calc_AM_GenPixelEx(Group(), 1, 1, 2, 1, &code, pDM, pHF, nullptr, nullptr, nullptr, true));
    EXPECT_TRUE(HasError("calc_AM_GenPixelEx error:\r\n - QuickSearch must be false when pAM is NULL"));
}

// --- Fine pixels -------------------------------------------------------------------------

// One source walking every fine pixel row by row keeps what it worked out
// for a design-map cell and an attributes code; the codes must be those of a
// fresh source per pixel, across a climate border (blend noise), over a
// survey of varied codes, with and without the quick search, and at a
// second ratio bound to the same source.
TEST_F(AttrPixelTest, ABoundSourceGivesTheCodesOfAFreshOnePerFinePixel)
{
    Climate("Grass", {1.0f, 0.6f, 0.3f});
    Climate("Desert", {0.5f, 1.0f});
    CMapWrap* pHF = FlatHF(32, 16, 100.0f);
    m4tr::test::Fill(*pHF, [](int x, int y) { return 20.0f * x + 7.0f * (y % 5); });
    CMapWrap* pDM = DesignMap(4, 2); // cells of 8 x 8 pixels
    PaintClimate(*pDM, 2, 3, 1);
    CMapWrap mask;
    ASSERT_TRUE(mask.InitMap(32, 16, MAPTYPE_AM));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
        {
            // Blocks of 8 x 8 codes: the survey around a code allows other
            // land types from one block row or column to the next.
            const uint16_t code = x < 16 ? Code(0, y < 8 ? 2 : 1) : Code(1, (x / 8 + y / 8) % 2 + 1);
            ASSERT_TRUE(mask.SetPixel(x, y, &code));
        }
    for (const bool quick : {true, false})
        for (const int c : {4, 3})
        {
            SCOPED_TRACE(testing::Message() << "quick " << quick << ", ratio " << c);
            CAMPixelSource bound;
            ASSERT_TRUE(bound.Bind(Group(), pDM, pHF, nullptr, nullptr, &mask, "bound: "));
            int kinds = 0;
            uint16_t last = 0xFFFF;
            for (int y = 0; y < 16 * c; y += 3)
                for (int x = 0; x < 32 * c; ++x)
                {
                    uint16_t once = 0;
                    uint16_t fresh = 1;
                    ASSERT_TRUE(bound.GenPixelEx(x, y, c, 1, &once, quick));
                    ASSERT_TRUE(calc_AM_GenPixelEx(Group(), x, y, c, 1, &fresh, pDM, pHF, nullptr, nullptr, &mask, quick));
                    ASSERT_EQ(once, fresh) << x << ", " << y;
                    kinds += once != last;
                    last = once;
                }
            EXPECT_GT(kinds, 20) << "the fixture changes land type and climate along the rows";
        }
    EXPECT_TRUE(Errors().empty());
}

// Land types that split slope and bend into steps of a quarter: the code
// of a fine pixel says its slope and bend to that step. Over rough ground,
// wrapping and not, a height field in RAM (whose cells' corners the rows
// keep for the fine pixels inside) gives every fine pixel the code that the
// same field as a mosaic gives, whose heights, slopes and bends come from
// the map's own functions.
TEST_F(AttrPixelTest, FinePixelsReadHeightsSlopesAndBendsAsTheMapsFunctionsDo)
{
    constexpr int kSteps = 12;
    std::vector<float> base;
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j)
            base.push_back(-0.125f * static_cast<float>(i * i + j * j));
    CClimate* pClimate = Climate("Steps", base);
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j)
        {
            CLandType* pLT = Type(pClimate, 1 + i * kSteps + j);
            pLT->Grad = static_cast<float>(i);
            pLT->Curv = static_cast<float>(j);
        }
    constexpr int kW = 23;
    constexpr int kH = 19;
    constexpr int kC = 3;
    const auto height = [](int x, int y) { return 1.5f * PerlinLatticeNoise(x, y, 3) + 0.1f * static_cast<float>(x); };
    for (const bool wrap : {false, true})
    {
        SCOPED_TRACE(wrap ? "wrapping" : "not wrapping");
        CMapWrap* pHF = MakeMap("HF", 0, 0, MAPTYPE_HF);
        ASSERT_NE(pHF, nullptr);
        pHF->FreeMap(true);
        ASSERT_TRUE(pHF->InitMap(kW, kH, MAPTYPE_HF, 1.0f, wrap));
        m4tr::test::Fill(*pHF, height);
        CMapWrap mosaic;
        ASSERT_TRUE(mosaic.InitMap2(kW, kH, MAPTYPE_HF, 1.0f, wrap, MAPALLOC_VIRTUAL, 8));
        m4tr::test::Fill(mosaic, height);
        CAMPixelSource rows;
        ASSERT_TRUE(rows.Bind(Group(), nullptr, pHF, nullptr, nullptr, nullptr, "rows: "));
        std::vector<uint16_t> row(kW * kC);
        std::set<uint16_t> kinds;
        for (int y = 0; y < kH * kC; ++y)
        {
            ASSERT_TRUE(rows.GenRowEx(y, 0, kW * kC - 1, kC, 1, row.data(), false));
            for (int x = 0; x < kW * kC; ++x)
            {
                uint16_t viaMap = 0;
                ASSERT_TRUE(calc_AM_GenPixelEx(Group(), x, y, kC, 1, &viaMap, nullptr, &mosaic, nullptr, nullptr,
                                               nullptr, false));
                ASSERT_EQ(row[static_cast<size_t>(x)], viaMap) << x << ", " << y;
                kinds.insert(viaMap);
            }
        }
        EXPECT_GT(kinds.size(), 40u) << "the steps split the ground's slopes and bends finely";
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AttrPixelTest, QuickSearchNeverPicksALandTypeAbsentFromTheSurveyNeighbourhood)
{
    CClimate* pClimate = Climate("Temperate", {1.0f, 2.0f, 100.0f});
    CMapWrap* pHF = FlatHF(16, 16, 100.0f);
    CMapWrap* pDM = DesignMap(4, 4);
    // The survey holds land types 1 and 2 but not 3, the best-scoring one,
    // except far away in the corner (outside every 4 x 4 neighbourhood used).
    CMapWrap mask;
    ASSERT_TRUE(mask.InitMap(16, 16, MAPTYPE_AM));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const uint16_t code = (x >= 14 && y >= 14) ? Code(0, 3) : Code(0, (x + y) % 2 + 1);
            ASSERT_TRUE(mask.SetPixel(x, y, &code));
        }
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
        {
            uint16_t code = 0;
            ASSERT_TRUE(calc_AM_GenPixelEx(Group(), x, y, 2, 1, &code, pDM, pHF, nullptr, nullptr, &mask, true));
            ASSERT_EQ(code, Code(0, 2)) << x << ", " << y;
        }
    uint16_t code = 0;
    ASSERT_TRUE(calc_AM_GenPixelEx(Group(), 31, 31, 2, 1, &code, pDM, pHF, nullptr, nullptr, &mask, true));
    EXPECT_EQ(code, Code(0, 3));
    ASSERT_TRUE(calc_AM_GenPixelEx(Group(), 5, 5, 2, 1, &code, pDM, pHF, nullptr, nullptr, &mask, false));
    EXPECT_EQ(code, Code(0, 3));

    // A mask code naming no land type stops the pixel.
    const uint16_t bad = Code(0, 9);
    ASSERT_TRUE(mask.SetPixel(2, 2, &bad));
    EXPECT_FALSE(calc_AM_GenPixelEx(Group(), 5, 5, 2, 1, &code, pDM, pHF, nullptr, nullptr, &mask, true));
    EXPECT_TRUE(HasError("calc_AM_GenPixelEx error:\r\n - invalid AMpxl"));
    (void)pClimate;
}

TEST_F(AttrPixelTest, OneClimatesChoiceRunsByNameWithItsArgumentChecks)
{
    CClimate* pClimate = Climate("Temperate", {1.0f, 2.0f});
    Type(pClimate, 2)->MaxAltFlag = true;
    Type(pClimate, 2)->MaxAlt1 = Type(pClimate, 2)->MaxAlt2 = 50.0f;
    CMapWrap* pHF = MakeMap("HF", 8, 8, MAPTYPE_HF);
    Fill(*pHF, [](int x, int) { return x < 4 ? 0.0f : 100.0f; });
    CVar climateVar;
    ASSERT_TRUE(climateVar.Create(VarID_climate, "c", pClimate));

    const auto call = [&](int i, int j, int c, CVar* pCli, int id, CVar* pHFVar) {
        CalcCall call("calc.AM.GenPixel2");
        call.Set(0, int32_t(i));
        call.Set(1, int32_t(j));
        call.Set(2, int32_t(c));
        call.SetHandle(3, pCli);
        call.Set(4, int32_t(id));
        call.SetHandle(5, pHFVar);
        EXPECT_TRUE(call.RvalVar.ReInit(VarID_ushort));
        const bool ok = call.Run();
        uint16_t code = 0xFFFF;
        if (ok)
        {
            EXPECT_TRUE(call.RvalVar.GetValue(&code));
        }
        return std::make_pair(ok, code);
    };
    CVar* pHFVar = MapVar("HF");
    EXPECT_EQ(call(2, 2, 2, &climateVar, 0, pHFVar), std::make_pair(true, Code(0, 2)));  // altitude 0
    EXPECT_EQ(call(14, 2, 2, &climateVar, 0, pHFVar), std::make_pair(true, Code(0, 1))); // altitude 100
    // Land type 1 disabled too: no land type, still a success.
    Type(pClimate, 1)->Enabled = false;
    EXPECT_EQ(call(14, 2, 2, &climateVar, 0, pHFVar), std::make_pair(true, uint16_t(0)));

    const struct
    {
        int c, id;
        bool hf, cli;
        const char* reason;
    } bad[] = {{2, 0, false, true, "invalid heightmap handle"},
               {2, 0, true, false, "invalid climate handle"},
               {2, 1, true, true, "invalid climate ID"},
               {0, 0, true, true, "invalid AM_in_HF value"}};
    for (const auto& b : bad)
    {
        EXPECT_FALSE(call(1, 1, b.c, b.cli ? &climateVar : nullptr, b.id, b.hf ? pHFVar : nullptr).first) << b.reason;
        EXPECT_TRUE(HasError(std::string("qelfunc_calc_AM_GetPixel2 error:\r\n - ") + b.reason));
    }
    CalcCall noArgs("calc.AM.GenPixel2");
    EXPECT_FALSE(Calc_FindRow("calc.AM.GenPixel2")->Fn(&noArgs.RvalVar, nullptr));
    EXPECT_TRUE(HasError("qelfunc_calc_AM_GetPixel2 error:\r\n - cannot get arguments"));
}
} // namespace
