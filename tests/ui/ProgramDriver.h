#pragma once
// Runs the real program under the test display: a private copy of the
// program folder (so that sessions of other tests running at the same time
// are not sessions of this copy), the user's folders in a temporary folder,
// and helpers that find the program's windows, press keys in them and close
// them through X11 as a window manager would.
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "support/TempEnv.h"
#include "support/TestFiles.h"

namespace m4tr::test
{
// An X server of the test's own, so that key presses meant for one test's
// program never reach another test's windows on a shared display. A window
// manager runs on it, as on a user's desktop, unless the environment
// variable M4TR_TEST_WINDOW_MANAGER is "none"; its configuration and cache
// go into the folder given. A manager that does not start fails the test.
class PrivateDisplay
{
  public:
    explicit PrivateDisplay(const std::filesystem::path& wmFolder);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    // ":<number>", empty when the server did not start.
    const std::string& Name() const { return m_Name; }

  private:
    void StartWindowManager(const std::filesystem::path& folder);
    pid_t m_Pid = 0;
    pid_t m_WmPid = 0;
    std::string m_Name;
};

class XConnection
{
  public:
    explicit XConnection(const std::string& display = std::string());
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    ::Display* Get() const { return m_Dpy; }

  private:
    ::Display* m_Dpy;
};

// The folders of a test run of the program.
class ProgramEnv
{
  public:
    // Unless withGuide, the local settings turn the walk-through guide off,
    // so that its first-start question does not wait in front of the test.
    explicit ProgramEnv(bool withGuide = false);
    // The local settings file shared by every version.
    std::filesystem::path LocalSettingsFile() const;
    const std::filesystem::path& Root() const { return Env.Root(); }
    std::filesystem::path ProgramFile() const { return m_ProgramDir / "M4TR_x64"; }
    const std::filesystem::path& ProgramDir() const { return m_ProgramDir; }
    std::filesystem::path UserDir() const;
    std::filesystem::path LogFile() const;
    // The temporary folder is the user's own.
    std::filesystem::path TempDir() const { return Env.Root() / "temp" / ("M4TR-" + std::to_string(::geteuid())); }
    std::string ReadLog() const;
    // The log's lines (CR LF ends), header included.
    std::vector<std::string> LogLines() const;
    // Waits until the log holds the line; false at the deadline.
    bool WaitForLogLine(const std::string& line, std::chrono::seconds timeout) const;

    TempEnv Env;
    PrivateDisplay Display{Env.Root() / "wm"}; // the program's display (DISPLAY points at it)

  private:
    std::filesystem::path m_ProgramDir;
};

// The program started as a child. Its error output goes to a file: at the
// end it is echoed to the test's own, and each toolkit fault on it (an
// assertion the program logged, a critical message or warning of the widget
// library) fails the test that ran the program.
class Program
{
  public:
    Program(const std::filesystem::path& file, const std::vector<std::string>& args = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return m_Pid; }
    bool Running();
    // The wait status once ended; nullopt at the deadline.
    std::optional<int> WaitForExit(std::chrono::seconds timeout);
    // The lines of its error output so far that report a toolkit fault.
    std::vector<std::string> ToolkitFaults() const;

  private:
    pid_t m_Pid = 0;
    bool m_Reaped = false;
    std::optional<int> m_Status;
    std::filesystem::path m_ErrorFile;
};

// A viewable top-level window of the process whose title begins with the
// prefix; 0 when there is none (yet).
Window FindWindow(::Display* dpy, pid_t pid, const std::string& titlePrefix);
// Waits for such a window while the program runs.
Window WaitForWindow(::Display* dpy, Program& program, const std::string& titlePrefix,
                     std::chrono::seconds timeout);
// The text of a window's title.
std::string WindowTitle(::Display* dpy, Window w);
// Asks the window to close, as a window manager's close box does.
void SendDeleteWindow(::Display* dpy, Window w);
// The viewable top-level windows of the programs on the display (not the
// override-redirect ones: menus, tooltips), front-most last: the children of
// the root window on a bare server, the windows inside the manager's frames
// under a window manager.
std::vector<Window> ClientWindows(::Display* dpy);
// Whether a window manager has taken the display's screen.
bool WindowManagerRunning(::Display* dpy);
// Brings the window to the front with the input focus: through the window
// manager where one runs (it decides stacking and focus there), else by
// raising and focusing it directly.
void ActivateWindow(::Display* dpy, Window w);
// Whether keys can be pressed: the X input test extension's library
// (libXtst.so.6, package libxtst6) is loaded at run time.
bool CanPressKeys();
// Presses and releases a key (an X key symbol) in the window.
void PressKey(::Display* dpy, Window w, unsigned long keysym);
// Writes what the window shows to a PNG file, once its contents are drawn
// (more than one colour), waiting up to the timeout for that. False when
// the window cannot be read or stays blank.
bool SaveWindowPng(::Display* dpy, Window w, const std::filesystem::path& file, std::chrono::milliseconds timeout);
// Presses and releases a key wherever the input goes now, without raising
// or focusing a window: an open menu keeps its place above the window.
void PressKeyInPlace(::Display* dpy, unsigned long keysym);
// Presses a key while the modifier keys are held (X key symbols such as
// XK_Control_L), wherever the input goes now.
void PressChordInPlace(::Display* dpy, std::initializer_list<unsigned long> modifiers, unsigned long keysym);
// Types printable ASCII text wherever the input goes now, with Shift where
// a character needs it.
void TypeTextInPlace(::Display* dpy, const std::string& text,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(5));
// Moves the pointer to the screen's bottom right corner, away from the
// program's windows: a menu that opens under the pointer takes the item
// there for the one the keys move from.
void ParkPointer(::Display* dpy);
// Moves the pointer to a point of the window and clicks the left button.
void ClickInWindow(::Display* dpy, Window w, int x, int y);
// Drags with the left button held from one point of the window to another,
// in that many steps.
void DragInWindow(::Display* dpy, Window w, int x1, int y1, int x2, int y2, int steps);
// The window's place on the screen and its size.
struct ScreenRect
{
    int X = 0, Y = 0, Width = 0, Height = 0;
};
ScreenRect WindowRect(::Display* dpy, Window w);
// The viewable override-redirect windows on the screen but tooltips: the
// open menus.
int OpenMenus(::Display* dpy);
// Whether the window's atom-list property (such as "_NET_WM_STATE") holds
// the atom of that name.
bool PropertyHasAtom(::Display* dpy, Window w, const char* property, const char* atom);
// Waits until that many menus are open; false at the deadline.
bool WaitForMenus(::Display* dpy, int count, std::chrono::seconds timeout = std::chrono::seconds(30));
} // namespace m4tr::test
