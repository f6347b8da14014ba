#include "app/ProjectAccess.h"

#include "app/CM4TRApp.h"
#include "app/Log.h"
#include "platform/MessageBox.h"
#include "vars/CVarList.h"

#include <atomic>

namespace
{
const char* const kMapListPath = "Qelmite.mem.shared.project.maps";

std::atomic<IMapOps*> g_MapOps{nullptr};
std::atomic<IMapGroupOps*> g_MapGroupOps{nullptr};

// Shows "<function> exception" and passes the exception on.
template <typename F>
auto Guarded(const char* function, F&& body) -> decltype(body())
{
    try
    {
        return body();
    }
    catch (...)
    {
        ShowNotification(std::string(function) + " exception", platform::MB_ICONERROR);
        throw;
    }
}
} // namespace

void SetMapOps(IMapOps* ops)
{
    g_MapOps.store(ops);
}

void SetMapGroupOps(IMapGroupOps* ops)
{
    g_MapGroupOps.store(ops);
}

IMapGroupOps* GetMapGroupOps()
{
    return g_MapGroupOps.load();
}

bool GetView(CM4TRView** ppView)
{
    CM4TRView* view = theApp().View;
    if (!ppView || !view)
        return false;
    *ppView = view;
    return true;
}

bool GetMapGroup(CMapGroup** ppGroup)
{
    CMapGroup* group = theApp().MapGroup;
    if (!ppGroup || !group)
        return false;
    *ppGroup = group;
    return true;
}

bool GetMapList(CVarList** ppList)
{
    return Guarded("GetMapList", [&] {
        if (!ppList)
        {
            ReportError("GetMapList error:\n\r - invalid argument");
            return false;
        }
        void* data = nullptr;
        if (!theApp().AppVarList.GetOrCreateDataEx(VarID_varlist, kMapListPath, &data) || !data)
        {
            ReportError("GetMapList error:\n\r - can neither get nor create map list");
            return false;
        }
        *ppList = static_cast<CVarList*>(data);
        return true;
    });
}

bool GetMapListVar(CVar** ppVar)
{
    return Guarded("GetMapListVar", [&] {
        if (!ppVar)
            return false;
        return theApp().AppVarList.GetOrCreateEx(VarID_varlist, kMapListPath, ppVar);
    });
}

bool GetMapVar(const char* name, CVar** ppVar)
{
    return Guarded("GetMapVar", [&] {
        CVarList* list = nullptr;
        if (!GetMapList(&list))
            return false;
        return list->GetItemA(name, ppVar);
    });
}

bool GetMap(const char* name, CMapWrap** ppMap)
{
    return Guarded("GetMap", [&] {
        if (!ppMap || !name || !*name)
            return false;
        CVar* var = nullptr;
        if (!GetMapVar(name, &var) || !var)
            return false;
        void* data = nullptr;
        if (!var->GetData2(VarID_map, &data))
            return false;
        *ppMap = static_cast<CMapWrap*>(data);
        return true;
    });
}

bool GetOrCreateMap(const char* name, CMapWrap** ppMap)
{
    return Guarded("GetOrCreateMap", [&] {
        if (!ppMap || !name || !*name)
            return false;
        CVarList* list = nullptr;
        if (!GetMapList(&list))
            return false;
        void* data = nullptr;
        if (!list->GetOrCreateData(VarID_map, name, &data) || !data)
            return false;
        auto* map = static_cast<CMapWrap*>(data);
        if (IMapOps* ops = g_MapOps.load())
            ops->InitProjectMap(*map, name);
        *ppMap = map;
        return true;
    });
}

bool GetMapFlag(const char* name, int flagId)
{
    return Guarded("GetMapFlag", [&] {
        CMapWrap* map = nullptr;
        IMapOps* ops = g_MapOps.load();
        return GetMap(name, &map) && ops && ops->GetMapFlag(*map, flagId);
    });
}

bool SetMapFlag(const char* name, int flagId, bool value)
{
    return Guarded("SetMapFlag", [&] {
        CMapWrap* map = nullptr;
        IMapOps* ops = g_MapOps.load();
        return GetMap(name, &map) && ops && ops->SetMapFlag(*map, flagId, value);
    });
}

bool IsMapBusy(const char* name)
{
    return Guarded("IsMapBusy", [&] {
        CMapWrap* map = nullptr;
        IMapOps* ops = g_MapOps.load();
        return GetMap(name, &map) && ops && ops->GetBusyFlag(*map);
    });
}

void FreeMap(const char* name, bool keepSettings)
{
    Guarded("FreeMap", [&] {
        CMapWrap* map = nullptr;
        IMapOps* ops = g_MapOps.load();
        if (GetMap(name, &map) && ops)
            (void)ops->FreeMap(*map, keepSettings);
    });
}

bool SetGroupSetting(const char* name, VarID id, const void* pValue)
{
    CMapGroup* group = nullptr;
    IMapGroupOps* ops = g_MapGroupOps.load();
    if (!GetMapGroup(&group) || !ops)
        return false;
    return ops->SetGroupSetting(*group, name, id, pValue);
}
