// A filter without an options handler opens the host's value editor on its
// Options: one option alone under its own name, several as one list under
// "Filter options", none not at all. The dialogs are shown under the test
// display and saved as pictures for a person to look at.
#include <deque>
#include <functional>
#include <memory>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/treectrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/wx.h>

#include "GraphTestSupport.h"
#include "graphlib/qelGraphBuiltins.h"
#include "sdk/CqList.h"
#include "vars/dialogs/CSelectVarDlg.h"
#include "vars/dialogs/CVarListTree_dlg.h"
#include "host/HostShell.h"
#include "platform/gui/ToolkitLeakSuppressions.h"
#include "support/BuildDirs.h"
#include "support/gui/ToolkitStart.h"
#include "support/gui/WindowSnapshot.h"
#include "vars/dialogs/VarUI.h"
#include "vars/dialogs/VarsDialogs.h"

M4TR_TOOLKIT_LEAK_SUPPRESSIONS()

using namespace graph_test;

namespace
{
const auto* const g_GraphToolkit =
    ::testing::AddGlobalTestEnvironment(new m4tr::test::ToolkitTestEnvironment("test_graphlib_gui", true));

// The host's real value editor, with the titles it was opened with.
class GraphEditorShell : public CHostShellDefaults
{
  public:
    bool EditVarUI(CVar& var, const std::string& title, CVarList* pOptions) override
    {
        Titles.push_back(title);
        return VarUI_EditVar(&var, title.empty() ? nullptr : title.c_str(), pOptions);
    }
    std::vector<std::string> Titles;
};

// Saves the modal dialog that opens and closes it as a user's Cancel would.
class GraphDialogCloser : public wxTimer
{
  public:
    explicit GraphDialogCloser(std::string picture) : m_Picture(std::move(picture)) { Start(50); }
    ~GraphDialogCloser() override { Stop(); }
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows)
        {
            auto* dlg = dynamic_cast<wxDialog*>(w);
            if (!dlg || !dlg->IsModal() || m_Busy)
                continue;
            m_Busy = true;
            Stop();
            Shown.push_back(dlg->GetTitle().utf8_string());
            Saved = m4tr::test::SaveWindowSnapshot(dlg, m4tr::test::BinaryDir() / "dialog-images", m_Picture,
                                                   true);
            dlg->EndModal(wxID_CANCEL);
            m_Busy = false;
            Start(50);
            return;
        }
    }
    std::vector<std::string> Shown;
    std::string Saved;

  private:
    std::string m_Picture;
    bool m_Busy = false;
};

class GraphOptionsWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(G.Start());
        ASSERT_TRUE(G.AddClass("Graph.NoOptions", ClassWith({{"In", 0, qVarID_int}})));
        ASSERT_TRUE(G.AddClass("Graph.OneOption", ClassWith({{"In", 0, qVarID_int}}, {{"Scale", qVarID_float}})));
        ASSERT_TRUE(G.AddClass("Graph.TwoOptions", ClassWith({{"In", 0, qVarID_int}},
                                                        {{"Scale", qVarID_float}, {"Seed", qVarID_int}})));
        ASSERT_TRUE(Graph.Create());
        InstallHostShell(&Shell);
    }
    void TearDown() override { InstallHostShell(nullptr); }

    GraphEnv G;
    CqGraph Graph;
    GraphEditorShell Shell;
};
} // namespace

TEST_F(GraphOptionsWindow, DefaultEditorIsTitledByTheOptionsItShows)
{
    struct Case
    {
        const char* cls;
        const char* picture;
        std::vector<std::string> titles;
    } cases[] = {
        {"Graph.OneOption", "GraphFilterOptions_One", {"Scale"}},
        {"Graph.TwoOptions", "GraphFilterOptions_Several", {"Filter options"}},
        {"Graph.NoOptions", "GraphFilterOptions_None", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cls);
        Shell.Titles.clear();
        CqFilter f;
        ASSERT_TRUE(G.Add(Graph, c.cls, f));
        // Creation marks the filters that have something to edit.
        EXPECT_EQ((f.GetFlags() & QF_FLAG_HAS_OPTIONS) != 0, !c.titles.empty());
        GraphDialogCloser closer(c.picture);
        EXPECT_TRUE(f.EditOptionsUI());
        EXPECT_EQ(Shell.Titles, c.titles);
        EXPECT_EQ(closer.Shown, c.titles);
        if (!c.titles.empty())
        {
            EXPECT_FALSE(closer.Saved.empty());
        }
        // (The dialogs, opened here without a main window, note that they
        // cannot ask it for its DPI.)
        EXPECT_FALSE(G.Env.ErrorContains("CqFilter")) << ::testing::PrintToString(G.Env.Errors());
    }
}

namespace
{
// Works the modal dialogs a user would see, one step per dialog as it
// opens; a step may open a further dialog, which the next step gets. Each
// step runs from its own timer so that the watch goes on under a nested
// dialog.
class CastOptionsDriver : public wxTimer
{
  public:
    using Step = std::function<void(wxDialog&)>;
    explicit CastOptionsDriver(std::deque<Step> steps) : m_Steps(std::move(steps)) { Start(50); }
    ~CastOptionsDriver() override { Stop(); }
    void Notify() override
    {
        wxDialog* top = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->IsShown())
                top = d;
        if (!top || top == m_Last || m_Steps.empty())
            return;
        m_Last = top;
        Step step = std::move(m_Steps.front());
        m_Steps.pop_front();
        m_Runners.push_back(std::make_unique<OneShot>(std::move(step), top));
    }
    // A dialog seen again (after its nested one closed) is acted on again.
    void Forget() { m_Last = nullptr; }
    bool Done() const { return m_Steps.empty(); }

  private:
    class OneShot : public wxTimer
    {
      public:
        OneShot(Step step, wxDialog* dlg) : m_Step(std::move(step)), m_Dlg(dlg) { StartOnce(30); }
        void Notify() override { m_Step(*m_Dlg); }

      private:
        Step m_Step;
        wxDialog* m_Dlg;
    };
    std::deque<Step> m_Steps;
    std::vector<std::unique_ptr<OneShot>> m_Runners;
    wxDialog* m_Last = nullptr;
};

wxTreeItemId CastTreeItem(wxTreeCtrl* tree, const std::string& prefix)
{
    std::function<wxTreeItemId(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) -> wxTreeItemId
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie))
        {
            if (tree->GetItemText(c).utf8_string().rfind(prefix, 0) == 0)
                return c;
            if (const wxTreeItemId found = walk(c); found.IsOk())
                return found;
        }
        return {};
    };
    return walk(tree->GetRootItem());
}

template <class Event>
void CastSend(wxWindow* ctrl, Event& event)
{
    event.SetEventObject(ctrl);
    ctrl->GetEventHandler()->ProcessEvent(event);
}
} // namespace

TEST_F(GraphOptionsWindow, CastType2OptionsAreChosenInTheHostsDialog)
{
    // The value editor's own windows, as the program has them.
    CVarsDialogsShell varsShell;
    InstallVarsShell(&varsShell);
    struct Restore
    {
        ~Restore() { InstallVarsShell(nullptr); }
    } restore;
    ASSERT_TRUE(G.AddBuiltinClasses());
    CqFilter cast;
    ASSERT_TRUE(G.Add(Graph, "General.CastType2", cast));
    std::string picture;
    std::vector<std::string> seen;
    std::unique_ptr<CastOptionsDriver> driver;
    // In the options tree, open one type and pick a line in its list.
    auto choose = [&](const char* key) -> CastOptionsDriver::Step
    {
        return [&, key](wxDialog& d)
        {
            seen.push_back(d.GetTitle().utf8_string());
            auto* tree = dynamic_cast<wxTreeCtrl*>(wxWindow::FindWindowById(CVarListTree_dlg::IDC_TREE, &d));
            const wxTreeItemId item = tree ? CastTreeItem(tree, key) : wxTreeItemId();
            if (!item.IsOk())
            {
                ADD_FAILURE() << "no tree item " << key;
                d.EndModal(wxID_CANCEL);
                return;
            }
            tree->SelectItem(item);
            wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, tree, item);
            CastSend(tree, event); // the type list opens and is worked below
            driver->Forget();
        };
    };
    auto pick = [&](const char* type) -> CastOptionsDriver::Step
    {
        return [&, type](wxDialog& d)
        {
            seen.push_back(d.GetTitle().utf8_string());
            auto* box = dynamic_cast<wxListBox*>(wxWindow::FindWindowById(CSelectVarDlg::IDC_LIST, &d));
            const int line = box ? box->FindString(type, true) : wxNOT_FOUND;
            if (line == wxNOT_FOUND)
            {
                ADD_FAILURE() << "no list line " << type << " in '" << d.GetTitle().utf8_string() << "'";
                d.EndModal(wxID_CANCEL);
                return;
            }
            box->SetSelection(line);
            if (seen.size() == 2)
                m4tr::test::SaveWindowSnapshot(&d, m4tr::test::BinaryDir() / "dialog-images",
                                               "GraphCastType2TypeList", true);
            wxCommandEvent select(wxEVT_LISTBOX, box->GetId());
            select.SetInt(line);
            CastSend(box, select);
            wxCommandEvent event(wxEVT_LISTBOX_DCLICK, box->GetId());
            event.SetInt(line);
            CastSend(box, event);
        };
    };
    std::deque<CastOptionsDriver::Step> steps;
    steps.push_back(
        [&](wxDialog& d)
        {
            picture = m4tr::test::SaveWindowSnapshot(&d, m4tr::test::BinaryDir() / "dialog-images",
                                                     "GraphCastType2Options", true);
            choose("InputType")(d);
        });
    steps.push_back(pick("int"));
    steps.push_back(choose("OutputType"));
    steps.push_back(pick("string"));
    steps.push_back(
        [&](wxDialog& d)
        {
            m4tr::test::SaveWindowSnapshot(&d, m4tr::test::BinaryDir() / "dialog-images",
                                           "GraphCastType2OptionsChosen", true);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            CastSend(d.FindWindow(wxID_OK), ok);
        });
    driver = std::make_unique<CastOptionsDriver>(std::move(steps));
    EXPECT_TRUE(cast.EditOptionsUI()) << ::testing::PrintToString(G.Env.Errors());
    EXPECT_TRUE(driver->Done());
    EXPECT_FALSE(picture.empty());
    EXPECT_EQ(Shell.Titles, std::vector<std::string>{"Edit filter options"});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "Edit filter options");
    CqList options;
    ASSERT_TRUE(options.Attach(cast.GetOptionsList()));
    int32_t in = 0, out = 0;
    EXPECT_TRUE(options.GetItemValueA("InputType", qVarID_varid, &in));
    EXPECT_TRUE(options.GetItemValueA("OutputType", qVarID_varid, &out));
    EXPECT_EQ(in, qVarID_int);
    EXPECT_EQ(out, qVarID_string);
    EXPECT_EQ(IPin(cast, 0).GetTypeID(), qVarID_int);
    EXPECT_EQ(OPin(cast, 0).GetTypeID(), qVarID_string);
}
