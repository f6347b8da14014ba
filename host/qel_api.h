/*
 * qel_api.h - the contract between the host and its plug-ins.
 *
 * This one C header is compiled by both sides: the host registers its raw
 * interface functions with exactly these types, and the plug-in client
 * library binds them by name with exactly these types. Change it only on
 * purpose: the test of the host compares every registered name and signature
 * with a checked-in list.
 *
 * Rules for everything that crosses the library boundary:
 *  - Only C types: handles, plain values, zero-terminated 8-bit texts and raw
 *    pointers to host-owned memory. No C++ object, exception or standard
 *    library type crosses.
 *  - The host owns every variable, list, map, buffer and tile. A plug-in holds
 *    handles only; it deletes a variable only through "var.Delete".
 *  - Every raw function takes the caller's id (hID, the plug-in's own handle
 *    that the host passed to qelInitAPI) first. A null or wrong handle makes a
 *    function fail with its failure value (false, 0, null or -1).
 *  - "lent" means the pointer stays owned by the host and valid only as long
 *    as the comment says; the plug-in never frees it.
 *  - Texts passed in are only read during the call; the host keeps copies.
 *  - "caller memory" is memory the plug-in owns; the host writes exactly the
 *    number of bytes the comment names into it.
 *
 * Threads. The host calls a plug-in on the user-interface thread or on the
 * calculation thread, and a plug-in calls the raw functions back on the
 * thread it was called on. A thread of the plug-in's own (a writer that goes
 * on after the call that started it returned) may call only the functions
 * marked "[own thread]" below, only on variables that the plug-in created
 * with "var.Create" and that no other thread uses meanwhile; it must not
 * touch project maps, lists, settings, scripts or windows. The host keeps
 * the open project in place while such a thread runs until the plug-in's
 * own function that ends the thread's work has been called: "qelShutdown"
 * at exit, and for the backup plug-in "M4TRio_Backup.ClearRecords", which
 * the host calls when it frees the project; a plug-in waits there until its
 * thread has left every host function.
 */
#ifndef QEL_API_H
#define QEL_API_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version of this header, and the oldest one the host loads. */
#define QEL_API_VERSION "16.01.0"
#define QEL_API_VERSION_MIN "2.9.4"

/* Handle of a host variable (CVar). Opaque to plug-ins. */
typedef struct qelVar_t* qelVar;
/* Handle of one tile record of a mosaic map, from "map.GetMosaicTile". */
typedef struct qelTile_t* qelTile;
/* A function address as the finder returns it; cast to the typedef below. */
typedef void (*qelProc)(void);

/* The finder ("app.GetFuncHandle"): the raw function registered under Name,
 * or null (reported by the host). */
typedef qelProc (*qelFindFuncProc)(qelVar hID, const char* Name);

/* A registered function, host or plug-in ("func.Load", "func.Execute"):
 * writes its result into rval (a variable of the declared return type) and
 * reads its arguments from args (a variable list, type id 31) or gets null
 * when the call carries none. True on success. Both handles are lent for the
 * call only. */
typedef bool (*qelFuncProc)(qelVar rval, qelVar args);

/* ------------------------------------------------------------------------
 * Entry points exported by a plug-in (extern "C", default visibility).
 * Required: qelGetApiVersion, qelInitAPI, qelInitPlugin. The others are
 * optional; the shutdown and format hooks are also looked up under the older
 * names ExtShutdown, ExtSaveMapFile, ExtSaveMapFile2, ExtLoadMapFile2,
 * ExtSaveTileFile and ExtLoadTileFile.
 * ------------------------------------------------------------------------ */

#if defined(__GNUC__)
#define QEL_EXPORT __attribute__((visibility("default")))
#else
#define QEL_EXPORT
#endif

/* The version text the plug-in was built for. The text is the plug-in's own
 * (static) memory; the host copies it. */
typedef const char* (*qelGetApiVersion_fn)(void);
/* Hands the plug-in the finder and its hID. Both stay valid until
 * qelUnloadAPI. True when the plug-in has bound the interface. */
typedef bool (*qelInitAPI_fn)(qelFindFuncProc Finder, qelVar hID);
/* The plug-in registers its formats, functions and menu items. True on
 * success; false makes the host shut the plug-in down and release it. */
typedef bool (*qelInitPlugin_fn)(void);
/* Called once before qelUnloadAPI and the release of the library. */
typedef void (*qelShutdown_fn)(void);
/* The plug-in forgets the finder, its hID and every bound function. */
typedef void (*qelUnloadAPI_fn)(void);

/* Format hooks. hMap is a map variable (type id 60), FileName the full path,
 * hFormat the format record (type id 100), hProgress a progress box (type id
 * 600) already showing the file name, or null. All are lent for the call.
 * SetFlags: the host will remember the file as the map's own on success. */
typedef bool (*qelSaveMapFile_fn)(qelVar hMap, const char* FileName, qelVar hFormat, qelVar hProgress);
typedef bool (*qelLoadMapFile_fn)(qelVar hMap, const char* FileName, uint32_t MapType, qelVar hFormat,
                                  qelVar hProgress);
typedef bool (*qelSaveMapFile2_fn)(qelVar hMap, const char* FileName, qelVar hFormat, bool SetFlags,
                                   qelVar hProgress);
typedef bool (*qelLoadMapFile2_fn)(qelVar hMap, const char* FileName, uint32_t MapType, qelVar hFormat,
                                   bool SetFlags, qelVar hProgress);
/* Tile hooks: hMap is a temporary map variable of the mosaic, hTile one of
 * its tiles, locked by the host for the call. */
typedef bool (*qelSaveTileFile_fn)(qelVar hMap, qelTile hTile, const char* FileName, qelVar hFormat);
typedef bool (*qelLoadTileFile_fn)(qelVar hMap, qelTile hTile, const char* FileName, qelVar hFormat);

QEL_EXPORT const char* qelGetApiVersion(void);
QEL_EXPORT bool qelInitAPI(qelFindFuncProc Finder, qelVar hID);
QEL_EXPORT bool qelInitPlugin(void);
QEL_EXPORT void qelShutdown(void);
QEL_EXPORT void qelUnloadAPI(void);
QEL_EXPORT bool qelSaveMapFile(qelVar hMap, const char* FileName, qelVar hFormat, qelVar hProgress);
QEL_EXPORT bool qelLoadMapFile(qelVar hMap, const char* FileName, uint32_t MapType, qelVar hFormat,
                               qelVar hProgress);
QEL_EXPORT bool qelSaveMapFile2(qelVar hMap, const char* FileName, qelVar hFormat, bool SetFlags,
                                qelVar hProgress);
QEL_EXPORT bool qelLoadMapFile2(qelVar hMap, const char* FileName, uint32_t MapType, qelVar hFormat,
                                bool SetFlags, qelVar hProgress);
QEL_EXPORT bool qelSaveTileFile(qelVar hMap, qelTile hTile, const char* FileName, qelVar hFormat);
QEL_EXPORT bool qelLoadTileFile(qelVar hMap, qelTile hTile, const char* FileName, qelVar hFormat);

/* ------------------------------------------------------------------------
 * Raw host functions. The type of "family.Name" is qel_family_Name_fn.
 * ------------------------------------------------------------------------ */

/* --- app ---------------------------------------------------------------- */
/* The finder: the raw function Name, or null (reported, naming the plug-in). */
typedef qelProc (*qel_app_GetFuncHandle_fn)(qelVar hID, const char* Name);
/* Text goes to the error report as it stands (never used as a format).
 * [own thread] */
typedef void (*qel_app_ReportError_fn)(qelVar hID, const char* Text);
/* Text goes to the event log as one line (never used as a format).
 * [own thread] */
typedef void (*qel_app_WriteToLog_fn)(qelVar hID, const char* Text);

/* --- var: any variable ---------------------------------------------------- */
/* New variable at "Qelmite.mem.shared.<Name>" (dotted names create lists);
 * null when the name is in use. Owned by the host; lent until "var.Delete". */
typedef qelVar (*qel_var_CreateShared_fn)(qelVar hID, int32_t VarID, const char* Name);
/* New unnamed variable in the caller's list "Qelmite.mem.temp.<plug-in>";
 * null for a null or non-plug-in hID. Owned by the host; the caller deletes it
 * with "var.Delete" when done (the host frees what is left at shutdown).
 * [own thread]: creating and deleting the caller's variables is serialised. */
typedef qelVar (*qel_var_Create_fn)(qelVar hID, int32_t VarID);
/* Removes hVar from its list and destroys it; hVar is invalid afterwards.
 * [own thread] for a variable the caller created. */
typedef bool (*qel_var_Delete_fn)(qelVar hID, qelVar hVar);
/* Frees hVar's data and gives it fresh data of VarID; pointers lent for the
 * old data become invalid. */
typedef bool (*qel_var_ReInit_fn)(qelVar hID, qelVar hVar, int32_t VarID);
/* Null Name gives the empty name. */
typedef bool (*qel_var_Rename_fn)(qelVar hID, qelVar hVar, const char* Name);
/* The variable at "Qelmite.mem.shared.<Name>" or null; lent. */
typedef qelVar (*qel_var_GetSharedVar_fn)(qelVar hID, const char* Name);
/* The name, lent until the variable is renamed or deleted. */
typedef const char* (*qel_var_GetName_fn)(qelVar hID, qelVar hVar);
typedef int32_t (*qel_var_GetTypeID_fn)(qelVar hID, qelVar hVar);
typedef bool (*qel_var_IsType_fn)(qelVar hID, qelVar hVar, int32_t VarID);
/* Copies the value into caller memory of the type's data size. Only plain
 * value types (numbers, vectors, colours, handles) are copied; object types
 * such as strings and lists are refused (use "str.*" and "list.*"). */
typedef bool (*qel_var_GetValue_fn)(qelVar hID, qelVar hVar, void* pOut);
/* Copies a plain value of the variable's type from caller memory. */
typedef bool (*qel_var_SetValue_fn)(qelVar hID, qelVar hVar, const void* pIn);
/* As GetValue/SetValue, refused unless hVar has the type VarID. */
typedef bool (*qel_var_GetValueEx_fn)(qelVar hID, qelVar hVar, int32_t VarID, void* pOut);
typedef bool (*qel_var_SetValueEx_fn)(qelVar hID, qelVar hVar, int32_t VarID, const void* pIn);
/* The value's text form into the string variable hStr (type id 11). */
typedef bool (*qel_var_GetValueText_fn)(qelVar hID, qelVar hVar, qelVar hStr);
/* Parses Text into the value. */
typedef bool (*qel_var_SetValueText_fn)(qelVar hID, qelVar hVar, const char* Text);
/* hDest's value becomes a copy of hSrc's (same type id required). */
typedef bool (*qel_var_CopyValue_fn)(qelVar hID, qelVar hDest, qelVar hSrc);
/* hDest refers to hSrc's data without owning it (same type), stores hSrc as
 * a handle (type 25) or refers to it through a variant (type 2). hDest must
 * not be used after hSrc is deleted. */
typedef bool (*qel_var_SetVarRef_fn)(qelVar hID, qelVar hDest, qelVar hSrc);
/* The host's editing dialog for the variable; hOptions (a list) or null. */
typedef bool (*qel_var_EditUI_fn)(qelVar hID, qelVar hVar, const char* Title, uint32_t Flags, qelVar hOptions);
/* The variable's data, lent until it is re-initialised, cleared, deleted or
 * re-pointed. For object types it is an opaque pointer; for a variant it is
 * the held variable's handle. */
typedef void* (*qel_var_GetDataPtr_fn)(qelVar hID, qelVar hVar);

/* --- type ------------------------------------------------------------------- */
/* The type id of a type name (case-insensitive); 0 when unknown. */
typedef int32_t (*qel_type_GetID_fn)(qelVar hID, const char* TypeName);
/* The type's name into the string variable hStr. */
typedef bool (*qel_type_GetName_fn)(qelVar hID, int32_t VarID, qelVar hStr);

/* --- str: string variables (type id 11) ------------------------------------ */
/* The characters, lent until the string changes or is deleted. */
typedef const char* (*qel_str_GetText_fn)(qelVar hID, qelVar hStr);
/* Null Text gives the empty string. */
typedef bool (*qel_str_SetText_fn)(qelVar hID, qelVar hStr, const char* Text);

/* --- list: variable lists (type id 31); items are lent until deleted -------- */
typedef int32_t (*qel_list_nItems_fn)(qelVar hID, qelVar hList);
/* Null or empty Name appends an unnamed item; a dotted Name creates lists. */
typedef qelVar (*qel_list_CreateItem_fn)(qelVar hID, qelVar hList, int32_t VarID, const char* Name);
typedef qelVar (*qel_list_GetItemI_fn)(qelVar hID, qelVar hList, int32_t Index);
typedef qelVar (*qel_list_GetItemA_fn)(qelVar hID, qelVar hList, const char* Path);
typedef bool (*qel_list_DelItemI_fn)(qelVar hID, qelVar hList, int32_t Index);
typedef bool (*qel_list_DelItemA_fn)(qelVar hID, qelVar hList, const char* Path);
typedef bool (*qel_list_DelAll_fn)(qelVar hID, qelVar hList);
/* Moves the item at From to position To. */
typedef bool (*qel_list_SortI_fn)(qelVar hID, qelVar hList, int32_t From, int32_t To);
typedef bool (*qel_list_SortA_fn)(qelVar hID, qelVar hList, const char* Name, int32_t To);
/* Appends deep copies of hSrc's items to hDest. */
typedef bool (*qel_list_Append_fn)(qelVar hID, qelVar hDest, qelVar hSrc);

/* --- map: map variables (type id 60) -------------------------------------- */
typedef bool (*qel_map_Init_fn)(qelVar hID, qelVar hMap, int32_t nx, int32_t ny, int32_t MapType, float HorizScale,
                                bool WrapFlag);
typedef bool (*qel_map_Init2_fn)(qelVar hID, qelVar hMap, int32_t nx, int32_t ny, int32_t MapType, float HorizScale,
                                 bool WrapFlag, uint32_t AllocFlags, int32_t TileSize);
/* Frees the pixels and clears the settings; every pointer lent for the map
 * becomes invalid. */
typedef bool (*qel_map_Free_fn)(qelVar hID, qelVar hMap);
typedef int32_t (*qel_map_GetPixelSize_fn)(qelVar hID, qelVar hMap);
typedef int32_t (*qel_map_GetMapType_fn)(qelVar hID, qelVar hMap);
typedef bool (*qel_map_GetWrapFlag_fn)(qelVar hID, qelVar hMap);
typedef bool (*qel_map_SetWrapFlag_fn)(qelVar hID, qelVar hMap, bool WrapFlag);
typedef bool (*qel_map_GetBusyFlag_fn)(qelVar hID, qelVar hMap);
/* Setting fails when the map is busy already. */
typedef bool (*qel_map_SetBusyFlag_fn)(qelVar hID, qelVar hMap, bool BusyFlag);
typedef int32_t (*qel_map_GetWidth_fn)(qelVar hID, qelVar hMap);
typedef int32_t (*qel_map_GetHeight_fn)(qelVar hID, qelVar hMap);
/* One pixel (GetPixelSize bytes) into / from caller memory. */
typedef bool (*qel_map_GetPixel_fn)(qelVar hID, qelVar hMap, int32_t x, int32_t y, void* pOut);
typedef bool (*qel_map_SetPixel_fn)(qelVar hID, qelVar hMap, int32_t x, int32_t y, const void* pIn);
/* 0 on failure. */
typedef float (*qel_map_GetHorizScale_fn)(qelVar hID, qelVar hMap);
typedef bool (*qel_map_SetHorizScale_fn)(qelVar hID, qelVar hMap, float HorizScale);
/* Altitude range as floats into caller memory (design maps, heightfields,
 * water maps). */
typedef bool (*qel_map_GetMinMaxAlt_fn)(qelVar hID, qelVar hMap, float* pMin, float* pMax);
/* Equal values mark the stored range invalid. */
typedef bool (*qel_map_SetMinMaxAlt_fn)(qelVar hID, qelVar hMap, const float* pMin, const float* pMax);
typedef bool (*qel_map_GetMosaicFlag_fn)(qelVar hID, qelVar hMap);
/* -1 when the map is not a mosaic. */
typedef int32_t (*qel_map_GetMosaicTileSize_fn)(qelVar hID, qelVar hMap);
typedef int32_t (*qel_map_GetMosaicTilesX_fn)(qelVar hID, qelVar hMap);
typedef int32_t (*qel_map_GetMosaicTilesY_fn)(qelVar hID, qelVar hMap);
/* Flag ids 1 IsReady, 2 IsSaved, 3 IsMosaic, 4 IsInvalid, 5 IsModified,
 * 6 SeamFixFlag. */
typedef bool (*qel_map_GetFlag_fn)(qelVar hID, qelVar hMap, int32_t FlagID);
typedef bool (*qel_map_SetFlag_fn)(qelVar hID, qelVar hMap, int32_t FlagID, bool Value);
typedef int32_t (*qel_map_GetAllocMode_fn)(qelVar hID, qelVar hMap);
/* The map's own "Settings" list, lent until the map variable is deleted. */
typedef qelVar (*qel_map_GetSettingsList_fn)(qelVar hID, qelVar hMap);
/* Through the open project; false without one. hFormat may be null.
 * SaveFile: [own thread] for the caller's own map with a format record and
 * ShowProgress false; the format's plug-in writes the file on that thread. */
typedef bool (*qel_map_SaveFile_fn)(qelVar hID, qelVar hMap, const char* FileName, qelVar hFormat, bool SetAsMapFile,
                                    bool ShowProgress);
typedef bool (*qel_map_LoadFile_fn)(qelVar hID, qelVar hMap, const char* FileName, int32_t MapType, qelVar hFormat,
                                    bool SetAsMapFile, bool ShowProgress);
/* The map's project name into the string variable hStr. */
typedef bool (*qel_map_GetNameInProject_fn)(qelVar hID, qelVar hMap, qelVar hStr);
typedef bool (*qel_map_InitMosaic_fn)(qelVar hID, qelVar hMap, int32_t nx, int32_t ny, int32_t MapType,
                                      float HorizScale, bool WrapFlag, const char* FileName, int32_t TileSize,
                                      qelVar hFormat, const char* MosaicName);
typedef bool (*qel_map_LoadMosaic_fn)(qelVar hID, qelVar hMap, const char* FileName);
typedef bool (*qel_map_SaveMosaic_fn)(qelVar hID, qelVar hMap);
/* The map's own copy of its format, lent until replaced or cleared. */
typedef qelVar (*qel_map_GetFormat_fn)(qelVar hID, qelVar hMap);
/* The map keeps a copy of hFormat. */
typedef bool (*qel_map_SetFormat_fn)(qelVar hID, qelVar hMap, qelVar hFormat);
/* The file path, lent until the map is saved elsewhere, reloaded or freed;
 * null unless the map is saved or a mosaic. */
typedef const char* (*qel_map_GetFilename_fn)(qelVar hID, qelVar hMap);
typedef bool (*qel_map_SplitToMosaic_fn)(qelVar hID, qelVar hMap, const char* FileName, int32_t TileSize,
                                         qelVar hFormat, const char* MosaicName);
typedef bool (*qel_map_CombineMosaic_fn)(qelVar hID, qelVar hMap);
typedef bool (*qel_map_SaveMosaicAs_fn)(qelVar hID, qelVar hMap, const char* FileName);
typedef bool (*qel_map_ExportMap_fn)(qelVar hID, qelVar hMap, const char* FileName, qelVar hFormat, int32_t nx,
                                     int32_t ny);
typedef bool (*qel_map_ExportMosaic_fn)(qelVar hID, qelVar hMap, const char* FileName, qelVar hFormat, int32_t nx,
                                        int32_t ny, int32_t TileSize, const char* MosaicName);
/* Pixel 0 of a map in memory, rows in order; lent until the map is freed,
 * re-initialised or changes storage. */
typedef void* (*qel_map_GetDataPtr_fn)(qelVar hID, qelVar hMap);
/* Row y, lent as above. */
typedef void* (*qel_map_GetScanlinePtr_fn)(qelVar hID, qelVar hMap, int32_t y);
/* The row-pointer array of a map stored by rows; lent as above and until the
 * map is made contiguous. Null for a contiguous map. */
typedef void** (*qel_map_GetScanlineArray_fn)(qelVar hID, qelVar hMap);
typedef bool (*qel_map_IsContiguous_fn)(qelVar hID, qelVar hMap);
typedef bool (*qel_map_MakeContiguous_fn)(qelVar hID, qelVar hMap);
/* Bilinear value at a fractional position into caller memory (one pixel). */
typedef bool (*qel_map_LinInterp_fn)(qelVar hID, qelVar hMap, double x, double y, void* pOut);
/* Tile (tx, ty) of a mosaic; lent while the map stays the same mosaic. */
typedef qelTile (*qel_map_GetMosaicTile_fn)(qelVar hID, qelVar hMap, int32_t tx, int32_t ty);
typedef int32_t (*qel_map_nMipmaps_fn)(qelVar hID, qelVar hMap);
typedef bool (*qel_map_AllocMipmaps_fn)(qelVar hID, qelVar hMap, int32_t ResStep, int32_t MaxLevel);
typedef bool (*qel_map_GenMipmaps_fn)(qelVar hID, qelVar hMap, int32_t ResStep, int32_t MaxLevel);
typedef bool (*qel_map_ClearMipmaps_fn)(qelVar hID, qelVar hMap);
/* A mip level's map variable, lent until the mip-maps are cleared or
 * allocated again. */
typedef qelVar (*qel_map_GetMipmapLevel_fn)(qelVar hID, qelVar hMap, int32_t ResStep);
typedef bool (*qel_map_GetMipmapLevel2_fn)(qelVar hID, qelVar hMap, int32_t Level, int32_t* pResStep,
                                           qelVar* phMip);
typedef int32_t (*qel_map_GetMipmapResStep_fn)(qelVar hID, qelVar hMap);
typedef int32_t (*qel_map_GetMipmapMaxLevel_fn)(qelVar hID, qelVar hMap);

/* --- tile: x, y are pixel positions inside the tile ------------------------ */
typedef bool (*qel_tile_GetMinMaxAlt_fn)(qelVar hID, qelTile hTile, float* pMin, float* pMax);
/* Both need the tile locked ("tile.SetLock") and in memory. */
typedef bool (*qel_tile_GetPixel_fn)(qelVar hID, qelTile hTile, int32_t x, int32_t y, void* pOut);
typedef bool (*qel_tile_SetPixel_fn)(qelVar hID, qelTile hTile, int32_t x, int32_t y, const void* pIn);
typedef bool (*qel_tile_GetTileCoords_fn)(qelVar hID, qelTile hTile, int32_t* pTileX, int32_t* pTileY);
/* Locking loads the tile and keeps it in memory until it is unlocked. */
typedef bool (*qel_tile_SetLock_fn)(qelVar hID, qelTile hTile, bool Lock);
/* Pixels of a locked tile, lent until the tile is unlocked. */
typedef void* (*qel_tile_GetDataPtr_fn)(qelVar hID, qelTile hTile);
typedef void* (*qel_tile_GetScanlinePtr_fn)(qelVar hID, qelTile hTile, int32_t y);
typedef void** (*qel_tile_GetScanlineArray_fn)(qelVar hID, qelTile hTile);
typedef bool (*qel_tile_IsContiguous_fn)(qelVar hID, qelTile hTile);
typedef bool (*qel_tile_MakeContiguous_fn)(qelVar hID, qelTile hTile);
typedef bool (*qel_tile_MarkChanged_fn)(qelVar hID, qelTile hTile);

/* --- format: map file format records (type id 100) ------------------------ */
/* A new format of the calling plug-in, owned by the host's format registry
 * and lent for as long as the registry keeps it; null when it exists. */
typedef qelVar (*qel_format_Create_fn)(qelVar hID, const char* MapName, const char* FullName, const char* Ext,
                                       const char* Info);
typedef qelVar (*qel_format_CreateGeneric_fn)(qelVar hID, int32_t MapType, const char* FullName, const char* Ext,
                                              const char* Info);
/* Flag bits: 1 native, 2 mosaic, 4 load, 8 save, 16 load tile, 32 save tile. */
typedef bool (*qel_format_SetFlags_fn)(qelVar hID, qelVar hFormat, int32_t Flags);
typedef int32_t (*qel_format_GetFlags_fn)(qelVar hID, qelVar hFormat);
typedef bool (*qel_format_SetInfoStr_fn)(qelVar hID, qelVar hFormat, const char* Text);
/* The extension, lent until the record changes or goes. */
typedef const char* (*qel_format_GetExt_fn)(qelVar hID, qelVar hFormat);
/* The record's "Options" list, lent with the record. */
typedef qelVar (*qel_format_GetOptionList_fn)(qelVar hID, qelVar hFormat);
/* A plain value at the dotted Path of the options, into / from caller memory
 * of VarID's data size. */
typedef bool (*qel_format_GetOptionValue_fn)(qelVar hID, qelVar hFormat, const char* Path, int32_t VarID, void* pOut);
typedef bool (*qel_format_SetOptionValue_fn)(qelVar hID, qelVar hFormat, const char* Path, int32_t VarID,
                                             const void* pIn);
/* Registry look-ups; MapType 0 means the type of the named map. The results
 * are the registry's own variables, lent while the registry keeps them. */
typedef qelVar (*qel_format_GetFormatByExt_fn)(qelVar hID, const char* MapName, int32_t MapType, const char* Ext);
typedef qelVar (*qel_format_GetActiveFormat_fn)(qelVar hID, const char* MapName, int32_t MapType);
typedef qelVar (*qel_format_GetDefaultFormat_fn)(qelVar hID, const char* MapName, int32_t MapType);
typedef qelVar (*qel_format_GetFormatList_fn)(qelVar hID, const char* MapName, int32_t MapType);
typedef bool (*qel_format_IsMosaic_fn)(qelVar hID, qelVar hFormat);
typedef bool (*qel_format_IsNative_fn)(qelVar hID, qelVar hFormat);

/* --- progbox: progress boxes (type id 600) -------------------------------- */
/* Flags: 2 marquee bar, 4 Cancel button. */
typedef bool (*qel_progbox_ShowWnd_fn)(qelVar hID, qelVar hBox, uint32_t Flags);
typedef bool (*qel_progbox_HideWnd_fn)(qelVar hID, qelVar hBox);
typedef bool (*qel_progbox_SetTitle_fn)(qelVar hID, qelVar hBox, const char* Text);
/* False once the user pressed Cancel: the caller stops its work. */
typedef bool (*qel_progbox_SetProgress_fn)(qelVar hID, qelVar hBox, int64_t Pos, int64_t Max);

/* --- filesel, dirsel: selectors (type ids 300, 301) ------------------------ */
/* Null texts give empty fields. */
typedef bool (*qel_filesel_InitFS_fn)(qelVar hID, qelVar hFS, bool IsOpenDlg, const char* FileName,
                                      const char* FilterStr, const char* DefaultExt, const char* DefaultDir);
/* The selected file name into the string variable hStr. */
typedef bool (*qel_filesel_GetCurSelA_fn)(qelVar hID, qelVar hFS, qelVar hStr);
typedef bool (*qel_dirsel_InitDS_fn)(qelVar hID, qelVar hDS, const char* Path);
typedef bool (*qel_dirsel_GetCurSelA_fn)(qelVar hID, qelVar hDS, qelVar hStr);

/* --- combosel: option selectors (type id 302); Options are '|'-separated;
 *     hStr parameters are string variables that receive a copy ------------- */
typedef bool (*qel_combosel_InitCS_fn)(qelVar hID, qelVar hCS, const char* Options, const char* CurSel);
/* Flags bit 1: multi-select. */
typedef bool (*qel_combosel_InitCS2_fn)(qelVar hID, qelVar hCS, const char* Options, const char* CurSel,
                                        uint32_t Flags);
typedef int32_t (*qel_combosel_nOptions_fn)(qelVar hID, qelVar hCS);
typedef bool (*qel_combosel_SetOptionsA_fn)(qelVar hID, qelVar hCS, const char* Options);
typedef bool (*qel_combosel_GetOptionsA_fn)(qelVar hID, qelVar hCS, qelVar hStr);
/* The new option's index; -1 on failure. */
typedef int32_t (*qel_combosel_AddOptionA_fn)(qelVar hID, qelVar hCS, const char* Text);
/* Case-insensitive; -1 when absent. */
typedef int32_t (*qel_combosel_FindOptionA_fn)(qelVar hID, qelVar hCS, const char* Text);
typedef bool (*qel_combosel_SetOption_fn)(qelVar hID, qelVar hCS, int32_t Index, const char* Text);
typedef bool (*qel_combosel_GetOption_fn)(qelVar hID, qelVar hCS, int32_t Index, qelVar hStr);
/* -1 or an empty text selects none. */
typedef bool (*qel_combosel_SetCurSelI_fn)(qelVar hID, qelVar hCS, int32_t Index);
typedef bool (*qel_combosel_SetCurSelA_fn)(qelVar hID, qelVar hCS, const char* Text);
/* -1 for none. */
typedef int32_t (*qel_combosel_GetCurSelI_fn)(qelVar hID, qelVar hCS);
typedef bool (*qel_combosel_GetCurSelA_fn)(qelVar hID, qelVar hCS, qelVar hStr);
typedef bool (*qel_combosel_SetSelI_fn)(qelVar hID, qelVar hCS, int32_t Index, bool Select);
typedef bool (*qel_combosel_SetSelA_fn)(qelVar hID, qelVar hCS, const char* Text, bool Select);
typedef bool (*qel_combosel_GetSelI_fn)(qelVar hID, qelVar hCS, int32_t Index);
typedef bool (*qel_combosel_GetSelA_fn)(qelVar hID, qelVar hCS, const char* Text);
typedef int32_t (*qel_combosel_GetFlags_fn)(qelVar hID, qelVar hCS);

/* --- buffer: typed item buffers (type id 15) ------------------------------ */
typedef bool (*qel_buffer_Init_fn)(qelVar hID, qelVar hBuf, int32_t nItems, int32_t ItemSize);
typedef bool (*qel_buffer_InitByType_fn)(qelVar hID, qelVar hBuf, int32_t nItems, int32_t VarID);
/* Frees the items; the pointer lent by "buffer.GetPtr" becomes invalid. */
typedef bool (*qel_buffer_Free_fn)(qelVar hID, qelVar hBuf);
typedef int32_t (*qel_buffer_nItems_fn)(qelVar hID, qelVar hBuf);
typedef int32_t (*qel_buffer_MemSize_fn)(qelVar hID, qelVar hBuf);
typedef int32_t (*qel_buffer_ItemSize_fn)(qelVar hID, qelVar hBuf);
typedef int32_t (*qel_buffer_ItemType_fn)(qelVar hID, qelVar hBuf);
/* The first item, lent until the buffer is freed or initialised again. */
typedef void* (*qel_buffer_GetPtr_fn)(qelVar hID, qelVar hBuf);
/* One item (ItemSize bytes) into / from caller memory. */
typedef bool (*qel_buffer_GetValue_fn)(qelVar hID, qelVar hBuf, int32_t Index, void* pOut);
typedef bool (*qel_buffer_SetValue_fn)(qelVar hID, qelVar hBuf, int32_t Index, const void* pIn);

/* --- project: the open project; all fail without one ---------------------- */
/* The altitude range of the map "HF" into caller memory. */
typedef bool (*qel_project_GetHeightfieldRange_fn)(qelVar hID, float* pMin, float* pMax);
/* The project map MapName, lent while the project keeps it. */
typedef qelVar (*qel_project_GetMap_fn)(qelVar hID, const char* MapName);
/* The project's path, lent until the path changes or the project is freed. */
typedef const char* (*qel_project_GetProjectFilename_fn)(qelVar hID);
/* Points the caller's list variable hList at the project's settings without
 * owning them; hList must not be used after the project is freed. */
typedef bool (*qel_project_GetSettingsList_fn)(qelVar hID, qelVar hList);

/* --- func: registered functions (type id 510) ----------------------------- */
/* Registers the caller's export ProcName (a qelFuncProc) under the dotted
 * Name; hPrototype (a list) or null is copied. The function variable is owned
 * by the registry; lent while the plug-in is loaded. */
typedef qelVar (*qel_func_Load_fn)(qelVar hID, const char* Name, const char* ProcName, int32_t ReturnTypeID,
                                   qelVar hPrototype);
/* The function variable of a dotted name, lent; null when not registered. */
typedef qelVar (*qel_func_GetFunc_fn)(qelVar hID, const char* Name);
typedef int32_t (*qel_func_GetReturnTypeID_fn)(qelVar hID, qelVar hFunc);
/* Empties the list hList and fills it with one item per argument. */
typedef bool (*qel_func_GetArgListPrototype_fn)(qelVar hID, qelVar hFunc, qelVar hList);
/* Calls the function with hArgs (a list or null). With *phRval a handle, that
 * variable receives the result; with *phRval null, *phRval receives a fresh
 * return variable of the call (owned by the host, lent until the same function
 * is called again); with phRval null the result is dropped. */
typedef bool (*qel_func_Execute_fn)(qelVar hID, qelVar hFunc, qelVar hArgs, qelVar* phRval);

/* --- script ------------------------------------------------------------------ */
/* Language "qs" or "py"; hRval receives the script's result. */
typedef bool (*qel_script_Execute_fn)(qelVar hID, const char* Language, const char* ScriptText, qelVar hRval);

/* ------------------------------------------------------------------------
 * Every raw function, in the host's registration order. X(family, Name, Slot)
 * stands for the name "family.Name", the type qel_family_Name_fn and the
 * function's place in the order in which the plug-in client library (sdk/)
 * binds at qelInitAPI: 0 .. N - 1, each once, or QEL_NO_SDK_SLOT for a
 * function it does not bind. It binds "app.ReportError" and "app.WriteToLog"
 * first, so that every later miss is reported through the host.
 * ------------------------------------------------------------------------ */
#define QEL_NO_SDK_SLOT (-1)
#define QEL_RAW_FUNCTIONS(X)                                                                                         \
    X(app, GetFuncHandle, QEL_NO_SDK_SLOT) X(app, ReportError, 0) X(app, WriteToLog, 1)                              \
    X(var, CreateShared, 2) X(var, Create, 3) X(var, Delete, 4) X(var, ReInit, 5) X(var, Rename, 6)                  \
    X(var, GetSharedVar, 7) X(var, GetName, 8) X(var, GetTypeID, 9) X(var, IsType, 10) X(var, GetValue, 11)          \
    X(var, SetValue, 12) X(var, GetValueEx, 13) X(var, SetValueEx, 14) X(var, GetValueText, 15)                      \
    X(var, SetValueText, 16) X(var, CopyValue, 17) X(var, SetVarRef, 18) X(var, EditUI, 19) X(var, GetDataPtr, 20)   \
    X(type, GetID, 21) X(type, GetName, 22)                                                                          \
    X(str, GetText, 23) X(str, SetText, 24)                                                                          \
    X(list, nItems, 25) X(list, CreateItem, 26) X(list, GetItemI, 27) X(list, GetItemA, 28) X(list, DelItemI, 29)    \
    X(list, DelItemA, 30) X(list, DelAll, 31) X(list, SortI, 32) X(list, SortA, 33) X(list, Append, 34)              \
    X(map, Init, 35) X(map, Init2, 36) X(map, Free, 37) X(map, GetPixelSize, 39) X(map, GetMapType, 38)              \
    X(map, GetWrapFlag, 40) X(map, SetWrapFlag, 41) X(map, GetBusyFlag, 42) X(map, SetBusyFlag, 43)                  \
    X(map, GetWidth, 44) X(map, GetHeight, 45) X(map, GetPixel, 46) X(map, SetPixel, 47) X(map, GetHorizScale, 50)   \
    X(map, SetHorizScale, 51) X(map, GetMinMaxAlt, 48) X(map, SetMinMaxAlt, 49) X(map, GetMosaicFlag, 52)            \
    X(map, GetMosaicTileSize, 53) X(map, GetMosaicTilesX, 54) X(map, GetMosaicTilesY, 55) X(map, GetFlag, 56)        \
    X(map, SetFlag, 57) X(map, GetAllocMode, 58) X(map, GetSettingsList, 59) X(map, SaveFile, 60)                    \
    X(map, LoadFile, 61) X(map, GetNameInProject, 62) X(map, InitMosaic, 63) X(map, LoadMosaic, 64)                  \
    X(map, SaveMosaic, 65) X(map, GetFormat, 66) X(map, SetFormat, 67) X(map, GetFilename, 68)                       \
    X(map, SplitToMosaic, 70) X(map, CombineMosaic, 69) X(map, SaveMosaicAs, 71) X(map, ExportMap, 72)               \
    X(map, ExportMosaic, 73) X(map, GetDataPtr, 74) X(map, GetScanlinePtr, 75) X(map, GetScanlineArray, 76)          \
    X(map, IsContiguous, 77) X(map, MakeContiguous, 78) X(map, LinInterp, 79) X(map, GetMosaicTile, 80)              \
    X(map, nMipmaps, 86) X(map, AllocMipmaps, 87) X(map, GenMipmaps, 81) X(map, ClearMipmaps, 82)                    \
    X(map, GetMipmapLevel, 83) X(map, GetMipmapLevel2, 88) X(map, GetMipmapResStep, 84)                              \
    X(map, GetMipmapMaxLevel, 85)                                                                                    \
    X(tile, GetMinMaxAlt, 89) X(tile, GetPixel, 90) X(tile, SetPixel, 91) X(tile, GetTileCoords, 92)                 \
    X(tile, SetLock, 93) X(tile, GetDataPtr, 94) X(tile, GetScanlinePtr, 95) X(tile, GetScanlineArray, 96)           \
    X(tile, IsContiguous, 97) X(tile, MakeContiguous, 98) X(tile, MarkChanged, 99)                                   \
    X(format, Create, 100) X(format, CreateGeneric, 101) X(format, SetFlags, 102) X(format, GetFlags, 103)           \
    X(format, SetInfoStr, 104) X(format, GetExt, 105) X(format, GetOptionList, 106) X(format, GetOptionValue, 107)   \
    X(format, SetOptionValue, 108) X(format, GetFormatByExt, 109) X(format, GetActiveFormat, 110)                    \
    X(format, GetDefaultFormat, 111) X(format, GetFormatList, 112) X(format, IsMosaic, QEL_NO_SDK_SLOT)              \
    X(format, IsNative, QEL_NO_SDK_SLOT)                                                                             \
    X(progbox, ShowWnd, 113) X(progbox, HideWnd, 114) X(progbox, SetTitle, 115) X(progbox, SetProgress, 116)         \
    X(filesel, InitFS, 117) X(filesel, GetCurSelA, 118)                                                              \
    X(dirsel, InitDS, 119) X(dirsel, GetCurSelA, 120)                                                                \
    X(combosel, InitCS, QEL_NO_SDK_SLOT) X(combosel, InitCS2, 121) X(combosel, nOptions, 122)                        \
    X(combosel, SetOptionsA, 123) X(combosel, GetOptionsA, 124) X(combosel, AddOptionA, 126)                         \
    X(combosel, FindOptionA, 127) X(combosel, SetOption, QEL_NO_SDK_SLOT) X(combosel, GetOption, 125)                \
    X(combosel, SetCurSelI, 130) X(combosel, SetCurSelA, 128) X(combosel, GetCurSelI, 131)                           \
    X(combosel, GetCurSelA, 129) X(combosel, SetSelI, 132) X(combosel, SetSelA, 133) X(combosel, GetSelI, 134)       \
    X(combosel, GetSelA, 135) X(combosel, GetFlags, 136)                                                             \
    X(buffer, Init, 137) X(buffer, InitByType, 138) X(buffer, Free, 139) X(buffer, nItems, 140)                      \
    X(buffer, MemSize, 141) X(buffer, ItemSize, 142) X(buffer, ItemType, 143) X(buffer, GetPtr, 144)                 \
    X(buffer, GetValue, 145) X(buffer, SetValue, 146)                                                                \
    X(project, GetHeightfieldRange, QEL_NO_SDK_SLOT) X(project, GetMap, QEL_NO_SDK_SLOT)                             \
    X(project, GetProjectFilename, QEL_NO_SDK_SLOT) X(project, GetSettingsList, QEL_NO_SDK_SLOT)                     \
    X(func, Load, 147) X(func, GetFunc, 148) X(func, GetReturnTypeID, 149) X(func, GetArgListPrototype, 150)         \
    X(func, Execute, 151)                                                                                            \
    X(script, Execute, 152)

#ifdef __cplusplus
}
#endif

#endif /* QEL_API_H */
