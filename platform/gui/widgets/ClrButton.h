#pragma once
// A push button drawn by the program with colours of its own: text, face and
// disabled-face colours, and the 3D frame colours of the system. A click
// sends the ordinary button event.
#include <wx/control.h>

class CClrButton : public wxControl
{
  public:
    CClrButton() { Init(); }
    CClrButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0)
    {
        Init();
        Create(parent, id, label, pos, size, style);
    }
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // Text and face; the disabled face goes back to the system face colour.
    void SetColour(const wxColour& text, const wxColour& face);
    void SetColours(const wxColour& text, const wxColour& face, const wxColour& disabledFace);
    // The Enter key presses the default button of its dialog.
    void SetDefault(bool isDefault) { m_Default = isDefault; Refresh(false); }

    struct State
    {
        bool Disabled = false;
        bool Pressed = false;
        bool Focused = false;
        bool Default = false;
    };
    // Draws the button into the rectangle for the state.
    void DrawItem(wxDC& dc, const wxRect& rect, const State& state);

    wxColour TextColour, FaceColour, DisabledFaceColour;
    wxColour Light3D, Highlight, Shadow, DarkShadow;

  private:
    void Init();
    wxSize DoGetBestSize() const override;
    bool AcceptsFocus() const override { return IsEnabled(); }
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void Click();

    bool m_Pressed = false;
    bool m_Default = false;
};
