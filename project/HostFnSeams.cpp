/*
 * Offers the project view as a map view, or null if it is none, and keeps one shared set of window
 * hooks, built on first use.
 */
#include "project/HostFnSeams.h"

namespace
{
HostWindowHooks& Hooks()
{
    static HostWindowHooks hooks;
    return hooks;
}
} // namespace

IHostMapView* HostFn_GetView()
{
    return dynamic_cast<IHostMapView*>(GetProjectView());
}

void HostFn_SetWindowHooks(const HostWindowHooks& hooks)
{
    Hooks() = hooks;
}

const HostWindowHooks& HostFn_GetWindowHooks()
{
    return Hooks();
}
