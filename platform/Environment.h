#pragma once
// The user's folders and name. The program asks for them by their Windows
// environment names; when such a variable is set (and not empty) it wins, so
// tests can point everything into a temporary folder. Otherwise the Linux
// convention answers:
//   "APPDATA"     $XDG_DATA_HOME, else $HOME/.local/share
//   "USERPROFILE" $HOME, else the home folder of the user database
//   "USERNAME"    $USER, else the login name of the user database
//   "TEMP"/"TMP"  $TMPDIR, else /tmp
#include <cstdint>
#include <optional>
#include <string>

namespace platform
{
// The value of any environment variable; nullopt when it is unset.
std::optional<std::string> GetEnv(const std::string& name);

// An environment variable by its Windows name with the fallbacks above.
// Other names read the variable as it stands. nullopt (or an empty text from
// a variable set to "") when nothing answers.
std::optional<std::string> GetEnvironmentVariable(const std::string& name);

std::string GetAppDataDir();     // "APPDATA"
std::string GetUserProfileDir(); // "USERPROFILE"
std::string GetUserName();       // "USERNAME"
std::string GetTempDir();        // "TEMP"

std::uint32_t GetCurrentProcessId();
// Absolute path of the running executable (empty when it cannot be read).
std::string GetProgramFilePath();
// Absolute path of the executable or shared library that holds the address;
// plug-ins pass the address of one of their own functions.
std::string GetModuleFilePath(const void* addressInModule);
// The current working folder (empty when it cannot be read).
std::string GetCurrentDir();
} // namespace platform
