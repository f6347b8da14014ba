// Unit MemberFunc.map: operations on a map given as a typed pointer.
#include "base/Log.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "project/calllist/OrvelBuiltins.h"
#include "project/model/CMapGroup.h"

using namespace orvel;

namespace
{
bool bfunc_Init(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_Init";
    if (!CheckArgCount(pArgs, 6, fn))
        return false;
    CMapWrap* pMap = MapFromTypePtr(ArgVarAt(pArgs, 0, VarID_typeptr, fn), "bfunc_Init error: map pointer is wrong type",
                                    "bfunc_Init error: NULL map pointer");
    int32_t nx = 0, ny = 0, type = 0;
    float scale = 0;
    bool wrap = false;
    if (!pMap || !ArgAt(pArgs, 1, VarID_int, &nx, fn) || !ArgAt(pArgs, 2, VarID_int, &ny, fn) ||
        !ArgAt(pArgs, 3, VarID_int, &type, fn) || !ArgAt(pArgs, 4, VarID_float, &scale, fn) ||
        !ArgAt(pArgs, 5, VarID_bool, &wrap, fn))
        return false;
    // Failure has two levels. An unreadable argument has already failed the call above, while a
    // false from InitMap becomes the script's result and the call itself succeeds. The ready flag
    // is set here only after InitMap has worked.
    const bool ok = pMap->InitMap(nx, ny, type, scale, wrap);
    if (ok)
        pMap->SetMapFlag(MAPFLAG_READY, true);
    else
        ReportError("bfunc_Init error: error initialising map");
    return SetBoolResult(pRetVal, ok, fn);
}

bool bfunc_InitMosaic(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_InitMosaic";
    if (!CheckArgCount(pArgs, 10, fn))
        return false;
    CMapWrap* pMap = MapFromTypePtr(ArgVarAt(pArgs, 0, VarID_typeptr, fn),
                                    "bfunc_InitMosaic error: map pointer is wrong type",
                                    "bfunc_InitMosaic error: NULL map pointer");
    // The indexes below follow the registered prototype: the map type is argument 3 and the tile
    // size argument 7. Only position and type are checked, so swapping two int entries on one side
    // alone would mix up their values without an error.
    int32_t nx = 0, ny = 0, type = 0, tileSize = 0;
    float scale = 0;
    bool wrap = false;
    std::string file, mapName;
    CVar* pFormatVar = nullptr;
    if (!pMap || !ArgAt(pArgs, 1, VarID_int, &nx, fn) || !ArgAt(pArgs, 2, VarID_int, &ny, fn) ||
        !ArgAt(pArgs, 3, VarID_int, &type, fn) || !ArgAt(pArgs, 4, VarID_float, &scale, fn) ||
        !ArgAt(pArgs, 5, VarID_bool, &wrap, fn) || !ArgAt(pArgs, 6, VarID_string, &file, fn) ||
        !ArgAt(pArgs, 7, VarID_int, &tileSize, fn) || !ArgAt(pArgs, 8, VarID_hvar, &pFormatVar, fn) ||
        !ArgAt(pArgs, 9, VarID_string, &mapName, fn))
        return false;
    // A null format means the default format of the map type.
    std::shared_ptr<CMosaicTileFormat> pFormat;
    // An argument 8 that holds a null pointer is valid and skips the conversion. A missing
    // argument 8 is not, because its ArgAt has already failed the call.
    if (pFormatVar)
    {
        pFormat = CFileConfigTileFormat::FromVar(pFormatVar);
    }
    // There are three cases. With a null pFormatVar, InitMosaic runs and receives a null format;
    // with a converted format, it receives that one; with a variable for which FromVar gave
    // nothing, the first operand is false and InitMosaic is not called. pFormat keeps its
    // reference until the function returns, so the bare pointer stays valid during the call. The
    // tile size goes before the type here, unlike in the script's argument order.
    const bool ok = (!pFormatVar || pFormat) && pMap->InitMosaic(nx, ny, tileSize, type, mapName.c_str(), file,
                                                                  pFormat.get(), scale, wrap, true);
    if (ok)
        pMap->SetMapFlag(MAPFLAG_READY, true);
    else
        ReportError("bfunc_InitMosaic error: error initialising map");
    return SetBoolResult(pRetVal, ok, fn);
}

// The format variable at the front of a FileConfig list argument.
CVar* FormatOf(const CVarList* pArgs, const char* fn, const char* wrongTypeText)
{
    // Only item 0 of the list is used, and it must be of type VarID_FileConfig; an empty list
    // gives the same message as a wrong item. If the list argument itself is missing, both
    // ArgVarNamed and this function report it. The result points at the list's own item, so it
    // must not be kept longer than the arguments.
    CVar* pList = ArgVarNamed(pArgs, "FileConfig", VarID_varlist, fn);
    CVar* pFormat = nullptr;
    if (!pList || !pList->GetList() || !pList->GetList()->GetItemI(0, &pFormat) || !pFormat ||
        !pFormat->IsType(VarID_FileConfig))
    {
        ReportError(wrongTypeText);
        return nullptr;
    }
    return pFormat;
}

bool bfunc_Export(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_Export";
    CMapGroup* pGroup = Group(fn);
    CMapWrap* pMap = MapFromTypePtr(ArgVarNamed(pArgs, "pMap", VarID_typeptr, fn),
                                    "bfunc_Export error: map pointer is wrong type", "bfunc_Export error: NULL map pointer");
    std::string file;
    int32_t nx = 0, ny = 0;
    // Arguments are read by name here, so these strings must match the registered prototype. There
    // is no count check; a name that is not found fails its own read.
    if (!pGroup || !pMap || !ArgNamed(pArgs, "FileName", VarID_string, &file, fn) ||
        !ArgNamed(pArgs, "nxNew", VarID_int, &nx, fn) || !ArgNamed(pArgs, "nyNew", VarID_int, &ny, fn))
        return false;
    CVar* pFormat = FormatOf(pArgs, fn, "bfunc_Export error: incorrect data type for FileConfig argument");
    if (!pFormat)
        return false;
    // The outcome of ExportMap becomes the script's result, so a failed export gives false without
    // failing the call, and nothing is reported at this point.
    return SetBoolResult(pRetVal, pGroup->ExportMap(pMap, file.c_str(), pFormat, nx, ny), fn);
}

bool bfunc_map_ExportMosaic_int(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_map_ExportMosaic_int";
    CMapGroup* pGroup = Group(fn);
    CMapWrap* pMap = MapFromTypePtr(ArgVarNamed(pArgs, "pMap", VarID_typeptr, fn),
                                    "bfunc_map_ExportMosaic_int error: map pointer is wrong type",
                                    "bfunc_map_ExportMosaic_int error: NULL map pointer");
    std::string file, mapName;
    int32_t tileSize = 0, nx = 0, ny = 0;
    if (!pGroup || !pMap || !ArgNamed(pArgs, "FileName", VarID_string, &file, fn) ||
        !ArgNamed(pArgs, "MapName", VarID_string, &mapName, fn) ||
        !ArgNamed(pArgs, "TileSize", VarID_int, &tileSize, fn) || !ArgNamed(pArgs, "nxNew", VarID_int, &nx, fn) ||
        !ArgNamed(pArgs, "nyNew", VarID_int, &ny, fn))
        return false;
    CVar* pFormat = FormatOf(pArgs, fn, "bfunc_map_ExportMosaic_int error: incorrect data type for FileConfig argument");
    if (!pFormat)
        return false;
    // tileSize, nx and ny are all int32_t, so the compiler would not catch a changed order in this
    // call.
    return SetBoolResult(pRetVal,
                         pGroup->ExportMosaic(pMap, file.c_str(), pFormat, mapName.c_str(), tileSize, nx, ny), fn);
}

bool bfunc_map_mosaic_SeamFix(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_map_mosaic_SeamFix";
    CMapGroup* pGroup = Group(fn);
    CMapWrap* pMap = MapFromTypePtr(ArgVarNamed(pArgs, "pMap", VarID_typeptr, fn),
                                    "bfunc_map_mosaic_SeamFix error: map pointer is wrong type",
                                    "bfunc_map_mosaic_SeamFix error: NULL map pointer");
    int32_t tileSize = 0;
    if (!pGroup || !pMap || !ArgNamed(pArgs, "TileSize", VarID_int, &tileSize, fn))
        return false;
    // The group does the work on the map passed in, using the tile size given by the script. A
    // false from it becomes the result value, not a failed call.
    return SetBoolResult(pRetVal, pGroup->FixMosaicSeams(pMap, tileSize), fn);
}
} // namespace

bool OrvelBuiltins_RegisterMapMembers(COrvelEngine& e)
{
    // The caller learns only that at least one definition was refused, not which one; the others
    // remain registered.
    bool ok = true;
    ok &= Register(e, "MemberFunc.map.Init", bfunc_Init, VarID_bool,
                   {{VarID_typeptr, "pMap"},
                    {VarID_int, "nx"},
                    {VarID_int, "ny"},
                    {VarID_int, "MapType"},
                    {VarID_float, "HorizScale"},
                    {VarID_bool, "WrapFlag"}});
    // bfunc_InitMosaic reads these by index and expects exactly 10, so inserting an entry shifts
    // the positions after it and needs matching changes there.
    ok &= Register(e, "MemberFunc.map.InitMosaic", bfunc_InitMosaic, VarID_bool,
                   {{VarID_typeptr, "pMap"},
                    {VarID_int, "nx"},
                    {VarID_int, "ny"},
                    {VarID_int, "MapType"},
                    {VarID_float, "HorizScale"},
                    {VarID_bool, "WrapFlag"},
                    {VarID_string, "FileName"},
                    {VarID_int, "TileSize"},
                    {VarID_hvar, "pFormat"},
                    {VarID_string, "MapName"}});
    ok &= Register(e, "MemberFunc.map.Export_int", bfunc_Export, VarID_bool,
                   {{VarID_typeptr, "pMap"},
                    {VarID_string, "FileName"},
                    {VarID_varlist, "FileConfig"},
                    {VarID_int, "nxNew"},
                    {VarID_int, "nyNew"}});
    ok &= Register(e, "MemberFunc.map.ExportMosaic_int", bfunc_map_ExportMosaic_int, VarID_bool,
                   {{VarID_typeptr, "pMap"},
                    {VarID_string, "FileName"},
                    {VarID_varlist, "FileConfig"},
                    {VarID_string, "MapName"},
                    {VarID_int, "TileSize"},
                    {VarID_int, "nxNew"},
                    {VarID_int, "nyNew"}});
    ok &= Register(e, "MemberFunc.map.mosaic_SeamFix", bfunc_map_mosaic_SeamFix, VarID_bool,
                   {{VarID_typeptr, "pMap"}, {VarID_int, "TileSize"}});
    return ok;
}
