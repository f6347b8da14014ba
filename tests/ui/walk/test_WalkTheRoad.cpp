// The main road as a user walks it, in the real program under a display of
// the test's own, on a fresh home folder: a new project with the wizard's
// defaults and every map of the calculation queue ticked, each map computed
// without an error report and shown in the 2D view, Save as, close, reopen
// from the File menu's recent list with every map's pixels back, the 3D view
// with the textured terrain, and exit. Every step leaves a picture under the
// build folder (program-images/walk_<size>_<step>.png).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>

#include <X11/Xatom.h>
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

// 64-bit FNV-1a of a file's bytes. Of a mosaic's master file (.mmf) the
// lines of the unified altitude scale are left out: the program works that
// scale out over all tiles at the end of a save, after the master files are
// written, so a project saved again names it where its first save did not.
// The tiles and every other line of the master file must be equal.
std::uint64_t FileHash(const fs::path& file)
{
    std::string bytes = ReadFile(file);
    if (file.extension() == ".mmf")
    {
        std::string kept;
        std::size_t at = 0;
        while (at < bytes.size())
        {
            std::size_t end = bytes.find('\n', at);
            end = end == std::string::npos ? bytes.size() : end + 1;
            const std::string line = bytes.substr(at, end - at);
            if (line.rfind("#UnifiedScale:", 0) != 0 && line.rfind("#GlobalMinAlt:", 0) != 0 &&
                line.rfind("#GlobalMaxAlt:", 0) != 0)
                kept += line;
            at = end;
        }
        bytes = kept;
    }
    std::uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : bytes)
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

// Whether the window says it is a dialog (a message box, say).
bool IsDialog(::Display* dpy, Window w)
{
    return PropertyHasAtom(dpy, w, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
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

    // The program's top-level windows whose title begins with the prefix.
    std::vector<Window> Windows(const std::string& prefix)
    {
        std::vector<Window> found;
        for (const Window w : ClientWindows(Dpy.Get()))
            if (WindowTitle(Dpy.Get(), w).rfind(prefix, 0) == 0)
                found.push_back(w);
        return found;
    }

    // Opens a menu of the menu bar with a click on its title (File, Edit,
    // View, ..., Extensions as index 0 to 6); the keys then walk it.
    bool OpenMenu(int index)
    {
        static const int kTitleX[] = {19, 59, 103, 171, 244, 298, 366};
        const std::set<Window> before = Popups();
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt)
        {
            // Other windows of the program (the 3D view) may lie over it.
            ActivateWindow(Dpy.Get(), Frame);
            std::this_thread::sleep_for(200ms);
            ClickInWindow(Dpy.Get(), Frame, kTitleX[index], 12);
            open = WaitForNewPopup(before, 5s);
        }
        std::this_thread::sleep_for(200ms);
        if (!open)
            SaveWindowPng(Dpy.Get(), DefaultRootWindow(Dpy.Get()),
                          Pictures / ("walk_" + std::to_string(Size) + "_menu_failed.png"), 2000ms);
        return open;
    }

    // The viewable override-redirect windows on the screen: open menus (and
    // tooltips, which come and go with the pointer).
    // Menus of one entry are small: the size that counts as a menu.
    std::set<Window> Popups(int minSize = 40)
    {
        std::set<Window> popups;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(Dpy.Get(), DefaultRootWindow(Dpy.Get()), &root, &parent, &children, &count))
            return popups;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attrs{};
            if (XGetWindowAttributes(Dpy.Get(), children[i], &attrs) && attrs.override_redirect &&
                attrs.map_state == IsViewable && attrs.width > minSize && attrs.height > minSize)
                popups.insert(children[i]);
        }
        if (children)
            XFree(children);
        return popups;
    }

    bool WaitForNewPopup(const std::set<Window>& before, seconds timeout, int minSize = 40)
    {
        const auto end = steady_clock::now() + timeout;
        while (steady_clock::now() < end)
        {
            for (const Window w : Popups(minSize))
                if (!before.count(w))
                    return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    bool WaitForTitle(const std::string& part, seconds timeout)
    {
        const auto end = steady_clock::now() + timeout;
        while (steady_clock::now() < end && Prog->Running())
        {
            if (WindowTitle(Dpy.Get(), Frame).find(part) != std::string::npos)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // File > Save > Save project as: the path typed into the file dialog,
    // then the program's acknowledgement answered.
    bool SaveAs(const fs::path& path)
    {
        const std::size_t mark = Mark();
        if (!OpenMenu(0))
            return false;
        // New project, Run batch, Open, Load, Save: its submenu opens on
        // "Save project", then "Save project as...".
        for (int i = 0; i < 5; ++i)
            Key(XK_Down);
        Key(XK_Right);
        Key(XK_Down);
        Key(XK_Return);
        return SaveInDialog(path, mark);
    }

    // The program's "Save as" file dialog: the path typed, then the
    // program's acknowledgement answered. True when the project was saved
    // with no error reported since the mark.
    bool SaveInDialog(const fs::path& path, std::size_t mark)
    {
        const Window dialog = WaitFor("Save as", 30s);
        if (!dialog)
        {
            // What is on the screen instead, for the failure's report.
            SaveWindowPng(Dpy.Get(), DefaultRootWindow(Dpy.Get()),
                          Pictures / ("walk_" + std::to_string(Size) + "_no_save_dialog.png"), 2000ms);
            return false;
        }
        // On a busy machine the dialog takes its keys a while after its
        // window appears, and keys typed before are lost: the path is typed
        // again until the dialog closes on it.
        for (int attempt = 0; attempt < 5 && FindWindow(Dpy.Get(), Prog->Pid(), "Save as") == dialog; ++attempt)
        {
            std::this_thread::sleep_for(attempt == 0 ? 1s : 3s);
            if (attempt == 0)
                Picture(dialog, "save_as_dialog");
            PressChordInPlace(Dpy.Get(), {XK_Control_L}, XK_a);
            // The file chooser completes folder names as they are typed;
            // a key that arrives while it inserts a completion can be lost,
            // and a wrong folder stops the dialog with an error box. Slow
            // typing lets each completion settle first.
            TypeTextInPlace(Dpy.Get(), path.string(), 40ms);
            std::this_thread::sleep_for(300ms);
            Key(XK_Return);
            const auto closed = steady_clock::now() + 20s;
            while (steady_clock::now() < closed && FindWindow(Dpy.Get(), Prog->Pid(), "Save as") == dialog)
                std::this_thread::sleep_for(200ms);
        }
        if (!WaitForLog("Project saved as '", mark, seconds(60 + Size * Size / 50000)))
            return false;
        const Window box = WaitFor("M4TR", 10s);
        Picture(box ? box : Frame, "saved_" + path.parent_path().filename().string());
        if (box)
            PressKey(Dpy.Get(), box, XK_Return);
        std::this_thread::sleep_for(500ms);
        return ErrorsSince(mark).empty();
    }

    // The top of the view's map tab strip in the main window, found on
    // the screen: the first tab's left edge is a line about 20 pixels high
    // at x = 2, a few pixels below the strip's white top row (the line's
    // ends are smoothed).
    std::optional<int> TabStripTop()
    {
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(Dpy.Get(), Frame, &attrs) || attrs.height < 40)
            return std::nullopt;
        const int h = std::min(attrs.height, 400);
        XImage* column = XGetImage(Dpy.Get(), Frame, 2, 0, 1, h, AllPlanes, ZPixmap);
        if (!column)
            return std::nullopt;
        auto at = [column](int y) { return XGetPixel(column, 0, y) & 0xffffff; };
        std::optional<int> top;
        for (int y = 3; y + 18 < h && !top; ++y)
        {
            if (at(y) == 0xffffff)
                continue;
            bool edge = true;
            for (int i = 1; i < 18 && edge; ++i)
                edge = at(y + i) == at(y);
            edge = edge && y + 24 < h && at(y + 24) != at(y); // no longer than a tab
            for (int white = y - 1; edge && white >= y - 3; --white)
                if (at(white) == 0xffffff)
                {
                    top = white;
                    break;
                }
        }
        XDestroyImage(column);
        return top;
    }

    // A click on the view's k-th map tab; the name of the map it shows,
    // empty when nothing was shown (no such tab, or the tab shown).
    std::string ClickMapTab(int top, int k)
    {
        const std::size_t mark = Mark();
        ClickInWindow(Dpy.Get(), Frame, 2 + 102 * k + 50, top + 12);
        const std::string tag = "ShowMap('";
        // A checked build prepares the view's display that many times slower.
        if (!WaitForLog(tag, mark, seconds(5 * M4TR_TEST_TIME_SCALE)))
            return std::string();
        const std::string text = LogSince(mark);
        const std::size_t at = text.find(tag) + tag.size();
        return text.substr(at, text.find('\'', at) - at);
    }

    // Shows each map of the view's map tabs in turn and pictures it; the
    // project's name of each shown map with its picture.
    std::map<std::string, std::string> ShowEachMap(const std::string& stage)
    {
        std::map<std::string, std::string> shown;
        // A project just opened shows its tabs once it is ready.
        std::optional<int> top = TabStripTop();
        for (int i = 0; i < 60 && !top; ++i)
        {
            std::this_thread::sleep_for(500ms);
            top = TabStripTop();
        }
        if (!top)
        {
            ADD_FAILURE() << "the view shows no map tabs";
            Picture(Frame, stage + "_no_tabs");
            return shown;
        }
        for (int k = 0; k < 16; ++k)
        {
            const std::size_t mark = Mark();
            std::string name = ClickMapTab(*top, k);
            // The tab already shown does nothing: another one first (later
            // tabs follow the one just shown). A project just opened may
            // still be busy: the tabs answer once it is ready.
            for (int attempt = 0; attempt < 6 && name.empty() && k == 0; ++attempt)
            {
                ClickMapTab(*top, 1);
                name = ClickMapTab(*top, k);
            }
            if (name.empty() && k == 0)
            {
                ADD_FAILURE() << "the map tabs at y = " << *top + 12 << " do not answer";
                Picture(Frame, stage + "_tabs_silent");
            }
            if (name.empty())
                break; // past the last tab
            // The view's buffer is rendered as a calculation of its own;
            // the picture follows once it is painted.
            (void)WaitForLog("Calculation complete", mark, seconds(15 + Size * Size / 1000000));
            std::this_thread::sleep_for(1s);
            shown[name] = Picture(Frame, stage + "_" + name);
            EXPECT_TRUE(ErrorsSince(mark).empty()) << name << ": " << ::testing::PrintToString(ErrorsSince(mark));
        }
        return shown;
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
        if (title == "Heightfield size" && mosaic)
        {
            // The width and height typed (the pane's first field has the
            // focus, the height's field comes next), then past the read-only
            // range fields and the horizontal scale to the mosaic box, ticked
            // with its tile size as the program chooses it.
            for (int field = 0; field < 2; ++field)
            {
                PressChordInPlace(road.Dpy.Get(), {XK_Control_L}, XK_a);
                TypeTextInPlace(road.Dpy.Get(), std::to_string(size));
                road.Key(XK_Tab);
            }
            for (int k = 0; k < 3; ++k)
                road.Key(XK_Tab);
            road.Key(XK_space);
            std::this_thread::sleep_for(300ms);
            EXPECT_FALSE(road.Picture(wizard, "wizard_size_typed").empty());
        }
        if (title == "Calculation queue")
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
    EXPECT_EQ(titles.size(), 13u) << ::testing::PrintToString(titles);

    // The queue runs as one calculation; the view shows its last map.
    ASSERT_TRUE(road.WaitForLog("Running AutoComplete", mark, 60s)) << road.LogSince(mark);
    if (mosaic)
    {
        // Mosaic tiles live beside the project file: the program asks for
        // the project to be saved first, and OK leads to its file dialog.
        const Window ask = road.WaitFor("M4TR", 60s);
        ASSERT_NE(ask, 0u) << "the question is not on the screen\n" << road.LogSince(mark);
        EXPECT_FALSE(road.Picture(ask, "must_save_question").empty());
        PressKey(road.Dpy.Get(), ask, XK_Return);
        EXPECT_TRUE(road.WaitForLog("Query: 'The project must be saved before proceeding.'", mark, 30s));
        const fs::path queueFile = road.Env.Root() / "queue" / "Walk.proj";
        fs::create_directories(queueFile.parent_path());
        ASSERT_TRUE(road.SaveInDialog(queueFile, mark)) << road.LogSince(mark);
    }
    const std::size_t queued = road.Mark();
    // The maps' calculation is the long part: in a checked (sanitizer) build
    // it takes as many times longer as every test's limit grows there.
    ASSERT_TRUE(road.WaitForLog("Calculation complete", queued - 200,
                                seconds((60 + size * size / 8000) * M4TR_TEST_TIME_SCALE)))
        << road.LogSince(mark);
    EXPECT_TRUE(road.ErrorsSince(mark).empty()) << ::testing::PrintToString(road.ErrorsSince(mark));
    EXPECT_EQ(FindWindow(road.Dpy.Get(), road.Prog->Pid(), "Event log"), 0u) << "the event log popped up";
    EXPECT_EQ(FindWindow(road.Dpy.Get(), road.Prog->Pid(), "M4TR"), 0u) << "a box is open";
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(road.Picture(road.Frame, "queue_done").empty());
    EXPECT_TRUE(SaveWindowPng(road.Dpy.Get(), DefaultRootWindow(road.Dpy.Get()),
                              road.Pictures / ("walk_" + std::to_string(size) + "_screen.png"), 10000ms));

    // Each map through View > Show map layer: the list's k-th entry.
    std::map<std::string, std::string> shown = road.ShowEachMap("computed");
    for (const RoadMap& m : kMaps)
        EXPECT_EQ(shown.count(m.Name), 1u) << m.Name << " is not offered: " << ::testing::PrintToString(shown);

    // Save as (Ctrl+Alt+S): the file dialog takes the path typed.
    const fs::path first = road.Env.Root() / "first" / "Walk.proj";
    const fs::path second = road.Env.Root() / "second" / "Walk.proj";
    fs::create_directories(first.parent_path());
    fs::create_directories(second.parent_path());
    ASSERT_TRUE(road.SaveAs(first)) << road.LogSince(mark);
    EXPECT_TRUE(fs::exists(first));
    if (mosaic)
    {
        // Mosaic maps are saved as their tiles of 512² (64 for each 4096²
        // map), and no file holds a whole map: not one of bytes at 4096²,
        // not a height field (4 bytes a pixel) at 1024² (a tile of 8-byte
        // pixels is 2 MiB).
        std::size_t files = 0;
        std::uintmax_t largest = 0;
        for (const auto& entry : fs::recursive_directory_iterator(first.parent_path()))
            if (entry.is_regular_file())
            {
                ++files;
                largest = std::max(largest, entry.file_size());
            }
        const std::size_t tiles = std::size_t(size / 512) * std::size_t(size / 512);
        EXPECT_GT(files, tiles * 5) << "the maps are not mosaics of " << size << " x " << size;
        EXPECT_LT(largest, std::max<std::uintmax_t>(std::uintmax_t(size) * size, 4u << 20)) << "a whole map in one file";
    }

    // File > Close > Close project.
    mark = road.Mark();
    ASSERT_TRUE(road.OpenMenu(0));
    for (int i = 0; i < 6; ++i)
        road.Key(XK_Down); // past New, Run batch, Open, Load, Save to Close
    road.Key(XK_Right);
    road.Key(XK_Return); // "Close project"
    ASSERT_TRUE(road.WaitForLog("OnFileCloseProject", mark, 30s)) << road.LogSince(mark);
    std::this_thread::sleep_for(1s);
    EXPECT_NE(WindowTitle(road.Dpy.Get(), road.Frame).find("Untitled"), std::string::npos);
    EXPECT_FALSE(road.Picture(road.Frame, "closed").empty());

    // File > Recent File: the list at the mouse; its first entry.
    mark = road.Mark();
    ASSERT_TRUE(road.OpenMenu(0));
    road.Key(XK_Up); // the last item, "Exit"
    road.Key(XK_Up); // "Recent File"
    EXPECT_TRUE(SaveWindowPng(road.Dpy.Get(), DefaultRootWindow(road.Dpy.Get()),
                              road.Pictures / ("walk_" + std::to_string(size) + "_file_menu.png"), 10000ms));
    const std::set<Window> menus = road.Popups(10);
    road.Key(XK_Return);
    ASSERT_TRUE(road.WaitForNewPopup(menus, 10s, 10)) << road.LogSince(mark);
    EXPECT_TRUE(SaveWindowPng(road.Dpy.Get(), DefaultRootWindow(road.Dpy.Get()),
                              road.Pictures / ("walk_" + std::to_string(size) + "_recent_list.png"), 10000ms));
    road.Key(XK_Down);
    road.Key(XK_Return);
    ASSERT_TRUE(road.WaitForTitle("Walk", 60s)) << road.LogSince(mark);
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(road.ErrorsSince(mark).empty()) << ::testing::PrintToString(road.ErrorsSince(mark));
    const std::map<std::string, std::string> reopened = road.ShowEachMap("reopened");
    for (const RoadMap& m : kMaps)
        EXPECT_EQ(reopened.count(m.Name), 1u) << m.Name << " is not back: " << ::testing::PrintToString(reopened);

    // Every map's pixels are back: the reopened project saved again holds
    // the same map files, byte for byte.
    ASSERT_TRUE(road.SaveAs(second)) << road.LogSince(mark);
    const auto before = FolderHashes(first.parent_path());
    const auto after = FolderHashes(second.parent_path());
    for (const RoadMap& m : kMaps)
    {
        int files = 0;
        for (const auto& [file, hash] : before)
            if (file.find("_" + std::string(m.Name)) != std::string::npos && fs::path(file).extension() != ".proj")
            {
                ++files;
                EXPECT_EQ(after.count(file) ? after.at(file) : 0, hash)
                    << file << "\n" << ReadFile(first.parent_path() / file).substr(0, 2000) << "\n----\n"
                    << ReadFile(second.parent_path() / file).substr(0, 2000);
            }
        EXPECT_GT(files, 0) << m.Name << " has no file in " << ::testing::PrintToString(before);
    }

    // Extensions > Open 3D renderer: the terrain with its texture.
    mark = road.Mark();
    ASSERT_TRUE(road.OpenMenu(6));
    road.Key(XK_Down); // "Extension manager..."
    road.Key(XK_Down); // the renderer's submenu
    road.Key(XK_Right);
    EXPECT_TRUE(SaveWindowPng(road.Dpy.Get(), DefaultRootWindow(road.Dpy.Get()),
                              road.Pictures / ("walk_" + std::to_string(size) + "_extensions_menu.png"), 10000ms));
    road.Key(XK_Return);
    // A reopened texture has no mip-maps yet: the renderer asks before it
    // makes them, and the user says OK.
    const std::string ask = "The mipmaps for the texture map are unavailable.";
    if (road.WaitForLog(ask, mark, seconds(20 + size * size / 200000)))
    {
        Window box = 0;
        // The renderer asks through the program's message box.
        for (int i = 0; i < 100 && !box; ++i, std::this_thread::sleep_for(100ms))
            for (const char* title : {"M4TR", "Tessaron"})
                for (const Window w : road.Windows(title))
                    if (IsDialog(road.Dpy.Get(), w))
                        box = w;
        ASSERT_NE(box, 0u) << "the renderer's question is not on the screen";
        road.Picture(box, "3d_mipmaps_question");
        PressKey(road.Dpy.Get(), box, XK_Return);
        EXPECT_TRUE(road.WaitForLog("CtLandscape::InitLandscape - generating mipmaps", mark, 30s));
    }
    Window view3d = 0;
    for (int i = 0; i < 100 && !view3d; ++i, std::this_thread::sleep_for(100ms))
        for (const Window w : road.Windows("Tessaron"))
            if (!IsDialog(road.Dpy.Get(), w))
                view3d = w;
    ASSERT_NE(view3d, 0u) << road.LogSince(mark);
    // Drawn once it is neither loading nor paused.
    const auto drawn = steady_clock::now() + seconds(60 + size * size / 100000);
    while (WindowTitle(road.Dpy.Get(), view3d) != "Tessaron" && steady_clock::now() < drawn)
        std::this_thread::sleep_for(200ms);
    EXPECT_EQ(WindowTitle(road.Dpy.Get(), view3d), "Tessaron");
    std::this_thread::sleep_for(3s);
    const std::string shot = road.Picture(view3d, "3d_view");
    ASSERT_FALSE(shot.empty());
    wxImage image;
    ASSERT_TRUE(image.LoadFile(shot, wxBITMAP_TYPE_PNG));
    std::set<std::uint32_t> colours;
    // The renderer took the project's texture map, and the frame is not a
    // neutral grey: the texture's grass, rock and sand have more red or
    // green than blue, even dark in shadow, where an untextured terrain is
    // grey and the sky and the water are blue.
    EXPECT_TRUE(road.WaitForLog("CtTextureMap::LoadFromQMAP report:", mark, 1s)) << "no texture map was loaded";
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            colours.insert(std::uint32_t(image.GetRed(x, y)) << 16 | std::uint32_t(image.GetGreen(x, y)) << 8 |
                           std::uint32_t(image.GetBlue(x, y)));
    EXPECT_GT(colours.size(), 64u) << "the 3D view is blank";
    // Land is what is not clearly blue (water, sky): textured land has more
    // red or green than blue, untextured land is grey; a quarter of the land
    // shows the texture even where it is dark rock. It is counted in the
    // lower right of the frame, clear of the window's toolbar and the
    // renderer's read-out; where the random terrain puts open water there,
    // in the whole frame below the toolbar.
    const auto land = [&image](int x0, int y0) {
        int textured = 0, grey = 0;
        for (int y = y0; y < image.GetHeight(); ++y)
            for (int x = x0; x < image.GetWidth(); ++x)
            {
                const int high = std::max(image.GetRed(x, y), image.GetGreen(x, y)), b = image.GetBlue(x, y);
                if (b > high + 8)
                    continue;
                ++(high > b ? textured : grey);
            }
        return std::pair{textured, grey};
    };
    auto [textured, grey] = land(image.GetWidth() / 3, image.GetHeight() / 2);
    if (textured + grey < 100)
        std::tie(textured, grey) = land(0, image.GetHeight() / 5);
    EXPECT_GT(textured, (textured + grey) / 4) << "the terrain is not textured";
    // The renderer draws no meshes yet (README): its cursor mesh is refused.
    std::vector<std::string> errors = road.ErrorsSince(mark);
    std::erase_if(errors, [](const std::string& e) { return e.find("no mesh reader is available") != e.npos; });
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);

    // File > Exit with the 3D view open: the program ends.
    ASSERT_TRUE(road.OpenMenu(0));
    road.Key(XK_Up); // "Exit"
    road.Key(XK_Return);
    const std::optional<int> status = road.Prog->WaitForExit(60s);
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road.LogSince(mark);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}
} // namespace

TEST(WalkTheRoad, NewProjectEveryMapSaveReopen3DAndExit)
{
    WalkTheRoad(512, false);
}

// The same road with every map a mosaic: 4096 x 4096, smaller in the
// thread checker's build (the build sets M4TR_WALK_LARGE_SIZE).
TEST(WalkTheRoad, LargeMosaicProjectEveryMapSaveReopen3DAndExit)
{
    static_assert(M4TR_WALK_LARGE_SIZE % 512 == 0 && M4TR_WALK_LARGE_SIZE > 512, "whole tiles, more than one");
    WalkTheRoad(M4TR_WALK_LARGE_SIZE, true);
}
