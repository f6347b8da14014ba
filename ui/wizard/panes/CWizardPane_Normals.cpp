/*
 * Runs the wizard step that sets bump mapping, the tangent layer, and the resolution and tiling of
 * the normals. The constructor fills the pane's fields from a preset and then from the project
 * settings, and ShowPane may replace some of them with values from the AutoCalc list before it
 * creates the window. The window's Exchange copies between those fields and the controls in both
 * directions. OnNext reads the controls, checks the tiling and writes the result to the AutoCalc
 * list if there is one, while Commit reads them once more and hands them to TNCommit with the main
 * block.
 */
#include "ui/wizard/panes/CWizardPane_Normals.h"

#include <iterator>
#include <vector>
#include <wx/wx.h>

#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelProgram.h"
#include "project/model/CurrentProject.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/panes/CResTilingGroup.h"
#include "ui/wizard/panes/PanePresets.h"
#include "ui/wizard/panes/PaneSupport.h"

using namespace platform::gui;
using namespace panepresets;

namespace
{
enum : int
{
    IDD_TN = 303,
    IDC_BUMP = 1080,
    IDC_TANGENT = 1148,
    PANE_ALGORITHMS = 205,
    PANE_AUTOMATION = 218,
    PANE_AM = 219,
};
constexpr const char* kClass = "CWizardPane_Normals";

const DlgTemplate& Template()
{
    // Both objects are static because the template is built from the vector's data pointer and
    // size; a vector that died with the call would leave the pointer dangling.
    static const std::vector<DlgControl> controls = [] {
        std::vector<DlgControl> c{
            {IDC_BUMP, DlgCtl::CheckBox, "Apply bump mapping", 7, 7, 150, 10},
            {IDC_TANGENT, DlgCtl::CheckBox, "Generate tangent-space bump map layer", 17, 21, 180, 10},
        };
        CResTilingGroup::AppendControls(c, kResTilingTN, 7, 40);
        return c;
    }();
    static const DlgTemplate tmpl{"", 210, 120, DF_NONE, controls.data(), controls.size()};
    return tmpl;
}

class CWizardPaneDlg_TN : public CWizardPaneDlg
{
  public:
    explicit CWizardPaneDlg_TN(CWizardPane_Normals* pPane) : CWizardPaneDlg(IDD_TN, Template()), m_pPane(pPane) {}

    bool OnInitDialog() override
    {
        Group.Attach(this, m_pPane, [this] { EnableControls(); }, [this](bool on) { m_pPane->SetNextEnabled(on); });
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnBumpClick(); }, IDC_BUMP);
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls(); }, IDC_TANGENT);
        return true;
    }

    // Without bump mapping there is no tangent layer either.
    void OnBumpClick()
    {
        if (!IsDlgButtonChecked(this, IDC_BUMP))
            CheckDlgButton(this, IDC_TANGENT, false);
        EnableControls();
    }

    void EnableControls()
    {
        Group.EnableControls();
        // The tangent box can be used only while bump mapping is ticked, so this has to run after
        // each change to the bump box and after each load.
        EnableDlgItem(this, IDC_TANGENT, IsDlgButtonChecked(this, IDC_BUMP));
    }

    void Exchange(bool save)
    {
        if (save)
        {
            m_pPane->BumpMapping = IsDlgButtonChecked(this, IDC_BUMP);
            m_pPane->TangentFlag = IsDlgButtonChecked(this, IDC_TANGENT);
            // The group reads its controls first and only then stores into the pane's tiling
            // fields; swapped, the pane would get the values from before the edit.
            Group.Exchange(true);
            Group.StoreTo(*m_pPane);
            return;
        }
        CheckDlgButton(this, IDC_BUMP, m_pPane->BumpMapping);
        CheckDlgButton(this, IDC_TANGENT, m_pPane->TangentFlag);
        // Loading mirrors saving: the fields go into the group, then from the group into the
        // controls. Enabling comes after that because it depends on the boxes just set.
        Group.LoadFrom(*m_pPane);
        Group.Exchange(false);
        EnableControls();
        Group.UpdateInfo();
    }

    CResTilingGroup Group{kResTilingTN};

  private:
    CWizardPane_Normals* m_pPane;
};
} // namespace

CWizardPane_Normals::CWizardPane_Normals() : CWizardPaneEntryPresets(kClass)
{
    InitFromType(220);
    LoadPreset("Default");
    const ValueGetter project = ProjectGet;
    ReadBool(project, "TN.BumpMapping", BumpMapping);
    ReadBool(project, "TN.TangentFlag", TangentFlag);
    // High resolution has no project key here and follows from the ratio: 1 gives off, 2 gives on.
    // Without the key both values stay as the preset left them.
    if (ReadInt(project, "TN.TN_in_HF", Ratio))
        HiResFlag = Ratio > 1;
    // The last one present wins: the normals follow the attributes map,
    // which follows the heightfield.
    for (const char* key : {"HF.MosaicFlag", "AM.MosaicFlag", "TN.MosaicFlag"})
        ReadBool(project, key, MosaicFlag);
    // Same order as above: with 256 under the HF key and 128 under the TN key, the tile size ends
    // up as 128.
    for (const char* key : {"HF.MosaicSize", "AM.MosaicSize", "TN.MosaicSize"})
        ReadInt(project, key, TileSize);
    CMapWrap* pHF = nullptr;
    if (GetMap("HF", &pHF) && pHF && pHF->IsInitialised())
    {
        HFnx = pHF->GetWidth();
        HFny = pHF->GetHeight();
        HFSizeKnown = true;
    }
}

void CWizardPane_Normals::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    m_pOwner = pWizard;
    COrvelBlock* pMain = nullptr;
    CVar* pItem = nullptr;
    if (pWizard->GetProgram() && pWizard->GetProgram()->GetBlock("main", &pMain) && pMain &&
        pMain->Locals().GetItemA("AutoCalc", &pItem) && pItem && pItem->GetList() &&
        !FlagList.ItemExistsA("NoReload"))
    {
        // The marker lets the queue's values in only once, so coming back to the pane keeps what
        // the user has changed since. It is set even if there turns out to be no map group.
        FlagList.Create(VarID_void, "NoReload");
        if (MapGroupOrNull())
        {
            // In a queued calculation the normals follow the attributes
            // map's resolution and tiling.
            const ValueGetter handed = ListGetter(*pItem->GetList());
            // Read into locals so that a width without a height changes neither field.
            int nx = 0, ny = 0;
            if (ReadInt(handed, "HF.nx", nx) && ReadInt(handed, "HF.ny", ny))
            {
                HFnx = nx;
                HFny = ny;
                HFSizeKnown = true;
            }
            const bool fromAM = pItem->GetList()->ItemExistsA("AM");
            ReadBool(handed, fromAM ? "AM.MosaicFlag" : "HF.MosaicFlag", MosaicFlag);
            // The size is taken over only with tiling on; otherwise the one read in the
            // constructor stays.
            if (MosaicFlag)
                ReadInt(handed, fromAM ? "AM.MosaicSize" : "HF.MosaicSize", TileSize);
            if (ReadInt(handed, "AM.AM_in_HF", Ratio))
                HiResFlag = Ratio > 1;
        }
    }
    ShowPaneDlg(pWizard, new CWizardPaneDlg_TN(this));
}

void CWizardPane_Normals::UpdateData(bool save)
{
    if (auto* pDlg = static_cast<CWizardPaneDlg_TN*>(m_pPaneDlg))
        pDlg->Exchange(save);
    // With high resolution off the ratio is pinned to 1, so a 4 left over in the field does not
    // reach the queue or the program.
    if (save && !HiResFlag)
        Ratio = 1;
}

bool CWizardPane_Normals::OnNext()
{
    UpdateData(true);
    bool forced = false;
    const bool ok = ResTilingCheckSize(*this, kResTilingTN, forced);
    // Done before looking at the result, so the window shows the fields as the check left them
    // even when it refuses to go on.
    if (forced)
        UpdateData(false);
    if (!ok)
        return false;
    CVarList* pAutoCalc = nullptr;
    // Without an AutoCalc list there is nothing to hand on, and the bump question is not asked
    // either.
    if (!GetAutoCalc(&pAutoCalc))
        return true;
    BumpSources sources;
    sources.NewProjectWizard = m_pOwner->FindPane(PANE_ALGORITHMS) >= 0;
    sources.QueueMakesAM = pAutoCalc->ItemExistsA("Ops.GenAM");
    sources.HasAMPane = m_pOwner->FindPane(PANE_AM) >= 0;
    sources.ProjectAMUsable = GetMapFlag("AM", MAPFLAG_READY) && !GetMapFlag("AM", MAPFLAG_INVALID);
    // Every answer but No counts as agreement to switch bump mapping off.
    if (BumpMappingLacksAM(BumpMapping, sources) &&
        ShowQuery(kBumpQuestion, platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) != platform::IDNO)
    {
        // The user sees the box unticked and presses Next again.
        BumpMapping = false;
        UpdateData(false);
        return false;
    }
    TNWriteAutoCalc(*pAutoCalc, NormalsFlags{BumpMapping, TangentFlag}, *this);
    return true;
}

void CWizardPane_Normals::Commit()
{
    // Without this read, edits made since the last OnNext would be lost.
    UpdateData(true);
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain))
        return;
    TNCommit(*pMain, NormalsFlags{BumpMapping, TangentFlag}, *this, m_pOwner->FindPane(PANE_AUTOMATION) >= 0);
}

std::vector<PresetEntry> CWizardPane_Normals::PresetEntries()
{
    // The entries point straight at the pane's fields. The heightfield's size is not among them,
    // since it comes from the map or from the queue.
    return {{"BumpMapping", VarID_bool, &BumpMapping}, {"TangentFlag", VarID_bool, &TangentFlag},
            {"HiResFlag", VarID_bool, &HiResFlag},     {"TN_in_HF", VarID_int, &Ratio},
            {"MosaicFlag", VarID_bool, &MosaicFlag},   {"TileSize", VarID_int, &TileSize}};
}
