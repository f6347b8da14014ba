#include "host/HostShell.h"

#include <atomic>

#include "base/Log.h"
#include "host/CProgressBox.h"

namespace
{
std::atomic<IHostShell*> g_Shell{nullptr};
} // namespace

bool CHostShellDefaults::RunScript(const char* language, const std::string&, CVar*)
{
    ReportError(std::string("RunScript error:\r\n - scripts of language '") + (language ? language : "") +
                "' are not available");
    return false;
}

std::unique_ptr<IProgressBoxWindow> CHostShellDefaults::CreateProgressBoxWindow(CProgressBox&)
{
    return nullptr;
}

void InstallHostShell(IHostShell* shell)
{
    g_Shell.store(shell);
}

IHostShell& HostShell()
{
    static CHostShellDefaults defaults;
    IHostShell* shell = g_Shell.load();
    return shell ? *shell : defaults;
}

bool IsHostShellInstalled()
{
    return g_Shell.load() != nullptr;
}
