#pragma once
// The pixels of a map or a tile, moved a band of whole rows at a time
// through the host's scan-line pointers: one host call per row (per tile row
// for a mosaic), not one per pixel. A band is the rows y0 .. y0 + rows - 1 at
// full width, row-major.
//
//  - A map in memory lends its rows directly.
//  - A mosaic's rows run across its tiles: each tile is locked only while its
//    part of the band is copied (as the host's own pixel access does), and
//    marked changed when written.
//  - The tile a format hook receives is locked by the host for the call.
//
// Reports nothing itself; the host reports what it refused, the caller what
// that means.
#include <algorithm>
#include <cstdint>

#include "host/qel_api.h"
#include "sdk/qelWrappers.h"

class CqMapRows
{
  public:
    // The rows of a map in memory or of a mosaic.
    static CqMapRows OfMap(qelVar hMap);
    // The rows of the locked tile hTile of hMap's mosaic.
    static CqMapRows OfTile(qelVar hMap, qelTile hTile);

    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    int32_t PixelSize() const { return m_PixelSize; }

    // Whether the band lies inside a usable layout.
    bool Fits(int32_t y0, int32_t rows) const;

    // The band's pixels as raw bytes (rows x width x pixel size).
    bool Read(int32_t y0, int32_t rows, unsigned char* out) const;
    bool Write(int32_t y0, int32_t rows, const unsigned char* in) const;

    // Calls copy(pixels, y, x, count) for each piece of a row of the band
    // that is one run of pixels in memory; changes marks the tiles touched
    // as changed. False when the band does not fit or a row is refused.
    template <typename Copy> bool ForEachRun(int32_t y0, int32_t rows, bool changes, Copy&& copy) const;

  private:
    enum class Kind
    {
        Map,
        Mosaic,
        Tile
    };
    CqMapRows() = default;

    Kind m_Kind = Kind::Map;
    qelVar m_hMap = nullptr;
    qelTile m_hTile = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_PixelSize = 0;
    int32_t m_TileSize = 0; // of a mosaic
    int32_t m_TilesX = 0;
};

template <typename Copy> bool CqMapRows::ForEachRun(int32_t y0, int32_t rows, bool changes, Copy&& copy) const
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
    for (int32_t ty = y0 / t; rows > 0 && ty <= (y1 - 1) / t; ++ty)
        for (int32_t tx = 0; tx < m_TilesX && tx * t < m_Width; ++tx)
        {
            qelTile tile = qmap_GetMosaicTile(m_hMap, tx, ty);
            if (!tile || !qmap_tile_SetLock(tile, true))
                return false;
            bool ok = true;
            const int32_t count = std::min(t, m_Width - tx * t);
            for (int32_t y = std::max(y0, ty * t); ok && y < std::min(y1, (ty + 1) * t); ++y)
            {
                void* row = qmap_tile_GetScanlinePtr(tile, y - ty * t);
                ok = row != nullptr;
                if (ok)
                    copy(static_cast<unsigned char*>(row), y, tx * t, count);
            }
            if (ok && changes)
                ok = qmap_tile_MarkChanged(tile);
            (void)qmap_tile_SetLock(tile, false); // an unlock has nothing to refuse
            if (!ok)
                return false;
        }
    return true;
}
