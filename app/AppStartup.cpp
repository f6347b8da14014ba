/*
 * Fills ProgramState, the event log's folder and the application object step by step.
 * StartupFindProgram sets ExeDir, StartupUserFolders sets UserlandDir, LogDir and the user name,
 * and StartupChooseTempDir sets TempDir. The first log lines print ExeDir and UserlandDir, and the
 * temporary folder can fall back to one below ExeDir, so these steps must follow the ones that set
 * the values. A step that returns false leaves the fields it has already set as they are.
 */
#include "app/AppStartup.h"

#include <cerrno>
#include <cstdio>

#include "app/AppShutdown.h"
#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/ProgramState.h"
#include "base/Version.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
#include "platform/PrivateFolder.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"
#include "vars/CFileSelector.h"
#include "vars/SettingsTree.h"

namespace
{
// Limits the list positions looked at, not the lines written: processors skipped for an empty name
// count too.
constexpr std::size_t kMaxReportedProcessors = 64;

// Treats a variable that is set but empty as unset, so no folder path is built on an empty base.
std::optional<std::string> NonEmptyVariable(const char* name)
{
    auto value = platform::GetEnvironmentVariable(name);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

bool CreateStartupFolder(const std::string& dir, const char* what)
{
    // Clearing errno keeps an older error out of the message. It is copied right after the
    // failure, before the string work can change it.
    errno = 0;
    if (myPathIsDir(dir) || CreateDir(dir))
        return true;
    const int code = errno;
    ShowNotification(std::string("Cannot create ") + what + " '" + dir + "' (error code " + std::to_string(code) +
                         ": '" + SysErrorText(code) + "').\r\n\r\nM4TR will now exit.",
                     platform::MB_ICONERROR);
    return false;
}
} // namespace

bool HasRestartMark(const std::vector<std::string>& args)
{
    for (const std::string& arg : args)
        if (IsRestartArg(arg))
            return true;
    return false;
}

bool StartupFindProgram(std::string& errorText)
{
    CM4TRApp& app = theApp();
    const std::string program = platform::GetProgramFilePath();
    ProgramState().ExeDir = GetFileDir(program);
    if (ProgramState().ExeDir.empty())
        ProgramState().ExeDir = platform::GetCurrentDir();
    return app.ReadVersionBlock(program, errorText);
}

bool StartupUserFolders()
{
    CM4TRApp& app = theApp();
    const std::string versionFolder = GetVersionFolderName();

    const auto appData = NonEmptyVariable("APPDATA");
    if (!appData)
    {
        ShowNotification("Cannot retrieve 'APPDATA' environmental variable.\r\n\r\nM4TR will now exit.",
                         platform::MB_ICONERROR);
        return false;
    }
    ProgramState().UserlandDir = Join(Join(Join(*appData, "Orvelan"), "M4TR"), versionFolder);
    if (!CreateStartupFolder(ProgramState().UserlandDir, "working directory"))
        return false;

    const auto profile = NonEmptyVariable("USERPROFILE");
    if (!profile)
    {
        ShowNotification("Cannot retrieve 'USERPROFILE' environmental variable.\r\n\r\nM4TR will now exit.",
                         platform::MB_ICONERROR);
        return false;
    }
    const std::string logDir = Join(Join(Join(*profile, "M4TR"), "logs"), versionFolder);
    if (!CreateStartupFolder(logDir, "log directory"))
        return false;
    // Assigned after the folder has been made, so a failure above leaves the event log's folder
    // unchanged.
    EventLog().LogDir = logDir;

    const auto user = NonEmptyVariable("USERNAME");
    if (!user)
    {
        ShowNotification("Cannot retrieve 'USERNAME' environmental variable.\r\n\r\nM4TR will now exit.",
                         platform::MB_ICONERROR);
        return false;
    }
    app.UserName = *user;
    return true;
}

void StartupWriteFirstLogLines()
{
    WriteLogStr("Initialising application");
    WriteLogStr("Version: " + GetVersionStr());
    WriteLogStr("Execution dir is '" + ProgramState().ExeDir + "'");
    WriteLogStr("Userland dir is '" + ProgramState().UserlandDir + "'");
}

std::vector<std::string> FormatHardwareReport(const std::vector<platform::ProcessorInfo>& processors,
                                              std::uint64_t physicalBytes, const platform::OsVersionInfo* os)
{
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < processors.size() && n < kMaxReportedProcessors; ++n)
    {
        const platform::ProcessorInfo& cpu = processors[n];
        if (cpu.Name.empty())
            continue;
        // The number is the position in the list, so with the second name empty the lines read
        // CPU0, CPU2.
        std::string line = "CPU" + std::to_string(n) + ": " + cpu.Name;
        // A negative speed leaves the brackets out; 0 is printed.
        if (cpu.MHz >= 0)
            line += " (" + std::to_string(cpu.MHz) + " MHz)";
        lines.push_back(std::move(line));
    }
    // Shifting by 20 divides by 1048576 and drops the remainder: 8589934592 bytes print as 8192Mb.
    lines.push_back("RAM: " + std::to_string(physicalBytes >> 20) + "Mb (phys)");
    if (os)
    {
        std::string line = "Operating system: v" + std::to_string(os->Major) + "." + std::to_string(os->Minor);
        if (!os->Name.empty())
            line += " " + os->Name;
        // Other machine names get no suffix. The length is tested first because substr(2) throws
        // on a string shorter than two characters; i386 and i686 both match.
        if (os->Machine == "x86_64" || os->Machine == "aarch64")
            line += " 64-bit";
        else if (os->Machine.size() == 4 && os->Machine[0] == 'i' && os->Machine.substr(2) == "86")
            line += " 32-bit";
        lines.push_back(std::move(line));
    }
    return lines;
}

void StartupWriteHardwareReport()
{
    WriteLogStr("Hardware report follows:");
    platform::OsVersionInfo os;
    // When the read fails the report gets a null pointer and ends with the RAM line.
    const bool haveOs = platform::GetOsVersionInfo(os);
    for (const std::string& line :
         FormatHardwareReport(platform::GetProcessorInfo(), platform::GetTotalPhysicalMemory(), haveOs ? &os : nullptr))
        WriteLogStr(line);
}

std::string UserTempDir(const std::string& tempFolder, std::uint32_t userId)
{
    return Join(tempFolder, "M4TR-" + std::to_string(userId));
}

bool StartupChooseTempDir(const std::optional<std::string>& tempVariable)
{
    const bool haveTemp = tempVariable && !tempVariable->empty();
    std::string dir;
    VarID typeId = VarID_none;
    // Earlier versions stored the folder that all users shared; it gives way
    // to this user's own.
    if (AppValueExists("Paths.M4TR.TempDir") && GetPathSetting("M4TR.TempDir", dir, typeId) &&
        !(haveTemp && dir == Join(*tempVariable, "M4TR")))
    {
        // With a temporary folder of /tmp, a stored /tmp/M4TR is replaced by /tmp/M4TR-1000 for
        // user 1000, while another stored path is kept. Without the variable there is nothing to
        // compare with, so the stored path stays.
        ProgramState().TempDir = dir;
    }
    else
    {
        if (haveTemp)
            ProgramState().TempDir = UserTempDir(*tempVariable, platform::GetCurrentUserId());
        else
            ProgramState().TempDir = Join(ProgramState().ExeDir, "Temp-noenv");
        CDirSelector selector;
        selector.Path = ProgramState().TempDir;
        // The setting is written before the folder is checked, so it names this path even if
        // start-up stops below.
        SetAppValue("Paths.M4TR.TempDir", VarID_dirsel, &selector);
    }
    int code = 0;
    // A stored path goes through the same check as a new one, and a status other than Ready stops
    // start-up.
    const platform::PrivateFolderStatus status = platform::MakePrivateFolder(ProgramState().TempDir, code);
    if (status != platform::PrivateFolderStatus::Ready)
    {
        std::string text = "Cannot use temporary directory '" + ProgramState().TempDir + "': it " +
                           platform::DescribePrivateFolderStatus(status);
        if (status == platform::PrivateFolderStatus::CannotCreate)
            text += " (error code " + std::to_string(code) + ": '" + SysErrorText(code) + "')";
        ShowNotification(text + ".\r\n\r\nM4TR will now exit.", platform::MB_ICONERROR);
        return false;
    }
    WriteLogStr("Temporary dir is '" + ProgramState().TempDir + "'");
    return true;
}
