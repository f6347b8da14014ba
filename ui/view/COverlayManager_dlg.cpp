/*
 * Manages the "Overlays" list of the settings tree through a private copy, m_List. Each run loads
 * the copy afresh, and the New, Edit, Rename and Delete handlers change only that copy, which OnOK
 * writes back. The list box is rebuilt from m_List after a change to its items or names; row 0 is
 * the entry for a new overlay, so overlay i sits on row i + 1. Rebuilding drops the selection, so
 * handlers fill the list first, then select, then set the buttons.
 */
#include "ui/view/COverlayManager_dlg.h"

#include <iterator>
#include <wx/listbox.h>

#include "app/dialogs/CTextEdit_dlg.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"
#include "vars/dialogs/VarUI.h"

using namespace platform::gui;
using Dlg = COverlayManager_dlg;

namespace
{
const DlgControl kControls[] = {
    {Dlg::IDC_LIST, DlgCtl::ListBox, nullptr, 7, 7, 150, 120, DS_BORDER | DS_VSCROLL},
    {Dlg::IDC_NEW, DlgCtl::PushButton, "New", 164, 7, 50, 14},
    {Dlg::IDC_EDIT, DlgCtl::PushButton, "Edit", 164, 25, 50, 14},
    {Dlg::IDC_RENAME, DlgCtl::PushButton, "Rename", 164, 43, 50, 14},
    {Dlg::IDC_DELETE, DlgCtl::PushButton, "Delete", 164, 61, 50, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 164, 95, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 164, 113, 50, 14},
};

// Always row 0 of the list box; SelectedOverlay and SelectOverlay count on this one extra row.
constexpr const char* kNewEntry = "<< New overlay >>";
constexpr const char* kFilter = "All terrain files|*.hff;*.ter;*.bt;*.bmp;*.png;*.jpg;*.jpeg;|All files (*.*)|*.*|";

// The record of a new overlay, as the file-overlay pass reads it.
bool FillNewOverlay(CVarList& record)
{
    CFileSelector selector;
    selector.FilterStr = kFilter;
    const float minVal = 0.0f, maxVal = 255.0f;
    const int size = 256;
    const bool off = false;
    return record.AddValue(VarID_filesel, "FileName", &selector) &&
           record.SetItemValueA("VertScale.MinVal", VarID_float, &minVal) &&
           record.SetItemValueA("VertScale.MaxVal", VarID_float, &maxVal) &&
           record.SetItemValueA("VertScale.ApplyScaling", VarID_bool, &off) &&
           record.SetItemValueA("Resize.Width", VarID_int, &size) &&
           record.SetItemValueA("Resize.Height", VarID_int, &size) &&
           record.SetItemValueA("Resize.DoResize", VarID_bool, &off);
}
} // namespace

COverlayManager_dlg::COverlayManager_dlg(wxWindow* parent) : m_pParent(parent) {}

int COverlayManager_dlg::DoModal()
{
    // Building and binding happen on the first run only, while OnInitDialog reloads the list on
    // each run.
    if (!GetHandle())
    {
        const DlgTemplate tmpl{"Overlay Manager", 221, 134, DF_NONE, kControls, std::size(kControls)};
        if (!BuildDialog(this, m_pParent, tmpl))
            return platform::IDCANCEL;
        Bind(wxEVT_LISTBOX, &Dlg::OnSelect, this, DlgId(IDC_LIST));
        Bind(wxEVT_LISTBOX_DCLICK, &Dlg::OnDoubleClick, this, DlgId(IDC_LIST));
        Bind(wxEVT_BUTTON, &Dlg::OnNew, this, DlgId(IDC_NEW));
        Bind(wxEVT_BUTTON, &Dlg::OnEdit, this, DlgId(IDC_EDIT));
        Bind(wxEVT_BUTTON, &Dlg::OnRename, this, DlgId(IDC_RENAME));
        Bind(wxEVT_BUTTON, &Dlg::OnDelete, this, DlgId(IDC_DELETE));
        Bind(wxEVT_BUTTON, &Dlg::OnOK, this, wxID_OK);
    }
    OnInitDialog();
    return RunModal(*this);
}

void COverlayManager_dlg::OnInitDialog()
{
    // Emptying first throws away the edits of a cancelled run. If the settings hold no list under
    // "Overlays", the dialog starts with no overlays.
    m_List.DeleteAll();
    CVar* overlays = nullptr;
    if (SettingsTree().GetItemTypeA("Overlays") == VarID_varlist && SettingsTree().GetItemA("Overlays", &overlays) &&
        overlays && overlays->GetList())
        m_List.CopyList(overlays->GetList());
    FillList();
    SetButtons();
}

// Redraws the rows from m_List and leaves nothing selected, so callers must select again if they
// need a selection and then call SetButtons.
void COverlayManager_dlg::FillList()
{
    auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    if (!list)
        return;
    list->Clear();
    list->Append(kNewEntry);
    for (int i = 0; i < m_List.nItems(); ++i)
    {
        std::string name;
        m_List.GetItemNameI(i, name);
        // The number shown is the row, not the index: item 0 named "Hills" appears as "1: Hills".
        list->Append(wxString::FromUTF8(std::to_string(i + 1) + ": " + name));
    }
}

int COverlayManager_dlg::SelectedOverlay() const
{
    const auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    const int row = list ? list->GetSelection() : wxNOT_FOUND;
    // With three overlays, row 3 gives index 2, while row 0 and wxNOT_FOUND both give -1, meaning
    // no overlay is selected.
    return row >= 1 && row - 1 < m_List.nItems() ? row - 1 : -1;
}

// Setting the selection from code sends no wxEVT_LISTBOX, so OnSelect does not run and callers
// update the buttons themselves.
void COverlayManager_dlg::SelectOverlay(int index)
{
    if (auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST); list && index + 1 < static_cast<int>(list->GetCount()))
        list->SetSelection(index + 1);
}

// Edit, Rename and Delete need a real overlay; New stays enabled whatever is selected.
void COverlayManager_dlg::SetButtons()
{
    const bool overlay = SelectedOverlay() >= 0;
    for (int id : {IDC_EDIT, IDC_RENAME, IDC_DELETE})
        EnableDlgItem(this, id, overlay);
}

// Tells the user why a name is refused, so callers just return. Case is ignored: "Hills" and
// "hills" clash. The item at index except is passed over, which lets a rename keep its own name or
// change only its case; -1 matches no item, so a new name is checked against them all.
bool COverlayManager_dlg::NameAcceptable(const std::string& name, int except) const
{
    if (name.empty())
    {
        ShowNotification("Overlay names must be non-zero in length", platform::MB_ICONINFORMATION);
        return false;
    }
    for (int i = 0; i < m_List.nItems(); ++i)
    {
        std::string other;
        if (i != except && m_List.GetItemNameI(i, other) && EqualNoCase(other, name))
        {
            ShowNotification("Overlay name is taken", platform::MB_ICONINFORMATION);
            return false;
        }
    }
    return true;
}

// The name is both the text the prompt starts with and the result; it is left unchanged unless the
// prompt ends with OK.
bool COverlayManager_dlg::AskName(const std::string& caption, std::string& name)
{
    CTextEdit_dlg prompt(this);
    prompt.Caption = caption;
    prompt.Text = name;
    if (prompt.DoModal() != platform::IDOK)
        return false;
    name = prompt.Text;
    return true;
}

void COverlayManager_dlg::OnSelect(wxCommandEvent&)
{
    SetButtons();
}

void COverlayManager_dlg::OnDoubleClick(wxCommandEvent& event)
{
    // The event names the line that was double-clicked.
    auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    const int line = event.GetInt();
    if (!list || line < 0 || line >= static_cast<int>(list->GetCount()))
        return;
    // OnEdit works from the selection, not from the event, so the line must be selected before it
    // is called.
    list->SetSelection(line);
    SetButtons();
    if (line == 0)
        OnNew(event);
    else
        OnEdit(event);
}

void COverlayManager_dlg::OnNew(wxCommandEvent& event)
{
    std::string name;
    if (!AskName("New overlay name", name) || !NameAcceptable(name, -1))
        return;
    CVar* pVar = nullptr;
    // The item is created empty in m_List and then filled, so a failure can come after it has
    // already joined the list.
    if (!m_List.Create(VarID_varlist, name.c_str(), &pVar) || !pVar || !pVar->GetList() ||
        !FillNewOverlay(*pVar->GetList()))
    {
        ReportError("COverlayManager_dlg::OnBnClickedNewButton error:\r\n - cannot create overlay list");
        // Takes the half-made overlay out again, so that OK cannot copy it into the settings.
        if (pVar)
            m_List.DeleteItemI(m_List.GetItemIndex(pVar));
        FillList();
        SetButtons();
        return;
    }
    FillList();
    // Selecting the new row is what makes OnEdit open this overlay. The overlay stays in the list
    // whatever the editor returns.
    SelectOverlay(m_List.GetItemIndex(pVar));
    OnEdit(event);
    SetButtons();
}

void COverlayManager_dlg::OnEdit(wxCommandEvent&)
{
    const int index = SelectedOverlay();
    CVar* pVar = nullptr;
    if (index < 0 || !m_List.GetItemI(index, &pVar) || !pVar || !pVar->GetList())
        return;
    std::string resources;
    VarID pathType = VarID_none;
    // Fetched before the file name is looked at, so without this setting no overlay can be edited,
    // not even one with an absolute path.
    if (!GetPathSetting("M4TR.Resources", resources, pathType))
    {
        ReportError("COverlayManager_dlg::OnBnClickedNewButton error:\r\n - cannot retrieve resources path from "
                    "AppVarList");
        return;
    }
    void* data = nullptr;
    // The selector belongs to the overlay's own record, so the folder set through it is there when
    // the editor opens that record.
    auto* selector = pVar->GetList()->GetItemDataA("FileName", VarID_filesel, &data) ? static_cast<CFileSelector*>(data)
                                                                                     : nullptr;
    // A file without a folder lies in the resources' overlay folder, where the
    // overlay pass looks for it.
    if (selector && !IsAbsolutePath(selector->FileName))
        selector->DefaultDir = resources + "/Overlays";
    (void)VarUI_EditVar(pVar, pVar->GetName().c_str(), nullptr); // the private copy keeps the result
    // The folder is lent for this edit only; clearing it keeps it out of the record that OK
    // copies.
    if (selector)
        selector->DefaultDir.clear();
}

void COverlayManager_dlg::OnRename(wxCommandEvent&)
{
    const int index = SelectedOverlay();
    CVar* pVar = nullptr;
    if (index < 0 || !m_List.GetItemI(index, &pVar) || !pVar)
        return;
    std::string name = pVar->GetName();
    // Passing the overlay's own index stops its present name from counting as taken.
    if (!AskName("Set overlay name", name) || !NameAcceptable(name, index))
        return;
    pVar->RenameEvenIfInUse(name.c_str());
    FillList();
    // The refill dropped the selection, so the same index is selected again and the buttons stay
    // usable.
    SelectOverlay(index);
    SetButtons();
}

void COverlayManager_dlg::OnDelete(wxCommandEvent&)
{
    const int index = SelectedOverlay();
    if (index < 0)
        return;
    // Any answer but Yes keeps the overlay.
    if (ShowQuery("Are you sure?", platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDNO) != platform::IDYES)
        return;
    m_List.DeleteItemI(index);
    FillList();
    // Nothing is selected after the refill, so this disables Delete until another overlay is
    // picked.
    SetButtons();
}

void COverlayManager_dlg::OnOK(wxCommandEvent&)
{
    // The copy is made whole before "Overlays" is touched, so a failed copy
    // leaves the settings as they were.
    CVarList copy;
    void* data = nullptr;
    // The operands run in order: "Overlays" is looked up or created only once the copy has
    // succeeded. A failure here returns without closing, so the edits in m_List are kept.
    if (!copy.CopyList(&m_List) || !SettingsTree().GetOrCreateData(VarID_varlist, "Overlays", &data) || !data)
    {
        ReportError("COverlayManager_dlg::OnOK error:\r\n - cannot copy the overlay list");
        return;
    }
    if (!static_cast<CVarList*>(data)->CopyList(&copy))
        ReportError("COverlayManager_dlg::OnOK error:\r\n - cannot copy the overlay list");
    EndModal(wxID_OK);
}
