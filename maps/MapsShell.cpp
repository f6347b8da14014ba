#include "maps/MapsShell.h"

#include <atomic>

#include "base/ShellSlot.h"
#include "maps/CMosaicTileFormat.h"

namespace
{
CShellSlot<IMapsShell, CMapsShellDefaults>& Slot()
{
    static CShellSlot<IMapsShell, CMapsShellDefaults> slot;
    return slot;
}
std::atomic<MapsTestHook> s_TestHook{nullptr};
} // namespace

void InstallMapsShell(IMapsShell* shell)
{
    Slot().Install(shell);
}

IMapsShell& MapsShell()
{
    return Slot().Get();
}

bool IsMapsShellInstalled()
{
    return Slot().IsInstalled();
}

void maps_SetTestHook(MapsTestHook hook)
{
    s_TestHook.store(hook);
}

void maps_TestPoint(const char* point)
{
    if (MapsTestHook hook = s_TestHook.load(std::memory_order_relaxed))
        hook(point);
}
