/*
 * Drives the graph editor: it holds the graph document and turns commands, keys and mouse events
 * into changes to it, while a view made by m_Factory does the drawing. The selected filter is
 * simply the last one in the graph's list, so a click calls BringToFront and the filter commands
 * then work on that last entry. Mouse positions arrive in client coordinates and get the scroll
 * offset added before a hit test. m_MouseMode tells whether nothing (0), a filter (1) or a
 * connection line (2) is being dragged. Without a shown view the graph can still be loaded, run
 * and stopped.
 */
#include "CQelGraphWnd.h"

#include <algorithm>

#include "graphlib/CqFilter.h"
#include "graphlib/CqPin.h"
#include "platform/MessageBox.h"
#include "sdk/qelSDK.h"

namespace
{
using namespace qgedit;

constexpr const char* kUserGuidePage = "https://m4tr.example.org/docs/graph-editor/";
constexpr const char* kGraphFilter = "QelGraph files (*.qgraph)|*.qgraph|All files (*.*)|*.*|";
// Each entry is a label and its pattern, split by "|". Macros can be opened but are not offered
// for saving, so kGraphFilter leaves them out.
constexpr const char* kLoadFilter =
    "QelGraph files (*.qgraph)|*.qgraph|QelGraph macros (*.qmacro)|*.qmacro|All files (*.*)|*.*|";

int QgBox(const std::string& text, unsigned style)
{
    return qapp_MessageBox(text.c_str(), style);
}

// The suffix must be given in lower case, since only the text is lowered: "A.QGRAPH" matches
// ".qgraph". The length test comes first because substr would otherwise get a wrapped offset for a
// text shorter than the suffix.
bool QgEndsWithNoCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && qstr_Lower(text.substr(text.size() - suffix.size())) == suffix;
}

// The host's file dialog: the chosen path, empty when cancelled.
std::string QgFileDialog(bool open, const std::string& start, const char* filter)
{
    CqFunc dialog;
    // A dialog function that is missing or fails gives the same empty string as a cancelled
    // dialog, so callers just stop on empty.
    if (!dialog.GetFunc(open ? "file.OpenDlg" : "file.SaveDlg") || !dialog.SetArgText(0, "qgraph") ||
        !dialog.SetArgText(1, start.c_str()) || !dialog.SetArgText(2, filter) || !dialog.Execute())
        return {};
    const char* chosen = qstr_GetText(dialog.rval.GetHandle());
    return chosen ? chosen : "";
}

// An item of a filter record by name.
qelVar QgFilterItem(const CqFilter& filter, const char* name)
{
    return filter.GetHandle() ? qlist_GetItemA(filter.GetHandle(), name) : nullptr;
}
} // namespace

CQelGraphWnd::CQelGraphWnd()
{
    // A failure here is only reported; the object stays usable, GetRunState copes with an
    // unattached graph, and ShowWnd tries Create again.
    if (!m_Graph.Create())
        qelReportError("CQelGraphWnd error:\r\n - cannot create graph");
}

CQelGraphWnd::~CQelGraphWnd()
{
    // Hiding needs the view, because it saves the window size and releases the mouse through it.
    // The view is then dropped by hand while the graph and the other members it may reach through
    // this object still exist.
    HideWnd();
    m_pView.reset();
}

// --- frame ------------------------------------------------------------------

bool CQelGraphWnd::ShowWnd()
{
    if (m_Shown)
        return true;
    qelWriteToLog("CQelGraphWnd::ShowWnd");
    // The view is made on the first show and kept over later hides. With no factory set there is
    // no view, and the call fails here before m_Shown changes.
    if (!m_pView)
    {
        if (m_Factory)
            m_pView = m_Factory(*this);
        if (!m_pView)
            return qelReportFailure("CQelGraphWnd::ShowWnd", "cannot create window");
    }
    if (!m_pView->Show())
        return false;
    // Has to be set before the calls below: UpdateTitle, FullRedraw, UpdateMenuItems and
    // PrepareScrollBars do nothing while it is false.
    m_Shown = true;
    if (m_DPI == 0)
        m_DPI = m_pView->GetDPI();
    int32_t cx = 600, cy = 600;
    const bool gotX = qsettings_GetWndSetting(m_DPI, "QelGraph.wnd.cx", qVarID_int, &cx, true, true);
    const bool gotY = qsettings_GetWndSetting(m_DPI, "QelGraph.wnd.cy", qVarID_int, &cy, true, true);
    // The stored size is used only when both values were read and are positive; with one of them
    // missing the view keeps the size it has.
    if (gotX && gotY && cx > 0 && cy > 0)
        m_pView->SetOuterSize(cx, cy);
    UpdateTitle();
    if (!m_Graph.IsAttached())
        m_Graph.Create();
    FullRedraw();
    UpdateMenuItems();
    PrepareScrollBars(false);
    return true;
}

bool CQelGraphWnd::HideWnd()
{
    if (!m_Shown)
        return true;
    qelWriteToLog("CQelGraphWnd::HideWnd");
    if (m_pView->IsAddFilterDlgShown())
    {
        m_pView->HideAddFilterDlg();
        UpdateMenuItems();
    }
    // The copy does not outlive the window: after a hide and a new show there is nothing to paste.
    m_CopiedUid = -1;
    int cx = 0, cy = 0;
    if (m_pView->GetOuterSize(cx, cy))
    {
        qsettings_SetWndSetting(m_DPI, "QelGraph.wnd.cx", qVarID_int, &cx);
        qsettings_SetWndSetting(m_DPI, "QelGraph.wnd.cy", qVarID_int, &cy);
    }
    if (m_MouseMode != 0)
    {
        // The mode is cleared before the release, so that an OnCaptureLost caused by the release
        // finds no drag and returns. EndDrag keeps the same order.
        m_MouseMode = 0;
        m_pView->ReleaseMouse();
    }
    m_pView->Hide();
    // Cleared last, since UpdateMenuItems above still needs it to be true.
    m_Shown = false;
    return true;
}

void CQelGraphWnd::FullRedraw()
{
    if (m_Shown)
        m_pView->FullRedraw();
}

void CQelGraphWnd::UpdateTitle()
{
    if (m_Shown)
        m_pView->SetTitle(GraphTitle(m_Graph));
}

void CQelGraphWnd::UpdateMenuItems()
{
    if (!m_Shown || !m_pView)
        return;
    if (!m_pView->IsUiThread())
    {
        // Off the user-interface thread the call posts itself there and returns. The posted call
        // starts from the top, so a window hidden in the meantime is noticed and the command
        // states are read fresh at that moment.
        m_pView->RunOnUiThread([this] { UpdateMenuItems(); });
        return;
    }
    const CommandInputs in = ReadCommandInputs(m_Graph, m_CopiedUid, m_pView->IsAddFilterDlgShown());
    for (const CommandState& state : CommandStates(in))
        if (!m_pView->SetCommandState(state))
            qelReportError("CQelGraphWnd::UpdateMenuItem error:\r\n - cannot update menu item");
}

void CQelGraphWnd::PrepareScrollBars(bool tracking)
{
    if (!m_Shown)
        return;
    int cx = 0, cy = 0;
    if (!m_pView->GetClientSize(cx, cy))
        return;
    m_pView->SetScrollBars(ComputeScrollBars(m_Graph, m_ScrollX, m_ScrollY, cx, cy), tracking);
}

// While the thumb is dragged, pos becomes the scroll offset and the graph is redrawn at it. When
// the drag has ended pos is ignored: the offset is already stored, and only the bars are worked
// out again without tracking.
void CQelGraphWnd::OnScroll(bool horizontal, bool ended, int pos)
{
    if (ended)
    {
        PrepareScrollBars(false);
        return;
    }
    (horizontal ? m_ScrollX : m_ScrollY) = pos;
    PrepareScrollBars(true);
    FullRedraw();
}

// --- graph operations -----------------------------------------------------------

int32_t CQelGraphWnd::GetRunState() const
{
    return m_Graph.IsAttached() ? m_Graph.GetRunState() : 0;
}

// Returns true when the caller must stop, and has then already told the user. It tests for the
// running state alone, whereas BringToFront asks for the stopped state.
bool CQelGraphWnd::RefuseWhileRunning()
{
    if (GetRunState() != QG_RUNSTATE_RUNNING)
        return false;
    QgBox("Graph is running!", platform::MB_ICONWARNING);
    return true;
}

bool CQelGraphWnd::NewGraph()
{
    // Reports the refusal instead of showing a box; the menu handler has asked RefuseWhileRunning
    // before it gets here.
    if (GetRunState() == QG_RUNSTATE_RUNNING)
        return qelReportFailure("CQelGraphWnd::NewGraph", "Graph is running!");
    qelWriteToLog("CQelGraphWnd::NewGraph");
    m_Graph.Reset();
    // These handles point into the filters of the graph just cleared; kept, they would be compared
    // or attached after their records are gone.
    m_hHoverFilter = m_hHoverPin = m_hMenuFilter = m_hMenuPin = nullptr;
    if (m_Shown)
    {
        UpdateTitle();
        FullRedraw();
        UpdateMenuItems();
    }
    return true;
}

// Turns a bare name into a file of the resources' graphs folder: "Demo.qgraph" becomes
// "<resources>/graphs/Demo.qgraph" if that file exists. An absolute path, or one that exists as
// given, wins over the folder. When nothing is found the path comes back unchanged, so the load
// that follows fails with the name the caller gave.
std::string CQelGraphWnd::ResolvePath(const std::string& path) const
{
    if (qfile_IsAbsolutePath(path.c_str()) || qfile_FileExists(path.c_str()))
        return path;
    CqStr resources;
    if (!qapp_GetPath("M4TR.Resources", resources) || !resources.GetText())
        return path;
    const std::string inGraphs = std::string(resources.GetText()) + "/graphs/" + path;
    return qfile_FileExists(inGraphs.c_str()) ? inGraphs : path;
}

std::string CQelGraphWnd::GraphsFolder() const
{
    CqStr resources;
    if (!qapp_GetPath("M4TR.Resources", resources) || !resources.GetText())
        return {};
    return std::string(resources.GetText()) + "/Graphs";
}

bool CQelGraphWnd::LoadGraphFile(const char* path)
{
    if (GetRunState() == QG_RUNSTATE_RUNNING)
        return qelReportFailure("CQelGraphWnd::LoadGraphFile", "Graph is running!");
    const std::string given = path ? path : "";
    qelWriteToLog("CQelGraphWnd::LoadGraphFile - loading '" + given + "'");
    // Dropped before the load, because a successful one replaces the filters these handles point
    // into. After a failed load they are found again by the next mouse event.
    m_hHoverFilter = m_hHoverPin = m_hMenuFilter = m_hMenuPin = nullptr;
    const std::string file = ResolvePath(given);
    // The kind is told by the name's ending: a name such as
    // "My.graph.qgraph" is a graph file whatever dots come before.
    if (!QgEndsWithNoCase(file, ".qgraph") && !QgEndsWithNoCase(file, ".qmacro"))
    {
        QgBox("Unsupported file type.", platform::MB_ICONERROR);
        return false;
    }
    // The graph builds the file's graph beside the open one and swaps it in
    // only when it loaded whole: a file that fails leaves the user's graph.
    if (!m_Graph.Load(file.c_str()))
    {
        // The graph on screen is still the old one, but the title and commands are brought in line
        // with it again before the failure is returned.
        if (m_Shown)
        {
            UpdateTitle();
            FullRedraw();
            UpdateMenuItems();
        }
        return false;
    }
    qelWriteToLog("CQelGraphWnd::LoadGraphFile - nearly done");
    if (m_Shown)
    {
        qelWriteToLog("CQelGraphWnd::LoadGraphFile - a");
        UpdateTitle();
        qelWriteToLog("CQelGraphWnd::LoadGraphFile - b");
        FullRedraw();
        qelWriteToLog("CQelGraphWnd::LoadGraphFile - c");
        UpdateMenuItems();
    }
    qelWriteToLog("CQelGraphWnd::LoadGraphFile - done!");
    return true;
}

// Does the actual run and returns once m_Graph.Run does. OnGraphRun does not call it directly but
// starts the script function "QelGraph.RunGraph" through the calculation manager, which keeps the
// window responsive during the sweep.
bool CQelGraphWnd::RunGraph()
{
    qelWriteToLog("CQelGraphWnd::RunGraph");
    // This runs on the calculation thread: the window's menu and toolbar
    // change on the user-interface thread, and the graph is not redrawn.
    if (m_Shown && m_pView)
        m_pView->RunOnUiThread(
            [this]
            {
                // Checked again here because the window can be hidden between posting and
                // execution. The two command states are set outright instead of being read from
                // the graph, since Run is called only after this has been posted.
                if (!m_Shown)
                    return;
                m_pView->SetCommandState({ID_GRAPH_RUN, true, true});
                m_pView->SetCommandState({ID_GRAPH_STOP, false, true});
            });
    const bool ok = m_Graph.Run();
    // Reads the real state after the run and so replaces the two states set above; the call posts
    // itself to the user-interface thread.
    UpdateMenuItems();
    return ok;
}

bool CQelGraphWnd::StopGraph()
{
    qelWriteToLog("CQelGraphWnd::StopGraph");
    const bool ok = m_Graph.Abort();
    UpdateMenuItems();
    return ok;
}

// --- commands -----------------------------------------------------------------

bool CQelGraphWnd::OnCommand(int id)
{
    switch (id)
    {
    case ID_FILE_NEW: OnFileNewgraph(); return true;
    case ID_FILE_LOAD: OnFileLoadgraph(); return true;
    case ID_FILE_SAVE: OnFileSavegraph(); return true;
    case ID_FILE_SAVEAS: OnFileSavegraphas(); return true;
    case ID_APP_EXIT: OnClose(); return true;
    case ID_EDIT_COPY: OnEditCopy(); return true;
    case ID_EDIT_PASTE: OnEditPaste(); return true;
    case ID_EDIT_COPYWINDOW:
        if (m_Shown)
            m_pView->CopyWindowToClipboard();
        return true;
    case ID_GRAPH_RUN: OnGraphRun(); return true;
    case ID_GRAPH_STOP: OnGraphStop(); return true;
    case ID_FILTER_ADD: OnFilterAdd(); return true;
    case ID_FILTER_OPTIONS: OnFilterOptions(); return true;
    case ID_FILTER_DISABLE: OnFilterDisable(); return true;
    case ID_FILTER_DELETE: OnFilterRemove(); return true;
    case ID_FILTER_DISCONNECT: OnFilterDisconnect(); return true;
    case ID_FILTER_RENAME: OnFilterRename(); return true;
    case ID_HELP_USERGUIDE: OnHelpUserguide(); return true;
    case ID_PIN_CONNECT: OnPinConnect(); return true;
    case ID_PIN_DISCONNECT: OnPinDisconnect(); return true;
    case ID_PIN_EDITVALUE: OnPinEditvalue(); return true;
    default: return false;
    }
}

void CQelGraphWnd::OnFileNewgraph()
{
    if (RefuseWhileRunning())
        return;
    // An empty graph is cleared without a question, as there is nothing to lose.
    if (m_Graph.nFilters() > 0 &&
        QgBox("Clear current graph?", platform::MB_ICONQUESTION | platform::MB_OKCANCEL) != platform::IDOK)
        return;
    NewGraph();
}

void CQelGraphWnd::OnFileLoadgraph()
{
    if (RefuseWhileRunning())
        return;
    const char* current = m_Graph.GetFileNameItem() ? qstr_GetText(m_Graph.GetFileNameItem()) : nullptr;
    std::string start = current && *current ? current : "";
    // The dialog starts at the open graph's file if it has one, otherwise in the last used folder,
    // otherwise in the graphs folder. The trailing slash marks the start as a folder without a
    // file name.
    if (start.empty())
        start = (m_LastFolder.empty() ? GraphsFolder() : m_LastFolder) + "/";
    const std::string chosen = QgFileDialog(true, start, kLoadFilter);
    if (chosen.empty())
        return;
    CqStr dir;
    // Remembered before the load, so the next dialog opens in the same folder even if this file
    // turns out to be unusable.
    m_LastFolder = qfile_GetDir(chosen.c_str(), dir.GetHandle()) && dir.GetText() ? dir.GetText() : "";
    if (!LoadGraphFile(chosen.c_str()))
        return;
    // The copied UID belongs to a filter of the previous graph and could match an unrelated filter
    // in the new one.
    m_CopiedUid = -1;
    UpdateTitle();
    FullRedraw();
    UpdateMenuItems();
    PrepareScrollBars(false);
}

void CQelGraphWnd::OnFileSavegraph()
{
    const char* file = m_Graph.GetFileNameItem() ? qstr_GetText(m_Graph.GetFileNameItem()) : nullptr;
    if (!file || !*file)
    {
        OnFileSavegraphas();
        return;
    }
    CqStr name;
    // The comparison covers the bare file name without regard to case, so a "start.QGRAPH" in
    // whatever folder is sent to Save As too.
    if (qfile_TrimDir(file, name.GetHandle()) && name.CompareNoCase("Start.qgraph") == 0)
    {
        // The start graph is never written over by Save.
        OnFileSavegraphas();
        return;
    }
    (void)m_Graph.Save(); // a failed save is reported by the graph
    UpdateTitle();
}

void CQelGraphWnd::OnFileSavegraphas()
{
    const std::string graphs = GraphsFolder();
    const char* file = m_Graph.GetFileNameItem() ? qstr_GetText(m_Graph.GetFileNameItem()) : nullptr;
    // An existing file name is offered as it is. Otherwise the name is built from a folder: with
    // m_LastFolder "D:/work" the dialog starts at "D:/work/Untitled".
    std::string start = file && *file ? file : (m_LastFolder.empty() ? graphs : m_LastFolder) + "/Untitled";
    const std::string chosen = QgFileDialog(false, start, kGraphFilter);
    if (chosen.empty())
        return;
    CqStr dir;
    if (qfile_GetDir(chosen.c_str(), dir.GetHandle()) && dir.GetText())
        m_LastFolder = dir.GetText();
    qelWriteToLog("CQelGraphWnd::OnFileSavegraphas - saving '" + chosen + "'");
    if (m_Graph.SaveAs(chosen.c_str()))
        UpdateTitle();
}

// The selection is not stored anywhere: it is the last entry of the list, index 3 of 4 filters,
// for example. BringToFront changes the selection by moving a filter there, and other code that
// reorders the list changes it as well.
bool CQelGraphWnd::GetSelected(CqFilter& filter)
{
    const int n = m_Graph.nFilters();
    return n > 0 && m_Graph.GetFilter(filter, n - 1);
}

// The common start of the handlers that change the selected filter. Either the user has seen the
// refusal or the failure is reported under the handler's name, so on false the handler only has to
// return.
bool CQelGraphWnd::SelectedForEdit(const char* handler, CqFilter& filter)
{
    if (RefuseWhileRunning())
        return false;
    return GetSelected(filter) || qelReportFailure(handler, "cannot get filter");
}

// The pin counterpart of SelectedForEdit. It works on m_hMenuPin, which OnRButtonDown and
// OnLButtonDblClk set for the pin under the mouse; a handler reached without such a pin reports an
// invalid handle.
bool CQelGraphWnd::MenuPinForEdit(const char* handler, CqPin& pin)
{
    if (!m_hMenuPin)
        return qelReportFailure(handler, "invalid pin handle");
    if (RefuseWhileRunning())
        return false;
    return pin.Attach(m_hMenuPin) || qelReportFailure(handler, "cannot get pin");
}

void CQelGraphWnd::OnEditCopy()
{
    CqFilter selected;
    if (m_Graph.nFilters() <= 0 || !GetSelected(selected))
        return;
    // Only the UID is kept, not the content. The paste reads the source as it is then, so changes
    // made after the copy are pasted too, and OnFilterRemove has to forget the UID when the source
    // goes.
    m_CopiedUid = static_cast<int>(selected.GetUID());
    UpdateMenuItems();
}

// Builds a new filter of the source's class and carries over its name, its options and the values
// of its input pins. Connections are not copied.
void CQelGraphWnd::OnEditPaste()
{
    if (RefuseWhileRunning() || m_CopiedUid == -1)
        return;
    CqFilter source;
    if (!m_Graph.GetFilterByUID(source, static_cast<uint32_t>(m_CopiedUid)))
        return;
    const std::string className = source.GetClassName();
    const int index = m_Graph.AddFilter(className.c_str(), 0);
    CqFilter copy;
    if (index < 0 || !m_Graph.GetFilter(copy, index))
        return;
    const std::string name = source.GetFilterName();
    if (!qstr_SetText(QgFilterItem(copy, "FilterName"), name.c_str()))
        return;
    if (!qvar_CopyValue(copy.GetOptionsList(), source.GetOptionsList()))
        return;
    for (int i = 0; i < copy.nIPins(); ++i)
    {
        CqPin to, from;
        // Pins are matched by index. A pin the source lacks, one of another type and one of type
        // void are passed over, and the copy keeps its own value there.
        if (!copy.GetIPin(to, i) || !source.GetIPin(from, i) || to.GetTypeID() != from.GetTypeID() ||
            to.GetTypeID() == qVarID_void)
            continue;
        if (!qvar_CopyValue(to.GetValue(), from.GetValue()))
            return;
    }
    const int uid = static_cast<int>(copy.GetUID());
    // The scroll offset places the filter relative to the visible part of the graph, and the UID
    // staggers it: UID 5 lands five steps right and five steps plus kCascadeTop down, so filters
    // added one after another do not cover each other. AddFilterOfClass and InsertCast use the
    // same formula.
    copy.SetDisplayPos(m_ScrollX + kCascadeStep * uid, m_ScrollY + kCascadeStep * uid + kCascadeTop, 0, 0,
                             QF_DISPLAY_KEEP_SIZE);
    FullRedraw();
    UpdateMenuItems();
}

void CQelGraphWnd::OnGraphRun()
{
    qelWriteToLog("CQelGraphWnd::OnGraphRun");
    // The command works as a toggle: given while the graph runs, it stops it.
    if (GetRunState() == QG_RUNSTATE_RUNNING)
    {
        OnGraphStop();
        return;
    }
    if (!qproj_IsInit())
        (void)qproj_InitProject(); // a project that cannot start fails the run below, which reports it
    // Success means that the calculation was started, not that the graph ran without errors.
    if (!qCalcMan_RunCalcScript("QelGraph.RunGraph"))
        QgBox("Cannot start graph", platform::MB_OK);
}

void CQelGraphWnd::OnGraphStop()
{
    qelWriteToLog("CQelGraphWnd::OnGraphStop");
    if (GetRunState() == QG_RUNSTATE_STOPPED)
    {
        QgBox("Graph is stopped", platform::MB_ICONINFORMATION);
        return;
    }
    if (!StopGraph())
    {
        QgBox("Cannot stop graph", platform::MB_OK);
        return;
    }
    CqVar rval;
    rval.Create(qVarID_bool);
    // StopGraph has told the graph to abort; this also aborts the calculation that OnGraphRun
    // started around it. The script's result is not looked at.
    qscript_Execute("qs", "calcman.Abort", rval.GetHandle());
}

void CQelGraphWnd::OnFilterAdd()
{
    if (!m_Shown)
        return;
    if (!m_pView->IsAddFilterDlgShown())
        m_pView->ShowAddFilterDlg();
    else
        m_pView->HideAddFilterDlg();
    UpdateMenuItems();
}

// Called by the add-filter dialog with a full class name, which is why the failures are reported
// under the dialog's handler.
bool CQelGraphWnd::AddFilterOfClass(const std::string& className)
{
    const int index = m_Graph.AddFilter(className.c_str(), 0);
    if (index < 0)
        return qelReportFailure("CFilterTreeDlg::OnBnClickedAddfilter", "could not create filter");
    CqFilter filter;
    if (!m_Graph.GetFilter(filter, index))
        return qelReportFailure("CFilterTreeDlg::OnBnClickedAddfilter", "could not retrieve filter");
    const int uid = static_cast<int>(filter.GetUID());
    filter.SetDisplayPos(m_ScrollX + kCascadeStep * uid, m_ScrollY + kCascadeStep * uid + kCascadeTop, 0, 0,
                               QF_DISPLAY_KEEP_SIZE);
    FullRedraw();
    UpdateMenuItems();
    // The new filter can lie outside the extent covered so far, so the scroll ranges are worked
    // out again.
    PrepareScrollBars(false);
    return true;
}

void CQelGraphWnd::OnFilterOptions()
{
    CqFilter filter;
    if (!SelectedForEdit("CQelGraphWnd::OnFilterOptions", filter))
        return;
    if (!filter.GetHandle())
    {
        qelReportError("CQelGraphWnd::OnFilterOptions error:\r\n - invalid filter handle");
        return;
    }
    if (filter.EditOptionsUI())
        FullRedraw();
    else
        qelReportError("CQelGraphWnd::OnFilterOptions error:\r\n - cannot show filter options");
}

// Toggles the disabled flag of the selected filter; the space key ends up here as well. The menu
// is updated because its entries depend on the filter's flags.
void CQelGraphWnd::OnFilterDisable()
{
    CqFilter filter;
    if (!SelectedForEdit("CQelGraphWnd::OnFilterDisable", filter))
        return;
    if (filter.GetFlags() & QF_FLAG_DISABLED)
        filter.RemoveFlags(QF_FLAG_DISABLED);
    else
        filter.AddFlags(QF_FLAG_DISABLED);
    FullRedraw();
    UpdateMenuItems();
}

void CQelGraphWnd::OnFilterRemove()
{
    if (RefuseWhileRunning())
        return;
    const int index = m_Graph.nFilters() - 1;
    CqFilter filter;
    if (!m_Graph.GetFilter(filter, index))
        return;
    const std::string name = filter.GetFilterName();
    // Asks only when connections would be lost; an unconnected filter goes at once.
    if (filter.nPinsConnected() > 0 &&
        QgBox("Remove " + name + "?", platform::MB_ICONQUESTION | platform::MB_OKCANCEL) != platform::IDOK)
        return;
    // UID and handle are read before the removal, as the record they come from no longer exists
    // afterwards. They are needed below to find the stored references to it.
    const int uid = static_cast<int>(filter.GetUID());
    const qelVar hRemoved = filter.GetHandle();
    if (!m_Graph.RemoveFilter(index))
    {
        qelReportError("CQelGraphWnd::OnFilterRemove error:\r\n - cannot remove filter");
        return;
    }
    if (uid == m_CopiedUid)
        m_CopiedUid = -1;
    // Handles into the removed record are gone with it.
    if (m_hHoverFilter == hRemoved)
        m_hHoverFilter = m_hHoverPin = nullptr;
    if (m_hMenuFilter == hRemoved)
        m_hMenuFilter = m_hMenuPin = nullptr;
    m_hHoverPin = nullptr;
    FullRedraw();
    UpdateMenuItems();
}

void CQelGraphWnd::OnFilterDisconnect()
{
    CqFilter filter;
    if (!SelectedForEdit("CQelGraphWnd::OnFilterDisconnect", filter))
        return;
    if (filter.nPinsConnected() == 0)
    {
        qelReportError("CQelGraphWnd::OnFilterDisconnect error:\r\n - filter is not connected");
        return;
    }
    if (!filter.Disconnect())
    {
        qelReportError("CQelGraphWnd::OnFilterDisconnect error:\r\n - cannot disconnect filter");
        return;
    }
    FullRedraw();
    UpdateMenuItems();
}

void CQelGraphWnd::OnFilterRename()
{
    CqFilter filter;
    if (!SelectedForEdit("CQelGraphWnd::OnFilterRename", filter))
        return;
    // The dialog edits a copy of the name. The filter is written only after the dialog is
    // confirmed and the text is not empty, so a cancelled or refused entry leaves the old name.
    // Nothing here compares the text with other filters' names, so duplicates are accepted.
    CqStr name;
    name.SetText(filter.GetFilterName());
    CqList options;
    const bool no = false;
    options.SetItemValueA("AllowResize", qVarID_bool, &no);
    options.SetItemValueA("Multiline", qVarID_bool, &no);
    if (!qvar_EditUI(name.GetHandle(), "Enter filter name", 0, options.GetHandle()))
        return;
    const std::string text = name.GetText() ? name.GetText() : "";
    if (text.empty())
    {
        QgBox("Error: invalid filter name.", platform::MB_ICONERROR);
        return;
    }
    if (!qstr_SetText(QgFilterItem(filter, "FilterName"), text.c_str()))
    {
        qelReportError("CQelGraphWnd::OnFilterRename error:\r\n - cannot set filter name");
        return;
    }
    FullRedraw();
}

// Starts the same line drag as OnLButtonDown, but from the menu and with no button held. The line
// follows the mouse until the next left click: its button-down finds a mode other than 0 and
// leaves the drag alone, and its button-up makes the connection.
void CQelGraphWnd::OnPinConnect()
{
    if (!m_hMenuPin)
    {
        qelReportError("CQelGraphWnd::OnPinConnect error:\r\n - invalid pin handle");
        return;
    }
    if (RefuseWhileRunning() || !m_Shown)
        return;
    CqPin pin;
    if (!pin.Attach(m_hMenuPin))
        return;
    int x = 0, y = 0;
    m_pView->GetCursorClientPos(x, y);
    // The start point must be the one the line is first drawn to, because OnMouseMove takes the
    // old line away by drawing it again at m_DragX and m_DragY.
    m_DragX = x;
    m_DragY = y;
    m_pView->CaptureMouse();
    m_hDragFilter = m_hMenuFilter;
    m_hDragPin = m_hMenuPin;
    m_MouseMode = 2;
    m_pView->DrawDragLine(m_hDragPin, x, y);
}

void CQelGraphWnd::OnPinDisconnect()
{
    CqPin pin;
    if (!MenuPinForEdit("CQelGraphWnd::OnPinDisconnect", pin))
        return;
    if (!m_Graph.DisconnectPin(&pin))
    {
        qelReportError("CQelGraphWnd::OnPinDisconnect error:\r\n - cannot disconnect pin");
        return;
    }
    FullRedraw();
    UpdateMenuItems();
}

void CQelGraphWnd::OnPinEditvalue()
{
    CqPin pin;
    if (!MenuPinForEdit("CQelGraphWnd::OnPinEditvalue", pin))
        return;
    pin.EditValueUI();
    FullRedraw();
}

void CQelGraphWnd::OnHelpUserguide()
{
    CqFunc open;
    if (!open.GetFunc("application.OpenLink") || !open.SetArgText(0, kUserGuidePage) || !open.Execute())
        qelReportError("CQelGraphWnd::OnHelpUserguide error:\r\n - cannot open the user guide");
}

void CQelGraphWnd::OnKeyDown(int key)
{
    switch (key)
    {
    case KEY_TAB:
    {
        CqFilter first;
        // Moves the first filter to the last place and thereby selects it: of A, B and C, Tab
        // selects A. While the graph is not stopped BringToFront declines, and nothing is redrawn.
        if (m_Graph.GetFilter(first, 0) && BringToFront(first))
            FullRedraw();
        break;
    }
    case KEY_SPACE: OnFilterDisable(); break;
    case KEY_DELETE: OnFilterRemove(); break;
    default: break;
    }
}

// --- mouse ----------------------------------------------------------------------

bool CQelGraphWnd::BringToFront(CqFilter& filter)
{
    // A running graph renders its filters by their index: moving one now
    // would skip or repeat a filter in the sweep.
    if (GetRunState() != QG_RUNSTATE_STOPPED)
        return false;
    const int index = m_Graph.FindFilter(&filter);
    const int last = m_Graph.nFilters() - 1;
    if (index < 0)
        return false;
    if (index != last && !qlist_SortI(m_Graph.GetFilterList(), index, last))
        return false;
    // Another filter is selected now, and the command states depend on which one it is.
    UpdateMenuItems();
    return true;
}

// With no drag it tracks the filter and pin under the mouse and shows the pin's label; in mode 1
// it moves the filter, in mode 2 the loose end of the line. Only the hit tests need graph
// coordinates: with a scroll offset of 300, client x 40 is graph x 340. The drags use differences
// or client points.
void CQelGraphWnd::OnMouseMove(int x, int y)
{
    if (!m_Shown)
        return;
    const int gx = x + m_ScrollX, gy = y + m_ScrollY;
    if (m_MouseMode == 0)
    {
        // Repeated events for the same point are dropped, which avoids needless hit tests and
        // redrawing.
        if (x == m_HoverX && y == m_HoverY)
            return;
        m_HoverX = x;
        m_HoverY = y;
        qelVar hFilter = nullptr, hPin = nullptr;
        const int index = HitTestFilter(m_Graph, gx, gy);
        CqFilter filter;
        if (index >= 0 && m_Graph.GetFilter(filter, index))
        {
            hFilter = filter.GetHandle();
            hPin = HitTestPin(filter, gx, gy);
        }
        // Acts only when the target changes. The pin counts only over a filter, as there is no pin
        // elsewhere. BlitBuffer puts the stored picture back and so removes the old label before a
        // new one is drawn.
        if (hFilter != m_hHoverFilter || (hFilter && hPin != m_hHoverPin))
        {
            m_pView->BlitBuffer();
            m_hHoverFilter = hFilter;
            m_hHoverPin = hPin;
            if (hPin)
                m_pView->DrawPinLabel(hPin);
        }
        return;
    }
    if (m_MouseMode == 1)
    {
        CqFilter filter;
        QRect box;
        if (!filter.Attach(m_hDragFilter) || !filter.GetDisplayPos(&box))
            return;
        m_pView->DrawDragFrame(m_hDragFilter); // erases the last frame
        // Moves by the distance since the last event, not since the start of the drag: with left
        // 100, last x 50 and new x 58 it becomes 108, and 58 is stored for the next step. The
        // frame is drawn at the filter's own position, so the old one has to be erased before this
        // call and the new one drawn after it.
        filter.SetDisplayPos(box.left + (x - m_DragX), box.top + (y - m_DragY), 0, 0, QF_DISPLAY_KEEP_SIZE);
        PrepareScrollBars(false);
        m_pView->DrawDragFrame(m_hDragFilter);
        m_DragX = x;
        m_DragY = y;
        return;
    }
    CqPin pin;
    if (m_MouseMode == 2 && pin.Attach(m_hDragPin))
    {
        // Drawn once more at the old end point to remove it; m_DragX and m_DragY may change only
        // after that.
        m_pView->DrawDragLine(m_hDragPin, m_DragX, m_DragY);
        m_DragX = x;
        m_DragY = y;
        m_pView->DrawDragLine(m_hDragPin, x, y);
    }
}

void CQelGraphWnd::OnLButtonDown(int x, int y)
{
    if (!m_Shown)
        return;
    const int gx = x + m_ScrollX, gy = y + m_ScrollY;
    const int index = HitTestFilter(m_Graph, gx, gy);
    if (index < 0)
        return;
    CqFilter filter;
    if (!m_Graph.GetFilter(filter, index))
    {
        qelReportError("CQelGraphWnd::OnLButtonDown error:\r\n - cannot get filter");
        return;
    }
    // Selects the clicked filter. If the graph is not stopped the order stays as it is, but the
    // drag below can still begin.
    BringToFront(filter);
    const qelVar hPin = HitTestPin(filter, gx, gy);
    CqPin pin;
    // Only a free pin starts a connection line. Pressing on a connected pin drags the whole
    // filter, just like pressing on its body.
    const bool connection = hPin && pin.Attach(hPin) && !pin.IsConnected();
    // A line started by OnPinConnect is still in progress; its drag handles must survive this
    // click for OnLButtonUp to use them.
    if (m_MouseMode != 0)
        return;
    m_pView->CaptureMouse();
    m_DragX = x;
    m_DragY = y;
    m_hDragFilter = filter.GetHandle();
    if (connection)
    {
        m_hDragPin = hPin;
        m_MouseMode = 2;
        m_pView->DrawDragLine(hPin, x, y);
    }
    else
    {
        m_MouseMode = 1;
        m_pView->DrawDragFrame(m_hDragFilter);
    }
}

void CQelGraphWnd::EndDrag()
{
    m_MouseMode = 0;
    m_pView->ReleaseMouse();
    FullRedraw();
    PrepareScrollBars(false);
}

// Ends a drag whose capture was taken away, so there is nothing to release. A dragged filter stays
// where the last move put it, and a connection line is dropped without connecting.
void CQelGraphWnd::OnCaptureLost()
{
    if (m_MouseMode == 0)
        return;
    m_MouseMode = 0;
    FullRedraw();
}

void CQelGraphWnd::OnLButtonUp(int x, int y)
{
    if (!m_Shown)
        return;
    if (m_MouseMode == 1)
    {
        CqFilter filter;
        QRect box;
        if (filter.Attach(m_hDragFilter) && filter.GetDisplayPos(&box))
        {
            m_pView->DrawDragFrame(m_hDragFilter);
            filter.SetDisplayPos(box.left + (x - m_DragX), box.top + (y - m_DragY), 0, 0,
                                       QF_DISPLAY_KEEP_SIZE);
        }
        // Runs even if the filter could not be attached; otherwise the mouse would stay captured
        // and the mode would never return to 0.
        EndDrag();
        return;
    }
    if (m_MouseMode == 2)
    {
        CqPin pin;
        if (pin.Attach(m_hDragPin))
        {
            // Erased before TryConnect, which may open message boxes or add a filter and so change
            // the picture under the line.
            m_pView->DrawDragLine(m_hDragPin, m_DragX, m_DragY);
            TryConnect(x, y);
        }
        EndDrag();
    }
}

// Connects the dragged pin with the pin under the mouse, if there is one. Releasing over empty
// space, over a filter's body or over the starting pin is taken as giving up and passes silently;
// the rule violations checked after that are explained to the user. The run state is checked here
// because the graph can have started during the drag.
void CQelGraphWnd::TryConnect(int x, int y)
{
    const int gx = x + m_ScrollX, gy = y + m_ScrollY;
    const int index = HitTestFilter(m_Graph, gx, gy);
    if (index < 0)
        return;
    CqFilter target;
    if (!m_Graph.GetFilter(target, index))
    {
        qelReportError("CQelGraphWnd::OnLButtonUp error:\r\n - cannot get filter");
        return;
    }
    const qelVar hPin = HitTestPin(target, gx, gy);
    if (!hPin)
        return;
    if (GetRunState() == QG_RUNSTATE_RUNNING)
    {
        QgBox("Graph is running!", platform::MB_ICONWARNING);
        return;
    }
    if (hPin == m_hDragPin)
        return;
    CqPin dest, start;
    if (!dest.Attach(hPin))
    {
        qelReportError("CQelGraphWnd::OnLButtonUp error:\r\n - cannot attach destination pin");
        return;
    }
    start.Attach(m_hDragPin);
    if (dest.IsConnected())
    {
        QgBox("Destination pin is already connected!", platform::MB_OK);
        return;
    }
    if (dest.GetDirection() == start.GetDirection())
    {
        QgBox(start.GetDirection() == QF_PIN_OUTPUT ? "Cannot connect two output pins!"
                                                          : "Cannot connect two input pins!",
                    platform::MB_OK);
        return;
    }
    CqFilter origin;
    if (!origin.Attach(start.GetFilter()))
    {
        QgBox("Cannot get initial filter!", platform::MB_OK);
        return;
    }
    // Compared by UID, since the two objects were attached by different routes: one from the hit
    // test, the other from the starting pin.
    if (origin.GetUID() == target.GetUID())
    {
        QgBox("Cannot connect pins on same filter!", platform::MB_OK);
        return;
    }
    // A line may be drawn from either end, while ConnectPins takes the input first. Dragging from
    // an input to an output makes dest the output, so start becomes the input. The direction check
    // above guarantees one of each.
    CqPin& input = dest.GetDirection() == QF_PIN_INPUT ? dest : start;
    CqPin& output = dest.GetDirection() == QF_PIN_INPUT ? start : dest;
    // Two variant pins give no concrete type to pass on, so the user picks one and a cast filter
    // goes between them.
    if (input.GetTypeID() == qVarID_variant && output.GetTypeID() == qVarID_variant)
    {
        InsertCast(input, output);
        return;
    }
    const int result = m_Graph.ConnectPins(&input, &output);
    if (result == -3)
        QgBox("Cannot connect pins: pin type mismatch.", platform::MB_ICONERROR);
    else if (result != 0)
        QgBox("Cannot connect pins.", platform::MB_ICONERROR);
}

// Asks for a data type, adds a General.CastType2 filter set to it, and links output to the cast's
// input and the cast's output to input. Nothing is added to the graph until a valid type has been
// chosen, so cancelling leaves it as it was.
void CQelGraphWnd::InsertCast(CqPin& input, CqPin& output)
{
    CqVar choice;
    if (!choice.Create(302) || !qcombosel_Init(choice.GetHandle(), "bool|int|float|string|mapid|hvar|voidptr", "bool", 0))
        return;
    if (!qvar_EditUI(choice.GetHandle(), "Select data type", 0, nullptr))
        return;
    CqStr text;
    const int32_t type = qcombosel_GetCurSelA(choice.GetHandle(), text.GetHandle()) && text.GetText()
                             ? qtype_GetID(text.GetText())
                             : 0;
    // Zero stands for a missing selection as well as for a name that yields no type.
    if (type == 0)
    {
        qelReportError("CqGraph::ConnectPins error:\r\n - invalid data type selected");
        return;
    }
    const int index = m_Graph.AddFilter("General.CastType2", 0);
    CqFilter cast;
    if (index < 0 || !m_Graph.GetFilter(cast, index))
    {
        qelReportError("CqGraph::ConnectPins error:\r\n - cannot create cast filter");
        return;
    }
    const int uid = static_cast<int>(cast.GetUID());
    cast.SetDisplayPos(m_ScrollX + kCascadeStep * uid, m_ScrollY + kCascadeStep * uid + kCascadeTop, 0, 0,
                             QF_DISPLAY_KEEP_SIZE);
    // Both options get the same type, as the cast carries the chosen type on either side; the pin
    // values are changed separately below.
    for (const char* key : {"InputType", "OutputType"})
    {
        const qelVar hItem = qlist_GetItemA(cast.GetOptionsList(), key);
        (void)qvar_SetValueEx(hItem, qVarID_varid, &type); // another type keeps its value
    }
    CqPin castIn, castOut;
    if (cast.GetIPin(castIn, 0))
        (void)qvar_ReInit(castIn.GetValue(), type); // a pin that cannot change type keeps its old one
    if (cast.GetOPin(castOut, 0))
        (void)qvar_ReInit(castOut.GetValue(), type); // a pin that cannot change type keeps its old one
    // The pins' cached types follow the new values.
    if (!cast.GetIPin(castIn, 0) || !cast.GetOPin(castOut, 0))
        return;
    if (m_Graph.ConnectPins(&castIn, &output) != 0)
    {
        qelReportError("CqGraph::ConnectPins error:\r\n - cannot connect input cast pin");
        return;
    }
    if (m_Graph.ConnectPins(&input, &castOut) != 0)
        qelReportError("CqGraph::ConnectPins error:\r\n - cannot conect output cast pin");
}

void CQelGraphWnd::OnLButtonDblClk(int x, int y)
{
    if (!m_Shown)
        return;
    const int gx = x + m_ScrollX, gy = y + m_ScrollY;
    const int index = HitTestFilter(m_Graph, gx, gy);
    if (index < 0)
    {
        // On empty space a double click opens the add-filter dialog at the mouse. A dialog that is
        // already open is left where it is.
        if (!m_pView->IsAddFilterDlgShown())
        {
            m_pView->ShowAddFilterDlg();
            m_pView->MoveAddFilterDlgTo(x, y);
            UpdateMenuItems();
        }
        return;
    }
    CqFilter filter;
    if (!m_Graph.GetFilter(filter, index))
    {
        qelReportError("CQelGraphWnd::OnLButtonDblClk error:\r\n - cannot get filter");
        return;
    }
    const qelVar hPin = HitTestPin(filter, gx, gy);
    if (!hPin)
    {
        m_hMenuFilter = filter.GetHandle();
        // OnFilterOptions works on the last filter of the list, not on m_hMenuFilter; it is the
        // click's BringToFront that makes the two the same.
        OnFilterOptions();
        return;
    }
    CqPin pin;
    if (!pin.Attach(hPin))
    {
        qelReportError("CQelGraphWnd::OnLButtonDblClk error:\r\n - cannot attach destination pin");
        return;
    }
    // A connected pin is left alone without a message.
    if (pin.IsConnected())
        return;
    if (pin.GetDirection() == QF_PIN_OUTPUT)
    {
        QgBox("Sorry, you cannot edit the values of output pins, only input pins.", platform::MB_OK);
        return;
    }
    if (pin.GetTypeID() == qVarID_bool)
    {
        if (RefuseWhileRunning())
            return;
        bool value = false;
        qvar_GetValueEx(pin.GetValue(), qVarID_bool, &value);
        // A bool is flipped in place, without the edit dialog. The value starts as false, so if it
        // could not be read, true is what gets written.
        value = !value;
        (void)qvar_SetValueEx(pin.GetValue(), qVarID_bool, &value); // an item of another type keeps its value
        // Only the label changes: a pin's colour depends on its type alone.
        m_pView->BlitBuffer();
        // The hover state is set to the label drawn here, so that OnMouseMove knows about it and
        // removes it when the mouse leaves the pin.
        m_hHoverFilter = filter.GetHandle();
        m_hHoverPin = hPin;
        m_pView->DrawPinLabel(hPin);
        m_pView->Beep();
        return;
    }
    m_hMenuFilter = filter.GetHandle();
    // OnPinEditvalue takes its pin from m_hMenuPin, so this must be set before the call; the check
    // for a running graph is made there.
    m_hMenuPin = hPin;
    OnPinEditvalue();
}

// Chooses the menu by what lies under the mouse: empty space, a filter's body or a pin. The menu
// handles are stored before the popup opens, because the handlers that OnCommand calls for the
// chosen entry read them.
void CQelGraphWnd::OnRButtonDown(int x, int y)
{
    if (!m_Shown)
        return;
    const int gx = x + m_ScrollX, gy = y + m_ScrollY;
    const int index = HitTestFilter(m_Graph, gx, gy);
    std::vector<MenuEntry> menu;
    if (index < 0)
        menu = EmptySpaceMenu(GetRunState(), m_CopiedUid != -1, m_pView->IsAddFilterDlgShown());
    else
    {
        CqFilter filter;
        if (!m_Graph.GetFilter(filter, index))
        {
            qelReportError("CQelGraphWnd::OnRButtonDown error:\r\n - cannot get filter");
            return;
        }
        // Filter commands work on the last filter, so the clicked one has to be moved there before
        // the menu can act on it.
        BringToFront(filter);
        const qelVar hPin = HitTestPin(filter, gx, gy);
        if (!hPin)
        {
            m_hMenuFilter = filter.GetHandle();
            menu = FilterMenu(filter.GetFlags(), m_CopiedUid != -1, filter.nPinsConnected() > 0);
        }
        else
        {
            CqPin pin;
            if (!pin.Attach(hPin))
                return;
            m_hMenuFilter = filter.GetHandle();
            m_hMenuPin = hPin;
            menu = PinMenu(pin);
        }
    }
    // Zero means that the menu was closed without a choice.
    if (const int chosen = m_pView->PopupMenu(menu, x, y); chosen != 0)
        OnCommand(chosen);
}
