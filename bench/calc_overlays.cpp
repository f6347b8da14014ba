// Merging height fields in RAM: calc_HF_CombineMaps2 of two 4096 x 4096
// height fields under a byte mask (replace mode, which blends by the mask)
// on the thread manager's workers, and calc_HF_ApplyOverlay of a
// 1024 x 1024 overlay centred on a 4096 x 4096 height field (in RAM, or a
// mosaic of 512-pixel tiles) on the caller's thread, each in map pixels per
// second beside a plain memcpy of the same
// height-field bytes in the same run.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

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

std::map<int64_t, double> g_MemcpySeconds; // per pixel count

void Report(benchmark::State& state, int64_t pixels, double seconds)
{
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["Mpx_per_s"] = static_cast<double>(pixels) / perRun * 1e-6;
    if (g_MemcpySeconds.count(pixels))
        state.counters["x_memcpy"] = g_MemcpySeconds[pixels] / perRun;
}

// A plain copy of the height-field bytes that each operation touches.
void BM_MemcpySameBytes(benchmark::State& state)
{
    const int64_t pixels = state.range(0);
    std::vector<float> src(static_cast<size_t>(pixels), 1.0f);
    std::vector<float> dst(static_cast<size_t>(pixels), 0.0f);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        std::memcpy(dst.data(), src.data(), static_cast<size_t>(pixels) * sizeof(float));
        benchmark::DoNotOptimize(dst.data());
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    g_MemcpySeconds[pixels] = perRun;
    state.counters["Mpx_per_s"] = static_cast<double>(pixels) / perRun * 1e-6;
}
BENCHMARK(BM_MemcpySameBytes)
    ->Arg(int64_t{kSide} * kSide)
    ->Arg(int64_t{kOverlaySide} * kOverlaySide)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CombineMaps2ByteMask(benchmark::State& state)
{
    Fixture& data = Data();
    CMapGroup& group = Bench_Project();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (!calc_HF_CombineMaps2(group, &data.HF, &data.Overlay, &data.Mask, MIX_REPLACE, 0, 0, 0, 0, 0))
            state.SkipWithError("calc_HF_CombineMaps2 failed");
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["threads"] = data.Workers;
    Report(state, int64_t{kSide} * kSide, seconds);
}
BENCHMARK(BM_CombineMaps2ByteMask)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the height field is a mosaic (1) or in RAM (0).
void BM_ApplyOverlay(benchmark::State& state)
{
    Fixture& data = Data();
    CMapWrap& hf = state.range(0) != 0 ? data.Mosaic : data.HF;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (!calc_HF_ApplyOverlay(&hf, &data.Small, kSide / 2, kSide / 2, 0.5f, false))
            state.SkipWithError("calc_HF_ApplyOverlay failed");
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    Report(state, int64_t{kOverlaySide} * kOverlaySide, seconds);
}
BENCHMARK(BM_ApplyOverlay)->ArgName("mosaic")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
