#pragma once
// The renderer's rules that need neither OpenGL nor the toolkit: render flags,
// the graphics memory chooser, the driver version check, the OpenGL error
// drain, the viewport angle and the HUD's line split. Kept apart so that they
// are tested without a display.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron
{
// Render flags of "Tessaron.ShowWndEx" and "Tessaron.RenderFrame".
enum : uint32_t
{
    RF_DIRTY_HF = 0x01,
    RF_DIRTY_WM = 0x02,
    RF_WIREFRAME = 0x04,
    RF_POLYGON = 0x08,
    RF_TEXTURED = 0x10,
    RF_HUD_SHOW = 0x20,
    RF_HUD_HIDE = 0x40,
};

// Landscape render modes.
enum : int
{
    RENDER_TEXTURED = 0,
    RENDER_POLYGON = 1,
    RENDER_WIREFRAME = 2,
};

// The bits applied in table order, so the last render-mode bit and the hide
// bit win. Values without their bits stay as they are.
void ApplyRenderModeFlags(uint32_t flags, int& renderMode);
void ApplyHudFlags(uint32_t flags, bool& hudShown);

// --- graphics memory chooser --------------------------------------------------
inline constexpr const char* kVramOptions = "128MB|256MB|320MB|512MB|640MB|768MB|1GB|2GB+";
// The option preselected for a budget in bytes (0 to 7).
int VramOptionForBytes(int64_t totalBytes);
// The option's size in megabytes; 0 for an unknown index.
int VramOptionMegabytes(int index);
struct VramBudget
{
    int32_t Total = 0;
    int32_t MaxUsed = 0;
    int32_t MinUsed = 0;
};
// Total = size x 1048576, MaxUsed = Total x 0.7, MinUsed = MaxUsed x 0.48 (single
// precision, truncated). 2048 MB does not fit the signed setting: the total is
// clamped to INT32_MAX with the same proportions, which still reads back as
// the last option.
VramBudget VramBudgetForMegabytes(int megabytes);

// --- driver ------------------------------------------------------------------------
// True when the version text starts "major.minor" at least as high as asked;
// a text that does not start with two numbers counts as too old.
bool GlVersionAtLeast(const char* versionText, int major, int minor);
// The box text shown when the driver is too old.
std::string GlTooOldText(const char* version, const char* renderer, const char* vendor);
// The extension list one name a line, as the event log shows it.
std::string ExtensionLines(const char* extensions);
// True when the space-separated list holds the name as a whole word.
bool HasExtension(const char* extensions, std::string_view name);

// --- OpenGL errors -------------------------------------------------------------------
inline constexpr int kMaxGlErrorReports = 16;
// Reads the pending errors through nextError (0 when none is left) and gives
// report the reason of each; after the sixteenth it reports the limit and
// stops reading. True only when no error was pending.
bool DrainGlErrors(const std::function<uint32_t()>& nextError,
                   const std::function<void(const std::string&)>& report);
std::string GlErrorName(uint32_t code);

// --- view ------------------------------------------------------------------------------
// The viewport angle in degrees, 45 when it is not above 0 or is 90 or more.
float SaneViewportAngle(float degrees);

// A rectangle on the screen in pixels.
struct ScreenRect
{
    int X = 0, Y = 0, W = 0, H = 0;
    bool operator==(const ScreenRect&) const = default;
};
// The window's place at a show without a stored size: three quarters of
// `over` (the main window's client area, or the screen's work area) each
// way, never below the least size that shows the toolbar whole nor beyond
// `screen`, centred on `over` and moved onto `screen` where it would stick
// out.
ScreenRect FirstShowRect(const ScreenRect& over, const ScreenRect& screen);
inline constexpr int kLeastWindowW = 634, kLeastWindowH = 368;

// --- names ---------------------------------------------------------------------------
// Map and path names compared as the project compares them: ASCII letter case
// ignored.
bool SameTextNoCase(std::string_view a, std::string_view b);

// --- HUD -----------------------------------------------------------------------------
// The text's lines: a line ends at each line feed or carriage return and at
// the end; empty lines are dropped.
std::vector<std::string> SplitHudLines(std::string_view text);
} // namespace tessaron
