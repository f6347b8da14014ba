/*
 * Copies bands of pixel rows between a packed buffer and the host's own memory. The two factories
 * take sizes and tile layout from the host once, so an object describes the map as it was then and
 * must not be used after the map is set up anew. Read and Write share ForEachRun, which checks the
 * band, finds the row pointers and, for a mosaic, locks and unlocks the tiles; they differ in the
 * direction of the copy and in whether tiles are marked changed.
 */
#include "MapRows.h"

#include <algorithm>
#include <cstring>

#include "sdk/qelWrappers.h"

MapRows MapRows::OfMap(qelVar hMap)
{
    MapRows rows;
    rows.m_hMap = hMap;
    rows.m_Width = qmap_GetWidth(hMap);
    rows.m_Height = qmap_GetHeight(hMap);
    rows.m_PixelSize = qmap_GetPixelSize(hMap);
    if (qmap_GetMosaicFlag(hMap))
    {
        rows.m_Kind = Kind::Mosaic;
        rows.m_TileSize = qmap_GetTileSize(hMap);
        rows.m_TilesX = qmap_GetMosaicTilesX(hMap);
    }
    return rows;
}

MapRows MapRows::OfTile(qelVar hMap, qelTile hTile)
{
    MapRows rows;
    rows.m_Kind = Kind::Tile;
    rows.m_hMap = hMap;
    rows.m_hTile = hTile;
    rows.m_Width = qmap_GetTileSize(hMap);
    rows.m_Height = rows.m_Width;
    rows.m_PixelSize = qmap_GetPixelSize(hMap);
    return rows;
}

template <typename Copy> bool MapRows::ForEachRun(int32_t y0, int32_t rows, bool changes, Copy&& copy) const
{
    const bool layout = m_Width > 0 && m_PixelSize > 0 && (m_Kind != Kind::Mosaic || (m_TileSize > 0 && m_TilesX > 0));
    // The subtraction cannot overflow, as y0 is known not to be negative by then: with height 100
    // and y0 90, 20 rows exceed the 10 left and are refused.
    if (!layout || y0 < 0 || rows < 0 || rows > m_Height - y0)
        return false;
    const int32_t y1 = y0 + rows;
    if (m_Kind != Kind::Mosaic)
    {
        for (int32_t y = y0; y < y1; ++y)
        {
            void* row =
                m_Kind == Kind::Map ? qmap_GetScanlinePtr(m_hMap, y) : qmap_tile_GetScanlinePtr(m_hTile, y);
            if (!row)
                return false;
            copy(static_cast<unsigned char*>(row), y, 0, m_Width);
        }
        // Writing through the pointers bypasses the host's pixel functions,
        // which would have marked the tile for writing back.
        return !changes || m_Kind != Kind::Tile || qmap_tile_MarkChanged(m_hTile);
    }
    // Tile rows from the top, tiles from the left; a tile stays locked only
    // for its own part of the band, so the cache may take out the others.
    const int32_t t = m_TileSize;
    // With tiles of 256, rows 200 to 299 touch tile rows 0 and 299 / 256 = 1. The rows > 0 test
    // matters for an empty band at y0 0, where -1 / 256 is 0 and tile row 0 would be visited.
    for (int32_t ty = y0 / t; rows > 0 && ty <= (y1 - 1) / t; ++ty)
        for (int32_t tx = 0; tx < m_TilesX && tx * t < m_Width; ++tx)
        {
            qelTile tile = qmap_GetMosaicTile(m_hMap, tx, ty);
            if (!tile || !qmap_tile_SetLock(tile, true))
                return false;
            bool ok = true;
            // In a map 600 wide with tiles of 256, the third tile lends only 600 - 512 = 88
            // pixels.
            const int32_t count = std::min(t, m_Width - tx * t);
            for (int32_t y = std::max(y0, ty * t); ok && y < std::min(y1, (ty + 1) * t); ++y)
            {
                void* row = qmap_tile_GetScanlinePtr(tile, y - ty * t);
                // A missing row is only noted here, since returning at once would leave the tile
                // locked.
                ok = row != nullptr;
                if (ok)
                    copy(static_cast<unsigned char*>(row), y, tx * t, count);
            }
            if (ok && changes)
                ok = qmap_tile_MarkChanged(tile);
            (void)qmap_tile_SetLock(tile, false);
            if (!ok)
                return false;
        }
    return true;
}

bool MapRows::Read(int32_t y0, int32_t rows, unsigned char* out) const
{
    const size_t rowBytes = static_cast<size_t>(m_Width) * static_cast<size_t>(m_PixelSize);
    const size_t pixel = static_cast<size_t>(m_PixelSize);
    return ForEachRun(y0, rows, false,
                      [&](const unsigned char* pixels, int32_t y, int32_t x, int32_t count)
                      {
                          std::memcpy(out + static_cast<size_t>(y - y0) * rowBytes + static_cast<size_t>(x) * pixel,
                                      pixels, static_cast<size_t>(count) * pixel);
                      });
}

// False may come after part of the band was written, so the caller must not count on the old
// pixels.
bool MapRows::Write(int32_t y0, int32_t rows, const unsigned char* in) const
{
    const size_t rowBytes = static_cast<size_t>(m_Width) * static_cast<size_t>(m_PixelSize);
    const size_t pixel = static_cast<size_t>(m_PixelSize);
    return ForEachRun(y0, rows, true,
                      [&](unsigned char* pixels, int32_t y, int32_t x, int32_t count)
                      {
                          std::memcpy(pixels,
                                      in + static_cast<size_t>(y - y0) * rowBytes + static_cast<size_t>(x) * pixel,
                                      static_cast<size_t>(count) * pixel);
                      });
}
