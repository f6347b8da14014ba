// The wizard frame with panes of its own test class: navigation with the
// real buttons, the pane list operations, the commit into block "main", the
// abort, the layout settings, the presets bar and the project type pane.
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "support/gui/RecordingWindows.h"
#include "WizardTestSupport.h"
#include "support/gui/WindowSnapshot.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"
#include "base/WndUnits.h"
#include "platform/gui/WxWindowMetrics.h"
#include "ui/program/ProgramSeams.h"
#include "ui/widgets/ShellLinkCtrl.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/CWizardPane_Algorithms.h"
#include "ui/wizard/CWizardPresetsDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
// What the test panes do, per pane type.
struct TestPaneRules
{
    std::set<VarID> Veto; // OnNext refuses
    // On Next, a pane of the type puts the pane named by its value after itself.
    std::map<VarID, std::map<std::string, VarID>> Adds;
    std::set<VarID> AddsCalls; // Commit appends proj_RegSettingsEx(GetVar("Settings"))
    // Log in call order, with entries such as "OnNext Fractal parameters" and "Commit Fractal
    // parameters". A refused OnNext is logged too, because the entry is written before the veto
    // check.
    std::vector<std::string> Events;
};
// Global because the pane factories are plain functions without arguments, so a pane has no other
// way to reach its rules. Panes read it at the moment of each call, so a test may change the rules
// while a wizard is open.
TestPaneRules g_Rules;

class CTestPaneDlg : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDC_VALUE = 1001,
    };
    // MakeTemplate has to be static: it runs as an argument of the base constructor, before this
    // object exists.
    explicit CTestPaneDlg(int cx, int cy) : CWizardPaneDlg(900, MakeTemplate(cx, cy)) {}

  private:
    static const DlgTemplate& MakeTemplate(int cx, int cy)
    {
        // Static because the template keeps referring to this array after the function has
        // returned.
        static const DlgControl controls[] = {
            {IDC_STATIC, DlgCtl::Static, "Value:", 7, 9, 30, 8},
            {IDC_VALUE, DlgCtl::Edit, nullptr, 40, 7, 100, 12, DS_BORDER},
        };
        // One template object serves every test pane. Each call overwrites its size and returns
        // the same reference, so a size read through it holds only until the next call.
        static DlgTemplate tmpl{"", 0, 0, DF_NONE, controls, std::size(controls)};
        tmpl.cx = cx;
        tmpl.cy = cy;
        return tmpl;
    }
};

// A pane with a single text value. The value moves between the edit control, the member Value, the
// presets and the wizard's settings, and what the pane does on Next and on commit is steered by
// g_Rules.
class CTestPane : public CWizardPane
{
  public:
    explicit CTestPane(VarID type) : Type(type)
    {
        // InitFromType comes first because the preset group depends on the pane type, and
        // LoadPreset needs that group. If there is no "Default" preset, LoadPreset returns before
        // touching Value and the initial "built-in" stays.
        InitFromType(type);
        LoadPreset("Default");
    }
    ~CTestPane() override { HidePanePlain(); }

    // Width and Height are read when the pane is shown, not when it is created, so a size changed
    // in between is the one the dialog gets.
    void ShowPane(CWizardDlg* pWizard) override { ShowPaneDlg(pWizard, new CTestPaneDlg(Width, Height)); }
    // With save set, the control's text goes into Value; otherwise Value goes into the control.
    // Without a window it does nothing, which lets the constructor load a preset and lets an
    // opener set Value before the pane has been shown.
    void UpdateData(bool save) override
    {
        if (!m_pPaneDlg)
            return;
        if (save)
            Value = GetDlgItemText(m_pPaneDlg, CTestPaneDlg::IDC_VALUE);
        else
            SetDlgItemText(m_pPaneDlg, CTestPaneDlg::IDC_VALUE, Value);
    }
    // Takes over the typed text first, even when the rules then refuse, and logs the call before
    // the refusal so that tests can see it.
    bool OnNext() override
    {
        UpdateData(true);
        g_Rules.Events.push_back("OnNext " + Title);
        if (g_Rules.Veto.count(Type))
            return false;
        const auto it = g_Rules.Adds.find(Type);
        if (it != g_Rules.Adds.end())
        {
            // Removes the pane an earlier Next may have added, whichever choice it came from, so
            // that going back and forth does not pile panes up. With 206, 208, 218 and "perlin"
            // typed, 208 goes first and 209 is then put in its place, giving 206, 209, 218.
            for (const auto& choice : it->second)
                GetWizard()->KillNextPaneIf(choice.second);
            // A value that matches no choice adds no pane, but Next still goes on.
            const auto chosen = it->second.find(Value);
            if (chosen != it->second.end())
                GetWizard()->AddNextPane(chosen->second);
        }
        return true;
    }
    // Runs the base commit, then writes Value into the wizard's settings list and, for types in
    // AddsCalls, appends a function call to the main block.
    void Commit() override
    {
        CWizardPane::Commit();
        g_Rules.Events.push_back("Commit " + Title);
        CVarList* pSettings = nullptr;
        // The dots in the name make nested lists: an AreaKey of HF.Fractal ends up as Value inside
        // Fractal inside HF, as the program dump in the OK test shows.
        if (GetSettingsList(&pSettings))
            pSettings->SetItemValueA((AreaKey + ".Value").c_str(), VarID_string, &Value);
        COrvelBlock* pBlock = nullptr;
        COrvelFunc* pCall = nullptr;
        // The type check stands first, so for other types neither the main block is asked for nor
        // a call added.
        if (g_Rules.AddsCalls.count(Type) && GetMainBlock(&pBlock) &&
            pBlock->AddFuncCall("proj_RegSettingsEx", &pCall))
        {
            // The settings go in through an argument call evaluated when the program runs.
            pCall->Args().DeleteAll();
            // CreateData makes an empty function object inside the argument list and hands back a
            // pointer to it. InitByName then turns it into GetVar, and only after that is there an
            // argument 0 to receive the variable name.
            COrvelFunc* pGetVar = nullptr;
            const std::string name = "Settings";
            if (pCall->Args().CreateData(VarID_OrvelFunc, "ArgList", reinterpret_cast<void**>(&pGetVar)) &&
                pGetVar->InitByName("GetVar", GetWizard()->GetProgram()))
                pGetVar->Args().SetItemValueI(0, VarID_string, &name);
        }
    }
    // Reads the control first, so the preset gets what is on screen and not the value from the
    // last Next. Returns false for a pane without a preset list.
    bool SavePreset(const char* name) override
    {
        UpdateData(true);
        CVarList* pList = nullptr;
        void* pData = nullptr;
        if (!GetPresetList(&pList) || !pList->GetOrCreateData(VarID_varlist, name, &pData))
            return false;
        auto* pPreset = static_cast<CVarList*>(pData);
        // An existing preset of the same name is emptied first, so that nothing from its earlier
        // content survives an overwrite.
        pPreset->DeleteAll();
        return pPreset->SetItemValueA("Value", VarID_string, &Value);
    }
    // Only looks the preset up and never creates it. A missing preset gives false and leaves both
    // Value and the control as they were; a found one is also written to the control if the pane
    // is showing.
    bool LoadPreset(const char* name) override
    {
        CVarList* pList = nullptr;
        void* pData = nullptr;
        if (!GetPresetList(&pList) || !pList->GetItemDataA(name, VarID_varlist, &pData))
            return false;
        static_cast<CVarList*>(pData)->GetItemValueA("Value", VarID_string, &Value);
        UpdateData(false);
        return true;
    }

    // Key for the lookups in g_Rules. Two panes of the same type therefore share their rules.
    VarID Type;
    // What a pane holds when its group has no "Default" preset. Several tests compare with this
    // text to tell a freshly made pane from one that kept its data.
    std::string Value = "built-in";
};

// A factory takes no arguments, so the pane type has to be part of the function itself: each type
// gets its own instance of this template.
template <VarID T> CWizardPane* MakeTestPane()
{
    return new CTestPane(T);
}

// The test class behind the pane types for the life of the object.
class TestPaneClasses
{
  public:
    // Covers the pane types that the tests use with the test class. Types 202 and 222 are not
    // among them; the tests that need those swap the factory themselves and put it back.
    TestPaneClasses()
    {
        Put<206>();
        Put<207>();
        Put<208>();
        Put<209>();
        Put<210>();
        Put<216>();
        Put<218>();
        Put<221>();
        g_Rules = TestPaneRules();
    }
    // Puts the earlier factories back and clears the rules, so that neither leaks into tests that
    // run later in the same process.
    ~TestPaneClasses()
    {
        for (const auto& [type, factory] : m_Previous)
            m4tr::test::TestWindows().ReplacePaneClass(type, factory);
        g_Rules = TestPaneRules();
    }

  private:
    // Keeps the factory that was registered before. Use it once per type: a second call would
    // store the test factory as the previous one, and the destructor would then restore the wrong
    // class.
    template <VarID T> void Put() { m_Previous[T] = m4tr::test::TestWindows().ReplacePaneClass(T, &MakeTestPane<T>); }
    std::map<VarID, WizardPaneFactory> m_Previous;
};

// Gives null when the pane at the index is of another class, so a caller that dereferences the
// result must know that a test pane stands there.
CTestPane* TestPane(const CWizardDlg& dlg, int index)
{
    return dynamic_cast<CTestPane*>(dlg.GetPane(index));
}

// Types into the edit of the active pane. The text reaches the pane's Value only when the pane
// next saves its data, for example in OnNext or SavePreset. A failed ASSERT here leaves only this
// helper, and the calling test runs on.
void TypeValue(CWizardDlg& dlg, const std::string& text)
{
    CWizardPane* pPane = nullptr;
    ASSERT_TRUE(dlg.GetActivePane(&pPane));
    auto* pEdit = GetDlgItemAs<wxTextCtrl>(pPane->GetPaneWnd(), CTestPaneDlg::IDC_VALUE);
    ASSERT_NE(pEdit, nullptr);
    pEdit->SetValue(wxString::FromUTF8(text));
}

std::vector<VarID> PaneTypes(const CWizardDlg& dlg)
{
    std::vector<VarID> types;
    for (int i = 0; i < dlg.GetPaneCount(); ++i)
        types.push_back(dlg.GetPaneType(i));
    return types;
}

bool ProgramExists(const char* name)
{
    COrvelProgram* pProgram = nullptr;
    return GetScriptEngine().GetProgram(name, &pProgram);
}

class WizardFrame : public WizardTest
{
  protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the test factories are
    // in place for the whole test, including the SetUp of derived fixtures.
    TestPaneClasses Classes;
};
} // namespace

// A single pane is first and last at once: there is nowhere to go back to, and Next already ends
// the wizard.
TEST_F(WizardFrame, OnlyPaneIsTheLastOne)
{
    auto dlg = OpenWizard("TestWizard", {216});
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(ButtonShown(*dlg, CWizardDlg::IDC_PREV));
    EXPECT_EQ(ButtonLabel(*dlg, CWizardDlg::IDC_NEXT), "OK");
    EXPECT_EQ(dlg->GetBannerLeftText(), "Export map");
    EXPECT_EQ(dlg->GetBannerRightText(), "") << "no step counter for a single pane";
    ASSERT_NE(dlg->GetHelpLink(), nullptr);
    EXPECT_EQ(dlg->GetHelpLink()->GetTarget(),
              "https://m4tr.example.org/docs/doku.php?id=m4tr:userguide:io:export:active");
    EXPECT_TRUE(ProgramExists("TestWizard"));
}

TEST_F(WizardFrame, WithoutPanesCloseEndsWithOK)
{
    auto dlg = OpenWizard("TestWizard", {});
    ASSERT_TRUE(dlg);
    // The empty list is logged as an error, yet the window still opens, so the user gets a button
    // to leave it with.
    EXPECT_TRUE(ErrorContains("CWizardDlg::OnInitDialog error:\r\n - PaneList is empty"));
    EXPECT_EQ(ButtonLabel(*dlg, CWizardDlg::IDC_NEXT), "Close");
    EXPECT_FALSE(ButtonShown(*dlg, CWizardDlg::IDC_PREV));
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_TRUE(dlg->Ended());
    EXPECT_EQ(dlg->GetResult(), platform::IDOK);
}

TEST_F(WizardFrame, UnregisteredPaneTypeIsRefused)
{
    // The fixture does not restore type 222, so this test does it at its end. Only EXPECT is used
    // in between, because a failed ASSERT would return early and skip the restore.
    const WizardPaneFactory previous = m4tr::test::TestWindows().ReplacePaneClass(222, nullptr);
    CWizardDlg dlg(nullptr);
    EXPECT_FALSE(dlg.AddPane(222));
    EXPECT_EQ(dlg.GetPaneCount(), 0);
    EXPECT_TRUE(ErrorContains("CWizardDlg::AddPane error:\r\n - Cannot create new pane: type 222 "
                              "'WizardPane_Finalisation' is not registered"));
    m4tr::test::TestWindows().ReplacePaneClass(222, previous);
}

TEST_F(WizardFrame, VetoOnNextKeepsThePaneAndCommitsNothing)
{
    auto dlg = OpenWizard("TestWizard", {206, 208});
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->GetBannerRightText(), "(1/2)");
    // Set while the wizard is open: the pane looks at the rules on each press, so the same button
    // is first refused and then let through.
    g_Rules.Veto = {206};
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(dlg->GetActiveIndex(), 0);
    g_Rules.Veto = {};
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(dlg->GetActiveIndex(), 1);
    EXPECT_EQ(dlg->GetBannerRightText(), "(2/2)");
    EXPECT_EQ(ButtonLabel(*dlg, CWizardDlg::IDC_NEXT), "OK");
    EXPECT_TRUE(ButtonShown(*dlg, CWizardDlg::IDC_PREV));

    // A refusal on the last pane: no commit, the wizard stays open.
    g_Rules.Veto = {208};
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_FALSE(dlg->Ended());
    // An empty dump shows that nothing has been written to the program, although both panes have
    // been through OnNext.
    EXPECT_EQ(DumpProgram("TestWizard"), "");
    // rfind with position 0 tests only the start of the string: it gives 0 for an entry beginning
    // with "Commit" and npos otherwise.
    for (const std::string& event : g_Rules.Events)
        EXPECT_EQ(event.rfind("Commit", 0), std::string::npos) << event;
}

TEST_F(WizardFrame, OKCommitsEveryPaneInOrderWithTheMergedPrograms)
{
    g_Rules.AddsCalls = {218};
    CWizardDlg* pRaw = nullptr;
    // Built by hand rather than with OpenWizard, because the pre- and post-commit programs and the
    // pane's value have to be set after AddPane but before the window is created.
    auto dlg = std::make_unique<CWizardDlg>(nullptr);
    pRaw = dlg.get();
    pRaw->ProgramName = "TestWizard";
    CWizardPane* pFirst = nullptr;
    ASSERT_TRUE(pRaw->AddPane(208, &pFirst));
    ASSERT_TRUE(pRaw->AddPane(209));
    CWizardPane* pLast = nullptr;
    ASSERT_TRUE(pRaw->AddPane(218, &pLast));
    // The opener's pre- and post-commit programs of the first pane.
    COrvelBlock* pPre = nullptr;
    ASSERT_TRUE(pFirst->PreCommitProgram.GetOrCreateBlock("main", &pPre));
    const int before = 1;
    ASSERT_TRUE(pPre->Locals().AddValue(VarID_int, "Before", &before));
    COrvelBlock* pPost = nullptr;
    ASSERT_TRUE(pFirst->PostCommitProgram.GetOrCreateBlock("main", &pPost));
    const std::string file = "a.hf";
    ASSERT_TRUE(pPost->Locals().AddValue(VarID_string, "FileName", &file));
    // Set before the pane has a window. The text typed later replaces it, which is why the dump
    // below shows "typed".
    static_cast<CTestPane*>(pFirst)->Value = "set by the opener";
    ASSERT_TRUE(pRaw->CreateAndInit());
    pRaw->Show();
    SettleWizard();

    TypeValue(*pRaw, "typed");
    ASSERT_TRUE(PressNext(*pRaw));
    ASSERT_TRUE(PressNext(*pRaw)); // the Perlin pane keeps what it started with
    ASSERT_TRUE(PressNext(*pRaw));
    ASSERT_TRUE(pRaw->Ended());
    EXPECT_EQ(pRaw->GetResult(), platform::IDOK);
    // All three OnNext entries come before the first Commit: no pane commits until the last one
    // has agreed, and then they commit in list order.
    EXPECT_EQ(g_Rules.Events, (std::vector<std::string>{"OnNext Fractal parameters", "OnNext Perlin parameters",
                                                         "OnNext Calculation queue", "Commit Fractal parameters",
                                                         "Commit Perlin parameters", "Commit Calculation queue"}));
    // The order of the variables shows the merge: Before from the pre-commit program stands ahead
    // of Settings, and FileName from the post-commit program after it. The panes share one
    // Settings list, each under its own area. The last argument is itself a call, so the settings
    // are fetched by name when the program runs and not copied in here.
    EXPECT_EQ(DumpProgram("TestWizard"),
              "var Before : int = 1\n"
              "var Settings : varlist\n"
              "  HF : varlist\n"
              "    Fractal : varlist\n"
              "      Value : string = typed\n"
              "    Perlin : varlist\n"
              "      Value : string = built-in\n"
              "  Automation : varlist\n"
              "    Value : string = built-in\n"
              "var FileName : string = a.hf\n"
              "call Project.proj_RegSettingsEx\n"
              "  arg ArgList : OrvelFunc = call Core.GetVar\n"
              "    arg VarName : string = Settings\n");
    // The program stays for the opener to run.
    EXPECT_TRUE(ProgramExists("TestWizard"));
}

TEST_F(WizardFrame, CancelAndEscapeDeleteTheProgram)
{
    for (const bool escape : {false, true})
    {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        auto dlg = OpenWizard("TestWizard", {206, 208});
        ASSERT_TRUE(dlg);
        // Leaves from the second pane, so the first has already been through OnNext when the
        // wizard is abandoned.
        ASSERT_TRUE(PressNext(*dlg));
        ASSERT_TRUE(ProgramExists("TestWizard"));
        if (escape)
        {
            // wxWidgets offers a key to the window as a CHAR_HOOK event before normal key
            // handling. Sending that event directly avoids depending on real keyboard input.
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_ESCAPE;
            dlg->ProcessWindowEvent(key);
            SettleWizard();
        }
        else
            ASSERT_TRUE(PressCancel(*dlg));
        EXPECT_TRUE(dlg->Ended());
        EXPECT_EQ(dlg->GetResult(), platform::IDCANCEL);
        // The program is gone from the engine, and the dialog has also dropped its own pointer to
        // it, so nothing is left pointing at a deleted program.
        EXPECT_FALSE(ProgramExists("TestWizard"));
        EXPECT_EQ(dlg->GetProgram(), nullptr);
    }
}

TEST_F(WizardFrame, EnterGoesThroughThePaneCheckAndTheCommit)
{
    auto dlg = OpenWizard("TestWizard", {206});
    ASSERT_TRUE(dlg);
    CWizardPane* pPane = nullptr;
    ASSERT_TRUE(dlg->GetActivePane(&pPane));
    // Puts the focus in the edit, where a user would be when pressing Enter.
    pPane->GetPaneWnd()->FindWindow(DlgId(CTestPaneDlg::IDC_VALUE))->SetFocus();
    const auto enter = [&] {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_RETURN;
        dlg->ProcessWindowEvent(key);
        SettleWizard();
    };
    g_Rules.Veto = {206};
    enter();
    EXPECT_FALSE(dlg->Ended()) << "the pane's check holds for Enter too";
    g_Rules.Veto = {};
    enter();
    EXPECT_TRUE(dlg->Ended());
    EXPECT_EQ(dlg->GetResult(), platform::IDOK);
    // Finding DesignSize in the program shows that Enter went through the commit and did not
    // merely close the window with IDOK.
    EXPECT_NE(DumpProgram("TestWizard").find("DesignSize"), std::string::npos);
}

TEST_F(WizardFrame, GoingBackAndChoosingDifferentlyReplacesTheAddedPanes)
{
    // Pane 206 chooses its follower by the text typed into it. Pane 218 is fixed and has to stay
    // last whichever follower is chosen.
    g_Rules.Adds[206] = {{"fractal", 208}, {"perlin", 209}};
    auto dlg = OpenWizard("TestWizard", {206, 218});
    ASSERT_TRUE(dlg);
    TypeValue(*dlg, "fractal");
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(PaneTypes(*dlg), (std::vector<VarID>{206, 208, 218}));
    TypeValue(*dlg, "edited");
    ASSERT_TRUE(PressPrev(*dlg));
    EXPECT_EQ(PaneTypes(*dlg), (std::vector<VarID>{206, 208, 218})) << "going back keeps the panes";
    EXPECT_EQ(TestPane(*dlg, 1)->Value, "edited") << "and what was typed into them";
    TypeValue(*dlg, "perlin");
    // Next on pane 206 now removes 208, with its edited text, and inserts 209. The list is again
    // three panes long, so the counter reads 2 of 3.
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(PaneTypes(*dlg), (std::vector<VarID>{206, 209, 218}));
    EXPECT_EQ(dlg->GetBannerLeftText(), "Perlin parameters");
    EXPECT_EQ(dlg->GetBannerRightText(), "(2/3)");
}

TEST_F(WizardFrame, KillPaneMovesTheActiveIndex)
{
    // Each case starts on index 2, reached with two presses of Next. Removing index 0 shifts the
    // active pane from 2 to 1 without changing which pane it is; removing index 2 itself leaves
    // 208 at index 1 as the active one.
    const struct
    {
        int Kill;
        int ActiveAfter;
        std::vector<VarID> Left;
    } cases[] = {
        {0, 1, {208, 209}},      // before the active pane: the same pane stays shown
        {2, 1, {206, 208}},      // the active pane: the one before it
        {5, 2, {206, 208, 209}}, // outside the list: ignored
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Kill);
        auto dlg = OpenWizard("TestWizard", {206, 208, 209});
        ASSERT_TRUE(dlg);
        ASSERT_TRUE(PressNext(*dlg));
        ASSERT_TRUE(PressNext(*dlg));
        dlg->KillPane(c.Kill);
        SettleWizard();
        EXPECT_EQ(dlg->GetActiveIndex(), c.ActiveAfter);
        EXPECT_EQ(PaneTypes(*dlg), c.Left);
        CWizardPane* pActive = nullptr;
        ASSERT_TRUE(dlg->GetActivePane(&pActive));
        // The index alone is not enough: the pane that is now active must also have a window, and
        // the banner must carry its title.
        EXPECT_TRUE(pActive->HasPaneWnd());
        EXPECT_EQ(dlg->GetBannerLeftText(), pActive->Title);
        // Ends the wizard so that the next case starts with a new program under the same name.
        ASSERT_TRUE(PressCancel(*dlg));
    }
}

TEST_F(WizardFrame, PaneListQueries)
{
    auto dlg = OpenWizard("TestWizard", {206, 208, 206});
    ASSERT_TRUE(dlg);
    // Type 206 is in the list twice, at 0 and 2, and the search returns the first. A type that is
    // absent gives -1, while an index past the end gives type 0.
    EXPECT_EQ(dlg->FindPane(206), 0);
    EXPECT_EQ(dlg->FindPane(209), -1);
    EXPECT_EQ(dlg->GetPaneType(1), 208);
    EXPECT_EQ(dlg->GetPaneType(3), 0);
    EXPECT_TRUE(dlg->IsNextPane(208));
    CWizardPane* pPane = nullptr;
    EXPECT_FALSE(dlg->GetPaneByType(209, &pPane));
    ASSERT_TRUE(dlg->GetPaneByType(208, &pPane));
    EXPECT_EQ(pPane, dlg->GetPane(1));
    dlg->SetNextEnabled(false);
    EXPECT_FALSE(ButtonEnabled(*dlg, CWizardDlg::IDC_NEXT));
    dlg->SetNextEnabled(true);
    // The new pane goes directly behind the active one at index 0, not to the end of the list.
    ASSERT_TRUE(dlg->AddNextPane(209));
    EXPECT_EQ(PaneTypes(*dlg), (std::vector<VarID>{206, 209, 208, 206}));
    // The pane after the active one is now 209, so asking for 208 removes nothing even though 208
    // stands one place further on.
    dlg->KillNextPaneIf(208);
    EXPECT_EQ(dlg->GetPaneCount(), 4) << "only a pane of that type goes";
    dlg->KillNextPaneIf(209);
    // After 209 has gone, 206, 208, 206 remain. This removes everything behind the active pane,
    // which thereby becomes the last, so its button changes to OK.
    dlg->KillSubsequentPanes();
    EXPECT_EQ(PaneTypes(*dlg), (std::vector<VarID>{206}));
    EXPECT_EQ(ButtonLabel(*dlg, CWizardDlg::IDC_NEXT), "OK");
}

TEST(WizardSettings, DpiLevelsAndDialogUnits)
{
    m4tr::test::LogEnv env;
    // In and out: the value passed in is the default for 96 DPI, and the one that comes back is
    // for the level asked for. 35 * 120 / 96 is 43.75, which is cut to 43.
    int height = 35;
    ASSERT_TRUE(CWizardDlg::GetWizardSettingAt(120, "Banner.Height", VarID_int, &height, false));
    EXPECT_EQ(height, 43);
    int stored = 0;
    ASSERT_TRUE(GetAppValue("Display.Windows.Wizards.120DPI.Banner.Height", VarID_int, &stored));
    EXPECT_EQ(stored, 43);
    // Asking for the 120 DPI value has also stored the unscaled default under the 96 DPI level.
    ASSERT_TRUE(GetAppValue("Display.Windows.Wizards.96DPI.Banner.Height", VarID_int, &stored));
    EXPECT_EQ(stored, 35);
    // An existing value is read as it stands.
    int other = 99;
    ASSERT_TRUE(CWizardDlg::GetWizardSettingAt(120, "Banner.Height", VarID_int, &other, false));
    EXPECT_EQ(other, 43);
    int cx = 210;
    // The last argument selects dialog units. Those do not depend on the DPI, so the value is
    // stored unscaled under a DLU key although 120 is passed.
    ASSERT_TRUE(CWizardDlg::GetWizardSettingAt(120, "Panes.Algorithms.cx", VarID_int, &cx, true));
    ASSERT_TRUE(GetAppValue("Display.Windows.Wizards.DLU.Panes.Algorithms.cx", VarID_int, &stored));
    EXPECT_EQ(stored, 210);
    // The settings tree outlives the test, so the keys made here are removed; otherwise later
    // tests would read them as existing values.
    SettingsTree().DeleteItemA("Display");
}

TEST(WizardArithmetic, BannerCounter)
{
    // The index counts from 0 and the text from 1. With one pane or none there is nothing to
    // count, and the text is empty.
    EXPECT_EQ(WizardBannerCounter(0, 5), "(1/5)");
    EXPECT_EQ(WizardBannerCounter(4, 5), "(5/5)");
    EXPECT_EQ(WizardBannerCounter(0, 1), "");
    EXPECT_EQ(WizardBannerCounter(-1, 0), "");
}

TEST(WizardArithmetic, AnimationKeepsTheCentreAndEndsAfterTheStepCount)
{
    WizardAnimation anim;
    // From 300 x 200 at (100, 100) to 400 x 100 in five steps. The centre is (250, 200), so the
    // target corner is 250 - 200 = 50 and 200 - 50 = 150.
    anim.Start(100, 100, 300, 200, 400, 100, 5);
    EXPECT_FLOAT_EQ(anim.TargetX, 50.0f);
    EXPECT_FLOAT_EQ(anim.TargetY, 150.0f);
    // Starts at 1 because the Step call that returns true ends the loop without being counted.
    int steps = 1;
    while (!anim.Step())
        ++steps;
    EXPECT_EQ(steps, 5);
    // Compared with a tolerance, since stepping in floating point need not land exactly on the
    // target.
    EXPECT_NEAR(anim.Width, 400.0f, 0.01f);
    EXPECT_NEAR(anim.Height, 100.0f, 0.01f);
    EXPECT_NEAR(anim.X + anim.Width / 2, 250.0f, 0.01f);
    // Nothing to do: done at the first step.
    anim.Start(10, 10, 300, 200, 300, 200, 5);
    EXPECT_TRUE(anim.Step());
}

TEST(WizardArithmetic, PresetsBarPlacement)
{
    // Width 400 gives a combo room of 400 - 134 - 46 = 220. The combo takes its maximum of 150,
    // and half of the spare 70 moves it from 50 to 85. Width 260 gives exactly 80 and no spare.
    // Width 259 gives 79, one below the minimum, so the label goes and the combo gets the whole
    // 125.
    const struct
    {
        int Width;
        bool Label;
        int ComboX, ComboCx, SaveX;
    } cases[] = {
        // room = W - 8 - 6 - 120; combo room = room - 46
        {400, true, 85, 150, 237}, // wide: the combo at its maximum, the group centred
        {260, true, 50, 80, 132},  // combo room exactly the minimum
        {259, false, 4, 125, 131}, // one less: the label goes, the combo takes the room
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Width);
        // A new bar for each case, because a bar remembers that it has dropped its label and would
        // carry that into the next width.
        CWizardPresetsDlg bar;
        const PresetsBarLayout l = bar.ComputeLayout(c.Width, 32);
        EXPECT_EQ(l.ShowLabel, c.Label);
        EXPECT_EQ(l.ComboX, c.ComboX);
        EXPECT_EQ(l.ComboCx, c.ComboCx);
        EXPECT_EQ(l.SaveX, c.SaveX);
        EXPECT_EQ(l.LoadX, c.SaveX + 42);
        EXPECT_EQ(l.DeleteX, c.SaveX + 84);
        EXPECT_EQ(l.ControlCy, 24);
    }
    // Once dropped, the label stays dropped however wide the bar becomes.
    CWizardPresetsDlg bar;
    // 200 - 134 - 46 leaves 20 for the combo, so the label is dropped. At 600 there would be room
    // for it again, but the same bar object keeps it hidden.
    bar.ComputeLayout(200, 32);
    EXPECT_FALSE(bar.ComputeLayout(600, 32).ShowLabel);
}

namespace
{
// Null when the pane has no bar, when the bar has no window, or when the bar has no such control.
wxWindow* BarItem(CWizardDlg& dlg, int id)
{
    CWizardPresetsDlg* pBar = dlg.GetPresetsBar();
    return pBar && pBar->GetWnd() ? GetDlgItem(pBar->GetWnd(), id) : nullptr;
}

// Sends the click as an event after checking that the button is enabled, since a user could not
// press a disabled one. The handler runs inside this call, including any dialog or message box it
// opens, so answers to those have to be queued beforehand.
void PressBar(CWizardDlg& dlg, int id)
{
    wxWindow* pButton = BarItem(dlg, id);
    ASSERT_NE(pButton, nullptr);
    ASSERT_TRUE(pButton->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, pButton->GetId());
    click.SetEventObject(pButton);
    pButton->ProcessWindowEvent(click);
    SettleWizard();
}

void SelectPreset(CWizardDlg& dlg, int index)
{
    auto* pCombo = dynamic_cast<wxChoice*>(BarItem(dlg, CWizardPresetsDlg::IDC_COMBO));
    ASSERT_NE(pCombo, nullptr);
    pCombo->SetSelection(index);
    // SetSelection in wxWidgets changes the choice without sending an event, so the one a user's
    // selection would cause is sent by hand.
    wxCommandEvent change(wxEVT_CHOICE, pCombo->GetId());
    change.SetInt(index);
    change.SetEventObject(pCombo);
    pCombo->ProcessWindowEvent(change);
}

// Entries in display order. A missing bar gives an empty list, which differs from a bar without
// presets: that one still shows "New preset...".
std::vector<std::string> ComboEntries(CWizardDlg& dlg)
{
    std::vector<std::string> entries;
    if (auto* pCombo = dynamic_cast<wxChoice*>(BarItem(dlg, CWizardPresetsDlg::IDC_COMBO)))
        for (unsigned i = 0; i < pCombo->GetCount(); ++i)
            entries.push_back(pCombo->GetString(i).utf8_string());
    return entries;
}

// Answers the preset name dialog with the text (OK), or cancels it.
std::function<void(wxDialog&)> NameDialogAnswer(const std::string& text, bool ok,
                                                std::function<void(wxDialog&)> then = {})
{
    // Captures by copy, because the function runs only when the dialog opens, after the caller's
    // arguments are gone.
    return [text, ok, then](wxDialog& dlg) {
        // The follow-up must be registered before the click: a refused name opens the next dialog
        // while the click is still being handled.
        if (then)
            OnNextModalDialog(then);
        SetDlgItemText(&dlg, 1119, text);
        wxCommandEvent click(wxEVT_BUTTON, ok ? wxID_OK : wxID_CANCEL);
        dlg.ProcessWindowEvent(click);
    };
}

std::string TextOfBar(CWizardDlg& dlg, int id)
{
    wxWindow* pItem = BarItem(dlg, id);
    return pItem ? pItem->GetLabel().utf8_string() : std::string();
}

// Compares the whole text and looks through all the boxes recorded in the environment, so an
// earlier box with the same text counts as well.
bool SawBox(LogEnv& env, const std::string& text)
{
    for (const auto& box : env.Boxes.Boxes())
        if (box.Text == text)
            return true;
    return false;
}
} // namespace

TEST_F(WizardFrame, PresetsBarCreatesSavesLoadsAndDeletes)
{
    auto dlg = OpenWizard("TestWizard", {206});
    ASSERT_TRUE(dlg);
    ASSERT_NE(dlg->GetPresetsBar(), nullptr) << "the pane has presets";
    EXPECT_EQ(ComboEntries(*dlg), (std::vector<std::string>{"New preset..."}));
    EXPECT_EQ(TextOfBar(*dlg, CWizardPresetsDlg::IDC_SAVE), "Create");
    EXPECT_FALSE(BarItem(*dlg, CWizardPresetsDlg::IDC_LOAD)->IsEnabled());
    EXPECT_FALSE(BarItem(*dlg, CWizardPresetsDlg::IDC_DELETE)->IsEnabled());

    // A name that is no variable name is refused and asked again; cancel
    // then leaves everything as it was.
    OnNextModalDialog(NameDialogAnswer("a.b", true, NameDialogAnswer("", false)));
    PressBar(*dlg, CWizardPresetsDlg::IDC_SAVE);
    // A dot separates the levels of a settings path such as Presets.Wizards.DM.Size.Mine.Value, so
    // a preset name with a dot in it could not be a single entry.
    EXPECT_TRUE(SawBox(*Env, "Variable name 'a.b' contains illegal character '.'"));
    EXPECT_EQ(ComboEntries(*dlg), (std::vector<std::string>{"New preset..."}));

    TypeValue(*dlg, "mine");
    OnNextModalDialog(NameDialogAnswer("Mine", true));
    PressBar(*dlg, CWizardPresetsDlg::IDC_SAVE);
    EXPECT_EQ(ComboEntries(*dlg), (std::vector<std::string>{"Mine", "New preset..."}));
    // The button's label follows the selection: it reads "Create" on the "New preset..." entry and
    // "Save" on a stored preset, which is why selecting the new preset changes it.
    EXPECT_EQ(dlg->GetPresetsBar()->GetSelection(), 0) << "the new preset is selected";
    EXPECT_EQ(TextOfBar(*dlg, CWizardPresetsDlg::IDC_SAVE), "Save");
    std::string stored;
    ASSERT_TRUE(GetAppValue("Presets.Wizards.DM.Size.Mine.Value", VarID_string, &stored));
    EXPECT_EQ(stored, "mine");

    // Save over the selected preset asks first.
    TypeValue(*dlg, "changed");
    // Queued before the press, because the question is asked and answered while the click is being
    // handled. After Cancel the stored value must still be the old one.
    Env->Boxes.QueueAnswer(platform::IDCANCEL);
    PressBar(*dlg, CWizardPresetsDlg::IDC_SAVE);
    EXPECT_TRUE(SawBox(*Env, "Overwrite preset 'Mine'?"));
    ASSERT_TRUE(GetAppValue("Presets.Wizards.DM.Size.Mine.Value", VarID_string, &stored));
    EXPECT_EQ(stored, "mine");
    Env->Boxes.QueueAnswer(platform::IDOK);
    PressBar(*dlg, CWizardPresetsDlg::IDC_SAVE);
    ASSERT_TRUE(GetAppValue("Presets.Wizards.DM.Size.Mine.Value", VarID_string, &stored));
    EXPECT_EQ(stored, "changed");

    // Load puts the stored values into the pane's controls.
    TypeValue(*dlg, "other");
    PressBar(*dlg, CWizardPresetsDlg::IDC_LOAD);
    CWizardPane* pPane = nullptr;
    ASSERT_TRUE(dlg->GetActivePane(&pPane));
    EXPECT_EQ(GetDlgItemText(pPane->GetPaneWnd(), CTestPaneDlg::IDC_VALUE), "changed");

    // Cancel in the name dialog for a new preset changes nothing.
    SelectPreset(*dlg, 1);
    EXPECT_EQ(TextOfBar(*dlg, CWizardPresetsDlg::IDC_SAVE), "Create");
    OnNextModalDialog(NameDialogAnswer("Never", false));
    PressBar(*dlg, CWizardPresetsDlg::IDC_SAVE);
    EXPECT_EQ(ComboEntries(*dlg), (std::vector<std::string>{"Mine", "New preset..."}));

    SelectPreset(*dlg, 0);
    // The delete question is answered with Yes, unlike the overwrite question above, which takes
    // OK.
    Env->Boxes.QueueAnswer(platform::IDYES);
    PressBar(*dlg, CWizardPresetsDlg::IDC_DELETE);
    EXPECT_TRUE(SawBox(*Env, "Are you sure you want to delete preset 'Mine'?"));
    EXPECT_EQ(ComboEntries(*dlg), (std::vector<std::string>{"New preset..."}));
    ASSERT_TRUE(PressCancel(*dlg));
}

TEST_F(WizardFrame, PresetDefaultIsWhatANewPaneStartsWith)
{
    {
        // Each wizard has its own scope, so that its dialog is destroyed before the next one
        // opens. This one stores a "Default" preset for the group of pane 206.
        auto dlg = OpenWizard("TestWizard", {206});
        ASSERT_TRUE(dlg);
        TypeValue(*dlg, "from default");
        OnNextModalDialog(NameDialogAnswer("Default", true));
        PressBar(*dlg, CWizardPresetsDlg::IDC_SAVE);
        ASSERT_TRUE(PressCancel(*dlg));
    }
    {
        auto dlg = OpenWizard("TestWizard", {206, 208});
        ASSERT_TRUE(dlg);
        // The value is already there without pressing Load, because the pane loads "Default" when
        // it is constructed. Pane 208 looks in its own group, finds none and keeps its initial
        // value.
        EXPECT_EQ(TestPane(*dlg, 0)->Value, "from default");
        EXPECT_EQ(TestPane(*dlg, 1)->Value, "built-in") << "another preset group";
        ASSERT_EQ(ComboEntries(*dlg), (std::vector<std::string>{"Default", "New preset..."}));
        Env->Boxes.QueueAnswer(platform::IDYES);
        // Nothing is selected by hand first: the bar opens with the "Default" preset selected, so
        // Delete is enabled and acts on it.
        PressBar(*dlg, CWizardPresetsDlg::IDC_DELETE);
        ASSERT_TRUE(PressCancel(*dlg));
    }
    auto dlg = OpenWizard("TestWizard", {206});
    ASSERT_TRUE(dlg);
    EXPECT_EQ(TestPane(*dlg, 0)->Value, "built-in");
}

TEST_F(WizardFrame, PaneWithoutPresetGroupHasNoBar)
{
    auto dlg = OpenWizard("TestWizard", {216, 206});
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->GetPresetsBar(), nullptr);
    CVarList* pList = nullptr;
    // Asking for the presets of such a pane fails and must not leave an empty group behind in the
    // settings.
    EXPECT_FALSE(dlg->GetPane(0)->GetPresetList(&pList));
    EXPECT_FALSE(AppValueExists("Presets.Wizards.Export"));
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_NE(dlg->GetPresetsBar(), nullptr);
    ASSERT_TRUE(PressPrev(*dlg));
    EXPECT_EQ(dlg->GetPresetsBar(), nullptr) << "the bar goes with its pane";
}

TEST_F(WizardFrame, FrameFollowsEachPaneAndRemembersAUserResize)
{
    {
        auto dlg = OpenWizard("TestWizard", {206, 208});
        ASSERT_TRUE(dlg);
        EXPECT_FALSE(dlg->GetWindowStyleFlag() & wxRESIZE_BORDER) << "a thin border without resizing";
        ASSERT_TRUE(PressNext(*dlg));
        int cx = 0, cy = 0;
        // Pane sizes are kept in dialog units, whose size in pixels depends on the window's font.
        // The expected size is therefore converted with the dialog itself.
        DlgUnitsToPixels(ToWindowHandle(dlg.get()), 210, 130, cx, cy);
        EXPECT_EQ(dlg->GetPaneWidth(), cx);
        EXPECT_EQ(dlg->GetPaneHeight(), cy);
        ASSERT_TRUE(PressCancel(*dlg));
    }
    ASSERT_TRUE(SetAppBool("Local.UI.Wizards.AllowResize", true));
    // Declared outside the block because the sizes stored by this wizard are compared with those
    // of the next one.
    int cx = 0, cy = 0;
    {
        auto dlg = OpenWizard("TestWizard", {208});
        ASSERT_TRUE(dlg);
        EXPECT_TRUE(dlg->GetWindowStyleFlag() & wxRESIZE_BORDER);
        const wxSize size = dlg->GetSize();
        dlg->SetSize(size.x + 120, size.y + 80);
        // The pane's size is updated some time after the frame has been resized, so the test waits
        // for it before reading the stored values.
        ASSERT_TRUE(WaitUntil([&] { return dlg->GetPane(0)->Width > 210; }, 20000));
        ASSERT_TRUE(GetAppValue("Display.Windows.Wizards.DLU.Panes.HF.Fractal.cx", VarID_int, &cx));
        ASSERT_TRUE(GetAppValue("Display.Windows.Wizards.DLU.Panes.HF.Fractal.cy", VarID_int, &cy));
        EXPECT_GT(cy, 130);
        ASSERT_TRUE(PressCancel(*dlg));
    }
    auto dlg = OpenWizard("TestWizard", {208});
    ASSERT_TRUE(dlg);
    // A newly created pane starts with the stored size instead of the 210 x 130 of its type.
    EXPECT_EQ(dlg->GetPane(0)->Width, cx);
    EXPECT_EQ(dlg->GetPane(0)->Height, cy);
}

TEST_F(WizardFrame, AnimationResizesTowardsTheNextPane)
{
    ASSERT_TRUE(SetAppBool("Local.UI.Wizards.Animation", true));
    auto dlg = OpenWizard("TestWizard", {206, 207});
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(dlg->IsAnimating()) << "the first pane comes without animation";
    ASSERT_TRUE(PressNext(*dlg));
    // The resize runs on over several steps after Next has returned, so the final size may be
    // checked only once the animation has ended.
    ASSERT_TRUE(WaitUntil([&] { return !dlg->IsAnimating(); }, 20000));
    int cx = 0, cy = 0;
    DlgUnitsToPixels(ToWindowHandle(dlg.get()), 240, 175, cx, cy);
    EXPECT_EQ(dlg->GetPaneWidth(), cx);
    EXPECT_EQ(dlg->GetPaneHeight(), cy);
    // The pane carries a flag of its own for the animation, which has to be cleared as well as the
    // frame's state.
    EXPECT_FALSE(dlg->GetPane(1)->Animating);
}

namespace
{
class ProjectTypePane : public WizardFrame
{
  protected:
    void SetUp() override
    {
        WizardFrame::SetUp();
        // Adds the real project type pane after the base setup. The panes it appends still come
        // from the test class, so the tests can type into them and read their Value.
        ASSERT_TRUE(UI_RegisterCoreWizardPanes());
    }
    // The project type pane is expected at index 0. The result is null if another class stands
    // there.
    CWizardPane_Algorithms* Pane(CWizardDlg& dlg) { return dynamic_cast<CWizardPane_Algorithms*>(dlg.GetPane(0)); }
    // Selects a list entry as a user would. wxListBox sends no event for SetSelection, so the
    // event is sent by hand; without it the pane would not exchange its followers.
    void Choose(CWizardDlg& dlg, int index)
    {
        auto* pList = GetDlgItemAs<wxListBox>(Pane(dlg)->GetPaneWnd(), CWizardPaneDlg_Algorithms::IDC_LIST);
        ASSERT_NE(pList, nullptr);
        pList->SetSelection(index);
        wxCommandEvent change(wxEVT_LISTBOX, pList->GetId());
        change.SetInt(index);
        change.SetEventObject(pList);
        pList->ProcessWindowEvent(change);
        SettleWizard();
    }
};
} // namespace

TEST_F(ProjectTypePane, OpensWithTheRecommendedTypeAndItsPanes)
{
    // Only the project type pane is asked for. The four panes behind it in the list checked below
    // are appended by that pane itself as it opens with type 0 selected.
    auto dlg = OpenWizard("NewMapWizard", {VarID_WizardPane_Algorithms});
    ASSERT_TRUE(dlg);
    wxWindow* pWnd = Pane(*dlg)->GetPaneWnd();
    auto* pList = GetDlgItemAs<wxListBox>(pWnd, CWizardPaneDlg_Algorithms::IDC_LIST);
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->GetCount(), 5u);
    EXPECT_EQ(pList->GetString(0).utf8_string(), "Designable map (recommended)");
    EXPECT_EQ(pList->GetString(4).utf8_string(), "Blank heightmap");
    EXPECT_EQ(pList->GetSelection(), 0);
    EXPECT_EQ(GetDlgItemText(pWnd, CWizardPaneDlg_Algorithms::IDC_INFO),
              "Start with an automatically-generated design map,\r\nthen generate the heightmap, texture, etc.");
    EXPECT_EQ(PaneTypes(*dlg), (std::vector<VarID>{205, 221, 206, 207, 218}));
    EXPECT_EQ(dlg->GetBannerRightText(), "(1/5)");
    EXPECT_EQ(dlg->GetBannerLeftText(), "Select project type");
    EXPECT_EQ(ButtonLabel(*dlg, CWizardDlg::IDC_NEXT), "Next >>");
    // The appended panes carry their help pages and options.
    CWizardPane* pHF = dlg->GetPane(1);
    EXPECT_EQ(pHF->HelpPage, "/docs/doku.php?id=m4tr:userguide:newmap:design_inflate");
    EXPECT_TRUE(WizardPane_GetOption(pHF->FlagList, WIZOPT_HF_DESIGNMODE));
    EXPECT_EQ(dlg->GetPane(2)->HelpPage,
              "/docs/doku.php?id=m4tr:userguide:newmap:design_inflate#the_design_map_size_wizard_pane");
    EXPECT_FALSE(SaveWizardSnapshot(dlg.get(), "wizard_project_type").empty());
}

TEST_F(ProjectTypePane, EachTypePutsItsPanesAfterItself)
{
    // The cases run in one wizard, so each choice must also clear away the panes of the one
    // before. Type 0 comes last because the wizard already opens with it, and only a return to it
    // from another type tests anything.
    const struct
    {
        int Type;
        std::vector<VarID> Panes;
        const char* Option; // set on the second pane
    } cases[] = {
        {1, {205, 221, 206}, WIZOPT_HF_DESIGNMODE},
        {2, {205, 221, 209, 218}, WIZOPT_HF_NOWRAP},
        {3, {205, 208, 218}, nullptr},
        {4, {205, 221}, WIZOPT_HF_BLANK},
        {0, {205, 221, 206, 207, 218}, WIZOPT_HF_DESIGNMODE},
    };
    auto dlg = OpenWizard("NewMapWizard", {VarID_WizardPane_Algorithms});
    ASSERT_TRUE(dlg);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Type);
        Choose(*dlg, c.Type);
        EXPECT_EQ(PaneTypes(*dlg), c.Panes);
        if (c.Option)
        {
            EXPECT_TRUE(WizardPane_GetOption(dlg->GetPane(1)->FlagList, c.Option));
        }
    }
    // Type 1 also marks its third pane, the one of type 206, as blank, which the table with its
    // single option for the second pane cannot express.
    Choose(*dlg, 1);
    EXPECT_TRUE(WizardPane_GetOption(dlg->GetPane(2)->FlagList, WIZOPT_DM_BLANK));
    // The blank height map: its one pane is the last, Next reads OK there.
    Choose(*dlg, 4);
    // The list is 205, 221: the first press moves to 221, where the button becomes OK, and the
    // second commits and ends the wizard.
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(ButtonLabel(*dlg, CWizardDlg::IDC_NEXT), "OK");
    ASSERT_TRUE(PressNext(*dlg));
    EXPECT_EQ(dlg->GetResult(), platform::IDOK);
}

TEST_F(ProjectTypePane, SameTypeAgainKeepsTheValuesAnotherDiscardsThem)
{
    auto dlg = OpenWizard("NewMapWizard", {VarID_WizardPane_Algorithms});
    ASSERT_TRUE(dlg);
    Choose(*dlg, CWizardPane_Algorithms::TYPE_PERLIN);
    ASSERT_TRUE(PressNext(*dlg));
    TypeValue(*dlg, "4096");
    ASSERT_TRUE(PressPrev(*dlg));
    // Choosing the type that is already set leaves the appended panes alone, so the typed text
    // survives.
    Choose(*dlg, CWizardPane_Algorithms::TYPE_PERLIN);
    EXPECT_EQ(TestPane(*dlg, 1)->Value, "4096");
    // Another type throws the appended panes away. Coming back to the first one creates new panes,
    // which start with their initial value again.
    Choose(*dlg, CWizardPane_Algorithms::TYPE_FRACTAL);
    Choose(*dlg, CWizardPane_Algorithms::TYPE_PERLIN);
    EXPECT_EQ(TestPane(*dlg, 1)->Value, "built-in");
    // An index outside the list changes nothing.
    Pane(*dlg)->SetAlgorithm(7);
    EXPECT_TRUE(ErrorContains("CWizardPane_Algorithms::SetAlgorithm big whoopsie:\r\n - invalid var index"));
    EXPECT_EQ(PaneTypes(*dlg), (std::vector<VarID>{205, 221, 209, 218}));
}

TEST_F(WizardFrame, PicturesOfTheWizardWithItsPresetsBar)
{
    auto dlg = OpenWizard("TestWizard", {208, 206, 218});
    ASSERT_TRUE(dlg);
    TypeValue(*dlg, "rough");
    // Goes to the middle one of three panes, so that the picture shows the back button, the step
    // counter and the presets bar together.
    ASSERT_TRUE(PressNext(*dlg));
    ASSERT_NE(dlg->GetPresetsBar(), nullptr);
    auto* pCombo = dynamic_cast<wxChoice*>(BarItem(*dlg, CWizardPresetsDlg::IDC_COMBO));
    ASSERT_NE(pCombo, nullptr);
    // No preset is stored for this pane, so the only entry is the one for a new preset, and it is
    // selected.
    EXPECT_EQ(pCombo->GetStringSelection().utf8_string(), "New preset...");
    EXPECT_FALSE(SaveWizardSnapshot(dlg.get(), "wizard_with_presets").empty());
    EXPECT_FALSE(SaveWizardSnapshot(dlg->GetPresetsBar()->GetWnd(), "wizard_presets_bar").empty());
}

TEST_F(WizardFrame, ImportWizardOfACommandLineFile)
{
    CProgramProjectShell shell;
    // Without the import pane's class nothing is imported and nothing
    // claims the wizard is missing.
    const WizardPaneFactory previous = m4tr::test::TestWindows().ReplacePaneClass(VarID_WizardPane_Import, nullptr);
    {
        // Presses Next in case a wizard does open, so that it would be counted as a run instead of
        // waiting for input.
        WizardRunner runner([](CWizardDlg& dlg) { PressNext(dlg); });
        shell.RunImportWizard("/d/photo.png");
        EXPECT_EQ(runner.Runs(), 0) << "no wizard runs";
    }
    EXPECT_TRUE(ErrorContains("CWizardDlg::AddPane error:\r\n - Cannot create new pane: type 202 "
                              "'WizardPane_Import' is not registered"));
    EXPECT_FALSE(ErrorContains("not available"));
    EXPECT_FALSE(ProgramExists("ImportHF_Wizard"));

    // With a class behind the import pane, the pane gets the file and OK
    // runs the program, which the engine then deletes.
    m4tr::test::TestWindows().ReplacePaneClass(VarID_WizardPane_Import, &MakeTestPane<VarID_WizardPane_Import>);
    // Filled by the callback while the wizard runs and checked afterwards, when the dialog is no
    // longer there to be asked.
    std::string given;
    {
        WizardRunner runner([&](CWizardDlg& dlg) {
            EXPECT_EQ(dlg.GetProgramName(), "ImportHF_Wizard");
            EXPECT_EQ(PaneTypes(dlg), (std::vector<VarID>{VarID_WizardPane_Import}));
            EXPECT_TRUE(WizardPane_GetFileName(dlg.GetPane(0)->FlagList, given));
            // The program exists while the wizard is open. The check after the run finds it gone,
            // since this opener runs it and does not keep it.
            EXPECT_TRUE(ProgramExists("ImportHF_Wizard"));
            PressNext(dlg);
        });
        shell.RunImportWizard("/d/photo.png");
        EXPECT_EQ(runner.Runs(), 1);
    }
    EXPECT_EQ(given, "/d/photo.png");
    EXPECT_FALSE(ProgramExists("ImportHF_Wizard"));
    // Type 202 is not among those the fixture restores, so the factory saved at the start of the
    // test is put back here.
    m4tr::test::TestWindows().ReplacePaneClass(VarID_WizardPane_Import, previous);
}
