/*
 * Shows a private copy of the "Formats" variable as a tree and lets the user edit it. Each run
 * copies the settings and fills the tree with items that point into the copy; from then on
 * m_pCurVar, set by the selection handler, decides which buttons work and what the description
 * says. Nothing here writes the copy back to the settings: OK leaves it for the caller, Cancel
 * destroys it. The tree items and m_pCurVar only borrow from the copy, so it must outlive their
 * use.
 */
#include "vars/dialogs/CFileFormatOptions_dlg.h"

#include "platform/gui/widgets/ShellLinkCtrl.h"

#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include "app/CM4TRApp.h"
#include "app/dialogs/StdFont.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/CVarListTree_dlg.h"

using namespace platform::gui;

namespace
{
const DlgControl kControls[] = {
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 237, 186, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 184, 186, 50, 14},
    {CFileFormatOptions_dlg::IDC_TREE, DlgCtl::TreeView, nullptr, 7, 7, 114, 193,
     DS_BORDER | DS_TREELINES | DS_LINESROOT | DS_SINGLESEL},
    {CFileFormatOptions_dlg::IDC_USEFORMAT, DlgCtl::PushButton, "Use format", 129, 152, 50, 14},
    {CFileFormatOptions_dlg::IDC_MAKEDEFAULT, DlgCtl::PushButton, "Make default", 183, 152, 50, 14},
    {CFileFormatOptions_dlg::IDC_OPTIONS, DlgCtl::PushButton, "Options...", 237, 152, 50, 14},
    {CFileFormatOptions_dlg::IDC_INFO, DlgCtl::Edit, nullptr, 130, 7, 157, 143,
     DS_BORDER | DS_MULTILINE | DS_READONLY | DS_VSCROLL},
    // 130 units from the left, 6 above the bottom edge.
    {CFileFormatOptions_dlg::IDC_HELPLINK, DlgCtl::Link, "On-line help", 130, 207 - 6 - 8, 50, 8},
};
const DlgTemplate kTemplate{"Map file formats", 294, 207, DF_NONE, kControls, std::size(kControls)};

// Ties a tree item to its variable. The tree control deletes this object with the item, but the
// variable stays owned by the formats copy.
class FormatItemData : public wxTreeItemData
{
  public:
    explicit FormatItemData(CVar* pVar) : Var(pVar) {}
    CVar* Var;
};

// True only for a record whose option list exists and has entries; an empty list counts as no
// options, as in EditOptions.
bool HasOptions(const CFileConfig& record)
{
    CVarList* pOptions = nullptr;
    return record.GetOptionList(&pOptions) && pOptions && pOptions->nItems() > 0;
}
} // namespace

CFileFormatOptions_dlg::CFileFormatOptions_dlg(wxWindow* parent) : m_pParent(parent) {}

CFileFormatOptions_dlg::~CFileFormatOptions_dlg() = default;

wxTreeCtrl* CFileFormatOptions_dlg::Tree() const
{
    return GetDlgItemAs<wxTreeCtrl>(this, IDC_TREE);
}

int CFileFormatOptions_dlg::DoModal()
{
    // The window is built and its handlers are bound on the first successful call only; later
    // calls reuse it, and OnInitDialog renews the contents each time.
    if (!GetHandle())
    {
        if (!BuildDialog(this, m_pParent, kTemplate))
            return platform::IDCANCEL;
        Bind(wxEVT_TREE_SEL_CHANGED, &CFileFormatOptions_dlg::OnSelChanged, this, IDC_TREE);
        Bind(wxEVT_TREE_ITEM_ACTIVATED, &CFileFormatOptions_dlg::OnActivated, this, IDC_TREE);
        Bind(wxEVT_BUTTON, &CFileFormatOptions_dlg::OnUseFormat, this, IDC_USEFORMAT);
        Bind(wxEVT_BUTTON, &CFileFormatOptions_dlg::OnMakeDefault, this, IDC_MAKEDEFAULT);
        Bind(wxEVT_BUTTON, &CFileFormatOptions_dlg::OnOptions, this, IDC_OPTIONS);
        Bind(wxEVT_BUTTON, &CFileFormatOptions_dlg::OnOK, this, wxID_OK);
        Bind(wxEVT_BUTTON, &CFileFormatOptions_dlg::OnCancel, this, wxID_CANCEL);
    }
    OnInitDialog();
    return RunModal(*this);
}

void CFileFormatOptions_dlg::OnInitDialog()
{
    if (auto* pLink = dynamic_cast<CShellLinkCtrl*>(GetDlgItem(this, IDC_HELPLINK)))
        pLink->SetTarget("file://" + ProgramState().ExeDir + "/Help/FileFormatPreferences.html");
    // Done once before the copy is made, because the error returns below skip the second pass and
    // the dialog still opens.
    UpdateButtons();
    UpdateInfoText();

    CVar* pFormats = nullptr;
    if (!SettingsTree().GetItemA("Formats", &pFormats) || !pFormats)
    {
        ReportError("CFileFormatOptions_dlg::OnInitDialog error\n - Could not get 'Formats' list");
        return;
    }
    m_pFormatsCopy = std::make_unique<CVar>();
    if (!pFormats->CopyTo(m_pFormatsCopy.get()))
    {
        ReportError("CFileFormatOptions_dlg::OnInitDialog error\n - Could not copy 'Formats' variable");
        return;
    }
    if (!m_pFormatsCopy->GetList())
    {
        ReportError("CFileFormatOptions_dlg::OnInitDialog error\n - Could not access data member formats variable");
        return;
    }

    wxWindow* pInfo = GetDlgItem(this, IDC_INFO);
    pInfo->SetBackgroundColour(*wxWHITE);
    pInfo->Refresh();
    wxFont font;
    if (GetStdWxFont(nullptr, font))
    {
        Tree()->SetFont(font);
        pInfo->SetFont(font);
    }
    FillTree();
    UpdateButtons();
    UpdateInfoText();
}

void CFileFormatOptions_dlg::FillTree()
{
    CVarList* pList = m_pFormatsCopy ? m_pFormatsCopy->GetList() : nullptr;
    if (!pList || pList->nItems() == 0)
        return;
    Tree()->DeleteChildren(Tree()->GetRootItem());
    // Reset after the old items are gone, since removing them may change the selection and so call
    // OnSelChanged.
    m_pCurVar = nullptr;
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (pList->GetItemI(i, &pItem))
            AddVarToList(pItem, Tree()->GetRootItem());
    }
}

// Adds the variable and then, depth first, the members of its list below it, so nested lists
// become nested branches. A null or uncreated variable is left out together with everything below
// it.
void CFileFormatOptions_dlg::AddVarToList(CVar* pVar, const wxTreeItemId& parent)
{
    if (!pVar || pVar->GetTypeID() == VarID_none)
        return;
    const wxTreeItemId item = Tree()->AppendItem(parent, wxString::FromUTF8(pVar->GetName()));
    if (!item.IsOk())
        return;
    Tree()->SetItemData(item, new FormatItemData(pVar));
    if (!Tree()->GetItemData(item))
        ReportError("CFileFormatOptions_dlg::AddVarToList error:\r\n - cannot set item data");
    if (CVarList* pList = pVar->GetList())
        for (int i = 0; i < pList->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (pList->GetItemI(i, &pItem))
                AddVarToList(pItem, item);
        }
}

void CFileFormatOptions_dlg::UpdateButtons()
{
    // All three start disabled and are enabled only by what the record supports, so a variable
    // without a record offers none.
    EnableDlgItem(this, IDC_OPTIONS, false);
    EnableDlgItem(this, IDC_MAKEDEFAULT, false);
    EnableDlgItem(this, IDC_USEFORMAT, false);
    if (const CFileConfig* pRecord = FileConfigOf(m_pCurVar))
    {
        if (pRecord->Flags & FILECFG_NATIVE)
        {
            EnableDlgItem(this, IDC_MAKEDEFAULT, true);
            EnableDlgItem(this, IDC_USEFORMAT, true);
        }
        // Options do not depend on the native flag: a format only for import or export can have
        // them too.
        if (HasOptions(*pRecord))
            EnableDlgItem(this, IDC_OPTIONS, true);
    }
}

void CFileFormatOptions_dlg::UpdateInfoText()
{
    m_InfoText = "No file format is selected.";
    if (const CFileConfig* pRecord = FileConfigOf(m_pCurVar))
    {
        m_InfoText.clear();
        (void)pRecord->GetSummaryText(m_InfoText); // an empty text is shown as none
    }
    // ChangeValue, unlike SetValue, sends no text event. m_InfoText keeps the same text for
    // GetInfoText.
    if (auto* pInfo = GetDlgItemAs<wxTextCtrl>(this, IDC_INFO))
        pInfo->ChangeValue(wxString::FromUTF8(m_InfoText));
}

void CFileFormatOptions_dlg::OnSelChanged(wxTreeEvent& event)
{
    // If the event carries no valid item, the tree's own selection is used. An item without data
    // leaves m_pCurVar as it was.
    const wxTreeItemId item = event.GetItem().IsOk() ? event.GetItem() : Tree()->GetSelection();
    if (item.IsOk())
        if (auto* pData = static_cast<FormatItemData*>(Tree()->GetItemData(item)); pData && pData->Var)
            m_pCurVar = pData->Var;
    UpdateButtons();
    UpdateInfoText();
}

// Makes the current record the only one of its list with the chosen flag, like a radio button. The
// native check comes before the loop, so a refused format leaves all flags unchanged. With A
// active and B chosen, the loop clears both and the last step sets B; records in nested lists or
// other branches are not touched.
void CFileFormatOptions_dlg::SelectCurrent(bool isDefault)
{
    if (!m_pCurVar || m_pCurVar->GetTypeID() != VarID_FileConfig)
        return;
    const std::string op = isDefault ? "CFileFormatOptions_dlg::DefaultCurrent error\n - "
                                     : "CFileFormatOptions_dlg::SelectCurrent error\n - ";
    CFileConfig* pRecord = FileConfigOf(m_pCurVar);
    if (!pRecord)
    {
        ReportError(op + "Cannot get config data");
        return;
    }
    CVar* pParent = nullptr;
    if (!m_pCurVar->GetParent(&pParent) || !pParent)
    {
        ReportError(op + "Cannot get current var parent");
        return;
    }
    if (pParent->GetTypeID() != VarID_varlist)
    {
        ReportError(op + "Incorrect parent type");
        return;
    }
    CVarList* pSiblings = pParent->GetList();
    if (!pSiblings)
    {
        ReportError(op + "Null data handle for type CVarList");
        return;
    }
    if (!(pRecord->Flags & FILECFG_NATIVE))
    {
        ShowNotification("This format is not native to M4TR, and is available\r\nonly for import and/or export. "
                         "It cannot, therefore,\r\nbe used in this way.",
                         platform::MB_ICONWARNING);
        return;
    }
    for (int i = 0; i < pSiblings->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!pSiblings->GetItemI(i, &pItem) || !pItem)
        {
            ReportError(op + "Invalid tab index");
            return;
        }
        // Sub-lists and other variables among the siblings carry no such flag.
        if (pItem->GetTypeID() != VarID_FileConfig)
            continue;
        CFileConfig* pSibling = FileConfigOf(pItem);
        if (!pSibling)
        {
            ReportError(op + "cannot access data in last page var (part 2)");
            return;
        }
        (isDefault ? pSibling->Default : pSibling->IsActive) = false;
    }
    (isDefault ? pRecord->Default : pRecord->IsActive) = true;
    // The buttons need no refresh: they depend on the native flag and the options, not on the two
    // flags set here.
    UpdateInfoText();
}

// Reached by the button and by activating a tree item. The second way does not depend on the
// button being enabled, so the record and its options are tested again and nothing opens when
// there are none.
void CFileFormatOptions_dlg::EditOptions()
{
    CFileConfig* pRecord = FileConfigOf(m_pCurVar);
    CVarList* pOptions = nullptr;
    if (!pRecord || !pRecord->GetOptionList(&pOptions) || !pOptions || pOptions->nItems() == 0)
        return;
    CVarListTree_dlg dlg(this);
    dlg.Caption = "Edit options for '" + m_pCurVar->GetName() + "'";
    dlg.ShowValues = true;
    dlg.ShowTypeNames = false;
    dlg.ExpandLists = true;
    if (dlg.AttachList(pOptions))
        dlg.DoModal();
    UpdateInfoText();
}

// Ends the use of the selected variable. Afterwards GetCurrentVar returns null and the text reads
// as with no selection, so after OK a caller has to work from the copy, not from the selection.
void CFileFormatOptions_dlg::CloseActivePane()
{
    if (m_pCurVar && m_pCurVar->GetTypeID() == VarID_FileConfig && !FileConfigOf(m_pCurVar))
        ReportError(" CFileFormatOptions_dlg::CloseActivePane error\r\n - cannot access data in page var");
    m_pCurVar = nullptr;
    UpdateInfoText();
}

void CFileFormatOptions_dlg::FreeFormatsCopy()
{
    // m_pCurVar points into the copy, so it is cleared before the copy is destroyed.
    CloseActivePane();
    m_pFormatsCopy.reset();
}

void CFileFormatOptions_dlg::OnActivated(wxTreeEvent& event)
{
    // Lets the tree go on with its own handling of the activation, such as opening a branch.
    event.Skip();
    EditOptions();
}

void CFileFormatOptions_dlg::OnUseFormat(wxCommandEvent&)
{
    SelectCurrent(false);
}

void CFileFormatOptions_dlg::OnMakeDefault(wxCommandEvent&)
{
    SelectCurrent(true);
}

void CFileFormatOptions_dlg::OnOptions(wxCommandEvent&)
{
    EditOptions();
}

void CFileFormatOptions_dlg::OnOK(wxCommandEvent&)
{
    // The copy is kept, as the caller reads it through GetFormatsCopy after DoModal returns.
    CloseActivePane();
    EndModal(wxID_OK);
}

void CFileFormatOptions_dlg::OnCancel(wxCommandEvent&)
{
    // The flag changes were made in the copy and go with it; GetFormatsCopy gives null from here
    // on.
    FreeFormatsCopy();
    EndModal(wxID_CANCEL);
}
