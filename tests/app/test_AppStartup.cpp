/*
 * Runs the steps of program start one at a time and checks what they leave in ProgramState,
 * theApp, the event log and the settings tree. The plain tests cover the restart mark, the
 * hardware report, the program's version and the restart request. The tests on StartupFolders work
 * in a temporary user environment and also check folder rights and the message boxes shown when
 * start-up is refused. The state belongs to the process, so folder values set here are cleared
 * again for the tests that follow.
 */
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "SettingsTestEnv.h"
#include "app/AppShutdown.h"
#include "app/AppStartup.h"
#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "base/Version.h"
#include "platform/Environment.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"
#include "platform/VersionInfo.h"
#include "vars/CFileSelector.h"

using m4tr::test::WriteFile;

namespace fs = std::filesystem;

// The mark may stand at any position but has to match as a whole argument, including case.
TEST(AppStartup, RestartSwitchMatchesOnlyExactly)
{
    struct Case
    {
        std::vector<std::string> Args;
        bool Restart;
    };
    const Case cases[] = {
        {{"/opt/m4tr/M4TR_x64", "/restart"}, true},
        {{"/opt/m4tr/M4TR_x64", "/d/a.proj", "/restart"}, true},
        {{"/restart"}, true}, // the program path itself counts too
        {{"/opt/m4tr/M4TR_x64", "/RESTART"}, false},
        {{"/opt/m4tr/M4TR_x64", "-restart"}, false},
        {{"/opt/m4tr/M4TR_x64", "/restart2"}, false},
        {{"/opt/m4tr/M4TR_x64", " /restart"}, false},
        {{"/opt/m4tr/M4TR_x64"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasRestartMark(c.Args), c.Restart) << c.Args.back();
}

TEST(AppStartup, HardwareReportListsAtMost64ProcessorsThenMemoryAndSystem)
{
    // More than the limit of 64, so the cut shows. Processors 0 to 63 count, and number 2 loses
    // its name below, which leaves 63 lines; memory and system make 65.
    std::vector<platform::ProcessorInfo> cpus(70, platform::ProcessorInfo{"Example CPU", 2100});
    cpus[1].MHz = -1;
    cpus[2].Name.clear();
    platform::OsVersionInfo os;
    os.Major = 6;
    os.Minor = 1;
    os.Name = "Debian GNU/Linux 12 (bookworm)";
    os.Machine = "x86_64";
    const auto lines = FormatHardwareReport(cpus, 3ull << 30, &os);
    ASSERT_EQ(lines.size(), 63u + 2u) << "processors 0 to 63, one of them nameless";
    EXPECT_EQ(lines[0], "CPU0: Example CPU (2100 MHz)");
    EXPECT_EQ(lines[1], "CPU1: Example CPU") << "no speed: no MHz part";
    // A skipped processor leaves a gap and the numbers do not close up, so the third line is CPU3
    // and the last one CPU63.
    EXPECT_EQ(lines[2], "CPU3: Example CPU (2100 MHz)");
    EXPECT_EQ(lines[62], "CPU63: Example CPU (2100 MHz)");
    EXPECT_EQ(lines[63], "RAM: 3072Mb (phys)");
    EXPECT_EQ(lines[64], "Operating system: v6.1 Debian GNU/Linux 12 (bookworm) 64-bit");

    os.Machine = "i686";
    EXPECT_EQ(FormatHardwareReport({}, 0, &os).back(), "Operating system: v6.1 Debian GNU/Linux 12 (bookworm) 32-bit");
    // Without system information the line is left out, not written empty.
    EXPECT_EQ(FormatHardwareReport({}, 0, nullptr), (std::vector<std::string>{"RAM: 0Mb (phys)"}));
}

TEST(AppStartup, ProgramFolderAndVersionComeFromTheRunningFile)
{
    CM4TRApp& app = theApp();
    // A marker version, so that the checks below can only pass if StartupFindProgram overwrites
    // it.
    app.SetVersion(255, 255, 255, 255);
    std::string error;
    // Whatever the command line says: this test program's own file is read.
    ASSERT_TRUE(StartupFindProgram(error)) << error;
    EXPECT_EQ(ProgramState().ExeDir, fs::path(platform::GetProgramFilePath()).parent_path().string());
    EXPECT_EQ(ProgramState().VersionMajor, M4TR_VERSION_MAJOR);
    EXPECT_EQ(ProgramState().VersionMinor, M4TR_VERSION_MINOR);
    EXPECT_EQ(ProgramState().BuildKind, M4TR_VERSION_KIND);
    EXPECT_EQ(ProgramState().BuildNumber, M4TR_VERSION_BUILD);
    ProgramState().ExeDir.clear();
}

TEST(AppStartup, RestartRequestIsAnArgumentVectorAndCanBeCancelled)
{
    m4tr::test::LogEnv log;
    CM4TRApp& app = theApp();
    // The space in the folder shows the difference between the two forms: the vector holds the
    // bare path, the command line puts it in quotes.
    ProgramState().ExeDir = "/opt/my m4tr";
    app.ForceRestart(nullptr);
    EXPECT_TRUE(app.RestartOnExit);
    EXPECT_EQ(app.RestartArgv, (std::vector<std::string>{"/opt/my m4tr/M4TR_x64", "/restart"}));
    EXPECT_EQ(app.RestartCmdLine, "\"/opt/my m4tr/M4TR_x64\" /restart");
    app.ForceRestart("/d/a \"b\".proj");
    EXPECT_EQ(app.RestartArgv, (std::vector<std::string>{"/opt/my m4tr/M4TR_x64", "/d/a \"b\".proj", "/restart"}));
    // Quotes inside the path are not escaped in the text form, so only the vector keeps the
    // argument boundaries clear.
    EXPECT_EQ(app.RestartCmdLine, "\"/opt/my m4tr/M4TR_x64\" \"/d/a \"b\".proj\" /restart");
    EXPECT_NE(log.ReadEntries().find("Preparing to force restart"), std::string::npos);

    // The main window refused to close: a later exit must not restart.
    app.CancelRestart();
    EXPECT_FALSE(app.RestartOnExit);
    EXPECT_TRUE(app.RestartArgv.empty());
    EXPECT_TRUE(app.RestartCmdLine.empty());
    // With the request withdrawn there is nothing to start, and the call says so.
    EXPECT_FALSE(StartRestartProcess());
    ProgramState().ExeDir.clear();
}

namespace
{
// Adds to the settings fixture the clean-up of what the folder steps change: the temporary folder,
// the log folder and the user name.
class StartupFolders : public m4tr::test::SettingsTest
{
  protected:
    void TearDown() override
    {
        CM4TRApp& app = theApp();
        ProgramState().TempDir.clear();
        // StartupUserFolders points the log at a folder of its own; this returns it to the
        // fixture's folder.
        EventLog().LogDir = Log.LogDir().string();
        app.UserName.clear();
        SettingsTest::TearDown();
    }
};
} // namespace

TEST(AppStartup, EachUserHasATemporaryFolderOfItsOwn)
{
    const std::string a = UserTempDir("/tmp", 1000);
    const std::string b = UserTempDir("/tmp", 1001);
    EXPECT_EQ(a, "/tmp/M4TR-1000");
    EXPECT_NE(a, b);
}

TEST_F(StartupFolders, TemporaryFolderFromSettingElseTempElseProgramFolder)
{
    const fs::path temp = Root / "sys temp";
    // Worked out with the real user id, so the test holds for whichever user runs it.
    const fs::path mine = UserTempDir(temp.string(), platform::GetCurrentUserId());

    ASSERT_TRUE(StartupChooseTempDir(temp.string()));
    EXPECT_EQ(ProgramState().TempDir, mine.string());
    EXPECT_TRUE(fs::is_directory(mine));
    EXPECT_EQ(fs::status(mine).permissions(), fs::perms::owner_all) << "only the user may enter it";
    EXPECT_EQ(Tree().GetItemTypeA("Paths.M4TR.TempDir"), VarID_dirsel) << "the path setting is created";
    EXPECT_TRUE(Logged("Temporary dir is '" + mine.string() + "'"));

    // The setting now exists and wins over the variable.
    ASSERT_TRUE(StartupChooseTempDir((Root / "other").string()));
    EXPECT_EQ(ProgramState().TempDir, mine.string());

    // Each successful choice is stored as the setting, and the setting wins next time. It has to
    // go before another fallback can be seen.
    Tree().DeleteItemA("Paths.M4TR.TempDir");
    ASSERT_TRUE(StartupChooseTempDir(std::nullopt));
    EXPECT_EQ(ProgramState().TempDir, (ExeDir / "Temp-noenv").string());
    EXPECT_TRUE(fs::is_directory(ExeDir / "Temp-noenv"));
    CDirSelector sel;
    ASSERT_TRUE(Tree().GetItemValueA("Paths.M4TR.TempDir", VarID_dirsel, &sel));
    EXPECT_EQ(sel.Path, (ExeDir / "Temp-noenv").string());

    Tree().DeleteItemA("Paths.M4TR.TempDir");
    ASSERT_TRUE(StartupChooseTempDir(std::string()));
    EXPECT_EQ(ProgramState().TempDir, (ExeDir / "Temp-noenv").string()) << "an empty variable counts as missing";

    // A setting that names the folder all users once shared gives way.
    sel.Path = (temp / "M4TR").string();
    ASSERT_TRUE(Tree().SetItemValueA("Paths.M4TR.TempDir", VarID_dirsel, &sel));
    ASSERT_TRUE(StartupChooseTempDir(temp.string()));
    EXPECT_EQ(ProgramState().TempDir, mine.string());
    ASSERT_TRUE(Tree().GetItemValueA("Paths.M4TR.TempDir", VarID_dirsel, &sel));
    EXPECT_EQ(sel.Path, mine.string());
}

TEST_F(StartupFolders, TemporaryFolderThatIsNotPrivateStopsStartUp)
{
    const fs::path temp = Root / "sys temp";
    const fs::path mine = UserTempDir(temp.string(), platform::GetCurrentUserId());
    const fs::path elsewhere = Root / "elsewhere";
    fs::create_directories(elsewhere);
    // The link's target is itself private, so the link alone can be the reason for the refusal.
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::create_directories(temp);
    struct Case
    {
        const char* label;
        std::function<void()> plant;
        const char* reason;
    };
    const Case cases[] = {
        {"link", [&] { fs::create_directory_symlink(elsewhere, mine); }, "is a symbolic link"},
        {"open", [&] { fs::create_directories(mine); fs::permissions(mine, fs::perms::owner_all | fs::perms::group_all); },
         "is open to other users (its mode must be 0700)"},
    };
    for (const Case& c : cases)
    {
        // Removes the link itself and not its target, so each case starts with no folder at that
        // path.
        fs::remove_all(mine);
        c.plant();
        // Makes the count of one box below apply to this case alone.
        Log.Boxes.Clear();
        EXPECT_FALSE(StartupChooseTempDir(temp.string())) << c.label;
        const auto boxes = Log.Boxes.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.label;
        EXPECT_EQ(boxes[0].Text, "Cannot use temporary directory '" + mine.string() + "': it " + c.reason +
                                     ".\r\n\r\nM4TR will now exit.");
    }
    // Looks at the folder the last case planted, so "open" has to stay the last entry in the
    // table.
    EXPECT_EQ(fs::status(mine).permissions(), fs::perms::owner_all | fs::perms::group_all)
        << "the rights are left as they were";
    // Nothing was written through the link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The first user's folder in a shared temporary folder does not keep a
// second user from starting. Needs a process that can become another user.
TEST_F(StartupFolders, ASecondUserStartsBesideTheFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a process run by root can become a second user";
    const fs::path temp = Root / "shared temp";
    fs::create_directories(temp);
    // The second user must be able to pass through Root to reach the shared folder below it.
    fs::permissions(Root, fs::perms::others_exec, fs::perm_options::add);
    // Mode 1777, as /tmp usually has: all users may create entries, but the sticky bit keeps them
    // from removing each other's.
    fs::permissions(temp, fs::perms::all | fs::perms::sticky_bit);
    ASSERT_TRUE(StartupChooseTempDir(temp.string()));
    const std::string first = ProgramState().TempDir;
    // The second user has settings of its own.
    Tree().DeleteItemA("Paths.M4TR.TempDir");

    // Need not belong to an existing account; root can switch to a bare number.
    constexpr uid_t kSecondUser = 54321;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child works on copies of the process state and reports only through its exit code. It
    // leaves with _exit so that no destructors run, which would clean up the fixture's folders
    // while the parent still uses them.
    if (pid == 0)
    {
        // The second user writes to the same event log.
        for (const fs::path& p : {Log.LogDir(), Log.LogPath()})
            if (::chown(p.c_str(), kSecondUser, kSecondUser) != 0)
                ::_exit(10);
        // The group goes first: after setuid the process is no longer root and could not change
        // it.
        if (::setgid(kSecondUser) != 0 || ::setuid(kSecondUser) != 0)
            ::_exit(10);
        if (!StartupChooseTempDir(temp.string()))
            ::_exit(11);
        if (ProgramState().TempDir == first || ProgramState().TempDir != UserTempDir(temp.string(), kSecondUser))
            ::_exit(12);
        // Reset so that a session id copied from the parent by the fork does not count. In the
        // second user's new folder the first id is 1.
        ProgramState().SID = -1;
        if (theApp().GetSID() != 1 || !fs::exists(fs::path(ProgramState().TempDir) / "sid.dat"))
            ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code below means something only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot become the second user, 11: start refused, 12: folder shared, "
                                         "13: no session id";
    EXPECT_FALSE(fs::exists(fs::path(first) / "sid.dat")) << "the first user's folder is not touched";
}

TEST_F(StartupFolders, UserAndLogFoldersAreNamedAfterTheVersion)
{
    CM4TRApp& app = theApp();
    app.SetVersion(2, 9, 3, 1);
    ASSERT_TRUE(StartupUserFolders());
    const fs::path user = Root / "appdata" / "Orvelan" / "M4TR" / "02.09.3.1 x64";
    const fs::path logs = Root / "profile" / "M4TR" / "logs" / "02.09.3.1 x64";
    EXPECT_EQ(ProgramState().UserlandDir, user.string());
    EXPECT_EQ(EventLog().LogDir, logs.string());
    EXPECT_TRUE(fs::is_directory(user));
    EXPECT_TRUE(fs::is_directory(logs));
    EXPECT_EQ(app.UserName, "tester");

    // A user folder that cannot be made stops start-up with its reason.
    WriteFile(Root / "blocked", "a file");
    Log.Env.Set("APPDATA", (Root / "blocked").string());
    EXPECT_FALSE(StartupUserFolders());
    const auto boxes = Log.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind from position 0 tests the beginning of the text only; the failing path may continue
    // below "blocked".
    EXPECT_EQ(boxes[0].Text.rfind("Cannot create working directory '" + (Root / "blocked").string(), 0), 0u);
    EXPECT_NE(boxes[0].Text.find("M4TR will now exit."), std::string::npos);
}

TEST_F(StartupFolders, FirstLogLinesComeInTheirOrder)
{
    CM4TRApp& app = theApp();
    app.SetVersion(2, 9, 3, 1);
    StartupWriteFirstLogLines();
    const std::string expected = "Initialising application\r\nVersion: " + GetVersionStr() +
                                 "\r\nExecution dir is '" + ExeDir.string() + "'\r\nUserland dir is '" +
                                 UserDir.string() + "'\r\n";
    // Compares the whole log, so an extra, missing or misplaced line fails the test.
    EXPECT_EQ(Log.ReadEntries(), expected);
}
