/*
 * Implements two wizard panes that collect the parameters of a generated height field, one for a
 * fractal and one for Perlin noise. Each pane keeps its settings in Values, and a dialog class in
 * the unnamed namespace shows them while the pane's window exists. UpdateData moves data between
 * the two, OnNext stores the screen before the wizard moves on, and Commit hands Values to a
 * helper that extends the wizard's main block. The Perlin pane also bounds its sliders by the size
 * of the height field, so that size has to be known before the controls are filled.
 */
#include "ui/wizard/panes/CWizardPane_Fractal.h"

#include <algorithm>
#include <iterator>
#include <wx/slider.h>

#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "project/calllist/COrvelBlock.h"
#include "project/model/CurrentProject.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

using namespace platform::gui;
using namespace wizpanes;

namespace
{
// The numbers 1231 and 1232 each carry two names, because the two dialogs use them for different
// controls. An id has to be unique only within its own dialog, so a new control needs checking
// against that dialog's template and sliders.
enum : int
{
    IDD_FRACTAL = 195,
    IDC_MINALT = 1220,
    IDC_MAXALT = 1221,
    IDC_HSCALE = 1222,
    IDC_WRAP = 1223,
    IDC_PERSISTENCE = 1230,
    IDC_READOUT = 1231,
    IDC_LMAX = 1232,
    IDD_PERLIN = 196,
    IDC_OCTAVES_TEXT = 1231,
    IDC_SCALE_TEXT = 1232,
    IDC_MEANALT = 1241,
    IDC_ALTRANGE = 1242,
    IDC_SCALE_SLIDER = 1252,
    IDC_OCTAVES_SLIDER = 1253,
};

// The edits and check box of each pane and the values they show.
void ExchangeFractal(wxWindow* host, FractalValues& v, bool save)
{
    // With save set the controls are read into v, otherwise v is written to the controls. Lmax is
    // missing here because it lives on a slider; UpdateData carries it separately.
    ExchangeControls(host,
                     {{IDC_MAXALT, &v.MaxAlt},
                      {IDC_MINALT, &v.MinAlt},
                      {IDC_HSCALE, &v.HorizScale},
                      {IDC_PERSISTENCE, &v.Persistence},
                      {IDC_WRAP, &v.Wrap}},
                     save);
}
void ExchangePerlin(wxWindow* host, PerlinValues& v, bool save)
{
    // The two read-only texts take part as well, so a save reads FeatureScale and nOctaves back
    // from the text on screen and not from the sliders. Code that changes either value must call
    // Fill before the next save, or the old text overwrites the change.
    ExchangeControls(host,
                     {{IDC_PERSISTENCE, &v.Persistence},
                      {IDC_ALTRANGE, &v.AltRange},
                      {IDC_MEANALT, &v.MeanAlt},
                      {IDC_SCALE_TEXT, &v.FeatureScale},
                      {IDC_OCTAVES_TEXT, &v.nOctaves}},
                     save);
}

// The slider is not in the table. OnInitDialog creates it at y 89 with height 16, which ends at
// 105 and fits above the read-out at 110.
const DlgControl kFractalControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Max. alt. (m)", 7, 9, 70, 8},
    {IDC_MAXALT, DlgCtl::Edit, nullptr, 80, 7, 50, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Min. alt. (m)", 7, 25, 70, 8},
    {IDC_MINALT, DlgCtl::Edit, nullptr, 80, 23, 50, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Horizontal scale. (m)", 7, 41, 70, 8},
    {IDC_HSCALE, DlgCtl::Edit, nullptr, 80, 39, 50, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Fractal persistence", 7, 57, 70, 8},
    {IDC_PERSISTENCE, DlgCtl::Edit, nullptr, 80, 55, 50, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "( 0 < p < 1)", 135, 57, 60, 8},
    {IDC_WRAP, DlgCtl::CheckBox, "Edge wrapping", 7, 73, 120, 10},
    {IDC_READOUT, DlgCtl::Edit, nullptr, 7, 110, 196, 12, DS_READONLY},
};
const DlgTemplate kFractalTemplate{"", 210, 130, DF_NONE, kFractalControls, std::size(kFractalControls)};

// Both sliders are created by OnInitDialog in the gap between label and text: they start at x 60
// and are 110 wide, ending at 170, just before the texts at 172.
const DlgControl kPerlinControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Feature scale:", 7, 9, 50, 8},
    {IDC_SCALE_TEXT, DlgCtl::Edit, nullptr, 172, 7, 31, 12, DS_READONLY | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "nOctaves:", 7, 28, 50, 8},
    {IDC_OCTAVES_TEXT, DlgCtl::Edit, nullptr, 172, 26, 31, 12, DS_READONLY | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Persistence:", 7, 49, 50, 8},
    {IDC_PERSISTENCE, DlgCtl::Edit, nullptr, 60, 47, 50, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Alt. range:", 7, 66, 50, 8},
    {IDC_ALTRANGE, DlgCtl::Edit, nullptr, 60, 64, 50, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Average alt:", 7, 83, 50, 8},
    {IDC_MEANALT, DlgCtl::Edit, nullptr, 60, 81, 50, 12, DS_BORDER},
};
const DlgTemplate kPerlinTemplate{"", 210, 105, DF_NONE, kPerlinControls, std::size(kPerlinControls)};

class CWizardPaneDlg_Fractal : public CWizardPaneDlg
{
  public:
    // The pane argument is not stored, since this dialog reads nothing but its own slider.
    explicit CWizardPaneDlg_Fractal(CWizardPane_Fractal*) : CWizardPaneDlg(IDD_FRACTAL, kFractalTemplate) {}
    bool OnInitDialog() override
    {
        MakeSlider(this, IDC_LMAX, 7, 89, 196, 16, 7, 13, 1);
        // Moving the slider refreshes only the read-out. Values.Lmax keeps its old number until
        // UpdateData saves.
        Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { ReadOut(); });
        return true;
    }
    void ReadOut() { SetDlgItemText(this, IDC_READOUT, FractalReadOut(SliderPos(this, IDC_LMAX))); }
};

class CWizardPaneDlg_Perlin : public CWizardPaneDlg
{
  public:
    explicit CWizardPaneDlg_Perlin(CWizardPane_Perlin* pPane) : CWizardPaneDlg(IDD_PERLIN, kPerlinTemplate), m_pPane(pPane)
    {
    }
    bool OnInitDialog() override
    {
        MakeSlider(this, IDC_SCALE_SLIDER, 60, 5, 110, 16, 1, 100, 10);
        MakeSlider(this, IDC_OCTAVES_SLIDER, 60, 24, 110, 16, 1, 8, 1);
        Bind(wxEVT_SLIDER, &CWizardPaneDlg_Perlin::OnSlider, this);
        return true;
    }
    void OnSlider(wxCommandEvent& e)
    {
        // Saving comes first so that typed persistence, range and average survive the Fill below,
        // which rewrites every edit. It must also precede the assignments, because it loads the
        // old scale and octave texts into Values.
        m_pPane->UpdateData(true);
        if (e.GetId() == DlgId(IDC_SCALE_SLIDER))
        {
            // Slider positions are hundredths, so position 25 stands for a feature scale of 0.25.
            m_pPane->Values.FeatureScale = static_cast<float>(SliderPos(this, IDC_SCALE_SLIDER)) / 100.0f;
            Fill();
            // The octave limit depends on the feature scale, so a scale move has to renew the
            // ranges. An octave move changes neither limit and needs only the Fill.
            Ranges();
        }
        else
        {
            m_pPane->Values.nOctaves = SliderPos(this, IDC_OCTAVES_SLIDER);
            Fill();
        }
    }
    void Fill() { ExchangePerlin(this, m_pPane->Values, false); }
    void Ranges()
    {
        int minPos = 1, octaves = 0;
        // ApplyLimits may change Values as well as give the limits. In that case texts and
        // positions are written again, after the ranges, so that the sliders can take the new
        // positions.
        const bool changed = m_pPane->ApplyLimits(minPos, octaves);
        SetSliderRange(this, IDC_SCALE_SLIDER, minPos, 100, 10);
        SetSliderRange(this, IDC_OCTAVES_SLIDER, 1, octaves, 1);
        if (changed)
        {
            Fill();
            Positions();
        }
    }
    void Positions()
    {
        // Adding 0.5 before the cast rounds to the nearest position: a product of 28.99 gives 29,
        // where plain truncation would give 28.
        SetSliderPos(this, IDC_SCALE_SLIDER, static_cast<int>(m_pPane->Values.FeatureScale * 100.0f + 0.5f));
        SetSliderPos(this, IDC_OCTAVES_SLIDER, m_pPane->Values.nOctaves);
    }

  private:
    CWizardPane_Perlin* m_pPane;
};

bool HasQueue(CWizardDlg* pWizard)
{
    // FindPane gives a negative index when the wizard has no such pane. A null wizard counts as
    // having no queue.
    return pWizard && pWizard->FindPane(VarID_WizardPane_Automation) >= 0;
}
} // namespace

// ---- Fractal ----
CWizardPane_Fractal::CWizardPane_Fractal() : CWizardPaneTablePresets("CWizardPane_Fractal")
{
    InitFromType(VarID_WizardPane_Fractal);
    // The preset is loaded before the project's settings are read, so it cannot overwrite them.
    LoadPreset("Default");
    FractalValues& v = Values;
    ProjectSetting("HF.Fractal.lmax", VarID_int, &v.Lmax);
    ProjectSetting("HF.Fractal.MaxAlt", VarID_float, &v.MaxAlt);
    ProjectSetting("HF.Fractal.MinAlt", VarID_float, &v.MinAlt);
    // Unlike the other five settings, this one has no Fractal part in its name.
    ProjectSetting("HF.HorizScale", VarID_float, &v.HorizScale);
    ProjectSetting("HF.Fractal.Persistence", VarID_float, &v.Persistence);
    ProjectSetting("HF.Fractal.WrapFlag", VarID_bool, &v.Wrap);
}

void CWizardPane_Fractal::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    ShowPaneDlg(pWizard, new CWizardPaneDlg_Fractal(this));
}

void CWizardPane_Fractal::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_Fractal*>(m_pPaneDlg);
    // Without a window there is nothing to exchange and Values stay as they are, so OnNext and
    // Commit can call this whether or not the pane is shown.
    if (!pDlg)
        return;
    ExchangeFractal(pDlg, Values, save);
    if (save)
    {
        Values.Lmax = SliderPos(pDlg, IDC_LMAX);
        return;
    }
    SetSliderPos(pDlg, IDC_LMAX, Values.Lmax);
    // ReadOut takes its number from the slider, so the position has to be set first.
    pDlg->ReadOut();
}

bool CWizardPane_Fractal::OnNext()
{
    if (auto* pDlg = static_cast<CWizardPaneDlg_Fractal*>(m_pPaneDlg))
    {
        // The edits are checked before UpdateData, so a text that fails the check stops the step
        // before it reaches Values.
        for (int id : {IDC_MAXALT, IDC_MINALT, IDC_HSCALE, IDC_PERSISTENCE})
            if (!CheckEditFloat(pDlg, id))
                return false;
    }
    UpdateData(true);
    // Equal altitudes pass: 100 and 100 are accepted, 101 and 100 are not.
    if (Values.MinAlt > Values.MaxAlt)
    {
        ShowNotification("The minimum altitude must not be above the maximum altitude.", platform::MB_ICONINFORMATION);
        if (m_pPaneDlg)
            if (wxWindow* edit = GetDlgItem(m_pPaneDlg, IDC_MINALT))
                edit->SetFocus();
        return false;
    }
    COrvelBlock* pMain = nullptr;
    if (GetMainBlock(&pMain))
        FractalWriteAutoCalc(*pMain, Values.Lmax);
    return true;
}

void CWizardPane_Fractal::Commit()
{
    UpdateData(true);
    if (COrvelBlock* pMain =
            CommitBlock("CWizardPane_Fractal::Commit", "cannot get or create AutoCalc settings"))
        FractalCommit(*pMain, Values, HasQueue(m_pOwner));
}

// ---- Perlin ----
CWizardPane_Perlin::CWizardPane_Perlin() : CWizardPaneTablePresets("CWizardPane_Perlin")
{
    InitFromType(VarID_WizardPane_Perlin);
    LoadPreset("Default");
    ProjectSettings(kPerlinValues, Values, "HF.");
    CMapWrap* pHF = nullptr;
    // The size is taken only from an initialised map; otherwise both sides keep the default of
    // 512.
    if (GetMap("HF", &pHF) && pHF && pHF->IsInitialised())
    {
        HFWidth = pHF->GetWidth();
        HFHeight = pHF->GetHeight();
    }
}

bool CWizardPane_Perlin::ApplyLimits(int& minScalePos, int& octaveLimit)
{
    // The longer side sets both limits, so a field of 512 by 2048 is treated as 2048.
    const int size = std::max(HFWidth, HFHeight);
    octaveLimit = PerlinOctaveLimit(size, Values.FeatureScale);
    minScalePos = PerlinMinScalePos(size);
    bool changed = false;
    if (Values.nOctaves > octaveLimit)
    {
        Values.nOctaves = octaveLimit;
        changed = true;
    }
    // The lowest position is in hundredths too: with a limit of 5, a scale of 0.02 is raised to
    // 0.05.
    if (Values.FeatureScale < static_cast<float>(minScalePos) / 100.0f)
    {
        Values.FeatureScale = static_cast<float>(minScalePos) / 100.0f;
        changed = true;
    }
    return changed;
}

void CWizardPane_Perlin::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    COrvelBlock* pMain = nullptr;
    CVar* pAuto = nullptr;
    // Each test guards the pointer used by the next, so the order must stay. The handed-over size
    // has to arrive before the dialog is made, because the slider limits are worked out from it.
    if (pWizard->FindPane(VarID_WizardPane_Algorithms) >= 0 && pWizard->GetProgram() &&
        pWizard->GetProgram()->GetBlock("main", &pMain) && pMain->Locals().GetItemA("AutoCalc", &pAuto) && pAuto &&
        pAuto->GetList())
    {
        pAuto->GetList()->GetItemValueA("HF.nx", VarID_int, &HFWidth);
        pAuto->GetList()->GetItemValueA("HF.ny", VarID_int, &HFHeight);
    }
    ShowPaneDlg(pWizard, new CWizardPaneDlg_Perlin(this));
}

void CWizardPane_Perlin::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_Perlin*>(m_pPaneDlg);
    if (!pDlg)
        return;
    if (save)
    {
        ExchangePerlin(pDlg, Values, true);
        return;
    }
    // Fill shows the values, Ranges may correct them and sets the slider limits, and Positions
    // comes last so that the sliders are placed within those limits.
    pDlg->Fill();
    pDlg->Ranges();
    pDlg->Positions();
}

bool CWizardPane_Perlin::OnNext()
{
    UpdateData(true);
    return true;
}

void CWizardPane_Perlin::Commit()
{
    UpdateData(true);
    if (COrvelBlock* pMain =
            CommitBlock("CWizardPane_Perlin::Commit", "cannot get or create AutoCalc settings"))
        PerlinCommit(*pMain, Values, HasQueue(m_pOwner));
}
