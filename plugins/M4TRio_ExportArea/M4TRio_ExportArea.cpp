// Writes a rectangle of a map to a file, registered as "map.ExportArea2"
// (return bool, arguments by name) and as "map.ExportArea" (return bool,
// arguments by position: the map, the file name, the file format, then the
// inclusive bounds x1, x2, y1, y2), which the terrain exports call for their
// base textures. The backup plug-in calls it by name for area backups and for
// the blocks of brush-stroke records; the file must load back through the
// host's map loader.
//
// Arguments, set by name:
//   hMap      the source map
//   hFormat   the file format to write (for a mosaic: its tiles' format; null
//             takes the source map's own)
//   x1 y1 x2 y2  the inclusive rectangle; it must lie inside the map
//   FileName  the target: a name ending in ".mmf" becomes a mosaic master
//             file with its tiles beside it, any other name one file in the
//             format
//   MapName   the map's name, used as the mosaic's name
//   TileSize  the mosaic's tile size; 0 or less takes the source map's, or
//             512 for a map held in memory
//   Flags     1: a block of a brush-stroke record; written the same way
//
// The rectangle is first copied into a map of its own in memory, so a mosaic
// source is read tile by tile and the file holds exactly the rectangle.
#include <cctype>
#include <filesystem>
#include <string>

#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
constexpr const char* kName = "M4TRio_ExportArea::ExportArea2";

qelVar Arg(qelVar args, const char* name)
{
    return qlist_GetItemA(args, name);
}

bool ReadValue(qelVar args, const char* name, int32_t typeId, void* pOut)
{
    return qvar_ReadAs(Arg(args, name), typeId, pOut);
}

bool ReadText(qelVar args, const char* name, std::string& out)
{
    return qvar_ReadText(Arg(args, name), out);
}

bool EndsWithMmf(const std::string& fileName)
{
    if (fileName.size() < 4)
        return false;
    return qstr_Lower(fileName.substr(fileName.size() - 4)) == ".mmf";
}

struct AreaRequest
{
    qelVar hMap = nullptr;
    qelVar hFormat = nullptr;
    int32_t x1 = 0, y1 = 0, x2 = -1, y2 = -1, tileSize = 0;
    std::string fileName, mapName;
};

bool WriteArea(const char* kName, AreaRequest r);

bool ExportArea(qelVar args)
{
    AreaRequest r;
    if (!ReadValue(args, "hMap", qVarID_hvar, &r.hMap) || !qvar_IsType(r.hMap, qVarID_map))
        return qelReportFailure(kName, "invalid map handle");
    ReadValue(args, "hFormat", qVarID_hvar, &r.hFormat);
    if (!ReadValue(args, "x1", qVarID_int, &r.x1) || !ReadValue(args, "y1", qVarID_int, &r.y1) ||
        !ReadValue(args, "x2", qVarID_int, &r.x2) || !ReadValue(args, "y2", qVarID_int, &r.y2))
        return qelReportFailure(kName, "cannot get area coordinates");
    if (!ReadText(args, "FileName", r.fileName) || r.fileName.empty())
        return qelReportFailure(kName, "no file name");
    ReadText(args, "MapName", r.mapName);
    ReadValue(args, "TileSize", qVarID_int, &r.tileSize);
    return WriteArea(kName, std::move(r));
}

// The positional form: map, file name, format, x1, x2, y1, y2.
bool ExportAreaByPosition(qelVar args)
{
    constexpr const char* kPositional = "M4TRio_ExportArea::ExportArea";
    AreaRequest r;
    const auto value = [&](int index, int32_t typeId, void* pOut)
    { return qvar_ReadAs(args ? qlist_GetItemI(args, index) : nullptr, typeId, pOut); };
    if (!value(0, qVarID_hvar, &r.hMap) || !qvar_IsType(r.hMap, qVarID_map))
        return qelReportFailure(kPositional, "invalid map handle");
    const qelVar hName = args ? qlist_GetItemI(args, 1) : nullptr;
    const char* name = hName && qvar_IsType(hName, qVarID_string) ? qstr_GetText(hName) : nullptr;
    if (!name || !*name)
        return qelReportFailure(kPositional, "no file name");
    r.fileName = name;
    value(2, qVarID_hvar, &r.hFormat);
    if (!value(3, qVarID_int, &r.x1) || !value(4, qVarID_int, &r.x2) || !value(5, qVarID_int, &r.y1) ||
        !value(6, qVarID_int, &r.y2))
        return qelReportFailure(kPositional, "cannot get area coordinates");
    return WriteArea(kPositional, std::move(r));
}

bool WriteArea(const char* kName, AreaRequest r)
{
    const qelVar hMap = r.hMap;
    qelVar hFormat = r.hFormat;
    const int32_t x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
    int32_t tileSize = r.tileSize;
    const std::string& fileName = r.fileName;
    const std::string& mapName = r.mapName;
    const int32_t width = qmap_GetWidth(hMap), height = qmap_GetHeight(hMap);
    if (x1 < 0 || y1 < 0 || x2 < x1 || y2 < y1 || x2 >= width || y2 >= height)
        return qelReportFailure(kName, "area lies outside the map");
    const int32_t cx = x2 - x1 + 1, cy = y2 - y1 + 1;
    const bool mosaic = EndsWithMmf(fileName);
    if (!hFormat)
        hFormat = qmap_GetFormat(hMap);
    if (!hFormat)
        return qelReportFailure(kName, "no file format");

    CqMap area;
    if (!qmap_Init(area.GetHandle(), cx, cy, qmap_GetMapType(hMap), qmap_GetHorizScale(hMap), false))
        return qelReportFailure(kName, "cannot initialise area map");
    if (!qCalc_map_CopyArea(hMap, x1, y1, cx, cy, area.GetHandle(), 0, 0, 0))
        return qelReportFailure(kName, "cannot copy map area");

    std::error_code ec;
    const std::filesystem::path target(fileName);
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    if (mosaic)
    {
        if (tileSize <= 0)
            tileSize = qmap_GetMosaicFlag(hMap) ? qmap_GetTileSize(hMap) : 512;
        if (!qmap_ExportMosaic(area.GetHandle(), fileName.c_str(), hFormat, cx, cy, tileSize,
                               mapName.empty() ? nullptr : mapName.c_str()))
            return qelReportFailure(kName, "cannot write mosaic '" + fileName + "'");
        return true;
    }
    if (!qmap_ExportMap(area.GetHandle(), fileName.c_str(), hFormat, cx, cy))
        return qelReportFailure(kName, "cannot write file '" + fileName + "'");
    return true;
}

bool ExportArea2Body(qelVar rval, qelVar args)
{
    // false until the export is done
    return qvar_SetBoolResult(rval, false, kName) && qvar_SetBoolResult(rval, ExportArea(args), kName);
}

bool ExportAreaBody(qelVar rval, qelVar args)
{
    constexpr const char* kCaller = "M4TRio_ExportArea::ExportArea";
    return qvar_SetBoolResult(rval, false, kCaller) &&
           qvar_SetBoolResult(rval, ExportAreaByPosition(args), kCaller);
}

bool Register()
{
    const int32_t H = qVarID_hvar, I = qVarID_int, S = qVarID_string;
    // The second only when the first was taken.
    return qfunc_LoadWithArgs(
               "map.ExportArea", "ExtExportArea", qVarID_bool,
               {{"hMap", H}, {"FileName", S}, {"hFormat", H}, {"x1", I}, {"x2", I}, {"y1", I}, {"y2", I}}) !=
               nullptr &&
           qfunc_LoadWithArgs("map.ExportArea2", "ExtExportArea2", qVarID_bool,
                              {{"hMap", H},
                               {"hFormat", H},
                               {"x1", I},
                               {"y1", I},
                               {"x2", I},
                               {"y2", I},
                               {"FileName", S},
                               {"MapName", S},
                               {"TileSize", I},
                               {"Flags", qVarID_uint}}) != nullptr;
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_ENTRY(M4TRio_ExportArea, ExtExportArea2, ExportArea2Body(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_ExportArea, ExtExportArea, ExportAreaBody(rval, args))

    QEL_GUARDED_INIT(M4TRio_ExportArea, Register())

    void qelShutdown(void) {}

} // extern "C"
