#pragma once
// A disk that is nearly full, for the test that lives inside this scope: no
// file of the process (a shared memory object too) may grow beyond the limit,
// and the signal the refusal raises is ignored, so the write or the resize
// fails as it would on a full disk. Files smaller than the limit grow as
// usual, the log included.
#include <csignal>
#include <sys/resource.h>

namespace m4tr::test
{
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_Set = ::getrlimit(RLIMIT_FSIZE, &m_Former) == 0;
        m_FormerSignal = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_Former.rlim_max};
        m_Set = m_Set && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_Set)
            ::setrlimit(RLIMIT_FSIZE, &m_Former);
        std::signal(SIGXFSZ, m_FormerSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // False when the limit could not be set (the test cannot stand).
    bool IsSet() const { return m_Set; }

  private:
    rlimit m_Former{};
    void (*m_FormerSignal)(int) = SIG_DFL;
    bool m_Set = false;
};
} // namespace m4tr::test
