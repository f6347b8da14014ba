#include "app/AppShell.h"

#include <atomic>

#include "base/Log.h"

namespace
{
std::atomic<IAppShell*> g_Shell{nullptr};
} // namespace

bool CAppShellDefaults::EditMaterial(CMaterial&)
{
    ReportError("CMaterial::EditUI error:\r\n - material editor is not available");
    return false;
}

void InstallAppShell(IAppShell* shell)
{
    g_Shell.store(shell);
}

IAppShell& AppShell()
{
    static CAppShellDefaults defaults;
    IAppShell* shell = g_Shell.load();
    return shell ? *shell : defaults;
}

bool IsAppShellInstalled()
{
    return g_Shell.load() != nullptr;
}
