// Image files as map files: PNG, BMP and JPEG for maps of the types BYTE,
// RGB and RGBA. qelInitPlugin creates one format record per extension and
// map type; the host calls the load and save hooks below for them.
//
// The formats are for import and export only: they hold no mosaic tiles,
// and no map keeps them as its native format. A load takes the map type the
// host asks for when it is one of the three (a grey file becomes RGB for a
// texture) and otherwise the one the file's pixels call for.
//
// The hooks keep no state and may run on any thread.
#include <string>

#include "JpegFile.h"
#include "MapPixels.h"
#include "PngFile.h"
#include "imagecodec/BmpCodec.h"
#include "imagecodec/Raster.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
constexpr const char* kQualifier = "M4TR";
constexpr int32_t kDefaultQuality = 90;

enum class Codec
{
    Png,
    Bmp,
    Jpeg,
};

struct FormatInfo
{
    const char* Ext;
    const char* Description;
    Codec Kind;
};

const FormatInfo kFormats[] = {
    {"png", "PNG image", Codec::Png},
    {"bmp", "Bitmap image", Codec::Bmp},
    {"jpg", "JPEG image", Codec::Jpeg},
    {"jpeg", "JPEG image", Codec::Jpeg},
};

const int32_t kMapTypes[] = {qMapType_Byte, qMapType_RGB, qMapType_RGBA};

bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20))
            return false;
    return *a == *b;
}

const FormatInfo* FormatOf(qelVar hFormat)
{
    CqFormat format;
    const char* ext = format.Attach(hFormat) ? format.GetExt() : nullptr;
    if (!ext)
        return nullptr;
    for (const FormatInfo& info : kFormats)
        if (EqualNoCase(info.Ext, ext))
            return &info;
    return nullptr;
}

int32_t QualityOf(qelVar hFormat)
{
    CqFormat format;
    int32_t quality = kDefaultQuality;
    if (format.Attach(hFormat))
        format.GetOptionValue("Quality", qVarID_int, &quality);
    return quality;
}

void CreateFormats()
{
    for (const int32_t mapType : kMapTypes)
        for (const FormatInfo& info : kFormats)
        {
            CqFormat format;
            if (!format.CreateGeneric(mapType, info.Description, info.Ext, kQualifier))
                continue;
            format.SetFlags(qFormat_Load | qFormat_Save);
            if (info.Kind == Codec::Jpeg)
                format.SetOptionValue("Quality", qVarID_int, &kDefaultQuality);
        }
}

// The codes of these map types are also their bytes a pixel, the channels
// of a raster.
bool IsImageMapType(int32_t mapType)
{
    return mapType == qMapType_Byte || mapType == qMapType_RGB || mapType == qMapType_RGBA;
}

bool SaveMap(qelVar hMap, const char* fileName, qelVar hFormat)
{
    static const char* const kCaller = "M4TRio_Image::SaveMapFile";
    const std::string path = fileName ? fileName : "";
    const FormatInfo* pInfo = FormatOf(hFormat);
    if (!pInfo)
        return qelReportFailure(kCaller, "unknown image format");
    const int32_t mapType = qmap_GetMapType(hMap);
    if (!IsImageMapType(mapType))
        return qelReportFailure(kCaller, "unsupported map type " + std::to_string(mapType));
    std::string reason;
    if (!RASTER_SizeFits(qmap_GetWidth(hMap), qmap_GetHeight(hMap), reason))
        return qelReportFailure(kCaller, reason);
    Raster raster;
    if (!MAPPIXELS_Read(hMap, raster))
        return qelReportFailure(kCaller, "cannot read the pixels of the map");
    bool ok = false;
    switch (pInfo->Kind)
    {
    case Codec::Png:
        ok = PNG_WriteImage(path, raster, reason);
        break;
    case Codec::Bmp:
        ok = BMP_WriteImage(path, raster, reason);
        break;
    case Codec::Jpeg:
        // JPEG has no alpha channel.
        ok = RASTER_Convert(raster, raster.Channels == 4 ? 3 : raster.Channels, reason) &&
             JPEG_WriteImage(path, raster, QualityOf(hFormat), reason);
        break;
    }
    return ok || qelReportFailure(kCaller, reason);
}

bool LoadMap(qelVar hMap, const char* fileName, uint32_t requestedType, qelVar hFormat)
{
    static const char* const kCaller = "M4TRio_Image::LoadMapFile";
    const std::string path = fileName ? fileName : "";
    const FormatInfo* pInfo = FormatOf(hFormat);
    if (!pInfo)
        return qelReportFailure(kCaller, "unknown image format");
    Raster raster;
    std::string reason;
    bool ok = false;
    switch (pInfo->Kind)
    {
    case Codec::Png:
        ok = PNG_ReadImage(path, raster, reason);
        break;
    case Codec::Bmp:
        ok = BMP_ReadImage(path, raster, reason);
        break;
    case Codec::Jpeg:
        ok = JPEG_ReadImage(path, raster, reason);
        break;
    }
    if (!ok)
        return qelReportFailure(kCaller, reason);

    const int32_t fromFile = raster.Channels == 1 ? qMapType_Byte : raster.Channels == 3 ? qMapType_RGB : qMapType_RGBA;
    const int32_t mapType = IsImageMapType(static_cast<int32_t>(requestedType)) ? static_cast<int32_t>(requestedType)
                                                                                 : fromFile;
    if (!RASTER_Convert(raster, mapType, reason))
        return qelReportFailure(kCaller, reason);
    if (qmap_GetMapType(hMap) != 0)
        (void)qmap_Free(hMap); // best effort: Init replaces the map next
    if (!qmap_Init(hMap, raster.Width, raster.Height, mapType, 1.0f, false))
        return qelReportFailure(kCaller, "cannot initialise the map for '" + path + "'");
    if (!MAPPIXELS_Write(hMap, raster))
        return qelReportFailure(kCaller, "cannot write the pixels of the map");
    return true;
}
} // namespace

extern "C"
{

    bool qelInitPlugin(void)
    {
        return qelGuard("M4TRio_Image::qelInitPlugin", false,
                        []
                        {
                            CreateFormats();
                            return true;
                        });
    }

    bool qelSaveMapFile(qelVar hMap, const char* FileName, qelVar hFormat, qelVar)
    {
        return qelGuard("M4TRio_Image::SaveMapFile", false, [&] { return SaveMap(hMap, FileName, hFormat); });
    }

    bool qelLoadMapFile(qelVar hMap, const char* FileName, uint32_t MapType, qelVar hFormat, qelVar)
    {
        return qelGuard("M4TRio_Image::LoadMapFile", false,
                        [&] { return LoadMap(hMap, FileName, MapType, hFormat); });
    }

} // extern "C"
