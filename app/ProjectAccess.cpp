/*
 * Forwards a project setting to the application shell and returns its result.
 */
#include "app/ProjectAccess.h"

#include "app/AppShell.h"

bool SetGroupSetting(const char* name, VarID id, const void* pValue)
{
    return AppShell().SetProjectSetting(name, id, pValue);
}
