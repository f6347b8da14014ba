// Merging height fields in RAM: calc_HF_CombineMaps2 of two 4096 x 4096
// height fields under a byte mask (replace mode, which blends by the mask)
// on the thread manager's workers, and calc_HF_ApplyOverlay of a
// 1024 x 1024 overlay centred on a 4096 x 4096 height field (in RAM, or a
// mosaic of 512-pixel tiles) on the caller's thread, each in map pixels per
// second beside the best plain copy of the same height-field bytes in the
// same run ("x_memcpy_time", MemcpyBaseline.h). A run before each row's
// timing warms the memory it writes.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "BenchMemcpy.h"
#include "BenchProject.h"
#include "calc/heightfield/Overlays.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/CMapGroup.h"
#include "project/CThreadManager.h"

namespace
{
constexpr int kSide = 4096;
constexpr int kOverlaySide = 1024;

using Clock = std::chrono::steady_clock;

struct Fixture
{
    CMapWrap HF;
    CMapWrap Overlay;
    CMapWrap Mask;
    CMapWrap Small;
    CMapWrap Mosaic;
    int Workers = 1;

    Fixture()
    {
        Workers = Bench_UseAllCores();
        if (!HF.InitMap2(kSide, kSide, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0) ||
            !Overlay.InitMap2(kSide, kSide, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0) ||
            !Mask.InitMap2(kSide, kSide, MAPTYPE_BYTE, 1.0f, false, MAPALLOC_RAM, 0) ||
            !Small.InitMap2(kOverlaySide, kOverlaySide, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0) ||
            !Mosaic.InitMap2(kSide, kSide, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 512))
            std::abort();
        for (int y = 0; y < kSide; ++y)
        {
            auto* o = reinterpret_cast<float*>(Overlay.GetLinePtr(y));
            uint8_t* m = Mask.GetLinePtr(y);
            for (int x = 0; x < kSide; ++x)
            {
                o[x] = static_cast<float>((x ^ y) & 1023);
                m[x] = static_cast<uint8_t>(x + y);
            }
        }
        for (int y = 0; y < kOverlaySide; ++y)
        {
            auto* s = reinterpret_cast<float*>(Small.GetLinePtr(y));
            for (int x = 0; x < kOverlaySide; ++x)
                s[x] = 0.001f * static_cast<float>(x + y);
        }
    }
};

Fixture& Data()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

// Times run() once per iteration after one untimed run; gives the seconds
// of the timed ones.
double TimeRuns(benchmark::State& state, const std::function<bool()>& run, const char* failure)
{
    if (!run())
    {
        state.SkipWithError(failure);
        return 0.0;
    }
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (!run())
            state.SkipWithError(failure);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    return seconds;
}

void Report(benchmark::State& state, int64_t pixels, double seconds)
{
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["Mpx_per_s"] = static_cast<double>(pixels) / perRun * 1e-6;
    m4tr::bench::ReportAgainstCopy(state, static_cast<size_t>(pixels) * sizeof(float), perRun);
}

// A plain copy of the height-field bytes that each operation touches.
void BM_MemcpySameBytes(benchmark::State& state)
{
    m4tr::bench::TimeMemcpyOfFloats(state, state.range(0));
}
BENCHMARK(BM_MemcpySameBytes)
    ->Arg(int64_t{kSide} * kSide)
    ->Arg(int64_t{kOverlaySide} * kOverlaySide)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_CombineMaps2ByteMask(benchmark::State& state)
{
    Fixture& data = Data();
    CMapGroup& group = Bench_Project();
    const double seconds = TimeRuns(
        state,
        [&] { return calc_HF_CombineMaps2(group, &data.HF, &data.Overlay, &data.Mask, MIX_REPLACE, 0, 0, 0, 0, 0); },
        "calc_HF_CombineMaps2 failed");
    state.counters["threads"] = data.Workers;
    Report(state, int64_t{kSide} * kSide, seconds);
}
BENCHMARK(BM_CombineMaps2ByteMask)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the height field is a mosaic (1) or in RAM (0).
void BM_ApplyOverlay(benchmark::State& state)
{
    Fixture& data = Data();
    CMapWrap& hf = state.range(0) != 0 ? data.Mosaic : data.HF;
    const double seconds =
        TimeRuns(state, [&] { return calc_HF_ApplyOverlay(&hf, &data.Small, kSide / 2, kSide / 2, 0.5f, false); },
                 "calc_HF_ApplyOverlay failed");
    Report(state, int64_t{kOverlaySide} * kOverlaySide, seconds);
}
BENCHMARK(BM_ApplyOverlay)->ArgName("mosaic")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
