// A menu script in the user's resources, in the real program: start-up reads
// it, its item appears in the Extensions menu (picture under program-images)
// and choosing the item with the keyboard runs its script through the
// script plug-in.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "ProgramDriver.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace m4tr::test;

TEST(MenuScriptsInProgram, AnItemOfAMenuScriptRunsItsScriptFromTheExtensionsMenu)
{
    ASSERT_TRUE(CanPressKeys()) << "driving the menus needs libXtst.so.6 (package libxtst6)";
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    // The first start copies the delivered resources beside this file and
    // keeps it. Its script is a command nobody defined: the script
    // plug-in's report shows that the script ran.
    const fs::path menus = env.Root() / "profile" / "M4TR" / "Resources" / "02.09.3.1 x64" / "Menu";
    fs::create_directories(menus);
    std::ofstream(menus / "probe.qmenu", std::ios::binary)
        << "VERSION 1\r\nMENU EXTENSIONS \"Menu script probe\"\r\nmenu_script_probe_ran\r\nEND\r\n";

    Program program(env.ProgramFile(), {});
    const Window frame = WaitForWindow(dpy.Get(), program, "Untitled - M4TR", 60s);
    ASSERT_NE(frame, 0u) << env.ReadLog();
    ASSERT_TRUE(env.WaitForLogLine("Loading menu scripts", 60s)) << env.ReadLog();

    // F10 opens the File menu; Right moves to Extensions, the seventh menu.
    const int before = OpenMenus(dpy.Get());
    bool open = false;
    for (int attempt = 0; attempt < 4 && !open; ++attempt)
    {
        if (OpenMenus(dpy.Get()) <= before)
            PressKey(dpy.Get(), frame, XK_F10);
        open = WaitForMenus(dpy.Get(), before + 1, 10s);
    }
    ASSERT_TRUE(open);
    for (int i = 0; i < 6; ++i)
        PressKeyInPlace(dpy.Get(), XK_Right);
    std::this_thread::sleep_for(500ms);
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    EXPECT_TRUE(SaveWindowPng(dpy.Get(), DefaultRootWindow(dpy.Get()),
                              pictures / "program_extensions_menu.png", 10000ms));

    // The plug-ins' submenus come first; Up selects the last item.
    PressKeyInPlace(dpy.Get(), XK_Up);
    PressKeyInPlace(dpy.Get(), XK_Return);
    bool ran = false;
    for (int i = 0; i < 200 && !ran; ++i)
    {
        ran = env.ReadLog().find("Unrecognised command 'menu_script_probe_ran'") != std::string::npos;
        if (!ran)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(ran) << env.ReadLog();

    // A report may have shown a box or the event log: the frame still closes.
    SendDeleteWindow(dpy.Get(), frame);
    std::optional<int> status = program.WaitForExit(20s);
    if (!status)
    {
        if (const Window box = FindWindow(dpy.Get(), program.Pid(), "M4TR"))
            PressKey(dpy.Get(), box, XK_Return);
        SendDeleteWindow(dpy.Get(), frame);
        status = program.WaitForExit(60s);
    }
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << env.ReadLog();
}
