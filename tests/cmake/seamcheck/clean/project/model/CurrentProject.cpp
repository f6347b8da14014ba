/*
 * Keeps the current project in one file-local pointer. Both getters give null until
 * Project_CreateAppMapGroup succeeds, and a failed creation leaves the pointer as it was.
 */
#include "project/model/CurrentProject.h"
namespace
{
CMapGroup* g_pMapGroup = nullptr;
}
bool GetMapGroup(CMapGroup** ppGroup)
{
    *ppGroup = g_pMapGroup;
    return g_pMapGroup != nullptr;
}
CMapGroup* MapGroupOrNull()
{
    return g_pMapGroup;
}
bool Project_CreateAppMapGroup()
{
    void* pData = nullptr;
    if (!SettingsTree().CreateData(VarID_MapGroup, "Map group", &pData))
        return false;
    g_pMapGroup = static_cast<CMapGroup*>(pData);
    return true;
}
