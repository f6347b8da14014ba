/*
 * Keeps an flock on an open descriptor, with m_Fd as both the lock and the record of it: it is set
 * only once flock has succeeded, and a second Lock() first gives up the lock held before.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform
{
FileLock::~FileLock()
{
    Unlock();
}

bool FileLock::Lock(const std::string& lockFilePath, int& errorCode)
{
    Unlock();
    // O_CLOEXEC matters for the lock: a descriptor inherited by a started program would share it.
    // O_NOFOLLOW makes open fail when the last part of the path is a symbolic link.
    const int fd = ::open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
    {
        errorCode = errno;
        return false;
    }
    int r = 0;
    do
        r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0)
    {
        errorCode = errno;
        ::close(fd);
        return false;
    }
    m_Fd = fd;
    return true;
}

void FileLock::Unlock()
{
    if (m_Fd < 0)
        return;
    ::flock(m_Fd, LOCK_UN);
    ::close(m_Fd);
    m_Fd = -1;
}
} // namespace platform
