/*
 * Reads a window's DPI and converts between pixels and dialog units. Each window-based conversion
 * goes through ConvertWithFont, which measures the font and then calls the arithmetic overload of
 * the same name. Nothing is kept between calls, so the font is measured anew each time.
 */
#include "base/WndUnits.h"

#include <cmath>
#include <string>

#include "base/Log.h"

using platform::IWindowMetrics;
using platform::WindowHandle;

bool M4TRfns::GetWndDPI(int& dpi, WindowHandle wnd)
{
    // Set before any check, so that each failing return leaves 96 behind.
    dpi = 96;
    IWindowMetrics* metrics = platform::GetWindowMetrics();
    if (!wnd && metrics)
        wnd = metrics->GetMainWindow();
    // Also reached for a null wnd when there is no main window to take its place.
    if (!wnd || !metrics)
        return ReportFailure("M4TRfns::GetWndDPI", "invalid CWnd handle");
    if (!metrics->HasNativeWindow(wnd))
        return ReportFailure("M4TRfns::GetWndDPI", "CWnd::m_hWnd is NULL");
    // Measured into a local, so that a failed call cannot disturb the 96 in dpi.
    int measured = 0;
    if (!metrics->GetDPIX(wnd, measured))
        return ReportFailure("M4TRfns::GetWndDPI", "CWnd::GetDC returned NULL");
    dpi = measured;
    return true;
}

int M4TRfns::GetWndDPIOrDefault(const char* caller, WindowHandle wnd)
{
    int dpi = 96;
    if (!GetWndDPI(dpi, wnd))
    {
        // Follows the reason GetWndDPI has already reported and adds who asked.
        ReportError(std::string(caller) + " warning:\r\n - cannot get DPI");
        dpi = 96;
    }
    return dpi;
}

namespace
{
constexpr const char* kMeasureText = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Average character width and height of the window's font.
bool MeasureFont(WindowHandle wnd, float& avg, int& height, const char* caller)
{
    IWindowMetrics* metrics = platform::GetWindowMetrics();
    int cx = 0;
    int cy = 0;
    // An extent of zero counts as a failure because PixelsToDlgUnits divides by both results.
    if (!metrics || !metrics->GetTextExtent(wnd, kMeasureText, cx, cy) || cx <= 0 || cy <= 0)
    {
        ReportError(std::string(caller) + " error:\r\n - cannot measure the window font");
        return false;
    }
    avg = float(cx) / 52.0f;
    height = cy;
    return true;
}
} // namespace

void PixelsToDlgUnits(float avgCharWidth, int charHeight, int pixelsX, int pixelsY, int& dlgX, int& dlgY)
{
    const float units = float(4 * pixelsX) / avgCharWidth;
    // Same as trunc(units * 1.033) + 1 for the width: 100 pixels at an average of 8 give 50 units,
    // -51.65 after scaling, cut to -51, so 52. Zero pixels give 1.
    dlgX = 1 - int(std::trunc(double(units) * -1.033));
    dlgY = int(std::trunc(float(8 * pixelsY) / float(charHeight))) + 1;
}

void DlgUnitsToPixels(float avgCharWidth, int charHeight, int dlgX, int dlgY, int& pixelsX, int& pixelsY)
{
    const float scaled = avgCharWidth * float(dlgX) * 0.25f;
    // Takes the 1.033 out again: 52 units at an average of 8 make 104, then 100.68, cut to 100
    // pixels.
    pixelsX = int(std::trunc(double(scaled) / 1.033));
    pixelsY = int(std::trunc(float(charHeight) * float(dlgY) * 0.125f));
}

namespace
{
using UnitConversion = void (*)(float, int, int, int, int&, int&);

// Converts with the window's font; both results are 0 when it cannot be
// measured.
void ConvertWithFont(WindowHandle wnd, const char* caller, UnitConversion convert, int inX, int inY,
                     int& outX, int& outY)
{
    float avg = 0;
    int height = 0;
    if (!MeasureFont(wnd, avg, height, caller))
    {
        outX = outY = 0;
        return;
    }
    convert(avg, height, inX, inY, outX, outY);
}
} // namespace

void PixelsToDlgUnits(WindowHandle wnd, int pixelsX, int pixelsY, int& dlgX, int& dlgY)
{
    // The cast picks the overload that takes a measured font, not this one.
    ConvertWithFont(wnd, "PixelsToDlgUnits", static_cast<UnitConversion>(&PixelsToDlgUnits), pixelsX, pixelsY,
                    dlgX, dlgY);
}

void DlgUnitsToPixels(WindowHandle wnd, int dlgX, int dlgY, int& pixelsX, int& pixelsY)
{
    ConvertWithFont(wnd, "DlgUnitsToPixels", static_cast<UnitConversion>(&DlgUnitsToPixels), dlgX, dlgY,
                    pixelsX, pixelsY);
}
