#pragma once
// The time of a plain copy of a given number of bytes in this process, the
// baseline of a per-pixel pass over that many bytes: the best copy seen for
// each size, measured on first use of that size when no copy row of the same
// size ran before. A pass is compared with the copy of its own bytes only,
// whatever other sizes ran between them.
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace m4tr::bench
{
// One copy of that many bytes, timed (seconds).
inline double TimeOneCopy(size_t bytes)
{
    const auto src = std::make_unique<unsigned char[]>(bytes);
    const auto dst = std::make_unique<unsigned char[]>(bytes);
    // Both buffers touched once, so that the timed copy meets no fresh page.
    std::memset(src.get(), 1, bytes);
    std::memset(dst.get(), 0, bytes);
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(dst.get(), src.get(), bytes);
    // An empty asm that may read the target keeps the copy.
    asm volatile("" : : "r"(dst.get()) : "memory");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

class MemcpyBaseline
{
  public:
    using Timer = std::function<double(size_t bytes)>;
    // Copies timed when a size is first asked for; the best of them counts.
    static constexpr int kFirstUseCopies = 5;

    explicit MemcpyBaseline(Timer timer = TimeOneCopy) : m_Timer(std::move(timer)) {}

    // A copy of that many bytes timed elsewhere (a copy row's iteration).
    void Offer(size_t bytes, double seconds)
    {
        if (seconds <= 0.0)
            return;
        const auto [it, added] = m_Best.try_emplace(bytes, seconds);
        if (!added && seconds < it->second)
            it->second = seconds;
    }

    // The best copy of that many bytes, timed now when none was seen yet.
    double Seconds(size_t bytes)
    {
        if (const auto it = m_Best.find(bytes); it != m_Best.end())
            return it->second;
        for (int i = 0; i < kFirstUseCopies; ++i)
            Offer(bytes, m_Timer(bytes));
        const auto it = m_Best.find(bytes);
        return it != m_Best.end() ? it->second : 0.0;
    }

  private:
    Timer m_Timer;
    std::map<size_t, double> m_Best;
};

// The process's baseline.
inline MemcpyBaseline& Memcpy()
{
    static MemcpyBaseline baseline;
    return baseline;
}
} // namespace m4tr::bench
