#pragma once
// Host services beyond the raw interface that plug-ins need often: each one
// calls a registered function of the host (or of the backup or script
// plug-in) by name with its typed arguments, or runs a one-line script. Each
// returns false, 0, null or -1 on failure after at most one report; a
// service whose registered function is missing fails at its first step.
// Those whose failure the caller can leave to that report (progress display,
// backups, showing a map, queued scripts) are not [[nodiscard]].
#include <cstdint>

#include "host/qel_api.h"
#include "sdk/qelTypes.h"

class CqStr;

// --- application -------------------------------------------------------------
// The folder of a path setting ("M4TR.Resources") into result.
[[nodiscard]] bool qapp_GetPath(const char* pathName, CqStr& result);
void* qapp_GetIcon();
// The temporary folder of this run into result.
[[nodiscard]] bool qapp_GetTempDir(CqStr& result);
// A new application-wide unique id; 0 on failure.
int32_t qapp_GetUID();
// A message box of the host (Windows style numbers); the answer (IDOK 1,
// IDCANCEL 2, ...), 0 when the host cannot show it.
int32_t qapp_MessageBox(const char* text, uint32_t style);

// --- backup plug-in ------------------------------------------------------------
[[nodiscard]] bool qbackup_Undo();
[[nodiscard]] bool qbackup_Restore();
int32_t qbackup_nRecords();
bool qbackup_BackupMaps(const char* mapNames, const char* recordName, uint32_t flags,
                        const char* restoreScript);
[[nodiscard]] bool qbackup_EditRecord_Init(const char* recordName, const char* mapNames, int32_t editMaskRes,
                             uint32_t flags, const char* restoreScript);
bool qbackup_EditRecord_AddMapArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
[[nodiscard]] bool qbackup_EditRecord_Finalise();
[[nodiscard]] bool qbackup_GetAutoBackupFlag();

// --- calculations ----------------------------------------------------------------
[[nodiscard]] bool qCalc_map_Resize(qelVar hMapSrc, qelVar hMapDest, int32_t nx, int32_t ny, uint32_t flags);
[[nodiscard]] bool qCalc_map_CopyArea(qelVar hMapSrc, int32_t sx0, int32_t sy0, int32_t snx, int32_t sny, qelVar hMapDest,
                        int32_t dx0, int32_t dy0, uint32_t flags);
[[nodiscard]] bool qCalc_HF_ShiftMap(qelVar hMap, float val, bool showProgress);
[[nodiscard]] bool qCalc_HF_CombineMaps2(qelVar hMap1, qelVar hMap2, qelVar hMaskMap, int32_t mixMode, int32_t xOffset,
                           int32_t yOffset, int32_t xOffsetMode, int32_t yOffsetMode, uint32_t flags);

// --- calculation manager -----------------------------------------------------------
// Queued to run on the project's calculation thread.
bool qCalcMan_RunCalcScript(const char* script);
bool qCalcMan_StartCalcProgress(const char* title, bool showProgBar, bool estimateTime);
// False once the user has aborted the calculation.
[[nodiscard]] bool qCalcMan_SetCalcProgress(int64_t p, int64_t pmax);
[[nodiscard]] bool qCalcMan_IsBusy();
bool qCalcMan_AddCalcStage(const char* stageName);
bool qCalcMan_AdvanceCalcStage();
bool qCalcMan_HideCalcProgress();

// --- menus, view, files, types ---------------------------------------------------------
// Adds a menu item that runs the script; context 0 is this plug-in's own
// submenu of the Extensions menu. The item's index, -1 on any failure.
int32_t qmenu_InsertItem(const char* script, const char* itemText, uint32_t context, uint32_t flags);
qelVar qview_GetActiveMap();
// The selected rectangle (and, when hMapName is a string variable, its map's
// name); pRect may be null.
[[nodiscard]] bool qview_GetSelectedArea(qelVar hMapName, qelRect* pRect);
bool qview_ShowMap(const char* mapName);
[[nodiscard]] bool qXML_Save(const char* fileName, qelVar hList);
[[nodiscard]] bool qXML_Load(const char* fileName, qelVar hList);
// The map type's name into the string variable hName.
[[nodiscard]] bool qmapid_GetTypeName(int32_t mapTypeId, bool longName, qelVar hName);

// --- scripts -----------------------------------------------------------------------------
// Runs a script through the script plug-in with an options list (or null).
// ppRval: null, or the address of the caller's return variable; an address
// that holds a null handle is refused.
[[nodiscard]] bool qs_Execute(const char* script, qelVar hOptions, qelVar* ppRval);
