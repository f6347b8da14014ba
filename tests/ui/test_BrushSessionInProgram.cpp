// A brush session in the real program under the window manager: an image
// opened from the command line, its brush taken through the Tools menu,
// strokes painted with the mouse, the menus opened again and the brush
// window closed. The program reports no toolkit fault on its error output
// meanwhile and after (the driver fails the test on one).
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <wx/image.h>

#include <X11/keysym.h>

#include "ProgramDriver.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace m4tr::test;

namespace
{
// Opens the Tools menu of the main window with a click on its title (where
// the main road's walk finds it too); the keys then walk the open menu,
// which holds the keyboard from the moment it shows.
bool OpenToolsMenu(::Display* dpy, Window frame)
{
    const int before = OpenMenus(dpy);
    ActivateWindow(dpy, frame);
    ClickInWindow(dpy, frame, 298, 12);
    return WaitForMenus(dpy, before + 1, 10s);
}
} // namespace

TEST(BrushSessionInProgram, PaintingAndTheMenusRaiseNoToolkitFault)
{
    ASSERT_TRUE(CanPressKeys()) << "driving the program needs libXtst.so.6 (package libxtst6)";
    ProgramEnv env;
    XConnection dpy(env.Display.Name());
    ASSERT_NE(dpy.Get(), nullptr);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage image(256, 192);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
            image.SetRGB(x, y, static_cast<unsigned char>(x), static_cast<unsigned char>(y), 90);
    const fs::path file = env.Root() / "photo.png";
    ASSERT_TRUE(image.SaveFile(file.string(), wxBITMAP_TYPE_PNG));

    Program program(env.ProgramFile(), {file.string()});
    const Window frame = WaitForWindow(dpy.Get(), program, "Untitled - M4TR", 60s);
    ASSERT_NE(frame, 0u) << env.ReadLog();
    ASSERT_TRUE(env.WaitForLogLine("Calculation complete", 60s)) << env.ReadLog();

    // Tools > RGB brush, the fourth item the image's brushes leave enabled
    // (after Zoom and the texture brushes).
    ASSERT_TRUE(OpenToolsMenu(dpy.Get(), frame));
    for (int i = 0; i < 4; ++i)
    {
        PressKeyInPlace(dpy.Get(), XK_Down);
        std::this_thread::sleep_for(100ms);
    }
    PressKeyInPlace(dpy.Get(), XK_Return);
    const Window brush = WaitForWindow(dpy.Get(), program, "RGB brush tool", 30s);
    ASSERT_NE(brush, 0u) << env.ReadLog();

    const ScreenRect r = WindowRect(dpy.Get(), frame);
    for (int stroke = 0; stroke < 4; ++stroke)
    {
        const int y = r.Height / 3 + stroke * 30;
        DragInWindow(dpy.Get(), frame, r.Width / 4, y, r.Width / 2, y + 20, 20);
        std::this_thread::sleep_for(300ms);
    }
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(OpenToolsMenu(dpy.Get(), frame));
        std::this_thread::sleep_for(500ms);
        PressKeyInPlace(dpy.Get(), XK_Escape);
        PressKeyInPlace(dpy.Get(), XK_Escape);
        std::this_thread::sleep_for(500ms);
    }
    SendDeleteWindow(dpy.Get(), brush);
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(program.ToolkitFaults().empty()) << ::testing::PrintToString(program.ToolkitFaults());
}
