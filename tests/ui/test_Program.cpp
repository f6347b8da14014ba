// The real program under the test display: start-up and shutdown, a second
// session beside a first one, a failed start-up and the command-line file
// (one the program handles and one it cannot open).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "ProgramDriver.h"
#include "app/CM4TRApp.h"
#include "platform/Mailslot.h"
#include "platform/VersionInfo.h"
#include "support/TempEnv.h"

// Runs the built program as a child process in a throwaway user environment and checks it from
// outside, through its windows, log, files and exit status. A test that needs windows builds the
// environment first, then connects to its display, then starts the program, because the later
// steps use the environment's paths and display name. It then waits for a window or log line,
// answers with a key press or a close request, and looks at what is left once the process has
// ended. The help test spawns the program by hand to capture its output, and the version test
// reads the program file without starting it.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace m4tr::test;

namespace
{
// The limit passed to the waits for windows, log lines, pictures and process exits alike, so it
// bounds shutdown as well as start-up.
constexpr auto kStartTimeout = 60s;

// Builds the folder name from the build's own version numbers. Major and minor are padded to two
// digits and the other two are not, so 2 and 9 begin the name as "02.09".
std::string VersionFolder()
{
    // Four ints of at most 11 characters, three dots, " x64" and the terminator come to 52
    // characters, so the name cannot be cut short.
    char text[64];
    std::snprintf(text, sizeof(text), "%.2d.%.2d.%d.%d x64", M4TR_VERSION_MAJOR, M4TR_VERSION_MINOR,
                  M4TR_VERSION_KIND, M4TR_VERSION_BUILD);
    return text;
}

// Takes the raw status that waitpid delivers, not an exit code. WEXITSTATUS means something only
// after WIFEXITED has held, hence the order. An empty status or death by a signal gives false.
bool ExitedWith(const std::optional<int>& status, int code)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// Not the opposite of ExitedWith(status, 0): a program that crashed or has no status yet is false
// for both, so a crash cannot pass as an orderly refusal.
bool ExitedFailing(const std::optional<int>& status)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) != 0;
}

// The positions of the lines in the log, in the order given; -1 for a
// missing one.
std::vector<long> Positions(const std::vector<std::string>& log, const std::vector<std::string>& lines)
{
    std::vector<long> out;
    for (const std::string& l : lines)
    {
        // Finds the first occurrence only, so a line logged twice counts where it first appears.
        const auto it = std::find(log.begin(), log.end(), l);
        // A missing line shows up in the callers' sort check: {12, -1, 20} is unsorted. {-1, 12,
        // 20} is sorted, though, which is why callers also test the first position.
        out.push_back(it == log.end() ? -1 : static_cast<long>(it - log.begin()));
    }
    return out;
}

// The main window, once start-up is complete.
Window StartAndWait(ProgramEnv& env, ::Display* dpy, Program& program)
{
    // The title given here lacks the version that the full title carries, so callers need not know
    // the version to find the window.
    const Window frame = WaitForWindow(dpy, program, "Untitled - M4TR", kStartTimeout);
    // Without a window the log wait is skipped, so a failed start does not cost a second timeout.
    // The result of the log wait is dropped: a non-zero return proves the window, not the log
    // line.
    if (frame)
        env.WaitForLogLine("Processing command line", kStartTimeout);
    return frame;
}
} // namespace

TEST(Program, StartsAndShutsDownAsItsSessionSays)
{
    // Declared first so that it is destroyed last: the program object and the X connection go
    // before the environment they depend on.
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr) << "no X display of the test's own (Xvfb)";
    Program program(env.ProgramFile());
    ASSERT_GT(program.Pid(), 0);
    const Window frame = StartAndWait(env, dpy.Get(), program);
    ASSERT_NE(frame, 0u) << "no main window appeared";
    EXPECT_EQ(WindowTitle(dpy.Get(), frame), "Untitled - M4TR 02.09 (x64)");

    // The per-version folders, the first lines of the log in their order.
    EXPECT_TRUE(fs::is_directory(env.Root() / "appdata" / "Orvelan" / "M4TR" / VersionFolder()));
    EXPECT_TRUE(fs::is_directory(env.Root() / "profile" / "M4TR" / "logs" / VersionFolder()));
    const auto lines = env.LogLines();
    // Must be fatal, because the checks below index lines up to 7.
    ASSERT_GE(lines.size(), 8u);
    // rfind with position 0 tests for a prefix; the rest of the line changes from run to run.
    EXPECT_EQ(lines[0].rfind("M4TR session commenced at ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[3], "Initialising application");
    EXPECT_EQ(lines[4], "Version: 02.09 x64 release build 1");
    EXPECT_EQ(lines[5], "Execution dir is '" + env.ProgramDir().string() + "'");
    EXPECT_EQ(lines[6], "Userland dir is '" + env.UserDir().string() + "'");
    EXPECT_EQ(lines[7], "Hardware report follows:");
    // Only the relative order counts here. Other lines may stand between these, so a new log line
    // does not break the test.
    const auto order = Positions(lines, {"Loading path list", "Temporary dir is '" + env.TempDir().string() + "'",
                                         "Session ID is 1", "Creating document and view", "Loading settings",
                                         "Initialising extension manager with Qelmite v16.01.0",
                                         "Initialisation complete", "Processing command line"});
    // The first position must be above 7, which places the whole sequence after the header lines
    // checked one by one above and also rules out -1 for a missing first line.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()) && order.front() > 7) << ::testing::PrintToString(order);

    // The session holds its id and its own temporary folder.
    EXPECT_EQ(ReadFile(env.TempDir() / "sid.dat"), "1\r\n");
    EXPECT_TRUE(fs::is_directory(env.TempDir() / "1"));
    // In the user's mailslot folder, whatever the session's runtime folder.
    const fs::path mailslot = fs::path(platform::UserMailslotDir()) / ("M4TR_" + std::to_string(program.Pid()));
    EXPECT_TRUE(fs::exists(mailslot));

    SendDeleteWindow(dpy.Get(), frame);
    const auto status = program.WaitForExit(kStartTimeout);
    ASSERT_TRUE(status.has_value()) << "the program did not exit after its main window was closed\n"
                                    << env.ReadLog();
    EXPECT_TRUE(ExitedWith(status, 0));

    // Read afresh after the exit: the earlier snapshot was taken before the window was closed and
    // holds none of the shutdown lines.
    const auto after = env.LogLines();
    const auto shutdown =
        Positions(after, {"OnClose (CMainFrame)", "Application shutdown", "CM4TRApp::ExitInstance - closing mailslot",
                          "CM4TRApp::ExitInstance - calling DLL shutdown", "CM4TRApp::ExitInstance - releasing project",
                          "CM4TRApp::ExitInstance - calling DLL release", "CM4TRApp::ExitInstance - saving settings",
                          "CM4TRApp::ExitInstance - deleting map group",
                          "CM4TRApp::ExitInstance - deleting window handles",
                          "CM4TRApp::ExitInstance - releasing global handles",
                          "CM4TRApp::ExitInstance - deleting temporary directory",
                          "CM4TRApp::ExitInstance - releasing SID", "Session ID 1 released", "Shutdown complete"});
    // As with start-up, the sort check catches a missing line anywhere but at the front, and the
    // test for 0 or more covers the front.
    EXPECT_TRUE(std::is_sorted(shutdown.begin(), shutdown.end()) && shutdown.front() >= 0)
        << ::testing::PrintToString(shutdown);
    // A log that ends in a line break can yield an empty last entry; the entry before it is then
    // the real last line.
    EXPECT_EQ(after.back().empty() ? after[after.size() - 2] : after.back(), "Shutdown complete");

    EXPECT_EQ(ReadFile(env.TempDir() / "sid.dat"), "") << "the id is released";
    EXPECT_FALSE(fs::exists(env.TempDir() / "1")) << "the session's folder is deleted";
    EXPECT_TRUE(fs::is_directory(env.TempDir())) << "the temporary folder stays";
    EXPECT_FALSE(fs::exists(mailslot));
    EXPECT_TRUE(fs::exists(env.UserDir() / "Settings" / "paths.ini.xml")) << "settings are saved at exit";
}

TEST(Program, SecondSessionAsksTheFirstAndActsOnTheAnswer)
{
    ASSERT_TRUE(CanPressKeys()) << "answering the program's boxes needs libXtst.so.6 (package libxtst6)";
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    Program first(env.ProgramFile());
    ASSERT_NE(StartAndWait(env, dpy.Get(), first), 0u);

    // Cancel: the new session ends, the first runs on.
    {
        // The block ends this program object's life before another session is started below.
        Program second(env.ProgramFile());
        const Window box = WaitForWindow(dpy.Get(), second, "M4TR", kStartTimeout);
        ASSERT_NE(box, 0u) << "the second session asked nothing";
        PressKey(dpy.Get(), box, XK_Escape);
        const auto status = second.WaitForExit(kStartTimeout);
        EXPECT_TRUE(ExitedFailing(status)) << "a refused start ends with a failure code";
        // Refusing the new session must leave the running one untouched; the second half of the
        // test also relies on it still being there.
        EXPECT_TRUE(first.Running());
    }

    // OK: the first session is asked to shut down, and the new one goes on
    // once it has gone.
    Program second(env.ProgramFile());
    const Window box = WaitForWindow(dpy.Get(), second, "M4TR", kStartTimeout);
    ASSERT_NE(box, 0u);
    PressKey(dpy.Get(), box, XK_Return);
    // Nothing is sent to the first session's window by the test, so its exit with code 0 comes
    // from the answer given in the second session's box.
    const auto firstStatus = first.WaitForExit(kStartTimeout);
    EXPECT_TRUE(ExitedWith(firstStatus, 0)) << "the first session closed itself";
    const Window frame = StartAndWait(env, dpy.Get(), second);
    ASSERT_NE(frame, 0u);
    // Id 1 is in use again, now by the second session, so the first must have given it up before
    // the second took its own.
    EXPECT_EQ(ReadFile(env.TempDir() / "sid.dat"), "1\r\n") << "the first session released its id before";
    SendDeleteWindow(dpy.Get(), frame);
    EXPECT_TRUE(ExitedWith(second.WaitForExit(kStartTimeout), 0));
}

TEST(Program, RestartSwitchSkipsTheQuestionOnlyWhenExact)
{
    ASSERT_TRUE(CanPressKeys()) << "answering the program's boxes needs libXtst.so.6 (package libxtst6)";
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    Program first(env.ProgramFile());
    const Window firstFrame = StartAndWait(env, dpy.Get(), first);
    ASSERT_NE(firstFrame, 0u);

    // Near misses of the switch: other case, a dash in place of the slash, and an extra character
    // at the end. Each must be treated as an ordinary second start, and cancelling it leaves the
    // first session running for the next round.
    for (const char* word : {"/RESTART", "-restart", "/restart2"})
    {
        SCOPED_TRACE(word);
        Program other(env.ProgramFile(), {word});
        const Window box = WaitForWindow(dpy.Get(), other, "M4TR", kStartTimeout);
        ASSERT_NE(box, 0u) << "not a restart: the other session is asked";
        PressKey(dpy.Get(), box, XK_Escape);
        EXPECT_TRUE(ExitedFailing(other.WaitForExit(kStartTimeout)));
    }

    Program restarted(env.ProgramFile(), {"/restart"});
    // No key is pressed before this wait, so the main window can appear only if no question held
    // up the start.
    const Window frame = WaitForWindow(dpy.Get(), restarted, "Untitled - M4TR", kStartTimeout);
    ASSERT_NE(frame, 0u) << "a restart asks nothing";
    // Unlike the answer OK, the switch does not end the other session: both run side by side until
    // each is closed below.
    EXPECT_TRUE(first.Running());
    SendDeleteWindow(dpy.Get(), frame);
    EXPECT_TRUE(ExitedWith(restarted.WaitForExit(kStartTimeout), 0));
    SendDeleteWindow(dpy.Get(), firstFrame);
    EXPECT_TRUE(ExitedWith(first.WaitForExit(kStartTimeout), 0));
}

TEST(Program, FailedStartUpWritesNoSettings)
{
    ASSERT_TRUE(CanPressKeys()) << "answering the program's boxes needs libXtst.so.6 (package libxtst6)";
    struct Case
    {
        const char* label;
        // Prepares the obstacle in the fresh environment. It has to run before the program is
        // started, since the failure is meant to hit start-up.
        std::function<void(const ProgramEnv&)> block;
    };
    const Case cases[] = {
        // The log file cannot be created: a folder has its name.
        {"log file", [](const ProgramEnv& env) { fs::create_directories(env.LogFile()); }},
        // Somebody planted a link where the temporary folder goes.
        {"temporary folder",
         [](const ProgramEnv& env) {
             // The link gets a real folder as its target, so the program meets a working link and
             // not a dangling one.
             fs::create_directories(env.Root() / "planted");
             // Throws if something already has the temporary folder's name, so the case cannot run
             // without its obstacle.
             fs::create_directory_symlink(env.Root() / "planted", env.TempDir());
         }},
    };
    for (const Case& c : cases)
    {
        // A new environment for each case, so that one case's obstacle and leftovers cannot
        // influence the next.
        ProgramEnv env;
        XConnection dpy(env.Display.Name());
        ASSERT_NE(dpy.Get(), nullptr);
        c.block(env);
        Program program(env.ProgramFile());
        const Window box = WaitForWindow(dpy.Get(), program, "M4TR", kStartTimeout);
        ASSERT_NE(box, 0u) << "no message about the " << c.label;
        PressKey(dpy.Get(), box, XK_Return);
        const auto status = program.WaitForExit(kStartTimeout);
        ASSERT_TRUE(status.has_value()) << c.label;
        EXPECT_TRUE(ExitedFailing(status)) << c.label;
        // Marks how far start-up went: the user folder exists, so the absent settings and session
        // id below are not merely the result of a program that did nothing.
        EXPECT_TRUE(fs::is_directory(env.UserDir())) << "start-up got as far as the user folder";
        EXPECT_FALSE(fs::exists(env.UserDir() / "Settings")) << "no settings file is written: " << c.label;
        EXPECT_FALSE(fs::exists(env.TempDir() / "sid.dat")) << "no session id was taken: " << c.label;
        EXPECT_FALSE(fs::exists(fs::path(platform::UserMailslotDir()) / ("M4TR_" + std::to_string(program.Pid()))))
            << "the mailslot is removed: " << c.label;
    }
}

TEST(Program, CommandLineFileIsHandledOnceStartUpIsComplete)
{
    ASSERT_TRUE(CanPressKeys()) << "answering the program's boxes needs libXtst.so.6 (package libxtst6)";
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    const fs::path file = env.Root() / "notes.zzz";
    // The file is created empty, so it exists and can be opened; the complaint must then be about
    // its type and not about a missing file.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    Program program(env.ProgramFile(), {file.string()});
    const Window frame = WaitForWindow(dpy.Get(), program, "Untitled - M4TR", kStartTimeout);
    ASSERT_NE(frame, 0u) << env.ReadLog();
    // The line with the file name is waited for before the box, and the plain line only after the
    // box has been answered.
    ASSERT_TRUE(env.WaitForLogLine("Processing command line: [" + file.string() + "]", kStartTimeout));
    const Window box = WaitForWindow(dpy.Get(), program, "M4TR", kStartTimeout);
    ASSERT_NE(box, 0u) << "the unknown file is reported in a box";
    // The message spans two lines of the log, joined by a carriage return and line feed, so it is
    // searched for in the whole text and not line by line.
    EXPECT_NE(env.ReadLog().find("CM4TRApp::ProcessDeferredCmdLine error:\r\n - unrecognised file type 'zzz' for file '" +
                                 file.string() + "'"),
              std::string::npos);
    PressKey(dpy.Get(), box, XK_Return);
    ASSERT_TRUE(env.WaitForLogLine("Processing command line", kStartTimeout));
    SendDeleteWindow(dpy.Get(), frame);
    EXPECT_TRUE(ExitedWith(program.WaitForExit(kStartTimeout), 0));
}

// A file name that is not UTF-8 (Latin-1 bytes) reaches the program as the
// bytes it is, where the toolkit would drop it: its box names the file (the
// byte shown as a replacement character) and the file is opened by that name.
TEST(Program, CommandLineFileNameThatIsNotUtf8IsTakenAsItsBytes)
{
    ASSERT_TRUE(CanPressKeys()) << "answering the program's boxes needs libXtst.so.6 (package libxtst6)";
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    // Byte C4 opens a two-byte sequence in UTF-8, but the "n" after it is no continuation byte, so
    // the name is invalid UTF-8. The hex escape ends before "n" because that is not a hex digit; a
    // letter from a to f there would be swallowed.
    const fs::path file = env.Root() / "\xC4nderung.patch.txt";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The patch holds just a comment, so it can succeed without any map or project being open.
    std::fputs("// nothing to change\r\n", f);
    std::fclose(f);

    Program program(env.ProgramFile(), {file.string()});
    const Window frame = WaitForWindow(dpy.Get(), program, "Untitled - M4TR", kStartTimeout);
    ASSERT_NE(frame, 0u) << env.ReadLog();
    ASSERT_TRUE(env.WaitForLogLine("Processing command line: [" + file.string() + "]", kStartTimeout))
        << env.ReadLog();
    const Window ask = WaitForWindow(dpy.Get(), program, "M4TR", kStartTimeout);
    ASSERT_NE(ask, 0u) << "the patch file is not asked about\n" << env.ReadLog();
    XRaiseWindow(dpy.Get(), ask);
    // Xlib buffers requests; the flush sends the raise to the server before the picture is taken.
    XFlush(dpy.Get());
    EXPECT_TRUE(SaveWindowPng(dpy.Get(), ask, fs::path(M4TR_BINARY_DIR) / "program-images" / "non_utf8_name_box.png",
                              kStartTimeout));
    PressKey(dpy.Get(), ask, XK_Return); // Yes, the default
    // The result box has the same title as the question. Waiting for its log line first keeps the
    // next window search from finding the question that was just answered.
    ASSERT_TRUE(env.WaitForLogLine("Notification: 'Patch succeeded!', style = 64", kStartTimeout)) << env.ReadLog();
    EXPECT_NE(env.ReadLog().find("Loading patch file '" + file.string() + "'"), std::string::npos) << env.ReadLog();
    const Window done = WaitForWindow(dpy.Get(), program, "M4TR", kStartTimeout);
    ASSERT_NE(done, 0u) << env.ReadLog();
    PressKey(dpy.Get(), done, XK_Return);
    SendDeleteWindow(dpy.Get(), frame);
    EXPECT_TRUE(ExitedWith(program.WaitForExit(kStartTimeout), 0)) << env.ReadLog();
}

TEST(Program, ProjectThatCannotBeOpenedFromTheCommandLineIsShownInABox)
{
    ASSERT_TRUE(CanPressKeys()) << "answering the program's boxes needs libXtst.so.6 (package libxtst6)";
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    const fs::path file = env.Root() / "broken.proj";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Neither a project nor well-formed: the text breaks off inside an attribute value, so the
    // reader also has to cope with a sudden end.
    std::fputs("not a project <varlist name=\"", f);
    std::fclose(f);

    Program program(env.ProgramFile(), {file.string()});
    const Window frame = WaitForWindow(dpy.Get(), program, "Untitled - M4TR", kStartTimeout);
    ASSERT_NE(frame, 0u) << env.ReadLog();
    ASSERT_TRUE(env.WaitForLogLine("Processing command line: [" + file.string() + "]", kStartTimeout));
    const Window box = WaitForWindow(dpy.Get(), program, "M4TR", kStartTimeout);
    ASSERT_NE(box, 0u) << "the failed open is not shown\n" << env.ReadLog();
    EXPECT_TRUE(SaveWindowPng(dpy.Get(), box, fs::path(M4TR_BINARY_DIR) / "program-images" / "open_failure_box.png",
                              kStartTimeout))
        << WindowTitle(dpy.Get(), box) << "\n"
        << env.ReadLog();
    // A file that is no project is named once; the reader's details are in
    // the log file.
    EXPECT_NE(env.ReadLog().find("Notification: 'The file '" + file.string() + "' is not a project M4TR can read.'"),
              std::string::npos)
        << env.ReadLog();
    PressKey(dpy.Get(), box, XK_Return);
    // The failed open must leave the untitled project in place, title included.
    EXPECT_EQ(WindowTitle(dpy.Get(), frame), "Untitled - M4TR 02.09 (x64)");
    // Only a program without a box in front of its window closes.
    SendDeleteWindow(dpy.Get(), frame);
    EXPECT_TRUE(ExitedWith(program.WaitForExit(kStartTimeout), 0)) << env.ReadLog();
}

TEST(Program, FirstStartOffersTheGuideAndCancelSwitchesItOff)
{
    ASSERT_TRUE(CanPressKeys()) << "answering the program's boxes needs libXtst.so.6 (package libxtst6)";
    // With true the program asks its first-start question; tests that use the default go on
    // without having to answer one.
    ProgramEnv env(true);
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    Program program(env.ProgramFile());
    const Window frame = StartAndWait(env, dpy.Get(), program);
    ASSERT_NE(frame, 0u);
    const Window box = WaitForWindow(dpy.Get(), program, "M4TR", kStartTimeout);
    ASSERT_NE(box, 0u) << "the first start asked nothing";
    PressKey(dpy.Get(), box, XK_Return); // Yes

    // The first page of the start topic, from the delivered strings.
    const Window page = WaitForWindow(dpy.Get(), program, "M4TR walk-through guide", kStartTimeout);
    ASSERT_NE(page, 0u) << env.ReadLog();
    EXPECT_NE(env.ReadLog().find("Showing walkthrough 'Start'"), std::string::npos);
    PressKey(dpy.Get(), page, XK_Escape);
    // The page is closed before the main window, so the user's cancelling is what switches the
    // guide off, not the shutdown.
    SendDeleteWindow(dpy.Get(), frame);
    ASSERT_TRUE(ExitedWith(program.WaitForExit(kStartTimeout), 0)) << env.ReadLog();

    // Read only after the process has ended, because settings are saved at exit.
    const std::string local = ReadFile(env.LocalSettingsFile());
    // Three separate flags: the question has been shown, the guide is now off, and the start topic
    // is marked.
    for (const char* item : {"<bool name=\"FirstShow\">false</bool>", "<bool name=\"Enabled\">false</bool>",
                             "<bool name=\"Start\">true</bool>"})
        EXPECT_NE(local.find(item), std::string::npos) << item << "\n" << local;
}

TEST(Program, CarriesTheVersionRecordOfThisBuild)
{
    platform::FileVersion version;
    // Reads the record out of the program file on disk, so this test needs neither a display nor a
    // running program.
    ASSERT_EQ(platform::ReadFileVersion(M4TR_PROGRAM_FILE, version), platform::VersionReadResult::Ok);
    // The outer parentheses keep the commas of the template arguments and the braces from
    // splitting the macro's arguments. Inside the braces, a version constant that does not fit 16
    // bits would fail to compile.
    EXPECT_EQ(version.Parts, (std::array<std::uint16_t, 4>{M4TR_VERSION_MAJOR, M4TR_VERSION_MINOR,
                                                           M4TR_VERSION_KIND, M4TR_VERSION_BUILD}));
    EXPECT_FALSE(version.BuildDate.empty());
}

TEST(Program, HelpPrintsTheCommandLineAndStartsNothing)
{
    for (const char* option : {"--help", "-h"})
    {
        SCOPED_TRACE(option);
        // A fresh user and no display: the help needs neither.
        TempEnv env;
        // Must come before the spawn, which hands this process's current environment to the child.
        env.Set("DISPLAY", std::nullopt);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Makes the pipe's write end the child's standard output; the next action closes the read
        // end, which the child has no use for.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // Kept as strings because argv wants writable character pointers, which a literal cannot
        // give.
        std::string program = M4TR_PROGRAM_FILE, arg = option;
        char* argv[] = {program.data(), arg.data(), nullptr};
        pid_t pid = 0;
        // Returns an error number instead of setting errno, and fills in pid only on success.
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end has to go before reading starts: while it is open,
        // read never reports the end of the output and the loop below would hang.
        close(out[1]);
        std::string text;
        char buffer[512];
        // Runs until read returns 0 at the end of the output or -1 on an error, and not at all if
        // the spawn failed. Emptying the pipe before waitpid also keeps the child from blocking on
        // a full one.
        for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        // Checked only now, so that a failed spawn leaves the test after the pipe and the file
        // actions have been released.
        ASSERT_EQ(spawned, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(ExitedWith(status, 0));
        EXPECT_EQ(text.rfind("Usage: M4TR_x64 [FILE] [/restart]\n", 0), 0u) << text;
        for (const char* part : {"/restart", "-h, --help", ".proj", ".mmf"})
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        for (const char* folder : {"appdata", "profile", "temp"})
            EXPECT_TRUE(fs::is_empty(env.Root() / folder)) << "no user folder, log or session was made";
    }
}

// The shutdown request a second session sends (after its user agreed to
// close this one) arrives while the guide waits for the user, in its
// first-start question (the toolkit's own message box) or on a page (a
// dialog of ours): the waiting window is cancelled and the session ends.
TEST(Program, ShutdownRequestClosesTheGuideWaitingForTheUser)
{
    ASSERT_TRUE(CanPressKeys()) << "answering the program's boxes needs libXtst.so.6 (package libxtst6)";
    // Both states are tried with a fresh user, since the question belongs to the first start.
    for (const bool onPage : {false, true})
    {
        SCOPED_TRACE(onPage ? "guide page open" : "guide question open");
        ProgramEnv env(true);
        XConnection dpy(env.Display.Name());
        ASSERT_NE(dpy.Get(), nullptr);
        Program first(env.ProgramFile());
        ASSERT_NE(StartAndWait(env, dpy.Get(), first), 0u);
        const Window question = WaitForWindow(dpy.Get(), first, "M4TR", kStartTimeout);
        ASSERT_NE(question, 0u) << "the first start asked nothing";
        if (onPage)
        {
            PressKey(dpy.Get(), question, XK_Return); // Yes
            ASSERT_NE(WaitForWindow(dpy.Get(), first, "M4TR walk-through guide", kStartTimeout), 0u)
                << env.ReadLog();
        }

        // Sent as a second session sends it, from this process.
        CM4TRApp& self = theApp();
        self.ProcessID = static_cast<std::uint32_t>(::getpid());
        ASSERT_EQ(self.PostToMailslot(static_cast<std::uint32_t>(first.Pid()), "Shutdown"), 0);
        const auto status = first.WaitForExit(kStartTimeout);
        EXPECT_TRUE(ExitedWith(status, 0)) << "the session did not end\n" << env.ReadLog();
        // Taken after the exit, so the log holds the shutdown to its last line.
        const std::string log = env.ReadLog();
        for (const char* line : {"Preparing to force shutdown", "Shutdown complete"})
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        // The question waits modally and is cancelled; a page waits beside
        // the work, as any window, and closes with the main window.
        EXPECT_EQ(log.find("Cancelled 1 open dialog(s)") != std::string::npos, !onPage) << log;
    }
}
