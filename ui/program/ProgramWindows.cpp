#include "ui/program/ProgramWindows.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/utils.h>

#include "base/Log.h"
#include "platform/Processes.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"
#include "ui/resources/tools/MapToolWindows.h"
#include "ui/view/ViewToolWindows.h"

namespace
{
CProgramWindows g_ProgramWindows;
std::atomic<IProgramWindows*> g_Installed{nullptr};

// Runs the program and waits for it; a program that cannot be started is
// logged.
bool RunAndWait(const std::vector<std::string>& args)
{
    int err = 0;
    if (platform::RunProgramAndWait(args, err))
        return true;
    if (err != 0)
        WriteLogStr("CProgramSound - cannot start '" + args[0] + "': " + std::to_string(err));
    return false;
}
} // namespace

namespace
{
bool OpenThroughInstalledWindows(const std::string& target)
{
    return ProgramWindows().OpenLinkTarget(target);
}
} // namespace

void InstallProgramWindows(IProgramWindows* windows)
{
    g_Installed.store(windows);
    // The link controls of the widget layer open through this seam while
    // another implementation is installed.
    CShellLinkCtrl::InstallOpener(windows ? &OpenThroughInstalledWindows : nullptr);
}

bool CProgramWindows::OpenLinkTarget(const std::string& target)
{
    return CShellLinkCtrl::OpenWithShell(target);
}

IProgramWindows& ProgramWindows()
{
    IProgramWindows* windows = g_Installed.load();
    return windows ? *windows : g_ProgramWindows;
}

bool IsProgramWindowsInstalled()
{
    return g_Installed.load() != nullptr;
}

IViewToolWindows& CProgramWindows::ToolWindows()
{
    return MapToolWindows();
}

bool CProgramSound::PlaySoundFile(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    // "--" ends the options: the file name is never read as one.
    return RunAndWait({"aplay", "-q", "--", path});
}

bool CProgramSound::MessageBeep(unsigned)
{
    wxBell();
    return true;
}

bool CProgramSound::SystemSuspend()
{
    return RunAndWait({"systemctl", "suspend"});
}
