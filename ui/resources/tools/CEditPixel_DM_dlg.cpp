// The design-map pixel editor.
#include "ui/resources/tools/CEditPixel_DM_dlg.h"

#include <cstring>
#include <iterator>
#include <wx/choice.h>
#include <wx/slider.h>

#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "ui/resources/tools/MapToolRules.h"

using namespace platform::gui;
using PixDlg = CEditPixel_DM_dlg;

namespace
{
// Edits one design-map pixel through a working copy. AttachPixel copies the caller's bytes into
// m_Fields, Create builds the window and fills the controls from that copy, and OK runs
// TakeFields, which writes the result back in one step. The pixel has to be attached before the
// window is built, because the controls are filled once, during Create. The special type and its
// parameter are tracked in members as their lists change, while the altitude, strengths and
// climate are read from their controls on OK.
const DlgControl kPixelControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Altitude (m)", 7, 9, 70, 8},
    {PixDlg::IDC_ALTITUDE, DlgCtl::Edit, nullptr, 80, 7, 60, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "(-32km -> 32km)", 145, 9, 70, 8},
    {IDC_STATIC, DlgCtl::Static, "Peak strength", 7, 27, 70, 8},
    {IDC_STATIC, DlgCtl::Static, "Fractal strength", 7, 45, 70, 8},
    {IDC_STATIC, DlgCtl::Static, "Terraces / cliffs", 7, 63, 70, 8},
    {IDC_STATIC, DlgCtl::Static, "Erosion", 7, 81, 70, 8},
    {IDC_STATIC, DlgCtl::Static, "Lakes", 7, 99, 70, 8},
    {IDC_STATIC, DlgCtl::Static, "Climate", 7, 119, 70, 8},
    {PixDlg::IDC_CLIMATE, DlgCtl::ComboList, nullptr, 80, 117, 135, 14},
    {IDC_STATIC, DlgCtl::Static, "Spec. type", 7, 137, 70, 8},
    {PixDlg::IDC_SPECIAL_TYPE, DlgCtl::ComboList, nullptr, 80, 135, 135, 14},
    {IDC_STATIC, DlgCtl::Static, "Spec. param.", 7, 155, 70, 8},
    {PixDlg::IDC_SPECIAL_PARAM, DlgCtl::ComboList, nullptr, 80, 153, 135, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 110, 175, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 165, 175, 50, 14},
};

// Sliders are placed by hand at x 80, 135 units wide. Y is three units above the label's own, such
// as 24 beside the label at 27.
struct PixelSlider
{
    int Id, Y, Max, Tick;
};
// The row order is shared by position with the value array in OnInitDialog and the byte array in
// TakeFields. Moving a row here alone would store one strength in another's byte.
const PixelSlider kPixelSliders[] = {
    {PixDlg::IDC_PEAK, 24, 255, 26},  {PixDlg::IDC_FRAC, 42, 255, 26},
    {PixDlg::IDC_TERR, 60, 255, 26},  {PixDlg::IDC_EROSION, 78, DM_EROSION_MAX, 1},
    {PixDlg::IDC_LAKES, 96, 255, 26},
};
} // namespace

CEditPixel_DM_dlg::CEditPixel_DM_dlg(wxWindow* parent) : m_Parent(parent) {}

// The pointer is kept for OK, so the pixel must stay valid until the dialog is done. With a null
// pixel the fields keep their former values and TakeFields refuses.
void CEditPixel_DM_dlg::AttachPixel(uint8_t* pixel, CMapGroup* group)
{
    m_Pixel = pixel;
    m_Group = group;
    if (!pixel)
        return;
    // Copying the bytes instead of casting the pointer makes no demand on the pixel's alignment.
    std::memcpy(&m_Fields, pixel, sizeof m_Fields);
    m_Altitude = m_Fields.Alt;
    m_SpecialType = m_Fields.Special;
    m_SpecialParam = m_Fields.SpecialArg;
    // With -1 the list opens without a selection, and OK then keeps the climate index the pixel
    // already had.
    m_ClimateSel = group ? AppClimateOfProject(*group, m_Fields.Climate) : -1;
}

wxSlider* CEditPixel_DM_dlg::Slider(int id) const
{
    return dynamic_cast<wxSlider*>(FindWindow(id));
}

wxChoice* CEditPixel_DM_dlg::Choice(int id) const
{
    return GetDlgItemAs<wxChoice>(this, id);
}

// A repeated call returns at once and does not refill the controls. m_Built is set after a
// successful build, so a failed one can be tried again.
bool CEditPixel_DM_dlg::Create()
{
    if (m_Built)
        return true;
    const DlgTemplate tmpl{"Edit design map pixel",  222, 196, DF_NONE, kPixelControls,
                           std::size(kPixelControls)};
    if (!BuildDialog(this, m_Parent, tmpl))
        return false;
    m_Built = true;
    for (const PixelSlider& s : kPixelSliders)
    {
        int x = 0, y = 0, cx = 0, cy = 0;
        DlgRectToPixels(this, 80, s.Y, 135, 14, x, y, cx, cy);
        auto* slider = new wxSlider(this, s.Id, 0, 0, s.Max, wxPoint(x, y), wxSize(cx, cy),
                                    wxSL_HORIZONTAL | wxSL_AUTOTICKS);
        slider->SetTickFreq(s.Tick);
        // The sliders are created after the table's controls and would otherwise come last in the
        // tab order. Each goes directly before the climate list, hence behind the slider placed
        // before it.
        if (wxWindow* climate = GetDlgItem(this, IDC_CLIMATE))
            slider->MoveBeforeInTabOrder(climate);
    }
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnSpecialType(); }, DlgId(IDC_SPECIAL_TYPE));
    Bind(
        wxEVT_CHOICE,
        [this](wxCommandEvent&)
        {
            if (wxChoice* p = Choice(IDC_SPECIAL_PARAM))
                m_SpecialParam = p->GetSelection();
        },
        DlgId(IDC_SPECIAL_PARAM));
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&)
        {
            // A refusal skips EndModal, and the event goes no further, so the dialog stays open
            // for a correction.
            if (TakeFields())
                EndModal(wxID_OK);
        },
        wxID_OK);
    OnInitDialog();
    return true;
}

// A window that cannot be built looks like Cancel to the caller.
int CEditPixel_DM_dlg::DoModal()
{
    if (!Create())
        return platform::IDCANCEL;
    return RunModal(*this);
}

void CEditPixel_DM_dlg::OnInitDialog()
{
    SetDlgItemInt(this, IDC_ALTITUDE, m_Altitude);
    const uint8_t values[5] = {m_Fields.PeakRough, m_Fields.FracRough, m_Fields.Cliffs, m_Fields.Erosion,
                               m_Fields.Lakes};
    for (size_t i = 0; i < std::size(kPixelSliders); ++i)
        if (wxSlider* s = Slider(kPixelSliders[i].Id))
            s->SetValue(values[i]);

    wxChoice* climates = Choice(IDC_CLIMATE);
    // A project without climates is reported and the list stays empty. OK still works then, since
    // no selection leaves the climate byte alone.
    if (m_Group && m_Group->nClimates() == 0)
        ReportError("CEditPixel_DM_dlg::OnInitDialog error:\r\n - No climates in group");
    else if (climates)
    {
        dmlists::AppendClimateNames(*climates);
        if (m_ClimateSel >= 0 && m_ClimateSel < static_cast<int>(climates->GetCount()))
            climates->SetSelection(m_ClimateSel);
    }
    if (wxChoice* types = Choice(IDC_SPECIAL_TYPE))
        dmlists::FillSpecialTypes(*types, m_SpecialType);
    if (wxChoice* params = Choice(IDC_SPECIAL_PARAM))
        dmlists::FillSpecialParams(*params, m_SpecialType, m_SpecialParam);
    dmlists::SetListFonts(*this);
}

void CEditPixel_DM_dlg::OnSpecialType()
{
    wxChoice* types = Choice(IDC_SPECIAL_TYPE);
    wxChoice* params = Choice(IDC_SPECIAL_PARAM);
    if (types && dmlists::TakeSpecialType(*types, m_SpecialType) && params)
        dmlists::FillSpecialParams(*params, m_SpecialType, m_SpecialParam);
}

// The result is assembled in a local copy, so a refusal leaves the pixel untouched. The climate is
// resolved last: its lookup may add a climate to the project, and an earlier refusal must not
// leave that behind.
bool CEditPixel_DM_dlg::TakeFields()
{
    if (!m_Pixel)
        return false;
    int alt = 0;
    if (!ExchangeInt(this, IDC_ALTITUDE, alt, true))
        return false;
    // A pixel that arrived as a file overlay without overlays keeps what it had.
    if (m_SpecialType == DM_SPECIAL_FILE_OVERLAY && OverlayNames().empty())
    {
        ShowNotification("There are no overlays: choose another special type.", platform::MB_ICONINFORMATION);
        return false;
    }
    DMPixel p = m_Fields;
    // The clamp has to come before the narrowing: 40000 cast directly to 16 bits would become
    // -25536.
    p.Alt = static_cast<int16_t>(ClampDMAltitude(alt));
    uint8_t* bytes[5] = {&p.PeakRough, &p.FracRough, &p.Cliffs, &p.Erosion, &p.Lakes};
    for (size_t i = 0; i < std::size(kPixelSliders); ++i)
        if (wxSlider* s = Slider(kPixelSliders[i].Id))
            *bytes[i] = static_cast<uint8_t>(std::clamp(s->GetValue(), 0, kPixelSliders[i].Max));
    p.Special = static_cast<uint8_t>(m_SpecialType);
    p.SpecialArg = static_cast<uint8_t>(m_SpecialParam);
    wxChoice* climates = Choice(IDC_CLIMATE);
    const int chosen = climates ? climates->GetSelection() : -1;
    if (chosen >= 0 && m_Group)
    {
        // The list position is the application's index. The pixel needs the project's, which can
        // differ, so the position is not stored directly.
        int index = 0;
        if (!ProjectClimateIndex(*m_Group, chosen, "CEditPixel_DM_dlg::OnOK", index))
            return false;
        p.Climate = static_cast<uint8_t>(index);
    }
    std::memcpy(m_Pixel, &p, sizeof p);
    return true;
}
