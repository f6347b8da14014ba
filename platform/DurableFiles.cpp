#include "platform/DurableFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
class Fd
{
  public:
    explicit Fd(int fd) : m_Fd(fd) {}
    ~Fd()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_Fd; }

  private:
    int m_Fd;
};

int Retry(int (*call)(int), int fd)
{
    int rc = 0;
    while ((rc = call(fd)) != 0 && errno == EINTR)
    {
    }
    return rc;
}
} // namespace

bool GetFileIdentity(const std::string& path, FileIdentity& out, int& errorCode)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
    {
        errorCode = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode))
    {
        errorCode = EINVAL;
        return false;
    }
    out.Inode = static_cast<uint64_t>(st.st_ino);
    out.Size = static_cast<uint64_t>(st.st_size);
    out.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool RenameNoReplace(const std::string& from, const std::string& to, int& errorCode)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems that cannot do it in one step say so with EINVAL (and old
    // kernels with ENOSYS); everything else is the rename's own failure.
    if (errno != EINVAL && errno != ENOSYS)
    {
        errorCode = errno;
        return false;
    }
    struct stat st{};
    if (::lstat(from.c_str(), &st) != 0)
    {
        errorCode = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode))
    {
        errorCode = EINVAL;
        return false;
    }
    // link() refuses an existing name, so nothing is replaced here either.
    if (::link(from.c_str(), to.c_str()) != 0)
    {
        errorCode = errno;
        return false;
    }
    if (::unlink(from.c_str()) != 0)
    {
        errorCode = errno;
        ::unlink(to.c_str()); // back as it was: the file keeps its old name
        return false;
    }
    return true;
}

bool SyncFolder(const std::string& folder, int& errorCode)
{
    const Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0 || Retry(::fsync, fd.Get()) != 0)
    {
        errorCode = errno;
        return false;
    }
    return true;
}

bool SyncFileSystemOf(const std::string& path, int& errorCode)
{
    const Fd fd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0 || Retry(::syncfs, fd.Get()) != 0)
    {
        errorCode = errno;
        return false;
    }
    return true;
}
} // namespace platform
