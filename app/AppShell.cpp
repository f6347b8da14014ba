/*
 * Keeps the application's one shell in a slot that falls back to CAppShellDefaults, and reports a
 * failure for each editor the defaults cannot open.
 */
#include "app/AppShell.h"

#include "base/Log.h"
#include "base/ShellSlot.h"

namespace
{
CShellSlot<IAppShell, CAppShellDefaults>& Slot()
{
    // Built on the first call, so code that runs during static initialisation can already ask for
    // the shell.
    static CShellSlot<IAppShell, CAppShellDefaults> slot;
    return slot;
}
} // namespace

bool CAppShellDefaults::EditMaterial(CMaterial&)
{
    return ReportFailure("CMaterial::EditUI", "material editor is not available");
}

bool CAppShellDefaults::EditMask(CMaskGen&)
{
    return ReportFailure("CMaskGen::EditUI", "mask editor is not available");
}

bool CAppShellDefaults::EditClimate(CClimate&)
{
    return ReportFailure("EditClimate", "climate editor is not available");
}

bool CAppShellDefaults::EditLandType(CLandType&)
{
    return ReportFailure("EditLandType", "land type editor is not available");
}

void InstallAppShell(IAppShell* shell)
{
    Slot().Install(shell);
}

IAppShell& AppShell()
{
    return Slot().Get();
}

bool IsAppShellInstalled()
{
    return Slot().IsInstalled();
}
