/*
 * Hands out the installed shell or the built-in defaults, so callers get a usable reference
 * without a null check.
 */
#include "project/ProjectShell.h"

#include <atomic>

namespace
{
std::atomic<IProjectShell*> g_Shell{nullptr};
} // namespace

void InstallProjectShell(IProjectShell* shell)
{
    g_Shell.store(shell);
}

IProjectShell& ProjectShell()
{
    static CProjectShellDefaults defaults;
    IProjectShell* shell = g_Shell.load();
    return shell ? *shell : defaults;
}

bool IsProjectShellInstalled()
{
    return g_Shell.load() != nullptr;
}
