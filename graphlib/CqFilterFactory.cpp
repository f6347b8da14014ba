#include "graphlib/CqFilterFactory.h"

#include <string>

#include "graphlib/CqFilter.h"
#include "graphlib/CqGraph.h"
#include "sdk/CqFunc.h"
#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace
{
bool Report(const char* op, const std::string& what)
{
    qelReportError(std::string("CqFilterFactory::") + op + " error:\r\n - " + what);
    return false;
}

qelVar ReadHandle(qelVar hEntry, const char* item)
{
    qelVar h = nullptr;
    const qelVar hItem = hEntry ? qlist_GetItemA(hEntry, item) : nullptr;
    return hItem && qvar_GetValueEx(hItem, qVarID_hvar, &h) ? h : nullptr;
}
} // namespace

bool QelGraph::GetClassFactoryVar(CqFilterFactory& factory)
{
    return factory.Attach(qvar_GetSharedVar(kClassFactoryName));
}

bool CqFilterFactory::Attach(qelVar hClassList)
{
    m_hList = qvar_IsType(hClassList, qVarID_varlist) ? hClassList : nullptr;
    return m_hList != nullptr;
}

int CqFilterFactory::FindClassA(const char* className) const
{
    if (!m_hList || !className)
        return -1;
    const int n = qlist_nItems(m_hList);
    for (int i = 0; i < n; ++i)
    {
        const char* name = qstr_GetText(qlist_GetItemA(qlist_GetItemI(m_hList, i), "ClassName"));
        if (name && std::string(name) == className)
            return i;
    }
    return -1;
}

qelVar CqFilterFactory::GetClassDefinition(const char* className) const
{
    const int index = FindClassA(className);
    return index < 0 ? nullptr : qlist_GetItemI(m_hList, index);
}

int32_t CqFilterFactory::GetClassType(const char* className) const
{
    int32_t type = 0;
    const qelVar hItem = qlist_GetItemA(GetClassDefinition(className), "ClassType");
    return hItem && qvar_GetValueEx(hItem, qVarID_int, &type) ? type : 0;
}

qelVar CqFilterFactory::GetEntryHandle(const char* className, const char* item) const
{
    return ReadHandle(GetClassDefinition(className), item);
}

qelVar CqFilterFactory::GetCreateFunc(const char* className) const
{
    return GetEntryHandle(className, "hCreateFunc");
}

qelVar CqFilterFactory::GetRenderFunc(const char* className) const
{
    return GetEntryHandle(className, "hRenderFunc");
}

qelVar CqFilterFactory::GetOptionsFunc(const char* className) const
{
    return GetEntryHandle(className, "hOptionsFunc");
}

qelVar CqFilterFactory::GetDestroyFunc(const char* className) const
{
    return GetEntryHandle(className, "hDestroyFunc");
}

qelVar CqFilterFactory::GetNotifyFunc(const char* className) const
{
    return GetEntryHandle(className, "hNotifyFunc");
}

bool CqFilterFactory::RegisterFilter(const char* className, const char* createFunc, const char* renderFunc,
                                     const char* optionsFunc, const char* destroyFunc, const char* notifyFunc,
                                     uint32_t classFlags)
{
    auto fail = [](const std::string& what)
    {
        qelReportError("CqFilterFactory::RegisterFilter:\r\n - " + what);
        return false;
    };
    if (!m_hList)
        return fail("filter factory is not initialised");
    if (!className || !*className || !createFunc || !renderFunc)
        return fail("invalid arguments");
    if (FindClassA(className) >= 0)
        return fail(std::string("class name '") + className + "' is taken");
    struct Slot
    {
        const char* key;
        const char* name;
        const char* role;
        qelVar handle = nullptr;
    } slots[] = {{"hCreateFunc", createFunc, "Create"},
                 {"hRenderFunc", renderFunc, "Render"},
                 {"hOptionsFunc", optionsFunc, "Options"},
                 {"hDestroyFunc", destroyFunc, "Destroy"},
                 {"hNotifyFunc", notifyFunc, "Notify"}};
    for (Slot& s : slots)
    {
        if (!s.name || !*s.name)
            continue;
        s.handle = qfunc_GetFunc(s.name);
        if (!s.handle)
            return fail(std::string("cannot get ") + s.role + " function handle");
    }
    qelVar hEntry = qlist_CreateItem(m_hList, qVarID_varlist, nullptr);
    bool ok = hEntry != nullptr;
    auto set = [&](int32_t typeId, const char* key, const void* value)
    {
        if (!ok)
            return;
        const qelVar h = qlist_CreateItem(hEntry, typeId, key);
        ok = h && qvar_SetValueEx(h, typeId, value);
    };
    const qelVar hName = ok ? qlist_CreateItem(hEntry, qVarID_string, "ClassName") : nullptr;
    ok = hName && qstr_SetText(hName, className);
    const int32_t type = 1;
    set(qVarID_int, "ClassType", &type);
    for (Slot& s : slots)
        set(qVarID_hvar, s.key, &s.handle);
    set(qVarID_uint, "ClassFlags", &classFlags);
    if (!ok)
    {
        if (hEntry)
            (void)qvar_Delete(&hEntry);
        return fail("cannot create class entry");
    }
    qelWriteToLog(std::string("CqFilterFactory::RegisterFilter - filter '") + className + "' registered OK");
    return true;
}

bool CqFilterFactory::UnRegisterFilter(const char* className)
{
    const int index = FindClassA(className);
    if (index < 0)
        return Report("UnRegisterFilter",
                      std::string("class '") + (className ? className : "") + "' not found");
    return qlist_DelItemI(m_hList, index) || Report("UnRegisterFilter", "cannot delete class entry");
}

bool CqFilterFactory::CreateFilter(qelVar hRecord, const char* className, CqGraph& graph, uint32_t uid)
{
    auto fail = [](const std::string& what) { return Report("CreateFilter", what); };
    if (FindClassA(className) < 0)
        return fail(std::string("invalid class name '") + (className ? className : "") + "'");
    if (!qvar_IsType(hRecord, qVarID_varlist))
        return fail("cannot attach filter");
    auto setItem = [hRecord](int32_t typeId, const char* key, const void* value)
    {
        const qelVar h = qlist_CreateItem(hRecord, typeId, key);
        return h && (!value || qvar_SetValueEx(h, typeId, value));
    };
    const uint32_t version = 1;
    if (!setItem(qVarID_uint, "FilterVersion", &version))
        return fail("cannot set filter version");
    const uint32_t filterUID = uid ? uid : graph.GetUID();
    if (!setItem(qVarID_uint, "UID", &filterUID))
        return fail("cannot set filter UID");
    const qelVar hClass = qlist_CreateItem(hRecord, qVarID_string, "ClassName");
    if (!hClass || !qstr_SetText(hClass, className))
        return fail("cannot set class name");
    const int32_t type = GetClassType(className);
    if (type == 0)
        return fail("invalid class type");
    if (!setItem(qVarID_int, "ClassType", &type))
        return fail("cannot set class type");
    std::string filterName = className;
    const size_t dot = filterName.rfind('.');
    if (dot != std::string::npos && dot + 1 < filterName.size())
        filterName = filterName.substr(dot + 1);
    const qelVar hName = qlist_CreateItem(hRecord, qVarID_string, "FilterName");
    if (!hName || !qstr_SetText(hName, filterName.c_str()))
        return fail("cannot set filter name");
    const uint32_t flags = 0;
    if (!setItem(qVarID_uint, "Flags", &flags))
        return fail("cannot set flags");
    qelVar hGraph = graph.GetHandle();
    if (!setItem(qVarID_hvar, "hGraph", &hGraph))
        return fail("cannot set graph handle in filter");
    if (!setItem(qVarID_varlist, "IPins", nullptr))
        return fail("cannot create IPins");
    if (!setItem(qVarID_varlist, "OPins", nullptr))
        return fail("cannot create OPins");
    if (type != 1)
        // Script classes come with the filter-script support.
        return fail("unsupported class type");
    qelVar hRender = GetRenderFunc(className);
    if (!hRender)
        return fail("cannot retrieve render func");
    if (!setItem(qVarID_hvar, "hRenderFunc", &hRender))
        return fail("cannot store render func");
    qelVar hOptions = GetOptionsFunc(className);
    if (!setItem(qVarID_hvar, "hOptionsFunc", &hOptions))
        return fail("cannot store options func");
    qelVar hNotify = GetNotifyFunc(className);
    if (!setItem(qVarID_hvar, "hNotifyFunc", &hNotify))
        return fail("cannot store notify func");
    if (!setItem(qVarID_varlist, "Options", nullptr))
        return fail("cannot create options");
    if (!setItem(qVarID_varlist, "FilterData", nullptr))
        return fail("cannot create filter data");
    const int32_t rect[4] = {0, 0, 0, 0};
    if (!setItem(qVarID_rect32, "DisplayRect", rect))
        return fail("cannot create display rect");
    if (!setItem(qVarID_varlist, "PinFlags", nullptr))
        return fail("cannot create PinFlags list");

    CqFunc create;
    if (!create.Attach(GetCreateFunc(className)))
        return fail("cannot retrieve create func");
    qelVar self = hRecord;
    if (!create.SetArgValue(0, qVarID_hvar, &self))
        return fail("cannot set create func arg 0");
    if (!create.SetArgValue(1, qVarID_uint, &flags))
        return fail("cannot set create func arg 1");
    if (!create.Execute2(nullptr, nullptr))
        return fail("call to filter create function failed");
    bool created = false;
    if (!create.rval.GetValueEx(qVarID_bool, &created))
        return fail("cannot get filter creation function return value");
    if (!created)
        return fail("call to filter create function returned false");

    CqFilter filter;
    if (!filter.Attach(hRecord))
        return fail("cannot attach filter");
    if ((hOptions || qlist_nItems(filter.GetOptionsList()) > 0) && !filter.AddFlags(QF_FLAG_HAS_OPTIONS))
        return fail("cannot set flags");
    return true;
}

bool CqFilterFactory::DestroyFilter(CqFilter& filter)
{
    if (!filter.IsAttached())
        return Report("DestroyFilter", "filter is not initialised");
    const qelVar hDestroy = GetDestroyFunc(filter.GetClassName());
    if (!hDestroy)
        return true;
    CqFunc destroy;
    qelVar self = filter.GetHandle();
    if (!destroy.Attach(hDestroy) || !destroy.SetArgValue(0, qVarID_hvar, &self))
        return Report("DestroyFilter", "cannot attach destroy function");
    if (!destroy.Execute2(nullptr, nullptr))
        return Report("DestroyFilter", "call to filter destroy function failed");
    return true;
}
