// The real program's exit with a plug-in window open: a height field opened
// from the command line, the 3D renderer opened from the Extensions menu, and
// File -> Exit. The process ends, the renderer is closed before the event
// loop ends and the settings are saved. A picture of the renderer goes to
// program-images/exit_renderer_open.png. Opening and closing the renderer
// attaches no invalid handle.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>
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

// A height-field mosaic named as the project's height field: 2 x 2 empty
// tiles, only its master file.
void WriteHeightfieldMosaic(const fs::path& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "M4TR Mosaic master file\r\n#MosaicName:\tHF\r\n#MosaicType:\tHF\r\n#FileExt:\thff\r\n"
           "#nPxlsX:\t64\r\n#nPxlsY:\t64\r\n#nMapsX:\t2\r\n#nMapsY:\t2\r\n#SubMapSize:\t32\r\n"
           "#HorizScale:\t10.000000\r\n#WrapFlag:\tFALSE\r\n";
    for (int k = 0; k < 4; ++k)
        out << "#TileState:\t" << k << "\tFREE\r\n";
    out << "#EOF";
}

// Opens the main menu bar's first menu with F10; a key pressed while the
// window still settles may be lost, so it is pressed again until a menu is
// open.
bool OpenMenuBar(::Display* dpy, Window frame)
{
    const int before = OpenMenus(dpy);
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        if (OpenMenus(dpy) <= before)
            PressKey(dpy, frame, XK_F10);
        if (WaitForMenus(dpy, before + 1, 10s))
            return true;
    }
    return false;
}

long Position(const std::vector<std::string>& lines, const std::string& line)
{
    const auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
}
void Key(::Display* dpy, unsigned long keysym)
{
    PressKeyInPlace(dpy, keysym);
    std::this_thread::sleep_for(300ms);
}

// Opens the 3D renderer from the Extensions menu: the seventh menu; the
// renderer is the first plug-in with items there (after "Extension
// manager..." and a separator), and "Open 3D renderer" is its first item.
// The renderer's window once it has drawn a frame, or 0.
Window OpenRenderer(ProgramEnv& env, ::Display* dpy, Program& program, Window frame)
{
    const int before = OpenMenus(dpy);
    // Keys pressed while a menu is still opening may be lost: the walk is
    // started again from a closed menu bar until the submenu is open.
    bool submenu = false;
    for (int attempt = 0; attempt < 4 && !submenu; ++attempt)
    {
        for (int escape = 0; escape < 4 && OpenMenus(dpy) > before; ++escape)
            Key(dpy, XK_Escape);
        if (!OpenMenuBar(dpy, frame))
            return 0;
        // An item chosen first: from a chosen item Right goes on to the next
        // menu. Home then chooses the manager, Down the renderer's submenu.
        Key(dpy, XK_Down);
        for (int i = 0; i < 6; ++i)
            Key(dpy, XK_Right);
        Key(dpy, XK_Home);
        Key(dpy, XK_Down);
        Key(dpy, XK_Right);
        submenu = WaitForMenus(dpy, before + 2, 5s);
    }
    if (!submenu)
        return 0;
    Key(dpy, XK_Home);
    Key(dpy, XK_Return);
    const Window renderer = WaitForWindow(dpy, program, "Tessaron", kTimeout);
    // Once the menus have gone and a frame has been drawn.
    for (int wait = 0; wait < 100 && OpenMenus(dpy) > before; ++wait)
        std::this_thread::sleep_for(100ms);
    if (renderer && !env.WaitForLogLine("CTessaronWnd::DrawScene - done!", kTimeout))
        return 0;
    return renderer;
}

// File -> Exit ("E&xit"), again while the command has not arrived.
bool ChooseExit(ProgramEnv& env, ::Display* dpy, Window frame)
{
    const int before = OpenMenus(dpy);
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        for (int escape = 0; escape < 4 && OpenMenus(dpy) > before; ++escape)
            Key(dpy, XK_Escape);
        if (!OpenMenuBar(dpy, frame))
            return false;
        Key(dpy, XK_Down);
        Key(dpy, XK_x);
        if (env.WaitForLogLine("OnClose (CMainFrame)", 10s))
            return true;
    }
    return false;
}
// The real program started on a height-field mosaic of its own.
struct HeightFieldSession
{
    HeightFieldSession() : Dpy(Env.Display.Name())
    {
        const fs::path mosaic = Env.Root() / "Hills.mmf";
        WriteHeightfieldMosaic(mosaic);
        Run = std::make_unique<Program>(Env.ProgramFile(), std::vector<std::string>{mosaic.string()});
    }
    // The main window once the map is shown; 0 when it did not come.
    Window WaitForMap()
    {
        const Window frame = WaitForWindow(Dpy.Get(), *Run, "Untitled - M4TR", kTimeout);
        return frame && Env.WaitForLogLine("ShowMap('HF')", kTimeout) ? frame : 0;
    }

    ProgramEnv Env;
    XConnection Dpy;
    std::unique_ptr<Program> Run;
};

// The steps both tests share: the program on its height field with the 3D
// renderer open and drawn, and File -> Exit ending the process cleanly.
class ExitInProgram : public ::testing::Test
{
  protected:
    void OpenRendererOnMap()
    {
        ASSERT_TRUE(CanPressKeys()) << "driving the menus needs libXtst.so.6 (package libxtst6)";
        Session.emplace();
        ASSERT_NE(Dpy(), nullptr);
        Frame = Session->WaitForMap();
        ASSERT_NE(Frame, 0u) << Env().ReadLog();
        Renderer = OpenRenderer(Env(), Dpy(), *Session->Run, Frame);
        ASSERT_NE(Renderer, 0u) << "the 3D renderer did not open and draw\n" << Env().ReadLog();
    }

    void ExitAndWaitForCleanEnd()
    {
        ASSERT_TRUE(ChooseExit(Env(), Dpy(), Frame)) << "File -> Exit did not arrive";
        const std::optional<int> status = Session->Run->WaitForExit(kTimeout);
        ASSERT_TRUE(status.has_value()) << "the program did not end after File -> Exit\n" << Env().ReadLog();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Env().ReadLog();
    }

    ProgramEnv& Env() { return Session->Env; }
    ::Display* Dpy() { return Session->Dpy.Get(); }

    std::optional<HeightFieldSession> Session;
    Window Frame = 0;
    Window Renderer = 0;
};
} // namespace

TEST_F(ExitInProgram, ExitWithThe3DViewOpenEndsTheProcessAndSavesTheSettings)
{
    ASSERT_NO_FATAL_FAILURE(OpenRendererOnMap());
    std::this_thread::sleep_for(500ms);
    const fs::path pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
    fs::create_directories(pictures);
    EXPECT_TRUE(SaveWindowPng(Dpy(), Renderer, pictures / "exit_renderer_open.png", 10000ms));
    ASSERT_NO_FATAL_FAILURE(ExitAndWaitForCleanEnd());

    const std::vector<std::string> lines = Env().LogLines();
    const long closed = Position(lines, "CTessaronWnd::HideWnd - done");
    const long loopEnded = Position(lines, "Application shutdown");
    EXPECT_GE(closed, 0) << "the renderer was not closed\n" << Env().ReadLog();
    EXPECT_LT(closed, loopEnded) << "the renderer was closed only after the event loop ended";
    EXPECT_GE(Position(lines, "CM4TRApp::ExitInstance - saving settings"), 0);
    EXPECT_GE(Position(lines, "Shutdown complete"), 0);
    EXPECT_TRUE(fs::exists(Env().UserDir() / "Settings" / "paths.ini.xml")) << "settings are saved at exit";
}

// A session that opens the 3D view on a height field, closes it with its
// close box and exits hands no plug-in a dead or empty handle to attach.
// (Without a map the renderer's menu item is greyed.)
TEST_F(ExitInProgram, OpeningAndClosingThe3DViewAttachesNoInvalidHandle)
{
    ASSERT_NO_FATAL_FAILURE(OpenRendererOnMap());
    SendDeleteWindow(Dpy(), Renderer);
    ASSERT_TRUE(Env().WaitForLogLine("CTessaronWnd::HideWnd - done", kTimeout)) << Env().ReadLog();
    ASSERT_NO_FATAL_FAILURE(ExitAndWaitForCleanEnd());
    const std::string log = Env().ReadLog();
    EXPECT_EQ(log.find("invalid variable handle"), std::string::npos) << log;
}
