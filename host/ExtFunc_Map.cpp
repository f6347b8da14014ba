// Raw functions of the families "map" and "tile": map storage for plug-ins.
// Each checks its handle and forwards to the map wrapper, its mosaic and its
// tiles; the file operations go through the open project.
#include <cstdint>
#include <functional>
#include <string>

#include "base/TextUtils.h"
#include "host/CExtDLL.h"
#include "host/CFileConfigTileFormat.h"
#include "host/ExtFunc.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/MipMaps.h"
#include "maps/MosaicTile.h"
#include "vars/CVar.h"

using namespace m4tr::host;

namespace
{
// Null covers a null handle, a variable of another type and a map variable without data, so
// callers need one test.
CMapWrap* MapOf(qelVar hMap)
{
    return DataOfType<CMapWrap>(hMap, VarID_map);
}

// Runs call on the object hMap holds, guarded; failure when it holds none.
template <typename R, typename Call> R OnMap(const char* function, qelVar hMap, R failure, Call&& call)
{
    return OnDataOfType<CMapWrap>(function, hMap, VarID_map, failure, call);
}

// Tiles come as qelTile handles and not as variables, so the type check of DataOfType does not
// apply to them.
MosaicTile* TileOf(qelTile hTile)
{
    return TileFromHandle(hTile);
}

// What the map answers, or the fallback when the handle is no map.
template <typename R, typename Read> R ReadMap(qelVar hMap, Read read, R fallback)
{
    CMapWrap* pMap = MapOf(hMap);
    // read is a pointer to a CMapWrap getter, called through std::invoke; the cast brings its
    // result to the interface's type. No Guarded surrounds the call, so a getter that can throw
    // belongs in OnMap instead.
    return pMap ? static_cast<R>(std::invoke(read, pMap)) : fallback;
}

int TileIndex(const MosaicTile& tile)
{
    // Counts row by row, as ExtFunc_map_GetMosaicTile does: with 8 tiles across, tile (3, 2) has
    // index 3 + 2 * 8 = 19. Owner must not be null.
    return tile.x + tile.y * tile.Owner->GetnMapsX();
}

// The in-memory pixels of a tile, or null.
CSubMap* MemMapOf(const MosaicTile& tile)
{
    CSubMap* pSub = nullptr;
    // A tile without an owner has no mosaic to ask and gives null; pSub counts only when GetMemMap
    // reports success.
    return tile.Owner && tile.Owner->GetMemMap(tile.x, tile.y, &pSub) ? pSub : nullptr;
}

// The shared first steps of the functions that work on a locked tile's
// pixels: locked, in memory, not empty. Reports the failing step.
struct TileTexts
{
    // Complete messages, one for each step of LockedTilePixels in the order it checks them.
    // noPixels also serves later, when a pointer to the pixels cannot be had.
    const char* notLocked;
    const char* noMemMap;
    const char* noPixels;
};
CSubMap* LockedTilePixels(qelVar hID, const MosaicTile& tile, const TileTexts& texts)
{
    // The lock is tested first because an unlocked tile may leave memory, and a pointer taken from
    // it would then dangle.
    if (tile.LockCount.load() <= 0)
    {
        ReportPluginError(hID, texts.notLocked);
        return nullptr;
    }
    CSubMap* pSub = MemMapOf(tile);
    if (!pSub)
    {
        ReportPluginError(hID, texts.noMemMap);
        return nullptr;
    }
    // A sub-map can exist without usable pixels, so both the count and the allocation are tested
    // before callers ask for pointers.
    if (pSub->GetPixelCount() <= 0 || !pSub->IsAllocated())
    {
        ReportPluginError(hID, texts.noPixels);
        return nullptr;
    }
    return pSub;
}

// The pixels of a map or tile in one block; pixels held in rows are made
// contiguous first, with a warning (what names it in the texts).
template <typename Pixels>
void* ContiguousData(qelVar hID, Pixels& pixels, const char* caller, const char* what, const char* className,
                     const char* noData)
{
    // Rows held apart have no single address that covers all pixels. The warning is reported
    // before the conversion, so it is not lost when that fails.
    if (!pixels.IsContiguous())
    {
        ReportPluginError(hID, std::string(caller) + " warning:\r\n - calling GetDataPtr on non-contiguous " +
                                   what + "; will now automatically make contiguous.");
        // The comma operator drops the false from ReportPluginFailure and returns null. The
        // temporary string lives to the end of the full expression, long enough for the report.
        if (!pixels.MakeContiguous())
            return ReportPluginFailure(
                       hID, caller,
                       (std::string("call to ") + className + "::MakeContiguous failed").c_str()),
                   nullptr;
    }
    // Asked for only now, since making the pixels contiguous may move them. A null is reported
    // with the caller's own text and then returned.
    void* pData = pixels.GetDataPtr();
    if (!pData)
        ReportPluginError(hID, noData);
    return pData;
}
} // namespace

extern "C" {

// --- Life cycle, size and storage ---------------------------------------------------

bool ExtFunc_map_Init(qelVar hID, qelVar hMap, int32_t nx, int32_t ny, int32_t MapType, float HorizScale,
                      bool WrapFlag)
{
    return Guarded("map.Init", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        if (!pMap)
            return ReportPluginFailure(hID, "ExtFunc_map_Init", "variable is not a map");
        // A refusal by InitMap is passed on without a report here; only a wrong handle is
        // reported.
        return pMap->InitMap(nx, ny, MapType, HorizScale, WrapFlag);
    });
}

bool ExtFunc_map_Init2(qelVar hID, qelVar hMap, int32_t nx, int32_t ny, int32_t MapType, float HorizScale,
                       bool WrapFlag, uint32_t AllocFlags, int32_t TileSize)
{
    return Guarded("map.Init2", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        if (!pMap)
            return ReportPluginFailure(hID, "ExtFunc_map_Init2", "variable is not a map");
        // AllocFlags is unsigned in the raw interface and a plain int in the wrapper, hence the
        // cast.
        return pMap->InitMap2(nx, ny, MapType, HorizScale, WrapFlag, static_cast<int>(AllocFlags), TileSize);
    });
}

bool ExtFunc_map_InitMosaic(qelVar hID, qelVar hMap, int32_t nx, int32_t ny, int32_t MapType, float HorizScale,
                            bool WrapFlag, const char* FileName, int32_t TileSize, qelVar hFormat,
                            const char* MosaicName)
{
    return Guarded("map.InitMosaic", false, [&] {
        // The checks run from map variable to format to map data, and each has its own text, so
        // the report tells which one failed.
        CVar* pMapVar = VarOfType(hMap, VarID_map);
        if (!pMapVar)
            return ReportPluginFailure(hID, "ExtFunc_map_InitMosaic", "variable is not a map");
        CVar* pFormatVar = VarOfType(hFormat, VarID_FileConfig);
        // FromVar runs only on a FileConfig variable. A handle of another type and a record it
        // cannot convert end in the same report.
        std::shared_ptr<CFileConfigTileFormat> format =
            pFormatVar ? CFileConfigTileFormat::FromVar(pFormatVar) : nullptr;
        if (!format)
            return ReportPluginFailure(hID, "ExtFunc_map_InitMosaic", "file config is invalid");
        CMapWrap* pMap = static_cast<CMapWrap*>(pMapVar->GetDataPtr());
        if (!pMap)
            return ReportPluginFailure(hID, "ExtFunc_map_InitMosaic", "cannot get map data");
        // The order differs from the raw signature: TileSize moves in front of MapType. Both are
        // integers, so a swap would compile unnoticed. The local shared_ptr keeps the format alive
        // until the call returns.
        return pMap->InitMosaic(nx, ny, TileSize, MapType, MosaicName, FileName ? FileName : "", format.get(),
                                HorizScale, WrapFlag, true);
    });
}

bool ExtFunc_map_Free(qelVar, qelVar hMap)
{
    return OnMap("map.Free", hMap, false, [&](CMapWrap& map) { return map.FreeMap(true); });
}

int32_t ExtFunc_map_GetPixelSize(qelVar, qelVar hMap)
{
    // 0 stands for a handle that is no map, here and in the other integer getters built on
    // ReadMap.
    return ReadMap(hMap, &CMapWrap::GetPixelSize, int32_t{0});
}

int32_t ExtFunc_map_GetMapType(qelVar, qelVar hMap)
{
    return ReadMap(hMap, &CMapWrap::GetMapType, int32_t{0});
}

int32_t ExtFunc_map_GetWidth(qelVar, qelVar hMap)
{
    return ReadMap(hMap, &CMapWrap::GetWidth, int32_t{0});
}

int32_t ExtFunc_map_GetHeight(qelVar, qelVar hMap)
{
    return ReadMap(hMap, &CMapWrap::GetHeight, int32_t{0});
}

int32_t ExtFunc_map_GetAllocMode(qelVar, qelVar hMap)
{
    return ReadMap(hMap, &CMapWrap::GetAllocMode, int32_t{0});
}

bool ExtFunc_map_IsContiguous(qelVar, qelVar hMap)
{
    // false has two meanings: the pixels are not in one block, or the handle is no map.
    return ReadMap(hMap, &CMapWrap::IsContiguous, false);
}

bool ExtFunc_map_MakeContiguous(qelVar, qelVar hMap)
{
    // This can change how the pixels are stored, so pointers obtained earlier for the map may no
    // longer hold.
    return OnMap("map.MakeContiguous", hMap, false, [&](CMapWrap& map) { return map.MakeContiguous(); });
}

// --- Properties, flags, settings --------------------------------------------------

bool ExtFunc_map_GetWrapFlag(qelVar, qelVar hMap)
{
    return ReadMap(hMap, &CMapWrap::GetWrapFlag, false);
}

bool ExtFunc_map_SetWrapFlag(qelVar, qelVar hMap, bool WrapFlag)
{
    CMapWrap* pMap = MapOf(hMap);
    if (!pMap)
        return false;
    // The result says only that the handle was a map; nothing is taken back from the setter.
    pMap->SetWrapFlag(WrapFlag);
    return true;
}

bool ExtFunc_map_GetBusyFlag(qelVar, qelVar hMap)
{
    return ReadMap(hMap, &CMapWrap::GetBusyFlag, false);
}

bool ExtFunc_map_SetBusyFlag(qelVar, qelVar hMap, bool BusyFlag)
{
    CMapWrap* pMap = MapOf(hMap);
    // Here the setter can refuse, and its answer becomes the result.
    return pMap && pMap->SetBusyFlag(BusyFlag);
}

float ExtFunc_map_GetHorizScale(qelVar, qelVar hMap)
{
    // A handle that is no map answers 0.0.
    return OnMap("map.GetHorizScale", hMap, 0.0f, [&](CMapWrap& map) { return map.GetHorizScale(); });
}

bool ExtFunc_map_SetHorizScale(qelVar, qelVar hMap, float HorizScale)
{
    return Guarded("map.SetHorizScale", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        // The setter's own result: a refused scale is a failure.
        return pMap && pMap->SetHorizScale(HorizScale);
    });
}

bool ExtFunc_map_GetMinMaxAlt(qelVar, qelVar hMap, float* pMin, float* pMax)
{
    return Guarded("map.GetMinMaxAlt", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        if (!pMap || !pMin || !pMax)
            return false;
        // The interface speaks float, but the map type decides in which sample type the wrapper is
        // asked, so the locals have to match it.
        switch (pMap->GetMapType())
        {
        case MAPTYPE_DM:
        {
            // A design map keeps its range in 16-bit integers. A range of -5 to 120 goes out as
            // -5.0 and 120.0; a float holds such values exactly.
            int16_t lo = 0;
            int16_t hi = 0;
            // The caller's floats are written only after the wrapper has answered, so they keep
            // their content on failure.
            if (!pMap->GetMinMaxAlt(&lo, &hi))
                return false;
            *pMin = static_cast<float>(lo);
            *pMax = static_cast<float>(hi);
            return true;
        }
        // Both types are read as float. Of the two, only MAPTYPE_HF can have a range set by
        // ExtFunc_map_SetMinMaxAlt.
        case MAPTYPE_HF:
        case MAPTYPE_WM:
        {
            float lo = 0.0f;
            float hi = 0.0f;
            if (!pMap->GetMinMaxAlt(&lo, &hi))
                return false;
            *pMin = lo;
            *pMax = hi;
            return true;
        }
        default:
            return false;
        }
    });
}

bool ExtFunc_map_SetMinMaxAlt(qelVar hID, qelVar hMap, const float* pMin, const float* pMax)
{
    return Guarded("map.SetMinMaxAlt", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        if (!pMap || !pMin || !pMax)
            return false;
        // Equal limits ask for a reset, not for a flat range: 0 and 0 do the same as 100 and 100.
        // The test stands before the switch, so a reset is not tied to the map type.
        if (*pMin == *pMax)
        {
            pMap->ResetMinMaxAlt();
            return true;
        }
        switch (pMap->GetMapType())
        {
        case MAPTYPE_DM:
        {
            // Stored in 16 bits, truncated towards zero; converting a value
            // that does not truncate into that range (or is not a number)
            // is undefined, so it is refused.
            const auto fits = [](float v) { return v > -32769.0f && v < 32768.0f; };
            // Both ends are tested before either is converted. -32768.5 passes and becomes -32768,
            // 32768 is refused, and NaN fails the comparisons.
            if (!fits(*pMin) || !fits(*pMax))
            {
                ReportPluginError(hID, FormatStr("ExtFunc_map_SetMinMaxAlt error:\r\n - altitude range %g to %g does not fit "
                                                 "a design map (-32768 to 32767)",
                                                 static_cast<double>(*pMin), static_cast<double>(*pMax)));
                return false;
            }
            const int16_t lo = static_cast<int16_t>(*pMin);
            const int16_t hi = static_cast<int16_t>(*pMax);
            // The wrapper gets the 16-bit copies, so a limit of 12.7 is handed over as 12 and one
            // of -12.7 as -12.
            return pMap->SetMinMaxAlt(&lo, &hi);
        }
        case MAPTYPE_HF:
            // No conversion takes place, so the caller's own pointers go straight on.
            return pMap->SetMinMaxAlt(pMin, pMax);
        default:
            return false;
        }
    });
}

bool ExtFunc_map_GetMosaicFlag(qelVar, qelVar hMap)
{
    return ReadMap(hMap, &CMapWrap::IsMosaic, false);
}

int32_t ExtFunc_map_GetMosaicTileSize(qelVar, qelVar hMap)
{
    return ReadMap(hMap, &CMapWrap::GetMosaicTileSize, int32_t{0});
}

int32_t ExtFunc_map_GetMosaicTilesX(qelVar, qelVar hMap)
{
    return ReadMap(hMap, &CMapWrap::GetMosaicTilesX, int32_t{0});
}

int32_t ExtFunc_map_GetMosaicTilesY(qelVar, qelVar hMap)
{
    return ReadMap(hMap, &CMapWrap::GetMosaicTilesY, int32_t{0});
}

bool ExtFunc_map_GetFlag(qelVar, qelVar hMap, int32_t FlagID)
{
    // A cleared flag and a wrong handle both read as false.
    return OnMap("map.GetFlag", hMap, false, [&](CMapWrap& map) { return map.GetMapFlag(FlagID); });
}

bool ExtFunc_map_SetFlag(qelVar, qelVar hMap, int32_t FlagID, bool Value)
{
    // false can mean a wrong handle or a refusal by the map; neither is reported here.
    return OnMap("map.SetFlag", hMap, false, [&](CMapWrap& map) { return map.SetMapFlag(FlagID, Value); });
}

qelVar ExtFunc_map_GetSettingsList(qelVar, qelVar hMap)
{
    CMapWrap* pMap = MapOf(hMap);
    CVarList* pSettings = pMap ? pMap->GetSettings() : nullptr;
    // Handles stand for variables, so the variable that owns the list goes out and not the list
    // itself. No copy is made here.
    return pSettings ? ToHandle(pSettings->GetOwner()) : nullptr;
}

bool ExtFunc_map_GetNameInProject(qelVar, qelVar hMap, qelVar hStr)
{
    return Guarded("map.GetNameInProject", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        std::string* pStr = DataOfType<std::string>(hStr, VarID_string);
        // An empty name counts as a failure and leaves the caller's string as it was.
        if (!pMap || !pStr || pMap->GetName().empty())
            return false;
        *pStr = pMap->GetName();
        return true;
    });
}

qelVar ExtFunc_map_GetFormat(qelVar, qelVar hMap)
{
    CMapWrap* pMap = MapOf(hMap);
    const CMosaicTileFormat* pFormat = pMap ? pMap->GetFormat() : nullptr;
    // The record is the format's own variable, which the plug-in may change.
    const CVar* pRecord = pFormat ? pFormat->GetFormatRecord() : nullptr;
    // The record is reached through a const format, while a handle is made from a plain CVar
    // pointer, hence the const_cast.
    return pRecord ? ToHandle(const_cast<CVar*>(pRecord)) : nullptr;
}

bool ExtFunc_map_SetFormat(qelVar, qelVar hMap, qelVar hFormat)
{
    return Guarded("map.SetFormat", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        CVar* pFormatVar = VarOfType(hFormat, VarID_FileConfig);
        if (!pMap || !pFormatVar)
            return false;
        std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(pFormatVar);
        // false covers a record that FromVar cannot convert as well as a format the map refuses.
        // The shared_ptr keeps the object alive until SetFormat returns.
        return format && pMap->SetFormat(format.get());
    });
}

const char* ExtFunc_map_GetFilename(qelVar, qelVar hMap)
{
    return Guarded("map.GetFilename", static_cast<const char*>(nullptr), [&]() -> const char* {
        CMapWrap* pMap = MapOf(hMap);
        // Only a map flagged as saved, or a mosaic, gives its path. For other maps the answer is
        // null, even if a path is set.
        if (!pMap || !(pMap->GetMapFlag(MAPFLAG_SAVED) || pMap->IsMosaic()))
            return nullptr;
        return pMap->GetFilePath().c_str();
    });
}

// --- Files --------------------------------------------------------------------

bool ExtFunc_map_SaveFile(qelVar, qelVar hMap, const char* FileName, qelVar hFormat, bool SetAsMapFile,
                          bool ShowProgress)
{
    return Guarded("map.SaveFile", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        if (!pMap)
            return false;
        // A missing or wrong format handle does not fail here: VarOfType turns it into null, and
        // the shell is called without a format. Loading and the two exports do the same.
        return HostShell().SaveMapFile(*pMap, FileName, VarOfType(hFormat, VarID_FileConfig), SetAsMapFile,
                                     ShowProgress);
    });
}

bool ExtFunc_map_LoadFile(qelVar, qelVar hMap, const char* FileName, int32_t MapType, qelVar hFormat,
                          bool SetAsMapFile, bool ShowProgress)
{
    return Guarded("map.LoadFile", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        if (!pMap)
            return false;
        // The file is loaded into the map that hMap already holds, so the plug-in needs a map
        // variable before the call.
        return HostShell().LoadMapFile(*pMap, FileName, MapType, VarOfType(hFormat, VarID_FileConfig),
                                     SetAsMapFile, ShowProgress);
    });
}

bool ExtFunc_map_ExportMap(qelVar, qelVar hMap, const char* FileName, qelVar hFormat, int32_t nx, int32_t ny)
{
    return Guarded("map.ExportMap", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        if (!pMap)
            return false;
        return HostShell().ExportMap(*pMap, FileName, VarOfType(hFormat, VarID_FileConfig), nx, ny);
    });
}

bool ExtFunc_map_ExportMosaic(qelVar, qelVar hMap, const char* FileName, qelVar hFormat, int32_t nx, int32_t ny,
                              int32_t TileSize, const char* MosaicName)
{
    return Guarded("map.ExportMosaic", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        if (!pMap)
            return false;
        // The shell takes the mosaic name and TileSize before nx and ny, while the raw signature
        // has the sizes first. The three numbers are all integers, so a wrong order would compile
        // unnoticed.
        return HostShell().ExportMosaic(*pMap, FileName, VarOfType(hFormat, VarID_FileConfig), MosaicName,
                                     TileSize, nx, ny);
    });
}

bool ExtFunc_map_LoadMosaic(qelVar, qelVar hMap, const char* FileName)
{
    return Guarded("map.LoadMosaic", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        // A null file name is refused here, before the wrapper sees it, and likewise in
        // ExtFunc_map_SaveMosaicAs.
        return pMap && FileName && pMap->LoadMosaic(FileName);
    });
}

bool ExtFunc_map_SaveMosaicAs(qelVar, qelVar hMap, const char* FileName)
{
    return Guarded("map.SaveMosaicAs", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        return pMap && FileName && pMap->SaveMosaic(FileName);
    });
}

bool ExtFunc_map_SplitToMosaic(qelVar, qelVar hMap, const char* FileName, int32_t TileSize, qelVar hFormat,
                               const char* MosaicName)
{
    return OnMap("map.SplitToMosaic", hMap, false,
                 [&](CMapWrap& map)
                 {
                     // The map keeps copies; the plug-in's format variable stays its own.
                     CVar* pFormatVar = VarOfType(hFormat, VarID_FileConfig);
                     // Unlike in ExtFunc_map_InitMosaic, a handle that is no FileConfig is not a
                     // failure at this point: format stays null and SplitToMosaic is called all
                     // the same.
                     std::shared_ptr<CFileConfigTileFormat> format =
                         pFormatVar ? CFileConfigTileFormat::FromVar(pFormatVar) : nullptr;
                     return map.SplitToMosaic(TileSize, MosaicName ? MosaicName : "",
                                              FileName ? FileName : "", format.get());
                 });
}

bool ExtFunc_map_CombineMosaic(qelVar, qelVar hMap)
{
    return OnMap("map.CombineMosaic", hMap, false, [&](CMapWrap& map) { return map.CombineMosaic(); });
}

bool ExtFunc_map_SaveMosaic(qelVar, qelVar hMap)
{
    return Guarded("map.SaveMosaic", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        CMosaicMap* pMosaic = pMap ? pMap->GetMosaic() : nullptr;
        // A plain map has no mosaic object, and a virtual mosaic is refused as well, so
        // FlushMosaic is reached only for a mosaic that is not virtual.
        if (!pMosaic || pMosaic->IsVirtual())
            return false;
        return pMap->FlushMosaic(true);
    });
}

// --- Pixels and RAM access -------------------------------------------------------

bool ExtFunc_map_GetPixel(qelVar, qelVar hMap, int32_t x, int32_t y, void* pOut)
{
    CMapWrap* pMap = MapOf(hMap);
    // The pixel crosses as untyped memory and no size is passed, so what pOut points to must suit
    // the map's pixel type. The same holds for SetPixel and LinInterp.
    return pMap && pOut && pMap->GetPixel(x, y, pOut);
}

bool ExtFunc_map_SetPixel(qelVar, qelVar hMap, int32_t x, int32_t y, const void* pIn)
{
    CMapWrap* pMap = MapOf(hMap);
    return pMap && pIn && pMap->SetPixel(x, y, pIn);
}

bool ExtFunc_map_LinInterp(qelVar, qelVar hMap, double x, double y, void* pOut)
{
    CMapWrap* pMap = MapOf(hMap);
    // The coordinates are double, so a point between pixels can be asked for.
    return pMap && pOut && pMap->LinInterp(x, y, pOut);
}

void* ExtFunc_map_GetDataPtr(qelVar hID, qelVar hMap)
{
    return Guarded("map.GetDataPtr", static_cast<void*>(nullptr), [&]() -> void* {
        CMapWrap* pMap = MapOf(hMap);
        if (!pMap)
            return nullptr;
        // Storage modes other than RAM are refused with a report. The comma operator replaces the
        // false of ReportPluginFailure with the null this function returns.
        if (pMap->GetAllocMode() != MAPALLOC_RAM)
            return ReportPluginFailure(hID, "ExtFunc_map_GetDataPtr", "alloc mode is not MAPALLOC_RAM."),
                   nullptr;
        // A map held in rows is converted on the way, so a call that looks like a plain read can
        // change the map's storage.
        return ContiguousData(hID, *pMap, "ExtFunc_map_GetDataPtr", "map", "CMapWrap",
                              "ExtFunc_map_GetDataPtr error:\r\n - call to CMapWrap::GetDataPtr failed");
    });
}

void* ExtFunc_map_GetScanlinePtr(qelVar, qelVar hMap, int32_t y)
{
    return Guarded("map.GetScanlinePtr", static_cast<void*>(nullptr), [&]() -> void* {
        CMapWrap* pMap = MapOf(hMap);
        // One row needs no contiguous block, so nothing is converted here and no warning is given.
        return pMap ? pMap->GetLinePtr(y) : nullptr;
    });
}

void** ExtFunc_map_GetScanlineArray(qelVar, qelVar hMap)
{
    return Guarded("map.GetScanlineArray", static_cast<void**>(nullptr), [&]() -> void** {
        CMapWrap* pMap = MapOf(hMap);
        // The cast only adapts the pointer type to the C interface; the array of rows is not
        // copied.
        return pMap ? reinterpret_cast<void**>(pMap->GetScanlineArray()) : nullptr;
    });
}

// --- Mosaic tiles and mip-maps ------------------------------------------------------

qelTile ExtFunc_map_GetMosaicTile(qelVar, qelVar hMap, int32_t tx, int32_t ty)
{
    CMapWrap* pMap = MapOf(hMap);
    CMosaicMap* pMosaic = pMap ? pMap->GetMosaic() : nullptr;
    // Each coordinate is checked by itself, because the index alone would hide a mistake: with 4
    // tiles across, tx = 5 and ty = 0 give index 5, which is tile (1, 1).
    if (!pMosaic || tx < 0 || ty < 0 || tx >= pMosaic->GetnMapsX() || ty >= pMosaic->GetnMapsY())
        return nullptr;
    return ToTileHandle(pMosaic->GetTilePtr(tx + ty * pMosaic->GetnMapsX()));
}

int32_t ExtFunc_map_nMipmaps(qelVar, qelVar hMap)
{
    return mxMip_nMipMaps(MapOf(hMap));
}

bool ExtFunc_map_AllocMipmaps(qelVar, qelVar hMap, int32_t ResStep, int32_t MaxLevel)
{
    return Guarded("map.AllocMipmaps", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        return pMap && mxMip_Alloc(pMap, ResStep, MaxLevel);
    });
}

bool ExtFunc_map_GenMipmaps(qelVar, qelVar hMap, int32_t ResStep, int32_t MaxLevel)
{
    return Guarded("map.GenMipmaps", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        return pMap && mxMip_GenMipMaps(pMap, ResStep, MaxLevel, false);
    });
}

// Finds a level by its resolution step, whereas ExtFunc_map_GetMipmapLevel2 goes by its position.
qelVar ExtFunc_map_GetMipmapLevel(qelVar, qelVar hMap, int32_t ResStep)
{
    return Guarded("map.GetMipmapLevel", static_cast<qelVar>(nullptr), [&]() -> qelVar {
        CMapWrap* pMap = MapOf(hMap);
        CVar* pLevel = nullptr;
        return pMap && mxMip_GetMipMapVar(pMap, ResStep, &pLevel) ? ToHandle(pLevel) : nullptr;
    });
}

bool ExtFunc_map_GetMipmapLevel2(qelVar, qelVar hMap, int32_t Level, int32_t* pResStep, qelVar* phMip)
{
    return Guarded("map.GetMipmapLevel2", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        // Positions run from 0 to the count less one: with 3 levels, 2 is the last one accepted.
        if (!pMap || Level < 0 || Level >= mxMip_nMipMaps(pMap))
            return false;
        CVar* pLevel = nullptr;
        if (!mxMip_GetMipMapVar2(pMap, Level, &pLevel))
            return false;
        // Both outputs are optional, so a caller may ask for just one. They are written only once
        // the level has been found.
        if (phMip)
            *phMip = ToHandle(pLevel);
        if (pResStep)
            *pResStep = mxMip_GetResStep(pMap, Level);
        return true;
    });
}

bool ExtFunc_map_ClearMipmaps(qelVar, qelVar hMap)
{
    return Guarded("map.ClearMipmaps", false, [&] {
        CMapWrap* pMap = MapOf(hMap);
        if (!pMap)
            return false;
        // The result says that the handle was a map, not that there were levels to clear.
        pMap->ClearMipMaps();
        return true;
    });
}

int32_t ExtFunc_map_GetMipmapResStep(qelVar, qelVar hMap)
{
    CMapWrap* pMap = MapOf(hMap);
    // 0 means that mip-maps are off or that there is no map; the map's increment is given only
    // while they are enabled.
    return pMap && pMap->GetMipMapsEnabled() ? pMap->GetMipIncrement() : 0;
}

int32_t ExtFunc_map_GetMipmapMaxLevel(qelVar, qelVar hMap)
{
    CMapWrap* pMap = MapOf(hMap);
    // Uses the same condition as ExtFunc_map_GetMipmapResStep, so the two agree on whether
    // mip-maps are on.
    return pMap && pMap->GetMipMapsEnabled() ? pMap->GetMipMaxStep() : 0;
}

// --- tile ---------------------------------------------------------------------------

bool ExtFunc_tile_GetTileCoords(qelVar, qelTile hTile, int32_t* pTileX, int32_t* pTileY)
{
    MosaicTile* pTile = TileOf(hTile);
    if (!pTile)
        return false;
    // Either output may be null. Only the tile's own fields are read, so neither a lock nor an
    // owner is needed.
    if (pTileX)
        *pTileX = pTile->x;
    if (pTileY)
        *pTileY = pTile->y;
    return true;
}

bool ExtFunc_tile_SetLock(qelVar hID, qelTile hTile, bool Lock)
{
    return Guarded("tile.SetLock", false, [&] {
        MosaicTile* pTile = TileOf(hTile);
        // Locks are set through the mosaic, so a tile without an owner cannot be locked. This case
        // is not reported.
        if (!pTile || !pTile->Owner)
            return false;
        // The same call locks and unlocks, as Lock says. The pixel, pointer and marking functions
        // below refuse a tile whose lock count is not above zero.
        if (!pTile->Owner->SetTileLock(pTile->x, pTile->y, Lock, false))
            return ReportPluginFailure(hID, "ExtFunc_tile_SetLock", "cannot set lock");
        return true;
    });
}

bool ExtFunc_tile_GetMinMaxAlt(qelVar, qelTile hTile, float* pMin, float* pMax)
{
    return Guarded("tile.GetMinMaxAlt", false, [&] {
        MosaicTile* pTile = TileOf(hTile);
        if (!pTile || !pTile->Owner || !pMin || !pMax)
            return false;
        // Asks the mosaic by tile coordinates and does not require a lock. The outputs are passed
        // as references, which is why null pointers are refused first.
        return pTile->Owner->GetTileMinMaxAlt(pTile->x, pTile->y, *pMin, *pMax, true);
    });
}

bool ExtFunc_tile_GetPixel(qelVar hID, qelTile hTile, int32_t x, int32_t y, void* pOut)
{
    return Guarded("tile.GetPixel", false, [&] {
        MosaicTile* pTile = TileOf(hTile);
        if (!pTile || !pTile->Owner || !pOut)
            return false;
        // Only a locked tile is sure to stay in memory during the read.
        if (pTile->LockCount.load() <= 0)
            return ReportPluginFailure(hID, "ExtFunc_tile_GetPixel", "tile must be locked");
        // Even a locked tile may have no pixels in memory; that gives false without a report.
        CSubMap* pSub = MemMapOf(*pTile);
        return pSub && pSub->GetPixel(x, y, pOut);
    });
}

bool ExtFunc_tile_SetPixel(qelVar hID, qelTile hTile, int32_t x, int32_t y, const void* pIn)
{
    return Guarded("tile.SetPixel", false, [&] {
        MosaicTile* pTile = TileOf(hTile);
        // The value is checked before the tile, so when both are wrong the report speaks of the
        // value. Unlike in ExtFunc_tile_GetPixel, a bad argument is reported too.
        if (!pIn)
            return ReportPluginFailure(hID, "ExtFunc_tile_SetPixel", "invalid handle to value");
        if (!pTile || !pTile->Owner)
            return ReportPluginFailure(hID, "ExtFunc_tile_SetPixel", "invalid tile handle");
        if (pTile->LockCount.load() <= 0)
            return ReportPluginFailure(hID, "ExtFunc_tile_SetPixel", "tile must be locked");
        CSubMap* pSub = MemMapOf(*pTile);
        if (!pSub)
            return ReportPluginFailure(hID, "ExtFunc_tile_SetPixel",
                                       "cannot retrieve mem map (invalid tile handle?)");
        if (!pSub->SetPixel(x, y, pIn))
            return ReportPluginFailure(hID, "ExtFunc_tile_SetPixel", "failed to set tile pixel");
        // Marking comes after the write, so a refused write leaves the tile unmarked. The result
        // is that of the marking, so false at this point follows a pixel that was already written.
        return pTile->Owner->MarkTileModified(TileIndex(*pTile));
    });
}

// Serves plug-ins that write through the pointers from the functions below, which do not mark the
// tile themselves. ExtFunc_tile_SetPixel needs no such extra call.
bool ExtFunc_tile_MarkChanged(qelVar hID, qelTile hTile)
{
    return Guarded("tile.MarkChanged", false, [&] {
        MosaicTile* pTile = TileOf(hTile);
        if (!pTile || !pTile->Owner)
            return false;
        if (pTile->LockCount.load() <= 0)
            return ReportPluginFailure(hID, "ExtFunc_tile_MarkChanged", "tile must be locked");
        // TileIndex reads the tile's Owner, so this must stay behind the owner test above.
        return pTile->Owner->MarkTileModified(TileIndex(*pTile));
    });
}

void* ExtFunc_tile_GetDataPtr(qelVar hID, qelTile hTile)
{
    return Guarded("tile.GetDataPtr", static_cast<void*>(nullptr), [&]() -> void* {
        MosaicTile* pTile = TileOf(hTile);
        if (!pTile || !pTile->Owner)
            return nullptr;
        static constexpr TileTexts texts{"tile_GetDataPtr error:\r\n - tile must be locked",
                                         "ExtFunc_tile_GetDataPtr error:\r\n - cannot get mem map",
                                         "ExtFunc_tile_GetDataPtr error:\r\n - no pixels in tile"};
        // When this gives null, the failing step has already been reported, so the caller just
        // returns.
        CSubMap* pSub = LockedTilePixels(hID, *pTile, texts);
        if (!pSub)
            return nullptr;
        // noPixels is used again if the block has no address. The plug-in should use the pointer
        // only while it keeps the tile locked, because an unlocked tile may leave memory.
        return ContiguousData(hID, *pSub, "ExtFunc_tile_GetDataPtr", "tile", "CSubMap", texts.noPixels);
    });
}

void* ExtFunc_tile_GetScanlinePtr(qelVar hID, qelTile hTile, int32_t y)
{
    return Guarded("tile.GetScanlinePtr", static_cast<void*>(nullptr), [&]() -> void* {
        MosaicTile* pTile = TileOf(hTile);
        if (!pTile || !pTile->Owner)
            return nullptr;
        static constexpr TileTexts texts{"ExtFunc_tile_GetLinePtr error:\r\n - tile must be locked",
                                         "ExtFunc_tile_GetLinePtr error:\r\n - cannot get mem map",
                                         "ExtFunc_tile_GetLinePtr error:\r\n - no pixels in tile"};
        CSubMap* pSub = LockedTilePixels(hID, *pTile, texts);
        if (!pSub)
            return nullptr;
        // LockedTilePixels knows nothing of y, so a row that cannot be given shows up here as null
        // and is reported with the text for missing pixels.
        void* pRow = pSub->GetLinePtr(y);
        if (!pRow)
            ReportPluginError(hID, texts.noPixels);
        return pRow;
    });
}

void** ExtFunc_tile_GetScanlineArray(qelVar hID, qelTile hTile)
{
    return Guarded("tile.GetScanlineArray", static_cast<void**>(nullptr), [&]() -> void** {
        MosaicTile* pTile = TileOf(hTile);
        if (!pTile || !pTile->Owner)
            return nullptr;
        static constexpr TileTexts texts{"ExtFunc_tile_GetScanlineArray error:\r\n - tile must be locked",
                                         "ExtFunc_tile_GetScanlineArray error:\r\n - cannot get mem map",
                                         "ExtFunc_tile_GetScanlineArray error:\r\n - no pixels in tile"};
        CSubMap* pSub = LockedTilePixels(hID, *pTile, texts);
        if (!pSub)
            return nullptr;
        // The rows may lie apart in memory, so nothing is made contiguous, unlike in
        // ExtFunc_tile_GetDataPtr.
        void** pRows = reinterpret_cast<void**>(pSub->GetScanlineArray());
        if (!pRows)
            ReportPluginError(hID, texts.noPixels);
        return pRows;
    });
}

bool ExtFunc_tile_IsContiguous(qelVar hID, qelTile hTile)
{
    return Guarded("tile.IsContiguous", false, [&] {
        MosaicTile* pTile = TileOf(hTile);
        if (!pTile || !pTile->Owner)
            return false;
        static constexpr TileTexts texts{"ExtFunc_tile_IsContiguous error:\r\n - tile must be locked",
                                         "ExtFunc_tile_IsContiguous error:\r\n - cannot get mem map",
                                         "ExtFunc_tile_IsContiguous error:\r\n - no pixels in tile"};
        CSubMap* pSub = LockedTilePixels(hID, *pTile, texts);
        // Unlike the version for maps this needs a lock, so false can mean a step that failed and
        // was reported as well as rows held apart.
        return pSub && pSub->IsContiguous();
    });
}

bool ExtFunc_tile_MakeContiguous(qelVar hID, qelTile hTile)
{
    return Guarded("tile.MakeContiguous", false, [&] {
        MosaicTile* pTile = TileOf(hTile);
        if (!pTile || !pTile->Owner)
            return false;
        static constexpr TileTexts texts{"ExtFunc_tile_MakeContiguous error:\r\n - tile must be locked",
                                         "ExtFunc_tile_MakeContiguous error:\r\n - cannot get mem map",
                                         "ExtFunc_tile_MakeContiguous error:\r\n - no pixels in tile"};
        CSubMap* pSub = LockedTilePixels(hID, *pTile, texts);
        if (!pSub)
            return false;
        // A plug-in that calls this first avoids the warning of ExtFunc_tile_GetDataPtr, which
        // then finds nothing to convert. Row pointers obtained earlier may no longer hold
        // afterwards.
        if (!pSub->MakeContiguous())
            return ReportPluginFailure(hID, "ExtFunc_tile_MakeContiguous",
                                       "call to CSubMap::MakeContiguous failed");
        return true;
    });
}

} // extern "C"
