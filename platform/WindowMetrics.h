#pragma once
// Window measurements that core code needs (screen resolution, font size for
// dialog units) without knowing the toolkit. The program installs a window
// implementation at start-up; without one every query fails, so core code and
// its tests run headless.
#include <string>

namespace platform
{
// Opaque handle of a window. Only the window layer knows what it points to.
class Window;
using WindowHandle = Window*;

class IWindowMetrics
{
  public:
    virtual ~IWindowMetrics() = default;
    // The application's main window, or null when there is none.
    virtual WindowHandle GetMainWindow() = 0;
    // False when the window object exists but has no native window behind it.
    virtual bool HasNativeWindow(WindowHandle wnd) = 0;
    // Logical pixels per inch along x; false when the window cannot be drawn on.
    [[nodiscard]] virtual bool GetDPIX(WindowHandle wnd, int& dpi) = 0;
    // Extent of the text in the window's font; a null window measures with the
    // default dialog font. False when it cannot be measured.
    [[nodiscard]] virtual bool GetTextExtent(WindowHandle wnd, const std::string& text, int& cx, int& cy) = 0;
};

// Installs the implementation; null removes it.
void SetWindowMetrics(IWindowMetrics* metrics);
IWindowMetrics* GetWindowMetrics();
} // namespace platform
