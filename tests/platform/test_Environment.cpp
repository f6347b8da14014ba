/*
 * Sets environment variables through a TempEnv and compares what the platform lookups answer. A
 * table of cases covers the order in which Windows and Linux names are tried; further tests cover
 * the folder and user functions, their fallback to the user database, and the paths and id of the
 * running program. The expectations rest on the variables in force at the moment of the call, so
 * the TempEnv has to be in place first.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Environment.h"
#include "support/TempEnv.h"

using m4tr::test::TempEnv;

namespace
{
// One lookup: the variables in Vars are set in order, then Asked is looked up. In Vars, nullopt
// unsets a variable; in Expected, it means that the lookup finds nothing.
struct EnvCase
{
    const char* Asked;
    std::vector<std::pair<const char*, std::optional<std::string>>> Vars;
    std::optional<std::string> Expected;
};
} // namespace

TEST(Environment, WindowsVariablesWinOtherwiseLinuxConventionsAnswer)
{
    // The second and later choices are reached by unsetting the earlier ones explicitly. For
    // example, with APPDATA and XDG_DATA_HOME unset and HOME at "/h", asking for APPDATA gives
    // "/h/.local/share".
    const std::vector<EnvCase> cases = {
        {"APPDATA", {{"APPDATA", "/w/appdata"}, {"XDG_DATA_HOME", "/x"}}, "/w/appdata"},
        {"APPDATA", {{"APPDATA", std::nullopt}, {"XDG_DATA_HOME", "/x"}}, "/x"},
        {"APPDATA", {{"APPDATA", ""}, {"XDG_DATA_HOME", "/x"}}, "/x"},
        {"APPDATA",
         {{"APPDATA", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}, {"HOME", "/h"}},
         "/h/.local/share"},
        {"USERPROFILE", {{"USERPROFILE", "/w/profile"}, {"HOME", "/h"}}, "/w/profile"},
        {"USERPROFILE", {{"USERPROFILE", std::nullopt}, {"HOME", "/h"}}, "/h"},
        {"USERNAME", {{"USERNAME", "winuser"}, {"USER", "bob"}}, "winuser"},
        {"USERNAME", {{"USERNAME", std::nullopt}, {"USER", "bob"}}, "bob"},
        {"TEMP", {{"TEMP", "/w/temp"}, {"TMPDIR", "/t"}}, "/w/temp"},
        {"TEMP", {{"TEMP", std::nullopt}, {"TMPDIR", "/t"}}, "/t"},
        {"TEMP", {{"TEMP", std::nullopt}, {"TMPDIR", std::nullopt}}, "/tmp"},
        {"M4TR_TEST_OTHER", {{"M4TR_TEST_OTHER", "x y"}}, "x y"},
        {"M4TR_TEST_OTHER", {{"M4TR_TEST_OTHER", std::nullopt}}, std::nullopt},
    };
    for (const EnvCase& c : cases)
    {
        // Made inside the loop, so that every case starts from a TempEnv of its own and not from
        // the variables of the case before.
        TempEnv env;
        std::string label = c.Asked;
        for (const auto& [name, value] : c.Vars)
        {
            env.Set(name, value);
            label += std::string(" ") + name + "=" + value.value_or("<unset>");
        }
        EXPECT_EQ(platform::GetEnvironmentVariable(c.Asked), c.Expected) << label;
    }
}

TEST(Environment, FolderFunctionsFollowTheTemporaryEnvironment)
{
    TempEnv env;
    EXPECT_EQ(platform::GetAppDataDir(), (env.Root() / "appdata").string());
    EXPECT_EQ(platform::GetUserProfileDir(), (env.Root() / "profile").string());
    EXPECT_EQ(platform::GetTempDir(), (env.Root() / "temp").string());
    EXPECT_EQ(platform::GetUserName(), "tester");
}

TEST(Environment, MissingHomeAndUserFallBackToTheUserDatabase)
{
    TempEnv env;
    // The Windows and the Linux names must both go: with USERPROFILE alone unset, HOME would still
    // answer and the user database would not be reached.
    for (const char* name : {"USERPROFILE", "HOME", "USERNAME", "USER"})
        env.Set(name, std::nullopt);
    const passwd* pw = ::getpwuid(::getuid());
    // Stops the test when the real user id has no entry, since pw is dereferenced below.
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(platform::GetUserProfileDir(), pw->pw_dir);
    EXPECT_EQ(platform::GetUserName(), pw->pw_name);
}

TEST(Environment, ProgramAndModulePathsNameThisExecutable)
{
    const std::string program = platform::GetProgramFilePath();
    ASSERT_FALSE(program.empty());
    // Tied to the name of the test executable: renaming that build target means changing this text
    // too.
    EXPECT_EQ(std::filesystem::path(program).filename(), "test_platform");
    // The address is that of a function linked into this program, so the module that holds it is
    // the program file itself.
    EXPECT_EQ(platform::GetModuleFilePath(reinterpret_cast<const void*>(&platform::GetProgramFilePath)),
              program);
    EXPECT_EQ(platform::GetModuleFilePath(nullptr), "");
    EXPECT_EQ(platform::GetCurrentProcessId(), static_cast<std::uint32_t>(::getpid()));
}
