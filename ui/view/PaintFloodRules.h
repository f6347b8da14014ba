#pragma once
// The brush and water tools' rules, free of the toolkit so that they can be
// checked as tables: which maps a brush mode paints, what its undo record
// names, the box one paint step adds to it, what a plug-in's Apply answer
// asks of the display, and the water level, area limit and questions of
// the flood and delete-water clicks.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/view/ViewGeometry.h"
#include "ui/view/ViewToolWindows.h"

// The tool window that belongs to a brush mode; false for other modes.
bool BrushToolWindow(int mode, ViewToolWindow& window);
// Whether the display type of the shown map suits the brush mode.
bool BrushDisplayFits(int mode, int displayType);

// Name and map list ('|'-separated) of a brush mode's undo record.
struct BrushUndoRecord
{
    std::string RecordName;
    std::string MapNames;
};
// amImageFits: the project holds a valid "AM-image" of the shown map's size.
bool BrushUndoRecordOf(int mode, const std::string& shownMap, bool amImageFits, BrushUndoRecord& record);

// The box (x - r .. x + r, y - r .. y + r) clamped to a w x h map; false when
// it lies wholly off the map.
bool BrushUndoBox(int x, int y, int r, int w, int h, MapRect32& box);

// The dabs a stroke's move paints from its last dab (x0, y0) to (x1, y1):
// along the line at most half the radius apart on either axis, so that the
// discs overlap and a quick drag whose mouse events arrive far apart still
// paints one unbroken stroke (a radius of 1 paints every pixel of the line),
// the move's end last; (x0, y0) itself is not among them. Without a last dab
// (x0 or y0 below 0) the end alone.
std::vector<std::pair<int, int>> StrokeDabs(int x0, int y0, int x1, int y1, int radius);

// What an outside brush's Apply answer asks for.
enum class BrushApplyAction
{
    EndStroke,   // flag 1 clear
    RedrawPixel, // flags 1 and 4, radius 1
    RedrawRect,  // flags 1 and 4: the square reaching radius - 1
    Nothing,     // flag 1 alone: the plug-in drew
};
BrushApplyAction BrushApplyAnswer(uint32_t flags, int x, int y, int r, MapRect32& redraw);

// Water level of a flood click: the value itself in level mode, else the
// terrain height plus the value (a depth).
float FloodWaterLevel(bool levelMode, float value, float terrainHeight);
// A negative depth is refused; any level is allowed.
bool FloodValueRefused(bool levelMode, float value);
// The pixel limit of the flood: the area over the pixel area of a height
// field of that horizontal scale (metres), -1 for no limit.
int FloodMaxPixels(bool overflowTest, float maxAreaKm2, float horizScale);

// Sea and lake pixels (and their shores) can be deleted.
bool DeletableWaterType(int waterType);
std::string DeleteWaterQuestion(const std::string& bodyName, int id);
std::string DeleteWaterMissingText(int x, int y);
