// The main road of a new terrain: File -> New project with the design-map
// type and its default values, OK; the design map is computed on the
// calculation thread. Then the calculation wizard computes the height field
// from it through our design-inflation plug-in. Each pane of the road is
// saved as a picture under the build folder (program-images/wizard_*.png).
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/checkbox.h>

#include "PluginTestEnv.h"
#include "ProjectFilesTestEnv.h"
#include "WizardTestSupport.h"
#include "app/CM4TRApp.h"
#include "app/ResourceLibraries.h"
#include "app/ResourceLists.h"
#include "app/SchemesFile.h"
#include "app/SettingsFiles.h"
#include "base/ProgramState.h"
#include "calc/CalcWrapper.h"
#include "calc/steps/StepRegistration.h"
#include "calc/water/WaterSteps.h"
#include "host/CExtManager.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "project/calllist/HostFn_Common.h"
#include "project/thread/OrchestrationSteps.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/WizardCommands.h"
#include "ui/program/ProgramObjects.h"
#include "ui/view/Palettes.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/CWizardPane_Automation.h"
#include "ui/wizard/panes/MainRoadPanes.h"
#include "vars/CFileSelector.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace fs = std::filesystem;
using namespace m4tr::test;
using platform::gui::GetDlgItemText;

namespace
{
// It lives at file scope because SetWindowMetrics is handed its address, so the object has to
// outlast the fixture that installs it. TearDown puts a null pointer back.
platform::gui::CWxWindowMetrics g_RoadMetrics;

// Builds enough of the program around a real CMainFrame for the wizard commands to run from the
// dialog to the finished maps. The project, the registries and the settings tree are shared by the
// whole process, so whatever SetUp adds there has to be taken away again in TearDown or the next
// test starts from it.
class WizardMainRoad : public ProjectFilesTest
{
  protected:
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        // A skip in SetUp leaves this function at once and the test body is not run, but TearDown
        // still is. That is why Frame and m_OwnMetrics start as null and false: TearDown has to
        // cope with a set-up that stopped here.
        if (const std::string missing = LoadedPlugins::Missing({"M4TRcalc_DesignInflate"}); !missing.empty())
            GTEST_SKIP() << "the plug-in is not built: " << missing;
        // A function-local static is evaluated once per process, so the second test of this
        // fixture reuses the result instead of registering the same functions again. The type
        // check in front serves the case where another test has already registered the plug-in
        // type.
        static const bool registered = (VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes()) &&
                                       PROJECT_RegisterHostFunctions() && CALC_RegisterHostFunctions();
        ASSERT_TRUE(registered);
        ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"M4TRcalc_DesignInflate"}));
        SetFunctionRegistry(Plugins.Manager());
        UseTestFormatPlugin();
        // The built-in display schemes and palettes the view shows maps with,
        // made before there is a resources folder to write palette files to.
        InitDefaultSchemes();
        View_LoadPalettes();
        MakeResources();
        ASSERT_TRUE(PROJECT_RegisterOrchestrationSteps());
        ASSERT_TRUE(CALC_RegisterSteps());
        // Metrics that are already installed are kept. m_OwnMetrics records that this fixture put
        // its own in, so that TearDown clears only those.
        if (!platform::GetWindowMetrics())
        {
            platform::SetWindowMetrics(&g_RoadMetrics);
            m_OwnMetrics = true;
        }
        ASSERT_TRUE(SetAppBool("Local.UI.Wizards.Animation", false));
        ASSERT_TRUE(SetAppBool("Local.Wthru.Enabled", false));
        ASSERT_TRUE(UI_RegisterCoreWizardPanes());
        ASSERT_TRUE(UI_RegisterMainRoadWizardPanes());
        ASSERT_TRUE(Group().InitMapList()); // as the program's start-up does
        ProgramState().InitComplete = true;
        Frame = new CMainFrame;
        ProgramObjects().MainFrame = Frame;
        // Reports of the set-up itself (no palette files to read) are not the road's.
        m_SetUpErrors = Errors().size();
    }
    void TearDown() override
    {
        // Wait for the calculation thread first. It may still be running after a failed assertion,
        // and the frame, the registered steps and the plug-in are all taken away below.
        Group().Calc().Join();
        if (Frame)
        {
            // The global pointer is cleared before the window goes, so that nothing finds the
            // frame through ProgramObjects while it is being destroyed. wxWidgets deletes a
            // top-level window later, from its event handling, hence the settling afterwards.
            ProgramObjects().MainFrame = nullptr;
            Frame->Destroy();
            SettleWizard();
        }
        ProgramState().InitComplete = false;
        CALC_UnregisterSteps();
        PROJECT_UnregisterOrchestrationSteps();
        Plugins.Unload(&Registry);
        if (m_OwnMetrics)
            platform::SetWindowMetrics(nullptr);
        for (const char* item : {"View", "Display", "Local", "Presets"})
            SettingsTree().DeleteItemA(item);
        ProjectFilesTest::TearDown();
    }

    // Gives null for a map that is not found, for a null entry and for one that is listed but not
    // initialised. A check against nullptr therefore means "no usable map", not "no such name".
    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) && pMap && pMap->IsInitialised() ? pMap : nullptr;
    }
    std::string ErrorText()
    {
        std::string text;
        const std::vector<std::string> errors = Errors();
        for (size_t i = m_SetUpErrors; i < errors.size(); ++i)
            text += errors[i] + "\n";
        return text;
    }
    static std::vector<VarID> Types(const CWizardDlg& dlg)
    {
        std::vector<VarID> types;
        for (int i = 0; i < dlg.GetPaneCount(); ++i)
            types.push_back(dlg.GetPaneType(i));
        return types;
    }
    // With no active pane the result is an empty string, so a comparison fails with a readable
    // message instead of the test crashing on a null pane.
    static std::string PaneText(CWizardDlg& dlg, int id)
    {
        CWizardPane* pPane = nullptr;
        return dlg.GetActivePane(&pPane) && pPane ? GetDlgItemText(pPane->GetPaneWnd(), id) : std::string();
    }

    LoadedPlugins Plugins;
    CMainFrame* Frame = nullptr;
    bool m_OwnMetrics = false;
    size_t m_SetUpErrors = 0;
};
} // namespace

TEST_F(WizardMainRoad, NewDesignMapProjectThenTheCalculationWizardMakesTheHeightField)
{
    std::string program;
    // The callback works the wizard while WizardCmd_NewProject is running. A failed ASSERT in it
    // leaves only the callback, not the test, which is why the text it collects is kept in a
    // variable outside and the run count is checked after the command.
    WizardRunner newProject([&](CWizardDlg& dlg) {
        // The order matters below: GetPane(4) is the last of these five, the queue pane. Its type
        // is also the only one in the calculation wizard further down.
        ASSERT_EQ(Types(dlg), (std::vector<VarID>{205, 221, 206, 207, 218}));
        ASSERT_TRUE(PressNext(dlg));
        // The defaults are 512 pixels at 10 m each: 512 x 10 = 5120 m = 5.12 km a side, and 5.12 x
        // 5.12 = 26.2 sq. km.
        EXPECT_EQ(PaneText(dlg, 1012), "World size: 5.12 x 5.12 km (26.2 sq. km)");
        EXPECT_EQ(PaneText(dlg, 1013), "256");
        EXPECT_EQ(PaneText(dlg, 1014), "8192");
        EXPECT_FALSE(SaveWizardSnapshot(&dlg, "wizard_hf_size").empty());
        ASSERT_TRUE(PressNext(dlg));
        // The default ratio is 64 height-field pixels to one design-map pixel, so 512 / 64 = 8
        // each way.
        EXPECT_EQ(PaneText(dlg, 1364), "8 x 8 pixels");
        EXPECT_FALSE(SaveWizardSnapshot(&dlg, "wizard_design_size").empty());
        ASSERT_TRUE(PressNext(dlg));
        EXPECT_FALSE(SaveWizardSnapshot(&dlg, "wizard_design_params").empty());
        ASSERT_TRUE(PressNext(dlg));
        auto* pQueue = dynamic_cast<CWizardPane_Automation*>(dlg.GetPane(4));
        ASSERT_NE(pQueue, nullptr);
        EXPECT_EQ(pQueue->Model().TickedFlags(), (std::vector<std::string>{"GenDM"}));
        // The boxes show what the queue holds.
        std::vector<std::string> shown;
        // Turns each check box into one string: " X" is added when it is ticked and " -" when it
        // is disabled, so "Heightfield" alone means free to tick but not ticked. Children that are
        // not check boxes are passed over by the cast.
        for (wxWindow* pChild : pQueue->GetPaneWnd()->GetChildren())
            if (auto* pBox = dynamic_cast<wxCheckBox*>(pChild))
                shown.push_back(pBox->GetLabel().utf8_string() + (pBox->GetValue() ? " X" : "") +
                                (pBox->IsEnabled() ? "" : " -"));
        EXPECT_EQ(shown, (std::vector<std::string>{"Design map X", "Heightfield", "Water map -", "Attributes map -",
                                                   "Terrain normals -", "Light map -", "Texture map -", "Finalisation"}));
        EXPECT_EQ(ButtonLabel(dlg, CWizardDlg::IDC_NEXT), "OK");
        EXPECT_FALSE(SaveWizardSnapshot(&dlg, "wizard_calc_queue_new").empty());
        ASSERT_TRUE(PressNext(dlg));
        // Taken after OK, when the panes have committed, and still inside the callback, before
        // control goes back to the command that runs the program.
        program = DumpProgram("NewMapWizard");
    });
    WizardCmd_NewProject(*Frame);
    ASSERT_EQ(newProject.Runs(), 1);
    // What the panes committed: the size, the design map and its inflation,
    // the parameters, and the queued design-map step.
    for (const char* part : {"HF : varlist", "nx : int = 512", "HF_in_DM : int = 64", "Algorithm : string = InflateDM64",
                             "Algorithm : string = PeakDM", "call Project.proj_Free", "call Project.proj_Init",
                             "call Project.proj_RegSettingsEx", "temp-no-save.AutoCalc", "GenDM : bool",
                             "call Project.proj_RunThreadCalc"})
        EXPECT_NE(program.find(part), std::string::npos) << part << "\n" << program;
    // OK only starts the calculation on its own thread. Without this wait the maps and errors
    // below would be read while they are still being made.
    Group().Calc().Join();
    ASSERT_TRUE(ErrorText().empty()) << ErrorText();
    CMapWrap* pDM = Map("DM");
    ASSERT_NE(pDM, nullptr);
    EXPECT_EQ(pDM->GetWidth(), 8);
    EXPECT_EQ(pDM->GetHeight(), 8);
    EXPECT_TRUE(GetMapFlag("DM", 1));
    // Only GenDM was ticked, so the height field must not exist yet. This also makes sure that the
    // one found at the end comes from the second wizard.
    EXPECT_EQ(Map("HF"), nullptr);

    WizardRunner calc([&](CWizardDlg& dlg) {
        ASSERT_EQ(Types(dlg), (std::vector<VarID>{218}));
        auto* pQueue = dynamic_cast<CWizardPane_Automation*>(dlg.GetPane(0));
        ASSERT_NE(pQueue, nullptr);
        // With the design map in place the queue now offers the next step by itself: GenHF is
        // ticked and GenDM no longer is.
        EXPECT_EQ(pQueue->Model().TickedFlags(), (std::vector<std::string>{"GenHF"}));
        EXPECT_FALSE(SaveWizardSnapshot(&dlg, "wizard_calc_queue_open").empty());
        ASSERT_TRUE(PressNext(dlg));
    });
    WizardCmd_CalcWizard(*Frame);
    ASSERT_EQ(calc.Runs(), 1);
    Group().Calc().Join();
    ASSERT_TRUE(ErrorText().empty()) << ErrorText();
    CMapWrap* pHF = Map("HF");
    ASSERT_NE(pHF, nullptr);
    // The design map is inflated back by its ratio: 8 x 64 = 512.
    EXPECT_EQ(pHF->GetWidth(), 512);
    EXPECT_EQ(pHF->GetHeight(), 512);
    COrvelProgram* pGone = nullptr;
    EXPECT_FALSE(GetScriptEngine().GetProgram("AutomationWizard", &pGone));
}

TEST_F(WizardMainRoad, DefaultDesignMapProjectFindsTheClimateOfTheDeliveredResources)
{
    // The program folder as the build makes it, and the user's resources
    // folder named by its setting but still empty (a start that stored the
    // setting and could not fill the folder).
    const fs::path built = fs::path(M4TR_PROGRAM_FILE).parent_path();
    ASSERT_TRUE(fs::is_directory(built / "Resources (default)")) << "the program's build makes its resources";
    const fs::path exe = Env.Env.Root() / "exe";
    fs::create_directories(exe);
    fs::create_directory_symlink(built / "Resources (default)", exe / "Resources (default)");
    fs::create_directory_symlink(built / "Settings (default)", exe / "Settings (default)");
    const std::string oldExe = ProgramState().ExeDir;
    ProgramState().ExeDir = exe.string();
    std::string resources;
    VarID type = VarID_none;
    ASSERT_TRUE(GetPathSetting("M4TR.Resources", resources, type));
    // The precondition of the whole test: the user's folder has no climates, so one that is found
    // later has to come from the default folder beside the program.
    ASSERT_FALSE(fs::exists(fs::path(resources) / "Climates"));

    // The selector types of the path settings, as the program registers them.
    ASSERT_TRUE(VARFAC_IsTypeRegistered(VarID_filesel) || VARS_RegisterSelectorTypes());
    LoadPathsIni();
    CM4TRApp& app = theApp();
    // The user's climates are those of the resources folder only.
    app.ClimateList->DeleteAll();
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, "Materials", &pData));
    // The settings tree owns this list and the application only borrows it. The end of the test
    // therefore clears the pointer before it deletes the item.
    app.MaterialList = static_cast<CVarList*>(pData);
    LoadMaterialIni();
    LoadClimateIni();
    ProgramState().ExeDir = oldExe;
    EXPECT_TRUE(Env.Boxes.Boxes().empty());
    // The list was emptied above, so a hit here can only have been loaded by LoadClimateIni and is
    // not left over from an earlier test.
    ASSERT_GE(FindAppClimate("Temperate"), 0) << ErrorText();

    std::string program;
    WizardRunner newProject([&](CWizardDlg& dlg) {
        // Four presses lead from the first of the five panes to the queue at index 4, with nothing
        // changed on the way.
        for (int pane = 0; pane < 4; ++pane)
        {
            SettleWizard();
            ASSERT_TRUE(PressNext(dlg));
        }
        SettleWizard();
        auto* pQueue = dynamic_cast<CWizardPane_Automation*>(dlg.GetPane(4));
        ASSERT_NE(pQueue, nullptr);
        EXPECT_EQ(pQueue->Model().TickedFlags(), (std::vector<std::string>{"GenDM"}));
        ASSERT_TRUE(PressNext(dlg)); // OK with the defaults
        program = DumpProgram("NewMapWizard");
    });
    WizardCmd_NewProject(*Frame);
    ASSERT_EQ(newProject.Runs(), 1);
    EXPECT_NE(program.find("Climate : string = Temperate"), std::string::npos) << program;
    Group().Calc().Join();
    ASSERT_NE(Map("DM"), nullptr) << ErrorText();
    // Called directly on the test's own thread, after the join. The climate named by the wizard
    // has to be known to the project by now, or the message looked for below would be reported.
    EXPECT_TRUE(Group().DM_GenAuxLayers()) << ErrorText();
    EXPECT_EQ(ErrorText().find("Cannot retrieve climate identifier"), std::string::npos) << ErrorText();
    EXPECT_TRUE(ErrorText().empty()) << ErrorText();
    app.MaterialList = nullptr;
    SettingsTree().DeleteItemA("Materials");
}
