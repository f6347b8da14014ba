// A filter without an options handler opens the host's value editor on its
// Options: one option alone under its own name, several as one list under
// "Filter options", none not at all. The dialogs are shown under the test
// display and saved as pictures for a person to look at.
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/wx.h>

#include "GraphTestSupport.h"
#include "host/HostShell.h"
#include "platform/gui/ToolkitLeakSuppressions.h"
#include "support/BuildDirs.h"
#include "support/gui/ToolkitStart.h"
#include "support/gui/WindowSnapshot.h"
#include "vars/dialogs/VarUI.h"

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
        ASSERT_TRUE(G.AddClass("Graph.NoOptions", Spec({{"In", 0, qVarID_int}})));
        ASSERT_TRUE(G.AddClass("Graph.OneOption", Spec({{"In", 0, qVarID_int}}, {{"Scale", qVarID_float}})));
        ASSERT_TRUE(G.AddClass("Graph.TwoOptions", Spec({{"In", 0, qVarID_int}},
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
