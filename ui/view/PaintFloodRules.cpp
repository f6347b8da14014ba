/*
 * Answers the rule questions of the brush, flood and delete-water tools as plain functions of
 * their arguments, with no state kept between calls. A brush mode leads to its tool window, the
 * display types it suits and its undo record. During a stroke, a move is broken into dabs, a dab's
 * reach can be clamped to the map for the undo record, and a plug-in's answer flags become a
 * redraw request. The flood helpers turn the entered value into a water level and the allowed area
 * into a pixel count.
 */
#include "ui/view/PaintFloodRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/TextUtils.h"
#include "ui/view/MouseRules.h"
#include "ui/view/ViewRequests.h"

bool BrushToolWindow(int mode, ViewToolWindow& window)
{
    switch (mode)
    {
    case MOUSE_BRUSH_DM: window = ViewToolWindow::DesignBrush; return true;
    case MOUSE_BRUSH_AM: window = ViewToolWindow::AttribBrush; return true;
    case MOUSE_BRUSH_TX: window = ViewToolWindow::TextureBrush; return true;
    case MOUSE_BRUSH_BYTE: window = ViewToolWindow::ByteBrush; return true;
    case MOUSE_BRUSH_RGB: window = ViewToolWindow::RGBBrush; return true;
    case MOUSE_BRUSH_RGBA: window = ViewToolWindow::RGBABrush; return true;
    case MOUSE_BRUSH_INDEX: window = ViewToolWindow::IndexBrush; return true;
    default: return false;
    }
}

bool BrushDisplayFits(int mode, int t)
{
    switch (mode)
    {
    case MOUSE_BRUSH_DM: return t == DISPLAY_DM;
    case MOUSE_BRUSH_AM: return t == DISPLAY_AM;
    case MOUSE_BRUSH_TX: return t == DISPLAY_TX;
    case MOUSE_BRUSH_BYTE: return t == DISPLAY_BYTE;
    case MOUSE_BRUSH_RGB: return t == DISPLAY_LM || t == DISPLAY_TX || t == DISPLAY_RGB;
    case MOUSE_BRUSH_RGBA: return t == DISPLAY_RGBA;
    case MOUSE_BRUSH_INDEX: return t == DISPLAY_BYTE || t == DISPLAY_WORD || t == DISPLAY_RGBA;
    default: return false;
    }
}

bool BrushUndoRecordOf(int mode, const std::string& shownMap, bool amImageFits, BrushUndoRecord& record)
{
    // Written before the mode is looked at, so MapNames is changed even when the result is false.
    record.MapNames = shownMap;
    switch (mode)
    {
    case MOUSE_BRUSH_DM: record.RecordName = "DM brush stroke"; break;
    case MOUSE_BRUSH_AM:
        record.RecordName = "AM brush stroke";
        if (amImageFits)
            record.MapNames += "|AM-image";
        break;
    case MOUSE_BRUSH_TX:
        record.RecordName = "TX brush stroke";
        // Replaces the shown map's name instead of adding to it: a texture stroke is recorded for
        // both maps.
        record.MapNames = "TX|AM";
        break;
    case MOUSE_BRUSH_BYTE: record.RecordName = "BYTE brush stroke"; break;
    case MOUSE_BRUSH_RGB: record.RecordName = "RGB brush stroke"; break;
    case MOUSE_BRUSH_RGBA: record.RecordName = "RGBA brush stroke"; break;
    case MOUSE_BRUSH_INDEX: record.RecordName = "Indexed brush stroke"; break;
    default: return false;
    }
    return true;
}

bool BrushUndoBox(int x, int y, int r, int w, int h, MapRect32& box)
{
    // In 64 bits so that a huge radius cannot wrap round.
    const int64_t x1 = int64_t{x} - r, x2 = int64_t{x} + r, y1 = int64_t{y} - r, y2 = int64_t{y} + r;
    // Tested before clamping so that, for a radius of 0 or more on a map that is not empty, the
    // box keeps x1 <= x2 and y1 <= y2. With r = 5, x = -2 gives columns 0 to 3, while x = -6 ends
    // at -1 and is refused.
    if (x2 < 0 || y2 < 0 || x1 >= w || y1 >= h)
        return false;
    box.x1 = static_cast<int>(std::max<int64_t>(x1, 0));
    box.y1 = static_cast<int>(std::max<int64_t>(y1, 0));
    box.x2 = static_cast<int>(std::min<int64_t>(x2, w - 1));
    box.y2 = static_cast<int>(std::min<int64_t>(y2, h - 1));
    return true;
}

std::vector<std::pair<int, int>> StrokeDabs(int x0, int y0, int x1, int y1, int radius)
{
    std::vector<std::pair<int, int>> dabs;
    if (x0 >= 0 && y0 >= 0)
    {
        const int dx = x1 - x0, dy = y1 - y0;
        const int spacing = std::max(1, radius / 2);
        // Rounds up so that no step exceeds the spacing. From (0, 0) to (10, 4) with radius 6 the
        // spacing is 3 and steps is 12 / 3 = 4, which puts dabs at (3, 1), (5, 2) and (8, 3)
        // before the end. A move of no length gives 0 steps, so the loop with its division is
        // skipped.
        const int steps = (std::max(std::abs(dx), std::abs(dy)) + spacing - 1) / spacing;
        for (int i = 1; i < steps; ++i)
            dabs.emplace_back(x0 + static_cast<int>(std::lround(static_cast<double>(dx) * i / steps)),
                              y0 + static_cast<int>(std::lround(static_cast<double>(dy) * i / steps)));
    }
    dabs.emplace_back(x1, y1);
    return dabs;
}

BrushApplyAction BrushApplyAnswer(uint32_t flags, int x, int y, int r, MapRect32& redraw)
{
    // Flag 1 outranks flag 4. The box in redraw is written only for the two redraw answers.
    if (!(flags & 1u))
        return BrushApplyAction::EndStroke;
    if (!(flags & 4u))
        return BrushApplyAction::Nothing;
    if (r == 1)
    {
        redraw = MapRect32{x, y, x, y};
        return BrushApplyAction::RedrawPixel;
    }
    // Radius 3 at (10, 10) gives 8 to 12 on both axes. The square is not clamped to the map here.
    redraw = MapRect32{x - r + 1, y - r + 1, x + r - 1, y + r - 1};
    return BrushApplyAction::RedrawRect;
}

float FloodWaterLevel(bool levelMode, float value, float terrainHeight)
{
    return levelMode ? value : terrainHeight + value;
}

bool FloodValueRefused(bool levelMode, float value)
{
    return !levelMode && value < 0.0f;
}

int FloodMaxPixels(bool overflowTest, float maxAreaKm2, float horizScale)
{
    // The negated comparisons also catch NaN, which would pass a plain "less than" test. An area
    // of 0 is a real limit of 0 pixels.
    if (!overflowTest || !(maxAreaKm2 >= 0.0f) || !(horizScale > 0.0f))
        return -1;
    // An area of 1 square kilometre at 10 metres per pixel gives 1000000 / 100 = 10000 pixels.
    const double pixels = static_cast<double>(maxAreaKm2) * 1000000.0 /
                          (static_cast<double>(horizScale) * static_cast<double>(horizScale));
    // A limit beyond what an int holds is no limit at all.
    if (pixels >= static_cast<double>(std::numeric_limits<int>::max()))
        return -1;
    return static_cast<int>(pixels);
}

bool DeletableWaterType(int t)
{
    return t == 10 || t == 11 || t == 30 || t == 31;
}

std::string DeleteWaterQuestion(const std::string& bodyName, int id)
{
    return bodyName.empty() ? FormatStr("Delete water body #%d?", id) : "Delete water body '" + bodyName + "'?";
}

std::string DeleteWaterMissingText(int x, int y)
{
    return FormatStr("This water body cannot be deleted at pixel %d, %d because it is not found in the water body "
                     "list.",
                     x, y) +
           "\r\n\r\nPlease report this fault to the program's support, with the project if you can.";
}
