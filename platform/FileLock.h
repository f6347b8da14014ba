#pragma once
// An exclusive lock between processes on a lock file (created when missing).
// The lock is held from a successful Lock() until Unlock() or destruction; a
// process that dies releases it.
#include <string>

namespace platform
{
class FileLock
{
  public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits until the lock is had. False (errorCode: the system error
    // number) when the lock file cannot be opened or locked.
    [[nodiscard]] bool Lock(const std::string& lockFilePath, int& errorCode);
    void Unlock();
    bool IsLocked() const { return m_Fd >= 0; }

  private:
    int m_Fd = -1;
};
} // namespace platform
