/*
 * Runs a modal window that shows the host's plug-in list and edits that list in place. Row i of
 * the list control stands for entry i of the variable list, and m_Sel holds the selected index or
 * -1. DoModal builds the window once, then fills and lays it out at each opening. A command
 * handler changes the list or the manager first, then redraws rows, restores the selection and
 * updates the buttons. Changed tells the caller that an edit was made, and both ways of closing
 * store the window size.
 */
#include "host/dialogs/CExtManager_dlg.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>
#include <wx/listctrl.h>
#include <wx/wx.h>

#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "base/WndUnits.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "host/HostSettingsFiles.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/FileSelectorDlg.h"

using namespace platform::gui;
namespace fs = std::filesystem;

namespace
{
// The places are replaced by the layout.
const DlgControl kControls[] = {
    {CExtManager_dlg::IDC_LIST, DlgCtl::ListView, nullptr, 0, 0, 140, 180, DS_BORDER | DS_GRIDLINES | DS_SINGLESEL},
    {CExtManager_dlg::IDC_LOAD, DlgCtl::PushButton, "Load", 145, 5, 50, 14},
    {CExtManager_dlg::IDC_ENABLE, DlgCtl::PushButton, "Enable/Disable", 145, 24, 50, 14},
    {CExtManager_dlg::IDC_ENABLEALL, DlgCtl::PushButton, "Enable all", 145, 43, 50, 14},
    {CExtManager_dlg::IDC_REMOVE, DlgCtl::PushButton, "Remove", 145, 62, 50, 14},
    {CExtManager_dlg::IDC_UP, DlgCtl::PushButton, "Up", 145, 81, 24, 14},
    {CExtManager_dlg::IDC_DOWN, DlgCtl::PushButton, "Dn", 171, 81, 24, 14},
    {CExtManager_dlg::IDC_SCAN, DlgCtl::PushButton, "Scan folder", 145, 100, 50, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 145, 166, 50, 14},
};
const DlgTemplate kTemplate{"Extension Manager", 200, 185, DF_RESIZABLE, kControls, std::size(kControls)};

// On failure value is left untouched, which covers a null entry, a missing item and an item of
// another type. Callers that ignore the result preset false, so an unreadable flag counts as
// disabled.
bool GetFlag(CVarList* pEntry, const char* name, bool& value)
{
    uint8_t v = 0;
    if (!pEntry || pEntry->GetItemTypeA(name) != VarID_bool || !pEntry->GetItemValueA(name, VarID_bool, &v))
        return false;
    value = v != 0;
    return true;
}

void SetFlag(CVarList* pEntry, const char* name, bool value)
{
    const uint8_t v = value ? 1 : 0;
    pEntry->SetItemValueA(name, VarID_bool, &v);
}

// The pointer leads to the list's own data, so a flag set through it changes the stored list. The
// caller must not free it.
CVarList* EntryAt(CVarList* pList, int i)
{
    void* pData = nullptr;
    if (!pList || !pList->GetItemDataI(i, VarID_varlist, &pData))
        return nullptr;
    return static_cast<CVarList*>(pData);
}

// Quiet look-up for code that can treat a missing list as empty. It asks the manager again on each
// call, so no list pointer is kept between events.
CVarList* DllInfoList()
{
    CExtManager* pManager = GetExtManager();
    CVarList* pList = nullptr;
    if (!pManager || !pManager->GetDllInfoList(&pList))
        return nullptr;
    return pList;
}

// The plug-in list a command works on; null (reported under the caller) when
// there is none.
CVarList* DllInfoListFor(const char* caller, const char* reason = "cannot get DLL list")
{
    CVarList* pList = DllInfoList();
    if (!pList)
        ReportFailure(caller, reason);
    return pList;
}

std::string Slashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// The absolute path of a stored plug-in file name.
std::string FullPluginPath(const std::string& fileName, const std::string& extDir)
{
    // Separators are unified before the absolute test and the join. With extDir "/opt/ext", the
    // name "sub\a.qel" becomes "/opt/ext/sub/a.qel", while an absolute name ignores extDir.
    const std::string name = Slashes(fileName);
    return ResolvePathDots(IsAbsolutePath(name) ? name : extDir + "/" + name);
}

// Cuts at the first dot, not the last: "/ext/Foo.x64.qel" gives "Foo", but "Foo_x64.qel" gives
// "Foo_x64". Without a dot, find returns npos and substr keeps the whole name. The result is the
// key for look-ups in the list and the manager.
std::string PluginNameOf(const std::string& path)
{
    const std::string file = GetFileName(Slashes(path));
    return file.substr(0, file.find('.'));
}

// Whether every entry of the list is enabled (true for an empty list).
bool AllEnabled(CVarList* pList)
{
    // The loop ends at the first entry that is disabled or whose flag cannot be read. A null list
    // gives true as well.
    bool all = true;
    for (int i = 0; pList && i < pList->nItems() && all; ++i)
    {
        bool enabled = false;
        all = GetFlag(EntryAt(pList, i), "EnableFlag", enabled) && enabled;
    }
    return all;
}
} // namespace

// Only reads sizes, straight into the public members through the pointers of the table; the window
// itself is made later, in DoModal.
CExtManager_dlg::CExtManager_dlg(wxWindow* parent) : m_pParent(parent)
{
    const int dpi = M4TRfns::GetWndDPIOrDefault("CExtManager_dlg::CExtManager_dlg");
    const struct
    {
        const char* key;
        int* value;
    } items[] = {
        {"ExtManager.WndSize.cx", &WndCx}, {"ExtManager.WndSize.cy", &WndCy}, {"ExtManager.WndMin.cx", &MinCx},
        {"ExtManager.WndMin.cy", &MinCy},  {"ExtManager.Margin", &Margin},    {"ExtManager.Padding", &Padding},
        {"ExtManager.Buttons.cx", &ButtonCx}, {"ExtManager.Buttons.cy", &ButtonCy},
    };
    // Unset sizes keep their defaults.
    for (const auto& item : items)
        GetWndSetting(WNDCLASS_DIALOGS, dpi, item.key, VarID_int, item.value, true, true);
}

wxListCtrl* CExtManager_dlg::List() const
{
    return GetDlgItemAs<wxListCtrl>(this, IDC_LIST);
}

std::string CExtManager_dlg::ExtDir() const
{
    CExtManager* pManager = GetExtManager();
    return pManager ? Slashes(pManager->GetExtDir()) : std::string();
}

int CExtManager_dlg::DoModal()
{
    // A second call reuses the window. Binding again would stack the handlers, and OnSize, which
    // skips its event, would then run more than once per resize.
    if (!GetHandle())
    {
        if (!BuildDialog(this, m_pParent, kTemplate))
            return platform::IDOK;
        Bind(wxEVT_LIST_ITEM_SELECTED, &CExtManager_dlg::OnItemSelected, this, IDC_LIST);
        Bind(wxEVT_LIST_ITEM_DESELECTED, &CExtManager_dlg::OnItemDeselected, this, IDC_LIST);
        Bind(wxEVT_LIST_ITEM_ACTIVATED, &CExtManager_dlg::OnItemActivated, this, IDC_LIST);
        const std::pair<int, void (CExtManager_dlg::*)(wxCommandEvent&)> buttons[] = {
            {IDC_ENABLE, &CExtManager_dlg::OnEnable}, {IDC_ENABLEALL, &CExtManager_dlg::OnEnableAll},
            {IDC_REMOVE, &CExtManager_dlg::OnRemove}, {IDC_UP, &CExtManager_dlg::OnUp},
            {IDC_DOWN, &CExtManager_dlg::OnDown},     {IDC_LOAD, &CExtManager_dlg::OnLoad},
            {IDC_SCAN, &CExtManager_dlg::OnScan},     {wxID_OK, &CExtManager_dlg::OnOK},
        };
        for (const auto& [id, handler] : buttons)
            Bind(wxEVT_BUTTON, handler, this, id);
        Bind(wxEVT_CLOSE_WINDOW, &CExtManager_dlg::OnClose, this);
        Bind(wxEVT_SIZE, &CExtManager_dlg::OnSize, this);
    }
    // Runs at each opening, so the rows follow changes made to the list since the last one.
    OnInitDialog();
    RunModal(*this);
    return platform::IDOK;
}

void CExtManager_dlg::OnInitDialog()
{
    wxListCtrl* pList = List();
    // Drops the columns as well as the rows; otherwise a reopened dialog would gain a second set
    // of six columns.
    pList->ClearAll();
    // Dialog units follow the dialog's font, so the columns scale with it.
    const auto du = [this](int units) { return ConvertDialogToPixels(wxSize(units, 0)).x; };
    pList->InsertColumn(0, "Plugin", wxLIST_FORMAT_LEFT, du(90));
    pList->InsertColumn(1, "Version", wxLIST_FORMAT_CENTRE, du(40));
    pList->InsertColumn(2, "API", wxLIST_FORMAT_CENTRE, du(40));
    pList->InsertColumn(3, "Size (B)", wxLIST_FORMAT_CENTRE, du(40));
    pList->InsertColumn(4, "Date", wxLIST_FORMAT_CENTRE, du(50));
    pList->InsertColumn(5, "Path", wxLIST_FORMAT_LEFT, du(150));
    // At the first opening m_LaidOut is still false here, so size events raised by this call do no
    // layout; the explicit call at the end does it once.
    SetSize(WndCx, WndCy);
    SetSizeHints(MinCx, MinCy);
    m_Sel = -1;
    RefreshList();
    // Fits the column to its longest text, so it has to come after the rows are filled.
    pList->SetColumnWidth(0, wxLIST_AUTOSIZE);
    m_LaidOut = true;
    LayoutControls();
}

// Puts the buttons in a column at the right and gives the list the rest. With a client width of
// 300 and the default sizes, the buttons start at 300 - 75 - 10 = 215 and the list is 300 - 8 - 10
// - 75 = 207 wide, which leaves the padding of 8 between them.
void CExtManager_dlg::LayoutControls()
{
    if (!m_LaidOut)
        return;
    const wxSize client = GetClientSize();
    const int W = client.x;
    const int H = client.y;
    // The stored sizes suit a narrow dialog font; where this display's
    // buttons need more room for their labels, the column grows to fit.
    int bcx = ButtonCx;
    int bcy = ButtonCy;
    // The largest best size wins for the whole column, so these buttons share one width and
    // height.
    for (int id : std::initializer_list<int>{IDC_LOAD, IDC_ENABLE, IDC_ENABLEALL, IDC_REMOVE, IDC_SCAN, platform::IDOK})
    {
        const wxSize best = GetDlgItem(this, id)->GetBestSize();
        bcx = std::max(bcx, best.x);
        bcy = std::max(bcy, best.y);
    }
    // Up and Dn share one row, so the column must hold both and the gap. If the wider one needs
    // 40, the column grows to 2 * 40 + 8 = 88, and each half is then (88 - 8) / 2 = 40.
    for (int id : {IDC_UP, IDC_DOWN})
        bcx = std::max(bcx, 2 * GetDlgItem(this, id)->GetBestSize().x + Padding);
    const int x = W - bcx - Margin;
    MoveWindow(List(), 0, 0, W - Padding - Margin - bcx, H);
    int y = Padding;
    for (int id : {IDC_LOAD, IDC_ENABLE, IDC_ENABLEALL, IDC_REMOVE})
    {
        MoveWindow(GetDlgItem(this, id), x, y, bcx, bcy);
        y += bcy + Padding;
    }
    const int half = (bcx - Padding) / 2;
    MoveWindow(GetDlgItem(this, IDC_UP), x, y, half, bcy);
    MoveWindow(GetDlgItem(this, IDC_DOWN), x + half + Padding, y, half, bcy);
    y += bcy + Padding;
    MoveWindow(GetDlgItem(this, IDC_SCAN), x, y, bcx, bcy);
    // OK is placed from the bottom edge, not from y, so it stays in the corner when the window
    // grows.
    MoveWindow(GetDlgItem(this, platform::IDOK), x, H - bcy - Margin, bcx, bcy);
}

void CExtManager_dlg::PrepareListItem(int row)
{
    CVarList* pList = DllInfoListFor("CExtManager_dlg::PrepareListItem", "call to GetDllInfoList failed");
    if (!pList)
        return;
    PrepareListItemEx(row, pList, ExtDir());
}

// Draws entry row of pList into the same row of the control. An existing row is overwritten and a
// row past the end is inserted, so new rows must be added in ascending order, as RefreshList does.
void CExtManager_dlg::PrepareListItemEx(int row, CVarList* pList, const std::string& extDir)
{
    wxListCtrl* pCtrl = List();
    if (row >= pCtrl->GetItemCount())
        pCtrl->InsertItem(row, wxString());
    std::string name;
    if (!pList->GetItemNameI(row, name))
        ReportError("CExtManager_dlg::PrepareListItemEx error:\r\n - cannot get item name");
    // A missing entry is reported but the row is still drawn, as disabled and without a path,
    // which keeps row numbers and list indexes in step.
    CVarList* pEntry = EntryAt(pList, row);
    if (!pEntry)
        ReportError("CExtManager_dlg::PrepareListItemEx error:\r\n - cannot get item data");
    bool enabled = false;
    GetFlag(pEntry, "EnableFlag", enabled);
    std::string cells[6];
    cells[0] = enabled ? name : "- " + name + " (disabled)";
    // Version, API, size and date come from the manager's DLL object, which is asked for only when
    // the entry is enabled. A disabled plug-in shows these four cells blank.
    if (enabled)
    {
        CExtDLL* pDll = nullptr;
        CExtManager* pManager = GetExtManager();
        if (pManager && pManager->GetDllHandle(name.c_str(), &pDll) && pDll)
        {
            cells[1] = pDll->GetFileVersion();
            cells[2] = pDll->GetApiVersion();
            cells[3] = std::to_string(pDll->GetFileSize());
            // A write time of 0 counts as unknown and leaves the date cell blank.
            if (const std::time_t t = static_cast<std::time_t>(pDll->GetLastWriteTime()); t != 0)
            {
                char buf[64] = {};
                std::tm tm{};
                if (localtime_r(&t, &tm) && std::strftime(buf, sizeof buf, "%Y-%b-%d", &tm) > 0)
                    cells[4] = buf;
            }
        }
        else
            ReportError("CExtManager_dlg::PrepareListItemEx error:\r\n - call to GetDllHandle failed");
    }
    std::string fileName;
    if (pEntry && pEntry->GetItemTypeA("FileName") == VarID_string)
        pEntry->GetItemValueA("FileName", VarID_string, &fileName);
    fileName = Slashes(fileName);
    // A relative name is shown below the extension folder, an absolute one as it is. The empty
    // test keeps an entry without a file name from showing the bare folder.
    cells[5] = IsAbsolutePath(fileName) || fileName.empty() ? fileName : extDir + "/" + fileName;
    // Blank cells are written too, so that the details of a plug-in disappear from its row when it
    // is disabled.
    for (int col = 0; col < 6; ++col)
        pCtrl->SetItem(row, col, wxString::FromUTF8(cells[col]));
}

// Brings the control in line with the list: rows are redrawn or added, then surplus rows go.
// Without a list the count is 0 and the control ends up empty.
void CExtManager_dlg::RefreshList()
{
    CVarList* pList = DllInfoList();
    const int count = pList ? pList->nItems() : 0;
    const std::string extDir = ExtDir();
    for (int i = 0; i < count; ++i)
        PrepareListItemEx(i, pList, extDir);
    // Deleting from the end leaves the numbers of the remaining rows unchanged.
    while (List()->GetItemCount() > count)
        List()->DeleteItem(List()->GetItemCount() - 1);
    if (m_Sel >= count)
        m_Sel = -1;
    UpdateButtons();
}

// Selects one row and scrolls to it; a row out of range clears the selection. It does not touch
// the buttons, so callers run UpdateButtons afterwards.
void CExtManager_dlg::SelectRow(int row)
{
    wxListCtrl* pCtrl = List();
    m_Sel = (row < 0 || row >= pCtrl->GetItemCount()) ? -1 : row;
    // Changing item states can raise selection events while the loop runs. Moving from row 0 to
    // row 1 first deselects row 0, and without this guard OnItemDeselected would find nothing
    // selected and reset m_Sel to -1 in mid-loop.
    m_Selecting = true;
    for (int i = 0; i < pCtrl->GetItemCount(); ++i)
        pCtrl->SetItemState(i, i == m_Sel ? (wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED) : 0,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_Selecting = false;
    if (m_Sel >= 0)
        pCtrl->EnsureVisible(m_Sel);
}

// Derives button states and labels from m_Sel and the list, so it has to run after either changes.
// With three entries and row 2 selected, Up is enabled and Dn is not, since 2 < 3 - 1 is false.
void CExtManager_dlg::UpdateButtons()
{
    CVarList* pList = DllInfoList();
    CVarList* pEntry = m_Sel >= 0 ? EntryAt(pList, m_Sel) : nullptr;
    const bool rowOK = pEntry != nullptr;
    EnableDlgItem(this, IDC_ENABLE, rowOK);
    EnableDlgItem(this, IDC_REMOVE, rowOK);
    EnableDlgItem(this, IDC_UP, rowOK && m_Sel > 0);
    EnableDlgItem(this, IDC_DOWN, rowOK && pList && m_Sel < pList->nItems() - 1);
    if (rowOK)
    {
        bool enabled = false;
        GetFlag(pEntry, "EnableFlag", enabled);
        SetDlgItemText(this, IDC_ENABLE, enabled ? "Disable" : "Enable");
    }
    // The label names what OnEnableAll will do, as both use the same test. An empty list therefore
    // reads "Disable all".
    SetDlgItemText(this, IDC_ENABLEALL, AllEnabled(pList) ? "Disable all" : "Enable all");
}

void CExtManager_dlg::OnItemSelected(wxListEvent& event)
{
    if (m_Selecting)
        return;
    if (event.GetIndex() != m_Sel)
    {
        m_Sel = static_cast<int>(event.GetIndex());
        UpdateButtons();
    }
}

void CExtManager_dlg::OnItemDeselected(wxListEvent&)
{
    if (m_Selecting)
        return;
    // A deselect event can be just one half of a move to another row, so m_Sel is cleared only
    // when no row is left selected.
    if (List()->GetSelectedItemCount() == 0)
    {
        m_Sel = -1;
        UpdateButtons();
    }
}

void CExtManager_dlg::OnItemActivated(wxListEvent& event)
{
    // OnEnable works on m_Sel, not on the event, so the activated row must be stored first; an
    // empty event is enough for the call.
    m_Sel = static_cast<int>(event.GetIndex());
    wxCommandEvent unused;
    OnEnable(unused);
}

void CExtManager_dlg::OnEnable(wxCommandEvent&)
{
    if (m_Sel < 0)
        return;
    CVarList* pList = DllInfoListFor("CExtManager_dlg::OnBnClickedExtenableButton");
    if (!pList)
        return;
    CVarList* pEntry = EntryAt(pList, m_Sel);
    if (!pEntry)
    {
        ReportError("CExtManager_dlg::OnBnClickedExtenableButton error:\r\n - cannot get DLL info");
        return;
    }
    bool enabled = false;
    // Without a readable flag there is no state to invert, so the entry is left as it is.
    if (!GetFlag(pEntry, "EnableFlag", enabled))
    {
        ReportError("CExtManager_dlg::OnBnClickedExtenableButton error:\r\n - cannot get DLL enable flag");
        return;
    }
    SetFlag(pEntry, "EnableFlag", !enabled);
    Changed = true;
    if (enabled)
    {
        std::string name;
        if (!pList->GetItemNameI(m_Sel, name))
        {
            ReportError("CExtManager_dlg::OnBnClickedExtremoveButton error:\r\n - cannot get DLL name");
            UpdateButtons();
            return;
        }
    }
    PrepareListItem(m_Sel);
    SelectRow(m_Sel);
    UpdateButtons();
}

void CExtManager_dlg::OnEnableAll(wxCommandEvent&)
{
    CVarList* pList = DllInfoListFor("CExtManager_dlg::OnBnClickedExtenableallButton");
    if (!pList)
        return;
    // Decided once, before the loop changes any flag. A mixed list such as on, off, on becomes all
    // on; only a list that is fully enabled is switched off.
    const bool all = AllEnabled(pList);
    for (int i = pList->nItems() - 1; i >= 0; --i)
        if (CVarList* pEntry = EntryAt(pList, i))
            SetFlag(pEntry, "EnableFlag", !all);
    Changed = true;
    RefreshList();
}

// Moves the selected entry by one place, step being -1 or 1. A move past either end, or without a
// selection, does nothing.
void CExtManager_dlg::MoveSelected(int step)
{
    CVarList* pList = DllInfoList();
    const int target = m_Sel + step;
    if (!pList || m_Sel < 0 || target < 0 || target >= pList->nItems())
        return;
    CVar* pEntry = nullptr;
    // Detaching takes the entry out without destroying it. The target index needs no correction:
    // in A B C, moving B down leaves A C, and inserting at 2 gives A C B.
    if (!pList->GetItemI(m_Sel, &pEntry) || !pEntry || !pList->DetachItemI(m_Sel))
        return;
    if (!pList->AddAt(target, pEntry))
    {
        // The entry belongs to no list at this point, so it must be freed here.
        delete pEntry;
        ReportError("CExtManager_dlg::MoveSelected error:\r\n - cannot re-insert DLL entry");
        RefreshList();
        return;
    }
    Changed = true;
    const std::string extDir = ExtDir();
    // A move by one place swaps two neighbours, so redrawing these two rows is enough.
    PrepareListItemEx(m_Sel, pList, extDir);
    PrepareListItemEx(target, pList, extDir);
    SelectRow(target);
    UpdateButtons();
}

void CExtManager_dlg::OnUp(wxCommandEvent&)
{
    MoveSelected(-1);
}

void CExtManager_dlg::OnDown(wxCommandEvent&)
{
    MoveSelected(1);
}

void CExtManager_dlg::OnRemove(wxCommandEvent&)
{
    if (m_Sel < 0)
        return;
    CVarList* pList = DllInfoListFor("CExtManager_dlg::OnBnClickedExtremoveButton");
    if (!pList)
        return;
    std::string name;
    if (!pList->GetItemNameI(m_Sel, name))
    {
        ReportError("CExtManager_dlg::OnBnClickedExtremoveButton error:\r\n - cannot get DLL name");
        return;
    }
    if (ShowQuery("Are you sure you want to remove the plugin '" + name + "'?",
                  platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) != platform::IDYES)
        return;
    // Deleting the row may raise a deselect event that resets m_Sel, so the index is kept in a
    // local.
    const int row = m_Sel;
    GetExtManager()->RemoveDll(name.c_str());
    List()->DeleteItem(row);
    Changed = true;
    // The next plug-in has moved up into this row and becomes selected. After removal of the last
    // row the index is out of range, and the selection is cleared.
    SelectRow(row);
    UpdateButtons();
}

// The name cut from the path decides the course. A known name is replaced after a question and
// keeps its place in the load order; a new one is added and loaded at once.
void CExtManager_dlg::InstallFile(const std::string& chosen)
{
    CExtManager* pManager = GetExtManager();
    if (!pManager)
        return;
    const std::string extDir = ExtDir();
    const std::string path = FullPluginPath(chosen, extDir);
    const std::string name = PluginNameOf(path);
    CVarList* pList = DllInfoList();
    int replaced = -1;
    if (const int index = pList ? pList->FindItemA(name.c_str()) : -1; index >= 0)
    {
        std::string oldName;
        CVarList* pEntry = EntryAt(pList, index);
        if (pEntry && pEntry->GetItemTypeA("FileName") == VarID_string)
            pEntry->GetItemValueA("FileName", VarID_string, &oldName);
        // Both paths are made absolute before they are compared, so a stored relative name can
        // match the chosen file and get the shorter re-load question.
        const std::string oldPath = FullPluginPath(oldName, extDir);
        const std::string question =
            EqualNoCase(oldPath, path)
                ? "Please confirm re-loading of plugin '" + name + "'."
                : "Please confirm un-loading of plugin at:\r\n\r\n" + oldPath +
                      "\r\n\r\nAnd loading of the plugin at:\r\n\r\n" + path;
        if (ShowQuery(question, platform::MB_YESNO | platform::MB_ICONWARNING, platform::IDYES) != platform::IDYES)
            return;
        // The place is noted before RemoveDll takes the entry out, as it is needed to put the new
        // entry there.
        replaced = index;
        pManager->RemoveDll(name.c_str());
        Changed = true;
    }
    if (!pManager->AddDll(path.c_str()))
    {
        ShowNotification("Plugin installation failed.", platform::MB_ICONERROR);
        return;
    }
    pList = DllInfoList();
    if (replaced >= 0 && pList)
    {
        // The new entry keeps the old one's place; it loads at the next start.
        const int last = pList->nItems() - 1;
        CVar* pEntry = nullptr;
        // Replacing B in A B C leaves A C, adding gives A C B, and moving index 2 to 1 restores A
        // B C. If B was last, the new entry is in place already. A detached entry that cannot be
        // inserted is freed.
        if (last != replaced && pList->GetItemI(last, &pEntry) && pEntry && pList->DetachItemI(last) &&
            !pList->AddAt(replaced, pEntry))
            delete pEntry;
        RefreshList();
        SelectRow(replaced);
        UpdateButtons();
        return;
    }
    if (!pManager->LoadDLL(name.c_str()))
    {
        ShowNotification("Plugin installation failed.", platform::MB_ICONERROR);
        // Takes back the entry that AddDll has just made, so a plug-in that fails to load does not
        // stay in the list.
        pManager->RemoveDll(name.c_str());
        SaveExtensionsIni(false);
    }
    RefreshList();
}

void CExtManager_dlg::OnLoad(wxCommandEvent&)
{
    CFileSelector selector;
    selector.DefaultDir = ExtDir();
    selector.FilterStr = "Extension files (*.qel, *.dll)|*.qel;*.dll|";
    selector.IsOpenDlg = true;
    // Cancelling the file dialog or leaving the name empty ends the command without a change.
    if (!FileSelector_DoDialog(selector, "Please select extension") || selector.FileName.empty())
        return;
    InstallFile(selector.FileName);
}

// Collects the matching files first and asks about them afterwards, so no question interrupts the
// walk through the folders.
void CExtManager_dlg::ScanFolder(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    // The error code overloads report problems in ec instead of throwing. An error ends the walk,
    // and the files found up to then are still offered.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
    {
        const std::string file = it->path().filename().string();
        const std::string suffix = "x64.qel";
        // The name must end in exactly "x64.qel", in this case: "Foo_x64.qel" matches,
        // "Foo_x64.QEL" does not. The length test comes first because the unsigned subtraction
        // would wrap for a shorter name.
        if (it->is_regular_file(ec) && file.size() >= suffix.size() &&
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting by path makes the order of the questions, and so of
    // the new entries, repeatable.
    std::sort(found.begin(), found.end());
    if (found.empty())
    {
        ShowNotification("No new extensions found", platform::MB_ICONINFORMATION);
        return;
    }
    CExtManager* pManager = GetExtManager();
    for (const std::string& path : found)
    {
        const std::string name = PluginNameOf(path);
        if (!pManager || pManager->DllExists(name.c_str()))
            continue;
        // No passes on to the next file, while Cancel ends the scan and keeps what was installed
        // before it.
        const int answer = ShowQuery("Found new plugin '" + name + "'. Install?",
                                     platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION, platform::IDCANCEL);
        if (answer == platform::IDCANCEL)
            return;
        // The plug-in is only added, not loaded as in InstallFile, hence the Changed flag.
        if (answer == platform::IDYES && pManager->AddDll(path.c_str()))
        {
            RefreshList();
            Changed = true;
        }
    }
}

void CExtManager_dlg::OnScan(wxCommandEvent&)
{
    std::string start;
    VarID typeId = VarID_none;
    if (!GetPathSetting("M4TR.ExtDir", start, typeId))
        return;
    std::string chosen;
    if (!BrowseForFolder(this, Slashes(start), chosen))
        return;
    ScanFolder(chosen);
}

// Stores the window size under the DPI of this window, whereas the constructor asks for the DPI
// without one. OnOK and OnClose both call it.
void CExtManager_dlg::Cleanup()
{
    const int dpi = M4TRfns::GetWndDPIOrDefault("CExtManager_dlg::Cleanup", ToWindowHandle(this));
    WndCx = GetSize().x;
    WndCy = GetSize().y;
    // A size not stored is only a preference lost.
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "ExtManager.WndSize.cx", VarID_int, &WndCx);
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "ExtManager.WndSize.cy", VarID_int, &WndCy);
}

void CExtManager_dlg::OnOK(wxCommandEvent&)
{
    Cleanup();
    EndModal(wxID_OK);
}

void CExtManager_dlg::OnClose(wxCloseEvent&)
{
    // Closing the window counts as OK: the edits were made directly in the list, so there is
    // nothing to take back.
    Cleanup();
    EndModal(wxID_OK);
}

void CExtManager_dlg::OnSize(wxSizeEvent& event)
{
    // Lets the default size handling run as well. Size events that arrive before the first opening
    // is complete are ignored by LayoutControls.
    event.Skip();
    LayoutControls();
}
