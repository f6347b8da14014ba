// The program comes up with its main window and closes cleanly when the
// window manager asks the window to close.
#include "support/TempEnv.h"
#include "platform/VersionInfo.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace std::chrono_literals;

class XConnection
{
  public:
    XConnection() : m_Dpy(XOpenDisplay(nullptr)) {}
    ~XConnection()
    {
        if (m_Dpy)
            XCloseDisplay(m_Dpy);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    ::Display* Get() const { return m_Dpy; }

  private:
    ::Display* m_Dpy;
};

std::optional<unsigned long> CardinalProperty(::Display* dpy, Window w, Atom prop)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(dpy, w, prop, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

std::string WindowTitle(::Display* dpy, Window w)
{
    std::string title;
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 8)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    if (title.empty())
    {
        char* name = nullptr;
        if (XFetchName(dpy, w, &name) && name)
        {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// A viewable window of the process whose title begins with the prefix,
// searched through the whole window tree (a window manager may reparent).
Window FindWindow(::Display* dpy, Window parent, pid_t pid, const std::string& prefix)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, parent, &root, &up, &children, &n))
        return 0;
    Window found = 0;
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    for (unsigned int i = 0; i < n && !found; ++i)
    {
        const Window w = children[i];
        XWindowAttributes attrs{};
        if (WindowTitle(dpy, w).rfind(prefix, 0) == 0 && CardinalProperty(dpy, w, pidAtom) == unsigned(pid) &&
            XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable)
            found = w;
        else
            found = FindWindow(dpy, w, pid, prefix);
    }
    if (children)
        XFree(children);
    return found;
}

void SendDeleteWindow(::Display* dpy, Window w)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

// Waits for the child; nullopt when it is still running at the deadline.
std::optional<int> WaitForExit(pid_t pid, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0)
            return -1;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

class Program
{
  public:
    explicit Program(const char* file)
    {
        char* argv[] = {const_cast<char*>(file), nullptr};
        if (posix_spawn(&m_Pid, file, nullptr, nullptr, argv, environ) != 0)
            m_Pid = 0;
    }
    ~Program()
    {
        // A failed test must not leave the program running on the display.
        if (m_Pid > 0 && !m_Reaped)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    pid_t Pid() const { return m_Pid; }
    void SetReaped() { m_Reaped = true; }

  private:
    pid_t m_Pid = 0;
    bool m_Reaped = false;
};
} // namespace

TEST(Program, OpensUntitledMainWindowAndExitsZeroWhenClosed)
{
    m4tr::test::TempEnv env;
    env.Set("NO_AT_BRIDGE", "1"); // no accessibility bus on the test display

    XConnection dpy;
    ASSERT_NE(dpy.Get(), nullptr) << "no X display; run under xvfb-run";

    Program program(M4TR_PROGRAM_FILE);
    ASSERT_GT(program.Pid(), 0) << "cannot start " << M4TR_PROGRAM_FILE;

    Window frame = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!frame && std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        ASSERT_EQ(waitpid(program.Pid(), &status, WNOHANG), 0)
            << "the program ended before its window appeared";
        frame = FindWindow(dpy.Get(), DefaultRootWindow(dpy.Get()), program.Pid(), "Untitled - M4TR");
        if (!frame)
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(frame, 0u) << "no main window titled \"Untitled - M4TR...\" appeared";

    SendDeleteWindow(dpy.Get(), frame);
    const std::optional<int> status = WaitForExit(program.Pid(), 60s);
    ASSERT_TRUE(status.has_value()) << "the program did not exit after its main window was closed";
    program.SetReaped();
    ASSERT_TRUE(WIFEXITED(*status)) << "the program ended abnormally (status " << *status << ")";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(Program, CarriesTheVersionRecordOfThisBuild)
{
    platform::FileVersion version;
    ASSERT_EQ(platform::ReadFileVersion(M4TR_PROGRAM_FILE, version), platform::VersionReadResult::Ok);
    EXPECT_EQ(version.Parts, (std::array<std::uint16_t, 4>{M4TR_VERSION_MAJOR, M4TR_VERSION_MINOR,
                                                           M4TR_VERSION_KIND, M4TR_VERSION_BUILD}));
    EXPECT_FALSE(version.BuildDate.empty());
}
