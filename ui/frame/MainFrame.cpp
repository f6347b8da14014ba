/*
 * Builds the main window around the view and sends its menu, toolbar and key commands through one
 * command table. The same rule check runs on a fresh CFrameState when an item is updated and again
 * when it is run, so a command that has become disabled in between does nothing. While a
 * calculation is busy, that state is filled from values kept at the last idle update. Items from
 * ID_EXT_FIRST to ID_EXT_LAST go instead to the functions or scripts recorded in the settings
 * tree. Titles wait under a lock until they are applied, and closing goes through OnClose, which
 * may veto it.
 */
#include "ui/frame/MainFrame.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <vector>
#include <wx/accel.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "app/AppShutdown.h"
#include "platform/gui/ModalWindows.h"
#include "platform/gui/WxText.h"
#include "app/CExtMenuOption.h"
#include "app/CM4TRApp.h"
#include "app/CallByName.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/CQelFunc.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/gui/WindowDecorations.h"
#include "platform/gui/WindowPlacement.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/dialogs/CCalcProgress_dlg3.h"
#include "project/dialogs/ProjectDialogs.h"
#include "ui/frame/CommandFailures.h"
#include "ui/frame/EditCommands.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/LogView.h"
#include "ui/frame/M4TRDoc.h"
#include "ui/frame/MainMenu.h"
#include "ui/frame/MenuBitmaps.h"
#include "ui/frame/MenuModel.h"
#include "ui/frame/ProjectCommands.h"
#include "ui/frame/RecentProjects.h"
#include "ui/frame/ResourceCommands.h"
#include "ui/frame/ToolbarPictures.h"
#include "ui/frame/UpdateManager.h"
#include "ui/frame/UtilityWindows.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramSeams.h"
#include "ui/program/ProgramWindows.h"
#include "ui/view/M4TRView.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
enum : int
{
    kForegroundTimerMs = 5000,
    kMailslotTimerMs = 1000,
};

// The toolbar in order; command 0 is a separator. Picture names a file of
// ours among the toolbar pictures; Prompt is the status-line text where it
// says more than the tooltip.
struct ToolButton
{
    // An id of the command table, not a toolkit id; CreateBars converts it with MenuIdFromCommand.
    int Command;
    const char* Picture;
    const char* Prompt = nullptr;
};

const ToolButton kToolbar[] = {
    {32953, "new_project"}, {57601, "open_project"}, {32839, "save_project", "Save all maps in the project"},
    {32937, "export_layer"},
    {0, nullptr},           {33020, "calc_wizard"},  {33127, "graph_editor"}, {32980, "new_script"},
    {0, nullptr},           {57643, "undo"},         {293, "backup_map"},     {294, "restore_map"},
    {0, nullptr},           {32861, "info_tool"},    {33074, "edit_layer"},   {32898, "ruler"},
    {32910, "select_area"}, {32859, "zoom_in"},      {32863, "zoom_out"},     {280, "show_layer"},
    {32971, "image_drape"}, {0, nullptr},            {313, "export_engine"},  {33093, "spring_wizard"},
    {0, nullptr},           {33072, "view_3d", "View the map in the Tessaron 3D renderer"},
};

wxBitmap ToolImage(const ToolButton& button, const wxSize& size)
{
    wxBitmap picture = ToolbarPicture(button.Picture);
    if (picture.IsOk())
        return picture;
    // Only a broken build gets here: the button stays usable, without a picture.
    ReportError(std::string("CMainFrame::CreateBars error:\r\n - no toolbar picture '") +
                (button.Picture ? button.Picture : "") + "'");
    wxBitmap blank(size);
    wxMemoryDC dc(blank);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // A bitmap must be released from the memory DC before it can be used elsewhere, so this comes
    // before the return.
    dc.SelectObject(wxNullBitmap);
    return blank;
}

// The keys that the menu texts do not carry already.
struct KeyRow
{
    int Flags;
    int Key;
    int Command;
};

const KeyRow kKeys[] = {
    {wxACCEL_NORMAL, WXK_F2, 32953},     {wxACCEL_NORMAL, WXK_F3, 57601},    {wxACCEL_NORMAL, WXK_F4, 32801},
    {wxACCEL_NORMAL, WXK_F5, 32925},     {wxACCEL_NORMAL, WXK_F6, 33020},    {wxACCEL_NORMAL, WXK_F7, 32937},
    {wxACCEL_NORMAL, WXK_F8, 33028},     {wxACCEL_NORMAL, WXK_F1, 32964},    {wxACCEL_CTRL, WXK_INSERT, 57634},
    {wxACCEL_SHIFT, WXK_INSERT, 57637},  {wxACCEL_ALT, WXK_BACK, 57643},     {wxACCEL_CTRL | wxACCEL_SHIFT, 'W', 32794},
    {wxACCEL_NORMAL, '`', 33071},
};

// What the view's timer asks of the frame: the event log window's refresh.
class CFrameServices final : public IViewFrameServices
{
  public:
    void FlushLogWindow() override
    {
        if (CLogView* log = TheLogView())
            log->Flush();
    }
    bool AutoCheckForUpdates() override { return TheUpdateManager().AutoCheckForUpdates(); }
    void ShowUpdateAlert() override { TheUpdateManager().ShowAlert(); }
    void UpdateAlertMenuText() override
    {
        if (CMainFrame* frame = ProgramObjects().MainFrame)
            frame->UpdateAlertMenuText();
    }
};
CFrameServices g_FrameServices;
// Without a main window the view's timers have no frame to serve them.
IViewFrameServices g_NoFrameServices;
// Set by the newest main window, cleared when a main window goes.
bool g_FrameServes = false;

// The toolkit tells only whether a window of this program is active; when
// none is, some other process has the foreground.
std::optional<std::uint32_t> ToolkitForeground()
{
    // The value for "not active" only has to differ from our own id, because CheckForeground tests
    // for equality. With ProcessID 4000 the answers are 4000 and 4001, and 4001 names no real
    // process.
    const std::uint32_t self = theApp().ProcessID;
    return wxTheApp && wxTheApp->IsActive() ? self : self + 1;
}

// Takes a copy of the map's flags, so the result stays usable whatever happens to the map later. A
// name without a map returns the default state; TakeState leaves such a name out of Maps but keeps
// it in Layers.
CMapState MapStateOf(const char* name)
{
    CMapState state;
    CMapWrap* map = nullptr;
    if (!GetMap(name, &map) || !map)
        return state;
    state.Exists = true;
    state.Ready = map->GetMapFlag(MAPFLAG_READY);
    state.Invalid = map->GetMapFlag(MAPFLAG_INVALID);
    state.Saved = map->GetMapFlag(MAPFLAG_SAVED);
    state.Initialised = map->IsInitialised();
    state.Type = map->GetMapType();
    state.Busy = map->GetBusyFlag();
    state.Mosaic = map->IsMosaic();
    state.Modified = map->GetMapFlag(MAPFLAG_MODIFIED);
    state.AllocMode = map->GetAllocMode();
    state.SeamFix = map->GetMapFlag(MAPFLAG_SEAMFIX);
    return state;
}

// The bool result "rval" of a registered function without arguments.
bool CallForBool(const std::string& name)
{
    // An unknown function, a failed call and a false result all come back as false, so a rule
    // built on this cannot tell them apart.
    IQelFunc* fn = FN_GetQelFunc(name.c_str());
    bool value = false;
    return fn && FN_CallForBool(*fn, value) && value;
}

// Null when the path is not found in the settings tree, so callers have to check the result.
CVarList* AppList(const char* path)
{
    CVar* pVar = nullptr;
    return SettingsTree().GetItemA(path, &pVar) && pVar ? pVar->GetList() : nullptr;
}

// The menu item record of a command id, or null after the report.
CExtMenuOption* MenuOptionOf(int id, const char* caller)
{
    CVarList* ids = AppList("Qelmite.Menu.IDs");
    if (!ids)
    {
        ReportError(std::string(caller) + " error:\r\n - cannot get menu item ID");
        return nullptr;
    }
    void* pData = nullptr;
    // The list is indexed from 0 while menu ids start at ID_EXT_FIRST, so id ID_EXT_FIRST + 3
    // reads item 3. The type tag asks for an item of the kind that the cast below relies on.
    if (!ids->GetItemDataI(id - ID_EXT_FIRST, VarID_ExtMenuOption, &pData) || !pData)
    {
        ReportError(std::string(caller) + " error:\r\n - retrieve item (invalid ID?)");
        return nullptr;
    }
    return static_cast<CExtMenuOption*>(pData);
}
} // namespace

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, "M4TR", wxDefaultPosition, wxSize(1024, 768)), m_ForegroundTimer(this, 9), m_CloseTimer(*this)
{
    CMenuNode menus = MainMenuModel();
    // The pictures go into the model, so this has to come before BuildMainMenu turns the model
    // into the menu bar.
    SetMenuBitmaps(menus);
    SetMenuBar(BuildMainMenu(menus));
    SetIcons(ProgramIcons());
    CreateBars();
    m_Document = std::make_unique<CM4TRDoc>(this);
    // Created as a child window, which the toolkit destroys together with the frame; hence a plain
    // pointer, unlike the document.
    m_View = new CM4TRView(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_View, 1, wxEXPAND);
    SetSizer(sizer);

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this);
    Bind(wxEVT_ACTIVATE, &CMainFrame::OnActivate, this);
    Bind(wxEVT_ICONIZE, &CMainFrame::OnIconize, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUI, this);
    Bind(wxEVT_MENU, &CMainFrame::OnMenuCommand, this);
    // The toolkit tries the handlers bound last first, so these two ranges get the extension ids
    // before the catch-all handlers bound above. Binding them earlier would let OnMenuCommand and
    // OnUpdateUI see those ids first.
    Bind(wxEVT_MENU, &CMainFrame::OnExtFunc, this, ID_EXT_FIRST, ID_EXT_LAST);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateExtFunc, this, ID_EXT_FIRST, ID_EXT_LAST);
    ResourceCmd_BindBuiltItems(*this);
    g_FrameServes = true;

    // Started last, when the document, the view and the handlers are in place.
    m_ForegroundTimer.Start(kForegroundTimerMs);
    m_MailslotTimer.Start(kMailslotTimerMs);
}

void CMainFrame::ShowAtStart()
{
    const wxRect area = platform::gui::ScreenWorkArea(nullptr);
    SetSize(platform::gui::CentredOn(area, GetSize(), area));
    // At once, at the size just given: the decoration is known from start-up.
    platform::gui::ShowTopLevel(this);
    platform::gui::PlaceWhenShown(this, platform::gui::Placement::CentredOnScreen);
}

CMainFrame::~CMainFrame()
{
    // The timers stop before the rest is torn down, since their ticks work on the frame. OnClose
    // has usually stopped the first two already; stopping a timer twice does nothing.
    m_ForegroundTimer.Stop();
    m_MailslotTimer.Stop();
    m_CloseTimer.Stop();
    g_FrameServes = false;
    // Cleared only if it still points here, so that another main window registered in the meantime
    // keeps its entry.
    if (ProgramObjects().MainFrame == this)
        ProgramObjects().MainFrame = nullptr;
}

void CMainFrame::CreateBars()
{
    wxToolBar* toolbar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TOP);
    const wxSize size(24, 24);
    for (const ToolButton& button : kToolbar)
    {
        if (button.Command == 0)
        {
            toolbar->AddSeparator();
            continue;
        }
        // The tooltip comes from the text of the command's menu row; a command without a row gets
        // an empty one.
        const CommandRow* row = FindCommandRow(button.Command);
        const wxString tip = row ? wxString::FromUTF8(PlainMenuLabel(row->Text)) : wxString();
        const wxString prompt = button.Prompt ? wxString::FromUTF8(button.Prompt) : tip;
        // The button shares its id with the menu item, so a click reaches OnMenuCommand and both
        // follow the same update rule. IsCheckableCommand decides here and again in OnUpdateUI,
        // which keeps that handler from checking a tool made as a plain button.
        toolbar->AddTool(MenuIdFromCommand(button.Command), tip, ToolImage(button, size), tip,
                         IsCheckableCommand(button.Command) ? wxITEM_CHECK : wxITEM_NORMAL);
        toolbar->SetToolLongHelp(MenuIdFromCommand(button.Command), prompt);
    }
    // Tools added to the bar take effect only with this call, so it has to follow the loop.
    toolbar->Realize();

    wxStatusBar* status = CreateStatusBar(4);
    // A negative width takes what the fixed fields leave: on a bar 1000 pixels wide the first
    // field gets about 520.
    const int widths[] = {-1, 160, 160, 160};
    status->SetStatusWidths(4, widths);
    // The view replaces these with the mouse mode, position and value.
    status->SetStatusText("[insert mouse mode here]", 1);
    status->SetStatusText("[insert mouse coords here]", 2);
    status->SetStatusText("[insert mouse value here]", 3);

    std::vector<wxAcceleratorEntry> keys;
    for (const KeyRow& key : kKeys)
        keys.emplace_back(key.Flags, key.Key, MenuIdFromCommand(key.Command));
    // An accelerator sends the same menu event as the item with its id, so these keys run through
    // OnMenuCommand and its rule check too.
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
}

std::string CMainFrame::FormatTitle(const std::string& projectTitle, int major, int minor, int buildKind,
                                    int buildNumber)
{
    // Room for the longest form: three ints of at most 11 characters each, the dot and " dev build
    // " make 45 characters plus the terminator.
    char version[64];
    switch (buildKind)
    {
    // Project "Alps", version 4.2 and build 17 give "Alps - M4TR 04.02 dev build 17 (x64)".
    case 0:
        std::snprintf(version, sizeof(version), "%02d.%02d dev build %d", major, minor, buildNumber);
        break;
    case 1:
        // The first beta carries no number: version 3.1 gives "03.01 beta" for build 1 or less and
        // "03.01 beta 2" for build 2. Release candidates below show their number even when it is
        // 1.
        if (buildNumber <= 1)
            std::snprintf(version, sizeof(version), "%02d.%02d beta", major, minor);
        else
            std::snprintf(version, sizeof(version), "%02d.%02d beta %d", major, minor, buildNumber);
        break;
    case 2:
        std::snprintf(version, sizeof(version), "%02d.%02d RC%d", major, minor, buildNumber);
        break;
    // Every other kind leaves the build number out, so version 3.1 is shown as "03.01".
    default:
        std::snprintf(version, sizeof(version), "%02d.%02d", major, minor);
        break;
    }
    return projectTitle + " - M4TR " + version + " (x64)";
}

void CMainFrame::UpdateTitle(const std::string& projectTitle)
{
    const CProgramState& state = ProgramState();
    SetPendingTitle(FormatTitle(projectTitle, state.VersionMajor, state.VersionMinor, state.BuildKind, state.BuildNumber));
}

void CMainFrame::SetPendingTitle(const std::string& title)
{
    std::lock_guard<std::mutex> lock(m_TitleLock);
    m_PendingTitle = title;
    m_PendingTitleFlag = true;
}

void CMainFrame::ApplyPendingTitle()
{
    std::string title;
    {
        // The lock covers only the flag and the copy, so a thread queuing a title never waits for
        // the window to be redrawn. Clearing the flag under the same lock means that a title
        // stored just afterwards raises it again and is applied by the next call.
        std::lock_guard<std::mutex> lock(m_TitleLock);
        if (!m_PendingTitleFlag)
            return;
        m_PendingTitleFlag = false;
        title = m_PendingTitle;
    }
    SetTitle(platform::gui::WxTextFromUtf8(title));
}

IViewFrameServices& CProgramWindows::FrameServices()
{
    // Both objects are static, so a reference taken here stays valid after the frame is gone; the
    // service that updates the menu text looks up the main window anew on each call.
    return g_FrameServes ? static_cast<IViewFrameServices&>(g_FrameServices) : g_NoFrameServices;
}

std::optional<std::uint32_t> CProgramWindows::ForegroundProcess()
{
    return ToolkitForeground();
}

void CMainFrame::CheckForeground()
{
    const std::optional<std::uint32_t> owner = ProgramWindows().ForegroundProcess();
    // No answer means the owner is unknown, and the last known state is kept.
    if (!owner)
        return;
    const bool foreground = *owner == theApp().ProcessID;
    // Only a change is logged, though this runs on each timer tick and on each activation.
    // m_Foreground starts as true, so a program started in the background logs the loss at its
    // first check.
    if (foreground == m_Foreground)
        return;
    m_Foreground = foreground;
    WriteLogStr(foreground ? "CMainFrame::CheckForeground - app is now foreground"
                           : "CMainFrame::CheckForeground - app has lost foreground");
}

void CMainFrame::OnTimer(wxTimerEvent& event)
{
    // The other two timers override Notify and so send no event here; the id test keeps the
    // foreground check to its own timer.
    if (event.GetId() == 9)
        CheckForeground();
}

void CMainFrame::CloseCancellingDialogs()
{
    if (const int ended = platform::gui::EndModalWindows(); ended > 0)
    {
        WriteLogStr("Cancelled " + std::to_string(ended) + " open dialog(s)");
        // Reset for each request, so that waits counted for an earlier close do not shorten this
        // one.
        m_CloseTimer.Waits = 0;
        m_CloseTimer.StartOnce(100);
        return;
    }
    // Without force, the close can still be vetoed: OnClose asks its questions here too and may
    // keep the window open.
    Close(false);
}

void CMainFrame::CCloseTimer::Notify()
{
    // A dialog that will not end keeps the window open no longer than this.
    constexpr int kMaxWaits = 50;
    // Each tick tries again to end the dialogs, which also catches one opened since the last tick.
    // Waits reaches 50 on the 50th tick that still finds a dialog, and the window then closes
    // anyway, about 5 seconds after the request (50 times 100 ms).
    if (platform::gui::EndModalWindows() > 0 && ++Waits < kMaxWaits)
    {
        StartOnce(100);
        return;
    }
    m_Frame.Close(false);
}

void CMainFrame::CMailslotTimer::Notify()
{
    theApp().ProcessMailslot();
}

void CMainFrame::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    // Asks whether the window is iconized, not whether it was activated: merely losing the focus
    // to another program must not hide the progress window.
    HandleActivate(IsIconized());
}

void CMainFrame::OnIconize(wxIconizeEvent& event)
{
    event.Skip();
    HandleActivate(event.IsIconized());
}

// Activation and iconize events may both report the same change, so m_Minimised lets each
// transition act once: a second "minimised" returns early. Without a project only the foreground
// check is made, and m_Minimised stays as it was.
void CMainFrame::HandleActivate(bool minimised)
{
    CheckForeground();
    CMapGroup* group = nullptr;
    if (!GetMapGroup(&group) || !group)
        return;
    CCalcProgress_dlg3* progress = ProjectDialogs_GetProgressWindow();
    if (minimised)
    {
        if (m_Minimised)
            return;
        WriteLogStr("CMainFrame::OnActivate - minimise");
        m_Minimised = true;
        if (progress && progress->IsShown())
            progress->CloseProgress();
        return;
    }
    if (m_Minimised)
    {
        m_Minimised = false;
        WriteLogStr("CMainFrame::OnActivate - restore");
        // IsWanted tells a progress window hidden by minimising from one that is no longer needed;
        // only the former comes back. Control then goes on to the test below, which also raises
        // the window just shown.
        if (progress && !progress->IsShown() && progress->IsWanted())
            progress->ShowDlg();
    }
    if (progress && progress->IsShown() && progress->IsWanted())
    {
        WriteLogStr("CMainFrame::OnActivate - Popping progress to top");
        if (wxDialog* wnd = progress->GetWindow())
            wnd->Raise();
    }
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    WriteLogStr("OnClose (CMainFrame)");
    CM4TRApp& app = theApp();
    CMapGroup* group = nullptr;
    // With no project, or for a close that cannot be vetoed, both questions are skipped and the
    // window goes at once.
    if (GetMapGroup(&group) && group && event.CanVeto())
    {
        // Every way of staying open drops a restart asked for with this close.
        const auto stayOpen = [&] {
            app.CancelRestart();
            event.Veto();
        };
        if (group->Calc().IsBusy())
        {
            if (ShowQuery("A calculation is in progress. Are you really sure you want to quit now?",
                          platform::MB_ICONWARNING | platform::MB_YESNO, platform::IDNO) != platform::IDYES)
                return stayOpen();
            // The abort comes before the save question, so cancelling there keeps the window open
            // but does not resume the calculation.
            group->Calc().Abort();
        }
        if (group->IsModified())
        {
            const int answer = ShowQuery("Save changes before exit?",
                                         platform::MB_ICONQUESTION | platform::MB_YESNOCANCEL, platform::IDYES);
            if (answer == platform::IDCANCEL)
                return stayOpen();
            // Yes closes only if the save succeeds; No matches neither test and closes with the
            // changes dropped.
            if (answer == platform::IDYES && !SaveBeforeClose())
            {
                // The changes would be lost: the user decides again.
                WriteLogStr("CMainFrame::OnClose - project not saved, staying open");
                return stayOpen();
            }
        }
    }
    // Destroy puts off the actual deletion until pending events are handled, so the timers are
    // stopped here and not left to the destructor.
    m_ForegroundTimer.Stop();
    m_MailslotTimer.Stop();
    Destroy();
}

// A project with a path is saved where it is; otherwise a path is asked for first. If none is
// given, nothing is saved and the false result makes OnClose stay open.
bool CMainFrame::SaveBeforeClose()
{
    CMapGroup* group = nullptr;
    if (!GetMapGroup(&group) || !group)
        return false;
    if (group->HasProjectPath())
        return group->SaveAll(false);
    std::string path;
    return ProgramAskProjectSavePath(path) && group->SaveGroupAs(path.c_str());
}

// Takes a snapshot for one round of rule checks. Use it at once and do not store it: its setting
// lookups hold a plain pointer to the project. OnUpdateUI calls this for each item it updates, so
// anything slow added here is paid many times over.
CFrameState CMainFrame::TakeState() const
{
    CFrameState s;
    const CProgramState& program = ProgramState();
    s.Ready = program.InitComplete.load();
    s.ShuttingDown = program.ShuttingDown.load();
    CMapGroup* group = MapGroupOrNull();
    s.HasProject = group != nullptr;
    // The cache is reached through a pointer, which is what lets this const method refill it.
    IdleProjectState& idle = *m_IdleProject;
    if (group)
    {
        s.ProjectOpen = group->IsInit();
        s.Busy = group->Calc().IsBusy();
        if (!s.Busy)
        {
            // Rebuilt from empty, as otherwise a map or layer removed since the last update would
            // live on in the rules.
            idle.Maps.clear();
            idle.Layers.clear();
            for (const char* name : {"DM", "HF", "WM", "WS", "AM", "TN", "LM", "TX"})
                if (CMapState map = MapStateOf(name); map.Exists)
                    idle.Maps.emplace(name, map);
            if (CVarList* layers = nullptr; GetMapList(&layers) && layers)
                for (int i = 0; i < layers->nItems(); ++i)
                    if (CVar* layer = nullptr; layers->GetItemI(i, &layer) && layer && !layer->GetName().empty())
                        idle.Layers.emplace(layer->GetName(), MapStateOf(layer->GetName().c_str()));
            idle.AnyMapSaved = FileCmd_AnyMapSaved();
        }
        s.Maps = idle.Maps;
        s.Layers = idle.Layers;
        s.AnyMapSaved = idle.AnyMapSaved;
        // Settings are asked for by name as the rules need them; while a
        // calculation runs, the answer is the one given when none ran.
        const std::shared_ptr<IdleProjectState> seen = m_IdleProject;
        // The lambdas keep the busy state of this moment along with the cache, so their answers
        // match the rest of the snapshot even if a calculation starts or ends before they are
        // called.
        const bool busy = s.Busy;
        s.HasSetting = [group, seen, busy](const std::string& key) {
            if (busy)
            {
                const auto it = seen->SettingExists.find(key);
                // A key never asked for while idle is unknown here and counts as not existing.
                return it != seen->SettingExists.end() && it->second;
            }
            // Each idle answer is stored as it is given, which is how the cache gets the keys that
            // the rules really use.
            return seen->SettingExists[key] = group->Settings().Exists(key.c_str());
        };
        s.SettingBool = [group, seen, busy](const std::string& key) -> std::optional<bool> {
            if (busy)
            {
                const auto it = seen->SettingBool.find(key);
                return it == seen->SettingBool.end() ? std::nullopt : it->second;
            }
            bool value = false;
            std::optional<bool> answer;
            // The type is checked first, so a missing setting or one of another type gives no
            // answer, which a rule can tell from a stored false.
            if (group->Settings().GetType(key.c_str()) == VarID_bool &&
                group->Settings().Get(key.c_str(), VarID_bool, &value))
                answer = value;
            return seen->SettingBool[key] = answer;
        };
    }
    EditCmd_AddState(s, m_View);
    ResourceCmd_AddState(s);
    // Has to follow the two AddState calls, because it replaces or records what the snapshot holds
    // after them: while busy the remembered shown map overwrites theirs, otherwise theirs is
    // remembered.
    if (s.Busy)
    {
        s.ShownMap = idle.ShownMap;
        s.ShownMapInitialised = idle.ShownMapInitialised;
        s.ShownMapBusy = idle.ShownMapBusy;
    }
    else
    {
        idle.ShownMap = s.ShownMap;
        idle.ShownMapInitialised = s.ShownMapInitialised;
        idle.ShownMapBusy = s.ShownMapBusy;
    }
    if (CLogView* log = TheLogView())
    {
        s.LogViewExists = true;
        s.LogViewShown = log->IsShown();
    }
    s.MemoryViewShown = ProgramObjects().MemoryViewDlg && ProgramObjects().MemoryViewDlg->IsShown();
    s.RamChartShown = ProgramObjects().RamChartDlg && ProgramObjects().RamChartDlg->IsShown();
    s.CpuThrottleShown = ProgramObjects().CpuThrottleDlg && ProgramObjects().CpuThrottleDlg->IsShown();
    bool wthru = false;
    s.WthruEnabled = GetAppBool("Local.Wthru.Enabled", wthru) && wthru;
    s.ToolbarShown = GetToolBar() && GetToolBar()->IsShown();
    s.StatusBarShown = GetStatusBar() && GetStatusBar()->IsShown();
    s.RecentCount = static_cast<int>(RecentProjectList().size());
    s.HasFunction = [](const std::string& name) { return FN_QelFuncExists(name.c_str()); };
    s.FunctionResult = &CallForBool;
    return s;
}

// Anything but On counts as disabled. A true result means that the handler was called, not that
// its work succeeded.
bool CMainFrame::RunCommand(int command)
{
    const CommandRow* row = FindCommandRow(command);
    if (!row || !row->Handler || row->Handler == &ViewHandlesCommand)
        return false;
    // A disabled command does nothing, also from a key.
    if (EvaluateCommand(*row, TakeState()).Enable != CmdTri::On)
        return false;
    if (EndsInFailureBox(*row))
        RunWithFailureBox([this, row] { row->Handler(*this); });
    else
        row->Handler(*this);
    return true;
}

void CMainFrame::OnMenuCommand(wxCommandEvent& event)
{
    const CommandRow* row = FindCommandRow(CommandFromMenuId(event.GetId()));
    if (!row || !row->Handler || row->Handler == &ViewHandlesCommand)
    {
        // Passed on so that another handler can take a command which is unknown here or belongs to
        // the view.
        event.Skip();
        return;
    }
    // The result is ignored on purpose: a disabled command ends here and is not offered to other
    // handlers.
    RunCommand(row->Id);
}

void CMainFrame::OnUpdateUI(wxUpdateUIEvent& event)
{
    const int command = CommandFromMenuId(event.GetId());
    const CommandRow* row = FindCommandRow(command);
    // Only the items of the menus and the toolbar: windows get update events
    // for themselves too.
    const bool inMenu = GetMenuBar() && GetMenuBar()->FindItem(event.GetId());
    const bool inToolbar = GetToolBar() && GetToolBar()->FindById(event.GetId());
    if (!row || (!inMenu && !inToolbar))
    {
        event.Skip();
        return;
    }
    try
    {
        const CmdUi ui = EvaluateCommand(*row, TakeState());
        event.Enable(ui.Enable == CmdTri::On);
        // Untouched leaves the present tick alone, so a rule without an opinion does not clear it.
        if (ui.Check != CmdTri::Untouched && IsCheckableCommand(command))
            event.Check(ui.Check == CmdTri::On);
        if (ui.Text)
            event.SetText(wxString::FromUTF8(*ui.Text));
    }
    catch (const std::exception&)
    {
        // The box names the handler that failed; the exception then still goes on to the caller.
        platform::MessageBox("CMainFrame::OnUpdateUI exception", platform::MB_ICONERROR);
        throw;
    }
}

void CMainFrame::OnExtFunc(wxCommandEvent& event)
{
    try
    {
        CExtMenuOption* option = MenuOptionOf(event.GetId(), "CMainFrame::OnExtFunc");
        if (!option)
            return;
        // Value holds the address of the attached function, with zero for none. A function takes
        // precedence over a script, and Flag chooses a call on a thread of its own over one that
        // blocks the window.
        if (auto* func = reinterpret_cast<CQelFunc*>(option->Value))
        {
            if (option->Flag)
                func->CallFunctionThreaded(nullptr, nullptr, false, -1);
            else
                func->CallFunction(nullptr, nullptr);
        }
        else if (!option->Script.empty())
            RunScript("qs", option->Script, nullptr, nullptr, nullptr);
        else
            ReportError("CMainFrame::OnExtFunc error:\r\n - menu item has no attached function");
    }
    catch (const std::exception&)
    {
        platform::MessageBox("CMainFrame::OnExtFunc exception", platform::MB_ICONERROR);
        throw;
    }
}

void CMainFrame::OnUpdateExtFunc(wxUpdateUIEvent& event)
{
    // Until start-up is complete the item is simply disabled, without looking up its record or
    // running a script.
    if (!ProgramState().InitComplete.load())
    {
        event.Enable(false);
        return;
    }
    CExtMenuOption* option = MenuOptionOf(event.GetId(), "CMainFrame::OnUpdateExtFunc");
    if (!option)
        return;
    if (!option->UpdateScript.empty())
    {
        CVarList options;
        const bool enable = true;
        const int check = 0;
        const bool radio = false;
        // The script works on these values in its own list. They start as enabled and unchecked,
        // so a script that sets nothing leaves the item usable and without a tick. If seeding or
        // the script fails, the item keeps its present state.
        if (!options.SetItemValueA("ExternVars.MenuEnable", VarID_bool, &enable) ||
            !options.SetItemValueA("ExternVars.MenuCheck", VarID_int, &check) ||
            !options.SetItemValueA("ExternVars.MenuRadio", VarID_bool, &radio))
            return;
        if (!RunScript2("qs", option->UpdateScript, nullptr, &options))
            return;
        bool outEnable = true;
        int outCheck = 0;
        bool outRadio = false;
        if (options.GetItemValueA("ExternVars.MenuEnable", VarID_bool, &outEnable))
            event.Enable(outEnable);
        if (options.GetItemValueA("ExternVars.MenuCheck", VarID_int, &outCheck) ||
            options.GetItemValueA("ExternVars.MenuRadio", VarID_bool, &outRadio))
            event.Check(outCheck == 1 || outRadio);
        return;
    }
    CMapGroup* group = nullptr;
    // Without an update script, an item needs an open project object and no running calculation.
    event.Enable(GetMapGroup(&group) && group && !group->Calc().IsBusy());
}

void CMainFrame::UpdateAlertMenuText()
{
    UpdateCounts counts;
    // A failed count does not end the method: the flag goes to the text function along with the
    // number, so the label is set either way.
    const bool counted = TheUpdateManager().CountMessages(counts);
    wxMenuBar* bar = GetMenuBar();
    if (!bar)
        return;
    if (wxMenuItem* item = bar->FindItem(MenuIdFromCommand(ID_HELP_CHECKFORUPDATES)))
        item->SetItemLabel(wxString::FromUTF8(UpdateMgr_MenuText(counts.Unread, counted)));
}

void CMainFrame::UpdateExtensionMenu()
{
    try
    {
        wxMenuBar* bar = GetMenuBar();
        if (!bar)
            return;
        wxMenu* extensions = bar->GetMenu(MENU_EXTENSIONS);
        // The first item stays. Removing position 1 moves the rest up, so the position never
        // changes: of four items, three passes delete the last three.
        while (extensions->GetMenuItemCount() > 1)
            extensions->Destroy(extensions->FindItemByPosition(1));
        // Read after the deletion, so the model matches the real menus; only what is then added to
        // it counts as new and gets appended.
        CMenuNode model = MenuModelOf(*bar);
        AddExtensionMenusModel(model, SettingsTree());
        // Top-level menus and model nodes are paired by position, and the double bound stops at
        // the shorter of the two.
        for (std::size_t i = 0; i < bar->GetMenuCount() && i < model.Items.size(); ++i)
            AppendNewMenuNodes(*bar->GetMenu(i), model.Items[i]);
        bar->Refresh();
    }
    catch (const std::exception&)
    {
        platform::MessageBox("CMainFrame::UpdateExtensionMenu exception", platform::MB_ICONERROR);
        throw;
    }
}

void CMainFrame::AddMenuList(wxMenu* menu, CVarList* list, bool merge)
{
    try
    {
        if (!menu || !list)
            return;
        CMenuNode model = MenuModelOf(*menu);
        // The id list passed here is the one MenuOptionOf reads when an extension item is updated
        // or chosen.
        AddMenuListModel(model, *list, merge, AppList("Qelmite.Menu.IDs"));
        AppendNewMenuNodes(*menu, model);
        if (GetMenuBar())
            GetMenuBar()->Refresh();
    }
    catch (const std::exception&)
    {
        platform::MessageBox("CMainFrame::AddMenuList exception", platform::MB_ICONERROR);
        throw;
    }
}
