/*
 * Builds the pane from constant tables and keeps the slider, edit and land-type field of a
 * coefficient in step. A control's event carries its id to a handler, the table row for that id
 * supplies the field, and the handler stores the value and then updates the partner control.
 * Altitude texts take a longer way: they are parsed into m_Alt and reach the land type when the
 * pane is hidden. Showing, typing and flag changes all pass through ColourEdit, whose result
 * depends on whether the edit is editable at that moment, so editability has to be set before
 * colouring.
 */
#include "ui/resources/climates/CLandTypePane2_dlg.h"

#include <wx/checkbox.h>
#include <wx/slider.h>

#include "app/CLandType.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/widgets/ReadOnlyEdit.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "vars/CVarList.h"
#include "vars/dialogs/CVarListTree_dlg.h"

using namespace platform::gui;
using Pane = CLandTypePane2_dlg;

namespace
{
// One row ties together a slider, its edit and the field both stand for. lo and hi are in the
// field's units, not the edit's: with a display factor of 100, a hi of 2.0 reads as 200 in the
// edit. They serve the slider mapping, and allowNegative serves the parsing of the edit's text.
struct Coefficient
{
    const char* label;
    int slider;
    int edit;
    // A pointer to member rather than to a value, so the constant table works with whichever land
    // type is attached.
    float CLandType::*field;
    float lo, hi;
    bool allowNegative;
};
const Coefficient kCoefficients[] = {
    {"Base score", Pane::IDC_BASE_SLIDER, Pane::IDC_BASE, &CLandType::BaseProb, 0.0f, 2.0f, false},
    {"Gradient", Pane::IDC_GRAD_SLIDER, Pane::IDC_GRAD, &CLandType::Grad, -1.0f, 1.0f, true},
    {"Curvature", Pane::IDC_CURV_SLIDER, Pane::IDC_CURV, &CLandType::Curv, -1.0f, 1.0f, true},
    {"Water", Pane::IDC_WATER_SLIDER, Pane::IDC_WATER, &CLandType::Water, -1.0f, 1.0f, true},
    {"Salinity", Pane::IDC_SALIN_SLIDER, Pane::IDC_SALIN, &CLandType::Salin, -1.0f, 1.0f, true},
};

// Accepts the id of either control of a pair, which lets the slider and edit handlers share the
// lookup. Ids outside the table, such as those of the altitude edits, give null. The pointer
// refers to the static table and stays valid.
const Coefficient* CoefficientOf(int id)
{
    for (const Coefficient& c : kCoefficients)
        if (c.slider == id || c.edit == id)
            return &c;
    return nullptr;
}

// The coefficient sliders and the number edits are missing here because OnInitDialog makes them
// itself, from kCoefficients and kEdits.
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Base score", 6, 10, 44, 8},
    {IDC_STATIC, DlgCtl::Static, "Gradient", 6, 28, 44, 8},
    {IDC_STATIC, DlgCtl::Static, "Curvature", 6, 46, 44, 8},
    {IDC_STATIC, DlgCtl::Static, "Water", 6, 64, 44, 8},
    {IDC_STATIC, DlgCtl::Static, "Salinity", 6, 82, 44, 8},
    {IDC_STATIC, DlgCtl::GroupBox, "Altitude range", 4, 100, 182, 50},
    {Pane::IDC_MINFLAG, DlgCtl::CheckBox, "Min alt", 10, 114, 44, 10},
    {IDC_STATIC, DlgCtl::Static, "Ramp", 106, 115, 22, 8},
    {Pane::IDC_MAXFLAG, DlgCtl::CheckBox, "Max alt", 10, 132, 44, 10},
    {IDC_STATIC, DlgCtl::Static, "Ramp", 106, 133, 22, 8},
    {Pane::IDC_NOISE, DlgCtl::PushButton, "Noise...", 4, 158, 60, 14},
};

// The number edits with their places, in tab order after the table.
struct EditPlace
{
    int id, x, y;
};
// Positions are in dialog units; OnInitDialog gives all of these edits the same size, 44 by 12.
// The y values of the five coefficient edits are repeated there for the sliders, so a row has to
// be moved in both places.
const EditPlace kEdits[] = {
    {Pane::IDC_BASE, 140, 8},     {Pane::IDC_GRAD, 140, 26},   {Pane::IDC_CURV, 140, 44},
    {Pane::IDC_WATER, 140, 62},   {Pane::IDC_SALIN, 140, 80},  {Pane::IDC_MINALT, 56, 113},
    {Pane::IDC_MINRAMP, 130, 113}, {Pane::IDC_MAXALT, 56, 131}, {Pane::IDC_MAXRAMP, 130, 131},
};

// The packed colour has red in its lowest byte, then green, then blue: 0x0000FF becomes pure red
// (255, 0, 0), not blue.
wxColour FromColorRef(uint32_t ref)
{
    return wxColour(static_cast<unsigned char>(ref & 0xFF), static_cast<unsigned char>((ref >> 8) & 0xFF),
                    static_cast<unsigned char>((ref >> 16) & 0xFF));
}
} // namespace

bool CLandTypePane2_dlg::ShowPane(wxWindow* host)
{
    // The land type is tested first, so no window is made without one. The window must exist
    // before OnInitDialog, which creates the controls as its children.
    if (!m_pLandType || !CreatePaneWindow(host))
        return false;
    OnInitDialog();
    Show();
    return true;
}

void CLandTypePane2_dlg::OnInitDialog()
{
    // Takes the range over as limits and ramps, the form the edits show; from here on the altitude
    // handlers work on this copy.
    m_Alt = landtypes::AltitudesOf(*m_pLandType);
    BuildControls(this, kControls, std::size(kControls));
    for (const EditPlace& e : kEdits)
    {
        int x = 0, y = 0, cx = 0, cy = 0;
        DlgRectToPixels(this, e.x, e.y, 44, 12, x, y, cx, cy);
        new CReadOnlyEdit(this, DlgId(e.id), wxEmptyString, wxPoint(x, y), wxSize(cx, cy),
                          wxTE_CENTRE | wxBORDER_SUNKEN);
    }
    for (const Coefficient& c : kCoefficients)
    {
        // The row's y in dialog units, equal to that of the paired edit in kEdits. Gradient, for
        // example, gives 26, and its slider is placed one unit higher, at 25.
        const int y = (c.edit == IDC_BASE ? 8 : c.edit == IDC_GRAD ? 26 : c.edit == IDC_CURV ? 44
                       : c.edit == IDC_WATER ? 62 : 80);
        wizpanes::MakeSlider(this, c.slider, 50, y - 1, 88, 14, 0, 100, 25);
        // The ids are copied into locals and captured by value, because the handlers run long
        // after this loop has ended.
        const int slider = c.slider;
        const int edit = c.edit;
        // Both scroll events lead to the same handler, so the value is stored at the end of a drag
        // and not at each step of it. If both arrive for one drag, the second run stores the same
        // value again.
        GetDlgItem(this, slider)->Bind(wxEVT_SCROLL_THUMBRELEASE, [this, slider](wxScrollEvent&) { OnSliderReleased(slider); });
        GetDlgItem(this, slider)->Bind(wxEVT_SCROLL_CHANGED, [this, slider](wxScrollEvent&) { OnSliderReleased(slider); });
        Bind(wxEVT_TEXT, [this, edit](wxCommandEvent&) { OnCoefficientTyped(edit); }, DlgId(edit));
    }
    for (int id : {IDC_MINALT, IDC_MINRAMP, IDC_MAXALT, IDC_MAXRAMP})
        Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { OnAltitudeTyped(id); }, DlgId(id));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnFlagClicked(IDC_MINFLAG); }, DlgId(IDC_MINFLAG));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnFlagClicked(IDC_MAXFLAG); }, DlgId(IDC_MAXFLAG));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditNoise(); }, DlgId(IDC_NOISE));

    CheckDlgButton(this, IDC_MINFLAG, m_pLandType->MinAltFlag);
    CheckDlgButton(this, IDC_MAXFLAG, m_pLandType->MaxAltFlag);
    // Texts are shown without their change handling: showing a value must
    // not store it rounded to its text.
    for (const Coefficient& c : kCoefficients)
    {
        SetSlider(c.slider, m_pLandType->*c.field);
        ShowText(c.edit, FormatValue(m_pLandType->*c.field * DisplayFactor), c.allowNegative);
    }
    ShowText(IDC_MINALT, FormatValue(m_Alt.MinAlt), true);
    ShowText(IDC_MINRAMP, FormatValue(m_Alt.MinRamp), false);
    ShowText(IDC_MAXALT, FormatValue(m_Alt.MaxAlt), true);
    ShowText(IDC_MAXRAMP, FormatValue(m_Alt.MaxRamp), false);
    // Comes last because it needs the flags in the land type and the altitude texts already shown:
    // it sets which edits are editable and colours them again to match.
    UpdateReadOnly();
    Refresh();
}

// m_Alt holds the last value that parsed for each altitude edit, so invalid text left in an edit
// does not reach the land type.
void CLandTypePane2_dlg::HidePane()
{
    // Without an edit of the user's the range is left exactly as stored
    // (limit and ramp back and forth would round the outer altitudes).
    if (m_pLandType && m_AltEdited)
        landtypes::StoreAltitudes(m_Alt, *m_pLandType);
}

void CLandTypePane2_dlg::ShowText(int editId, const std::string& text, bool allowNegative)
{
    auto* edit = GetDlgItemAs<wxTextCtrl>(this, editId);
    if (!edit)
        return;
    // ChangeValue sends no wxEVT_TEXT. With SetValue, OnCoefficientTyped or OnAltitudeTyped would
    // run and store the formatted text back.
    edit->ChangeValue(wxString::FromUTF8(text));
    float shown = 0.0f;
    // The colour is derived from the formatted text rather than the full-precision value, so it
    // agrees with what the user reads.
    const bool valid = landtypes::ParseValue(text, shown, allowNegative);
    ColourEdit(editId, valid, shown);
}

// Expects the value in the field's units, before the display factor is applied. An id without a
// table row is ignored.
void CLandTypePane2_dlg::SetSlider(int sliderId, float value)
{
    const Coefficient* c = CoefficientOf(sliderId);
    if (!c)
        return;
    wizpanes::SetSliderPos(this, sliderId, landtypes::SliderPosition(value, c->lo, c->hi));
    if (wxWindow* slider = GetDlgItem(this, sliderId))
        slider->Refresh();
}

// The caller must pass an initialised value: on invalid text it stays as it was and is still
// handed to ColourEdit. Colouring happens in both cases, which is how the user sees that a text
// was refused.
bool CLandTypePane2_dlg::ParseValue(int editId, float& value, bool allowNegative)
{
    const bool valid = landtypes::ParseValue(GetDlgItemText(this, editId), value, allowNegative);
    ColourEdit(editId, valid, value);
    return valid;
}

void CLandTypePane2_dlg::ColourEdit(int editId, bool valid, float value)
{
    auto* edit = GetDlgItemAs<CReadOnlyEdit>(this, editId);
    if (!edit)
        return;
    // A read-only edit drops the validity colours and goes back to its normal look, so a limit
    // that is switched off does not stand out as valid or wrong.
    if (!edit->IsEditable())
    {
        edit->EnableColours(false);
        return;
    }
    edit->EnableColours(true);
    const landtypes::EditColours colours = landtypes::ColoursFor(valid, value);
    edit->SetBkColour(FromColorRef(colours.Back));
    edit->SetTextColour(FromColorRef(colours.Text));
}

// Moves the slider but leaves the text alone, so a half-typed number is not reformatted under the
// cursor. Invalid text changes neither field nor slider.
void CLandTypePane2_dlg::OnCoefficientTyped(int editId)
{
    const Coefficient* c = CoefficientOf(editId);
    if (!c || !m_pLandType)
        return;
    // Starts from the current value so that typed is defined even when the text does not parse.
    float typed = m_pLandType->*c->field * DisplayFactor;
    if (!ParseValue(editId, typed, c->allowNegative))
        return;
    // Typing 50 for Gradient stores 50 / 100 = 0.5, and the slider then gets 0.5 within its range
    // of -1 to 1.
    m_pLandType->*c->field = typed / DisplayFactor;
    SetSlider(c->slider, m_pLandType->*c->field);
}

// The reverse of OnCoefficientTyped: the slider's position sets the field, and ShowText rewrites
// the edit without its handler running, so the two cannot trigger each other in a loop. A Base
// score of 1.5 is shown as the text for 150.
void CLandTypePane2_dlg::OnSliderReleased(int sliderId)
{
    const Coefficient* c = CoefficientOf(sliderId);
    if (!c || !m_pLandType)
        return;
    m_pLandType->*c->field = landtypes::SliderValue(wizpanes::SliderPos(this, sliderId), c->lo, c->hi);
    ShowText(c->edit, FormatValue(m_pLandType->*c->field * DisplayFactor), c->allowNegative);
}

void CLandTypePane2_dlg::OnAltitudeTyped(int editId)
{
    // The last branch catches any other id as the upper ramp, so this may be called with the four
    // altitude ids alone, as the bindings do.
    float* value = editId == IDC_MINALT    ? &m_Alt.MinAlt
                   : editId == IDC_MINRAMP ? &m_Alt.MinRamp
                   : editId == IDC_MAXALT  ? &m_Alt.MaxAlt
                                           : &m_Alt.MaxRamp;
    // The limits may lie below zero; the ramps may not.
    const bool allowNegative = editId == IDC_MINALT || editId == IDC_MAXALT;
    // A text that does not parse leaves both the stored number and the edited mark as they were.
    if (ParseValue(editId, *value, allowNegative))
        m_AltEdited = true;
}

// Any id but IDC_MINFLAG counts as the upper flag. Switching a flag off keeps its limit and ramp
// in m_Alt, so switching it on again brings the same numbers back into use.
void CLandTypePane2_dlg::OnFlagClicked(int checkId)
{
    if (!m_pLandType)
        return;
    const bool on = IsDlgButtonChecked(this, checkId);
    if (checkId == IDC_MINFLAG)
        m_pLandType->MinAltFlag = on;
    else
        m_pLandType->MaxAltFlag = on;
    // Has to follow the assignment above, since it reads the flags from the land type and not from
    // the check boxes.
    UpdateReadOnly();
}

void CLandTypePane2_dlg::UpdateReadOnly()
{
    if (!m_pLandType)
        return;
    // A limit and its ramp share one flag, so they become editable or read-only together.
    const struct
    {
        int id;
        bool editable;
        bool allowNegative;
    } rows[] = {{IDC_MINALT, m_pLandType->MinAltFlag, true},
                {IDC_MINRAMP, m_pLandType->MinAltFlag, false},
                {IDC_MAXALT, m_pLandType->MaxAltFlag, true},
                {IDC_MAXRAMP, m_pLandType->MaxAltFlag, false}};
    for (const auto& row : rows)
    {
        // Editability is set before ColourEdit is called below, because ColourEdit asks the edit
        // for it.
        if (auto* edit = GetDlgItemAs<wxTextCtrl>(this, row.id))
            edit->SetEditable(row.editable);
        // Re-colour from the text without storing it.
        float shown = 0.0f;
        const bool valid = landtypes::ParseValue(GetDlgItemText(this, row.id), shown, row.allowNegative);
        ColourEdit(row.id, valid, shown);
    }
}

// Works on a temporary list: the fields are copied in, edited in the tree dialog and copied back
// after OK. Any other way out leaves the land type untouched.
void CLandTypePane2_dlg::EditNoise()
{
    if (!m_pLandType)
        return;
    CLandType& lt = *m_pLandType;
    struct Item
    {
        // Exactly one of f and i is set in a row; which one decides the variable's type both when
        // filling the list and when reading it back.
        const char* name;
        float* f;
        int32_t* i;
    };
    const Item items[] = {
        {"RandAmp", &lt.RandAmp, nullptr},         {"Perlin1.Amp", &lt.Noise1Amp, nullptr},
        {"Perlin1.Freq", &lt.Noise1Freq, nullptr}, {"Perlin1.nOct", nullptr, &lt.Noise1nOct},
        {"Perlin2.Amp", &lt.Noise2Amp, nullptr},   {"Perlin2.Freq", &lt.Noise2Freq, nullptr},
        {"Perlin2.nOct", nullptr, &lt.Noise2nOct}, {"PerlinKey", nullptr, &lt.RandKey},
    };
    CVarList list;
    for (const Item& item : items)
    {
        // The dotted names are items of this list, not paths.
        CVar* pVar = nullptr;
        if (!list.CreateAsStored(item.f ? VarID_float : VarID_int, item.name, &pVar) || !pVar)
            return;
        if (item.f)
            pVar->SetValue(item.f);
        else
            pVar->SetValue(item.i);
    }
    CVarListTree_dlg dlg(this);
    dlg.Caption = "Edit noise settings";
    if (!dlg.AttachList(&list) || dlg.DoModal() != platform::IDOK)
        return;
    // By name: the user may have deleted items in the tree.
    for (const Item& item : items)
    {
        const int n = list.FindItemA(item.name);
        // A deleted item leaves its field at the former value.
        if (n < 0)
            continue;
        if (item.f)
            list.GetItemValueI(n, VarID_float, item.f);
        else
            list.GetItemValueI(n, VarID_int, item.i);
    }
}
