// The map-file filter classes: "File.FindFormat" and "File.FindDefaultFormat"
// give a format record, "File.SaveMapFile", "File.LoadMapFile" and
// "File.ExportMosaic" move maps between a graph and files. The plug-in keeps
// no state: pins, options and filter data live in the filter records, and
// the work is done by host functions.
#include <string>

#include "graphlib/CqFilter.h"
#include "graphlib/CqFilterFactory.h"
#include "graphlib/CqPin.h"
#include "graphlib/QgFilterCall.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
// One create function serves all five classes; CreateBody tells them apart by the class name in
// the record.
constexpr const char* kCreateName = "QelGraph.FilterFactory.Create.File.QG_fileio";
constexpr int32_t kHeightfield = 20;

// Reads argument 0 as the filter record and attaches it; the argument list's
// missing text differs between the create and the render functions.
// A pin's starting value: a temporary variable that AddPin copies.
int AddPinOf(CqFilter& filter, const char* name, int32_t direction, int32_t typeId, const void* value = nullptr)
{
    CqVar temp;
    if (!temp.Create(typeId))
        return -1;
    // Without a starting value the variable stays as Create made it, as for the FileName pins.
    if (value)
        temp.SetValueEx(typeId, value);
    return filter.AddPin(name, direction, temp.GetHandle());
}

// Ties output pin 0 to pin ID 0. It has to run after the pins are added, since GetOPin finds no
// output before that. Both classes that use it hand their input map's handle on unchanged.
void MakePassthrough(CqFilter& filter)
{
    CqPin out;
    if (filter.GetOPin(out, 0))
        out.SetPassthroughPinID(0);
}

// Options are set by name: created when missing, then given their value.
void SetOption(CqFilter& filter, const char* name, int32_t typeId, const void* value)
{
    CqList options;
    if (!options.Attach(filter.GetOptionsList()))
        return;
    // An option that is already there is reused, so repeating the call adds no second item of that
    // name. A given value still overwrites the old one.
    if (!options.GetOrCreateItem(typeId, name))
        return;
    if (value)
        options.SetItemValueA(name, typeId, value);
}

// Gives a new filter record the pins, options and data of its class. The render functions fetch
// pins by index, so the order of the AddPinOf calls is part of the contract: moving one means
// changing the matching index in the render body. An unknown class name fails before anything is
// added.
bool CreateBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "QG_fileio::ExtClassCreate";
    CqFilter filter;
    if (!qg::AttachCreateArgs(fn, args, filter))
        return false;
    const std::string cls = filter.GetClassName();
    const int32_t heightfield = kHeightfield;
    qelVar none = nullptr;
    const int32_t tileSize = 512;
    if (cls == "File.FindFormat")
    {
        AddPinOf(filter, "hFormat", QF_PIN_OUTPUT, qVarID_hvar, &none);
        // GetFormatBody finds both options by name, so these spellings must stay equal to the ones
        // used there.
        SetOption(filter, "MapType", qVarID_mapid, &heightfield);
        SetOption(filter, "FileExt", qVarID_string, nullptr);
    }
    else if (cls == "File.FindDefaultFormat")
    {
        AddPinOf(filter, "hFormat", QF_PIN_OUTPUT, qVarID_hvar, &none);
        SetOption(filter, "MapType", qVarID_mapid, &heightfield);
    }
    else if (cls == "File.SaveMapFile")
    {
        // Input and output pins are numbered separately: hMap is output 0 and also input 0, and
        // FileName is input 1.
        AddPinOf(filter, "hMap", QF_PIN_OUTPUT, qVarID_hvar, &none);
        AddPinOf(filter, "hMap", QF_PIN_INPUT, qVarID_hvar, &none);
        AddPinOf(filter, "FileName", QF_PIN_INPUT, qVarID_string);
        MakePassthrough(filter);
    }
    else if (cls == "File.LoadMapFile")
    {
        AddPinOf(filter, "hMap", QF_PIN_OUTPUT, qVarID_hvar, &none);
        // With no map input here, FileName is input 0 and MapType input 1.
        AddPinOf(filter, "FileName", QF_PIN_INPUT, qVarID_string);
        AddPinOf(filter, "MapType", QF_PIN_INPUT, qVarID_mapid, &heightfield);
        // The filter's own map: every load refills it, and it goes with the
        // record.
        qlist_CreateItem(filter.GetFilterDataList(), qVarID_map, "MapInstance");
    }
    else if (cls == "File.ExportMosaic")
    {
        AddPinOf(filter, "hMap", QF_PIN_OUTPUT, qVarID_hvar, &none);
        AddPinOf(filter, "hMap", QF_PIN_INPUT, qVarID_hvar, &none);
        AddPinOf(filter, "FileName", QF_PIN_INPUT, qVarID_string);
        // Input indexes in this class: hMap 0, FileName 1, TileSize 2, hFormat 3, MapNameInProject
        // 4. A new tile size pin starts at 512.
        AddPinOf(filter, "TileSize", QF_PIN_INPUT, qVarID_int, &tileSize);
        AddPinOf(filter, "hFormat", QF_PIN_INPUT, qVarID_hvar, &none);
        AddPinOf(filter, "MapNameInProject", QF_PIN_INPUT, qVarID_string);
        MakePassthrough(filter);
    }
    else
        return qelReportFailure(fn, "unknown class type");
    return qg::AnswerCreated(fn, rval);
}

// Answers a render with result 0. The bodies call it last, after the output pin is set, so a
// failed step leaves through a false return without reaching it.
bool SetRenderResult(const char* fn, qelVar rval)
{
    return qg::AnswerResult(fn, rval, 0, "cannot set rval");
}

// Sets output pin 0 to a handle; outputText is the render's own words for a
// missing pin.
bool SetOutputHandle(const char* fn, CqFilter& filter, qelVar handle, const char* outputText)
{
    CqPin out;
    if (!filter.GetOPin(out, 0))
        return qelReportFailure(fn, outputText);
    // The pin receives the handle itself, not a copy of the map or format behind it.
    if (!qvar_SetValueEx(out.GetValue(), qVarID_hvar, &handle))
        return qelReportFailure(fn, "cannot set ouput pin value");
    return true;
}

// Reads an input pin into caller storage. The void pointer hides the type from the compiler, so
// out must point to what typeId calls for: an int32_t for qVarID_int and qVarID_mapid, a qelVar
// for qVarID_hvar.
bool InputValue(const char* fn, CqFilter& filter, int id, int32_t typeId, void* out)
{
    CqPin pin;
    if (!filter.GetIPin(pin, id))
        return qelReportFailure(fn, "cannot get input pin");
    if (!qvar_GetValueEx(pin.GetValue(), typeId, out))
        return qelReportFailure(fn, "cannot get input pin value");
    return true;
}

// A null handle in the pin is not rejected here; ExportMosaicBody tests its map for null itself.
bool InputHandle(const char* fn, CqFilter& filter, int id, qelVar& out)
{
    return InputValue(fn, filter, id, qVarID_hvar, &out);
}

bool InputText(const char* fn, CqFilter& filter, int id, std::string& out)
{
    CqPin pin;
    if (!filter.GetIPin(pin, id))
        return qelReportFailure(fn, "cannot get input pin");
    // The type is checked before the text is asked for, so a pin of another type ends in the same
    // failure as one without text.
    const char* text = qvar_IsType(pin.GetValue(), qVarID_string) ? qstr_GetText(pin.GetValue()) : nullptr;
    if (!text)
        return qelReportFailure(fn, "cannot get input pin value");
    // Copied into the caller's string, so the text no longer depends on the pin's own storage.
    out = text;
    return true;
}

// Renders both format classes. byExt decides whether the FileExt option is read at all; without it
// ext stays empty and the lookup takes the default format for the map type.
bool GetFormatBody(qelVar rval, qelVar args, bool byExt)
{
    const char* fn = byExt ? "QG_fileio::ExtRenderGetFormat" : "QG_fileio::ExtRenderGetDefaultFormat";
    CqFilter filter;
    qelVar hOptions = nullptr;
    CqList options;
    if (!qg::AttachWithOptions(fn, args, filter, hOptions) || !options.Attach(hOptions))
        return false;
    int32_t mapType = 0;
    const qelVar hMapType = options.GetItemA("MapType");
    if (!qvar_IsType(hMapType, qVarID_mapid) || !qvar_GetValueEx(hMapType, qVarID_mapid, &mapType))
        return qelReportFailure(fn, "cannot get map type value");
    std::string ext;
    if (byExt)
    {
        const qelVar hExt = options.GetItemA("FileExt");
        const char* text = qvar_IsType(hExt, qVarID_string) ? qstr_GetText(hExt) : nullptr;
        // An empty text passes this test; just a missing option, a wrong type or a null text
        // fails.
        if (!text)
            return qelReportFailure(fn, "cannot get file ext value");
        ext = text;
    }
    // File.FindFormat with an empty FileExt therefore gives the same lookup as
    // File.FindDefaultFormat.
    const qelVar hFormat = ext.empty() ? qformat_GetDefaultFormat(nullptr, mapType)
                                       : qformat_GetFormatByExt(nullptr, mapType, ext.c_str());
    if (!hFormat)
        return qelReportFailure(fn, "cannot get format codec");
    return SetOutputHandle(fn, filter, hFormat, "cannot get output") && SetRenderResult(fn, rval);
}

// Saves the input map in a format chosen from the file name's extension and the map itself, then
// passes the same map handle on, so that further filters can follow the save.
bool SaveMapFileBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "QG_fileio::ExtRenderSaveMapFile";
    CqFilter filter;
    if (!QelGraph::AttachFilterArg(fn, args, "cannot get args", filter))
        return false;
    qelVar hMap = nullptr;
    std::string fileName;
    if (!InputHandle(fn, filter, 0, hMap) || !InputText(fn, filter, 1, fileName))
        return false;
    CqStr ext;
    if (!qfile_GetExt(fileName.c_str(), ext.GetHandle()) || !ext.GetText())
        return qelReportFailure(fn, "cannot get file extension");
    // The lookup takes the map handle, where the load body, which has no filled map yet, looks up
    // by map type.
    const qelVar hFormat = qformat_GetFormatList2(hMap, ext.GetText());
    if (!hFormat)
        return qelReportFailure(fn, "cannot get format codec");
    if (!qmap_SaveFile(hMap, fileName.c_str(), hFormat, false, true))
        return qelReportFailure(fn, "cannot save file");
    // Reached after a successful save, so a failed one leaves the output pin untouched by this
    // render.
    return SetOutputHandle(fn, filter, hMap, "cannot get output pin") && SetRenderResult(fn, rval);
}

// Loads a file into the map that CreateBody stored in the filter data and puts that map's handle
// on the output. Each render uses the same map object, so a handle from an earlier render refers
// to the map being refilled.
bool LoadMapFileBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "QG_fileio::ExtRenderLoadMapFile";
    CqFilter filter;
    if (!QelGraph::AttachFilterArg(fn, args, "cannot get args", filter))
        return false;
    std::string fileName;
    int32_t mapType = 0;
    if (!InputText(fn, filter, 0, fileName) || !InputValue(fn, filter, 1, qVarID_mapid, &mapType))
        return false;
    CqList data;
    if (!data.Attach(filter.GetFilterDataList()) || !data.IsType(qVarID_varlist))
        return qelReportFailure(fn, "cannot get filter data");
    CqMap map;
    // Item 0 is the MapInstance created with the record; anything placed before it in the filter
    // data would be taken for the map.
    if (!map.Attach(data.GetItemI(0)))
        return qelReportFailure(fn, "cannot get filter map");
    // The product is formed in 64 bits: 65536 x 65536 is 4294967296, which would wrap to 0 in 32
    // bits and make a filled map look empty. The free comes before the format lookup, so a failure
    // further down happens after the earlier contents were given up.
    if (static_cast<int64_t>(map.GetWidth()) * map.GetHeight() != 0)
        qmap_Free(map.GetHandle());
    CqStr ext;
    if (!qfile_GetExt(fileName.c_str(), ext.GetHandle()) || !ext.GetText())
        return qelReportFailure(fn, "cannot get file extension");
    const qelVar hFormat = qformat_GetFormatByExt(nullptr, mapType, ext.GetText());
    if (!hFormat)
    {
        // Both names serve the message alone, so a failure to get them is replaced by the full
        // path or an empty type name and does not hide the real error.
        CqStr shortName;
        if (!qfile_TrimDir(fileName.c_str(), shortName.GetHandle()))
            shortName.SetText(fileName.c_str());
        CqStr typeName;
        if (!qmapid_GetTypeName(mapType, true, typeName.GetHandle()))
            typeName.SetText("");
        // The numeric code keeps the message useful when the type has no name: a type of 20 ends
        // in "(code 20)".
        const std::string message = "Cannot get format codec for file '" +
                                    std::string(shortName.GetText() ? shortName.GetText() : "") +
                                    "' for map type '" + (typeName.GetText() ? typeName.GetText() : "") +
                                    "' (code " + std::to_string(mapType) + ")";
        // This error goes to the filter record, unlike the other failures here, which go through
        // qelReportFailure with the function name.
        filter.ReportError(message.c_str(), "OnRender");
        return false;
    }
    if (!qmap_LoadFile(map.GetHandle(), fileName.c_str(), mapType, hFormat, false, true))
        return qelReportFailure(fn, "cannot load file");
    return SetOutputHandle(fn, filter, map.GetHandle(), "cannot get output pin") && SetRenderResult(fn, rval);
}

// Writes the input map as tiles and passes its handle on. The format comes from input pin 3 and is
// not derived from the file name, as it is in the save body.
bool ExportMosaicBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "QG_fileio::ExtRenderExportMosaic";
    CqFilter filter;
    if (!QelGraph::AttachFilterArg(fn, args, "cannot get args", filter))
        return false;
    qelVar hMap = nullptr;
    qelVar hFormat = nullptr;
    std::string fileName;
    std::string mapName;
    int32_t tileSize = 0;
    if (!InputHandle(fn, filter, 0, hMap) || !InputText(fn, filter, 1, fileName) ||
        !InputValue(fn, filter, 2, qVarID_int, &tileSize) || !InputHandle(fn, filter, 3, hFormat) ||
        !InputText(fn, filter, 4, mapName))
        return false;
    CqMap map;
    // The null test stands first, so Attach is not called with an empty handle. The attached map
    // supplies the width and height for the export.
    if (!hMap || !map.Attach(hMap))
        return qelReportFailure(fn, "cannnot attach map");
    if (!qmap_ExportMosaic(hMap, fileName.c_str(), hFormat, map.GetWidth(), map.GetHeight(), tileSize,
                           mapName.c_str()))
        return qelReportFailure(fn, "export failed");
    return SetOutputHandle(fn, filter, hMap, "cannot get output pin") && SetRenderResult(fn, rval);
}

// Loads the shared create function first, then each class's render function, and registers a class
// once both names it refers to are loaded. The first failure ends the start-up with false.
bool InitPlugin()
{
    if (!QelGraph::LoadCreateFunction(kCreateName, "ExtClassCreate"))
        return false;
    const struct
    {
        const char* cls;
        const char* render;
        // The name of the exported entry point as text; it must match a QEL_GUARDED_ENTRY name
        // below, and the compiler does not check that.
        const char* proc;
    } classes[] = {
        {"File.SaveMapFile", "QelGraph.FilterFactory.Render.File.SaveMapFile", "ExtRenderSaveMapFile"},
        {"File.LoadMapFile", "QelGraph.FilterFactory.Render.File.LoadMapFile", "ExtRenderLoadMapFile"},
        {"File.ExportMosaic", "QelGraph.FilterFactory.Render.File.ExportMosaic", "ExtRenderExportMosaic"},
        {"File.FindFormat", "QelGraph.FilterFactory.Render.File.FindFormat", "ExtRenderGetFormat"},
        {"File.FindDefaultFormat", "QelGraph.FilterFactory.Render.File.FindDefaultFormat",
         "ExtRenderGetDefaultFormat"},
    };
    for (const auto& c : classes)
    {
        if (!QelGraph::LoadFilterFunction(c.render, c.proc, qVarID_int) ||
            !QelGraph::RegisterFilterClass(c.cls, kCreateName, c.render))
            return false;
    }
    return true;
}
} // namespace

// C linkage keeps the entry names unmangled, which the lookup by the strings in InitPlugin relies
// on.
extern "C"
{

    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_INIT(QG_fileio, InitPlugin())
    QEL_GUARDED_ENTRY(QG_fileio, ExtClassCreate, CreateBody(rval, args))
    QEL_GUARDED_ENTRY(QG_fileio, ExtRenderGetFormat, GetFormatBody(rval, args, true))
    QEL_GUARDED_ENTRY(QG_fileio, ExtRenderGetDefaultFormat, GetFormatBody(rval, args, false))
    QEL_GUARDED_ENTRY(QG_fileio, ExtRenderSaveMapFile, SaveMapFileBody(rval, args))
    QEL_GUARDED_ENTRY(QG_fileio, ExtRenderLoadMapFile, LoadMapFileBody(rval, args))
    QEL_GUARDED_ENTRY(QG_fileio, ExtRenderExportMosaic, ExportMosaicBody(rval, args))

} // extern "C"
