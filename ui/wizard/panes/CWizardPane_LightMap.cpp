/*
 * Runs three wizard pages for a project's light map: the sun's direction, height and colours, the
 * lighting options with resolution and tiling, and the absorption of light under water. Each pane
 * starts from its "Default" preset, lets the project's settings override it, and passes its values
 * to a commit function that writes them to the main block. The first and third dialogs edit copies
 * that UpdateData carries to and from the pane, while the second writes straight into its pane.
 * The second pane also puts the water page behind itself in the wizard or takes it out, following
 * its water box. Code that fills edit fields raises a flag first, so that the change handlers can
 * tell it from typing.
 */
#include "ui/wizard/panes/CWizardPane_LightMap.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>
#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/COrvelBlock.h"
#include "project/CurrentProject.h"
#include "ui/widgets/ClrButton.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/panes/LightTexturePaneUtil.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

using namespace platform::gui;

namespace
{
// ---- Pane 212 ----
const DlgControl kLightControls[] = {
    {IDC_STATIC, DlgCtl::GroupBox, "Sun position", 3, 2, 133, 104},
    {IDC_STATIC, DlgCtl::Static, "Direction", 8, 13, 30, 8},
    {CWizardPaneDlg_LightMap::IDC_AZIM, DlgCtl::Edit, nullptr, 38, 11, 28, 11, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Elevation", 70, 13, 32, 8},
    {CWizardPaneDlg_LightMap::IDC_ELEV, DlgCtl::Edit, nullptr, 102, 11, 28, 11, DS_BORDER},
    {IDC_STATIC, DlgCtl::GroupBox, "Colours and intensity", 140, 2, 139, 104},
    {IDC_STATIC, DlgCtl::Static, "Brightness", 214, 13, 62, 8},
    {CWizardPaneDlg_LightMap::IDC_BRIGHTNESS, DlgCtl::Edit, nullptr, 214, 23, 60, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Shadow density", 214, 43, 62, 8},
    {CWizardPaneDlg_LightMap::IDC_SUNAMB, DlgCtl::Edit, nullptr, 214, 53, 60, 12, DS_BORDER},
};
// The block from x 148 to 206 and y 13 to 67 stays empty in this table, because OnInitDialog
// places the colour buttons there as CClrButton windows.
const DlgTemplate kLightTemplate{"", 285, 110, DF_NONE, kLightControls, std::size(kLightControls)};
// Colour buttons (owner drawn): id, caption, place in dialog units.
const DlgControl kColourButtons[] = {
    {CWizardPaneDlg_LightMap::IDC_SUN, DlgCtl::PushButton, "Sun", 148, 13, 58, 14},
    {CWizardPaneDlg_LightMap::IDC_AMB, DlgCtl::PushButton, "Ambient", 148, 33, 58, 14},
    {CWizardPaneDlg_LightMap::IDC_SPEC, DlgCtl::PushButton, "Specular", 148, 53, 58, 14},
};

wxColour Colour(const uint8_t* rgb)
{
    return wxColour(rgb[0], rgb[1], rgb[2]);
}
// A channel darkened by 100, floored at 0: outlines of the dials.
wxColour Darker(const uint8_t* rgb)
{
    // The test comes before the subtraction so that a small value cannot wrap round: 180 becomes
    // 80, and 60 becomes 0.
    auto d = [](uint8_t c) { return static_cast<unsigned char>(c < 100 ? 0 : c - 100); };
    return wxColour(d(rgb[0]), d(rgb[1]), d(rgb[2]));
}

// A dial's box in the ambient colour; the pen of its lines, a shade darker,
// is set and answered.
wxPen PaintDialBox(wxDC& dc, const DialBox& b, const uint8_t* ambient)
{
    // No outline is drawn round the box. The line pen is selected only after the rectangle, and it
    // is also returned because DrawSunDisc selects its own pen and the callers have to put this
    // one back.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(Colour(ambient)));
    dc.DrawRectangle(b.left, b.top, b.right - b.left, b.bottom - b.top);
    const wxPen pen(Darker(ambient), 1);
    dc.SetPen(pen);
    return pen;
}

// Draws an 11 by 11 pixel disc with p as its middle pixel, so p.x = 50 covers 45 to 55. It leaves
// its own brush and pen selected in the DC, so a caller that draws on must select its own again.
void DrawSunDisc(wxDC& dc, DialPoint p, const uint8_t* sun)
{
    dc.SetBrush(wxBrush(Colour(sun)));
    dc.SetPen(wxPen(Darker(sun), 1));
    dc.DrawEllipse(p.x - 5, p.y - 5, 11, 11);
}

// ---- Pane 2121 ----
const DlgTemplate& LightMap2Template()
{
    // Built once, on the first call. The template below keeps only a pointer into this vector, so
    // the vector must be static too and must not grow or change afterwards.
    static const std::vector<DlgControl> table = [] {
        std::vector<DlgControl> t = {
            {CWizardPaneDlg_LightMap2::IDC_SHADOW, DlgCtl::CheckBox, "Use shadow map", 8, 8, 92, 10},
            {CWizardPaneDlg_LightMap2::IDC_RECALC, DlgCtl::CheckBox, "(re-calculate shadows)", 104, 8, 100, 10},
            {CWizardPaneDlg_LightMap2::IDC_SPECULAR, DlgCtl::CheckBox, "Specular lighting", 8, 22, 92, 10},
            {CWizardPaneDlg_LightMap2::IDC_WATER, DlgCtl::CheckBox, "Water effects", 104, 22, 100, 10},
            {CWizardPaneDlg_LightMap2::IDC_BUMP, DlgCtl::CheckBox, "Apply bump-mapping", 8, 36, 92, 10},
        };
        // The same kResTilingLM goes to the dialog's Group and to the size check in OnNext. All
        // three must use one description, or the group would look for controls that are not in
        // this table.
        CResTilingGroup::AppendControls(t, kResTilingLM, 7, 56);
        return t;
    }();
    static const DlgTemplate tmpl{"", 210, 150, DF_NONE, table.data(), table.size()};
    return tmpl;
}

// ---- Pane 2122 ----
const DlgControl kWaterControls[] = {
    // The frame keeps clear of the pane's right edge, which the wizard's
    // own measure of the pane may draw a few pixels in from 240 units.
    {IDC_STATIC, DlgCtl::GroupBox, "Absorption half-depths", 4, 2, 226, 112},
    {IDC_STATIC, DlgCtl::Static, "Red", 52, 12, 24, 8},
    {IDC_STATIC, DlgCtl::Static, "Green", 92, 12, 24, 8},
    {IDC_STATIC, DlgCtl::Static, "Blue", 132, 12, 24, 8},
    {IDC_STATIC, DlgCtl::Static, "10cm", 14, 22, 30, 8},
    {IDC_STATIC, DlgCtl::Static, "1m", 14, 38, 30, 8},
    {IDC_STATIC, DlgCtl::Static, "10m", 14, 54, 30, 8},
    {IDC_STATIC, DlgCtl::Static, "100m", 14, 70, 30, 8},
    {IDC_STATIC, DlgCtl::Static, "1km", 14, 86, 30, 8},
    {CWizardPaneDlg_LM_Water::IDC_RED_TEXT, DlgCtl::Edit, nullptr, 46, 98, 34, 12, DS_BORDER},
    {CWizardPaneDlg_LM_Water::IDC_GREEN_TEXT, DlgCtl::Edit, nullptr, 86, 98, 34, 12, DS_BORDER},
    {CWizardPaneDlg_LM_Water::IDC_BLUE_TEXT, DlgCtl::Edit, nullptr, 126, 98, 34, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "(m)", 164, 100, 20, 8},
    {CWizardPaneDlg_LM_Water::IDC_FRESNEL, DlgCtl::CheckBox, "Transmission by Fresnel", 8, 120, 150, 10},
    {IDC_STATIC, DlgCtl::Static, "Generic transmission coefficient:", 8, 138, 120, 8},
    {CWizardPaneDlg_LM_Water::IDC_DEFAULTTX, DlgCtl::Edit, nullptr, 130, 136, 40, 12, DS_BORDER},
};
// The columns between the captions and the edits hold no entries here, because OnInitDialog
// creates the three sliders in that space.
const DlgTemplate kWaterTemplate{"", 240, 160, DF_NONE, kWaterControls, std::size(kWaterControls)};
// Index 0 is red, 1 green and 2 blue. The slider ids, m_pSliders, HalfDepth and V.AbsRGB follow
// the same order, so one channel number serves them all.
const int kHalfDepthEdits[3] = {CWizardPaneDlg_LM_Water::IDC_RED_TEXT, CWizardPaneDlg_LM_Water::IDC_GREEN_TEXT,
                                CWizardPaneDlg_LM_Water::IDC_BLUE_TEXT};
const int kSliderIds[3] = {CWizardPaneDlg_LM_Water::IDC_RED, CWizardPaneDlg_LM_Water::IDC_GREEN,
                           CWizardPaneDlg_LM_Water::IDC_BLUE};

// FindPane answers a negative number when the wizard has no such pane, so position 0 counts as
// found. Without a wizard the answer is false.
bool HasQueuePane(const CWizardDlg* pWizard)
{
    return pWizard && pWizard->FindPane(VarID_WizardPane_Automation) >= 0;
}
} // namespace

// ============================================================ pane 212

CWizardPane_LightMap::CWizardPane_LightMap() : CWizardPaneEntryPresets("CWizardPane_LightMap")
{
    InitFromType(VarID_WizardPane_LightMap);
    // The preset has to be loaded before the project's settings are read. In the other order it
    // would overwrite the values stored in the project.
    LoadPreset("Default");
    if (MapGroupOrNull())
    {
        ReadProjectSetting("LM.Sun", VarID_colour, V.Sun);
        ReadProjectSetting("LM.Amb", VarID_colour, V.Amb);
        ReadProjectSetting("LM.Spec", VarID_colour, V.Spec);
        ReadProjectSetting("LM.Elev", VarID_float, &V.Elev);
        ReadProjectSetting("LM.Azim", VarID_float, &V.Azim);
        ReadProjectSetting("LM.Brightness", VarID_float, &V.Brightness);
        ReadProjectSetting("LM.SunAmbRatio", VarID_float, &V.SunAmbRatio);
    }
}

CWizardPane_LightMap::~CWizardPane_LightMap()
{
    // The dialog holds a bare pointer back to this pane, so its window is put away before the
    // pane's members go.
    HidePanePlain();
}

// Finds the boxes of both dials from the wizard's settings for this pane's area, each with a
// built-in default. With the defaults the azimuth box spans x 22 to 95 and the elevation box x 120
// to 193, both from y 53 to 121. The numbers are used directly as drawing coordinates and mouse
// positions, not as dialog units.
void CWizardPane_LightMap::LayoutDials(CWizardDlg& wizard)
{
    auto value = [&](const char* what, int def) {
        int32_t v = def;
        const std::string key = "Panes." + AreaKey + ".CustomDraw.AzimElev." + what;
        wizard.GetWizardSetting(key.c_str(), VarID_int, &v, false);
        return static_cast<int>(v);
    };
    const int xElev = value("xElev", 120);
    const int xAzim = value("xAzim", 22);
    const int yPos = value("yPos", 53);
    const int nx = value("nx", 73);
    const int ny = value("ny", 68);
    AzimDial = DialBox{xAzim, xAzim + nx, yPos, yPos + ny};
    ElevDial = DialBox{xElev, xElev + nx, yPos, yPos + ny};
}

void CWizardPane_LightMap::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    // Must run before the dialog is initialised, because OnInitDialog copies both boxes from the
    // pane.
    LayoutDials(*pWizard);
    ShowPaneDlg(pWizard, new CWizardPaneDlg_LightMap(this));
}

// With no window up this does nothing and V keeps what it last held. Callers can therefore ask for
// a save at any time.
void CWizardPane_LightMap::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_LightMap*>(m_pPaneDlg);
    if (!pDlg)
        return;
    if (save)
    {
        pDlg->Exchange(true);
        // Copies the whole set, colours included. Exchange reads only the four edit fields, while
        // the colours were changed directly in the dialog's V by ChooseColour.
        V = pDlg->V;
        return;
    }
    pDlg->V = V;
    // Exchange fills only the edit fields, so the dials and the colour buttons each need their own
    // update after it.
    pDlg->Exchange(false);
    pDlg->RedrawDials();
    pDlg->SetButtonColours();
}

void CWizardPane_LightMap::Commit()
{
    COrvelBlock* pMain = CommitBlock("CWizardPane_LightMap::Commit");
    if (!pMain)
        return;
    // Fetches what is in the window, if it is up, before the values are written to the block.
    UpdateData(true);
    LightMapCommit(*pMain, V, HasQueuePane(GetWizard()));
}

// The items of the pane's preset.
std::vector<PresetEntry> CWizardPane_LightMap::PresetEntries()
{
    // Each entry points straight at a member of V, so the type id must agree with that member, and
    // the list is good only as long as the pane exists. A colour is passed as the address of its
    // first byte.
    return {{"Sun", VarID_colour, V.Sun},
            {"Amb", VarID_colour, V.Amb},
            {"Spec", VarID_colour, V.Spec},
            {"Azim", VarID_float, &V.Azim},
            {"Elev", VarID_float, &V.Elev},
            {"Brightness", VarID_float, &V.Brightness},
            {"SunAmbRatio", VarID_float, &V.SunAmbRatio}};
}

CWizardPaneDlg_LightMap::CWizardPaneDlg_LightMap(CWizardPane_LightMap* pPane)
    : CWizardPaneDlg(IDD, kLightTemplate), m_pPane(pPane)
{
}

// Creates the colour buttons, takes over the pane's values and boxes, fills the controls and only
// then binds the handlers, so that the first filling is not treated as input.
bool CWizardPaneDlg_LightMap::OnInitDialog()
{
    int i = 0;
    for (const DlgControl& c : kColourButtons)
    {
        int x = 0, y = 0, cx = 0, cy = 0;
        DlgRectToPixels(this, c.x, c.y, c.cx, c.cy, x, y, cx, cy);
        // The dialog is the button's parent and wxWidgets destroys child windows with their
        // parent, so m_pButtons needs no delete.
        m_pButtons[i] = new CClrButton(this, c.id, c.caption, wxPoint(x, y), wxSize(cx, cy));
        // Sun and ambient colour the dials too; the specular colour only its button.
        m_pButtons[i]->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) {
            // The index is captured by value because i moves on after each button. Its order, sun,
            // ambient, specular, must match kColourButtons and SetButtonColours.
            ChooseColour(i == 0 ? V.Sun : i == 1 ? V.Amb : V.Spec, i < 2);
        });
        ++i;
    }
    V = m_pPane->V;
    AzimDial = m_pPane->AzimDial;
    ElevDial = m_pPane->ElevDial;
    Exchange(false);
    SetButtonColours();
    // Takes the general wxEvent so that one lambda can serve both the text and the focus event.
    // Skip lets the edit field finish its own handling, which wxWidgets requires when focus is
    // lost.
    auto onAzim = [this](wxEvent& e) {
        e.Skip();
        if (m_Writing)
            return;
        Exchange(true);
        RedrawDials();
    };
    auto onElev = [this](wxCommandEvent&) {
        if (m_Writing)
            return;
        Exchange(true);
        // Typing 95 stores 90 and writes it back to the field, and a negative entry becomes 0. The
        // write-back does not call this handler again, because Exchange(false) raises m_Writing.
        const float clamped = std::clamp(V.Elev, 0.0f, 90.0f);
        if (clamped != V.Elev)
        {
            V.Elev = clamped;
            Exchange(false);
        }
        RedrawDials();
    };
    if (wxWindow* p = GetDlgItem(this, IDC_AZIM))
    {
        p->Bind(wxEVT_TEXT, onAzim);
        p->Bind(wxEVT_KILL_FOCUS, onAzim);
    }
    if (wxWindow* p = GetDlgItem(this, IDC_ELEV))
    {
        p->Bind(wxEVT_TEXT, onElev);
        p->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            Exchange(true);
            RedrawDials();
        });
    }
    Bind(wxEVT_PAINT, &CWizardPaneDlg_LightMap::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CWizardPaneDlg_LightMap::OnMouse, this);
    Bind(wxEVT_MOTION, &CWizardPaneDlg_LightMap::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CWizardPaneDlg_LightMap::OnMouse, this);
    // wxWidgets expects a window that captures the mouse to handle losing it. Ending the drag here
    // stops later movements from changing the angles.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_Dragging = false; });
    return true;
}

// Moves the four numbers between the edit fields and V. The colours have no field and are left
// alone in both directions.
void CWizardPaneDlg_LightMap::Exchange(bool save)
{
    if (save)
    {
        V.Azim = GetDlgItemFloat(this, IDC_AZIM);
        V.Elev = GetDlgItemFloat(this, IDC_ELEV);
        V.Brightness = GetDlgItemFloat(this, IDC_BRIGHTNESS);
        V.SunAmbRatio = GetDlgItemFloat(this, IDC_SUNAMB);
        return;
    }
    // Without this flag, writing the azimuth would fire its text handler, which reads all four
    // fields back. The elevation still standing in its field would then replace the new V.Elev
    // before it was shown.
    m_Writing = true;
    SetDlgItemFloat(this, IDC_AZIM, V.Azim);
    SetDlgItemFloat(this, IDC_ELEV, V.Elev);
    SetDlgItemFloat(this, IDC_BRIGHTNESS, V.Brightness);
    SetDlgItemFloat(this, IDC_SUNAMB, V.SunAmbRatio);
    m_Writing = false;
}

void CWizardPaneDlg_LightMap::SetButtonColours()
{
    // Same order as kColourButtons: sun, ambient, specular. A button that does not exist yet is
    // passed over.
    const uint8_t* colours[3] = {V.Sun, V.Amb, V.Spec};
    for (int i = 0; i < 3; ++i)
        if (m_pButtons[i])
            m_pButtons[i]->SetColours(*wxBLACK, Colour(colours[i]), *wxBLACK);
}

// Draws from back to front: the box, the direction line, the sun disc over it, then the two
// strokes that start at the line's tail.
void CWizardPaneDlg_LightMap::DrawDirectionDial(wxDC& dc)
{
    const wxPen pen = PaintDialBox(dc, AzimDial, V.Amb);
    const DirectionFigure f = DirectionDialFigure(AzimDial, V.Azim);
    dc.DrawLine(f.Tail.x, f.Tail.y, f.Head.x, f.Head.y);
    DrawSunDisc(dc, f.Sun, V.Sun);
    // DrawSunDisc left the sun's outline pen selected, so the box's line pen is put back for the
    // strokes.
    dc.SetPen(pen);
    dc.DrawLine(f.Tail.x, f.Tail.y, f.StrokeRight.x, f.StrokeRight.y);
    dc.DrawLine(f.Tail.x, f.Tail.y, f.StrokeLeft.x, f.StrokeLeft.y);
}

// Draws the box, the horizon, the ray and the sun, then marks the angle at the origin: a 10 pixel
// square corner when the figure reports a right angle, otherwise an arc.
void CWizardPaneDlg_LightMap::DrawElevationDial(wxDC& dc)
{
    const wxPen pen = PaintDialBox(dc, ElevDial, V.Amb);
    const ElevationFigure f = ElevationDialFigure(ElevDial, V.Elev);
    ElevOrigin = f.Origin;
    dc.DrawLine(f.Origin.x, f.Origin.y, f.HorizonEnd.x, f.HorizonEnd.y);
    dc.DrawLine(f.Origin.x, f.Origin.y, f.RayEnd.x, f.RayEnd.y);
    DrawSunDisc(dc, f.Sun, V.Sun);
    dc.SetPen(pen);
    // DrawEllipticArc fills its sector with the current brush, so without this the angle mark
    // would be painted in the sun's colour.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    if (f.RightAngle)
    {
        dc.DrawLine(f.Origin.x, f.Origin.y - 10, f.Origin.x + 10, f.Origin.y - 10);
        dc.DrawLine(f.Origin.x + 10, f.Origin.y - 10, f.Origin.x + 10, f.Origin.y);
    }
    else
    {
        // The arc from the horizon up to the ray, radius 10, with the line
        // from the origin to its start.
        dc.DrawLine(f.Origin.x, f.Origin.y, f.Origin.x + 10, f.Origin.y);
        // wxWidgets measures these angles in degrees, counter-clockwise from three o'clock, which
        // fits the elevation as it stands: at 30 the arc runs from the horizon up to the ray. The
        // 20 by 20 box centred on the origin gives the radius of 10.
        dc.DrawEllipticArc(f.Origin.x - 10, f.Origin.y - 10, 20, 20, 0.0, V.Elev);
    }
}

void CWizardPaneDlg_LightMap::RedrawDials()
{
    // The origin depends on the elevation, so it is worked out again at once rather than at the
    // next paint. Refresh only asks for a repaint, and it leaves out erasing the background
    // because the dials fill their own boxes.
    ElevOrigin = ElevationOrigin(ElevDial, V.Elev);
    Refresh(false);
}

void CWizardPaneDlg_LightMap::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    DrawElevationDial(dc);
    DrawDirectionDial(dc);
}

// Turns a point in one of the boxes into an angle, then updates both the fields and the drawing. A
// point outside both boxes changes nothing, so a drag that leaves a dial keeps the last angle, and
// one that enters the other dial goes on there.
void CWizardPaneDlg_LightMap::ApplyPoint(int x, int y)
{
    if (AzimDial.Contains(x, y))
    {
        V.Azim = static_cast<float>(AzimuthFromPoint(AzimDial, x, y));
        // Writing the field does not reach its text handler while m_Writing is up, so the dials
        // have to be redrawn explicitly.
        Exchange(false);
        RedrawDials();
    }
    else if (ElevDial.Contains(x, y))
    {
        // The angle is measured from the origin that belongs to the present elevation, so V.Elev
        // is both an input here and the result.
        V.Elev = static_cast<float>(ElevationFromPoint(ElevationOrigin(ElevDial, V.Elev), x, y));
        Exchange(false);
        RedrawDials();
    }
}

// A press sets the angle at once and starts a drag. Movement counts only if the press happened on
// this window, which is what m_Dragging records.
void CWizardPaneDlg_LightMap::OnMouse(wxMouseEvent& event)
{
    if (event.LeftDown())
    {
        m_Dragging = true;
        // Capturing the mouse keeps movement and the release coming here when the pointer leaves
        // the window. HasCapture is asked first because capturing twice, or releasing without
        // holding the mouse, is an error in wxWidgets.
        if (!HasCapture())
            CaptureMouse();
        ApplyPoint(event.GetX(), event.GetY());
    }
    else if (event.Dragging() && m_Dragging)
        ApplyPoint(event.GetX(), event.GetY());
    else if (event.LeftUp())
    {
        m_Dragging = false;
        if (HasCapture())
            ReleaseMouse();
    }
    event.Skip();
}

// rgb points at three bytes in this dialog's V, so the choice reaches the pane only with the next
// UpdateData(true). Cancelling leaves the colour as it was.
void CWizardPaneDlg_LightMap::ChooseColour(uint8_t* rgb, bool dials)
{
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(Colour(rgb));
    wxColourDialog dlg(this, &data);
    if (dlg.ShowModal() != wxID_OK)
        return;
    const wxColour c = dlg.GetColourData().GetColour();
    rgb[0] = c.Red();
    rgb[1] = c.Green();
    rgb[2] = c.Blue();
    SetButtonColours();
    if (dials)
        RedrawDials();
}

// ============================================================ pane 2121

CWizardPane_LightMap2::CWizardPane_LightMap2() : CWizardPaneEntryPresets("CWizardPane_LightMap2")
{
    InitFromType(VarID_WizardPane_LightMap2);
    LoadPreset("Default");
    CMapWrap* pHF = nullptr;
    // The size comes from the heightfield when it is initialised, together with its mosaic tiling.
    // A heightfield that is present but not initialised takes its size from the design map
    // instead.
    if (GetMap("HF", &pHF) && pHF)
    {
        if (pHF->IsInitialised())
        {
            if (pHF->IsMosaic())
            {
                Tiling.MosaicFlag = true;
                Tiling.TileSize = pHF->GetMosaicTileSize();
            }
            Tiling.HFnx = pHF->GetWidth();
            Tiling.HFny = pHF->GetHeight();
            Tiling.HFSizeKnown = true;
        }
        else
            TilingSizeFromDM(Tiling); // without a design map the size stays unknown
    }
    // Later keys win: the tiling comes from the light map's settings, else
    // the normals', else the attributes map's, else the heightfield's.
    for (const char* map : {"HF", "AM", "TN"})
    {
        ReadProjectSetting((std::string(map) + ".MosaicFlag").c_str(), VarID_bool, &Tiling.MosaicFlag);
        ReadProjectSetting((std::string(map) + ".MosaicSize").c_str(), VarID_int, &Tiling.TileSize);
    }
    ReadProjectSetting("LM.UseWM", VarID_bool, &V.UseWM);
    ReadProjectSetting("LM.LM_in_HF", VarID_int, &Tiling.Ratio);
    ReadProjectSetting("LM.ShadowFlag", VarID_bool, &V.ShadowFlag);
    ReadProjectSetting("LM.SpecularFlag", VarID_bool, &V.SpecularFlag);
    ReadProjectSetting("LM.RecalcShadowFlag", VarID_bool, &V.RecalcShadowFlag);
    ReadProjectSetting("LM.MosaicFlag", VarID_bool, &Tiling.MosaicFlag);
    ReadProjectSetting("LM.MosaicSize", VarID_int, &Tiling.TileSize);
    ReadProjectSetting("LM.BumpMapping", VarID_bool, &V.BumpMapping);
    // Derived rather than read, so it must follow the reading of LM.LM_in_HF: a ratio of 1 gives
    // false, 2 or more gives true.
    Tiling.HiResFlag = Tiling.Ratio > 1;
}

CWizardPane_LightMap2::~CWizardPane_LightMap2()
{
    HidePanePlain();
}

// The pane keeps the tiling apart from V because the control group edits it. Whatever is written
// out must come from here, since V alone may lack the current tiling.
LightMap2Values CWizardPane_LightMap2::Values() const
{
    return WithTiling(V, Tiling);
}

void CWizardPane_LightMap2::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    m_pOwner = pWizard;
    // Done before the dialog is created, so that the controls start with any values handed over.
    TakeHandOverOnFirstShow(*this, Tiling, Values(), LightMap2ReadAutoCalc);
    if (!ShowPaneDlg(pWizard, new CWizardPaneDlg_LightMap2(this)))
        return;
}

// Saving needs no copying, because the dialog's Exchange writes straight into the pane's V and
// Tiling.
void CWizardPane_LightMap2::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_LightMap2*>(m_pPaneDlg);
    if (!pDlg)
        return;
    if (save)
    {
        pDlg->Exchange(true);
        return;
    }
    pDlg->Group.LoadFrom(Tiling);
    // The tick follows the ratio itself, 1 off and 2 on, so it agrees with the ratio even if
    // HiResFlag was not updated along with it.
    pDlg->Group.HiRes = Tiling.Ratio >= 2;
    pDlg->Exchange(false);
    // Loading values can change UseWM, so the wizard's list of panes has to follow it as well as
    // the check box.
    UpdateNextPane(V.UseWM);
    pDlg->EnableControls();
    pDlg->Group.UpdateInfo();
}

// Can be called repeatedly with the same value: the water pane is added only if it is not already
// next, and removed only if it is.
void CWizardPane_LightMap2::UpdateNextPane(bool water)
{
    CWizardDlg* pWizard = GetWizard();
    if (!pWizard)
        return;
    if (!water)
        pWizard->KillNextPaneIf(VarID_WizardPane_LM_Water);
    else if (!pWizard->IsNextPane(VarID_WizardPane_LM_Water))
        pWizard->AddNextPane(VarID_WizardPane_LM_Water);
}

// Recalculating makes sense only when shadows are wanted, the project already has a valid shadow
// map, and the wizard has no Algorithms pane, which OnNext takes as the sign of a new project.
bool CWizardPane_LightMap2::ShowsRecalc(bool shadow) const
{
    const CWizardDlg* pWizard = GetWizard();
    return shadow && pWizard && pWizard->FindPane(VarID_WizardPane_Algorithms) < 0 && ProjectMapValid("SH");
}

// Returning false keeps the user on this pane. The tiling is checked first, then each option that
// needs another map, and the values are handed on only when every check has passed.
bool CWizardPane_LightMap2::OnNext()
{
    UpdateData(true);
    bool forced = false;
    if (!ResTilingCheckSize(Tiling, kResTilingLM, forced))
        return false;
    // The size check may have changed Tiling, so the controls are filled again to show what will
    // be used.
    if (forced)
        UpdateData(false);
    CVarList* pAutoCalc = nullptr;
    COrvelBlock* pMain = nullptr;
    // Without the main block or its AutoCalc list there is nothing to check against or write to,
    // so Next is allowed.
    if (!GetMainBlock(&pMain) || !pMain || !GetAutoCalc(&pAutoCalc) || !pAutoCalc)
        return true;
    CWizardDlg* pWizard = GetWizard();
    const bool newProject = pWizard->FindPane(VarID_WizardPane_Algorithms) >= 0;
    const int yesNo = platform::MB_ICONQUESTION | platform::MB_YESNO;
    if (V.BumpMapping)
    {
        // In a new project the attributes map counts as coming if the list holds Ops.GenAM. In an
        // existing one, either its pane must be in the wizard or the project must have a usable
        // map.
        const bool noAM = newProject ? !pAutoCalc->ItemExistsA("Ops.GenAM")
                                     : pWizard->FindPane(VarID_WizardPane_AM) < 0 && !ProjectMapUsable("AM");
        // Any answer but No switches bump-mapping off and stays on the pane, so the user sees the
        // cleared box before pressing Next again. No keeps the option and goes on.
        if (noAM && ShowQuery("You have chosen to apply bump-mapping, but the required attributes map does not exist.\r\n\r\n"
                              "Do you wish to skip bump-mapping the light map?",
                              yesNo, platform::IDYES) != platform::IDNO)
        {
            V.BumpMapping = false;
            UpdateData(false);
            return false;
        }
    }
    if (V.BumpMapping)
    {
        bool tnBump = false;
        // If the normals pane is not in this wizard, the project's stored setting counts. If it
        // is, the choice is read from the AutoCalc list instead.
        if (pWizard->FindPane(VarID_WizardPane_Normals) < 0)
            ReadProjectSetting("TN.BumpMapping", VarID_bool, &tnBump);
        else
            ReadItem(*pAutoCalc, "TN.BumpMapping", VarID_bool, &tnBump);
        if (tnBump && ShowQuery("You have chosen to apply bump-mapping to both the terrain normals and the light map.\r\n"
                                "This is unnecessary, as the two operations are equivalent.\r\n\r\n"
                                "Do you wish to skip bump-mapping the light map?",
                                yesNo, platform::IDYES) != platform::IDNO)
        {
            V.BumpMapping = false;
            UpdateData(false);
            return false;
        }
    }
    // The question is asked only if no pane here would make a water map and none can be reused.
    // For example, an existing project with a usable WM map passes without it.
    if (V.UseWM && pWizard->FindPane(VarID_WizardPane_WaterFlood) < 0 && pWizard->FindPane(VarID_WizardPane_WaterTable) < 0 &&
        (newProject || !ProjectMapUsable("WM")))
    {
        if (ShowQuery("You have chosen to apply water effects to the light map, but no water map exisits.\r\n\r\n"
                      "Do you wish to disable water effects the light map?",
                      yesNo, platform::IDYES) != platform::IDNO)
        {
            V.UseWM = false;
            UpdateData(false);
            // UpdateData(false) already does this while the window is up, but it returns early
            // without one. The call makes sure the water pane goes in both cases.
            UpdateNextPane(false);
            return false;
        }
    }
    LightMap2WriteAutoCalc(*pMain, Values());
    return true;
}

void CWizardPane_LightMap2::Commit()
{
    UpdateData(true);
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain) || !pMain)
        return;
    LightMap2Commit(*pMain, Values());
}

std::vector<PresetEntry> CWizardPane_LightMap2::PresetEntries()
{
    // The ratio is stored under LM_in_HF, the same name that follows "LM." in the project's
    // settings.
    return TilingPresetEntries("LM_in_HF", Tiling,
                               {{"ShadowFlag", VarID_bool, &V.ShadowFlag},
                                {"SpecularFlag", VarID_bool, &V.SpecularFlag},
                                {"RecalcShadowFlag", VarID_bool, &V.RecalcShadowFlag},
                                {"BumpMapping", VarID_bool, &V.BumpMapping},
                                {"UseWM", VarID_bool, &V.UseWM}});
}

CWizardPaneDlg_LightMap2::CWizardPaneDlg_LightMap2(CWizardPane_LightMap2* pPane)
    : CWizardPaneDlg(IDD, LightMap2Template()), Group(kResTilingLM), m_pPane(pPane)
{
}

bool CWizardPaneDlg_LightMap2::OnInitDialog()
{
    // The group works on the pane's Tiling. It calls back to refresh the controls that depend on
    // it, and to switch Next on or off.
    Group.Attach(this, &m_pPane->Tiling, [this] { EnableControls(); }, [this](bool on) { m_pPane->SetNextEnabled(on); });
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        Exchange(true);
        ShowRecalc();
    }, IDC_SHADOW);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Exchange(true); }, IDC_BUMP);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        Exchange(true);
        // Adds or removes the water pane at the moment of the click, so Next already leads to the
        // right place.
        m_pPane->UpdateNextPane(IsDlgButtonChecked(this, IDC_WATER));
    }, IDC_WATER);
    return true;
}

// Transfers the check boxes directly to or from the pane. The tiling is stored only if the group
// reports its fields as read; otherwise the pane keeps the tiling it had.
void CWizardPaneDlg_LightMap2::Exchange(bool save)
{
    LightMap2Values& v = m_pPane->V;
    wizpanes::ExchangeControls(this,
                               {{IDC_SHADOW, &v.ShadowFlag},
                                {IDC_RECALC, &v.RecalcShadowFlag},
                                {IDC_SPECULAR, &v.SpecularFlag},
                                {IDC_BUMP, &v.BumpMapping},
                                {IDC_WATER, &v.UseWM}},
                               save);
    if (!save)
        Group.Exchange(false);
    else if (Group.Exchange(true))
        Group.StoreTo(m_pPane->Tiling);
}

void CWizardPaneDlg_LightMap2::EnableControls()
{
    Group.EnableControls();
    EnableDlgItem(this, IDC_BUMP, true);
    ShowRecalc();
    Refresh();
}

void CWizardPaneDlg_LightMap2::ShowRecalc()
{
    // Asks the check box itself rather than V, so the result is right even before the box has been
    // read into the pane.
    ShowDlgItem(this, IDC_RECALC, m_pPane->ShowsRecalc(IsDlgButtonChecked(this, IDC_SHADOW)));
}

// ============================================================ pane 2122

CWizardPane_LM_Water::CWizardPane_LM_Water() : CWizardPaneEntryPresets("CWizardPane_LM_Water")
{
    InitFromType(VarID_WizardPane_LM_Water);
    LoadPreset("Default");
    if (MapGroupOrNull())
    {
        // Projects are brought up to date when they are read; a project made
        // in this run may still carry the older name.
        if (!ReadProjectSetting("LM.AbsRGB", VarID_vector3f, V.AbsRGB))
            ReadProjectSetting("LM.WaterAbs", VarID_vector3f, V.AbsRGB);
        ReadProjectSetting("LM.DoFresnel", VarID_bool, &V.DoFresnel);
        ReadProjectSetting("LM.DefaultTx", VarID_float, &V.DefaultTx);
    }
}

CWizardPane_LM_Water::~CWizardPane_LM_Water()
{
    // HidePanePlain is used rather than HidePane, because HidePane would also write the values to
    // the main block while the pane is being destroyed.
    HidePanePlain();
}

void CWizardPane_LM_Water::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd())
        return;
    ShowPaneDlg(pWizard, new CWizardPaneDlg_LM_Water(this));
}

// Unlike the other two panes, this one writes its values to the main block whenever it is hidden.
// The window must be read first, because HidePanePlain puts it away.
void CWizardPane_LM_Water::HidePane()
{
    if (HasPaneWnd())
        UpdateData(true);
    COrvelBlock* pMain = nullptr;
    if (GetMainBlock(&pMain) && pMain)
        LMWaterWriteBlockVars(*pMain, V);
    HidePanePlain();
}

void CWizardPane_LM_Water::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_LM_Water*>(m_pPaneDlg);
    if (!pDlg)
        return;
    if (save)
    {
        pDlg->Exchange(true);
        // The half-depths come from the dialog's members, not from the edit fields: Exchange does
        // not read them, and the slider and typing handlers have kept them current.
        std::copy(std::begin(pDlg->HalfDepth), std::end(pDlg->HalfDepth), V.AbsRGB);
        V.DoFresnel = pDlg->DoFresnel;
        V.DefaultTx = pDlg->DefaultTx;
        return;
    }
    std::copy(std::begin(V.AbsRGB), std::end(V.AbsRGB), pDlg->HalfDepth);
    pDlg->DoFresnel = V.DoFresnel;
    pDlg->DefaultTx = V.DefaultTx;
    pDlg->Exchange(false);
    // Sliders and texts are both derived from HalfDepth, so the values must be copied in before
    // these two calls.
    pDlg->SlidersFromValues();
    pDlg->FormatHalfDepths();
}

void CWizardPane_LM_Water::Commit()
{
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain) || !pMain)
        return;
    LMWaterCommit(*pMain, V);
}

std::vector<PresetEntry> CWizardPane_LM_Water::PresetEntries()
{
    return {{"AbsRGB", VarID_vector3f, V.AbsRGB},
            {"DefaultTx", VarID_float, &V.DefaultTx},
            {"DoFresnel", VarID_bool, &V.DoFresnel}};
}

CWizardPaneDlg_LM_Water::CWizardPaneDlg_LM_Water(CWizardPane_LM_Water* pPane)
    : CWizardPaneDlg(IDD, kWaterTemplate), m_pPane(pPane)
{
}

bool CWizardPaneDlg_LM_Water::OnInitDialog()
{
    for (int c = 0; c < 3; ++c)
    {
        int x = 0, y = 0, cx = 0, cy = 0;
        // The sliders stand in columns 40 dialog units apart, at x 50, 90 and 130, each above its
        // channel's edit field.
        DlgRectToPixels(this, 50 + 40 * c, 21, 20, 74, x, y, cx, cy);
        m_pSliders[c] = new wxSlider(this, kSliderIds[c], 0, 0, 100, wxPoint(x, y), wxSize(cx, cy),
                                     wxSL_VERTICAL | wxSL_AUTOTICKS);
        // On a range of 0 to 100 this gives five marks, at 0, 25, 50, 75 and 100, one for each of
        // the five depth labels from 10cm to 1km.
        m_pSliders[c]->SetTickFreq(25);
        auto released = [this, c](wxScrollEvent& e) {
            e.Skip();
            OnSliderReleased(c);
        };
        // Both events are bound so that dragging as well as keys and clicks are noticed. One
        // movement may raise both, which does no harm because the same slider position gives the
        // same depth again.
        m_pSliders[c]->Bind(wxEVT_SCROLL_THUMBRELEASE, released);
        m_pSliders[c]->Bind(wxEVT_SCROLL_CHANGED, released);
        if (wxWindow* pEdit = GetDlgItem(this, kHalfDepthEdits[c]))
            pEdit->Bind(wxEVT_TEXT, [this, c](wxCommandEvent&) {
                if (!m_Writing)
                    OnHalfDepthTyped(c);
            });
    }
    std::copy(std::begin(m_pPane->V.AbsRGB), std::end(m_pPane->V.AbsRGB), HalfDepth);
    DoFresnel = m_pPane->V.DoFresnel;
    DefaultTx = m_pPane->V.DefaultTx;
    SlidersFromValues();
    FormatHalfDepths();
    Exchange(false);
    return true;
}

// Covers only the Fresnel box and the transmission coefficient. The half-depths go through
// SlidersFromValues and FormatHalfDepths.
void CWizardPaneDlg_LM_Water::Exchange(bool save)
{
    if (save)
    {
        DoFresnel = IsDlgButtonChecked(this, IDC_FRESNEL);
        DefaultTx = GetDlgItemFloat(this, IDC_DEFAULTTX);
        return;
    }
    m_Writing = true;
    CheckDlgButton(this, IDC_FRESNEL, DoFresnel);
    SetDlgItemFloat(this, IDC_DEFAULTTX, DefaultTx);
    m_Writing = false;
}

// Setting a wxSlider from code raises no scroll event, so this does not lead back to
// OnSliderReleased and overwrite a typed depth with the slider's coarser value.
void CWizardPaneDlg_LM_Water::SlidersFromValues()
{
    for (int c = 0; c < 3; ++c)
        if (m_pSliders[c])
            m_pSliders[c]->SetValue(HalfDepthToSlider(HalfDepth[c]));
}

void CWizardPaneDlg_LM_Water::FormatHalfDepths()
{
    // Without the flag, each text written would count as typing and the formatted text would be
    // read back over the exact value.
    m_Writing = true;
    for (int c = 0; c < 3; ++c)
        SetDlgItemText(this, kHalfDepthEdits[c], FormatHalfDepth(HalfDepth[c]));
    m_Writing = false;
}

// Replaces the depth of this channel only. The other two keep their typed values, which can be
// finer than the slider's 101 positions.
void CWizardPaneDlg_LM_Water::OnSliderReleased(int channel)
{
    if (!m_pSliders[channel])
        return;
    Exchange(true);
    HalfDepth[channel] = SliderToHalfDepth(m_pSliders[channel]->GetValue());
    FormatHalfDepths();
}

// Follows each keystroke by moving the slider, but does not rewrite the field, so the user's text
// and caret stay as they are.
void CWizardPaneDlg_LM_Water::OnHalfDepthTyped(int channel)
{
    Exchange(true);
    const std::string text = GetDlgItemText(this, kHalfDepthEdits[channel]);
    // strtod reads as far as the text is a number: "2.5" gives 2.5, "3m" gives 3, and an empty
    // field gives 0. Text that parses as NaN is dropped below, and the previous depth stays.
    const double value = std::strtod(text.c_str(), nullptr);
    if (std::isnan(value))
        return;
    HalfDepth[channel] = static_cast<float>(value);
    SlidersFromValues();
    Refresh();
}
