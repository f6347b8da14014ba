/*
 * Lets the user size a height field and writes the result into the wizard's program. The dialog's
 * handlers change the pane's Values at once, and each change refreshes the sliders and read-outs
 * that depend on it. One flag, m_Filling, separates the dialog's own writes from the user's
 * typing. Plain and mosaic maps have different size limits, so switching between them renews the
 * slider ranges and may change the size. ShowPane can take over values left by an earlier pane,
 * OnNext checks them and passes them on, and Commit adds the work to the program.
 */
#include "ui/wizard/panes/CWizardPane_HF.h"

#include <algorithm>
#include <iterator>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "project/COrvelBlock.h"
#include "project/CurrentProject.h"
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
enum : int
{
    IDD_HF = 327,
    IDC_WRAP = 1004,
    IDC_WIDTH_SLIDER = 1008,
    IDC_HEIGHT_SLIDER = 1009,
    IDC_WIDTH = 1010,
    IDC_HEIGHT = 1011,
    IDC_WORLD = 1012,
    IDC_MIN = 1013,
    IDC_MAX = 1014,
    IDC_SCALE_SLIDER = 1015,
    IDC_TILE_TEXT = 1018,
    IDC_MOSAIC = 1054,
    IDC_TILE = 1055,
    IDC_SCALE = 1056,
    IDC_TILE_SPIN = 1361,
};

// The three sliders are missing from this table because OnInitDialog creates them. They fill the
// space to the right of their edits, ending at x 203.
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Width", 7, 9, 30, 8},
    {IDC_WIDTH, DlgCtl::Edit, nullptr, 40, 7, 40, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Height", 7, 27, 30, 8},
    {IDC_HEIGHT, DlgCtl::Edit, nullptr, 40, 25, 40, 12, DS_BORDER | DS_CENTRE},
    {IDC_MIN, DlgCtl::Edit, nullptr, 83, 41, 34, 10, DS_READONLY | DS_CENTRE},
    {IDC_MAX, DlgCtl::Edit, nullptr, 169, 41, 34, 10, DS_READONLY | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Horiz. scale (m)", 7, 58, 56, 8},
    {IDC_SCALE, DlgCtl::Edit, nullptr, 65, 56, 40, 12, DS_BORDER | DS_CENTRE},
    {IDC_MOSAIC, DlgCtl::CheckBox, "Split map into tiles (mosaic map)", 7, 76, 196, 10},
    {IDC_STATIC, DlgCtl::Static, "Tile size", 17, 93, 35, 8},
    {IDC_TILE, DlgCtl::Edit, nullptr, 55, 91, 40, 12, DS_BORDER | DS_CENTRE},
    {IDC_TILE_SPIN, DlgCtl::UpDown, nullptr, 96, 91, 10, 12},
    {IDC_TILE_TEXT, DlgCtl::Edit, nullptr, 134, 93, 69, 10, DS_READONLY},
    {IDC_WRAP, DlgCtl::CheckBox, "Edge wrapping", 7, 110, 196, 10},
    {IDC_WORLD, DlgCtl::Edit, nullptr, 7, 128, 196, 22, DS_READONLY | DS_MULTILINE},
};
const DlgTemplate kTemplate{"", 210, 165, DF_NONE, kControls, std::size(kControls)};

bool IsChecked(const wxWindow* w, int id)
{
    return IsDlgButtonChecked(w, id);
}
} // namespace

// The window: its handlers work on the pane's values directly.
class CWizardPaneDlg_HF : public CWizardPaneDlg
{
  public:
    explicit CWizardPaneDlg_HF(CWizardPane_HF* pPane) : CWizardPaneDlg(IDD_HF, kTemplate), m_pPane(pPane) {}

    bool OnInitDialog() override
    {
        // The range of 0 to 10 for width and height is only a start; Limits replaces it on each
        // Fill. The scale slider keeps its 0 to 12.
        MakeSlider(this, IDC_WIDTH_SLIDER, 85, 5, 118, 15, 0, 10, 1);
        MakeSlider(this, IDC_HEIGHT_SLIDER, 85, 23, 118, 15, 0, 10, 1);
        MakeSlider(this, IDC_SCALE_SLIDER, 108, 54, 95, 15, 0, 12, 3);
        Bind(wxEVT_SLIDER, &CWizardPaneDlg_HF::OnSlider, this);
        // This catches text events from every edit in the dialog, including those the program's
        // own writes cause. OnText therefore needs both the m_Filling test and its checks on the
        // id.
        Bind(wxEVT_TEXT, &CWizardPaneDlg_HF::OnText, this);
        Bind(wxEVT_CHECKBOX, &CWizardPaneDlg_HF::OnMosaic, this, DlgId(IDC_MOSAIC));
        if (wxWindow* spin = GetDlgItem(this, IDC_TILE_SPIN))
        {
            // Up passes -1 and down passes 1; HFSpinTile turns the sign into the next tile size.
            spin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent& e) { OnSpin(e, -1); });
            spin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent& e) { OnSpin(e, 1); });
        }
        EnableStates();
        return true;
    }

    // Fields to controls and every dependent state, in the order the
    // read-outs need them.
    void Fill()
    {
        const HFValues& v = m_pPane->Values;
        // Setting an edit's text raises a text event. Without the flag OnText would run in the
        // middle of the fill, while some controls still show old values.
        m_Filling = true;
        SetDlgItemInt(this, IDC_WIDTH, v.Nx);
        SetDlgItemInt(this, IDC_HEIGHT, v.Ny);
        SetDlgItemInt(this, IDC_TILE, v.Tile);
        SetDlgItemText(this, IDC_SCALE, HFScaleText(v.Scale));
        CheckDlgButton(this, IDC_MOSAIC, v.Mosaic);
        CheckDlgButton(this, IDC_WRAP, v.Wrap);
        m_Filling = false;
        // EnableStates looks at the check box, so it has to follow CheckDlgButton. Limits comes
        // before SizeSliders because a position makes sense only within the new range.
        EnableStates();
        Limits();
        SizeSliders();
        SetSliderPos(this, IDC_SCALE_SLIDER, HFScalePos(v.Scale));
        ReadOuts();
    }

    // Controls to fields.
    void Save()
    {
        HFValues& v = m_pPane->Values;
        v.Nx = GetDlgItemInt(this, IDC_WIDTH);
        v.Ny = GetDlgItemInt(this, IDC_HEIGHT);
        v.Tile = GetDlgItemInt(this, IDC_TILE);
        v.Scale = EditFloat(this, IDC_SCALE);
        v.Mosaic = IsChecked(this, IDC_MOSAIC);
        // A wrap flag is saved only where wrapping is offered, whatever the disabled check box
        // shows.
        v.Wrap = IsChecked(this, IDC_WRAP) && m_pPane->WrapOffered;
    }

  private:
    // The choice follows Values.Mosaic and not the check box, so after a click the box must be
    // saved before this is called.
    const HFLimits& CurLimits() const
    {
        return m_pPane->Values.Mosaic ? m_pPane->Limits.Mosaic : m_pPane->Limits.Plain;
    }
    // The steps, position and value helpers must all get the same answer here. Otherwise a slider
    // would read back as another size than the one it was placed for.
    bool HalfSteps() const { return !m_pPane->Values.Mosaic; }

    void EnableStates()
    {
        // This reads the check box itself, unlike Limits, which reads Values. The two agree only
        // after a Save or a Fill.
        const bool mosaic = IsChecked(this, IDC_MOSAIC);
        SetEditReadOnly(this, IDC_TILE, !mosaic);
        EnableDlgItem(this, IDC_TILE_SPIN, mosaic);
        EnableDlgItem(this, IDC_WRAP, m_pPane->WrapOffered);
    }

    void Limits()
    {
        const int n = HFSliderSteps(CurLimits(), HalfSteps());
        SetSliderRange(this, IDC_WIDTH_SLIDER, 0, n, 1);
        SetSliderRange(this, IDC_HEIGHT_SLIDER, 0, n, 1);
        SetEditReadOnly(this, IDC_TILE, !m_pPane->Values.Mosaic);
    }

    void SizeSliders()
    {
        const HFValues& v = m_pPane->Values;
        SetSliderPos(this, IDC_WIDTH_SLIDER, HFSliderPos(CurLimits().Min, v.Nx, HalfSteps()));
        SetSliderPos(this, IDC_HEIGHT_SLIDER, HFSliderPos(CurLimits().Min, v.Ny, HalfSteps()));
    }

    void ReadOuts()
    {
        const HFValues& v = m_pPane->Values;
        // The flag is a plain bool and not a counter, so it is off when this returns. Callers
        // finish their own guarded writes before calling.
        m_Filling = true;
        SetDlgItemText(this, IDC_WORLD, HFWorldSizeText(v.Nx, v.Ny, v.Scale));
        SetDlgItemInt(this, IDC_MIN, CurLimits().Min);
        SetDlgItemInt(this, IDC_MAX, CurLimits().Max);
        SetDlgItemText(this, IDC_TILE_TEXT, HFTileText(v.Mosaic, v.Nx, v.Ny, v.Tile));
        m_Filling = false;
    }

    void OnSlider(wxCommandEvent& e)
    {
        HFValues& v = m_pPane->Values;
        const int id = e.GetId();
        m_Filling = true;
        if (id == DlgId(IDC_WIDTH_SLIDER) || id == DlgId(IDC_HEIGHT_SLIDER))
        {
            const bool width = id == DlgId(IDC_WIDTH_SLIDER);
            // The value is counted from the minimum of the current mode, so the same slider
            // position can mean different sizes for plain and mosaic maps.
            const int value = HFSliderValue(CurLimits().Min, SliderPos(this, width ? IDC_WIDTH_SLIDER : IDC_HEIGHT_SLIDER),
                                            HalfSteps());
            (width ? v.Nx : v.Ny) = value;
            SetDlgItemInt(this, width ? IDC_WIDTH : IDC_HEIGHT, value);
        }
        else if (id == DlgId(IDC_SCALE_SLIDER))
        {
            v.Scale = HFScaleValue(SliderPos(this, IDC_SCALE_SLIDER));
            SetDlgItemText(this, IDC_SCALE, HFScaleText(v.Scale));
        }
        m_Filling = false;
        // The size and scale are already in Values at this point, which is where the read-outs
        // take them from.
        ReadOuts();
    }

    void OnText(wxCommandEvent& e)
    {
        if (m_Filling)
            return;
        HFValues& v = m_pPane->Values;
        const int id = e.GetId();
        if (id == DlgId(IDC_WIDTH) || id == DlgId(IDC_HEIGHT))
        {
            (id == DlgId(IDC_WIDTH) ? v.Nx : v.Ny) = GetDlgItemInt(this, id == DlgId(IDC_WIDTH) ? IDC_WIDTH : IDC_HEIGHT);
            // A typed size is not clamped here, as the user may still be in the middle of a
            // number: 1024 passes through 1, 10 and 102. OnNext checks the finished value.
            SizeSliders();
            ReadOuts();
        }
        else if (id == DlgId(IDC_SCALE))
        {
            v.Scale = EditFloat(this, IDC_SCALE);
            ReadOuts();
            SetSliderPos(this, IDC_SCALE_SLIDER, HFScalePos(v.Scale));
        }
        else if (id == DlgId(IDC_TILE))
        {
            v.Tile = GetDlgItemInt(this, IDC_TILE);
            ReadOuts();
        }
    }

    void OnMosaic(wxCommandEvent&)
    {
        // Saving first brings Values.Mosaic up to date, and Limits and CurLimits below depend on
        // it. It also picks up the sizes that are about to be clamped.
        Save();
        EnableStates();
        Limits();
        HFValues& v = m_pPane->Values;
        const HFLimits& lim = CurLimits();
        // The size is pulled into the new mode's range. With limits of 512 to 4096, for example, a
        // width of 300 would become 512 and one of 1000 would stay.
        const int nx = std::clamp(v.Nx, lim.Min, lim.Max);
        const int ny = std::clamp(v.Ny, lim.Min, lim.Max);
        if (nx != v.Nx || ny != v.Ny)
        {
            v.Nx = nx;
            v.Ny = ny;
            m_Filling = true;
            SetDlgItemInt(this, IDC_WIDTH, nx);
            SetDlgItemInt(this, IDC_HEIGHT, ny);
            m_Filling = false;
        }
        SizeSliders();
        ReadOuts();
    }

    void OnSpin(wxSpinEvent& e, int delta)
    {
        HFValues& v = m_pPane->Values;
        v.Tile = HFSpinTile(v.Tile, delta);
        m_Filling = true;
        SetDlgItemInt(this, IDC_TILE, v.Tile);
        m_Filling = false;
        ReadOuts();
        e.Veto(); // the spin's own position is not used
    }

    CWizardPane_HF* m_pPane;
    bool m_Filling = false;
};

CWizardPane_HF::CWizardPane_HF() : CWizardPaneTablePresets("CWizardPane_HF")
{
    InitFromType(VarID_WizardPane_HF);
    // Preset first, project settings second: in the other order the preset would replace what the
    // project holds.
    LoadPreset("Default");
    ProjectSettings(kHFValues, Values);
}

CWizardPane_HF::~CWizardPane_HF() = default;

CWizardPaneDlg_HF* CWizardPane_HF::Dlg() const
{
    // Null while the pane has no window. The cast relies on ShowPane creating no other dialog
    // class.
    return static_cast<CWizardPaneDlg_HF*>(m_pPaneDlg);
}

// Each flag can move in one direction only: the first two can be switched on, WrapOffered can be
// switched off. Running this twice therefore changes nothing more, and both ShowPane and Commit
// may call it.
void CWizardPane_HF::TakeOptions()
{
    // The project type pane sets these after construction.
    DesignMode = DesignMode || WizardPane_GetOption(FlagList, WIZOPT_HF_DESIGNMODE);
    BlankHF = BlankHF || WizardPane_GetOption(FlagList, WIZOPT_HF_BLANK);
    WrapOffered = WrapOffered && !WizardPane_GetOption(FlagList, WIZOPT_HF_NOWRAP);
}

void CWizardPane_HF::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    TakeOptions();
    m_pOwner = pWizard;
    // Values handed over by the pane before take over once per wizard run; the
    // marker lives in the program, so a pane made later keeps its own.
    COrvelBlock* pMain = nullptr;
    CVar* pAuto = nullptr;
    if (pWizard->FindPane(VarID_WizardPane_Algorithms) >= 0 && pWizard->GetProgram() &&
        pWizard->GetProgram()->GetBlock("main", &pMain) && pMain->Locals().GetItemA("AutoCalc", &pAuto) && pAuto &&
        pAuto->GetList() && !pMain->Locals().ItemExistsA("Flags.NoReload.HF.Size"))
    {
        // The preset clears what the constructor read from the project, so handed-over values are
        // laid over defaults and not over a mixture.
        LoadPreset("Default");
        CVar* pMarker = nullptr;
        // The marker has no value; the test above asks only whether it exists.
        pMain->Locals().CreateEx(VarID_void, "Flags.NoReload.HF.Size", &pMarker);
        const CVarList& a = *pAuto->GetList();
        ForEachValue(kHFValues, Values,
                     [&a](const auto& row, VarID type, auto& value)
                     { a.GetItemValueA(row.setting, type, &value); });
    }
    ShowPaneDlg(pWizard, new CWizardPaneDlg_HF(this));
}

void CWizardPane_HF::UpdateData(bool save)
{
    if (!Dlg())
        return;
    if (save)
        Dlg()->Save();
    else
    {
        // The flag is cleared before the fill so that the disabled box is shown without a tick.
        if (!WrapOffered)
            Values.Wrap = false;
        Dlg()->Fill();
    }
}

bool CWizardPane_HF::OnNext()
{
    if (CWizardPaneDlg_HF* pDlg = Dlg())
    {
        // The tile edit is checked only for a mosaic map, since otherwise it is read-only and the
        // user could not correct it.
        if (!CheckEditInt(pDlg, IDC_WIDTH) || !CheckEditInt(pDlg, IDC_HEIGHT) || !CheckEditFloat(pDlg, IDC_SCALE) ||
            (IsChecked(pDlg, IDC_MOSAIC) && !CheckEditInt(pDlg, IDC_TILE)))
            return false;
    }
    UpdateData(true);
    const std::string message = HFCheck(Values, Limits);
    // An empty message means that the values were accepted. After a refusal the controls are
    // filled again, so that screen and Values agree while the user corrects them.
    if (!message.empty())
    {
        ShowNotification(message, platform::MB_ICONINFORMATION);
        UpdateData(false);
        return false;
    }
    COrvelBlock* pMain = nullptr;
    if (GetMainBlock(&pMain))
        HFWriteAutoCalc(*pMain, Values);
    return true;
}

void CWizardPane_HF::Commit()
{
    UpdateData(true);
    COrvelBlock* pMain = CommitBlock("CWizardPane_HF::Commit");
    if (!pMain)
        return;
    TakeOptions();
    // If the pane was never shown, its options are first read just above, after the save. Wrapping
    // has to be cleared again here for that case.
    if (!WrapOffered)
        Values.Wrap = false;
    HFCommitMode mode;
    mode.BlankHF = BlankHF;
    mode.DesignMode = DesignMode;
    mode.HasQueue = m_pOwner->FindPane(VarID_WizardPane_Automation) >= 0;
    // The folder is requested only for a blank mosaic field outside design mode; in other cases
    // the mode keeps its initial value.
    if (BlankHF && !DesignMode && Values.Mosaic)
        mode.SessionTempDir = SessionTempDir();
    HFCommit(*pMain, Values, mode);
}
