/*
 * Plain functions through which a plug-in calls the host. A wrapper names its family and function
 * once in QEL_FORWARD; Forward loads the pointer from the slot table, puts the handle from
 * qelGetIDHandle in front of the arguments and returns the host's result as it is. When the slot
 * is empty it reports the wrapper's name and returns the failure value written in the wrapper, so
 * the slots must be filled before these calls can work. Three functions do more: qvar_Delete
 * clears the caller's handle, qfunc_Load obeys the start rule, and qformat_GetFormatList2 combines
 * several wrappers.
 */
#include "sdk/qelWrappers.h"

#include <string>

#include "sdk/qelBinding.h"
#include "sdk/qelSlots.h"
#include "sdk/qelTypes.h"

namespace
{
// Left undefined on purpose of the match below: a type that is not a function pointer taking a
// qelVar first has no Result, and a wrapper for it does not compile.
template <typename Fn> struct FnTraits;
// Matches a host function whose first parameter is the ID handle and picks out its return type,
// which gives Forward both its own return type and the type of the failure value.
template <typename R, typename... P> struct FnTraits<R (*)(qelVar, P...)>
{
    using Result = R;
};

// One slot load, one test, one indirect call.
template <typename Fn, qel_detail::SlotId Slot, typename... A>
typename FnTraits<Fn>::Result Forward(const char* wrapper, typename FnTraits<Fn>::Result failure, A... args)
{
    // The slot is a template argument, so a function without a slot stops the build instead of
    // reading a wrong entry at run time.
    static_assert(Slot != QEL_NO_SDK_SLOT, "a wrapper needs a function that the library binds");
    // The cast is unchecked: Fn must be the exact signature of the function bound to this slot.
    // QEL_FORWARD ensures the pairing by forming both names from the same two words.
    Fn fn = reinterpret_cast<Fn>(qel_detail::GetSlot(Slot));
    if (!fn)
    {
        // Reported on each call that finds the slot empty, not just the first. The message string
        // is built on this path only, so a normal call allocates nothing here.
        qelReportError(std::string(wrapper) + " error - function not found");
        return failure;
    }
    // The arguments were deduced from the wrapper's parameters and convert to the host's parameter
    // types here, in the order the wrapper lists them.
    return fn(qelGetIDHandle(), args...);
}
} // namespace

// QEL_FORWARD(map, Init, ...) pastes together qel_map_Init_fn and QSLOT_map_Init. It has to stand
// directly in the wrapper's body, since __func__ names the enclosing function and a lambda would
// report its own operator instead. The failure value is converted to the host function's result
// type, which lets nullptr, false and 0 be written plainly.
#define QEL_FORWARD(family, name, failure, ...)                                                              \
    Forward<qel_##family##_##name##_fn, qel_detail::QSLOT_##family##_##name>(__func__, failure, __VA_ARGS__)

// --- var ---
bool qvar_Delete(qelVar* phVar)
{
    // Written out by hand because the host takes the handle itself while the caller passes its
    // address. The slot is tested before phVar, so a missing function is reported even for a null
    // phVar.
    auto fn = reinterpret_cast<qel_var_Delete_fn>(qel_detail::GetSlot(qel_detail::QSLOT_var_Delete));
    if (!fn)
    {
        qelReportError("qvar_Delete error - function not found");
        return false;
    }
    // A null phVar fails without a report. When the host refuses, the caller's handle stays as it
    // was; it is cleared only after a successful delete, so that it cannot be used again by
    // mistake.
    if (!phVar || !fn(qelGetIDHandle(), *phVar))
        return false;
    *phVar = nullptr;
    return true;
}
// A temporary variable made here is given back with qvar_Delete, which takes the address of the
// handle; qformat_GetFormatList2 shows the pairing.
qelVar qvar_Create(int32_t VarID)
{
    return QEL_FORWARD(var, Create, nullptr, VarID);
}
qelVar qvar_CreateShared(int32_t VarID, const char* Name)
{
    return QEL_FORWARD(var, CreateShared, nullptr, VarID, Name);
}
bool qvar_ReInit(qelVar hVar, int32_t VarID)
{
    return QEL_FORWARD(var, ReInit, false, hVar, VarID);
}
bool qvar_Rename(qelVar hVar, const char* Name)
{
    return QEL_FORWARD(var, Rename, false, hVar, Name);
}
qelVar qvar_GetSharedVar(const char* Name)
{
    return QEL_FORWARD(var, GetSharedVar, nullptr, Name);
}
// The host's pointer is passed on without a copy. It is null when the function is missing, so test
// it before building a std::string from it.
const char* qvar_GetName(qelVar hVar)
{
    return QEL_FORWARD(var, GetName, nullptr, hVar);
}
int32_t qvar_GetTypeID(qelVar hVar)
{
    return QEL_FORWARD(var, GetTypeID, 0, hVar);
}
// False means either another type or a missing function; only the error report tells the two
// apart.
bool qvar_IsType(qelVar hVar, int32_t VarID)
{
    return QEL_FORWARD(var, IsType, false, hVar, VarID);
}
// No type or size goes with pOut, so the caller must know the variable's own type and provide room
// for it. With a missing function pOut is not written.
bool qvar_GetValue(qelVar hVar, void* pOut)
{
    return QEL_FORWARD(var, GetValue, false, hVar, pOut);
}
bool qvar_SetValue(qelVar hVar, const void* pIn)
{
    return QEL_FORWARD(var, SetValue, false, hVar, pIn);
}
// VarID describes the memory behind pOut and must agree with it: id 14 goes with the 12 bytes of a
// vector3f, id 103 with the 24 bytes of a vector3d.
bool qvar_GetValueEx(qelVar hVar, int32_t VarID, void* pOut)
{
    return QEL_FORWARD(var, GetValueEx, false, hVar, VarID, pOut);
}
bool qvar_SetValueEx(qelVar hVar, int32_t VarID, const void* pIn)
{
    return QEL_FORWARD(var, SetValueEx, false, hVar, VarID, pIn);
}
// The text is delivered into the caller's variable hStr rather than returned, so the caller needs
// an existing string variable before the call.
bool qvar_GetValueText(qelVar hVar, qelVar hStr)
{
    return QEL_FORWARD(var, GetValueText, false, hVar, hStr);
}
bool qvar_SetValueText(qelVar hVar, const char* Text)
{
    return QEL_FORWARD(var, SetValueText, false, hVar, Text);
}
// The destination comes first. Both parameters have the same type, so swapped arguments compile
// and copy the wrong way; the same holds for qvar_SetVarRef and qlist_Append.
bool qvar_CopyValue(qelVar hDest, qelVar hSrc)
{
    return QEL_FORWARD(var, CopyValue, false, hDest, hSrc);
}
bool qvar_SetVarRef(qelVar hDest, qelVar hSrc)
{
    return QEL_FORWARD(var, SetVarRef, false, hDest, hSrc);
}
bool qvar_EditUI(qelVar hVar, const char* Title, uint32_t Flags, qelVar hOptions)
{
    return QEL_FORWARD(var, EditUI, false, hVar, Title, Flags, hOptions);
}
void* qvar_GetDataPtr(qelVar hVar)
{
    return QEL_FORWARD(var, GetDataPtr, nullptr, hVar);
}

// --- type ---
int32_t qtype_GetID(const char* TypeName)
{
    // A missing function gives 0, so a caller should test the id before creating a variable with
    // it.
    return QEL_FORWARD(type, GetID, 0, TypeName);
}
bool qtype_GetName(int32_t VarID, qelVar hStr)
{
    return QEL_FORWARD(type, GetName, false, VarID, hStr);
}

// --- str ---
const char* qstr_GetText(qelVar hStr)
{
    return QEL_FORWARD(str, GetText, nullptr, hStr);
}
bool qstr_SetText(qelVar hStr, const char* Text)
{
    return QEL_FORWARD(str, SetText, false, hStr, Text);
}

// --- list ---
int32_t qlist_nItems(qelVar hList)
{
    // With a missing function the count is 0, and a loop over the items simply does not run.
    return QEL_FORWARD(list, nItems, 0, hList);
}
qelVar qlist_CreateItem(qelVar hList, int32_t VarID, const char* Name)
{
    return QEL_FORWARD(list, CreateItem, nullptr, hList, VarID, Name);
}
qelVar qlist_GetItemI(qelVar hList, int32_t Index)
{
    return QEL_FORWARD(list, GetItemI, nullptr, hList, Index);
}
qelVar qlist_GetItemA(qelVar hList, const char* Path)
{
    return QEL_FORWARD(list, GetItemA, nullptr, hList, Path);
}
bool qlist_DelItemI(qelVar hList, int32_t Index)
{
    return QEL_FORWARD(list, DelItemI, false, hList, Index);
}
bool qlist_DelItemA(qelVar hList, const char* Path)
{
    return QEL_FORWARD(list, DelItemA, false, hList, Path);
}
bool qlist_DelAll(qelVar hList)
{
    return QEL_FORWARD(list, DelAll, false, hList);
}
bool qlist_SortI(qelVar hList, int32_t From, int32_t To)
{
    return QEL_FORWARD(list, SortI, false, hList, From, To);
}
bool qlist_SortA(qelVar hList, const char* Name, int32_t To)
{
    return QEL_FORWARD(list, SortA, false, hList, Name, To);
}
bool qlist_Append(qelVar hDest, qelVar hSrc)
{
    return QEL_FORWARD(list, Append, false, hDest, hSrc);
}

// --- map ---
bool qmap_Init(qelVar hMap, int32_t nx, int32_t ny, int32_t MapType, float HorizScale, bool WrapFlag)
{
    return QEL_FORWARD(map, Init, false, hMap, nx, ny, MapType, HorizScale, WrapFlag);
}
// This has a slot of its own. If the slot is empty the call fails; it does not fall back to
// qmap_Init without the last two arguments.
bool qmap_Init2(qelVar hMap, int32_t nx, int32_t ny, int32_t MapType, float HorizScale, bool WrapFlag,
                uint32_t AllocFlags, int32_t TileSize)
{
    return QEL_FORWARD(map, Init2, false, hMap, nx, ny, MapType, HorizScale, WrapFlag, AllocFlags, TileSize);
}
bool qmap_Free(qelVar hMap)
{
    return QEL_FORWARD(map, Free, false, hMap);
}
int32_t qmap_GetMapType(qelVar hMap)
{
    return QEL_FORWARD(map, GetMapType, 0, hMap);
}
int32_t qmap_GetPixelSize(qelVar hMap)
{
    return QEL_FORWARD(map, GetPixelSize, 0, hMap);
}
// The failure value is also a valid answer: false can mean a cleared flag or a missing function.
// The other flag getters share this.
bool qmap_GetWrapFlag(qelVar hMap)
{
    return QEL_FORWARD(map, GetWrapFlag, false, hMap);
}
bool qmap_SetWrapFlag(qelVar hMap, bool WrapFlag)
{
    return QEL_FORWARD(map, SetWrapFlag, false, hMap, WrapFlag);
}
bool qmap_GetBusyFlag(qelVar hMap)
{
    return QEL_FORWARD(map, GetBusyFlag, false, hMap);
}
bool qmap_SetBusyFlag(qelVar hMap, bool BusyFlag)
{
    return QEL_FORWARD(map, SetBusyFlag, false, hMap, BusyFlag);
}
// A missing function gives 0 here and in qmap_GetHeight, so a loop over the pixels runs no times.
int32_t qmap_GetWidth(qelVar hMap)
{
    return QEL_FORWARD(map, GetWidth, 0, hMap);
}
int32_t qmap_GetHeight(qelVar hMap)
{
    return QEL_FORWARD(map, GetHeight, 0, hMap);
}
// The coordinates are passed on without a range check, and pOut carries no size. The caller must
// know the map's pixel type to provide enough room.
bool qmap_GetPixel(qelVar hMap, int32_t x, int32_t y, void* pOut)
{
    return QEL_FORWARD(map, GetPixel, false, hMap, x, y, pOut);
}
bool qmap_SetPixel(qelVar hMap, int32_t x, int32_t y, const void* pIn)
{
    return QEL_FORWARD(map, SetPixel, false, hMap, x, y, pIn);
}
// Both outputs stay unwritten when the function is missing, so use them only after a true result.
bool qmap_GetMinMaxAlt(qelVar hMap, float* pMin, float* pMax)
{
    return QEL_FORWARD(map, GetMinMaxAlt, false, hMap, pMin, pMax);
}
bool qmap_SetMinMaxAlt(qelVar hMap, const float* pMin, const float* pMax)
{
    return QEL_FORWARD(map, SetMinMaxAlt, false, hMap, pMin, pMax);
}
// A missing function gives 0.0, so test the value before dividing by it.
float qmap_GetHorizScale(qelVar hMap)
{
    return QEL_FORWARD(map, GetHorizScale, 0.0f, hMap);
}
bool qmap_SetHorizScale(qelVar hMap, float HorizScale)
{
    return QEL_FORWARD(map, SetHorizScale, false, hMap, HorizScale);
}
bool qmap_GetMosaicFlag(qelVar hMap)
{
    return QEL_FORWARD(map, GetMosaicFlag, false, hMap);
}
int32_t qmap_GetTileSize(qelVar hMap)
{
    // The slot is named GetMosaicTileSize, but an error report shows qmap_GetTileSize, because the
    // report uses the wrapper's name.
    return QEL_FORWARD(map, GetMosaicTileSize, 0, hMap);
}
int32_t qmap_GetMosaicTilesX(qelVar hMap)
{
    return QEL_FORWARD(map, GetMosaicTilesX, 0, hMap);
}
int32_t qmap_GetMosaicTilesY(qelVar hMap)
{
    return QEL_FORWARD(map, GetMosaicTilesY, 0, hMap);
}
bool qmap_GetFlag(qelVar hMap, int32_t FlagID)
{
    return QEL_FORWARD(map, GetFlag, false, hMap, FlagID);
}
bool qmap_SetFlag(qelVar hMap, int32_t FlagID, bool Value)
{
    return QEL_FORWARD(map, SetFlag, false, hMap, FlagID, Value);
}
int32_t qmap_GetAllocMode(qelVar hMap)
{
    return QEL_FORWARD(map, GetAllocMode, 0, hMap);
}
qelVar qmap_GetSettingsList(qelVar hMap)
{
    return QEL_FORWARD(map, GetSettingsList, nullptr, hMap);
}
// The last two flags are neighbouring bools, so the compiler does not notice if they are swapped.
bool qmap_SaveFile(qelVar hMap, const char* FileName, qelVar hFormat, bool SetAsMapFile, bool ShowProgress)
{
    return QEL_FORWARD(map, SaveFile, false, hMap, FileName, hFormat, SetAsMapFile, ShowProgress);
}
bool qmap_LoadFile(qelVar hMap, const char* FileName, int32_t MapType, qelVar hFormat, bool SetAsMapFile,
                   bool ShowProgress)
{
    return QEL_FORWARD(map, LoadFile, false, hMap, FileName, MapType, hFormat, SetAsMapFile, ShowProgress);
}
bool qmap_GetNameInProject(qelVar hMap, qelVar hStr)
{
    return QEL_FORWARD(map, GetNameInProject, false, hMap, hStr);
}
// The first six arguments match qmap_Init; the file name, tile size, format and mosaic name follow
// in the host's order. The two strings are far apart but of one type, so check their places when
// changing a call.
bool qmap_InitMosaic(qelVar hMap, int32_t nx, int32_t ny, int32_t MapType, float HorizScale, bool WrapFlag,
                     const char* FileName, int32_t TileSize, qelVar hFormat, const char* MosaicName)
{
    return QEL_FORWARD(map, InitMosaic, false, hMap, nx, ny, MapType, HorizScale, WrapFlag, FileName,
                       TileSize, hFormat, MosaicName);
}
bool qmap_LoadMosaic(qelVar hMap, const char* FileName)
{
    return QEL_FORWARD(map, LoadMosaic, false, hMap, FileName);
}
bool qmap_SaveMosaic(qelVar hMap)
{
    return QEL_FORWARD(map, SaveMosaic, false, hMap);
}
qelVar qmap_GetFormat(qelVar hMap)
{
    return QEL_FORWARD(map, GetFormat, nullptr, hMap);
}
bool qmap_SetFormat(qelVar hMap, qelVar hFormat)
{
    return QEL_FORWARD(map, SetFormat, false, hMap, hFormat);
}
const char* qmap_GetFilename(qelVar hMap)
{
    return QEL_FORWARD(map, GetFilename, nullptr, hMap);
}
bool qmap_CombineMosaic(qelVar hMap)
{
    return QEL_FORWARD(map, CombineMosaic, false, hMap);
}
bool qmap_SplitToMosaic(qelVar hMap, const char* FileName, int32_t TileSize, qelVar hFormat,
                        const char* MosaicName)
{
    return QEL_FORWARD(map, SplitToMosaic, false, hMap, FileName, TileSize, hFormat, MosaicName);
}
bool qmap_SaveMosaicAs(qelVar hMap, const char* FileName)
{
    return QEL_FORWARD(map, SaveMosaicAs, false, hMap, FileName);
}
bool qmap_ExportMap(qelVar hMap, const char* FileName, qelVar hFormat, int32_t nx, int32_t ny)
{
    return QEL_FORWARD(map, ExportMap, false, hMap, FileName, hFormat, nx, ny);
}
bool qmap_ExportMosaic(qelVar hMap, const char* FileName, qelVar hFormat, int32_t nx, int32_t ny,
                       int32_t TileSize, const char* MosaicName)
{
    return QEL_FORWARD(map, ExportMosaic, false, hMap, FileName, hFormat, nx, ny, TileSize, MosaicName);
}
void* qmap_GetDataPtr(qelVar hMap)
{
    return QEL_FORWARD(map, GetDataPtr, nullptr, hMap);
}
// The row number is passed on unchecked and the pointer comes back untyped; the caller casts it to
// the map's pixel type after testing it for null.
void* qmap_GetScanlinePtr(qelVar hMap, int32_t y)
{
    return QEL_FORWARD(map, GetScanlinePtr, nullptr, hMap, y);
}
void** qmap_GetScanlineArray(qelVar hMap)
{
    return QEL_FORWARD(map, GetScanlineArray, nullptr, hMap);
}
// A missing function answers false, which keeps a caller from treating the pixels as one block.
bool qmap_IsContiguous(qelVar hMap)
{
    return QEL_FORWARD(map, IsContiguous, false, hMap);
}
bool qmap_MakeContiguous(qelVar hMap)
{
    return QEL_FORWARD(map, MakeContiguous, false, hMap);
}
// Takes fractional coordinates as doubles, unlike the integer ones of qmap_GetPixel; the result
// again goes to untyped memory that the caller sizes.
bool qmap_LinInterp(qelVar hMap, double x, double y, void* pOut)
{
    return QEL_FORWARD(map, LinInterp, false, hMap, x, y, pOut);
}
qelTile qmap_GetMosaicTile(qelVar hMap, int32_t tx, int32_t ty)
{
    return QEL_FORWARD(map, GetMosaicTile, nullptr, hMap, tx, ty);
}
bool qmap_GenMipmaps(qelVar hMap, int32_t ResStep, int32_t MaxLevel)
{
    return QEL_FORWARD(map, GenMipmaps, false, hMap, ResStep, MaxLevel);
}
bool qmap_ClearMipmaps(qelVar hMap)
{
    return QEL_FORWARD(map, ClearMipmaps, false, hMap);
}
qelVar qmap_GetMipmapLevel(qelVar hMap, int32_t ResStep)
{
    return QEL_FORWARD(map, GetMipmapLevel, nullptr, hMap, ResStep);
}
int32_t qmap_GetMipmapResStep(qelVar hMap)
{
    return QEL_FORWARD(map, GetMipmapResStep, 0, hMap);
}
int32_t qmap_GetMipmapMaxLevel(qelVar hMap)
{
    return QEL_FORWARD(map, GetMipmapMaxLevel, 0, hMap);
}
int32_t qmap_nMipmaps(qelVar hMap)
{
    return QEL_FORWARD(map, nMipmaps, 0, hMap);
}
bool qmap_AllocMipmaps(qelVar hMap, int32_t ResStep, int32_t MaxLevel)
{
    return QEL_FORWARD(map, AllocMipmaps, false, hMap, ResStep, MaxLevel);
}
// Two results come back through pointers besides the bool. With a missing function neither is
// written, so set the handle to null beforehand or read it only after true.
bool qmap_GetMipmapLevel2(qelVar hMap, int32_t Level, int32_t* pResStep, qelVar* phMip)
{
    return QEL_FORWARD(map, GetMipmapLevel2, false, hMap, Level, pResStep, phMip);
}

// --- tile ---
bool qmap_tile_GetMinMaxAlt(qelTile hTile, float* pMin, float* pMax)
{
    // The tile handle takes the place the map handle has in the map family; the ID handle still
    // goes in front of it, as FnTraits requires.
    return QEL_FORWARD(tile, GetMinMaxAlt, false, hTile, pMin, pMax);
}
bool qmap_tile_GetPixel(qelTile hTile, int32_t x, int32_t y, void* pOut)
{
    return QEL_FORWARD(tile, GetPixel, false, hTile, x, y, pOut);
}
bool qmap_tile_SetPixel(qelTile hTile, int32_t x, int32_t y, const void* pIn)
{
    return QEL_FORWARD(tile, SetPixel, false, hTile, x, y, pIn);
}
bool qmap_tile_GetTileCoords(qelTile hTile, int32_t* pTileX, int32_t* pTileY)
{
    return QEL_FORWARD(tile, GetTileCoords, false, hTile, pTileX, pTileY);
}
// One function serves both directions, as Lock is simply passed on; a caller that sets it has to
// make a second call with false to clear it.
bool qmap_tile_SetLock(qelTile hTile, bool Lock)
{
    return QEL_FORWARD(tile, SetLock, false, hTile, Lock);
}
void* qmap_tile_GetDataPtr(qelTile hTile)
{
    return QEL_FORWARD(tile, GetDataPtr, nullptr, hTile);
}
void* qmap_tile_GetScanlinePtr(qelTile hTile, int32_t y)
{
    return QEL_FORWARD(tile, GetScanlinePtr, nullptr, hTile, y);
}
void** qmap_tile_GetScanlineArray(qelTile hTile)
{
    return QEL_FORWARD(tile, GetScanlineArray, nullptr, hTile);
}
bool qmap_tile_IsContiguous(qelTile hTile)
{
    return QEL_FORWARD(tile, IsContiguous, false, hTile);
}
bool qmap_tile_MarkChanged(qelTile hTile)
{
    return QEL_FORWARD(tile, MarkChanged, false, hTile);
}

// --- format ---
qelVar qformat_Create(const char* MapName, const char* FullName, const char* Ext, const char* Info)
{
    // Four strings in a row: a wrong order compiles, so keep map name, full name, extension, info.
    // In qformat_CreateGeneric a map type replaces the first.
    return QEL_FORWARD(format, Create, nullptr, MapName, FullName, Ext, Info);
}
qelVar qformat_CreateGeneric(int32_t MapType, const char* FullName, const char* Ext, const char* Info)
{
    return QEL_FORWARD(format, CreateGeneric, nullptr, MapType, FullName, Ext, Info);
}
bool qformat_SetFlags(qelVar hFormat, int32_t Flags)
{
    return QEL_FORWARD(format, SetFlags, false, hFormat, Flags);
}
int32_t qformat_GetFlags(qelVar hFormat)
{
    return QEL_FORWARD(format, GetFlags, 0, hFormat);
}
bool qformat_SetInfoStr(qelVar hFormat, const char* Text)
{
    return QEL_FORWARD(format, SetInfoStr, false, hFormat, Text);
}
const char* qformat_GetExt(qelVar hFormat)
{
    return QEL_FORWARD(format, GetExt, nullptr, hFormat);
}
qelVar qformat_GetOptionList(qelVar hFormat)
{
    return QEL_FORWARD(format, GetOptionList, nullptr, hFormat);
}
// VarID describes the memory behind pOut, as in qvar_GetValueEx, and must match it; Path chooses
// the option.
bool qformat_GetOptionValue(qelVar hFormat, const char* Path, int32_t VarID, void* pOut)
{
    return QEL_FORWARD(format, GetOptionValue, false, hFormat, Path, VarID, pOut);
}
bool qformat_SetOptionValue(qelVar hFormat, const char* Path, int32_t VarID, const void* pIn)
{
    return QEL_FORWARD(format, SetOptionValue, false, hFormat, Path, VarID, pIn);
}
qelVar qformat_GetFormatByExt(const char* MapName, int32_t MapType, const char* Ext)
{
    return QEL_FORWARD(format, GetFormatByExt, nullptr, MapName, MapType, Ext);
}
qelVar qformat_GetActiveFormat(const char* MapName, int32_t MapType)
{
    return QEL_FORWARD(format, GetActiveFormat, nullptr, MapName, MapType);
}
qelVar qformat_GetDefaultFormat(const char* MapName, int32_t MapType)
{
    return QEL_FORWARD(format, GetDefaultFormat, nullptr, MapName, MapType);
}
qelVar qformat_GetFormatList(const char* MapName, int32_t MapType)
{
    return QEL_FORWARD(format, GetFormatList, nullptr, MapName, MapType);
}

// --- progbox ---
bool qprogbox_ShowWnd(qelVar hBox, uint32_t Flags)
{
    return QEL_FORWARD(progbox, ShowWnd, false, hBox, Flags);
}
bool qprogbox_HideWnd(qelVar hBox)
{
    return QEL_FORWARD(progbox, HideWnd, false, hBox);
}
bool qprogbox_SetTitle(qelVar hBox, const char* Text)
{
    return QEL_FORWARD(progbox, SetTitle, false, hBox, Text);
}
// The position and maximum are 64-bit, so counts above 2147483647, such as the bytes of a large
// file, fit without scaling.
bool qprogbox_SetProgress(qelVar hBox, int64_t Pos, int64_t Max)
{
    return QEL_FORWARD(progbox, SetProgress, false, hBox, Pos, Max);
}

// --- filesel ---
bool qfilesel_Init(qelVar hFS, bool IsOpenDlg, const char* FileName, const char* FilterStr,
                   const char* DefaultExt, const char* DefaultDir)
{
    // The host's name for this is InitFS and the path getter below uses GetCurSelA, yet reports
    // carry the wrapper names. The dirsel family is built the same way.
    return QEL_FORWARD(filesel, InitFS, false, hFS, IsOpenDlg, FileName, FilterStr, DefaultExt, DefaultDir);
}
bool qfilesel_GetPathA(qelVar hFS, qelVar hStr)
{
    return QEL_FORWARD(filesel, GetCurSelA, false, hFS, hStr);
}

// --- dirsel ---
bool qdirsel_Init(qelVar hDS, const char* Path)
{
    return QEL_FORWARD(dirsel, InitDS, false, hDS, Path);
}
bool qdirsel_GetPathA(qelVar hDS, qelVar hStr)
{
    return QEL_FORWARD(dirsel, GetCurSelA, false, hDS, hStr);
}

// --- combosel ---
bool qcombosel_Init(qelVar hCS, const char* Options, const char* CurSel, uint32_t Flags)
{
    // Bound to InitCS2, the host function that takes Flags as well as the options and the current
    // selection.
    return QEL_FORWARD(combosel, InitCS2, false, hCS, Options, CurSel, Flags);
}
int32_t qcombosel_nOptions(qelVar hCS)
{
    return QEL_FORWARD(combosel, nOptions, 0, hCS);
}
bool qcombosel_SetOptionsA(qelVar hCS, const char* Options)
{
    return QEL_FORWARD(combosel, SetOptionsA, false, hCS, Options);
}
bool qcombosel_GetOptionsA(qelVar hCS, qelVar hStr)
{
    return QEL_FORWARD(combosel, GetOptionsA, false, hCS, hStr);
}
bool qcombosel_GetOptionText(qelVar hCS, int32_t Index, qelVar hStr)
{
    return QEL_FORWARD(combosel, GetOption, false, hCS, Index, hStr);
}
// Failure is -1 here, not the 0 used for counts, which leaves 0 free to be an index.
// qcombosel_GetCurSelI does the same.
int32_t qcombosel_AddOptionA(qelVar hCS, const char* Text)
{
    return QEL_FORWARD(combosel, AddOptionA, -1, hCS, Text);
}
int32_t qcombosel_FindOptionA(qelVar hCS, const char* Text)
{
    return QEL_FORWARD(combosel, FindOptionA, 0, hCS, Text);
}
bool qcombosel_SetCurSelA(qelVar hCS, const char* Text)
{
    return QEL_FORWARD(combosel, SetCurSelA, false, hCS, Text);
}
bool qcombosel_GetCurSelA(qelVar hCS, qelVar hStr)
{
    return QEL_FORWARD(combosel, GetCurSelA, false, hCS, hStr);
}
bool qcombosel_SetCurSelI(qelVar hCS, int32_t Index)
{
    return QEL_FORWARD(combosel, SetCurSelI, false, hCS, Index);
}
int32_t qcombosel_GetCurSelI(qelVar hCS)
{
    return QEL_FORWARD(combosel, GetCurSelI, -1, hCS);
}
bool qcombosel_SetSelI(qelVar hCS, int32_t Index, bool Select)
{
    return QEL_FORWARD(combosel, SetSelI, false, hCS, Index, Select);
}
bool qcombosel_SetSelA(qelVar hCS, const char* Text, bool Select)
{
    return QEL_FORWARD(combosel, SetSelA, false, hCS, Text, Select);
}
bool qcombosel_GetSelI(qelVar hCS, int32_t Index)
{
    return QEL_FORWARD(combosel, GetSelI, false, hCS, Index);
}
bool qcombosel_GetSelA(qelVar hCS, const char* Text)
{
    return QEL_FORWARD(combosel, GetSelA, false, hCS, Text);
}
int32_t qcombosel_GetFlags(qelVar hCS)
{
    return QEL_FORWARD(combosel, GetFlags, 0, hCS);
}

// --- buffer ---
bool qbuffer_Init(qelVar hBuf, int32_t nItems, int32_t ItemSize)
{
    // The count comes before the item size, both as int32_t, so swapped arguments compile.
    return QEL_FORWARD(buffer, Init, false, hBuf, nItems, ItemSize);
}
// The last argument is a type id, not a size: for vector3f items pass 14 here, where qbuffer_Init
// would take 12.
bool qbuffer_InitByType(qelVar hBuf, int32_t nItems, int32_t VarID)
{
    return QEL_FORWARD(buffer, InitByType, false, hBuf, nItems, VarID);
}
bool qbuffer_Free(qelVar hBuf)
{
    return QEL_FORWARD(buffer, Free, false, hBuf);
}
int32_t qbuffer_nItems(qelVar hBuf)
{
    return QEL_FORWARD(buffer, nItems, 0, hBuf);
}
int32_t qbuffer_MemSize(qelVar hBuf)
{
    return QEL_FORWARD(buffer, MemSize, 0, hBuf);
}
int32_t qbuffer_ItemSize(qelVar hBuf)
{
    return QEL_FORWARD(buffer, ItemSize, 0, hBuf);
}
int32_t qbuffer_ItemType(qelVar hBuf)
{
    return QEL_FORWARD(buffer, ItemType, 0, hBuf);
}
// Returned untyped and without a length; the count and item size come from qbuffer_nItems and
// qbuffer_ItemSize.
void* qbuffer_GetPtr(qelVar hBuf)
{
    return QEL_FORWARD(buffer, GetPtr, nullptr, hBuf);
}
bool qbuffer_GetValue(qelVar hBuf, int32_t Index, void* pOut)
{
    return QEL_FORWARD(buffer, GetValue, false, hBuf, Index, pOut);
}
bool qbuffer_SetValue(qelVar hBuf, int32_t Index, const void* pIn)
{
    return QEL_FORWARD(buffer, SetValue, false, hBuf, Index, pIn);
}

// --- func ---
qelVar qfunc_Load(const char* Name, const char* ProcName, int32_t ReturnTypeID, qelVar hPrototype)
{
    // The start rule (qelBinding.h): after a refusal the start registers
    // nothing more, and a refusal fails it.
    if (!qel_detail::StartMayRegister())
        return nullptr;
    // Null here covers both a host refusal and a missing function, which Forward has already
    // reported.
    qelVar hFunc = QEL_FORWARD(func, Load, nullptr, Name, ProcName, ReturnTypeID, hPrototype);
    // Either case is noted under Name. If the second of three loads is refused, the first stays
    // loaded, the second is noted, and the third returns null above without a host call or another
    // note.
    if (!hFunc)
        qel_detail::NoteRefusedRegistration(Name);
    return hFunc;
}
qelVar qfunc_GetFunc(const char* Name)
{
    return QEL_FORWARD(func, GetFunc, nullptr, Name);
}
int32_t qfunc_GetReturnTypeID(qelVar hFunc)
{
    return QEL_FORWARD(func, GetReturnTypeID, 0, hFunc);
}
bool qfunc_GetArgListPrototype(qelVar hFunc, qelVar hList)
{
    return QEL_FORWARD(func, GetArgListPrototype, false, hFunc, hList);
}
// The result handle comes back through phRval, and it is not written when the function is missing,
// so initialise it to null.
bool qfunc_Execute(qelVar hFunc, qelVar hArgs, qelVar* phRval)
{
    return QEL_FORWARD(func, Execute, false, hFunc, hArgs, phRval);
}

// --- script ---
bool qscript_Execute(const char* Language, const char* ScriptText, qelVar hRval)
{
    // Unlike qfunc_Execute, this takes an existing variable for the result instead of handing one
    // back.
    return QEL_FORWARD(script, Execute, false, Language, ScriptText, hRval);
}

// Looks up a format by the map's project name, its map type and Ext, and returns the single handle
// that qformat_GetFormatByExt gives, or null.
qelVar qformat_GetFormatList2(qelVar hMap, const char* Ext)
{
    // A temporary owned by this function. There is no early return between here and the delete;
    // one added later would have to delete it too.
    qelVar hName = qvar_Create(qVarID_string);
    (void)qmap_GetNameInProject(hMap, hName); // a map outside the project keeps an empty name
    const int32_t mapType = qmap_GetMapType(hMap);
    // The text pointer comes from hName, so the lookup has to finish before hName is deleted.
    qelVar hFormat = qformat_GetFormatByExt(qstr_GetText(hName), mapType, Ext);
    // A failed delete is only reported; the format already found is still returned.
    if (!qvar_Delete(&hName))
        qelReportError("qformat_GetFormatList2 error:\r\n - call to qvar_Delete failed");
    return hFormat;
}
