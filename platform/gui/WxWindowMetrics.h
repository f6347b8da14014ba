#pragma once
// Window measurements for core code, answered by the toolkit. Installed by
// the program at start-up (platform::SetWindowMetrics).
#include "platform/WindowMetrics.h"

class wxWindow;

namespace platform::gui
{
inline WindowHandle ToWindowHandle(wxWindow* wnd)
{
    return reinterpret_cast<WindowHandle>(wnd);
}
inline wxWindow* FromWindowHandle(WindowHandle wnd)
{
    return reinterpret_cast<wxWindow*>(wnd);
}

class CWxWindowMetrics : public IWindowMetrics
{
  public:
    WindowHandle GetMainWindow() override;
    bool HasNativeWindow(WindowHandle wnd) override;
    bool GetDPIX(WindowHandle wnd, int& dpi) override;
    bool GetTextExtent(WindowHandle wnd, const std::string& text, int& cx, int& cy) override;
};
} // namespace platform::gui
