/*
 * Runs the two design map steps: choosing the map's size as a ratio of the heightfield, and
 * setting the parameters it is generated from. Each pane keeps its values in its own fields, which
 * a small dialog class shows and changes. The size pane loads its preset and project values on the
 * first showing, and its OnNext may round the heightfield to fit the ratio and passes the result
 * on through the AutoCalc list. The parameters pane loads its values in the constructor and reads
 * the sliders back in UpdateData. In both, Commit writes the final values to the main block.
 */
#include "ui/wizard/panes/CWizardPane_Design.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <wx/button.h>
#include <wx/choice.h>

#include "app/CClimate.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "project/calllist/COrvelBlock.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"

using namespace platform::gui;
using namespace wizpanes;

namespace
{
enum : int
{
    IDD_DESIGN = 197,
    IDC_READOUT = 1364,
    IDC_RATIO = 1365,
    IDD_DESIGN2 = 198,
    IDC_SEALAND = 1005,
    IDC_CLIFFS = 1017,
    IDC_LAKES = 1019,
    IDC_EROSION = 1020,
    IDC_FLATSTEEP = 1033,
    IDC_FEATURES = 1034,
    IDC_CLIMATE = 1099,
    IDC_CLIMATE_INFO = 1146,
    IDC_NOISE_STRENGTH = 1228,
    IDC_NOISE_SHAPE = 1229,
};

const DlgControl kDesignControls[] = {
    {IDC_STATIC, DlgCtl::Static, "HF/DM ratio", 7, 9, 50, 8},
    {IDC_RATIO, DlgCtl::ComboList, nullptr, 60, 6, 50, 14},
    {IDC_READOUT, DlgCtl::Edit, nullptr, 7, 28, 196, 12, DS_READONLY},
};
const DlgTemplate kDesignTemplate{"", 210, 60, DF_NONE, kDesignControls, std::size(kDesignControls)};

// The sliders of the parameters pane, top to bottom.
struct SliderRow
{
    // A slider runs from 0 to max, with a mark at each tick. Erosion uses 0 to 10 in steps of 1,
    // the others 0 to 100 in steps of 10.
    int id;
    const char* label;
    const char* low;
    const char* high;
    int max;
    int tick;
};
// A row's index fixes its height in the window, for the labels and the slider alike. A new row
// also needs its own M4TR_ROW entry below, or its slider would appear without labels.
const SliderRow kRows[] = {
    {IDC_SEALAND, "Average altitude:", "sea", "land", 100, 10},
    {IDC_FLATSTEEP, "Altitude range:", "flat", "steep", 100, 10},
    {IDC_FEATURES, "Scale of features:", "tiny", "vast", 100, 10},
    {IDC_NOISE_STRENGTH, "Noise strength:", "none", "high", 100, 10},
    {IDC_NOISE_SHAPE, "Noise shape:", "rolling", "fractal", 100, 10},
    {IDC_CLIFFS, "Cliffs and terraces:", "none", "many", 100, 10},
    {IDC_EROSION, "Erosion:", "none", "strong", 10, 1},
    {IDC_LAKES, "Lakes:", "few", "many", 100, 10},
};
// Row i starts at 5 + 18 * i, so the eighth starts at 131. Its slider is 15 high and ends at 146,
// just above the climate list at 152; a ninth row would run into it.
constexpr int kRowY = 5, kRowStep = 18;

// Only the labels and the climate controls are listed here; the sliders are created in
// OnInitDialog from the same rows. The labels sit 3 units lower than the start of their row.
const DlgControl kDesign2Controls[] = {
#define M4TR_ROW(i)                                                                                                    \
    {IDC_STATIC, DlgCtl::Static, kRows[i].label, 5, kRowY + 3 + (i) * kRowStep, 68, 8},                              \
        {IDC_STATIC, DlgCtl::Static, kRows[i].low, 74, kRowY + 3 + (i) * kRowStep, 28, 8},                           \
        {IDC_STATIC, DlgCtl::Static, kRows[i].high, 206, kRowY + 3 + (i) * kRowStep, 30, 8}
    M4TR_ROW(0), M4TR_ROW(1), M4TR_ROW(2), M4TR_ROW(3), M4TR_ROW(4), M4TR_ROW(5), M4TR_ROW(6), M4TR_ROW(7),
#undef M4TR_ROW
    {IDC_STATIC, DlgCtl::Static, "Default climate:", 5, 155, 68, 8},
    {IDC_CLIMATE, DlgCtl::ComboList, nullptr, 74, 152, 130, 14},
    {IDC_CLIMATE_INFO, DlgCtl::PushButton, "?", 208, 152, 20, 14},
};
const DlgTemplate kDesign2Template{"", 240, 175, DF_NONE, kDesign2Controls, std::size(kDesign2Controls)};

int ClimateCount()
{
    CVarList* pList = nullptr;
    // Without a climate list the count is 0, and the climate combo stays empty.
    return GetClimateList(&pList) && pList ? pList->nItems() : 0;
}

std::string ClimateName(int index)
{
    CClimate* pClimate = nullptr;
    // The test for a negative index comes first because Selection gives -1 when nothing is chosen;
    // the name is then empty.
    return index >= 0 && GetClimate(index, &pClimate) && pClimate ? pClimate->Name : std::string();
}

class CWizardPaneDlg_Design : public CWizardPaneDlg
{
  public:
    explicit CWizardPaneDlg_Design(CWizardPane_Design* pPane)
        : CWizardPaneDlg(IDD_DESIGN, kDesignTemplate), m_pPane(pPane)
    {
    }
    bool OnInitDialog() override
    {
        if (auto* combo = dynamic_cast<wxChoice*>(GetDlgItem(this, IDC_RATIO)))
        {
            // The order of these texts must agree with DMComboIndex and DMRatioOfIndex, which
            // translate between a position and a ratio.
            for (const char* text : {"16", "32", "64", "128"})
                combo->Append(text);
            combo->SetSelection(DMComboIndex(m_pPane->Ratio));
            combo->Bind(wxEVT_CHOICE, [this, combo](wxCommandEvent&) {
                // The ratio goes straight into the pane, so the read-out, which is computed from
                // the pane's fields, can be refreshed at once.
                m_pPane->Ratio = DMRatioOfIndex(combo->GetSelection());
                ShowReadOut();
            });
        }
        ShowReadOut();
        return true;
    }
    void ShowReadOut() { SetDlgItemText(this, IDC_READOUT, m_pPane->ReadOut()); }

  private:
    CWizardPane_Design* m_pPane;
};

class CWizardPaneDlg_Design2 : public CWizardPaneDlg
{
  public:
    explicit CWizardPaneDlg_Design2(CWizardPane_Design2* pPane)
        : CWizardPaneDlg(IDD_DESIGN2, kDesign2Template), m_pPane(pPane)
    {
    }
    bool OnInitDialog() override
    {
        // The sliders take their ids, ranges and heights from kRows, which keeps them level with
        // the labels of the template.
        for (size_t i = 0; i < std::size(kRows); ++i)
            MakeSlider(this, kRows[i].id, 100, kRowY + static_cast<int>(i) * kRowStep, 105, 15, 0, kRows[i].max,
                       kRows[i].tick);
        if (auto* combo = dynamic_cast<wxChoice*>(GetDlgItem(this, IDC_CLIMATE)))
        {
            // Entries are added in index order, so that the selected position can be used directly
            // as ClimateIndex.
            for (int i = 0; i < ClimateCount(); ++i)
                combo->Append(wxString::FromUTF8(ClimateName(i)));
            combo->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { EnableInfo(); });
        }
        if (wxWindow* info = GetDlgItem(this, IDC_CLIMATE_INFO))
            info->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
                CClimate* pClimate = nullptr;
                if (GetClimate(Selection(), &pClimate) && pClimate)
                    pClimate->ShowInfo();
            });
        // ExistingMap has to be set before the window opens, as it is read only here for the
        // controls. The three sliders disabled are the ones UpdateData sets to 0.
        if (m_pPane->ExistingMap)
            for (int id : {IDC_SEALAND, IDC_FLATSTEEP, IDC_FEATURES})
                EnableDlgItem(this, id, false);
        return true;
    }
    int Selection() const
    {
        const auto* combo = dynamic_cast<const wxChoice*>(GetDlgItem(this, IDC_CLIMATE));
        // A missing combo and an empty selection both give -1, so callers have one case to handle.
        return combo ? combo->GetSelection() : -1;
    }
    void Select(int index)
    {
        // An index outside the list clears the selection instead of picking a neighbour. With 5
        // climates an index of 7 shows nothing, and the next save stores -1.
        if (auto* combo = dynamic_cast<wxChoice*>(GetDlgItem(this, IDC_CLIMATE)))
            combo->SetSelection(index >= 0 && index < static_cast<int>(combo->GetCount()) ? index : wxNOT_FOUND);
        // SetSelection sends no wxEVT_CHOICE, so the handler bound in OnInitDialog doesn't run and
        // the button must be updated here.
        EnableInfo();
    }
    void EnableInfo()
    {
        CClimate* pClimate = nullptr;
        // The button is enabled only for a climate that has author's notes to show.
        EnableDlgItem(this, IDC_CLIMATE_INFO,
                            GetClimate(Selection(), &pClimate) && pClimate && !pClimate->AuthorsNotes.empty());
    }

  private:
    CWizardPane_Design2* m_pPane;
};
} // namespace

// ---- Design map size ----
CWizardPane_Design::CWizardPane_Design()
{
    InitFromType(VarID_WizardPane_Design);
}

std::string CWizardPane_Design::ReadOut() const
{
    return DMReadOut(HFWidth, HFHeight, Ratio);
}

void CWizardPane_Design::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    m_pOwner = pWizard;
    // Once set, Blank stays set; the option can turn it on but not off. Commit repeats the test,
    // so the option also counts if the pane was never shown.
    Blank = Blank || WizardPane_GetOption(FlagList, WIZOPT_DM_BLANK);
    // FirstShow is cleared only when a project group exists, so loading is tried again on a later
    // showing if there was none. After that the user's choice survives going back and forth.
    if (FirstShow && MapGroupOrNull())
    {
        LoadPreset("Default");
        int32_t ratio = Ratio, nx = 0, ny = 0;
        // The ratio has to be read before the sizes, which are stored in design map pixels and
        // multiplied by it. A stored width of 8 at ratio 64 gives a heightfield width of 512.
        if (ProjectSetting("DM.HF_in_DM", VarID_int, &ratio))
            Ratio = ratio;
        if (ProjectSetting("DM.nx", VarID_int, &nx))
            HFWidth = nx * Ratio;
        if (ProjectSetting("DM.ny", VarID_int, &ny))
            HFHeight = ny * Ratio;
        FirstShow = false;
    }
    COrvelBlock* pMain = nullptr;
    CVar* pAuto = nullptr;
    // When the wizard has a heightfield pane, its size replaces the one derived above. This
    // happens on each showing, not just the first, so a size changed on that pane is picked up.
    if (pWizard->FindPane(VarID_WizardPane_HF) >= 0 && pWizard->GetProgram() &&
        pWizard->GetProgram()->GetBlock("main", &pMain) && pMain->Locals().GetItemA("AutoCalc", &pAuto) && pAuto &&
        pAuto->GetList())
    {
        pAuto->GetList()->GetItemValueA("HF.nx", VarID_int, &HFWidth);
        pAuto->GetList()->GetItemValueA("HF.ny", VarID_int, &HFHeight);
    }
    ShowPaneDlg(pWizard, new CWizardPaneDlg_Design(this));
}

void CWizardPane_Design::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_Design*>(m_pPaneDlg);
    if (!pDlg || save) // the combo writes the ratio into the pane as it changes
        return;
    if (auto* combo = dynamic_cast<wxChoice*>(GetDlgItem(pDlg, IDC_RATIO)))
        combo->SetSelection(DMComboIndex(Ratio));
    pDlg->ShowReadOut();
}

bool CWizardPane_Design::OnNext()
{
    UpdateData(true);
    // Cleared on each try, so the flag describes only the latest Next and not an earlier accepted
    // resize.
    SizeRounded = false;
    // This must come before the rounding, as a ratio of 0 would make the % below divide by zero.
    if (Ratio < 1)
        return ReportFailure("CWizardPane_Design::OnNext", "invalid design map resolution");
    COrvelBlock* pMain = nullptr;
    CVarList* pAuto = nullptr;
    // With no list to hand values to, the step passes without the size question, and the
    // heightfield's size stays as it is.
    if (!GetMainBlock(&pMain) || !GetAutoCalc(&pAuto) || !pAuto)
        return true;
    const std::string dm = "DM";
    // The attributes map pane looks for this entry and locks its climate list when it finds "DM";
    // the calculation queue reads it too, to set its options.
    pAuto->SetItemValueA("ProjType", VarID_string, &dm);
    const int w = DMRound(HFWidth, Ratio), h = DMRound(HFHeight, Ratio);
    // A height field of half the ratio or less would round to no design map
    // at all: that is no size to offer, and the size is refused later.
    if ((HFWidth % Ratio != 0 || HFHeight % Ratio != 0) && w > 0 && h > 0)
    {
        char text[256];
        std::snprintf(text, sizeof(text),
                      "To fit with a design map resolution of %d, your heightfield must be resized to %d x %d "
                      "pixels.\r\n\r\nIs this OK?",
                      Ratio, w, h);
        // On any answer but OK the user stays on this pane, with the size fields and the
        // handed-over size unchanged.
        if (ShowQuery(text, platform::MB_ICONQUESTION | platform::MB_OKCANCEL, platform::IDOK) != platform::IDOK)
            return false;
        // The commit divides these, so they follow the accepted size too.
        HFWidth = w;
        HFHeight = h;
        SizeRounded = true;
        // The list must get the rounded size as well, because ShowPane reads HF.nx and HF.ny from
        // it again; otherwise returning to this pane could bring back the old size.
        pAuto->SetItemValueA("HF.nx", VarID_int, &w);
        pAuto->SetItemValueA("HF.ny", VarID_int, &h);
    }
    return true;
}

void CWizardPane_Design::Commit()
{
    UpdateData(true);
    if (SkipCommit)
        return;
    Blank = Blank || WizardPane_GetOption(FlagList, WIZOPT_DM_BLANK);
    COrvelBlock* pMain = CommitBlock("CWizardPane_Design::Commit", "cannot get main block");
    if (!pMain)
        return;
    // The last argument tells the commit whether the calculation queue is part of this wizard.
    DMSizeCommit(*pMain, {HFWidth, HFHeight, Ratio, Blank},
                       m_pOwner->FindPane(VarID_WizardPane_Automation) >= 0);
}

bool CWizardPane_Design::SavePreset(const char* name)
{
    UpdateData(true);
    CVarList* p = PresetItem(*this, name, true, "CWizardPane_Design");
    // A preset holds only the ratio; the heightfield's size belongs to the project and isn't saved
    // with it.
    return p && p->AddValue(VarID_int, "HF_in_DM", &Ratio);
}

bool CWizardPane_Design::LoadPreset(const char* name)
{
    CVarList* p = PresetItem(*this, name, false, "CWizardPane_Design");
    if (!p)
        return false;
    p->GetItemValueA("HF_in_DM", VarID_int, &Ratio);
    // Updates the window if it is open. ShowPane loads the default preset before it creates the
    // window, and then this call does nothing.
    UpdateData(false);
    return true;
}

// ---- Design map parameters ----
CWizardPane_Design2::CWizardPane_Design2()
{
    InitFromType(VarID_WizardPane_Design2);
    // The preset comes first so that the project's own values, read below, replace it. Without a
    // project group the preset's values stand.
    LoadPreset("Default");
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        return;
    ProjectSettings(kDMValues, Params);
    if (!pGroup->Settings().Exists("DM.Climate"))
        return;
    // The setting may hold either an index stored as a byte or a climate's name, so its type has
    // to be known before it is read.
    const VarID type = pGroup->Settings().GetType("DM.Climate");
    if (type == VarID_byte)
    {
        uint8_t index = 0;
        if (pGroup->Settings().Get("DM.Climate", VarID_byte, &index))
            ClimateIndex = index;
    }
    else if (type == VarID_string)
    {
        std::string name;
        pGroup->Settings().Get("DM.Climate", VarID_string, &name);
        const int index = FindAppClimate(name);
        // A name that no climate matches gives a negative index. ClimateIndex then keeps the value
        // it had, and the mismatch is only reported.
        if (index >= 0)
            ClimateIndex = index;
        else
            ReportError("CWizardPane_Design2::CWizardPane_Design2 warning!\r\n - climate not found");
    }
    else
    {
        std::string typeName;
        const bool named = VARFAC_GetTypeName(type, typeName, false);
        // A setting of any other type is reported and not converted, so the climate chosen so far
        // stays. The type's name is added to the message when it can be found.
        ReportError(std::string("CWizardPane_Design2::CWizardPane_Design2 error:\r\n - climate setting is in an "
                                "unsupported type") +
                    (named ? " (" + typeName + ")" : std::string()));
    }
}

void CWizardPane_Design2::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    ShowPaneDlg(pWizard, new CWizardPaneDlg_Design2(this));
}

void CWizardPane_Design2::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_Design2*>(m_pPaneDlg);
    if (!pDlg)
        return;
    // A reference, so both directions work on the pane's own parameters and not on a copy.
    DMParams& p = Params;
    if (save)
    {
        p.Cliffs = SliderPos(pDlg, IDC_CLIFFS);
        p.Erosion = SliderPos(pDlg, IDC_EROSION);
        p.FeatureScale = SliderPos(pDlg, IDC_FEATURES);
        p.FlatSteep = SliderPos(pDlg, IDC_FLATSTEEP);
        p.Lakes = SliderPos(pDlg, IDC_LAKES);
        p.SeaLand = SliderPos(pDlg, IDC_SEALAND);
        // The two noise sliders don't map one to one to stored values: together they give both
        // roughness values. DMNoise turns those back into slider positions when loading.
        DMRoughness(SliderPos(pDlg, IDC_NOISE_STRENGTH), SliderPos(pDlg, IDC_NOISE_SHAPE), p.FracRough, p.PeakRough);
        // This is -1 when nothing is selected; ClimateName then gives an empty name.
        ClimateIndex = pDlg->Selection();
        return;
    }
    // Clears the stored values and not just the sliders, so the three shape parameters are 0 from
    // the first time the window is filled. The sliders are disabled, so the next save reads the
    // zeros back.
    if (ExistingMap)
        p.SeaLand = p.FlatSteep = p.FeatureScale = 0;
    int s = 0, h = 0;
    DMNoise(p.FracRough, p.PeakRough, s, h);
    const struct
    {
        int id;
        int value;
    } pos[] = {{IDC_CLIFFS, p.Cliffs},  {IDC_EROSION, p.Erosion},          {IDC_FEATURES, p.FeatureScale},
               {IDC_FLATSTEEP, p.FlatSteep}, {IDC_LAKES, p.Lakes},       {IDC_SEALAND, p.SeaLand},
               {IDC_NOISE_STRENGTH, s},     {IDC_NOISE_SHAPE, h}};
    for (const auto& item : pos)
        SetSliderPos(pDlg, item.id, item.value);
    // Comes through Select rather than a plain assignment to the list, so an index out of range is
    // caught and the info button follows.
    pDlg->Select(ClimateIndex);
}

void CWizardPane_Design2::Commit()
{
    UpdateData(true);
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain))
    {
        ReportFailure("CWizardPane_Design2::Commit", "cannot get or create settings list");
        return;
    }
    // The commit gets a copy, so the climate's name and the ExistingMap flag can be added without
    // changing the pane's own parameters.
    DMParams p = Params;
    p.ExistingMap = ExistingMap;
    // The climate is passed by name, because an index only has meaning within the application's
    // current list.
    p.Climate = ClimateName(ClimateIndex);
    DMParamsCommit(*pMain, p);
}

bool CWizardPane_Design2::SavePreset(const char* name)
{
    CVarList* l = SavePresetValues(*this, name, "CWizardPane_Design2", kDMValues, Params);
    const std::string climate = ClimateName(ClimateIndex);
    // Having no climate doesn't make the save fail; the entry is left out and loading the preset
    // then keeps the current climate.
    return l && (climate.empty() || l->AddValue(VarID_string, "Climate", &climate));
}

bool CWizardPane_Design2::LoadPreset(const char* name)
{
    CVarList* l = LoadPresetValues(*this, name, "CWizardPane_Design2", kDMValues, Params, false);
    if (!l)
        return false;
    std::string climate;
    // A preset whose climate is unknown selects the first one, since FindAppClimate's negative
    // result is raised to 0. This differs from the constructor, which keeps the earlier index.
    if (l->GetItemValueA("Climate", VarID_string, &climate))
        ClimateIndex = std::max(0, FindAppClimate(climate));
    // Refreshes an open window; when the constructor loads the default preset there is none yet,
    // and UpdateData returns at once.
    UpdateData(false);
    return true;
}
