#pragma once
// Rows of work beside the copy baseline (MemcpyBaseline.h): a row reports
// its time per run as a multiple of the best copy of the bytes it stands
// beside ("x_memcpy_time"); a copy row copies those bytes once per
// iteration between buffers written before the timing and offers each copy
// to the baseline (register it with UseManualTime()).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "MemcpyBaseline.h"

namespace m4tr::bench
{
// "x_memcpy_time": secondsPerRun over the best copy of that many bytes.
inline void ReportAgainstCopy(benchmark::State& state, size_t bytes, double secondsPerRun)
{
    if (const double copy = Memcpy().Seconds(bytes); copy > 0.0 && secondsPerRun > 0.0)
        state.counters["x_memcpy_time"] = secondsPerRun / copy;
}

// A per-pixel pass over float pixels: its rate in Gpx/s, its threads, and
// its time beside the copy of its floats.
inline void ReportAgainstMemcpy(benchmark::State& state, int64_t pixels, double secondsPerRun, int threads)
{
    state.counters["threads"] = threads;
    state.counters["Gpx/s"] =
        benchmark::Counter(static_cast<double>(pixels) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    ReportAgainstCopy(state, static_cast<size_t>(pixels) * sizeof(float), secondsPerRun);
}

// A copy row of that many bytes; its counters give the best copy so far
// ("best_ms", "best_GB/s"), the one the other rows are set beside. Gives
// the wall seconds of all its copies.
inline double TimeMemcpy(benchmark::State& state, size_t bytes)
{
    CopyBuffers buffers(bytes);
    double wall = 0.0;
    for (auto _ : state)
    {
        const double seconds = buffers.Copy();
        state.SetIterationTime(seconds);
        Memcpy().Offer(bytes, seconds);
        wall += seconds;
    }
    if (const double best = Memcpy().Seconds(bytes); best > 0.0)
    {
        state.counters["best_ms"] = best * 1e3;
        state.counters["best_GB/s"] = static_cast<double>(bytes) * 1e-9 / best;
    }
    return wall;
}

// main() of a benchmark whose work makes its memory anew in each run: freed
// memory is kept (KeepFreedMemory), so that a run before each row's timing
// warms what the timed runs use.
inline int MainKeepingFreedMemory(int argc, char** argv)
{
    KeepFreedMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A copy row of the floats of that many pixels, with the counters of a pass.
inline void TimeMemcpyOfFloats(benchmark::State& state, int64_t pixels)
{
    const double wall = TimeMemcpy(state, static_cast<size_t>(pixels) * sizeof(float));
    if (state.iterations() > 0)
        ReportAgainstMemcpy(state, pixels, wall / static_cast<double>(state.iterations()), 1);
}
} // namespace m4tr::bench
