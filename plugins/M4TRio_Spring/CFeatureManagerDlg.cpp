/*
 * Manages the list of custom features on a working copy. Opening copies the saved list into
 * m_Work; adding, copying, editing and deleting change only that copy, with CFeatureDlg editing
 * one record at a time. OK writes the copy back to the presets and then renumbers the feature
 * map's pixels by the deletions collected in m_Deleted, while Cancel drops both. Row 0 of the list
 * box is the "new feature" entry, so row k stands for item k - 1.
 */
#include "CFeatureManagerDlg.h"

#include <iterator>
#include <wx/listbox.h>

#include "CFeatureDlg.h"
#include "SpringPlugin.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"

using namespace platform::gui;
using namespace spring;

namespace
{
const DlgControl kManagerControls[] = {
    {CFeatureManagerDlg::IDC_LIST, DlgCtl::ListBox, nullptr, 7, 7, 180, 130, DS_BORDER | DS_VSCROLL},
    {CFeatureManagerDlg::IDC_COPY, DlgCtl::PushButton, "Add", 194, 7, 50, 14},
    {CFeatureManagerDlg::IDC_EDIT, DlgCtl::PushButton, "Edit", 194, 25, 50, 14},
    {CFeatureManagerDlg::IDC_DELETE, DlgCtl::PushButton, "Delete", 194, 43, 50, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 194, 105, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 194, 123, 50, 14},
};

std::string RecordName(qelVar hRecord)
{
    // The result is not tested: the name starts out empty, which FillList takes as unnamed.
    std::string name;
    GetTextItem(hRecord, "Name", name);
    return name;
}
} // namespace

DlgTemplate CFeatureManagerDlg::Template() const
{
    return {"Feature Manager", 251, 144, DF_NONE, kManagerControls, std::size(kManagerControls)};
}

void CFeatureManagerDlg::BindHandlers()
{
    // Button and list events are command events, which travel up from the control to the dialog,
    // so they are bound here and told apart by id.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); }, DlgId(IDC_COPY));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, DlgId(IDC_EDIT));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, DlgId(IDC_DELETE));
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { SetButtons(); }, DlgId(IDC_LIST));
    // A double click on row 0 starts a new feature; on a record it opens the editor.
    Bind(
        wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { Selected() > 0 ? OnEdit() : OnCopy(); },
        DlgId(IDC_LIST));
}

void CFeatureManagerDlg::OnInitDialog()
{
    // The deletions belong to this working copy, so both start afresh together.
    m_Deleted.clear();
    m_Work.Create();
    CqList presets;
    // Without a presets list the list box stays empty. With one but no saved features, the working
    // list is simply empty.
    m_HavePresets = presets.Attach(qsettings_GetPresetsList());
    if (m_HavePresets)
        if (qelVar hSaved = presets.GetItemA("Spring.Features.AllWorlds"))
            m_Work.CopyValue(hSaved);
    FillList();
    SetButtons();
}

int CFeatureManagerDlg::Selected() const
{
    auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    return list ? list->GetSelection() : wxNOT_FOUND;
}

void CFeatureManagerDlg::FillList()
{
    auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    if (!list)
        return;
    // Read before Clear, which loses the selection.
    const int selected = list->GetSelection();
    list->Clear();
    if (!m_HavePresets)
        return;
    list->Append("<< New feature >>");
    for (int i = 0; i < m_Work.nItems(); ++i)
    {
        qelVar hRecord = m_Work.GetItemI(i);
        std::string name = RecordName(hRecord);
        if (name.empty())
        {
            name = "[ unnamed feature ]";
            // The placeholder is written into the working record as well, so OK saves it as the
            // real name.
            SetTextItem(hRecord, "Name", name);
        }
        list->Append(std::to_string(i + 1) + " - " + name);
    }
    // Restored by row, not by record: after a deletion the next record is selected. Deleting the
    // last of three leaves rows 0 to 2, so row 3 is not restored and nothing is selected.
    if (selected != wxNOT_FOUND && selected < static_cast<int>(list->GetCount()))
        list->SetSelection(selected);
}

void CFeatureManagerDlg::SetButtons()
{
    // Has to be called by hand after a selection made in code, because wxListBox sends no event
    // for those.
    const bool record = Selected() > 0;
    SetDlgItemText(this, IDC_COPY, record ? "Copy" : "Add");
    EnableDlgItem(this, IDC_EDIT, record);
    EnableDlgItem(this, IDC_DELETE, record);
}

void CFeatureManagerDlg::OnCopy()
{
    const int k = Selected();
    // The editor works on a separate record, so cancelling leaves no half-made item in the working
    // list.
    CqList fresh;
    if (!fresh.Create())
        return;
    if (k > 0)
    {
        const qelVar hSource = m_Work.GetItemI(k - 1);
        fresh.CopyValue(hSource);
        SetTextItem(fresh.GetHandle(), "Name", "Copy of '" + RecordName(hSource) + "'");
    }
    CFeatureDlg editor(this, fresh.GetHandle());
    if (editor.DoModal() != platform::IDOK)
        return;
    qelVar hNew = m_Work.CreateItem(qVarID_varlist, nullptr);
    if (!hNew || !qvar_CopyValue(hNew, fresh.GetHandle()))
        return;
    FillList();
    if (auto* list = GetDlgItemAs<wxListBox>(this, IDC_LIST))
        list->SetSelection(static_cast<int>(list->GetCount()) - 1);
    SetButtons();
}

void CFeatureManagerDlg::OnEdit()
{
    const int k = Selected();
    if (k <= 0)
        return;
    // The editor writes straight into the working record, but only on its own OK and after all
    // fields passed.
    CFeatureDlg editor(this, m_Work.GetItemI(k - 1));
    if (editor.DoModal() == platform::IDOK)
        FillList();
}

void CFeatureManagerDlg::OnDelete()
{
    const int k = Selected();
    if (k <= 0)
        return;
    std::string question = "Delete item " + std::to_string(k) + " - " + RecordName(m_Work.GetItemI(k - 1)) + "?";
    // Painted pixels carry feature numbers: after the deletion they would
    // point at the next features, so OK moves them too.
    if (FeaturePixelsFrom(k, m_Deleted))
        question += "\r\n\r\nThe feature map has pixels of this feature or of later ones: on OK, pixels of this "
                    "feature are cleared and those of later features are renumbered to match.";
    if (qapp_MessageBox(question.c_str(), platform::MB_ICONQUESTION | platform::MB_OKCANCEL) != platform::IDOK)
        return;
    if (!qlist_DelItemI(m_Work.GetHandle(), k - 1))
        return;
    // Recorded only once the item is really gone. Each number counts in the list as the earlier
    // deletions left it, so order matters: deleting originals 2 and then 3 stores 2, 2.
    m_Deleted.push_back(k);
    FillList();
    SetButtons();
}

void CFeatureManagerDlg::OnOK(wxCommandEvent&)
{
    CqList presets;
    if (!presets.Attach(qsettings_GetPresetsList()))
        return;
    qelVar hSaved = presets.GetOrCreateItem(qVarID_varlist, "Spring.Features.AllWorlds");
    if (!hSaved || !qvar_CopyValue(hSaved, m_Work.GetHandle()))
        return;
    // Comes after the list is stored: if saving fails, the dialog stays open and the pixels still
    // match the old numbering.
    RemapFeaturePixels(m_Deleted);
    EndModal(wxID_OK);
}
