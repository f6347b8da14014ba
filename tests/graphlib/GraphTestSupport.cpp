/*
 * Backs the test filter classes with functions registered in the real host, so that a graph
 * reaches them through the SDK. Start binds the SDK, makes the shared class list and registers the
 * handlers; AddClass then stores a definition in a process-wide table and registers a class that
 * names those handlers, so Start has to come first. When a filter is created or notified, the
 * handler attaches to the handle it was passed and looks up the definition by the filter's class
 * name. The handlers share their tables with the tests as globals, which GraphEnv empties when it
 * is made and destroyed.
 */
#include "GraphTestSupport.h"

#include "graphlib/qelGraphBuiltins.h"
#include "host/CExtDLL.h"
#include "host/CQelFunc.h"
#include "host/HostFunctionTable.h"
#include "base/Log.h"
#include "platform/MessageBox.h"
#include "vars/M4TRxml.h"

namespace graph_test
{
std::map<std::string, ClassDef>& Classes()
{
    // Built on first use, so the table exists however early a caller in another source file asks
    // for it.
    static std::map<std::string, ClassDef> classes;
    return classes;
}

std::vector<Notice>& Notices()
{
    static std::vector<Notice> notices;
    return notices;
}

std::vector<qelVar>& OptionCalls()
{
    static std::vector<qelVar> calls;
    return calls;
}

namespace
{
// Null stands both for an argument that cannot be read as a handle and for a null handle; callers
// cannot tell the two apart.
qelVar ArgHandle(CVar* pArgs, int index)
{
    qelVar h = nullptr;
    return qvar_GetValueEx(qlist_GetItemI(ToHandle(pArgs), index), qVarID_hvar, &h) ? h : nullptr;
}

// The pointer leads into the table itself and dangles once Classes() is cleared, so handlers use
// it only within one call.
const ClassDef* DefOf(CqFilter& filter)
{
    const auto it = Classes().find(filter.GetClassName());
    return it == Classes().end() ? nullptr : &it->second;
}

// A failed creation is told through the bool result: an unknown class or a refused pin writes
// false, while the function's own return value only says whether that result could be written.
bool CreateFunc(CVar* pRval, CVar* pArgs)
{
    bool ok = false;
    CqFilter filter;
    if (filter.Attach(ArgHandle(pArgs, 0)))
    {
        if (const ClassDef* def = DefOf(filter))
        {
            ok = true;
            for (const PinDef& pin : def->pins)
            {
                CqVar value;
                // Each pin gets a value variable of its own. After the first failure the && skips
                // the other pins and all options, so the filter keeps what was added up to then.
                ok = ok && value.Create(pin.type) &&
                     filter.AddPin(pin.name.c_str(), pin.direction, value.GetHandle()) >= 0;
            }
            for (const OptionDef& option : def->options)
                ok = ok && qlist_CreateItem(filter.GetOptionsList(), option.type, option.name.c_str());
        }
    }
    return qvar_SetValueEx(ToHandle(pRval), qVarID_bool, &ok);
}

bool RenderFunc(CVar* pRval, CVar*)
{
    const int32_t zero = 0;
    return qvar_SetValueEx(ToHandle(pRval), qVarID_int, &zero);
}

// There are two ways to fail here: returning false makes the call itself fail, while a written
// answer is the handler's verdict on the notification.
bool NotifyFunc(CVar* pRval, CVar* pArgs)
{
    CqFilter filter;
    if (!filter.Attach(ArgHandle(pArgs, 0)))
        return false;
    const ClassDef* def = DefOf(filter);
    uint32_t code = 0;
    qelVar param = nullptr;
    if (!def || !qvar_GetValueEx(qlist_GetItemI(ToHandle(pArgs), 1), qVarID_uint, &code) ||
        !qvar_GetValueEx(qlist_GetItemI(ToHandle(pArgs), 2), qVarID_voidptr, &param))
        return false;
    // Recorded before notifyFails is looked at, so a test still finds the notification of a
    // handler whose call fails.
    Notices().push_back({filter.GetUID(), code, param});
    if (def->notifyFails)
        return false;
    // Only the connect code takes the class's own answer; a class with connectAnswer 0 still
    // answers 1 to other codes.
    const int32_t answer = code == QF_NOTIFY_PIN_CONNECT ? def->connectAnswer : 1;
    return qvar_SetValueEx(ToHandle(pRval), qVarID_int, &answer);
}

bool OptionsFunc(CVar*, CVar* pArgs)
{
    OptionCalls().push_back(ArgHandle(pArgs, 0));
    return true;
}

// The host's XML variable files, as the program provides them.
bool XmlFileArgs(CVar* pArgs, std::string& path, CVar*& pList)
{
    const char* text = qstr_GetText(qlist_GetItemI(ToHandle(pArgs), 0));
    qelVar hList = nullptr;
    if (!text || !qvar_GetValueEx(qlist_GetItemI(ToHandle(pArgs), 1), qVarID_hvar, &hList) || !hList)
        return false;
    path = text;
    pList = FromHandle(hList);
    return pList != nullptr;
}

bool XmlSave(CVar* pRval, CVar* pArgs)
{
    std::string path;
    CVar* pList = nullptr;
    const bool ok = XmlFileArgs(pArgs, path, pList) && M4TRxml_WriteFile(path.c_str(), pList);
    return qvar_SetValueEx(ToHandle(pRval), qVarID_bool, &ok);
}

bool XmlLoad(CVar* pRval, CVar* pArgs)
{
    std::string path;
    CVar* pList = nullptr;
    // A variable that holds no list gives false here, before the reader would be handed a null
    // list.
    const bool ok = XmlFileArgs(pArgs, path, pList) && pList->GetList() &&
                    M4TRxml_ReadFile(path.c_str(), pList->GetList(), 0);
    return qvar_SetValueEx(ToHandle(pRval), qVarID_bool, &ok);
}

// A plug-in's message box, shown and logged as the program does.
bool MessageBoxFn(CVar* pRval, CVar* pArgs)
{
    const char* text = qstr_GetText(qlist_GetItemI(ToHandle(pArgs), 0));
    uint32_t style = 0;
    if (!text || !qvar_GetValueEx(qlist_GetItemI(ToHandle(pArgs), 1), qVarID_uint, &style))
        return false;
    const int32_t answer = ShowQuery(text, static_cast<int>(style), platform::FirstButtonOf(style));
    return qvar_SetValueEx(ToHandle(pRval), qVarID_int, &answer);
}

// A plug-in procedure called as a host function.
template <qelFuncProc Proc>
bool PluginThunk(CVar* pRval, CVar* pArgs)
{
    return Proc(ToHandle(pRval), ToHandle(pArgs));
}

// The procedure is a template argument, so each one yields a plain function with the host's
// signature and no captured state that would have to be kept alive.
template <qelFuncProc Proc>
constexpr HostFuncProc ThunkOf()
{
    return PluginThunk<Proc>;
}

// The order of args matters: the handlers fetch their arguments by position, and the names only
// label the prototype's entries.
bool Register(CExtManager& manager, HostFuncProc proc, const char* name, VarID returnID,
              std::vector<std::pair<const char*, VarID>> args)
{
    CVar proto;
    if (!proto.Create(VarID_varlist, "Args"))
        return false;
    for (const auto& a : args)
        if (!proto.GetList()->Create(a.second, a.first))
            return false;
    return manager.LoadQelFuncLocal(proc, name, returnID, &proto) != nullptr;
}
} // namespace

GraphEnv::GraphEnv()
{
    // The tables outlive any one fixture, so entries of an earlier test would otherwise show up in
    // this one.
    Classes().clear();
    Notices().clear();
    OptionCalls().clear();
}

GraphEnv::~GraphEnv()
{
    Classes().clear();
    Notices().clear();
    OptionCalls().clear();
}

bool GraphEnv::Start()
{
    if (!Env.Functions.Provide("file.XML.Save", XmlSave) || !Env.Functions.Provide("file.XML.Load", XmlLoad) ||
        !Env.Functions.Provide("application.MessageBox", MessageBoxFn))
        return false;
    if (!Env.BindInProcess())
        return false;
    // Drops what was logged while binding, so error counts start from the test's own calls.
    Env.ClearReports();
    return ClassList.CreateShared(qVarID_varlist, QelGraph::kClassFactoryName) &&
           Register(Env.Manager, CreateFunc, "Test.Graph.Create", VarID_bool,
                    {{"hFilter", VarID_hvar}, {"Flags", VarID_uint}}) &&
           Register(Env.Manager, RenderFunc, "Test.Graph.Render", VarID_int, {{"hFilter", VarID_hvar}}) &&
           Register(Env.Manager, OptionsFunc, "Test.Graph.Options", VarID_void, {{"hFilter", VarID_hvar}}) &&
           Register(Env.Manager, NotifyFunc, "Test.Graph.Notify", VarID_int,
                    {{"hFilter", VarID_hvar}, {"code", VarID_uint}, {"lpParam", VarID_voidptr}});
}

bool GraphEnv::AddClass(const std::string& name, ClassDef def)
{
    // Both flags are copied out first because def is moved into the table before the class is
    // registered.
    const bool notify = def.notify;
    const bool options = def.optionsFunc;
    Classes()[name] = std::move(def);
    CqFilterFactory factory;
    return QelGraph::GetClassFactoryVar(factory) &&
           factory.RegisterFilter(name.c_str(), "Test.Graph.Create", "Test.Graph.Render",
                                  options ? "Test.Graph.Options" : nullptr, nullptr,
                                  notify ? "Test.Graph.Notify" : nullptr, 0);
}

bool GraphEnv::AddBuiltinClasses()
{
    const std::map<std::string, HostFuncProc> procs = {
        {"ExtClassCreate", ThunkOf<ExtClassCreate>()},   {"ExtClassDestroy", ThunkOf<ExtClassDestroy>()},
        {"ExtNotifyCast", ThunkOf<ExtNotifyCast>()},     {"ExtRenderCast", ThunkOf<ExtRenderCast>()},
        {"ExtOptionsCast2", ThunkOf<ExtOptionsCast2>()},
    };
    // The lambda holds procs by reference, which is enough only while this call runs. An export
    // name that is not in procs makes at() throw instead of registering a class without its
    // handler.
    return QelGraph::RegisterBuiltinClasses(
        [this, &procs](const QelGraph::BuiltinFunc& f)
        {
            std::vector<std::pair<const char*, VarID>> args;
            for (const auto& [name, type] : f.args)
                args.emplace_back(name, static_cast<VarID>(type));
            return Register(Env.Manager, procs.at(f.exportName), f.name, static_cast<VarID>(f.returnType), args);
        });
}

bool GraphEnv::AddMacroClasses()
{
    CqFilterFactory factory;
    return Register(Env.Manager, ThunkOf<ExtRenderMacro>(), "Test.Macro.Render", VarID_int, {{"hFilter", VarID_hvar}}) &&
           Register(Env.Manager, ThunkOf<ExtNotifyMacro>(), "Test.Macro.Notify", VarID_int,
                    {{"hFilter", VarID_hvar}, {"code", VarID_uint}, {"lpParam", VarID_voidptr}}) &&
           QelGraph::GetClassFactoryVar(factory) &&
           factory.RegisterFilter(QelGraph::kClassMacroExport, QelGraph::kFuncCreateDefault, "Test.Macro.Render",
                                  nullptr, nullptr, "Test.Macro.Notify", 0) &&
           factory.RegisterFilter(QelGraph::kClassMacroImport, QelGraph::kFuncCreateDefault, "Test.Macro.Render",
                                  nullptr, nullptr, "Test.Macro.Notify", 0);
}

// A negative index means the class could not be added; the accessor is then left as it was passed
// in.
bool GraphEnv::Add(CqGraph& graph, const std::string& className, CqFilter& filter)
{
    const int index = graph.AddFilter(className.c_str(), 0);
    return index >= 0 && graph.GetFilter(filter, index);
}

// Uses EXPECT because a function that returns a value cannot use ASSERT; on failure the test goes
// on with a pin that was not attached.
CqPin IPin(CqFilter& filter, int id)
{
    CqPin pin;
    EXPECT_TRUE(filter.GetIPin(pin, id));
    return pin;
}

CqPin OPin(CqFilter& filter, int id)
{
    CqPin pin;
    EXPECT_TRUE(filter.GetOPin(pin, id));
    return pin;
}
} // namespace graph_test
