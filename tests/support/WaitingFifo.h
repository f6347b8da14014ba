#pragma once
// A FIFO where a file is expected, for tests of readers that must refuse it
// at once. Opening a FIFO to read waits until something writes to it: while
// the FIFO lives, a helper thread opens its writing end whenever a reader
// has it open, and closes it again, so a reader that does wait is released
// with an empty read (and fails its test) instead of hanging the test run.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace m4tr::test
{
class WaitingFifo
{
  public:
    explicit WaitingFifo(const std::filesystem::path& path) : m_Path(path)
    {
        std::filesystem::create_directories(path.parent_path());
        m_Made = ::mkfifo(path.c_str(), 0600) == 0;
        if (m_Made)
            m_Helper = std::thread([this] { Release(); });
    }
    ~WaitingFifo()
    {
        m_Stop.store(true);
        if (m_Helper.joinable())
            m_Helper.join();
        std::error_code ignored;
        std::filesystem::remove(m_Path, ignored);
    }
    WaitingFifo(const WaitingFifo&) = delete;
    WaitingFifo& operator=(const WaitingFifo&) = delete;

    bool Made() const { return m_Made; }
    const std::filesystem::path& Path() const { return m_Path; }

  private:
    void Release()
    {
        while (!m_Stop.load())
        {
            // Succeeds only while a reader holds the FIFO open.
            const int fd = ::open(m_Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::filesystem::path m_Path;
    bool m_Made = false;
    std::atomic<bool> m_Stop{false};
    std::thread m_Helper;
};
} // namespace m4tr::test
