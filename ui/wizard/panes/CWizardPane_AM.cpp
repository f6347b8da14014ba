/*
 * Lets the user pick the attributes map's default climate, resolution and tiling, and turns that
 * choice into calls of the wizard's program. The constructor fills the pane's fields from the
 * preset and then from the project, and ShowPane adds what earlier steps left in the main block's
 * AutoCalc list. The dialog class only moves values between those fields and the controls. OnNext
 * and Commit therefore call UpdateData(true) before they use the fields; OnNext then checks the
 * size and hands the choice on through AutoCalc, while Commit writes it to the main block.
 */
#include "ui/wizard/panes/CWizardPane_AM.h"

#include <iterator>
#include <vector>
#include <wx/choice.h>
#include <wx/wx.h>

#include "app/CClimate.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelProgram.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/panes/CResTilingGroup.h"
#include "ui/wizard/panes/DerivedPaneRules.h"
#include "ui/wizard/panes/PanePresets.h"
#include "ui/wizard/panes/PaneSupport.h"

using namespace platform::gui;
using namespace panepresets;

namespace
{
enum : int
{
    IDD_AM = 302,
    IDC_CLIMATE = 1263,
    PANE_ALGORITHMS = 205,
    PANE_AUTOMATION = 218,
};
constexpr const char* kClass = "CWizardPane_AM";

const DlgTemplate& Template()
{
    // Static because the template below keeps a raw pointer into this vector and its size; a local
    // vector would leave that pointer dangling after the first call.
    static const std::vector<DlgControl> controls = [] {
        std::vector<DlgControl> c{
            {IDC_STATIC, DlgCtl::Static, "Default climate:", 7, 9, 60, 8},
            {IDC_CLIMATE, DlgCtl::ComboList, nullptr, 70, 6, 133, 14},
        };
        CResTilingGroup::AppendControls(c, kResTilingAM, 7, 26);
        return c;
    }();
    static const DlgTemplate tmpl{"", 210, 100, DF_NONE, controls.data(), controls.size()};
    return tmpl;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    // The false argument makes the comparison ignore case, so a project type of "dm" matches "DM"
    // as well.
    return wxString::FromUTF8(a).IsSameAs(wxString::FromUTF8(b), false);
}

std::string ClimateName(int index)
{
    // An index that yields no climate gives an empty name rather than an error.
    CClimate* pClimate = nullptr;
    return GetClimate(index, &pClimate) && pClimate ? pClimate->Name : std::string();
}

class CWizardPaneDlg_AM : public CWizardPaneDlg
{
  public:
    explicit CWizardPaneDlg_AM(CWizardPane_AM* pPane) : CWizardPaneDlg(IDD_AM, Template()), m_pPane(pPane) {}

    bool OnInitDialog() override
    {
        // The group reports back through two callbacks: one refreshes which controls are enabled,
        // the other switches the wizard's Next button.
        Group.Attach(this, m_pPane, [this] { EnableControls(); }, [this](bool on) { m_pPane->SetNextEnabled(on); });
        if (auto* pCombo = GetDlgItemAs<wxChoice>(this, IDC_CLIMATE))
        {
            // One entry is added for each index, even when its name is empty, so that a position
            // in the list equals a climate index. Exchange relies on this in both directions.
            for (int i = 0; i < GetClimateCount(); ++i)
                pCombo->Append(wxString::FromUTF8(ClimateName(i)));
            pCombo->Enable(m_pPane->ClimateSelectable);
        }
        return true;
    }

    void EnableControls() { Group.EnableControls(); }

    // With save set, values go from the controls to the pane, otherwise from the pane to the
    // controls. The group sits between the two, so its calls run in opposite order in the two
    // branches.
    void Exchange(bool save)
    {
        auto* pCombo = GetDlgItemAs<wxChoice>(this, IDC_CLIMATE);
        if (save)
        {
            // With nothing selected sel is wxNOT_FOUND, which is negative, so the test below fails
            // and DefaultClimate keeps its earlier name.
            const int sel = pCombo ? pCombo->GetSelection() : wxNOT_FOUND;
            if (sel >= 0 && sel < GetClimateCount())
                m_pPane->DefaultClimate = ClimateName(sel);
            Group.Exchange(true);
            Group.StoreTo(*m_pPane);
            return;
        }
        if (pCombo && pCombo->GetCount() > 0)
        {
            // An unknown name falls back to the first climate, and the next save then stores that
            // climate's name. The loop doesn't stop at a match, so among equal names the last one
            // is selected.
            int sel = 0;
            for (int i = 0; i < GetClimateCount(); ++i)
                if (EqualsNoCase(ClimateName(i), m_pPane->DefaultClimate))
                    sel = i;
            pCombo->SetSelection(sel);
        }
        Group.LoadFrom(*m_pPane);
        Group.Exchange(false);
        Group.UpdateInfo();
        EnableControls();
    }

    CResTilingGroup Group{kResTilingAM};

  private:
    CWizardPane_AM* m_pPane;
};

// Block "main" of the wizard's program when it exists.
COrvelBlock* ExistingMain(const CWizardDlg& wizard)
{
    COrvelBlock* pMain = nullptr;
    return wizard.GetProgram() && wizard.GetProgram()->GetBlock("main", &pMain) ? pMain : nullptr;
}
} // namespace

// The order of the reads sets their priority: the preset comes first and the project's settings
// replace it. AM.Climate is read after DM.Climate, so the attributes map's own climate wins over
// the design map's.
CWizardPane_AM::CWizardPane_AM() : CWizardPaneEntryPresets(kClass)
{
    InitFromType(219);
    LoadPreset("Default");
    const ValueGetter project = ProjectGet;
    ReadString(project, "DM.Climate", DefaultClimate);
    ReadString(project, "AM.Climate", DefaultClimate);
    // The flag follows a stored ratio, so 4 turns high resolution on and 1 turns it off. Without
    // the setting the preset's flag stands.
    if (ReadInt(project, "AM.AM_in_HF", Ratio))
        HiResFlag = Ratio > 1;
    bool hfMosaic = false;
    // Tiling is taken from the heightfield only when it is on there. The attributes map's own
    // settings are read afterwards and can still override it.
    if (ReadBool(project, "HF.MosaicFlag", hfMosaic) && hfMosaic)
    {
        MosaicFlag = true;
        ReadInt(project, "HF.MosaicSize", TileSize);
    }
    ReadBool(project, "AM.MosaicFlag", MosaicFlag);
    ReadInt(project, "AM.MosaicSize", TileSize);
    CMapWrap* pHF = nullptr;
    if (GetMap("HF", &pHF) && pHF && pHF->IsInitialised())
    {
        HFnx = pHF->GetWidth();
        HFny = pHF->GetHeight();
        HFSizeKnown = true;
    }
}

void CWizardPane_AM::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    m_pOwner = pWizard;
    // The algorithms pane serves as the mark of the new-project wizard; without it the pane is
    // working on an open project.
    const bool newProject = pWizard->FindPane(PANE_ALGORITHMS) >= 0;
    COrvelBlock* pMain = ExistingMain(*pWizard);
    CVarList* pAutoCalc = nullptr;
    CVar* pItem = nullptr;
    if (pMain && pMain->Locals().GetItemA("AutoCalc", &pItem) && pItem)
        pAutoCalc = pItem->GetList();
    // Values handed over by the heightfield pane count on the first showing
    // only, so that edits survive going back and forth.
    if (newProject && pAutoCalc && !pMain->Locals().ItemExistsA("Flags.NoReload.AM"))
    {
        const ValueGetter handed = ListGetter(*pAutoCalc);
        int nx = 0, ny = 0;
        // The size is replaced only when both numbers were handed over, so a width is never paired
        // with a height from another source.
        if (ReadInt(handed, "HF.nx", nx) && ReadInt(handed, "HF.ny", ny))
        {
            HFnx = nx;
            HFny = ny;
            HFSizeKnown = true;
        }
        // The item carries no value, its existence is the mark tested above. It lives in the main
        // block rather than in the pane, and is set even when no size was handed over.
        pMain->Locals().CreateEx(VarID_void, "Flags.NoReload.AM");
        bool mosaic = false;
        if (ReadBool(handed, "HF.MosaicFlag", mosaic) && mosaic)
        {
            MosaicFlag = true;
            ReadInt(handed, "HF.MosaicSize", TileSize);
        }
    }
    // A design-map project keeps the climate of its design map.
    ClimateSelectable = true;
    // An open project is judged by its design map's ready flag, a new one by the ProjType entry,
    // which the design map size pane sets to "DM". If neither applies, the climate stays
    // selectable.
    if (!newProject)
        ClimateSelectable = !GetMapFlag("DM", MAPFLAG_READY);
    else if (pAutoCalc)
    {
        std::string type;
        if (ReadString(ListGetter(*pAutoCalc), "ProjType", type) && EqualsNoCase(type, "DM"))
            ClimateSelectable = false;
    }
    // ClimateSelectable must be settled before this point, because OnInitDialog reads it when it
    // enables the climate list.
    ShowPaneDlg(pWizard, new CWizardPaneDlg_AM(this));
}

void CWizardPane_AM::UpdateData(bool save)
{
    if (auto* pDlg = static_cast<CWizardPaneDlg_AM*>(m_pPaneDlg))
        pDlg->Exchange(save);
    // Without high resolution the ratio is 1 whatever the field held: a ratio of 4 with the flag
    // off is saved as 1. This also applies when there is no window.
    if (save && !HiResFlag)
        Ratio = 1;
}

bool CWizardPane_AM::OnNext()
{
    UpdateData(true);
    bool forced = false;
    // The check can change the pane's fields and reports that through forced. They are then copied
    // back to the controls, even when the step is refused, so that the window shows the values in
    // force.
    const bool ok = ResTilingCheckSize(*this, kResTilingAM, forced);
    if (forced)
        UpdateData(false);
    if (!ok)
        return false;
    // A missing AutoCalc list doesn't hold the user back; later panes just get no values from this
    // one.
    CVarList* pAutoCalc = nullptr;
    if (GetAutoCalc(&pAutoCalc))
        AMWriteAutoCalc(*pAutoCalc, *this);
    return true;
}

void CWizardPane_AM::Commit()
{
    UpdateData(true);
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain))
        return;
    // The last argument tells the commit whether the calculation queue is part of this wizard. The
    // owner it asks is the one recorded by ShowPane.
    AMCommit(*pMain, DefaultClimate, *this, ClimateSelectable, m_pOwner->FindPane(PANE_AUTOMATION) >= 0);
}

std::vector<PresetEntry> CWizardPane_AM::PresetEntries()
{
    // The entries point straight at the pane's fields, so the pane must outlive the list. The
    // names are the keys of stored presets: the ratio is kept as "AM_in_HF", and renaming a key
    // would lose touch with presets already saved.
    return {{"DefaultClimate", VarID_string, &DefaultClimate},
            {"HiResFlag", VarID_bool, &HiResFlag},
            {"AM_in_HF", VarID_int, &Ratio},
            {"MosaicFlag", VarID_bool, &MosaicFlag},
            {"TileSize", VarID_int, &TileSize}};
}
