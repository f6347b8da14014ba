// The water flood tool.
#include "ui/resources/tools/CFloodTools_dlg.h"

#include <iterator>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/resources/tools/MapToolRules.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"

using namespace platform::gui;
using FloodDlg = CFloodTools_dlg;

namespace
{
// Collects the settings of a manual water flood, which ReadValues hands out on request. ShowTool
// builds the window on its first call and afterwards just shows it again; both ways of closing
// hide it, so the entries survive. m_Mode decides whether the number counts as a depth or a level,
// and the label's text has to be rewritten whenever it changes. The tool also steers the view's
// mouse mode: Delete switches it to removing water, a click on the window's own surface takes
// flooding back, and closing returns it to the info mode.
const DlgControl kFloodControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Water type:", 7, 9, 50, 8},
    {FloodDlg::IDC_WATER_TYPE, DlgCtl::ComboList, nullptr, 60, 7, 70, 14},
    {FloodDlg::IDC_MODE_LABEL, DlgCtl::Edit, "Water level:", 7, 25, 50, 12, DS_READONLY},
    {FloodDlg::IDC_VALUE, DlgCtl::Edit, "0", 60, 25, 50, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "(m)", 114, 27, 20, 8},
    {FloodDlg::IDC_OVERFLOW, DlgCtl::CheckBox, "Overflow test:", 7, 43, 60, 10},
    {IDC_STATIC, DlgCtl::Static, "Max area:", 7, 58, 50, 8},
    {FloodDlg::IDC_MAX_AREA, DlgCtl::Edit, "10", 60, 56, 50, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "(sq. km)", 114, 58, 34, 8},
    {FloodDlg::IDC_HF_OVERLAY, DlgCtl::CheckBox, "HF overlay in view", 7, 74, 90, 10},
    {FloodDlg::IDC_DELETE, DlgCtl::PushButton, "Delete", 7, 90, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Close", 98, 90, 50, 14},
};
constexpr const char* kAutoSwitchSetting = "Local.UI.Dialogs.FloodTools.AutoSwitchDepthMode";
} // namespace

// The view is replaced on every call, while the parent window comes from the view of the call that
// builds the dialog. If building fails, m_Created stays false and the next call tries again.
bool CFloodTools_dlg::ShowTool(CM4TRView* view)
{
    m_View = view;
    if (!m_Created)
    {
        const DlgTemplate tmpl{"Water map flood tool",   155, 110, DF_NONE, kFloodControls,
                               std::size(kFloodControls)};
        if (!BuildDialog(this, view ? wxGetTopLevelParent(view) : nullptr, tmpl))
            return false;
        m_Created = true;
        Bind(
            wxEVT_CHOICE, [this](wxCommandEvent&) { OnTypeChanged(); }, DlgId(IDC_WATER_TYPE));
        Bind(
            wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnOverflow(); }, DlgId(IDC_OVERFLOW));
        Bind(
            wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnHFOverlay(); }, DlgId(IDC_HF_OVERLAY));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, DlgId(IDC_DELETE));
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_CANCEL);
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_OK);
        Bind(wxEVT_CLOSE_WINDOW,
             [this](wxCloseEvent& event)
             {
                 // A close that cannot be vetoed has to run its normal course. Any other is turned
                 // into hiding, which keeps the controls for the next show.
                 if (!event.CanVeto())
                 {
                     event.Skip();
                     return;
                 }
                 event.Veto();
                 OnClose();
             });
        // The mode label is a switch: focus entering it swaps the mode.
        if (wxWindow* label = GetDlgItem(this, IDC_MODE_LABEL))
            label->Bind(wxEVT_SET_FOCUS,
                        [this](wxFocusEvent& event)
                        {
                            // Skip lets the control finish its own focus handling. The swap is
                            // postponed until then because ToggleMode asks which window has the
                            // focus and may move it.
                            event.Skip();
                            CallAfter([this] { ToggleMode(); });
                        });
        // Mouse events do not travel from child controls to the dialog. Pressing Delete therefore
        // does not bring the flood mode straight back, but a later click on the bare window does.
        Bind(wxEVT_LEFT_UP,
             [this](wxMouseEvent& event)
             {
                 TakeModeBack("OnLButtonUp");
                 event.Skip();
             });
        Bind(wxEVT_MOUSE_CAPTURE_CHANGED,
             [this](wxMouseCaptureChangedEvent& event)
             {
                 TakeModeBack("OnCaptureChanged");
                 event.Skip();
             });
        OnInitDialog();
    }
    Show(true);
    Raise();
    m_Active = true;
    return true;
}

void CFloodTools_dlg::OnInitDialog()
{
    if (auto* types = GetDlgItemAs<wxChoice>(this, IDC_WATER_TYPE))
    {
        types->Append("Sea");
        types->Append("Lake");
        types->SetSelection(0);
    }
    CheckDlgButton(this, IDC_OVERFLOW, false);
    CheckDlgButton(this, IDC_HF_OVERLAY, m_View && m_View->Colours().ShowHFInWM.load());
    if (auto* area = GetDlgItemAs<wxTextCtrl>(this, IDC_MAX_AREA))
        area->SetEditable(false);
    // Starting from 0 lets ToggleMode arrive at 1, so the tool opens in level mode with the label
    // already matching.
    m_Mode = 0;
    ToggleMode();
    m_WaterType = GetWaterType();
}

// Unlike OnClose this leaves the view's mouse mode alone. It may be called before the window
// exists.
void CFloodTools_dlg::CloseTool()
{
    m_Active = false;
    if (m_Created)
        Show(false);
}

// Position 1 is Lake because OnInitDialog appends it second. No selection or a missing list counts
// as sea.
uint8_t CFloodTools_dlg::GetWaterType()
{
    auto* types = GetDlgItemAs<wxChoice>(this, IDC_WATER_TYPE);
    return types && types->GetSelection() == 1 ? FLOOD_WATER_LAKE : FLOOD_WATER_SEA;
}

// The number is not converted: a 5 entered as a depth is read as a level of 5 after the swap.
void CFloodTools_dlg::ToggleMode()
{
    m_Mode = m_Mode == 0 ? 1 : 0;
    SetDlgItemText(this, IDC_MODE_LABEL, FloodModeLabel(m_Mode == 1));
    // Focus leaves the label, so that the next click into it swaps again.
    if (wxWindow* value = GetDlgItem(this, IDC_VALUE);
        value && FindFocus() == GetDlgItem(this, IDC_MODE_LABEL))
        value->SetFocus();
}

// On failure the caller's values stay unchanged, as they are assigned after both numbers have been
// read. The area must be a number even while the overflow test is off.
bool CFloodTools_dlg::ReadValues(FloodToolValues& v)
{
    double value = 0.0, area = 0.0;
    const wxString valueText = wxString::FromUTF8(GetDlgItemText(this, IDC_VALUE)).Trim(true).Trim(false);
    const wxString areaText = wxString::FromUTF8(GetDlgItemText(this, IDC_MAX_AREA)).Trim(true).Trim(false);
    // ToCDouble expects a decimal point whatever the locale and refuses trailing text, so "2.5"
    // passes while "2,5", "2.5 m" and an empty field do not.
    if (!valueText.ToCDouble(&value) || !areaText.ToCDouble(&area))
    {
        ShowNotification("Please enter a number.", platform::MB_ICONERROR);
        return false;
    }
    v.WaterValue = static_cast<float>(value);
    v.LevelMode = m_Mode == 1;
    v.WaterType = GetWaterType();
    v.OverflowTest = IsDlgButtonChecked(this, IDC_OVERFLOW);
    v.MaxAreaKm2 = static_cast<float>(area);
    return true;
}

void CFloodTools_dlg::OnTypeChanged()
{
    m_WaterType = GetWaterType();
    bool autoSwitch = false;
    // A missing setting is written with its default, false, so that it exists in the tree from
    // then on.
    if (!SettingsTree().GetItemValueA(kAutoSwitchSetting, VarID_bool, &autoSwitch))
        SettingsTree().SetItemValueA(kAutoSwitchSetting, VarID_bool, &autoSwitch);
    if (!autoSwitch)
        return;
    // Sea selects level mode and resets the number to 0. Lake selects depth mode and leaves the
    // number as typed. The mode is set outright, since a swap would depend on the previous one.
    if (m_WaterType == FLOOD_WATER_SEA)
    {
        m_Mode = 1;
        SetDlgItemText(this, IDC_VALUE, "0");
    }
    else
        m_Mode = 0;
    SetDlgItemText(this, IDC_MODE_LABEL, FloodModeLabel(m_Mode == 1));
}

void CFloodTools_dlg::OnOverflow()
{
    if (auto* area = GetDlgItemAs<wxTextCtrl>(this, IDC_MAX_AREA))
        area->SetEditable(IsDlgButtonChecked(this, IDC_OVERFLOW));
}

void CFloodTools_dlg::OnHFOverlay()
{
    if (!m_View)
        return;
    const bool on = IsDlgButtonChecked(this, IDC_HF_OVERLAY);
    CPixelColours& c = m_View->Colours();
    c.ShowHFInWM.store(on);
    // Turning the height overlay on switches off the two water-table displays. Turning it off does
    // not bring them back.
    if (on)
    {
        c.ShowWaterTableSalinity.store(false);
        c.ShowWaterTableInWM.store(false);
    }
    m_View->RedrawMap(true);
}

// The window stays open and active; TakeModeBack ends the deleting.
void CFloodTools_dlg::OnDelete()
{
    if (m_View)
        m_View->SetMouseMode(MOUSE_DELETE_WATER);
}

// The mouse mode is reset so that a map click no longer floods or deletes once the window is
// hidden.
void CFloodTools_dlg::OnClose()
{
    m_Active = false;
    if (m_View)
        m_View->SetMouseMode(MOUSE_INFO);
    Show(false);
}

// The mode is set just when it differs, which spares the view a repeated change. The handler's
// name goes into the error text when there is no view.
void CFloodTools_dlg::TakeModeBack(const char* handler)
{
    if (!m_View)
    {
        ReportError(FormatStr("CFloodTools_dlg::%s error:\r\n - Pointer to view is NULL", handler));
        return;
    }
    if (m_View->GetMouseMode() != MOUSE_FLOOD)
        m_View->SetMouseMode(MOUSE_FLOOD);
}
