/*
 * Runs the real program on a private X display and operates it from outside, as a user would.
 * PrivateDisplay starts the server and the window manager, ProgramEnv lays out a scratch folder
 * with a copy of the program and sets the environment, and Program runs a file and watches its
 * process and error output. The free functions find windows over an X connection and send input
 * through the XTest library. The environment has to be set before a Program is made, because
 * SpawnChild copies the variables at that moment.
 */
#include "ProgramDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <sys/prctl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <set>
#include <gtest/gtest.h>
#include <wx/image.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace m4tr::test
{
namespace
{
// The file that the name stands for on the search path.
std::string OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0)
            return (fs::path(dir) / name).string();
    return name;
}

// Starts the program as a child that the kernel ends with the test, so that
// a test stopped at its time limit leaves no server or program behind. With
// a descriptor given, the child has it as descriptor 3; the variables given
// ("NAME=value") replace those of this process in the child's environment.
pid_t SpawnChild(const std::vector<std::string>& args, int fd3 = -1, int closeFd = -1,
                 const std::vector<std::string>& env = {}, int errorFd = -1)
{
    std::vector<std::string> all = args;
    // execve does not search PATH, so a bare name such as "Xvfb" is resolved here; a name with a
    // slash is used as given.
    all[0] = all[0].find('/') == std::string::npos ? OnPath(all[0]) : all[0];
    // These pointers refer into the strings of the vector above, which must not change from here
    // until execve.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Built before the fork: only async-signal-safe calls come after it.
    std::vector<std::string> vars = env;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        // The comparison includes the equals sign, so "DISPLAY=:5" replaces DISPLAY but not a
        // variable whose name merely begins that way.
        if (std::none_of(env.begin(), env.end(), [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; }))
            vars.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // A failed fork gives 0, so callers test for a number above 0. A failed execve is not seen
    // here; it shows later as exit code 127.
    if (pid != 0)
        return pid < 0 ? 0 : pid;
    // Only calls that are safe after fork from here on.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, no death signal would ever come, so the child
    // ends itself.
    if (::getppid() != parent)
        ::_exit(127);
    if (closeFd >= 0)
        ::close(closeFd);
    // A descriptor that already is 3 is left alone: the close after dup2 would otherwise shut the
    // one the child needs.
    if (fd3 >= 0 && fd3 != 3)
    {
        ::dup2(fd3, 3);
        ::close(fd3);
    }
    if (errorFd >= 0)
    {
        ::dup2(errorFd, 2);
        ::close(errorFd);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}
} // namespace

PrivateDisplay::PrivateDisplay(const fs::path& wmFolder)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    // The server writes the number of the display it chose to descriptor 3.
    m_Pid = SpawnChild({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
#if defined(__SANITIZE_THREAD__)
                        // As in the test command: the thread checker keeps the
                        // history of freed memory that an X shared-memory
                        // segment is later mapped over, and reads the
                        // toolkit's drawing into it as a race.
                        "-extension", "MIT-SHM"
#endif
                       },
                       pipeFds[1], pipeFds[0]);
    // The parent's copy of the write end has to go, or the read below would never see the end of
    // the pipe if the server died without writing.
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    // Blocks until the server writes its line or closes the pipe: "7" and a newline give the name
    // ":7". Without a number the name stays empty and no window manager is started.
    while (m_Pid > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeFds[0]);
    if (!number.empty())
        m_Name = ":" + number;
    // The value "none" leaves the display without a manager; ActivateWindow and ClientWindows have
    // a path of their own for that case.
    const char* wm = std::getenv("M4TR_TEST_WINDOW_MANAGER");
    if (!m_Name.empty() && !(wm && std::string(wm) == "none"))
        StartWindowManager(wmFolder);
}

void PrivateDisplay::StartWindowManager(const fs::path& folder)
{
    // Its defaults, never the configuration of the user running the tests.
    std::error_code ec;
    fs::create_directories(folder / "config", ec);
    fs::create_directories(folder / "cache", ec);
    m_WmPid = SpawnChild({"openbox", "--sm-disable"}, -1, -1,
                         {"DISPLAY=" + m_Name, "XDG_CONFIG_HOME=" + (folder / "config").string(),
                          "XDG_CACHE_HOME=" + (folder / "cache").string()});
    XConnection dpy(m_Name);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (m_WmPid > 0 && dpy.Get() && std::chrono::steady_clock::now() < deadline)
    {
        // A started process is not enough: windows are managed only once the manager has announced
        // itself on the root window.
        if (WindowManagerRunning(dpy.Get()))
            return;
        if (waitpid(m_WmPid, nullptr, WNOHANG) == m_WmPid)
        {
            // The process has been reaped here, so the destructor must not signal this number
            // again; the system may have given it to another process.
            m_WmPid = 0;
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    // Reached when the manager could not be started, exited, or stayed silent for 30 seconds, or
    // when the display could not be opened. The test goes on but counts as failed.
    ADD_FAILURE() << "the window manager (openbox) did not take the test display " << m_Name;
}

PrivateDisplay::~PrivateDisplay()
{
    // The manager first: it would report its server going away.
    if (m_WmPid > 0)
    {
        kill(m_WmPid, SIGTERM);
        waitpid(m_WmPid, nullptr, 0);
    }
    if (m_Pid > 0)
    {
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
    }
}

// An empty name opens the display named by DISPLAY. The pointer is null when the display cannot be
// opened. The error handler set below holds for the whole process, not just for this connection.
XConnection::XConnection(const std::string& display)
    : m_Dpy(XOpenDisplay(display.empty() ? nullptr : display.c_str()))
{
    // A window of the program can go while the test looks at it (a closed
    // box, a menu): the default handler would end the test program.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
}

XConnection::~XConnection()
{
    if (m_Dpy)
        XCloseDisplay(m_Dpy);
}

ProgramEnv::ProgramEnv(bool withGuide)
{
    const fs::path run = Env.Root() / "run";
    // The XDG rules want the runtime folder open to its owner alone, hence the mode 0700 set next.
    fs::create_directories(run);
    ::chmod(run.c_str(), 0700);
    Env.Set("XDG_RUNTIME_DIR", run.string());
    Env.Set("NO_AT_BRIDGE", std::string("1")); // no accessibility bus on the test display
    // Without a server of its own, the DISPLAY of the test process stays in force.
    if (!Display.Name().empty())
        Env.Set("DISPLAY", Display.Name());

    // A copy of the program folder: the program file itself (a session is a
    // process of the same file), its delivered settings, resources and
    // plug-ins.
    const fs::path built = fs::path(M4TR_PROGRAM_FILE).parent_path();
    m_ProgramDir = Env.Root() / "program";
    fs::create_directories(m_ProgramDir);
    // Throws when it fails, since no test can run without the program file. The folder copies and
    // links below report into the error code instead and may be missing.
    fs::copy_file(M4TR_PROGRAM_FILE, ProgramFile());
    std::error_code ec;
    // The settings become a real copy, so a change made there does not reach the build folder; the
    // two folders after it are links, where it would.
    if (fs::exists(built / "Settings (default)"))
        fs::copy(built / "Settings (default)", m_ProgramDir / "Settings (default)", fs::copy_options::recursive, ec);
    if (fs::exists(built / "Resources (default)"))
        fs::create_directory_symlink(built / "Resources (default)", m_ProgramDir / "Resources (default)", ec);
    if (fs::exists(built / "Extensions"))
        fs::create_directory_symlink(built / "Extensions", m_ProgramDir / "Extensions", ec);

    // The file has to be there before the program starts, as it switches the guide off. With the
    // guide wanted, no local settings file is written.
    if (!withGuide)
    {
        fs::create_directories(LocalSettingsFile().parent_path());
        std::ofstream(LocalSettingsFile(), std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"Local\">\r\n"
               "\t<varlist name=\"Wthru\">\r\n\t\t<bool name=\"Enabled\">false</bool>\r\n\t</varlist>\r\n"
               "</varlist>\r\n";
    }
}

std::filesystem::path ProgramEnv::LocalSettingsFile() const
{
    return Env.Root() / "appdata" / "Orvelan" / "M4TR" / "All versions" / "Settings" / "local_2_9_0_1.ini.xml";
}

std::filesystem::path ProgramEnv::UserDir() const
{
    return Env.Root() / "appdata" / "Orvelan" / "M4TR" / "02.09.3.1 x64";
}

std::filesystem::path ProgramEnv::LogFile() const
{
    return Env.Root() / "profile" / "M4TR" / "logs" / "02.09.3.1 x64" / "log.txt";
}

std::string ProgramEnv::ReadLog() const
{
    return ReadFile(LogFile());
}

std::vector<std::string> ProgramEnv::LogLines() const
{
    std::vector<std::string> lines;
    const std::string log = ReadLog();
    std::size_t pos = 0;
    while (pos < log.size())
    {
        // Text after the last CR LF, such as a line still being written, is handed out as it
        // stands. A log that ends in CR LF gives no empty last line.
        const auto end = log.find("\r\n", pos);
        if (end == std::string::npos)
        {
            lines.push_back(log.substr(pos));
            break;
        }
        lines.push_back(log.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

bool ProgramEnv::WaitForLogLine(const std::string& line, std::chrono::seconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        // The log is read afresh each round and whole lines are compared, so a line written before
        // this call counts too, and a mere part of a line does not.
        for (const std::string& l : LogLines())
            if (l == line)
                return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

Program::Program(const std::filesystem::path& file, const std::vector<std::string>& args)
{
    std::vector<std::string> all{file.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::string name = (fs::temp_directory_path() / "m4tr-program-errors-XXXXXX").string();
    // mkstemp replaces the X characters in place and opens the file. If it fails, m_ErrorFile
    // stays empty, the child writes to the test's own error output and ToolkitFaults finds
    // nothing.
    const int errorFd = ::mkstemp(name.data());
    if (errorFd >= 0)
        m_ErrorFile = name;
    m_Pid = SpawnChild(all, -1, -1, {}, errorFd);
    // The child holds its own copy of the descriptor, so the parent's can go at once.
    if (errorFd >= 0)
        ::close(errorFd);
}

Program::~Program()
{
    // A failed test must not leave the program running on the display.
    if (m_Pid > 0 && !m_Reaped)
    {
        // SIGKILL also ends a program that no longer reacts. After the wait its error output is
        // complete and can be read below.
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
    }
    if (m_ErrorFile.empty())
        return;
    const std::string text = ReadFile(m_ErrorFile);
    if (!text.empty())
        std::fprintf(stderr, "%s%s", text.c_str(), text.back() == '\n' ? "" : "\n");
    // A reported fault fails the test even when all of its own checks passed. ToolkitFaults reads
    // the file again, so the file is removed only afterwards.
    for (const std::string& line : ToolkitFaults())
        ADD_FAILURE() << "the program reported a toolkit fault: " << line;
    std::error_code ec;
    fs::remove(m_ErrorFile, ec);
}

std::vector<std::string> Program::ToolkitFaults() const
{
    std::vector<std::string> faults;
    if (m_ErrorFile.empty())
        return faults;
    std::stringstream text(ReadFile(m_ErrorFile));
    std::string line;
    // The program's own line for a failed check of the class library (its
    // place on the same line), and the widget library's messages as its
    // default log handler writes them.
    const char* const marks[] = {"Toolkit assertion error:", "Gtk-CRITICAL **", "Gtk-WARNING **",
                                 "Gdk-CRITICAL **", "Gdk-WARNING **", "GLib-GObject-CRITICAL **",
                                 "GLib-GObject-WARNING **", "GLib-CRITICAL **", "GLib-WARNING **"};
    while (std::getline(text, line))
        for (const char* mark : marks)
            if (line.find(mark) != std::string::npos)
            {
                faults.push_back(line);
                // One mark is enough: a line that contains several is still listed once.
                break;
            }
    return faults;
}

bool Program::Running()
{
    if (m_Reaped || m_Pid <= 0)
        return false;
    int status = 0;
    // The system hands out an exit status once, so it is kept here together with the mark that the
    // process is reaped; later calls rely on both.
    if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
    {
        m_Reaped = true;
        m_Status = status;
        return false;
    }
    return true;
}

std::optional<int> Program::WaitForExit(std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_Reaped && std::chrono::steady_clock::now() < deadline)
    {
        if (!Running())
            break;
        std::this_thread::sleep_for(50ms);
    }
    // This is the raw status from waitpid, to be taken apart with WIFEXITED and WEXITSTATUS: on
    // Linux exit code 3 arrives as 768. No value means that no exit was seen within the time.
    return m_Reaped ? m_Status : std::nullopt;
}

namespace
{
std::optional<unsigned long> CardinalProperty(::Display* dpy, Window w, Atom prop)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    // Xlib delivers items of format 32 as unsigned long, 8 bytes each on 64-bit Linux, which is
    // why the data is not read as 32-bit values.
    if (XGetWindowProperty(dpy, w, prop, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

Window FindIn(::Display* dpy, Window parent, pid_t pid, const std::string& prefix)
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
        // The process number keeps out windows of other programs with a like title. An empty
        // prefix matches any title.
        if (WindowTitle(dpy, w).rfind(prefix, 0) == 0 && CardinalProperty(dpy, w, pidAtom) == unsigned(pid) &&
            XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable)
            found = w;
        else
            found = FindIn(dpy, w, pid, prefix);
    }
    if (children)
        XFree(children);
    return found;
}

using FakeKeyFn = int (*)(::Display*, unsigned int, Bool, unsigned long);
using FakeButtonFn = int (*)(::Display*, unsigned int, Bool, unsigned long);
using FakeMotionFn = int (*)(::Display*, int, int, int, unsigned long);

// The input extension's functions, loaded at run time (only its library,
// not its headers, is on a machine with a display).
void* Xtst()
{
    // Loaded on the first call and kept for the life of the process. Null when the library is
    // absent, which makes the three lookups below give null as well.
    static void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    return lib;
}

FakeKeyFn FakeKey()
{
    static FakeKeyFn fn = Xtst() ? reinterpret_cast<FakeKeyFn>(dlsym(Xtst(), "XTestFakeKeyEvent")) : nullptr;
    return fn;
}

FakeButtonFn FakeButton()
{
    static FakeButtonFn fn =
        Xtst() ? reinterpret_cast<FakeButtonFn>(dlsym(Xtst(), "XTestFakeButtonEvent")) : nullptr;
    return fn;
}

FakeMotionFn FakeMotion()
{
    static FakeMotionFn fn =
        Xtst() ? reinterpret_cast<FakeMotionFn>(dlsym(Xtst(), "XTestFakeMotionEvent")) : nullptr;
    return fn;
}
} // namespace

bool CanPressKeys()
{
    // Looks for the key function only; DragInWindow and ParkPointer check for the mouse functions
    // themselves.
    return FakeKey() != nullptr;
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
    // The length counts units of four bytes, so up to 4096 bytes of the title are read.
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 8)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    // A window without the UTF-8 title may still carry the older WM_NAME property, which
    // XFetchName reads.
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

Window FindWindow(::Display* dpy, pid_t pid, const std::string& titlePrefix)
{
    return FindIn(dpy, DefaultRootWindow(dpy), pid, titlePrefix);
}

Window WaitForWindow(::Display* dpy, Program& program, const std::string& titlePrefix, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A program that has exited ends the wait early with 0 instead of using up the whole timeout.
    while (std::chrono::steady_clock::now() < deadline && program.Running())
    {
        if (const Window w = FindWindow(dpy, program.Pid(), titlePrefix))
            return w;
        std::this_thread::sleep_for(100ms);
    }
    return 0;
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
    // This is the close request a window manager sends: the program receives it and decides what
    // to do, so the window may stay, for instance behind a question. With an empty event mask the
    // event goes to the client that created the window.
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

namespace
{
std::optional<Window> WindowProperty(::Display* dpy, Window w, const char* property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<Window> value;
    // Gives no value when the property is absent, has another type or does not hold exactly one
    // window.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, property, False), 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return value;
}
} // namespace

namespace
{
// The top-level window of a program at or below w: the one the manager
// marked with its state property; 0 when there is none.
Window ClientIn(::Display* dpy, Window w, Atom wmState, int depth)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of 0 fetches no data and asks only whether the property exists: the type stays None
    // when it does not.
    const bool marked = XGetWindowProperty(dpy, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                           &after, &data) == Success &&
                        type != None;
    if (data)
        XFree(data);
    if (marked)
        return w;
    // A depth of 2, as ClientWindows passes it, covers the window itself, its children and their
    // children.
    if (depth == 0)
        return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n))
        for (unsigned int i = 0; i < n && !found; ++i)
            found = ClientIn(dpy, children[i], wmState, depth - 1);
    if (children)
        XFree(children);
    return found;
}
} // namespace

std::vector<Window> ClientWindows(::Display* dpy)
{
    std::vector<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
        return found;
    const bool managed = WindowManagerRunning(dpy);
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    // The server lists children from the bottom of the stack to the top, so the frontmost window
    // comes last in the result.
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attrs{};
        // Menus and tooltips bypass the window manager by this flag and are not counted as client
        // windows.
        if (!XGetWindowAttributes(dpy, children[i], &attrs) || attrs.override_redirect ||
            attrs.map_state != IsViewable)
            continue;
        const Window client = managed ? ClientIn(dpy, children[i], wmState, 2) : children[i];
        // Asked again for the client, because it can be hidden or gone although its frame is on
        // the screen.
        if (client && XGetWindowAttributes(dpy, client, &attrs) && attrs.map_state == IsViewable)
            found.push_back(client);
    }
    if (children)
        XFree(children);
    return found;
}

bool WindowManagerRunning(::Display* dpy)
{
    // A running manager names its check window on the root window, and that
    // window names itself.
    const std::optional<Window> check = WindowProperty(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK");
    // A manager that was killed can leave the property on the root window, pointing to a window
    // that is gone. The second lookup tells such a remnant from a live manager.
    return check && *check && WindowProperty(dpy, *check, "_NET_SUPPORTING_WM_CHECK") == check;
}

void ActivateWindow(::Display* dpy, Window w)
{
    if (!WindowManagerRunning(dpy))
    {
        // With no manager to carry out a request, the window is raised and focused directly. XSync
        // returns once the server has handled both.
        XRaiseWindow(dpy, w);
        XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
        XSync(dpy, False);
        return;
    }
    // As a pager asks for it (source 2): the manager raises and focuses the
    // window, and says so on the root window.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;
    ev.xclient.data.l[1] = CurrentTime;
    // Goes to the root window with the substructure masks, since that is where a window manager
    // listens for requests.
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(dpy, False);
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    // The manager answers in its own time. After two seconds the function returns without
    // reporting anything, so a caller cannot tell from it whether the window became active.
    while (WindowProperty(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW") != w &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
}

void PressKey(::Display* dpy, Window w, unsigned long keysym)
{
    const unsigned int code = XKeysymToKeycode(dpy, keysym);
    ActivateWindow(dpy, w);
    // Gives the program time to take in the change of focus before the key arrives.
    std::this_thread::sleep_for(200ms);
    // Real input through the server: the toolkit ignores key events that
    // another client merely sends to a window.
    if (FakeKeyFn fake = FakeKey())
    {
        fake(dpy, code, True, 0);
        fake(dpy, code, False, 0);
    }
    XFlush(dpy);
}

bool SaveWindowPng(::Display* dpy, Window w, const std::filesystem::path& file, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The picture is what the screen shows of the window: it goes in front.
    ActivateWindow(dpy, w);
    for (;;)
    {
        XWindowAttributes attrs{};
        XSync(dpy, False);
        if (XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable && attrs.width > 0 &&
            attrs.height > 0)
        {
            if (XImage* shot = XGetImage(dpy, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap))
            {
                wxImage image(attrs.width, attrs.height);
                std::set<unsigned long> colours;
                for (int y = 0; y < attrs.height; ++y)
                    for (int x = 0; x < attrs.width; ++x)
                    {
                        const unsigned long p = XGetPixel(shot, x, y);
                        colours.insert(p);
                        // The shifts fit a 24-bit screen with red in the high byte, the depth the
                        // private display is started with: pixel 0xff8000 gives 255, 128, 0.
                        image.SetRGB(x, y, (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
                    }
                XDestroyImage(shot);
                // A single colour is taken as a window not drawn yet, and another picture is tried
                // until the deadline.
                if (colours.size() > 1)
                {
                    // wxImage takes ownership of the handler, and the check keeps it from being
                    // added twice.
                    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
                        wxImage::AddHandler(new wxPNGHandler);
                    std::filesystem::create_directories(file.parent_path());
                    return image.SaveFile(file.string(), wxBITMAP_TYPE_PNG);
                }
            }
        }
        // Tested only after an attempt, so even a timeout of 0 gets one try.
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf(stderr, "SaveWindowPng: window %lu state %d size %dx%d\n", static_cast<unsigned long>(w),
                         attrs.map_state, attrs.width, attrs.height);
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
}

void PressKeyInPlace(::Display* dpy, unsigned long keysym)
{
    // Unlike PressKey this leaves focus and stacking alone, so the key goes to whatever has the
    // focus now.
    const unsigned int code = XKeysymToKeycode(dpy, keysym);
    if (FakeKeyFn fake = FakeKey())
    {
        fake(dpy, code, True, 0);
        fake(dpy, code, False, 0);
    }
    XFlush(dpy);
}
void PressChordInPlace(::Display* dpy, std::initializer_list<unsigned long> modifiers, unsigned long keysym)
{
    FakeKeyFn fake = FakeKey();
    if (!fake)
        return;
    for (unsigned long m : modifiers)
        fake(dpy, XKeysymToKeycode(dpy, m), True, 0);
    const unsigned int code = XKeysymToKeycode(dpy, keysym);
    fake(dpy, code, True, 0);
    fake(dpy, code, False, 0);
    // Released in reverse order, as a hand would: Control and Shift with a key give Control down,
    // Shift down, key down and up, Shift up, Control up.
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
        fake(dpy, XKeysymToKeycode(dpy, *it), False, 0);
    XFlush(dpy);
}

void TypeTextInPlace(::Display* dpy, const std::string& text, std::chrono::milliseconds pause)
{
    for (const char c : text)
    {
        // Printable ASCII characters are their own key symbols.
        const auto keysym = static_cast<unsigned long>(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(dpy, keysym);
        // Level 0 is what the key gives without Shift. "A" lies on the key whose level 0 is "a",
        // so the two differ and Shift is added; "a" matches and is pressed alone.
        const bool shifted = code && XkbKeycodeToKeysym(dpy, code, 0, 0) != keysym;
        if (shifted)
            PressChordInPlace(dpy, {XK_Shift_L}, keysym);
        else
            PressKeyInPlace(dpy, keysym);
        // A pause after each key, so that the toolkit's input method keeps up.
        std::this_thread::sleep_for(pause);
    }
}

ScreenRect WindowRect(::Display* dpy, Window w)
{
    ScreenRect r;
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(dpy, w, &attrs))
        return r;
    Window child = 0;
    // The attributes give the place relative to the parent, which under a window manager is the
    // frame. Translating the window's corner to the root window gives its place on the screen.
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &r.X, &r.Y, &child);
    r.Width = attrs.width;
    r.Height = attrs.height;
    return r;
}

void ParkPointer(::Display* dpy)
{
    if (FakeMotionFn move = FakeMotion())
    {
        const int screen = DefaultScreen(dpy);
        // The last pixel of the screen: 1279, 1023 on the private display of 1280 x 1024.
        move(dpy, screen, DisplayWidth(dpy, screen) - 1, DisplayHeight(dpy, screen) - 1, 0);
        XFlush(dpy);
    }
}

void ClickInWindow(::Display* dpy, Window w, int x, int y)
{
    // A drag whose start and end are the same point; its one step moves the pointer to where it
    // already is.
    DragInWindow(dpy, w, x, y, x, y, 1);
}

void DragInWindow(::Display* dpy, Window w, int x1, int y1, int x2, int y2, int steps)
{
    // Read once before the press, so the path stays fixed on the screen even if the drag moves the
    // window.
    const ScreenRect r = WindowRect(dpy, w);
    FakeMotionFn move = FakeMotion();
    FakeButtonFn button = FakeButton();
    if (!move || !button || steps < 1)
        return;
    move(dpy, DefaultScreen(dpy), r.X + x1, r.Y + y1, 0);
    XFlush(dpy);
    std::this_thread::sleep_for(100ms);
    button(dpy, 1, True, 0);
    XFlush(dpy);
    for (int i = 1; i <= steps; ++i)
    {
        std::this_thread::sleep_for(20ms);
        // Multiplying before dividing keeps the steps even and lands the last one exactly on the
        // end: from 10 to 25 in 4 steps the pointer visits 13, 17, 21 and 25.
        move(dpy, DefaultScreen(dpy), r.X + x1 + (x2 - x1) * i / steps, r.Y + y1 + (y2 - y1) * i / steps, 0);
        XFlush(dpy);
    }
    std::this_thread::sleep_for(50ms);
    button(dpy, 1, False, 0);
    XFlush(dpy);
}

bool PropertyHasAtom(::Display* dpy, Window w, const char* property, const char* atom)
{
    const Atom name = XInternAtom(dpy, property, False);
    const Atom wanted = XInternAtom(dpy, atom, False);
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool has = false;
    if (XGetWindowProperty(dpy, w, name, 0, 64, False, XA_ATOM, &actual, &format, &items, &after, &data) ==
            Success &&
        data)
    {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        // The property can hold several atoms, as a window may name more than one type, so the
        // whole list is searched.
        has = std::find(atoms, atoms + items, wanted) != atoms + items;
    }
    if (data)
        XFree(data);
    return has;
}

int OpenMenus(::Display* dpy)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
        return 0;
    int menus = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        // A tooltip (the pointer resting on a toolbar) is such a window too,
        // and comes and goes on its own.
        XWindowAttributes attrs{};
        // Such windows get no frame from the manager and stay direct children of the root, so one
        // level is enough here. An open submenu is a window of its own and counts separately.
        if (XGetWindowAttributes(dpy, children[i], &attrs) && attrs.override_redirect && attrs.map_state == IsViewable &&
            !PropertyHasAtom(dpy, children[i], "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_TOOLTIP"))
            ++menus;
    }
    if (children)
        XFree(children);
    return menus;
}

bool WaitForMenus(::Display* dpy, int count, std::chrono::seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        // More menus than asked for also satisfy the wait. To wait for a submenu, count its parent
        // menu too, which makes 2.
        if (OpenMenus(dpy) >= count)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}
} // namespace m4tr::test
