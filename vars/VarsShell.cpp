#include "vars/VarsShell.h"

#include <atomic>

namespace
{
std::atomic<IVarsShell*> g_Shell{nullptr};
} // namespace

void InstallVarsShell(IVarsShell* shell)
{
    g_Shell.store(shell);
}

IVarsShell& VarsShell()
{
    static CVarsShellDefaults defaults;
    IVarsShell* shell = g_Shell.load();
    return shell ? *shell : defaults;
}

bool IsVarsShellInstalled()
{
    return g_Shell.load() != nullptr;
}
