/*
 * Lists, recognises, ends and starts processes by way of /proc, process descriptors and
 * posix_spawn. ListProcessIds gives candidates and IsSessionOfThisProgram tells which of them run
 * this executable for this user. ProcessHandle then pins one, so that Terminate and WaitForExit
 * act on that very process even if its id is given away later. The functions that start programs
 * share Spawn and differ in the search path, the working folder and whether they wait for the end.
 */
#include "platform/Processes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform
{
namespace
{
bool AllDigits(const char* name)
{
    if (!*name)
        return false;
    for (const char* p = name; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

std::string ProcPath(std::uint32_t processId, const char* leaf)
{
    return "/proc/" + std::to_string(processId) + leaf;
}
} // namespace

bool ListProcessIds(std::vector<std::uint32_t>& out)
{
    out.clear();
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir))
    {
        if (AllDigits(entry->d_name))
            out.push_back(static_cast<std::uint32_t>(std::stoul(entry->d_name)));
    }
    ::closedir(dir);
    // readdir promises no order. The list is a snapshot: a process in it may have ended before the
    // caller looks.
    std::sort(out.begin(), out.end());
    return true;
}

bool IsSessionOfThisProgram(std::uint32_t processId)
{
    struct stat self{};
    struct stat other{};
    struct stat procDir{};
    if (::stat("/proc/self/exe", &self) != 0)
        return false;
    // The folder of a process belongs to the user the process runs as.
    if (::stat(ProcPath(processId, "").c_str(), &procDir) != 0 || procDir.st_uid != ::geteuid())
        return false;
    if (::stat(ProcPath(processId, "/exe").c_str(), &other) != 0)
        return false;
    // stat followed both exe links, so device and inode compare the files and not their paths: one
    // file reached by two paths matches, a copy of the program does not.
    return self.st_dev == other.st_dev && self.st_ino == other.st_ino;
}

ProcessHandle::~ProcessHandle()
{
    Close();
}

bool ProcessHandle::OpenSession(std::uint32_t processId, int& errorCode)
{
    Close();
    const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0);
    if (fd < 0)
    {
        errorCode = errno;
        return false;
    }
    m_Fd = static_cast<int>(fd);
    // Checked again now that the handle pins the process: the id may have
    // been given to another program since the caller looked.
    if (!IsSessionOfThisProgram(processId))
    {
        Close();
        // The same code as for a process that does not exist, as the one the caller meant is gone.
        errorCode = ESRCH;
        return false;
    }
    return true;
}

bool ProcessHandle::Terminate(int& errorCode)
{
    if (m_Fd < 0)
    {
        errorCode = EBADF;
        return false;
    }
    // Success means only that the signal was sent; WaitForExit tells when the process has ended.
    if (::syscall(SYS_pidfd_send_signal, m_Fd, SIGKILL, nullptr, 0) != 0)
    {
        errorCode = errno;
        return false;
    }
    return true;
}

bool ProcessHandle::WaitForExit(std::uint32_t timeoutMs)
{
    // Without a handle there is nothing to wait for, which counts as ended.
    if (m_Fd < 0)
        return true;
    // A process descriptor becomes readable when its process ends. The cap below keeps the timeout
    // from turning negative, which poll takes as waiting without limit: 0xFFFFFFFF would become
    // -1, but is cut to 2147483647 ms, about 24.8 days.
    pollfd pfd{m_Fd, POLLIN, 0};
    int r = 0;
    do
        r = ::poll(&pfd, 1, static_cast<int>(std::min<std::uint32_t>(timeoutMs, 0x7FFFFFFF)));
    while (r < 0 && errno == EINTR);
    return r > 0;
}

void ProcessHandle::Close()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
    m_Fd = -1;
}

namespace
{
// Starts the program with the environment of this process and only its
// standard streams; argv[0] is a file, or with searchPath a name looked up
// on the search path.
bool Spawn(const std::vector<std::string>& argv, bool searchPath, pid_t& pid, int& errorCode,
           const std::string& workingDir = std::string())
{
    if (argv.empty() || argv[0].empty())
    {
        errorCode = EINVAL;
        return false;
    }
    // The pointers borrow the texts of argv, which must stay unchanged until the spawn call
    // returns; the null at the end closes the list.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child carries out these actions before it loads the program, so a relative argv[0] is
    // looked up from workingDir.
    if (!workingDir.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    const int rc = searchPath ? ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                              : ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
    {
        // posix_spawn returns the error number itself, so errno is not read.
        errorCode = rc;
        return false;
    }
    return true;
}
} // namespace

bool StartProcess(const std::vector<std::string>& argv, int& errorCode)
{
    pid_t pid = 0;
    return Spawn(argv, false, pid, errorCode);
}

bool StartProcessIn(const std::vector<std::string>& argv, const std::string& workingDir, int& errorCode)
{
    pid_t pid = 0;
    return Spawn(argv, false, pid, errorCode, workingDir);
}

bool RunProgramAndWait(const std::vector<std::string>& argv, int& errorCode)
{
    pid_t pid = 0;
    if (!Spawn(argv, true, pid, errorCode))
        return false;
    // Lets the caller tell two kinds of false apart: 0 means that the program ran but was killed
    // or returned something other than 0, any other number that it could not be started or waited
    // for.
    errorCode = 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
        {
            errorCode = errno;
            return false;
        }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace platform

namespace platform
{
// The effective user, the same id that IsSessionOfThisProgram compares with the owner of a process
// folder.
std::uint32_t GetCurrentUserId()
{
    return static_cast<std::uint32_t>(::geteuid());
}
} // namespace platform
