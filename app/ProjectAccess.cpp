#include "app/ProjectAccess.h"

#include "app/AppShell.h"
#include "app/CM4TRApp.h"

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

CMapGroup* MapGroupOrNull()
{
    return theApp().MapGroup;
}

bool SetGroupSetting(const char* name, VarID id, const void* pValue)
{
    return AppShell().SetProjectSetting(name, id, pValue);
}
