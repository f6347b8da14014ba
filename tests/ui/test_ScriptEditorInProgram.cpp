// The script editor plug-in in the real program: the Scripts menu's "New
// script..." and "Edit script..." open it with the keyboard, as a user
// would; a picture of it goes to program-images.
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

namespace
{
constexpr int kSeipScriptsMenu = 7; // position in the menu bar

// Opens the Scripts menu and presses the item's mnemonic.
bool SeipChooseScriptItem(::Display* dpy, Window frame, unsigned long mnemonic)
{
    const int before = OpenMenus(dpy);
    bool open = false;
    for (int attempt = 0; attempt < 4 && !open; ++attempt)
    {
        if (OpenMenus(dpy) <= before)
            PressKey(dpy, frame, XK_F10);
        open = WaitForMenus(dpy, before + 1, 10s);
    }
    if (!open)
        return false;
    for (int i = 0; i < kSeipScriptsMenu; ++i)
        PressKeyInPlace(dpy, XK_Right);
    PressKeyInPlace(dpy, XK_Down);
    PressKeyInPlace(dpy, mnemonic);
    return true;
}
} // namespace

TEST(ScriptEditorInProgram, TheScriptsMenuOpensTheEditorOnNewAndExistingScripts)
{
    ASSERT_TRUE(CanPressKeys()) << "driving the menus needs libXtst.so.6 (package libxtst6)";
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    // A script of the user's own: the script list is read from this folder.
    const fs::path scripts = env.Root() / "profile" / "M4TR" / "Resources" / "02.09.3.1 x64" / "Scripts";
    fs::create_directories(scripts);
    std::ofstream(scripts / "aaa_probe.qs", std::ios::binary) << "// probe\nint n = 1\n";

    Program program(env.ProgramFile(), {});
    const Window frame = WaitForWindow(dpy.Get(), program, "Untitled - M4TR", 60s);
    ASSERT_NE(frame, 0u) << env.ReadLog();
    ASSERT_TRUE(env.WaitForLogLine("Updating extensions menu", 60s)) << env.ReadLog();
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    fs::create_directories(pictures);

    ASSERT_TRUE(SeipChooseScriptItem(dpy.Get(), frame, XK_n));
    const Window editor = WaitForWindow(dpy.Get(), program, "M4TR Script Editor - Untitled", 30s);
    ASSERT_NE(editor, 0u) << env.ReadLog();
    EXPECT_TRUE(env.WaitForLogLine("OnScriptNew(CMainFrame)", 10s));
    EXPECT_TRUE(SaveWindowPng(dpy.Get(), editor, pictures / "program_script_editor.png", 10000ms));
    EXPECT_EQ(env.ReadLog().find("cannot get 'UI.ScriptEditor.EditScriptUI' function"), std::string::npos)
        << env.ReadLog();
    // Its File menu, with our pictures beside New, Open and Save.
    const int menusBefore = OpenMenus(dpy.Get());
    ClickInWindow(dpy.Get(), editor, 16, 11);
    if (WaitForMenus(dpy.Get(), menusBefore + 1, 10s))
    {
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(SaveWindowPng(dpy.Get(), DefaultRootWindow(dpy.Get()),
                                  pictures / "program_script_editor_menu.png", 10000ms));
    }
    else
        ADD_FAILURE() << "the editor's File menu did not open";
    PressKeyInPlace(dpy.Get(), XK_Escape);
    std::this_thread::sleep_for(300ms);
    // Its close box only hides the shared editor.
    SendDeleteWindow(dpy.Get(), editor);
    std::this_thread::sleep_for(500ms);

    // "Edit script..." asks which script: a click on the first, ours, and
    // Return.
    ASSERT_TRUE(SeipChooseScriptItem(dpy.Get(), frame, XK_e));
    const Window pick = WaitForWindow(dpy.Get(), program, "Select script to edit", 30s);
    ASSERT_NE(pick, 0u) << env.ReadLog();
    std::this_thread::sleep_for(300ms);
    ActivateWindow(dpy.Get(), pick);
    ClickInWindow(dpy.Get(), pick, 30, 10);
    std::this_thread::sleep_for(300ms);
    PressKey(dpy.Get(), pick, XK_Return);
    const Window edited = WaitForWindow(dpy.Get(), program, "M4TR Script Editor - aaa_probe", 30s);
    EXPECT_NE(edited, 0u) << env.ReadLog();
    if (edited)
        SendDeleteWindow(dpy.Get(), edited);

    SendDeleteWindow(dpy.Get(), frame);
    const std::optional<int> status = program.WaitForExit(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << env.ReadLog();
}
