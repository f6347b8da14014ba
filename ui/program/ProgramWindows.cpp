#include "ui/program/ProgramWindows.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include <wx/utils.h>

#include "base/Log.h"
#include "ui/view/ViewToolWindows.h"

extern char** environ;

namespace
{
CProgramWindows g_ProgramWindows;
std::atomic<IProgramWindows*> g_Installed{nullptr};

// The brush and flood tool windows are not part of the program yet: none is
// ever shown.
IViewToolWindows g_NoToolWindows;

// Runs the program with these arguments (found on the search path, no shell)
// and waits for it; true when it ran and exited with 0.
bool RunAndWait(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (err != 0)
    {
        WriteLogStr("CProgramSound - cannot start '" + args[0] + "': " + std::to_string(err));
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

void InstallProgramWindows(IProgramWindows* windows)
{
    g_Installed.store(windows);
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
    return g_NoToolWindows;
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
