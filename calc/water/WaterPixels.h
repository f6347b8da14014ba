#pragma once
// The pixels of the water map "WM" and of its test map "AuxWM", the one
// per-pixel flood decision, and the pixel access the flood loops use.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "calc/MapSpans.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

// Water types; a base type's shore is the base plus 1.
enum : uint8_t
{
    WATER_NONE = 0,
    WATER_SEA = 10,
    WATER_SEASHORE = 11,
    WATER_SEA2 = 20,
    WATER_SEA2SHORE = 21,
    WATER_LAKE = 30,
    WATER_LAKESHORE = 31,
    WATER_TABLE = 90,
};

// Flood states of a test pixel.
enum : uint8_t
{
    FLOOD_UNTOUCHED = 0,
    FLOOD_SPREAD = 1, // under water, still to spread from
    FLOOD_DONE = 2,   // spread from, or shore
};

struct WMPixel
{
    uint16_t WaterBodyID = 0;
    uint8_t Type = WATER_NONE;
    uint8_t Spare = 0; // kept as read
    float Level = 0.0f;
};
static_assert(sizeof(WMPixel) == 8);

struct AuxWMPixel
{
    uint8_t Type = WATER_NONE;
    uint8_t State = FLOOD_UNTOUCHED;
    uint8_t Spare[2] = {};
    float Level = 0.0f;
};
static_assert(sizeof(AuxWMPixel) == 8);

// Whether water of type d at level L may take a pixel whose water is cur at
// curLevel: 1 yes, 0 no, -1 conflict (lake against sea, when seaConflicts).
inline int WaterAdmits(uint8_t cur, float curLevel, uint8_t d, float L, bool seaConflicts)
{
    if (d != WATER_SEA && d != WATER_SEA2 && d != WATER_LAKE)
        return 0;
    switch (cur)
    {
    case WATER_SEA:
    case WATER_SEASHORE:
    case WATER_SEA2:
    case WATER_SEA2SHORE:
        if (d == WATER_LAKE)
            return seaConflicts ? -1 : 0;
        return L > curLevel ? 1 : 0;
    case WATER_LAKE:
    case WATER_LAKESHORE:
        return L > curLevel ? 1 : 0;
    default:
        return 1;
    }
}

// The flood decision on pixels already read (ground h): changes wm and aux
// in place and says which of them must be written. 1 claimed, 0 not, -1 a
// lake met sea.
inline int DecidePixelFlood(float h, WMPixel& wm, AuxWMPixel& aux, uint8_t d, float L, bool testOnly, uint16_t id,
                            bool stopAtDry, bool& writeWM, bool& writeAux)
{
    writeWM = false;
    writeAux = false;
    if (d == WATER_NONE)
        return 0;
    const int byWM = WaterAdmits(wm.Type, wm.Level, d, L, true);
    const int byAux = WaterAdmits(aux.Type, aux.Level, d, L, testOnly);
    if (byWM < 0 || byAux < 0)
        return -1;
    const bool above = h > L;
    if (above && stopAtDry)
        return 0;
    const uint8_t type = above ? static_cast<uint8_t>(d + 1) : d;
    const uint8_t state = above ? FLOOD_DONE : FLOOD_SPREAD;
    if (testOnly)
    {
        if (!(byWM && byAux))
            return 0;
        aux.Type = type;
        aux.State = state;
        aux.Level = L;
        writeAux = true;
        return 1;
    }
    if (!byWM)
        return 0;
    wm.WaterBodyID = id;
    wm.Type = type;
    wm.Level = L;
    aux.State = state;
    writeWM = true;
    writeAux = true;
    return 1;
}

// Pixels of one map by in-map coordinates, through its row spans (see
// MapSpans), else through the map's own pixel access: outside the map, on a
// map of another pixel size, and for writes to a mip-mapped map, whose setter
// alone keeps the levels.
template <typename Px>
class MapPixels
{
public:
    explicit MapPixels(CMapWrap& map) : m_Map(map), m_Spans(map) {}
    MapPixels(const MapPixels&) = delete;
    MapPixels& operator=(const MapPixels&) = delete;

    bool Get(int x, int y, Px& v)
    {
        const Px* p = m_Spans.At(x, y, false);
        if (!p)
            return m_Map.GetPixelFast(x, y, &v);
        std::memcpy(&v, p, sizeof(Px));
        return true;
    }
    // The bytes of pixels x0..x1-1 of row y, one after another, or null
    // where they do not lie in one block (read them one by one then).
    const uint8_t* Span(int y, int x0, int x1)
    {
        if (x1 <= x0)
            return nullptr;
        int count = 0;
        const Px* p = m_Spans.Span(x0, y, false, count);
        return p && count >= x1 - x0 ? reinterpret_cast<const uint8_t*>(p) : nullptr;
    }
    bool Set(int x, int y, const Px& v)
    {
        Px* p = m_Spans.At(x, y, true);
        if (!p)
            return m_Map.SetPixel(x, y, &v);
        std::memcpy(p, &v, sizeof(Px));
        return true;
    }

private:
    CMapWrap& m_Map;
    MapSpans<Px> m_Spans;
};
