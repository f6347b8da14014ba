#pragma once
// The pixels of a map or a tile, moved a band of whole rows at a time as raw
// bytes through the host's row pointers: one host call per row (per tile
// row for a mosaic), not one per pixel. A band is the rows y0 .. y0 + rows
// - 1 at full width, row-major, pixel size bytes a pixel.
//
//  - A map in memory lends its rows directly.
//  - A mosaic's rows run across its tiles: each tile is locked only while its
//    part of the band is copied, and marked changed when written.
//  - The tile a format hook receives is locked by the host for the call.
//
// Reports nothing itself; the host reports what it refused.
#include <cstdint>

#include "host/qel_api.h"

class MapRows
{
  public:
    static MapRows OfMap(qelVar hMap);
    // The locked tile hTile of hMap's mosaic.
    static MapRows OfTile(qelVar hMap, qelTile hTile);

    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    int32_t PixelSize() const { return m_PixelSize; }

    bool Read(int32_t y0, int32_t rows, unsigned char* out) const;
    bool Write(int32_t y0, int32_t rows, const unsigned char* in) const;

  private:
    enum class Kind
    {
        Map,
        Mosaic,
        Tile
    };
    MapRows() = default;
    // Calls copy(pixels, y, x, count) for each piece of a row of the band
    // that is one run of pixels in memory.
    template <typename Copy> bool ForEachRun(int32_t y0, int32_t rows, bool changes, Copy&& copy) const;

    Kind m_Kind = Kind::Map;
    qelVar m_hMap = nullptr;
    qelTile m_hTile = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_PixelSize = 0;
    int32_t m_TileSize = 0; // of a mosaic
    int32_t m_TilesX = 0;
};
