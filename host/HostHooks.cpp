/*
 * Two atomic pointers hold what the layers above install, so any thread can read them while
 * another replaces them.
 */
#include "host/HostHooks.h"

#include <atomic>

namespace
{
std::atomic<EditVarUIHandler> g_EditVarUI{nullptr};
std::atomic<IHostProjectAccess*> g_ProjectAccess{nullptr};
} // namespace

void HOST_SetEditVarUIHandler(EditVarUIHandler handler)
{
    g_EditVarUI.store(handler);
}

bool HOST_EditVarUI(CVar* pVar, const std::string& title, CVarList* pOptions)
{
    // Read once, so the null test and the call use the same handler even if it is replaced in
    // between.
    EditVarUIHandler handler = g_EditVarUI.load();
    return handler && pVar && handler(pVar, title, pOptions);
}

void HOST_SetProjectAccess(IHostProjectAccess* access)
{
    g_ProjectAccess.store(access);
}

IHostProjectAccess* HOST_GetProjectAccess()
{
    return g_ProjectAccess.load();
}
