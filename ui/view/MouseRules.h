#pragma once
// The pointer tools' rules, free of the toolkit so that they can be checked
// as tables: mode texts, status texts, the ruler report, the wheel's brush
// steps and the rectangles that zoom boxes, pans and selection drags make.
#include <string>
#include <vector>

#include "base/ValueTypes.h"
#include "ui/view/ViewGeometry.h"

enum : int
{
    MOUSE_INFO = 0,
    MOUSE_ZOOM = 1,
    MOUSE_RULER = 2,
    MOUSE_SELECT = 3,
    MOUSE_BRUSH_DM = 4,
    MOUSE_BRUSH_AM = 5,
    MOUSE_BRUSH_TX = 6,
    MOUSE_BRUSH_BYTE = 7,
    MOUSE_BRUSH_RGB = 8,
    MOUSE_BRUSH_RGBA = 9,
    MOUSE_FLOOD = 10,
    MOUSE_DELETE_WATER = 11,
    MOUSE_BRUSH_INDEX = 12,
    MOUSE_MODE_COUNT = 13,
};

inline bool IsMouseMode(int mode)
{
    return mode >= 0 && mode < MOUSE_MODE_COUNT;
}
bool IsBrushMode(int mode);
// Text of the mode pane; empty for the modes that show none.
const char* MouseModeText(int mode);
// Cursor resource of a mode; 0 for the system arrow.
int MouseModeCursor(int mode);

// Distance and height texts of the ruler's report.
std::string RulerDistanceText(double metres);
std::string RulerHeightText(double metres);
// The report on release between map pixels (x0, y0) and (x1, y1);
// heights only when both were read from the height field.
std::string RulerReport(int x0, int y0, int x1, int y1, double scale, bool haveHeights, double h0, double h1);
// Value text while a ruler is dragged between two map pixels.
std::string RulerDragText(int x0, int y0, int x1, int y1, double scale);
// Value text while a box is dragged: its inclusive size in map pixels.
std::string DragSizeText(int x0, int y0, int x1, int y1);

// What the value text needs beyond the pixel's bytes.
struct PixelTextContext
{
    int DisplayType = 0;
    // Name at the pixel's value in the view's index names, when there is one.
    const std::string* IndexName = nullptr;
    // Land type name of an attributes-map pixel (empty: none).
    std::string LandTypeName;
    // The height field at the pixel, for dry water-map pixels.
    bool ShowHFInWM = false;
    bool HaveHF = false;
    float HF = 0.0f;
};
// Value text of a pixel of the map type; empty for types without one.
std::string PixelValueText(int mapType, const void* pixel, const PixelTextContext& ctx);

// Brush radius after one wheel step (positive delta: smaller), 1 to 200.
int WheelBrushRadius(int radius, int delta);

// Index in the map list of the map a digit key shows, or -1. `eligible`
// tells per list item whether it is a ready map that is not busy.
int DigitKeyMapIndex(int key, const std::vector<bool>& eligible);

// The rectangle a zoom-mode release asks for, from the window points of
// the drag (any order); false when the zoom is at its limit or the point
// lies off the map.
bool ZoomReleaseRect(const CViewGeometry& geom, int displayType, int sx0, int sy0, int sx1, int sy1, MapRect32& out);
// Whether a drag box counts as a click (under 9 window pixels).
bool IsClickZoom(int sx0, int sy0, int sx1, int sy1);

// Saved view rectangle prepared when the zoom mode is chosen: the visible
// rectangle doubled about its centre, or the whole map (wholeMap true)
// when more than two sides reach the map's edges.
MapRect32 ZoomModeSavedRect(const CViewGeometry& geom, bool& wholeMap);

// View rectangle of a pan by window offset (dx, dy) from the drag start;
// false when the view stays as it is.
bool PanRect(const CViewGeometry& geom, int dx, int dy, MapRect32& out);

// Selection of a drag box in window points (any order), each edge clamped
// to the map when it lies beyond the map on its own side; false when an
// edge can be neither converted nor clamped.
bool SelectionFromDrag(const CViewGeometry& geom, int sx0, int sy0, int sx1, int sy1, rect32& out);

// Selection rectangle (x1, x2, y1, y2 fields) with each pair ordered.
rect32 OrderedSelection(int x0, int y0, int x1, int y1);

// --- Map coordinates dialog ----------------------------------------------------
// "%d px" for the extent of a to b (both included), empty when not positive.
std::string CoordsExtentText(int a, int b);
// The value of an x2 or y2 entry: "+n" counts from the start value.
int CoordsEndValue(const std::string& text, int start);
// Checks the rectangle against itself and the map (size 0: no map); on the
// first failure corrects that one fault, sets the message and returns false.
bool CheckMapCoords(int& x1, int& y1, int& x2, int& y2, int width, int height, std::string& message);
