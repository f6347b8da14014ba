// Auto-complete: the ticked steps in their order, the one-shot list, the
// save demand of unsaved projects, the climate preparation and the beep.
#include <mutex>

#include "HostFnTestSupport.h"
#include "ProjectTestEnv.h"
#include "maps/ProjectMapList.h"
#include "platform/Sound.h"
#include "project/calllist/HostFnSeams.h"
#include "project/thread/AutoComplete.h"
#include "vars/SettingsTree.h"

using m4tr::test::ProjectTest;

namespace
{
std::mutex g_Mutex;
std::vector<int32_t> g_Ran;
int32_t g_FailCode = 0;

template <int32_t Code>
bool Step(CMapGroup&, CVarList*)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Ran.push_back(Code);
    return Code != g_FailCode;
}

// Recording steps for the codes 1 to 7 while the test runs.
class RegisteredSteps
{
public:
    RegisteredSteps()
    {
        const CalcStepFn steps[] = {Step<1>, Step<2>, Step<3>, Step<4>, Step<5>, Step<6>, Step<7>};
        for (int32_t code = 1; code <= 7; ++code)
            EXPECT_TRUE(CCalcThread::RegisterStep(code, steps[code - 1]));
    }
    ~RegisteredSteps()
    {
        for (int32_t code = 1; code <= 7; ++code)
            CCalcThread::UnregisterStep(code);
    }
};

class AutoCompleteTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        g_Ran.clear();
        g_FailCode = 0;
        for (const char* name : {"DM", "HF", "WM", "AM", "TN", "LM", "TX"})
            ASSERT_NE(MakeMap(name, 0), nullptr);
        ASSERT_TRUE(Group().InitGroup());
        // The demand to save asks for the project file: the dialog is
        // counted and answered here.
        Shell.Dialog = [this](bool, const std::string&, const std::string&, const std::string&,
                        std::string& path) {
            ++Demands;
            path = (Env.Env.Root() / "demanded.proj").string();
            return DemandAnswer;
        };
    }
    void TearDown() override
    {
        for (const char* name : {"Local", "Presets"})
        {
            const int index = SettingsTree().FindItemA(name);
            if (index >= 0)
                SettingsTree().DeleteItemI(index);
        }
        ProjectTest::TearDown();
    }
    void Tick(std::initializer_list<const char*> steps)
    {
        CVar* pList = nullptr;
        ASSERT_TRUE(Group().Settings().List().CreateEx(VarID_varlist, "temp-no-save.AutoCalc", &pList));
        const bool on = true;
        for (const char* step : steps)
            ASSERT_TRUE(pList->GetList()->AddValue(VarID_bool, step, &on));
    }
    void QueueFinalisation(const std::string& opName)
    {
        CVarList list;
        CVarList* pOp = nullptr;
        ASSERT_TRUE(list.CreateData(VarID_varlist, nullptr, reinterpret_cast<void**>(&pOp)));
        const uint32_t flags = 0;
        ASSERT_TRUE(pOp->AddValue(VarID_string, nullptr, &opName));
        ASSERT_TRUE(pOp->AddValue(VarID_uint, nullptr, &flags));
        ASSERT_TRUE(Group().Finalisation().Add(&list));
    }
    bool ListPresent() { return Group().Settings().Exists("temp-no-save.AutoCalc"); }

    RegisteredSteps Steps;
    int Demands = 0;
    bool DemandAnswer = true;
};

TEST_F(AutoCompleteTest, OnlyTheTickedStepsRunInTheirOrderAndTheListIsUsedUp)
{
    Tick({"GenTX"});
    EXPECT_TRUE(MapGroup_AutoComplete(Group()));
    EXPECT_EQ(g_Ran, (std::vector<int32_t>{CALC_TX_GENMAP}));
    EXPECT_EQ(View.ShownMaps(), (std::vector<std::string>{"TX"}));
    EXPECT_FALSE(ListPresent());

    // The list is one-shot: a second run without a new one fails.
    EXPECT_FALSE(MapGroup_AutoComplete(Group()));
    EXPECT_TRUE(HasError("AutoComplete error:\r\n - cannot get AutoCalc settings"));

    g_Ran.clear();
    AddAppClimate("Temperate");
    Tick({"GenTN", "GenDM", "FloodAll", "GenHF"});
    EXPECT_TRUE(MapGroup_AutoComplete(Group()));
    EXPECT_EQ(g_Ran, (std::vector<int32_t>{CALC_DM_GENMAP, CALC_HF_GENMAP, CALC_WM_FLOODALL, CALC_TN_GENMAP}));
}

TEST_F(AutoCompleteTest, AnEmptyListSucceedsShowsNothingAndStillBeeps)
{
    const bool beep = true;
    ASSERT_TRUE(SetAppValue("Local.Calc.AutoComplete.BeepWhenDone", VarID_bool, &beep));
    Tick({});
    EXPECT_TRUE(MapGroup_AutoComplete(Group()));
    EXPECT_TRUE(g_Ran.empty());
    EXPECT_TRUE(View.ShownMaps().empty());
    EXPECT_EQ(Sound.Calls(), (std::vector<std::string>{"Beep:64"}));
}

TEST_F(AutoCompleteTest, BeepSettingIsCreatedOffWhenMissing)
{
    Tick({});
    EXPECT_TRUE(MapGroup_AutoComplete(Group()));
    bool beep = true;
    EXPECT_TRUE(GetAppValue("Local.Calc.AutoComplete.BeepWhenDone", VarID_bool, &beep));
    EXPECT_FALSE(beep);
    EXPECT_TRUE(Sound.Calls().empty());
}

TEST_F(AutoCompleteTest, RefusedSaveOfAnUnsavedMosaicProjectRunsNothing)
{
    const bool on = true;
    ASSERT_TRUE(Group().Settings().Set("TX.MosaicFlag", VarID_bool, &on));
    ASSERT_TRUE(Group().Settings().Set("HF.MosaicFlag", VarID_bool, &on));
    Tick({"GenHF", "GenTX"});
    DemandAnswer = false;
    EXPECT_FALSE(MapGroup_AutoComplete(Group()));
    EXPECT_EQ(Demands, 1);
    EXPECT_TRUE(g_Ran.empty());
    EXPECT_TRUE(ListPresent());
    const std::string log = Env.ReadEntries();
    const size_t note = log.find("AutoComplete notification:\r\n - DemandSaveGroup refused by user. Mosaics were:");
    ASSERT_NE(note, std::string::npos);
    const size_t hf = log.find(" - HF", note);
    const size_t tx = log.find(" - TX", note);
    EXPECT_NE(hf, std::string::npos);
    EXPECT_NE(tx, std::string::npos);
    EXPECT_LT(hf, tx);
    EXPECT_EQ(log.find(" - AM", note), std::string::npos);
}

TEST_F(AutoCompleteTest, QueuedSaveProjectDemandsASaveButOnlyWithItsExactName)
{
    Tick({});
    QueueFinalisation("saveproject");
    EXPECT_TRUE(MapGroup_AutoComplete(Group()));
    EXPECT_EQ(Demands, 0);
    Tick({});
    QueueFinalisation("SaveProject");
    EXPECT_TRUE(MapGroup_AutoComplete(Group()));
    EXPECT_EQ(Demands, 1);
    // A project with a path is never asked.
    ASSERT_TRUE(Group().SetProjectPath((Env.Env.Root() / "t.proj").string().c_str()));
    Tick({});
    EXPECT_TRUE(MapGroup_AutoComplete(Group()));
    EXPECT_EQ(Demands, 1);
}

TEST_F(AutoCompleteTest, WithoutTemperateTheFirstApplicationClimateIsUsed)
{
    AddAppClimate("Desert");
    AddAppClimate("Polar");
    Tick({"GenAM"});
    EXPECT_TRUE(MapGroup_AutoComplete(Group()));
    EXPECT_EQ(g_Ran, (std::vector<int32_t>{CALC_AM_GENMAP}));
    ASSERT_EQ(Group().nClimates(), 1);
    std::string climate;
    EXPECT_TRUE(Group().Settings().Get("AM.Climate", VarID_string, &climate));
    EXPECT_EQ(climate, "Desert");
    std::string preset;
    EXPECT_TRUE(GetAppValue("Presets.Wizards.AM.Default.Climate", VarID_string, &preset));
    EXPECT_EQ(preset, "Temperate");
}

TEST_F(AutoCompleteTest, TheClimateOfTheSettingIsPreferred)
{
    AddAppClimate("Desert");
    AddAppClimate("Polar");
    const std::string polar = "polar";
    ASSERT_TRUE(Group().Settings().Set("AM.Climate", VarID_string, &polar));
    Tick({"GenAM"});
    EXPECT_TRUE(MapGroup_AutoComplete(Group()));
    EXPECT_EQ(Group().GetClimateIndex("Polar"), 0);
}

TEST_F(AutoCompleteTest, NoApplicationClimateFailsBeforeTheAttributesMap)
{
    Tick({"GenHF", "GenAM", "GenTX"});
    EXPECT_FALSE(MapGroup_AutoComplete(Group()));
    EXPECT_TRUE(HasError("AutoComplete error:\r\n - No climates found"));
    EXPECT_EQ(g_Ran, (std::vector<int32_t>{CALC_HF_GENMAP}));
}

TEST_F(AutoCompleteTest, TheFirstFailingStepEndsTheRun)
{
    AddAppClimate("Temperate");
    g_FailCode = CALC_HF_GENMAP;
    Tick({"GenDM", "GenHF", "GenAM", "GenTX"});
    EXPECT_FALSE(MapGroup_AutoComplete(Group()));
    EXPECT_EQ(g_Ran, (std::vector<int32_t>{CALC_DM_GENMAP, CALC_HF_GENMAP}));
    EXPECT_TRUE(HasError("CMapGroup::AutoComplete error:\r\n - HF_GenMap failed"));
    EXPECT_TRUE(View.ShownMaps().empty());
}

TEST_F(AutoCompleteTest, AMissingProjectMapFailsWithoutAMessage)
{
    FreeMap("LM", false);
    CVarList* pMaps = nullptr;
    ASSERT_TRUE(GetMapList(&pMaps));
    ASSERT_TRUE(pMaps->DeleteItemA("LM"));
    Tick({"GenDM"});
    EXPECT_FALSE(MapGroup_AutoComplete(Group()));
    EXPECT_TRUE(g_Ran.empty());
    EXPECT_TRUE(Errors().empty());
}
} // namespace
