/*
 * Paints a push button by hand and turns mouse and key input into wxEVT_BUTTON. Create binds the
 * handlers, which update m_Pressed, ask for a repaint or call Click. OnPaint gathers the current
 * flags into a State, and DrawItem turns that and the colour members into pixels. Init supplies
 * the system colours, so both constructors call it before a window exists.
 */
#include "platform/gui/widgets/ClrButton.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace
{
wxRect Shifted(wxRect r, int dx, int dy)
{
    r.Offset(dx, dy);
    return r;
}
} // namespace

void CClrButton::Init()
{
    TextColour = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    FaceColour = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    DisabledFaceColour = FaceColour;
    Light3D = wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT);
    Highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    Shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    DarkShadow = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
}

bool CClrButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                        const wxSize& size, long style)
{
    // No native border, because DrawItem draws the frame itself. wxWANTS_CHARS lets Return reach
    // OnKey instead of being used up by dialog navigation.
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE | wxWANTS_CHARS))
        return false;
    SetLabel(label);
    // The buffered paint DC in OnPaint needs this style; it also stops the background from being
    // erased before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CClrButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CClrButton::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CClrButton::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &CClrButton::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &CClrButton::OnKey, this);
    Bind(wxEVT_SET_FOCUS, &CClrButton::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CClrButton::OnFocus, this);
    // Must follow SetLabel: a default size is filled in from DoGetBestSize, which measures the
    // label.
    SetInitialSize(size);
    return true;
}

wxSize CClrButton::DoGetBestSize() const
{
    const wxSize text = GetTextExtent(GetLabelText());
    // Leaves 8 pixels on each side and 5 above and below, so a label of 40 by 15 asks for 56 by
    // 25.
    return wxSize(text.x + 16, text.y + 10);
}

void CClrButton::SetColour(const wxColour& text, const wxColour& face)
{
    TextColour = text;
    FaceColour = face;
    DisabledFaceColour = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    Refresh(false);
}

void CClrButton::SetColours(const wxColour& text, const wxColour& face, const wxColour& disabledFace)
{
    TextColour = text;
    FaceColour = face;
    DisabledFaceColour = disabledFace;
    Refresh(false);
}

void CClrButton::DrawItem(wxDC& dc, const wxRect& rect, const State& state)
{
    wxRect r = rect;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(state.Disabled ? DisabledFaceColour : FaceColour));
    dc.DrawRectangle(r);

    // One ring of four 1-pixel lines (drawn as filled strips, which land on
    // whole pixels); the rectangle shrinks after it.
    auto ring = [&dc, &r](const wxColour& topLeft, const wxColour& bottomRight) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(topLeft));
        dc.DrawRectangle(r.x, r.y, r.width, 1);
        dc.DrawRectangle(r.x, r.y, 1, r.height);
        dc.SetBrush(wxBrush(bottomRight));
        dc.DrawRectangle(r.x, r.y + r.height - 1, r.width, 1);
        dc.DrawRectangle(r.x + r.width - 1, r.y, 1, r.height);
        // The next ring lies one pixel further in on every side: after one ring, 80 by 24 becomes
        // 78 by 22.
        r.Deflate(1);
    };
    if (state.Pressed)
    {
        ring(DarkShadow, DarkShadow);
        ring(Shadow, Shadow);
    }
    else
    {
        // The black ring is drawn first and so lies outermost, pushing the two relief rings
        // inwards.
        if (state.Focused || state.Default)
            ring(*wxBLACK, *wxBLACK);
        ring(Highlight, DarkShadow);
        ring(Light3D, Shadow);
    }

    wxString text = GetLabel();
    if (text.length() > 512)
        text.Truncate(512);
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (state.Disabled)
    {
        // Embossed look: a white copy first, then a grey one shifted up and left over it. The
        // other order would hide part of the grey text.
        dc.SetTextForeground(*wxWHITE);
        dc.DrawLabel(text, rect, wxALIGN_CENTRE);
        dc.SetTextForeground(wxColour(128, 128, 128));
        dc.DrawLabel(text, Shifted(rect, -1, -1), wxALIGN_CENTRE);
    }
    else
    {
        dc.SetTextForeground(TextColour);
        // The text rests one pixel up and left and drops back while pressed, so it seems to move
        // with the button.
        dc.DrawLabel(text, state.Pressed ? rect : Shifted(rect, -1, -1), wxALIGN_CENTRE);
    }
    if (state.Focused)
    {
        wxRect focus = rect;
        focus.Deflate(4);
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(focus);
    }
}

void CClrButton::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    State state;
    state.Disabled = !IsEnabled();
    state.Pressed = m_Pressed;
    state.Focused = HasFocus();
    state.Default = m_Default;
    DrawItem(dc, wxRect(GetClientSize()), state);
}

void CClrButton::OnMouse(wxMouseEvent& event)
{
    if (!IsEnabled())
        return;
    if (event.LeftDown())
    {
        m_Pressed = true;
        SetFocus();
        // With the mouse captured, a release outside the button still arrives here and ends the
        // pressed state.
        CaptureMouse();
    }
    else if (event.LeftUp() && m_Pressed)
    {
        m_Pressed = false;
        if (HasCapture())
            ReleaseMouse();
        // A release outside cancels the press. Click comes after the state and the capture are
        // reset, since its handler may open a dialog or take the mouse itself.
        if (wxRect(GetClientSize()).Contains(event.GetPosition()))
            Click();
    }
    Refresh(false);
}

void CClrButton::OnKey(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_SPACE || event.GetKeyCode() == WXK_RETURN)
        Click();
    else
        event.Skip();
}

void CClrButton::OnFocus(wxFocusEvent& event)
{
    Refresh(false);
    event.Skip();
}

void CClrButton::Click()
{
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
}
