/*
 * Lets the user build an ordered list of actions and, on Commit, passes it with the main block to
 * CommitFinalisationActions. The records live in the pane's ActionList; the list control only
 * shows them, followed by a "<< New >>" row, and the handlers use a row number as the record's
 * index. They change ActionList first, then redraw with RefreshList and set the selection and
 * buttons. A new action travels from the in-place chooser through OnChooserEnd and a postponed
 * AddAction to EditAction.
 */
#include "ui/wizard/panes/CWizardPane_Finalisation.h"

#include <iterator>
#include <wx/button.h>
#include <wx/listctrl.h>

#include "app/CallByName.h"
#include "base/Log.h"
#include "project/calllist/COrvelBlock.h"
#include "project/model/ProjectShell.h"
#include "ui/wizard/panes/FinalisationActions.h"
#include "vars/CVar.h"
#include "vars/VarTypes.h"

using namespace platform::gui;

namespace
{
// Margin 3, buttons 50 x 14 and a list 100 high, in dialog units.
const DlgControl kControls[] = {
    {CWizardPaneDlg_Finalisation::IDC_LIST, DlgCtl::ListView, nullptr, 3, 3, 209, 100, DS_BORDER | DS_GRIDLINES | DS_SINGLESEL},
    {CWizardPaneDlg_Finalisation::IDC_NEWEDIT, DlgCtl::PushButton, "New/Edit", 3, 106, 50, 14},
    {CWizardPaneDlg_Finalisation::IDC_DELETE, DlgCtl::PushButton, "Delete", 56, 106, 50, 14},
    {CWizardPaneDlg_Finalisation::IDC_UP, DlgCtl::PushButton, "Up", 109, 106, 50, 14},
    {CWizardPaneDlg_Finalisation::IDC_DOWN, DlgCtl::PushButton, "Down", 162, 106, 50, 14},
};
const DlgTemplate kTemplate{"", 217, 135, DF_NONE, kControls, std::size(kControls)};

// Returns the record inside the list, not a copy, so EditAction changes the stored action
// directly. Null stands for an index without an item or an item that is no list.
CVarList* RecordAt(CVarList& actions, int i)
{
    CVar* pItem = nullptr;
    return actions.GetItemI(i, &pItem) && pItem ? pItem->GetList() : nullptr;
}

// A file dialog of the finalisation editors; false when cancelled.
bool ChooseFile(const char* ext, const char* filter, const std::string& start, std::string& path)
{
    // The save kind: a file not yet there may be named, and an existing one
    // is confirmed.
    return ProjectShell().FileDialog(false, ext, start, filter, path);
}
} // namespace

CWizardPane_Finalisation::CWizardPane_Finalisation()
{
    InitFromType(VarID_WizardPane_Finalisation);
}

// Hides the dialog while ActionList, which it reads through m_pPane, still exists.
CWizardPane_Finalisation::~CWizardPane_Finalisation()
{
    HidePanePlain();
}

void CWizardPane_Finalisation::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd())
        return;
    ShowPaneDlg(pWizard, new CWizardPaneDlg_Finalisation(this));
}

// An empty list returns before the main block is asked for, so a wizard without actions leaves it
// alone.
void CWizardPane_Finalisation::Commit()
{
    if (ActionList.nItems() == 0)
        return;
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain) || !pMain)
    {
        ReportError("CWizardPane_Finalisation::Commit error:\r\n - cannot create main");
        return;
    }
    CommitFinalisationActions(*pMain, ActionList);
}

CWizardPaneDlg_Finalisation::CWizardPaneDlg_Finalisation(CWizardPane_Finalisation* pPane)
    : CWizardPaneDlg(IDD, kTemplate), m_pPane(pPane)
{
}

// Looks the control up on each call and may return null, which the callers check.
wxListCtrl* CWizardPaneDlg_Finalisation::List() const
{
    return GetDlgItemAs<wxListCtrl>(this, IDC_LIST);
}

bool CWizardPaneDlg_Finalisation::OnInitDialog()
{
    wxListCtrl* pList = List();
    if (!pList)
        return true;
    const int width = pList->GetClientSize().x;
    // The first column is given in dialog units and so grows with the font. The second takes the
    // rest less 6 pixels, but at least 20: a 400 pixel list with a first column of 105 gives 289.
    const int first = ConvertDialogToPixels(wxSize(60, 0)).x;
    pList->InsertColumn(0, "Action", wxLIST_FORMAT_LEFT, first);
    pList->InsertColumn(1, "Settings", wxLIST_FORMAT_LEFT, std::max(20, width - first - 6));
    pList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
    pList->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
    pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        if (SelectedRow() >= 0)
            OnNewEdit();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNewEdit(); }, DlgId(IDC_NEWEDIT));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, DlgId(IDC_DELETE));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(-1); }, DlgId(IDC_UP));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(1); }, DlgId(IDC_DOWN));
    RefreshList();
    UpdateButtons();
    // The chooser has to keep the order of FinalisationActionTypes, because OnChooserEnd uses the
    // selected position as an index into that list.
    for (const std::string& type : FinalisationActionTypes())
        m_TypeCombo.AddString(type);
    // The callback is a static function, so the dialog passes itself as the argument that
    // OnChooserEnd casts back.
    m_TypeCombo.SetEndCallback(&CWizardPaneDlg_Finalisation::OnChooserEnd, this);
    return true;
}

// Returns -1 when nothing is selected or the control is missing. The "<< New >>" row can be
// selected too, so callers compare the result with the number of records.
int CWizardPaneDlg_Finalisation::SelectedRow() const
{
    wxListCtrl* pList = List();
    return pList ? static_cast<int>(pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) : -1;
}

// Moves the selection to the row; a row outside the list, such as -1, just clears it. The buttons
// are updated explicitly, so they are right even when no selection event was raised.
void CWizardPaneDlg_Finalisation::SelectRow(int row)
{
    wxListCtrl* pList = List();
    if (!pList)
        return;
    const int old = SelectedRow();
    if (old >= 0 && old != row)
        pList->SetItemState(old, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    if (row >= 0 && row < pList->GetItemCount())
        pList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    UpdateButtons();
}

// Overwrites existing rows instead of clearing the list, then cuts off the surplus. With three
// records there are four rows; after one is deleted, rows 0 and 1 are rewritten, row 2 becomes "<<
// New >>" and row 3 is removed.
void CWizardPaneDlg_Finalisation::RefreshList()
{
    wxListCtrl* pList = List();
    if (!pList)
        return;
    CVarList& actions = m_pPane->ActionList;
    int row = 0;
    for (; row < actions.nItems(); ++row)
    {
        const CVarList* pRecord = RecordAt(actions, row);
        std::string type, param, text;
        if (!pRecord || !ReadFinalisationAction(*pRecord, type, param) || !FinalisationSettingsText(*pRecord, text))
            break;
        if (row >= pList->GetItemCount())
            pList->InsertItem(row, wxString::FromUTF8(type));
        else
            pList->SetItem(row, 0, wxString::FromUTF8(type));
        pList->SetItem(row, 1, wxString::FromUTF8(text));
    }
    if (row >= pList->GetItemCount())
        pList->InsertItem(row, "<< New >>");
    else
        pList->SetItem(row, 0, "<< New >>");
    // The row may have shown a record before, so its settings text has to be cleared.
    pList->SetItem(row, 1, "");
    while (pList->GetItemCount() > row + 1)
        pList->DeleteItem(pList->GetItemCount() - 1);
}

// The type stays empty for the "<< New >>" row and when nothing is selected;
// FinalisationButtonStates then decides from the row and the count.
void CWizardPaneDlg_Finalisation::UpdateButtons()
{
    const int row = SelectedRow();
    const int n = m_pPane->ActionList.nItems();
    std::string type;
    if (row >= 0 && row < n)
    {
        std::string param;
        if (const CVarList* pRecord = RecordAt(m_pPane->ActionList, row))
            (void)ReadFinalisationAction(*pRecord, type, param); // an unreadable record shows as no action
    }
    const FinalisationButtons b = FinalisationButtonStates(row, n, type);
    SetDlgItemText(this, IDC_NEWEDIT, b.EditText);
    EnableDlgItem(this, IDC_NEWEDIT, b.Edit);
    EnableDlgItem(this, IDC_DELETE, b.Delete);
    EnableDlgItem(this, IDC_UP, b.Up);
    EnableDlgItem(this, IDC_DOWN, b.Down);
}

// Edits the selected action in place. With the "<< New >>" row selected, or no row at all, it
// opens the type chooser over the new row's first cell.
void CWizardPaneDlg_Finalisation::OnNewEdit()
{
    const int row = SelectedRow();
    if (row >= 0 && row < m_pPane->ActionList.nItems())
    {
        // The button is disabled for the actions without an editor; a
        // double click on one of them changes nothing either.
        if (CVarList* pRecord = RecordAt(m_pPane->ActionList, row))
            EditAction(*pRecord);
        RefreshList();
        return;
    }
    wxListCtrl* pList = List();
    if (!pList)
        return;
    const int newRow = m_pPane->ActionList.nItems();
    // The row is scrolled into view first, since the chooser is placed by its position on screen.
    pList->EnsureVisible(newRow);
    wxRect cell;
    if (!pList->GetItemRect(newRow, cell))
        cell = wxRect(0, 0, pList->GetColumnWidth(0), 20);
    // The cell is measured from the list's client area while the chooser is a child of the dialog,
    // so the list's position and the offset of its client area are added.
    const wxPoint at = pList->GetPosition() + cell.GetPosition() + pList->GetClientAreaOrigin();
    m_TypeCombo.SetCurSel(0);
    m_TypeCombo.BeginEdit(this, at.x, at.y, pList->GetColumnWidth(0) + 1, cell.height, 200);
    m_TypeCombo.SetCurSel(0);
}

// Returns false when the selection matches no type, and then nothing is added.
bool CWizardPaneDlg_Finalisation::OnChooserEnd(void* pThis)
{
    auto* self = static_cast<CWizardPaneDlg_Finalisation*>(pThis);
    const int sel = self->m_TypeCombo.GetCurSel();
    const auto& types = FinalisationActionTypes();
    if (sel < 0 || sel >= static_cast<int>(types.size()))
        return false;
    // The chooser is still ending its own event: the editor opens after it.
    const std::string type = types[static_cast<size_t>(sel)];
    // The type is captured by value because the call runs after this function has returned. A call
    // still pending when the dialog is destroyed is dropped with it.
    self->CallAfter([self, type] { self->AddAction(type); });
    return true;
}

// The record is appended before its editor opens, so cancelling the editor keeps the new action
// with its initial parameter. Types without a parameter skip the editor.
void CWizardPaneDlg_Finalisation::AddAction(const std::string& type)
{
    CVarList* pRecord = nullptr;
    if (!AddFinalisationAction(m_pPane->ActionList, type, &pRecord) || !pRecord)
    {
        ReportError("CWizardPaneDlg_Finalisation::AddAction error:\r\n - cannot create action '" + type + "'");
        return;
    }
    if (FinalisationTypeTakesParam(type))
        EditAction(*pRecord);
    RefreshList();
    UpdateButtons();
}

// Picks the editor by the action's type and stores the result as its parameter. Each cancelled
// dialog returns before the record is touched.
void CWizardPaneDlg_Finalisation::EditAction(CVarList& record)
{
    std::string type, param;
    if (record.GetItemTypeI(1) != VarID_uint || !ReadFinalisationAction(record, type, param) ||
        !FinalisationTypeTakesParam(type))
        return;
    std::string chosen;
    if (type == "SaveProjectAs")
    {
        if (!ChooseFile("proj", "M4TR project files (*.proj)|*.proj|", param, chosen))
            return;
    }
    else if (type == "RunScript")
    {
        // The script editor works on the text it is given, so it starts with a copy of the stored
        // script.
        chosen = param;
        if (!M4TRfns::EditScriptModal(chosen))
            return;
    }
    else if (type == "RunScriptFile" || type == "RunGraphFile")
    {
        const bool script = type == "RunScriptFile";
        const std::string folder = FinalisationResourceFolder(script ? "Scripts" : "Graphs");
        // Without a parameter the dialog starts in the resource folder, for instance
        // "/res/Scripts/" for "/res/Scripts", or with an empty path if that folder is unknown.
        const std::string start = param.empty() ? (folder.empty() ? std::string() : folder + "/") : InitialResourceFile(param, folder);
        if (!ChooseFile(script ? "qs" : "qgraph",
                        script ? "QelScript files (*.qs)|*.qs|" : "QelGraph files (*.qgraph)|*.qgraph|", start, chosen))
            return;
        // With a known folder the path is converted to its stored form, the counterpart of
        // InitialResourceFile above; otherwise it is kept as chosen.
        chosen = folder.empty() ? chosen : StoredResourceFile(chosen, folder);
    }
    else if (type == "PlayWAV")
    {
        if (!ChooseFile("wav", "WAV audio file (*.wav)|*.wav|", param, chosen))
            return;
    }
    else
        return;
    (void)SetFinalisationParam(record, chosen); // the record was read as this action; its layout is known
}

// The "<< New >>" row lies past the last record and is refused here.
void CWizardPaneDlg_Finalisation::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0 || row >= m_pPane->ActionList.nItems())
        return;
    m_pPane->ActionList.DeleteItemI(row);
    RefreshList();
    // Deleting moves the later records up a row, so a selection left in place would point at the
    // next action and a second click would delete that one.
    SelectRow(-1);
    UpdateButtons();
}

// Both positions have to be records: with three actions, moving row 2 down gives 3, the "<< New
// >>" row, and is refused.
void CWizardPaneDlg_Finalisation::OnMove(int delta)
{
    const int row = SelectedRow();
    const int n = m_pPane->ActionList.nItems();
    const int to = row + delta;
    if (row < 0 || row >= n || to < 0 || to >= n)
        return;
    if (!m_pPane->ActionList.Sort(row, to))
        return;
    SelectRow(-1);
    RefreshList();
    // The selection follows the moved action, so repeated clicks carry the same one further.
    SelectRow(to);
}
