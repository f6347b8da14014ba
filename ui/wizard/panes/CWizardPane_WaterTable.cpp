/*
 * Shows a list of model parameters as a tree and lets the user change them by activating an item.
 * The items point at the variables inside the pane's list, so an edit takes effect there at once
 * and a save has nothing to collect. The list is built from defaults, the "Default" preset and the
 * open project, in that order, and is handed to the main block on commit. After a preset is loaded
 * the tree is filled again, so that items and list stay in step.
 */
#include "ui/wizard/panes/CWizardPane_WaterTable.h"

#include <cstdint>
#include <iterator>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include "app/dialogs/StdFont.h"
#include "base/Log.h"
#include "project/calllist/COrvelBlock.h"
#include "project/model/CurrentProject.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/panes/PanePresets.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "ui/wizard/panes/WaterPaneRules.h"
#include "vars/dialogs/VarUI.h"

using namespace platform::gui;

namespace
{
enum : int
{
    IDD_WATERTABLE = 203,
    IDC_TREE = 1306,
    PANE_AUTOMATION = 218,
};
constexpr const char* kClass = "CWizardPane_WaterTable";

const DlgControl kControls[] = {
    {IDC_TREE, DlgCtl::TreeView, nullptr, 0, 0, 210, 160, DS_BORDER | DS_TREELINES | DS_LINESROOT},
};
const DlgTemplate kTemplate{"", 210, 160, DF_NONE, kControls, std::size(kControls)};

// A tree item's variable, owned by the pane's parameter list.
class CVarItemData : public wxTreeItemData
{
  public:
    // The tree control deletes this object together with its item; the variable it points at is
    // not deleted with it.
    explicit CVarItemData(CVar* pVar) : Var(pVar) {}
    CVar* Var;
};

class CWizardPaneDlg_WaterTable : public CWizardPaneDlg
{
  public:
    explicit CWizardPaneDlg_WaterTable(CWizardPane_WaterTable* pPane)
        : CWizardPaneDlg(IDD_WATERTABLE, kTemplate), m_pPane(pPane)
    {
    }

    bool OnInitDialog() override
    {
        m_pTree = GetDlgItemAs<wxTreeCtrl>(this, IDC_TREE);
        wxFont font;
        if (m_pTree && GetStdWxFont(nullptr, font))
            m_pTree->SetFont(font);
        Bind(wxEVT_TREE_ITEM_ACTIVATED, &CWizardPaneDlg_WaterTable::OnActivated, this, IDC_TREE);
        return true;
    }

    wxTreeCtrl* Tree() const { return m_pTree; }

    void FillTree()
    {
        if (!m_pTree)
            return;
        // Only the children go, since the root is still needed as the parent of the new top-level
        // items.
        m_pTree->DeleteChildren(m_pTree->GetRootItem());
        // Starts out invalid, which makes the first variable go to the front; each later one is
        // inserted after its predecessor, so A, B, C appear in list order.
        wxTreeItemId after;
        for (int i = 0; i < m_pPane->Params.nItems(); ++i)
        {
            CVar* pVar = nullptr;
            if (m_pPane->Params.GetItemI(i, &pVar))
                after = AddVarToList(pVar, m_pTree->GetRootItem(), after);
        }
        m_pTree->Refresh();
    }

    // Adds the variable below parent after the given item; lists bring their
    // items along, expanded. The new item, or `after` when nothing was added.
    wxTreeItemId AddVarToList(CVar* pVar, const wxTreeItemId& parent, const wxTreeItemId& after)
    {
        // Returning the given item keeps the chain intact: if B is left out, C is inserted after
        // A.
        if (!pVar || pVar->GetTypeID() == 0)
            return after;
        const wxString label = wxString::FromUTF8(WaterTableItemLabel(*pVar));
        const wxTreeItemId item = after.IsOk() ? m_pTree->InsertItem(parent, after, label, -1, -1, new CVarItemData(pVar))
                                               : m_pTree->PrependItem(parent, label, -1, -1, new CVarItemData(pVar));
        if (!item.IsOk())
        {
            ReportFailure("CWizardPaneDlg_WaterTable::AddVarToList", "InsertItem failed");
            return after;
        }
        if (CVarList* pList = pVar->GetList())
        {
            // A nested list starts its own chain, so its first item is placed at the front below
            // the new parent.
            wxTreeItemId last;
            for (int i = 0; i < pList->nItems(); ++i)
            {
                CVar* pChild = nullptr;
                if (pList->GetItemI(i, &pChild))
                    last = AddVarToList(pChild, item, last);
            }
            // Expanded after the children exist, because an item without children has nothing to
            // open.
            m_pTree->Expand(item);
        }
        // The list's own item is returned and not its last child, so that the next variable
        // becomes its sibling.
        return item;
    }

    void OnActivated(wxTreeEvent& event)
    {
        const wxTreeItemId item = event.GetItem();
        auto* pData = item.IsOk() ? dynamic_cast<CVarItemData*>(m_pTree->GetItemData(item)) : nullptr;
        CVar* pVar = pData ? pData->Var : nullptr;
        // A list has no single value to edit; its members are activated one by one.
        if (!pVar || pVar->GetTypeID() == VarID_varlist)
            return;
        if (pVar->GetTypeID() == VarID_bool)
        {
            // A bool variable is read and written as one byte. Any nonzero byte counts as true and
            // becomes 0, and 0 becomes 1. If reading fails the variable stays unchanged and the
            // label is merely rebuilt.
            uint8_t value = 0;
            if (pVar->GetValue(&value))
            {
                value = value ? 0 : 1;
                pVar->SetValue(&value);
            }
            m_pTree->SetItemText(item, wxString::FromUTF8(WaterTableItemLabel(*pVar)));
            return;
        }
        // The label is rebuilt only when the editor reports success; otherwise the old text stays.
        if (VarUI_EditVar(pVar, nullptr, nullptr))
            m_pTree->SetItemText(item, wxString::FromUTF8(WaterTableItemLabel(*pVar)));
    }

  private:
    CWizardPane_WaterTable* m_pPane;
    wxTreeCtrl* m_pTree = nullptr;
};
} // namespace

CWizardPane_WaterTable::CWizardPane_WaterTable()
{
    InitFromType(211);
    WaterTableDefaults(Params);
    // The result is ignored on purpose of the fallback: when no such preset is found, the defaults
    // from the line above remain in force.
    LoadPreset("Default");
    if (MapGroupOrNull())
        WaterTableReadProject(panepresets::ProjectGet, Params);
}

void CWizardPane_WaterTable::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    ShowPaneDlg(pWizard, new CWizardPaneDlg_WaterTable(this));
}

void CWizardPane_WaterTable::SetPaneSize(int x, int y, int cx, int cy)
{
    // The base class resizes the pane first, since the tree's size is then taken from the dialog's
    // client area.
    CWizardPane::SetPaneSize(x, y, cx, cy);
    auto* pDlg = static_cast<CWizardPaneDlg_WaterTable*>(m_pPaneDlg);
    if (!pDlg || !pDlg->Tree())
        return;
    const wxSize client = pDlg->GetClientSize();
    // The tree fills the client area and reaches one pixel past it in width and height.
    MoveWindow(pDlg->Tree(), 0, 0, client.x + 1, client.y + 1);
}

void CWizardPane_WaterTable::UpdateData(bool save)
{
    // The tree edits the parameters in place: nothing to store.
    if (save)
        return;
    if (auto* pDlg = static_cast<CWizardPaneDlg_WaterTable*>(m_pPaneDlg))
        pDlg->FillTree();
}

void CWizardPane_WaterTable::Commit()
{
    if (!MapGroupOrNull())
    {
        ReportFailure("CWizardPane_WaterTable::Commit", "cannot get group handle");
        return;
    }
    UpdateData(true);
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain))
        return;
    // Passes on whether a calculation queue pane is present and whether the flooding pane inserted
    // this one, as both affect who runs the model.
    WaterTableCommit(*pMain, Params, m_pOwner->FindPane(PANE_AUTOMATION) >= 0, FollowsFlooding);
}

bool CWizardPane_WaterTable::SavePreset(const char* name)
{
    UpdateData(true);
    CVarList* pPreset = wizpanes::PresetItem(*this, name, true, kClass);
    if (!pPreset)
        return false;
    if (!pPreset->CopyList(&Params))
        return ReportFailure("CWizardPane_WaterTable::SavePreset", "can neither get nor create new preset");
    return true;
}

bool CWizardPane_WaterTable::LoadPreset(const char* name)
{
    const CVarList* pPreset = wizpanes::PresetItem(*this, name, false, kClass);
    // A missing preset or a failed copy returns before the tree is touched.
    if (!pPreset || !Params.CopyList(pPreset))
        return false;
    UpdateData(false);
    return true;
}
