// Image files as map files: PNG, BMP and JPEG for maps of the types BYTE,
// RGB and RGBA, and uncompressed DDS for RGB maps (terrain base textures). qelInitPlugin creates one format record per extension and
// map type; the host calls the load and save hooks below for them.
//
// PNG also holds the tiles of mosaics (it is lossless); BMP and JPEG are for
// import and export only. None of our generic records is native: the image
// plug-in loads before the native one, and a native record listed first
// would become the default format of every byte and colour map. The texture
// and light maps offer PNG as a native choice through the records of the
// delivered formats list, after the native format that stays their default.
// A load takes the map type the host asks for when it is one of the three (a
// grey file becomes RGB for a texture) and otherwise the one the file's
// pixels call for.
//
// "file.M4TRio_FI.PeekMapType" answers the map type an image file would load
// as, for callers that choose a map before loading (the renderer's material
// textures).
//
// The hooks keep no state and may run on any thread; the tile hooks create
// no host variables, they work on the handles the host lends them.
#include <string>
#include <vector>

#include "DdsFile.h"
#include "JpegFile.h"
#include "MapPixels.h"
#include "PngFile.h"
#include "imagecodec/BmpCodec.h"
#include "imagecodec/Raster.h"
#include "platform/VersionInfo.h"
#include "sdk/CqMapRows.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
constexpr const char* kQualifier = "M4TR";
constexpr int32_t kDefaultQuality = 90;
constexpr int32_t kPngFlags = qFormat_Mosaic | qFormat_Load | qFormat_Save | qFormat_LoadTile | qFormat_SaveTile;

enum class Codec
{
    Png,
    Bmp,
    Jpeg,
    Dds,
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
    {"dds", "DirectDraw Surface", Codec::Dds},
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
    return format.Attach(hFormat) ? format.GetOptionOr("Quality", kDefaultQuality) : kDefaultQuality;
}

void CreateFormats()
{
    for (const int32_t mapType : kMapTypes)
        for (const FormatInfo& info : kFormats)
        {
            if (info.Kind == Codec::Dds && mapType != qMapType_RGB)
                continue;
            CqFormat format;
            if (!format.CreateGeneric(mapType, info.Description, info.Ext, kQualifier))
                continue;
            format.SetFlags(info.Kind == Codec::Png ? kPngFlags : qFormat_Load | qFormat_Save);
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

// Reads an image file of the format's codec.
bool ReadImage(const FormatInfo& info, const std::string& path, Raster& raster, std::string& reason)
{
    switch (info.Kind)
    {
    case Codec::Png: return PNG_ReadImage(path, raster, reason);
    case Codec::Bmp: return BMP_ReadImage(path, raster, reason);
    case Codec::Jpeg: return JPEG_ReadImage(path, raster, reason);
    case Codec::Dds: return DDS_ReadImage(path, raster, reason);
    }
    return false;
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
    case Codec::Dds:
        ok = DDS_WriteImage(path, raster, reason);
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
    if (!ReadImage(*pInfo, path, raster, reason))
        return qelReportFailure(kCaller, reason);

    const int32_t fromFile = raster.Channels == 1 ? qMapType_Byte : raster.Channels == 3 ? qMapType_RGB : qMapType_RGBA;
    const int32_t mapType = IsImageMapType(static_cast<int32_t>(requestedType)) ? static_cast<int32_t>(requestedType)
                                                                                 : fromFile;
    if (!RASTER_Convert(raster, mapType, reason))
        return qelReportFailure(kCaller, reason);
    if (qmap_GetMapType(hMap) != 0)
        qmap_Free(hMap); // best effort: Init replaces the map next
    if (!qmap_Init(hMap, raster.Width, raster.Height, mapType, 1.0f, false))
        return qelReportFailure(kCaller, "cannot initialise the map for '" + path + "'");
    if (!MAPPIXELS_Write(hMap, raster))
        return qelReportFailure(kCaller, "cannot write the pixels of the map");
    return true;
}

// Tiles are PNG files of the tile's edge, rows from the top like whole maps
// (tile row 0 is the bottom of the picture).
bool SaveTile(qelVar hMap, qelTile hTile, const char* fileName, qelVar hFormat)
{
    static const char* const kCaller = "M4TRio_Image::SaveTileFile";
    const FormatInfo* pInfo = FormatOf(hFormat);
    if (!pInfo || pInfo->Kind != Codec::Png)
        return qelReportFailure(kCaller, "this image format holds no mosaic tiles");
    const int32_t mapType = qmap_GetMapType(hMap);
    if (!IsImageMapType(mapType))
        return qelReportFailure(kCaller, "unsupported map type " + std::to_string(mapType));
    const CqMapRows rows = CqMapRows::OfTile(hMap, hTile);
    Raster raster;
    std::string reason;
    if (!RASTER_Allocate(raster, rows.Width(), rows.Height(), rows.PixelSize(), reason))
        return qelReportFailure(kCaller, reason);
    for (int32_t y = 0; y < raster.Height; ++y)
        if (!rows.Read(y, 1, raster.Pixels.data() + static_cast<size_t>(raster.Height - 1 - y) * raster.RowBytes()))
            return qelReportFailure(kCaller, "cannot read the pixels of the tile");
    const std::string path = fileName ? fileName : "";
    return PNG_WriteImage(path, raster, reason) || qelReportFailure(kCaller, reason);
}

bool LoadTile(qelVar hMap, qelTile hTile, const char* fileName, qelVar hFormat)
{
    static const char* const kCaller = "M4TRio_Image::LoadTileFile";
    const FormatInfo* pInfo = FormatOf(hFormat);
    if (!pInfo || pInfo->Kind != Codec::Png)
        return qelReportFailure(kCaller, "this image format holds no mosaic tiles");
    const CqMapRows rows = CqMapRows::OfTile(hMap, hTile);
    Raster raster;
    std::string reason;
    const std::string path = fileName ? fileName : "";
    if (!PNG_ReadImage(path, raster, reason))
        return qelReportFailure(kCaller, reason);
    if (raster.Width != rows.Width() || raster.Height != rows.Height())
        return qelReportFailure(kCaller, "file size does not match tile size");
    // A tile keeps the mosaic's type; a grey file in a colour mosaic becomes colour.
    if (!RASTER_Convert(raster, rows.PixelSize(), reason))
        return qelReportFailure(kCaller, reason);
    for (int32_t y = 0; y < raster.Height; ++y)
        if (!rows.Write(y, 1, raster.Pixels.data() + static_cast<size_t>(raster.Height - 1 - y) * raster.RowBytes()))
            return qelReportFailure(kCaller, "cannot write the pixels of the tile");
    return true;
}

// The map type the file loads as when no type is asked for.
bool PeekMapType(qelVar rval, qelVar args)
{
    static const char* const kCaller = "file.M4TRio_FI.PeekMapType";
    CqVar result;
    if (!result.Attach(rval))
        return qelReportFailure(kCaller, "invalid rval handle");
    qelVar hName = args ? qlist_GetItemI(args, 0) : nullptr;
    const char* name = hName && qvar_IsType(hName, qVarID_string) ? qstr_GetText(hName) : nullptr;
    if (!name || !*name)
        return qelReportFailure(kCaller, "no file name");
    const std::string path = name;
    const size_t dot = path.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    const FormatInfo* pInfo = nullptr;
    for (const FormatInfo& info : kFormats)
        if (EqualNoCase(info.Ext, ext.c_str()))
            pInfo = &info;
    if (!pInfo)
        return qelReportFailure(kCaller, "'" + path + "' is no image file of ours");
    Raster raster;
    std::string reason;
    if (!ReadImage(*pInfo, path, raster, reason))
        return qelReportFailure(kCaller, reason);
    // Grey with alpha has no map type of its own: it loads as RGBA.
    const int32_t mapType = raster.Channels == 1 ? qMapType_Byte : raster.Channels == 3 ? qMapType_RGB : qMapType_RGBA;
    return result.SetValueEx(qVarID_int, &mapType) || qelReportFailure(kCaller, "rval is not an int");
}

bool InitPlugin()
{
    CreateFormats();
    return qfunc_LoadWithArgs("file.M4TRio_FI.PeekMapType", "Image_PeekMapType", qVarID_int,
                              {{"FileName", qVarID_string}}) != nullptr;
}
} // namespace

extern "C"
{

    QEL_GUARDED_INIT(M4TRio_Image, InitPlugin())

    QEL_GUARDED_ENTRY(M4TRio_Image, Image_PeekMapType, PeekMapType(rval, args))

    QEL_GUARDED_SAVE_TILE_FILE(M4TRio_Image, SaveTile(hMap, hTile, FileName, hFormat))

    QEL_GUARDED_LOAD_TILE_FILE(M4TRio_Image, LoadTile(hMap, hTile, FileName, hFormat))

    QEL_GUARDED_SAVE_MAP_FILE(M4TRio_Image, SaveMap(hMap, FileName, hFormat))

    QEL_GUARDED_LOAD_MAP_FILE(M4TRio_Image, LoadMap(hMap, FileName, MapType, hFormat))

} // extern "C"
