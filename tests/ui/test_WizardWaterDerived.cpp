// The water, attributes-map and normals panes in real wizards, walked with
// their buttons and controls as a user does: presets by project type, the
// water-table pane following the flooding pane, the water type, the climate
// box, the resolution and tiling hand-over, the bump-mapping question and
// what OK leaves in block "main". Each pane is also rendered to a picture.
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include "support/gui/RecordingWindows.h"
#include "ProjectTestEnv.h"
#include "WizardTestSupport.h"
#include "app/SettingsFiles.h"
#include "base/ProgramState.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelProgram.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/CWizardPane_AM.h"
#include "ui/wizard/panes/CWizardPane_Normals.h"
#include "ui/wizard/panes/CWizardPane_WaterFlood.h"
#include "ui/wizard/panes/CWizardPane_WaterTable.h"
#include "ui/wizard/panes/WaterAndDerivedPanes.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
// Stands in for the panes before ours in a new-project wizard: on Next it
// hands over the project type and the heightfield's size and tiles.
class CHandOverPane : public CWizardPane
{
  public:
    // Gives the pane type 205, the number the wizards below open it by and the number GetPaneType
    // reports back for it.
    CHandOverPane() { InitFromType(205); }
    ~CHandOverPane() override { HidePanePlain(); }
    void ShowPane(CWizardDlg* pWizard) override { ShowPaneDlg(pWizard, new CWizardPaneDlg(900, Template())); }
    void HidePane() override { HidePanePlain(); }
    // Copies the three lists into the wizard's automatic-calculation list, one item per key, and
    // gives false when that list can't be had. The writing happens on Next, so a test has to fill
    // the lists before PressNext. On a second pass the same keys are written again with whatever
    // the lists hold by then.
    bool OnNext() override
    {
        CVarList* pAutoCalc = nullptr;
        if (!GetAutoCalc(&pAutoCalc))
            return false;
        for (const auto& [key, value] : Strings)
            pAutoCalc->SetItemValueA(key.c_str(), VarID_string, &value);
        for (const auto& [key, value] : Ints)
            pAutoCalc->SetItemValueA(key.c_str(), VarID_int, &value);
        for (const auto& [key, value] : Bools)
        {
            // The list is given a pointer to the value and a type code, so the flag goes into a
            // one-byte variable of its own first.
            const uint8_t b = value ? 1 : 0;
            pAutoCalc->SetItemValueA(key.c_str(), VarID_bool, &b);
        }
        return true;
    }
    // Set directly by the tests. Assigning a new list replaces what will be written next time, but
    // a key left out isn't deleted from the wizard's list.
    std::vector<std::pair<std::string, std::string>> Strings;
    std::vector<std::pair<std::string, int32_t>> Ints;
    std::vector<std::pair<std::string, bool>> Bools;

  private:
    static const DlgTemplate& Template()
    {
        // Static because ShowPane passes on a reference to it. The null table and zero count make
        // it a pane without any controls.
        static const DlgTemplate tmpl{"", 210, 60, DF_NONE, nullptr, 0};
        return tmpl;
    }
};

// A calculation-queue pane that queues nothing itself.
class CQueueStandIn : public CHandOverPane
{
  public:
    // Runs after the base constructor, so type 218 replaces the 205 set there. Everything else,
    // OnNext included, is inherited.
    CQueueStandIn() { InitFromType(218); }
};

class WaterDerivedPanes : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(SetAppBool("Local.UI.Wizards.Animation", false));
        ASSERT_TRUE(SetAppBool("Local.Wthru.Enabled", false));
        ASSERT_TRUE(UI_RegisterWaterAndDerivedWizardPanes());
        // ReplacePaneClass hands back the factory that was in force. It is kept so that TearDown
        // can reinstate it, as the window registry outlives the single test.
        m_Previous205 = m4tr::test::TestWindows().ReplacePaneClass(205, [] () -> CWizardPane* { return new CHandOverPane; });
        m_Previous218 = m4tr::test::TestWindows().ReplacePaneClass(218, [] () -> CWizardPane* { return new CQueueStandIn; });
        // The presets the program ships with, found beside the program as on
        // a first start.
        const std::string iniDir = (Env.Env.Root() / "ini").string();
        ASSERT_TRUE(SetAppValue("Paths.M4TR.IniDir", VarID_string, &iniDir));
        // ExeDir is program-wide state, so it points at the resources folder only while the
        // presets are read. It is put back before the assertion below, so a failed check can't
        // leave the changed folder to later tests.
        const std::string exeDir = ProgramState().ExeDir;
        ProgramState().ExeDir = (std::filesystem::path(M4TR_TEST_DATA_DIR) / ".." / ".." / "resources").string();
        LoadPresetsIni();
        ProgramState().ExeDir = exeDir;
        // Stops the test here if the presets weren't found, rather than letting every later check
        // on a preset value fail for an unclear reason.
        ASSERT_TRUE(SettingsTree().ItemExistsA("Presets.Wizards.WM.Wflood.Default (DM).SeaFlag"));
    }
    void TearDown() override
    {
        SettleWizard();
        m4tr::test::TestWindows().ReplacePaneClass(205, m_Previous205);
        m4tr::test::TestWindows().ReplacePaneClass(218, m_Previous218);
        for (const char* item : {"Display", "Local", "Presets"})
            SettingsTree().DeleteItemA(item);
        ProjectTest::TearDown();
    }
    static void Check(CWizardPane* pPane, int id, bool on) { SetCheck(pPane->GetPaneWnd(), id, on); }
    static bool Checked(CWizardPane* pPane, int id) { return IsDlgButtonChecked(pPane->GetPaneWnd(), id); }
    static bool Enabled(CWizardPane* pPane, int id)
    {
        // A control that doesn't exist counts as not enabled.
        wxWindow* pWnd = GetDlgItem(pPane->GetPaneWnd(), id);
        return pWnd && pWnd->IsEnabled();
    }
    // Lists the pane types in wizard order. Panes that another pane has added are in it too, which
    // is how the tests see the water-table pane (211) come and go.
    static std::vector<VarID> Types(const CWizardDlg& dlg)
    {
        std::vector<VarID> types;
        for (int i = 0; i < dlg.GetPaneCount(); ++i)
            types.push_back(dlg.GetPaneType(i));
        return types;
    }
    // Ticks or unticks a box as a click does. The assertion only leaves this helper, so the
    // calling test carries on after a missing box.
    static void SetCheck(wxWindow* pWnd, int id, bool on)
    {
        auto* pBox = GetDlgItemAs<wxCheckBox>(pWnd, id);
        ASSERT_NE(pBox, nullptr) << id;
        // In wxWidgets SetValue changes the box without sending an event. The click is therefore
        // built and dispatched by hand, or the pane's handler would not run and dependent controls
        // would keep their old state.
        pBox->SetValue(on);
        wxCommandEvent click(wxEVT_CHECKBOX, pBox->GetId());
        click.SetInt(on ? 1 : 0);
        click.SetEventObject(pBox);
        pBox->ProcessWindowEvent(click);
        SettleWizard();
    }
    static void Type(CWizardPane* pPane, int id, const std::string& text)
    {
        ASSERT_TRUE(SetDlgItemText(pPane->GetPaneWnd(), id, text)); // notifies as typing does
        SettleWizard();
    }
    static std::string Text(CWizardPane* pPane, int id) { return GetDlgItemText(pPane->GetPaneWnd(), id); }
    static CHandOverPane* HandOver(CWizardDlg& dlg) { return dynamic_cast<CHandOverPane*>(dlg.GetPane(0)); }
    // The active pane's window as the user sees it inside the wizard.
    static std::string Picture(CWizardDlg& dlg, const char* name)
    {
        CWizardPane* pPane = nullptr;
        // Without an active pane the result is an empty string, which the tests that check the
        // picture take as a failure.
        if (!dlg.GetActivePane(&pPane) || !pPane)
            return {};
        return SaveWizardSnapshot(pPane->GetPaneWnd(), name);
    }
    static std::string Dump(const char* program) { return DumpProgram(program); }
    // The search resumes one character after each hit, so overlapping hits count as well: "aa" in
    // "aaa" is found at 0 and at 1, giving 2.
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // Makes the project a design-map project (its design map ready) or gives
    // it a heightfield of that size.
    void ReadyMap(const char* name, int nx = 8, int ny = 8)
    {
        // The map has to exist before its ready flag can be set. Tests call this before
        // OpenWizard, so that the panes find the map when they are created.
        ASSERT_NE(MakeMap(name, nx, ny), nullptr);
        ASSERT_TRUE(SetMapFlag(name, MAPFLAG_READY, true));
    }

    // What ReplacePaneClass returned in SetUp, kept for TearDown.
    WizardPaneFactory m_Previous205 = nullptr;
    WizardPaneFactory m_Previous218 = nullptr;
};

// The tree item of that text, depth first; not ok when none.
wxTreeItemId FindTreeItem(wxTreeCtrl* pTree, const wxTreeItemId& parent, const std::string& text)
{
    // The cookie holds the position among this parent's children. Each level of the recursion has
    // its own, so searching a subtree doesn't disturb the walk above it.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = pTree->GetFirstChild(parent, cookie); item.IsOk();
         item = pTree->GetNextChild(parent, cookie))
    {
        // The item is compared before its children, so a parent wins over a descendant with the
        // same text, and the first hit in display order is returned.
        if (pTree->GetItemText(item).utf8_string() == text)
            return item;
        const wxTreeItemId found = FindTreeItem(pTree, item, text);
        if (found.IsOk())
            return found;
    }
    return wxTreeItemId();
}
// Starts with the root's children, so the root's own text is not compared.
wxTreeItemId FindTreeItem(wxTreeCtrl* pTree, const std::string& text)
{
    return FindTreeItem(pTree, pTree->GetRootItem(), text);
}
bool HasTreeItem(wxTreeCtrl* pTree, const std::string& text)
{
    return FindTreeItem(pTree, text).IsOk();
}

// Control numbers used by the tests. They are unique only within one pane, so each is used
// together with the window of the pane it belongs to.
enum : int
{
    IDC_CLEAR = 1149,
    IDC_WPLANE = 1148,
    IDC_LEVEL = 1305,
    IDC_TYPE = 1304,
    IDC_SEA = 1150,
    IDC_LAKES = 1151,
    IDC_WTABLE = 1152,
    IDC_TREE = 1306,
    IDC_CLIMATE = 1263,
    IDC_BUMP = 1080,
    // The same number as IDC_WPLANE: 1148 is the water-plane box in the flooding pane and the
    // tangent box in the normals pane.
    IDC_TANGENT = 1148,
};
} // namespace

// Goes back and forth between the hand-over pane and the flooding pane. The preset is loaded on
// the first show and again when the project type differs from the last one; with an unchanged type
// the controls are left as they are.
TEST_F(WaterDerivedPanes, FloodingPresetFollowsTheProjectTypeAndKeepsEditsOtherwise)
{
    auto dlg = OpenWizard("NewMapWizard", {205, 210});
    ASSERT_TRUE(dlg);
    HandOver(*dlg)->Strings = {{"ProjType", "DM"}};
    ASSERT_TRUE(PressNext(*dlg));
    CWizardPane* pFlood = dlg->GetPane(1);
    ASSERT_EQ(dlg->GetActiveIndex(), 1);
    // "Default (DM)": automatic seas and lakes, and the water table after.
    EXPECT_TRUE(Enabled(pFlood, IDC_SEA));
    EXPECT_TRUE(Enabled(pFlood, IDC_LAKES));
    EXPECT_TRUE(Checked(pFlood, IDC_SEA));
    EXPECT_TRUE(Checked(pFlood, IDC_LAKES));
    EXPECT_TRUE(Checked(pFlood, IDC_CLEAR));
    EXPECT_FALSE(Enabled(pFlood, IDC_LEVEL)); // no water plane
    // The wizard was opened with 205 and 210 only; 211 was added by the flooding pane because its
    // water-table box is ticked.
    EXPECT_EQ(Types(*dlg), (std::vector<VarID>{205, 210, 211}));
    EXPECT_FALSE(Picture(*dlg, "wizard_water_flooding").empty());

    // Back and on with the same type: the user's edits stay.
    Check(pFlood, IDC_CLEAR, false);
    Check(pFlood, IDC_LAKES, false);
    ASSERT_TRUE(PressPrev(*dlg));
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_FALSE(Checked(pFlood, IDC_CLEAR));
    EXPECT_FALSE(Checked(pFlood, IDC_LAKES));
    EXPECT_TRUE(Checked(pFlood, IDC_SEA));

    // A heightfield type reloads "Default (HF)": no automatic seas or lakes.
    ASSERT_TRUE(PressPrev(*dlg));
    // Only the type changes from "DM" to "Perlin". That is enough to discard the edits above:
    // IDC_CLEAR, unticked by hand, is ticked again.
    HandOver(*dlg)->Strings = {{"ProjType", "Perlin"}};
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_FALSE(Enabled(pFlood, IDC_SEA));
    EXPECT_FALSE(Enabled(pFlood, IDC_LAKES));
    EXPECT_FALSE(Checked(pFlood, IDC_SEA));
    EXPECT_FALSE(Checked(pFlood, IDC_LAKES));
    EXPECT_TRUE(Checked(pFlood, IDC_CLEAR));
    EXPECT_TRUE(Checked(pFlood, IDC_WPLANE));
    EXPECT_TRUE(Enabled(pFlood, IDC_LEVEL));
    auto* pFloodPane = dynamic_cast<CWizardPane_WaterFlood*>(pFlood);
    ASSERT_NE(pFloodPane, nullptr);
    EXPECT_FALSE(pFloodPane->DesignMapProject);
}

// The water-table box adds pane 211 behind the flooding pane and takes it out again, and the Next
// button's label follows at once, since it depends on whether another pane comes after.
TEST_F(WaterDerivedPanes, WaterTablePaneFollowsTheCheckBoxOnce)
{
    auto dlg = OpenWizard("WaterFloodWizard", {210});
    ASSERT_TRUE(dlg);
    CWizardPane* pFlood = dlg->GetPane(0);
    EXPECT_EQ(Types(*dlg), (std::vector<VarID>{210, 211}));
    Check(pFlood, IDC_WTABLE, false);
    EXPECT_EQ(Types(*dlg), (std::vector<VarID>{210}));
    EXPECT_EQ(ButtonLabel(*dlg, CWizardDlg::IDC_NEXT), "OK");
    Check(pFlood, IDC_WTABLE, true);
    // A second event with the box already ticked must not add a second 211; the list below still
    // has two entries.
    Check(pFlood, IDC_WTABLE, true);
    EXPECT_EQ(Types(*dlg), (std::vector<VarID>{210, 211}));
    auto* pTable = dynamic_cast<CWizardPane_WaterTable*>(dlg->GetPane(1));
    ASSERT_NE(pTable, nullptr);
    EXPECT_TRUE(pTable->FollowsFlooding);
    EXPECT_EQ(ButtonLabel(*dlg, CWizardDlg::IDC_NEXT), "Next >>");
}

// Checks how the flooding pane reads its controls: the water type goes by the chosen list entry
// and not by the text in the box, and a level that isn't a number leaves the last good value in
// place.
TEST_F(WaterDerivedPanes, WaterTypeComesFromTheChosenEntryOnly)
{
    auto dlg = OpenWizard("WaterFloodWizard", {210});
    ASSERT_TRUE(dlg);
    auto* pFlood = dynamic_cast<CWizardPane_WaterFlood*>(dlg->GetPane(0));
    ASSERT_NE(pFlood, nullptr);
    Check(pFlood, IDC_WPLANE, true);
    auto* pCombo = GetDlgItemAs<wxComboBox>(pFlood->GetPaneWnd(), IDC_TYPE);
    ASSERT_NE(pCombo, nullptr);
    EXPECT_TRUE(pCombo->IsEnabled());
    ASSERT_EQ(pCombo->GetCount(), 2u);
    EXPECT_EQ(pCombo->GetString(0), "Sea");
    EXPECT_EQ(pCombo->GetString(1), "Lake");
    // SetSelection sends no event either, so the change event is dispatched by hand.
    // UpdateData(true) then moves the controls' contents into Values.
    const auto choose = [&](int index) {
        pCombo->SetSelection(index);
        wxCommandEvent change(wxEVT_COMBOBOX, pCombo->GetId());
        change.SetInt(index);
        change.SetEventObject(pCombo);
        pCombo->ProcessWindowEvent(change);
        pFlood->UpdateData(true);
    };
    choose(1);
    // Entry 1, "Lake", is stored as 30 and entry 0, "Sea", as 10; the stored number is neither the
    // index nor the text.
    EXPECT_EQ(pFlood->Values.WplaneType, 30);
    choose(0);
    EXPECT_EQ(pFlood->Values.WplaneType, 10);
    pCombo->SetValue("Lake"); // typed, not chosen
    pFlood->UpdateData(true);
    // Had the text counted, "Lake" would have given 30. The 10 from the last real choice stays.
    EXPECT_EQ(pFlood->Values.WplaneType, 10);

    Type(pFlood, IDC_LEVEL, "12.5");
    pFlood->UpdateData(true);
    EXPECT_EQ(pFlood->Values.WplaneLevel, 12.5f);
    // Text that is no number brings up one message box and the earlier 12.5 survives. The exact
    // comparison is sound because 12.5 has an exact float form.
    Type(pFlood, IDC_LEVEL, "deep");
    pFlood->UpdateData(true);
    EXPECT_EQ(pFlood->Values.WplaneLevel, 12.5f);
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "Please enter a number.");
}

// With both water panes in one wizard, the settings must be registered once and one calculation
// started, although either pane can do this when it stands alone.
TEST_F(WaterDerivedPanes, FloodWizardWithItsTableRegistersOnceAndStartsFlooding)
{
    auto dlg = OpenWizard("WaterFloodWizard", {210});
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(PressNext(*dlg));
    CWizardPane* pTable = dlg->GetPane(1);
    auto* pTree = GetDlgItemAs<wxTreeCtrl>(pTable->GetPaneWnd(), IDC_TREE);
    ASSERT_NE(pTree, nullptr);
    EXPECT_TRUE(HasTreeItem(pTree, "nIter = 3"));
    EXPECT_TRUE(HasTreeItem(pTree, "RiseParam = 0.8"));
    // A bool flips at once, without a dialog.
    const wxTreeItemId flag = FindTreeItem(pTree, "EnableFlag = true");
    ASSERT_TRUE(flag.IsOk());
    EXPECT_EQ(pTree->GetItemText(pTree->GetItemParent(flag)), "Salin");
    // Stands for a double-click on the item. The label is rewritten in the same tree item, so the
    // id found before the event still serves for the check after it.
    wxTreeEvent activate(wxEVT_TREE_ITEM_ACTIVATED, pTree, flag);
    pTree->ProcessWindowEvent(activate);
    EXPECT_EQ(pTree->GetItemText(flag), "EnableFlag = false");
    EXPECT_EQ(Env.Boxes.Count(), 0u);
    (void)Picture(*dlg, "wizard_water_table"); // the tree draws itself outside the picture
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(dlg->GetResult(), platform::IDOK);
    const std::string dump = Dump("WaterFloodWizard");
    EXPECT_EQ(Count(dump, "call Project.proj_RegSettingsEx"), 1u) << dump;
    EXPECT_EQ(Count(dump, "call Project.proj_RunThreadCalc"), 1u) << dump;
    // Cuts away the settings in front of the first call, so that a failure message shows just the
    // calls.
    const std::string calls = dump.substr(dump.find("call "));
    // Code 3 starts the flooding. The water table's own code, 303, is expected only when that pane
    // runs alone, as in the next test.
    EXPECT_NE(calls.find("call Project.proj_RunThreadCalc\n  arg CalcID : int = 3\n"), std::string::npos) << calls;
    // The flip made in the tree has to reach the program's settings, not just the label.
    EXPECT_NE(dump.find("        EnableFlag : bool = false\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    FloodAll : varlist\n"), std::string::npos) << dump;
    // The frame warns that it has no main window to take the DPI from; the
    // panes report nothing.
    for (const std::string& e : Errors())
        EXPECT_EQ(e.find("Pane"), std::string::npos) << e;
}

// Shows two sides of the same rule: alone, the water-table pane makes its own calls with code 303;
// behind a calculation-queue pane (218), the water, attributes-map and normals panes only leave
// their settings and make no calls.
TEST_F(WaterDerivedPanes, WaterTableWizardAloneStartsCode303AndAQueueTakesOverTheCalls)
{
    {
        // The inner block destroys this wizard before the second one is opened.
        auto dlg = OpenWizard("WaterTableWizard", {211});
        ASSERT_TRUE(dlg);
        ASSERT_TRUE(PressNext(*dlg));
        const std::string dump = Dump("WaterTableWizard");
        EXPECT_EQ(Count(dump, "call Project.proj_RegSettingsEx"), 1u) << dump;
        EXPECT_NE(dump.find("call Project.proj_RunThreadCalc\n  arg CalcID : int = 303\n"), std::string::npos) << dump;
    }
    auto dlg = OpenWizard("CalcWizard", {218, 210, 219, 220});
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(PressNext(*dlg));
    // The added 211 goes directly behind 210, not at the end of the list.
    EXPECT_EQ(Types(*dlg), (std::vector<VarID>{218, 210, 211, 219, 220}));
    // The pane count is read afresh on every round, because panes can be added or removed along
    // the way. The loop stops on the last pane, where the next press ends the wizard.
    while (dlg->GetActiveIndex() < dlg->GetPaneCount() - 1)
        ASSERT_TRUE(PressNext(*dlg));
    // Should a question come up on the last press, it is answered No. In the normals pane a Yes
    // unticks bump mapping and keeps the wizard open, and this press has to end it.
    Env.Boxes.SetDefaultAnswer(platform::IDNO);
    ASSERT_TRUE(PressNext(*dlg));
    ASSERT_EQ(dlg->GetResult(), platform::IDOK);
    const std::string dump = Dump("CalcWizard");
    EXPECT_EQ(dump.find("call Project.proj_RegSettingsEx"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("call Project.proj_RunThreadCalc"), std::string::npos) << dump;
    for (const char* part : {"    FloodAll : varlist\n", "    Wtable : varlist\n", "  AM : varlist\n", "  TN : varlist\n"})
        EXPECT_NE(dump.find(part), std::string::npos) << part << dump;
}

// With a ready "DM" map the climate stored in the project decides: the box shows it but is locked,
// and no climate is registered again. "Alpine" is used because the shipped preset names
// "Temperate", so a pane that fell back on the preset would be noticed.
TEST_F(WaterDerivedPanes, DesignMapProjectKeepsItsClimate)
{
    AddAppClimate("Alpine");
    AddAppClimate("Temperate");
    ReadyMap("DM");
    const std::string alpine = "Alpine";
    // Has to be set before the wizard opens, as the pane is checked right after opening.
    ASSERT_TRUE(Group().Settings().Set("DM.Climate", VarID_string, &alpine));
    auto dlg = OpenWizard("AttribMapWizard", {219});
    ASSERT_TRUE(dlg);
    CWizardPane* pAM = dlg->GetPane(0);
    auto* pCombo = GetDlgItemAs<wxChoice>(pAM->GetPaneWnd(), IDC_CLIMATE);
    ASSERT_NE(pCombo, nullptr);
    EXPECT_FALSE(pCombo->IsEnabled());
    EXPECT_EQ(pCombo->GetStringSelection(), "Alpine");
    ASSERT_TRUE(PressNext(*dlg));
    const std::string dump = Dump("AttribMapWizard");
    EXPECT_NE(dump.find("    Climate : string = Alpine\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("proj_ClearClimates"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("proj_RegClimate"), std::string::npos) << dump;
    EXPECT_NE(dump.find("call Project.proj_RunThreadCalc\n  arg CalcID : int = 4\n"), std::string::npos) << dump;
}

// With only an "HF" map the climate can be chosen and starts from the preset. The calls must come
// in a fixed order, since the calculation needs the climate and the settings that the calls before
// it bring in.
TEST_F(WaterDerivedPanes, HeightfieldProjectRegistersThePresetClimateThenSettingsThenCode4)
{
    AddAppClimate("Alpine");
    AddAppClimate("Temperate");
    ReadyMap("HF", 100, 60);
    auto dlg = OpenWizard("AttribMapWizard", {219});
    ASSERT_TRUE(dlg);
    CWizardPane* pAM = dlg->GetPane(0);
    auto* pCombo = GetDlgItemAs<wxChoice>(pAM->GetPaneWnd(), IDC_CLIMATE);
    ASSERT_NE(pCombo, nullptr);
    EXPECT_TRUE(pCombo->IsEnabled());
    EXPECT_EQ(pCombo->GetStringSelection(), "Temperate"); // the shipped "Default"
    EXPECT_EQ(Text(pAM, kResTilingAM.SizeTextId), "100 x 60 pixels");
    // High resolution unticked with ratio 8 in the edit commits 1.
    Check(pAM, kResTilingAM.HiResId, true);
    Type(pAM, kResTilingAM.RatioId, "8");
    EXPECT_EQ(Text(pAM, kResTilingAM.SizeTextId), "800 x 480 pixels");
    Check(pAM, kResTilingAM.HiResId, false);
    EXPECT_FALSE(Picture(*dlg, "wizard_attributes_map").empty());
    ASSERT_TRUE(PressNext(*dlg));
    const std::string dump = Dump("AttribMapWizard");
    // The climate list is emptied and this climate added, then the settings
    // merged, then the calculation started.
    size_t at = 0;
    for (const char* call : {"call Project.proj_ClearClimates\n",
                             "call Project.proj_RegClimate\n  arg CliName : string = Temperate\n",
                             "call Project.proj_RegSettingsEx\n",
                             "call Project.proj_RunThreadCalc\n  arg CalcID : int = 4\n"})
    {
        // Each search starts behind the previous hit, so a call that is present but comes too
        // early is reported as not found.
        const size_t found = dump.find(call, at);
        ASSERT_NE(found, std::string::npos) << call << dump;
        at = found + 1;
    }
    EXPECT_NE(dump.find("    AM_in_HF : int = 1\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    Climate : string = Temperate\n"), std::string::npos) << dump;

    // Without a preset the first climate is taken.
    SettingsTree().DeleteItemA("Presets.Wizards.AM.Default");
    CWizardPane_AM fresh;
    EXPECT_EQ(fresh.DefaultClimate, "");
    auto dlg2 = OpenWizard("AttribMapWizard2", {219});
    ASSERT_TRUE(dlg2);
    ASSERT_TRUE(PressNext(*dlg2));
    EXPECT_NE(Dump("AttribMapWizard2").find("  arg CliName : string = Alpine\n"), std::string::npos);
}

// The tile settings handed over from the heightfield are only a starting value. Once the pane has
// been shown, the user's own choice counts, even though Next writes the same hand-over values
// again.
TEST_F(WaterDerivedPanes, AttributesMapTakesTheHeightfieldTilesOnFirstShowOnly)
{
    auto dlg = OpenWizard("NewMapWizard", {205, 219});
    ASSERT_TRUE(dlg);
    HandOver(*dlg)->Strings = {{"ProjType", "DM"}};
    HandOver(*dlg)->Ints = {{"HF.nx", 1000}, {"HF.ny", 600}, {"HF.MosaicSize", 1024}};
    HandOver(*dlg)->Bools = {{"HF.MosaicFlag", true}};
    ASSERT_TRUE(PressNext(*dlg));
    CWizardPane* pAM = dlg->GetPane(1);
    EXPECT_TRUE(Checked(pAM, kResTilingAM.MosaicId));
    EXPECT_EQ(Text(pAM, kResTilingAM.TileId), "1024");
    // A 1000 x 600 map fits inside a single 1024 tile, so the pane questions the use of a mosaic.
    EXPECT_EQ(Text(pAM, kResTilingAM.TileTextId), "mosaic with one tile?");
    EXPECT_EQ(Text(pAM, kResTilingAM.SizeTextId), "1000 x 600 pixels");
    // A new design-map project keeps the design map's climate.
    EXPECT_FALSE(GetDlgItemAs<wxChoice>(pAM->GetPaneWnd(), IDC_CLIMATE)->IsEnabled());
    Check(pAM, kResTilingAM.MosaicId, false);
    ASSERT_TRUE(PressPrev(*dlg));
    ASSERT_TRUE(PressNext(*dlg));
    // The hand-over pane has just written HF.MosaicFlag as true once more; the box stays unticked
    // because this is the second show.
    EXPECT_FALSE(Checked(pAM, kResTilingAM.MosaicId));
}

// Only an "HF" map exists, so bump mapping has no attributes map to work from. Answering Yes
// unticks the box and keeps the wizard on the pane, and it takes a second Next to finish.
TEST_F(WaterDerivedPanes, BumpMappingWithoutAttributesMapAsksAndYesUnticksIt)
{
    ReadyMap("HF", 64, 64);
    auto dlg = OpenWizard("NormalsWizard", {220});
    ASSERT_TRUE(dlg);
    CWizardPane* pTN = dlg->GetPane(0);
    EXPECT_TRUE(Checked(pTN, IDC_BUMP));
    EXPECT_TRUE(Enabled(pTN, IDC_TANGENT));
    Check(pTN, IDC_TANGENT, true);
    EXPECT_FALSE(Picture(*dlg, "wizard_normals").empty());
    Env.Boxes.QueueAnswer(platform::IDYES);
    ASSERT_TRUE(PressNext(*dlg));
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text,
              "You have chosen to apply bump-mapping, but the required attributes map does not exist.\r\n\r\n"
              "Do you wish to skip bump-mapping the terrain normals?");
    // Yes changes the settings but doesn't complete the step, so the user sees the unticked box
    // before going on.
    EXPECT_FALSE(dlg->Ended());
    EXPECT_FALSE(Checked(pTN, IDC_BUMP));
    EXPECT_FALSE(Enabled(pTN, IDC_TANGENT));
    ASSERT_TRUE(PressNext(*dlg));
    // Still the one box from before: with bump mapping off, the second press has nothing to ask.
    EXPECT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(dlg->GetResult(), platform::IDOK);
    const std::string dump = Dump("NormalsWizard");
    EXPECT_NE(dump.find("    BumpMapping : bool = false\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("call Project.proj_RunThreadCalc\n  arg CalcID : int = 5\n"), std::string::npos) << dump;

    // Ticking bump mapping again enables the tangent box, still unticked.
    auto dlg2 = OpenWizard("NormalsWizard2", {220});
    ASSERT_TRUE(dlg2);
    Check(dlg2->GetPane(0), IDC_BUMP, false);
    Check(dlg2->GetPane(0), IDC_BUMP, true);
    EXPECT_TRUE(Enabled(dlg2->GetPane(0), IDC_TANGENT));
    EXPECT_FALSE(Checked(dlg2->GetPane(0), IDC_TANGENT));
}

// No attributes map exists here either, but Ops.GenAM says that it will be made in the same run,
// so the normals pane doesn't ask and the second press ends the wizard.
TEST_F(WaterDerivedPanes, NoQuestionWhenTheQueueMakesTheAttributesMap)
{
    auto dlg = OpenWizard("NewMapWizard", {205, 220});
    ASSERT_TRUE(dlg);
    HandOver(*dlg)->Bools = {{"Ops.GenAM", true}};
    ASSERT_TRUE(PressNext(*dlg));
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(Env.Boxes.Count(), 0u);
    EXPECT_EQ(dlg->GetResult(), platform::IDOK);
}

// The normals pane takes over resolution and tiling from the attributes-map pane in front of it.
TEST_F(WaterDerivedPanes, NormalsFollowTheAttributesMapInAQueuedCalculation)
{
    ReadyMap("HF", 512, 256);
    auto dlg = OpenWizard("CalcWizard", {219, 220});
    ASSERT_TRUE(dlg);
    CWizardPane* pAM = dlg->GetPane(0);
    // High resolution is ticked before the ratio is typed, since a ratio counts only while that
    // box is on.
    Check(pAM, kResTilingAM.HiResId, true);
    Type(pAM, kResTilingAM.RatioId, "2");
    Check(pAM, kResTilingAM.MosaicId, true);
    Type(pAM, kResTilingAM.TileId, "1024");
    ASSERT_TRUE(PressNext(*dlg));
    CWizardPane* pTN = dlg->GetPane(1);
    EXPECT_TRUE(Checked(pTN, kResTilingTN.HiResId));
    EXPECT_EQ(Text(pTN, kResTilingTN.RatioId), "2");
    EXPECT_TRUE(Checked(pTN, kResTilingTN.MosaicId));
    EXPECT_EQ(Text(pTN, kResTilingTN.TileId), "1024");
    // 512 x 256 times the ratio 2 taken from the other pane.
    EXPECT_EQ(Text(pTN, kResTilingTN.SizeTextId), "1024 x 512 pixels");
    EXPECT_EQ(Env.Boxes.Count(), 0u);
}

// Saves presets from panes in a wizard and loads them back, partly into the same pane and partly
// into new ones that have no window, so both the controls and the plain members are covered.
TEST_F(WaterDerivedPanes, PresetsKeepWhatThePanesShow)
{
    auto dlg = OpenWizard("PresetWizard", {210, 219, 220});
    ASSERT_TRUE(dlg);
    auto* pFlood = dynamic_cast<CWizardPane_WaterFlood*>(dlg->GetPane(0));
    ASSERT_NE(pFlood, nullptr);
    Check(pFlood, IDC_WPLANE, true);
    Type(pFlood, IDC_LEVEL, "-3.5");
    // Also takes pane 211 out of the wizard, which is why the attributes-map pane is found at
    // index 1 and the normals pane at index 2 further down.
    Check(pFlood, IDC_WTABLE, false);
    ASSERT_TRUE(pFlood->SavePreset("Mine"));
    // Both values are changed after saving, so the checks below can pass only if LoadPreset really
    // brings the old ones back.
    Check(pFlood, IDC_WPLANE, false);
    Type(pFlood, IDC_LEVEL, "0");
    ASSERT_TRUE(pFlood->LoadPreset("Mine"));
    EXPECT_TRUE(Checked(pFlood, IDC_WPLANE));
    EXPECT_EQ(Text(pFlood, IDC_LEVEL), "-3.5");
    EXPECT_FALSE(Checked(pFlood, IDC_WTABLE));
    // An unknown name is refused with false.
    EXPECT_FALSE(pFlood->LoadPreset("Nobody's"));
    EXPECT_TRUE(SettingsTree().ItemExistsA("Presets.Wizards.WM.Wflood.Mine.WplaneLevel"));

    // The water table's preset is its whole parameter list: items it lacks go.
    CWizardPane_WaterTable table;
    ASSERT_TRUE(table.Params.DeleteItemA("Salin"));
    ASSERT_TRUE(table.SavePreset("Short"));
    CWizardPane_WaterTable other;
    // A new pane starts with the full default list, so the missing "Salin" after loading comes
    // from the preset and not from the construction.
    EXPECT_TRUE(other.Params.ItemExistsA("Salin.EnableFlag"));
    ASSERT_TRUE(other.LoadPreset("Short"));
    EXPECT_FALSE(other.Params.ItemExistsA("Salin"));
    EXPECT_TRUE(other.Params.ItemExistsA("Wtable.MaxDepth"));

    ASSERT_TRUE(PressNext(*dlg));
    CWizardPane* pAM = dlg->GetPane(1);
    Check(pAM, kResTilingAM.HiResId, true);
    Type(pAM, kResTilingAM.RatioId, "4");
    Check(pAM, kResTilingAM.MosaicId, true);
    Type(pAM, kResTilingAM.TileId, "256");
    ASSERT_TRUE(pAM->SavePreset("Fine"));
    ASSERT_TRUE(PressNext(*dlg));
    CWizardPane* pTN = dlg->GetPane(2);
    Check(pTN, IDC_BUMP, false);
    ASSERT_TRUE(pTN->SavePreset("Flat"));

    // Has no window and wasn't part of the wizard, so its values can only come from its defaults
    // or the preset.
    CWizardPane_AM am;
    ASSERT_TRUE(am.LoadPreset("Fine"));
    EXPECT_TRUE(am.HiResFlag);
    EXPECT_EQ(am.Ratio, 4);
    EXPECT_TRUE(am.MosaicFlag);
    EXPECT_EQ(am.TileSize, 256);
    CWizardPane_Normals tn;
    // Bump mapping is on by default, so the false after loading shows that the preset was applied.
    EXPECT_TRUE(tn.BumpMapping);
    ASSERT_TRUE(tn.LoadPreset("Flat"));
    EXPECT_FALSE(tn.BumpMapping);
    EXPECT_EQ(tn.Ratio, 4); // the normals followed the attributes map's resolution
}
