/*
 * Stores the field's own colours and hands them to the window in ApplyColours, which the setters
 * call.
 */
#include "platform/gui/widgets/ReadOnlyEdit.h"

void CReadOnlyEdit::SetBkColour(const wxColour& colour)
{
    m_BkColour = colour;
    ApplyColours();
}

void CReadOnlyEdit::SetTextColour(const wxColour& colour)
{
    m_TextColour = colour;
    ApplyColours();
}

bool CReadOnlyEdit::EnableColours(bool on)
{
    const bool previous = m_OwnColours;
    m_OwnColours = on;
    if (previous != on)
        ApplyColours();
    return previous;
}

void CReadOnlyEdit::ApplyColours()
{
    // A default-constructed control has no window yet, so the colours are only stored.
    if (!GetHandle())
        return;
    if (m_OwnColours)
    {
        SetForegroundColour(m_TextColour);
        SetBackgroundColour(m_BkColour ? *m_BkColour : wxNullColour);
    }
    else
    {
        // A null colour drops the override and brings the default colours back.
        SetForegroundColour(wxNullColour);
        SetBackgroundColour(wxNullColour);
    }
    Refresh();
}
