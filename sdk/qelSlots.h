#pragma once
// Internal to the library: the host functions it binds at qelInitAPI, in
// binding order, and access to their slots. X(family, Name) stands for the
// dotted name "family.Name", whose type is qel_family_Name_fn in
// host/qel_api.h. "app.ReportError" and "app.WriteToLog" come first, so that
// every later miss is already reported through the host.
#include "host/qel_api.h"

// clang-format off
#define QEL_SDK_BINDING(X)                                                                                          \
    X(app, ReportError) X(app, WriteToLog)                                                                          \
    X(var, CreateShared) X(var, Create) X(var, Delete) X(var, ReInit) X(var, Rename) X(var, GetSharedVar)           \
    X(var, GetName) X(var, GetTypeID) X(var, IsType) X(var, GetValue) X(var, SetValue) X(var, GetValueEx)           \
    X(var, SetValueEx) X(var, GetValueText) X(var, SetValueText) X(var, CopyValue) X(var, SetVarRef)                \
    X(var, EditUI) X(var, GetDataPtr)                                                                               \
    X(type, GetID) X(type, GetName)                                                                                 \
    X(str, GetText) X(str, SetText)                                                                                 \
    X(list, nItems) X(list, CreateItem) X(list, GetItemI) X(list, GetItemA) X(list, DelItemI) X(list, DelItemA)     \
    X(list, DelAll) X(list, SortI) X(list, SortA) X(list, Append)                                                   \
    X(map, Init) X(map, Init2) X(map, Free) X(map, GetMapType) X(map, GetPixelSize) X(map, GetWrapFlag)             \
    X(map, SetWrapFlag) X(map, GetBusyFlag) X(map, SetBusyFlag) X(map, GetWidth) X(map, GetHeight)                  \
    X(map, GetPixel) X(map, SetPixel) X(map, GetMinMaxAlt) X(map, SetMinMaxAlt) X(map, GetHorizScale)              \
    X(map, SetHorizScale) X(map, GetMosaicFlag) X(map, GetMosaicTileSize) X(map, GetMosaicTilesX)                   \
    X(map, GetMosaicTilesY) X(map, GetFlag) X(map, SetFlag) X(map, GetAllocMode) X(map, GetSettingsList)            \
    X(map, SaveFile) X(map, LoadFile) X(map, GetNameInProject) X(map, InitMosaic) X(map, LoadMosaic)                \
    X(map, SaveMosaic) X(map, GetFormat) X(map, SetFormat) X(map, GetFilename) X(map, CombineMosaic)                \
    X(map, SplitToMosaic) X(map, SaveMosaicAs) X(map, ExportMap) X(map, ExportMosaic) X(map, GetDataPtr)            \
    X(map, GetScanlinePtr) X(map, GetScanlineArray) X(map, IsContiguous) X(map, MakeContiguous)                     \
    X(map, LinInterp) X(map, GetMosaicTile) X(map, GenMipmaps) X(map, ClearMipmaps) X(map, GetMipmapLevel)          \
    X(map, GetMipmapResStep) X(map, GetMipmapMaxLevel) X(map, nMipmaps) X(map, AllocMipmaps)                        \
    X(map, GetMipmapLevel2)                                                                                         \
    X(tile, GetMinMaxAlt) X(tile, GetPixel) X(tile, SetPixel) X(tile, GetTileCoords) X(tile, SetLock)               \
    X(tile, GetDataPtr) X(tile, GetScanlinePtr) X(tile, GetScanlineArray) X(tile, IsContiguous)                     \
    X(tile, MakeContiguous) X(tile, MarkChanged)                                                                    \
    X(format, Create) X(format, CreateGeneric) X(format, SetFlags) X(format, GetFlags) X(format, SetInfoStr)        \
    X(format, GetExt) X(format, GetOptionList) X(format, GetOptionValue) X(format, SetOptionValue)                  \
    X(format, GetFormatByExt) X(format, GetActiveFormat) X(format, GetDefaultFormat) X(format, GetFormatList)       \
    X(progbox, ShowWnd) X(progbox, HideWnd) X(progbox, SetTitle) X(progbox, SetProgress)                            \
    X(filesel, InitFS) X(filesel, GetCurSelA)                                                                       \
    X(dirsel, InitDS) X(dirsel, GetCurSelA)                                                                         \
    X(combosel, InitCS2) X(combosel, nOptions) X(combosel, SetOptionsA) X(combosel, GetOptionsA)                    \
    X(combosel, GetOption) X(combosel, AddOptionA) X(combosel, FindOptionA) X(combosel, SetCurSelA)                 \
    X(combosel, GetCurSelA) X(combosel, SetCurSelI) X(combosel, GetCurSelI) X(combosel, SetSelI)                    \
    X(combosel, SetSelA) X(combosel, GetSelI) X(combosel, GetSelA) X(combosel, GetFlags)                            \
    X(buffer, Init) X(buffer, InitByType) X(buffer, Free) X(buffer, nItems) X(buffer, MemSize)                      \
    X(buffer, ItemSize) X(buffer, ItemType) X(buffer, GetPtr) X(buffer, GetValue) X(buffer, SetValue)               \
    X(func, Load) X(func, GetFunc) X(func, GetReturnTypeID) X(func, GetArgListPrototype) X(func, Execute)           \
    X(script, Execute)
// clang-format on

namespace qel_detail
{
enum SlotId : int
{
#define QEL_SDK_SLOT_ID(family, name) QSLOT_##family##_##name,
    QEL_SDK_BINDING(QEL_SDK_SLOT_ID)
#undef QEL_SDK_SLOT_ID
        QSLOT_COUNT
};

// The bound host function of a slot, or null.
qelProc GetSlot(SlotId id);
// The dotted name of a slot ("map.GetPixel").
const char* GetSlotName(SlotId id);

// Handles the library keeps in module-global state between calls. They are
// forgotten at qelUnloadAPI, since the host variables behind them may be gone
// by the next binding.
enum KeptHandle : int
{
    KEPT_RunScript2,
    KEPT_COUNT
};
qelVar GetKeptHandle(KeptHandle which);
void SetKeptHandle(KeptHandle which, qelVar handle);
} // namespace qel_detail
