// The terrain normals: the normal of one pixel (slopes, finer maps, bump
// mapping with its weight towards land-type borders), the whole map on the
// thread manager's workers (equal to the pixels alone, whatever the worker
// count and the storage), the area function's tiles and its failure, and
// the registered names.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CM4TRApp.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/ResourceLists.h"
#include "calc/derived/Normals.h"
#include "calc/derived/TileJobs.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;

namespace
{
using Px = std::array<int, 3>;

// Widens the three signed bytes to int, so a failed comparison prints numbers instead of
// characters and the expected values can be written as plain literals.
Px Pixel(const int8_t* p)
{
    return {p[0], p[1], p[2]};
}

// The tests share the group's maps by name: HeightField, Hills and Attributes refill HF and AM in
// place, the calc functions write TN, and PixelsAlone supplies the reference that whole runs are
// compared with. References to these maps therefore see the latest refill, and a helper's result
// is only good until the next one.
class NormalsTest : public CalcWorkersTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, as the registry and the maps used below come from it.
        CalcWorkersTest::SetUp();
        // The lambda keeps only the pointer to the name, which is enough because string literals
        // live as long as the program. It also swaps the arguments: the registry passes the
        // argument list first, the table's function takes the return value first.
        for (const char* name : {"calc.TN.GenTile", "calc.TN.GenMap", "calc.TN.GenMapArea"})
            Registry.Add(name, [name](CVar* pArgs, CVar* pRval) { return Calc_FindRow(name)->Fn(pRval, pArgs); });
        // The maps start without a size, and the helpers or the run under test give them one. LM
        // and TX are never filled: they are here so a run has followers to mark invalid.
        for (const char* name : {"HF", "TN", "AM", "LM", "TX"})
            ASSERT_NE(MakeMap(name, 0, 0), nullptr);
    }

    void TearDown() override
    {
        // The list belongs to the "Materials" item in the settings tree, so the pointer is cleared
        // before that item is deleted and never points at freed memory. Tests without a material
        // have no such item, hence the index check.
        theApp().MaterialList = nullptr;
        const int index = SettingsTree().FindItemA("Materials");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
        CalcWorkersTest::TearDown();
    }

    // A failed lookup is recorded but does not stop the test, so callers that dereference the
    // result rely on SetUp having made the map.
    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetMap(name, &pMap));
        return pMap;
    }

    // Replaces the content of HF, so a test can call it repeatedly and a reference from an earlier
    // call still names the same map. The scale is the ground distance between neighbouring pixels
    // in units of altitude: a rise of 10 per pixel at scale 10 is 45 degrees.
    CMapWrap& HeightField(int nx, int ny, float scale, bool wrap, const std::function<float(int, int)>& f)
    {
        CMapWrap& hf = *Map("HF");
        hf.FreeMap(true);
        EXPECT_TRUE(hf.InitMap2(nx, ny, MAPTYPE_HF, scale, wrap, MAPALLOC_RAM, 0));
        Fill(hf, f);
        return hf;
    }

    // Hills with ripples: no two neighbouring slopes alike.
    CMapWrap& Hills(int nx, int ny, bool wrap)
    {
        return HeightField(nx, ny, 7.5f, wrap, [](int x, int y) {
            return 80.0f * std::sin(x * 0.11f) * std::cos(y * 0.07f) + 13.0f * std::sin((x + 3 * y) * 0.5f);
        });
    }

    // The assertion inside a void helper leaves only the helper: the test records a failure but
    // carries on with the old setting.
    void SetInt(const char* path, int32_t value) { ASSERT_TRUE(Group().Settings().Set(path, VarID_int, &value)); }
    void SetBool(const char* path, bool value) { ASSERT_TRUE(Group().Settings().Set(path, VarID_bool, &value)); }

    // Row by row, three bytes a pixel, so pixel (x, y) starts at 3 * (y * width + x). Reading
    // through GetPixel makes the result independent of the storage, which lets mosaic maps be
    // compared with maps in memory.
    static std::vector<int8_t> Bytes(CMapWrap& map)
    {
        std::vector<int8_t> bytes;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                int8_t px[3] = {};
                EXPECT_TRUE(map.GetPixel(x, y, px));
                bytes.insert(bytes.end(), px, px + 3);
            }
        return bytes;
    }

    // Every pixel of the map as calc_TN_GenPixel makes it alone.
    std::vector<int8_t> PixelsAlone(int nx, int ny, int k)
    {
        // nx and ny count normals pixels and k is the number of them per height pixel, passed
        // directly instead of through the settings. The heights are read from HF as it stands, so
        // this must run before a test replaces the field.
        std::vector<int8_t> bytes;
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                int8_t px[3] = {};
                EXPECT_TRUE(calc_TN_GenPixel(Group(), x, y, k, 1, false, px, nullptr, Map("HF"), nullptr));
                bytes.insert(bytes.end(), px, px + 3);
            }
        return bytes;
    }

    // Streamed into assertions, so that a failed run shows the errors it reported.
    std::string Reports()
    {
        std::string all;
        for (const std::string& e : Errors())
            all += e + "\n";
        return all;
    }

    // A project climate whose land type 1 has a material with one bump
    // layer of the vector (bx, by, bz) everywhere; an attributes map nx x ny
    // of that land type.
    CMaterial* BumpMaterial(int8_t bx, int8_t by, int8_t bz)
    {
        CVar* pMaterials = nullptr;
        EXPECT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, "Materials", &pMaterials));
        // Borrowed from the settings tree, not owned: TearDown has to reset it.
        theApp().MaterialList = pMaterials->GetList();
        void* pData = nullptr;
        EXPECT_TRUE(theApp().MaterialList->CreateData(VarID_material, nullptr, &pData));
        auto* pMaterial = static_cast<CMaterial*>(pData);
        pMaterial->Name = "Bumpy";
        pMaterial->BumpEnabled = true;
        CTexLayer* pLayer = nullptr;
        EXPECT_TRUE(pMaterial->AddLayer(&pLayer));
        pLayer->BumpEnabled = true;
        CMapWrap* pBump = pLayer->GetBumpMap();
        // The same vector in all four pixels of a wrapping map makes the sampled bump independent
        // of the position, so expected normals can be worked out by hand.
        EXPECT_TRUE(pBump->InitMap(2, 2, MAPTYPE_TN, 1.0f, true));
        const int8_t v[3] = {bx, by, bz};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_TRUE(pBump->SetPixel(x, y, v));
        CClimate* pClimate = nullptr;
        EXPECT_TRUE(AddClimate(&pClimate));
        pClimate->Name = "Bumps";
        CLandType* pLT = nullptr;
        EXPECT_TRUE(pClimate->AddLandType(&pLT));
        // The land type finds its material by name, so this must match the name given above.
        pLT->MaterialName = "Bumpy";
        EXPECT_TRUE(pClimate->AddLandType(&pLT)); // land type 2: no material
        // The climate just added is the last one, hence count - 1.
        EXPECT_TRUE(Group().AddClimate(GetClimateCount() - 1));
        // Comes after the material, its layer and the land types are in place, since it goes
        // through them to the bump maps.
        EXPECT_TRUE(pClimate->LoadAllMaterialBumps());
        return pMaterial;
    }

    // Gives the whole map one code. The tests use 256 (1 << 8) for land type 1, which has the bump
    // material, and 512 (2 << 8) for land type 2, which has none.
    CMapWrap& Attributes(int nx, int ny, uint16_t code)
    {
        CMapWrap& am = *Map("AM");
        am.FreeMap(true);
        EXPECT_TRUE(am.InitMap2(nx, ny, MAPTYPE_AM, 1.0f, false, MAPALLOC_RAM, 0));
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                EXPECT_TRUE(am.SetPixel(x, y, &code));
        return am;
    }
};

TEST_F(NormalsTest, FlatGroundPointsUpAndSlopesLeanAwayFromTheRise)
{
    // A slope of 1 in x gives the normal (-1, 0, 1) / 1.414, times 127 about (-89.8, 0, 89.8),
    // stored as (-90, 0, 90). Only flat fields wrap here: on a wrapping ramp the far edge would be
    // a neighbour and bend the slope at the border.
    const struct
    {
        const char* What;
        float Scale;
        bool Wrap;
        std::function<float(int, int)> Alt;
        Px Expected;
    } cases[] = {
        {"flat", 10.0f, false, [](int, int) { return 55.0f; }, {0, 0, 127}},
        {"flat, wrapping", 10.0f, true, [](int, int) { return -3.0f; }, {0, 0, 127}},
        {"45 degrees rising in +x", 10.0f, false, [](int x, int) { return 10.0f * x; }, {-90, 0, 90}},
        {"45 degrees rising in +y", 2.0f, false, [](int, int y) { return 2.0f * y; }, {0, -90, 90}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        HeightField(5, 4, c.Scale, c.Wrap, c.Alt);
        // Border pixels are included: without wrapping they have a neighbour on one side only, yet
        // must give the same slope as the inside.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
            {
                int8_t px[3] = {};
                // Starts with a value that is not expected, so the check below proves the tangent
                // was written even without bump mapping.
                int8_t tangent[3] = {1, 1, 1};
                ASSERT_TRUE(calc_TN_GenPixel(Group(), x, y, 1, 1, false, px, tangent, Map("HF"), nullptr));
                ASSERT_EQ(Pixel(px), c.Expected) << x << ", " << y;
                EXPECT_EQ(Pixel(tangent), (Px{0, 0, 127}));
            }
    }
}

TEST_F(NormalsTest, AFinerMapOnAHeightFieldThatDoesNotWrapEndsOnItsLastPixel)
{
    // Slopes 2, 4 and 6 at height pixels 0, 1 and 2; normals pixel i samples
    // position 2i / 5, so pixel 5 takes the last pixel's slope alone.
    HeightField(3, 3, 1.0f, false, [](int x, int) { return std::array<float, 3>{0.0f, 2.0f, 8.0f}[x]; });
    // Pixel 1 samples position 0.4, where the slope is 2 + 0.4 * 2 = 2.8. The normal (-2.8, 0, 1)
    // / 2.97 times 127 is about (-119.6, 0, 42.7), stored as (-120, 0, 43).
    const Px expected[] = {{-114, 0, 57}, {-120, 0, 43}, {-123, 0, 34}, {-124, 0, 28}, {-125, 0, 24}, {-126, 0, 21}};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
        {
            int8_t px[3] = {};
            ASSERT_TRUE(calc_TN_GenPixel(Group(), x, y, 2, 1, false, px, nullptr, Map("HF"), nullptr)) << Reports();
            ASSERT_EQ(Pixel(px), expected[x]) << x << ", " << y;
        }
    // The whole map measures the height field times TN_in_HF.
    SetInt("TN.TN_in_HF", 2);
    // The run takes the ratio from the settings, while PixelsAlone gets it as an argument, so the
    // two must be kept at the same value of 2.
    ASSERT_TRUE(calc_TN_GenMap(Group())) << Reports();
    ASSERT_EQ(Map("TN")->GetWidth(), 6);
    EXPECT_EQ(Bytes(*Map("TN")), PixelsAlone(6, 6, 2));
}

TEST_F(NormalsTest, BumpMapsTiltTheNormalAndFadeTowardsOtherLandTypes)
{
    // In "steep" the bump's x axis lies along the slope, (0.71, 0, 0.71), which gives 89.8 stored
    // as 89: bumped normals drop the fraction, where the plain normal stores 90. In "weighted" the
    // bump counts a quarter and straight up three quarters: (0.25, 0, 0.75) / 0.79 times 127 is
    // about (40.2, 0, 120.5), stored as (40, 0, 120).
    const struct
    {
        const char* What;
        int8_t Bump[3];
        bool Slope; // 45 degrees rising in +x, else flat
        int TN_in_HF;
        bool LeftDiffers; // the attributes pixel left of the centre has another code
        Px Normal, Tangent;
    } cases[] = {
        // A gentle normal takes the bump as it is...
        {"flat", {127, 0, 0}, false, 1, false, {127, 0, 0}, {127, 0, 0}},
        // ... a steep one in its own frame.
        {"steep", {127, 0, 0}, true, 1, false, {89, 0, 89}, {127, 0, 0}},
        // No bump across the surface: the normal stays, the tangent points up.
        {"no tilt", {0, 0, 127}, true, 1, false, {-90, 0, 90}, {0, 0, 127}},
        // Four normals pixels per attributes pixel: pixel (4, 5) samples the
        // weights at (0, 0.75), a quarter of the way from the left border.
        {"weighted", {127, 0, 0}, false, 4, true, {40, 0, 120}, {40, 0, 120}},
        {"weighted, no border", {127, 0, 0}, false, 4, false, {127, 0, 0}, {127, 0, 0}},
    };
    // The vector given here does not matter, as each case writes its own into the layer's map.
    BumpMaterial(0, 0, 0);
    CMaterial* pMaterial = nullptr;
    ASSERT_TRUE(GetMaterialByName("Bumpy", &pMaterial));
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(pMaterial->GetLayer(0, &pLayer));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        // Written straight into the loaded bump map, so the material and climate need not be
        // rebuilt for each case.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                ASSERT_TRUE(pLayer->GetBumpMap()->SetPixel(x, y, c.Bump));
        if (c.Slope)
            HeightField(4, 4, 1.0f, false, [](int x, int) { return static_cast<float>(x); });
        else
            HeightField(4, 4, 1.0f, false, [](int, int) { return 0.0f; });
        // Rebuilt for each case, so a differing pixel does not carry over to the next one.
        CMapWrap& am = Attributes(3, 3, 256);
        if (c.LeftDiffers)
        {
            const uint16_t other = 512;
            ASSERT_TRUE(am.SetPixel(0, 1, &other));
        }
        // At four normals pixels per attributes pixel, (4, 5) falls into attributes pixel (1, 1),
        // as 4 / 4 = 1 and 5 / 4 = 1. Its left neighbour (0, 1) is the one changed above. At ratio
        // 1 the centre is pixel (1, 1) itself.
        const int x = c.TN_in_HF == 1 ? 1 : 4;
        const int y = c.TN_in_HF == 1 ? 1 : 5;
        int8_t px[3] = {};
        int8_t tangent[3] = {};
        ASSERT_TRUE(calc_TN_GenPixel(Group(), x, y, c.TN_in_HF, 1, true, px, tangent, Map("HF"), &am)) << Reports();
        EXPECT_EQ(Pixel(px), c.Normal);
        EXPECT_EQ(Pixel(tangent), c.Tangent);
    }

    // Land types without material keep the plain normal; an attributes
    // pixel outside the map is refused.
    CMapWrap& am = Attributes(3, 3, 512);
    int8_t px[3] = {};
    // The height field is still the flat one of the last case, so the plain normal is straight up.
    ASSERT_TRUE(calc_TN_GenPixel(Group(), 1, 1, 1, 1, true, px, nullptr, Map("HF"), &am));
    EXPECT_EQ(Pixel(px), (Px{0, 0, 127}));
    // Pixel (3, 3) exists in the 4 x 4 height field but not in the 3 x 3 attributes map, so the
    // refusal can only come from the attributes.
    EXPECT_FALSE(calc_TN_GenPixel(Group(), 3, 3, 1, 1, true, px, nullptr, Map("HF"), &am));
    EXPECT_TRUE(ErrorContains("invalid coords for AMpxl when bump-mapping\r\n - AM coords were (3, 3)"));
}

TEST_F(NormalsTest, ThePixelRefusesMissingMapsAndRatios)
{
    HeightField(4, 4, 1.0f, false, [](int, int) { return 0.0f; });
    CMapWrap& am = Attributes(4, 4, 256);
    int8_t px[3] = {};
    // Each row spoils a single argument and keeps the others valid, so the reported reason belongs
    // to that argument.
    const struct
    {
        CMapWrap* HF;
        int8_t* Out;
        int TN_in_HF, AM_in_HF;
        const char* Reason;
    } cases[] = {
        {nullptr, px, 1, 1, "invalid HF handle"},
        {Map("HF"), nullptr, 1, 1, "invalid TNpxl handle"},
        {Map("HF"), px, 0, 1, "invalid TN_in_HF"},
        {Map("HF"), px, 1, 0, "invalid AM_in_HF"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(calc_TN_GenPixel(Group(), 0, 0, c.TN_in_HF, c.AM_in_HF, true, c.Out, nullptr, c.HF, &am));
        EXPECT_TRUE(HasError(std::string("calc_TN_GenPixel error\r\n - ") + c.Reason)) << c.Reason;
    }
}

TEST_F(NormalsTest, TheMapEqualsItsPixelsAloneOnOneWorkerAndOnAll)
{
    for (const bool wrap : {false, true})
    {
        SCOPED_TRACE(wrap ? "wrapping" : "not wrapping");
        Hills(301, 203, wrap);
        // Taken once per field: one worker is compared with these pixels, then eight workers with
        // the result of one.
        const std::vector<int8_t> alone = PixelsAlone(301, 203, 1);
        Workers(1);
        ASSERT_TRUE(calc_TN_GenMap(Group())) << Reports();
        const std::vector<int8_t> one = Bytes(*Map("TN"));
        EXPECT_EQ(one, alone);
        Workers(8);
        ASSERT_TRUE(calc_TN_GenMap(Group())) << Reports();
        EXPECT_EQ(Bytes(*Map("TN")), one);
    }
    // The run's outcome: the step recorded, its followers stale, the map
    // ready and nothing left busy.
    EXPECT_TRUE(Group().Settings().GetOpFlag("GenTN"));
    // Both maps are made from the normals, so new normals make them out of date.
    for (const char* name : {"LM", "TX"})
        EXPECT_TRUE(GetMapFlag(name, MAPFLAG_INVALID)) << name;
    CMapWrap& tn = *Map("TN");
    EXPECT_TRUE(tn.GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(tn.GetMapFlag(MAPFLAG_INVALID));
    EXPECT_TRUE(tn.GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FALSE(tn.GetBusyFlag());
    EXPECT_FALSE(Map("HF")->GetBusyFlag());
    // Starts negative, so the check below also proves that the run stored a time.
    float seconds = -1.0f;
    EXPECT_TRUE(Group().Settings().Get("CalcTimers.TN.GenMap", VarID_float, &seconds));
    EXPECT_GE(seconds, 0.0f);
    // The grid shows each block in its mean normal colour, z (blue) up.
    CMapWrap* pGrid = GridMap();
    ASSERT_NE(pGrid, nullptr);
    for (int y = 0; y < pGrid->GetHeight(); ++y)
        for (int x = 0; x < pGrid->GetWidth(); ++x)
        {
            colour c{};
            ASSERT_TRUE(pGrid->GetPixel(x, y, &c));
            // The middle of the byte range stands for a z of zero. Normals of a height field point
            // upwards, so the mean blue of a block has to lie above it.
            ASSERT_GT(c.b, 128) << x << ", " << y;
        }
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(NormalsTest, AnAreaOfAMosaicMapFillsOnlyItsOwnPixels)
{
    Hills(150, 130, false);
    const std::vector<int8_t> alone = PixelsAlone(150, 130, 1);
    CMapWrap& tn = *Map("TN");
    // The map is made beforehand with tiles of 64, since an area run fills an existing map. The
    // area below touches three tile columns (0-63, 64-127, 128-149) and two tile rows.
    ASSERT_TRUE(tn.InitMap2(150, 130, MAPTYPE_TN, 7.5f, false, MAPALLOC_VIRTUAL, 64));
    ASSERT_TRUE(tn.IsMosaic());
    // Fills the map before the run, so a write outside the area shows up as a changed marker.
    const int8_t marker[3] = {5, 6, 7};
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 150; ++x)
            ASSERT_TRUE(tn.SetPixel(x, y, marker));
    // Neither corner on a tile border: the edge tiles end at the area.
    ASSERT_TRUE(calc_TN_GenMapArea(Group(), 37, 21, 140, 99)) << Reports();
    const std::vector<int8_t> bytes = Bytes(tn);
    int wrong = 0;
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 150; ++x)
        {
            const size_t i = 3 * static_cast<size_t>(y * 150 + x);
            // Both corners belong to the area, hence the inclusive comparisons.
            const bool inside = x >= 37 && x <= 140 && y >= 21 && y <= 99;
            const Px expected = inside ? Pixel(&alone[i]) : Pixel(marker);
            // The counter only rises on a mismatch, and only the first three are printed, so a
            // broken run does not flood the log.
            if (Pixel(&bytes[i]) != expected && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << ", " << y << (inside ? " inside" : " outside");
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(NormalsTest, AMosaicHeightFieldGivesTheNormalsOfTheSameFieldInMemory)
{
    // Height tiles of 48 inside normals tiles of 64: rows cross the height
    // field's tile borders, and a wrapping field reads its far edges too.
    for (const bool wrap : {false, true})
    {
        SCOPED_TRACE(wrap ? "wrapping" : "not wrapping");
        CMapWrap& ram = Hills(150, 130, wrap);
        // Must be taken while the field is still in memory: the reference below names HF itself,
        // which is about to change its storage.
        const std::vector<int8_t> alone = PixelsAlone(150, 130, 1);
        // Copied out because FreeMap discards the heights. They go back unchanged, so the storage
        // is the only difference between the two results.
        std::vector<float> heights = Pixels(ram);
        ram.FreeMap(true);
        ASSERT_TRUE(ram.InitMap2(150, 130, MAPTYPE_HF, 7.5f, wrap, MAPALLOC_VIRTUAL, 48));
        ASSERT_TRUE(ram.IsMosaic());
        SetValues(ram, heights);
        CMapWrap& tn = *Map("TN");
        tn.FreeMap(true);
        ASSERT_TRUE(tn.InitMap2(150, 130, MAPTYPE_TN, 7.5f, wrap, MAPALLOC_VIRTUAL, 64));
        Workers(3);
        // The corners are inclusive, so 149 and 129 cover the full 150 x 130 map.
        ASSERT_TRUE(calc_TN_GenMapArea(Group(), 0, 0, 149, 129)) << Reports();
        EXPECT_EQ(Bytes(tn), alone);
    }
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(NormalsTest, AFailedAreaRunKeepsTheMapAndMarksItInvalid)
{
    Hills(40, 30, false);
    ASSERT_TRUE(calc_TN_GenMap(Group())) << Reports();
    const std::vector<int8_t> before = Bytes(*Map("TN"));
    // The successful run above set this flag. Removing it lets the check below show that a failed
    // run does not record the step.
    Group().Settings().DelOpFlag("GenTN");
    SetInt("TN.TN_in_HF", 0); // every pixel fails
    EXPECT_FALSE(calc_TN_GenMapArea(Group(), 0, 0, 39, 29));
    EXPECT_TRUE(HasError("calc_TN_GenPixel error\r\n - invalid TN_in_HF"));
    EXPECT_TRUE(HasError("calc_TN_GenMapArea error\r\n - call to calcman failed"));
    CMapWrap& tn = *Map("TN");
    ASSERT_TRUE(tn.IsInitialised());
    // The bytes of the earlier successful run must survive, as the map is only marked invalid and
    // not freed.
    EXPECT_EQ(Bytes(tn), before);
    EXPECT_TRUE(tn.GetMapFlag(MAPFLAG_INVALID));
    EXPECT_FALSE(tn.GetBusyFlag());
    EXPECT_FALSE(Map("HF")->GetBusyFlag());
    EXPECT_FALSE(Group().Settings().GetOpFlag("GenTN"));

    // So does a run the user stopped.
    SetInt("TN.TN_in_HF", 1);
    // Cleared after the first failure, so the flag found below was set by the stopped run.
    tn.SetMapFlag(MAPFLAG_INVALID, false);
    // Requested before the run begins, so starting a run must not discard a pending stop.
    Group().Calc().Abort();
    EXPECT_FALSE(calc_TN_GenMapArea(Group(), 0, 0, 39, 29));
    ASSERT_TRUE(tn.IsInitialised());
    EXPECT_EQ(Bytes(tn), before);
    EXPECT_TRUE(tn.GetMapFlag(MAPFLAG_INVALID));
    EXPECT_FALSE(tn.GetBusyFlag());
}

TEST_F(NormalsTest, AnInvalidOrBusyHeightFieldIsRefusedWithABox)
{
    Hills(16, 16, false);
    Map("HF")->SetMapFlag(MAPFLAG_INVALID, true);
    EXPECT_FALSE(calc_TN_GenMap(Group()));
    Map("HF")->SetMapFlag(MAPFLAG_INVALID, false);
    // The test holds the busy flag itself, as another running calculation would, and releases it
    // afterwards.
    ASSERT_TRUE(Map("HF")->SetBusyFlag(true));
    EXPECT_FALSE(calc_TN_GenMapArea(Group(), 0, 0, 15, 15));
    Map("HF")->SetBusyFlag(false);
    const auto boxes = Env.Boxes.Boxes();
    // Asserted before indexing. The order is that of the two calls: first the invalid field, then
    // the busy one.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "Heightfield data has been invalidated\r\nPlease re-calculate map before proceeding");
    EXPECT_EQ(boxes[0].Style & platform::MB_ICONWARNING, platform::MB_ICONWARNING);
    EXPECT_EQ(boxes[1].Text, "Heightfield is busy");
    // A refused run must not leave its output map marked as busy.
    EXPECT_FALSE(Map("TN")->GetBusyFlag());
}

TEST_F(NormalsTest, ABumpMappedRunWritesTheTangentMapAndUnloadsTheBumps)
{
    Hills(24, 20, false);
    CMaterial* pMaterial = BumpMaterial(60, -30, 90);
    Attributes(24, 20, 256);
    SetBool("TN.TangentFlag", true);
    SetBool("TN.BumpMapping", true);
    ASSERT_TRUE(calc_TN_GenMap(Group())) << Reports();
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(pMaterial->GetLayer(0, &pLayer));
    // Since the bumps are gone, the pixels taken further down serve as the plain reference, and
    // another bump-mapped call would need them loaded again.
    EXPECT_EQ(pLayer->GetBumpMap()->GetPixelCount(), 0); // unloaded after the run
    CMapWrap* pTangent = Map("TN-tangent");
    ASSERT_NE(pTangent, nullptr);
    ASSERT_TRUE(pTangent->IsInitialised());
    EXPECT_TRUE(pTangent->GetMapFlag(MAPFLAG_READY));
    // The bump vector (60, -30, 90) / 127 has length 0.88: the tangent is it
    // with 0.12 of straight up, normalised.
    const std::vector<int8_t> tangents = Bytes(*pTangent);
    // Divided by 127 the bump is (0.47, -0.24, 0.71). Adding 0.12 to z gives (0.47, -0.24, 0.82)
    // of length 0.98, which normalised and times 127 is about (61.3, -30.6, 106.9). Dropping the
    // fractions leaves (61, -30, 106).
    for (size_t i = 0; i < tangents.size(); i += 3)
        ASSERT_EQ(Pixel(&tangents[i]), (Px{61, -30, 106})) << i / 3;
    const std::vector<int8_t> plain = PixelsAlone(24, 20, 1);
    EXPECT_NE(Bytes(*Map("TN")), plain);
    EXPECT_FALSE(Map("AM")->GetBusyFlag());
    EXPECT_FALSE(pTangent->GetBusyFlag());

    // Without bump mapping the tangent map is made but not written.
    SetBool("TN.BumpMapping", false);
    ASSERT_TRUE(calc_TN_GenMap(Group())) << Reports();
    // The pointer from the first run is used again, so a run has to reuse the map object and not
    // replace it.
    ASSERT_TRUE(pTangent->IsInitialised());
    // Zeros instead of the earlier tangents show that the second run started the map afresh.
    EXPECT_EQ(Bytes(*pTangent), std::vector<int8_t>(24 * 20 * 3, 0));
    EXPECT_FALSE(pTangent->GetMapFlag(MAPFLAG_READY));
    EXPECT_EQ(Bytes(*Map("TN")), plain);
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(NormalsTest, TheRegisteredNamesCheckTheirArguments)
{
    Hills(16, 16, false);
    // The area with three arguments.
    CalcCall area("calc.TN.GenMapArea");
    // The index counts from 0 while the message counts from 1, so removing item 3 is reported as
    // argument 4.
    area.List().DeleteItemI(3);
    EXPECT_FALSE(area.Run());
    EXPECT_FALSE(area.Rval());
    EXPECT_TRUE(HasError("qelfunc_calc_TN_GenMapArea error:\r\n - cannot get arg 4"));

    CalcCall whole("calc.TN.GenMap");
    EXPECT_TRUE(whole.Run());
    EXPECT_TRUE(whole.Rval());

    // The tile function names what its list lacks, and takes no counters by
    // address.
    const HostFnRow* pTile = Calc_FindRow("calc.TN.GenTile");
    ASSERT_NE(pTile, nullptr);
    CVar args;
    ASSERT_TRUE(args.Create(VarID_varlist, "tile"));
    CVarList& l = *args.GetList();
    // Looks at the last error only, because the list keeps growing. The items below are added in
    // the order in which the tile function checks them, so each call stops at the next one it
    // lacks; changing that order changes the expected messages.
    const auto fails = [&](const char* reason) {
        EXPECT_FALSE(pTile->Fn(nullptr, &args)) << reason;
        EXPECT_EQ(Errors().back(), std::string("qelfunc_calc_TN_GenTile error\r\n - ") + reason);
    };
    fails("cannot retrieve heightfield");
    CVar* pVar = nullptr;
    ASSERT_TRUE(l.CreateEx(VarID_map, "maps.pHF", &pVar));
    pVar->AttachData(Map("HF"), true, false);
    fails("cannot retrieve normals map");
    ASSERT_TRUE(l.CreateEx(VarID_map, "maps.pTN", &pVar));
    pVar->AttachData(Map("TN"), true, false);
    const int32_t lo = 0, hi = 15;
    for (const char* item : {"area.x1", "area.y1"})
        ASSERT_TRUE(l.AddValue(VarID_int, item, &lo));
    for (const char* item : {"area.x2", "area.y2"})
        ASSERT_TRUE(l.AddValue(VarID_int, item, &hi));
    // Offered the way of a counter passed by address. It must still be 0 at the end, as the tile
    // function counts only through the run it finds by its id.
    uint64_t count = 0;
    void* pCount = &count;
    ASSERT_TRUE(l.AddValue(VarID_voidptr, "prog.pProgCnt64", &pCount));
    fails("invalid run context");
    // Has to stay alive until the last call, since the argument list carries only its id.
    const CTileRun run(Group(), 1, 1024);
    const int32_t id = run.Id();
    ASSERT_TRUE(l.AddValue(VarID_int, "prog.RunID", &id));
    fails("cannot retrieve params.AM_in_HF");
    const int32_t one = 1;
    const bool no = false;
    ASSERT_TRUE(l.AddValue(VarID_int, "params.AM_in_HF", &one));
    ASSERT_TRUE(l.AddValue(VarID_int, "params.TN_in_HF", &one));
    fails("cannot retrieve params.BumpMapFlag");
    ASSERT_TRUE(l.AddValue(VarID_bool, "params.BumpMapFlag", &no));
    // While a sleep time is set the throttle counts every pixel of the rows
    // (never reaching its limit here).
    Group().ThrottleSleep.store(1);
    Group().ThrottleStep.store(1000000);
    EXPECT_TRUE(pTile->Fn(nullptr, &args)) << Reports();
    // Reset so that the sleep time does not slow down later work of this group.
    Group().ThrottleSleep.store(0);
    // The area 0 to 15 is inclusive in both directions, so the tile has 16 * 16 = 256 pixels, each
    // counted once.
    EXPECT_EQ(run.Counters().SleepCnt.load(), 16 * 16);
    EXPECT_EQ(count, 0u);
}
} // namespace
