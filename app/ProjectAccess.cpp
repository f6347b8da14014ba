#include "app/ProjectAccess.h"

#include "app/CM4TRApp.h"

#include <atomic>

namespace
{
std::atomic<IMapGroupOps*> g_MapGroupOps{nullptr};
} // namespace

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

bool SetGroupSetting(const char* name, VarID id, const void* pValue)
{
    CMapGroup* group = nullptr;
    IMapGroupOps* ops = g_MapGroupOps.load();
    if (!GetMapGroup(&group) || !ops)
        return false;
    return ops->SetGroupSetting(*group, name, id, pValue);
}
