/*
 * Opens and reads files by path, turning away whatever is not a regular file. One mode test judges
 * both the path beforehand and the descriptor afterwards; the stream and whole-file readers go
 * through the descriptor opener and so inherit both checks. When opening fails, a filled refusal
 * tells a wrong kind of file from a system error, and errno is set either way.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Empty for a regular file, else the refusal for what the path names.
std::string RefusalFor(const std::string& path, mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    const char* what = S_ISFIFO(mode)                     ? "a FIFO"
                       : S_ISDIR(mode)                    ? "a folder"
                       : S_ISCHR(mode) || S_ISBLK(mode)   ? "a device"
                       : S_ISSOCK(mode)                   ? "a socket"
                                                          : "something else";
    return "'" + path + "' is " + what + ", not a regular file";
}
} // namespace

// A failed stat counts as a pass with the refusal left empty, so the open that follows reports the
// real error. Since stat follows links, a link to a regular file passes.
bool NoIrregularFileAt(const std::string& path, std::string& refusal)
{
    refusal.clear();
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return true;
    refusal = RefusalFor(path, st.st_mode);
    return refusal.empty();
}

int OpenRegularFile(const std::string& path, std::string& refusal)
{
    if (!NoIrregularFileAt(path, refusal))
    {
        errno = EINVAL;
        return -1;
    }
    int fd = -1;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !(refusal = RefusalFor(path, st.st_mode)).empty())
    {
        // The refusal is still empty here only when fstat itself failed, so errno holds the
        // reason. It is kept aside because close may overwrite it.
        const int error = refusal.empty() ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    // Reads of a regular file never wait on a writer: the flag only kept
    // the open from waiting, and goes again for the usual reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

ReadFilePtr OpenRegularFileStream(const std::string& path, std::string& refusal)
{
    const int fd = OpenRegularFile(path, refusal);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and closes it; on failure it is still ours to
    // close.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file)
    {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return ReadFilePtr(file);
}

bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& refusal)
{
    bytes.clear();
    const int fd = OpenRegularFile(path, refusal);
    if (fd < 0)
        return false;
    struct stat st{};
    // The size is only a hint to save reallocations; the loop reads until end of file, so a file
    // that grows or reports size 0 is still read whole.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    bool ok = true;
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0)
            break;
        else if (errno != EINTR)
        {
            ok = false;
            break;
        }
    }
    const int error = errno;
    ::close(fd);
    if (!ok)
    {
        // A read that fails halfway hands back no partial contents.
        bytes.clear();
        errno = error;
    }
    return ok;
}
} // namespace platform
