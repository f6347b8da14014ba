/*
 * A test plug-in that hands the host handles it must refuse. It registers
 * "Forger.Call": argument 0 names a raw function ("var.SetValue" ...),
 * argument 1 the kind of handle to pass where that function expects its
 * object (or its hID, for "app.GetFuncHandle"):
 *   live        a live object of the right type (the call should work)
 *   deleted     a variable made with var.Create and removed with var.Delete;
 *               another of the same type is made right after, so that an
 *               address-based handle would name that one (as an hID: a
 *               deleted variable of another type)
 *   freeditem   an item of a list, deleted through the list
 *   0x1234      a made-up value
 *   ones        all bits set
 *   staletile   a tile of a mosaic map after map.Free
 *   mapastile   the shared map "ForgedMap" passed as a tile
 * The result item "Result" of the return list holds what the raw function
 * gave, as text: "true"/"false", "null"/"set" for pointers, or the number.
 * Every raw function is bound through the finder the host gave qelInitAPI.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "host/qel_api.h"

static qelFindFuncProc g_Finder;
static qelVar g_hID;

static qel_app_GetFuncHandle_fn p_GetFuncHandle;
static qel_var_Create_fn p_VarCreate;
static qel_var_Delete_fn p_VarDelete;
static qel_var_GetSharedVar_fn p_GetSharedVar;
static qel_var_SetValue_fn p_SetValue;
static qel_var_GetName_fn p_GetName;
static qel_str_GetText_fn p_GetText;
static qel_str_SetText_fn p_SetText;
static qel_list_CreateItem_fn p_CreateItem;
static qel_list_GetItemI_fn p_GetItemI;
static qel_list_DelItemI_fn p_DelItemI;
static qel_map_Init2_fn p_MapInit2;
static qel_map_Free_fn p_MapFree;
static qel_map_SetPixel_fn p_MapSetPixel;
static qel_map_GetMosaicTile_fn p_MapGetMosaicTile;
static qel_tile_SetPixel_fn p_TileSetPixel;
static qel_tile_SetLock_fn p_TileSetLock;
static qel_combosel_AddOptionA_fn p_AddOption;
static qel_filesel_InitFS_fn p_InitFS;
static qel_format_GetFlags_fn p_FormatGetFlags;
static qel_buffer_Init_fn p_BufferInit;
static qel_buffer_SetValue_fn p_BufferSetValue;
static qel_progbox_SetTitle_fn p_SetTitle;
static qel_func_Load_fn p_FuncLoad;

#define BIND(slot, name)                                                                                           \
    do                                                                                                             \
    {                                                                                                              \
        slot = (__typeof__(slot))g_Finder(g_hID, name);                                                            \
        if (!slot)                                                                                                 \
            return false;                                                                                          \
    } while (0)

/* The type of object each function takes; 0 for tile functions. */
static int32_t TypeFor(const char* function)
{
    static const struct
    {
        const char* function;
        int32_t type;
    } types[] = {
        {"var.SetValue", 9},      {"list.CreateItem", 31}, {"str.SetText", 11},     {"map.SetPixel", 60},
        {"combosel.AddOptionA", 302}, {"filesel.InitFS", 300}, {"format.GetFlags", 100}, {"buffer.SetValue", 15},
        {"progbox.SetTitle", 600}, {"app.GetFuncHandle", 500},
    };
    size_t i;
    for (i = 0; i < sizeof(types) / sizeof(types[0]); ++i)
        if (strcmp(types[i].function, function) == 0)
            return types[i].type;
    return 0;
}

/* What was made for one call, undone after it. */
typedef struct
{
    qelVar handle;
    qelVar keep; /* deleted after the call */
} Forged;

/* A 64 x 64 heightfield (type 20) as a mosaic of 32-pixel tiles, and its
 * tile (1, 1). */
static qelVar MosaicTile(Forged* f)
{
    qelVar map = p_VarCreate(g_hID, 60);
    f->keep = map;
    if (!map || !p_MapInit2(g_hID, map, 64, 64, 20, 1.0f, false, 16, 32))
        return NULL;
    return (qelVar)(void*)p_MapGetMosaicTile(g_hID, map, 1, 1);
}

/* A live buffer holds items and a live map pixels; a live tile is locked by
 * the caller. */
static qelVar LiveObject(int32_t type, Forged* f)
{
    qelVar v;
    if (type == 500)
        return g_hID;
    if (type == 0)
        return MosaicTile(f);
    v = p_VarCreate(g_hID, type);
    f->keep = v;
    if (v && type == 15)
        p_BufferInit(g_hID, v, 4, 4);
    if (v && type == 60)
        p_MapInit2(g_hID, v, 4, 4, 20, 1.0f, false, 1, 0);
    return v;
}

static bool Forge(const char* kind, int32_t type, Forged* f)
{
    memset(f, 0, sizeof(*f));
    if (strcmp(kind, "live") == 0)
    {
        f->handle = LiveObject(type, f);
        return f->handle != NULL;
    }
    /* A plug-in may not delete a plug-in record: a dead hID is any variable
     * that was deleted. */
    if (type == 500)
        type = 9;
    if (strcmp(kind, "deleted") == 0)
    {
        f->handle = p_VarCreate(g_hID, type);
        if (!f->handle || !p_VarDelete(g_hID, f->handle))
            return false;
        f->keep = p_VarCreate(g_hID, type);
    }
    else if (strcmp(kind, "freeditem") == 0)
    {
        qelVar list = p_VarCreate(g_hID, 31);
        f->keep = list;
        f->handle = list ? p_CreateItem(g_hID, list, type, "Item") : NULL;
        if (!f->handle || !p_DelItemI(g_hID, list, 0))
            return false;
    }
    else if (strcmp(kind, "0x1234") == 0)
        f->handle = (qelVar)(uintptr_t)0x1234;
    else if (strcmp(kind, "ones") == 0)
        f->handle = (qelVar)(uintptr_t)UINTPTR_MAX;
    else if (strcmp(kind, "staletile") == 0)
    {
        f->handle = MosaicTile(f);
        if (!f->handle || !p_MapFree(g_hID, f->keep))
            return false;
    }
    else if (strcmp(kind, "mapastile") == 0)
        f->handle = p_GetSharedVar(g_hID, "ForgedMap");
    return f->handle != NULL;
}

static void Unforge(Forged* f)
{
    if (f->keep)
        p_VarDelete(g_hID, f->keep);
}

static void Bool(char* out, size_t size, bool value)
{
    snprintf(out, size, "%s", value ? "true" : "false");
}
static void Ptr(char* out, size_t size, const void* value)
{
    snprintf(out, size, "%s", value ? "set" : "null");
}

/* Calls function with h in its handle position; the result as text. */
static bool Call(const char* function, qelVar h, char* out, size_t size)
{
    float value = 2.5f;
    qelTile tile = (qelTile)(void*)h;
    if (strcmp(function, "var.SetValue") == 0)
        Bool(out, size, p_SetValue(g_hID, h, &value));
    else if (strcmp(function, "list.CreateItem") == 0)
        Ptr(out, size, p_CreateItem(g_hID, h, 7, "Forged"));
    else if (strcmp(function, "str.SetText") == 0)
        Bool(out, size, p_SetText(g_hID, h, "forged"));
    else if (strcmp(function, "map.SetPixel") == 0)
        Bool(out, size, p_MapSetPixel(g_hID, h, 1, 1, &value));
    else if (strcmp(function, "tile.SetPixel") == 0)
        Bool(out, size, p_TileSetPixel(g_hID, tile, 1, 1, &value));
    else if (strcmp(function, "combosel.AddOptionA") == 0)
        snprintf(out, size, "%d", (int)p_AddOption(g_hID, h, "forged"));
    else if (strcmp(function, "filesel.InitFS") == 0)
        Bool(out, size, p_InitFS(g_hID, h, true, "forged.txt", NULL, NULL, NULL));
    else if (strcmp(function, "format.GetFlags") == 0)
        snprintf(out, size, "%d", (int)p_FormatGetFlags(g_hID, h));
    else if (strcmp(function, "buffer.SetValue") == 0)
        Bool(out, size, p_BufferSetValue(g_hID, h, 0, &value));
    else if (strcmp(function, "progbox.SetTitle") == 0)
        Bool(out, size, p_SetTitle(g_hID, h, "forged"));
    else if (strcmp(function, "app.GetFuncHandle") == 0)
        Ptr(out, size, (const void*)p_GetFuncHandle(h, "var.GetName"));
    else
        return false;
    return true;
}

static const char* ArgText(qelVar args, int i)
{
    qelVar item = args ? p_GetItemI(g_hID, args, i) : NULL;
    return item ? p_GetText(g_hID, item) : NULL;
}

QEL_EXPORT bool Forger_Call(qelVar rval, qelVar args)
{
    char result[64] = "";
    Forged f;
    qelVar item;
    const char* function = ArgText(args, 0);
    const char* kind = ArgText(args, 1);
    bool ok;
    if (!function || !kind)
        return false;
    /* copies: the argument texts belong to the host */
    {
        char fn[64], kd[32];
        snprintf(fn, sizeof(fn), "%s", function);
        snprintf(kd, sizeof(kd), "%s", kind);
        const bool liveTile = strcmp(fn, "tile.SetPixel") == 0 && strcmp(kd, "live") == 0;
        ok = Forge(kd, TypeFor(fn), &f);
        if (ok && liveTile)
            ok = p_TileSetLock(g_hID, (qelTile)(void*)f.handle, true);
        ok = ok && Call(fn, f.handle, result, sizeof(result));
        if (liveTile && f.handle)
            p_TileSetLock(g_hID, (qelTile)(void*)f.handle, false);
        Unforge(&f);
    }
    if (!ok)
        return false;
    item = p_CreateItem(g_hID, rval, 11, "Result");
    return item && p_SetText(g_hID, item, result);
}

QEL_EXPORT const char* qelGetApiVersion(void)
{
    return QEL_API_VERSION;
}

QEL_EXPORT bool qelInitAPI(qelFindFuncProc Finder, qelVar hID)
{
    if (!Finder || !hID)
        return false;
    g_Finder = Finder;
    g_hID = hID;
    BIND(p_GetFuncHandle, "app.GetFuncHandle");
    BIND(p_VarCreate, "var.Create");
    BIND(p_VarDelete, "var.Delete");
    BIND(p_GetSharedVar, "var.GetSharedVar");
    BIND(p_SetValue, "var.SetValue");
    BIND(p_GetName, "var.GetName");
    BIND(p_GetText, "str.GetText");
    BIND(p_SetText, "str.SetText");
    BIND(p_CreateItem, "list.CreateItem");
    BIND(p_GetItemI, "list.GetItemI");
    BIND(p_DelItemI, "list.DelItemI");
    BIND(p_MapInit2, "map.Init2");
    BIND(p_MapFree, "map.Free");
    BIND(p_MapSetPixel, "map.SetPixel");
    BIND(p_MapGetMosaicTile, "map.GetMosaicTile");
    BIND(p_TileSetPixel, "tile.SetPixel");
    BIND(p_TileSetLock, "tile.SetLock");
    BIND(p_AddOption, "combosel.AddOptionA");
    BIND(p_InitFS, "filesel.InitFS");
    BIND(p_FormatGetFlags, "format.GetFlags");
    BIND(p_BufferInit, "buffer.Init");
    BIND(p_BufferSetValue, "buffer.SetValue");
    BIND(p_SetTitle, "progbox.SetTitle");
    BIND(p_FuncLoad, "func.Load");
    return true;
}

QEL_EXPORT bool qelInitPlugin(void)
{
    char name[128];
    snprintf(name, sizeof(name), "%s.Call", p_GetName(g_hID, g_hID));
    return p_FuncLoad(g_hID, name, "Forger_Call", 31, NULL) != NULL;
}

QEL_EXPORT void qelShutdown(void)
{
}

QEL_EXPORT void qelUnloadAPI(void)
{
    g_Finder = NULL;
    g_hID = NULL;
}
