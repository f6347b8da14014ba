#include "maps/BmpFile.h"

#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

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
        const uint8_t* src = image.Pixels.data() + static_cast<size_t>(y) * image.RowBytes();
        for (size_t i = 0; i < static_cast<size_t>(image.Width) * 3; ++i)
            dst[i] = normals ? static_cast<uint8_t>(static_cast<int>(src[i]) - 128) : src[i];
    }
    map.SetHorizScale(horizScale);
    map.SetWrapFlag(wrap);
    map.SetFilePath(path);
    return true;
}

bool BMP_SaveMapFile(const std::string& path, CMapWrap& map)
{
    const int type = map.GetMapType();
    if (!map.IsInitialised() || (type != MAPTYPE_RGB && type != MAPTYPE_TN))
    {
        ReportError("BMP_SaveMapFile error:\r\n - only RGB and terrain-normal maps can be written");
        return false;
    }
    Raster image;
    std::string reason;
    if (!RASTER_Allocate(image, map.GetWidth(), map.GetHeight(), 3, reason))
        return ReportFailure("BMP_SaveMapFile", reason);
    uint8_t pixel[3];
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
        {
            if (!map.GetPixel(x, y, pixel))
                return false;
            uint8_t* dst = image.Pixels.data() + (static_cast<size_t>(y) * image.Width + x) * 3;
            for (int c = 0; c < 3; ++c)
                dst[c] = type == MAPTYPE_TN ? static_cast<uint8_t>(static_cast<int8_t>(pixel[c]) + 128) : pixel[c];
        }
    return BMP_WriteImage(path, image, reason) || ReportFailure("BMP_SaveMapFile", reason);
}
