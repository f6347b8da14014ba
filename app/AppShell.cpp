#include "app/AppShell.h"

#include "base/Log.h"
#include "base/ShellSlot.h"

namespace
{
CShellSlot<IAppShell, CAppShellDefaults>& Slot()
{
    static CShellSlot<IAppShell, CAppShellDefaults> slot;
    return slot;
}
} // namespace

bool CAppShellDefaults::EditMaterial(CMaterial&)
{
    ReportError("CMaterial::EditUI error:\r\n - material editor is not available");
    return false;
}

bool CAppShellDefaults::EditMask(CMaskGen&)
{
    ReportError("CMaskGen::EditUI error:\r\n - mask editor is not available");
    return false;
}

bool CAppShellDefaults::EditClimate(CClimate&)
{
    ReportError("EditClimate error:\r\n - climate editor is not available");
    return false;
}

bool CAppShellDefaults::EditLandType(CLandType&)
{
    ReportError("EditLandType error:\r\n - land type editor is not available");
    return false;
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
