// Putting a record's maps, settings and restore script back.
#include <cctype>

#include "BackupApp.h"
#include "sdk/qelSDK.h"

namespace
{
constexpr const char* kRevert = "M4TRio_Backup::RevertRecord";

std::string ExtensionOf(const std::string& fileName)
{
    CqStr ext;
    if (!qfile_GetExt(fileName.c_str(), ext.GetHandle()) || !ext.GetText())
        return "";
    return ext.GetText();
}

// Loads a backup file into map: a mosaic master file is opened as the map's
// storage, any other file is read through the format of its extension. A
// whole map's load shows its progress (a large one takes a while); the
// many small blocks of a stroke's record load without.
bool LoadBackup(qelVar map, const std::string& fileName, const std::string& ext, const std::string& mapName,
                int32_t mapType, bool showProgress = true)
{
    if (qstr_Lower(ext) == "mmf")
        return qmap_LoadMosaic(map, fileName.c_str());
    qelVar format = qformat_GetFormatByExt(mapName.c_str(), mapType, ext.c_str());
    return format && qmap_LoadFile(map, fileName.c_str(), mapType, format, false, showProgress);
}

// kept: the block in memory that stands for a file the stroke's writer has
// not put on the disk, or null.
bool RevertArea(qelVar projectMap, qelVar kept, const std::string& fileName, const std::string& ext,
                const std::string& mapName, int32_t mapType, int32_t offsetX, int32_t offsetY)
{
    if (kept)
    {
        if (!qCalc_map_CopyArea(kept, 0, 0, qmap_GetWidth(kept), qmap_GetHeight(kept), projectMap, offsetX, offsetY,
                                0))
            return qelReportFailure(kRevert, "cannot copy map area (3)");
        return true;
    }
    CqMap temp;
    if (qstr_Lower(ext) == "mmf")
    {
        if (!qmap_LoadMosaic(temp.GetHandle(), fileName.c_str()))
            return qelReportFailure(kRevert, "cannot load mosaic (2)");
    }
    else if (!LoadBackup(temp.GetHandle(), fileName, ext, mapName, mapType, false))
        return qelReportFailure(kRevert, "cannot load map file (4)");
    if (!qCalc_map_CopyArea(temp.GetHandle(), 0, 0, qmap_GetWidth(temp.GetHandle()),
                            qmap_GetHeight(temp.GetHandle()), projectMap, offsetX, offsetY, 0))
        return qelReportFailure(kRevert, "cannot copy map area (2)");
    return true;
}

bool RevertWholeMap(qelVar projectMap, CqList& entry, const std::string& fileName, const std::string& ext,
                    const std::string& mapName, int32_t mapType)
{
    int32_t nx = 0, ny = 0, tileSize = 512;
    bool mosaic = false;
    if (!entry.GetItemValueA("OrigMap.nx", qVarID_int, &nx))
        return qelReportFailure(kRevert, "cannot get old map width");
    if (!entry.GetItemValueA("OrigMap.ny", qVarID_int, &ny))
        return qelReportFailure(kRevert, "cannot get old map height");
    if (!entry.GetItemValueA("OrigMap.TileSize", qVarID_int, &tileSize))
        return qelReportFailure(kRevert, "cannot get old tile size");
    if (!entry.GetItemValueA("OrigMap.MosaicFlag", qVarID_bool, &mosaic))
        return qelReportFailure(kRevert, "cannot get old mosaic flag");
    std::string origFile;
    const bool haveOrigFile = GetItemText(entry.GetHandle(), "OrigMap.FileName", origFile);
    if (!mosaic)
    {
        if (!LoadBackup(projectMap, fileName, ext, mapName, mapType))
            return qelReportFailure(kRevert, "cannot load map file (1)");
        return true;
    }
    if (!haveOrigFile)
        return qelReportFailure(kRevert, "cannot get old mosaic filename setting");

    const bool sameShape = qmap_GetWidth(projectMap) == nx && qmap_GetHeight(projectMap) == ny &&
                           qmap_GetTileSize(projectMap) == tileSize && qmap_GetAllocMode(projectMap) == 2;
    const std::string lowerExt = qstr_Lower(ext);
    if (sameShape && lowerExt == "qmap")
    {
        if (!LoadBackup(projectMap, fileName, ext, mapName, mapType))
            return qelReportFailure(kRevert, "cannot load map file (2)");
        return true;
    }
    if (sameShape && lowerExt == "mmf")
    {
        // The pixels are copied into the map's own tiles, so the map never
        // runs on the record's files, which go with the record.
        CqMap temp;
        if (!qmap_LoadMosaic(temp.GetHandle(), fileName.c_str()))
            return qelReportFailure(kRevert, "cannot load mosaic (1)");
        if (!qCalc_map_CopyArea(temp.GetHandle(), 0, 0, nx, ny, projectMap, 0, 0, 0))
            return qelReportFailure(kRevert, "cannot copy map area (1)");
        if (!qmap_SaveMosaic(projectMap))
            return qelReportFailure(kRevert, "cannot save mosaic");
        return true;
    }
    if (sameShape)
    {
        if (!qmap_Free(projectMap) || !LoadBackup(projectMap, fileName, ext, mapName, mapType))
            return qelReportFailure(kRevert, "cannot load map file (2)");
        return true;
    }
    // Resized, re-tiled or turned into a memory map since: rebuilt as the
    // mosaic it was, under its own mosaic file.
    CqMap temp;
    if (!LoadBackup(temp.GetHandle(), fileName, ext, mapName, mapType))
        return qelReportFailure(kRevert, "cannot load map file (3)");
    // The tiles get the mosaic's own format back, not the backup's.
    std::string ownExt;
    qelVar format = nullptr;
    if (GetItemText(entry.GetHandle(), "OrigMap.FormatExt", ownExt) && !ownExt.empty())
        format = qformat_GetFormatByExt(mapName.c_str(), mapType, ownExt.c_str());
    if (!format)
        format = qmap_GetFormat(temp.GetHandle());
    if (!qmap_Free(projectMap))
        return qelReportFailure(kRevert, "cannot free map");
    if (!qmap_InitMosaic(projectMap, nx, ny, mapType, qmap_GetHorizScale(temp.GetHandle()),
                         qmap_GetWrapFlag(temp.GetHandle()), origFile.c_str(), tileSize, format,
                         mapName.c_str()))
        return qelReportFailure(kRevert, "cannot re-initialise mosaic map to old size");
    if (!qCalc_map_CopyArea(temp.GetHandle(), 0, 0, nx, ny, projectMap, 0, 0, 1))
        return qelReportFailure(kRevert, "cannot copy map area (1)");
    return true;
}

// One map entry; false (reported) aborts the revert. keptBlock(fileName)
// gives the block in memory that stands for a file not on the disk.
template <typename KeptBlock> bool RevertEntry(qelVar entryHandle, KeptBlock keptBlock)
{
    CqList entry;
    if (!entry.Attach(entryHandle))
        return true; // an entry that cannot be read is skipped
    std::string mapName;
    if (!GetItemText(entryHandle, "MapName", mapName))
        return qelReportFailure(kRevert, "cannot get map name");
    // The free flag is read first: a map that is gone has nothing to free.
    bool freeMap = false;
    entry.GetItemValueA("FreeMapFlag", qVarID_bool, &freeMap);
    qelVar projectMap = qproj_GetMap(mapName.c_str());
    if (freeMap)
    {
        if (projectMap && qmap_GetWidth(projectMap) != 0 && !qmap_Free(projectMap))
            return qelReportFailure(kRevert, "cannot free map '" + mapName + "'");
        return true;
    }
    if (!projectMap)
        return qelReportFailure(kRevert, "cannot get project map");
    std::string fileName;
    if (!GetItemText(entryHandle, "FileName", fileName))
        return qelReportFailure(kRevert, "cannot get map filename");
    const std::string ext = ExtensionOf(fileName);
    if (ext.empty())
        return qelReportFailure(kRevert, "cannot get map filename");
    int32_t mapType = 0;
    if (!entry.GetItemValueA("MapType", qVarID_int, &mapType))
        return qelReportFailure(kRevert, "cannot get map type");
    int32_t offsetX = 0, offsetY = 0;
    bool whole = false;
    entry.GetItemValueA("Offset.X", qVarID_int, &offsetX);
    entry.GetItemValueA("Offset.Y", qVarID_int, &offsetY);
    entry.GetItemValueA("WholeMapFlag", qVarID_bool, &whole);
    const bool restored = whole ? RevertWholeMap(projectMap, entry, fileName, ext, mapName, mapType)
                                : RevertArea(projectMap, keptBlock(fileName), fileName, ext, mapName, mapType,
                                             offsetX, offsetY);
    if (!restored)
        return false;
    qmap_SetFlag(projectMap, 5, true);
    qmap_SetFlag(projectMap, 1, true);
    return true;
}
} // namespace

bool CM4TRio_BackupApp::RevertRecord(qelVar record)
{
    CqList rec;
    if (!record || !rec.Attach(record))
        return qelReportFailure(kRevert, "cannot get record");
    // A stroke's blocks that are not on the disk yet (or could not be
    // written) are read from memory: the undo waits for no more than the
    // block being saved. The caller releases them or deletes the record.
    const int32_t id = GetRecordID(record);
    HoldStrokeBlocks(id);
    size_t entryIndex = 0;
    const auto keptBlock = [&](const std::string& fileName) { return KeptBlock(id, entryIndex, fileName); };
    std::string name;
    if (!GetItemText(record, "Name", name))
        return qelReportFailure(kRevert, "cannot get record name");
    qelWriteToLog("M4TRio_Backup - Reverting to record '" + name + "'");
    if (qelVar mapList = rec.GetItemA("MapList"))
    {
        CqProgBox box;
        box.ShowWnd(5);
        const int n = qlist_nItems(mapList);
        const bool showProgress = n >= 3;
        if (showProgress)
            qprogbox_SetTitle(box.GetHandle(), ("Restoring record '" + name + "'").c_str());
        for (int i = 0; i < n; ++i)
        {
            qelVar entry = qlist_GetItemI(mapList, i);
            if (showProgress)
            {
                std::string mapName;
                GetItemText(entry, "MapName", mapName);
                qprogbox_SetTitle(box.GetHandle(), ("Restoring map '" + mapName + "'").c_str());
                // Cancel stops between entries.
                if (!qprogbox_SetProgress(box.GetHandle(), i, n))
                    return qelReportFailure(kRevert, "revert of record '" + name + "' cancelled");
            }
            entryIndex = static_cast<size_t>(i);
            if (!RevertEntry(entry, keptBlock))
                return false;
        }
    }
    // Settings and script belong to the record as much as its maps: a record
    // whose settings or script did not come back is not restored, so it is
    // kept and nothing older is applied over it.
    if (qelVar settings = rec.GetItemA("ProjectSettings"))
    {
        qelVar project = qproj_GetSettingsList();
        if (!project || !qvar_CopyValue(project, settings))
            return qelReportFailure(kRevert, "cannot restore project settings");
    }
    // The maps come back as calculated as they were when the record was
    // made, so nothing asks for a recalculation of what is back.
    if (!RevertState(record))
        return qelReportFailure(kRevert, "cannot restore the state of the maps");
    std::string script;
    if (GetItemText(record, "RestoreScript", script) && !script.empty() &&
        !qscript_Execute("qs", script.c_str(), nullptr))
        return qelReportFailure(kRevert, "restore script failed");
    return true;
}

bool CM4TRio_BackupApp::Restore(bool deleteAfter)
{
    const int count = GetRecordCount();
    if (count == 0)
        return false;
    qelVar record = GetRecord(count - 1);
    if (!record)
        return qelReportFailure("CM4TRio_BackupApp::Restore", "cannot get record");
    const int32_t id = GetRecordID(record);
    // The writer goes on with the blocks of a record that is kept, and
    // never starts on those of one that goes.
    if (!RevertRecord(record))
    {
        ReleaseStrokeBlocks(id);
        return qelReportFailure("CM4TRio_BackupApp::Restore", "cannot revert record");
    }
    if (!deleteAfter)
    {
        ReleaseStrokeBlocks(id);
        return true;
    }
    if (!DeleteRecord(count - 1))
    {
        ReleaseStrokeBlocks(id);
        return qelReportFailure("CM4TRio_BackupApp::Restore", "cannot delete record");
    }
    return true;
}

void CM4TRio_BackupApp::OfferToDropNewest()
{
    const int count = GetRecordCount();
    std::string name;
    if (count == 0 || !GetItemText(GetRecord(count - 1), "Name", name))
        return;
    if (ShowMessage("The backup record '" + name + "' could not be restored.\r\nDelete it?",
                    kMbYesNoQuestion) == kIdYes)
        DeleteRecord(count - 1);
}
