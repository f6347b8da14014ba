// Map files of the project: saving and loading maps through their formats
// (plug-in formats, and RAW built in), exports at other sizes, conversions
// between RAM maps and mosaics, the automatic save and load of a project map
// under its project file name, and opening a mosaic as a project map.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/BatchFiles.h"
#include "base/FileTokens.h"
#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "host/CFileConfigTileFormat.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/LentMapVar.h"
#include "maps/MapDefs.h"
#include "maps/MapResample.h"
#include "maps/MapSettings.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/SafeNames.h"
#include "platform/Time.h"
#include "project/CMapGroup.h"
#include "project/ProjectFileUtil.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"


namespace
{
// Prefers the type the map holds now and falls back on the nominal type when that is 0.
// LoadMapFile and AutoLoadMap need this, because the map they are about to fill may not have a
// type of its own yet.
int MapTypeOf(const CMapWrap& map)
{
    return map.GetMapType() ? map.GetMapType() : map.GetNominalType();
}

// Returns 0 for a missing option list, an absent option, an option of another type and a failed
// read alike, so a caller cannot tell these from a stored 0. LoadRAW relies on it: an absent width
// or height fails its size test, while an absent header size simply means that no header is
// skipped.
int OptionInt(const CFileConfig& cfg, const char* name)
{
    CVarList* options = nullptr;
    int value = 0;
    if (!cfg.GetOptionList(&options) || !options || options->GetItemTypeA(name) != VarID_int)
        return 0;
    return cfg.GetOptionValue(name, VarID_int, &value) ? value : 0;
}

// Works like OptionInt, with false standing for whatever cannot be read. SaveRAW therefore keeps
// the file name as given unless the option exists, is a bool and is set.
bool OptionBool(const CFileConfig& cfg, const char* name)
{
    CVarList* options = nullptr;
    bool value = false;
    if (!cfg.GetOptionList(&options) || !options || options->GetItemTypeA(name) != VarID_bool)
        return false;
    return cfg.GetOptionValue(name, VarID_bool, &value) && value;
}

// The checks both exports make of the map, the size and the file name.
bool CheckExport(const char* caller, const CMapWrap& map, const char* path, int nx, int ny)
{
    // The null test of the path has to stay ahead of the test for an empty one, which reads the
    // first character. The caller must already have ruled out a null map, since the map arrives
    // here by reference.
    if (!map.IsInitialised())
        return ReportFailure(caller, "map not initialsied");
    if (nx < 1 || ny < 1)
        return ReportFailure(caller, "invalid map size");
    if (!path)
        return ReportFailure(caller, "null pointer to filename");
    if (!*path)
        return ReportFailure(caller, "zero-length filename");
    return true;
}
} // namespace

// --- The two workhorses ------------------------------------------------------------------

bool CMapGroup::SaveMapFile3(CMapWrap* pMap, const char* path, CVar* pFormatVar, bool setAsMapFile, bool showProgress)
{
    // A null path becomes an empty string, so logging and the test below treat both alike. A
    // format passed in wins over the file's extension; only without one is the format looked up
    // from the extension and the map's type. The format's record then decides between a plug-in
    // and the built-in RAW writer.
    const std::string file = path ? path : "";
    WriteLogStr(FormatStr("Saving map file '%s'", file.c_str()));
    if (!pMap || file.empty())
        return ReportFailure("CMapGroup::SaveMapFile3", "cannot get file config");
    if (!pFormatVar)
        pFormatVar = GetFormatByExt(nullptr, pMap->GetMapType(), prjfile::MapFileExt(file, nullptr, pMap->GetMapType()).c_str());
    if (!pFormatVar)
        return ReportFailure("CMapGroup::SaveMapFile3", "cannot get file config");
    CFileConfig* pCfg = FileConfigOf(pFormatVar);
    if (!pCfg)
        return ReportFailure("CMapGroup::SaveMapFile3", "cannot get config data");
    bool ok = false;
    // The plug-in flag is tested before the extension, so a plug-in format that also uses the
    // extension RAW goes to its plug-in and not to SaveRAW.
    if (pCfg->IsPluginFormat)
    {
        // The plug-in receives the map through the variable that temp supplies, not as pMap
        // itself. If temp has none to give, the condition stops there and the save fails without
        // the plug-in being called. temp must outlive the call, hence the shared scope.
        CLentMapVar temp(pMap);
        ok = temp.Get() && FORMAT_SaveMapFile(*pCfg, temp.Get(), file.c_str(), pFormatVar, setAsMapFile, showProgress);
    }
    else if (EqualNoCase(pCfg->FileExt, "RAW"))
    {
        ok = SaveRAW(file.c_str(), pMap, setAsMapFile, pFormatVar);
    }
    else
    {
        // The format's own extension is what was judged here, not that of the path. This case
        // shows a notification and returns at once, so the general "save failed" line below is
        // logged only for a writer that was tried.
        ShowNotification(FormatStr("CMapGroup::SaveMapFile3 error\r\n - file format '.%s' (%s) is not supported for this map",
                                  pCfg->FileExt.c_str(), pFormatVar->GetName().c_str()),
                         platform::MB_ICONINFORMATION);
        return false;
    }
    if (!ok)
    {
        WriteLogStr("CMapGroup::SaveMapFile3 error:\r\n - save failed");
        return false;
    }
    return true;
}

// Fills pMap from a file. The type comes from the caller and not from the map, which may still be
// empty. With no format given, the type's short name, the type and the file's extension together
// pick one; after that the choice between plug-in and RAW runs as in SaveMapFile3.
bool CMapGroup::LoadMapFile2(CMapWrap* pMap, const char* path, int mapType, CVar* pFormatVar, bool setAsMapFile,
                             bool showProgress)
{
    const std::string file = path ? path : "";
    // This value survives only when the caller passes a format. The RAW test further down then
    // goes by the path, not by the format's record: "land.raw" reaches LoadRAW, while "land.r16"
    // with a format that is no plug-in is refused.
    std::string ext = prjfile::LastDotExt(file);
    if (!pMap || file.empty())
        return ReportFailure("CMapGroup::LoadMapFile2", "cannot get config var");
    if (!pFormatVar)
    {
        std::string shortName;
        if (!GetMapTypeShortName(mapType, shortName))
            return ReportFailure("CMapGroup::LoadMapFile2", "cannot get config var");
        // The extension is taken again, now with the map type known, and replaces the plain text
        // after the last dot. The same value serves the format lookup and the later RAW test, so
        // the two cannot disagree.
        ext = prjfile::MapFileExt(file, shortName.c_str(), mapType);
        pFormatVar = GetFormatByExt(shortName.c_str(), mapType, ext.c_str());
        if (!pFormatVar)
        {
            ReportError(FormatStr("CMapGroup::LoadMapFile2 error:\r\n - cannot get assumed format var for file '%s'", GetFileName(file).c_str()));
            return false;
        }
    }
    CFileConfig* pCfg = FileConfigOf(pFormatVar);
    if (!pCfg)
        return ReportFailure("CMapGroup::LoadMapFile2", "cannot get config data");
    bool ok = false;
    if (pCfg->IsPluginFormat)
    {
        CLentMapVar temp(pMap);
        ok = temp.Get() &&
             FORMAT_LoadMapFile(*pCfg, temp.Get(), file.c_str(), mapType, pFormatVar, setAsMapFile, showProgress);
    }
    else if (EqualNoCase(ext, "raw"))
    {
        ok = LoadRAW(file.c_str(), pMap, mapType, pFormatVar);
    }
    else
    {
        ReportError(FormatStr("CMapGroup::LoadMapFile2 error\r\n - File extension '%s' is not supported", ext.c_str()));
        return false;
    }
    if (!ok)
    {
        WriteLogStr("CMapGroup::LoadMapFile2 error\r\n - error loading file");
        return false;
    }
    return true;
}

// --- RAW ---------------------------------------------------------------------------------

bool CMapGroup::SaveRAW(const char* path, CMapWrap* pMap, bool setAsMapFile, CVar* pFormatVar)
{
    // Height maps (MAPTYPE_HF) are refused here and in LoadRAW, so they can be stored as RAW only
    // through a plug-in format. These refusals give no message of their own; SaveMapFile3 logs the
    // failure.
    if (!path || !pMap || pMap->GetMapType() == MAPTYPE_HF || !pMap->IsInitialised())
        return false;
    const CFileConfig* pCfg = FileConfigOf(pFormatVar);
    const bool appendSize = pCfg && OptionBool(*pCfg, "Export.AppendSizeToFilename");
    // The rows are written straight from the map's memory through GetLinePtr, so only a map held
    // in RAM is accepted. A mosaic has to be combined or exported by another route first.
    if (pMap->GetAllocMode() != MAPALLOC_RAM)
    {
        ReportError("CMapGroup::SaveRAW error\n - cannot retrieve sub-map handle");
        return false;
    }
    const int nx = pMap->GetWidth();
    const int ny = pMap->GetHeight();
    // With the option on, the size goes between name and extension, since a RAW file does not
    // record it: "land.raw" for a map of 1024 x 512 becomes "land_1024x512.raw".
    const std::string file = appendSize ? FormatStr("%s_%dx%d.raw", prjfile::StripLastDotExt(path).c_str(), nx, ny) : std::string(path);
    // Both factors are widened before multiplying, so the product is not formed in int. The file
    // is just the rows from 0 to ny - 1 without header or padding: 1024 pixels of 4 bytes give
    // 4096 bytes a row.
    const size_t rowBytes = static_cast<size_t>(nx) * static_cast<size_t>(pMap->GetPixelSize());
    platform::ReplacingFile out;
    int code = 0;
    bool ok = out.Open(file, code);
    for (int y = 0; ok && y < ny; ++y)
    {
        const uint8_t* row = pMap->GetLinePtr(y);
        ok = row && out.Write(row, rowBytes, code);
    }
    // Commit is reached only if the file opened and no row failed, so an interrupted write is
    // never committed. The one message covers a failed open, write and commit alike.
    if (!ok || !out.Commit(false, code))
    {
        ReportError("CMapGroup::SaveRAW error\n - cannot open file for writing");
        return false;
    }
    // Exports pass false here: writing a copy elsewhere must not mark the project map as saved or
    // point it at the exported file.
    if (setAsMapFile)
    {
        pMap->SetMapFlag(MAPFLAG_SAVED, true);
        pMap->SetMapFlag(MAPFLAG_MODIFIED, false);
        pMap->SetFilePath(path);
    }
    return true;
}

// Reads pixels that carry no description of themselves, so width, height and header size come from
// the format's import options and the pixel size from mapType. LoadMapFile2 calls it for the
// extension "raw". The map is created first and then filled row by row; any failure after that
// point frees it again.
bool CMapGroup::LoadRAW(const char* path, CMapWrap* pMap, int mapType, CVar* pFormatVar)
{
    if (!path || !pMap || mapType == MAPTYPE_HF)
        return false;
    const CFileConfig* pCfg = FileConfigOf(pFormatVar);
    if (!pCfg)
        return ReportFailure("CMapGroup::LoadRAW", "can't get file config data");
    const int nx = OptionInt(*pCfg, "Import.Width");
    const int ny = OptionInt(*pCfg, "Import.Height");
    const int header = OptionInt(*pCfg, "Import.HeaderSize");
    const int bpp = PixelMemSizeOf(mapType);
    if (bpp <= 0)
        return ReportFailure("CMapGroup::LoadRAW", "can't get pixel mem size");
    // A header size of 0 is valid and means that pixels start at the first byte. Width and height
    // must be at least 1, which also catches options that are missing, as OptionInt gives 0 for
    // them.
    if (nx < 1 || ny < 1 || header < 0)
        return ReportFailure("CMapGroup::LoadRAW", "invalid size");
    // From here on the map is initialised, so the failure exits below must call FreeMap, or a map
    // without its pixels would be left looking loaded.
    if (!pMap->InitMap(nx, ny, mapType, 1.0f, false))
        return ReportFailure("CMapGroup::LoadRAW", "cannot initialise map");
    if (pMap->GetAllocMode() != MAPALLOC_RAM)
    {
        ReportError("CMapGroup::LoadRAW error:\r\n - cannot get sub map");
        pMap->FreeMap(true);
        return false;
    }
    std::string refusal;
    const platform::ReadFilePtr in = platform::OpenRegularFileStream(path, refusal);
    if (!in)
    {
        ReportError(refusal.empty() ? FormatStr("File '%s' not found", path) : "CMapGroup::LoadRAW error:\r\n - " + refusal);
        pMap->FreeMap(true);
        return false;
    }
    // The header is skipped by reading it, so that a file shorter than its
    // header is noticed as well.
    bool complete = true;
    std::vector<uint8_t> scratch(65536);
    // The header is read in pieces no larger than the buffer, so its size does not dictate the
    // memory used. A header of 100000 bytes takes two reads, 65536 and then 34464; a short read
    // clears complete and ends the loop.
    for (int64_t left = header; complete && left > 0;)
    {
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(scratch.size())));
        complete = std::fread(scratch.data(), 1, chunk, in.get()) == chunk;
        left -= static_cast<int64_t>(chunk);
    }
    const size_t rowBytes = static_cast<size_t>(nx) * static_cast<size_t>(bpp);
    // Rows go directly into the map's memory. Reading stops at the first short row, or at once if
    // the header was already incomplete. Bytes after the last row are not looked at, so a file
    // that is too long still loads.
    for (int y = 0; complete && y < ny; ++y)
    {
        uint8_t* row = pMap->GetLinePtr(y);
        complete = row && std::fread(row, 1, rowBytes, in.get()) == rowBytes;
    }
    // The size in the message is worked out in 64 bits. For a 16-byte header and 512 x 512 pixels
    // of 2 bytes it is 16 + 1024 * 512 = 524304 bytes, which lets the user compare the import
    // options with the real file.
    if (!complete)
    {
        // A short file must not pass for the whole map.
        ReportError(FormatStr("CMapGroup::LoadRAW error:\r\n - file '%s' is shorter than %lld bytes (header %d, %d x %d pixels of %d bytes)",
                             path, static_cast<long long>(header) + static_cast<long long>(rowBytes) * ny, header, nx, ny, bpp));
        pMap->FreeMap(true);
        return false;
    }
    // The map is marked ready only now that no row is missing. Its content equals the file, so the
    // modified flag is cleared as well.
    pMap->SetMapFlag(MAPFLAG_READY, true);
    pMap->SetMapFlag(MAPFLAG_MODIFIED, false);
    pMap->SetFilePath(path);
    return true;
}

// --- Formats by map name or extension ----------------------------------------------------

bool CMapGroup::SaveMapFile(const char* basePath, const char* mapName, const char* ext, bool setAsMapFile)
{
    // Saves a project map found by name. basePath may come with or without a map file extension,
    // because the chosen format supplies the final one. An empty ext means the map's active
    // format, which is how AutoSaveMap calls it.
    const std::string name = mapName ? mapName : "";
    if (name.empty())
        return ReportFailureHeaded("CMapGroup::SaveMapFile error", "Map name string length is zero");
    CMapWrap* pMap = nullptr;
    if (!GetMap(name.c_str(), &pMap))
    {
        ReportError(FormatStr("CMapGroup::SaveMapFile error\r\n - '%s' is not a recognised map name", name.c_str()));
        return false;
    }
    CVar* pFormatVar = nullptr;
    if (!ext || !*ext)
    {
        pFormatVar = GetActiveFormat(name.c_str(), pMap->GetMapType());
        if (!pFormatVar)
        {
            ReportError(FormatStr("CMapGroup::SaveMapFile error\r\n - Cannot get default format for map '%s'", name.c_str()));
            return false;
        }
    }
    else
    {
        pFormatVar = GetFormatByExt(name.c_str(), pMap->GetMapType(), ext);
        if (!pFormatVar)
            return ReportFailureHeaded("CMapGroup::SaveMapFile error", "Cannot get config var");
    }
    const CFileConfig* pCfg = FileConfigOf(pFormatVar);
    if (!pCfg)
        return ReportFailureHeaded("CMapGroup::SaveMapFile error", "Cannot get file config data");
    // An empty extension would produce a path ending in a bare dot, and no later call could find
    // the format from such a name.
    if (pCfg->FileExt.empty())
        return ReportFailureHeaded("CMapGroup::SaveMapFile error", "Invalid file extension");
    // Only the extension is replaced: dots of the map's and the project's
    // names stay, or two maps would write one file.
    const std::string recordExt = pCfg->FileExt;
    // recordExt is a copy of the record's extension, so the path and the later SetActiveFormatFor
    // call use the same text. With the base "land" and the extension "raw" the path is "land.raw".
    const std::string path = prjfile::StripMapFileExt(basePath ? basePath : "", name.c_str(), pMap->GetMapType()) + "." + recordExt;
    if (!SaveMapFile3(pMap, path.c_str(), pFormatVar, setAsMapFile, true))
        return ReportFailureHeaded("CMapGroup::SaveMapFile error", "call to SaveMapFile3 failed");
    // The format becomes the active one only after a successful save. If that step fails it is
    // reported, but the result stays true, as the file has already been written.
    if (!SetActiveFormatFor(name.c_str(), pMap->GetMapType(), recordExt.c_str()))
        ReportError("CMapGroup::SaveMapFile error\r\n - call to SetActiveFormatFor failed");
    return true;
}

bool CMapGroup::SaveMapFile2(CMapWrap* pMap, const char* path)
{
    // Saves a map that need not belong to the project, choosing the format from the path alone.
    // That is why an extension is compulsory here, unlike in SaveMapFile. On success the path
    // becomes the map's own file.
    if (!pMap)
        return ReportFailure("CMapGroup::SaveMapFile2", "NULL map handle");
    if (!path)
        return ReportFailure("CMapGroup::SaveMapFile2", "NULL name string");
    if (!*path)
        return ReportFailure("CMapGroup::SaveMapFile2", "zero-length name string");
    if (prjfile::LastDotExt(path).empty())
        return ReportFailure("CMapGroup::SaveMapFile2", "zero-length file extensions are illegal in this funtion");
    std::string shortName;
    // There is no project map name to look up a format with, so the short name of the map's type
    // takes its place. A type without one cannot be saved this way.
    if (!GetMapTypeShortName(pMap->GetMapType(), shortName))
    {
        ReportError(FormatStr("CMapGroup::SaveMapFile2 error:\r\n - map type %d is not a recognised map type", pMap->GetMapType()));
        return false;
    }
    const std::string ext = prjfile::MapFileExt(path, shortName.c_str(), pMap->GetMapType());
    CVar* pFormatVar = GetFormatByExt(shortName.c_str(), pMap->GetMapType(), ext.c_str());
    if (!pFormatVar)
    {
        ReportError(FormatStr("CMapGroup::SaveMapFile2 error:\r\n - Cannot get format '%s' for map type '%s'", ext.c_str(), shortName.c_str()));
        return false;
    }
    return SaveMapFile3(pMap, path, pFormatVar, true, true);
}

// Loads a file into an existing project map. An empty path is replaced by the map's default file
// name. The extension then selects the format, or, if there is none, the active format supplies
// the extension. The actual reading is left to LoadMapFile2.
bool CMapGroup::LoadMapFile(const char* path, const char* mapName)
{
    WriteLogStr("CMapGroup::LoadMapFile");
    const uint32_t start = platform::GetTickCount();
    const std::string name = mapName ? mapName : "";
    CMapWrap* pMap = nullptr;
    if (!GetMap(name.c_str(), &pMap))
    {
        ReportError(FormatStr("CMapGroup::LoadMapFile error\r\n - Unknown map '%s'", name.c_str()));
        return false;
    }
    const int type = MapTypeOf(*pMap);
    std::string file = path ? path : "";
    if (file.empty() && !GetDefaultFilenameFor(name.c_str(), file))
    {
        ReportError(FormatStr("CMapGroup::LoadMapFile error\r\n - Could not get default filename for map '%s'", name.c_str()));
        return false;
    }
    std::string ext = prjfile::MapFileExt(file, name.c_str(), type);
    CVar* pFormatVar = nullptr;
    if (!ext.empty())
    {
        pFormatVar = GetFormatByExt(name.c_str(), type, ext.c_str());
        if (!pFormatVar)
        {
            ReportError(FormatStr("CMapGroup::LoadMapFile error\r\n - File extension '%s' is unrecognised for map '%s'", ext.c_str(),
                                 name.c_str()));
            return false;
        }
    }
    else
    {
        // With a name such as "land" and an active format with the extension "raw", the file
        // opened is "land.raw". ext is updated too, because it is used again after the load to set
        // the active format.
        pFormatVar = GetActiveFormat(name.c_str(), type);
        const CFileConfig* pCfg = FileConfigOf(pFormatVar);
        if (!pCfg)
        {
            ReportError(FormatStr("CMapGroup::LoadMapFile error\r\n - Cannot retreive default format for map '%s'", name.c_str()));
            return false;
        }
        ext = pCfg->FileExt;
        file += "." + ext;
    }
    if (!LoadMapFile2(pMap, file.c_str(), type, pFormatVar, true, true))
    {
        WriteLogStr("CMapGroup::LoadMapFile error\r\n - Call to LoadMapFile2 failed");
        return false;
    }
    // The type is asked of the map again, since the load has just filled it. The result is not
    // checked: the map is loaded whether or not its format could be made the active one.
    SetActiveFormatFor(name.c_str(), pMap->GetMapType(), ext.c_str());
    WriteLogStr(FormatStr("CMapGroup::LoadMapFile - done in %dms", static_cast<int>(platform::GetTickCount() - start)));
    return true;
}

// --- Exports and conversions ----------------------------------------------------------------

bool CMapGroup::ExportMap(CMapWrap* pMap, const char* path, CVar* pFormatVar, int nx, int ny)
{
    // An export at the map's own size is an ordinary save. For another size the map is resampled
    // into a temporary mosaic, which is then saved instead. Both saves pass false for
    // setAsMapFile, so the project map keeps its file name and flags.
    WriteLogStr(FormatStr("Exporting map as '%s'", path ? path : ""));
    if (!pMap)
        return ReportFailure("CMapGroup::ExportMap", "invalid map handle");
    if (!CheckExport("CMapGroup::ExportMap", *pMap, path, nx, ny))
        return false;
    if (!pFormatVar)
        return ReportFailure("CMapGroup::ExportMap", "null pointer to config var");
    if (nx == pMap->GetWidth() && ny == pMap->GetHeight())
        return SaveMapFile3(pMap, path, pFormatVar, false, true);

    // The temporary map lives inside this variable and goes with it on every return below. The
    // cast to CMapWrap holds only because the variable was created as VarID_map.
    CVar temp;
    if (!temp.Create(VarID_map, "ExportMap"))
        return ReportFailure("CMapGroup::ExportMap", "call to InitMosaic failed");
    auto* pSwap = static_cast<CMapWrap*>(temp.GetDataPtr());
    // The mosaic is kept in the session's temporary folder, away from the export's target, so a
    // failed resampling leaves nothing under the name the user chose.
    const std::string swap = Join(Join(maps_GetSessionTempDir(), "ExportMap"), "swap.mmf");
    if (!pSwap->InitMosaic(nx, ny, 512, pMap->GetMapType(), pMap->GetName().c_str(), swap, nullptr, pMap->GetHorizScale(),
                           pMap->GetWrapFlag(), true))
        return ReportFailure("CMapGroup::ExportMap", "call to InitMosaic failed");
    if (!maps_ResampleMap(pMap, pSwap, nx, ny, 0))
        return ReportFailure("CMapGroup::ExportMap", "resizing failed");
    return SaveMapFile3(pSwap, path, pFormatVar, false, true);
}

bool CMapGroup::ExportMosaic(CMapWrap* pMap, const char* path, CVar* pFormatVar, const char* mosaicName, int tileSize,
                             int nx, int ny)
{
    // This must come before the log line, which already reads the map's size and tile size.
    if (!pMap)
        return ReportFailure("CMapGroup::ExportMosaic", "invalid map handle");
    WriteLogStr(FormatStr("CMapGroup::ExportMosaic - exporting mosaic as '%s'\r\n - nx = %d (orig %d)\r\n - ny = %d (orig %d)\r\n - tile "
                         "size = %d (orig %d)",
                         path ? path : "", nx, pMap->GetWidth(), ny, pMap->GetHeight(), tileSize, pMap->GetMosaicTileSize()));
    if (!CheckExport("CMapGroup::ExportMosaic", *pMap, path, nx, ny))
        return false;
    // The shared pointer has to stay in scope for the whole method, because the calls below get
    // only the raw pointer from it.
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(pFormatVar);
    if (!format)
        return ReportFailure("CMapGroup::ExportMosaic", "null pointer to config var");
    const std::string name = mosaicName ? mosaicName : "";
    // At unchanged size the map writes the mosaic itself and no second map is needed. The tile
    // size may still differ from the current one, as it is passed on separately.
    if (nx == pMap->GetWidth() && ny == pMap->GetHeight())
    {
        if (!pMap->ExportMosaic(path, format.get(), name.c_str(), tileSize))
            return ReportFailure("CMapGroup::ExportMosaic", "call to CMapWrap::ExportMosaic failed");
        WriteLogStr("CMapGroup::ExportMosaic - OK");
        return true;
    }
    // The exported terrain covers the same ground at the new size.
    const double ratio = static_cast<double>(pMap->GetPixelCount()) / (static_cast<double>(nx) * static_cast<double>(ny));
    // The square root turns a ratio of areas into one of lengths. Going from 1024 x 1024 at scale
    // 1 to 512 x 512 gives a ratio of 4 and a scale of 2, so the side still measures 1024 units.
    const float scale = static_cast<float>(pMap->GetHorizScale() * std::sqrt(ratio));
    WriteLogStr("CMapGroup::ExportMosaic - initialising temp mosaic");
    CMapWrap local;
    // Unlike the swap file in ExportMap, this mosaic is created directly at the target path, so
    // resampling into it already produces the export and no separate save follows.
    if (!local.InitMosaic(nx, ny, tileSize, pMap->GetMapType(), name.c_str(), path, format.get(), scale, pMap->GetWrapFlag(), true))
        return ReportFailure("CMapGroup::ExportMosaic", "cannot initialise export map");
    if (!maps_ResampleMap(pMap, &local, nx, ny, 0))
        return ReportFailure("CMapGroup::ExportMosaic", "call to resize failed");
    // The map is freed explicitly, because a failure at this point must fail the export and a
    // destructor could not return one.
    if (!local.FreeMap(true))
        return false;
    WriteLogStr("CMapGroup::ExportMosaic - OK");
    return true;
}

// Unlike ExportMosaic, this does not insist on a format: if none can be obtained from the
// variable, a null pointer is handed to the map. Null names are passed as empty strings.
bool CMapGroup::SplitToMosaic(CMapWrap* pMap, int tileSize, const char* mosaicName, const char* path, CVar* pFormatVar)
{
    WriteLogStr("Splitting mosaic");
    if (!pMap)
        return false;
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(pFormatVar);
    return pMap->SplitToMosaic(tileSize, mosaicName ? mosaicName : "", path ? path : "", format.get());
}

bool CMapGroup::CombineMosaic(CMapWrap* pMap)
{
    WriteLogStr("Combining mosaic");
    return pMap && pMap->CombineMosaic();
}

// --- Automatic save and load of project maps ---------------------------------------------------

bool CMapGroup::AutoSaveMap(const char* mapName)
{
    // Saves a project map to where the project expects it. The map is marked busy during the
    // write, so the failure exits after that point must release the flag, or later saves and loads
    // would find the map busy.
    const std::string name = mapName ? mapName : "";
    WriteLogStr(FormatStr("Saving map '%s'", name.c_str()));
    CMapWrap* pMap = nullptr;
    if (!GetMap(name.c_str(), &pMap))
        return ReportFailure("CMapGroup::AutoSaveMap", "invalid map name");
    if (!pMap->IsInitialised())
        return ReportFailure("CMapGroup::AutoSaveMap", "map not initialised");
    if (!pMap->SetBusyFlag(true))
    {
        ReportError(FormatStr("CMapGroup::AutoSaveMap error:\r\n - map '%s' is busy", name.c_str()));
        return false;
    }
    // A mosaic already has its files and only needs flushing. Any other map is written whole under
    // its project file name, in its active format because no extension is passed.
    if (pMap->GetAllocMode() == MAPALLOC_MOSAIC)
    {
        if (!pMap->FlushMosaic(true))
        {
            pMap->SetBusyFlag(false);
            ReportError(FormatStr("CMapGroup::AutoSaveMap error:\r\n - call to SaveMosaic failed for map '%s'", name.c_str()));
            return false;
        }
    }
    else
    {
        std::string file;
        if (!GetFilenameFor(name.c_str(), file, false))
        {
            pMap->SetBusyFlag(false);
            ReportError(FormatStr("CMapGroup::AutoSaveMap error:\r\n - call to GetFilenameFor failed for map '%s'", name.c_str()));
            return false;
        }
        if (!SaveMapFile(file.c_str(), name.c_str(), nullptr, true))
        {
            pMap->SetBusyFlag(false);
            ReportError(FormatStr("CMapGroup::AutoSaveMap error:\r\n - call to SaveMapFile failed for map '%s'", name.c_str()));
            return false;
        }
    }
    pMap->SetBusyFlag(false);
    // Set for both kinds of map: the flush path does not go through a writer that sets these
    // flags. AutoLoadMap refuses a map without the saved flag, so this is what allows it to be
    // loaded again.
    pMap->SetMapFlag(MAPFLAG_SAVED, true);
    pMap->SetMapFlag(MAPFLAG_MODIFIED, false);
    if (name == "HF")
        UnifyMosaicScaleHF();
    // The water body list belongs to WM and is saved along with it under its own project name. If
    // that name cannot be found, this is reported, but the map's save still counts as successful.
    if (name == "WM")
    {
        std::string wbl;
        if (!GetFilenameFor("WBL", wbl, false))
            ReportError("CMapGroup::AutoSaveMap error:\r\n - cannot get filename for WBL");
        else
            WBL_SaveList(wbl.c_str());
        UnifyMosaicScaleWM();
    }
    return true;
}

// Reloads a project map from its project file. It notes the settings, frees the old content, loads
// a mosaic or a single file, then restores the mipmaps, the active format and, for WM, the water
// body list. Only a failure of the map itself fails the call; the later extras are logged and
// dropped.
bool CMapGroup::AutoLoadMap(const char* mapName)
{
    const std::string name = mapName ? mapName : "";
    WriteLogStr(FormatStr("\r\nCMapGroup::AutoLoadMap - loading '%s'", name.c_str()));
    const uint32_t start = platform::GetTickCount();
    if (!mapName)
        return ReportFailure("CMapGroup::AutoLoadMap", "NULL map name");
    CMapWrap* pMap = nullptr;
    if (!GetMap(name.c_str(), &pMap))
        return ReportFailure("CMapGroup::AutoLoadMap", "invalid map name");
    if (!HasProjectPath())
        return ReportFailure("CMapGroup::AutoLoadMap", "cannot load map file because group name is invalid");
    if (!pMap->GetMapFlag(MAPFLAG_SAVED))
        return ReportFailure("CMapGroup::AutoLoadMap", "cannot load map that not been saved");
    std::string file;
    if (!GetFilenameFor(name.c_str(), file, false))
        return ReportFailureHeaded("CMapGroup::AutoLoadMap error", "cannot get filename");
    const bool mipsEnabled = pMap->GetMipMapsEnabled();
    const int mipIncrement = pMap->GetMipIncrement();
    const int mipMax = pMap->GetMipMaxStep();
    const int type = MapTypeOf(*pMap);
    // Read before the map is freed, which clears its settings and flags.
    const bool mosaic = pMap->GetMapFlag(MAPFLAG_MOSAIC);
    // Busy is tested before anything is freed, so a map in use keeps its content. The flag itself
    // is taken only after FreeMap, since freeing clears the map's flags.
    if (pMap->GetBusyFlag())
        return ReportFailure("CMapGroup::AutoLoadMap", "map is busy");
    if (pMap->IsInitialised() && !pMap->FreeMap(true))
        return false;
    if (!pMap->SetBusyFlag(true))
        return ReportFailure("CMapGroup::AutoLoadMap", "cannot take map control (map is busy)");
    bool loaded = false;
    if (mosaic)
    {
        // The master file names the map it fills; it must be this one.
        loaded = LoadMosaic(file.c_str()) && pMap->IsInitialised();
        if (!loaded)
            ReportError("CMapGroup::AutoLoadMap error:\r\n - cannot load mosaic map");
    }
    else
    {
        // No format is passed, so LoadMapFile2 finds it from the extension of the project file
        // name and the type noted before the map was freed.
        loaded = LoadMapFile2(pMap, file.c_str(), type, nullptr, true, true);
        if (!loaded)
            ReportError(FormatStr("CMapGroup::AutoLoadMap error:\r\n - cannot load map file '%s'", file.c_str()));
    }
    if (!loaded)
    {
        pMap->SetBusyFlag(false);
        pMap->FreeMap(true);
        return false;
    }
    if (mipsEnabled)
    {
        WriteLogStr(FormatStr("CMapGroup::AutoLoadMap - loading mipmaps (step %d, max %d)", mipIncrement, mipMax));
        const uint32_t mipStart = platform::GetTickCount();
        pMap->SetMipMapsEnabled(true);
        pMap->SetMipIncrement(mipIncrement);
        pMap->SetMipMaxStep(mipMax);
        bool ok = true;
        // Steps are powers of the increment: 2 with a maximum of 16 gives 2, 4, 8 and 16. An
        // increment below 2 would never grow past the maximum, so it skips the loop. The 64-bit
        // counter keeps the last multiplication from overflowing, and any step used in the body
        // fits an int.
        for (int64_t step = mipIncrement; ok && mipIncrement >= 2 && step <= mipMax; step *= mipIncrement)
        {
            CVar* pLevelVar = nullptr;
            // Levels are stored in the map's list under their step as text, such as "4". An
            // existing entry is reused, which is why a mosaic level may have to be freed before it
            // is loaded.
            if (!pMap->GetMipMapList().GetOrCreate(VarID_map, std::to_string(step).c_str(), &pLevelVar) || !pLevelVar)
            {
                ReportError("CMapGroup::AutoLoadMap error:\r\n - can neither get nor create mipmap");
                ok = false;
                break;
            }
            auto* pLevel = static_cast<CMapWrap*>(pLevelVar->GetDataPtr());
            pLevel->SetNominalType(pMap->GetNominalType());
            std::string levelName;
            std::string levelFile;
            if (!mxMip_GetMipMapNames(pMap, static_cast<int>(step), levelName, levelFile))
            {
                WriteLogStr("CMapGroup::AutoLoadMap error:\r\n - cannot get mipmap filename");
                ok = false;
                break;
            }
            // A missing level file is no error for the map: it is logged, and the clean-up after
            // the loop removes the mipmaps while the map stays loaded.
            if (!myPathFileExists(levelFile))
            {
                WriteLogStr("CMapGroup::AutoLoadMap error:\r\n - mipmap file not found");
                ok = false;
                break;
            }
            if (EqualNoCase(prjfile::LastDotExt(levelFile), "mmf"))
            {
                if (pLevel->IsInitialised())
                    pLevel->FreeMap(true);
                if (!pLevel->LoadMosaic(levelFile))
                {
                    WriteLogStr("CMapGroup::AutoLoadMap error:\r\n - cannot load mipmap mosaic");
                    ok = false;
                    break;
                }
            }
            else
            {
                CVar* pFormatVar = GetFormatByExt(nullptr, type, prjfile::MapFileExt(levelFile, nullptr, type).c_str());
                if (!pFormatVar)
                {
                    WriteLogStr("CMapGroup::AutoLoadMap error:\r\n - cannot get mipmap file format");
                    ok = false;
                    break;
                }
                // The level is loaded without becoming the owner of a map file and without showing
                // progress, as it is only a part of the map above it.
                if (!LoadMapFile2(pLevel, levelFile.c_str(), type, pFormatVar, false, false))
                {
                    WriteLogStr("CMapGroup::AutoLoadMap error:\r\n - cannot load mipmap file");
                    ok = false;
                    break;
                }
            }
            pLevel->SetMapFlag(MAPFLAG_READY, true);
        }
        // The levels are kept all together or not at all. If step 8 fails after 2 and 4 have
        // loaded, those two are cleared as well, so no gap is left in the chain.
        if (!ok)
        {
            WriteLogStr("CMapGroup::AutoLoadMap - clearing invalid mipmaps");
            mxMip_ClearMipMaps(pMap);
        }
        else
        {
            WriteLogStr(FormatStr("CMapGroup::AutoLoadMap - mipmaps loaded OK in %dms", static_cast<int>(platform::GetTickCount() - mipStart)));
        }
    }
    pMap->SetMapFlag(MAPFLAG_READY, true);
    pMap->SetMapFlag(MAPFLAG_SAVED, true);
    pMap->SetBusyFlag(false);
    if (CMosaicTileFormat* format = pMap->GetFormat())
    {
        WriteLogStr("CMapGroup::AutoLoadMap - setting map format");
        if (!SetActiveFormatFor(name.c_str(), pMap->GetMapType(), format->GetFileExt().c_str()))
            WriteLogStr("CMapGroup::AutoLoadMap error:\r\n - call to SetActiveFormatFor failed");
        // Choosing the format again must not cost the map its saved state.
        pMap->SetMapFlag(MAPFLAG_SAVED, true);
    }
    // The list is read only after WM itself has loaded. A project without a readable list still
    // gets its map, with a warning in the log.
    if (name == "WM")
    {
        std::string wbl;
        if (!GetFilenameFor("WBL", wbl, false))
        {
            WriteLogStr("CMapGroup::AutoLoadMap error:\r\n - cannot get WBL file name");
        }
        else
        {
            WriteLogStr("CMapGroup::AutoLoadMap - loading WBL");
            if (!WBL_LoadList(wbl.c_str()))
                WriteLogStr("CMapGroup::AutoLoadMap warning:\r\n - cannot load water body list");
        }
    }
    WriteLogStr(FormatStr("CMapGroup::AutoLoadMap report: '%s' loaded OK (type = %d, size = %d x %d)", file.c_str(), pMap->GetMapType(),
                         pMap->GetWidth(), pMap->GetHeight()));
    WriteLogStr(FormatStr("CMapGroup::AutoLoadMap - done in %dms", static_cast<int>(platform::GetTickCount() - start)));
    return true;
}

// --- Opening a mosaic as a project map -----------------------------------------------------------

bool CMapGroup::LoadMosaic(const char* path)
{
    // The file is read twice: first here, for the name and type that decide which project map to
    // fill, and then by that map's own LoadMosaic. AutoLoadMap also comes through here, so the
    // target is chosen by the file's content and not by the caller.
    if (!path)
        return ReportFailure("CMapGroup::LoadMosaic", "null pointer to filename string");
    if (!*path)
        return ReportFailure("CMapGroup::LoadMosaic", "zero-length filename string");
    const uint32_t start = platform::GetTickCount();
    WriteLogStr(FormatStr("CMapGroup::LoadMosaic - loading mosaic '%s'", path));
    if (!EqualNoCase(prjfile::LastDotExt(path), "mmf"))
    {
        ReportError(FormatStr("CMapGroup::LoadMosaic error\r\nUnable to load '%s'\r\n - unknown file extension", path));
        return false;
    }
    std::string name;
    std::string typeText;
    {
        std::string refusal;
        const platform::ReadFilePtr file = platform::OpenRegularFileStream(path, refusal);
        if (!file)
        {
            ReportError(FormatStr("CMapGroup::LoadMosaic error\r\nUnable to load '%s'\r\n - %s", path,
                                  refusal.empty() ? "file not found" : refusal.c_str()));
            return false;
        }
        std::string key;
        // Keys end at a colon or a line break, the three delimiters counted by the last argument.
        // Only the two keys below are used and the rest are passed over. The enclosing block
        // closes the file before the map opens it again.
        while (M4TRio_fread_delim(file.get(), key, ":\r\n", 3) > 0)
        {
            if (EqualNoCase(key, "#MosaicName"))
                M4TRio_fread_str(file.get(), name);
            else if (EqualNoCase(key, "#MosaicType"))
                M4TRio_fread_str(file.get(), typeText);
        }
    }
    // The type is required and the name is optional: a file with type HF and no name opens as the
    // map "HF".
    if (typeText.empty())
        return ReportFailureHeaded("CMapGroup::LoadMosaic error", "map type not specified");
    if (name.empty())
        name = typeText;
    // The name becomes a project map and, through it, folder names.
    CMapWrap* pMap = nullptr;
    if (!IsSafeName(name) || !GetOrCreateMap(name.c_str(), &pMap))
    {
        pMap = nullptr;
        const char* byType = nullptr;
        for (const char* t : {"DM", "HF", "WM", "AM", "TN"})
            if (EqualNoCase(typeText, t))
                byType = t;
        // The fallback for a name that is unsafe or cannot be created picks a standard map by
        // type, with "24bit" standing for TX. Since name later takes this spelling, a type written
        // "hf" yields "HF", which the case-sensitive name tests elsewhere need. An unknown type
        // leaves pMap null, so byType is set whenever name is assigned from it.
        if (EqualNoCase(typeText, "24bit"))
            byType = "TX";
        if (byType)
            (void)GetMap(byType, &pMap); // a missing map leaves pMap null, checked next
        if (!pMap)
        {
            ReportError(FormatStr("CMapGroup::LoadMosaic error\r\n - Cannot retrieve map '%s' when loading mosaic file '%s'", name.c_str(), path));
            return false;
        }
        name = byType;
    }
    // The old content goes before the new mosaic is read. If that load then fails, the map stays
    // without its former data.
    if (pMap->IsInitialised() && !pMap->FreeMap(true))
        return false;
    if (!pMap->LoadMosaic(path))
    {
        ReportError(FormatStr("CMapGroup::LoadMosaic error\r\n - error loading '%s'", path));
        return false;
    }
    // The map keeps its project name whatever the file calls the mosaic.
    pMap->SetName(name);
    CMosaicTileFormat* format = pMap->GetFormat();
    // A mosaic in a format without the native flag is converted at once, and a failed conversion
    // fails the whole load. The format pointer is fetched again afterwards, because the one taken
    // before the conversion may no longer be the map's.
    if (format && !(format->GetFlags() & MAPFORMAT_NATIVE))
    {
        WriteLogStr("CMapGroup::LoadMosaic - resaving in native format");
        if (!prjfile::ConvertToNativeMosaic(*this, *pMap, "CMapGroup::LoadMosaic"))
            return false;
        format = pMap->GetFormat();
    }
    if (format)
    {
        WriteLogStr("CMapGroup::LoadMosaic - setting active format");
        if (!SetActiveFormatFor(name.c_str(), 0, format->GetFileExt().c_str()))
            WriteLogStr(FormatStr("CMapGroup::LoadMosaic warning:\r\n - failed to set active format for map '%s' and file type '%s'", name.c_str(),
                                 format->GetFileExt().c_str()));
        // Set after the call that chooses the format, and regardless of its result, since the
        // mosaic does exist on disk. Without this flag AutoLoadMap would refuse to load the map
        // again.
        pMap->SetMapFlag(MAPFLAG_SAVED, true);
    }
    WriteLogStr(FormatStr("CMapGroup::LoadMosaic - done in %dms", static_cast<int>(platform::GetTickCount() - start)));
    return true;
}
