// Registration and entry points of QelWrap. It registers its functions once
// at qelInitPlugin and has no shutdown work.
#include <initializer_list>

#include "QelWrap.h"
#include "platform/VersionInfo.h"

// Publishes the plugin's functions to the host and defines the exported entry points behind them.
// The kFunctions table gives each script name its export, return type and parameters; Register
// walks it at plugin start and builds a parameter list for each entry before calling qfunc_Load.
// The link between table and code is by text: an export string must match the name that
// QELWRAP_EXPORT forms from the function's name. WikiPage is separate from this and opens the help
// page through a host function.
M4TR_EMBED_VERSION_RECORD();

namespace
{
// One script parameter. Its position in the list is the index the implementation reads: "Flags" is
// the fourth entry of combosel.Init, and combosel_InitCS reads it with index 3.
struct Param
{
    // Must agree with the type ID that the implementation passes to Get for this index.
    int32_t Type;
    const char* Name;
};

// One row of the table. Changing a parameter's order or type here also means changing the reads in
// the function behind Export.
struct Registration
{
    // The name scripts call, with a dot between group and function. It can differ from the export:
    // "filesel.GetPathA" is served by "Ext_filesel_GetFilename".
    const char* Name;
    // Has to equal Ext_ followed by the function's C++ name. It is a plain string, so the compiler
    // does not notice a typing error.
    const char* Export;
    // The type ID of the result, which the implementation should use when it answers;
    // buffer_nItems, for example, answers with qVarID_int.
    int32_t Return;
    // An initializer_list does not own its elements. The arrays behind these lists live as long as
    // kFunctions because the rows are brace-initialised in place; a list copied out of a
    // short-lived row would dangle.
    std::initializer_list<Param> Params;
};

// Short names keep the table rows readable. Types used in only a few rows, such as qVarID_varref,
// qVarID_int64 and qVarID_variant, are written out in full.
constexpr int32_t H = qVarID_hvar;
constexpr int32_t B = qVarID_bool;
constexpr int32_t I = qVarID_int;
constexpr int32_t S = qVarID_string;
constexpr int32_t F = qVarID_float;
constexpr int32_t U = qVarID_uint;
constexpr int32_t V3 = qVarID_vector3f;
// ID and MID are separate types: ID marks a variable type, as in buffer.InitByType, and MID a map
// type, as in format.GetActiveFormat. The implementations read them with different type IDs, so
// they cannot be swapped.
constexpr int32_t ID = qVarID_varid;
constexpr int32_t MID = qVarID_mapid;

// In the order the functions are registered.
const Registration kFunctions[] = {
    {"var.CreateShared", "Ext_var_Create", H, {{ID, "VarID"}, {S, "VarName"}}},
    {"var.GetSharedVar", "Ext_var_GetSharedVar", H, {{S, "VarName"}}},
    {"var.Delete", "Ext_var_Delete", B, {{H, "hVar"}}},
    {"var.SetValueText", "Ext_var_SetValueA", B, {{H, "hVar"}, {S, "ValueStr"}}},
    {"var.EditUI", "Ext_var_EditUI", B, {{H, "hVar"}, {S, "Prompt"}, {U, "Flags"}, {H, "hOptions"}}},
    {"var.CopyValue", "Ext_var_CopyValue", H, {{H, "hDest"}, {H, "hSrc"}}},
    {"var.GetName", "Ext_var_GetName", S, {{H, "hVar"}}},
    {"var.GetType", "Ext_var_GetType", ID, {{H, "hVar"}}},
    {"var.IsType", "Ext_var_IsType", B, {{H, "hVar"}, {ID, "VarID"}}},

    {"varlist.nItems", "Ext_list_nItems", I, {{H, "hList"}}},
    {"varlist.CreateItem", "Ext_list_CreateItem", H, {{H, "hList"}, {ID, "VarID"}, {S, "VarName"}}},
    {"varlist.GetOrCreateItem", "Ext_list_GetOrCreateItem", H, {{H, "hList"}, {ID, "VarID"}, {S, "VarName"}}},
    {"varlist.GetItemA", "Ext_list_GetItemA", H, {{H, "hList"}, {S, "VarName"}}},
    {"varlist.GetItemI", "Ext_list_GetItemI", H, {{H, "hList"}, {I, "index"}}},
    {"varlist.DelItemA", "Ext_list_DelItemA", B, {{H, "hList"}, {S, "VarName"}}},
    {"varlist.DelItemI", "Ext_list_DelItemI", B, {{H, "hList"}, {I, "index"}}},
    {"varlist.DelAll", "Ext_list_DelAll", B, {{H, "hList"}}},
    {"varlist.FindItemA", "Ext_list_FindItemA", I, {{H, "hList"}, {S, "VarName"}}},
    {"varlist.FindItemH", "Ext_list_FindItemH", I, {{H, "hList"}, {H, "hVar"}}},
    {"varlist.ItemExists", "Ext_list_ItemExists", B, {{H, "hList"}, {S, "VarName"}}},
    {"varlist.Append", "Ext_list_Append", B, {{H, "hList"}, {H, "hList2"}}},

    {"map.Init",
     "Ext_map_Init",
     B,
     {{H, "hMap"}, {I, "nx"}, {I, "ny"}, {MID, "MapTypeID"}, {F, "HorizScale"}, {B, "WrapFlag"}}},
    {"map.Init2",
     "Ext_map_Init2",
     B,
     {{H, "hMap"},
      {I, "nx"},
      {I, "ny"},
      {MID, "MapTypeID"},
      {F, "HorizScale"},
      {B, "WrapFlag"},
      {U, "AllocMode"},
      {I, "TileSize"}}},
    {"map.Free", "Ext_map_Free", B, {{H, "hMap"}}},
    {"map.GetWidth", "Ext_map_GetWidth", I, {{H, "hMap"}}},
    {"map.GetHeight", "Ext_map_GetHeight", I, {{H, "hMap"}}},
    {"map.GetTileSize", "Ext_map_GetTileSize", I, {{H, "hMap"}}},
    {"map.GetTileCountX", "Ext_map_GetTileCountX", I, {{H, "hMap"}}},
    {"map.GetTileCountY", "Ext_map_GetTileCountY", I, {{H, "hMap"}}},
    {"map.GetAllocMode", "Ext_map_GetAllocMode", U, {{H, "hMap"}}},
    {"map.GetFormat", "Ext_map_GetFormat", H, {{H, "hMap"}}},
    {"map.GetPixel", "Ext_map_GetPixel", B, {{H, "hMap"}, {I, "x"}, {I, "y"}, {H, "hValue"}}},
    {"map.SetPixel", "Ext_map_SetPixel", B, {{H, "hMap"}, {I, "x"}, {I, "y"}, {H, "hValue"}}},
    {"map.GetMapType", "Ext_map_GetMapType", MID, {{H, "hMap"}}},
    {"map.GetFlag", "Ext_map_GetFlag", B, {{H, "hMap"}, {I, "FlagID"}}},
    {"map.SetFlag", "Ext_map_SetFlag", B, {{H, "hMap"}, {I, "FlagID"}, {B, "State"}}},
    {"map.GetHorizScale", "Ext_map_GetHorizScale", F, {{H, "hMap"}}},
    {"map.SetHorizScale", "Ext_map_SetHorizScale", B, {{H, "hMap"}, {F, "Scale"}}},
    {"map.SaveFile",
     "Ext_map_SaveFile",
     B,
     {{H, "hMap"}, {S, "Filename"}, {H, "hFormat"}, {B, "SetFlags"}, {B, "ShowProgress"}}},
    {"map.SaveFile2",
     "Ext_map_SaveFile2",
     B,
     {{H, "hMap"}, {S, "Filename"}, {B, "SetFlags"}, {B, "ShowProgress"}}},
    {"map.LoadFile",
     "Ext_map_LoadFile",
     B,
     {{H, "hMap"},
      {S, "Filename"},
      {MID, "MapTypeID"},
      {H, "hFormat"},
      {B, "SetFlags"},
      {B, "ShowProgress"}}},
    {"map.LoadFile2",
     "Ext_map_LoadFile2",
     B,
     {{H, "hMap"}, {S, "Filename"}, {MID, "MapTypeID"}, {B, "SetFlags"}, {B, "ShowProgress"}}},
    {"map.GetFilename", "Ext_map_GetFilename", S, {{H, "hMap"}}},
    {"map.GetMinMaxAlt",
     "Ext_map_GetMinMaxAlt",
     B,
     {{H, "hMap"}, {qVarID_varref, "MinAlt"}, {qVarID_varref, "MaxAlt"}}},
    {"map.SetMinMaxAlt", "Ext_map_SetMinMaxAlt", B, {{H, "hMap"}, {F, "MinAlt"}, {F, "MaxAlt"}}},
    {"map.GenMipmaps",
     "Ext_map_GenMipmaps",
     B,
     {{H, "hMap"}, {I, "ResStep"}, {I, "MaxLevel"}, {I, "TileSize"}}},

    {"combosel.Init",
     "Ext_combosel_InitCS",
     B,
     {{H, "hComboSel"}, {S, "Options"}, {S, "CurSel"}, {U, "Flags"}}},
    {"combosel.GetOptionsA", "Ext_combosel_GetOptionsA", S, {{H, "hComboSel"}}},
    {"combosel.GetCurSelA", "Ext_combosel_GetCurSelA", S, {{H, "hComboSel"}}},
    {"combosel.SetCurSelA", "Ext_combosel_SetCurSelA", B, {{H, "hComboSel"}, {S, "SelText"}}},
    {"combosel.GetCurSelI", "Ext_combosel_GetCurSelI", I, {{H, "hComboSel"}}},
    {"combosel.SetCurSelI", "Ext_combosel_SetCurSelI", B, {{H, "hComboSel"}, {I, "SelID"}}},
    {"filesel.Init",
     "Ext_filesel_InitFS",
     B,
     {{H, "hFileSel"},
      {B, "OpenFlag"},
      {S, "Filename"},
      {S, "Filter"},
      {S, "DefaultExt"},
      {S, "DefaultDir"}}},
    {"filesel.GetPathA", "Ext_filesel_GetFilename", S, {{H, "hFileSel"}}},
    {"dirsel.Init", "Ext_dirsel_InitDS", B, {{H, "hDirSel"}, {S, "StartDir"}}},
    {"dirsel.GetPathA", "Ext_dirsel_GetDirname", S, {{H, "hDirSel"}}},

    {"progbox.ShowWnd", "Ext_progbox_ShowWnd", B, {{H, "ProgBox"}}},
    {"progbox.ShowWnd2", "Ext_progbox_ShowWnd2", B, {{H, "ProgBox"}, {U, "Flags"}}},
    {"progbox.HideWnd", "Ext_progbox_HideWnd", B, {{H, "ProgBox"}}},
    {"progbox.SetTitle", "Ext_progbox_SetTitle", B, {{H, "ProgBox"}, {S, "Title"}}},
    {"progbox.SetProgress",
     "Ext_progbox_SetProgress",
     B,
     {{H, "ProgBox"}, {qVarID_int64, "p"}, {qVarID_int64, "pmax"}}},

    {"buffer.InitByType", "Ext_buffer_InitByType", B, {{H, "hBuffer"}, {I, "nItems"}, {ID, "ItemTypeID"}}},
    {"buffer.Free", "Ext_buffer_Free", B, {{H, "hBuffer"}}},
    {"buffer.nItems", "Ext_buffer_nItems", I, {{H, "hBuffer"}}},
    {"buffer.MemSize", "Ext_buffer_MemSize", I, {{H, "hBuffer"}}},
    {"buffer.ItemSize", "Ext_buffer_ItemSize", I, {{H, "hBuffer"}}},
    {"buffer.ItemType", "Ext_buffer_ItemType", ID, {{H, "hBuffer"}}},
    {"buffer.GetValue", "Ext_buffer_GetValue", B, {{H, "hBuffer"}, {I, "index"}, {qVarID_varref, "pValue"}}},
    {"buffer.SetValue", "Ext_buffer_SetValue", B, {{H, "hBuffer"}, {I, "index"}, {qVarID_varref, "pValue"}}},
    {"buffer.SetValue2",
     "Ext_buffer_SetValue2",
     B,
     {{H, "hBuffer"}, {I, "index"}, {qVarID_variant, "pValue"}}},

    {"format.GetActiveFormat", "Ext_format_GetActiveFormat", H, {{S, "MapName"}, {MID, "MapTypeID"}}},
    {"format.GetExt", "Ext_format_GetExt", S, {{H, "hFormat"}}},

    {"vector3f.SetXYZ", "Ext_vector3f_SetXYZ", V3, {{F, "x"}, {F, "y"}, {F, "z"}}},
    {"vector3f.GetX", "Ext_vector3f_GetX", F, {{V3, "v"}}},
    {"vector3f.GetY", "Ext_vector3f_GetY", F, {{V3, "v"}}},
    {"vector3f.GetZ", "Ext_vector3f_GetZ", F, {{V3, "v"}}},
    {"vector3f.Add", "Ext_vector3f_Add", V3, {{V3, "v1"}, {V3, "v2"}}},
    {"vector3f.AddXYZ", "Ext_vector3f_AddXYZ", V3, {{V3, "v1"}, {F, "fx"}, {F, "fy"}, {F, "fz"}}},
    {"vector3f.Sub", "Ext_vector3f_Sub", V3, {{V3, "v1"}, {V3, "v2"}}},
    {"vector3f.SubXYZ", "Ext_vector3f_SubXYZ", V3, {{V3, "v1"}, {F, "fx"}, {F, "fy"}, {F, "fz"}}},
    {"vector3f.Scale", "Ext_vector3f_Scale", V3, {{V3, "v"}, {F, "f"}}},
    {"vector3f.ScaleXYZ", "Ext_vector3f_ScaleXYZ", V3, {{V3, "v"}, {F, "fx"}, {F, "fy"}, {F, "fz"}}},
    {"vector3f.GetLength", "Ext_vector3f_GetLength", F, {{V3, "v"}}},
    {"vector3f.Normalise", "Ext_vector3f_Normalise", V3, {{V3, "v"}}},
    {"vector3f.ScalarProd", "Ext_vector3f_ScalarProd", F, {{V3, "v1"}, {V3, "v2"}}},
    {"vector3f.CrossProd", "Ext_vector3f_CrossProd", V3, {{V3, "v1"}, {V3, "v2"}}},
};

// One prototype list for all; a refused name fails the start (the kit's
// start rule).
bool Register()
{
    // The list is reused, so it has to be emptied before each row; otherwise the parameters of
    // earlier functions would stay in front of the new ones.
    CqList prototype;
    for (const Registration& fn : kFunctions)
    {
        // If the list cannot be emptied, this row is skipped instead of being registered with
        // leftover parameters, and the loop goes on.
        if (!prototype.DelAll())
            continue;
        // Turns false at the first parameter that cannot be created and stays false. The && then
        // stops further CreateItem calls for this row.
        bool built = true;
        for (const Param& p : fn.Params)
            built = built && prototype.CreateItem(p.Type, p.Name) != nullptr;
        // A row with an incomplete list is left out without failing the start; only a refusal by
        // qfunc_Load returns false, and the rows after it are then not tried. For format.GetExt,
        // the list holds one hvar named "hFormat" and the call passes qVarID_string as the return
        // type.
        if (built && !qfunc_Load(fn.Name, fn.Export, fn.Return, prototype.GetHandle()))
            return false;
    }
    // Reached when no load was refused, which includes the case where rows were skipped above.
    return true;
}

// Only a web address goes to the browser launcher; anything else that a
// setting may hold is not opened.
bool WikiPage()
{
    CqStr base;
    // Without a configured base address there is nothing to open, and that is not treated as an
    // error.
    if (!qapp_GetPath("M4TR.Website.ScriptHelp", base) || !base.GetText())
        return true;
    // The page name is appended with no separator, so the setting must end in one: a base ending
    // in "help/" gives "help/QelWrap", but one ending in "help" gives "helpQelWrap".
    const std::string url = std::string(base.GetText()) + "QelWrap";
    if (!url.starts_with("https://") && !url.starts_with("http://"))
        return true;
    // The launcher is looked up by name at run time, so the page is simply not opened if the
    // function is not found or does not accept the argument. url stays alive past Execute, which
    // keeps its c_str() pointer valid for the whole call.
    CqFunc open;
    if (open.GetFunc("application.OpenLink") && open.SetArgText(0, url.c_str()))
        open.Execute();
    return true;
}
} // namespace

// Forms one entry point from a function name: combosel_InitCS becomes Ext_combosel_InitCS, which
// calls qelwrap::combosel_InitCS(rval, args). The names rval and args have to be the parameter
// names that QEL_GUARDED_ENTRY declares.
#define QELWRAP_EXPORT(name) QEL_GUARDED_ENTRY(QelWrap, Ext_##name, qelwrap::name(rval, args))

// C linkage keeps the exported names free of C++ mangling, so they can match the Export strings in
// the table.
extern "C"
{
    // The function list applies QELWRAP_EXPORT to its names. A new function needs a place in that
    // list as well as a row in kFunctions: the list gives it an entry point, the row makes it
    // known to scripts.
    QELWRAP_ALL_FUNCTIONS(QELWRAP_EXPORT)

    QEL_DECLARE_API_VERSION("16.01.0")

    // True whatever happens, an exception included.
    QEL_GUARDED_EXPORT(QelWrap, bool, ExtWikiPage, true, (qelVar, qelVar), WikiPage())

    QEL_GUARDED_INIT(QelWrap, Register())
} // extern "C"
