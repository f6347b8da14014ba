/*
 * Describes the pixel layout of a map, mosaic or tile and copies bands of rows between it and a
 * packed buffer. OfMap and OfTile take the layout from the host once; Read and Write leave the
 * walk over rows and tiles to ForEachRun and only work out where each run lies in the buffer. When
 * a row is refused midway the result is false, but the runs before it have been copied.
 */
#include "sdk/CqMapRows.h"

#include <cstddef>
#include <cstring>

CqMapRows CqMapRows::OfMap(qelVar hMap)
{
    CqMapRows rows;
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

CqMapRows CqMapRows::OfTile(qelVar hMap, qelTile hTile)
{
    CqMapRows rows;
    rows.m_Kind = Kind::Tile;
    rows.m_hMap = hMap;
    rows.m_hTile = hTile;
    rows.m_Width = qmap_GetTileSize(hMap);
    // Tiles are square, so one size serves for both directions.
    rows.m_Height = rows.m_Width;
    rows.m_PixelSize = qmap_GetPixelSize(hMap);
    return rows;
}

bool CqMapRows::Fits(int32_t y0, int32_t rows) const
{
    const bool layout = m_Width > 0 && m_PixelSize > 0 && (m_Kind != Kind::Mosaic || (m_TileSize > 0 && m_TilesX > 0));
    // Compared by subtraction because y0 + rows could overflow. With height 100 and y0 90, up to
    // 10 rows fit; an empty band at y0 100 still passes.
    return layout && y0 >= 0 && rows >= 0 && rows <= m_Height - y0;
}

bool CqMapRows::Read(int32_t y0, int32_t rows, unsigned char* out) const
{
    const size_t rowBytes = static_cast<size_t>(m_Width) * static_cast<size_t>(m_PixelSize);
    const size_t pixel = static_cast<size_t>(m_PixelSize);
    return ForEachRun(y0, rows, false,
                      [&](const unsigned char* pixels, int32_t y, int32_t x, int32_t count)
                      {
                          // The buffer starts at row y0. With width 10, pixel size 2 and y0 4, a
                          // run at y 5, x 4 lands at byte 1 * 20 + 4 * 2 = 28.
                          std::memcpy(out + static_cast<size_t>(y - y0) * rowBytes + static_cast<size_t>(x) * pixel,
                                      pixels, static_cast<size_t>(count) * pixel);
                      });
}

bool CqMapRows::Write(int32_t y0, int32_t rows, const unsigned char* in) const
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
