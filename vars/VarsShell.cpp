/*
 * Keeps one program-wide slot for the shell, created on first use, through which all three public
 * functions go.
 */
#include "vars/VarsShell.h"

#include "base/ShellSlot.h"

namespace
{
CShellSlot<IVarsShell, CVarsShellDefaults>& Slot()
{
    static CShellSlot<IVarsShell, CVarsShellDefaults> slot;
    return slot;
}
} // namespace

void InstallVarsShell(IVarsShell* shell)
{
    Slot().Install(shell);
}

IVarsShell& VarsShell()
{
    return Slot().Get();
}

bool IsVarsShellInstalled()
{
    return Slot().IsInstalled();
}
