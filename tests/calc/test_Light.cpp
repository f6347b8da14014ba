// The light map: one pixel's sun, sky, specular and underwater terms, the
// whole map under a zenith sun on the thread manager's workers, the
// anti-aliased shadow, the run's own decisions about water and shadows, the
// tile function's refusals, and normals worked out in the lighting pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/derived/DryLight.h"
#include "calc/derived/Light.h"
#include "calc/derived/Normals.h"
#include "calc/derived/TileJobs.h"
#include "calc/steps/CalcSteps.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/thread/CCalcThread.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

using namespace m4tr::test;

namespace
{
// Plain ints let expected values be written as sums of the sky and sun parts, and make them print
// as numbers, where a uint8_t would print as a character.
struct Rgb
{
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb Of(const uint8_t px[3])
{
    return {px[0], px[1], px[2]};
}

// Both sun vectors, vl and the one used under water, rvl, point straight up in units of 127. The
// sun is weighted by the ratio and the sky by 1 - ratio, and the intensity multiplies both; fields
// not set here keep their defaults.
LightParams Zenith(float ratio, float intensity, colour sun, colour amb)
{
    LightParams p;
    p.SunAmbRatio = ratio;
    p.Intensity = intensity;
    p.Sun = sun;
    p.Amb = amb;
    p.vl = p.rvl = {0, 0, 127};
    return p;
}

TEST(LightPixel, UnderWaterEachChannelHalvesOverItsOwnDepth)
{
    LightParams p = Zenith(0.5f, 1.0f, {0, 0, 0}, {200, 200, 200});
    p.Water = true;
    p.AbsDepth = {10.0f, 20.0f, 40.0f};
    const vector3c flat{0, 0, 127};
    uint8_t lm[3];
    // Negative depths mean a dry pixel, so absorption is skipped although Water is set. Half of
    // 200 gives the 100.
    calc_LM_LightPixel(p, flat, 1.0f, -1.0, -1.0, lm, nullptr);
    EXPECT_EQ(Of(lm), (Rgb{100, 100, 100})); // dry: the sky term alone
    calc_LM_LightPixel(p, flat, 1.0f, 10.0, 20.0, lm, nullptr);
    // The sky's path is the first depth, 10. The channels lose one halving, a half and a quarter
    // of one: 50, 70.7 cut to 70, and 84.1 cut to 84.
    EXPECT_EQ(Of(lm), (Rgb{50, 70, 84})); // 100 * 2^(-10 / depth)

    // The sun's slanted path is longer than the depth: twice as long, a
    // quarter of the light in the first channel; the surface's transmission
    // multiplies in.
    p = Zenith(1.0f, 1.0f, {200, 200, 200}, {0, 0, 0});
    // A ratio of 1 removes the sky. The sun starts at 200 * 0.5 = 100 and is halved by its own
    // path of 20: twice in the first channel for 25, once in the second for 50, and half a halving
    // in the third for 70.
    p.Water = true;
    p.AbsDepth = {10.0f, 20.0f, 40.0f};
    p.Tx = 0.5f;
    calc_LM_LightPixel(p, flat, 1.0f, 10.0, 20.0, lm, nullptr);
    EXPECT_EQ(Of(lm), (Rgb{25, 50, 70}));
}

TEST(LightPixel, SumsAboveFullClampPerChannelAndShadowLeavesTheSky)
{
    const LightParams p = Zenith(0.5f, 4.0f, {255, 10, 255}, {255, 10, 0});
    const vector3c flat{0, 0, 127};
    uint8_t lm[3];
    calc_LM_LightPixel(p, flat, 1.0f, -1.0, -1.0, lm, nullptr);
    // Each term is 0.5 * 4 = 2 times its colour. Red would be 510 + 510 and stops at 255; green is
    // 20 + 20 and stays below the limit, so clamping one channel does not scale the others.
    EXPECT_EQ(Of(lm), (Rgb{255, 40, 255}));
    // The third argument is the lit share of the sun. At 0 the sky's 2 * (255, 10, 0) remains,
    // with red still clamped.
    calc_LM_LightPixel(p, flat, 0.0f, -1.0, -1.0, lm, nullptr);
    EXPECT_EQ(Of(lm), (Rgb{255, 20, 0}));
    // A surface facing away gets no sun and half the sky.
    const vector3c down{0, 0, -127};
    calc_LM_LightPixel(Zenith(0.5f, 1.0f, {200, 200, 200}, {200, 100, 50}), down, 1.0f, -1.0, -1.0, lm, nullptr);
    // Facing straight down, the surface sees none of the sky either.
    EXPECT_EQ(Of(lm), (Rgb{0, 0, 0}));
    const vector3c wall{127, 0, 0};
    calc_LM_LightPixel(Zenith(0.5f, 1.0f, {200, 200, 200}, {200, 100, 50}), wall, 1.0f, -1.0, -1.0, lm, nullptr);
    // An upright wall stands at right angles to the zenith sun and sees half the sky: 200 * 0.5 *
    // 0.5 = 50, then 25, then 12.5 cut to 12.
    EXPECT_EQ(Of(lm), (Rgb{50, 25, 12}));
}

TEST(LightVectors, TheSunVectorPointsUpAtTheZenithAndTransmissionNeedsWater)
{
    // At an elevation of 90 the azimuth of 30 must have no effect on the vector.
    const LightVectors zenith = calc_LM_Vectors(30.0f, 90.0f, false, true, 0.8f);
    EXPECT_EQ(zenith.vl.x, 0);
    EXPECT_EQ(zenith.vl.y, 0);
    EXPECT_EQ(zenith.vl.z, 127);
    // Without water the 0.8 that was passed in is ignored and both transmissions stay at 1.
    EXPECT_EQ(zenith.Tx, 1.0f);
    EXPECT_EQ(zenith.TxAmb, 1.0f);
    const LightVectors low = calc_LM_Vectors(90.0f, 30.0f, true, true, 0.8f);
    // The components are cut, not rounded: 127 * cos 30 = 109.99 becomes 109 and 127 * sin 30 =
    // 63.5 becomes 63.
    EXPECT_EQ(low.vl.x, 109); // cos 30 towards +x
    EXPECT_EQ(low.vl.z, 63);
    EXPECT_GT(low.rvl.z, low.vl.z); // steeper under water
    EXPECT_EQ(low.TxAmb, 0.8f);
    EXPECT_LT(low.Tx, 0.8f); // less of a low sun gets through
    EXPECT_GT(low.Tx, 0.0f);
    EXPECT_GT(calc_LM_Vectors(90.0f, 80.0f, true, true, 0.8f).Tx, low.Tx);
    // With the angle-dependent loss switched off, the given 0.8 is used as it stands, even for a
    // low sun.
    EXPECT_EQ(calc_LM_Vectors(90.0f, 30.0f, true, false, 0.8f).Tx, 0.8f);
}

class LightTest : public CalcWorkersTest
{
protected:
    void SetUp() override
    {
        CalcWorkersTest::SetUp();
        Workers(8);
        // Work handed to the workers is looked up by name, so the names have to be registered
        // before a run. The registry passes the arguments first and the result second, while the
        // row's function takes them the other way round.
        for (const char* name : {"calc.LM.GenMap", "calc.LM.GenTile"})
            Registry.Add(name, [name](CVar* pArgs, CVar* pRval) { return Calc_FindRow(name)->Fn(pRval, pArgs); });
        // These maps exist by name but hold no pixels. A run can therefore find them and decide
        // for itself whether to allocate, skip or do without them.
        for (const char* name : {"LM", "SpecLM", "SH", "WM", "TX", "AM"})
            ASSERT_NE(MakeMap(name, 0, 0, MAPTYPE_RGB), nullptr);
        Set("LM.ShadowFlag", false);
        Set("LM.UseWM", false);
        Set("LM.Azim", 0.0f);
        Set("LM.Elev", 90.0f);
        Set("LM.SunAmbRatio", 0.75f);
        Set("LM.Brightness", 1.0f);
        // The values are picked so that the cutting shows. In blue, 255 * 0.25 = 63.75 and 31 *
        // 0.75 = 23.25 would add up to 87, but each term is cut before the sum, so 63 + 23 = 86 is
        // expected.
        Set("LM.Sun", colour{201, 101, 31});
        Set("LM.Amb", colour{80, 120, 255});
    }

    // The setting's type is taken from T, and whatever is neither bool nor colour is stored as a
    // float. An int or a vector passed here would be stored under the wrong type, so tests needing
    // those call Settings().Set directly.
    template <typename T>
    void Set(const char* key, const T& value)
    {
        VarID id = VarID_float;
        if constexpr (std::is_same_v<T, bool>)
            id = VarID_bool;
        else if constexpr (std::is_same_v<T, colour>)
            id = VarID_colour;
        ASSERT_TRUE(Group().Settings().Set(key, id, &value)) << key;
    }

    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetMap(name, &pMap));
        return pMap;
    }

    // Flat ground with its normals, every normal n.
    void Ground(int nx, int ny, vector3c n = {0, 0, 127})
    {
        // The heights are flat whatever n is. The stored normals need not agree with the ground,
        // which lets a test tell whether a run used the stored normals or derived its own.
        CMapWrap* pHF = MakeMap("HF", nx, ny, MAPTYPE_HF);
        ASSERT_NE(pHF, nullptr);
        Fill(*pHF, 0.0f);
        CMapWrap* pTN = MakeMap("TN", nx, ny, MAPTYPE_TN);
        ASSERT_NE(pTN, nullptr);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                ASSERT_TRUE(pTN->SetPixel(x, y, &n));
    }

    Rgb Pixel(const char* map, int x, int y)
    {
        uint8_t px[3] = {};
        EXPECT_TRUE(Map(map)->GetPixel(x, y, px));
        return Of(px);
    }

    // Every pixel of the map is c.
    void ExpectAll(const char* map, Rgb c)
    {
        CMapWrap* pMap = Map(map);
        ASSERT_TRUE(pMap->IsInitialised());
        // The counter goes up at each pixel that differs but only the first three are printed, so
        // a wholly wrong map gives a short report and still fails on the total.
        int wrong = 0;
        for (int y = 0; y < pMap->GetHeight(); ++y)
            for (int x = 0; x < pMap->GetWidth(); ++x)
                if (Pixel(map, x, y) != c && ++wrong <= 3)
                    ADD_FAILURE() << map << " " << x << ", " << y << ": " << Pixel(map, x, y);
        EXPECT_EQ(wrong, 0);
    }

    std::string Reports()
    {
        std::string all;
        for (const std::string& e : Errors())
            all += e + "\n";
        return all;
    }
};

TEST_F(LightTest, FlatGroundUnderTheZenithSunGetsTheSkyAndSunShares)
{
    // The size is no whole number of tiles in either direction if they are of 64, so short tiles
    // at the right and lower edges would be covered too.
    Ground(300, 170);
    Set("LM.ShadowFlag", true); // no shadows with the sun overhead
    Set("LM.Azim", 270.0f);
    ASSERT_TRUE(calc_LM_GenMap(Group())) << Reports();
    // trunc(Amb * 0.25) + trunc(Sun * 0.75)
    ExpectAll("LM", {20 + 150, 30 + 75, 63 + 23});
    EXPECT_TRUE(LogContains("ElevDeg is 90; shadow casting is disabled"));
    // Shadows were asked for, but the run drops them for a zenith sun and so does not allocate the
    // shadow map.
    EXPECT_FALSE(Map("SH")->IsInitialised());
    float azim = 0.0f;
    EXPECT_TRUE(Group().Settings().Get("LM.Azim", VarID_float, &azim));
    // The run writes the azimuth back to the settings, with 270 turned into the equal angle -90.
    EXPECT_EQ(azim, -90.0f);

    EXPECT_TRUE(Group().Settings().GetOpFlag("GenLM"));
    // A new light map marks "TX" as out of date, while the light map itself ends up ready,
    // modified and no longer invalid.
    EXPECT_TRUE(Map("TX")->GetMapFlag(MAPFLAG_INVALID));
    CMapWrap* pLM = Map("LM");
    EXPECT_TRUE(pLM->GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(pLM->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_TRUE(pLM->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FALSE(Map("SpecLM")->IsInitialised());
    for (const char* name : {"HF", "TN", "LM", "SH", "WM"})
        EXPECT_FALSE(Map(name)->GetBusyFlag()) << name;
    float seconds = -1.0f;
    EXPECT_TRUE(Group().Settings().Get("CalcTimers.LM.CalcLighting", VarID_float, &seconds));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LightTest, ThreeOfNineShadowedNeighboursLeaveTwoThirdsOfTheSun)
{
    Ground(9, 9);
    // calc_LM_lighting is the lighting pass alone. It casts no shadows of its own here, so the
    // light map and the hand-made shadow map must exist beforehand.
    CMapWrap* pLM = MakeMap("LM", 9, 9, MAPTYPE_RGB);
    CMapWrap* pSH = MakeMap("SH", 9, 9, MAPTYPE_BYTE);
    ASSERT_TRUE(pLM && pSH);
    const uint8_t shadowed = 3;
    // This row lies just above (4, 4), so 3 of the 9 pixels around that one are shadowed and 6 / 9
    // of the sun is left.
    for (int x = 3; x <= 5; ++x)
        ASSERT_TRUE(pSH->SetPixel(x, 3, &shadowed));
    // The block fills all nine pixels around (7, 7), which leaves no sun there at all.
    for (int y = 6; y < 9; ++y)
        for (int x = 6; x < 9; ++x)
            ASSERT_TRUE(pSH->SetPixel(x, y, &shadowed));
    Set("LM.ShadowFlag", true);
    ASSERT_TRUE(calc_LM_lighting(Group())) << Reports();
    EXPECT_EQ(Pixel("LM", 4, 4), (Rgb{20 + 100, 30 + 50, 63 + 15})); // H = 2/3 * 0.75 = 0.5
    EXPECT_EQ(Pixel("LM", 7, 7), (Rgb{20, 30, 63}));                 // the sky alone
    EXPECT_EQ(Pixel("LM", 1, 1), (Rgb{170, 105, 86}));
    EXPECT_EQ(Pixel("LM", 8, 8), (Rgb{20, 30, 63})); // a corner reads its four neighbours
    // On the bottom edge only six pixels of the 3 x 3 square are inside the map. Two of them, (6,
    // 7) and (6, 8), are shadowed, so 4 / 6 of the sun is left; dividing by nine would give the
    // wrong share.
    EXPECT_EQ(Pixel("LM", 5, 8), (Rgb{20 + 100, 30 + 50, 63 + 15}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LightTest, AHalfLitSlopeGetsTheFifthPowerHighlight)
{
    // Q = cos 60 between the slope (89, 0, 89) and the sun at 45 degrees from the north.
    Ground(20, 20, {89, 0, 89});
    // The sun vector's parts are cut to 89, and 89 * 89 / (127 * 127) would be just 0.491. The
    // expected 127 = 255 * 0.5 needs the real lengths divided out. The highlight is 0.5 to the
    // fifth power, 255 / 32 = 7.97, cut to 7.
    Set("LM.Elev", 45.0f);
    Set("LM.SunAmbRatio", 1.0f);
    Set("LM.Sun", colour{255, 255, 255});
    Set("LM.SpecularFlag", true);
    Set("LM.Spec", colour{255, 255, 255});
    ASSERT_TRUE(calc_LM_GenMap(Group())) << Reports();
    ExpectAll("SpecLM", {7, 7, 7});
    ExpectAll("LM", {127, 127, 127});
    EXPECT_TRUE(Map("SpecLM")->GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(Map("SpecLM")->GetBusyFlag());
}

TEST_F(LightTest, AMissingWaterMapTurnsWaterOffForThisRunOnly)
{
    Ground(16, 16);
    Set("LM.UseWM", true); // no water map, and no water settings either
    ASSERT_TRUE(calc_LM_GenMap(Group())) << Reports();
    ExpectAll("LM", {170, 105, 86});
    // Starting from false makes sure that the true checked below was read from the setting: the
    // run does without water but leaves the user's choice alone.
    bool useWM = false;
    EXPECT_TRUE(Group().Settings().Get("LM.UseWM", VarID_bool, &useWM));
    EXPECT_TRUE(useWM);
}

TEST_F(LightTest, AKeptShadowMapIsUsedAgainAndAStaleOneIsRecast)
{
    Ground(32, 32);
    Set("LM.ShadowFlag", true);
    Set("LM.RecalcShadowFlag", false);
    Set("LM.Elev", 45.0f);
    ASSERT_TRUE(calc_LM_GenMap(Group())) << Reports(); // none yet: cast
    EXPECT_TRUE(Map("SH")->GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(Map("SH")->GetBusyFlag());
    // Flat ground casts no shadow, so this mark could not come from a new cast. Finding it after
    // the second run shows that the map was kept, and the light at (10, 10) is dimmer because the
    // mark is one of its nine shadow samples.
    const uint8_t marked = 9;
    ASSERT_TRUE(Map("SH")->SetPixel(10, 10, &marked));
    ASSERT_TRUE(calc_LM_GenMap(Group())) << Reports();
    uint8_t c = 0;
    ASSERT_TRUE(Map("SH")->GetPixel(10, 10, &c));
    EXPECT_EQ(c, marked); // used again, not recast
    EXPECT_NE(Pixel("LM", 10, 10), Pixel("LM", 20, 20));

    // The invalid flag has to win over the setting that asks for the old shadows to be kept.
    Map("SH")->SetMapFlag(MAPFLAG_INVALID, true);
    ASSERT_TRUE(calc_LM_GenMap(Group())) << Reports();
    EXPECT_TRUE(LogContains("shadow map was invalidated; erased for re-generation"));
    ASSERT_TRUE(Map("SH")->GetPixel(10, 10, &c));
    EXPECT_EQ(c, 0); // flat ground casts no shadow
    EXPECT_EQ(Pixel("LM", 10, 10), Pixel("LM", 20, 20));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LightTest, ABusyOrInvalidInputStopsTheRunWithNoFlagLeftSet)
{
    Ground(8, 8);
    ASSERT_TRUE(Map("TN")->SetBusyFlag(true));
    EXPECT_FALSE(calc_LM_GenMap(Group()));
    // The busy flag is taken back first, so that the second run gets past that check and stops at
    // the invalid flag instead.
    Map("TN")->SetBusyFlag(false);
    Map("TN")->SetMapFlag(MAPFLAG_INVALID, true);
    EXPECT_FALSE(calc_LM_GenMap(Group()));
    const auto boxes = Env.Boxes.Boxes();
    // One message for each run: a refusal must not be followed by further messages from later
    // checks.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "Normals map is busy");
    EXPECT_EQ(boxes[1].Text, "Terrain normals data has been invalidated\r\nPlease re-calculate map before proceeding");
    for (const char* name : {"HF", "TN", "LM", "SH"})
        EXPECT_FALSE(Map(name)->GetBusyFlag()) << name;
}

TEST_F(LightTest, TheTileFunctionRefusesAListWithoutItsResolutions)
{
    Ground(8, 8);
    CMapWrap* pLM = MakeMap("LM", 8, 8, MAPTYPE_RGB);
    // The tile function is fetched from the table and called directly on this thread, so its own
    // checks of the tile's list are tested without the map-level code filling that list in.
    const HostFnRow* pRow = Calc_FindRow("calc.LM.GenTile");
    ASSERT_NE(pRow, nullptr);
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    CVar tiles;
    ASSERT_TRUE(tiles.Create(VarID_varlist, "tiles"));
    const CTileRun run(Group(), 64, 1024);
    CVar params;
    ASSERT_TRUE(params.Create(VarID_varlist, "params"));
    const TileCommon common{{{"pHF", Map("HF")}, {"pTN", Map("TN")}, {"pLM", pLM}}, params.GetList(), nullptr, run.Id()};
    // The area is given by its first and last pixels, both included, so 0 to 7 covers the whole 8
    // x 8 map in one tile.
    ASSERT_TRUE(calc_AddTileInfo(*tiles.GetList(), common, {0, 7, 0, 7}));
    CVar* pTile = nullptr;
    ASSERT_TRUE(tiles.GetList()->GetItemI(0, &pTile));
    EXPECT_FALSE(pRow->Fn(&rval, pTile));
    EXPECT_TRUE(HasError("qelfunc_calc_LM_GenTile error\r\n - cannot retrieve params.AM_in_HF"));
    const int32_t one = 1;
    CVarList& p = *params.GetList();
    // Everything up to the sun vector is supplied now, so the next refusal has to name the one
    // required entry still lacking, rvl.
    ASSERT_TRUE(p.AddValue(VarID_int, "AM_in_HF", &one));
    ASSERT_TRUE(p.AddValue(VarID_int, "TN_in_HF", &one));
    ASSERT_TRUE(p.AddValue(VarID_int, "LM_in_HF", &one));
    const colour white{255, 255, 255};
    const vector3c up{0, 0, 127};
    ASSERT_TRUE(p.AddValue(VarID_colour, "SunClr", &white));
    ASSERT_TRUE(p.AddValue(VarID_colour, "AmbClr", &white));
    ASSERT_TRUE(p.AddValue(VarID_vector3c, "vl", &up));
    // The tile entry is built again after each change to the parameters, so that the call works
    // from the list as it then stands.
    ASSERT_TRUE(tiles.GetList()->DeleteItemI(0));
    ASSERT_TRUE(calc_AddTileInfo(*tiles.GetList(), common, {0, 7, 0, 7}));
    ASSERT_TRUE(tiles.GetList()->GetItemI(0, &pTile));
    EXPECT_FALSE(pRow->Fn(&rval, pTile));
    EXPECT_TRUE(HasError("qelfunc_calc_LM_GenTile error\r\n - cannot retrieve params.rvl"));
    ASSERT_TRUE(p.AddValue(VarID_vector3c, "rvl", &up));
    ASSERT_TRUE(tiles.GetList()->DeleteItemI(0));
    ASSERT_TRUE(calc_AddTileInfo(*tiles.GetList(), common, {0, 7, 0, 7}));
    ASSERT_TRUE(tiles.GetList()->GetItemI(0, &pTile));
    // Intensity and ratio default to 1: the sun alone, full.
    EXPECT_TRUE(pRow->Fn(&rval, pTile)) << Reports();
    ExpectAll("LM", {255, 255, 255});
}
TEST_F(LightTest, TheLightStepRunsFromTheCalculationThread)
{
    // Begin can only run a step that has been registered. The steps are taken away again after the
    // join, when the thread no longer needs them.
    ASSERT_TRUE(CALC_RegisterMainSteps());
    Ground(24, 16);
    ASSERT_TRUE(Group().Calc().Begin(CALC_LM_GENMAP));
    Group().Calc().Join();
    CALC_UnregisterMainSteps();
    EXPECT_TRUE(Errors().empty()) << Reports();
    ExpectAll("LM", {170, 105, 86});
    EXPECT_TRUE(Group().Settings().GetOpFlag("GenLM"));
}
TEST_F(LightTest, TheRowsLightEveryNormalAsThePixelRuleDoes)
{
    // Normals of every direction and length, the zero vector among them, in
    // blocks five pixels wide (tiles of 25, a grid cell of 6): four at once
    // and one alone in each row of a block.
    const int nx = 250;
    const int ny = 40;
    Ground(nx, ny);
    CMapWrap* pTN = Map("TN");
    // The modulus spreads each component over the full signed byte, -128 included, which has no
    // positive counterpart. At (1, 0) the normal is (-91, -115, -121).
    const auto normal = [](int x, int y) {
        if (x == 0 && y == 0)
            return vector3c{0, 0, 0};
        return vector3c{static_cast<int8_t>((x * 37 + y * 11) % 256 - 128),
                        static_cast<int8_t>((x * 13 + y * 29) % 256 - 128),
                        static_cast<int8_t>((x * 7 + y * 3) % 256 - 128)};
    };
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
        {
            const vector3c n = normal(x, y);
            ASSERT_TRUE(pTN->SetPixel(x, y, &n));
        }
    ASSERT_NE(MakeMap("LM", nx, ny, MAPTYPE_RGB), nullptr);
    Set("LM.Azim", 30.0f);
    Set("LM.Elev", 40.0f);
    Set("LM.SunAmbRatio", 0.6f);
    Set("LM.Brightness", 1.3f);
    Set("LM.Sun", colour{250, 200, 90});
    Set("LM.Amb", colour{60, 90, 250});
    ASSERT_TRUE(calc_LM_lighting(Group())) << Reports();

    LightParams p = Zenith(0.6f, 1.3f, {250, 200, 90}, {60, 90, 250});
    // The expected values use the same settings passed through the same vector function, with
    // water off so that the transmissions stay at 1. A difference can then only come from how the
    // rows are lit.
    const LightVectors v = calc_LM_Vectors(30.0f, 40.0f, false, false, 1.0f);
    p.vl = v.vl;
    p.rvl = v.rvl;
    int wrong = 0;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
        {
            uint8_t expected[3];
            // The single-pixel rule is the reference. The row code may work on several pixels at
            // once but has to match it exactly, byte for byte.
            calc_LM_LightPixel(p, normal(x, y), 1.0f, -1.0, -1.0, expected, nullptr);
            if (Pixel("LM", x, y) != Of(expected) && ++wrong <= 3)
                ADD_FAILURE() << x << ", " << y << ": " << Pixel("LM", x, y) << " for " << Of(expected);
        }
    EXPECT_EQ(wrong, 0);
}
TEST_F(LightTest, MosaicMapsAreLitAsTheSameMapsInMemory)
{
    // Normals of every direction in tiles of 48 under a light map in tiles
    // of 64: the light map's rows cross the normals' tile borders.
    const int nx = 150;
    const int ny = 110;
    Ground(nx, ny);
    std::vector<vector3c> normals;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            normals.push_back({static_cast<int8_t>((x * 37 + y * 11) % 256 - 128),
                               static_cast<int8_t>((x * 13 + y * 29) % 256 - 128),
                               static_cast<int8_t>((x * 7 + y * 3) % 256 - 128)});
    // Both runs are filled from the one stored list, so the mosaic holds exactly the normals that
    // the map in memory held.
    const auto fillNormals = [&](CMapWrap& tn) {
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                ASSERT_TRUE(tn.SetPixel(x, y, &normals[static_cast<size_t>(y * nx + x)]));
    };
    const auto bytes = [&](CMapWrap& map) {
        std::vector<uint8_t> all;
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                uint8_t px[3] = {};
                EXPECT_TRUE(map.GetPixel(x, y, px));
                all.insert(all.end(), px, px + 3);
            }
        return all;
    };
    fillNormals(*Map("TN"));
    ASSERT_NE(MakeMap("LM", nx, ny, MAPTYPE_RGB), nullptr);
    Set("LM.Azim", 30.0f);
    Set("LM.Elev", 40.0f);
    ASSERT_TRUE(calc_LM_lighting(Group())) << Reports();
    const std::vector<uint8_t> inMemory = bytes(*Map("LM"));

    CMapWrap& tn = *Map("TN");
    // The mosaics take the place of the old maps under the same names, because the lighting pass
    // finds its maps by name. The result in memory was copied out above for that reason.
    tn.FreeMap(true);
    ASSERT_TRUE(tn.InitMap2(nx, ny, MAPTYPE_TN, 1.0f, false, MAPALLOC_VIRTUAL, 48));
    fillNormals(tn);
    CMapWrap& lm = *Map("LM");
    lm.FreeMap(true);
    ASSERT_TRUE(lm.InitMap2(nx, ny, MAPTYPE_RGB, 1.0f, false, MAPALLOC_VIRTUAL, 64));
    // Had either map stayed an ordinary one, the comparison would pass without a tile border being
    // crossed.
    ASSERT_TRUE(tn.IsMosaic() && lm.IsMosaic());
    ASSERT_TRUE(calc_LM_lighting(Group())) << Reports();
    EXPECT_EQ(bytes(lm), inMemory);
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(LightTest, MosaicsWithShadowsWaterAndHighlightsAreLitAsInMemory)
{
    // The rows that read shadows and water and write highlights: every map
    // a mosaic of tiles that the light map's rows cross, against the same
    // maps in memory. Shadow counts, lake levels and normals vary per pixel;
    // the map's edges read their neighbours one by one.
    const int nx = 150;
    const int ny = 110;
    Ground(nx, ny);
    Set("LM.Azim", 30.0f);
    Set("LM.Elev", 40.0f);
    Set("LM.ShadowFlag", true);
    Set("LM.UseWM", true);
    Set("LM.SpecularFlag", true);
    Set("LM.Spec", colour{250, 240, 200});
    Set("LM.DoFresnel", true);
    Set("LM.DefaultTx", 0.9f);
    const vector3f absRGB{20.0f, 50.0f, 100.0f};
    ASSERT_TRUE(Group().Settings().Set("LM.AbsRGB", VarID_vector3f, &absRGB));
    // A tile of 0 builds every map in memory and 64 builds them as mosaics. The edges then are 64,
    // 48 and 32, so a row of the light map crosses the borders of the other maps at different
    // places.
    const auto run = [&](int tile) {
        const auto make = [&](const char* name, int type, int edge) {
            CMapWrap* pMap = Map(name);
            pMap->FreeMap(true);
            EXPECT_TRUE(tile ? pMap->InitMap2(nx, ny, type, 1.0f, false, MAPALLOC_VIRTUAL, edge)
                             : pMap->InitMap(nx, ny, type));
            return pMap;
        };
        CMapWrap* pHF = make("HF", MAPTYPE_HF, tile);
        CMapWrap* pTN = make("TN", MAPTYPE_TN, tile * 3 / 4);
        CMapWrap* pSH = make("SH", MAPTYPE_BYTE, tile / 2);
        CMapWrap* pWM = make("WM", MAPTYPE_WM, tile);
        make("LM", MAPTYPE_RGB, tile);
        make("SpecLM", MAPTYPE_RGB, tile * 3 / 4);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                const float h = 0.02f * static_cast<float>(x + y);
                // The third component runs from 7 to 126, so each normal faces upwards, at least a
                // little.
                const vector3c n{static_cast<int8_t>((x * 37 + y * 11) % 256 - 128),
                                 static_cast<int8_t>((x * 13 + y * 29) % 256 - 128),
                                 static_cast<int8_t>((x * 7 + y * 3) % 120 + 7)};
                // The pattern marks about two pixels in seven with counts of 1 to 3, so many 3 x 3
                // squares are partly shadowed and the softened edge is exercised.
                const uint8_t c = (x * 5 + y * 3) % 7 < 2 ? static_cast<uint8_t>(1 + x % 3) : 0;
                WMPixel w;
                // The lake covers the left half, and its bed rises through the surface. At (0, 0)
                // the water is 2 deep, while at (74, 109) the ground is at 3.66 and the level at
                // 3.09, so pixels above the water are met inside the lake area too.
                if (x < nx / 2)
                {
                    w.Type = WATER_LAKE;
                    w.Level = 2.0f + 0.01f * static_cast<float>(y);
                }
                EXPECT_TRUE(pHF->SetPixel(x, y, &h) && pTN->SetPixel(x, y, &n) && pSH->SetPixel(x, y, &c) &&
                            pWM->SetPixel(x, y, &w));
            }
        EXPECT_TRUE(calc_LM_lighting(Group())) << Reports();
        const auto bytes = [&](const char* name) {
            std::vector<uint8_t> all;
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x)
                {
                    uint8_t px[3] = {};
                    EXPECT_TRUE(Map(name)->GetPixel(x, y, px));
                    all.insert(all.end(), px, px + 3);
                }
            return all;
        };
        EXPECT_EQ(Map("LM")->IsMosaic(), tile != 0);
        return std::pair{bytes("LM"), bytes("SpecLM")};
    };
    const auto inMemory = run(0);
    // The highlight map must hold both zero and other bytes. A blank or uniformly filled one would
    // agree between the two runs without proving anything.
    EXPECT_GT(std::count(inMemory.second.begin(), inMemory.second.end(), uint8_t{0}), 0); // some shade
    EXPECT_LT(std::count(inMemory.second.begin(), inMemory.second.end(), uint8_t{0}),
              static_cast<std::ptrdiff_t>(inMemory.second.size()));
    EXPECT_EQ(run(64), inMemory);
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(LightTest, ALightMapWithMipLevelsFillsThemAsItsPixelsAreLit)
{
    Ground(40, 24, {30, -40, 100});
    CMapWrap* pLM = MakeMap("LM", 40, 24, MAPTYPE_RGB);
    ASSERT_NE(pLM, nullptr);
    // The level is added by hand at half the size, 20 x 12, and has to match the increment of 2
    // set below.
    CVar* pLevel = nullptr;
    ASSERT_TRUE(pLM->GetMipMapList().Create(VarID_map, "2", &pLevel));
    ASSERT_TRUE(static_cast<CMapWrap*>(pLevel->GetDataPtr())->InitMap(20, 12, MAPTYPE_RGB));
    pLM->SetMipMapsEnabled(true);
    pLM->SetMipIncrement(2);
    ASSERT_TRUE(calc_LM_lighting(Group())) << Reports();
    CMapWrap* pHalf = pLM->GetMipMapLevel(0);
    ASSERT_NE(pHalf, nullptr);
    // All normals are alike, so the light map is one colour and any mean of its pixels is that
    // same colour. The check against black keeps an unfilled level from passing.
    const Rgb lit = Pixel("LM", 0, 0);
    EXPECT_NE(lit, (Rgb{0, 0, 0}));
    ExpectAll("LM", lit);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
        {
            uint8_t px[3] = {};
            ASSERT_TRUE(pHalf->GetPixel(x, y, px));
            ASSERT_EQ(Of(px), lit) << x << ", " << y;
        }
}

TEST_F(LightTest, ALightMapBesideFinerNormalsWorksOutItsOwnFromTheHeightField)
{
    // Normals at twice the height field's resolution are no use to a light
    // map at its resolution: it takes the slopes of the height field itself,
    // also of one that is a mosaic.
    const int nx = 90;
    const int ny = 70;
    // Both maps are made at 180 x 140 and the height field is then replaced by one of 90 x 70,
    // which leaves the normals at twice its resolution. They all point straight up, so light
    // worked out from them would be one flat colour, unlike that of the hills.
    Ground(2 * nx, 2 * ny);
    Map("HF")->FreeMap(true);
    CMapWrap* pHF = MakeMap("HF", nx, ny, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    const auto hills = [](int x, int y) {
        return 30.0f * std::sin(x * 0.21f) * std::cos(y * 0.13f) + 4.0f * std::sin((x + 3 * y) * 0.7f);
    };
    Fill(*pHF, hills);
    const int32_t two = 2;
    // The setting has to agree with the maps just made: it tells the run that there are two
    // normals to a height field pixel in each direction.
    ASSERT_TRUE(Group().Settings().Set("TN.TN_in_HF", VarID_int, &two));
    ASSERT_NE(MakeMap("LM", nx, ny, MAPTYPE_RGB), nullptr);
    Set("LM.Azim", 120.0f);
    Set("LM.Elev", 30.0f);
    LightParams p = Zenith(0.75f, 1.0f, {201, 101, 31}, {80, 120, 255});
    const LightVectors v = calc_LM_Vectors(120.0f, 30.0f, false, false, 1.0f);
    p.vl = v.vl;
    p.rvl = v.rvl;
    for (const bool mosaic : {false, true})
    {
        SCOPED_TRACE(mosaic ? "mosaic height field" : "height field in memory");
        if (mosaic)
        {
            pHF->FreeMap(true);
            ASSERT_TRUE(pHF->InitMap2(nx, ny, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 32));
            Fill(*pHF, hills);
        }
        ASSERT_TRUE(calc_LM_lighting(Group())) << Reports();
        int wrong = 0;
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                int8_t n[3] = {};
                // The reference normal is worked out from the height field at its own resolution,
                // one pixel at a time, then lit by the single-pixel rule.
                ASSERT_TRUE(calc_TN_GenPixel(Group(), x, y, 1, 1, false, n, nullptr, pHF, nullptr));
                uint8_t expected[3];
                calc_LM_LightPixel(p, {n[0], n[1], n[2]}, 1.0f, -1.0, -1.0, expected, nullptr);
                if (Pixel("LM", x, y) != Of(expected) && ++wrong <= 3)
                    ADD_FAILURE() << x << ", " << y << ": " << Pixel("LM", x, y) << " for " << Of(expected);
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(LightTest, ALightMapFinerThanTheNormalsWorksOutItsOwn)
{
    // A slope rising to +x under the zenith sun: normals (-90, 0, 90) at
    // every light-map pixel, calculated at twice the height field's resolution.
    Ground(20, 12, {0, 0, 127});
    Fill(*Map("HF"), [](int x, int) { return static_cast<float>(x); });
    const int32_t two = 2;
    ASSERT_TRUE(Group().Settings().Set("LM.LM_in_HF", VarID_int, &two));
    ASSERT_TRUE(calc_LM_GenMap(Group())) << Reports();
    ASSERT_EQ(Map("LM")->GetWidth(), 40);
    ASSERT_EQ(Map("LM")->GetHeight(), 24);
    LightParams p = Zenith(0.75f, 1.0f, {201, 101, 31}, {80, 120, 255});
    uint8_t expected[3];
    // A rise of one for each pixel gives (-1, 0, 1) scaled to a length of 127, that is 89.8, which
    // is rounded to 90 here.
    calc_LM_LightPixel(p, {-90, 0, 90}, 1.0f, -1.0, -1.0, expected, nullptr);
    ExpectAll("LM", Of(expected));
}

// --- Normals and light in one pass ---------------------------------------------------------------

class NormalsAndLightTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        for (const char* name : {"calc.TN.GenTile", "calc.TN.GenMap"})
            Registry.Add(name, [name](CVar* pArgs, CVar* pRval) { return Calc_FindRow(name)->Fn(pRval, pArgs); });
        Set("LM.Azim", 120.0f);
        Set("LM.Elev", 30.0f);
    }

    static float Hills(int x, int y)
    {
        return 30.0f * std::sin(x * 0.21f) * std::cos(y * 0.13f) + 4.0f * std::sin((x + 3 * y) * 0.7f);
    }

    // Normals are signed, but their raw bytes are collected as they are. That is enough for an
    // exact comparison and lets one helper serve both kinds of map.
    static std::vector<uint8_t> Bytes(CMapWrap& map)
    {
        std::vector<uint8_t> all;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                uint8_t px[3] = {};
                EXPECT_TRUE(map.GetPixel(x, y, px));
                all.insert(all.end(), px, px + 3);
            }
        return all;
    }

    // What a run leaves: both maps, their flags and the steps done.
    struct Outcome
    {
        std::vector<uint8_t> TN, LM;
        std::vector<bool> Flags;
    };
    Outcome Take()
    {
        Outcome o{Bytes(*Map("TN")), Bytes(*Map("LM")), {}};
        for (const char* name : {"TN", "LM", "TX"})
            for (int flag : {MAPFLAG_READY, MAPFLAG_INVALID, MAPFLAG_MODIFIED})
                o.Flags.push_back(Map(name)->GetMapFlag(flag));
        for (const char* op : {"Ops.GenTN", "Ops.GenLM"})
        {
            // A setting that is absent leaves this false, so a step that was not recorded counts
            // as not done.
            bool done = false;
            Group().Settings().Get(op, VarID_bool, &done);
            o.Flags.push_back(done);
        }
        for (const char* name : {"HF", "TN", "LM", "SH"})
            o.Flags.push_back(Map(name)->GetBusyFlag());
        return o;
    }
};

TEST_F(NormalsAndLightTest, OnePassLeavesWhatTheTwoStepsLeave)
{
    // Dry rows straight from the new normals; shadows, whose pixels read
    // back the normals their row has just written; and finer normals, which
    // the pass cannot work out and so calculates first.
    const struct
    {
        const char* Name;
        bool Shadow;
        int32_t TN_in_HF;
    } cases[] = {{"dry", false, 1}, {"shadows", true, 1}, {"finer normals", false, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Maps of the previous case are dropped first, since the normals of the last case have
        // another size and shadows must not carry over from one case to the next.
        for (const char* name : {"HF", "TN", "LM", "SH"})
            if (CMapWrap* pMap = nullptr; GetMap(name, &pMap) && pMap)
                pMap->FreeMap(true);
        Ground(97, 61);
        Fill(*Map("HF"), Hills);
        // The normals written by Ground are thrown away, so the step allocates its own map at the
        // resolution set below.
        Map("TN")->FreeMap(true);
        Set("LM.ShadowFlag", c.Shadow);
        ASSERT_TRUE(Group().Settings().Set("TN.TN_in_HF", VarID_int, &c.TN_in_HF));
        ASSERT_TRUE(calc_TN_GenMap(Group())) << Reports();
        // Seeded after the normals are made, right before the shadows are cast, so that both ways
        // start their rays from the same state.
        mySRand(7);
        ASSERT_TRUE(calc_LM_GenMap(Group())) << Reports();
        const Outcome twoSteps = Take();
        ASSERT_EQ(twoSteps.TN.size(), 3u * 97 * 61 * c.TN_in_HF * c.TN_in_HF);

        // Freeing both maps makes sure that nothing from the two steps can pass for the result of
        // the one pass.
        Map("TN")->FreeMap(true);
        Map("LM")->FreeMap(true);
        mySRand(7); // the shadow's rays draw random offsets
        ASSERT_TRUE(calc_TNLM_GenMap(Group())) << Reports();
        const Outcome onePass = Take();
        // Comparing inside EXPECT_TRUE keeps a failure from printing many thousands of bytes.
        EXPECT_TRUE(onePass.TN == twoSteps.TN);
        EXPECT_TRUE(onePass.LM == twoSteps.LM);
        EXPECT_EQ(onePass.Flags, twoSteps.Flags);
        EXPECT_TRUE(Errors().empty()) << Reports();
    }
}

TEST_F(NormalsAndLightTest, OnePassMeetsThePixelRulesOnAwkwardHeights)
{
    // Rows of 150 (runs of 64, steps of 16 or 8 and a short end) over
    // heights that try each rule's edges: not-a-number, both infinities,
    // altitudes whose differences overflow, subnormal ones, flat ground and a
    // cliff too steep for the normal's length to keep its 1; with each row
    // kernel this processor has, on a map that ends and on one that wraps.
    const int nx = 150;
    const int ny = 24;
    const float inf = std::numeric_limits<float>::infinity();
    // Placed where the row code changes gear: (63, 6) and (64, 6) sit on both sides of a run of
    // 64, and the heights at (47, 5) and (48, 5) differ by 6.0e38, more than a float can hold. The
    // two in columns 149 and 0 are seen across the edge when the map wraps.
    const struct
    {
        int X, Y;
        float H;
    } odd[] = {{5, 2, std::nanf("")}, {20, 3, inf},     {33, 4, -inf},     {47, 5, 3.0e38f},
               {48, 5, -3.0e38f},     {63, 6, 1.0e30f}, {64, 6, -1.0e30f}, {130, 20, std::nanf("")},
               {149, 21, inf},        {0, 22, -inf}};
    Set("LM.SunAmbRatio", 0.6f);
    Set("LM.Brightness", 1.3f);
    Set("LM.Sun", colour{250, 200, 90});
    Set("LM.Amb", colour{60, 90, 250});
    LightParams p = Zenith(0.6f, 1.3f, {250, 200, 90}, {60, 90, 250});
    const LightVectors v = calc_LM_Vectors(120.0f, 30.0f, false, false, 1.0f);
    p.vl = v.vl;
    p.rvl = v.rvl;
    for (DryLightKernel kernel : {DryLightKernel::Portable, DryLightKernel::Avx2, DryLightKernel::Avx512})
        for (bool wrap : {false, true})
        {
            // Asking for a kernel gives back the same one only if this processor has it. The
            // others are skipped, since testing the replacement again would add nothing.
            const bool has = calc_DryLightKernel(kernel) == kernel;
            SCOPED_TRACE(std::string("kernel ") + std::to_string(static_cast<int>(kernel)) +
                         (wrap ? ", wrapping" : ""));
            if (has)
            {
                for (const char* name : {"HF", "TN", "LM"})
                    if (CMapWrap* pMap = nullptr; GetMap(name, &pMap) && pMap)
                        pMap->FreeMap(true);
                Ground(nx, ny);
                Map("HF")->SetWrapFlag(wrap);
                Fill(*Map("HF"),
                     [](int x, int y)
                     {
                         if (y >= 8 && y < 12 && x >= 40 && x < 90)
                             return 12.5f;
                         // Heights of 0 to 3 times 1.0e-42 are below the smallest normal float, so
                         // a kernel that flushed such values to zero could differ from the pixel
                         // rule.
                         if (y == 14 && x >= 60)
                             return 1.0e-42f * static_cast<float>(x % 4);
                         // The cliff of 3.0e5 has a square of 9.0e10. A float carries 24 bits, so
                         // adding 1 to that changes nothing, and each kernel has to lose it in the
                         // same way.
                         if (y >= 16 && y < 19)
                             return x < 75 ? 0.0f : 3.0e5f;
                         return Hills(x, y);
                     });
                // Set after the fill, which would otherwise overwrite them.
                for (const auto& o : odd)
                    ASSERT_TRUE(Map("HF")->SetPixel(o.X, o.Y, &o.H));
                // The one pass of the normals and the light with this kernel.
                ASSERT_NE(MakeMap("LM", nx, ny, MAPTYPE_RGB), nullptr);
                // Normals asks the pass to write the normals as well, and Widest limits which row
                // kernel it may use. The flat normals from Ground have to be overwritten for the
                // checks below to hold.
                const LightRunFlags run{.Normals = true, .Widest = kernel};
                ASSERT_TRUE(calc_LM_lighting(Group(), &run)) << Reports();
                int wrong = 0;
                for (int y = 0; y < ny; ++y)
                    for (int x = 0; x < nx; ++x)
                    {
                        int8_t n[3] = {};
                        ASSERT_TRUE(
                            calc_TN_GenPixel(Group(), x, y, 1, 1, false, n, nullptr, Map("HF"), nullptr));
                        uint8_t tn[3] = {};
                        ASSERT_TRUE(Map("TN")->GetPixel(x, y, tn));
                        uint8_t lit[3];
                        calc_LM_LightPixel(p, {n[0], n[1], n[2]}, 1.0f, -1.0, -1.0, lit, nullptr);
                        // The expected normal is turned into unsigned bytes, because the stored
                        // one was read that way: -1 compares as 255 on both sides.
                        const Rgb expectedTN{static_cast<uint8_t>(n[0]), static_cast<uint8_t>(n[1]),
                                             static_cast<uint8_t>(n[2])};
                        if ((Of(tn) != expectedTN || Pixel("LM", x, y) != Of(lit)) && ++wrong <= 3)
                            ADD_FAILURE() << x << ", " << y << ": normal " << Of(tn) << " for " << expectedTN
                                          << ", light " << Pixel("LM", x, y) << " for " << Of(lit);
                    }
                EXPECT_EQ(wrong, 0);
            }
        }
}

TEST_F(NormalsAndLightTest, MosaicNormalsAreWrittenAcrossTheirTileBorders)
{
    // Normals in tiles of 48 written by light tiles of 64: rows cross the
    // normals' tile borders.
    const int nx = 150;
    const int ny = 110;
    Ground(nx, ny);
    Fill(*Map("HF"), Hills);
    // The reference is made in two separate passes over maps in memory: the normals of the whole
    // area first, then the light from them.
    ASSERT_TRUE(calc_TN_GenMapArea(Group(), 0, 0, nx - 1, ny - 1)) << Reports();
    const std::vector<uint8_t> normals = Bytes(*Map("TN"));
    ASSERT_NE(MakeMap("LM", nx, ny, MAPTYPE_RGB), nullptr);
    ASSERT_TRUE(calc_LM_lighting(Group())) << Reports();
    const std::vector<uint8_t> light = Bytes(*Map("LM"));

    CMapWrap& tn = *Map("TN");
    // The new mosaic starts without the old normals, so what is read back from it below has to
    // come from the combined pass.
    tn.FreeMap(true);
    ASSERT_TRUE(tn.InitMap2(nx, ny, MAPTYPE_TN, 1.0f, false, MAPALLOC_VIRTUAL, 48));
    CMapWrap& lm = *Map("LM");
    lm.FreeMap(true);
    ASSERT_TRUE(lm.InitMap2(nx, ny, MAPTYPE_RGB, 1.0f, false, MAPALLOC_VIRTUAL, 64));
    const LightRunFlags withNormals{.Normals = true};
    ASSERT_TRUE(calc_LM_lighting(Group(), &withNormals)) << Reports();
    EXPECT_TRUE(Bytes(tn) == normals);
    EXPECT_TRUE(Bytes(lm) == light);
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(NormalsAndLightTest, AFailedLightMapLeavesTheNewNormalsInvalid)
{
    Ground(16, 16);
    Set("LM.UseWM", true);
    // The water map has to be a real one: an empty map would just switch water off and the run
    // would succeed. A busy one makes the lighting fail after the normals have been written.
    ASSERT_NE(MakeMap("WM", 16, 16, MAPTYPE_WM), nullptr);
    ASSERT_TRUE(Map("WM")->SetBusyFlag(true));
    EXPECT_FALSE(calc_TNLM_GenMap(Group()));
    Map("WM")->SetBusyFlag(false);
    EXPECT_TRUE(Map("TN")->IsInitialised());
    // The normals map remains allocated but is marked invalid and its step is not recorded as
    // done, so later steps do not take it for a finished result.
    EXPECT_TRUE(Map("TN")->GetMapFlag(MAPFLAG_INVALID));
    // Starting from true, the check passes only if the setting is absent or was read as false.
    bool done = true;
    EXPECT_FALSE(Group().Settings().Get("Ops.GenTN", VarID_bool, &done) && done);
    for (const char* name : {"HF", "TN", "LM"})
        EXPECT_FALSE(Map(name)->GetBusyFlag()) << name;
}
} // namespace
