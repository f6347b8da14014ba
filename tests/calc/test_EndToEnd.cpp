// Whole projects computed on the calculation thread the way the program
// computes them: the height field through our design-inflation plug-in, the
// water, and the maps derived from them. Each project then saves, closes and
// opens again with the same maps.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "PluginTestEnv.h"
#include "ProjectFilesTestEnv.h"
#include "base/ValueTypes.h"
#include "calc/CalcWrapper.h"
#include "calc/steps/StepRegistration.h"
#include "calc/water/WaterPixels.h"
#include "calc/water/WaterSteps.h"
#include "host/CExtManager.h"
#include "maps/CMapWrap.h"
#include "maps/DMPixel.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"
#include "project/calllist/HostFn_Common.h"
#include "project/thread/AutoComplete.h"
#include "project/thread/CCalcThread.h"
#include "project/thread/OrchestrationSteps.h"
#include "vars/CVarList.h"
#include "vars/CWaterBody.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// The design map is kDM pixels a side and the height field kHF: 256 / 16 = 16 height pixels to a
// design pixel. The lookups of the sea and the lake further down rest on that ratio.
constexpr int kDM = 16;
constexpr int kHF = 256; // InflateDM16

// Land at 100 m; a basin marked as a lake in the design map's lakes layer,
// down to 40 m; in the lower right corner the ground falls into a sea 200 m
// deep whose every pixel is a sea seed.
DMPixel Ground(int u, int w)
{
    DMPixel px;
    px.FracRough = 8;
    px.Alt = 100;
    if (u >= 2 && u <= 6 && w >= 2 && w <= 6)
    {
        // Distance in pixels from the edge of the 5 x 5 basin, 0 to 2. At (2, 4) it is min(0, 4,
        // 2, 2) = 0 and the ground is at 80 m; at (3, 4) it is 1, giving 60 m; at the centre (4,
        // 4) it is 2, giving 40 m.
        const int ring = std::min({u - 2, 6 - u, w - 2, 6 - w});
        px.Alt = static_cast<int16_t>(80 - 20 * ring);
        px.Lakes = 255;
    }
    // Pixels 11 to 15 both ways. The basin ends at 6, so the two branches never touch the same
    // pixel and their order does not matter.
    if (u >= 11 && w >= 11)
    {
        px.Alt = -200;
        px.Special = 1;
    }
    return px;
}

// The fields of a water body held by value, so that they outlive FreeGroup and can be set against
// the bodies of the reopened project. The comparison is exact, the float level included.
struct BodyRecord
{
    uint16_t Id;
    uint8_t Type;
    float Level;
    int32_t X;
    int32_t Y;
    int64_t Pixels;
    bool operator==(const BodyRecord&) const = default;
};

// Fixture for whole runs: SetUp loads the inflation plug-in and registers the calculation steps,
// Run does one calculation and waits for it, and Water and Bodies take copies of the results that
// stay valid after the group is freed. Tests read results only once the thread has been joined.
class EndToEnd : public ProjectFilesTest
{
protected:
    // A skip or a failed assertion here ends SetUp early and the test body is not run, but
    // TearDown still is, so it may meet plug-ins not loaded and steps not registered.
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        if (const std::string missing = LoadedPlugins::Missing({"M4TRcalc_DesignInflate"}); !missing.empty())
            GTEST_SKIP() << "the plug-in is not built: " << missing;
        ASSERT_TRUE(RegisterHostFunctionsOnce());
        ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"M4TRcalc_DesignInflate"}));
        SetFunctionRegistry(Plugins.Manager());
        UseTestFormatPlugin(); // the maps save in the fixture's format
        (void)MakeResources(); // the file-overlay pass looks there
        ASSERT_TRUE(PROJECT_RegisterOrchestrationSteps());
        ASSERT_TRUE(CALC_RegisterSteps());
    }
    void TearDown() override
    {
        // A test stopped by a failed assertion can leave a calculation running. It has to end
        // before the steps are unregistered and the plug-in is unloaded, as it may still be using
        // them.
        Group().Calc().Join();
        CALC_UnregisterSteps();
        PROJECT_UnregisterOrchestrationSteps();
        Plugins.Unload(&Registry);
        ProjectFilesTest::TearDown();
    }

    // Gives null when the lookup fails, so that callers can assert on the pointer.
    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }

    // Begin merely starts the calculation; its outcome is judged by the error list, read after
    // Join so that the thread has finished adding to it. A failed assertion leaves this helper but
    // not the test that called it, which goes on to its own checks of the maps.
    void Run(int code)
    {
        ASSERT_TRUE(Group().Calc().Begin(code));
        Group().Calc().Join();
        std::string errors;
        for (const std::string& e : Errors())
            errors += e + "\n";
        ASSERT_TRUE(errors.empty()) << "code " << code << ":\n" << errors;
    }

    // Copies the water map row by row, pixel (x, y) at y * width + x. A missing or uninitialised
    // map gives an empty vector, which the callers' size checks catch before they index it.
    std::vector<WMPixel> Water()
    {
        CMapWrap* pWM = Map("WM");
        std::vector<WMPixel> pixels;
        if (!pWM || !pWM->IsInitialised())
            return pixels;
        pixels.resize(static_cast<size_t>(pWM->GetWidth()) * static_cast<size_t>(pWM->GetHeight()));
        for (int y = 0; y < pWM->GetHeight(); ++y)
            for (int x = 0; x < pWM->GetWidth(); ++x)
                EXPECT_TRUE(pWM->GetPixel(x, y, &pixels[static_cast<size_t>(y) * pWM->GetWidth() + x]));
        return pixels;
    }

    // Keeps the order of the group's own list, so comparing two results also compares the order of
    // the bodies.
    std::vector<BodyRecord> Bodies()
    {
        std::vector<BodyRecord> list;
        for (int i = 0; i < Group().WBL_nBodies(); ++i)
        {
            CWaterBody* pWB = nullptr;
            EXPECT_TRUE(Group().WBL_GetWB(i, &pWB));
            // The expectation above records a failure without returning, so a null body has to be
            // passed over here.
            if (pWB)
                list.push_back({pWB->WaterID, pWB->Type, pWB->WaterLevel, pWB->xCoord, pWB->yCoord, pWB->nPixels});
        }
        return list;
    }

    LoadedPlugins Plugins;
};

// Paints the design map by hand, runs the height field and then the flooding that needs it, and
// checks the water pixels against the list of bodies. The project is then saved, freed and opened
// again, and its water and bodies must equal the copies taken before.
TEST_F(EndToEnd, DesignMapToSeasLakesAndWaterTableThenSaveAndReopen)
{
    ASSERT_TRUE(Group().InitGroup());
    ASSERT_TRUE(Group().AddClimate(0));
    CMapWrap* pDM = MakeMap("DM", kDM, kDM, MAPTYPE_DM);
    ASSERT_NE(pDM, nullptr);
    for (int w = 0; w < kDM; ++w)
        for (int u = 0; u < kDM; ++u)
        {
            const DMPixel px = Ground(u, w);
            ASSERT_TRUE(pDM->SetPixel(u, w, &px));
        }
    pDM->SetMapFlag(MAPFLAG_READY, true);

    const float hs = 10.0f;
    ASSERT_TRUE(Group().Settings().Set("HF.HorizScale", VarID_float, &hs));
    const std::string algorithm = "InflateDM16";
    ASSERT_TRUE(Group().Settings().Set("HF.Algorithm", VarID_string, &algorithm));
    // Settings are passed by address along with a type id, so the variable behind the address must
    // have exactly that type: bool, int32_t, float or std::string. That is why the water type is
    // first put in an int32_t.
    const bool yes = true, no = false;
    const int32_t planeType = WATER_LAKE;
    const float planeLevel = 0.0f;
    ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.ClearFlag", VarID_bool, &yes));
    ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.WplaneFlag", VarID_bool, &no));
    ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.WplaneType", VarID_int, &planeType));
    ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.WplaneLevel", VarID_float, &planeLevel));
    ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.SeaFlag", VarID_bool, &yes));
    ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.LakesFlag", VarID_bool, &yes));
    ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.WtableFlag", VarID_bool, &yes));
    const int32_t nIter = 2;
    const float maxDepth = 3.0f;
    ASSERT_TRUE(Group().Settings().List().SetItemValueA("WM.Wtable.nIter", VarID_int, &nIter));
    ASSERT_TRUE(Group().Settings().List().SetItemValueA("WM.Wtable.Wtable.MaxDepth", VarID_float, &maxDepth));

    Run(CALC_HF_GENMAP);
    CMapWrap* pHF = Map("HF");
    ASSERT_TRUE(pHF && pHF->IsInitialised());
    ASSERT_EQ(pHF->GetWidth(), kHF);
    ASSERT_EQ(pHF->GetHeight(), kHF);

    Run(CALC_WM_FLOODALL);
    EXPECT_TRUE(Group().Settings().GetOpFlag("FloodAll"));
    const std::vector<WMPixel> water = Water();
    ASSERT_EQ(water.size(), static_cast<size_t>(kHF * kHF));

    // Every kind of water is there, each body is listed, and no open water
    // lies above its level.
    int sea = 0, lake = 0, table = 0;
    // Body ids of the sea and lake pixels, one entry a pixel until they are sorted and made unique
    // below. Water table pixels are counted but add no id.
    std::vector<uint16_t> ids;
    for (int y = 0; y < kHF; ++y)
        for (int x = 0; x < kHF; ++x)
        {
            const WMPixel& px = water[static_cast<size_t>(y) * kHF + x];
            sea += px.Type == WATER_SEA;
            lake += px.Type == WATER_LAKE;
            table += px.Type == WATER_TABLE;
            if (px.Type == WATER_SEA || px.Type == WATER_LAKE)
            {
                float h = 0.0f;
                ASSERT_TRUE(pHF->GetPixel(x, y, &h));
                // Equality is allowed: a shore pixel may lie exactly at the water's level.
                ASSERT_LE(h, px.Level) << x << ", " << y;
                ids.push_back(px.WaterBodyID);
            }
        }
    EXPECT_GT(sea, 0);
    EXPECT_GT(lake, 0);
    EXPECT_GT(table, 0);
    // The sea fills the corner, the lake sits in its basin.
    EXPECT_EQ(water[static_cast<size_t>(kHF - 1) * kHF + kHF - 1].Type, WATER_SEA);
    // 4 * 16 + 8 = 72 both ways, the middle of design pixel (4, 4), where the basin is at its
    // deepest, 40 m.
    EXPECT_EQ(water[static_cast<size_t>(4 * 16 + 8) * kHF + 4 * 16 + 8].Type, WATER_LAKE);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const std::vector<BodyRecord> bodies = Bodies();
    // Equal counts, together with the search for each listed id below, catch both a body without
    // open water and an id in the pixels that no body lists. The binary search needs the sorting
    // done above.
    ASSERT_EQ(bodies.size(), ids.size());
    for (const BodyRecord& body : bodies)
        EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), body.Id)) << body.Id;

    const fs::path project = Root() / "E2E" / "W.proj";
    ASSERT_TRUE(Group().SaveGroupAs(project.string().c_str()));
    ASSERT_TRUE(Group().FreeGroup(true));
    // No body may be left from before, or the comparison after opening could pass on what was
    // still in memory instead of what was read from the file.
    EXPECT_EQ(Group().WBL_nBodies(), 0);
    ASSERT_TRUE(Group().OpenGroup(project.string().c_str()));

    const std::vector<WMPixel> reopened = Water();
    ASSERT_EQ(reopened.size(), water.size());
    for (size_t i = 0; i < water.size(); ++i)
    {
        const WMPixel& a = water[i];
        const WMPixel& b = reopened[i];
        // Compared field by field, with the level as an exact float: saving must not round it.
        ASSERT_TRUE(a.WaterBodyID == b.WaterBodyID && a.Type == b.Type && a.Level == b.Level) << "pixel " << i;
    }
    EXPECT_EQ(Bodies(), bodies);
}

// A uint8_t because its address is passed as a VarID_byte.
constexpr uint8_t kFirstClimate = 0;

// The settings a wizard registers for a whole terrain, as name and value
// pairs of the call list's "proj_RegSettings".
void AddSetting(CVarList& list, const std::string& name, VarID id, const void* value)
{
    // Two unnamed entries make one setting, the name first and then the value, so the order of
    // these calls matters.
    ASSERT_TRUE(list.AddValue(VarID_string, "", &name));
    ASSERT_TRUE(list.AddValue(id, "", value));
}

// Builds a program of calls, runs its main block and waits for the calculation thread it starts.
// The test then checks that the seven maps of the chain exist, are valid and have the right sizes,
// and that the texture varies. Copies of the maps are compared with those of the project after it
// is saved, freed and opened again.
TEST_F(EndToEnd, ACallListLikeTheWizardsTurnsADesignMapIntoAWholeTerrain)
{
    // The program: project init, settings, climate, then auto-complete
    // with every step ticked.
    COrvelProgram* pProgram = nullptr;
    COrvelBlock* pMain = nullptr;
    ASSERT_TRUE(GetScriptEngine().CreateProgram("Wizard", &pProgram));
    ASSERT_TRUE(pProgram->CreateBlock("main", &pMain));
    // Adds a call to the main block and returns it, or null on failure, since the expectation does
    // not stop the test; the callers assert on the result.
    auto call = [pMain](const char* name) {
        COrvelFunc* pFunc = nullptr;
        EXPECT_TRUE(pMain->AddFuncCall(name, &pFunc));
        return pFunc;
    };
    ASSERT_NE(call("proj_Init"), nullptr);
    COrvelFunc* pSettings = call("proj_RegSettings");
    ASSERT_NE(pSettings, nullptr);
    CVarList* pList = nullptr;
    // Fetches the address of the list held in the call's arguments, so the settings added through
    // pList need no writing back.
    ASSERT_TRUE(pSettings->Args().GetItemDataA("ArgList", VarID_varlist, reinterpret_cast<void**>(&pList)) && pList);
    // These helpers pass the address of their own parameter, which is valid only until AddSetting
    // returns.
    auto setInt = [pList](const char* name, int32_t v) { AddSetting(*pList, name, VarID_int, &v); };
    auto setBool = [pList](const char* name, bool v) { AddSetting(*pList, name, VarID_bool, &v); };
    auto setFloat = [pList](const char* name, float v) { AddSetting(*pList, name, VarID_float, &v); };
    auto setText = [pList](const char* name, const std::string& v) { AddSetting(*pList, name, VarID_string, &v); };
    setText("DM.Algorithm", "PeakDM");
    setInt("DM.nx", 128);
    setInt("DM.ny", 128);
    setInt("DM.SeaLand", 50);
    setInt("DM.FlatSteep", 50);
    setInt("DM.FeatureScale", 50);
    setInt("DM.Erosion", 10);
    setInt("DM.PeakRough", 50);
    setInt("DM.FracRough", 30);
    setInt("DM.Cliffs", 20);
    setInt("DM.Lakes", 60);
    AddSetting(*pList, "DM.Climate", VarID_byte, &kFirstClimate);
    // 16 height pixels to a design pixel: with DM.nx and DM.ny at 128 the height field is 128 * 16
    // = 2048 a side, the size checked below.
    setInt("DM.HF_in_DM", 16);
    setBool("WrapFlag", false);
    setFloat("HF.HorizScale", 10.0f);
    setText("HF.Algorithm", "InflateDM16");
    setBool("WM.FloodAll.ClearFlag", true);
    setBool("WM.FloodAll.WplaneFlag", false);
    setInt("WM.FloodAll.WplaneType", WATER_LAKE);
    setFloat("WM.FloodAll.WplaneLevel", 0.0f);
    setBool("WM.FloodAll.SeaFlag", true);
    setBool("WM.FloodAll.LakesFlag", true);
    setBool("WM.FloodAll.WtableFlag", true);
    setInt("WM.Wtable.nIter", 1);
    // At 1, here and for TN, LM and TX, these maps have the height field's own size, which the
    // loop over the chain relies on.
    setInt("AM.AM_in_HF", 1);
    setInt("TN.TN_in_HF", 1);
    setInt("LM.LM_in_HF", 1);
    setFloat("LM.Azim", 135.0f);
    setFloat("LM.Elev", 35.0f);
    setBool("LM.ShadowFlag", true);
    setBool("LM.UseWM", true);
    setFloat("LM.SunAmbRatio", 0.7f);
    setFloat("LM.Brightness", 1.0f);
    const colour sun{255, 245, 220}, sky{120, 150, 255}, highlight{255, 255, 255};
    AddSetting(*pList, "LM.Sun", VarID_colour, &sun);
    AddSetting(*pList, "LM.Amb", VarID_colour, &sky);
    AddSetting(*pList, "LM.Spec", VarID_colour, &highlight);
    const vector3f absorption{0.02f, 0.01f, 0.005f};
    AddSetting(*pList, "LM.AbsRGB", VarID_vector3f, &absorption);
    setBool("LM.DoFresnel", true);
    setFloat("LM.DefaultTx", 0.8f);
    setInt("TX.TX_in_HF", 1);
    setBool("TX.UseLM", true);
    setBool("TX.UseTX", true);
    setBool("TX.UseStrata", true);
    setInt("TX.MaxRadAA", 2);
    for (const char* map : {"AM", "TN", "LM", "TX"})
    {
        setBool((std::string(map) + ".MosaicFlag").c_str(), false);
        setInt((std::string(map) + ".MosaicSize").c_str(), 1024);
    }
    for (const char* step : {"GenDM", "GenHF", "FloodAll", "GenAM", "GenTN", "GenLM", "GenTX"})
        setBool((std::string("temp-no-save.AutoCalc.") + step).c_str(), true);
    COrvelFunc* pClimate = call("proj_RegClimate");
    ASSERT_NE(pClimate, nullptr);
    const std::string climate = "Alpine";
    ASSERT_TRUE(pClimate->Args().SetItemValueA("CliName", VarID_string, &climate));
    COrvelFunc* pRun = call("proj_RunThreadCalc");
    ASSERT_NE(pRun, nullptr);
    const int32_t autoComplete = CALC_AUTOCOMPLETE;
    ASSERT_TRUE(pRun->Args().SetItemValueA("CalcID", VarID_int, &autoComplete));

    ASSERT_TRUE(GetScriptEngine().ExecuteBlock(pMain, nullptr));
    // The block may return while the calculation is still going, so the errors and maps are looked
    // at only after the thread has ended.
    Group().Calc().Join();
    std::string errors;
    for (const std::string& e : Errors())
        errors += e + "\n";
    ASSERT_TRUE(errors.empty()) << errors;

    // Every map of the chain is there, at the height field's size from the
    // water on, and was made in this run.
    const char* const kChain[] = {"DM", "HF", "WM", "AM", "TN", "LM", "TX"};
    for (const char* name : kChain)
    {
        CMapWrap* pMap = Map(name);
        ASSERT_TRUE(pMap && pMap->IsInitialised()) << name;
        EXPECT_FALSE(pMap->GetMapFlag(MAPFLAG_INVALID)) << name;
        // The design map keeps its own 128 pixels a side, so the size check passes it over.
        if (std::string(name) != "DM")
        {
            EXPECT_EQ(pMap->GetWidth(), 128 * 16) << name;
            EXPECT_EQ(pMap->GetHeight(), 128 * 16) << name;
        }
    }
    for (const char* step : {"GenHF", "FloodAll", "GenAM", "GenTN", "GenLM", "GenTX"})
        EXPECT_TRUE(Group().Settings().GetOpFlag(step)) << step;
    // The light falls unevenly on a real terrain, and the texture follows it
    // (the fixture's climate colours its land in red and blue alone).
    std::vector<uint8_t> seen(256, 0);
    CMapWrap* pTX = Map("TX");
    // Every 7th pixel both ways, 293 * 293 = 85849 samples of the 2048 * 2048. As 7 shares no
    // factor with 16, the samples fall at differing places within the design pixels.
    for (int y = 0; y < pTX->GetHeight(); y += 7)
        for (int x = 0; x < pTX->GetWidth(); x += 7)
        {
            uint8_t rgb[3] = {};
            ASSERT_TRUE(pTX->GetPixel(x, y, rgb));
            // Marks the red values met; more than 16 different ones must turn up.
            seen[rgb[0]] = 1;
        }
    EXPECT_GT(std::count(seen.begin(), seen.end(), 1), 16);

    // Full copies, since the group's maps do not outlast FreeGroup. They are pushed in the order
    // of kChain, so before[i] belongs to kChain[i].
    std::vector<std::unique_ptr<CMapWrap>> before;
    for (const char* name : kChain)
    {
        before.push_back(std::make_unique<CMapWrap>());
        ASSERT_TRUE(before.back()->CopyMap(Map(name))) << name;
    }
    const fs::path project = Root() / "Terrain" / "T.proj";
    ASSERT_TRUE(Group().SaveGroupAs(project.string().c_str()));
    ASSERT_TRUE(Group().FreeGroup(true));
    ASSERT_TRUE(Group().OpenGroup(project.string().c_str()));
    for (size_t i = 0; i < before.size(); ++i)
    {
        // Looked up afresh: pointers taken before FreeGroup, such as pTX, must not be used any
        // more.
        CMapWrap* pMap = Map(kChain[i]);
        ASSERT_TRUE(pMap && pMap->IsInitialised()) << kChain[i];
        EXPECT_TRUE(SamePixels(*before[i], *pMap)) << kChain[i];
    }
}
} // namespace
