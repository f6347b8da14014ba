#pragma once
// Screen resolution of a window and the conversion between pixels and the
// dialog units of the window's font. User-interface thread only; the window
// layer answers through platform::IWindowMetrics.
#include "platform/WindowMetrics.h"

namespace M4TRfns
{
// The window's horizontal DPI; a null window means the main window. Leaves 96
// in dpi and reports the reason when it fails.
[[nodiscard]] bool GetWndDPI(int& dpi, platform::WindowHandle wnd);
// The same for a caller that goes on with 96 when the resolution cannot be
// read; it reports "<caller> warning:\r\n - cannot get DPI" then.
int GetWndDPIOrDefault(const char* caller, platform::WindowHandle wnd = nullptr);
} // namespace M4TRfns

// Both conversions measure the window's font (the default dialog font for a
// null window). They are not exact inverses: pixels to dialog units adds one
// unit each way. When the font cannot be measured the failure is reported and
// the results are 0.
void PixelsToDlgUnits(platform::WindowHandle wnd, int pixelsX, int pixelsY, int& dlgX, int& dlgY);
void DlgUnitsToPixels(platform::WindowHandle wnd, int dlgX, int dlgY, int& pixelsX, int& pixelsY);

// The arithmetic of the two conversions for a measured font: avgCharWidth is
// the width of the 52 letters A-Z and a-z divided by 52, charHeight the height.
void PixelsToDlgUnits(float avgCharWidth, int charHeight, int pixelsX, int pixelsY, int& dlgX, int& dlgY);
void DlgUnitsToPixels(float avgCharWidth, int charHeight, int dlgX, int dlgY, int& pixelsX, int& pixelsY);
