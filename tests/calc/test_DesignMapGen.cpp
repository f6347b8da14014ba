// The design map made from the height field (whole and sub-sampled), the
// copy of altitudes into it, and the auxiliary layers derived from them:
// roughness and slopes on small hand-computed maps, the bump, cliffs,
// erosion, sea seeds, lakes, the climate, the refusals and the built-ins.
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "base/M4TRMath.h"
#include "calc/steps/CalcBuiltins.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/MapAreas.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/calllist/COrvelBlock.h"
#include "project/model/DesignLayers.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"

using namespace m4tr::test;

namespace
{
// The operations under test find the maps "DM" and "HF" and their settings in the group by name,
// so the helpers build and change those rather than maps of their own. A test makes its maps, sets
// the strengths with AuxSettings where the operation reads them, runs the operation and reads
// pixels back through Px or Field.
class DesignMapGenTest : public ProjectFilesTest
{
protected:
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        ASSERT_TRUE(Group().InitGroup());
        // The layer passes draw random numbers. A fixed seed gives each test the same sequence, so
        // a failure can be repeated.
        mySRand(7);
    }

    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        // A failed lookup is only recorded here, because ASSERT cannot be used in a function that
        // returns a value. The caller then gets the pointer as GetMap left it.
        EXPECT_TRUE(GetMap(name, &pMap) && pMap) << name;
        return pMap;
    }
    // A fresh map of the project in RAM.
    CMapWrap* NewMap(const char* name, int nx, int ny, int type)
    {
        CMapWrap* pMap = Map(name);
        // Tests make the same map several times in different sizes, so the one in place is freed
        // before the new one is set up.
        EXPECT_TRUE(pMap && pMap->FreeMap(true)) << name;
        return MakeMap(name, nx, ny, type);
    }

    // The design map "DM" with altitudes from rows of values, top row first.
    CMapWrap* DesignMap(const std::vector<std::vector<int>>& rows, bool wrap = false, float scale = 1.0f)
    {
        // The first row sets the width. There must be at least one row and none may be shorter
        // than the first, since the loops below index without a check.
        const int nx = static_cast<int>(rows[0].size());
        const int ny = static_cast<int>(rows.size());
        CMapWrap* pDM = NewMap("DM", nx, ny, MAPTYPE_DM);
        EXPECT_NE(pDM, nullptr);
        if (!pDM)
            return nullptr;
        pDM->SetWrapFlag(wrap);
        EXPECT_TRUE(pDM->SetHorizScale(scale));
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                // A fresh pixel for each position leaves all fields but Alt at their initial
                // values. The bump test counts on zero roughness there. Altitudes must fit into 16
                // bits.
                DMPixel px;
                px.Alt = static_cast<int16_t>(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]);
                EXPECT_TRUE(pDM->SetPixel(x, y, &px));
            }
        return pDM;
    }
    CMapWrap* FlatDesignMap(int nx, int ny, int alt)
    {
        // The outer vector holds the ny rows, the inner one the nx values of a row. The map comes
        // without wrapping and with scale 1; tests that need wrapping set the flag afterwards.
        return DesignMap(std::vector<std::vector<int>>(static_cast<size_t>(ny), std::vector<int>(static_cast<size_t>(nx), alt)));
    }

    static DMPixel Px(CMapWrap& dm, int x, int y)
    {
        // The pixel is handed out as a copy. Changing it does nothing to the map; Edit is the way
        // to write one back.
        DMPixel px;
        EXPECT_TRUE(dm.GetPixel(x, y, &px)) << x << ", " << y;
        return px;
    }
    static void Edit(CMapWrap& dm, int x, int y, const std::function<void(DMPixel&)>& edit)
    {
        // The pixel is read first and written back whole, so the fields the callback does not
        // touch keep their values. A failing ASSERT leaves only this helper, not the test that
        // called it.
        DMPixel px = Px(dm, x, y);
        edit(px);
        ASSERT_TRUE(dm.SetPixel(x, y, &px));
    }
    // Every pixel's value of one field, row by row.
    static std::vector<int> Field(CMapWrap& dm, uint8_t DMPixel::*field)
    {
        // Values are widened to int so that a failure prints numbers and not characters. The
        // member pointer takes byte fields only; the 16-bit Alt has to be read through Px. Pixel
        // (x, y) ends up at index y x width + x.
        std::vector<int> values;
        for (int y = 0; y < dm.GetHeight(); ++y)
            for (int x = 0; x < dm.GetWidth(); ++x)
                values.push_back(Px(dm, x, y).*field);
        return values;
    }

    void SetInt(const char* key, int32_t value) { ASSERT_TRUE(Group().Settings().Set(key, VarID_int, &value)); }
    int32_t GetInt(const char* key)
    {
        // None of the expected settings is negative, so a value that was never read cannot pass
        // for a right one.
        int32_t value = -1;
        EXPECT_TRUE(Group().Settings().Get(key, VarID_int, &value)) << key;
        return value;
    }
    // The strengths of the auxiliary layers and the first climate.
    void AuxSettings(int peak = 50, int frac = 50, int cliffs = 50, int erosion = 10, int lakes = 30)
    {
        SetInt("DM.PeakRough", peak);
        SetInt("DM.FracRough", frac);
        SetInt("DM.Cliffs", cliffs);
        SetInt("DM.Erosion", erosion);
        SetInt("DM.Lakes", lakes);
        // The type matters as much as the value: a byte is taken as an application climate index,
        // while an int gives index 0 whatever it holds.
        const uint8_t climate = 0;
        ASSERT_TRUE(Group().Settings().Set("DM.Climate", VarID_byte, &climate));
    }

    // A height field "HF" of nx x ny, every pixel value.
    CMapWrap* HeightField(int nx, int ny, float value, float scale = 1.0f)
    {
        CMapWrap* pHF = NewMap("HF", nx, ny, MAPTYPE_HF);
        EXPECT_NE(pHF, nullptr);
        if (!pHF)
            return nullptr;
        EXPECT_TRUE(pHF->SetHorizScale(scale));
        m4tr::test::Fill(*pHF, value);
        return pHF;
    }
};

// --- Roughness, slope and the bump ------------------------------------------------------

// 0  3 20
// 4 10 16
// 7 30  1
const std::vector<std::vector<int>> kGrid = {{0, 3, 20}, {4, 10, 16}, {7, 30, 1}};

// The mean is cut to an integer before the scale divides it. At the centre the differences add up
// to 39, 39 / 4 gives 9, and 9 / 2.0 gives 4.5; dividing in floating point throughout would give
// 4.875. Neighbours beyond an edge are left out of both the sum and the count, unless the map
// wraps.
TEST_F(DesignMapGenTest, RoughnessIsTheIntegerMeanNeighbourDifferenceOverTheScale)
{
    struct Case
    {
        bool Wrap;
        int X, Y;
        float Expected;
    } const cases[] = {
        {false, 1, 1, 4.5f}, // (6 + 6 + 7 + 20) / 4 = 9, over 2
        {false, 0, 0, 1.5f}, // right and below only: (3 + 4) / 2 = 3
        {true, 0, 0, 4.0f},  // 20 + 3 + 7 + 4 = 34, / 4 = 8
        {false, 2, 2, 11.0f} // (29 + 15) / 2 = 22
    };
    for (const Case& c : cases)
    {
        // The map is rebuilt for each case because the wrap flag differs. Its scale of 2 is the
        // divisor in the expected values.
        CMapWrap* pDM = DesignMap(kGrid, c.Wrap, 2.0f);
        float r = -1.0f;
        EXPECT_TRUE(DM_GetPixelRoughnessXY(pDM, c.X, c.Y, r)) << c.X << ", " << c.Y;
        EXPECT_FLOAT_EQ(r, c.Expected) << c.X << ", " << c.Y << (c.Wrap ? " wrapping" : "");
        // The access by index must agree with the one by coordinates, so the same pixel is asked
        // for again through XYToIndex.
        float byIndex = -1.0f;
        EXPECT_TRUE(DM_GetPixelRoughness(pDM, pDM->XYToIndex(c.X, c.Y), byIndex));
        EXPECT_FLOAT_EQ(byIndex, c.Expected);
    }

    // One pixel has no neighbours unless it wraps onto itself.
    CMapWrap* pOne = DesignMap({{5}});
    // Starting at -1 shows that the call writes 0 even when it returns false.
    float r = -1.0f;
    EXPECT_FALSE(DM_GetPixelRoughnessXY(pOne, 0, 0, r));
    EXPECT_EQ(r, 0.0f);
    // With wrapping the pixel is its own neighbour on every side. The differences are all 0, and
    // this time the 0 is a valid result.
    pOne->SetWrapFlag(true);
    EXPECT_TRUE(DM_GetPixelRoughnessXY(pOne, 0, 0, r));
    EXPECT_EQ(r, 0.0f);
    // The only pixel has index 0, so index 1 lies outside the map and is refused.
    EXPECT_FALSE(DM_GetPixelRoughness(pOne, 1, r));
}

// Unlike the roughness, the slope keeps its sign, and each axis is treated by itself. Pixel (2, 1)
// lies on the right edge but between two rows, so its dx is one-sided, 16 - 10 = 6, and its dy is
// central, (1 - 20) / 2 = -9.
TEST_F(DesignMapGenTest, SlopeIsCentralWhereBothNeighboursExistAndOneSidedAtTheEdges)
{
    CMapWrap* pDM = DesignMap(kGrid);
    struct Case
    {
        int X, Y, Dx, Dy;
    } const cases[] = {
        {1, 1, 6, 13},    // (16 - 4) / 2, (30 - 3) / 2
        {0, 0, 3, 4},     // right - self, below - self
        {2, 2, -29, -15}, // self - left, self - above
        {2, 1, 6, -9},    // -19 / 2 rounds toward zero
    };
    for (const Case& c : cases)
    {
        // No case expects 99, so an output the function fails to set is noticed.
        int dx = 99, dy = 99;
        EXPECT_TRUE(DM_GetAltSlope(pDM, c.X, c.Y, dx, dy));
        EXPECT_EQ(dx, c.Dx) << c.X << ", " << c.Y;
        EXPECT_EQ(dy, c.Dy) << c.X << ", " << c.Y;
    }
    int dx = 99, dy = 99;
    // Column 3 is the first one outside the map, which is three pixels wide.
    EXPECT_FALSE(DM_GetAltSlope(pDM, 3, 0, dx, dy));
    CMapWrap* pOne = DesignMap({{5}});
    // A pixel without neighbours has slope 0 in both directions and the call succeeds, whereas the
    // roughness of the same map is refused.
    EXPECT_TRUE(DM_GetAltSlope(pOne, 0, 0, dx, dy));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

// The weight is 1 - trunc(distance) / radius, and each amount is multiplied by it before it is
// added. With radius 4, pixel (6, 6) has distance 1 and weight 0.75, so it gains 75 of the 100
// peak roughness and 30 of the 40 fractal roughness.
TEST_F(DesignMapGenTest, BumpAddsByTruncatedDistanceWithinTheRadiusAndClampsToAByte)
{
    CMapWrap* pDM = FlatDesignMap(11, 11, 0);
    // Two pixels start above zero to show that the bump adds to what is there instead of replacing
    // it. The 200 is high enough to pass 255 at the centre.
    Edit(*pDM, 5, 5, [](DMPixel& px) { px.PeakRough = 200; });
    Edit(*pDM, 7, 5, [](DMPixel& px) { px.FracRough = 30; });
    DM_AddRoughnessBump(pDM, 5, 5, 4, 100, 40);
    struct Case
    {
        int X, Y, Peak, Frac;
    } const cases[] = {
        {5, 5, 255, 40}, // weight 1, 200 + 100 clamped
        {7, 5, 50, 50},  // distance 2: weight 0.5, 30 + 20
        {6, 6, 75, 30},  // distance trunc(1.41) = 1
        {8, 8, 0, 0},    // distance trunc(4.24) = 4: weight 0
        {9, 5, 0, 0},    // on the radius
        {0, 0, 0, 0},    // outside the square
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Px(*pDM, c.X, c.Y).PeakRough, c.Peak) << c.X << ", " << c.Y;
        EXPECT_EQ(Px(*pDM, c.X, c.Y).FracRough, c.Frac) << c.X << ", " << c.Y;
    }
    // Negative amounts stop at 0.
    DM_AddRoughnessBump(pDM, 7, 5, 4, -100, -10);
    // The second bump is centred on this pixel, so its weight is 1. The first bump left 50 in both
    // fields: 50 - 100 stops at 0, and 50 - 10 gives 40.
    EXPECT_EQ(Px(*pDM, 7, 5).PeakRough, 0);
    EXPECT_EQ(Px(*pDM, 7, 5).FracRough, 40);

    // At a corner the bump reaches across the edges of a wrapping map only.
    for (const bool wrap : {false, true})
    {
        CMapWrap* pMap = FlatDesignMap(11, 11, 0);
        pMap->SetWrapFlag(wrap);
        DM_AddRoughnessBump(pMap, 0, 0, 4, 100, 0);
        EXPECT_EQ(Px(*pMap, 1, 1).PeakRough, 75);
        // Across the edges (10, 10) is one step from (0, 0) in each direction, so it gets the same
        // weight as (1, 1). Without wrapping it lies far outside the radius.
        EXPECT_EQ(Px(*pMap, 10, 10).PeakRough, wrap ? 75 : 0);
        EXPECT_EQ(Px(*pMap, 8, 0).PeakRough, wrap ? 25 : 0); // distance 3
    }
}

TEST_F(DesignMapGenTest, RoughnessPassFollowsTheGroundsRoughnessAndTheStrengths)
{
    // The left half is flat, the right half a 0/1000 checkerboard.
    std::vector<std::vector<int>> rows(8, std::vector<int>(8, 0));
    // Each pixel in the right half differs by 1000 from its neighbours in that half, which is far
    // more than is needed to reach the limit of 255.
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = (x + y) % 2 ? 1000 : 0;
    CMapWrap* pDM = DesignMap(rows);
    ASSERT_TRUE(DM_GenLayer_Roughness(pDM, 1, 0));
    for (int y = 0; y < 8; ++y)
    {
        // Flat: at most trunc(0.5 x 2.55); the bumps of strength 1 add 0.
        for (int x = 0; x < 3; ++x)
            EXPECT_LE(Px(*pDM, x, y).PeakRough, 1) << x << ", " << y;
        // Columns 3 and 4 are left out of both checks. They touch across the border between the
        // halves, so their mean differences mix flat ground with the checkerboard.
        for (int x = 5; x < 8; ++x)
            EXPECT_EQ(Px(*pDM, x, y).PeakRough, 255) << x << ", " << y;
    }
    // The second strength was 0, so no fractal roughness may appear, not even on the checkerboard.
    EXPECT_EQ(Field(*pDM, &DMPixel::FracRough), std::vector<int>(64, 0));
}

// --- Cliffs, erosion, sea seeds -----------------------------------------------------------

TEST_F(DesignMapGenTest, CliffsOnFlatGroundLieInTheirRangeAndSpecialTerrainKeepsItsCliffs)
{
    // The six pixels take the special values 0 to 5 in turn. Their starting value 77 lies outside
    // the range 127 to 178 of computed cliffs, so a pixel that was passed over can be told from
    // one that was written.
    CMapWrap* pDM = FlatDesignMap(6, 1, 100);
    for (int x = 0; x < 6; ++x)
        Edit(*pDM, x, 0, [x](DMPixel& px) {
            px.Special = static_cast<uint8_t>(x);
            px.Cliffs = 77;
        });
    ASSERT_TRUE(DM_GenLayer_Cliffs(pDM, 100));
    // Normal and sea seed: trunc((u x 0.2 + 0.5) x 255), u in 0..1.
    for (int x = 0; x < 2; ++x)
    {
        EXPECT_GE(Px(*pDM, x, 0).Cliffs, 127) << x;
        EXPECT_LE(Px(*pDM, x, 0).Cliffs, 178) << x;
    }
    // Mountain, plateau, volcano and file overlay.
    for (int x = 2; x < 6; ++x)
        EXPECT_EQ(Px(*pDM, x, 0).Cliffs, 77) << x;
}

// One row supplies three slopes: 0 - 0 = 0 at the left, (100 - 0) / 2 = 50 in the middle and 100 -
// 0 = 100 at the right. With strength 50 the middle pixel gives 0.825 x 50 = 41.25, cut to 41.
TEST_F(DesignMapGenTest, ErosionScalesWithTheSteepestSlopeAndAFlatMapHasNone)
{
    // Slopes 0, 50 and 100: trunc(0.3 x 50), trunc(0.825 x 50), and the
    // steepest limited to the strength.
    CMapWrap* pDM = DesignMap({{0, 0, 100}});
    ASSERT_TRUE(DM_GenLayer_Erosion(pDM, 50));
    EXPECT_EQ(Field(*pDM, &DMPixel::Erosion), (std::vector<int>{15, 41, 50}));

    // A flat map has no steepest slope to measure against, so its erosion is 0 and not the 0.3 x
    // 50 = 15 that a level pixel gets on uneven ground. Starting at 77 shows that the zeros are
    // written.
    CMapWrap* pFlat = FlatDesignMap(5, 5, 100);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            Edit(*pFlat, x, y, [](DMPixel& px) { px.Erosion = 77; });
    ASSERT_TRUE(DM_GenLayer_Erosion(pFlat, 50));
    EXPECT_EQ(Field(*pFlat, &DMPixel::Erosion), std::vector<int>(25, 0));
}

// A pixel becomes a seed at -500 or lower anywhere, and at -100 or lower on the border. The cases
// at -499 and -99 lie one metre above those limits. A seed also loses its lake value, while other
// pixels keep theirs.
TEST_F(DesignMapGenTest, SeaSeedsAreDeepPixelsAnywhereAndShallowOnesOnTheBorder)
{
    struct Case
    {
        int X, Y, Alt;
        bool Seed;
    } const cases[] = {
        {0, 2, -300, true}, {2, 2, -300, false}, {2, 1, -500, true}, {4, 4, -100, true},
        {0, 1, -99, false}, {3, 2, -499, false}, {2, 3, 0, false},
    };
    // The rim of the map counts as border even when the map wraps, so both runs expect the same
    // seeds.
    for (const bool wrap : {false, true})
    {
        CMapWrap* pDM = FlatDesignMap(5, 5, 10);
        pDM->SetWrapFlag(wrap);
        for (const Case& c : cases)
            Edit(*pDM, c.X, c.Y, [&](DMPixel& px) {
                px.Alt = static_cast<int16_t>(c.Alt);
                px.Lakes = 9;
            });
        // A pixel with a special parameter is left as it is.
        Edit(*pDM, 1, 1, [](DMPixel& px) {
            // At -600 this pixel would be a seed by its depth alone. Only the special value it
            // already carries keeps it and its lake unchanged.
            px.Alt = -600;
            px.Special = 2;
            px.SpecialArg = 3;
            px.Lakes = 9;
        });
        ASSERT_TRUE(DM_GenLayer_SeaSeed(pDM));
        for (const Case& c : cases)
        {
            const DMPixel px = Px(*pDM, c.X, c.Y);
            EXPECT_EQ(px.Special, c.Seed ? 1 : 0) << c.X << ", " << c.Y << (wrap ? " wrapping" : "");
            EXPECT_EQ(px.Lakes, c.Seed ? 0 : 9) << c.X << ", " << c.Y;
        }
        EXPECT_EQ(Px(*pDM, 1, 1).Special, 2);
        EXPECT_EQ(Px(*pDM, 1, 1).Lakes, 9);
    }
}

// --- Lakes ----------------------------------------------------------------------------------

TEST_F(DesignMapGenTest, LakesOnFlatLandFollowTheStrengthAndLowLandGetsNone)
{
    // Flat land keeps all its water (w = 1, A = 1, v = 0): the value is
    // (1.5^2 / 2 + 0.75) x 255 x (p^2 x 0.8 + K x 0.002).
    struct Case
    {
        int Strength;
        int Lakes;
    } const cases[] = {{0, 0}, {20, 34}, {50, 143}, {100, 255}};
    // For strength 50, p is 0.5 and K is 50: 1.875 x 255 x (0.2 + 0.1) = 143.4, cut to 143. For
    // 100 the product is 478, which is limited to 255.
    for (const Case& c : cases)
    {
        CMapWrap* pDM = FlatDesignMap(4, 3, 10);
        // One pixel starts with a lake, which shows that the pass replaces old values. Even
        // strength 0 has to clear it.
        Edit(*pDM, 3, 2, [](DMPixel& px) { px.Lakes = 50; });
        ASSERT_TRUE(DM_GenLayer_Lakes(pDM, static_cast<uint8_t>(c.Strength)));
        EXPECT_EQ(Field(*pDM, &DMPixel::Lakes), std::vector<int>(12, c.Lakes)) << c.Strength;
    }
    // Below -50 no water starts and no lake is written.
    CMapWrap* pDM = FlatDesignMap(4, 3, 10);
    // The drop from 10 to -60 is steep, but water does not run into land at or below 0. The
    // neighbours therefore keep all of theirs and still reach 255.
    Edit(*pDM, 0, 0, [](DMPixel& px) { px.Alt = -60; });
    ASSERT_TRUE(DM_GenLayer_Lakes(pDM, 100));
    std::vector<int> expected(12, 255);
    expected[0] = 0;
    EXPECT_EQ(Field(*pDM, &DMPixel::Lakes), expected);
}

// The first two cases differ only in the lower altitude, 0 against 1, which decides whether the
// water may enter. The third has a drop of 121 - 101 = 20, the largest that still moves nothing.
TEST_F(DesignMapGenTest, WaterRunsOnlyDownDropsOver20IntoLandAboveZero)
{
    // A pixel that keeps its water has w = 1 and makes a lake whatever the
    // random spread; one that is drained for 50 sweeps has almost none left.
    struct Case
    {
        int High, Low;
        bool HighKeepsLake;
    } const cases[] = {
        {300, 0, true},   // the sea takes no water
        {300, 1, false},  // land above 0 does
        {121, 101, true}, // a drop of 20 moves nothing
    };
    for (const Case& c : cases)
    {
        // With two pixels and no wrapping, the water of the higher one has a single way to go, so
        // its lake depends on that one step.
        CMapWrap* pDM = DesignMap({{c.High, c.Low}});
        ASSERT_TRUE(DM_GenLayer_Lakes(pDM, 25));
        EXPECT_EQ(Px(*pDM, 0, 0).Lakes > 0, c.HighKeepsLake) << c.High << " -> " << c.Low;
        // The lower pixel has nowhere to lose water to and makes a lake in all three cases.
        EXPECT_GT(Px(*pDM, 1, 0).Lakes, 0) << c.High << " -> " << c.Low;
    }
}

// --- The auxiliary layers together --------------------------------------------------------

TEST_F(DesignMapGenTest, AuxLayersNameAMissingStrengthAndTheClimate)
{
    // Map and settings are made anew in each round. That puts back the key deleted in the round
    // before, so exactly one strength is missing at a time.
    for (const char* key : {"DM.PeakRough", "DM.FracRough", "DM.Cliffs", "DM.Erosion", "DM.Lakes"})
    {
        FlatDesignMap(3, 3, 10);
        AuxSettings();
        ASSERT_TRUE(Group().Settings().Delete(key));
        EXPECT_FALSE(Group().DM_GenAuxLayers()) << key;
        EXPECT_TRUE(HasError(std::string("CMapGroup::DM_GenAuxLayers error:\r\n - cannot get '") + key + "' setting"));
    }
    AuxSettings();
    ASSERT_TRUE(Group().Settings().Delete("DM.Climate"));
    EXPECT_FALSE(Group().DM_GenAuxLayers());
    // This message has no colon after "error", unlike those for the strengths. The texts are
    // compared as they stand.
    EXPECT_TRUE(HasError("CMapGroup::DM_GenAuxLayers error\r\n - Cannot retrieve climate identifier"));
}

TEST_F(DesignMapGenTest, OnePixelDesignMapWithoutWrapCannotBeGivenRoughness)
{
    // The flag is cleared beforehand, so that the check at the end shows a failed run does not
    // mark the map as modified.
    DesignMap({{100}})->SetMapFlag(MAPFLAG_MODIFIED, false);
    AuxSettings();
    EXPECT_FALSE(Group().DM_GenAuxLayers());
    // The failure is reported twice: by the roughness layer with its cause, then by
    // DM_GenAuxLayers, which names the layer that stopped it.
    EXPECT_TRUE(HasError("CMapGroup::DM_GenLayer_Roughness error:\r\n - cannot get pixel roughness"));
    EXPECT_TRUE(HasError("CMapGroup::DM_GenAuxLayers error\r\n - DM_GenLayer_Roughness returned false"));
    EXPECT_FALSE(Map("DM")->GetMapFlag(MAPFLAG_MODIFIED));
}

// Two numberings are in play. A name yields the position in the project's list, a byte the
// application's own index. Desert was added first, so by name it is 0 and by byte 1; Alpine joins
// second, so by byte it is 0 and by name 1.
TEST_F(DesignMapGenTest, ClimateByNameReusesTheProjectsEntryAndByIndexAddsIt)
{
    // The project holds Desert (application climate 1) already.
    ASSERT_TRUE(Group().AddClimate(1));
    CMapWrap* pDM = FlatDesignMap(3, 2, 10);
    pDM->SetMapFlag(MAPFLAG_MODIFIED, false);
    AuxSettings();
    // The setting is deleted before each new value, since its type changes between byte, string
    // and int in the course of the test.
    ASSERT_TRUE(Group().Settings().Delete("DM.Climate"));
    const std::string desert = "Desert";
    ASSERT_TRUE(Group().Settings().Set("DM.Climate", VarID_string, &desert));
    ASSERT_TRUE(Group().DM_GenAuxLayers());
    EXPECT_EQ(Group().nClimates(), 1);
    EXPECT_EQ(Field(*pDM, &DMPixel::Climate), std::vector<int>(6, 0));
    EXPECT_TRUE(pDM->GetMapFlag(MAPFLAG_MODIFIED));

    // A byte is an application index: Alpine joins the list, and the pixels
    // carry the application's index.
    ASSERT_TRUE(Group().Settings().Delete("DM.Climate"));
    const uint8_t alpine = 0;
    ASSERT_TRUE(Group().Settings().Set("DM.Climate", VarID_byte, &alpine));
    ASSERT_TRUE(Group().DM_GenAuxLayers());
    EXPECT_EQ(Group().nClimates(), 2);
    EXPECT_EQ(Group().GetClimateIndex("Alpine"), 1);
    EXPECT_EQ(Field(*pDM, &DMPixel::Climate), std::vector<int>(6, 0));

    ASSERT_TRUE(Group().Settings().Delete("DM.Climate"));
    const uint8_t desertIndex = 1;
    ASSERT_TRUE(Group().Settings().Set("DM.Climate", VarID_byte, &desertIndex));
    ASSERT_TRUE(Group().DM_GenAuxLayers());
    EXPECT_EQ(Group().nClimates(), 2);
    // Desert is in the list already, so the count stays at 2, yet the pixels now hold the
    // application's index 1 and not the project's 0.
    EXPECT_EQ(Field(*pDM, &DMPixel::Climate), std::vector<int>(6, 1));

    // The name in another letter case finds the same entry; any other type
    // gives index 0.
    ASSERT_TRUE(Group().Settings().Delete("DM.Climate"));
    const std::string lower = "alpine";
    ASSERT_TRUE(Group().Settings().Set("DM.Climate", VarID_string, &lower));
    ASSERT_TRUE(Group().DM_GenAuxLayers());
    EXPECT_EQ(Group().nClimates(), 2);
    EXPECT_EQ(Field(*pDM, &DMPixel::Climate), std::vector<int>(6, 1));
    ASSERT_TRUE(Group().Settings().Delete("DM.Climate"));
    SetInt("DM.Climate", 1);
    ASSERT_TRUE(Group().DM_GenAuxLayers());
    // The pixels held 1 after the run before, so these zeros come from this run, although the int
    // setting is 1.
    EXPECT_EQ(Field(*pDM, &DMPixel::Climate), std::vector<int>(6, 0));
}

// --- Altitudes from the height field --------------------------------------------------------

TEST_F(DesignMapGenTest, AltitudeCopyTruncatesTowardZeroAndClampsTo32000)
{
    const std::vector<float> values = {40000.0f, -40000.0f, 12.9f, -12.9f, 32000.4f, 0.5f};
    const std::vector<int> expected = {32000, -32000, 12, -12, 32000, 0};
    CMapWrap* pHF = HeightField(3, 2, 0.0f, 4.0f);
    // Wrap flag and scale are set to values other than the defaults used here, to show that the
    // new design map takes both over from the height field.
    pHF->SetWrapFlag(true);
    SetValues(*pHF, values);
    // The map is passed in uninitialised. The copy has to set it up with the type, size, scale and
    // wrap flag checked below.
    CMapWrap dm;
    ASSERT_TRUE(Group().DM_GenLayer_AltFromHF(&dm, pHF));
    ASSERT_TRUE(dm.IsInitialisedAs(MAPTYPE_DM));
    EXPECT_EQ(dm.GetWidth(), 3);
    EXPECT_EQ(dm.GetHeight(), 2);
    EXPECT_FLOAT_EQ(dm.GetHorizScale(), 4.0f);
    EXPECT_TRUE(dm.GetWrapFlag());
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(Px(dm, k % 3, k / 3).Alt, expected[static_cast<size_t>(k)]) << values[static_cast<size_t>(k)];

    // The other fields stay.
    Edit(dm, 1, 1, [](DMPixel& px) {
        px.Lakes = 33;
        px.Special = 4;
    });
    // The second copy meets a design map of the right size and must change only its altitudes.
    m4tr::test::Fill(*pHF, 7.0f);
    ASSERT_TRUE(Group().DM_GenLayer_AltFromHF(&dm, pHF));
    EXPECT_EQ(Px(dm, 1, 1).Alt, 7);
    EXPECT_EQ(Px(dm, 1, 1).Lakes, 33);
    EXPECT_EQ(Px(dm, 1, 1).Special, 4);
    EXPECT_FALSE(dm.GetBusyFlag());
    EXPECT_FALSE(pHF->GetBusyFlag());
}

TEST_F(DesignMapGenTest, AltitudeCopyRefusesBadMapsAndStopsOnAnAbort)
{
    CMapWrap* pHF = HeightField(4, 4, 1.0f);
    CMapWrap dm;
    CMapWrap unset;
    CMapWrap big;
    // One column more than the limit is enough to be refused.
    ASSERT_TRUE(big.InitMap(2049, 2048, MAPTYPE_HF));
    CMapWrap other;
    ASSERT_TRUE(other.InitMap(5, 4, MAPTYPE_DM));
    struct Case
    {
        CMapWrap* DM;
        CMapWrap* HF;
        const char* Reason;
    } const cases[] = {
        {nullptr, pHF, "Design map argument is NULL"},
        {&dm, nullptr, "Heightfield argument is NULL"},
        {&dm, &unset, "Heightfield not initialised"},
        {&dm, &big, "Heightfield extents exceed 2048 x 2048 limit"},
        {&other, pHF, "Mismatch in extents for heightfield and design map"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(Group().DM_GenLayer_AltFromHF(c.DM, c.HF)) << c.Reason;
        EXPECT_TRUE(HasError(std::string("DM_GenLayer_AltFromHF error:\r\n - ") + c.Reason)) << c.Reason;
    }
    // The refusals come before the design map is set up, so none of them may leave it initialised.
    EXPECT_FALSE(dm.IsInitialised());

    ASSERT_TRUE(pHF->SetBusyFlag(true));
    EXPECT_FALSE(Group().DM_GenLayer_AltFromHF(&dm, pHF));
    EXPECT_TRUE(HasError("DM_GenLayer_AltFromHF error:\r\n - Heightfield is busy"));
    ASSERT_TRUE(pHF->SetBusyFlag(false));
    ASSERT_TRUE(dm.SetBusyFlag(true));
    EXPECT_FALSE(Group().DM_GenLayer_AltFromHF(&dm, pHF));
    EXPECT_TRUE(HasError("DM_GenLayer_AltFromHF error:\r\n - Design map is busy"));
    // The height field must not stay busy when the copy gives up because of the design map.
    EXPECT_FALSE(pHF->GetBusyFlag());
    ASSERT_TRUE(dm.SetBusyFlag(false));

    Group().Calc().Abort();
    EXPECT_FALSE(Group().DM_GenLayer_AltFromHF(&dm, pHF));
    EXPECT_TRUE(HasError("DM_GenLayer_AltFromHF error:\r\n - A pixel access error has occurred"));
    // The design map has been set up by now, as the pixel can be read, but nothing was copied into
    // it: the height field holds 1 everywhere. Both maps must be free again after the abort.
    EXPECT_EQ(Px(dm, 0, 0).Alt, 0);
    EXPECT_FALSE(dm.GetBusyFlag());
    EXPECT_FALSE(pHF->GetBusyFlag());
}

// --- The design map from the whole height field ------------------------------------------

TEST_F(DesignMapGenTest, FullCopyReplacesTheHeightFieldByTheDesignMap)
{
    CMapWrap* pHF = HeightField(6, 5, 0.0f, 3.0f);
    // Each pixel has its own value, so swapped axes would show: (4, 3) holds 43.7 and becomes 43,
    // while (3, 4) would give 34.
    m4tr::test::Fill(*pHF, [](int x, int y) { return static_cast<float>(x * 10 + y) + 0.7f; });
    FlatDesignMap(2, 2, 0);
    AuxSettings();
    SetInt("DM.HF_in_DM", 16);
    // The setting differs on purpose from the scale 3 of the height field itself. The design map
    // must come out at 2 x 16 = 32, not at 3 x 16 = 48.
    const float scale = 2.0f;
    ASSERT_TRUE(Group().Settings().Set("HF.HorizScale", VarID_float, &scale));
    SetInt("HF.nx", 6);
    Group().Settings().SetOpFlag("GenHF", true);
    Group().Settings().SetOpFlag("GenTN", true);

    ASSERT_TRUE(Group().DM_CreateFromHF());
    // The height field is freed, but the map object stays in the project, so the pointer can still
    // be asked.
    EXPECT_FALSE(pHF->IsInitialised());
    CMapWrap* pDM = Map("DM");
    ASSERT_EQ(pDM->GetWidth(), 6);
    ASSERT_EQ(pDM->GetHeight(), 5);
    EXPECT_FLOAT_EQ(pDM->GetHorizScale(), 32.0f);
    EXPECT_EQ(Px(*pDM, 4, 3).Alt, 43);
    EXPECT_EQ(GetInt("DM.nx"), 6);
    EXPECT_EQ(GetInt("DM.ny"), 5);
    std::string algorithm;
    ASSERT_TRUE(Group().Settings().Get("HF.Algorithm", VarID_string, &algorithm));
    EXPECT_EQ(algorithm, "InflateDM16");
    float stored = 0.0f;
    ASSERT_TRUE(Group().Settings().Get("HF.HorizScale", VarID_float, &stored));
    EXPECT_EQ(stored, 2.0f);
    // The stored size of the old height field and the list of operations done must both be gone,
    // since the maps they described no longer hold.
    EXPECT_FALSE(Group().Settings().Exists("HF.nx"));
    EXPECT_FALSE(Group().Settings().Exists("Ops"));
    EXPECT_EQ(Group().GetCurTileSizeDM(), 16);
    EXPECT_EQ(Group().GetCurHorizScaleHF(), 2.0f);
    EXPECT_TRUE(pDM->GetMapFlag(MAPFLAG_READY));
    EXPECT_TRUE(pDM->GetMapFlag(MAPFLAG_MODIFIED));
    for (const char* name : {"HF", "WM", "WS", "AM", "TN", "LM", "TX"})
        EXPECT_TRUE(GetMapFlag(name, MAPFLAG_INVALID)) << name;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DesignMapGenTest, FullCopyTakesDefaultsAndRefusesWhatItCannotUse)
{
    // Without the scale and tile settings: 1.0 and 64.
    HeightField(3, 3, 5.0f);
    AuxSettings();
    ASSERT_TRUE(Group().DM_CreateFromHF());
    EXPECT_FLOAT_EQ(Map("DM")->GetHorizScale(), 64.0f);
    std::string algorithm;
    ASSERT_TRUE(Group().Settings().Get("HF.Algorithm", VarID_string, &algorithm));
    EXPECT_EQ(algorithm, "InflateDM64");

    struct Case
    {
        // The cases run in order and each builds on what the one before left behind, so they
        // cannot be rearranged freely.
        std::function<void()> Arrange;
        const char* Reason;
    } const cases[] = {
        {[] {}, "heightfield not initialised"}, // freed by the copy above
        {[&] { HeightField(2049, 2048, 0.0f); }, "area too large (2048 x 2048 DM pxls max)"},
        {[&] {
             HeightField(3, 3, 5.0f);
             ASSERT_TRUE(Map("DM")->SetBusyFlag(true));
         },
         "Design map is busy"},
        {[&] {
             // The design map must be released first, or the busy check could answer before the
             // setting is read.
             Map("DM")->SetBusyFlag(false);
             const std::string text = "wide";
             // A missing scale would be replaced by the default 1.0. Only a setting that exists
             // but holds text makes the reading fail.
             ASSERT_TRUE(Group().Settings().Delete("HF.HorizScale"));
             ASSERT_TRUE(Group().Settings().Set("HF.HorizScale", VarID_string, &text));
         },
         "cannot get 'HF.HorizScale' setting"},
        {[&] { ASSERT_TRUE(Group().FreeGroup(false)); }, "project not initialised"},
    };
    for (const Case& c : cases)
    {
        c.Arrange();
        EXPECT_FALSE(Group().DM_CreateFromHF()) << c.Reason;
        EXPECT_TRUE(HasError(std::string("CMapGroup::DM_CreateFromHF error:\r\n - ") + c.Reason)) << c.Reason;
    }
}

// --- The sub-sampled design map ------------------------------------------------------------

TEST_F(DesignMapGenTest, SubSamplingMakesOnePixelPerTileAndResamplesToWholeTilesAfterAsking)
{
    // The side goes to the nearest whole number of tiles, and exactly half a tile goes down. For
    // 81 and 32 the remainder 17 exceeds 16, so the result is 3 x 32 = 96; for 80 the remainder is
    // 16 and the result 2 x 32 = 64.
    struct Case
    {
        int HFSide, Tile, DMSide, NewSide;
    } const cases[] = {
        {1000, 64, 16, 1024}, // remainder 40 > 32
        {1000, 100, 10, 1000},
        {80, 32, 2, 64}, // remainder 16, exactly half a tile
        {81, 32, 3, 96},
    };
    for (const Case& c : cases)
    {
        // The boxes are counted for each case by itself, so those of the case before must go.
        Env.Boxes.Clear();
        CMapWrap* pHF = HeightField(c.HFSide, c.HFSide, 123.7f, 2.0f);
        AuxSettings();
        Group().Settings().SetOpFlag("GenHF", true);
        ASSERT_TRUE(Group().DM_CreateFromHF_SubSample(c.Tile)) << c.HFSide << " / " << c.Tile;
        CMapWrap* pDM = Map("DM");
        EXPECT_EQ(pDM->GetWidth(), c.DMSide) << c.HFSide << " / " << c.Tile;
        EXPECT_EQ(pDM->GetHeight(), c.DMSide);
        EXPECT_EQ(pHF->GetWidth(), c.NewSide);
        EXPECT_EQ(Px(*pDM, c.DMSide - 1, 0).Alt, 123);
        // The scale is read back from the height field after the call, not taken as the 2.0 it was
        // made with, because the resampling may have come in between.
        EXPECT_FLOAT_EQ(pDM->GetHorizScale(), pHF->GetHorizScale() * static_cast<float>(c.Tile));
        EXPECT_TRUE(pDM->GetMapFlag(MAPFLAG_READY));
        EXPECT_TRUE(pHF->IsInitialised());
        // The user is asked only if the side is not a whole number of tiles already; of these
        // cases that is all but 1000 with 100.
        const bool asked = c.HFSide % c.Tile != 0;
        ASSERT_EQ(Env.Boxes.Count(), asked ? 1u : 0u) << c.HFSide << " / " << c.Tile;
        if (asked)
        {
            // The words "64a x 64b" are part of the fixed text and do not follow the tile size.
            // Only the two sizes vary.
            EXPECT_EQ(Env.Boxes.Boxes()[0].Text,
                      "This map must be resampled slightly to fit\r\ninto the required 64a x 64b size.\r\n\r\nOriginal size = " +
                          std::to_string(c.HFSide) + " x " + std::to_string(c.HFSide) + "\r\nNew size = " +
                          std::to_string(c.NewSide) + " x " + std::to_string(c.NewSide) + "\r\n\r\nIs this OK?");
            EXPECT_TRUE(GetMapFlag("WM", MAPFLAG_INVALID));
        }
        EXPECT_EQ(GetInt("DM.nx"), c.DMSide);
        EXPECT_EQ(GetInt("DM.HF_in_DM"), c.Tile);
        EXPECT_EQ(GetInt("HF.nx"), c.NewSide);
        EXPECT_EQ(GetInt("HF.MosaicSize"), 512);
        EXPECT_EQ(Group().GetCurTileSizeDM(), c.Tile);
        std::string algorithm;
        ASSERT_TRUE(Group().Settings().Get("HF.Algorithm", VarID_string, &algorithm));
        EXPECT_EQ(algorithm, "InflateDM" + std::to_string(c.Tile));
        EXPECT_FALSE(Group().Settings().Exists("Ops"));
        // The flag is cleared so that the next case that resamples has to set it again.
        Map("WM")->SetMapFlag(MAPFLAG_INVALID, false);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DesignMapGenTest, SubSamplingDeclinedOrImpossibleLeavesTheMaps)
{
    CMapWrap* pHF = HeightField(1000, 1000, 5.0f);
    CMapWrap* pDM = FlatDesignMap(3, 3, 77);
    AuxSettings();
    // A refusal by the user makes the call return false but is not an error, so nothing may be
    // reported and both maps stay as they were.
    Env.Boxes.QueueAnswer(platform::IDNO);
    EXPECT_FALSE(Group().DM_CreateFromHF_SubSample(64));
    EXPECT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(pHF->GetWidth(), 1000);
    EXPECT_EQ(pDM->GetWidth(), 3);
    EXPECT_EQ(Px(*pDM, 0, 0).Alt, 77);

    // With 2048 the remainder of 1000 is less than half a tile, so the side would round down to 0
    // and the size is refused. A tile of 0 has a message of its own.
    for (const int tile : {2048, 0})
    {
        EXPECT_FALSE(Group().DM_CreateFromHF_SubSample(tile)) << tile;
        EXPECT_EQ(pHF->GetWidth(), 1000);
    }
    EXPECT_TRUE(HasError("CMapGroup::DM_CreateFromHF_SubSample error:\r\n - invalid map size"));
    EXPECT_TRUE(HasError("CMapGroup::DM_CreateFromHF_SubSample error:\r\n - invalid tile size 0"));

    ASSERT_TRUE(pDM->SetBusyFlag(true));
    // 1000 is a multiple of 100, so no question comes up and the busy design map is the only
    // obstacle.
    EXPECT_FALSE(Group().DM_CreateFromHF_SubSample(100));
    EXPECT_TRUE(HasError("DM_CreateFromHF_SubSample error:\r\n - Design map is busy"));
    ASSERT_TRUE(pDM->SetBusyFlag(false));
    EXPECT_EQ(pDM->GetWidth(), 3);

    // One design-map pixel cannot be resampled to.
    HeightField(10, 10, 5.0f);
    // 10 / 10 would give a design map of a single pixel.
    EXPECT_FALSE(Group().DM_CreateFromHF_SubSample(10));
    EXPECT_TRUE(HasError("CMapGroup::DM_CreateFromHF_SubSample error:\r\n - cannot resample to temporary heightfield"));
}

// --- The built-ins ---------------------------------------------------------------------------

TEST_F(DesignMapGenTest, BuiltinsRunTheProjectsOwnOperations)
{
    // The built-ins are registered before the block is filled, since the calls below refer to them
    // by name.
    ASSERT_TRUE(CALC_RegisterBuiltins());
    COrvelProgram* pProgram = nullptr;
    ASSERT_TRUE(GetScriptEngine().CreateProgram("DMGen", &pProgram));
    COrvelBlock* pMain = nullptr;
    ASSERT_TRUE(pProgram->CreateBlock("main", &pMain));
    auto run = [&](const char* name, const std::function<void(COrvelFunc&)>& args) {
        // The block is emptied so that it runs just the one call. ExecuteBlock tells whether the
        // call could be carried out; the value returned here is the operation's own result, read
        // from the call afterwards.
        pMain->Clear();
        COrvelFunc* pCall = nullptr;
        EXPECT_TRUE(pMain->AddFuncCall(name, &pCall));
        if (!pCall)
            return false;
        args(*pCall);
        EXPECT_TRUE(GetScriptEngine().ExecuteBlock(pMain, nullptr)) << name;
        bool result = false;
        EXPECT_TRUE(pCall->RetVal().GetValue2(VarID_bool, &result)) << name;
        return result;
    };
    AuxSettings();
    HeightField(128, 128, 40.0f);
    // Without its argument the sub-sampling takes 64 pixels per tile.
    EXPECT_TRUE(run("calc_DM_CreateFromHF_SubSample", [](COrvelFunc& call) { call.Args().DeleteAll(); }));
    // 128 pixels at 64 per tile make 2. The height field is a whole number of tiles in both runs
    // and stays at 128, so the next call with 32 gives 4.
    EXPECT_EQ(Map("DM")->GetWidth(), 2);
    EXPECT_TRUE(run("calc_DM_CreateFromHF_SubSample", [](COrvelFunc& call) {
        const int32_t tile = 32;
        ASSERT_TRUE(call.Args().SetItemValueI(0, VarID_int, &tile));
    }));
    EXPECT_EQ(Map("DM")->GetWidth(), 4);
    EXPECT_TRUE(run("calc_DM_GenAuxLayers", [](COrvelFunc&) {}));
    EXPECT_TRUE(run("calc_DM_CreateFromHF", [](COrvelFunc&) {}));
    // The full copy comes last because it frees the height field that the sub-sampling needs. It
    // makes one design-map pixel for each height-field pixel.
    EXPECT_EQ(Map("DM")->GetWidth(), 128);
    EXPECT_FALSE(Map("HF")->IsInitialised());
    EXPECT_FALSE(ErrorContains("not available"));
    EXPECT_TRUE(Errors().empty());
}
} // namespace
