/*
 * Runs a resizable list window over a working copy of one of the application's lists. DoModal
 * builds the window when it has none, then copies the application's list afresh, lets the kind
 * fill its own controls, refills the rows and starts the layout before the modal loop. Removing
 * and moving change m_List, select a row and end in FillList, which has the kind work out the
 * button states again. Row 0 is the new-entry row, so OnRemove takes row r as entry r - 1.
 */
#include "ui/resources/CListManager_dlg.h"

#include <wx/listbox.h>
#include <wx/wx.h>

#include "app/AppShell.h"
#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/WndUnits.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "ui/resources/ResManagerRules.h"
#include "ui/resources/materials/MaterialDlgSupport.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/FileSelectorDlg.h"

using namespace platform::gui;
using Dlg = CListManager_dlg;

namespace
{
// The shared controls; the list's height and the first button's text come
// from the kind, and the layout replaces the places.
const DlgControl kShared[] = {
    {Dlg::IDC_LIST, DlgCtl::ListBox, nullptr, 0, 0, 140, 0, DS_BORDER | DS_VSCROLL},
    {Dlg::IDC_FIRST, DlgCtl::PushButton, nullptr, 145, 5, 50, 14},
    {Dlg::IDC_LOAD, DlgCtl::PushButton, "Load", 145, 24, 50, 14},
    {Dlg::IDC_EDIT, DlgCtl::PushButton, "Edit", 145, 43, 50, 14},
    {Dlg::IDC_REMOVE, DlgCtl::PushButton, "Remove", 145, 62, 50, 14},
    {Dlg::IDC_UP, DlgCtl::PushButton, "Up", 145, 81, 24, 14},
    {Dlg::IDC_DOWN, DlgCtl::PushButton, "Dn", 171, 81, 24, 14},
    {Dlg::IDC_SCAN, DlgCtl::PushButton, "Scan folder", 145, 100, 50, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 145, 147, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 145, 166, 50, 14},
};
} // namespace

// The kind is held by reference and must outlive the dialog. The shared table is copied into
// m_Controls because its first two entries are filled in per kind below.
CListManager_dlg::CListManager_dlg(wxWindow* parent, const Kind& kind, int defaultCx, int defaultCy)
    : CSizedDialog(defaultCx, defaultCy), MinCx(defaultCx), MinCy(defaultCy), m_Kind(kind),
      m_Controls(std::begin(kShared), std::end(kShared)), m_pParent(parent),
      m_Dpi(M4TRfns::GetWndDPIOrDefault(kind.OpenCaller))
{
    // Entry 0 must stay the list and entry 1 the create/copy button; reordering kShared would give
    // the height and the caption to other controls.
    m_Controls[0].cy = kind.ListCy;
    m_Controls[1].caption = kind.FirstCaption;
    m_Controls.insert(m_Controls.end(), kind.Extra, kind.Extra + kind.ExtraCount);
    ReadSettings(
        {{"WndSize.cx", &Width}, {"WndSize.cy", &Height}, {"WndMin.cx", &MinCx}, {"WndMin.cy", &MinCy}});
}

void CListManager_dlg::ReadSettings(std::initializer_list<Setting> settings)
{
    const std::string prefix = std::string(m_Kind.SettingsPrefix) + ".";
    for (const Setting& item : settings)
        GetWndSetting(WNDCLASS_DIALOGS, m_Dpi, (prefix + item.Key).c_str(), VarID_int, item.Value, true, true);
}

wxListBox* CListManager_dlg::List() const
{
    return GetDlgItemAs<wxListBox>(this, IDC_LIST);
}

int CListManager_dlg::DoModal()
{
    // Building and binding happen once. A later call reuses the window but still runs the steps
    // after this block, so it starts from a fresh copy of the list.
    if (!GetHandle())
    {
        const DlgTemplate tmpl{m_Kind.Title, 200, 185, DF_RESIZABLE, m_Controls.data(), m_Controls.size()};
        if (!BuildDialog(this, m_pParent, tmpl))
            return platform::IDCANCEL;
        Bind(wxEVT_LISTBOX, &Dlg::OnSelect, this, DlgId(IDC_LIST));
        Bind(wxEVT_LISTBOX_DCLICK, &Dlg::OnDoubleClick, this, DlgId(IDC_LIST));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnFirst(); }, DlgId(IDC_FIRST));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoad(); }, DlgId(IDC_LOAD));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, DlgId(IDC_EDIT));
        Bind(wxEVT_BUTTON, &Dlg::OnRemove, this, DlgId(IDC_REMOVE));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Move(-1); }, DlgId(IDC_UP));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Move(1); }, DlgId(IDC_DOWN));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnScan(); }, DlgId(IDC_SCAN));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
        BindSizing();
        // Bound last: wx tries the newest binding first, so a handler the kind adds for a shared
        // id is asked before the one above.
        BindKind();
    }
    CVarList* pApp = nullptr;
    // Emptied first, so that a list that cannot be had shows no entries instead of those of an
    // earlier run.
    m_List.DeleteAll();
    if (AppList(&pApp) && pApp)
        m_List.CopyList(pApp);
    // Must come before FillList, which ends in the kind's UpdateButtons and may depend on what is
    // filled in here.
    InitKind();
    SetSizeHints(MinCx, MinCy);
    SetSize(Width, Height);
    FillList();
    StartLayout();
    return RunModal(*this);
}

int CListManager_dlg::SelectedRow() const
{
    return materials::SelectedListRow(List());
}

void CListManager_dlg::SelectRow(int row)
{
    materials::SelectListRow(List(), row);
}

void CListManager_dlg::FillList()
{
    std::vector<std::string> names;
    for (int i = 0; i < m_List.nItems(); ++i)
        if (const std::string* pName = NameAt(i))
            names.push_back(*pName);
    // The last argument is the row to fall back on when the selected one is gone: row 0, or
    // wxNOT_FOUND for no selection.
    materials::RefillList(List(), m_Kind.NewRow, names, m_Kind.SelectNewRowWhenNone ? 0 : wxNOT_FOUND);
    UpdateButtons();
}

void CListManager_dlg::PlaceControl(int id, int x, int y, int cx, int cy)
{
    MoveWindow(GetDlgItem(this, id), x, y, cx, cy);
}

void CListManager_dlg::ShowButtons(const char* firstCaption, bool edit, bool remove, bool up, bool down)
{
    SetDlgItemText(this, IDC_FIRST, firstCaption);
    EnableDlgItem(this, IDC_EDIT, edit);
    EnableDlgItem(this, IDC_REMOVE, remove);
    EnableDlgItem(this, IDC_UP, up);
    EnableDlgItem(this, IDC_DOWN, down);
}

bool CListManager_dlg::RefuseWhileBusy(const char* message)
{
    if (!AppShell().IsProjectBusy())
        return false;
    ShowNotification(message, platform::MB_ICONWARNING);
    return true;
}

void CListManager_dlg::OnScan()
{
    std::string resources;
    VarID type = VarID_none;
    if (!GetPathSetting("M4TR.Resources", resources, type))
        return;
    std::string chosen;
    if (!BrowseForFolder(this, ScanStart(resources), chosen))
        return;
    ScanFolder(chosen);
}

void CListManager_dlg::OnSelect(wxCommandEvent&)
{
    UpdateButtons();
}

void CListManager_dlg::OnDoubleClick(wxCommandEvent&)
{
    // Row 0 acts as the create/copy button and a later row as Edit; a negative row does nothing.
    // The buttons' enabled states are not looked at, so the kind's handlers must check for
    // themselves.
    const int row = SelectedRow();
    if (row == 0)
        OnFirst();
    else if (row > 0)
        OnEdit();
}

void CListManager_dlg::OnRemove(wxCommandEvent&)
{
    const int row = SelectedRow();
    // Row 3 asks about entry 2. The new-entry row and no selection give no name and end here
    // without a question.
    const std::string* pName = row >= 1 ? NameAt(row - 1) : nullptr;
    if (!pName)
        return;
    if (ShowQuery(std::string(m_Kind.DeleteQuestion) + "'" + *pName + "'?",
                  platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) != platform::IDYES)
        return;
    m_List.DeleteItemI(row - 1);
    // Selected before the refill, because FillList keeps the selected row: removing row 3 leaves
    // row 2 selected, and removing row 1 leaves the new-entry row.
    if (m_Kind.SelectBeforeRemoved)
        SelectRow(row - 1);
    FillList();
}

void CListManager_dlg::Move(int step)
{
    // The result is the entry's new row, or negative when nothing moved. Selecting it before the
    // refill makes the selection travel with the entry.
    const int row = resman::MoveListedEntry(m_List, SelectedRow(), step);
    if (row < 0)
        return;
    SelectRow(row);
    FillList();
}

void CListManager_dlg::SizeRemembered()
{
    // For such a kind WorkingList() is empty once the window has closed, so the entries must be
    // taken over before that.
    if (m_Kind.ClearOnClose)
        m_List.DeleteAll();
    // Asks for the DPI of this window as it closes, not the value m_Dpi got at construction, so
    // the size is stored for the DPI it was last used at.
    const int dpi = M4TRfns::GetWndDPIOrDefault(m_Kind.CloseCaller, ToWindowHandle(this));
    // A size not stored is only a preference lost.
    const std::string prefix(m_Kind.SettingsPrefix);
    SetWndSetting(WNDCLASS_DIALOGS, dpi, (prefix + ".WndSize.cx").c_str(), VarID_int, &Width);
    SetWndSetting(WNDCLASS_DIALOGS, dpi, (prefix + ".WndSize.cy").c_str(), VarID_int, &Height);
}
