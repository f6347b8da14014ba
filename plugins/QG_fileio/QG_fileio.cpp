// The map-file filter classes: "File.FindFormat" and "File.FindDefaultFormat"
// give a format record, "File.SaveMapFile", "File.LoadMapFile" and
// "File.ExportMosaic" move maps between a graph and files. The plug-in keeps
// no state: pins, options and filter data live in the filter records, and
// the work is done by host functions.
#include <string>

#include "graphlib/CqFilter.h"
#include "graphlib/CqFilterFactory.h"
#include "graphlib/CqPin.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
constexpr const char* kCreateName = "QelGraph.FilterFactory.Create.File.QG_fileio";
constexpr int32_t kHeightfield = 20;

bool Fail(const char* function, const std::string& reason)
{
    return qelReportFailure(std::string("QG_fileio::") + function, reason);
}

// Reads argument 0 as the filter record and attaches it; the argument list's
// missing text differs between the create and the render functions.
bool AttachFilterArg(const char* function, qelVar args, const char* noArgs, CqFilter& filter)
{
    if (!args)
        return Fail(function, noArgs);
    qelVar hFilter = nullptr;
    if (!qvar_GetValueEx(qlist_GetItemI(args, 0), qVarID_hvar, &hFilter) || !hFilter)
        return Fail(function, "invalid filter handle");
    if (!filter.Attach(hFilter))
        return Fail(function, "cannot attach filter");
    return true;
}

// A pin's starting value: a temporary variable that AddPin copies.
int AddPinOf(CqFilter& filter, const char* name, int32_t direction, int32_t typeId, const void* value = nullptr)
{
    CqVar temp;
    if (!temp.Create(typeId))
        return -1;
    if (value)
        (void)temp.SetValueEx(typeId, value);
    return filter.AddPin(name, direction, temp.GetHandle());
}

void MakePassthrough(CqFilter& filter)
{
    CqPin out;
    if (filter.GetOPin(out, 0))
        (void)out.SetPassthroughPinID(0);
}

// Options are set by name: created when missing, then given their value.
void SetOption(CqFilter& filter, const char* name, int32_t typeId, const void* value)
{
    CqList options;
    if (!options.Attach(filter.GetOptionsList()))
        return;
    if (!options.GetOrCreateItem(typeId, name))
        return;
    if (value)
        (void)options.SetItemValueA(name, typeId, value);
}

bool CreateBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "ExtClassCreate";
    CqFilter filter;
    if (!AttachFilterArg(fn, args, "cannot get arg list", filter))
        return false;
    uint32_t flags = 0;
    if (!qvar_GetValueEx(qlist_GetItemI(args, 1), qVarID_uint, &flags))
        return Fail(fn, "cannot get flags");
    const std::string cls = filter.GetClassName();
    const int32_t heightfield = kHeightfield;
    qelVar none = nullptr;
    const int32_t tileSize = 512;
    if (cls == "File.FindFormat")
    {
        (void)AddPinOf(filter, "hFormat", QF_PIN_OUTPUT, qVarID_hvar, &none);
        SetOption(filter, "MapType", qVarID_mapid, &heightfield);
        SetOption(filter, "FileExt", qVarID_string, nullptr);
    }
    else if (cls == "File.FindDefaultFormat")
    {
        (void)AddPinOf(filter, "hFormat", QF_PIN_OUTPUT, qVarID_hvar, &none);
        SetOption(filter, "MapType", qVarID_mapid, &heightfield);
    }
    else if (cls == "File.SaveMapFile")
    {
        (void)AddPinOf(filter, "hMap", QF_PIN_OUTPUT, qVarID_hvar, &none);
        (void)AddPinOf(filter, "hMap", QF_PIN_INPUT, qVarID_hvar, &none);
        (void)AddPinOf(filter, "FileName", QF_PIN_INPUT, qVarID_string);
        MakePassthrough(filter);
    }
    else if (cls == "File.LoadMapFile")
    {
        (void)AddPinOf(filter, "hMap", QF_PIN_OUTPUT, qVarID_hvar, &none);
        (void)AddPinOf(filter, "FileName", QF_PIN_INPUT, qVarID_string);
        (void)AddPinOf(filter, "MapType", QF_PIN_INPUT, qVarID_mapid, &heightfield);
        // The filter's own map: every load refills it, and it goes with the
        // record.
        (void)qlist_CreateItem(filter.GetFilterDataList(), qVarID_map, "MapInstance");
    }
    else if (cls == "File.ExportMosaic")
    {
        (void)AddPinOf(filter, "hMap", QF_PIN_OUTPUT, qVarID_hvar, &none);
        (void)AddPinOf(filter, "hMap", QF_PIN_INPUT, qVarID_hvar, &none);
        (void)AddPinOf(filter, "FileName", QF_PIN_INPUT, qVarID_string);
        (void)AddPinOf(filter, "TileSize", QF_PIN_INPUT, qVarID_int, &tileSize);
        (void)AddPinOf(filter, "hFormat", QF_PIN_INPUT, qVarID_hvar, &none);
        (void)AddPinOf(filter, "MapNameInProject", QF_PIN_INPUT, qVarID_string);
        MakePassthrough(filter);
    }
    else
        return Fail(fn, "unknown class type");
    const bool created = true;
    if (!rval || !qvar_SetValueEx(rval, qVarID_bool, &created))
        return Fail(fn, "cannot set return value");
    return true;
}

bool SetRenderResult(const char* fn, qelVar rval)
{
    const int32_t zero = 0;
    if (!rval || !qvar_SetValueEx(rval, qVarID_int, &zero))
        return Fail(fn, "cannot set rval");
    return true;
}

// Sets output pin 0 to a handle; outputText is the render's own words for a
// missing pin.
bool SetOutputHandle(const char* fn, CqFilter& filter, qelVar handle, const char* outputText)
{
    CqPin out;
    if (!filter.GetOPin(out, 0))
        return Fail(fn, outputText);
    if (!qvar_SetValueEx(out.GetValue(), qVarID_hvar, &handle))
        return Fail(fn, "cannot set ouput pin value");
    return true;
}

bool InputHandle(const char* fn, CqFilter& filter, int id, qelVar& out)
{
    CqPin pin;
    if (!filter.GetIPin(pin, id))
        return Fail(fn, "cannot get input pin");
    if (!qvar_GetValueEx(pin.GetValue(), qVarID_hvar, &out))
        return Fail(fn, "cannot get input pin value");
    return true;
}

bool InputText(const char* fn, CqFilter& filter, int id, std::string& out)
{
    CqPin pin;
    if (!filter.GetIPin(pin, id))
        return Fail(fn, "cannot get input pin");
    const char* text = qvar_IsType(pin.GetValue(), qVarID_string) ? qstr_GetText(pin.GetValue()) : nullptr;
    if (!text)
        return Fail(fn, "cannot get input pin value");
    out = text;
    return true;
}

bool InputValue(const char* fn, CqFilter& filter, int id, int32_t typeId, void* out)
{
    CqPin pin;
    if (!filter.GetIPin(pin, id))
        return Fail(fn, "cannot get input pin");
    if (!qvar_GetValueEx(pin.GetValue(), typeId, out))
        return Fail(fn, "cannot get input pin value");
    return true;
}

bool GetFormatBody(qelVar rval, qelVar args, bool byExt)
{
    const char* fn = byExt ? "ExtRenderGetFormat" : "ExtRenderGetDefaultFormat";
    CqFilter filter;
    if (!AttachFilterArg(fn, args, "cannot get args", filter))
        return false;
    CqList options;
    if (!options.Attach(filter.GetOptionsList()) || !options.IsType(qVarID_varlist))
        return Fail(fn, "cannot get options list");
    int32_t mapType = 0;
    const qelVar hMapType = options.GetItemA("MapType");
    if (!qvar_IsType(hMapType, qVarID_mapid) || !qvar_GetValueEx(hMapType, qVarID_mapid, &mapType))
        return Fail(fn, "cannot get map type value");
    std::string ext;
    if (byExt)
    {
        const qelVar hExt = options.GetItemA("FileExt");
        const char* text = qvar_IsType(hExt, qVarID_string) ? qstr_GetText(hExt) : nullptr;
        if (!text)
            return Fail(fn, "cannot get file ext value");
        ext = text;
    }
    const qelVar hFormat = ext.empty() ? qformat_GetDefaultFormat(nullptr, mapType)
                                       : qformat_GetFormatByExt(nullptr, mapType, ext.c_str());
    if (!hFormat)
        return Fail(fn, "cannot get format codec");
    return SetOutputHandle(fn, filter, hFormat, "cannot get output") && SetRenderResult(fn, rval);
}

bool SaveMapFileBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "ExtRenderSaveMapFile";
    CqFilter filter;
    if (!AttachFilterArg(fn, args, "cannot get args", filter))
        return false;
    qelVar hMap = nullptr;
    std::string fileName;
    if (!InputHandle(fn, filter, 0, hMap) || !InputText(fn, filter, 1, fileName))
        return false;
    CqStr ext;
    if (!qfile_GetExt(fileName.c_str(), ext.GetHandle()) || !ext.GetText())
        return Fail(fn, "cannot get file extension");
    const qelVar hFormat = qformat_GetFormatList2(hMap, ext.GetText());
    if (!hFormat)
        return Fail(fn, "cannot get format codec");
    if (!qmap_SaveFile(hMap, fileName.c_str(), hFormat, false, true))
        return Fail(fn, "cannot save file");
    return SetOutputHandle(fn, filter, hMap, "cannot get output pin") && SetRenderResult(fn, rval);
}

bool LoadMapFileBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "ExtRenderLoadMapFile";
    CqFilter filter;
    if (!AttachFilterArg(fn, args, "cannot get args", filter))
        return false;
    std::string fileName;
    int32_t mapType = 0;
    if (!InputText(fn, filter, 0, fileName) || !InputValue(fn, filter, 1, qVarID_mapid, &mapType))
        return false;
    CqList data;
    if (!data.Attach(filter.GetFilterDataList()) || !data.IsType(qVarID_varlist))
        return Fail(fn, "cannot get filter data");
    CqMap map;
    if (!map.Attach(data.GetItemI(0)))
        return Fail(fn, "cannot get filter map");
    if (static_cast<int64_t>(map.GetWidth()) * map.GetHeight() != 0)
        (void)qmap_Free(map.GetHandle());
    CqStr ext;
    if (!qfile_GetExt(fileName.c_str(), ext.GetHandle()) || !ext.GetText())
        return Fail(fn, "cannot get file extension");
    const qelVar hFormat = qformat_GetFormatByExt(nullptr, mapType, ext.GetText());
    if (!hFormat)
    {
        CqStr shortName;
        if (!qfile_TrimDir(fileName.c_str(), shortName.GetHandle()))
            (void)shortName.SetText(fileName.c_str());
        CqStr typeName;
        if (!qmapid_GetTypeName(mapType, true, typeName.GetHandle()))
            (void)typeName.SetText("");
        const std::string message = "Cannot get format codec for file '" +
                                    std::string(shortName.GetText() ? shortName.GetText() : "") +
                                    "' for map type '" + (typeName.GetText() ? typeName.GetText() : "") +
                                    "' (code " + std::to_string(mapType) + ")";
        filter.ReportError(message.c_str(), "OnRender");
        return false;
    }
    if (!qmap_LoadFile(map.GetHandle(), fileName.c_str(), mapType, hFormat, false, true))
        return Fail(fn, "cannot load file");
    return SetOutputHandle(fn, filter, map.GetHandle(), "cannot get output pin") && SetRenderResult(fn, rval);
}

bool ExportMosaicBody(qelVar rval, qelVar args)
{
    constexpr const char* fn = "ExtRenderExportMosaic";
    CqFilter filter;
    if (!AttachFilterArg(fn, args, "cannot get args", filter))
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
    if (!hMap || !map.Attach(hMap))
        return Fail(fn, "cannnot attach map");
    if (!qmap_ExportMosaic(hMap, fileName.c_str(), hFormat, map.GetWidth(), map.GetHeight(), tileSize,
                           mapName.c_str()))
        return Fail(fn, "export failed");
    return SetOutputHandle(fn, filter, hMap, "cannot get output pin") && SetRenderResult(fn, rval);
}

bool InitPlugin()
{
    CqList proto;
    (void)proto.CreateItem(qVarID_hvar, "hFilter");
    (void)proto.CreateItem(qVarID_uint, "Flags");
    (void)qfunc_Load(kCreateName, "ExtClassCreate", qVarID_bool, proto.GetHandle());
    CqFilterFactory factory;
    if (!QelGraph::GetClassFactoryVar(factory))
        return false;
    const struct
    {
        const char* cls;
        const char* render;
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
        (void)proto.DelAll();
        (void)proto.CreateItem(qVarID_hvar, "hFilter");
        (void)qfunc_Load(c.render, c.proc, qVarID_int, proto.GetHandle());
        (void)factory.RegisterFilter(c.cls, kCreateName, c.render, nullptr, nullptr, nullptr, 0);
    }
    return true;
}
} // namespace

extern "C"
{

    const char* qelGetApiVersion(void)
    {
        return "16.01.0";
    }

    bool qelInitPlugin(void)
    {
        return qelGuard("QG_fileio::qelInitPlugin", false, [] { return InitPlugin(); });
    }

    QEL_EXPORT bool ExtClassCreate(qelVar rval, qelVar args)
    {
        return qelGuard("QG_fileio::ExtClassCreate", false, [&] { return CreateBody(rval, args); });
    }

    QEL_EXPORT bool ExtRenderGetFormat(qelVar rval, qelVar args)
    {
        return qelGuard("QG_fileio::ExtRenderGetFormat", false, [&] { return GetFormatBody(rval, args, true); });
    }

    QEL_EXPORT bool ExtRenderGetDefaultFormat(qelVar rval, qelVar args)
    {
        return qelGuard("QG_fileio::ExtRenderGetDefaultFormat", false,
                        [&] { return GetFormatBody(rval, args, false); });
    }

    QEL_EXPORT bool ExtRenderSaveMapFile(qelVar rval, qelVar args)
    {
        return qelGuard("QG_fileio::ExtRenderSaveMapFile", false, [&] { return SaveMapFileBody(rval, args); });
    }

    QEL_EXPORT bool ExtRenderLoadMapFile(qelVar rval, qelVar args)
    {
        return qelGuard("QG_fileio::ExtRenderLoadMapFile", false, [&] { return LoadMapFileBody(rval, args); });
    }

    QEL_EXPORT bool ExtRenderExportMosaic(qelVar rval, qelVar args)
    {
        return qelGuard("QG_fileio::ExtRenderExportMosaic", false, [&] { return ExportMosaicBody(rval, args); });
    }

} // extern "C"
