#pragma once
// A plain copy of the same bytes as the baseline of a per-pixel pass: one
// row times the copy, and the others report their time per run as a multiple
// of it ("x_memcpy_time") beside their rate in Gpx/s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace m4tr::bench
{
inline double& MemcpySeconds()
{
    static double seconds = 0.0;
    return seconds;
}

inline void ReportAgainstMemcpy(benchmark::State& state, int64_t pixels, double secondsPerRun, int threads)
{
    state.counters["threads"] = threads;
    state.counters["Gpx/s"] =
        benchmark::Counter(static_cast<double>(pixels) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    if (MemcpySeconds() > 0.0)
        state.counters["x_memcpy_time"] = secondsPerRun / MemcpySeconds();
}

// Copies the pixels' floats once per iteration (manual time).
inline void TimeMemcpyOfFloats(benchmark::State& state, int64_t pixels)
{
    std::vector<float> src(static_cast<size_t>(pixels), 1.0f);
    std::vector<float> dst(static_cast<size_t>(pixels), 0.0f);
    double wall = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(float));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        wall += seconds;
    }
    MemcpySeconds() = wall / static_cast<double>(state.iterations());
    ReportAgainstMemcpy(state, pixels, MemcpySeconds(), 1);
}
} // namespace m4tr::bench
