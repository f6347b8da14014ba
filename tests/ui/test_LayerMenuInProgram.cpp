// The map layer commands in the real program's menus, reached with the
// keyboard as a user would: a mosaic opened from the command line is the
// shown layer, the File menu's Close submenu offers the layer commands (its
// picture goes to program-images/layer_commands_menu.png) and "Close active
// map layer" asks about the layer's saved version.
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
// A height-field mosaic of 2 x 2 empty tiles: only its master file, no tile files.
void WriteEmptyMosaic(const fs::path& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "M4TR Mosaic master file\r\n#MosaicName:\tRoads\r\n#MosaicType:\tHF\r\n#FileExt:\thff\r\n"
           "#nPxlsX:\t64\r\n#nPxlsY:\t64\r\n#nMapsX:\t2\r\n#nMapsY:\t2\r\n#SubMapSize:\t32\r\n"
           "#HorizScale:\t10.000000\r\n#WrapFlag:\tFALSE\r\n";
    for (int k = 0; k < 4; ++k)
        out << "#TileState:\t" << k << "\tFREE\r\n";
    out << "#EOF";
}
} // namespace

TEST(LayerMenuInProgram, TheCloseSubmenuOffersTheLayerCommandsForTheShownLayer)
{
    ASSERT_TRUE(CanPressKeys()) << "driving the menus needs libXtst.so.6 (package libxtst6)";
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    const fs::path mosaic = env.Root() / "Roads.mmf";
    WriteEmptyMosaic(mosaic);
    Program program(env.ProgramFile(), {mosaic.string()});
    const Window frame = WaitForWindow(dpy.Get(), program, "Untitled - M4TR", 60s);
    ASSERT_NE(frame, 0u) << env.ReadLog();
    ASSERT_TRUE(env.WaitForLogLine("ShowMap('Roads')", 60s)) << env.ReadLog();

    // F10 opens the File menu, Down enters it, "c" opens its Close submenu.
    // The pointer stays clear of the menus, which would otherwise take the
    // item under it.
    ParkPointer(dpy.Get());
    const int before = OpenMenus(dpy.Get());
    // A key pressed while the window is still settling after start-up may
    // be lost: press again until the menu is open. F10 also closes an open
    // menu, so each press waits long enough for a slow machine to show it.
    bool open = false;
    for (int attempt = 0; attempt < 4 && !open; ++attempt)
    {
        if (OpenMenus(dpy.Get()) <= before)
            PressKey(dpy.Get(), frame, XK_F10);
        open = WaitForMenus(dpy.Get(), before + 1, 10s);
    }
    ASSERT_TRUE(open);
    // On a loaded machine a key pressed while the menu is still being laid
    // out may be lost too: "c" again while the submenu has not opened.
    PressKeyInPlace(dpy.Get(), XK_Down);
    bool submenu = false;
    for (int attempt = 0; attempt < 3 && !submenu; ++attempt)
    {
        if (OpenMenus(dpy.Get()) <= before + 1)
            PressKeyInPlace(dpy.Get(), XK_c);
        submenu = WaitForMenus(dpy.Get(), before + 2, 10s);
    }
    ASSERT_TRUE(submenu);
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    EXPECT_TRUE(SaveWindowPng(dpy.Get(), DefaultRootWindow(dpy.Get()), pictures / "layer_commands_menu.png", 10000ms));

    // "Close active map layer": the mosaic counts as saved, so the user is
    // asked whether its saved version leaves the project too.
    PressKeyInPlace(dpy.Get(), XK_a);
    const Window box = WaitForWindow(dpy.Get(), program, "M4TR", 30s);
    EXPECT_NE(box, 0u) << env.ReadLog();
    EXPECT_TRUE(env.WaitForLogLine("OnFileClose(Roads) (CMainFrame)", 10s)) << env.ReadLog();
    if (box)
        PressKey(dpy.Get(), box, XK_Escape);

    SendDeleteWindow(dpy.Get(), frame);
    const std::optional<int> status = program.WaitForExit(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << env.ReadLog();
}
