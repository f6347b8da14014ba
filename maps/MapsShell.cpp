#include "maps/MapsShell.h"

#include <atomic>

#include "maps/CMosaicTileFormat.h"

namespace
{
std::atomic<IMapsShell*> s_Shell{nullptr};
std::atomic<MapsTestHook> s_TestHook{nullptr};
} // namespace

void InstallMapsShell(IMapsShell* shell)
{
    s_Shell.store(shell);
}

IMapsShell& MapsShell()
{
    static CMapsShellDefaults defaults;
    IMapsShell* shell = s_Shell.load();
    return shell ? *shell : defaults;
}

bool IsMapsShellInstalled()
{
    return s_Shell.load() != nullptr;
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
