/*
 * Turns raw input of the map view, such as drags, clicks, wheel steps, digit keys and typed
 * coordinates, into map rectangles, numbers and display texts. The functions share no changing
 * state: a result depends on the arguments alone, so they can be called in any order. The
 * rectangle functions convert window positions through the CViewGeometry passed in, where screen y
 * grows downwards and map y upwards. They write their output rectangle only when they return true.
 * The text functions choose unit and precision from the size of the value.
 */
#include "ui/view/MouseRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/HexBytes.h"
#include "base/TextUtils.h"
#include "calc/water/WaterPixels.h"
#include "maps/MapDefs.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kDisplaySalinity = 510;
constexpr int kDisplayDM = 100;
} // namespace

bool IsBrushMode(int mode)
{
    // The range test relies on the modes from MOUSE_BRUSH_DM to MOUSE_BRUSH_RGBA being numbered
    // without a stranger between them; the index brush lies outside that run and is tested by
    // itself.
    return (mode >= MOUSE_BRUSH_DM && mode <= MOUSE_BRUSH_RGBA) || mode == MOUSE_BRUSH_INDEX;
}

const char* MouseModeText(int mode)
{
    // Indexed by the mode's number, so the entries must keep the order of the modes. A mode added
    // without a text here would leave a null pointer in the table.
    static const char* const kTexts[MOUSE_MODE_COUNT] = {
        "Info/drag mode", "Zoom mode",    "Ruler mode", "Select mode", "Drawing mode", "Drawing mode", "",
        "Drawing mode",   "Drawing mode", "",           "Noah mode",   "Delete water mode", ""};
    return IsMouseMode(mode) ? kTexts[mode] : "";
}

int MouseModeCursor(int mode)
{
    // Same indexing as the text table. 0 is both the entry of mode 0 and the answer for a number
    // that is no mode.
    static const int kCursors[MOUSE_MODE_COUNT] = {0, 175, 179, 181, 178, 178, 178, 178, 178, 178, 177, 176, 178};
    return IsMouseMode(mode) ? kCursors[mode] : 0;
}

namespace
{
// A length after the prefix: metres with two decimals below 100, whole
// metres below 2000, kilometres with two decimals below wholeKmFrom and
// whole kilometres beyond.
std::string LengthText(const char* prefix, double v, double wholeKmFrom)
{
    // The unit is chosen before rounding, so 99.996 still takes this branch and prints as
    // "100.00m".
    if (v < 100.0)
        return FormatStr("%s%.2fm", prefix, v);
    if (v < 2000.0)
        return FormatStr("%s%.0fm", prefix, v);
    if (v < wholeKmFrom)
        return FormatStr("%s%.2fkm", prefix, v / 1000.0);
    return FormatStr("%s%.0fkm", prefix, v / 1000.0);
}
} // namespace

std::string RulerDistanceText(double d)
{
    return LengthText("", d, 100000.0);
}

std::string RulerHeightText(double dh)
{
    // The thresholds compare the signed value: a drop prints in metres.
    return LengthText("Altitude difference = ", dh, 10000.0);
}

std::string RulerReport(int x0, int y0, int x1, int y1, double scale, bool haveHeights, double h0, double h1)
{
    const double dx = x1 - x0, dy = y1 - y0;
    // The scale is metres per map pixel: from (0, 0) to (3, 4) at scale 30 the length is 5 * 30 =
    // 150, printed as "150m".
    const double d = std::sqrt(dy * dy + dx * dx) * scale;
    std::string text = FormatStr("(%d, %d) to (%d, %d)\n", x0, y0, x1, y1) + "Distance = " + RulerDistanceText(d);
    if (haveHeights)
    {
        const double dh = h1 - h0;
        // A ruler without length cannot be divided by, so it reports 90 degrees. Otherwise a rise
        // of 100 over a distance of 100 gives 45.0, and a drop gives a negative slope.
        const double slope = d > 0.0 ? std::atan(dh / d) * 180.0 / kPi : 90.0;
        text += "\n" + RulerHeightText(dh) + "\n" + FormatStr("Average slope = %.1f degrees", slope);
    }
    return text;
}

std::string RulerDragText(int x0, int y0, int x1, int y1, double scale)
{
    // The true differences, as the report on release measures them.
    const double dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const double len = std::sqrt(dx * dx + dy * dy) * scale;
    // Kilometres start earlier here than in the report on release: 1500 metres read "1.50km"
    // during the drag and "1500m" afterwards.
    if (len < 1000.0)
        return FormatStr("Distance = %.0fm", len);
    if (len < 100000.0)
        return FormatStr("Distance = %.2fkm", len / 1000.0);
    return FormatStr("Distance = %.0fkm", len / 1000.0);
}

std::string DragSizeText(int x0, int y0, int x1, int y1)
{
    // Both end pixels count, so a drag that stays on one pixel is 1 x 1 and one from 10 to 14 is 5
    // wide.
    return FormatStr("%d x %d pixels", std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1);
}

std::string PixelValueText(int mapType, const void* pixel, const PixelTextContext& ctx)
{
    // The caller must supply as many bytes as the map type reads, up to four. Wider values are
    // copied out with memcpy because the pixel need not be aligned for their type.
    const auto* bytes = static_cast<const uint8_t*>(pixel);
    switch (mapType)
    {
    case MAPTYPE_BYTE:
    case MAPTYPE_WORD: {
        int v = bytes[0];
        double max = 255.0;
        if (mapType == MAPTYPE_WORD)
        {
            uint16_t w = 0;
            std::memcpy(&w, bytes, sizeof w);
            v = w;
            max = 65535.0;
        }
        // An index name takes the place of the percentage. Without one, a byte of 51 gives "Value
        // = 51 (20.0%)".
        if (ctx.IndexName)
            return FormatStr("%d: %s", v, ctx.IndexName->c_str());
        return FormatStr("Value = %d (%.1f%%)", v, v * 100.0 / max);
    }
    case MAPTYPE_RGB:
        return FormatStr("R:%d G:%d B:%d", bytes[0], bytes[1], bytes[2]);
    case MAPTYPE_RGBA:
    case MAPTYPE_DWORD: {
        std::string hex;
        return BytesToHexStr(bytes, 4, hex) ? "0x" + hex : std::string();
    }
    case MAPTYPE_DM: {
        int16_t alt = 0;
        std::memcpy(&alt, bytes, sizeof alt);
        return FormatStr("Alt = %dm", alt);
    }
    case MAPTYPE_HF: {
        float v = 0.0f;
        std::memcpy(&v, bytes, sizeof v);
        // The same float is read as a fraction in the salinity display, so 0.035 shows as 3.5%.
        if (ctx.DisplayType == kDisplaySalinity)
            return FormatStr("Salinity = %.1f%%", v * 100.0);
        return FormatStr("Alt = %.2fm", v);
    }
    case MAPTYPE_AM:
        return ctx.LandTypeName;
    case MAPTYPE_WM:
        // The third byte of a water pixel holds its water type. Dry land has a text only when
        // heights are wanted here and one is at hand.
        switch (bytes[2])
        {
        case WATER_NONE:
            return ctx.ShowHFInWM && ctx.HaveHF ? FormatStr("Alt = %.2fm", ctx.HF) : std::string();
        case WATER_SEA:
        case WATER_SEASHORE:
            return "Ocean";
        case WATER_LAKE:
        case WATER_LAKESHORE:
            return "Lake";
        case WATER_TABLE:
            return "Water-table";
        default:
            return std::string();
        }
    default:
        return std::string();
    }
}

int WheelBrushRadius(int radius, int delta)
{
    // A positive delta shrinks the brush. The step is a tenth of the radius, so 50 goes to 45 or
    // 55; below 10 the division gives 0, and the minimum of 1 keeps the wheel working.
    const int step = std::max(radius / 10, 1);
    return std::clamp(delta > 0 ? radius - step : radius + step, 1, 200);
}

int DigitKeyMapIndex(int key, const std::vector<bool>& eligible)
{
    if (key < '0' || key > '9')
        return -1;
    // Key '1' means the first eligible map. With maps 0, 2 and 3 eligible, key '3' gives n = 2 and
    // returns index 3. Key '0' gives -1, which the count never reaches, so it finds nothing.
    const int n = key - '1';
    int count = 0;
    for (size_t i = 0; i < eligible.size(); ++i)
    {
        if (!eligible[i])
            continue;
        if (count == n)
            return static_cast<int>(i);
        ++count;
    }
    return -1;
}

bool IsClickZoom(int sx0, int sy0, int sx1, int sy1)
{
    // The area counts both ends: 2 x 4 = 8 is still a click, 3 x 3 = 9 is a drag.
    return (std::abs(sy1 - sy0) + 1) * (std::abs(sx1 - sx0) + 1) < 9;
}

bool ZoomReleaseRect(const CViewGeometry& geom, int displayType, int sx0, int sy0, int sx1, int sy1, MapRect32& out)
{
    // Keeps the release point before the corners are sorted, because a click zooms around it.
    const int ex = sx1, ey = sy1;
    if (sx0 > sx1)
        std::swap(sx0, sx1);
    if (sy0 > sy1)
        std::swap(sy0, sy1);
    // Above zoom 8 there is no further zooming in, except in display type 100, which may go on
    // until zoom 30.
    if (geom.Zoom > 8.0f && !(displayType == kDisplayDM && geom.Zoom < 30.0f))
        return false;
    if (!IsClickZoom(sx0, sy0, sx1, sy1))
    {
        int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        // A side of the drag that has no map position takes the map's edge. The y corners cross
        // over: the lower screen edge sy1 gives the smaller map row y1.
        if (!geom.GetMapX(x1, sx0))
            x1 = 0;
        if (!geom.GetMapX(x2, sx1))
            x2 = geom.MapW - 1;
        if (!geom.GetMapY(y1, sy1))
            y1 = 0;
        if (!geom.GetMapY(y2, sy0))
            y2 = geom.MapH - 1;
        int w = x2 - x1 + 1, h = y2 - y1 + 1;
        if (w < 20 || h < 20)
        {
            // Keeps a small drag from zooming in too far. Columns 100 to 104 and rows 50 to 59
            // have the centre (102, 54) and become 92 to 112 and 44 to 64.
            h = std::max(h, 20);
            const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
            out = {cx - 10, cy - h / 2, cx + 10, cy + h / 2};
        }
        else
            out = {x1, y1, x2, y2};
        return true;
    }
    int x = 0, y = 0;
    if (!geom.GetMapX(x, ex) || !geom.GetMapY(y, ey))
        return false;
    const MapRect32& v = geom.VisRect;
    // A quarter of the visible size to either side halves the view. With columns 0 to 399 visible
    // qx is 100, and a click on column 50 gives 0 to 150, cut at the map's edge.
    const int qx = std::abs(v.x2 - v.x1 + 1) / 4, qy = std::abs(v.y2 - v.y1 + 1) / 4;
    out = {std::max(x - qx, 0), std::max(y - qy, 0), std::min(x + qx, geom.MapW - 1), std::min(y + qy, geom.MapH - 1)};
    return true;
}

MapRect32 ZoomModeSavedRect(const CViewGeometry& geom, bool& wholeMap)
{
    const MapRect32& v = geom.VisRect;
    const int w = std::abs(v.x2 - v.x1 + 1), h = std::abs(v.y2 - v.y1 + 1);
    const int cx = v.x1 + w / 2, cy = std::min(v.y1, v.y2) + h / 2;
    // Twice the visible size around the same centre: columns 100 to 199 give w = 100, cx = 150 and
    // so 50 to 250.
    MapRect32 r{cx - w, cy - h, cx + w, cy + h};
    int clamped = 0;
    if (r.x1 < 0)
        r.x1 = 0, ++clamped;
    if (r.y1 < 0)
        r.y1 = 0, ++clamped;
    if (r.x2 >= geom.MapW)
        r.x2 = geom.MapW - 1, ++clamped;
    if (r.y2 >= geom.MapH)
        r.y2 = geom.MapH - 1, ++clamped;
    // With three or four sides cut off, the doubled view has outgrown the map, and the whole map
    // is taken instead.
    wholeMap = clamped > 2;
    return wholeMap ? MapRect32{0, 0, geom.MapW - 1, geom.MapH - 1} : r;
}

bool PanRect(const CViewGeometry& geom, int dxScr, int dyScr, MapRect32& out)
{
    // The cast drops fractions, so a drag of 3 screen pixels at zoom 4 does not move the map yet.
    const int dx = static_cast<int>(static_cast<float>(dxScr) / geom.Zoom);
    const int dy = static_cast<int>(static_cast<float>(dyScr) / geom.Zoom);
    const MapRect32& v = geom.VisRect;
    const int xmin = std::min(v.x1, v.x2), xmax = std::max(v.x1, v.x2);
    const int ymin = std::min(v.y1, v.y2), ymax = std::max(v.y1, v.y2);
    // The picture follows the hand, so the visible columns move against the drag. The rows need no
    // change of sign, as map y already runs against screen y.
    int g = -dx;
    // The shift is limited, not the rectangle's edges, so the view keeps its size and zoom: with
    // xmin = 5 a shift of -12 becomes -5.
    if (g < 0 && xmin + g < 0)
        g = -xmin;
    else if (g > 0 && xmax + g >= geom.MapW)
        g = std::max(geom.MapW - 1 - xmax, 0);
    int h = dy;
    if (h < 0 && ymin + h < 0)
        h = -ymin;
    else if (h > 0 && ymax + h >= geom.MapH)
        h = std::max(geom.MapH - 1 - ymax, 0);
    if ((g == 0 && h == 0) || geom.BaseZoomFlag)
        return false;
    out = {xmin + g, ymin + h, xmax + g, ymax + h};
    return true;
}

bool SelectionFromDrag(const CViewGeometry& geom, int sx0, int sy0, int sx1, int sy1, rect32& out)
{
    if (sx0 > sx1)
        std::swap(sx0, sx1);
    if (sy0 > sy1)
        std::swap(sy0, sy1);
    int s = 0;
    int left = 0, right = 0, lower = 0, upper = 0;
    if (!geom.GetMapX(left, sx0))
    {
        // An end off the map is accepted only beyond its own edge. A left end that lies right of
        // column 0 and still has no map position means the drag missed the map, and there is no
        // selection. The other three sides follow the same rule.
        if (!geom.GetScrX(s, 0) || sx0 >= s)
            return false;
        left = 0;
    }
    if (!geom.GetMapX(right, sx1))
    {
        if (!geom.GetScrX(s, geom.MapW - 1) || sx1 <= s)
            return false;
        right = geom.MapW - 1;
    }
    if (!geom.GetMapY(lower, sy1))
    {
        // Map row 0 is at the bottom of the screen, so being outside it means a larger screen y.
        if (!geom.GetScrY(s, 0) || sy1 <= s)
            return false;
        lower = 0;
    }
    if (!geom.GetMapY(upper, sy0))
    {
        if (!geom.GetScrY(s, geom.MapH - 1) || sy0 >= s)
            return false;
        upper = geom.MapH - 1;
    }
    out = OrderedSelection(left, lower, right, upper);
    return true;
}

rect32 OrderedSelection(int x0, int y0, int x1, int y1)
{
    rect32 r{};
    r.x1 = std::min(x0, x1);
    r.x2 = std::max(x0, x1);
    r.y1 = std::min(y0, y1);
    r.y2 = std::max(y0, y1);
    return r;
}

std::string CoordsExtentText(int a, int b)
{
    // Both ends belong to the extent: 10 to 19 is "10 px". An end before the start gives an empty
    // text.
    const int n = b - a + 1;
    return n > 0 ? FormatStr("%d px", n) : std::string();
}

int CoordsEndValue(const std::string& text, int start)
{
    // A leading plus makes the number an offset: "+50" with start 100 gives 150. Text that is no
    // number counts as 0, so a lone "+" returns the start.
    if (!text.empty() && text[0] == '+')
        return start + std::atoi(text.c_str() + 1);
    return std::atoi(text.c_str());
}

bool CheckMapCoords(int& x1, int& y1, int& x2, int& y2, int width, int height, std::string& message)
{
    struct Check
    {
        bool Fails;
        const char* Message;
        void (*Fix)(int&, int&, int&, int&, int, int);
    };
    // With an unknown size the upper limits are skipped; a width of 0 would otherwise correct a
    // coordinate to -1.
    const bool sized = width != 0 && height != 0;
    // The conditions are evaluated here, on the values as they came in, before any correction.
    const Check checks[] = {
        {x1 < 0, "Input error: x1 is smaller than 0.", [](int& a, int&, int&, int&, int, int) { a = 0; }},
        {x2 < 0, "Input error: x2 is smaller than 0.", [](int&, int&, int& c, int&, int, int) { c = 0; }},
        {y1 < 0, "Input error: y1 is smaller than 0.", [](int&, int& b, int&, int&, int, int) { b = 0; }},
        {y2 < 0, "Input error: y2 is smaller than 0.", [](int&, int&, int&, int& d, int, int) { d = 0; }},
        {x1 > x2, "Input error: x1 exceeds x2.", [](int& a, int&, int& c, int&, int, int) { std::swap(a, c); }},
        {y1 > y2, "Input error: y1 exceeds y2.", [](int&, int& b, int&, int& d, int, int) { std::swap(b, d); }},
        {sized && x1 >= width, "Input error: x1 exceeds map size.",
         [](int& a, int&, int&, int&, int w, int) { a = w - 1; }},
        {sized && x2 >= width, "Input error: x2 exceeds map size.",
         [](int&, int&, int& c, int&, int w, int) { c = w - 1; }},
        {sized && y1 >= height, "Input error: y1 exceeds map size.",
         [](int&, int& b, int&, int&, int, int h) { b = h - 1; }},
        {sized && y2 >= height, "Input error: y2 exceeds map size.",
         [](int&, int&, int&, int& d, int, int h) { d = h - 1; }},
    };
    // Only the first failing check, in table order, is reported and corrected. The caller has to
    // check again for the rest: x1 = -5 and x2 = -9 need two failing calls before the third
    // returns true.
    for (const Check& c : checks)
        if (c.Fails)
        {
            message = c.Message;
            c.Fix(x1, y1, x2, y2, width, height);
            return false;
        }
    message.clear();
    return true;
}
