// The pixel flood test (the claim rules as one table, its refusals and the
// wrap) and the lake flooding of the design map's lakes layer.
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "AbortingProgressWindow.h"
#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/water/PixelFlood.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "vars/CWaterBody.h"

using namespace m4tr::test;

namespace
{
// The lake flooding makes its test map afresh, which needs the map formats
// of the project-files fixture.
template <typename Base>
class WaterMapsTest : public Base
{
protected:
    // An open project: the lakes become water-body records.
    void SetUp() override
    {
        // The base fixture must be up before the group can be opened. Members of Base are reached
        // through this-> because Base is a template parameter and plain names would not be looked
        // up in it.
        Base::SetUp();
        ASSERT_TRUE(this->Group().InitGroup());
    }
    // The three maps share one size, so a pixel has the same coordinates in each of them. Tests
    // call this first; until then the pointers are null.
    void Maps(int nx, int ny)
    {
        HF = this->MakeMap("HF", nx, ny, MAPTYPE_HF);
        WM = this->MakeMap("WM", nx, ny, MAPTYPE_WM);
        Aux = this->MakeMap("AuxWM", nx, ny, MAPTYPE_AUXWM);
        ASSERT_TRUE(HF && WM && Aux);
    }
    WMPixel GetWM(int x, int y)
    {
        WMPixel px;
        EXPECT_TRUE(WM->GetPixel(x, y, &px));
        return px;
    }
    AuxWMPixel GetAux(int x, int y)
    {
        AuxWMPixel px;
        EXPECT_TRUE(Aux->GetPixel(x, y, &px));
        return px;
    }
    // The levels of the project's water bodies, in the order they were added.
    std::vector<float> BodyLevels()
    {
        std::vector<float> levels;
        for (int i = 0; i < this->Group().WBL_nBodies(); ++i)
        {
            CWaterBody* pWB = nullptr;
            // A body that cannot be fetched is left out, so it shows up as a list that is too
            // short when compared with the expected levels.
            if (this->Group().WBL_GetWB(i, &pWB) && pWB)
                levels.push_back(pWB->WaterLevel);
        }
        return levels;
    }

    CMapWrap* HF = nullptr;
    CMapWrap* WM = nullptr;
    CMapWrap* Aux = nullptr;
};
using PixelFloodTest = WaterMapsTest<CalcTest>;

// One row of the rule table: the ground, water and test pixel before the call, the arguments, the
// result and both pixels afterwards. Result 1 means claimed, 0 left alone and -1 that a lake met
// the sea.
struct ClaimCase
{
    const char* Rule;
    float Ground;
    WMPixel Water;
    AuxWMPixel Test;
    uint8_t Type;
    float Level;
    bool TestOnly;
    bool StopAtDry;
    int Result;
    WMPixel WaterAfter;
    AuxWMPixel TestAfter;
};

WMPixel W(uint16_t id, uint8_t type, float level, uint8_t spare = 0)
{
    return WMPixel{id, type, spare, level};
}
// Starts from a default pixel and sets the three fields the table compares.
AuxWMPixel A(uint8_t type, uint8_t state, float level)
{
    AuxWMPixel px;
    px.Type = type;
    px.State = state;
    px.Level = level;
    return px;
}

// A real flood writes id, type and level to the water map and sets just State in the test map. A
// test flood leaves the water map alone and writes type, state and level to the test map. Ground
// at or below the level gives State 1; higher ground gives State 2 and the type plus one, so 30
// becomes 31.
TEST_F(PixelFloodTest, ClaimRules)
{
    const AuxWMPixel none = A(0, 0, 0.0f);
    // The comparison with water already there goes by level: a sea at 0 takes a lake at -1 but
    // leaves one at 8, and an equal level is no new claim, which keeps a flood from taking the
    // same pixel twice. Water of type 90 gives way even though it stands higher.
    const ClaimCase cases[] = {
        {"ground at the level is flooded", 5.0f, W(0, 0, 0), none, 30, 5.0f, false, false, 1, W(7, 30, 5.0f), A(0, 1, 0)},
        {"byte 3 of the water pixel is kept", 1.0f, W(0, 0, 0, 0x5A), none, 30, 5.0f, false, false, 1,
         W(7, 30, 5.0f, 0x5A), A(0, 1, 0)},
        {"lake water meeting sea", 0.0f, W(2, 10, 9.0f), none, 30, 5.0f, false, false, -1, W(2, 10, 9.0f), none},
        {"lake water meeting sea shore of the second type", 0.0f, W(2, 21, 0.0f), none, 30, 5.0f, true, false, -1,
         W(2, 21, 0.0f), none},
        {"lake test meeting a sea test", 0.0f, W(0, 0, 0), A(10, 1, 0.0f), 30, 5.0f, true, false, -1, W(0, 0, 0),
         A(10, 1, 0.0f)},
        {"a sea test does not stop a written lake", 0.0f, W(0, 0, 0), A(10, 1, 0.0f), 30, 5.0f, false, false, 1,
         W(7, 30, 5.0f), A(10, 1, 0.0f)},
        {"sea claims the water table above it", -5.0f, W(4, 90, 100.0f), none, 10, 0.0f, false, false, 1,
         W(7, 10, 0.0f), A(0, 1, 0)},
        {"lake claims the water table above it", -5.0f, W(4, 90, 100.0f), none, 30, 0.0f, false, false, 1,
         W(7, 30, 0.0f), A(0, 1, 0)},
        {"sea claims a lower lake", -5.0f, W(3, 30, -1.0f), none, 10, 0.0f, false, false, 1, W(7, 10, 0.0f),
         A(0, 1, 0)},
        {"sea leaves a higher lake", -5.0f, W(3, 30, 8.0f), none, 10, 0.0f, false, false, 0, W(3, 30, 8.0f), none},
        {"a second flood at the same level", 1.0f, W(3, 30, 5.0f), none, 30, 5.0f, false, false, 0, W(3, 30, 5.0f),
         none},
        {"a second sea at the same level", -1.0f, W(3, 11, 0.0f), none, 10, 0.0f, false, false, 0, W(3, 11, 0.0f),
         none},
        {"a second test at the same level", 1.0f, W(0, 0, 0), A(30, 2, 5.0f), 30, 5.0f, true, false, 0, W(0, 0, 0),
         A(30, 2, 5.0f)},
        {"a higher test over a test", 1.0f, W(0, 0, 0), A(30, 2, 5.0f), 30, 6.0f, true, false, 1, W(0, 0, 0),
         A(30, 1, 6.0f)},
        {"dry seed with StopAtDry", 10.0f, W(0, 0, 0), none, 30, 5.0f, false, true, 0, W(0, 0, 0), none},
        {"dry pixel becomes shore", 10.0f, W(0, 0, 0), none, 30, 5.0f, false, false, 1, W(7, 31, 5.0f), A(0, 2, 0)},
        {"dry pixel becomes test shore", 10.0f, W(0, 0, 0), none, 20, 5.0f, true, false, 1, W(0, 0, 0),
         A(21, 2, 5.0f)},
        {"type 0 never claims", 0.0f, W(0, 0, 0), none, 0, 5.0f, false, false, 0, W(0, 0, 0), none},
        {"a shore type never claims", 0.0f, W(0, 0, 0), none, 31, 5.0f, false, false, 0, W(0, 0, 0), none},
        {"the water-table type never claims", 0.0f, W(0, 0, 0), none, 90, 5.0f, false, false, 0, W(0, 0, 0), none},
    };
    Maps(4, 4);
    for (const ClaimCase& c : cases)
    {
        SCOPED_TRACE(c.Rule);
        // The rows share one pixel, so ground, water and test pixel are written afresh and no row
        // sees what the one before left. Unequal coordinates would also expose x and y being
        // swapped.
        ASSERT_TRUE(HF->SetPixel(1, 2, &c.Ground));
        ASSERT_TRUE(WM->SetPixel(1, 2, &c.Water));
        ASSERT_TRUE(Aux->SetPixel(1, 2, &c.Test));
        // The new body's id is 7 in all rows; the water pixels beforehand carry other ids, which
        // shows who owns the pixel afterwards.
        EXPECT_EQ(calc_WM_TestPixelFlood(HF, WM, Aux, 1, 2, c.Type, c.Level, c.TestOnly, 7, c.StopAtDry), c.Result);
        const WMPixel w = GetWM(1, 2);
        EXPECT_EQ(w.WaterBodyID, c.WaterAfter.WaterBodyID);
        EXPECT_EQ(w.Type, c.WaterAfter.Type);
        EXPECT_EQ(w.Spare, c.WaterAfter.Spare);
        EXPECT_EQ(w.Level, c.WaterAfter.Level);
        const AuxWMPixel a = GetAux(1, 2);
        EXPECT_EQ(a.Type, c.TestAfter.Type);
        EXPECT_EQ(a.State, c.TestAfter.State);
        EXPECT_EQ(a.Level, c.TestAfter.Level);
    }
    // Refusing a pixel, or meeting the sea, is an ordinary result and leaves no error.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PixelFloodTest, CoordinatesWrapOnlyOnAWrappingHeightField)
{
    Maps(4, 4);
    // Outside a map without wrap there is nothing to claim: the result is 0, not the -4 of an
    // error.
    EXPECT_EQ(calc_WM_TestPixelFlood(HF, WM, Aux, -1, 0, 30, 5.0f, false, 1, false), 0);
    EXPECT_EQ(calc_WM_TestPixelFlood(HF, WM, Aux, 4, 4, 30, 5.0f, false, 1, false), 0);
    // The flag is set on the height field alone, yet the water pixel is written at the wrapped
    // place: on a 4 x 4 map (-1, 4) becomes (3, 0).
    HF->SetWrapFlag(true);
    EXPECT_EQ(calc_WM_TestPixelFlood(HF, WM, Aux, -1, 4, 30, 5.0f, false, 1, false), 1);
    EXPECT_EQ(GetWM(3, 0).Type, 30);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PixelFloodTest, MissingMapsAndUnreadablePixelsAreReported)
{
    Maps(4, 4);
    const struct
    {
        CMapWrap* hf;
        CMapWrap* wm;
        CMapWrap* aux;
        const char* report;
    } cases[] = {
        {nullptr, WM, Aux, "calc_WM_TestPixelFlood error:\r\n - invalid pHF argument"},
        {HF, nullptr, Aux, "calc_WM_TestPixelFlood error:\r\n - invalid pWM argument"},
        {HF, WM, nullptr, "calc_WM_TestPixelFlood error:\r\n - invalid pTestWM argument"},
    };
    for (const auto& c : cases)
    {
        // The value -4 keeps errors apart from a refused pixel (0) and from a lake that met the
        // sea (-1).
        EXPECT_EQ(calc_WM_TestPixelFlood(c.hf, c.wm, c.aux, 1, 1, 30, 5.0f, false, 1, false), -4);
        EXPECT_TRUE(HasError(c.report)) << c.report;
    }
    // A water map smaller than the height field has no pixel there.
    CMapWrap small;
    ASSERT_TRUE(small.InitMap(2, 2, MAPTYPE_WM));
    // Pixel (3, 3) is inside the height field, so the coordinates pass and the failure comes from
    // reading the 2 x 2 water map.
    EXPECT_EQ(calc_WM_TestPixelFlood(HF, &small, Aux, 3, 3, 30, 5.0f, false, 1, false), -4);
    EXPECT_TRUE(HasError("calc_WM_TestPixelFlood error:\r\ncannot retrieve WM pixel"));
}

// --- Lake flooding -------------------------------------------------------------------

class FloodLakesTest : public WaterMapsTest<ProjectFilesTest>
{
protected:
    // Writes a default pixel everywhere, so a test sets just the design pixels it is about.
    CMapWrap* DesignMap(int nx, int ny)
    {
        CMapWrap* pDM = MakeMap("DM", nx, ny, MAPTYPE_DM);
        const DMPixel zero;
        for (int w = 0; w < ny; ++w)
            for (int u = 0; u < nx; ++u)
                EXPECT_TRUE(pDM->SetPixel(u, w, &zero));
        return pDM;
    }
    // A 64 x 64 cone around (32, 32), 0 at its centre, under a design map of
    // 8 x 8 whose only lakes value sits over the cone's pit.
    void Cone(float slope, uint8_t lakes)
    {
        Maps(64, 64);
        // With slope 1 the height equals the distance from the pit in pixels, so a lake at level L
        // is a disc of radius L. With slope 0.5 its radius is 2L.
        m4tr::test::Fill(*HF, [slope](int x, int y) {
            const float dx = static_cast<float>(x - 32);
            const float dy = static_cast<float>(y - 32);
            return slope * std::sqrt(dx * dx + dy * dy);
        });
        DM = DesignMap(8, 8);
        DMPixel px;
        px.Lakes = lakes;
        // One design pixel stands for 64 / 8 = 8 map pixels, so (4, 4) begins at map pixel (32,
        // 32), the pit.
        ASSERT_TRUE(DM->SetPixel(4, 4, &px));
    }
    CMapWrap* DM = nullptr;
};

TEST_F(FloodLakesTest, FewerThanEightPixelsPerDesignPixelIsAnInvalidBlockSize)
{
    Maps(64, 64);
    // 64 / 16 leaves 4 map pixels per design pixel. The 8 x 8 design maps of the other tests give
    // 8, just enough.
    DM = DesignMap(16, 16);
    EXPECT_FALSE(calc_WM_FloodLakes2(Group(), DM, HF, WM, Aux));
    EXPECT_TRUE(HasError("calc_WM_FloodLakes2 error:\r\n - Invalid block size"));
    EXPECT_TRUE(WM->IsInitialised()); // refused before it took the water map
}

TEST_F(FloodLakesTest, AnEmptyLakesLayerSucceedsAndFreesTheTestMap)
{
    Cone(1.0f, 0);
    // Sea that is there before the pass; flooding lakes must leave it in place.
    const WMPixel sea = W(1, 10, 0.0f);
    ASSERT_TRUE(WM->SetPixel(0, 0, &sea));
    ASSERT_TRUE(calc_WM_FloodLakes2(Group(), DM, HF, WM, Aux));
    // The test map is working storage for the pass, and its contents are gone after a success.
    // Tests must not read Aux from here on.
    EXPECT_FALSE(Aux->IsInitialised());
    EXPECT_TRUE(Group().Settings().Exists("CalcTimers.WM.FloodLakes"));
    EXPECT_EQ(Group().Settings().GetType("CalcTimers.WM.FloodLakes"), VarID_float);
    EXPECT_TRUE(WM->GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(WM->GetMapFlag(MAPFLAG_INVALID));
    // Both maps are handed back free, and the water map is marked ready and not invalid.
    EXPECT_FALSE(WM->GetBusyFlag());
    EXPECT_FALSE(HF->GetBusyFlag());
    EXPECT_EQ(GetWM(0, 0).Type, 10);
    EXPECT_TRUE(BodyLevels().empty());
}

// Q = 50 m here (scale 1, lakes 255); the cone's pit is at 0.
TEST_F(FloodLakesTest, LevelsClimbByDoublingWhileTheFloodsFit)
{
    Cone(1.0f, 255);
    ASSERT_TRUE(calc_WM_FloodLakes2(Group(), DM, HF, WM, Aux));
    // The levels are 3.125, 6.25, 12.5, 25 and 50. Dividing by powers of two is exact in float, so
    // the lists can be compared directly. Each level that fits adds a body of its own, so the list
    // records the whole climb.
    const std::vector<float> expected = {50.0f / 16, 50.0f / 8, 50.0f / 4, 50.0f / 2, 50.0f};
    EXPECT_EQ(BodyLevels(), expected);
    // The last, highest commit took over the earlier lakes' pixels.
    EXPECT_EQ(GetWM(32, 32).Level, 50.0f);
    EXPECT_EQ(GetWM(32, 32).Type, 30);
}

TEST_F(FloodLakesTest, AFailedFloodIsBisected)
{
    // At half of Q the lake would reach the sea 20 pixels from the pit.
    Cone(1.0f, 255);
    // The sea sits at distance 20 on the cone. A lake of level 12.5 stays clear of it, one of 25
    // runs into it.
    const WMPixel sea = W(1, 10, -100.0f);
    ASSERT_TRUE(WM->SetPixel(52, 32, &sea));
    ASSERT_TRUE(calc_WM_FloodLakes2(Group(), DM, HF, WM, Aux));
    // After the failure at 25 the search tries the middle between it and the last good level:
    // (12.5 + 25) / 2 = 18.75, or 50 x 3 / 8. That disc ends short of 20 and is committed.
    const std::vector<float> expected = {50.0f / 16, 50.0f / 8, 50.0f / 4, 50.0f * 3 / 8};
    EXPECT_EQ(BodyLevels(), expected);
    EXPECT_EQ(GetWM(52, 32).Type, 10);
}

// A count beyond a step's area limit is still a count: nothing is committed
// at that level, yet the search climbs on.
TEST_F(FloodLakesTest, AnOverLargeFloodCommitsNothingButTheSearchClimbs)
{
    // At half of Q the lake covers the whole map, more than that step allows.
    Cone(0.5f, 255);
    // The farthest corner is about 45.3 pixels from the pit, so about 22.6 high. Level 25 covers
    // it and with it the map, while 12.5 gives a radius of 25 and fits.
    ASSERT_TRUE(calc_WM_FloodLakes2(Group(), DM, HF, WM, Aux));
    // 25 is missing and 50 is present, though both cover the map: the area limit belongs to the
    // step, and the last one allows more.
    const std::vector<float> expected = {50.0f / 16, 50.0f / 8, 50.0f / 4, 50.0f};
    EXPECT_EQ(BodyLevels(), expected);
}

TEST_F(FloodLakesTest, AnAbortRemovesThisPassesLakesAndKeepsTheSea)
{
    // Two cones; the pass is aborted on its way to the second.
    Maps(64, 64);
    m4tr::test::Fill(*HF, [](int x, int y) {
        // The lower of two distances makes two pits, at (16, 16) and (48, 48), which are the first
        // pixels of design pixels (2, 2) and (6, 6).
        const float a = std::hypot(static_cast<float>(x - 16), static_cast<float>(y - 16));
        const float b = std::hypot(static_cast<float>(x - 48), static_cast<float>(y - 48));
        return std::min(a, b);
    });
    DM = DesignMap(8, 8);
    DMPixel px;
    px.Lakes = 255;
    ASSERT_TRUE(DM->SetPixel(2, 2, &px));
    ASSERT_TRUE(DM->SetPixel(6, 6, &px));
    // A sea of an earlier pass, its id clear of the ids this pass gives.
    const WMPixel sea = W(500, 10, -100.0f);
    ASSERT_TRUE(WM->SetPixel(63, 0, &sea));
    // The user cancels as the pass reaches the second cone's design pixel.
    AbortingProgressWindow window(Group(), "Flooding lakes on block 7, 7");
    Shell.Progress = &window;
    // The result is kept and checked later: the window is a local object, and a fatal assertion
    // before the pointer is set back would leave Shell.Progress pointing at a destroyed window.
    const bool ok = calc_WM_FloodLakes2(Group(), DM, HF, WM, Aux);
    Shell.Progress = &Progress;
    // Shows that the expected text came up and the cancel took place, so the false result is not
    // due to some other failure.
    EXPECT_TRUE(window.Cancelled);
    EXPECT_FALSE(ok);
    ASSERT_TRUE(WM->IsInitialised());
    // After an abort the map still exists and is free, but is flagged invalid; its earlier sea
    // stays readable.
    EXPECT_TRUE(WM->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_FALSE(WM->GetBusyFlag());
    EXPECT_EQ(GetWM(63, 0).Type, 10);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_NE(GetWM(x, y).Type, 30) << x << "," << y;
    // The body records go together with their pixels, so no record is left for a lake that is no
    // longer in the map.
    EXPECT_TRUE(BodyLevels().empty());
}
} // namespace
