#pragma once
// The map tools' rules, free of the toolkit so that they can be checked as
// tables: the brush footprint, the texts of the size and value fields, the
// design-map pixel's clamps and special lists, and what a design-map brush
// does to one pixel.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "maps/DMPixel.h"

// --- Brush footprint ---------------------------------------------------------------
// The offsets (dx, dy) a brush of radius r paints, row by row from the top,
// each row from the left: the square reaching r - 1 either way, and of it
// only dx² + dy² <= (r - 1)² when round. A radius below 1 paints the centre.
std::vector<std::pair<int, int>> BrushFootprint(int radius, bool square);

// Both ends included.
struct ToolRect
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// One dab of a brush: apply(index) for every pixel of the footprint of
// radius r (at least 1) centred on map pixel (x, y) that lies on the map,
// a wrapping map's pixels across its edges included. changed is what the
// view redraws: the pixel itself for a radius of 1, the whole map when the
// footprint reaches across a wrapping map's edge, else the square reaching
// r - 1 clamped to the map; any is false when no pixel lay on the map. False
// as soon as apply fails.
class CMapWrap;
bool PaintBrushDab(CMapWrap& map, int x, int y, int r, bool square, const std::function<bool(int64_t)>& apply,
                   ToolRect& changed, bool& any);

// --- Field texts -------------------------------------------------------------------
// The brush size: the number the text starts with; valid above 0, and an
// invalid text gives 1.
bool ParseBrushSizeText(const std::string& text, int& radius);
// The 8-bit value: valid when every character is a decimal digit and the
// number is below 256 (an empty text is 0). An invalid text leaves value
// as it was, so the brush keeps painting the last valid value.
bool ParseByteValueText(const std::string& text, int& value);
// One RGBA channel: in hexadecimal, exactly two hexadecimal digits once
// everything but letters and digits is dropped; in decimal, the number the
// text starts with, from 0 to 255. An invalid text leaves value as it was.
bool ParseChannelText(const std::string& text, bool hex, uint8_t& value);
// A channel as its field shows it.
std::string ChannelText(uint8_t value, bool hex);
// The design-map altitude: commas and blanks are skipped, a leading "+"
// dropped, a "." ends the number; anything else but digits (and a leading
// "-") makes it invalid, with the value 0.
bool ParseAltitudeText(const std::string& text, int& value);

// --- Design-map pixel --------------------------------------------------------------
enum : int
{
    DM_ALT_MIN = -32000,
    DM_ALT_MAX = 32000,
    DM_EROSION_MAX = 10,
    DM_SPECIAL_FILE_OVERLAY = 5,
};
int ClampDMAltitude(int alt);

// The six special types' names, and a type's parameter entries (the
// overlays' names for "File overlay", "%d: %s" from 1).
const std::vector<std::string>& DMSpecialTypeNames();
std::vector<std::string> DMSpecialParamEntries(int type, const std::vector<std::string>& overlayNames);
// The parameter once the type's list holds `count` entries: a fixed list
// puts a selection outside it back to 0; the overlay list puts one below 0
// to 0 and one past the end to the last overlay. False when the type
// cannot be chosen: "File overlay" without overlays.
bool FitDMSpecialParam(int type, int count, int& param);

// What the design-map brush writes: each field when selected, absolutely
// or by an amount.
struct DMBrushSettings
{
    struct Layer
    {
        bool Selected = false;
        bool Relative = false;
        int Value = 0;
    };
    Layer Alt, Peak, Fractal, Terraces, Erosion, Lakes;
    bool ClimateSelected = false;
    int ClimateIndex = 0; // the project's index, already resolved
    bool SpecialSelected = false;
    int SpecialType = 0;
    int SpecialParam = 0;
};
void ApplyDMBrush(const DMBrushSettings& s, DMPixel& pixel);
// A slider layer's range: absolute 0..max, relative -256..255 (erosion
// -10..10).
void DMLayerRange(bool erosion, bool relative, int& lo, int& hi);

// The area "Apply to all" works on: the selection when the view shows the
// map and its corners differ, else the whole w x h map. True for the
// selection.
bool ApplyToAllArea(bool selectionOnThisMap, int sx1, int sy1, int sx2, int sy2, int w, int h,
                    ToolRect& area);

// --- Flood tool --------------------------------------------------------------------
enum : uint8_t
{
    FLOOD_WATER_SEA = 10,
    FLOOD_WATER_LAKE = 30,
};
const char* FloodModeLabel(bool levelMode);

// --- Climates and overlays ---------------------------------------------------------
class CMapGroup;
// The names of the settings list "Overlays", in order; empty without it.
std::vector<std::string> OverlayNames();
// Whether the special type can be chosen: a file overlay needs an overlay to
// stand for, and without one the person is told so.
bool SpecialTypeAvailable(int type);
// The project's index of the application's climate appIndex, added to the
// project first when missing. Failures are reported under the caller's
// name and give false.
bool ProjectClimateIndex(CMapGroup& group, int appIndex, const char* caller, int& projectIndex);
// The application's index of the project's climate projectIndex; -1 when
// the project has none there or the application does not hold it.
int AppClimateOfProject(const CMapGroup& group, int projectIndex);
