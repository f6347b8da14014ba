/*
 * Holds the process-wide slot for the project's shell; the slot is built on first use, so start-up
 * order does not matter.
 */
#include "project/model/ProjectShell.h"

#include "base/ShellSlot.h"

namespace
{
CShellSlot<IProjectShell, CProjectShellDefaults>& Slot()
{
    static CShellSlot<IProjectShell, CProjectShellDefaults> slot;
    return slot;
}
} // namespace

void InstallProjectShell(IProjectShell* shell)
{
    Slot().Install(shell);
}

IProjectShell& ProjectShell()
{
    return Slot().Get();
}

bool IsProjectShellInstalled()
{
    return Slot().IsInstalled();
}
