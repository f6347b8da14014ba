/*
 * Hands out pointers to runs of float altitudes inside a map's own storage, with the way of access
 * chosen once at construction. For a mosaic, OtherSpan asks Hold to lock the tile under the pixel,
 * up to a fixed number of tiles at a time, and remembers the last one so that neighbouring
 * requests skip the lookup. The destructor releases the locks still held and resets the altitude
 * range after writing.
 */
#include "calc/heightfield/HFTileSpans.h"

#include <algorithm>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CSubMap.h"
#include "maps/MapDefs.h"

HFTileSpans::HFTileSpans(CMapWrap& map, int maxHeld)
    : m_Map(map), m_W(map.GetWidth()), m_H(map.GetHeight()), m_MaxHeld(std::max(maxHeld, 1))
{
    if (!map.IsInitialised() || map.GetPixelSize() != static_cast<int>(sizeof(float)) || map.GetMipMapsEnabled())
        return;
    if (map.IsMosaic())
    {
        m_Size = map.GetMosaicTileSize();
        if (m_Size <= 0)
            return;
        m_TilesX = map.GetMosaicTilesX();
        // Maps a tile index, tx + ty * m_TilesX, to its slot in m_Held; -1 means the tile is not
        // held.
        m_SlotOf.assign(static_cast<size_t>(m_TilesX) * static_cast<size_t>(map.GetMosaicTilesY()), -1);
        m_Held.reserve(static_cast<size_t>(m_MaxHeld));
        m_Mode = Mode::Mosaic;
        return;
    }
    if (map.GetAllocMode() != MAPALLOC_RAM || !(m_Ram = map.GetSubMap()))
        return;
    if (m_Ram->IsContiguous() && (m_Data = static_cast<float*>(m_Ram->GetDataPtr())))
        m_Mode = Mode::Contiguous;
    else
        m_Mode = Mode::RamRows;
}

HFTileSpans::~HFTileSpans()
{
    for (const Held& h : m_Held)
        if (h.K >= 0)
            m_Map.SetMosaicTileLock(h.K % m_TilesX, h.K / m_TilesX, false);
    if (m_Written)
        m_Map.ResetMinMaxAlt();
}

int HFTileSpans::Hold(int k)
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
        Held& old = m_Held[static_cast<size_t>(slot)];
        m_Map.SetMosaicTileLock(old.K % m_TilesX, old.K / m_TilesX, false);
        m_SlotOf[static_cast<size_t>(old.K)] = -1;
        old = Held{};
    }
    const int tx = k % m_TilesX;
    const int ty = k / m_TilesX;
    Held& h = m_Held[static_cast<size_t>(slot)];
    // The lock comes before the tile is fetched and is undone if there is none. K is set only
    // after both succeed, so the destructor unlocks only tiles that are really held.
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

float* HFTileSpans::OtherSpan(int x, int y, bool write, int& count)
{
    if (m_Mode == Mode::RamRows)
    {
        count = m_W - x;
        if (write)
            m_Written = true;
        return reinterpret_cast<float*>(m_Ram->LinePtrFast(y)) + x;
    }
    if (m_Mode != Mode::Mosaic)
        return nullptr;
    const int tx = x / m_Size;
    const int ty = y / m_Size;
    const int k = tx + ty * m_TilesX;
    if (k != m_LastK)
    {
        m_LastSlot = Hold(k);
        m_LastK = m_LastSlot >= 0 ? k : -1;
        if (m_LastSlot < 0)
        {
            ReportError(FormatStr("HFTileSpans error\r\n - cannot hold tile %d,%d of map '%s'", tx, ty,
                                  m_Map.GetName().c_str()));
            return nullptr;
        }
    }
    Held& h = m_Held[static_cast<size_t>(m_LastSlot)];
    if (write && !h.Marked)
    {
        // Marked while held, so that the tile is never dropped unwritten.
        if (!m_Map.MarkMosaicTileModified(tx, ty))
            return nullptr;
        h.Marked = true;
        m_Written = true;
    }
    const int x0 = tx * m_Size;
    // A span ends at the tile's edge or the map's, whichever comes first. With 512-pixel tiles, a
    // map 1200 wide and x = 1100, x0 is 1024 and count is min(tile width, 176) - 76, at most 100.
    count = std::min(h.Tile->GetWidth(), m_W - x0) - (x - x0);
    return reinterpret_cast<float*>(h.Tile->LinePtrFast(y - ty * m_Size)) + (x - x0);
}
