/*
 * Draws a link caption, follows the mouse over its text and opens the target on a left-button
 * release. Create has to succeed before Show can work; until then the setters only store values.
 * Changes of caption, target or position set m_NeedsMeasuring, and Measure, run by SetWindowText
 * or the next paint, renews the text size that IsOverText tests against. Opening goes through the
 * static s_Opener, shared by all links, or through the shell when it is null.
 */
#include "platform/gui/widgets/ShellLinkCtrl.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <atomic>

namespace
{
const wxColour kLinkColour(0, 102, 204);
const wxColour kHoverColour(221, 136, 0);
} // namespace

CShellLinkCtrl::CShellLinkCtrl() = default;

CShellLinkCtrl::~CShellLinkCtrl() = default;

std::atomic<CShellLinkCtrl::OpenerFn> CShellLinkCtrl::s_Opener{nullptr};

void CShellLinkCtrl::InstallOpener(OpenerFn opener)
{
    s_Opener.store(opener);
}

bool CShellLinkCtrl::OpenTarget(const std::string& target)
{
    // Loaded once, so the null test and the call use the same pointer even if InstallOpener runs
    // in between.
    const OpenerFn opener = s_Opener.load();
    return opener ? opener(target) : OpenWithShell(target);
}

bool CShellLinkCtrl::OpenWithShell(const std::string& target)
{
    const wxString t = wxString::FromUTF8(target);
    // A scheme separator anywhere selects the browser, but "mailto:" counts only at the very
    // start; a plain file path such as "docs/help.txt" goes to the application for its type.
    if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0)
        return wxLaunchDefaultBrowser(t);
    return wxLaunchDefaultApplication(t);
}

bool CShellLinkCtrl::Create(wxWindow* ownerDialog, const std::string& caption, const std::string& target)
{
    if (m_Created || !ownerDialog)
        return false;
    m_Owner = ownerDialog;
    if (!wxWindow::Create(ownerDialog, wxID_ANY, wxPoint(0, 0), wxSize(20, 20), wxBORDER_NONE, "ShellLinkCtrl"))
        return false;
    // The base class is called directly because the window starts hidden and m_Shown is already
    // false.
    wxWindow::Show(false);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CShellLinkCtrl::OnPaint, this);
    Bind(wxEVT_MOTION, &CShellLinkCtrl::OnMouseMove, this);
    Bind(wxEVT_LEFT_UP, &CShellLinkCtrl::OnLeftUp, this);
    Bind(wxEVT_LEAVE_WINDOW, &CShellLinkCtrl::OnMouseLeave, this);
    // Set before the two setters below, so that they act on the window; SetWindowText measures at
    // once only when this is true.
    m_Created = true;
    SetWindowText(caption);
    SetTarget(target);
    return true;
}

void CShellLinkCtrl::SetTarget(const std::string& target)
{
    m_Target = target;
    m_HasTarget = !target.empty();
    m_NeedsMeasuring = true; // the font changes with the underline
    if (m_Created)
        Refresh();
}

void CShellLinkCtrl::SetWindowText(const std::string& text)
{
    m_Caption = text;
    m_NeedsMeasuring = true;
    if (m_Created)
    {
        // Measured now rather than at the next paint, so the control has its size when
        // PlaceInDialog computes a position from it.
        wxClientDC dc(this);
        Measure(dc);
        Refresh();
    }
}

wxFont CShellLinkCtrl::GetTextFont() const
{
    wxFont font = m_Owner ? m_Owner->GetFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetUnderlined(m_HasTarget);
    return font;
}

wxColour CShellLinkCtrl::GetTextColour() const
{
    if (!m_HasTarget)
        return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    return m_Hover ? kHoverColour : kLinkColour;
}

void CShellLinkCtrl::Measure(wxDC& dc)
{
    dc.SetFont(GetTextFont());
    const wxSize extent = dc.GetTextExtent(wxString::FromUTF8(m_Caption));
    m_TextCx = extent.x;
    m_TextCy = extent.y;
    m_NeedsMeasuring = false;
    // The window follows the text until SetWindowPos gives an explicit size; after that only the
    // measured text size changes.
    if (m_AutoSize)
    {
        m_Width = m_TextCx;
        m_Height = m_TextCy;
        SetSize(wxSize(m_TextCx, m_TextCy));
    }
}

void CShellLinkCtrl::SetWindowPos(int x, int y, int cx, int cy, unsigned flags)
{
    m_NeedsMeasuring = true;
    if (!(flags & SWP_NOSIZE))
    {
        m_AutoSize = false;
        m_Width = cx;
        m_Height = cy;
    }
    if (m_Created)
    {
        // A part that the flags leave out is filled from the current geometry, so one SetSize call
        // serves moving, resizing and both.
        const wxPoint pos = (flags & SWP_NOMOVE) ? GetPosition() : wxPoint(x, y);
        const wxSize size = (flags & SWP_NOSIZE) ? GetSize() : wxSize(cx, cy);
        SetSize(pos.x, pos.y, size.x, size.y);
    }
    if (flags & SWP_SHOWWINDOW)
        Show(true);
    // Comes after showing, so with both flags set the window ends up hidden.
    if (flags & SWP_HIDEWINDOW)
        Hide();
    if (m_Created && m_Shown)
    {
        Refresh();
        Update();
    }
}

bool CShellLinkCtrl::Show(bool show)
{
    if (!show)
    {
        Hide();
        return true;
    }
    if (!m_Created)
        return false;
    wxWindow::Show(true);
    m_Shown = true;
    return true;
}

void CShellLinkCtrl::Hide()
{
    if (!m_Shown)
        return;
    wxWindow::Show(false);
    m_Shown = false;
}

bool CShellLinkCtrl::PlaceInDialog(int x, int y, unsigned flags)
{
    if (!m_Owner || !m_Created)
        return false;
    wxPoint pt = m_Owner->ConvertDialogToPixels(wxPoint(x, y));
    const wxSize owner = m_Owner->GetClientSize();
    const wxSize self = GetClientSize();
    // The offset counts from the far edge to the link's own far edge: owner 300 wide, link 60 wide
    // and offset 10 give x = 230.
    if (flags & PLACE_FROM_RIGHT)
        pt.x = owner.x - self.x - pt.x;
    if (flags & PLACE_FROM_BOTTOM)
        pt.y = owner.y - self.y - pt.y;
    Move(pt);
    return true;
}

bool CShellLinkCtrl::IsOverText(const wxPoint& pt) const
{
    return m_Shown && pt.x >= 0 && pt.x <= m_TextCx && pt.y >= 0 && pt.y <= m_TextCy;
}

void CShellLinkCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    dc.SetBackground(wxBrush(face));
    dc.Clear();
    // Has to come before the text is drawn: a new target changes the underline, and automatic
    // sizing may change the client width used below.
    if (m_NeedsMeasuring)
        Measure(dc);
    if (m_Caption.empty())
        return;
    dc.SetFont(GetTextFont());
    dc.SetTextForeground(GetTextColour());
    dc.SetTextBackground(face);
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    // One line in the text rectangle, cut with an ellipsis when too long.
    const int width = GetClientSize().x;
    const wxString text = wxControl::Ellipsize(wxString::FromUTF8(m_Caption), dc, wxELLIPSIZE_END, width);
    dc.DrawText(text, 0, 0);
}

void CShellLinkCtrl::OnMouseMove(wxMouseEvent& event)
{
    const bool over = IsOverText(event.GetPosition());
    // Motion events come in quick succession, so a repaint is asked for only when the mouse enters
    // or leaves the text.
    if (over != m_Hover)
    {
        m_Hover = over;
        Refresh();
    }
    SetCursor(over && m_HasTarget ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    event.Skip();
}

void CShellLinkCtrl::OnMouseLeave(wxMouseEvent& event)
{
    // A mouse that leaves the window sends no further motion event, so the hover colour would
    // otherwise stay.
    if (m_Hover)
    {
        m_Hover = false;
        Refresh();
    }
    event.Skip();
}

void CShellLinkCtrl::OnLeftUp(wxMouseEvent& event)
{
    OnClickAt(event.GetPosition());
    event.Skip();
}

void CShellLinkCtrl::OnClickAt(const wxPoint& pt)
{
    if (IsOverText(pt) && m_HasTarget)
        OpenTarget(m_Target);
}

CShellLinkCtrl* AddHelpLink(wxWindow* dialog, const std::string& target)
{
    auto* link = new CShellLinkCtrl();
    if (!link->Create(dialog, "On-line help", target))
    {
        // After a failed Create the dialog has not taken the link over, so it is deleted here.
        delete link;
        return nullptr;
    }
    link->Show();
    // Relies on the size that Create measured, because the distance from the bottom edge includes
    // the link's height.
    link->PlaceInDialog(7, 6, CShellLinkCtrl::PLACE_FROM_BOTTOM);
    return link;
}
