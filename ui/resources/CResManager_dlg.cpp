/*
 * Runs a modal window over a private copy of a list, so that nothing reaches the caller's list
 * before OK. SetList takes the copy, DoModal builds the window and shows it, and the button
 * handlers change the copy, then refill the list box and recompute the buttons. Row 0 of the list
 * box is the entry for creating a new item, so row n stands for item n - 1 of the copy, and the
 * handlers convert between the two. Files of removed entries are only noted down while the window
 * is open; OnOK copies the list back first and then deletes those files that no remaining entry
 * uses.
 */
#include "ui/resources/CResManager_dlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <wx/listbox.h>
#include <wx/wx.h>

#include "app/CMaskGen.h"
#include "app/CallByName.h"
#include "app/FileSearch.h"
#include "app/ScriptLibraries.h"
#include "app/WndSettings.h"
#include "app/dialogs/StdFont.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/WndUnits.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "ui/resources/materials/MaterialDlgSupport.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/FileSelectorDlg.h"

using namespace platform::gui;
using ResDlg = CResManager_dlg;

namespace
{
// The places are replaced by the layout.
const DlgControl kResControls[] = {
    {ResDlg::IDC_LIST, DlgCtl::ListBox, nullptr, 0, 0, 140, 180, DS_BORDER | DS_VSCROLL},
    {ResDlg::IDC_CREATE, DlgCtl::PushButton, "Create", 145, 5, 50, 14},
    {ResDlg::IDC_EDIT, DlgCtl::PushButton, "Edit", 145, 24, 50, 14},
    {ResDlg::IDC_REMOVE, DlgCtl::PushButton, "Remove", 145, 43, 50, 14},
    {ResDlg::IDC_UP, DlgCtl::PushButton, "Up", 145, 62, 24, 14},
    {ResDlg::IDC_DOWN, DlgCtl::PushButton, "Dn", 171, 62, 24, 14},
    {ResDlg::IDC_SCAN, DlgCtl::PushButton, "Scan folder", 145, 81, 50, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 145, 147, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 145, 166, 50, 14},
};
const DlgTemplate kResTemplate{"Resource Manager", 200,          185,
                               DF_RESIZABLE,       kResControls, std::size(kResControls)};

// Takes the rectangle in client coordinates, since resman::Arrange works from the client size.
void PlaceRes(wxWindow* dlg, int id, const resman::Rect& r)
{
    MoveWindow(GetDlgItem(dlg, id), r.x, r.y, r.cx, r.cy);
}
} // namespace

CResManager_dlg::CResManager_dlg(wxWindow* parent) : CSizedDialog(300, 300), m_pParent(parent) {}

// Must come before DoModal, and again before another run, because DoModal does not reset the
// working copy. The caller's list is kept as a plain pointer until OK, so it has to outlive the
// run. With a null list the copy starts empty and OK writes nothing back.
void CResManager_dlg::SetList(CVarList* pList, int kind)
{
    m_pCallerList = pList;
    m_List.DeleteAll();
    if (pList)
        m_List.CopyList(pList);
    m_Kind = kind;
    // Another kind leaves Caption and FolderLabel as they are.
    if (kind >= resman::KIND_SCRIPTS && kind <= resman::KIND_MASKS)
    {
        const resman::KindInfo& info = resman::KindOf(kind);
        Caption = info.Caption;
        FolderLabel = info.Folder;
    }
}

wxListBox* CResManager_dlg::List() const
{
    return GetDlgItemAs<wxListBox>(this, IDC_LIST);
}

// The window is built and its events are bound on the first call only; binding again on a later
// call would run each handler twice per click. OnInitDialog runs each time, so sizes, list and
// buttons are fresh for every run.
int CResManager_dlg::DoModal()
{
    if (!GetHandle())
    {
        if (!BuildDialog(this, m_pParent, kResTemplate))
            return platform::IDCANCEL;
        Bind(wxEVT_LISTBOX, &ResDlg::OnSelChange, this, DlgId(IDC_LIST));
        Bind(wxEVT_LISTBOX_DCLICK, &ResDlg::OnDblClk, this, DlgId(IDC_LIST));
        Bind(wxEVT_BUTTON, &ResDlg::OnBnClickedBsNewButton, this, DlgId(IDC_CREATE));
        Bind(wxEVT_BUTTON, &ResDlg::OnBnClickedBsEditButton, this, DlgId(IDC_EDIT));
        Bind(wxEVT_BUTTON, &ResDlg::OnBnClickedBsDelButton, this, DlgId(IDC_REMOVE));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Move(-1); }, DlgId(IDC_UP));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Move(1); }, DlgId(IDC_DOWN));
        Bind(wxEVT_BUTTON, &ResDlg::OnBnClickedBsScanButton, this, DlgId(IDC_SCAN));
        Bind(wxEVT_BUTTON, &ResDlg::OnOK, this, wxID_OK);
        BindSizing();
    }
    OnInitDialog();
    return RunModal(*this);
}

// The order matters: the settings fill the size and layout members first, then the size is
// applied, the list is filled, the buttons are set for it, and the layout starts with those
// values.
void CResManager_dlg::OnInitDialog()
{
    const int dpi = M4TRfns::GetWndDPIOrDefault("CResManager_dlg::OnInitDialog");
    // Each key is paired with the member it fills, so a new setting needs only a new row here.
    const struct
    {
        const char* key;
        int* value;
    } items[] = {
        {"ResourceManager.WndSize.cx", &Width},
        {"ResourceManager.WndSize.cy", &Height},
        {"ResourceManager.WndMin.cx", &MinCx},
        {"ResourceManager.WndMin.cy", &MinCy},
        {"ResourceManager.Margin", &Layout.Margin},
        {"ResourceManager.Padding", &Layout.Padding},
        {"ResourceManager.Buttons.cx", &Layout.ButtonCx},
        {"ResourceManager.Buttons.cy", &Layout.ButtonCy},
    };
    // A value that cannot be had keeps its default.
    for (const auto& item : items)
        GetWndSetting(WNDCLASS_DIALOGS, dpi, item.key, VarID_int, item.value, true, true);
    // A run ended with Cancel leaves its noted files behind; without this the OK of a later run
    // would delete them.
    m_PendingDeletes.clear();
    // Dragging the frame stops at the minimum size.
    SetSizeHints(MinCx, MinCy);
    SetSize(Width, Height);
    FillList();
    UpdateButtons();
    StartLayout();
    SetTitle(wxString::FromUTF8(Caption));
    if (wxFont font; GetStdWxFont("StdFont", font))
        List()->SetFont(font);
}

// The list box row, not the item index: 0 is the row for a new entry, 1 the first item of m_List.
// A negative result means that no row is selected.
int CResManager_dlg::Selection() const
{
    return materials::SelectedListRow(List());
}

void CResManager_dlg::Select(int row)
{
    materials::SelectListRow(List(), row);
}

// Rebuilds all rows from the working copy. Clearing the box drops the selection, so a caller that
// wants to keep it calls Select afterwards, and UpdateButtons after that.
void CResManager_dlg::FillList()
{
    wxListBox* list = List();
    if (!list)
        return;
    list->Clear();
    list->Append(wxString::FromUTF8(resman::KindOf(m_Kind).NewEntry));
    for (int i = 0; i < m_List.nItems(); ++i)
    {
        std::string name;
        m_List.GetItemNameI(i, name);
        list->Append(wxString::FromUTF8(name));
    }
}

// Only whether a preferred script editor exists counts here; its path is dropped. The result
// changes both the text of the Create button and what that button does, so UpdateButtons and
// OnBnClickedBsNewButton both have to ask here.
bool CResManager_dlg::LoadOnNew() const
{
    std::string editor;
    return m_Kind == resman::KIND_SCRIPTS && resman::PreferredScriptEditor(editor);
}

// Derives the button states from the selection, the item count and LoadOnNew. The handlers call it
// as their last step after changing the list or the selection, since the states depend on both.
void CResManager_dlg::UpdateButtons()
{
    const resman::Buttons b = resman::ButtonState(Selection(), m_List.nItems(), LoadOnNew());
    EnableDlgItem(this, IDC_UP, b.Up);
    EnableDlgItem(this, IDC_DOWN, b.Down);
    EnableDlgItem(this, IDC_REMOVE, b.Remove);
    EnableDlgItem(this, IDC_EDIT, b.Edit);
    SetDlgItemText(this, IDC_CREATE, b.CreateText);
}

void CResManager_dlg::LayoutControls()
{
    const wxSize client = GetClientSize();
    const resman::Places p = resman::Arrange(client.x, client.y, Layout);
    PlaceRes(this, IDC_LIST, p.List);
    PlaceRes(this, IDC_CREATE, p.Create);
    PlaceRes(this, IDC_EDIT, p.Edit);
    PlaceRes(this, IDC_REMOVE, p.Remove);
    PlaceRes(this, IDC_UP, p.Up);
    PlaceRes(this, IDC_DOWN, p.Down);
    PlaceRes(this, IDC_SCAN, p.Scan);
    PlaceRes(this, platform::IDOK, p.OK);
    PlaceRes(this, platform::IDCANCEL, p.Cancel);
}

// A path setting that is present but empty counts as missing, so that no folder is built from an
// empty root.
bool CResManager_dlg::ResDir(std::string& out)
{
    VarID type = VarID_none;
    return GetPathSetting("M4TR.Resources", out, type) && !out.empty();
}

// Scans straight into the working copy, so entries found here are also dropped by Cancel. Graphs
// and other kinds have no scan and stay as they are.
void CResManager_dlg::Rescan()
{
    // Failures are reported by the scans; the list keeps what it had.
    if (m_Kind == resman::KIND_SCRIPTS)
        (void)M4TRfns::ScanScriptFolder(m_List); // a failed rescan keeps the list as it was and is reported
    else if (m_Kind == resman::KIND_MASKS)
        (void)M4TRfns::ScanResourceFolder(m_List, "Masks", "mask.xml"); // a failed rescan is reported
}

void CResManager_dlg::OnSelChange(wxCommandEvent&)
{
    UpdateButtons();
}

// A double click does what the buttons do: row 0 creates, a later row edits, and no selection does
// nothing. The handlers ignore their event, so an empty one is enough.
void CResManager_dlg::OnDblClk(wxCommandEvent&)
{
    wxCommandEvent unused;
    const int sel = Selection();
    if (sel == 0)
        OnBnClickedBsNewButton(unused);
    else if (sel > 0)
        OnBnClickedBsEditButton(unused);
}

// Changes only the working copy, through Rescan; the callers refill the list box afterwards. For a
// new entry the path is empty, and graphs and masks do not use it.
void CResManager_dlg::EditEntry(const std::string& path, bool existing)
{
    switch (m_Kind)
    {
    case resman::KIND_SCRIPTS:
        if (M4TRfns::EditScript(path, existing, true))
            Rescan();
        break;
    case resman::KIND_GRAPHS:
        (void)EditGraph(existing ? path.c_str() : nullptr); // the graph calls report their own failure
        break;
    case resman::KIND_MASKS:
    {
        CMaskGen mask;
        // A mask that cannot be loaded must not reach the editor, which would otherwise open with
        // contents that are not those of the file.
        if (existing && !mask.LoadFile(path.c_str()))
        {
            ReportError("CResManager_dlg::OnBnClickedBsEditButton error:\r\n - cannot load mask file");
            break;
        }
        if (mask.EditUI())
            Rescan();
        break;
    }
    default:
        break;
    }
}

void CResManager_dlg::OnBnClickedBsNewButton(wxCommandEvent&)
{
    const resman::KindInfo& info = resman::KindOf(m_Kind);
    // The same button either loads an existing file or opens the editor on a new entry, depending
    // on the selected row and on LoadOnNew. Loading ends in LoadFile, which does its own refresh,
    // hence the early return.
    if (resman::CreateLoads(Selection(), LoadOnNew()))
    {
        std::string resDir;
        if (!ResDir(resDir))
            return;
        std::string chosen;
        if (!materials::ChooseFile(this, true,
                                   materials::BrowseStart{resman::KindFolder(resDir, FolderLabel), ""},
                                   info.Filter, info.DefaultExt, chosen))
            return;
        LoadFile(chosen);
        return;
    }
    EditEntry("", false);
    FillList();
    UpdateButtons();
}

void CResManager_dlg::LoadFile(const std::string& path)
{
    // The entry's name is derived from the path, and a path that gives no name is ignored.
    const std::string name = resman::EntryName(path);
    // An entry of the same name takes the new path.
    if (name.empty() || !m_List.SetItemValueA(name.c_str(), VarID_string, &path))
        return;
    FillList();
    UpdateButtons();
}

void CResManager_dlg::OnBnClickedBsEditButton(wxCommandEvent&)
{
    const int sel = Selection();
    std::string value;
    // Row 0 and no selection have no item behind them; row 1 reads item 0.
    if (sel < 1 || !m_List.GetItemValueI(sel - 1, VarID_string, &value))
        return;
    std::string resDir;
    const bool haveResDir = ResDir(resDir);
    const std::string path = resman::ResolveValue(value, resDir, haveResDir, FolderLabel);
    std::string editor;
    // Once the preferred editor has started there is nothing to refresh, so the handler returns.
    // If there is none, or it does not start, the built-in editor is used instead.
    if (m_Kind == resman::KIND_SCRIPTS && resman::PreferredScriptEditor(editor) &&
        resman::StartScriptEditor(editor, path, "CResManager_dlg::OnBnClickedBsEditButton"))
        return;
    EditEntry(path, true);
    FillList();
    // Refilling dropped the selection; the same row is selected again, before the buttons are
    // computed from it.
    Select(sel);
    UpdateButtons();
}

void CResManager_dlg::OnBnClickedBsDelButton(wxCommandEvent&)
{
    const int sel = Selection();
    std::string name, value;
    if (sel < 1 || !m_List.GetItemNameI(sel - 1, name))
        return;
    // An entry without a readable string value can still be removed; the empty value then keeps it
    // from being treated as a file to delete.
    if (!m_List.GetItemValueI(sel - 1, VarID_string, &value))
        value.clear();
    std::string resDir;
    // Without the resources folder it cannot be decided whether the file lies inside the kind's
    // folder, so nothing is removed at all.
    if (!ResDir(resDir))
    {
        ReportError("CResManager_dlg::OnBnClickedBsDelButton error:\r\n - cannot get ResDir");
        return;
    }
    // Only a file of the kind's own folder is deleted; a stored value
    // relative to that folder counts as inside it.
    const std::string path = resman::ResolveValue(value, resDir, true, FolderLabel);
    // Decides both the wording of the question and the fate of the file: inside the kind's folder
    // the user is asked to delete, elsewhere to remove, and then only the entry goes.
    const bool deleting = !value.empty() && resman::LiesInside(path, resman::KindFolder(resDir, FolderLabel));
    const std::string question =
        std::string(deleting ? "Are you sure you want to delete '" : "Are you sure you want to remove '") +
        name + "'?";
    if (ShowQuery(question, platform::MB_ICONQUESTION | platform::MB_OKCANCEL, platform::IDOK) !=
        platform::IDOK)
        return;
    if (!m_List.DeleteItemI(sel - 1))
        return;
    // The file goes only when the change is kept with OK.
    if (deleting)
        m_PendingDeletes.push_back(path);
    // The box still shows the removed item at row sel, one above its old index, so dropping that
    // single row keeps both in step without a refill.
    if (wxListBox* list = List())
        list->Delete(static_cast<unsigned>(sel));
    // The row above becomes selected; after removing row 1 that is row 0, the entry for a new
    // item.
    Select(sel - 1);
    UpdateButtons();
}

void CResManager_dlg::Move(int step)
{
    // A negative row means that nothing moved, so box and selection stay untouched. Otherwise it
    // is the entry's new row, selected again so that repeated clicks carry the same entry on.
    const int row = resman::MoveListedEntry(m_List, Selection(), step);
    if (row < 0)
        return;
    FillList();
    Select(row);
    UpdateButtons();
}

void CResManager_dlg::OnBnClickedBsScanButton(wxCommandEvent&)
{
    std::string resDir;
    if (!ResDir(resDir))
        return;
    std::string chosen;
    if (!BrowseForFolder(this, resman::KindFolder(resDir, FolderLabel), chosen))
        return;
    ScanFolder(chosen);
}

// Gathers the files of all endings of the kind first, then asks about each one whose entry name is
// not in the list yet. Accepted entries are added at once, so Cancel at a later question stops the
// scan but keeps them.
void CResManager_dlg::ScanFolder(const std::string& folder)
{
    CVarList found;
    for (const std::string& ending : resman::KindOf(m_Kind).Endings)
        RecursiveFindByExt(folder, ending, found);
    if (found.nItems() == 0)
    {
        ShowNotification("No items found", platform::MB_ICONINFORMATION);
        return;
    }
    bool anyNew = false;
    for (int i = 0; i < found.nItems(); ++i)
    {
        std::string path;
        if (!found.GetItemValueI(i, VarID_string, &path))
            continue;
        const std::string name = resman::EntryName(path);
        // Entries are compared by name, not by path: a file whose name is already listed is
        // skipped even if it lies in another folder, and so is a second file of the same name once
        // the first was loaded.
        if (name.empty() || m_List.FindItemA(name.c_str()) >= 0)
            continue;
        // Set before the question, so that answering No to everything does not end in the message
        // that nothing new was found.
        anyNew = true;
        const int answer =
            ShowQuery("Found new item '" + name + "'. Load?",
                      platform::MB_ICONQUESTION | platform::MB_YESNOCANCEL, platform::IDCANCEL);
        if (answer == platform::IDCANCEL)
            return;
        if (answer != platform::IDYES)
            continue;
        // The lists hold full paths; the settings file stores them relative
        // to the kind's folder when it writes them.
        if (!m_List.SetItemValueA(name.c_str(), VarID_string, &path))
            continue;
        // Refilled inside the loop so that the list already shows the entry when the next question
        // appears.
        FillList();
        UpdateButtons();
    }
    if (!anyNew)
        ShowNotification("No new items found", platform::MB_ICONINFORMATION);
}

// Stored under the DPI of the window as it is now, so each DPI has its own size.
void CResManager_dlg::SizeRemembered()
{
    const int dpi = M4TRfns::GetWndDPIOrDefault("CResManager_dlg::Cleanup", ToWindowHandle(this));
    // A size not stored is only a preference lost.
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "ResourceManager.WndSize.cx", VarID_int, &Width);
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "ResourceManager.WndSize.cy", VarID_int, &Height);
}

void CResManager_dlg::OnOK(wxCommandEvent&)
{
    // The list is handed over before any file is touched, so a failed deletion cannot lose the
    // edits.
    if (m_pCallerList)
        m_pCallerList->CopyList(&m_List);
    std::string resDir;
    const bool haveResDir = ResDir(resDir);
    for (const std::string& path : m_PendingDeletes)
    {
        // An entry loaded again after its removal keeps its file.
        bool listed = false;
        // Stored values may be relative, so each one is resolved in the same way as the noted path
        // before the two are compared.
        for (int i = 0; i < m_List.nItems() && !listed; ++i)
        {
            std::string value;
            listed = m_List.GetItemValueI(i, VarID_string, &value) &&
                     resman::ResolveValue(value, resDir, haveResDir, FolderLabel) == path;
        }
        std::error_code ec;
        // remove also returns false when the file did not exist, but then ec is clear; only a real
        // error is reported. It does not stop the other deletions or the closing of the window.
        if (!listed && !std::filesystem::remove(path, ec) && ec)
            ReportError("CResManager_dlg::OnOK error:\r\n - cannot delete '" + path + "'");
    }
    m_PendingDeletes.clear();
    Finish(wxID_OK);
}
