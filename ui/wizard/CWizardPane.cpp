/*
 * Supplies the behaviour panes share: the life of the pane window, preset storage, and access to
 * the program the wizard commits into. ShowPaneDlg records the owner and the window. HidePanePlain
 * drops the window again but leaves the owner, so a hidden pane can still commit. The block and
 * list getters all go through GetMainBlock, which fails until a pane has an owner with a program.
 * PreCommit and PostCommit merge the pane's own two programs into that same block.
 */
#include "ui/wizard/CWizardPane.h"

#include <wx/choice.h>
#include <wx/window.h>

#include "app/dialogs/Wthru.h"
#include "base/Log.h"
#include "project/calllist/COrvelBlock.h"
#include "project/model/CurrentProject.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "vars/SettingsTree.h"

using namespace platform::gui;

CWizardPane::~CWizardPane()
{
    // The window belongs to the wizard frame's children until destroyed here.
    if (m_pPaneDlg)
    {
        // Destroyed directly, not through HidePane: the derived part of the pane is already gone
        // here, so UpdateData would reach the empty base form and save nothing.
        m_pPaneDlg->Destroy();
        m_pPaneDlg = nullptr;
    }
}

void CWizardPane::BaseCalled(const char* op)
{
    ReportError(std::string("CWizardPane::") + op + " error:\r\n - base class method should not be called");
}

bool CWizardPane::HasPaneWnd() const
{
    return m_pPaneDlg != nullptr;
}

void CWizardPane::ShowPane(CWizardDlg*)
{
    BaseCalled("ShowPane");
}

void CWizardPane::SetPaneSize(int x, int y, int cx, int cy)
{
    if (cx > 0 && cy > 0 && m_pPaneDlg)
        m_pPaneDlg->SetSize(x, y, cx, cy);
}

void CWizardPane::HidePane()
{
    if (!m_pPaneDlg)
        return;
    // Saving comes first because UpdateData(true) reads the controls, which go away with the
    // window.
    UpdateData(true);
    HidePanePlain();
}

wxWindow* CWizardPane::GetPaneWnd()
{
    return m_pPaneDlg;
}

void CWizardPane::UpdateData(bool) {}

bool CWizardPane::OnNext()
{
    return true;
}

void CWizardPane::OnPrev() {}

// Also runs for panes whose window is closed, since the commit walks the whole pane list. An
// UpdateData override must therefore cope with missing controls and keep the fields as they are.
void CWizardPane::Commit()
{
    UpdateData(true);
}

void CWizardPane::OnAdd() {}

bool CWizardPane::SavePreset(const char*)
{
    BaseCalled("SavePreset");
    return false;
}

bool CWizardPane::LoadPreset(const char*)
{
    BaseCalled("LoadPreset");
    return false;
}

// Appends without rollback: items copied before a failure stay in the target block. A missing
// owner or program ends the merge silently.
void CWizardPane::MergeProgram(COrvelProgram& source, const char* op)
{
    COrvelBlock* pTarget = nullptr;
    COrvelBlock* pSource = nullptr;
    // A source program that was never filled gets an empty "main" here, so both loops below run
    // zero times and nothing is merged.
    if (!GetMainBlock(&pTarget) || !source.GetOrCreateBlock("main", &pSource) || !pSource)
        return;
    const std::string failure = std::string("CWizardPane::") + op + " error:\r\n - cannot copy op code";
    // Variables first: a failure among them skips the calls.
    for (int i = 0; i < pSource->Locals().nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (!pSource->Locals().GetItemI(i, &pVar) || !pTarget->Locals().AddCopy(pVar))
        {
            ReportError(failure);
            return;
        }
    }
    for (int i = 0; i < pSource->Calls().nItems(); ++i)
    {
        CVar* pCall = nullptr;
        if (!pSource->Calls().GetItemI(i, &pCall) || !pTarget->Calls().AddCopy(pCall))
        {
            ReportError(failure);
            return;
        }
    }
}

void CWizardPane::PreCommit()
{
    MergeProgram(PreCommitProgram, "PreCommit");
}

void CWizardPane::PostCommit()
{
    MergeProgram(PostCommitProgram, "PostCommit");
}

bool CWizardPane::GetPresetList(CVarList** ppList)
{
    if (PresetGroup.empty())
        return false;
    // A first start has no presets file, hence no "Presets": without the
    // list no preset could ever be stored.
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateData(VarID_varlist, "Presets", &pData) || !pData)
        return false;
    auto* pPresets = static_cast<CVarList*>(pData);
    // A group "Terrain" gives the path "Wizards.Terrain", one list per group; panes with the same
    // group share their presets.
    const std::string path = "Wizards." + PresetGroup;
    if (!pPresets->GetOrCreateDataEx(VarID_varlist, path.c_str(), &pData) || !pData)
        return false;
    if (ppList)
        *ppList = static_cast<CVarList*>(pData);
    return true;
}

bool CWizardPane::DeletePreset(const char* name)
{
    CVarList* pList = nullptr;
    if (!name || !GetPresetList(&pList))
        return false;
    // A name that is not found gives a negative index, and the test stops before anything is
    // deleted.
    const int index = pList->FindItemA(name);
    return index >= 0 && pList->DeleteItemI(index);
}

void CWizardPane::SetNextEnabled(bool enabled)
{
    if (m_pOwner)
        m_pOwner->SetNextEnabled(enabled);
}

bool CWizardPane::GetWizard(CWizardDlg** ppWizard) const
{
    if (ppWizard)
        *ppWizard = m_pOwner;
    return m_pOwner != nullptr;
}

void CWizardPane::FocusPaneWnd()
{
    if (m_pPaneDlg)
        m_pPaneDlg->SetFocus();
}

// An unknown type is reported and leaves the fields at their earlier values. HasPresets is derived
// from the group, so the two agree after this call.
void CWizardPane::InitFromType(VarID type)
{
    const WizardPaneTypeInfo* pInfo = WizardPane_GetTypeInfo(type);
    if (!pInfo)
    {
        ReportError("CWizardPane::InitFromType error:\r\n - VarID " + std::to_string(type) + " is no wizard pane type");
        return;
    }
    Title = pInfo->Title;
    AreaKey = pInfo->AreaKey;
    PresetGroup = pInfo->PresetGroup;
    HasPresets = !PresetGroup.empty();
    Width = pInfo->Cx;
    Height = pInfo->Cy;
    HelpPage = WizardPane_HelpPath(pInfo->HelpPageId);
    GuidePage = pInfo->GuidePage;
}

bool CWizardPane::GetMainBlock(COrvelBlock** ppBlock) const
{
    if (!m_pOwner || !m_pOwner->GetProgram())
        return false;
    COrvelBlock* pBlock = nullptr;
    if (!m_pOwner->GetProgram()->GetOrCreateBlock("main", &pBlock) || !pBlock)
        return false;
    if (ppBlock)
        *ppBlock = pBlock;
    return true;
}

COrvelBlock* CWizardPane::CommitBlock(const char* op, const char* blockFailure) const
{
    // Checked before the block is fetched, so a commit without an open project does not create
    // "main" as a side effect.
    if (!MapGroupOrNull())
    {
        ReportFailure(op, "cannot get group handle");
        return nullptr;
    }
    COrvelBlock* pMain = nullptr;
    if (GetMainBlock(&pMain) && pMain)
        return pMain;
    if (blockFailure)
        ReportFailure(op, blockFailure);
    return nullptr;
}

namespace
{
bool MainList(const CWizardPane& pane, const char* name, CVarList** ppList)
{
    COrvelBlock* pBlock = nullptr;
    void* pData = nullptr;
    if (!pane.GetMainBlock(&pBlock) || !pBlock->Locals().GetOrCreateData(VarID_varlist, name, &pData) || !pData)
        return false;
    if (ppList)
        *ppList = static_cast<CVarList*>(pData);
    return true;
}
} // namespace

bool CWizardPane::GetAutoCalc(CVarList** ppList) const
{
    return MainList(*this, "AutoCalc", ppList);
}

bool CWizardPane::GetSettingsList(CVarList** ppList) const
{
    return MainList(*this, "Settings", ppList);
}

bool CWizardPane::ShowPaneDlg(CWizardDlg* pWizard, CWizardPaneDlg* pDlg)
{
    if (m_pPaneDlg)
    {
        // This window was not created yet, so it is deleted directly; the window already shown and
        // the recorded owner stay untouched.
        delete pDlg;
        return false;
    }
    if (!pWizard || !pDlg)
    {
        delete pDlg;
        return false;
    }
    // Owner and window are set before CreatePane because that call runs OnInitDialog, which may
    // already need the wizard through the pane.
    m_pOwner = pWizard;
    m_pPaneDlg = pDlg;
    if (!pDlg->CreatePane(pWizard))
    {
        ReportError("CWizardPane::ShowPane error:\r\n - cannot create pane window for '" + Title + "'");
        m_pPaneDlg = nullptr;
        delete pDlg;
        return false;
    }
    pDlg->Show();
    // Needs the finished controls, and runs after OnInitDialog, so field values win over what that
    // method put there.
    UpdateData(false);
    if (GuidePage > 0)
        wthru::ShowWthru(GuidePage);
    return true;
}

void CWizardPane::HidePanePlain()
{
    if (!m_pPaneDlg)
        return;
    CWizardPaneDlg* pDlg = m_pPaneDlg;
    // Cleared before Destroy, so code that runs during destruction sees no window and the
    // destructor does not destroy it twice.
    m_pPaneDlg = nullptr;
    pDlg->Destroy();
}

// The template is held by reference, so the table passed in must outlive the window; a static
// table does.
CWizardPaneDlg::CWizardPaneDlg(int resourceId, const DlgTemplate& tmpl) : m_Template(tmpl), m_ResourceId(resourceId) {}

bool CWizardPaneDlg::CreatePane(wxWindow* pParent)
{
    if (!pParent)
        return false;
    int x = 0, y = 0, cx = 0, cy = 0;
    DlgRectToPixels(pParent, 0, 0, m_Template.cx, m_Template.cy, x, y, cx, cy);
    if (!wxPanel::Create(pParent, wxID_ANY, wxPoint(0, 0), wxSize(cx, cy), wxTAB_TRAVERSAL | wxNO_BORDER))
        return false;
    // The controls must exist before OnInitDialog, which looks them up by id.
    BuildControls(this, m_Template.controls, m_Template.count);
    // A false result means that the focus is left alone; it does not make the creation fail.
    if (OnInitDialog())
        SetFocus();
    return true;
}

void CWizardPaneDlg::FillChoiceWithNames(int id, const CVarList& list, int index)
{
    auto* choice = platform::gui::GetDlgItemAs<wxChoice>(this, id);
    if (!choice)
        return;
    choice->Clear();
    // One row is added per item, even for an empty name, so row numbers equal list indexes. With
    // three items, index 2 selects the last row, while -1 or 3 selects nothing.
    for (int i = 0; i < list.nItems(); ++i)
    {
        std::string name;
        list.GetItemNameI(i, name);
        choice->Append(wxString::FromUTF8(name));
    }
    if (index >= 0 && index < static_cast<int>(choice->GetCount()))
        choice->SetSelection(index);
}
