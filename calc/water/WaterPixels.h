#pragma once
// The pixels of the water map "WM" and of its test map "AuxWM", the one
// per-pixel flood decision, and the pixel access the flood loops use.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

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

// Pixels of one map by in-map coordinates, through row pointers: of the
// map's own buffer in RAM, or of the mosaic tiles it touches, which stay
// locked in the cache until it is destroyed (a few at a time). Writes to a
// mip-mapped map go through its setter, which alone keeps the levels.
template <typename Px>
class MapPixels
{
public:
    explicit MapPixels(CMapWrap& map) : m_Map(map)
    {
        if (map.GetPixelSize() != static_cast<int>(sizeof(Px)))
            return;
        // Mip levels follow single-pixel writes only; a grid another thread
        // draws takes its writes as atomic bytes.
        m_SetDirect = !map.GetMipMapsEnabled() && !map.HasSharedPixels();
        if (map.IsMosaic())
        {
            m_Edge = map.GetMosaicTileSize();
            m_Mosaic = m_Edge > 0;
            if (m_Mosaic && (m_Edge & (m_Edge - 1)) == 0)
                m_Shift = std::countr_zero(static_cast<unsigned>(m_Edge));
        }
        else if (map.GetAllocMode() == MAPALLOC_RAM)
        {
            m_pSub = map.GetSubMap();
            SetWindow(m_pSub, 0, 0, true);
        }
    }
    // Direct writes bypass the setter, which drops the stored range; the
    // tiles written are marked modified once more as they are let go, in
    // case a save came between.
    ~MapPixels()
    {
        for (Pin& pin : m_Pins)
            Release(pin);
        if (m_Written)
            m_Map.ResetMinMaxAlt();
    }
    MapPixels(const MapPixels&) = delete;
    MapPixels& operator=(const MapPixels&) = delete;

    bool Get(int x, int y, Px& v)
    {
        const uint8_t* p = InWindow(x, y) ? WindowAddress(x, y) : Address(x, y, false);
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
        const uint8_t* p = InWindow(x0, y) ? WindowAddress(x0, y) : Address(x0, y, false);
        if (!p)
            return nullptr;
        if (InWindow(x1 - 1, y) || (m_pSub && x1 <= m_pSub->GetWidth()))
            return p;
        return nullptr;
    }
    bool Set(int x, int y, const Px& v)
    {
        uint8_t* p = nullptr;
        if (m_SetDirect)
            p = InWindow(x, y) && m_Window.Written ? WindowAddress(x, y) : Address(x, y, true);
        if (!p)
            return m_Map.SetPixel(x, y, &v);
        std::memcpy(p, &v, sizeof(Px));
        m_Written = true;
        return true;
    }

private:
    struct Pin
    {
        int Tile = -1;
        int Tx = 0;
        int Ty = 0;
        CSubMap* Sub = nullptr;
        bool Written = false;
    };
    static constexpr int kPins = 8;

    // The contiguous block the last access found (the whole map in RAM, or
    // one mosaic tile): the accesses that stay inside it take no lookup.
    struct Window
    {
        int X0 = 0;
        int Y0 = 0;
        unsigned W = 0;
        unsigned H = 0;
        uint8_t* Base = nullptr;
        size_t Stride = 0;
        bool Written = false;
    };
    bool InWindow(int x, int y) const
    {
        return static_cast<unsigned>(x - m_Window.X0) < m_Window.W && static_cast<unsigned>(y - m_Window.Y0) < m_Window.H;
    }
    uint8_t* WindowAddress(int x, int y) const
    {
        return m_Window.Base + static_cast<size_t>(y - m_Window.Y0) * m_Window.Stride +
               static_cast<size_t>(x - m_Window.X0) * sizeof(Px);
    }
    void SetWindow(CSubMap* pSub, int x0, int y0, bool written)
    {
        m_Window = Window{};
        if (!pSub || !pSub->IsContiguous() || !pSub->GetDataPtr())
            return;
        // A mosaic's last tiles may reach past the map's edge.
        const int w = std::min(pSub->GetWidth(), m_Map.GetWidth() - x0);
        const int h = std::min(pSub->GetHeight(), m_Map.GetHeight() - y0);
        if (w <= 0 || h <= 0)
            return;
        m_Window = Window{x0,
                          y0,
                          static_cast<unsigned>(w),
                          static_cast<unsigned>(h),
                          static_cast<uint8_t*>(pSub->GetDataPtr()),
                          static_cast<size_t>(pSub->GetWidth()) * sizeof(Px),
                          written};
    }

    // The pixel's bytes, or null where only the map's own access will do.
    uint8_t* Address(int x, int y, bool write)
    {
        if (m_pSub)
        {
            if (static_cast<unsigned>(x) >= static_cast<unsigned>(m_pSub->GetWidth()) ||
                static_cast<unsigned>(y) >= static_cast<unsigned>(m_pSub->GetHeight()))
                return nullptr;
            uint8_t* line = m_pSub->LinePtrFast(y);
            return line ? line + static_cast<size_t>(x) * sizeof(Px) : nullptr;
        }
        if (!m_Mosaic || x < 0 || y < 0 || x >= m_Map.GetWidth() || y >= m_Map.GetHeight())
            return nullptr;
        const int tx = m_Shift >= 0 ? x >> m_Shift : x / m_Edge;
        const int ty = m_Shift >= 0 ? y >> m_Shift : y / m_Edge;
        Pin* pPin = Find(tx, ty);
        if (!pPin)
            return nullptr;
        if (write && !pPin->Written)
        {
            pPin->Written = true;
            m_Map.MarkMosaicTileModified(tx, ty);
        }
        SetWindow(pPin->Sub, tx * m_Edge, ty * m_Edge, pPin->Written);
        uint8_t* line = pPin->Sub->LinePtrFast(y - ty * m_Edge);
        return line ? line + static_cast<size_t>(x - tx * m_Edge) * sizeof(Px) : nullptr;
    }
    Pin* Find(int tx, int ty)
    {
        const int tile = ty * 65536 + tx;
        if (m_Pins[m_Last].Tile == tile)
            return &m_Pins[m_Last];
        for (int i = 0; i < kPins; ++i)
            if (m_Pins[i].Tile == tile)
                return &m_Pins[m_Last = i];
        // The oldest pin makes room; a tile that cannot be locked is left to
        // the map's own access.
        Pin& pin = m_Pins[m_Next];
        Release(pin);
        if (!m_Map.SetMosaicTileLock(tx, ty, true))
            return nullptr;
        pin.Sub = m_Map.GetMosaicSubMap(tx, ty);
        if (!pin.Sub || pin.Sub->GetWidth() != m_Edge || pin.Sub->GetHeight() != m_Edge)
        {
            m_Map.SetMosaicTileLock(tx, ty, false);
            pin.Sub = nullptr;
            return nullptr;
        }
        pin.Tile = tile;
        pin.Tx = tx;
        pin.Ty = ty;
        m_Last = m_Next;
        m_Next = (m_Next + 1) % kPins;
        return &pin;
    }
    void Release(Pin& pin)
    {
        if (pin.Tile < 0)
            return;
        if (pin.Sub && m_Window.Base == pin.Sub->GetDataPtr())
            m_Window = Window{};
        if (pin.Written)
            m_Map.MarkMosaicTileModified(pin.Tx, pin.Ty);
        m_Map.SetMosaicTileLock(pin.Tx, pin.Ty, false);
        pin = Pin{};
    }

    CMapWrap& m_Map;
    CSubMap* m_pSub = nullptr;
    bool m_Mosaic = false;
    int m_Edge = 0;
    int m_Shift = -1;
    Pin m_Pins[kPins];
    int m_Last = 0;
    int m_Next = 0;
    Window m_Window;
    bool m_SetDirect = false;
    bool m_Written = false;
};
