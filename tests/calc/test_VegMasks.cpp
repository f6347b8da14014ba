// Vegetation masks: the land-type weights of a vegetation type, the masks
// over the project's maps (rows read straight or through the pixel
// services, the resolution ratio, the project list cleaned), their files
// kept under the session's folder, and the registered name.
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CM4TRApp.h"
#include "app/CVegType.h"
#include "app/ResourceLists.h"
#include "calc/derived/VegMasks.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "maps/ProjectMapList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// One rule of a vegetation type: which climates and land types it applies to, and the weight it
// gives them.
struct VegEntry
{
    // Bit 0 asks for the whole climate name and bit 1 for the whole land-type name, where
    // otherwise a part is enough. Bit 2 multiplies the weight so far by Param instead of replacing
    // it.
    uint32_t Flags;
    float Param;
    const char* CliName;
    const char* TypeName;
};

// Sets up the application and project data that mask generation reads: climates, vegetation types,
// the project's list of them, and the maps.
class VegMaskTest : public ProjectFilesTest
{
protected:
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        ASSERT_TRUE(RegisterHostFunctionsOnce());
        const bool on = true;
        const int32_t workers = 3;
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on));
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &workers));
        // The settings tree owns the list. The application object only borrows the pointer, which
        // is why TearDown has to undo both.
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, "Vegetation", &pData));
        theApp().VegTypeList = static_cast<CVarList*>(pData);
    }
    void TearDown() override
    {
        // The borrowed pointer goes first, so that it never points to a deleted list. The index is
        // checked because SetUp may have stopped before the list was made.
        theApp().VegTypeList = nullptr;
        const int index = SettingsTree().FindItemA("Vegetation");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
        ProjectFilesTest::TearDown();
    }

    // An application climate with these land types (after the placeholder),
    // taken into the project.
    void Climate(const std::string& name, std::initializer_list<const char*> types)
    {
        // The name is set before the climate is taken into the project, since the project finds it
        // by name. The order of these calls gives the project index used by Code(), and the first
        // type listed gets land type 1.
        CClimate* pClimate = nullptr;
        ASSERT_TRUE(AddClimate(&pClimate));
        pClimate->Name = name;
        for (const char* type : types)
        {
            CLandType* pType = nullptr;
            ASSERT_TRUE(pClimate->AddLandType(&pType));
            pType->Name = type;
        }
        ASSERT_TRUE(Group().AddClimateByName(name.c_str()));
    }

    // Adds a vegetation type to the application's list only. A mask is made for it once List() has
    // named it in the project too.
    CVegType* Veg(const std::string& name, std::initializer_list<VegEntry> entries = {})
    {
        void* pData = nullptr;
        EXPECT_TRUE(theApp().VegTypeList->CreateData(VarID_vegtype, nullptr, &pData));
        auto* pVeg = static_cast<CVegType*>(pData);
        pVeg->TypeName = name;
        // The order of the entries matters, since later ones replace or multiply what earlier ones
        // gave.
        for (const VegEntry& e : entries)
        {
            CVarList* pEntry = nullptr;
            EXPECT_TRUE(pVeg->GetLandTypeParams()->CreateData(VarID_varlist, nullptr, reinterpret_cast<void**>(&pEntry)));
            const std::string cli = e.CliName;
            const std::string type = e.TypeName;
            pEntry->SetItemValueA("Flags", VarID_uint, &e.Flags);
            pEntry->SetItemValueA("Param", VarID_float, &e.Param);
            pEntry->SetItemValueA("CliName", VarID_string, &cli);
            pEntry->SetItemValueA("TypeName", VarID_string, &type);
        }
        return pVeg;
    }

    // Creates the list when there is none, so even a look through this function ends the state "no
    // list in the project" that the refusal test starts from.
    CVarList& TypeList()
    {
        void* pList = nullptr;
        EXPECT_TRUE(Group().Settings().List().GetOrCreateDataEx(VarID_varlist, "VM.TypeList", &pList));
        return *static_cast<CVarList*>(pList);
    }
    void List(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            ASSERT_TRUE(TypeList().CreateData(VarID_varlist, name));
    }

    // The number of attribute pixels along one side of a height-field pixel.
    void Ratio(int32_t r) { ASSERT_TRUE(Group().Settings().Set("AM.AM_in_HF", VarID_int, &r)); }

    // HF n x n from alt(x, y), WM at its size with water level 0, AM of
    // n x ratio pixels from code(x, y).
    void Maps(int n, int ratio, const std::function<float(int, int)>& alt,
              const std::function<uint16_t(int, int)>& code)
    {
        // The attributes map is finer than the other two by the ratio: n = 5 and ratio 4 give a
        // height field of 5 x 5 and attributes of 20 x 20.
        m4tr::test::Fill(*MakeMap("HF", n, n, MAPTYPE_HF), alt);
        MakeMap("WM", n, n, MAPTYPE_WM);
        CMapWrap* pAM = MakeMap("AM", n * ratio, n * ratio, MAPTYPE_AM);
        for (int y = 0; y < n * ratio; ++y)
            for (int x = 0; x < n * ratio; ++x)
            {
                const uint16_t c = code(x, y);
                ASSERT_TRUE(pAM->SetPixel(x, y, &c));
            }
        Ratio(ratio);
    }

    // The map is found under the type's name exactly as written, slashes and colons included. Only
    // the names of its files are altered.
    static CMapWrap& Mask(const std::string& typeName)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetMap(("VegMask-" + typeName).c_str(), &pMap));
        return *pMap;
    }
    static int MaskAt(CMapWrap& mask, int x, int y)
    {
        uint8_t v = 0;
        EXPECT_TRUE(mask.GetPixel(x, y, &v)) << x << ", " << y;
        return v;
    }
    // Row by row, so pixel (x, y) is at y * width + x.
    static std::vector<uint8_t> Bytes(CMapWrap& mask)
    {
        std::vector<uint8_t> out;
        for (int y = 0; y < mask.GetHeight(); ++y)
            for (int x = 0; x < mask.GetWidth(); ++x)
                out.push_back(static_cast<uint8_t>(MaskAt(mask, x, y)));
        return out;
    }
    // The climate is in the low byte and the land type in the high byte, as in the attributes map:
    // climate 2 with land type 3 is 2 + 768 = 770.
    static uint16_t Code(int climate, int landType) { return static_cast<uint16_t>(climate + 256 * landType); }
};

TEST_F(VegMaskTest, LandTypeWeightsFollowTheEntriesNamesAndFlags)
{
    // Project climates 0 "Montane", 1 "Montane Highlands", 2 "Dunes"; land
    // types 1 "Rock", 2 "Rocky cliffs", 3 "Grass" after the placeholder.
    for (const char* name : {"Montane", "Montane Highlands", "Dunes"})
        Climate(name, {"Rock", "Rocky cliffs", "Grass"});
    ASSERT_EQ(Group().nClimates(), 3);
    struct Case
    {
        const char* What;
        // With no entries each weight is 1. With any entry the weights start from 0, so a
        // multiplying entry alone leaves 0. An empty name matches everything, unless its
        // whole-name bit is set.
        std::initializer_list<VegEntry> Entries;
        // Weights of (climate, land type) for climates 0..2 and types 1..3.
        float W[3][3];
    } const cases[] = {
        {"no entries grows everywhere", {}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
        {"a climate part in any case", {{0, 0.5f, "oNTan", ""}}, {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}}},
        {"bit 0: the whole climate name", {{1, 0.5f, "montane", ""}}, {{0.5f, 0.5f, 0.5f}, {0, 0, 0}, {0, 0, 0}}},
        {"bit 0 with an empty name matches none", {{1, 0.5f, "", ""}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"a land-type part", {{0, 1.0f, "", "ROCK"}}, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}},
        {"bit 1: the whole land-type name", {{2, 1.0f, "", "rock"}}, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}},
        {"multiply with nothing set stays 0", {{4, 2.0f, "", ""}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"replace, then multiply",
         {{0, 0.5f, "Dunes", "Grass"}, {4, 0.5f, "", ""}},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0.25f}}},
        {"a later replace wins", {{0, 0.5f, "", ""}, {2, 0.9f, "", "Grass"}},
         {{0.5f, 0.5f, 0.9f}, {0.5f, 0.5f, 0.9f}, {0.5f, 0.5f, 0.9f}}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        // The types of earlier cases stay in the application's list, so each case needs a name of
        // its own.
        const std::string name = "V" + std::to_string(n++);
        Veg(name, c.Entries);
        std::vector<float> w;
        ASSERT_TRUE(calc_VM_TypeWeights(Group(), name, w));
        // One weight for each possible 16-bit code, so a pixel's code can serve as the index
        // without a range check.
        ASSERT_EQ(w.size(), 65536u);
        for (int k = 0; k < 3; ++k)
            for (int l = 1; l <= 3; ++l)
                EXPECT_FLOAT_EQ(w[Code(k, l)], c.W[k][l - 1]) << k << ", " << l;
        // Climate 5 isn't in the project. Such a code gets no weight from the entries, but a type
        // without entries still grows there.
        EXPECT_FLOAT_EQ(w[Code(5, 9)], c.Entries.size() == 0 ? 1.0f : 0.0f); // no such climate
    }
}

TEST_F(VegMaskTest, MasksWeighLandTypeAltitudeAndWaterAndKeepTheirFilesInTheSessionFolder)
{
    Climate("Temperate", {"Grass", "Rock"});
    // Altitude 10 x; rows 0..3 grass, rows 4..7 rock; the water stands at
    // 40 over row 3.
    Maps(8, 1, [](int x, int) { return 10.0f * static_cast<float>(x); },
         [](int, int y) { return Code(0, y < 4 ? 1 : 2); });
    CMapWrap* pWM = nullptr;
    ASSERT_TRUE(GetMap("WM", &pWM));
    for (int x = 0; x < 8; ++x)
    {
        // Only row 3 gets this level; the other rows keep the level 0 that Maps() leaves.
        WMPixel w;
        w.Level = 40.0f;
        ASSERT_TRUE(pWM->SetPixel(x, 3, &w));
    }
    // All four types get the same ranges, so their masks must agree, and only the handling of
    // their names can differ.
    for (const char* name : {"Oaks", "/tmp/Evil", "x:y", "x/y"})
    {
        CVegType* pOaks = Veg(name, {{2, 1.0f, "", "Grass"}});
        pOaks->AltRange.MinFlag = true;
        pOaks->AltRange.Min = 10.0f;
        // The weight climbs from 0 at altitude 10 to 1 at 10 + 40 = 50. Altitude 30 is half way:
        // 0.5 * 255 = 127.5, stored as 127.
        pOaks->AltRange.MinBevel = 40.0f;
        pOaks->WtableRange.MinFlag = true; // not under water
    }
    // "Ghost" is named in the project but has no type in the application.
    List({"Oaks", "Ghost", "/tmp/Evil", "x:y", "x/y"});

    CalcCall call("calc.VM.GenMasks");
    ASSERT_TRUE(call.Run());
    ASSERT_TRUE(call.Rval());
    // An unknown name costs one report and its place in the list. The run goes on and still
    // succeeds with the four names left.
    EXPECT_EQ(Errors().size(), 1u); // the one removal
    EXPECT_TRUE(HasError("calc_VM_GenMasks error:\r\n - vegetation 'Ghost' cannot be found in app veg list; "
                         "removing from project list"));
    ASSERT_EQ(TypeList().nItems(), 4);
    std::string maskName;
    // The run writes the mask's name into the type's entry in the project list, where other code
    // can look it up.
    ASSERT_TRUE(TypeList().GetItemValueA("Oaks.MaskName", VarID_string, &maskName));
    EXPECT_EQ(maskName, "VegMask-Oaks");

    CMapWrap& oaks = Mask("Oaks");
    EXPECT_TRUE(oaks.IsInitialisedAs(MAPTYPE_BYTE));
    EXPECT_TRUE(oaks.IsMosaic());
    EXPECT_TRUE(oaks.GetMapFlag(MAPFLAG_READY));
    struct Pixel
    {
        // Each zero has its own cause. Pixel (3, 3) has altitude 30, which gives 127 in row 0, but
        // the water there stands at 40. Pixel (6, 5) is high and dry enough, but its land type is
        // rock.
        int X, Y, Value;
    } const pixels[] = {
        {1, 0, 0},   // at Min
        {3, 0, 127}, // half way up the ramp
        {5, 0, 255}, {7, 2, 255},
        {5, 3, 255}, // 10 above the water
        {3, 3, 0},   // under it
        {6, 5, 0},   // rock
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(MaskAt(oaks, p.X, p.Y), p.Value) << p.X << ", " << p.Y;
    EXPECT_EQ(Bytes(Mask("/tmp/Evil")), Bytes(oaks));

    // A name from a vegetation file is one safe component under "VM".
    const fs::path vm = fs::path(maps_GetSessionTempDir()) / "VM";
    EXPECT_TRUE(fs::exists(vm / "VegMask-Oaks" / "VegMask-Oaks.mmf"));
    EXPECT_TRUE(fs::exists(vm / "VegMask-_tmp_Evil" / "VegMask-_tmp_Evil.mmf"));
    // This folder would appear if the slash in "VegMask-/tmp/Evil" were taken as a path separator.
    EXPECT_FALSE(fs::exists(vm / "VegMask-"));
    // Two names that reduce alike keep apart.
    EXPECT_TRUE(fs::exists(vm / "VegMask-x_y" / "VegMask-x_y.mmf"));
    EXPECT_TRUE(fs::exists(vm / "VegMask-x_y_2" / "VegMask-x_y_2.mmf"));
    EXPECT_EQ(Bytes(Mask("x:y")), Bytes(oaks));
    EXPECT_EQ(Bytes(Mask("x/y")), Bytes(oaks));
}

TEST_F(VegMaskTest, RowsReadStraightGiveThePixelServicesBytes)
{
    // Rough ground with salinity; once with the salinity map at the same
    // size (rows read straight), once a pixel larger (every input through
    // the pixel services), slopes at the edges included.
    Climate("Temperate", {"Grass"});
    // The fixed seed repeats the same ground from run to run, so a failure can be reproduced.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> alt(0.0f, 200.0f);
    std::vector<float> ground(20 * 20);
    for (float& v : ground)
        v = alt(rng);
    Maps(20, 1, [&](int x, int y) { return ground[static_cast<size_t>(y * 20 + x)]; },
         [](int x, int) { return Code(0, x % 2); });
    // Without entries the weight is 1 for every code, so the alternating land types play no part,
    // and only the ranges shape this mask.
    CVegType* pVeg = Veg("Ferns");
    pVeg->GradRange.MaxFlag = true;
    pVeg->GradRange.Max = 120.0f;
    pVeg->GradRange.MaxBevel = 100.0f;
    pVeg->SalinRange.MaxFlag = true;
    pVeg->SalinRange.Max = 1.0f;
    pVeg->SalinRange.MaxBevel = 1.0f;
    pVeg->AltRange.MinFlag = true;
    pVeg->AltRange.MinBevel = 150.0f;
    List({"Ferns"});
    // Depends on the position alone, so the larger map holds the same values wherever the two
    // overlap. Its extra row and column lie outside the 20 x 20 mask, and the results can be
    // compared byte for byte.
    const auto salinity = [](int x, int y) { return static_cast<float>((x * 7 + y * 3) % 10) / 10.0f; };

    std::vector<std::vector<uint8_t>> results;
    for (int size : {20, 21})
    {
        CMapWrap* pWS = nullptr;
        ASSERT_TRUE(GetOrCreateMap("WS", &pWS));
        // The second round needs another size, so the map of the first is released before it is
        // set up again.
        pWS->FreeMap(false);
        ASSERT_TRUE(pWS->InitMap(size, size, MAPTYPE_HF));
        m4tr::test::Fill(*pWS, salinity);
        ASSERT_TRUE(calc_VM_GenMasks(&Group())) << size;
        // Copies the bytes out before the next round generates the mask under the same name again.
        results.push_back(Bytes(Mask("Ferns")));
    }
    EXPECT_EQ(results[0], results[1]);
    // Two masks of all 0 or all 255 would agree without proving much. More than 100 of the 400
    // pixels must lie strictly between.
    int partial = 0;
    for (uint8_t v : results[0])
        partial += v > 0 && v < 255;
    EXPECT_GT(partial, 100); // the ranges did shape the mask
}

TEST_F(VegMaskTest, AttributesPixelsReadTheHeightFieldAtTheirRatio)
{
    Climate("Temperate", {"Grass"});
    // Altitudes are 10 x + 100 y with x below 5, so no two height-field pixels share one, and 320
    // belongs to (2, 3) alone.
    Maps(5, 4, [](int x, int y) { return static_cast<float>(10 * x + 100 * y); }, [](int, int) { return Code(0, 1); });
    CVegType* pVeg = Veg("Reeds");
    pVeg->AltRange.MinFlag = pVeg->AltRange.MaxFlag = true;
    pVeg->AltRange.Min = 319.0f; // only the altitude of height-field pixel (2, 3)
    pVeg->AltRange.Max = 321.0f;
    List({"Reeds"});
    ASSERT_TRUE(calc_VM_GenMasks(&Group()));
    CMapWrap& mask = Mask("Reeds");
    ASSERT_EQ(mask.GetWidth(), 20);
    const std::vector<uint8_t> bytes = Bytes(mask);
    // Attributes pixel (8, 12) divided by the ratio 4 is height-field pixel (2, 3).
    EXPECT_EQ(bytes[12 * 20 + 8], 255);
    // A count of 1 also shows that the 16 attributes pixels of that block don't all take its
    // altitude: only the one that falls exactly on the height-field pixel is within 319 to 321.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 255), 1);
}

TEST_F(VegMaskTest, RefusalsAndTheRegisteredNamesReturnVariable)
{
    Climate("Temperate", {"Grass"});
    Maps(4, 1, [](int x, int) { return static_cast<float>(x); }, [](int, int) { return Code(0, 1); });
    Veg("Oaks");

    // No list in the project, then a ratio of 0: refused, rval false.
    CalcCall call("calc.VM.GenMasks");
    // The call itself succeeds although the masks are refused: the refusal is told by the return
    // variable, so both must be looked at.
    ASSERT_TRUE(call.Run());
    EXPECT_FALSE(call.Rval());
    EXPECT_TRUE(HasError("calc_VM_GenMasks error:\r\n - no vegetation loaded in project"));
    // With the list in place the first refusal no longer applies, and the same call object can be
    // run again to meet the next one.
    List({"Oaks"});
    Ratio(0);
    ASSERT_TRUE(call.Run());
    EXPECT_FALSE(call.Rval());
    EXPECT_TRUE(HasError("calc_VM_GenMasks error:\r\n - invalid AM_in_HF setting"));

    // Without a return variable nothing runs.
    Ratio(1);
    const HostFnRow* pRow = Calc_FindRow("calc.VM.GenMasks");
    ASSERT_TRUE(pRow);
    // Calls the registered function directly, because CalcCall would supply a return variable.
    EXPECT_FALSE(pRow->Fn(nullptr, nullptr));
    EXPECT_TRUE(HasError("qelfunc_calc_VM_GenMasks error:\r\n - invalid rval handle"));
    CMapWrap* pMask = nullptr;
    // The missing map shows that none of the three refusals got as far as making a mask.
    EXPECT_FALSE(GetMap("VegMask-Oaks", &pMask));
}
} // namespace
