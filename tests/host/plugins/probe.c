/*
 * A test plug-in written directly against qel_api.h, in C. One source builds
 * several fixtures; the macros below choose which entry points exist and how
 * they behave:
 *   PROBE_VERSION          text returned by qelGetApiVersion
 *   PROBE_NO_GETVERSION    no qelGetApiVersion
 *   PROBE_NO_INITAPI       no qelInitAPI
 *   PROBE_NO_INITPLUGIN    no qelInitPlugin
 *   PROBE_FAIL_INITAPI     qelInitAPI returns false (after recording)
 *   PROBE_FAIL_INITPLUGIN  qelInitPlugin returns false
 *   PROBE_EXT_SHUTDOWN     exports the older name ExtShutdown instead of qelShutdown
 *   PROBE_FULL             registers probe functions and exports format hooks
 * Every entry point that runs records "<plug-in>:<entry>" in the host's
 * shared list "TestCalls", so tests see what the host called and in which
 * order.
 */
#include <stdio.h>
#include <string.h>

#include "host/qel_api.h"

#ifndef PROBE_VERSION
/* Builds that set no version of their own report the one in the header they were compiled with. */
#define PROBE_VERSION QEL_API_VERSION
#endif

/* Set by qelInitAPI and cleared by qelUnloadAPI. Every host call passes g_hID first to say who is
   calling, so calls belong between those two entry points. */
static qelFindFuncProc g_Finder;
static qelVar g_hID;

/* These five are bound in every build that has qelInitAPI, because Record and PluginName need
   them. They are null until then, which both functions check. */
static qel_var_CreateShared_fn p_CreateShared;
static qel_var_GetSharedVar_fn p_GetSharedVar;
static qel_var_GetName_fn p_GetName;
static qel_str_SetText_fn p_SetText;
static qel_list_CreateItem_fn p_CreateItem;
#ifdef PROBE_FULL
/* Only the probe functions, format hooks and registration code use these. They are called without
   a null check, so qelInitAPI must have run first. */
static qel_app_WriteToLog_fn p_WriteToLog;
static qel_app_ReportError_fn p_ReportError;
static qel_var_Create_fn p_VarCreate;
static qel_var_SetValue_fn p_SetValue;
static qel_var_GetValue_fn p_GetValue;
static qel_var_Delete_fn p_VarDelete;
static qel_str_GetText_fn p_GetText;
static qel_list_GetItemI_fn p_GetItemI;
static qel_func_Load_fn p_FuncLoad;
static qel_func_Execute_fn p_FuncExecute;
static qel_map_Init_fn p_MapInit;
static qel_map_SetPixel_fn p_MapSetPixel;
static qel_map_GetMinMaxAlt_fn p_MapGetMinMaxAlt;
static qel_map_SetMinMaxAlt_fn p_MapSetMinMaxAlt;
static qel_map_GetMosaicTileSize_fn p_MapGetMosaicTileSize;
static qel_map_SetHorizScale_fn p_MapSetHorizScale;
static qel_map_GetMosaicTile_fn p_MapGetMosaicTile;
static qel_tile_SetLock_fn p_TileSetLock;
static qel_tile_GetDataPtr_fn p_TileGetDataPtr;
static qel_tile_SetPixel_fn p_TileSetPixel;
static qel_format_Create_fn p_FormatCreate;
static qel_format_GetFlags_fn p_FormatGetFlags;
static qel_format_GetExt_fn p_FormatGetExt;
static qel_format_IsNative_fn p_FormatIsNative;
static qel_format_IsMosaic_fn p_FormatIsMosaic;
#endif

/* Looks a raw name up and casts the result to the slot's own type. The cast hides a mismatch from
   the compiler, so the name and the slot's declared type must be kept in step by hand. g_Finder
   and g_hID must be set before its first use. */
#define BIND(slot, name) slot = (__typeof__(slot))g_Finder(g_hID, name)

static const char* PluginName(void)
{
    /* The plug-in id is itself a variable handle, so it serves both as the caller and as the
       variable whose name is wanted. Before binding, the answer is "?". */
    return p_GetName ? p_GetName(g_hID, g_hID) : "?";
}

/* Appends one entry to the shared list. It gives up silently when something is missing, so a test
   notices a problem only as an absent entry. */
static void Record(const char* entry)
{
    char text[256];
    qelVar list;
    qelVar item;
    /* A build with PROBE_NO_INITAPI never binds anything, yet its other entry points may still
       run; this keeps them from calling through null pointers. */
    if (!p_GetSharedVar || !p_CreateShared || !p_CreateItem || !p_SetText)
        return;
    /* The first caller creates the list and later ones append to it. Since it is looked up by name
       each time, several plug-ins can share one list and the order between them is kept. */
    list = p_GetSharedVar(g_hID, "TestCalls");
    if (!list)
        list = p_CreateShared(g_hID, 31, "TestCalls");
    if (!list)
        return;
    snprintf(text, sizeof(text), "%s:%s", PluginName(), entry);
    /* The entry is an unnamed string item (type id 11). A plug-in named "A" that enters qelInitAPI
       adds "A:InitAPI". */
    item = p_CreateItem(g_hID, list, 11, NULL);
    if (item)
        p_SetText(g_hID, item, text);
}

#ifndef PROBE_NO_GETVERSION
QEL_EXPORT const char* qelGetApiVersion(void)
{
    /* Nothing is recorded here, because the functions Record needs are bound only in qelInitAPI. */
    return PROBE_VERSION;
}
#endif

#ifndef PROBE_NO_INITAPI
QEL_EXPORT bool qelInitAPI(qelFindFuncProc Finder, qelVar hID)
{
    /* Leaves before anything is stored or bound, so a refused call adds no entry to "TestCalls". */
    if (!Finder || !hID)
        return false;
    /* Both must be stored before the first BIND, which reads them. */
    g_Finder = Finder;
    g_hID = hID;
    BIND(p_CreateShared, "var.CreateShared");
    BIND(p_GetSharedVar, "var.GetSharedVar");
    BIND(p_GetName, "var.GetName");
    BIND(p_SetText, "str.SetText");
    BIND(p_CreateItem, "list.CreateItem");
#ifdef PROBE_FULL
    BIND(p_WriteToLog, "app.WriteToLog");
    BIND(p_ReportError, "app.ReportError");
    BIND(p_VarCreate, "var.Create");
    BIND(p_SetValue, "var.SetValue");
    BIND(p_GetValue, "var.GetValue");
    BIND(p_VarDelete, "var.Delete");
    BIND(p_GetText, "str.GetText");
    BIND(p_GetItemI, "list.GetItemI");
    BIND(p_FuncLoad, "func.Load");
    BIND(p_FuncExecute, "func.Execute");
    BIND(p_MapInit, "map.Init");
    BIND(p_MapSetPixel, "map.SetPixel");
    BIND(p_MapGetMinMaxAlt, "map.GetMinMaxAlt");
    BIND(p_MapSetMinMaxAlt, "map.SetMinMaxAlt");
    BIND(p_MapGetMosaicTileSize, "map.GetMosaicTileSize");
    BIND(p_MapSetHorizScale, "map.SetHorizScale");
    BIND(p_MapGetMosaicTile, "map.GetMosaicTile");
    BIND(p_TileSetLock, "tile.SetLock");
    BIND(p_TileGetDataPtr, "tile.GetDataPtr");
    BIND(p_TileSetPixel, "tile.SetPixel");
    BIND(p_FormatCreate, "format.Create");
    BIND(p_FormatGetFlags, "format.GetFlags");
    BIND(p_FormatGetExt, "format.GetExt");
    BIND(p_FormatIsNative, "format.IsNative");
    BIND(p_FormatIsMosaic, "format.IsMosaic");
#endif
    /* Comes after the bindings it depends on and before the return, so that a build made to fail
       here still shows it was called. */
    Record("InitAPI");
#ifdef PROBE_FAIL_INITAPI
    return false;
#else
    return true;
#endif
}
#endif

#ifdef PROBE_FULL
/* --- Results go into the return list as named items ------------------------ */
static void PutHandle(qelVar list, const char* name, qelVar value)
{
    /* Type id 25 holds a handle, so the address of the handle is passed, not the handle itself. A
       null handle is stored as well, which lets a test see that a call gave none. */
    qelVar item = p_CreateItem(g_hID, list, 25, name);
    if (item)
        p_SetValue(g_hID, item, &value);
}
static void PutBool(qelVar list, const char* name, bool value)
{
    /* The setter receives a bare address, so the C type of the value must fit the type id: bool
       for 3, int32_t for 7, float for 9. */
    qelVar item = p_CreateItem(g_hID, list, 3, name);
    if (item)
        p_SetValue(g_hID, item, &value);
}
static void PutInt(qelVar list, const char* name, int32_t value)
{
    qelVar item = p_CreateItem(g_hID, list, 7, name);
    if (item)
        p_SetValue(g_hID, item, &value);
}
static void PutFloat(qelVar list, const char* name, float value)
{
    qelVar item = p_CreateItem(g_hID, list, 9, name);
    if (item)
        p_SetValue(g_hID, item, &value);
}
static void PutText(qelVar list, const char* name, const char* value)
{
    /* Text goes through str.SetText, which takes the characters directly. A null result is stored
       as "(null)" to keep it apart from an empty string. */
    qelVar item = p_CreateItem(g_hID, list, 11, name);
    if (item)
        p_SetText(g_hID, item, value ? value : "(null)");
}
/* Argument i of a list of handles (type id 25). */
static qelVar ArgHandle(qelVar args, int i)
{
    /* Stays null when the list is null or has no item i. The probes pass such a null on to the
       host without checking it. */
    qelVar h = NULL;
    qelVar item = args ? p_GetItemI(g_hID, args, i) : NULL;
    if (item)
        p_GetValue(g_hID, item, &h);
    return h;
}

/* Doubles its int argument "Value". */
QEL_EXPORT bool Probe_Echo(qelVar rval, qelVar args)
{
    int32_t value = 0;
    qelVar item = args ? p_GetItemI(g_hID, args, 0) : NULL;
    /* On a missing or unreadable argument the return variable is left as it was. */
    if (!item || !p_GetValue(g_hID, item, &value))
        return false;
    /* An argument of 21 gives 42. The function is registered with return type 7, so rval is itself
       the int and is written directly, not as a named list item. */
    value *= 2;
    return p_SetValue(g_hID, rval, &value);
}

/* var.Create with a null hID, with a variable that is not a plug-in, and
 * twice with its own hID. */
QEL_EXPORT bool Probe_VarCreate(qelVar rval, qelVar args)
{
    /* Only the inner call gets the null id. PutHandle uses the real one, so the outcome can still
       be stored. */
    PutHandle(rval, "NullID", p_VarCreate(NULL, 7));
    PutHandle(rval, "NonPluginID", p_VarCreate(args, 7));
    /* Both handles are returned so that a test can compare them. */
    PutHandle(rval, "First", p_VarCreate(g_hID, 7));
    PutHandle(rval, "Second", p_VarCreate(g_hID, 7));
    return true;
}

/* Argument 0: a map; argument 1: any variable that is not a map. */
QEL_EXPORT bool Probe_MapInfo(qelVar rval, qelVar args)
{
    /* Zeros show up as Min and Max if the host refuses the call and writes nothing. */
    float lo = 0.0f, hi = 0.0f;
    float same = 5.0f, other = 9.0f;
    qelVar map = ArgHandle(args, 0);
    qelVar notMap = ArgHandle(args, 1);
    PutBool(rval, "MinMaxOk", p_MapGetMinMaxAlt(g_hID, map, &lo, &hi));
    PutFloat(rval, "Min", lo);
    PutFloat(rval, "Max", hi);
    PutInt(rval, "TileSize", p_MapGetMosaicTileSize(g_hID, map));
    PutInt(rval, "TileSizeNotMap", p_MapGetMosaicTileSize(g_hID, notMap));
    /* The setters come after the range and tile size have been read, so their effects cannot
       colour those results. They try a zero scale, then the empty range 5 to 5, then the proper
       range 5 to 9. */
    PutBool(rval, "SetScaleZero", p_MapSetHorizScale(g_hID, map, 0.0f));
    PutBool(rval, "SetRangeEqual", p_MapSetMinMaxAlt(g_hID, map, &same, &same));
    PutBool(rval, "SetRangeDiffer", p_MapSetMinMaxAlt(g_hID, map, &same, &other));
    return true;
}

/* Argument 0: a mosaic map. Works on its tile (0, 0). */
QEL_EXPORT bool Probe_Tile(qelVar rval, qelVar args)
{
    float value = 3.5f;
    qelVar map = ArgHandle(args, 0);
    qelTile tile = p_MapGetMosaicTile(g_hID, map, 0, 0);
    PutBool(rval, "HaveTile", tile != NULL);
    /* The same two accesses are tried without and then with the lock. The writes go to different
       pixels, (0, 0) and (1, 1), so the map itself shows which of them went through. */
    PutBool(rval, "PtrUnlocked", p_TileGetDataPtr(g_hID, tile) != NULL);
    PutBool(rval, "SetPixelUnlocked", p_TileSetPixel(g_hID, tile, 0, 0, &value));
    PutBool(rval, "Lock", p_TileSetLock(g_hID, tile, true));
    PutBool(rval, "PtrLocked", p_TileGetDataPtr(g_hID, tile) != NULL);
    PutBool(rval, "SetPixelLocked", p_TileSetPixel(g_hID, tile, 1, 1, &value));
    /* Gives the lock back, so the tile is not left locked after the probe. */
    PutBool(rval, "Unlock", p_TileSetLock(g_hID, tile, false));
    return true;
}

QEL_EXPORT bool Probe_Format(qelVar rval, qelVar args)
{
    /* Two calls with the same arguments let a test compare the handles. The other two try an
       extension with a dot inside and an id that is the argument list, not a plug-in. */
    qelVar first = p_FormatCreate(g_hID, "Heightfield", "HFF map", "hff", "M4TR");
    qelVar repeat = p_FormatCreate(g_hID, "Heightfield", "HFF map", "hff", "M4TR");
    qelVar dotted = p_FormatCreate(g_hID, "Heightfield", "Packed", "tar.gz", NULL);
    qelVar noPlugin = p_FormatCreate(args, "Heightfield", "Other", "oth", NULL);
    (void)args;
    PutHandle(rval, "First", first);
    PutHandle(rval, "Repeat", repeat);
    PutHandle(rval, "Dotted", dotted);
    PutHandle(rval, "NoPlugin", noPlugin);
    PutInt(rval, "Flags", p_FormatGetFlags(g_hID, first));
    PutText(rval, "Ext", p_FormatGetExt(g_hID, first));
    PutBool(rval, "Native", p_FormatIsNative(g_hID, first));
    PutBool(rval, "Mosaic", p_FormatIsMosaic(g_hID, first));
    return true;
}

/* Argument 0: a string; sent to the event log and to the error report. */
QEL_EXPORT bool Probe_Log(qelVar rval, qelVar args)
{
    qelVar item = p_GetItemI(g_hID, args, 0);
    const char* text = item ? p_GetText(g_hID, item) : NULL;
    (void)rval;
    /* Null text is passed on too, so a test can see how both functions take it; the return value
       then tells that there was no text. */
    p_WriteToLog(g_hID, text);
    p_ReportError(g_hID, text);
    return text != NULL;
}

/* Argument 0: a string; whether the finder knows that raw name. */
QEL_EXPORT bool Probe_Find(qelVar rval, qelVar args)
{
    qelVar item = p_GetItemI(g_hID, args, 0);
    const char* name = item ? p_GetText(g_hID, item) : NULL;
    /* Asks the finder directly instead of using a bound slot, so any name can be tried, including
       null when the argument is missing. */
    PutBool(rval, "Found", g_Finder(g_hID, name) != NULL);
    return true;
}

/* Argument 0: a registered function. Calls it twice through func.Execute,
 * first with a null return handle, then with the handle that call gave. */
QEL_EXPORT bool Probe_Execute(qelVar rval, qelVar args)
{
    qelVar func = ArgHandle(args, 0);
    qelVar result = NULL;
    PutBool(rval, "Ok1", p_FuncExecute(g_hID, func, NULL, &result));
    PutHandle(rval, "Rval1", result);
    /* result is deliberately not reset, so the second call receives the handle left by the first.
       Comparing Rval1 with Rval2 shows whether that variable was used again. */
    PutBool(rval, "Ok2", p_FuncExecute(g_hID, func, NULL, &result));
    PutHandle(rval, "Rval2", result);
    return true;
}

/* A map file format: files whose name holds "fail" cannot be read; others
 * give a 4 x 4 heightfield whose pixel (0, 0) is 7.5. */
QEL_EXPORT bool qelLoadMapFile2(qelVar hMap, const char* FileName, uint32_t MapType, qelVar hFormat, bool SetFlags,
                                qelVar hProgress)
{
    float value = 7.5f;
    (void)MapType, (void)hFormat, (void)SetFlags, (void)hProgress;
    /* Recorded before any check, so refused files are listed too. */
    Record("LoadMapFile2");
    /* The search covers the whole name with its folders and respects case: "failed/a.hff" is
       refused, "FAIL.hff" is not. */
    if (!FileName || strstr(FileName, "fail"))
        return false;
    /* The map gets its size here, so this must succeed before a pixel can be set. */
    if (!p_MapInit(g_hID, hMap, 4, 4, 20, 1.0f, false))
        return false;
    return p_MapSetPixel(g_hID, hMap, 0, 0, &value);
}

QEL_EXPORT bool qelLoadMapFile(qelVar hMap, const char* FileName, uint32_t MapType, qelVar hFormat,
                               qelVar hProgress)
{
    (void)hMap, (void)FileName, (void)MapType, (void)hFormat, (void)hProgress;
    /* This entry refuses every file, so a map can load only through qelLoadMapFile2. Its record
       shows whether the host tried it. */
    Record("LoadMapFile");
    return false;
}

/* Puts the plug-in's name before the function's, as in "A.Echo" for plug-in "A". The exported
   function is passed as text, so exportName must match its spelling exactly; the compiler cannot
   check it. */
static bool Register(const char* function, const char* exportName, int32_t returnType, qelVar prototype)
{
    char name[128];
    snprintf(name, sizeof(name), "%s.%s", PluginName(), function);
    return p_FuncLoad(g_hID, name, exportName, returnType, prototype) != NULL;
}
#endif

#ifndef PROBE_NO_INITPLUGIN
QEL_EXPORT bool qelInitPlugin(void)
{
    Record("InitPlugin");
#ifdef PROBE_FULL
    {
        bool ok = true;
        /* A list with one int named "Value" describes Echo's arguments. It is a temporary of this
           plug-in and is deleted as soon as Echo is registered. */
        qelVar proto = p_VarCreate(g_hID, 31);
        p_CreateItem(g_hID, proto, 7, "Value");
        /* Register stands left of && so that it runs even after an earlier failure; the other way
           round, the first failure would skip all later registrations. */
        ok = Register("Echo", "Probe_Echo", 7, proto) && ok;
        p_VarDelete(g_hID, proto);
        /* Probes that answer with named items are registered with return type 31, a list, because
           the Put functions create items in rval. */
        ok = Register("VarCreate", "Probe_VarCreate", 31, NULL) && ok;
        ok = Register("MapInfo", "Probe_MapInfo", 31, NULL) && ok;
        ok = Register("Tile", "Probe_Tile", 31, NULL) && ok;
        ok = Register("Format", "Probe_Format", 31, NULL) && ok;
        ok = Register("Log", "Probe_Log", 1, NULL) && ok;
        ok = Register("Find", "Probe_Find", 31, NULL) && ok;
        ok = Register("Execute", "Probe_Execute", 31, NULL) && ok;
        if (!ok)
            return false;
    }
#endif
#ifdef PROBE_FAIL_INITPLUGIN
    /* With PROBE_FULL also set, the functions are already registered by the time the host sees
       this failure. */
    return false;
#else
    return true;
#endif
}
#endif

#ifdef PROBE_EXT_SHUTDOWN
QEL_EXPORT void ExtShutdown(void)
{
    /* A build exports one of the two shutdown names, and the entry text tells which one the host
       called. */
    Record("ExtShutdown");
}
#else
QEL_EXPORT void qelShutdown(void)
{
    Record("Shutdown");
}
#endif

QEL_EXPORT void qelUnloadAPI(void)
{
    /* Must come before the id is cleared, since recording passes g_hID to the host. */
    Record("UnloadAPI");
    g_Finder = NULL;
    g_hID = NULL;
}
