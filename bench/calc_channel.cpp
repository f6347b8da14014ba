// Channel erosion (calc_HF_ErodeChannelEx) of one level with every block
// masked on a 4096 x 4096 height field in RAM and on the same ground as a
// mosaic of 512-pixel tiles, and the curvature filter (calc_HF_CurvFilter)
// of one pass with one sub-pass on the same map each of the three ways it
// walks its blocks (a map in RAM by block rows on the workers, a mosaic by
// tiles on the workers, a wrapping map on the calling thread), each on one
// worker and on every core (the thread manager's worker limit). Figures in
// map pixels per second per level, beside the best plain copy of the height
// field's bytes (64 MiB) in the same run ("x_memcpy_time", MemcpyBaseline.h).
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "BenchMemcpy.h"
#include "BenchProject.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/ChannelErosion.h"
#include "calc/heightfield/SmoothFilters.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/CMapGroup.h"
#include "project/CThreadManager.h"

namespace
{
constexpr int kSide = 4096;
constexpr int kBlock = 32;
constexpr int64_t kPixels = int64_t{kSide} * kSide;
constexpr int64_t kBytes = kPixels * static_cast<int64_t>(sizeof(float));

using Clock = std::chrono::steady_clock;


// Rolling ground, so that every path has somewhere to run.
void FillHills(CMapWrap& map)
{
    for (int y = 0; y < kSide; ++y)
    {
        auto* row = reinterpret_cast<float*>(map.GetLinePtr(y));
        for (int x = 0; x < kSide; ++x)
            row[x] = static_cast<float>((x * 37 + y * 91) % 17) + 0.01f * static_cast<float>(x + 2 * y);
    }
}

// The same ground through the pixel setter, for a mosaic.
void FillHillsByPixel(CMapWrap& map)
{
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const float v = static_cast<float>((x * 37 + y * 91) % 17) + 0.01f * static_cast<float>(x + 2 * y);
            if (!map.SetPixel(x, y, &v))
                std::abort();
        }
}

void FillMask(CMapWrap& mask, uint8_t value)
{
    for (int y = 0; y < mask.GetHeight(); ++y)
        std::memset(mask.GetLinePtr(y), value, static_cast<size_t>(mask.GetWidth()));
}

void SetRates(benchmark::State& state, double seconds)
{
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["Mpx_per_s"] = static_cast<double>(kPixels) / perRun * 1e-6;
    m4tr::bench::ReportAgainstCopy(state, static_cast<size_t>(kBytes), perRun);
}

void BM_MemcpySameBytes(benchmark::State& state)
{
    SetRates(state, m4tr::bench::TimeMemcpy(state, static_cast<size_t>(kBytes)));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseManualTime();

// The worker limit of the row's argument of that index.
void SetWorkers(benchmark::State& state, int arg = 0)
{
    Bench_UseAllCores();
    const int32_t workers = static_cast<int32_t>(state.range(arg));
    if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &workers))
        std::abort();
    state.counters["workers"] = threadman_GetWorkerCount();
}

// MaxLength 16 steps from G² / 4 = 256 starts per block of 32 x 32.
void ChannelErosionOneLevel(benchmark::State& state, int allocMode, int tileSize)
{
    SetWorkers(state);
    CMapWrap hf;
    CMapWrap mask;
    if (!hf.InitMap2(kSide, kSide, MAPTYPE_HF, 1.0f, false, allocMode, tileSize) ||
        !mask.InitMap2(kSide / kBlock, kSide / kBlock, MAPTYPE_BYTE, static_cast<float>(kBlock), false, MAPALLOC_RAM,
                       0))
        std::abort();
    if (hf.IsMosaic())
        FillHillsByPixel(hf);
    else
        FillHills(hf);
    mySRand(1);
    double seconds = 0.0;
    for (auto _ : state)
    {
        FillMask(mask, 1); // the run consumes it
        const auto t0 = Clock::now();
        if (!calc_HF_ErodeChannelEx(Bench_Project(), &hf, &mask, 2, 16, 0.05f, 0.5f, false, false))
            state.SkipWithError("calc_HF_ErodeChannelEx failed");
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    SetRates(state, seconds);
}

void BM_ChannelErosionOneLevel(benchmark::State& state)
{
    ChannelErosionOneLevel(state, MAPALLOC_RAM, 0);
}
BENCHMARK(BM_ChannelErosionOneLevel)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChannelErosionOneLevelMosaic(benchmark::State& state)
{
    ChannelErosionOneLevel(state, MAPALLOC_VIRTUAL, 512);
}
BENCHMARK(BM_ChannelErosionOneLevelMosaic)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: the map (0 in RAM, 1 a mosaic of 512-pixel tiles, 2 in RAM and
// wrapping), the worker limit.
void BM_CurvFilterOneSubPass(benchmark::State& state)
{
    SetWorkers(state, 1);
    const int kind = static_cast<int>(state.range(0));
    CMapWrap hf;
    if (!hf.InitMap2(kSide, kSide, MAPTYPE_HF, 1.0f, kind == 2, kind == 1 ? MAPALLOC_VIRTUAL : MAPALLOC_RAM,
                     kind == 1 ? 512 : 0))
        std::abort();
    if (hf.IsMosaic())
        FillHillsByPixel(hf);
    else
        FillHills(hf);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (!calc_HF_CurvFilter(Bench_Project(), &hf, 1, 1, 0.0f, 0, nullptr, nullptr, nullptr))
            state.SkipWithError("calc_HF_CurvFilter failed");
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    SetRates(state, seconds);
}
BENCHMARK(BM_CurvFilterOneSubPass)
    ->ArgNames({"map", "workers"})
    ->ArgsProduct({{0, 1, 2}, {1, 64}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
