// Whole-map and area backups into a record's folder.
#include <algorithm>

#include "BackupApp.h"
#include "sdk/qelSDK.h"

namespace
{
bool SetArgByName(CqFunc& func, const char* name, int32_t typeId, const void* value)
{
    // The argument is looked up by its name, so the code doesn't depend on the order in which the
    // function declares its arguments. An argument the function doesn't have gives false, as does
    // a value that can't be set.
    qelVar item = qlist_GetItemA(func.args.GetHandle(), name);
    return item && qvar_SetValueEx(item, typeId, value);
}

bool SetArgTextByName(CqFunc& func, const char* name, const std::string& text)
{
    qelVar item = qlist_GetItemA(func.args.GetHandle(), name);
    return item && qstr_SetText(item, text.c_str());
}

// A new entry in the record's map list, attached to e; null after a report.
qelVar NewMapEntry(const char* kFn, CqList& rec, const char* noListReason, CqList& e)
{
    qelVar mapList = rec.GetOrCreateItem(qVarID_varlist, "MapList");
    if (!mapList)
    {
        qelReportFailure(kFn, noListReason);
        return nullptr;
    }
    qelVar entry = qlist_CreateItem(mapList, qVarID_varlist, nullptr);
    if (!entry || !e.Attach(entry))
    {
        qelReportFailure(kFn, "cannot create map entry");
        return nullptr;
    }
    return entry;
}
} // namespace

// Callers must test the result for null. AddMapToRecord then falls back to a mosaic's own format
// and gives up on any other map, while AddMapAreaToRecord gives up in both cases.
qelVar RecordFormat(const std::string& mapName, int32_t mapType)
{
    if (qelVar native = qformat_GetFormatByExt(mapName.c_str(), mapType, kRecordFormatExt))
        return native;
    // Without the native format an undo that may round the pixels is still
    // better than none.
    qelWriteToLog("M4TRio_Backup warning:\r\n - no '" + std::string(kRecordFormatExt) + "' format for map '" +
                  mapName + "'; its backup is written in its active format, which may not hold every value");
    return qformat_GetActiveFormat(mapName.c_str(), mapType);
}

bool ExportAreaThroughProvider(CqFunc& func, qelVar map, qelVar format, int32_t x1, int32_t x2, int32_t y1,
                               int32_t y2, const std::string& fileName, const std::string& mapName,
                               int32_t tileSize, bool block)
{
    bool result = false;
    const uint32_t flags = 1;
    // The handles go in as values of type hvar, hence the address of each handle. Any argument
    // that can't be set ends the attempt before the call is made.
    if (!SetArgByName(func, "hMap", qVarID_hvar, &map) ||
        !SetArgByName(func, "hFormat", qVarID_hvar, &format) || !SetArgByName(func, "x1", qVarID_int, &x1) ||
        !SetArgByName(func, "x2", qVarID_int, &x2) || !SetArgByName(func, "y1", qVarID_int, &y1) ||
        !SetArgByName(func, "y2", qVarID_int, &y2) || !SetArgTextByName(func, "FileName", fileName) ||
        !SetArgTextByName(func, "MapName", mapName))
        return false;
    // The optional arguments are set only when they are needed, so an export function that lacks
    // them can still serve a plain area of a map that is no mosaic.
    if (tileSize > 0 && !SetArgByName(func, "TileSize", qVarID_int, &tileSize))
        return false;
    if (block && !SetArgByName(func, "Flags", qVarID_uint, &flags))
        return false;
    // Three things must hold: the call ran, its return value could be read as a bool, and that
    // bool is true. result starts as false, so an unreadable answer counts as a failed export.
    return func.Execute2(nullptr, nullptr) && func.rval.GetValueEx(qVarID_bool, &result) && result;
}

// The backup file is written first and the map entry is added after it, so a failed export leaves
// no entry that points to a missing file. A map that is absent or has no pixels gets an entry
// without a file, which tells the revert to free the map.
bool CM4TRio_BackupApp::AddMapToRecord(qelVar record, const std::string& mapName)
{
    const char* kFn = "M4TRio_Backup::AddMapToRecord";
    qelWriteToLog("M4TRio_Backup - Adding map '" + mapName + "' to record");
    CqList rec;
    if (!record || !rec.Attach(record))
        return qelReportFailure(kFn, "cannot retrieve record");
    qelVar map = qproj_GetMap(mapName.c_str());
    // A map can be in the project and still hold no pixels. Width 0 marks that case, and it is
    // recorded just like a map that isn't there.
    const bool present = map && qmap_GetWidth(map) != 0;
    std::string fileName;
    if (present)
    {
        std::string dir;
        if (!GetItemText(record, "Dir", dir))
            return qelReportFailure(kFn, "cannot get record directory");
        // The name becomes part of the path below, so one with a separator, or one that is just
        // "..", would put the file outside the record's folder. A map without pixels skips this
        // test because no file is written for it.
        if (!IsSafeMapFileName(mapName))
            return qelReportFailure(kFn, "map name '" + mapName + "' cannot name a backup file");
        const int32_t nx = qmap_GetWidth(map), ny = qmap_GetHeight(map);
        qelVar format = RecordFormat(mapName, qmap_GetMapType(map));
        // Mode 2 is a mosaic, which gets a subfolder of its own. With dir "R" and map "Height" the
        // master file is "R/Height/Height.mmf", while a map in any other mode becomes "R/Height."
        // plus the format's extension.
        if (qmap_GetAllocMode(map) == 2)
        {
            fileName = dir + "/" + mapName + "/" + mapName + ".mmf";
            if (!format)
                format = qmap_GetFormat(map);
            if (!CallWithText("system.dir.Create", dir + "/" + mapName) ||
                !qmap_ExportMosaic(map, fileName.c_str(), format, nx, ny, qmap_GetTileSize(map), mapName.c_str()))
                return qelReportFailure(kFn, "error exporting mosaic");
        }
        else
        {
            // The extension has to match the format used for writing, since the revert picks the
            // format for reading from the file name's extension alone.
            const char* ext = format ? qformat_GetExt(format) : nullptr;
            if (!format || !ext)
                return qelReportFailure(kFn, "canot get map format");
            fileName = dir + "/" + mapName + "." + ext;
            if (!qmap_ExportMap(map, fileName.c_str(), format, nx, ny))
                return qelReportFailure(kFn, "error exporting map");
        }
    }
    CqList e;
    qelVar entry = NewMapEntry(kFn, rec, "can neither get nor create record map list", e);
    if (!entry)
        return false;
    bool ok = SetItemText(entry, "MapName", mapName);
    if (present)
    {
        const int32_t mapType = qmap_GetMapType(map), nx = qmap_GetWidth(map), ny = qmap_GetHeight(map),
                      tileSize = qmap_GetTileSize(map);
        // The whole flag sends the revert to RevertWholeMap instead of RevertArea. That compares
        // the size, tile size and allocation mode noted here with the map as it is then, to choose
        // between loading into it and rebuilding the mosaic.
        const bool whole = true, mosaic = qmap_GetAllocMode(map) == 2;
        const char* own = qmap_GetFilename(map);
        // The mosaic's own tile format, which a rebuilt mosaic gets back.
        qelVar ownFormat = mosaic ? qmap_GetFormat(map) : nullptr;
        const char* ownExt = ownFormat ? qformat_GetExt(ownFormat) : nullptr;
        // The revert fails without the size, tile size and mosaic flag, so each of them must be
        // stored. The format extension may be missing: a rebuilt mosaic then takes the format of
        // the loaded backup.
        ok = ok && SetItemText(entry, "FileName", fileName) &&
             e.SetItemValueA("MapType", qVarID_int, &mapType) &&
             e.SetItemValueA("WholeMapFlag", qVarID_bool, &whole) &&
             e.SetItemValueA("OrigMap.nx", qVarID_int, &nx) &&
             e.SetItemValueA("OrigMap.ny", qVarID_int, &ny) &&
             e.SetItemValueA("OrigMap.MosaicFlag", qVarID_bool, &mosaic) &&
             e.SetItemValueA("OrigMap.TileSize", qVarID_int, &tileSize) &&
             SetItemText(entry, "OrigMap.FileName", own ? own : "") &&
             (!ownExt || SetItemText(entry, "OrigMap.FormatExt", ownExt));
    }
    else
    {
        // With this flag the revert frees the map and stops there, so the entry needs no file
        // name, type or size.
        const bool freeMap = true;
        ok = ok && e.SetItemValueA("FreeMapFlag", qVarID_bool, &freeMap);
    }
    if (!ok)
        return qelReportFailure(kFn, "cannot create map entry");
    return true;
}

bool CM4TRio_BackupApp::AddMapAreaToRecord(qelVar record, const std::string& mapName, int32_t x1, int32_t x2,
                                           int32_t y1, int32_t y2)
{
    const char* kFn = "M4TRio_Backup::AddMapAreaToRecord";
    qelWriteToLog("M4TRio_Backup - Adding area of map '" + mapName + "' to record (x=" + std::to_string(x1) +
                  "..." + std::to_string(x2) + ", y=" + std::to_string(y1) + "..." + std::to_string(y2) +
                  ")");
    CqList rec;
    if (!record || !rec.Attach(record))
        return qelReportFailure(kFn, "cannot get record");
    qelVar map = qproj_GetMap(mapName.c_str());
    if (!map)
        return qelReportFailure(kFn, "cannot get map");
    const int32_t width = qmap_GetWidth(map), height = qmap_GetHeight(map);
    // Unlike AddMapToRecord, a map without pixels is an error here, because there is no area to
    // save.
    if (width == 0)
        return qelReportFailure(kFn, "map not initialised");
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    if (x2 >= width)
        x2 = width - 1;
    if (y2 >= height)
        y2 = height - 1;
    // This catches swapped corners and also an area that lies wholly outside the map. With width
    // 1000, x=1200...1300 becomes x1=1200 and x2=999 after the cut.
    if (x2 < x1)
        return qelReportFailure(kFn, "x coords are invalid");
    if (y2 < y1)
        return qelReportFailure(kFn, "y coords are invalid");
    std::string dir;
    if (!GetItemText(record, "Dir", dir))
        return qelReportFailure(kFn, "cannot get record directory");
    const int32_t mapType = qmap_GetMapType(map);
    qelVar format = RecordFormat(mapName, mapType);
    const char* ext = format ? qformat_GetExt(format) : nullptr;
    if (!format || !ext)
        return qelReportFailure(kFn, "cannot get map format");
    if (!IsSafeMapFileName(mapName))
        return qelReportFailure(kFn, "map name '" + mapName + "' cannot name a backup file");
    const bool mosaic = qmap_GetAllocMode(map) == 2;
    const std::string fileName =
        mosaic ? dir + "/" + mapName + "/" + mapName + ".mmf" : dir + "/" + mapName + "." + ext;
    CqFunc func;
    if (!func.GetFunc("map.ExportArea2"))
        return qelReportFailure(
            kFn, "cannot get export function handle\r\n - is the plugin kvExportArea installed?");
    // 0 means that no TileSize argument is passed on, which is the case for a map that is no
    // mosaic.
    const int32_t tileSize = qmap_GetMosaicFlag(map) ? qmap_GetTileSize(map) : 0;
    if (!ExportAreaThroughProvider(func, map, format, x1, x2, y1, y2, fileName, mapName, tileSize, false))
        return qelReportFailure(kFn, "call to kvExportArea failed");
    CqList e;
    qelVar entry = NewMapEntry(kFn, rec, "can neither get nore create record map list", e);
    if (!entry)
        return false;
    // The offset is the corner after the cut, not the one the caller asked for. It must match the
    // first pixel in the file, or the block would be put back in the wrong place.
    if (!SetItemText(entry, "FileName", fileName) || !SetItemText(entry, "MapName", mapName) ||
        !e.SetItemValueA("MapType", qVarID_int, &mapType) || !e.SetItemValueA("Offset.X", qVarID_int, &x1) ||
        !e.SetItemValueA("Offset.Y", qVarID_int, &y1))
        return qelReportFailure(kFn, "cannot create map entry");
    return true;
}
