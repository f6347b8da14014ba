// The plain diamond-square generator at p = 13 (an 8193 x 8193 working grid,
// an 8192 x 8192 height field) on one worker and on every core, in map
// pixels per second, beside the best plain copy of the same bytes (the
// height field's 256 MiB) in the same run ("x_memcpy_time", MemcpyBaseline.h).
// The generator makes its working grid and its map anew in each run; freed
// memory is kept and a run before the timing warms it, so that neither side
// pays for the first touch of fresh pages.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "BenchMemcpy.h"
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

void SetRates(benchmark::State& state, double perRun)
{
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kBytes);
    state.counters["Mpx_per_s"] = static_cast<double>(kPixels) / perRun * 1e-6;
    m4tr::bench::ReportAgainstCopy(state, static_cast<size_t>(kBytes), perRun);
}

void BM_MemcpySameBytes(benchmark::State& state)
{
    const double wall = m4tr::bench::TimeMemcpy(state, static_cast<size_t>(kBytes));
    SetRates(state, wall / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseManualTime();

// The argument is the thread manager's worker limit: 1, or every core.
void BM_DiamondSquareP13(benchmark::State& state)
{
    Bench_UseAllCores();
    const int32_t workers = static_cast<int32_t>(state.range(0));
    if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &workers))
        std::abort();
    state.counters["workers"] = threadman_GetWorkerCount();
    // One run (untimed) whose freed memory the timed runs reuse.
    if (!MapGroup_HF_DiamondSquare(Bench_Project(), std::make_unique<CMapWrap>().get(), kP, 0.5f, 1000.0f, false,
                                   false))
    {
        state.SkipWithError("generation failed");
        return;
    }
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
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        wall += seconds;
        target.reset();
    }
    SetRates(state, wall / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DiamondSquareP13)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace

int main(int argc, char** argv)
{
    return m4tr::bench::MainKeepingFreedMemory(argc, argv);
}
