#pragma once
// Pixels of one map reached through its own storage, a row span at a time:
// the rows of a map in RAM, or the buffers of a mosaic's tiles, each tile
// locked once when first reached and held (a few at a time, the oldest let go
// first) until the walk is done with it, instead of a lock and a lookup per
// pixel. The block the last span came from is remembered, so that a walk
// staying inside it takes no lookup at all.
//
// Reads are direct on any map whose pixel size is Px. Writes are direct
// unless the map keeps mip levels (its pixel setter writes them) or another
// thread draws it (it takes its writes as atomic bytes); where a span is
// refused the caller goes through the map's own pixel access.
//
// One walker per thread; several may walk the same map at once as long as
// they write different pixels.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CSubMap.h"
#include "maps/MapDefs.h"

template <typename Px>
class MapSpans
{
public:
    // reportAs names the failure to hold a tile in the event log; without it
    // the span is simply refused. Without resetRange the caller drops the
    // map's stored range itself (walkers on several threads at once).
    explicit MapSpans(CMapWrap& map, int maxHeld = 8, const char* reportAs = nullptr, bool resetRange = true)
        : m_Map(map), m_W(map.GetWidth()), m_H(map.GetHeight()), m_MaxHeld(std::max(maxHeld, 1)),
          m_ReportAs(reportAs), m_ResetRange(resetRange)
    {
        if (!map.IsInitialised() || map.GetPixelSize() != static_cast<int>(sizeof(Px)))
            return;
        m_DirectWrite = !map.GetMipMapsEnabled() && !map.HasSharedPixels();
        if (map.IsMosaic())
        {
            m_Edge = map.GetMosaicTileSize();
            if (m_Edge <= 0)
                return;
            if ((m_Edge & (m_Edge - 1)) == 0)
                m_Shift = std::countr_zero(static_cast<unsigned>(m_Edge));
            m_TilesX = map.GetMosaicTilesX();
            m_SlotOf.assign(static_cast<size_t>(m_TilesX) * static_cast<size_t>(map.GetMosaicTilesY()), -1);
            m_Held.reserve(static_cast<size_t>(m_MaxHeld));
            m_Mode = Mode::Mosaic;
            return;
        }
        if (map.GetAllocMode() == MAPALLOC_RAM && (m_Ram = map.GetSubMap()))
            m_Mode = Mode::Ram;
    }
    // Lets the tiles go (those written marked modified once more, in case a
    // save came between); a map written through spans has its stored range
    // dropped, as the pixel setter would have done.
    ~MapSpans()
    {
        for (Held& h : m_Held)
            Release(h);
        if (m_Written && m_ResetRange)
            m_Map.ResetMinMaxAlt();
    }
    MapSpans(const MapSpans&) = delete;
    MapSpans& operator=(const MapSpans&) = delete;

    // Whether spans are given for reading, and for writing.
    bool Readable() const { return m_Mode != Mode::None; }
    bool Writable() const { return m_Mode != Mode::None && m_DirectWrite; }
    int Width() const { return m_W; }
    int Height() const { return m_H; }

    // Pixel (x, y) as stored, with count the pixels of row y that lie one
    // after another from there in the same storage block (itself included).
    // write marks the block modified first. Null outside the map, where the
    // span is refused, or after a failure.
    Px* Span(int x, int y, bool write, int& count)
    {
        const unsigned dx = static_cast<unsigned>(x - m_Win.X0);
        const unsigned dy = static_cast<unsigned>(y - m_Win.Y0);
        if (dx < m_Win.W && dy < m_Win.H && (m_Win.Marked || !write))
        {
            count = static_cast<int>(m_Win.W - dx);
            return m_Win.Base + static_cast<size_t>(dy) * m_Win.Stride + dx;
        }
        return Find(x, y, write, count);
    }
    Px* At(int x, int y, bool write)
    {
        int count = 0;
        return Span(x, y, write, count);
    }
    // For a walk that writes only where values changed: marks the block of
    // (x, y), reached by a span just before, modified.
    void MarkWritten(int x, int y)
    {
        if (!Writable() || static_cast<unsigned>(x) >= static_cast<unsigned>(m_W) ||
            static_cast<unsigned>(y) >= static_cast<unsigned>(m_H))
            return;
        if (m_Mode == Mode::Ram)
        {
            m_Written = true;
            m_Win.Marked = true;
            return;
        }
        const int tx = TileOf(x);
        const int ty = TileOf(y);
        const int slot = m_SlotOf[static_cast<size_t>(tx + ty * m_TilesX)];
        if (slot >= 0)
            Mark(m_Held[static_cast<size_t>(slot)], tx, ty);
    }

private:
    enum class Mode
    {
        None,
        Ram,
        Mosaic
    };
    struct Held
    {
        int K = -1;
        CSubMap* Tile = nullptr;
        bool Marked = false;
    };
    // The block of the last span: the whole map in RAM, one tile, or one row
    // where the storage is not one block.
    struct Window
    {
        int X0 = 0;
        int Y0 = 0;
        unsigned W = 0;
        unsigned H = 0;
        Px* Base = nullptr;
        size_t Stride = 0; // pixels
        bool Marked = false;
    };

    int TileOf(int v) const { return m_Shift >= 0 ? v >> m_Shift : v / m_Edge; }

    [[gnu::noinline]] Px* Find(int x, int y, bool write, int& count)
    {
        if (m_Mode == Mode::None || (write && !m_DirectWrite) || static_cast<unsigned>(x) >= static_cast<unsigned>(m_W) ||
            static_cast<unsigned>(y) >= static_cast<unsigned>(m_H))
            return nullptr;
        if (m_Mode == Mode::Ram)
        {
            if (write)
                m_Written = true;
            if (!Show(m_Ram, 0, 0, m_W, m_H, y, m_Written))
                return nullptr;
            return InWindow(x, y, count);
        }
        const int tx = TileOf(x);
        const int ty = TileOf(y);
        const int slot = Hold(tx + ty * m_TilesX);
        if (slot < 0)
        {
            if (m_ReportAs)
                ReportError(FormatStr("%s error\r\n - cannot hold tile %d,%d of map '%s'", m_ReportAs, tx, ty,
                                      m_Map.GetName().c_str()));
            return nullptr;
        }
        Held& h = m_Held[static_cast<size_t>(slot)];
        if (write && !Mark(h, tx, ty))
            return nullptr;
        const int x0 = tx * m_Edge;
        const int y0 = ty * m_Edge;
        // A mosaic's last tiles may reach past the map's edge.
        if (!Show(h.Tile, x0, y0, std::min(m_Edge, m_W - x0), std::min(m_Edge, m_H - y0), y, h.Marked))
            return nullptr;
        return InWindow(x, y, count);
    }
    Px* InWindow(int x, int y, int& count) const
    {
        const unsigned dx = static_cast<unsigned>(x - m_Win.X0);
        count = static_cast<int>(m_Win.W - dx);
        return m_Win.Base + static_cast<size_t>(y - m_Win.Y0) * m_Win.Stride + dx;
    }
    // Makes the window the block of pixels x0.., y0.. of sub (w x h of them
    // in the map), or its row y where its rows are apart.
    bool Show(CSubMap* sub, int x0, int y0, int w, int h, int y, bool marked)
    {
        m_Win = Window{};
        if (!sub || sub->GetWidth() < w || sub->GetHeight() < h)
            return false;
        const size_t stride = static_cast<size_t>(sub->GetWidth());
        if (sub->IsContiguous() && sub->GetDataPtr())
        {
            m_Win = Window{x0, y0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                           static_cast<Px*>(sub->GetDataPtr()), stride, marked};
            return true;
        }
        uint8_t* line = sub->LinePtrFast(y - y0);
        if (!line)
            return false;
        m_Win = Window{x0, y, static_cast<unsigned>(w), 1u, reinterpret_cast<Px*>(line), stride, marked};
        return true;
    }
    // Marked while held, so that the tile is never dropped unwritten.
    bool Mark(Held& h, int tx, int ty)
    {
        if (!h.Marked)
        {
            if (!m_Map.MarkMosaicTileModified(tx, ty))
                return false;
            h.Marked = true;
            m_Written = true;
        }
        if (m_Win.Base && h.Tile && m_Win.X0 == tx * m_Edge && m_Win.Y0 / m_Edge == ty)
            m_Win.Marked = true;
        return true;
    }
    // The slot holding tile k, locked; -1 when it cannot be held.
    int Hold(int k)
    {
        int slot = m_SlotOf[static_cast<size_t>(k)];
        if (slot >= 0)
            return slot;
        if (static_cast<int>(m_Held.size()) < m_MaxHeld)
        {
            slot = static_cast<int>(m_Held.size());
            m_Held.emplace_back();
        }
        else
        {
            slot = m_Next;
            m_Next = (m_Next + 1) % m_MaxHeld;
            Release(m_Held[static_cast<size_t>(slot)]);
        }
        const int tx = k % m_TilesX;
        const int ty = k / m_TilesX;
        Held& h = m_Held[static_cast<size_t>(slot)];
        if (!m_Map.SetMosaicTileLock(tx, ty, true))
            return -1;
        h.Tile = m_Map.GetMosaicSubMap(tx, ty);
        if (!h.Tile)
        {
            m_Map.SetMosaicTileLock(tx, ty, false);
            return -1;
        }
        h.K = k;
        m_SlotOf[static_cast<size_t>(k)] = slot;
        return slot;
    }
    void Release(Held& h)
    {
        if (h.K < 0)
            return;
        const int tx = h.K % m_TilesX;
        const int ty = h.K / m_TilesX;
        if (h.Tile && m_Win.X0 == tx * m_Edge && m_Win.Y0 / m_Edge == ty)
            m_Win = Window{};
        if (h.Marked)
            m_Map.MarkMosaicTileModified(tx, ty);
        m_Map.SetMosaicTileLock(tx, ty, false);
        m_SlotOf[static_cast<size_t>(h.K)] = -1;
        h = Held{};
    }

    CMapWrap& m_Map;
    Mode m_Mode = Mode::None;
    int m_W = 0;
    int m_H = 0;
    int m_MaxHeld = 8;
    const char* m_ReportAs = nullptr;
    bool m_ResetRange = true;
    bool m_DirectWrite = false;
    CSubMap* m_Ram = nullptr;
    int m_Edge = 0;  // tile edge
    int m_Shift = -1; // its log2 when a power of two
    int m_TilesX = 0;
    int m_Next = 0; // the slot let go next when all are taken
    std::vector<int> m_SlotOf; // per tile: its slot, or -1
    std::vector<Held> m_Held;
    Window m_Win;
    bool m_Written = false;
};
