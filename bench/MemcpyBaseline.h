#pragma once
// The baseline of every benchmark: the time of a plain copy of the same bytes
// in this process, one thread, the best of several copies between two
// buffers that were written before the first (no copy meets a fresh page, as
// the work it is set beside should meet none either: warm its memory with a
// run before the timing, or keep freed memory, KeepFreedMemory below).
// Each size keeps the best copy seen, from a copy row's iterations (Offer)
// or measured on first use, so a pass is set beside the copy of its own bytes
// whatever other sizes ran between them. FigureText prints a ratio with
// enough digits to read one far below 1.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>

namespace m4tr::bench
{
// Two buffers of that many bytes, both written once, so that no copy timed
// between them meets a fresh page; Copy times one copy (seconds), an empty
// asm that may read the target keeping it.
class CopyBuffers
{
  public:
    explicit CopyBuffers(size_t bytes)
        : m_Bytes(bytes), m_Src(std::make_unique<unsigned char[]>(bytes)),
          m_Dst(std::make_unique<unsigned char[]>(bytes))
    {
        std::memset(m_Src.get(), 1, bytes);
        std::memset(m_Dst.get(), 0, bytes);
    }
    double Copy()
    {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(m_Dst.get(), m_Src.get(), m_Bytes);
        asm volatile("" : : "r"(m_Dst.get()) : "memory");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

  private:
    size_t m_Bytes;
    std::unique_ptr<unsigned char[]> m_Src;
    std::unique_ptr<unsigned char[]> m_Dst;
};

// The best of that many copies of that many bytes.
inline double TimeBestCopy(size_t bytes, int copies)
{
    CopyBuffers buffers(bytes);
    double best = 0.0;
    for (int i = 0; i < copies; ++i)
    {
        const double seconds = buffers.Copy();
        if (i == 0 || seconds < best)
            best = seconds;
    }
    return best;
}

class MemcpyBaseline
{
  public:
    // The best of that many copies of that many bytes.
    using Timer = std::function<double(size_t bytes, int copies)>;
    // Copies timed when a size is first asked for.
    static constexpr int kFirstUseCopies = 5;

    explicit MemcpyBaseline(Timer timer = TimeBestCopy) : m_Timer(std::move(timer)) {}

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
        Offer(bytes, m_Timer(bytes, kFirstUseCopies));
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

// Freed blocks kept by the allocator (no mmap of its own, no trimming), so
// that work which makes its output or working memory anew in each run (a
// generator's new map, a peer's new dataset) reuses warm memory after its
// first run: no side pays in its timing for the first touch of fresh pages,
// whose cost depends on the machine's load more than on the work. Once,
// before any benchmark; then give each row a run before its timing.
inline void KeepFreedMemory()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
}

// A ratio or rate with at least three significant digits and no exponent
// (0.00123, 0.0456, 1.23, 45.6, 1234), so that one far below 1 does not
// print as 0.00; "-" for none (0 or less, not a number).
inline std::string FigureText(double value)
{
    if (!(value > 0.0) || !std::isfinite(value))
        return "-";
    const int magnitude = static_cast<int>(std::floor(std::log10(value)));
    const int decimals = std::max(0, 2 - magnitude);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
} // namespace m4tr::bench
