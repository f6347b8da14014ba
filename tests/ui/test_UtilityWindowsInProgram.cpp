// The RAM chart and the CPU throttle opened from the real program's
// Utilities menu with the keyboard, as a user would; pictures of both go to
// program-images.
#include <chrono>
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
constexpr int kUtilitiesMenu = 10; // position in the menu bar

// Opens the Utilities menu and presses the item's mnemonic.
bool UtwChooseUtility(::Display* dpy, Window frame, unsigned long mnemonic)
{
    const int before = OpenMenus(dpy);
    // A key pressed while the window is still settling may be lost: press
    // again until the menu is open.
    bool open = false;
    for (int attempt = 0; attempt < 4 && !open; ++attempt)
    {
        if (OpenMenus(dpy) <= before)
            PressKey(dpy, frame, XK_F10);
        open = WaitForMenus(dpy, before + 1, 10s);
    }
    if (!open)
        return false;
    for (int i = 0; i < kUtilitiesMenu; ++i)
        PressKeyInPlace(dpy, XK_Right);
    PressKeyInPlace(dpy, XK_Down);
    PressKeyInPlace(dpy, mnemonic);
    return true;
}
} // namespace

TEST(UtilityWindowsInProgram, RamChartAndCpuThrottleOpenFromTheUtilitiesMenu)
{
    ASSERT_TRUE(CanPressKeys()) << "driving the menus needs libXtst.so.6 (package libxtst6)";
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    Program program(env.ProgramFile(), {});
    const Window frame = WaitForWindow(dpy.Get(), program, "Untitled - M4TR", 60s);
    ASSERT_NE(frame, 0u) << env.ReadLog();
    ASSERT_TRUE(env.WaitForLogLine("Updating graph menu", 60s)) << env.ReadLog();
    {
        // Start-up logs each menu rebuild before it, in this order.
        const std::string log = env.ReadLog();
        size_t at = 0;
        for (const char* line : {"Updating climate menu", "Updating material menu", "Updating extensions menu",
                                 "Updating script menu", "Updating graph menu"})
        {
            at = log.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        }
        // A plain start attaches no dead or empty handle.
        EXPECT_EQ(log.find("invalid variable handle"), std::string::npos) << log;
    }
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    fs::create_directories(pictures);

    ASSERT_TRUE(UtwChooseUtility(dpy.Get(), frame, XK_r));
    const Window chart = WaitForWindow(dpy.Get(), program, "RAM chart", 30s);
    ASSERT_NE(chart, 0u) << env.ReadLog();
    EXPECT_TRUE(env.WaitForLogLine("OnOptionsRamchart (CMainFrame)", 10s));
    // A few samples of the running program.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(SaveWindowPng(dpy.Get(), chart, pictures / "program_ram_chart.png", 10000ms));

    ASSERT_TRUE(UtwChooseUtility(dpy.Get(), frame, XK_c));
    const Window throttle = WaitForWindow(dpy.Get(), program, "Throttle CPU usage", 30s);
    ASSERT_NE(throttle, 0u) << env.ReadLog();
    EXPECT_TRUE(env.WaitForLogLine("Showing CPU throttle dialog", 10s));
    EXPECT_TRUE(SaveWindowPng(dpy.Get(), throttle, pictures / "program_cpu_throttle.png", 10000ms));

    // Their close boxes: the throttle window goes, the chart only hides.
    SendDeleteWindow(dpy.Get(), throttle);
    EXPECT_TRUE(env.WaitForLogLine("Closing CPU throttle dialog", 10s)) << env.ReadLog();
    SendDeleteWindow(dpy.Get(), chart);

    SendDeleteWindow(dpy.Get(), frame);
    const std::optional<int> status = program.WaitForExit(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << env.ReadLog();
}
