#pragma once
// The steps of the program's start-up that need no window: the restart
// switch, the program folder and version, the user, log and temporary
// folders, the first lines of the event log and the hardware report. The
// program's start-up sequence calls them in its order. Steps that can stop
// start-up return false after showing their message; the caller then ends
// the process.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform
{
struct ProcessorInfo;
struct OsVersionInfo;
} // namespace platform

// True when any argument, the program's own included, is exactly "/restart".
bool HasRestartMark(const std::vector<std::string>& args);

// ExeDir: the folder of the running program file as the system names it
// (not as the command line spells it), else the current folder. Then the
// version record of that file. False with the text of the error box when the
// version cannot be read.
[[nodiscard]] bool StartupFindProgram(std::string& errorText);

// The per-version user folder (from "APPDATA"), the per-version log folder
// (from "USERPROFILE") and the user name ("USERNAME"). False after the
// notification that says which one failed.
[[nodiscard]] bool StartupUserFolders();

// "Initialising application", the version, the program and user folders.
void StartupWriteFirstLogLines();

// The hardware report as event-log lines: at most 64 processors, the
// physical memory, the operating system (null when it cannot be read).
std::vector<std::string> FormatHardwareReport(const std::vector<platform::ProcessorInfo>& processors,
                                              std::uint64_t physicalBytes, const platform::OsVersionInfo* os);
void StartupWriteHardwareReport();

// The temporary folder of one user under the system's temporary folder:
// "M4TR-<user id>", so that users of one machine never share it.
std::string UserTempDir(const std::string& tempFolder, std::uint32_t userId);

// TempDir: the path setting "M4TR.TempDir" when it exists, else this user's
// folder under the temporary folder of the "TEMP" variable (its value is
// passed in; UserTempDir), else "Temp-noenv" in the program folder; the last
// two also create the path setting, as does a setting that still names the
// folder "M4TR" that all users shared. The folder is created private to the
// user, or checked to be so (platform/PrivateFolder.h); "Temporary dir is
// '...'" is logged. False after the notification that says why the folder
// cannot be used.
[[nodiscard]] bool StartupChooseTempDir(const std::optional<std::string>& tempVariable);
