#pragma once
// The plug-in QelWrap: the host's raw interface republished as registered
// functions, so that scripts reach variables, lists, maps, selectors,
// progress boxes, buffers and file formats by dotted name. Every export reads
// its arguments by position from the caller's argument list, calls one SDK
// wrapper and writes the result into the return variable; the plug-in keeps
// no state between calls. Handles are passed on unchanged: the host checks
// each one it receives.
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/qelSDK.h"

namespace qelwrap
{
// One call of an export: its return variable, its argument list and the tag
// that its error texts carry ("QelWrap::<tag> error:\r\n - <reason>").
struct Call
{
    qelVar rval;
    qelVar args;
    std::string tag;

    // Reports the reason once; false, for `return c.Fail(...)`.
    bool Fail(std::string_view reason) const { return qelReportFailure("QelWrap::" + tag, reason); }
    qelVar Item(int index) const { return args ? qlist_GetItemI(args, index) : nullptr; }
    // The item's value in exactly that type.
    bool Get(int index, int32_t typeId, void* pOut) const
    {
        qelVar item = Item(index);
        return item && qvar_GetValueEx(item, typeId, pOut);
    }
    // A string item's text, lent by the host; null when unreadable.
    const char* Text(int index) const
    {
        qelVar item = Item(index);
        return item && qvar_IsType(item, qVarID_string) ? qstr_GetText(item) : nullptr;
    }
    bool Set(int32_t typeId, const void* pIn) const { return rval && qvar_SetValueEx(rval, typeId, pIn); }
    bool SetText(const char* text) const { return rval && qstr_SetText(rval, text ? text : ""); }

    // Writes the value into rval and answers the call ("cannot set rval").
    template <typename T> bool Answer(int32_t typeId, T value) const
    {
        return Set(typeId, &value) || Fail("cannot set rval");
    }
};

// The value type that a pixel of the map type is read and written as; 0 for
// map types whose pixels scripts may not touch.
int32_t PixelTypeOf(int32_t mapType);

// The exports of each family, called by the extern "C" entry points.
#define QELWRAP_FN(name) bool name(qelVar rval, qelVar args);
#define QELWRAP_VAR_FUNCTIONS(X)                                                                             \
    X(var_Create)                                                                                            \
    X(var_GetSharedVar)                                                                                      \
    X(var_Delete) X(var_SetValueA) X(var_EditUI) X(var_CopyValue) X(var_GetName) X(var_GetType) X(var_IsType)
#define QELWRAP_LIST_FUNCTIONS(X)                                                                            \
    X(list_nItems)                                                                                           \
    X(list_CreateItem)                                                                                       \
    X(list_GetOrCreateItem)                                                                                  \
    X(list_GetItemA) X(list_GetItemI) X(list_DelItemA) X(list_DelItemI) X(list_DelAll) X(list_FindItemA)     \
        X(list_FindItemH) X(list_ItemExists) X(list_Append)
#define QELWRAP_MAP_FUNCTIONS(X)                                                                             \
    X(map_Init)                                                                                              \
    X(map_Init2)                                                                                             \
    X(map_Free)                                                                                              \
    X(map_GetWidth) X(map_GetHeight) X(map_GetTileSize) X(map_GetTileCountX) X(map_GetTileCountY)            \
        X(map_GetAllocMode) X(map_GetFormat) X(map_GetPixel) X(map_SetPixel) X(map_GetMapType)               \
            X(map_GetFlag) X(map_SetFlag) X(map_GetHorizScale) X(map_SetHorizScale) X(map_SaveFile)          \
                X(map_SaveFile2) X(map_LoadFile) X(map_LoadFile2) X(map_GetFilename) X(map_GetMinMaxAlt)     \
                    X(map_SetMinMaxAlt) X(map_GenMipmaps)
#define QELWRAP_OTHER_FUNCTIONS(X)                                                                           \
    X(combosel_InitCS)                                                                                       \
    X(combosel_GetOptionsA)                                                                                  \
    X(combosel_GetCurSelA)                                                                                   \
    X(combosel_SetCurSelA) X(combosel_GetCurSelI) X(combosel_SetCurSelI) X(filesel_InitFS)                   \
        X(filesel_GetFilename) X(dirsel_InitDS) X(dirsel_GetDirname) X(progbox_ShowWnd) X(progbox_ShowWnd2)  \
            X(progbox_HideWnd) X(progbox_SetTitle) X(progbox_SetProgress) X(buffer_InitByType)               \
                X(buffer_Free) X(buffer_nItems) X(buffer_MemSize) X(buffer_ItemSize) X(buffer_ItemType)      \
                    X(buffer_GetValue) X(buffer_SetValue) X(buffer_SetValue2) X(format_GetActiveFormat)      \
                        X(format_GetExt)
#define QELWRAP_VECTOR_FUNCTIONS(X)                                                                          \
    X(vector3f_SetXYZ)                                                                                       \
    X(vector3f_GetX)                                                                                         \
    X(vector3f_GetY)                                                                                         \
    X(vector3f_GetZ) X(vector3f_Add) X(vector3f_AddXYZ) X(vector3f_Sub) X(vector3f_SubXYZ) X(vector3f_Scale) \
        X(vector3f_ScaleXYZ) X(vector3f_GetLength) X(vector3f_Normalise) X(vector3f_ScalarProd)              \
            X(vector3f_CrossProd)
#define QELWRAP_ALL_FUNCTIONS(X)                                                                             \
    QELWRAP_VAR_FUNCTIONS(X)                                                                                 \
    QELWRAP_LIST_FUNCTIONS(X)                                                                                \
    QELWRAP_MAP_FUNCTIONS(X) QELWRAP_OTHER_FUNCTIONS(X) QELWRAP_VECTOR_FUNCTIONS(X)

QELWRAP_ALL_FUNCTIONS(QELWRAP_FN)
#undef QELWRAP_FN
} // namespace qelwrap
