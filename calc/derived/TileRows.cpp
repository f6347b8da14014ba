/*
 * Hands out rows of map pixels as plain byte pointers, straight into the map's memory where a row
 * lies in one piece there, else through a buffer that the reader or writer owns. Both classes try
 * a map in RAM first, then a mosaic whose tiles come from CTileRowTiles. When neither fits, a
 * reader gives null, while a writer still works pixel by pixel. A writer's row needs its Commit
 * before the next Row call, which forgets a row not yet written out.
 */
#include "calc/derived/TileRows.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CSubMap.h"
#include "maps/MapDefs.h"

namespace
{
// A map in RAM whose buffer the rows may use.
CSubMap* RamStorage(CMapWrap* pMap)
{
    if (!pMap || pMap->IsMosaic() || !pMap->IsInitialised() || pMap->GetAllocMode() != MAPALLOC_RAM)
        return nullptr;
    return pMap->GetSubMap();
}

bool UsableMosaic(CMapWrap* pMap)
{
    return pMap && pMap->IsMosaic() && pMap->IsInitialised() && pMap->GetMosaicTileSize() > 0;
}
} // namespace

// --- The locked tiles ---------------------------------------------------------------------

void CTileRowTiles::Bind(CMapWrap* pMap, const TileArea& locked)
{
    m_pMap = pMap;
    m_Size = pMap ? pMap->GetMosaicTileSize() : 0;
    if (m_Size <= 0 || locked.x2 < locked.x1 || locked.y2 < locked.y1)
    {
        m_Locked = {};
        return;
    }
    m_Locked = locked;
    m_TX0 = locked.x1 / m_Size;
    m_TY0 = locked.y1 / m_Size;
    // Counts the tiles the rectangle touches, both ends included: with tiles of 256, x from 200 to
    // 600 touches tiles 0 to 2, so m_TilesX is 3.
    m_TilesX = locked.x2 / m_Size - m_TX0 + 1;
    const int tilesY = locked.y2 / m_Size - m_TY0 + 1;
    m_Tiles.assign(static_cast<size_t>(m_TilesX) * static_cast<size_t>(tilesY), nullptr);
}

CSubMap* CTileRowTiles::Tile(int x, int y)
{
    const int tx = x / m_Size;
    const int ty = y / m_Size;
    // The index is relative to the first locked tile and is not checked, so (x, y) must lie in the
    // locked rectangle. Taking a reference stores the lookup in the table; a null result is asked
    // for again next time.
    CSubMap*& pTile = m_Tiles[static_cast<size_t>(tx - m_TX0) + static_cast<size_t>(ty - m_TY0) * m_TilesX];
    if (!pTile)
        pTile = m_pMap->GetMosaicSubMap(tx, ty);
    return pTile;
}

// --- Reading --------------------------------------------------------------------------------

CTileRowReader::CTileRowReader(CMapWrap* pMap, const TileArea& locked) : m_pMap(pMap)
{
    m_Ram = RamStorage(pMap);
    m_Mosaic = !m_Ram && UsableMosaic(pMap);
    if (m_Mosaic)
        m_Tiles.Bind(pMap, locked);
    m_Bpp = pMap ? pMap->GetPixelSize() : 0;
    if (m_Ram && m_Ram->IsContiguous())
    {
        // Only a contiguous buffer can be addressed by a stride. Once this is set, Row computes
        // the address inline and does not come to OtherRow: at width 1000 and 2 bytes a pixel,
        // pixel (3, 2) starts at byte 4006.
        m_RamRows = static_cast<const uint8_t*>(m_Ram->GetDataPtr());
        m_RamStride = static_cast<int64_t>(m_Ram->GetWidth()) * m_Bpp;
    }
}

const uint8_t* CTileRowReader::OtherRow(int y, int xa, int xb)
{
    if (m_Ram)
        return m_Ram->LinePtrFast(y) + static_cast<int64_t>(xa) * m_Bpp;
    if (!m_Mosaic)
        return nullptr;
    const int e = m_Tiles.Size();
    const int tileX = xa / e * e;
    const int tileY = y / e * e;
    // Both ends locked means the whole span is, as the locked area is a rectangle. With tiles of
    // 256 and xa = 300, xb may go up to 511.
    if (xb < tileX + e && m_Tiles.Locked(xa, y) && m_Tiles.Locked(xb, y))
    {
        CSubMap* pTile = m_Tiles.Tile(xa, y);
        return pTile ? pTile->GetPixelPtr(xa - tileX, y - tileY) : nullptr;
    }
    // Across a tile border, or outside the locked tiles: gathered.
    m_Gathered.resize(static_cast<size_t>(xb - xa + 1) * static_cast<size_t>(m_Bpp));
    uint8_t* pDst = m_Gathered.data();
    for (int x = xa; x <= xb;)
    {
        if (m_Tiles.Locked(x, y))
        {
            CSubMap* pTile = m_Tiles.Tile(x, y);
            if (!pTile)
                return nullptr;
            const int x0 = x / e * e;
            // Each copy ends at the nearest of the requested end, the tile's edge and the locked
            // edge. For pixels 250 to 520, tiles of 256 and a lock up to 511, it copies 250 to
            // 255, then 256 to 511, and reads 512 to 520 singly.
            const int last = std::min({xb, x0 + pTile->GetWidth() - 1, m_Tiles.LockedArea().x2});
            const size_t bytes = static_cast<size_t>(last - x + 1) * static_cast<size_t>(m_Bpp);
            std::memcpy(pDst, pTile->GetPixelPtr(x - x0, y - tileY), bytes);
            pDst += bytes;
            x = last + 1;
            continue;
        }
        if (!m_pMap->GetPixel(x, y, pDst))
        {
            ReportError(FormatStr("CTileRowReader error\r\n - cannot read pixel %d, %d", x, y));
            return nullptr;
        }
        pDst += m_Bpp;
        ++x;
    }
    return m_Gathered.data();
}

// --- Writing --------------------------------------------------------------------------------

CTileRowWriter::CTileRowWriter(CMapWrap* pMap, const TileArea& locked, bool levels) : m_pMap(pMap)
{
    const bool direct = pMap && !(levels && pMap->GetMipMapsEnabled());
    m_Ram = direct ? RamStorage(pMap) : nullptr;
    m_Mosaic = direct && !m_Ram && UsableMosaic(pMap);
    if (m_Mosaic)
    {
        m_Tiles.Bind(pMap, locked);
        const int e = m_Tiles.Size();
        if (locked.x2 >= locked.x1 && locked.y2 >= locked.y1)
            m_Marked.assign(static_cast<size_t>(locked.x2 / e - locked.x1 / e + 1) *
                                static_cast<size_t>(locked.y2 / e - locked.y1 / e + 1),
                            0);
    }
    m_Bpp = pMap ? pMap->GetPixelSize() : 0;
}

uint8_t* CTileRowWriter::Row(int y, int xa, int xb)
{
    // Forgets any earlier own row, so that Commit after a direct row has nothing to do and returns
    // true.
    m_OwnY = -1;
    if (m_Ram)
        return m_Ram->LinePtrFast(y) + static_cast<int64_t>(xa) * m_Bpp;
    if (m_Mosaic)
    {
        const int e = m_Tiles.Size();
        const int tileX = xa / e * e;
        const int tileY = y / e * e;
        if (xb < tileX + e && m_Tiles.Locked(xa, y) && m_Tiles.Locked(xb, y))
        {
            // A tile that cannot be had falls through to the writer's own row, as does a row
            // across a tile border.
            if (CSubMap* pTile = m_Tiles.Tile(xa, y))
            {
                // Marked while locked, so that the compactor never drops it unwritten.
                const TileArea& r = m_Tiles.LockedArea();
                uint8_t& marked = m_Marked[static_cast<size_t>(xa / e - r.x1 / e) +
                                           static_cast<size_t>(y / e - r.y1 / e) *
                                               static_cast<size_t>(r.x2 / e - r.x1 / e + 1)];
                if (!marked)
                {
                    m_pMap->MarkMosaicTileModified(xa / e, y / e);
                    marked = 1;
                }
                return pTile->GetPixelPtr(xa - tileX, y - tileY);
            }
        }
    }
    // The buffer may still hold an earlier row, and Commit writes every pixel of the span, so the
    // caller must fill all of it.
    m_Own.resize(static_cast<size_t>(xb - xa + 1) * static_cast<size_t>(std::max(m_Bpp, 1)));
    m_OwnY = y;
    m_OwnXa = xa;
    m_OwnXb = xb;
    return m_Own.data();
}

bool CTileRowWriter::Commit()
{
    if (m_OwnY < 0 || !m_pMap)
        return m_OwnY < 0;
    const int y = m_OwnY;
    // Cleared before writing, so that a second Commit does not repeat the row. After a failure the
    // pixels already set stay set.
    m_OwnY = -1;
    for (int x = m_OwnXa; x <= m_OwnXb; ++x)
        if (!m_pMap->SetPixel(x, y, m_Own.data() + static_cast<size_t>(x - m_OwnXa) * static_cast<size_t>(m_Bpp)))
        {
            ReportError(FormatStr("CTileRowWriter error\r\n - cannot write pixel %d, %d", x, y));
            return false;
        }
    return true;
}
