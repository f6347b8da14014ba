#pragma once
// The wrapper functions: one free function per host interface function,
// named q<family>_<Name> after it ("map.GetPixel" -> qmap_GetPixel; the tile
// family is qmap_tile_). Each has the host function's parameters without the
// leading hID, supplies the plug-in's hID and returns the host's result
// unchanged. A host function that is not bound is reported as
// "<wrapper> error - function not found" and gives the zero of the result
// (-1 for qcombosel_GetCurSelI and qcombosel_AddOptionA).
//
// What each host function lends, copies and checks is documented with its
// type in host/qel_api.h.
//
// A result that says whether the call worked is [[nodiscard]], except where
// it can be left: reads that leave the caller's value as it was on failure,
// and deletes, frees, flags and texts, whose bad handles the host reports.
#include <cstdint>

#include "host/qel_api.h"

// --- var ---
// Takes the address of the caller's handle, which is set to null when the
// host deleted the variable and left alone otherwise.
bool qvar_Delete(qelVar* phVar);
qelVar qvar_Create(int32_t VarID);
qelVar qvar_CreateShared(int32_t VarID, const char* Name);
[[nodiscard]] bool qvar_ReInit(qelVar hVar, int32_t VarID);
[[nodiscard]] bool qvar_Rename(qelVar hVar, const char* Name);
qelVar qvar_GetSharedVar(const char* Name);
const char* qvar_GetName(qelVar hVar);
int32_t qvar_GetTypeID(qelVar hVar);
[[nodiscard]] bool qvar_IsType(qelVar hVar, int32_t VarID);
bool qvar_GetValue(qelVar hVar, void* pOut);
[[nodiscard]] bool qvar_SetValue(qelVar hVar, const void* pIn);
bool qvar_GetValueEx(qelVar hVar, int32_t VarID, void* pOut);
[[nodiscard]] bool qvar_SetValueEx(qelVar hVar, int32_t VarID, const void* pIn);
[[nodiscard]] bool qvar_GetValueText(qelVar hVar, qelVar hStr);
[[nodiscard]] bool qvar_SetValueText(qelVar hVar, const char* Text);
[[nodiscard]] bool qvar_CopyValue(qelVar hDest, qelVar hSrc);
[[nodiscard]] bool qvar_SetVarRef(qelVar hDest, qelVar hSrc);
[[nodiscard]] bool qvar_EditUI(qelVar hVar, const char* Title, uint32_t Flags, qelVar hOptions);
void* qvar_GetDataPtr(qelVar hVar);

// --- type ---
int32_t qtype_GetID(const char* TypeName);
[[nodiscard]] bool qtype_GetName(int32_t VarID, qelVar hStr);

// --- str ---
const char* qstr_GetText(qelVar hStr);
bool qstr_SetText(qelVar hStr, const char* Text);

// --- list ---
int32_t qlist_nItems(qelVar hList);
qelVar qlist_CreateItem(qelVar hList, int32_t VarID, const char* Name);
qelVar qlist_GetItemI(qelVar hList, int32_t Index);
qelVar qlist_GetItemA(qelVar hList, const char* Path);
bool qlist_DelItemI(qelVar hList, int32_t Index);
bool qlist_DelItemA(qelVar hList, const char* Path);
bool qlist_DelAll(qelVar hList);
[[nodiscard]] bool qlist_SortI(qelVar hList, int32_t From, int32_t To);
[[nodiscard]] bool qlist_SortA(qelVar hList, const char* Name, int32_t To);
[[nodiscard]] bool qlist_Append(qelVar hDest, qelVar hSrc);

// --- map ---
[[nodiscard]] bool qmap_Init(qelVar hMap, int32_t nx, int32_t ny, int32_t MapType, float HorizScale, bool WrapFlag);
[[nodiscard]] bool qmap_Init2(qelVar hMap, int32_t nx, int32_t ny, int32_t MapType, float HorizScale, bool WrapFlag,
                uint32_t AllocFlags, int32_t TileSize);
bool qmap_Free(qelVar hMap);
int32_t qmap_GetMapType(qelVar hMap);
int32_t qmap_GetPixelSize(qelVar hMap);
[[nodiscard]] bool qmap_GetWrapFlag(qelVar hMap);
[[nodiscard]] bool qmap_SetWrapFlag(qelVar hMap, bool WrapFlag);
[[nodiscard]] bool qmap_GetBusyFlag(qelVar hMap);
bool qmap_SetBusyFlag(qelVar hMap, bool BusyFlag);
int32_t qmap_GetWidth(qelVar hMap);
int32_t qmap_GetHeight(qelVar hMap);
[[nodiscard]] bool qmap_GetPixel(qelVar hMap, int32_t x, int32_t y, void* pOut);
[[nodiscard]] bool qmap_SetPixel(qelVar hMap, int32_t x, int32_t y, const void* pIn);
[[nodiscard]] bool qmap_GetMinMaxAlt(qelVar hMap, float* pMin, float* pMax);
[[nodiscard]] bool qmap_SetMinMaxAlt(qelVar hMap, const float* pMin, const float* pMax);
float qmap_GetHorizScale(qelVar hMap);
[[nodiscard]] bool qmap_SetHorizScale(qelVar hMap, float HorizScale);
[[nodiscard]] bool qmap_GetMosaicFlag(qelVar hMap);
int32_t qmap_GetTileSize(qelVar hMap);
int32_t qmap_GetMosaicTilesX(qelVar hMap);
int32_t qmap_GetMosaicTilesY(qelVar hMap);
[[nodiscard]] bool qmap_GetFlag(qelVar hMap, int32_t FlagID);
bool qmap_SetFlag(qelVar hMap, int32_t FlagID, bool Value);
int32_t qmap_GetAllocMode(qelVar hMap);
qelVar qmap_GetSettingsList(qelVar hMap);
[[nodiscard]] bool qmap_SaveFile(qelVar hMap, const char* FileName, qelVar hFormat, bool SetAsMapFile, bool ShowProgress);
[[nodiscard]] bool qmap_LoadFile(qelVar hMap, const char* FileName, int32_t MapType, qelVar hFormat, bool SetAsMapFile,
                   bool ShowProgress);
[[nodiscard]] bool qmap_GetNameInProject(qelVar hMap, qelVar hStr);
[[nodiscard]] bool qmap_InitMosaic(qelVar hMap, int32_t nx, int32_t ny, int32_t MapType, float HorizScale, bool WrapFlag,
                     const char* FileName, int32_t TileSize, qelVar hFormat, const char* MosaicName);
[[nodiscard]] bool qmap_LoadMosaic(qelVar hMap, const char* FileName);
[[nodiscard]] bool qmap_SaveMosaic(qelVar hMap);
qelVar qmap_GetFormat(qelVar hMap);
[[nodiscard]] bool qmap_SetFormat(qelVar hMap, qelVar hFormat);
const char* qmap_GetFilename(qelVar hMap);
[[nodiscard]] bool qmap_CombineMosaic(qelVar hMap);
[[nodiscard]] bool qmap_SplitToMosaic(qelVar hMap, const char* FileName, int32_t TileSize, qelVar hFormat,
                        const char* MosaicName);
[[nodiscard]] bool qmap_SaveMosaicAs(qelVar hMap, const char* FileName);
[[nodiscard]] bool qmap_ExportMap(qelVar hMap, const char* FileName, qelVar hFormat, int32_t nx, int32_t ny);
[[nodiscard]] bool qmap_ExportMosaic(qelVar hMap, const char* FileName, qelVar hFormat, int32_t nx, int32_t ny,
                       int32_t TileSize, const char* MosaicName);
void* qmap_GetDataPtr(qelVar hMap);
void* qmap_GetScanlinePtr(qelVar hMap, int32_t y);
void** qmap_GetScanlineArray(qelVar hMap);
[[nodiscard]] bool qmap_IsContiguous(qelVar hMap);
[[nodiscard]] bool qmap_MakeContiguous(qelVar hMap);
[[nodiscard]] bool qmap_LinInterp(qelVar hMap, double x, double y, void* pOut);
qelTile qmap_GetMosaicTile(qelVar hMap, int32_t tx, int32_t ty);
[[nodiscard]] bool qmap_GenMipmaps(qelVar hMap, int32_t ResStep, int32_t MaxLevel);
bool qmap_ClearMipmaps(qelVar hMap);
qelVar qmap_GetMipmapLevel(qelVar hMap, int32_t ResStep);
int32_t qmap_GetMipmapResStep(qelVar hMap);
int32_t qmap_GetMipmapMaxLevel(qelVar hMap);
int32_t qmap_nMipmaps(qelVar hMap);
[[nodiscard]] bool qmap_AllocMipmaps(qelVar hMap, int32_t ResStep, int32_t MaxLevel);
[[nodiscard]] bool qmap_GetMipmapLevel2(qelVar hMap, int32_t Level, int32_t* pResStep, qelVar* phMip);

// --- tile ---
[[nodiscard]] bool qmap_tile_GetMinMaxAlt(qelTile hTile, float* pMin, float* pMax);
[[nodiscard]] bool qmap_tile_GetPixel(qelTile hTile, int32_t x, int32_t y, void* pOut);
[[nodiscard]] bool qmap_tile_SetPixel(qelTile hTile, int32_t x, int32_t y, const void* pIn);
[[nodiscard]] bool qmap_tile_GetTileCoords(qelTile hTile, int32_t* pTileX, int32_t* pTileY);
[[nodiscard]] bool qmap_tile_SetLock(qelTile hTile, bool Lock);
void* qmap_tile_GetDataPtr(qelTile hTile);
void* qmap_tile_GetScanlinePtr(qelTile hTile, int32_t y);
void** qmap_tile_GetScanlineArray(qelTile hTile);
[[nodiscard]] bool qmap_tile_IsContiguous(qelTile hTile);
bool qmap_tile_MarkChanged(qelTile hTile);

// --- format ---
qelVar qformat_Create(const char* MapName, const char* FullName, const char* Ext, const char* Info);
qelVar qformat_CreateGeneric(int32_t MapType, const char* FullName, const char* Ext, const char* Info);
[[nodiscard]] bool qformat_SetFlags(qelVar hFormat, int32_t Flags);
int32_t qformat_GetFlags(qelVar hFormat);
[[nodiscard]] bool qformat_SetInfoStr(qelVar hFormat, const char* Text);
const char* qformat_GetExt(qelVar hFormat);
qelVar qformat_GetOptionList(qelVar hFormat);
bool qformat_GetOptionValue(qelVar hFormat, const char* Path, int32_t VarID, void* pOut);
[[nodiscard]] bool qformat_SetOptionValue(qelVar hFormat, const char* Path, int32_t VarID, const void* pIn);
qelVar qformat_GetFormatByExt(const char* MapName, int32_t MapType, const char* Ext);
qelVar qformat_GetActiveFormat(const char* MapName, int32_t MapType);
qelVar qformat_GetDefaultFormat(const char* MapName, int32_t MapType);
qelVar qformat_GetFormatList(const char* MapName, int32_t MapType);

// --- progbox ---
bool qprogbox_ShowWnd(qelVar hBox, uint32_t Flags);
bool qprogbox_HideWnd(qelVar hBox);
bool qprogbox_SetTitle(qelVar hBox, const char* Text);
[[nodiscard]] bool qprogbox_SetProgress(qelVar hBox, int64_t Pos, int64_t Max);

// --- filesel ---
[[nodiscard]] bool qfilesel_Init(qelVar hFS, bool IsOpenDlg, const char* FileName, const char* FilterStr,
                   const char* DefaultExt, const char* DefaultDir);
[[nodiscard]] bool qfilesel_GetPathA(qelVar hFS, qelVar hStr);

// --- dirsel ---
[[nodiscard]] bool qdirsel_Init(qelVar hDS, const char* Path);
[[nodiscard]] bool qdirsel_GetPathA(qelVar hDS, qelVar hStr);

// --- combosel ---
[[nodiscard]] bool qcombosel_Init(qelVar hCS, const char* Options, const char* CurSel, uint32_t Flags);
int32_t qcombosel_nOptions(qelVar hCS);
[[nodiscard]] bool qcombosel_SetOptionsA(qelVar hCS, const char* Options);
[[nodiscard]] bool qcombosel_GetOptionsA(qelVar hCS, qelVar hStr);
[[nodiscard]] bool qcombosel_GetOptionText(qelVar hCS, int32_t Index, qelVar hStr);
int32_t qcombosel_AddOptionA(qelVar hCS, const char* Text);
int32_t qcombosel_FindOptionA(qelVar hCS, const char* Text);
[[nodiscard]] bool qcombosel_SetCurSelA(qelVar hCS, const char* Text);
[[nodiscard]] bool qcombosel_GetCurSelA(qelVar hCS, qelVar hStr);
[[nodiscard]] bool qcombosel_SetCurSelI(qelVar hCS, int32_t Index);
int32_t qcombosel_GetCurSelI(qelVar hCS);
[[nodiscard]] bool qcombosel_SetSelI(qelVar hCS, int32_t Index, bool Select);
[[nodiscard]] bool qcombosel_SetSelA(qelVar hCS, const char* Text, bool Select);
[[nodiscard]] bool qcombosel_GetSelI(qelVar hCS, int32_t Index);
[[nodiscard]] bool qcombosel_GetSelA(qelVar hCS, const char* Text);
int32_t qcombosel_GetFlags(qelVar hCS);

// --- buffer ---
[[nodiscard]] bool qbuffer_Init(qelVar hBuf, int32_t nItems, int32_t ItemSize);
[[nodiscard]] bool qbuffer_InitByType(qelVar hBuf, int32_t nItems, int32_t VarID);
bool qbuffer_Free(qelVar hBuf);
int32_t qbuffer_nItems(qelVar hBuf);
int32_t qbuffer_MemSize(qelVar hBuf);
int32_t qbuffer_ItemSize(qelVar hBuf);
int32_t qbuffer_ItemType(qelVar hBuf);
void* qbuffer_GetPtr(qelVar hBuf);
[[nodiscard]] bool qbuffer_GetValue(qelVar hBuf, int32_t Index, void* pOut);
[[nodiscard]] bool qbuffer_SetValue(qelVar hBuf, int32_t Index, const void* pIn);

// --- func ---
// Registers the export ProcName as the host function Name; null when the
// host refuses it (the host reports why). Inside the plug-in's start a
// refusal fails the start (the start rule, qelBinding.h).
qelVar qfunc_Load(const char* Name, const char* ProcName, int32_t ReturnTypeID, qelVar hPrototype);
qelVar qfunc_GetFunc(const char* Name);
int32_t qfunc_GetReturnTypeID(qelVar hFunc);
[[nodiscard]] bool qfunc_GetArgListPrototype(qelVar hFunc, qelVar hList);
[[nodiscard]] bool qfunc_Execute(qelVar hFunc, qelVar hArgs, qelVar* phRval);

// --- script ---
bool qscript_Execute(const char* Language, const char* ScriptText, qelVar hRval);

// Composed, not bound: the format that "format.GetFormatByExt" gives for the
// map's name in the project, its map type and the extension.
qelVar qformat_GetFormatList2(qelVar hMap, const char* Ext);
