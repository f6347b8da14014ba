// The peak pass over a 4096 x 4096 height field from a 128 x 128 design map
// whose every pixel has peak value 255 (100 peaks and pits per pixel, radii 6
// to 33): seconds per pass and the overlay pixels added per second (each
// peak's whole square, edges included), beside the best plain copy of the
// height field's bytes (64 MiB) in the same run ("x_memcpy_time",
// MemcpyBaseline.h). Rows: the height field in RAM or as a mosaic of
// 512-pixel tiles, on one worker of the thread manager or on all; a pass
// before each row's timing warms the map.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "BenchMemcpy.h"
#include "BenchProject.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/Peaks.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapsRegister.h"
#include "maps/MapsShell.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"
#include "project/ProjectMapsShell.h"

namespace
{
constexpr int kHFSide = 4096;
constexpr int kDMSide = 128;
constexpr int kR = kHFSide / kDMSide;
constexpr int kPeaksPerPixel = 100;
constexpr unsigned kSeed = 1;
constexpr int64_t kBytes = int64_t{kHFSide} * kHFSide * static_cast<int64_t>(sizeof(float));

using Clock = std::chrono::steady_clock;

// The thread manager limited to one worker, or opened to every processor;
// the worker count it then runs with.
int UseWorkers(bool all)
{
    const int count = Bench_UseAllCores();
    if (all)
        return count;
    const int32_t one = 1;
    if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &one))
        std::abort();
    return threadman_GetWorkerCount();
}

// The overlay pixels the pass adds from the seed: the same draws, each peak
// taking its library entry's (2 r + 1)^2 square.
double OverlayPixels()
{
    const PeakLadder l = calc_HF_PeakLadder(kR);
    const double reach = static_cast<double>(l.Step) * l.Count;
    mySRand(kSeed);
    double total = 0.0;
    for (int pixel = 0; pixel < kDMSide * kDMSide; ++pixel)
        for (int j = 0; j < kPeaksPerPixel; ++j)
        {
            (void)myRandInt(); // place x
            (void)myRandInt(); // place y
            (void)myRandInt(); // height
            const double s = static_cast<double>(j) / kPeaksPerPixel;
            const int r = std::clamp(static_cast<int>((myRandSigned() * 0.5 + 1.0) * (reach * s * s) + l.MinR), l.MinR,
                                     l.MaxR);
            const int radius = l.MinR + (r - l.MinR) / l.Step * l.Step;
            total += static_cast<double>(2 * radius + 1) * (2 * radius + 1);
        }
    return total;
}

void BM_MemcpyHeightField(benchmark::State& state)
{
    const double wall = m4tr::bench::TimeMemcpy(state, static_cast<size_t>(kBytes));
    state.SetBytesProcessed(state.iterations() * kBytes);
    state.counters["seconds"] = wall / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MemcpyHeightField)->Unit(benchmark::kMillisecond)->UseManualTime();

// Arguments: mosaic (0 RAM, 1 mosaic), all workers (0 one, 1 all).
void BM_PeakPass255(benchmark::State& state)
{
    CMapGroup& group = Bench_Project();
    const bool mosaic = state.range(0) != 0;
    const int workers = UseWorkers(state.range(1) != 0);
    auto hf = std::make_unique<CMapWrap>();
    auto dm = std::make_unique<CMapWrap>();
    if (!hf->InitMap2(kHFSide, kHFSide, MAPTYPE_HF, 100.0f, false, mosaic ? MAPALLOC_VIRTUAL : MAPALLOC_RAM,
                      mosaic ? 512 : 0) ||
        !dm->InitMap2(kDMSide, kDMSide, MAPTYPE_DM, 1.0f, false, MAPALLOC_RAM, 0))
    {
        state.SkipWithError("cannot create the maps");
        return;
    }
    DMPixel px;
    px.PeakRough = 255;
    for (int w = 0; w < kDMSide; ++w)
        for (int u = 0; u < kDMSide; ++u)
            if (!dm->SetPixel(u, w, &px))
            {
                state.SkipWithError("cannot mark the design map");
                return;
            }
    const double overlayPixels = OverlayPixels();
    mySRand(kSeed);
    if (!calc_HF_PeakPass(group, hf.get(), dm.get()))
    {
        state.SkipWithError("peak pass failed");
        return;
    }
    double wall = 0.0;
    for (auto _ : state)
    {
        mySRand(kSeed);
        const auto t0 = Clock::now();
        if (!calc_HF_PeakPass(group, hf.get(), dm.get()))
        {
            state.SkipWithError("peak pass failed");
            break;
        }
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double perRun = wall / static_cast<double>(state.iterations());
    state.counters["seconds"] = perRun;
    state.counters["threads"] = workers;
    state.counters["overlay_Mpx"] = overlayPixels * 1e-6;
    state.counters["overlay_Mpx_per_s"] = overlayPixels / perRun * 1e-6;
    m4tr::bench::ReportAgainstCopy(state, static_cast<size_t>(kBytes), perRun);
}
BENCHMARK(BM_PeakPass255)
    ->ArgNames({"mosaic", "all_threads"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
