#include "DialogTestSupport.h"
#include "support/gui/LayoutCheck.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <vector>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include "app/CFont.h"
#include "app/ClimateTypes.h"
#include "base/ProgramState.h"
#include "host/CProgressBox.h"
#include "maps/MapsRegister.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/GtkFunctions.h"
#include "platform/gui/WindowPlacement.h"
#include "platform/gui/ToolkitLeakSuppressions.h"
#include "platform/gui/WxWindowMetrics.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "support/TempEnv.h"
#include "support/gui/ToolkitStart.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"
#include "vars/dialogs/CFileFormatOptions_dlg.h"

M4TR_TOOLKIT_LEAK_SUPPRESSIONS()

using namespace platform::gui;

namespace m4tr::test
{
namespace
{
CWxWindowMetrics g_Metrics;

// Notes every dialog while it runs modally, the toolkit's native file and
// folder dialogs included (they are not in the list of top-level windows).
class ModalTracker : public wxModalDialogHook
{
  public:
    std::vector<wxDialog*> Stack;

  protected:
    int Enter(wxDialog* dialog) override
    {
        Stack.push_back(dialog);
        return wxID_NONE; // show it as usual
    }
    void Exit(wxDialog* dialog) override
    {
        const auto it = std::find(Stack.rbegin(), Stack.rend(), dialog);
        if (it != Stack.rend())
            Stack.erase(std::next(it).base());
    }
};
ModalTracker g_ModalTracker;

class ToolkitEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        // No settings daemon on the test display.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // The toolkit keeps the user's folders it first sees for the whole
        // run (it writes its list of recently used files there). It gets a
        // folder of its own that lives as long as it does, never the real
        // home folder nor a test's folder that goes at the end of the test.
        m_Folders = std::make_unique<TempEnv>();
        m_Folders->Set("XDG_CONFIG_HOME", (m_Folders->Root() / "config").string());
        m_Folders->Set("XDG_CACHE_HOME", (m_Folders->Root() / "cache").string());
        m_Started = m4tr::test::StartToolkitForTests("test_dialogs");
        ASSERT_TRUE(m_Started) << "the toolkit did not start; run under xvfb-run";
        using DirFn = const char* (*)();
        for (const char* fn :
             {"g_get_home_dir", "g_get_user_data_dir", "g_get_user_config_dir", "g_get_user_cache_dir"})
            if (auto get = reinterpret_cast<DirFn>(dlsym(RTLD_DEFAULT, fn)))
                (void)get(); // read now, while they point to the run's folder

        // The toolkit's messages go to the test output, never into message
        // windows that would wait for a user. The toolkit deletes the target
        // when it shuts down.
        delete wxLog::SetActiveTarget(new wxLogStderr());
        wxTheApp->CallOnInit();
        wxInitAllImageHandlers();
        g_ModalTracker.Register();
        platform::SetWindowMetrics(&g_Metrics);
        ASSERT_TRUE(VARS_RegisterFileConfigType());
        ASSERT_TRUE(VARS_RegisterSelectorTypes());
        ASSERT_TRUE(APP_RegisterFontType());
        ASSERT_TRUE(VARS_RegisterDataTypes());
        ASSERT_TRUE(APP_RegisterClimateTypes());
    }
    void TearDown() override
    {
        platform::SetWindowMetrics(nullptr);
        g_ModalTracker.Unregister();
        if (m_Started)
            wxEntryCleanup();
        m_Folders.reset();
    }

  private:
    bool m_Started = false;
    std::unique_ptr<TempEnv> m_Folders;
};
const auto* const g_Toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

template <class Event> void Send(wxWindow* ctrl, Event& event)
{
    event.SetEventObject(ctrl);
    ctrl->GetEventHandler()->ProcessEvent(event);
}

wxWindow* Need(const wxWindow* dlg, int id)
{
    wxWindow* wnd = GetDlgItem(dlg, id);
    EXPECT_NE(wnd, nullptr) << "no control " << id;
    return wnd;
}
} // namespace

ModalDriver::ModalDriver()
{
    Start(20);
}

ModalDriver::~ModalDriver()
{
    Stop();
    for (auto& runner : m_Runners)
        runner->Stop();
}

ModalDriver& ModalDriver::Then(Step step)
{
    m_Steps.push_back(std::move(step));
    return *this;
}

void ModalDriver::Notify()
{
    wxDialog* dlg = TopModalDialog();
    if (!dlg || !m_Steps.empty())
        m_Idle = false;
    if (!dlg)
        return;
    if (m_Steps.empty())
    {
        // A dialog that nothing will close would hang the test run. The
        // safety time is generous: a step may still be on its way out.
        const auto now = std::chrono::steady_clock::now();
        if (!m_Idle)
        {
            m_Idle = true;
            m_IdleSince = now;
        }
        else if (now - m_IdleSince > std::chrono::seconds(15))
        {
            ADD_FAILURE() << "a modal dialog stayed open with no step left: '" << dlg->GetTitle().utf8_string()
                          << "'";
            m_Idle = false;
            EndAllModal();
        }
        return;
    }
    // A running step waits for what it started: the next step goes only to
    // a dialog that the innermost running step opened.
    if (m_Scheduled || (!m_RunningDepths.empty() && ModalDepth() <= m_RunningDepths.back()))
        return;
    // A step meets the dialog as a user does: on the screen, where the
    // window manager has mapped and placed it (some time after it was shown).
    const wxRect place = dlg->GetScreenRect();
    const bool settled = MappedOnScreen(dlg) && dlg == m_Placed && place == m_PlacedRect;
    m_Placed = dlg;
    m_PlacedRect = place;
    if (!settled)
        return;
    // Each step runs from a timer of its own, so a step that opens a nested
    // dialog leaves this timer free to drive that dialog.
    auto runner = std::make_unique<StepRunner>(*this, std::move(m_Steps.front()), dlg);
    m_Steps.pop_front();
    m_Scheduled = true;
    runner->StartOnce(1);
    m_Runners.push_back(std::move(runner));
}

ModalDriver::StepRunner::StepRunner(ModalDriver& owner, Step step, wxDialog* dlg)
    : m_Owner(owner), m_Step(std::move(step)), m_Dlg(dlg)
{
}

void ModalDriver::StepRunner::Notify()
{
    m_Owner.m_Scheduled = false;
    if (TopModalDialog() != m_Dlg)
    {
        ADD_FAILURE() << "a step's dialog closed before the step ran";
        return;
    }
    const bool failedBefore = ::testing::Test::HasFailure();
    m_Owner.m_RunningDepths.push_back(ModalDepth());
    m_Step(*m_Dlg);
    m_Owner.m_RunningDepths.pop_back();
    if (!failedBefore && ::testing::Test::HasFailure())
    {
        // The script no longer fits what is on the screen.
        m_Owner.m_Steps.clear();
        EndAllModal();
    }
}

size_t ModalDriver::ModalDepth()
{
    size_t depth = 0;
    for (wxDialog* dlg : g_ModalTracker.Stack)
        depth += dlg->IsModal() ? 1 : 0;
    return depth;
}

void ModalDriver::EndAllModal()
{
    for (wxDialog* open = TopModalDialog(); open; open = TopModalDialog())
        open->EndModal(wxID_CANCEL);
}

wxDialog* TopModalDialog()
{
    // A dialog that has been ended but whose modal loop has not returned yet
    // is on its way out.
    const std::vector<wxDialog*>& stack = g_ModalTracker.Stack;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if ((*it)->IsModal())
            return *it;
    return nullptr;
}

void Click(wxWindow* dlg, int id)
{
    if (wxWindow* btn = Need(dlg, id))
    {
        ASSERT_TRUE(btn->IsEnabled()) << "button " << id << " is disabled";
        wxCommandEvent event(wxEVT_BUTTON, btn->GetId());
        Send(btn, event);
    }
}

void SetCheck(wxWindow* dlg, int id, bool checked)
{
    auto* box = dynamic_cast<wxCheckBox*>(Need(dlg, id));
    ASSERT_NE(box, nullptr);
    box->SetValue(checked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(checked ? 1 : 0);
    Send(box, event);
}

void TypeText(wxWindow* dlg, int id, const std::string& text)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(Need(dlg, id));
    ASSERT_NE(edit, nullptr);
    edit->SetValue(wxString::FromUTF8(text)); // notifies as typing does
}

std::string TextOf(const wxWindow* dlg, int id)
{
    return GetDlgItemText(dlg, id);
}

bool IsEnabled(const wxWindow* dlg, int id)
{
    const wxWindow* wnd = Need(dlg, id);
    return wnd && wnd->IsEnabled();
}

wxTreeCtrl* TreeOf(const wxWindow* dlg, int id)
{
    return dynamic_cast<wxTreeCtrl*>(GetDlgItem(dlg, id));
}

int ReadAppInt(const char* path, int fallback)
{
    int value = fallback;
    GetAppValue(path, VarID_int, &value);
    return value;
}

void WriteAppBool(const char* path, bool value)
{
    ASSERT_TRUE(SetAppBool(path, value)) << path;
}

CFileConfig* AddFormatRecord(const std::string& path, const char* name, const char* ext, int flags, bool active)
{
    void* pData = nullptr;
    EXPECT_TRUE(SettingsTree().CreateDataEx(VarID_FileConfig, ("Formats." + path).c_str(), &pData));
    auto* pConfig = static_cast<CFileConfig*>(pData);
    pConfig->FullName = name;
    pConfig->FileExt = ext;
    pConfig->Flags = flags;
    pConfig->IsActive = active;
    return pConfig;
}

ModalDriver::Step UseFormatThen(const std::string& item, int button)
{
    return [item, button](wxDialog& d)
    {
        wxTreeCtrl* tree = TreeOf(&d, CFileFormatOptions_dlg::IDC_TREE);
        ASSERT_NE(tree, nullptr);
        SelectTreeItem(tree, FindTreeItem(tree, item));
        Click(&d, CFileFormatOptions_dlg::IDC_USEFORMAT);
        Click(&d, button);
    };
}

namespace
{
// Visits the items depth first, parents before their children, until visit
// answers true; that item, or an invalid id.
wxTreeItemId WalkTree(wxTreeCtrl* tree, const std::function<bool(const wxTreeItemId&)>& visit)
{
    std::function<wxTreeItemId(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) -> wxTreeItemId
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
             item = tree->GetNextChild(parent, cookie))
        {
            if (visit(item))
                return item;
            if (wxTreeItemId inner = walk(item); inner.IsOk())
                return inner;
        }
        return wxTreeItemId();
    };
    return walk(tree->GetRootItem());
}

wxTreeItemId SearchTree(wxTreeCtrl* tree, const std::string& text)
{
    return WalkTree(tree, [&](const wxTreeItemId& item) { return tree->GetItemText(item).utf8_string() == text; });
}
} // namespace

bool HasTreeItem(wxTreeCtrl* tree, const std::string& text)
{
    return SearchTree(tree, text).IsOk();
}

wxTreeItemId FindTreeItem(wxTreeCtrl* tree, const std::string& text)
{
    const wxTreeItemId found = SearchTree(tree, text);
    if (!found.IsOk())
    {
        std::string texts;
        WalkTree(tree,
                 [&](const wxTreeItemId& item)
                 {
                     texts += " '" + tree->GetItemText(item).utf8_string() + "'";
                     return false;
                 });
        ADD_FAILURE() << "no tree item '" << text << "'; the tree holds" << texts;
    }
    return found;
}

void SelectTreeItem(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    tree->SelectItem(item); // the tree sends its selection notices itself
}

void ActivateTreeItem(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    tree->SelectItem(item);
    wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, tree, item);
    Send(tree, event);
}

void PressTreeKey(wxTreeCtrl* tree, int keyCode)
{
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = keyCode;
    wxTreeEvent event(wxEVT_TREE_KEY_DOWN, tree);
    event.SetKeyEvent(key);
    Send(tree, event);
}

void SelectListLines(wxWindow* dlg, int id, const std::vector<int>& lines)
{
    auto* box = dynamic_cast<wxListBox*>(Need(dlg, id));
    ASSERT_NE(box, nullptr);
    box->SetSelection(wxNOT_FOUND);
    for (int line : lines)
        box->SetSelection(line);
    wxCommandEvent event(wxEVT_LISTBOX, box->GetId());
    event.SetInt(lines.empty() ? -1 : lines.back());
    Send(box, event);
}

void DoubleClickListLine(wxWindow* dlg, int id, int line)
{
    auto* box = dynamic_cast<wxListBox*>(Need(dlg, id));
    ASSERT_NE(box, nullptr);
    wxCommandEvent event(wxEVT_LISTBOX_DCLICK, box->GetId());
    event.SetInt(line);
    Send(box, event);
}

void ClickListRow(wxWindow* dlg, int id, int row)
{
    auto* list = dynamic_cast<wxListCtrl*>(Need(dlg, id));
    ASSERT_NE(list, nullptr);
    list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    wxListEvent event(wxEVT_LIST_ITEM_SELECTED, list->GetId());
    event.m_itemIndex = row;
    Send(list, event);
}

namespace
{
// Whether every list view inside the native chooser has its list; the
// widget library's functions, looked up where the toolkit loaded them.
bool ChooserListsLoaded(void* chooser)
{
    using TypeFn = unsigned long (*)();
    using IsAFn = int (*)(void*, unsigned long);
    using ChildrenFn = void* (*)(void*);
    using ModelFn = void* (*)(void*);
    using FreeFn = void (*)(void*);
    struct GList
    {
        void* data;
        GList* next;
        GList* prev;
    };
    static const auto containerType = reinterpret_cast<TypeFn>(dlsym(RTLD_DEFAULT, "gtk_container_get_type"));
    static const auto treeType = reinterpret_cast<TypeFn>(dlsym(RTLD_DEFAULT, "gtk_tree_view_get_type"));
    static const auto isA = reinterpret_cast<IsAFn>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    static const auto children = reinterpret_cast<ChildrenFn>(dlsym(RTLD_DEFAULT, "gtk_container_get_children"));
    static const auto model = reinterpret_cast<ModelFn>(dlsym(RTLD_DEFAULT, "gtk_tree_view_get_model"));
    static const auto freeList = reinterpret_cast<FreeFn>(dlsym(RTLD_DEFAULT, "g_list_free"));
    if (!containerType || !treeType || !isA || !children || !model || !freeList || !chooser)
        return true;
    bool loaded = true;
    std::function<void(void*)> visit = [&](void* widget)
    {
        if (isA(widget, treeType()))
            loaded = loaded && model(widget) != nullptr;
        if (!isA(widget, containerType()))
            return;
        auto* list = static_cast<GList*>(children(widget));
        for (GList* item = list; item; item = item->next)
            visit(item->data);
        freeList(list);
    };
    visit(chooser);
    return loaded;
}
} // namespace

bool WaitForChooserPath(wxDialog& dlg, const std::string& path)
{
    // The native chooser is asked directly: the toolkit reads its answer
    // from there when the dialog closes.
    using GetFilenameFn = char* (*)(void* chooser);
    using FreeFn = void (*)(void* memory);
    auto getFilename = reinterpret_cast<GetFilenameFn>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_filename"));
    auto release = reinterpret_cast<FreeFn>(dlsym(RTLD_DEFAULT, "g_free"));
    if (!getFilename || !release)
    {
        ADD_FAILURE() << "the native file chooser cannot be asked for its path";
        return false;
    }
    std::string seen;
    const bool ok = WaitUntil(
        [&]
        {
            char* name = getFilename(dlg.GetHandle());
            seen = name ? name : "";
            release(name);
            return seen == path;
        });
    EXPECT_TRUE(ok) << "the file chooser shows '" << seen << "', not '" << path << "'";
    // The chooser lists the folder in the background and puts the list into
    // its view when done; closed before that, its late listing meets a view
    // that is gone (the library complains). A user never closes it so soon;
    // the test waits until the list is in.
    EXPECT_TRUE(WaitUntil([&] { return ChooserListsLoaded(dlg.GetHandle()); }))
        << "the file chooser did not finish listing its folder";
    return ok;
}

void PumpEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i)
    {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
}

bool ShowInTheCorner(wxTopLevelWindow* wnd, const wxSize& size)
{
    const wxRect area = ScreenWorkArea(nullptr);
    const wxSize frame(std::min(size.x, area.width), std::min(size.y, area.height));
    const wxRect want(area.GetRight() + 1 - frame.x, area.GetBottom() + 1 - frame.y, frame.x, frame.y);
    wnd->Show();
    // The window manager frames and places it in its own time: asked again
    // until the frame stands there.
    return WaitUntil(
        [&]
        {
            wxRect now;
            if (!FramedScreenRect(wnd, now))
                return false;
            if (now == want)
                return true;
            if (now.GetSize() != want.GetSize())
                wnd->SetSize(wnd->GetSize() + want.GetSize() - now.GetSize());
            using MoveFn = void (*)(void*, int, int);
            GtkFunction<MoveFn>("gtk_window_move")(wnd->GetHandle(), want.x, want.y);
            RunEventLoopFor(50);
            return false;
        },
        10000);
}

std::string SaveSnapshot(wxWindow* wnd, const std::string& name)
{
    return SaveSnapshotIn(wnd, "dialog-images", name);
}

std::string SaveSnapshotIn(wxWindow* wnd, const std::string& folder, const std::string& name)
{
    // The toolkit maps and paints windows from its event loop, some (the
    // native file dialogs) a little later; run it for a moment.
    if (wnd && wnd->GetHandle())
    {
        wnd->Raise();
        wnd->Refresh();
        RunEventLoopFor(400);
        ExpectLayoutFits(wnd, name);
    }
    return SaveWindowSnapshot(wnd, std::filesystem::path(M4TR_BINARY_DIR) / folder, name, false);
}

ScopedProject::ScopedProject()
{
    static const bool s_Registered = MAPS_RegisterTypes() && PROJECT_RegisterTypes();
    EXPECT_TRUE(s_Registered);
    EXPECT_TRUE(Project_CreateAppMapGroup());
}

ScopedProject::~ScopedProject()
{
    Project_DeleteAppMapGroup();
}

CMapGroup& ScopedProject::Group() const
{
    return *MapGroupOrNull();
}

void DialogTest::SetUp()
{
    Env = std::make_unique<LogEnv>(true);
    SettingsTree().DeleteAll();
    ProgramState().ExeDir = (Env->Env.Root() / "exe").string();
}

void DialogTest::TearDown()
{
    SettingsTree().DeleteAll();
    ProgramState().ExeDir.clear();
    Env.reset();
}
} // namespace m4tr::test
