// Graph files (".qgraph") and macro files (".qmacro", the same graph data
// list one level deeper) through CqGraph::Load, which rebuilds every filter
// from its class with CqFilter::Deserialise and then the connections. Macro
// files go through the same loader, so one target reads both: an input that
// names a "Graph" item is loaded as a macro file.
//
// A load that fails must leave the open graph as it was; one that
// succeeds must give filters of unique UIDs below LastUID, in this graph,
// whose connections are linked both ways.
//
// The input is read from memory: the host's "file.XML.Load" is answered
// with the XML reader run on the input's bytes, whatever the path.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Log.h"
#include "graphlib/CqFilter.h"
#include "graphlib/CqFilterFactory.h"
#include "graphlib/CqGraph.h"
#include "graphlib/CqPin.h"
#include "graphlib/qelGraphBuiltins.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "host/HostFunctionTable.h"
#include "sdk/CqList.h"
#include "sdk/CqVar.h"
#include "sdk/qelBinding.h"
#include "sdk/qelServices.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsTree.h"

using m4tr::fuzz::Fail;

namespace
{
std::string g_Input;

CExtManager& Manager()
{
    static CExtManager manager;
    return manager;
}

qelVar Arg(CVar* pArgs, int index)
{
    return qlist_GetItemI(ToHandle(pArgs), index);
}

bool SetBool(CVar* pRval, bool value)
{
    return qvar_SetValueEx(ToHandle(pRval), qVarID_bool, &value);
}

// "file.XML.Load": the input itself, read into the list.
bool XmlLoad(CVar* pRval, CVar* pArgs)
{
    qelVar hList = nullptr;
    CVar* pList = nullptr;
    const bool ok = qvar_GetValueEx(Arg(pArgs, 1), qVarID_hvar, &hList) && (pList = FromHandle(hList)) &&
                    pList->GetList() && M4TRxml_ReadString(g_Input, pList->GetList());
    return SetBool(pRval, ok);
}

// Test classes: "Fuzz.Int" (int in, int out), "Fuzz.Mixed" (int and float
// in, int out, one option), "Fuzz.Source" (a string out only).
struct PinDef
{
    const char* name;
    int32_t direction;
    int32_t type;
};

std::vector<PinDef> PinsOf(const char* className)
{
    const std::string cls = className ? className : "";
    if (cls == "Fuzz.Int")
        return {{"In", QF_PIN_INPUT, qVarID_int}, {"Out", QF_PIN_OUTPUT, qVarID_int}};
    if (cls == "Fuzz.Mixed")
        return {{"A", QF_PIN_INPUT, qVarID_int}, {"B", QF_PIN_INPUT, qVarID_float}, {"Out", QF_PIN_OUTPUT, qVarID_int}};
    return {{"Text", QF_PIN_OUTPUT, qVarID_string}};
}

bool CreateFunc(CVar* pRval, CVar* pArgs)
{
    qelVar hFilter = nullptr;
    CqFilter filter;
    bool ok = qvar_GetValueEx(Arg(pArgs, 0), qVarID_hvar, &hFilter) && filter.Attach(hFilter);
    for (const PinDef& pin : ok ? PinsOf(filter.GetClassName()) : std::vector<PinDef>{})
    {
        CqVar value;
        ok = ok && value.Create(pin.type) && filter.AddPin(pin.name, pin.direction, value.GetHandle()) >= 0;
    }
    if (ok && std::string(filter.GetClassName()) == "Fuzz.Mixed")
        ok = qlist_CreateItem(filter.GetOptionsList(), qVarID_float, "Scale") != nullptr;
    return SetBool(pRval, ok);
}

bool RenderFunc(CVar* pRval, CVar*)
{
    const int32_t zero = 0;
    return qvar_SetValueEx(ToHandle(pRval), qVarID_int, &zero);
}

bool NotifyFunc(CVar* pRval, CVar*)
{
    const int32_t one = 1;
    return qvar_SetValueEx(ToHandle(pRval), qVarID_int, &one);
}

template <qelFuncProc Proc>
bool PluginThunk(CVar* pRval, CVar* pArgs)
{
    return Proc(ToHandle(pRval), ToHandle(pArgs));
}

bool Register(HostFuncProc proc, const char* name, int32_t returnType,
              const std::vector<std::pair<const char*, int32_t>>& args)
{
    CVar proto;
    if (!proto.Create(VarID_varlist, "Args"))
        return false;
    for (const auto& [argName, type] : args)
        if (!proto.GetList()->Create(static_cast<VarID>(type), argName))
            return false;
    return Manager().LoadQelFuncLocal(proc, name, static_cast<VarID>(returnType), &proto) != nullptr;
}

bool Setup()
{
    if (!VARS_RegisterDataTypes() || !HOST_RegisterTypes())
        return false;
    if (!HOSTFN_Provide("file.XML.Load", XmlLoad))
        return false;
    Manager().RegisterHostFunctions();
    auto finder = reinterpret_cast<qelFindFuncProc>(Manager().GetFuncHandle("app.GetFuncHandle"));
    void* pData = nullptr;
    CVar* pID = nullptr;
    const char* path = "Extensions.DllHandles.FuzzGraph";
    if (!finder || !SettingsTree().CreateDataEx(VarID_ExtDLL, path, &pData) || !SettingsTree().GetItemA(path, &pID) ||
        !qelInitAPI(finder, ToHandle(pID)))
        return false;
    static CqVar classes;
    if (!classes.CreateShared(qVarID_varlist, QelGraph::kClassFactoryName))
        return false;
    const std::vector<std::pair<const char*, int32_t>> filterArg = {{"hFilter", qVarID_hvar}};
    const std::vector<std::pair<const char*, int32_t>> notifyArgs = {
        {"hFilter", qVarID_hvar}, {"code", qVarID_uint}, {"lpParam", qVarID_voidptr}};
    if (!Register(CreateFunc, "Fuzz.Graph.Create", qVarID_bool, {{"hFilter", qVarID_hvar}, {"Flags", qVarID_uint}}) ||
        !Register(RenderFunc, "Fuzz.Graph.Render", qVarID_int, filterArg) ||
        !Register(NotifyFunc, "Fuzz.Graph.Notify", qVarID_int, notifyArgs) ||
        !Register(PluginThunk<ExtRenderMacro>, "Fuzz.Macro.Render", qVarID_int, filterArg) ||
        !Register(PluginThunk<ExtNotifyMacro>, "Fuzz.Macro.Notify", qVarID_int, notifyArgs))
        return false;
    // The graph plug-in's own classes, their handlers bound in this binary.
    const std::vector<std::pair<const char*, HostFuncProc>> builtins = {
        {"ExtClassCreate", PluginThunk<ExtClassCreate>}, {"ExtClassDestroy", PluginThunk<ExtClassDestroy>},
        {"ExtNotifyCast", PluginThunk<ExtNotifyCast>},   {"ExtRenderCast", PluginThunk<ExtRenderCast>},
        {"ExtOptionsCast2", PluginThunk<ExtOptionsCast2>},
    };
    const bool builtinsOk = QelGraph::RegisterBuiltinClasses(
        [&builtins](const QelGraph::BuiltinFunc& f)
        {
            for (const auto& [exportName, proc] : builtins)
                if (std::string(exportName) == f.exportName)
                    return Register(proc, f.name, f.returnType, f.args);
            return false;
        });
    CqFilterFactory factory;
    return builtinsOk && QelGraph::GetClassFactoryVar(factory) &&
           factory.RegisterFilter("Fuzz.Int", "Fuzz.Graph.Create", "Fuzz.Graph.Render", nullptr, nullptr,
                                  "Fuzz.Graph.Notify", 0) &&
           factory.RegisterFilter("Fuzz.Mixed", "Fuzz.Graph.Create", "Fuzz.Graph.Render", nullptr, nullptr, nullptr,
                                  0) &&
           factory.RegisterFilter("Fuzz.Source", "Fuzz.Graph.Create", "Fuzz.Graph.Render", nullptr,
                                  QelGraph::kFuncDestroyDefault, "Fuzz.Graph.Notify", 0) &&
           factory.RegisterFilter(QelGraph::kClassMacroExport, QelGraph::kFuncCreateDefault, "Fuzz.Macro.Render",
                                  nullptr, nullptr, "Fuzz.Macro.Notify", 0) &&
           factory.RegisterFilter(QelGraph::kClassMacroImport, QelGraph::kFuncCreateDefault, "Fuzz.Macro.Render",
                                  nullptr, nullptr, "Fuzz.Macro.Notify", 0);
}

// What a load could touch of the open graph: its record's items, its
// filters, their pins' links, LastUID, the file name and the version.
std::string Snapshot(CqGraph& graph)
{
    std::string text = std::to_string(qlist_nItems(graph.GetHandle())) + " v" +
                       std::to_string(graph.GetVersion()) + " list " +
                       std::to_string(reinterpret_cast<uintptr_t>(graph.GetFilterList()));
    uint32_t lastUID = 0;
    (void)qvar_GetValueEx(qlist_GetItemA(graph.GetHandle(), "LastUID"), qVarID_uint, &lastUID);
    const char* name = qstr_GetText(graph.GetFileNameItem());
    text += " last " + std::to_string(lastUID) + " '" + (name ? name : "") + "'";
    for (int i = 0; i < graph.nFilters(); ++i)
    {
        CqFilter filter;
        if (!graph.GetFilter(filter, i))
            Fail("a filter of the open graph cannot be attached");
        text += " f" + std::to_string(filter.GetUID()) + ":" + std::to_string(filter.GetFlags());
        for (bool input : {true, false})
        {
            const int n = input ? filter.nIPins() : filter.nOPins();
            for (int id = 0; id < n; ++id)
            {
                CqPin pin;
                if (!(input ? filter.GetIPin(pin, id) : filter.GetOPin(pin, id)))
                    Fail("a pin of the open graph cannot be attached");
                text += " " + std::to_string(pin.GetTypeID()) + ">" +
                        std::to_string(reinterpret_cast<uintptr_t>(pin.GetPeerHandle()));
            }
        }
    }
    return text;
}

// The graph every input is loaded over: two connected filters, saved.
struct OpenGraph
{
    CqGraph graph;
    CqList data; // its graph data list
    std::string snapshot;
};

OpenGraph& Open()
{
    static OpenGraph open;
    return open;
}

void Restore()
{
    OpenGraph& o = Open();
    if (!o.graph.Reset() || !o.graph.Deserialise(o.data.GetHandle()) ||
        !qstr_SetText(o.graph.GetFileNameItem(), "open.qgraph"))
        Fail("the open graph cannot be rebuilt");
    o.snapshot = Snapshot(o.graph);
}

void CheckLoaded(CqGraph& graph)
{
    uint32_t lastUID = 0;
    if (!qvar_GetValueEx(qlist_GetItemA(graph.GetHandle(), "LastUID"), qVarID_uint, &lastUID))
        Fail("a loaded graph without LastUID");
    std::set<uint32_t> uids;
    for (int i = 0; i < graph.nFilters(); ++i)
    {
        CqFilter filter;
        if (!graph.GetFilter(filter, i))
            Fail("a loaded filter cannot be attached");
        const uint32_t uid = filter.GetUID();
        if (uid == 0 || uid > lastUID || !uids.insert(uid).second)
            Fail("UID " + std::to_string(uid) + " is 0, above LastUID or taken twice");
        if (filter.GetGraph() != graph.GetHandle())
            Fail("a loaded filter names another graph");
        for (bool input : {true, false})
        {
            const int n = input ? filter.nIPins() : filter.nOPins();
            for (int id = 0; id < n; ++id)
            {
                CqPin pin, peer, back;
                if (!(input ? filter.GetIPin(pin, id) : filter.GetOPin(pin, id)))
                    Fail("a pin of a loaded filter cannot be attached");
                if (!pin.IsConnected())
                    continue;
                if (!pin.GetPeerPin(peer) || !peer.GetPeerPin(back) || back.GetHandle() != pin.GetHandle() ||
                    peer.GetDirection() == pin.GetDirection())
                    Fail("a connection is not linked both ways");
            }
        }
    }
}
} // namespace

// The host's variables make many small allocations per input: the
// sanitizer's 30-frame allocation stacks, its fill of each new block and a
// 256 MB quarantine (paged in and out again) took more time than the code
// under test. Reports keep 5 frames of where a block was made, and a use
// after free is caught while the block is among the last 32 MB freed.
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=5:max_malloc_fill_size=0:quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    m4tr::fuzz::Init();
    CReportCollector reports;
    const auto told = [&reports]
    {
        std::string text;
        for (const std::string& report : reports.Texts())
            text += "\n" + report;
        return text;
    };
    if (!Setup())
        Fail("cannot set up the graph classes" + told());
    OpenGraph& o = Open(); // its list needs the bound SDK
    if (!o.graph.Create())
        Fail("cannot create the open graph" + told());
    CqFilter a, b;
    const int ia = o.graph.AddFilter("Fuzz.Int", 0), ib = o.graph.AddFilter("Fuzz.Mixed", 0);
    CqPin out, in;
    if (ia < 0 || ib < 0 || !o.graph.GetFilter(a, ia) || !o.graph.GetFilter(b, ib) || !a.GetOPin(out, 0) ||
        !b.GetIPin(in, 0) || o.graph.ConnectPins(&in, &out) != 0 || !o.graph.Serialise(o.data.GetHandle()))
        Fail("cannot build the open graph" + told());
    Restore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_Input.assign(reinterpret_cast<const char*>(data), size);
    OpenGraph& o = Open();
    // An input that names a "Graph" item is read as a macro file.
    const char* file = g_Input.find("\"Graph\"") != std::string::npos ? "input.qmacro" : "input.qgraph";
    if (!o.graph.Load(file))
    {
        if (const std::string now = Snapshot(o.graph); now != o.snapshot)
            Fail(std::string("a failed load of ") + file + " changed the open graph\nfrom " + o.snapshot +
                 "\nto   " + now);
        return 0;
    }
    CheckLoaded(o.graph);
    Restore();
    return 0;
}
