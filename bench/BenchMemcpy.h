#pragma once
// A plain copy of the same bytes as the baseline of a per-pixel pass: a row
// may time the copy of its size, and the others report their time per run as
// a multiple of the best copy of their own bytes ("x_memcpy_time") beside
// their rate in Gpx/s; a size no copy row ran yet is copied on first use.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MemcpyBaseline.h"

namespace m4tr::bench
{
inline void ReportAgainstMemcpy(benchmark::State& state, int64_t pixels, double secondsPerRun, int threads)
{
    state.counters["threads"] = threads;
    state.counters["Gpx/s"] =
        benchmark::Counter(static_cast<double>(pixels) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    if (const double copy = Memcpy().Seconds(static_cast<size_t>(pixels) * sizeof(float)); copy > 0.0)
        state.counters["x_memcpy_time"] = secondsPerRun / copy;
}

// Copies the pixels' floats once per iteration (manual time); each copy is
// offered to the baseline of its size.
inline void TimeMemcpyOfFloats(benchmark::State& state, int64_t pixels)
{
    std::vector<float> src(static_cast<size_t>(pixels), 1.0f);
    std::vector<float> dst(static_cast<size_t>(pixels), 0.0f);
    const size_t bytes = src.size() * sizeof(float);
    double wall = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        Memcpy().Offer(bytes, seconds);
        wall += seconds;
    }
    ReportAgainstMemcpy(state, pixels, wall / static_cast<double>(state.iterations()), 1);
}
} // namespace m4tr::bench
