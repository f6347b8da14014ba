/*
 * Answers questions about the user's folders and name, the process and its files from environment
 * variables, the user database and /proc. GetEnvironmentVariable is the centre: it tries the
 * variable itself, then picks a fallback by name, and the getters for the user's folders and name
 * turn its missing answer into a plain text. No result is cached, so a variable changed at run
 * time shows in the next call. The path queries use the error_code forms of std::filesystem, so a
 * failed lookup gives an empty text or a fallback, not a filesystem exception.
 */
#include "platform/Environment.h"

#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{
// An empty variable counts as unset here: with HOME="" the lookup moves on to the user database.
std::optional<std::string> NonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value && *value)
        return std::string(value);
    return std::nullopt;
}

// The user database entry of this process's user, for when $HOME or $USER is
// missing (services, containers).
const passwd* OwnPasswd(std::vector<char>& buffer, passwd& entry)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes are used then. The texts that
    // entry points to lie in this buffer, so the caller must keep it alive and unchanged while it
    // reads the entry.
    buffer.resize(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0)
        return nullptr;
    // Still null when the lookup worked but the user has no entry, so callers must test the
    // pointer.
    return result;
}

// The environment variable when it is set, else the field of the user's own
// passwd entry; none when both are empty.
std::optional<std::string> EnvOrPasswd(const char* name, char* passwd::*field)
{
    if (auto value = NonEmptyEnv(name))
        return value;
    std::vector<char> buffer;
    passwd entry{};
    if (const passwd* pw = OwnPasswd(buffer, entry); pw && pw->*field && *(pw->*field))
        return std::string(pw->*field);
    return std::nullopt;
}

std::optional<std::string> HomeDir()
{
    return EnvOrPasswd("HOME", &passwd::pw_dir);
}

std::optional<std::string> LinuxAppData()
{
    if (auto xdg = NonEmptyEnv("XDG_DATA_HOME"))
        return xdg;
    if (auto home = HomeDir())
        return *home + "/.local/share";
    return std::nullopt;
}

std::optional<std::string> LinuxUserName()
{
    return EnvOrPasswd("USER", &passwd::pw_name);
}

std::optional<std::string> LinuxTemp()
{
    if (auto tmp = NonEmptyEnv("TMPDIR"))
        return tmp;
    return std::string("/tmp");
}
} // namespace

std::optional<std::string> GetEnv(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> GetEnvironmentVariable(const std::string& name)
{
    if (auto value = NonEmptyEnv(name.c_str()))
        return value;
    // The fallbacks are reached only when the variable itself is unset or empty, so a real
    // $APPDATA beats $XDG_DATA_HOME.
    if (name == "APPDATA")
        return LinuxAppData();
    if (name == "USERPROFILE")
        return HomeDir();
    if (name == "USERNAME")
        return LinuxUserName();
    if (name == "TEMP" || name == "TMP")
        return LinuxTemp();
    // Only an unset or empty variable gets here; GetEnv tells the two apart, with nullopt for the
    // first and an empty text for the second.
    return GetEnv(name);
}

std::string GetAppDataDir()
{
    return GetEnvironmentVariable("APPDATA").value_or(std::string());
}

std::string GetUserProfileDir()
{
    return GetEnvironmentVariable("USERPROFILE").value_or(std::string());
}

std::string GetUserName()
{
    return GetEnvironmentVariable("USERNAME").value_or(std::string());
}

std::string GetTempDir()
{
    return GetEnvironmentVariable("TEMP").value_or(std::string("/tmp"));
}

std::uint32_t GetCurrentProcessId()
{
    return static_cast<std::uint32_t>(::getpid());
}

std::string GetProgramFilePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string GetModuleFilePath(const void* addressInModule)
{
    Dl_info info{};
    link_map* map = nullptr;
    if (!addressInModule ||
        ::dladdr1(addressInModule, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return std::string();
    // The main program's link map has an empty name; its path comes from /proc.
    if (!map || !map->l_name || !*map->l_name)
        return GetProgramFilePath();
    std::error_code ec;
    auto path = std::filesystem::canonical(map->l_name, ec);
    // The loader's name may be relative or pass through links, which canonical resolves; if that
    // fails, the name is returned as the loader recorded it.
    return ec ? std::string(map->l_name) : path.string();
}

std::string GetCurrentDir()
{
    std::error_code ec;
    auto path = std::filesystem::current_path(ec);
    return ec ? std::string() : path.string();
}
} // namespace platform
