// The main-road panes in a real wizard, walked with their buttons, and the
// wizard commands of the main frame: their questions, presets, the calls
// they append and what happens when an append fails. Pictures of the fractal
// and Perlin panes go under the build folder (program-images/wizard_*.png).
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/slider.h>

#include "support/gui/RecordingWindows.h"
#include "ProjectTestEnv.h"
#include "WizardTestSupport.h"
#include "base/ProgramState.h"
#include "calc/steps/CalcBuiltins.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelProgram.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/WizardCommands.h"
#include "ui/program/ProgramObjects.h"
#include "ui/wizard/CWizardPane_Algorithms.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/CWizardPane_Design.h"
#include "ui/wizard/panes/CWizardPane_Fractal.h"
#include "ui/wizard/panes/CWizardPane_HF.h"
#include "ui/wizard/panes/MainRoadPanes.h"
#include "vars/CVar.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
platform::gui::CWxWindowMetrics g_PaneMetrics;

// Runs wizards in two ways: a test opens one itself and presses its buttons step by step, or it
// lets a frame command open one and works it from a WizardRunner callback. Message boxes are
// answered from a queue, so an answer has to be queued before the press or command that raises the
// box.
class WizardPanes : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(CALC_RegisterBuiltins()); // the design steps' built-ins
        if (!platform::GetWindowMetrics())
        {
            platform::SetWindowMetrics(&g_PaneMetrics);
            m_OwnMetrics = true;
        }
        ASSERT_TRUE(SetAppBool("Local.UI.Wizards.Animation", false));
        ASSERT_TRUE(SetAppBool("Local.Wthru.Enabled", false));
        ASSERT_TRUE(UI_RegisterCoreWizardPanes());
        ASSERT_TRUE(UI_RegisterMainRoadWizardPanes());
        ASSERT_TRUE(Group().InitMapList()); // as the program's start-up does
        // The commands look at the current project, so an empty one has to exist before any of
        // them runs.
        ASSERT_TRUE(Group().InitGroup());
    }
    void TearDown() override
    {
        if (Frame)
        {
            ProgramObjects().MainFrame = nullptr;
            Frame->Destroy();
        }
        // This stands outside the check for the frame because tests that open a wizard directly
        // have windows to settle too.
        SettleWizard();
        Group().Calc().Join();
        // A test may leave its wizard's program in the engine, and several tests use the same
        // program names. The list is emptied so that the next test can create its own.
        if (CVarList* pScripts = GetScriptEngine().GetProgramList())
            pScripts->DeleteAll();
        if (m_OwnMetrics)
            platform::SetWindowMetrics(nullptr);
        for (const char* item : {"Display", "Local", "Presets"})
            SettingsTree().DeleteItemA(item);
        ProjectTest::TearDown();
    }
    // The frame is made at the first call and then kept. Tests that open their wizard directly do
    // without one, and TearDown checks for that.
    CMainFrame& MainFrame()
    {
        if (!Frame)
        {
            Frame = new CMainFrame;
            ProgramObjects().MainFrame = Frame;
        }
        return *Frame;
    }
    static wxWindow* PaneWnd(CWizardDlg& dlg)
    {
        CWizardPane* pPane = nullptr;
        return dlg.GetActivePane(&pPane) && pPane ? pPane->GetPaneWnd() : nullptr;
    }
    static void Choose(CWizardDlg& dlg, int type)
    {
        auto* pList = GetDlgItemAs<wxListBox>(dlg.GetPane(0)->GetPaneWnd(), CWizardPaneDlg_Algorithms::IDC_LIST);
        ASSERT_NE(pList, nullptr);
        // In wxWidgets, setting the selection from code sends no event. The list box event is
        // therefore built and sent by hand, otherwise the wizard would not notice the choice and
        // would keep the panes of the old one.
        pList->SetSelection(type);
        wxCommandEvent change(wxEVT_LISTBOX, pList->GetId());
        change.SetInt(type);
        change.SetEventObject(pList);
        pList->ProcessWindowEvent(change);
        SettleWizard();
    }
    static void Type(CWizardDlg& dlg, int id, const std::string& text)
    {
        ASSERT_TRUE(SetDlgItemText(PaneWnd(dlg), id, text)); // sends the edit's notification
        SettleWizard();
    }
    static void Slide(CWizardDlg& dlg, int id, int pos)
    {
        auto* pSlider = GetDlgItemAs<wxSlider>(PaneWnd(dlg), id);
        ASSERT_NE(pSlider, nullptr);
        // SetValue moves the slider without an event, as with the list box above, so the pane's
        // handler is called through an event made here.
        pSlider->SetValue(pos);
        wxCommandEvent moved(wxEVT_SLIDER, pSlider->GetId());
        moved.SetInt(pos);
        moved.SetEventObject(pSlider);
        pSlider->ProcessWindowEvent(moved);
        SettleWizard();
    }
    static std::string Text(CWizardDlg& dlg, int id) { return GetDlgItemText(PaneWnd(dlg), id); }
    int32_t AutoCalcInt(CWizardDlg& dlg, const char* path)
    {
        // The panes hand values to each other through the locals of block "main". The -1 stays
        // when the path is missing, so it cannot be mistaken for a size.
        int32_t value = -1;
        COrvelBlock* pMain = nullptr;
        EXPECT_TRUE(dlg.GetProgram() && dlg.GetProgram()->GetBlock("main", &pMain));
        EXPECT_TRUE(pMain && pMain->Locals().GetItemValueA(path, VarID_int, &value)) << path;
        return value;
    }

    CMainFrame* Frame = nullptr;
    bool m_OwnMetrics = false;
};

// Detaches a built-in's definition while it lives, so that appending a call
// of it fails as appending an unknown function does.
class MissingBuiltin
{
  public:
    explicit MissingBuiltin(const char* unit, const char* name) : m_Unit(unit)
    {
        CVar* pUnit = nullptr;
        EXPECT_TRUE(SettingsTree().GetItemA(("OrvelScript.FuncDef." + m_Unit).c_str(), &pUnit) && pUnit);
        m_pList = pUnit ? pUnit->GetList() : nullptr;
        const int index = m_pList ? m_pList->FindItemA(name) : -1;
        EXPECT_GE(index, 0) << name;
        // The definition is remembered only if it was really detached. Otherwise m_pDef goes back
        // to null and the destructor does not add a definition that is still in the list.
        if (index >= 0 && m_pList->GetItemI(index, &m_pDef) && m_pList->DetachItemI(index))
            return;
        m_pDef = nullptr;
    }
    ~MissingBuiltin()
    {
        if (m_pList && m_pDef)
        {
            // While detached the definition belongs to this object, and adding it hands it back to
            // the list. Without this, later tests in the same process would lack the built-in.
            EXPECT_TRUE(m_pList->Add(m_pDef));
        }
    }

  private:
    std::string m_Unit;
    CVarList* m_pList = nullptr;
    CVar* m_pDef = nullptr;
};

// Puts a recorder in place of the sub-sampling built-in while it lives (the
// resampling it needs is not part of these tests): what reaches it is what
// the command appended.
class RecordedSubSample
{
  public:
    // The member is built before the body runs, so the real built-in is out of the way when the
    // recorder is registered under its name. Destruction goes the other way round: the body
    // deletes the recorder first, then m_Missing puts the real definition back.
    RecordedSubSample() : m_Missing("Calc", "calc_DM_CreateFromHF_SubSample")
    {
        Ratios.clear();
        CVarList proto;
        // The prototype's own value is 64, so a test that expects another ratio also proves that
        // the value was really passed.
        const int32_t ratio = 64;
        EXPECT_TRUE(proto.AddValue(VarID_int, "HF_in_DM", &ratio));
        EXPECT_TRUE(GetScriptEngine().CreateFunc("Calc.calc_DM_CreateFromHF_SubSample", &Record, VarID_bool, &proto));
    }
    ~RecordedSubSample() { SettingsTree().DeleteItemA("OrvelScript.FuncDef.Calc.calc_DM_CreateFromHF_SubSample"); }
    // Returning true reports success, so the program goes on with the calls after this one.
    static bool Record(CVar*, CVarList* pArgs, COrvelBlock*)
    {
        int32_t ratio = 0;
        if (pArgs && pArgs->GetItemValueI(0, VarID_int, &ratio))
            Ratios.push_back(ratio);
        return true;
    }
    // Static because the engine is given a plain function without an object. The constructor
    // empties it, so that ratios of an earlier recorder are not counted.
    static inline std::vector<int32_t> Ratios;

  private:
    MissingBuiltin m_Missing;
};
} // namespace

TEST_F(WizardPanes, SizePaneRefusesAndCorrectsOnNext)
{
    auto dlg = OpenWizard("SizeWizard", {VarID_WizardPane_HF, VarID_WizardPane_Design});
    ASSERT_TRUE(dlg);
    Type(*dlg, 1010, "100");
    // 100 x 10 = 1000 m by 512 x 10 = 5120 m. Both sides share one unit, so 5120 is given in
    // metres here, although a world of 5120 m on each side is shown in kilometres.
    EXPECT_EQ(Text(*dlg, 1012), "World size: 1000 x 5120 m (5.12 sq. km)");
    // The press itself succeeds even when the pane refuses to be left. Whether the wizard moved on
    // is seen from the active index.
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(dlg->GetActiveIndex(), 0);
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "The map size must be larger than or equal to 256x256.");
    EXPECT_EQ(Text(*dlg, 1010), "256");
    EXPECT_EQ(Text(*dlg, 1011), "512");
    // The width slider steps through the plain series.
    Slide(*dlg, 1008, 3);
    EXPECT_EQ(Text(*dlg, 1010), "768");
    Type(*dlg, 1056, "1");
    Type(*dlg, 1011, "768");
    // 768 x 768 = 589824 sq. m, rounded to three digits.
    EXPECT_EQ(Text(*dlg, 1012), "World size: 768 x 768 m (0.590 sq. km)");
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(dlg->GetActiveIndex(), 1);
    // Leaving the pane has to write the accepted width where the design pane reads it.
    EXPECT_EQ(AutoCalcInt(*dlg, "AutoCalc.HF.nx"), 768);
    ASSERT_TRUE(PressCancel(*dlg));
}

TEST_F(WizardPanes, DesignPaneRoundsTheSizeAndCommitsTheAcceptedOne)
{
    auto dlg = OpenWizard("NewMapWizard", {VarID_WizardPane_Algorithms});
    ASSERT_TRUE(dlg);
    // The wizard was opened with its first pane only; the panes that follow come from the
    // algorithm selected there. Index 1 is then the size pane and index 2 the design pane.
    ASSERT_TRUE(PressNext(*dlg));
    Type(*dlg, 1010, "1000");
    Type(*dlg, 1011, "992");
    ASSERT_TRUE(PressNext(*dlg));
    // The read-out divides and drops the rest: 1000 / 64 = 15.6 and 992 / 64 = 15.5 both show 15.
    // The size offered on Next is rounded instead, 1000 up to 1024 and 992 down to 960, so the
    // committed map is 16 x 15.
    EXPECT_EQ(Text(*dlg, 1364), "15 x 15 pixels");
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(dlg->GetActiveIndex(), 2); // declined: stays
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "To fit with a design map resolution of 64, your heightfield must be resized to "
                                          "1024 x 960 pixels.\r\n\r\nIs this OK?");
    Env.Boxes.QueueAnswer(platform::IDOK);
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(dlg->GetActiveIndex(), 3);
    // Accepting must also replace the hand-over values, as later panes take the size from there
    // and not from the size pane.
    EXPECT_EQ(AutoCalcInt(*dlg, "AutoCalc.HF.nx"), 1024);
    EXPECT_EQ(AutoCalcInt(*dlg, "AutoCalc.HF.ny"), 960);
    ASSERT_TRUE(PressNext(*dlg));
    ASSERT_TRUE(PressNext(*dlg)); // OK
    EXPECT_EQ(dlg->GetResult(), platform::IDOK);
    const std::string dump = DumpProgram("NewMapWizard");
    // DM.nx x ratio meets the height field the user accepted.
    for (const char* part : {"nx : int = 16", "ny : int = 15", "nx : int = 1024", "ny : int = 960"})
        EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;
    // The width first typed may not survive anywhere in the program, neither in the settings nor
    // in the hand-over values.
    EXPECT_EQ(dump.find("= 1000"), std::string::npos) << dump;
}

TEST_F(WizardPanes, FractalAndPerlinPanes)
{
    auto dlg = OpenWizard("NewMapWizard", {VarID_WizardPane_Algorithms});
    ASSERT_TRUE(dlg);
    Choose(*dlg, 3);
    ASSERT_TRUE(PressNext(*dlg));
    Slide(*dlg, 1232, 7);
    EXPECT_EQ(Text(*dlg, 1231), "Size: 128 x 128 (16 kpxls)");
    EXPECT_FALSE(SaveWizardSnapshot(dlg.get(), "wizard_fractal").empty());
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(AutoCalcInt(*dlg, "AutoCalc.HF.nx"), 128);
    // Back twice, to the algorithm list at index 0. The same wizard then goes down another branch,
    // with the values of the fractal pane still handed over.
    ASSERT_TRUE(PressPrev(*dlg));
    ASSERT_TRUE(PressPrev(*dlg));

    Choose(*dlg, 2);
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_FALSE(IsDlgButtonChecked(PaneWnd(*dlg), 1004) && GetDlgItem(PaneWnd(*dlg), 1004)->IsEnabled());
    Type(*dlg, 1010, "1024");
    Type(*dlg, 1011, "512"); // the fractal pane handed its 128 over
    auto* pPerlin = dynamic_cast<CWizardPane_Perlin*>(dlg->GetPane(2));
    ASSERT_NE(pPerlin, nullptr);
    // Set above the limit before the pane is shown for the first time. Showing it has to cut the
    // value to what 1024 x 0.2 allows, and the slider and its read-out have to follow.
    pPerlin->Values.nOctaves = 10;
    ASSERT_TRUE(PressNext(*dlg));
    auto* pOctaves = GetDlgItemAs<wxSlider>(PaneWnd(*dlg), 1253);
    ASSERT_NE(pOctaves, nullptr);
    EXPECT_EQ(pOctaves->GetMax(), 8); // 1024 x 0.2 halves 8 times
    EXPECT_EQ(pPerlin->Values.nOctaves, 8);
    EXPECT_EQ(Text(*dlg, 1231), "8");
    EXPECT_FALSE(SaveWizardSnapshot(dlg.get(), "wizard_perlin").empty());
    ASSERT_TRUE(PressCancel(*dlg));
}

TEST_F(WizardPanes, TypedValuesAreCheckedWhenThePaneIsLeft)
{
    auto dlg = OpenWizard("SizeWizard", {VarID_WizardPane_HF, VarID_WizardPane_Design});
    ASSERT_TRUE(dlg);
    // A width typed as text: no world size, and Next says what is wrong.
    Type(*dlg, 1010, "wide");
    EXPECT_EQ(Text(*dlg, 1012), "World size: -");
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(dlg->GetActiveIndex(), 0);
    Type(*dlg, 1010, "512");
    Type(*dlg, 1056, "ten");
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(dlg->GetActiveIndex(), 0);
    // One message for each refused press, in the order of the presses.
    EXPECT_EQ(Env.Boxes.Texts(), (std::vector<std::string>{"Please enter an integer.", "Please enter a number."}));
    ASSERT_TRUE(PressCancel(*dlg));

    // The fractal pane: a minimum above the maximum.
    Env.Boxes.Clear();
    dlg = OpenWizard("NewMapWizard", {VarID_WizardPane_Algorithms});
    ASSERT_TRUE(dlg);
    Choose(*dlg, 3);
    ASSERT_TRUE(PressNext(*dlg));
    // The index is remembered instead of written as a number, so that the check does not depend on
    // how many panes the chosen algorithm puts in front.
    const int fractal = dlg->GetActiveIndex();
    // The lower maximum goes in first and then a minimum of 250 above it. Typing alone raises no
    // message; only Next compares the two.
    Type(*dlg, 1221, "100");
    Type(*dlg, 1220, "250");
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(dlg->GetActiveIndex(), fractal);
    Type(*dlg, 1220, "-100");
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_NE(dlg->GetActiveIndex(), fractal);
    EXPECT_EQ(Env.Boxes.Texts(),
              std::vector<std::string>{"The minimum altitude must not be above the maximum altitude."});
    ASSERT_TRUE(PressCancel(*dlg));
}

TEST_F(WizardPanes, NewProjectAsksAboutUnsavedChanges)
{
    // A map that was never saved makes the project count as changed, which is what brings up the
    // question.
    ASSERT_NE(MakeMap("HF", 8, 8, MAPTYPE_HF), nullptr); // never saved
    WizardRunner runner([](CWizardDlg& dlg) { PressCancel(dlg); });
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    WizardCmd_NewProject(MainFrame());
    EXPECT_EQ(runner.Runs(), 0);
    // Yes on a project without a path asks for one; cancelling that ends it.
    int asked = 0;
    // Stands in for the file dialog. Returning false means that the user cancelled it, and the
    // command then has to stop as well, or the unsaved map would be lost after a Yes.
    Shell.Dialog = [&](bool, const std::string&, const std::string&, const std::string&, std::string&) {
        ++asked;
        return false;
    };
    Env.Boxes.QueueAnswer(platform::IDYES);
    WizardCmd_NewProject(MainFrame());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(runner.Runs(), 0);
    Env.Boxes.QueueAnswer(platform::IDNO);
    WizardCmd_NewProject(MainFrame());
    EXPECT_EQ(runner.Runs(), 1);
    ASSERT_GE(Env.Boxes.Count(), 3u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "Save changes in current project?");
    COrvelProgram* pGone = nullptr;
    // The third run opened the wizard and cancelled it. Its program must not stay behind under the
    // name the next wizard needs.
    EXPECT_FALSE(GetScriptEngine().GetProgram("NewMapWizard", &pGone)); // cancelled: deleted
}

TEST_F(WizardPanes, GenerateFromHFSubSamplesAtTheRatioTheUserLeft)
{
    AddAppClimate("Temperate");
    CMapWrap* pHF = MakeMap("HF", 256, 128, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    ASSERT_TRUE(SetMapFlag("HF", 1, true));
    // Has to exist before the command runs, as the call is appended and executed inside it.
    RecordedSubSample recorder;
    WizardRunner runner([&](CWizardDlg& dlg) {
        ASSERT_EQ(dlg.GetPaneCount(), 2);
        auto* pSize = dynamic_cast<CWizardPane_Design*>(dlg.GetPane(0));
        ASSERT_NE(pSize, nullptr);
        // The pane is used only to ask for the ratio here. Its normal commit would free the
        // project and with it the height field the design map is to be made from.
        EXPECT_TRUE(pSize->SkipCommit);
        EXPECT_EQ(pSize->Ratio, 64); // no design map yet: the pane's own default
        auto* pCombo = GetDlgItemAs<wxChoice>(PaneWnd(dlg), 1365);
        ASSERT_NE(pCombo, nullptr);
        pCombo->SetSelection(1); // 32
        wxCommandEvent change(wxEVT_CHOICE, pCombo->GetId());
        change.SetInt(1);
        change.SetEventObject(pCombo);
        pCombo->ProcessWindowEvent(change);
        // At a ratio of 32 the map is 256 / 32 = 8 by 128 / 32 = 4.
        EXPECT_EQ(Text(dlg, 1364), "8 x 4 pixels");
        ASSERT_TRUE(PressNext(dlg));
        ASSERT_NE(GetDlgItem(PaneWnd(dlg), 1005), nullptr);
        EXPECT_FALSE(GetDlgItem(PaneWnd(dlg), 1005)->IsEnabled()); // the map's shape is kept
        ASSERT_TRUE(PressNext(dlg));
    });
    WizardCmd_DMfromHF(MainFrame());
    ASSERT_EQ(runner.Runs(), 1);
    // One entry proves that the call ran exactly once, and 32 that the user's choice was used and
    // not the default of 64.
    EXPECT_EQ(RecordedSubSample::Ratios, (std::vector<int32_t>{32})) << ::testing::PrintToString(Errors());
    int32_t cliffs = 0; // the parameters pane's settings reached the project
    EXPECT_TRUE(Group().Settings().Get("DM.Cliffs", VarID_int, &cliffs));
    EXPECT_EQ(cliffs, 50);
    COrvelProgram* pGone = nullptr;
    EXPECT_FALSE(GetScriptEngine().GetProgram("CalcDMfromHF_Wizard", &pGone));
}

TEST_F(WizardPanes, AFailedAppendEndsTheCommandWithoutRunningOrKeepingTheProgram)
{
    ASSERT_NE(MakeMap("HF", 64, 64, MAPTYPE_HF), nullptr);
    ASSERT_TRUE(SetMapFlag("HF", 1, true));
    ASSERT_NE(MakeMap("DM", 4, 4, MAPTYPE_DM), nullptr);
    ASSERT_TRUE(SetMapFlag("DM", 1, true));
    WizardRunner runner([](CWizardDlg& dlg) {
        // The two commands open wizards of different length, so the loop presses Next until the
        // wizard has ended, three times at most.
        for (int i = 0; i < 3 && !dlg.Ended(); ++i)
            ASSERT_TRUE(PressNext(dlg));
        EXPECT_TRUE(dlg.Ended());
    });
    {
        // view_ShowMap is the last call both commands append, so everything before it is already
        // in the program when the append fails. The commands must drop that program instead of
        // running it in part. The inner block puts the built-in back before the checks.
        MissingBuiltin missing("View", "view_ShowMap");
        Env.Boxes.QueueAnswer(platform::IDOK); // overwrite the design map
        WizardCmd_DMfromHF(MainFrame());
        WizardCmd_DMModParams(MainFrame());
    }
    EXPECT_EQ(runner.Runs(), 2);
    EXPECT_TRUE(ErrorContains("CMainFrame::OnCalcDMfromHF error:\r\n - cannot create Func"));
    EXPECT_TRUE(ErrorContains("CMainFrame::OnCalcDmModparams error:\r\n - cannot create Func"));
    COrvelProgram* pGone = nullptr;
    EXPECT_FALSE(GetScriptEngine().GetProgram("CalcDMfromHF_Wizard", &pGone));
    EXPECT_FALSE(GetScriptEngine().GetProgram("CalcDM_ModParams_Wizard", &pGone));
    CMapWrap* pDM = nullptr;
    ASSERT_TRUE(GetMap("DM", &pDM));
    // Sub-sampling would have replaced the 4 x 4 map, so the old width shows that the earlier
    // calls were not run.
    EXPECT_EQ(pDM->GetWidth(), 4); // nothing ran
}

TEST_F(WizardPanes, ModifyParametersRegistersTheDesignSettings)
{
    ASSERT_NE(MakeMap("DM", 4, 4, MAPTYPE_DM), nullptr);
    ASSERT_TRUE(SetMapFlag("DM", 1, true));
    WizardRunner runner([](CWizardDlg& dlg) {
        auto* pParams = dynamic_cast<CWizardPane_Design2*>(dlg.GetPane(0));
        ASSERT_NE(pParams, nullptr);
        EXPECT_TRUE(pParams->ExistingMap);
        pParams->Params.Cliffs = 77;
        // Params was changed behind the pane's back, so the controls are brought into line before
        // Next is pressed.
        pParams->UpdateData(false);
        ASSERT_TRUE(PressNext(dlg));
    });
    WizardCmd_DMModParams(MainFrame());
    ASSERT_EQ(runner.Runs(), 1);
    Group().Calc().Join();
    int32_t cliffs = 0;
    EXPECT_TRUE(Group().Settings().Get("DM.Cliffs", VarID_int, &cliffs)) << ::testing::PrintToString(Errors());
    EXPECT_EQ(cliffs, 77);
    EXPECT_FALSE(Group().Settings().Exists("DM.SeaLand")); // the existing map's shape is left alone
}

TEST_F(WizardPanes, PerMapCommandsWaitForTheirPanes)
{
    ASSERT_NE(MakeMap("HF", 8, 8, MAPTYPE_HF), nullptr);
    ASSERT_TRUE(SetMapFlag("HF", 1, true));
    ProgramState().InitComplete = true;
    // Takes the class away from the flood pane's type and keeps the old factory. The pane registry
    // outlives the test, so the factory is put back below.
    const WizardPaneFactory previous = m4tr::test::TestWindows().ReplacePaneClass(VarID_WizardPane_WaterFlood, nullptr);
    EXPECT_FALSE(WizardRule_FloodWizard().Enable);
    EXPECT_TRUE(WizardRule_DMfromHF().Enable);
    EXPECT_TRUE(WizardRule_NewProject().Enable);
    EXPECT_TRUE(WizardRule_CalcWizard().Enable);
    EXPECT_FALSE(WizardRule_DMModParams().Enable); // no design map
    m4tr::test::TestWindows().ReplacePaneClass(VarID_WizardPane_WaterFlood, previous);
    ProgramState().InitComplete = false;
    // The same rule gave true a few lines above; the only difference is that the program no longer
    // counts as started.
    EXPECT_FALSE(WizardRule_NewProject().Enable);
}

namespace
{
// A pane with an empty window, behind a pane type that has no class yet.
class CBarePane : public CWizardPane
{
  public:
    CBarePane() { InitFromType(VarID_WizardPane_TX_Alpha); }
    void ShowPane(CWizardDlg* pWizard) override { ShowPaneDlg(pWizard, new CWizardPaneDlg(214, kBare)); }
    void HidePane() override { HidePanePlain(); }
    // Static because the template is passed on to each window made from it. It describes an empty
    // window: no controls, so a null list with a count of 0.
    static inline const DlgTemplate kBare{"", 100, 50, DF_NONE, nullptr, 0};
};
CWizardPane* MakeBarePane()
{
    return new CBarePane();
}
} // namespace

TEST_F(WizardPanes, AlphaLayersComeBackWhenTheRecalculationIsCancelled)
{
    const WizardPaneFactory previous = m4tr::test::TestWindows().ReplacePaneClass(VarID_WizardPane_TX_Alpha, &MakeBarePane);
    const std::string layers = "Grass|Rock";
    ASSERT_TRUE(Group().Settings().Set("Alpha.TexList", VarID_string, &layers));
    bool goneWhileOpen = false;
    WizardRunner runner([&](CWizardDlg& dlg) {
        // The flag is taken while the wizard is open, as the settings are back by the time the
        // command returns and the moment could no longer be seen.
        goneWhileOpen = !Group().Settings().Exists("Alpha"); // the wizard starts from its defaults
        PressCancel(dlg);
    });
    Env.Boxes.QueueAnswer(platform::IDYES);
    WizardCmd_AlphaMaps(MainFrame());
    EXPECT_EQ(runner.Runs(), 1);
    EXPECT_TRUE(goneWhileOpen);
    std::string kept;
    // Cancelling has to bring back the stored list with its old content. Otherwise opening the
    // wizard and leaving it would already cost the user the layers.
    EXPECT_TRUE(Group().Settings().Get("Alpha.TexList", VarID_string, &kept));
    EXPECT_EQ(kept, layers);
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "Do you want to re-calculate the alpha layers?");
    m4tr::test::TestWindows().ReplacePaneClass(VarID_WizardPane_TX_Alpha, previous);
}
