/*
 * Holds the one shell slot of the process and passes calls on to it.
 */
#include "maps/MapsShell.h"

#include "base/ShellSlot.h"
#include "maps/CMosaicTileFormat.h"

namespace
{
CShellSlot<IMapsShell, CMapsShellDefaults>& Slot()
{
    // Built on first use, so callers during static initialisation find it ready.
    static CShellSlot<IMapsShell, CMapsShellDefaults> slot;
    return slot;
}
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

void maps_TestPoint(const char* point)
{
    MapsShell().TestPoint(point);
}
