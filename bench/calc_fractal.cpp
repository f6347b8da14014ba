// The plain diamond-square generator at p = 13 (an 8193 x 8193 working grid,
// an 8192 x 8192 height field) on one worker and on every core, in map
// pixels per second, beside a plain memcpy of the same bytes (the height
// field's 256 MiB) in the same run, from a freshly allocated working grid
// into a freshly allocated target as the generator's are. The generator's
// figure also reads as a ratio to the copy.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchProject.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/DiamondSquare.h"
#include "maps/CMapWrap.h"
#include "project/CThreadManager.h"
#include "project/CMapGroup.h"

namespace
{
constexpr int kP = 13;
constexpr int64_t kSide = int64_t{1} << kP;
constexpr int64_t kPixels = kSide * kSide;
constexpr int64_t kBytes = kPixels * static_cast<int64_t>(sizeof(float));

using Clock = std::chrono::steady_clock;


double g_MemcpySeconds = 0.0;

void SetRates(benchmark::State& state, double perRun)
{
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kBytes);
    state.counters["Mpx_per_s"] = static_cast<double>(kPixels) / perRun * 1e-6;
}

// As the generator does, each run writes into buffers it has just allocated:
// a zero-filled working grid and an untouched target of the height field's
// size, both paying their first touch inside the timing; only the freeing
// is left out.
void BM_MemcpySameBytes(benchmark::State& state)
{
    constexpr int64_t kGrid = (kSide + 1) * (kSide + 1);
    double wall = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        std::vector<float> grid(static_cast<size_t>(kGrid), 0.0f);
        auto target = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(kPixels));
        for (int64_t y = 0; y < kSide; ++y)
            std::memcpy(target.get() + y * kSide, grid.data() + y * (kSide + 1), static_cast<size_t>(kSide) * sizeof(float));
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        state.PauseTiming();
        grid = {};
        target.reset();
        state.ResumeTiming();
    }
    g_MemcpySeconds = wall / static_cast<double>(state.iterations());
    SetRates(state, g_MemcpySeconds);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The argument is the thread manager's worker limit: 1, or every core.
void BM_DiamondSquareP13(benchmark::State& state)
{
    Bench_UseAllCores();
    const int32_t workers = static_cast<int32_t>(state.range(0));
    if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &workers))
        std::abort();
    state.counters["workers"] = threadman_GetWorkerCount();
    mySRand(1);
    double wall = 0.0;
    for (auto _ : state)
    {
        auto target = std::make_unique<CMapWrap>();
        const auto t0 = Clock::now();
        if (!MapGroup_HF_DiamondSquare(Bench_Project(), target.get(), kP, 0.5f, 1000.0f, false, false))
        {
            state.SkipWithError("generation failed");
            break;
        }
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    const double perRun = wall / static_cast<double>(state.iterations());
    SetRates(state, perRun);
    if (g_MemcpySeconds > 0.0)
        state.counters["x_memcpy_time"] = perRun / g_MemcpySeconds;
}
BENCHMARK(BM_DiamondSquareP13)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
