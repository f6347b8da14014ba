// The real program's main window under the test display: an error report
// pops the event log window up beside it, its close box only hides it, and
// pictures of both windows are written under the build folder
// (program-images).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "ProgramDriver.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace m4tr::test;

namespace
{
constexpr auto kTimeout = 60s;

// Waits while the program runs until no viewable window has the title.
bool WaitUntilGone(::Display* dpy, Program& program, const std::string& title)
{
    const auto end = std::chrono::steady_clock::now() + kTimeout;
    while (std::chrono::steady_clock::now() < end && program.Running())
    {
        if (!FindWindow(dpy, program.Pid(), title))
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}
} // namespace

TEST(ProgramFrame, AnErrorPopsUpTheEventLogWhichItsCloseBoxOnlyHides)
{
    ASSERT_TRUE(CanPressKeys()) << "answering the program's boxes needs libXtst.so.6 (package libxtst6)";
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    // A file of a kind the program does not know: shown in a box.
    const fs::path file = env.Root() / "notes.zzz";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    // An error report of the start-up: the user's paths file is unreadable.
    fs::create_directories(env.UserDir() / "Settings");
    f = std::fopen((env.UserDir() / "Settings" / "paths.ini.xml").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<varlist name=\"Paths\"", f);
    std::fclose(f);

    Program program(env.ProgramFile(), {file.string()});
    const Window frame = WaitForWindow(dpy.Get(), program, "Untitled - M4TR", kTimeout);
    ASSERT_NE(frame, 0u);
    const Window box = WaitForWindow(dpy.Get(), program, "M4TR", kTimeout);
    ASSERT_NE(box, 0u);
    const Window log = WaitForWindow(dpy.Get(), program, "Event log", kTimeout);
    ASSERT_NE(log, 0u) << "the error did not show the event log\n" << env.ReadLog();
    PressKey(dpy.Get(), box, XK_Return);

    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    fs::create_directories(pictures);
    EXPECT_TRUE(SaveWindowPng(dpy.Get(), frame, pictures / "program_main_window.png", 10000ms));
    EXPECT_TRUE(SaveWindowPng(dpy.Get(), log, pictures / "program_event_log.png", 10000ms));

    SendDeleteWindow(dpy.Get(), log);
    EXPECT_TRUE(WaitUntilGone(dpy.Get(), program, "Event log"));
    EXPECT_TRUE(program.Running()) << "closing the log window closes nothing else";

    SendDeleteWindow(dpy.Get(), frame);
    const std::optional<int> status = program.WaitForExit(kTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << env.ReadLog();
}
