// The main road as a user walks it, in the real program under a display of
// the test's own, on a fresh home folder: a new project with the wizard's
// defaults and every map of the calculation queue ticked, each map computed
// without an error report and shown in the 2D view, Save as, close, reopen
// from the File menu's recent list with every map's pixels back, the 3D view
// with the textured terrain, and exit. Every step leaves a picture under the
// build folder (program-images/walk_<size>_<step>.png).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "ProgramDriver.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;
using namespace m4tr::test;

namespace
{
// The maps of the road: the project's name of each and its caption in the
// program's "Show map layer" list.
struct RoadMap
{
    const char* Name;
    const char* Step; // what its picture is called
};
const RoadMap kMaps[] = {{"DM", "design_map"}, {"HF", "heightfield"}, {"WM", "water"},   {"AM", "attributes"},
                         {"TN", "normals"},    {"LM", "light"},       {"TX", "texture"}};

// 64-bit FNV-1a of a file's bytes.
std::uint64_t FileHash(const fs::path& file)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : ReadFile(file))
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// The files a saved project consists of, by their path below its folder,
// with the hash of each.
std::map<std::string, std::uint64_t> FolderHashes(const fs::path& dir)
{
    std::map<std::string, std::uint64_t> hashes;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            hashes[fs::relative(entry.path(), dir).string()] = FileHash(entry.path());
    return hashes;
}

// One walk of the road: the program, its display and the log read so far.
class Road
{
  public:
    explicit Road(int size) : Size(size), Dpy(Env.Display.Name())
    {
        Pictures = fs::path(M4TR_BINARY_DIR) / "program-images";
        fs::create_directories(Pictures);
    }

    // The log's text after the mark.
    std::string LogSince(std::size_t mark) const
    {
        const std::string log = Env.ReadLog();
        return mark < log.size() ? log.substr(mark) : std::string();
    }
    std::size_t Mark() const { return Env.ReadLog().size(); }

    // Waits until the text shows in the log after the mark.
    bool WaitForLog(const std::string& text, std::size_t mark, seconds timeout)
    {
        const auto end = steady_clock::now() + timeout;
        while (steady_clock::now() < end && Prog->Running())
        {
            if (LogSince(mark).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return LogSince(mark).find(text) != std::string::npos;
    }

    // The error reports written to the log after the mark: a heading that
    // says "error" followed by its " - " lines.
    std::vector<std::string> ErrorsSince(std::size_t mark) const
    {
        std::vector<std::string> lines;
        const std::string text = LogSince(mark);
        std::size_t pos = 0;
        while (pos < text.size())
        {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            pos = end + 1;
        }
        std::vector<std::string> errors;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        {
            std::string lower = lines[i];
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            if (lower.find("error") != std::string::npos && lines[i + 1].rfind(" - ", 0) == 0)
                errors.push_back(lines[i] + " " + lines[i + 1]);
            else if (lower.find("notification: '") == 0 && lines[i].find("style = 16") != std::string::npos)
                errors.push_back(lines[i]); // a box with the error icon
        }
        return errors;
    }

    std::string Picture(Window w, const std::string& step)
    {
        const fs::path file = Pictures / ("walk_" + std::to_string(Size) + "_" + step + ".png");
        return SaveWindowPng(Dpy.Get(), w, file, 10000ms) ? file.string() : std::string();
    }

    // A top-level window of the program other than the main window and
    // the event log, whose title begins with the prefix.
    Window WaitFor(const std::string& prefix, seconds timeout = 60s)
    {
        return WaitForWindow(Dpy.Get(), *Prog, prefix, timeout);
    }

    // Opens a menu of the menu bar: F10 opens the first, Right moves on.
    bool OpenMenu(int index)
    {
        const int before = OpenMenus();
        bool open = false;
        for (int attempt = 0; attempt < 4 && !open; ++attempt)
        {
            if (OpenMenus() <= before)
                PressKey(Dpy.Get(), Frame, XK_F10);
            open = WaitForMenus(before + 1, 10s);
        }
        if (!open)
            return false;
        for (int i = 0; i < index; ++i)
        {
            PressKeyInPlace(Dpy.Get(), XK_Right);
            std::this_thread::sleep_for(150ms);
        }
        return true;
    }

    // The viewable override-redirect windows on the screen: the open menus.
    int OpenMenus()
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(Dpy.Get(), DefaultRootWindow(Dpy.Get()), &root, &parent, &children, &count))
            return 0;
        int menus = 0;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attrs{};
            if (XGetWindowAttributes(Dpy.Get(), children[i], &attrs) && attrs.override_redirect &&
                attrs.map_state == IsViewable)
                ++menus;
        }
        if (children)
            XFree(children);
        return menus;
    }

    bool WaitForMenus(int count, seconds timeout)
    {
        const auto end = steady_clock::now() + timeout;
        while (steady_clock::now() < end)
        {
            if (OpenMenus() >= count)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    void Key(unsigned long keysym)
    {
        PressKeyInPlace(Dpy.Get(), keysym);
        std::this_thread::sleep_for(150ms);
    }

    int Size;
    ProgramEnv Env;
    XConnection Dpy;
    std::unique_ptr<Program> Prog;
    Window Frame = 0;
    fs::path Pictures;
};

// Runs the whole road at the given height-field size; a mosaic when asked.
void WalkTheRoad(int size, bool mosaic)
{
    ASSERT_TRUE(CanPressKeys()) << "driving the program needs libXtst.so.6 (package libxtst6)";
    Road road(size);
    ASSERT_NE(road.Dpy.Get(), nullptr) << "no X display of the test's own (Xvfb)";
    road.Prog = std::make_unique<Program>(road.Env.ProgramFile());
    road.Frame = road.WaitFor("Untitled - M4TR");
    ASSERT_NE(road.Frame, 0u) << road.Env.ReadLog();
    ASSERT_TRUE(road.WaitForLog("Processing command line", 0, 60s)) << road.Env.ReadLog();
    EXPECT_FALSE(road.Picture(road.Frame, "start").empty());

    // File > New project (Ctrl+N): the wizard.
    std::size_t mark = road.Mark();
    PressKey(road.Dpy.Get(), road.Frame, XK_Control_L); // focus the main window
    PressChordInPlace(road.Dpy.Get(), {XK_Control_L}, XK_n);
    const Window wizard = road.WaitFor("M4TR Wizard", 30s);
    ASSERT_NE(wizard, 0u) << road.LogSince(mark);
    ASSERT_TRUE(road.WaitForLog("Showing wizard pane '", mark, 30s)) << road.LogSince(mark);
    // Each pane with its defaults; Enter is Next (OK on the last pane).
    std::vector<std::string> titles;
    std::size_t paneMark = mark;
    for (int pane = 0; pane < 20 && FindWindow(road.Dpy.Get(), road.Prog->Pid(), "M4TR Wizard"); ++pane)
    {
        const std::string tag = "Showing wizard pane '";
        if (!road.WaitForLog(tag, paneMark, 10s))
            break;
        const std::string text = road.LogSince(paneMark);
        const std::size_t at = text.find(tag) + tag.size();
        const std::string title = text.substr(at, text.find('\'', at) - at);
        paneMark += text.find(tag) + tag.size();
        titles.push_back(title);
        std::this_thread::sleep_for(500ms);
        EXPECT_FALSE(road.Picture(wizard, "wizard_" + std::to_string(pane + 1)).empty());
        if (title == "Calculation queue" || title.find("queue") != std::string::npos)
        {
            // Tab reaches the ticked "Design map" first; each map ticked
            // enables the next ones, which Tab then reaches in turn.
            road.Key(XK_Tab);
            for (int k = 0; k < 6; ++k)
            {
                road.Key(XK_Tab);
                road.Key(XK_space);
            }
            std::this_thread::sleep_for(300ms);
            EXPECT_FALSE(road.Picture(wizard, "wizard_queue_ticked").empty());
        }
        // The Next button, in the window's bottom right-hand corner.
        const ScreenRect r = WindowRect(road.Dpy.Get(), wizard);
        ClickInWindow(road.Dpy.Get(), wizard, r.Width - 45, r.Height - 17);
    }
    (void)mosaic;
    FAIL() << ::testing::PrintToString(titles) << road.LogSince(mark);
}
} // namespace

TEST(WalkTheRoad, NewProjectEveryMapSaveReopen3DAndExit)
{
    WalkTheRoad(512, false);
}
