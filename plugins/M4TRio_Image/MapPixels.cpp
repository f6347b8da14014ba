/*
 * Moves pixels both ways through one walker, ForEachRun, whose changes flag says whether the
 * callback fills the map's bytes or takes them. Reading first sizes the raster from the map;
 * writing first refuses a raster that does not match it. Both then copy run by run, and a refusal
 * midway returns false with the earlier runs already copied.
 */
#include "MapPixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sdk/CqMapRows.h"
#include "sdk/qelWrappers.h"

namespace
{
// Calls copy(row bytes, raster row y, first pixel x, pixel count) for each
// run of pixels that is contiguous in the map, row by row.
template <typename Copy> bool ForEachRun(qelVar hMap, bool changes, Copy&& copy)
{
    constexpr int32_t kInRam = 1;
    // A mosaic takes this path whatever its allocation mode says.
    if (qmap_GetMosaicFlag(hMap) || qmap_GetAllocMode(hMap) == kInRam)
    {
        const CqMapRows rows = CqMapRows::OfMap(hMap);
        return rows.ForEachRun(0, rows.Height(), changes, copy);
    }
    // Storage that lends no rows goes pixel by pixel through a row of ours.
    const int32_t width = qmap_GetWidth(hMap);
    const int32_t height = qmap_GetHeight(hMap);
    const size_t pixel = static_cast<size_t>(qmap_GetPixelSize(hMap));
    std::vector<uint8_t> line(static_cast<size_t>(width) * pixel);
    for (int32_t y = 0; y < height; ++y)
    {
        // Writing needs the line filled before its pixels are set; reading hands it over only once
        // the whole row has been fetched.
        if (changes)
            copy(line.data(), y, 0, width);
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* at = line.data() + static_cast<size_t>(x) * pixel;
            if (!(changes ? qmap_SetPixel(hMap, x, y, at) : qmap_GetPixel(hMap, x, y, at)))
                return false;
        }
        if (!changes)
            copy(line.data(), y, 0, width);
    }
    return true;
}

bool Fits(qelVar hMap, const Raster& raster)
{
    // The byte count is compared too, since the copy does no bounds check of its own.
    return raster.Width == qmap_GetWidth(hMap) && raster.Height == qmap_GetHeight(hMap) &&
           raster.Channels == qmap_GetPixelSize(hMap) &&
           raster.Pixels.size() == raster.RowBytes() * static_cast<size_t>(raster.Height);
}

// Map row 0 is the bottom of the picture, image row 0 its top.
size_t RowOffset(const Raster& raster, int32_t mapRow)
{
    // With a height of 4, map row 0 starts at 3 * RowBytes() and map row 3 at 0.
    return static_cast<size_t>(raster.Height - 1 - mapRow) * raster.RowBytes();
}
} // namespace

bool MAPPIXELS_Read(qelVar hMap, Raster& raster)
{
    std::string reason;
    if (!RASTER_Allocate(raster, qmap_GetWidth(hMap), qmap_GetHeight(hMap), qmap_GetPixelSize(hMap), reason))
        return false;
    const size_t pixel = static_cast<size_t>(raster.Channels);
    return ForEachRun(hMap, false,
                      [&](const uint8_t* row, int32_t y, int32_t x, int32_t count)
                      {
                          // A run may start inside a row: x = 256 with 3 channels lands 768 bytes
                          // past the row's start.
                          std::memcpy(raster.Pixels.data() + RowOffset(raster, y) + static_cast<size_t>(x) * pixel,
                                      row, static_cast<size_t>(count) * pixel);
                      });
}

bool MAPPIXELS_Write(qelVar hMap, const Raster& raster)
{
    if (!Fits(hMap, raster))
        return false;
    const size_t pixel = static_cast<size_t>(raster.Channels);
    return ForEachRun(hMap, true,
                      [&](uint8_t* row, int32_t y, int32_t x, int32_t count)
                      {
                          std::memcpy(row,
                                      raster.Pixels.data() + RowOffset(raster, y) + static_cast<size_t>(x) * pixel,
                                      static_cast<size_t>(count) * pixel);
                      });
}
