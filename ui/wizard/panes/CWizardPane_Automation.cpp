/*
 * Offers the calculations of the automatic run as check boxes and turns the ticked ones into
 * wizard panes and queued operations. The model owns the options and their state, and the boxes
 * only mirror it. ShowPane first sets the options' flags from the open project or from the new
 * project's type, then creates the window and its boxes and lets the model adjust the panes of the
 * wizard. A click changes the model through SetOption, after which the requirements are worked out
 * again and the boxes refreshed. OnNext and Commit can therefore read the ticked flags from the
 * model without asking the window.
 */
#include "ui/wizard/panes/CWizardPane_Automation.h"

#include <wx/checkbox.h>

#include "app/dialogs/Wthru.h"
#include "base/Log.h"
#include "maps/ProjectMapList.h"
#include "project/calllist/COrvelBlock.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/PaneCommits.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

using namespace platform::gui;
using namespace wizpanes;

namespace
{
// The template has no controls of its own, since the number of boxes depends on the model;
// LayoutOptions creates them once the window exists.
const DlgTemplate kTemplate{"", 160, 145, DF_NONE, nullptr, 0};

// The wizard's pane list as the queue's rules see it.
class WizardPanes : public IQueuePaneList
{
  public:
    // Holds only a reference to the wizard, so an adapter must not outlive it. The methods below
    // create one on the stack for the length of a call.
    explicit WizardPanes(CWizardDlg& w) : m_W(w) {}
    int PaneCount() const override { return m_W.GetPaneCount(); }
    int PaneType(int i) const override { return m_W.GetPaneType(i); }
    int FindPane(int type) const override { return m_W.FindPane(type); }
    void AddPane(int type) override
    {
        // Until its class is registered a step is offered without its pane.
        if (WizardPane_IsRegistered(type))
            m_W.AddPane(type);
    }
    void KillPane(int i) override { m_W.KillPane(i); }

  private:
    CWizardDlg& m_W;
};

bool Done(const char* map)
{
    // Flag 1 alone is not enough: a map with both flags set counts as not done.
    return GetMapFlag(map, 1) && !GetMapFlag(map, 4);
}

class CWizardPaneDlg_Automation : public CWizardPaneDlg
{
  public:
    CWizardPaneDlg_Automation() : CWizardPaneDlg(241, kTemplate) {}
    std::vector<wxCheckBox*> Boxes; // one per option, null for skipped ones
};
} // namespace

CWizardPane_Automation::CWizardPane_Automation()
{
    InitFromType(VarID_WizardPane_Automation);
    // Without a project group there is nothing to calculate for, so the list is emptied. ShowPane
    // then skips the flags and LayoutOptions makes no boxes.
    if (!MapGroupOrNull())
        m_Model.Options().clear();
}

CWizardPane_Automation::~CWizardPane_Automation() = default;

void CWizardPane_Automation::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    m_pOwner = pWizard;
    if (!m_Model.Options().empty())
    {
        // No algorithms pane in the wizard means an open project, whose finished maps and stored
        // algorithms decide the flags. Otherwise only the new project's type counts.
        if (pWizard->FindPane(VarID_WizardPane_Algorithms) < 0)
        {
            CMapGroup* pGroup = MapGroupOrNull();
            std::string dmAlgorithm;
            CalcQueueModel::ProjectState st;
            // The state holds a pointer to dmAlgorithm, not a copy, so the string has to live
            // until SetOpenProjectFlags has returned.
            if (pGroup && pGroup->Settings().Get("DM.Algorithm", VarID_string, &dmAlgorithm))
                st.DMAlgorithm = &dmAlgorithm;
            st.HasHFAlgorithm = pGroup && pGroup->Settings().Exists("HF.Algorithm");
            st.DoneDM = Done("DM");
            st.DoneHF = Done("HF");
            st.DoneWM = Done("WM");
            st.DoneAM = Done("AM");
            st.DoneTN = Done("TN");
            st.DoneLM = Done("LM");
            st.DoneTX = Done("TX");
            m_Model.SetOpenProjectFlags(st);
        }
        else
        {
            COrvelBlock* pMain = nullptr;
            std::string projType;
            // The tests run left to right, so pMain is used only after GetBlock has succeeded. If
            // a link is missing, the model gets a null type.
            const bool hasType = pWizard->GetProgram() && pWizard->GetProgram()->GetBlock("main", &pMain) &&
                                 pMain->Locals().GetItemValueA("AutoCalc.ProjType", VarID_string, &projType);
            m_Model.SetNewProjectFlags(hasType ? &projType : nullptr);
        }
        // Runs after either branch, because it builds on the flags they have just set.
        m_Model.EnableNextCalc();
    }
    const struct
    {
        const char* key;
        int* value;
    } layout[] = {{"Panes.Automation.Checks.Height", &CheckHeight},
                  {"Panes.Automation.Checks.Width", &CheckWidth},
                  {"Panes.Automation.Checks.Spacing", &Spacing},
                  {"Panes.Automation.Checks.MarginLeft", &MarginLeft},
                  {"Panes.Automation.Checks.MarginTop", &MarginTop}};
    // These settings must be read before LayoutOptions, which places and sizes the boxes by them.
    for (const auto& item : layout)
        pWizard->GetWizardSetting(item.key, VarID_int, item.value, false);
    const int page = m_Model.GuidePage();
    // The zero is meant only for the ShowPaneDlg call, so the old value is put back on the failure
    // path as well as on success.
    const int keepGuide = GuidePage;
    GuidePage = 0; // the page follows the ticked option, started below
    if (!ShowPaneDlg(pWizard, new CWizardPaneDlg_Automation()))
    {
        GuidePage = keepGuide;
        return;
    }
    GuidePage = keepGuide;
    LayoutOptions();
    UpdateRequirements();
    UpdateRequirements();
    WizardPanes panes(*pWizard);
    // Comes after the requirements have been worked out, since the panes follow the ticked
    // options. The model is told this pane's own position in the wizard.
    m_Model.UpdatePanes(panes, pWizard->FindPane(VarID_WizardPane_Automation));
    if (page > 0)
        wthru::ShowWthru(page);
}

void CWizardPane_Automation::LayoutOptions()
{
    auto* pDlg = static_cast<CWizardPaneDlg_Automation*>(m_pPaneDlg);
    if (!pDlg)
        return;
    pDlg->Boxes.clear();
    // Counts the boxes made, not the options, so a skipped option leaves no gap. With the default
    // layout the third box sits at 10 + 2 * (22 + 5) = 64.
    int k = 0;
    for (const QueueOption& o : m_Model.Options())
    {
        if (o.HasSkip)
        {
            // The null entry keeps Boxes[i] in step with option i, which SyncBoxes depends on.
            pDlg->Boxes.push_back(nullptr);
            continue;
        }
        auto* box = new wxCheckBox(pDlg, wxID_ANY, wxString::FromUTF8(o.Caption),
                                   wxPoint(MarginLeft, MarginTop + k * (CheckHeight + Spacing)),
                                   wxSize(CheckWidth, CheckHeight));
        // The handler runs long after this loop, so it holds its own copy of the caption and looks
        // the option up on each click. A pointer to the option would dangle if the model's list
        // were rebuilt.
        const std::string caption = o.Caption;
        box->Bind(wxEVT_CHECKBOX, [this, caption, box](wxCommandEvent&) {
            if (QueueOption* pOption = m_Model.Find(caption))
                SetOption(*pOption, box->GetValue());
        });
        pDlg->Boxes.push_back(box);
        ++k;
    }
    SyncBoxes();
}

void CWizardPane_Automation::SyncBoxes()
{
    auto* pDlg = static_cast<CWizardPaneDlg_Automation*>(m_pPaneDlg);
    if (!pDlg)
        return;
    const auto& options = m_Model.Options();
    for (size_t i = 0; i < options.size() && i < pDlg->Boxes.size(); ++i)
        if (wxCheckBox* box = pDlg->Boxes[i])
        {
            // SetValue sends no wxEVT_CHECKBOX, so refreshing the boxes doesn't call SetOption
            // again.
            box->SetValue(options[i].Ticked);
            box->Enable(options[i].Enabled);
        }
}

void CWizardPane_Automation::UpdateRequirements()
{
    // Without a wizard there are no panes to consider, so the model works on its options alone and
    // the boxes are left as they are.
    if (!m_pOwner)
    {
        m_Model.UpdateRequirements(nullptr, 0);
        return;
    }
    WizardPanes panes(*m_pOwner);
    m_Model.UpdateRequirements(&panes, m_pOwner->FindPane(VarID_WizardPane_Automation));
    // Ticking one option can affect others, so all existing boxes are refreshed and not just the
    // one clicked.
    SyncBoxes();
}

void CWizardPane_Automation::ClickOption(const std::string& caption)
{
    QueueOption* o = m_Model.Find(caption);
    // Unknown captions and disabled options are ignored. The new state comes from the model, so
    // this works without a window.
    if (o && o->Enabled)
        SetOption(*o, !o->Ticked);
}

void CWizardPane_Automation::SetOption(QueueOption& o, bool ticked)
{
    if (!m_pOwner)
    {
        ReportError("CWizardPane_Automation/ClickCallback error:\r\n - cannot access wizard handle");
        return;
    }
    // The tick must be stored before the requirements are worked out, because they are derived
    // from the options' current state. A call without an owner has returned above and changes
    // nothing.
    o.Ticked = ticked;
    UpdateRequirements();
}

void CWizardPane_Automation::HidePane()
{
    HidePanePlain(); // the model holds every box's state
}

bool CWizardPane_Automation::OnNext()
{
    if (!MapGroupOrNull())
        return ReportFailure("CWizardPane_Automation::OnNext", "cannot get group handle");
    COrvelBlock* pMain = nullptr;
    // A missing main block is not treated as a failure here: Next succeeds and no operations are
    // written.
    if (GetMainBlock(&pMain))
        QueueWriteOps(*pMain, m_Model.TickedFlags());
    return true;
}

void CWizardPane_Automation::Commit()
{
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain))
        return;
    if (!MapGroupOrNull())
    {
        ReportFailure("CWizardPane_Automation::Commit", "cannot get group handle");
        return;
    }
    // The flags are taken from the model again rather than from what OnNext wrote.
    QueueCommit(*pMain, m_Model.TickedFlags());
}
