#pragma once
// A text field with a text and a background colour of its own; the own
// colours can be switched off, which shows the default ones.
#include <optional>

#include <wx/textctrl.h>

class CReadOnlyEdit : public wxTextCtrl
{
  public:
    CReadOnlyEdit() = default;
    CReadOnlyEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0)
        : wxTextCtrl(parent, id, value, pos, size, style)
    {
        ApplyColours();
    }

    void SetBkColour(const wxColour& colour);
    void SetTextColour(const wxColour& colour);
    // Returns the previous setting.
    bool EnableColours(bool on);

    const wxColour& GetOwnTextColour() const { return m_TextColour; }
    // No value before SetBkColour: the default background shows.
    const std::optional<wxColour>& GetOwnBkColour() const { return m_BkColour; }
    bool ColoursEnabled() const { return m_OwnColours; }

  private:
    void ApplyColours();

    wxColour m_TextColour = *wxBLACK;
    std::optional<wxColour> m_BkColour;
    bool m_OwnColours = true;
};
