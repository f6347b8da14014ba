#include "platform/ReplacingFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Enough for any number of saves taking turns; a bound all the same.
constexpr int kAttempts = 1000;


// Waits for the file's lock. A file system without locks lets everybody
// through: saves of one file at the same time may then fail, never mix.
void LockFile(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR)
    {
    }
}

bool SameFile(int fd, const std::string& path)
{
    struct stat open{};
    struct stat named{};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Removes the temporary name once nobody holds its file: a save in progress
// is waited for; one that completed has renamed the name away; one that
// was killed left it.
void RemoveIfLeftOver(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    LockFile(fd);
    // Only the holder of the lock takes the name away, so it still names
    // this file when the check says so.
    if (SameFile(fd, name))
        ::unlink(name.c_str());
    ::close(fd);
}

bool WriteAll(int fd, const void* data, std::size_t size, int& errorCode)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            errorCode = errno;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// An unnamed file in the folder that can be linked to a name later (through
// /proc), or -1.
int OpenUnnamed(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    struct stat st{};
    if (fd >= 0 && ::lstat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &st) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Where a save of the path goes: the file itself, or for a symbolic link
// the file it leads to (through every link of a chain), so that the link
// stays and its target gets the new bytes. A link whose target is missing
// leads to the file that the save creates there.
bool ResolveTarget(const std::string& path, std::string& out, int& errorCode)
{
    // The kernel's own limit on links followed in one lookup.
    constexpr int kMaxLinks = 40;
    out = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop)
    {
        struct stat st{};
        if (::lstat(out.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        // Some file systems give a link no size.
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(out.c_str(), link.data(), link.size());
        if (n < 0)
        {
            errorCode = errno;
            return false;
        }
        if (static_cast<std::size_t>(n) >= link.size())
        {
            // The link changed while it was read; read it again.
            continue;
        }
        link.resize(static_cast<std::size_t>(n));
        if (link.empty())
        {
            errorCode = ENOENT;
            return false;
        }
        if (link.front() != '/')
        {
            const std::size_t slash = out.rfind('/');
            link = (slash == std::string::npos ? std::string() : out.substr(0, slash + 1)) + link;
        }
        out = link;
    }
    errorCode = ELOOP;
    return false;
}

// Gives the new file the owner (where this process may) and the rights of
// the file it replaces, so that a save never opens a private file to
// others. Set-id bits are not carried over: a file written here is data.
// False when the rights cannot be set.
bool TakeOverOwnerAndMode(int fd, const std::string& target, int& errorCode)
{
    struct stat old{};
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return true; // nothing to take over: a new file keeps the usual rights
    struct stat made{};
    if (::fstat(fd, &made) != 0)
    {
        errorCode = errno;
        return false;
    }
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
    {
        // Changing the owner needs privileges, the group only membership.
        (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid); // else the new file keeps our group
    }
    const mode_t mode = old.st_mode & 0777;
    if ((made.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)
    {
        errorCode = errno;
        return false;
    }
    return true;
}
} // namespace

ReplacingFile::~ReplacingFile()
{
    Discard();
}

bool ReplacingFile::Open(const std::string& given, int& errorCode)
{
    Discard();
    std::string target;
    if (!ResolveTarget(given, target, errorCode))
        return false;
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
    {
        errorCode = EISDIR;
        return false;
    }
    m_Target = target;
    m_Dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    m_Temp = target.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." + base + ".m4trtmp";
    RemoveIfLeftOver(m_Temp);

    if (m_Kind == TempFile::UnnamedWherePossible)
    {
        m_Fd = OpenUnnamed(m_Dir);
        if (m_Fd >= 0)
            return TakeOverAtOpen(errorCode);
    }
    int code = EEXIST;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        const int fd = ::open(m_Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            code = errno;
            if (code != EEXIST)
                break;
            RemoveIfLeftOver(m_Temp);
            continue;
        }
        // Another save may have taken the fresh name for a leftover before
        // the lock was had; then it is gone and the next attempt starts anew.
        LockFile(fd);
        if (SameFile(fd, m_Temp))
        {
            m_Fd = fd;
            m_Named = true;
            return TakeOverAtOpen(errorCode);
        }
        ::close(fd);
    }
    errorCode = code;
    return false;
}

bool ReplacingFile::TakeOverAtOpen(int& errorCode)
{
    // From the start, so that the new bytes are never open to more users
    // than the old ones were.
    if (TakeOverOwnerAndMode(m_Fd, m_Target, errorCode))
        return true;
    Discard();
    return false;
}

bool ReplacingFile::Write(const void* data, std::size_t size, int& errorCode)
{
    if (m_Fd < 0)
    {
        errorCode = EBADF;
        return false;
    }
    if (WriteAll(m_Fd, data, size, errorCode))
        return true;
    Discard();
    return false;
}

bool ReplacingFile::WriteAt(std::size_t offset, const void* data, std::size_t size, int& errorCode)
{
    if (m_Fd < 0)
    {
        errorCode = EBADF;
        return false;
    }
    struct stat st{};
    if (::fstat(m_Fd, &st) != 0 || offset > static_cast<std::size_t>(st.st_size) ||
        size > static_cast<std::size_t>(st.st_size) - offset)
    {
        errorCode = EINVAL;
        Discard();
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = ::pwrite(m_Fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            errorCode = n < 0 ? errno : EIO;
            Discard();
            return false;
        }
        p += n;
        offset += static_cast<std::size_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReplacingFile::Commit(bool durable, int& errorCode)
{
    if (m_Fd < 0)
    {
        errorCode = EBADF;
        return false;
    }
    const auto fail = [&](int code) {
        errorCode = code;
        Discard();
        return false;
    };
    if (durable && ::fsync(m_Fd) != 0)
        return fail(errno);
    // Closing a second descriptor reports what the file system could not
    // write (network file systems tell on close) while the first keeps the
    // lock.
    const int probe = ::dup(m_Fd);
    if (probe < 0 || ::close(probe) != 0)
        return fail(errno);
    if (!m_Named)
    {
        const std::string self = "/proc/self/fd/" + std::to_string(m_Fd);
        LockFile(m_Fd);
        // A new file needs no other name: the link itself is all or nothing.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_Target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        {
            Discard();
            return true;
        }
        int code = errno;
        for (int attempt = 0; attempt < kAttempts && code == EEXIST && !m_Named; ++attempt)
        {
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_Temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_Named = true;
            else if ((code = errno) == EEXIST)
                RemoveIfLeftOver(m_Temp);
        }
        if (!m_Named)
            return fail(code);
    }
    // Again at the end: the file replaced may have changed during the save.
    int modeCode = 0;
    if (!TakeOverOwnerAndMode(m_Fd, m_Target, modeCode))
        return fail(modeCode);
    // Renamed while the lock is held: nobody takes the name for a leftover.
    if (::rename(m_Temp.c_str(), m_Target.c_str()) != 0)
        return fail(errno);
    m_Named = false;
    Discard();
    return true;
}

void ReplacingFile::Discard()
{
    // The name goes before the lock, so that it never names a file nobody
    // holds while this process runs.
    if (m_Named)
    {
        ::unlink(m_Temp.c_str());
        m_Named = false;
    }
    if (m_Fd >= 0)
    {
        ::close(m_Fd);
        m_Fd = -1;
    }
}

bool WriteFileReplacing(const std::string& target, const void* data, std::size_t size, bool durable,
                        int& errorCode, TempFile kind)
{
    ReplacingFile file(kind);
    return file.Open(target, errorCode) && file.Write(data, size, errorCode) && file.Commit(durable, errorCode);
}
} // namespace platform
