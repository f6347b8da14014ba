/*
 * Moves pictures between BMP files and maps, with a three-channel Raster as the stage in between.
 * Loading decodes and converts the picture before it touches the map, then rebuilds the map in RAM
 * and fills it row by row. Saving runs the same path backwards, and both flip the rows through
 * ImageRow.
 */
#include "maps/BmpFile.h"

#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

#include <cstring>

namespace
{
// Map row 0 is the bottom of the picture, image row 0 its top.
size_t ImageRow(const Raster& image, int mapRow)
{
    // With a height of 4, map row 0 is image row 3 and map row 3 is image row 0.
    return static_cast<size_t>(image.Height - 1 - mapRow);
}
} // namespace

bool BMP_LoadMapFile(const std::string& path, CMapWrap& map, int mapType, float horizScale, bool wrap)
{
    if (mapType != MAPTYPE_RGB && mapType != MAPTYPE_TN)
    {
        ReportError("BMP_LoadMapFile error:\r\n - map type " + std::to_string(mapType) + " is not supported");
        return false;
    }
    Raster image;
    std::string reason;
    if (!BMP_ReadImage(path, image, reason) || !RASTER_Convert(image, 3, reason))
        return ReportFailure("BMP_LoadMapFile", reason);
    // InitMap2 refuses a map that is already initialised, so the old one is freed first. This
    // comes after the decoding because the old content is lost from here on.
    if (!map.FreeMap(true) || !map.InitMap2(image.Width, image.Height, mapType, horizScale, wrap, MAPALLOC_RAM, 0))
    {
        ReportError("BMP_LoadMapFile error:\r\n - cannot initialise the map for '" + path + "'");
        return false;
    }
    const bool normals = mapType == MAPTYPE_TN;
    for (int y = 0; y < image.Height; ++y)
    {
        uint8_t* dst = map.GetLinePtr(y);
        if (!dst)
            return false;
        const uint8_t* src = image.Pixels.data() + ImageRow(image, y) * image.RowBytes();
        // For normals, byte 128 becomes 0, 255 becomes 127 and 0 becomes -128, kept as the bit
        // pattern 0x80.
        for (size_t i = 0; i < static_cast<size_t>(image.Width) * 3; ++i)
            dst[i] = normals ? static_cast<uint8_t>(static_cast<int>(src[i]) - 128) : src[i];
    }
    map.SetHorizScale(horizScale);
    map.SetWrapFlag(wrap);
    // The path is set after InitMap2, which clears it while resetting the map's state.
    map.SetFilePath(path);
    return true;
}

bool BMP_SaveMapFile(const std::string& path, CMapWrap& map)
{
    const int type = map.GetMapType();
    if (!map.IsInitialised() || (type != MAPTYPE_RGB && type != MAPTYPE_TN))
        return ReportFailure("BMP_SaveMapFile", "only RGB and terrain-normal maps can be written");
    Raster image;
    std::string reason;
    if (!RASTER_Allocate(image, map.GetWidth(), map.GetHeight(), 3, reason))
        return ReportFailure("BMP_SaveMapFile", reason);
    const size_t rowBytes = image.RowBytes();
    // Maps that lend no rows (mosaics, storage outside RAM) go pixel by pixel.
    const bool rows = !map.IsMosaic() && map.GetAllocMode() == MAPALLOC_RAM;
    for (int y = 0; y < image.Height; ++y)
    {
        uint8_t* dst = image.Pixels.data() + ImageRow(image, y) * rowBytes;
        if (const uint8_t* src = rows ? map.GetLinePtr(y) : nullptr)
            std::memcpy(dst, src, rowBytes);
        else
            for (int x = 0; x < image.Width; ++x)
                if (!map.GetPixel(x, y, dst + static_cast<size_t>(x) * 3))
                    return false;
        // Undoes the shift of the load: the stored byte 0x80 is read as -128 and gives 0, and 127
        // gives 255. The signed cast is needed, since 0x80 taken as 128 would give 256 and wrap.
        if (type == MAPTYPE_TN)
            for (size_t i = 0; i < rowBytes; ++i)
                dst[i] = static_cast<uint8_t>(static_cast<int8_t>(dst[i]) + 128);
    }
    return BMP_WriteImage(path, image, reason) || ReportFailure("BMP_SaveMapFile", reason);
}
