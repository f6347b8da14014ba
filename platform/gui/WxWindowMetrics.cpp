/*
 * Answers questions about windows known only by handle, turning each handle back into a toolkit
 * window first. Where a measurement fails, the method returns false and leaves the caller's
 * variables untouched.
 */
#include "platform/gui/WxWindowMetrics.h"

#include <wx/dcscreen.h>
#include <wx/settings.h>
#include <wx/wx.h>

namespace platform::gui
{
WindowHandle CWxWindowMetrics::GetMainWindow()
{
    return ToWindowHandle(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

bool CWxWindowMetrics::HasNativeWindow(WindowHandle wnd)
{
    wxWindow* win = FromWindowHandle(wnd);
    return win && win->GetHandle() != nullptr;
}

bool CWxWindowMetrics::GetDPIX(WindowHandle wnd, int& dpi)
{
    wxWindow* win = FromWindowHandle(wnd);
    if (!win)
        return false;
    const wxSize ppi = win->GetDPI();
    if (ppi.x <= 0)
        return false;
    dpi = ppi.x;
    return true;
}

bool CWxWindowMetrics::GetTextExtent(WindowHandle wnd, const std::string& text, int& cx, int& cy)
{
    const wxString str = wxString::FromUTF8(text);
    wxCoord w = 0;
    wxCoord h = 0;
    if (wxWindow* win = FromWindowHandle(wnd))
    {
        win->GetTextExtent(str, &w, &h);
    }
    else
    {
        // Without a window, the default interface font on the screen stands in for the window's
        // own.
        wxScreenDC dc;
        if (!dc.IsOk())
            return false;
        dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        dc.GetTextExtent(str, &w, &h);
    }
    // An empty text has no width and so fails here, as does one that is not valid UTF-8, which
    // converts to an empty string.
    if (w <= 0 || h <= 0)
        return false;
    cx = w;
    cy = h;
    return true;
}
} // namespace platform::gui
