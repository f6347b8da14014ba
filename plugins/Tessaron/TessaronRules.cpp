/*
 * Settles small questions for the renderer from plain values: modes from flag bits, memory
 * budgets, driver texts, viewport angle, window placement and HUD lines. The functions keep no
 * state and can be called in any order. The memory chooser works both ways over one table of
 * sizes, and the functions taking driver strings accept null. The OpenGL error functions only pass
 * their arguments on to the shared helpers in qelgl.
 */
#include "TessaronRules.h"

#include "sdk/qelGlCheck.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace tessaron
{
void ApplyRenderModeFlags(uint32_t flags, int& renderMode)
{
    // Separate tests rather than an else chain, so that with several bits set the later one
    // overrides: wireframe plus textured ends as textured.
    if (flags & RF_WIREFRAME)
        renderMode = RENDER_WIREFRAME;
    if (flags & RF_POLYGON)
        renderMode = RENDER_POLYGON;
    if (flags & RF_TEXTURED)
        renderMode = RENDER_TEXTURED;
}

void ApplyHudFlags(uint32_t flags, bool& hudShown)
{
    if (flags & RF_HUD_SHOW)
        hudShown = true;
    if (flags & RF_HUD_HIDE)
        hudShown = false;
}

namespace
{
// Must stay ascending and in the order of kVramOptions, since the index is the option's position
// in that text.
constexpr int kVramMegabytes[] = {128, 256, 320, 512, 640, 768, 1024, 2048};
}

int VramOptionForBytes(int64_t totalBytes)
{
    const int64_t mb = totalBytes / 1048576;
    // Picks the first size that is large enough: 300 MB gives index 2, the 320 MB option. The last
    // entry is not compared, as it takes everything above 1024 MB. That is how a total clamped to
    // INT32_MAX, which divides to 2047 MB, still finds option 7.
    for (int i = 0; i < 7; ++i)
        if (mb <= kVramMegabytes[i])
            return i;
    return 7;
}

int VramOptionMegabytes(int index)
{
    if (index < 0 || index >= 8)
        return 0;
    return kVramMegabytes[index];
}

VramBudget VramBudgetForMegabytes(int megabytes)
{
    VramBudget b;
    // Widened before the multiplication, because 2048 x 1048576 is 2^31 and overflows a 32-bit
    // int.
    const int64_t total = int64_t{megabytes} * 1048576;
    b.Total = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
    // In double for the clamped total: a float cannot hold INT32_MAX x 0.7
    // exactly enough to stay below it, and the proportions are what counts.
    if (total > INT32_MAX)
    {
        b.MaxUsed = static_cast<int32_t>(static_cast<double>(b.Total) * 0.7);
        b.MinUsed = static_cast<int32_t>(static_cast<double>(b.MaxUsed) * 0.48);
        return b;
    }
    // For 128 MB the total is 134217728 and MaxUsed becomes 93952408, slightly under the exact 0.7
    // because of single precision.
    b.MaxUsed = static_cast<int32_t>(static_cast<float>(b.Total) * 0.7f);
    b.MinUsed = static_cast<int32_t>(static_cast<float>(b.MaxUsed) * 0.48f);
    return b;
}

bool GlVersionAtLeast(const char* versionText, int major, int minor)
{
    if (!versionText)
        return false;
    int maj = 0, min = 0;
    // Text after the second number is ignored, so "4.6.0" reads as 4 and 6.
    if (std::sscanf(versionText, "%d.%d", &maj, &min) != 2)
        return false;
    // The minor number counts only when the major ones are equal: 3.0 satisfies 2.1.
    return maj > major || (maj == major && min >= minor);
}

std::string GlTooOldText(const char* version, const char* renderer, const char* vendor)
{
    return std::string("OpenGL 2.0 is not supported on your system. Please update your graphics drivers.\r\n\r\n"
                       "Your driver information:\r\n - OpenGL version: ") +
           (version ? version : "") + "\r\n - Card/chipset: " + (renderer ? renderer : "") +
           "\r\n - Vendor: " + (vendor ? vendor : "");
}

std::string ExtensionLines(const char* extensions)
{
    std::string out;
    for (const char* p = extensions ? extensions : ""; *p; ++p)
        out += (*p == ' ') ? std::string("\r\n") : std::string(1, *p);
    return out;
}

bool HasExtension(const char* extensions, std::string_view name)
{
    if (!extensions || name.empty())
        return false;
    const std::string_view all(extensions);
    size_t pos = 0;
    while ((pos = all.find(name, pos)) != std::string_view::npos)
    {
        // Both ends must touch a space or the edge of the list; otherwise a name would be found
        // inside a longer one that merely begins with it.
        const bool startOk = pos == 0 || all[pos - 1] == ' ';
        const size_t end = pos + name.size();
        if (startOk && (end == all.size() || all[end] == ' '))
            return true;
        // The search goes on behind the rejected match, so each round advances and the loop ends.
        pos = end;
    }
    return false;
}

std::string GlErrorName(uint32_t code)
{
    return qelgl::GlErrorName(code);
}

bool DrainGlErrors(const std::function<uint32_t()>& nextError,
                   const std::function<void(const std::string&)>& report)
{
    return qelgl::DrainGlErrors(nextError, report);
}

float SaneViewportAngle(float degrees)
{
    return (degrees <= 0.0f || degrees >= 90.0f) ? 45.0f : degrees;
}

bool SameTextNoCase(std::string_view a, std::string_view b)
{
    // Folds A to Z by hand, so the result does not depend on the locale and other bytes must match
    // exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

ScreenRect FirstShowRect(const ScreenRect& over, const ScreenRect& screen)
{
    // The upper limit is applied after the least size, so a small screen wins over the toolbar's
    // width. The outer 1 keeps the size positive even for an empty screen.
    const auto fit = [](int share, int least, int most) { return std::max(1, std::min(std::max(share, least), most)); };
    ScreenRect r;
    // A main window 1920 wide gives 1440; one 800 wide gives 600, which is raised to 634.
    r.W = fit(over.W * 3 / 4, kLeastWindowW, screen.W);
    r.H = fit(over.H * 3 / 4, kLeastWindowH, screen.H);
    r.X = over.X + (over.W - r.W) / 2;
    r.Y = over.Y + (over.H - r.H) / 2;
    // Onto the screen: its right and bottom edges first, so that a window as
    // large as the screen ends at its top left corner.
    r.X = std::max(screen.X, std::min(r.X, screen.X + screen.W - r.W));
    r.Y = std::max(screen.Y, std::min(r.Y, screen.Y + screen.H - r.H));
    return r;
}

std::vector<std::string> SplitHudLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text)
    {
        // Both characters end a line, so "\r\n" yields an empty line in between, which the test
        // below drops.
        if (c == '\n' || c == '\r')
        {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        }
        else
            line += c;
    }
    // The last line may have no line end after it.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}
} // namespace tessaron
