// The design-map brush.
#include "ui/resources/tools/CPaintTools_DM_dlg.h"

#include <iterator>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "app/CClimate.h"
#include "app/ResourceLists.h"
#include "app/UndoWrappers.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"

using namespace platform::gui;
using DMDlg = CPaintTools_DM_dlg;

namespace
{
// Sliders are not among the table's kinds: they are placed by hand at
// these rectangles (dialog units).
struct SliderPlace
{
    // X and Y are the upper left corner. BindControls gives each slider a width of 110 and a
    // height of 14, so one at x 70 ends at 180, just before the "rel." check at 182.
    int Id, X, Y;
};
// The order is free, as the sliders are later found by their ids. A layer without a row here gets
// no slider, and its value then stays out of reach of the user.
const SliderPlace kSliderPlaces[] = {
    {DMDlg::IDC_PEAK, 70, 36},    {DMDlg::IDC_FRAC, 70, 52},   {DMDlg::IDC_TERR, 70, 68},
    {DMDlg::IDC_EROSION, 70, 84}, {DMDlg::IDC_LAKES, 70, 100},
};

// The altitude field starts read-only, in step with its unticked check; OnAltSelect and ShowFields
// open it when the altitude is selected.
const DlgControl kDMControls[] = {
    {IDC_STATIC, DlgCtl::GroupBox, "Design map pixel settings", 4, 4, 212, 152},
    {IDC_STATIC, DlgCtl::Static, "Parameter", 10, 14, 55, 8},
    {DMDlg::IDC_ALT_SEL, DlgCtl::CheckBox, "Altitude (m)", 10, 22, 58, 10},
    {DMDlg::IDC_ALT_VALUE, DlgCtl::Edit, nullptr, 70, 21, 60, 12, DS_BORDER | DS_READONLY},
    {DMDlg::IDC_ALT_REL, DlgCtl::CheckBox, "relative", 170, 22, 42, 10},
    {DMDlg::IDC_PEAK_SEL, DlgCtl::CheckBox, "Peak rough.", 10, 38, 58, 10},
    {DMDlg::IDC_PEAK_REL, DlgCtl::CheckBox, "rel.", 182, 38, 30, 10},
    {DMDlg::IDC_FRAC_SEL, DlgCtl::CheckBox, "Frac. rough", 10, 54, 58, 10},
    {DMDlg::IDC_FRAC_REL, DlgCtl::CheckBox, "rel.", 182, 54, 30, 10},
    {DMDlg::IDC_TERR_SEL, DlgCtl::CheckBox, "Terraces", 10, 70, 58, 10},
    {DMDlg::IDC_TERR_REL, DlgCtl::CheckBox, "rel.", 182, 70, 30, 10},
    {DMDlg::IDC_EROSION_SEL, DlgCtl::CheckBox, "Erosion", 10, 86, 58, 10},
    {DMDlg::IDC_EROSION_REL, DlgCtl::CheckBox, "rel.", 182, 86, 30, 10},
    {DMDlg::IDC_LAKES_SEL, DlgCtl::CheckBox, "Lakes", 10, 102, 58, 10},
    {DMDlg::IDC_LAKES_REL, DlgCtl::CheckBox, "rel.", 182, 102, 30, 10},
    {DMDlg::IDC_CLIMATE_SEL, DlgCtl::CheckBox, "Climate", 10, 120, 58, 10},
    {DMDlg::IDC_CLIMATE, DlgCtl::ComboList, nullptr, 70, 118, 120, 14},
    {DMDlg::IDC_CLIMATE_INFO, DlgCtl::PushButton, "?", 194, 118, 16, 14},
    {DMDlg::IDC_SPECIAL_SEL, DlgCtl::CheckBox, "Spec. type", 10, 138, 58, 10},
    {DMDlg::IDC_SPECIAL_TYPE, DlgCtl::ComboList, nullptr, 70, 136, 68, 14},
    {DMDlg::IDC_SPECIAL_PARAM, DlgCtl::ComboList, nullptr, 142, 136, 68, 14},
    {IDC_STATIC, DlgCtl::GroupBox, "Brush settings", 4, 160, 212, 48},
    {IDC_STATIC, DlgCtl::Static, "Size and shape", 10, 172, 55, 8},
    {DMDlg::IDC_SIZE_DM, DlgCtl::Edit, nullptr, 70, 170, 40, 12, DS_BORDER},
    {DMDlg::IDC_SHAPE, DlgCtl::ComboList, nullptr, 116, 169, 70, 14},
    {DMDlg::IDC_APPLY, DlgCtl::PushButton, "Apply to all", 10, 188, 70, 14},
    {platform::IDOK, DlgCtl::PushButton, "Close", 160, 188, 50, 14},
};

// Shared by ApplyToPixel and ApplyToPixelXY, so both report under the name ApplyToPixel.
void ApplyFailure(const char* what)
{
    ReportError(FormatStr("CPaintTools_DM_dlg::ApplyToPixel error:\r\n - %s", what));
}

void OnApplyFailure(const char* what)
{
    ReportError(FormatStr("CPaintTools_DM_dlg::OnApply error:\r\n - %s", what));
}
} // namespace

// Each row ties a layer's two checks and slider to its member of the brush settings, which lets
// one set of handlers serve five layers. The flag marks erosion, whose range and tick spacing
// differ. A new layer also needs a slider place and a branch in the tab-order choice of
// BindControls.
const DMDlg::SliderLayer DMDlg::kLayers[5] = {
    {IDC_PEAK_SEL, IDC_PEAK_REL, IDC_PEAK, false, &DMBrushSettings::Peak},
    {IDC_FRAC_SEL, IDC_FRAC_REL, IDC_FRAC, false, &DMBrushSettings::Fractal},
    {IDC_TERR_SEL, IDC_TERR_REL, IDC_TERR, false, &DMBrushSettings::Terraces},
    {IDC_EROSION_SEL, IDC_EROSION_REL, IDC_EROSION, true, &DMBrushSettings::Erosion},
    {IDC_LAKES_SEL, IDC_LAKES_REL, IDC_LAKES, false, &DMBrushSettings::Lakes},
};

// The base class receives the mouse mode, the name, the settings path of the last used size and
// the texts for three painting errors: no group, a map not initialised and a map of the wrong
// type.
CPaintTools_DM_dlg::CPaintTools_DM_dlg()
    : CPaintTools_dlg(MOUSE_BRUSH_DM, "CPaintTools_DM_dlg", "Local.UI.Dialogs.DesignMapBrush.LastUsedSize",
                      {"CPaintTools_DM_dlg::PaintAtPixel error:\r\n - Group handle is null",
                       "CPaintTools_DM_dlg::PaintAtPixel error:\r\n - Design-map not initialised",
                       "CPaintTools_DM_dlg::PaintAtPixel error:\r\n - Map is not a design map"})
{
}

DlgTemplate CPaintTools_DM_dlg::Template() const
{
    return DlgTemplate{"Design map brush", 220, 212, DF_NONE, kDMControls, std::size(kDMControls)};
}

wxSlider* CPaintTools_DM_dlg::Slider(int id) const
{
    return dynamic_cast<wxSlider*>(FindWindow(id));
}

wxChoice* CPaintTools_DM_dlg::Choice(int id) const
{
    return GetDlgItemAs<wxChoice>(this, id);
}

// The sliders must be created first, because the layer loop looks them up to set their ranges. The
// lists are filled after that, the special types before the parameters that depend on the type.
void CPaintTools_DM_dlg::BindControls()
{
    for (const SliderPlace& p : kSliderPlaces)
    {
        int x = 0, y = 0, cx = 0, cy = 0;
        DlgRectToPixels(this, p.X, p.Y, 110, 14, x, y, cx, cy);
        auto* slider = new wxSlider(this, p.Id, 0, 0, 255, wxPoint(x, y), wxSize(cx, cy),
                                    wxSL_HORIZONTAL | wxSL_AUTOTICKS);
        // Right after the layer's select check in the tab order.
        if (wxWindow* before = GetDlgItem(this, p.Id == IDC_PEAK      ? IDC_PEAK_REL
                                                : p.Id == IDC_FRAC    ? IDC_FRAC_REL
                                                : p.Id == IDC_TERR    ? IDC_TERR_REL
                                                : p.Id == IDC_EROSION ? IDC_EROSION_REL
                                                                      : IDC_LAKES_REL))
            slider->MoveBeforeInTabOrder(before);
    }
    // The handlers capture the row by reference. That is sound because kLayers is a static array,
    // which outlives the dialog; a local copy of the row would dangle.
    for (const SliderLayer& l : kLayers)
    {
        Bind(
            wxEVT_CHECKBOX, [this, &l](wxCommandEvent&) { OnLayerSelect(l); }, DlgId(l.Select));
        Bind(
            wxEVT_CHECKBOX, [this, &l](wxCommandEvent&) { OnLayerRelative(l); }, DlgId(l.Relative));
        // A slider can report one movement through both events, for instance when a drag ends.
        // Handling it twice does no harm, since the handler just stores the current position
        // again.
        Bind(
            wxEVT_SCROLL_THUMBRELEASE, [this, &l](wxScrollEvent&) { OnSliderReleased(l); }, l.Slider);
        Bind(
            wxEVT_SLIDER, [this, &l](wxCommandEvent&) { OnSliderReleased(l); }, l.Slider);
        // Replaces the provisional 0 to 255 given at creation with the range that belongs to the
        // layer.
        SetSliderRange(l);
    }
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAltSelect(); }, DlgId(IDC_ALT_SEL));
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadChecks(); }, DlgId(IDC_ALT_REL));
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadChecks(); }, DlgId(IDC_CLIMATE_SEL));
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadChecks(); }, DlgId(IDC_SPECIAL_SEL));
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnAltText(); }, DlgId(IDC_ALT_VALUE));
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { ReadChecks(); }, DlgId(IDC_CLIMATE));
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnSpecialType(); }, DlgId(IDC_SPECIAL_TYPE));
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnSpecialParam(); }, DlgId(IDC_SPECIAL_PARAM));
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnShape(); }, DlgId(IDC_SHAPE));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnClimateInfo(); }, DlgId(IDC_CLIMATE_INFO));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnApply(); }, DlgId(IDC_APPLY));

    PrepareClimateCombo();
    if (wxChoice* types = Choice(IDC_SPECIAL_TYPE))
        dmlists::FillSpecialTypes(*types, m_Settings.SpecialType);
    PrepareSpecialParamCombo();
    if (wxChoice* shapes = Choice(IDC_SHAPE))
    {
        shapes->Append("Square");
        shapes->Append("Circular");
        // The stored shape is used directly as a list position, and OnShape compares the position
        // with SHAPE_SQUARE. The two entries must therefore stay in the order of the shape
        // constants.
        shapes->SetSelection(m_Shape);
    }
    SetFieldText(IDC_ALT_VALUE, FormatStr("%d", m_Settings.Alt.Value));
}

// Brings the altitude field in line with the stored settings: editable and in the valid colour
// while selected, otherwise read-only in the default colour.
void CPaintTools_DM_dlg::ShowFields()
{
    dmlists::SetListFonts(*this);
    auto* alt = GetDlgItemAs<wxTextCtrl>(this, IDC_ALT_VALUE);
    if (alt)
    {
        alt->SetEditable(m_Settings.Alt.Selected);
        alt->SetBackgroundColour(m_Settings.Alt.Selected ? kToolValidColour : wxNullColour);
    }
}

bool CPaintTools_DM_dlg::TakesMap(const CMapWrap& map) const
{
    return map.GetMapType() == MAPTYPE_DM;
}

// List positions double as the application's climate indices, so the names must not be sorted or
// filtered. Refilling moves the choice back to the first climate. With no climates the list stays
// empty and m_ClimateSel keeps its former value.
void CPaintTools_DM_dlg::PrepareClimateCombo()
{
    wxChoice* list = Choice(IDC_CLIMATE);
    if (!list)
        return;
    list->Clear();
    const int count = GetClimateCount();
    if (count <= 0)
    {
        ReportError("CPaintTools_DM_dlg::PrepareClimateCombo error:\r\n - No climates in app list");
        return;
    }
    dmlists::AppendClimateNames(*list);
    m_ClimateSel = 0;
    list->SetSelection(0);
}

void CPaintTools_DM_dlg::PrepareSpecialParamCombo()
{
    if (wxChoice* list = Choice(IDC_SPECIAL_PARAM))
        dmlists::FillSpecialParams(*list, m_Settings.SpecialType, m_Settings.SpecialParam);
}

// Derives range and ticks from the layer's current Relative flag, so callers must update the flag
// and the value first.
void CPaintTools_DM_dlg::SetSliderRange(const SliderLayer& l)
{
    wxSlider* slider = Slider(l.Slider);
    if (!slider)
        return;
    const DMBrushSettings::Layer& layer = m_Settings.*l.Field;
    int lo = 0, hi = 0;
    DMLayerRange(l.Erosion, layer.Relative, lo, hi);
    // The range has to be set before the value, or a value outside the old range, such as a
    // negative one in a relative layer, could not be shown.
    slider->SetRange(lo, hi);
    // Tick spacing is 256 for a relative layer and 26 for an absolute one; for erosion it is 10
    // and 1.
    slider->SetTickFreq(layer.Relative ? (l.Erosion ? 10 : 256) : (l.Erosion ? 1 : 26));
    slider->SetValue(layer.Value);
}

// Everything but the slider layers' relative checks, which have their own
// rules.
void CPaintTools_DM_dlg::ReadChecks()
{
    // The altitude's number, the special type and parameter and the shape are not read here
    // either: their own handlers store them as they change.
    m_Settings.Alt.Selected = IsDlgButtonChecked(this, IDC_ALT_SEL);
    // "relative" holds only while the altitude is selected.
    if (!m_Settings.Alt.Selected)
        CheckDlgButton(this, IDC_ALT_REL, false);
    m_Settings.Alt.Relative = IsDlgButtonChecked(this, IDC_ALT_REL);
    for (const SliderLayer& l : kLayers)
    {
        DMBrushSettings::Layer& layer = m_Settings.*l.Field;
        layer.Selected = IsDlgButtonChecked(this, l.Select);
        // A layer that is not selected keeps its stored value instead of taking the slider's, so
        // the 0 set by OnLayerSelect stays.
        if (wxSlider* s = Slider(l.Slider); s && layer.Selected)
            layer.Value = s->GetValue();
    }
    m_Settings.ClimateSelected = IsDlgButtonChecked(this, IDC_CLIMATE_SEL);
    m_Settings.SpecialSelected = IsDlgButtonChecked(this, IDC_SPECIAL_SEL);
    if (wxChoice* c = Choice(IDC_CLIMATE))
        m_ClimateSel = c->GetSelection();
}

// Selecting a layer takes over the slider's position. Deselecting resets it completely: value 0,
// relative off and the slider back on its absolute range.
void CPaintTools_DM_dlg::OnLayerSelect(const SliderLayer& l)
{
    DMBrushSettings::Layer& layer = m_Settings.*l.Field;
    if (IsDlgButtonChecked(this, l.Select))
    {
        ReadChecks();
        return;
    }
    layer.Selected = false;
    layer.Value = 0;
    // The flag must be cleared before SetSliderRange, which would otherwise keep the relative
    // range for a deselected layer.
    if (layer.Relative)
    {
        layer.Relative = false;
        CheckDlgButton(this, l.Relative, false);
    }
    SetSliderRange(l);
}

// Relative has no meaning for a layer that is not selected, so the tick is taken back at once.
void CPaintTools_DM_dlg::OnLayerRelative(const SliderLayer& l)
{
    DMBrushSettings::Layer& layer = m_Settings.*l.Field;
    if (!IsDlgButtonChecked(this, l.Select))
    {
        CheckDlgButton(this, l.Relative, false);
        layer.Relative = false;
        return;
    }
    // Stores the slider's position while the old range still applies. ReadChecks leaves the
    // layers' Relative flags alone, so this one is read separately afterwards.
    ReadChecks();
    layer.Relative = IsDlgButtonChecked(this, l.Relative);
    // An absolute layer takes no negative value: a relative -40 becomes 0 when the check is
    // cleared, before the range changes.
    if (!layer.Relative && layer.Value < 0)
        layer.Value = 0;
    SetSliderRange(l);
}

// The slider of an unselected layer springs back to 0, so it does not display a strength the brush
// will not apply.
void CPaintTools_DM_dlg::OnSliderReleased(const SliderLayer& l)
{
    DMBrushSettings::Layer& layer = m_Settings.*l.Field;
    wxSlider* slider = Slider(l.Slider);
    if (!slider)
        return;
    if (!IsDlgButtonChecked(this, l.Select))
    {
        layer.Value = 0;
        slider->SetValue(0);
        return;
    }
    layer.Value = slider->GetValue();
}

// ReadChecks comes first because it updates Alt.Selected, which decides everything below, and
// clears the relative check on deselection.
void CPaintTools_DM_dlg::OnAltSelect()
{
    ReadChecks();
    auto* alt = GetDlgItemAs<wxTextCtrl>(this, IDC_ALT_VALUE);
    if (!alt)
        return;
    alt->SetEditable(m_Settings.Alt.Selected);
    // Checks the text already in the field, so its colour is right before the user types anything.
    if (m_Settings.Alt.Selected)
        OnAltText();
    else
    {
        alt->SetBackgroundColour(wxNullColour);
        alt->Refresh();
    }
}

// The text is parsed even while the altitude is not selected, but the field is coloured just when
// it is. Changes that arrive while m_Filling is set are ignored.
void CPaintTools_DM_dlg::OnAltText()
{
    if (m_Filling)
        return;
    const std::string text = GetDlgItemText(this, IDC_ALT_VALUE);
    const bool valid = ParseAltitudeText(text, m_Settings.Alt.Value);
    if (m_Settings.Alt.Selected)
        SetFieldValid(IDC_ALT_VALUE, valid);
}

void CPaintTools_DM_dlg::OnSpecialType()
{
    // Without an overlay the type stays as it was.
    wxChoice* types = Choice(IDC_SPECIAL_TYPE);
    // The parameters depend on the type, so their list is rebuilt once a new type has been
    // accepted.
    if (types && dmlists::TakeSpecialType(*types, m_Settings.SpecialType))
        PrepareSpecialParamCombo();
}

void CPaintTools_DM_dlg::OnSpecialParam()
{
    if (wxChoice* params = Choice(IDC_SPECIAL_PARAM))
        m_Settings.SpecialParam = params->GetSelection();
}

void CPaintTools_DM_dlg::OnShape()
{
    wxChoice* shapes = Choice(IDC_SHAPE);
    if (!shapes)
        return;
    // A selection other than the square, including none, counts as circular.
    m_Shape = shapes->GetSelection() == SHAPE_SQUARE ? SHAPE_SQUARE : SHAPE_CIRCULAR;
    // The outline follows the shape.
    if (View())
        View()->Painter().RepaintOverlays();
}

void CPaintTools_DM_dlg::OnClimateInfo()
{
    wxChoice* list = Choice(IDC_CLIMATE);
    const int index = list ? list->GetSelection() : -1;
    // The count is asked for again because the list was filled earlier and the application's
    // climates may have become fewer. The test also catches an empty selection, -1.
    if (index < 0 || index >= GetClimateCount())
    {
        ShowNotification("Whoops, invalid climate in list", platform::MB_ICONINFORMATION);
        return;
    }
    CClimate* climate = nullptr;
    if (!GetClimate(index, &climate) || !climate)
    {
        ShowNotification("Whoops, invalid climate handle", platform::MB_ICONINFORMATION);
        return;
    }
    climate->ShowInfo();
}

// Reads the pixel, changes the selected fields and writes it back. The settings come from the
// members and not from the controls, so the handlers must have stored them beforehand. A failure
// returns false before anything is written to this pixel.
bool CPaintTools_DM_dlg::ApplyToPixel(int64_t index, CMapWrap& map)
{
    if (!Group())
    {
        ApplyFailure("Group handle is null");
        return false;
    }
    if (!map.IsInitialised())
    {
        ApplyFailure("Design-map not initialised");
        return false;
    }
    DMPixel pixel;
    // The size is compared first: GetPixel fills a DMPixel on the stack, and a map with larger
    // pixels would write past its end.
    if (map.GetPixelSize() != static_cast<int>(sizeof pixel) || !map.GetPixel(index, &pixel))
    {
        ApplyFailure("Cannot get pixel from DM");
        return false;
    }
    if (map.GetMapType() != MAPTYPE_DM)
    {
        ApplyFailure("Map is not a design map");
        return false;
    }
    // Works on a copy because ClimateIndex is filled in for this project. The dialog's own
    // settings keep the user's choice, independent of the project being painted.
    DMBrushSettings s = m_Settings;
    if (s.ClimateSelected)
    {
        // The pixel holds the project's index of the climate, never the
        // application's.
        if (!ProjectClimateIndex(*Group(), m_ClimateSel, "CPaintTools_DM_dlg::ApplyToPixel", s.ClimateIndex))
            return false;
    }
    ApplyDMBrush(s, pixel);
    return map.SetPixel(index, &pixel);
}

// Turns a position into an index for ApplyToPixel. No range is tested here, so callers keep x and
// y inside the map, as the area in OnApply is meant to. A missing active map gives false without a
// report.
bool CPaintTools_DM_dlg::ApplyToPixelXY(int x, int y)
{
    if (!Group())
    {
        ApplyFailure("Group handle is null");
        return false;
    }
    CMapWrap* map = ActiveMap();
    if (!map)
        return false;
    if (!map->IsInitialised())
    {
        ApplyFailure("Design-map not initialised");
        return false;
    }
    return ApplyToPixel(map->XYToIndex(x, y), *map);
}

// Applies the settings to the selection or to the whole map after a question. The map is checked
// before asking, so the user does not confirm something that cannot start.
void CPaintTools_DM_dlg::OnApply()
{
    if (!View())
    {
        OnApplyFailure("View handle is null");
        return;
    }
    if (!Group())
    {
        OnApplyFailure("Group handle is null");
        return;
    }
    std::string name;
    CMapWrap* map = ActiveMap();
    if (!map || !View()->GetActiveMapName(name))
        return;
    if (!map->IsInitialised())
    {
        OnApplyFailure("Design-map not initialised");
        return;
    }
    if (map->GetMapType() != MAPTYPE_DM)
    {
        OnApplyFailure("Map is not a design map");
        return;
    }
    // Picks up the current checks, slider positions and climate before the run, as ApplyToPixel
    // looks at the stored settings alone.
    ReadChecks();
    const rect32 sel = View()->GetSelArea();
    ToolRect area;
    // The result tells whether a selection is used, which chooses the question's wording, and area
    // receives the corners to paint.
    const bool selection = ApplyToAllArea(View()->IsActiveMap(name), sel.x1, sel.y1, sel.x2, sel.y2,
                                          map->GetWidth(), map->GetHeight(), area);
    const char* question =
        selection ? "Apply these settings to the selected area?" : "Apply these settings to the WHOLE map?";
    if (ShowQuery(question, platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) !=
        platform::IDYES)
        return;
    // The one script builder gives no script for a name that could leave
    // its quotes; such a record is restored without showing the map.
    M4TRundo_AutoBackup(name.c_str(), "Apply to all", 0, M4TRundo_ShowMapScript(name));
    // Both corners belong to the area: x1 = 2 and x2 = 4 paint columns 2, 3 and 4. The first
    // failure ends both loops, so an error is reported once instead of for each remaining pixel.
    // Pixels painted before it stay changed; the undo record was requested before the first write.
    bool ok = true;
    for (int y = area.y1; ok && y <= area.y2; ++y)
        for (int x = area.x1; ok && x <= area.x2; ++x)
            ok = ApplyToPixelXY(x, y);
    // Set even after a failure, because earlier pixels may already have been written and the map
    // then differs from its stored state.
    map->SetMapFlag(MAPFLAG_MODIFIED, true);
    View()->RedrawMap(true);
}
