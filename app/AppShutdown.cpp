/*
 * Arms a restart, asks the main window to close and removes the session's temporary folder.
 * ForceRestart stores the new process's arguments in the application object, CancelRestart clears
 * them, and StartRestartProcess launches what is still armed. DeleteSessionTempDir runs a chain of
 * checks on the folder and keeps it when one of them fails.
 */
#include "app/AppShutdown.h"

#include <filesystem>
#include <system_error>

#include "app/AppShell.h"
#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/ProgramState.h"
#include "platform/Processes.h"

namespace fs = std::filesystem;


std::vector<std::string> BuildRestartArgv(const std::string& exeDir, const char* filePath)
{
    std::vector<std::string> argv{Join(exeDir, "M4TR_x64")};
    if (filePath)
        argv.emplace_back(filePath);
    argv.emplace_back("/restart");
    return argv;
}

std::string FormatRestartCmdLine(const std::vector<std::string>& argv)
{
    std::string text;
    for (std::size_t i = 0; i < argv.size(); ++i)
    {
        // The arguments /opt/M4TR_x64, my map.xml and /restart become "/opt/M4TR_x64" "my map.xml"
        // /restart.
        if (i)
            text += ' ';
        // Paths in double quotes; the closing switch as it stands.
        text += i + 1 < argv.size() ? "\"" + argv[i] + "\"" : argv[i];
    }
    return text;
}

bool IsRestartArg(const std::string& arg)
{
    return arg == "/restart";
}

void CM4TRApp::ForceShutdown()
{
    WriteLogStr("Preparing to force shutdown");
    AppShell().PostCloseToMainWindow();
}

void CM4TRApp::ForceRestart(const char* filePath)
{
    WriteLogStr("Preparing to force restart");
    RestartArgv = BuildRestartArgv(ProgramState().ExeDir, filePath);
    RestartCmdLine = FormatRestartCmdLine(RestartArgv);
    RestartOnExit = true;
    // Posted last, so that the arguments and the flag are in place before the window can start
    // closing.
    AppShell().PostCloseToMainWindow();
}

void CM4TRApp::CancelRestart()
{
    if (!RestartOnExit)
        return;
    WriteLogStr("Restart cancelled: the main window stays open");
    RestartOnExit = false;
    RestartCmdLine.clear();
    RestartArgv.clear();
}

void CM4TRApp::OnAppAbout()
{
    AppShell().ShowAboutBox();
}

bool DeleteSessionTempDir()
{
    CM4TRApp& app = theApp();
    if (ProgramState().SID < 0 || ProgramState().TempDir.empty())
        return false;
    const std::string dir = Join(ProgramState().TempDir, std::to_string(ProgramState().SID));
    if (!app.SessionDirCreated)
    {
        WriteLogStr("CM4TRApp::ExitInstance - temporary folder '" + dir +
                    "' was not created by this session and is kept");
        return false;
    }
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link to a folder is refused instead of
    // followed.
    const fs::file_status status = fs::symlink_status(dir, ec);
    if (ec || !fs::is_directory(status))
    {
        WriteLogStr("CM4TRApp::ExitInstance - temporary folder '" + dir + "' is not a folder and is kept");
        return false;
    }
    // The folder must still lie directly in the temporary folder once every
    // link on the way is followed.
    const fs::path root = fs::weakly_canonical(ProgramState().TempDir, ec);
    const fs::path real = fs::weakly_canonical(dir, ec);
    // If the temporary folder could not be resolved, root is empty and the comparison refuses,
    // even though the second call has reset ec.
    if (ec || real.parent_path() != root || real.filename() != std::to_string(ProgramState().SID))
    {
        WriteLogStr("CM4TRApp::ExitInstance - temporary folder '" + dir +
                    "' is outside the temporary folder and is kept");
        return false;
    }
    const bool deleted = DeleteDir(dir);
    // Cleared only after a successful deletion: a failed one can be tried again, and a repeated
    // call after success refuses.
    if (deleted)
        app.SessionDirCreated = false;
    return deleted;
}

bool StartRestartProcess()
{
    CM4TRApp& app = theApp();
    if (!app.RestartOnExit || app.RestartArgv.empty())
        return false;
    int code = 0;
    return platform::StartProcess(app.RestartArgv, code);
}
