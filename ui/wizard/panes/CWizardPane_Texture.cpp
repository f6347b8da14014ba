/*
 * Implements the wizard pane that sets texture options: light map and strata overlays,
 * interpolation, anti-aliasing, and the resolution and tiling controls kept in a shared group. The
 * pane object owns the lasting values in V and Tiling, while the dialog holds working copies in
 * its controls, Group, MaxRadAA and AntiAliasOn. UpdateData moves values between the two, and the
 * dialog's click handlers first pull the controls in, then adjust, then push them back. The
 * constructor seeds the values from a preset, the maps and the project settings. OnNext validates
 * them, and Commit writes the combined result to the project's main block.
 */
#include "ui/wizard/panes/CWizardPane_Texture.h"

#include <vector>
#include <wx/slider.h>

#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/calllist/COrvelBlock.h"
#include "project/model/CurrentProject.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/panes/LightTexturePaneUtil.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "ui/wizard/panes/TextureRules.h"
#include "vars/CVarList.h"

using namespace platform::gui;

namespace
{
const DlgTemplate& TextureTemplate()
{
    // Both the table and the template are static because the template keeps only a pointer to the
    // table's entries and their count. The tiling group's controls are appended inside the lambda,
    // so the vector has its final size and address before the template reads them.
    static const std::vector<DlgControl> table = [] {
        std::vector<DlgControl> t = {
            {CWizardPaneDlg_Texture::IDC_USELM, DlgCtl::CheckBox, "Use light map", 8, 6, 96, 10},
            {CWizardPaneDlg_Texture::IDC_USETX, DlgCtl::CheckBox, "Interpolate textures", 8, 19, 96, 10},
            {CWizardPaneDlg_Texture::IDC_STRATA, DlgCtl::CheckBox, "Allow strata overlays", 8, 32, 96, 10},
            {CWizardPaneDlg_Texture::IDC_ANTIALIAS, DlgCtl::CheckBox, "Anti-aliasing", 110, 6, 90, 10},
            {CWizardPaneDlg_Texture::IDC_AATEXT, DlgCtl::Edit, nullptr, 176, 20, 26, 11, DS_READONLY | DS_CENTRE},
        };
        CResTilingGroup::AppendControls(t, kResTilingTX, 7, 52);
        return t;
    }();
    static const DlgTemplate tmpl{"", 210, 140, DF_NONE, table.data(), table.size()};
    return tmpl;
}
} // namespace

// Sources are applied from weakest to strongest: type defaults, the "Default" preset, the maps,
// then the project settings. Without a map group the pane stays at the preset values.
CWizardPane_Texture::CWizardPane_Texture() : CWizardPaneEntryPresets("CWizardPane_Texture")
{
    InitFromType(VarID_WizardPane_Texture);
    LoadPreset("Default");
    if (!MapGroupOrNull())
        return;
    // A mosaic light map only supplies the starting tiling; TX.MosaicFlag and TX.MosaicSize are
    // read further down and override it.
    CMapWrap* pMap = nullptr;
    if (GetMap("LM", &pMap) && pMap && pMap->IsMosaic())
    {
        Tiling.MosaicFlag = true;
        Tiling.TileSize = pMap->GetMosaicTileSize();
    }
    CMapWrap* pHF = nullptr;
    if (GetMap("HF", &pHF) && pHF && pHF->IsInitialised())
    {
        Tiling.HFnx = pHF->GetWidth();
        Tiling.HFny = pHF->GetHeight();
        Tiling.HFSizeKnown = true;
    }
    else
        TilingSizeFromDM(Tiling); // without a design map the size stays unknown
    // The texture follows the light map's, else the attributes map's
    // resolution unless its own setting says otherwise.
    ReadProjectSetting("AM.AM_in_HF", VarID_int, &Tiling.Ratio);
    // The order of these reads sets the priority, as each writes the same Ratio. With AM_in_HF at
    // 2, LM_in_HF at 4 and no TX_in_HF, the ratio ends at 4.
    ReadProjectSetting("LM.LM_in_HF", VarID_int, &Tiling.Ratio);
    ReadProjectSetting("TX.TX_in_HF", VarID_int, &Tiling.Ratio);
    ReadProjectSetting("TX.UseLM", VarID_bool, &V.UseLM);
    ReadProjectSetting("TX.UseTX", VarID_bool, &V.UseTX);
    ReadProjectSetting("TX.UseStrata", VarID_bool, &V.UseStrata);
    ReadProjectSetting("TX.MosaicFlag", VarID_bool, &Tiling.MosaicFlag);
    ReadProjectSetting("TX.MosaicSize", VarID_int, &Tiling.TileSize);
    ReadProjectSetting("TX.MaxRadAA", VarID_int, &V.MaxRadAA);
    // A ratio above 1 implies high resolution. The flag is only raised here, so at ratio 1 it
    // keeps whatever it had before.
    if (Tiling.Ratio > 1)
        Tiling.HiResFlag = true;
}

CWizardPane_Texture::~CWizardPane_Texture()
{
    HidePanePlain();
}

TextureValues CWizardPane_Texture::Values() const
{
    return WithTiling(V, Tiling);
}

void CWizardPane_Texture::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    m_pOwner = pWizard;
    TakeHandOverOnFirstShow(*this, Tiling, Values(), TextureReadAutoCalc);
    ShowPaneDlg(pWizard, new CWizardPaneDlg_Texture(this));
}

void CWizardPane_Texture::UpdateData(bool save)
{
    // While no dialog exists this does nothing, so callers such as OnNext go on with the values
    // already in V and Tiling.
    auto* pDlg = static_cast<CWizardPaneDlg_Texture*>(m_pPaneDlg);
    if (!pDlg)
        return;
    if (save)
    {
        pDlg->Exchange(true);
        // The pane has no separate anti-aliasing flag; level 0 means off. With level 3 and the box
        // unticked, V gets 0 while the dialog still holds 3. Exchange must run first, since it
        // fetches AntiAliasOn.
        V.MaxRadAA = pDlg->AntiAliasOn ? pDlg->MaxRadAA : 0;
        return;
    }
    pDlg->Group.LoadFrom(Tiling);
    pDlg->MaxRadAA = V.MaxRadAA;
    pDlg->AntiAliasOn = V.MaxRadAA != 0;
    pDlg->SetTrackBarFromLevel();
    pDlg->UpdateAAText();
    // The ticks must be in the window before EnableControls, which reads the check boxes
    // themselves rather than the fields.
    pDlg->Exchange(false);
    pDlg->EnableControls();
    pDlg->Group.UpdateInfo();
}

bool CWizardPane_Texture::OnNext()
{
    UpdateData(true);
    bool forced = false;
    if (!ResTilingCheckSize(Tiling, kResTilingTX, forced))
        return false;
    // The size check altered Tiling, so the controls are refreshed to show the values that will be
    // used.
    if (forced)
        UpdateData(false);
    CWizardDlg* pWizard = GetWizard();
    // Asks only if the light map is wanted, the wizard has no light map pane, and either the
    // algorithms pane is present or the project has no usable light map.
    if (V.UseLM && pWizard && pWizard->FindPane(VarID_WizardPane_LightMap) < 0 &&
        (pWizard->FindPane(VarID_WizardPane_Algorithms) >= 0 || !ProjectMapUsable("LM")))
    {
        if (ShowQuery("You have chosen to apply the light map to the texture, but no light map exisits.\r\n\r\n"
                      "Do you wish to disable the light map overlay?",
                      platform::MB_ICONQUESTION | platform::MB_YESNO, platform::IDYES) == platform::IDNO)
            return true;
        // Answering Yes clears the option and stays on this pane, so the user sees the change; the
        // next press of Next skips the question. Answering No goes on with the option still set.
        V.UseLM = false;
        UpdateData(false);
        return false;
    }
    return true;
}

void CWizardPane_Texture::Commit()
{
    COrvelBlock* pMain = CommitBlock("CWizardPane_Texture::Commit");
    if (!pMain)
        return;
    const CWizardDlg* pWizard = GetWizard();
    TextureCommit(*pMain, Values(), pWizard && pWizard->FindPane(VarID_WizardPane_Automation) >= 0);
}

// The items of the pane's preset.
std::vector<PresetEntry> CWizardPane_Texture::PresetEntries()
{
    // The entries point at the live members, so V and Tiling must outlive them.
    return TilingPresetEntries("TX_in_HF", Tiling,
                               {{"UseLM", VarID_bool, &V.UseLM},
                                {"UseTX", VarID_bool, &V.UseTX},
                                {"UseStrata", VarID_bool, &V.UseStrata},
                                {"MaxRadAA", VarID_int, &V.MaxRadAA}});
}

CWizardPaneDlg_Texture::CWizardPaneDlg_Texture(CWizardPane_Texture* pPane)
    : CWizardPaneDlg(IDD, TextureTemplate()), Group(kResTilingTX), m_pPane(pPane)
{
}

bool CWizardPaneDlg_Texture::OnInitDialog()
{
    int x = 0, y = 0, cx = 0, cy = 0;
    // The slider is not in the template, so its place is converted from dialog units to pixels and
    // it is created by hand.
    DlgRectToPixels(this, 108, 18, 66, 16, x, y, cx, cy);
    m_pTrackBar = new wxSlider(this, IDC_AALEVEL, 0, 0, 6, wxPoint(x, y), wxSize(cx, cy), wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    m_pTrackBar->SetTickFreq(1);
    m_pTrackBar->Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) {
        e.Skip();
        OnTrackBarReleased();
    });
    // One drag may raise both events; the handler works only from the slider's position, so
    // running twice gives the same result.
    m_pTrackBar->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) {
        e.Skip();
        OnTrackBarReleased();
    });
    Group.Attach(this, &m_pPane->Tiling, [this] { EnableControls(); }, [this](bool on) { m_pPane->SetNextEnabled(on); });
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnInterpolateClicked(); }, IDC_USETX);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAntiAliasClicked(); }, IDC_ANTIALIAS);
    MaxRadAA = m_pPane->V.MaxRadAA;
    AntiAliasOn = MaxRadAA != 0;
    SetTrackBarFromLevel();
    Exchange(false);
    UpdateAAText();
    return true;
}

void CWizardPaneDlg_Texture::Exchange(bool save)
{
    TextureValues& v = m_pPane->V;
    wizpanes::ExchangeControls(this,
                               {{IDC_USELM, &v.UseLM},
                                {IDC_USETX, &v.UseTX},
                                {IDC_STRATA, &v.UseStrata},
                                {IDC_ANTIALIAS, &AntiAliasOn}},
                               save);
    // Tiling is replaced only when the group accepts its controls' contents; otherwise it keeps
    // its former values, although the check boxes have already been stored.
    if (!save)
        Group.Exchange(false);
    else if (Group.Exchange(true))
        Group.StoreTo(m_pPane->Tiling);
}

void CWizardPaneDlg_Texture::SetTrackBarFromLevel()
{
    if (m_pTrackBar)
        m_pTrackBar->SetValue(AntiAliasPosition(MaxRadAA, AntiAliasOn));
}

void CWizardPaneDlg_Texture::UpdateAAText()
{
    SetDlgItemText(this, IDC_AATEXT, AntiAliasText(MaxRadAA, AntiAliasOn));
}

void CWizardPaneDlg_Texture::EnableControls()
{
    const bool interpolate = IsDlgButtonChecked(this, IDC_USETX);
    EnableDlgItem(this, kResTilingTX.HiResId, interpolate);
    Group.EnableControls();
    const bool aa = IsDlgButtonChecked(this, IDC_ANTIALIAS);
    if (m_pTrackBar)
    {
        // Unticking moves the slider to 0 but leaves MaxRadAA alone, as SetValue raises no scroll
        // event. Ticking the box again can therefore restore the earlier level.
        m_pTrackBar->Enable(aa);
        if (!aa)
            m_pTrackBar->SetValue(0);
    }
    EnableDlgItem(this, IDC_AATEXT, aa);
    Refresh();
}

void CWizardPaneDlg_Texture::OnInterpolateClicked()
{
    Exchange(true);
    if (!m_pPane->V.UseTX)
    {
        // A high-resolution texture needs interpolation.
        Group.HiRes = false;
        Group.Ratio = 1;
        // Storing the group keeps Tiling in step with it, so the pane does not hold on to the old
        // ratio.
        Group.StoreTo(m_pPane->Tiling);
    }
    Exchange(false);
    EnableControls();
    Group.UpdateInfo();
}

void CWizardPaneDlg_Texture::OnAntiAliasClicked()
{
    Exchange(true);
    SetTrackBarFromLevel();
    EnableControls();
    UpdateAAText();
}

void CWizardPaneDlg_Texture::OnTrackBarReleased()
{
    if (!m_pTrackBar)
        return;
    // Dragging to a level above 0 also turns anti-aliasing on. V.MaxRadAA is not touched until
    // UpdateData saves.
    MaxRadAA = AntiAliasLevelFromPosition(m_pTrackBar->GetValue());
    if (MaxRadAA > 0)
    {
        AntiAliasOn = true;
        Exchange(false);
    }
    UpdateAAText();
}
