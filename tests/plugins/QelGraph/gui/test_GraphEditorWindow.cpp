// The graph editor's window on the test display, the plug-in loaded as the
// program loads it: a graph built with the mouse from the add-filter dialog,
// saved, run from the Run command on the project's calculation thread and
// its result checked, with pictures of the editor and the dialog under the
// build folder (program-images/graph_editor*.png).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "app/ServiceTypes.h"
#include "host/CQelFunc.h"
#include "host/HostFunctionTable.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/ToolkitLeakSuppressions.h"
#include "project/calllist/HostFn_Common.h"
#include "support/gui/ToolkitStart.h"
#include "support/gui/WindowSnapshot.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/VarFactory.h"

namespace fs = std::filesystem;

M4TR_TOOLKIT_LEAK_SUPPRESSIONS()

namespace
{
const auto* const g_GraphToolkit =
    ::testing::AddGlobalTestEnvironment(new m4tr::test::ToolkitTestEnvironment("test_qelgraph_gui", true));

// Command ids of the editor's menus, as the toolkit knows them (moved below
// 0x7FFF by 30000).
constexpr int kCmdSave = 32773 - 30000;
constexpr int kCmdAddFilter = 32783 - 30000;
constexpr int kCmdRun = 32787 - 30000;
constexpr int kCmdStop = 32789 - 30000;

class GraphEditorWindow : public m4tr::test::ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        if (const std::string missing = m4tr::test::LoadedPlugins::Missing({"QelScript", "QelGraph"});
            !missing.empty())
            GTEST_SKIP() << "not built: " << missing;
        static const bool types = VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes();
        ASSERT_TRUE(types);
        static const bool selectors = VARFAC_IsTypeRegistered(300) || VARS_RegisterSelectorTypes();
        ASSERT_TRUE(selectors);
        static const bool services = VARFAC_IsTypeRegistered(520) || APP_RegisterServiceTypes();
        ASSERT_TRUE(services);
        ASSERT_TRUE(PROJECT_RegisterHostFunctions(Functions));
        Resources = fs::path(MakeResources());
        // A source handing on a name and a sink that makes a project map
        // of the name it is given.
        Write("Filters/source.qfilter",
              "CLASSNAME:Test.Source\r\nOUTPUTS:1\r\nname,string,GraphRan\r\nON_RENDER\r\nreturn 0\r\nEND\r\n");
        Write("Filters/sink.qfilter", "CLASSNAME:Test.Sink\r\nINPUTS:1\r\nname,string,unset\r\n"
                                      "ON_RENDER\r\nproject.CreateMap name\r\nreturn 0\r\nEND\r\n");
        ASSERT_TRUE(Plugins.Load(Env.Env.Root() / "plugins", {"QelScript", "QelGraph"}, &Functions));
        // The calculation thread finds the script plug-in by name.
        SetFunctionRegistry(Plugins.Manager());
    }
    // The reports so far but the host's answer that there is no map view,
    // which the editor asks for its owner window.
    std::vector<std::string> OwnErrors()
    {
        std::vector<std::string> errors = Errors();
        std::erase(errors, std::string("qelfunc_view_GetHWND error:\r\n - cannot get view handle"));
        return errors;
    }
    void TearDown() override
    {
        if (Plugins.Manager())
        {
            (void)Call("QelGraph.HideWnd");
            Settle();
        }
        Plugins.Unload(&Registry);
        ProjectTest::TearDown();
    }

    void Write(const std::string& relative, const std::string& text)
    {
        const fs::path path = Resources / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static void Settle()
    {
        for (int i = 0; i < 10; ++i)
            wxTheApp->Yield(true);
    }
    // Calls a registered function without arguments; its bool result.
    bool Call(const char* name)
    {
        CQelFunc* pFunc = nullptr;
        if (!Plugins.Manager()->GetQelFunc(name, &pFunc))
            return false;
        CVar rval;
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        bool value = false;
        return pFunc->CallFunction(nullptr, &rval) && rval.GetValue(&value) && value;
    }
    template <class T> static T* TopLevel(const wxString& titleStart)
    {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* t = dynamic_cast<T*>(w); t && t->IsShown() && t->GetTitle().StartsWith(titleStart))
                return t;
        return nullptr;
    }
    static wxFrame* Editor() { return TopLevel<wxFrame>("QelGraph - "); }
    static wxWindow* Canvas() { return Editor() ? wxWindow::FindWindowByName("QelGraphCanvas", Editor()) : nullptr; }
    static void Command(wxFrame* frame, int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    static void Mouse(wxEventType type, int x, int y, bool leftDown)
    {
        wxWindow* canvas = Canvas();
        ASSERT_NE(canvas, nullptr);
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetLeftDown(leftDown);
        event.SetEventObject(canvas);
        event.SetId(canvas->GetId());
        canvas->GetEventHandler()->ProcessEvent(event);
    }
    static void DragWithMouse(wxPoint from, wxPoint to)
    {
        Mouse(wxEVT_MOTION, from.x, from.y, false);
        Mouse(wxEVT_LEFT_DOWN, from.x, from.y, true);
        for (int step = 1; step <= 4; ++step)
            Mouse(wxEVT_MOTION, from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4, true);
        Mouse(wxEVT_LEFT_UP, to.x, to.y, false);
        Settle();
    }
    static wxTreeItemId FindItem(wxTreeCtrl* tree, const wxTreeItemId& parent, const wxString& label)
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
             item = tree->GetNextChild(parent, cookie))
        {
            if (tree->GetItemText(item) == label)
                return item;
            if (const wxTreeItemId found = FindItem(tree, item, label); found.IsOk())
                return found;
        }
        return {};
    }
    // Selects the class item in the dialog's tree and presses "Add filter".
    static void AddFromDialog(wxDialog* dlg, const wxString& label)
    {
        auto* tree = platform::gui::GetDlgItemAs<wxTreeCtrl>(dlg, 17000);
        ASSERT_NE(tree, nullptr);
        const wxTreeItemId item = FindItem(tree, tree->GetRootItem(), label);
        ASSERT_TRUE(item.IsOk()) << label;
        tree->SelectItem(item);
        Settle();
        wxWindow* button = platform::gui::GetDlgItem(dlg, 17001);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsEnabled()) << label;
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        Settle();
    }
    static std::string ReadText(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static fs::path Pictures()
    {
        const fs::path dir = fs::path(M4TR_BINARY_DIR) / "program-images";
        fs::create_directories(dir);
        return dir;
    }

    fs::path Resources;
    // The host functions of this test, and the plug-ins that bind to them.
    CHostFnTable Functions;
    m4tr::test::LoadedPlugins Plugins;
};
} // namespace

TEST_F(GraphEditorWindow, AGraphBuiltWithTheMouseIsSavedAndRunFromTheRunCommand)
{
    EXPECT_FALSE(Call("QelGraph.IsShown"));
    ASSERT_TRUE(Call("QelGraph.ShowWnd")) << ::testing::PrintToString(Errors());
    Settle();
    EXPECT_TRUE(Call("QelGraph.IsShown"));
    wxFrame* frame = Editor();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), "QelGraph - Untitled");
    EXPECT_EQ(frame->GetSize(), wxSize(600, 600));
    ASSERT_TRUE(m4tr::test::WaitUntil([] { return Canvas() && Canvas()->GetClientSize().x > 300; }));

    // The add-filter dialog lists the two script classes and the casts.
    Command(frame, kCmdAddFilter);
    Settle();
    auto* dlg = TopLevel<wxDialog>("Add filter [");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetTitle(), "Add filter [4 found]");
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(kCmdAddFilter));
    AddFromDialog(dlg, "Source");
    AddFromDialog(dlg, "Sink");
    EXPECT_FALSE(m4tr::test::SaveWindowSnapshot(dlg, Pictures(), "graph_editor_add_filter", true).empty());

    // The sink landed at (20, 45), over the source at (10, 35): its title
    // bar is dragged to the right, then the source's output pin to the
    // sink's input pin.
    DragWithMouse({60, 50}, {360, 50});
    DragWithMouse({154, 70}, {324, 80});
    EXPECT_TRUE(OwnErrors().empty()) << ::testing::PrintToString(OwnErrors());

    // Save: no file yet, so the host's save dialog asks for one.
    const fs::path saved = Resources / "Graphs" / "built.qgraph";
    fs::create_directories(saved.parent_path());
    std::string asked;
    Shell.Dialog = [&](bool open, const std::string&, const std::string& start, const std::string&, std::string& path)
    {
        EXPECT_FALSE(open);
        asked = start;
        path = saved.string();
        return true;
    };
    Command(frame, kCmdSave);
    EXPECT_EQ(asked, (Resources / "Graphs" / "Untitled").string());
    ASSERT_TRUE(fs::exists(saved)) << ::testing::PrintToString(Errors());
    const std::string file = ReadText(saved);
    EXPECT_NE(file.find("Test.Source"), std::string::npos);
    EXPECT_NE(file.find("Test.Sink"), std::string::npos);
    Settle();
    EXPECT_EQ(frame->GetTitle(), "QelGraph - built");

    // Run: the script runs on the project's calculation thread; the sink
    // makes the map named by the value the source handed over.
    Command(frame, kCmdRun);
    Group().Calc().Join();
    ASSERT_TRUE(m4tr::test::WaitUntil([&] { return frame->GetMenuBar()->IsChecked(kCmdStop); }));
    CVar* pMap = nullptr;
    EXPECT_TRUE(GetMapVar("GraphRan", &pMap)) << ::testing::PrintToString(OwnErrors()) << Env.ReadLog();
    EXPECT_FALSE(GetMapVar("unset", &pMap));
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(kCmdRun));
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(kCmdRun));
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(kCmdStop));

    Settle();
    EXPECT_FALSE(m4tr::test::SaveWindowSnapshot(frame, Pictures(), "graph_editor", true).empty());

    // Closing only hides, the dialog with it; the graph stays.
    frame->Close();
    Settle();
    EXPECT_FALSE(Call("QelGraph.IsShown"));
    EXPECT_FALSE(dlg->IsShown());
    ASSERT_TRUE(Call("QelGraph.ShowWnd"));
    Settle();
    EXPECT_EQ(Editor(), frame);
    EXPECT_EQ(frame->GetTitle(), "QelGraph - built");
}

TEST_F(GraphEditorWindow, ShowHideShowKeepsTheOuterSize)
{
    ASSERT_TRUE(Call("QelGraph.ShowWnd"));
    wxFrame* frame = Editor();
    ASSERT_NE(frame, nullptr);
    // A window manager answers each show and size in its own time.
    ASSERT_TRUE(m4tr::test::WaitUntilPlaced(frame));
    frame->SetSize(700, 520);
    ASSERT_TRUE(m4tr::test::WaitUntilPlaced(frame));
    const wxSize size = frame->GetSize();
    EXPECT_EQ(size, wxSize(700, 520));
    ASSERT_TRUE(Call("QelGraph.HideWnd"));
    Settle();
    EXPECT_EQ(Editor(), nullptr);
    ASSERT_TRUE(Call("QelGraph.ShowWnd"));
    ASSERT_TRUE(m4tr::test::WaitUntilPlaced(frame));
    EXPECT_EQ(frame->GetSize(), size);
    // The toolbar's Stop reads as pressed while stopped, Run as free.
    wxToolBar* bar = frame->GetToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->GetToolState(kCmdStop));
    EXPECT_FALSE(bar->GetToolEnabled(kCmdStop));
    EXPECT_FALSE(bar->GetToolState(kCmdRun));
}
