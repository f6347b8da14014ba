/*
 * Copies one float altitude per pixel between a host map or tile and a packed float array, a band
 * of rows at a time. OfMap and OfTile record the geometry, Fits checks a band against it, and
 * ForEachRun cuts the band into runs of adjacent pixels that Read and Write copy. A mosaic map is
 * walked tile by tile under a lock, so its runs do not come in plain row order. If a run fails
 * midway the call returns false, and the runs before it stay copied.
 */
#include "PixelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sdk/qelWrappers.h"

// Widens the range, so repeated calls gather one range over many runs. The first number seen sets
// both Min and Max through the Any test, whatever they held before.
void AltitudeRange::Add(const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const float v = values[i];
        // A leading NaN would otherwise become Min and Max and stay there, since every comparison
        // with it is false.
        if (std::isnan(v))
            continue;
        if (!Any || v < Min)
            Min = v;
        if (!Any || v > Max)
            Max = v;
        Any = true;
    }
}

PixelRows PixelRows::OfMap(qelVar hMap, int32_t altitudeOffset)
{
    PixelRows rows;
    rows.m_hMap = hMap;
    rows.m_Width = qmap_GetWidth(hMap);
    rows.m_Height = qmap_GetHeight(hMap);
    rows.m_PixelSize = qmap_GetPixelSize(hMap);
    rows.m_Offset = altitudeOffset;
    if (qmap_GetMosaicFlag(hMap))
    {
        rows.m_Kind = Kind::Mosaic;
        rows.m_TileSize = qmap_GetTileSize(hMap);
        rows.m_TilesX = qmap_GetMosaicTilesX(hMap);
    }
    return rows;
}

PixelRows PixelRows::OfTile(qelVar hMap, qelTile hTile)
{
    PixelRows rows;
    rows.m_Kind = Kind::Tile;
    rows.m_hMap = hMap;
    rows.m_hTile = hTile;
    rows.m_Width = qmap_GetTileSize(hMap);
    rows.m_Height = rows.m_Width;
    rows.m_PixelSize = qmap_GetPixelSize(hMap);
    return rows;
}

bool PixelRows::Fits(int32_t y0, int32_t rows) const
{
    // The float must lie inside the pixel: offset 4 in an 8-byte pixel fits, offset 5 would end at
    // byte 9 and does not.
    const bool layout = m_Width > 0 && m_Offset >= 0 &&
                        m_Offset + static_cast<int32_t>(sizeof(float)) <= m_PixelSize &&
                        (m_Kind != Kind::Mosaic || (m_TileSize > 0 && m_TilesX > 0));
    // Subtracting y0 from the height avoids the overflow that y0 + rows could give. With height
    // 100 and y0 90, 10 rows fit and 11 do not.
    return layout && y0 >= 0 && rows >= 0 && rows <= m_Height - y0;
}

template <typename Copy> bool PixelRows::ForEachRun(int32_t y0, int32_t rows, bool changes, Copy&& copy) const
{
    if (!Fits(y0, rows))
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
    // With 256-pixel tiles, y0 200 and 100 rows, ty runs from 0 to 299 / 256 = 1. The rows test
    // keeps an empty band from locking tiles.
    for (int32_t ty = y0 / t; rows > 0 && ty <= (y1 - 1) / t; ++ty)
        for (int32_t tx = 0; tx < m_TilesX && tx * t < m_Width; ++tx)
        {
            qelTile tile = qmap_GetMosaicTile(m_hMap, tx, ty);
            if (!tile || !qmap_tile_SetLock(tile, true))
                return false;
            bool ok = true;
            // The last column may be cut: width 600 with 256-pixel tiles leaves 88 pixels for tx
            // 2.
            const int32_t count = std::min(t, m_Width - tx * t);
            for (int32_t y = std::max(y0, ty * t); ok && y < std::min(y1, (ty + 1) * t); ++y)
            {
                void* row = qmap_tile_GetScanlinePtr(tile, y - ty * t);
                ok = row != nullptr;
                if (ok)
                    copy(static_cast<unsigned char*>(row), y, tx * t, count);
            }
            // The tile is marked while still locked, and the unlock below also runs after a
            // failure, so no tile stays locked.
            if (ok && changes)
                ok = qmap_tile_MarkChanged(tile);
            (void)qmap_tile_SetLock(tile, false);
            if (!ok)
                return false;
        }
    return true;
}

bool PixelRows::Read(int32_t y0, int32_t rows, float* out, AltitudeRange* range) const
{
    const size_t width = static_cast<size_t>(m_Width);
    const size_t pixel = static_cast<size_t>(m_PixelSize);
    const size_t offset = static_cast<size_t>(m_Offset);
    return ForEachRun(y0, rows, false,
                      [&](const unsigned char* pixels, int32_t y, int32_t x, int32_t count)
                      {
                          // The array is packed at the map width, so out needs rows * width floats
                          // even when runs arrive tile by tile.
                          float* values = out + static_cast<size_t>(y - y0) * width + static_cast<size_t>(x);
                          // At this pixel size Fits allows only offset 0, so the run is contiguous
                          // floats.
                          if (pixel == sizeof(float))
                              std::memcpy(values, pixels, sizeof(float) * static_cast<size_t>(count));
                          else
                              for (int32_t i = 0; i < count; ++i)
                                  std::memcpy(values + i, pixels + pixel * static_cast<size_t>(i) + offset,
                                              sizeof(float));
                          if (range)
                              range->Add(values, static_cast<size_t>(count));
                      });
}

bool PixelRows::Write(int32_t y0, int32_t rows, const float* in) const
{
    const size_t width = static_cast<size_t>(m_Width);
    const size_t pixel = static_cast<size_t>(m_PixelSize);
    const size_t offset = static_cast<size_t>(m_Offset);
    return ForEachRun(
        y0, rows, true,
        [&](unsigned char* pixels, int32_t y, int32_t x, int32_t count)
        {
            const float* values = in + static_cast<size_t>(y - y0) * width + static_cast<size_t>(x);
            if (pixel == sizeof(float))
                std::memcpy(pixels, values, sizeof(float) * static_cast<size_t>(count));
            else
                for (int32_t i = 0; i < count; ++i)
                    std::memcpy(pixels + pixel * static_cast<size_t>(i) + offset, values + i, sizeof(float));
        });
}
