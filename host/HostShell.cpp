/*
 * One slot holds the installed shell and answers with the defaults while it is empty, so callers
 * of HostShell get a usable reference without a null test.
 */
#include "host/HostShell.h"

#include "base/Log.h"
#include "base/ShellSlot.h"
#include "host/CProgressBox.h"

namespace
{
CShellSlot<IHostShell, CHostShellDefaults>& Slot()
{
    // Built at first use, so it is ready however early a caller asks.
    static CShellSlot<IHostShell, CHostShellDefaults> slot;
    return slot;
}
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
    Slot().Install(shell);
}

IHostShell& HostShell()
{
    return Slot().Get();
}

bool IsHostShellInstalled()
{
    return Slot().IsInstalled();
}
