/*
 * Keeps the flood settings in one record and moves them between that record, the dialog's
 * controls, named presets and the program's main block. The record is filled from a default preset
 * and then from the open project, and the controls are read back into it before a preset is saved
 * or the settings are committed. While the dialog exists, each exchange also adds or removes the
 * water-table pane, so the wizard's pane list follows the record. Without a dialog UpdateData
 * returns at once and the record stands as it is.
 */
#include "ui/wizard/panes/CWizardPane_WaterFlood.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <wx/combobox.h>
#include <wx/wx.h>

#include "base/Log.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelProgram.h"
#include "project/model/CurrentProject.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/panes/CWizardPane_WaterTable.h"
#include "ui/wizard/panes/PanePresets.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "ui/wizard/WizardPaneTypes.h"

using namespace platform::gui;

namespace
{
enum : int
{
    IDD_WATERFLOOD = 235,
    IDC_CLEAR = 1149,
    IDC_WPLANE = 1148,
    IDC_LEVEL = 1305,
    IDC_TYPE = 1304,
    IDC_SEA = 1150,
    IDC_LAKES = 1151,
    IDC_WTABLE = 1152,
    PANE_WATERTABLE = 211,
    PANE_ALGORITHMS = 205,
    PANE_AUTOMATION = 218,
};
constexpr const char* kClass = "CWizardPane_WaterFlood";

const DlgControl kControls[] = {
    {IDC_CLEAR, DlgCtl::CheckBox, "Clear existing WM", 7, 7, 120, 10},
    {IDC_WPLANE, DlgCtl::CheckBox, "Flood water-plane", 7, 22, 120, 10},
    {IDC_STATIC, DlgCtl::Static, "Water level (m):", 19, 38, 60, 8},
    {IDC_LEVEL, DlgCtl::Edit, nullptr, 82, 36, 50, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Water type", 19, 54, 60, 8},
    // The water type combo box (1304) is made by the dialog: the tables have
    // no combo box with an edit field.
    {IDC_SEA, DlgCtl::CheckBox, "Auto-flood sea", 7, 72, 120, 10},
    {IDC_LAKES, DlgCtl::CheckBox, "Auto-flood lakes", 7, 87, 120, 10},
    {IDC_WTABLE, DlgCtl::CheckBox, "Calculate water-table", 7, 108, 120, 10},
};
const DlgTemplate kTemplate{"", 210, 130, DF_NONE, kControls, std::size(kControls)};

// Uses the stream's default of six significant digits, so a level stored as the float nearest to
// 0.1 shows as "0.1" and not with its rounding digits.
std::string FormatFloat(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The whole text as a number; false for anything else.
bool ParseFloat(const std::string& text, float& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const float parsed = std::strtof(begin, &end);
    // No progress means there was no number, as with empty text; ERANGE catches input such as
    // "1e50" that does not fit a float.
    if (end == begin || errno == ERANGE)
        return false;
    // Trailing blanks are accepted, so "12.5 " gives 12.5, while "12.5 m" stops at the m and
    // fails. The output is written only after this check, so a failed call leaves the caller's
    // value alone.
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    value = parsed;
    return true;
}

bool Checked(const wxWindow* dlg, int id)
{
    return IsDlgButtonChecked(dlg, id);
}

// The window works directly on the pane's record. The water type is the exception: it is held here
// between exchanges, because the combo box also takes free text that need not name a type.
class CWizardPaneDlg_WaterFlood : public CWizardPaneDlg
{
  public:
    explicit CWizardPaneDlg_WaterFlood(CWizardPane_WaterFlood* pPane)
        : CWizardPaneDlg(IDD_WATERFLOOD, kTemplate), m_pPane(pPane)
    {
    }

    bool OnInitDialog() override
    {
        int x = 0, y = 0, cx = 0, cy = 0;
        // The same dialog units as in the control table, so the combo box lines up with the level
        // field at x = 82. Only the width is used; the height is left to the toolkit.
        DlgRectToPixels(this, 82, 52, 60, 12, x, y, cx, cy);
        const wxString choices[] = {"Sea", "Lake"};
        m_pType = new wxComboBox(this, IDC_TYPE, wxString(), wxPoint(x, y), wxSize(cx, -1), 2, choices,
                                 wxCB_DROPDOWN);
        // Keep the tab order of the resource: the combo box after the level.
        if (wxWindow* pLevel = GetDlgItem(this, IDC_LEVEL))
            m_pType->MoveAfterInTabOrder(pLevel);
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnWplaneClick(); }, IDC_WPLANE);
        // Storing at once makes the water-table pane appear or vanish as the box is clicked, not
        // only when the user leaves the pane.
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_pPane->UpdateData(true); }, IDC_WTABLE);
        // Only a chosen entry sets the type; text typed into the field does not.
        Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { Type = WaterTypeOfIndex(m_pType->GetSelection()); }, IDC_TYPE);
        EnableControls();
        return true;
    }

    void OnWplaneClick()
    {
        // A save does not refresh the enabled state, so the level and type controls are switched
        // separately afterwards.
        m_pPane->UpdateData(true);
        EnableControls();
    }

    // Copies controls to the record when save is true, and the record to the controls otherwise. A
    // level that does not parse raises a notice and keeps the old number, but the remaining fields
    // are still stored.
    void Exchange(bool save)
    {
        FloodValues& v = m_pPane->Values;
        if (save)
        {
            v.ClearFlag = Checked(this, IDC_CLEAR);
            v.WplaneFlag = Checked(this, IDC_WPLANE);
            float level = v.WplaneLevel;
            if (ParseFloat(GetDlgItemText(this, IDC_LEVEL), level))
                v.WplaneLevel = level;
            else
                ShowNotification("Please enter a number.", platform::MB_OK | platform::MB_ICONWARNING);
            v.WplaneType = Type;
            v.SeaFlag = Checked(this, IDC_SEA);
            v.LakesFlag = Checked(this, IDC_LAKES);
            v.WtableFlag = Checked(this, IDC_WTABLE);
            return;
        }
        CheckDlgButton(this, IDC_CLEAR, v.ClearFlag);
        CheckDlgButton(this, IDC_WPLANE, v.WplaneFlag);
        SetDlgItemText(this, IDC_LEVEL, FormatFloat(v.WplaneLevel));
        // Only the member is set here; EnableControls selects the matching entry, which is why
        // UpdateData(false) calls it right after this exchange.
        Type = v.WplaneType;
        CheckDlgButton(this, IDC_SEA, v.SeaFlag);
        CheckDlgButton(this, IDC_LAKES, v.LakesFlag);
        CheckDlgButton(this, IDC_WTABLE, v.WtableFlag);
    }

    void EnableControls()
    {
        const bool plane = Checked(this, IDC_WPLANE);
        EnableDlgItem(this, IDC_LEVEL, plane);
        if (m_pType)
            m_pType->Enable(plane);
        const bool auto_ = m_pPane->DesignMapProject;
        EnableDlgItem(this, IDC_SEA, auto_);
        EnableDlgItem(this, IDC_LAKES, auto_);
        // Boxes that are greyed out could still carry ticks from a preset or the project. They are
        // cleared in the record as well as on screen, or the commit would pass on seas and lakes
        // the user cannot switch off.
        if (!auto_ && (Checked(this, IDC_SEA) || Checked(this, IDC_LAKES)))
        {
            m_pPane->Values.SeaFlag = false;
            m_pPane->Values.LakesFlag = false;
            CheckDlgButton(this, IDC_SEA, false);
            CheckDlgButton(this, IDC_LAKES, false);
        }
        if (m_pType)
            m_pType->SetSelection(WaterTypeIndex(Type));
        Refresh();
    }

    // The water type as the combo box's chosen entry last set it.
    int Type = WPLANE_SEA;

  private:
    CWizardPane_WaterFlood* m_pPane;
    wxComboBox* m_pType = nullptr;
};

// Succeeds only if the main block holds the project type as a string; the type is checked first
// because the value is read into a std::string.
bool ProjectType(const CWizardDlg& wizard, std::string& type)
{
    COrvelBlock* pMain = nullptr;
    if (!wizard.GetProgram() || !wizard.GetProgram()->GetBlock("main", &pMain) || !pMain)
        return false;
    return pMain->Locals().GetItemTypeA("AutoCalc.ProjType") == VarID_string &&
           pMain->Locals().GetItemValueA("AutoCalc.ProjType", VarID_string, &type);
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    return wxString::FromUTF8(a).IsSameAs(wxString::FromUTF8(b), false);
}
} // namespace

// The order matters: the map flag picks the preset, and the project's values are read last so that
// they replace those of the preset. InitFromType comes before the preset is looked up.
CWizardPane_WaterFlood::CWizardPane_WaterFlood()
{
    InitFromType(210);
    DesignMapProject = GetMapFlag("DM", MAPFLAG_READY);
    LoadPreset(DesignMapProject ? "Default (DM)" : "Default (HF)");
    if (MapGroupOrNull())
        FloodRead(panepresets::ProjectGet, "WM.FloodAll.", Values);
}

void CWizardPane_WaterFlood::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    m_pOwner = pWizard;
    // In a new-project wizard the chosen project type decides; its preset is
    // loaded once per run, and again only when the type changes.
    COrvelBlock* pMain = nullptr;
    // The presence of the algorithms pane is what marks a new-project wizard; the later tests
    // depend on the earlier ones having supplied a program and a block.
    if (pWizard->FindPane(PANE_ALGORITHMS) >= 0 && pWizard->GetProgram() &&
        pWizard->GetProgram()->GetBlock("main", &pMain) && pMain &&
        pMain->Locals().GetItemTypeA("AutoCalc") == VarID_varlist)
    {
        const bool wasDesign = DesignMapProject;
        std::string type;
        if (ProjectType(*pWizard, type))
            DesignMapProject = EqualsNoCase(type, "DM");
        const char* marker = "Flags.NoReload.WaterFlood";
        // With "DM" chosen, the first showing loads the DM preset and later ones keep the user's
        // edits; changing to another type loads "Default (HF)" over them.
        if (!pMain->Locals().ItemExistsA(marker) || DesignMapProject != wasDesign)
        {
            // The marker carries no value, its existence is the information. It lives in the main
            // block's variables and not in this pane.
            if (!pMain->Locals().ItemExistsA(marker))
                pMain->Locals().CreateEx(VarID_void, marker);
            LoadPreset(DesignMapProject ? "Default (DM)" : "Default (HF)");
        }
    }
    ShowPaneDlg(pWizard, new CWizardPaneDlg_WaterFlood(this));
}

void CWizardPane_WaterFlood::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_WaterFlood*>(m_pPaneDlg);
    if (!pDlg)
        return;
    pDlg->Exchange(save);
    if (!save)
        pDlg->EnableControls();
    // Runs after the exchange in both directions, so loading a preset adjusts the pane list just
    // as a click does.
    UpdateNextPane(Values.WtableFlag);
}

void CWizardPane_WaterFlood::UpdateNextPane(bool tableWanted)
{
    if (!m_pOwner)
        return;
    if (!tableWanted)
    {
        m_pOwner->KillNextPaneIf(PANE_WATERTABLE);
        return;
    }
    // The first test prevents a second pane when the box is stored again while ticked. The mark
    // below is therefore set only on a pane that was inserted just now.
    if (m_pOwner->IsNextPane(PANE_WATERTABLE) || !m_pOwner->AddNextPane(PANE_WATERTABLE))
        return;
    CWizardPane* pTable = nullptr;
    if (m_pOwner->GetPaneByType(PANE_WATERTABLE, &pTable))
        if (auto* pWaterTable = dynamic_cast<CWizardPane_WaterTable*>(pTable))
            pWaterTable->FollowsFlooding = true;
}

void CWizardPane_WaterFlood::Commit()
{
    COrvelBlock* pMain = CommitBlock("CWizardPane_WaterFlood::Commit");
    if (!pMain)
        return;
    // Picks up the latest control contents before the record is written to the block.
    UpdateData(true);
    FloodCommit(*pMain, Values, m_pOwner->FindPane(PANE_AUTOMATION) >= 0);
}

bool CWizardPane_WaterFlood::SavePreset(const char* name)
{
    UpdateData(true);
    CVarList* pPreset = wizpanes::PresetItem(*this, name, true, kClass);
    return pPreset && FloodWrite(*pPreset, Values);
}

bool CWizardPane_WaterFlood::LoadPreset(const char* name)
{
    CVarList* pPresets = nullptr;
    if (!GetPresetList(&pPresets))
        return ReportFailure("CWizardPane_WaterFlood::LoadPreset", "cannot retrieve presets list");
    const CVarList* pPreset = wizpanes::PresetItem(*this, name, false, kClass);
    if (!pPreset)
        return false;
    // The same reader serves the project and the presets: project keys carry the prefix
    // "WM.FloodAll.", preset keys have none.
    FloodRead([pPreset](const char* key, VarID type, void* pValue) { return panepresets::Get(*pPreset, key, type, pValue); },
              "", Values);
    UpdateData(false);
    return true;
}
