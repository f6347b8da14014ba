// The gradient maps on an 8192 x 8192 height field in RAM (a smooth
// synthetic surface), on every processor the process may use: the one-pixel
// gradient (calc_HF_CalcGrad) and the windowed gradient with curvature
// (calc_HF_CalcGradAndCurv, baseline 3, integration width 3). Beside them
// in the same run: a memcpy of the same bytes on one thread, and when GDAL
// was found at configure time (bench/install-peers.sh installs it) GDAL's
// slope of the same data, in process (GDALDEMProcessing on a MEM dataset)
// and as the gdaldem tool (a subprocess on a GeoTIFF written once, timed
// around the subprocess). Without GDAL it prints our figures alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchGdal.h"
#include "BenchProject.h"
#include "calc/heightfield/GradCurv.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/CMapGroup.h"
#include "project/CThreadManager.h"

namespace
{
constexpr int kSize = 8192;
constexpr double kPixels = static_cast<double>(kSize) * kSize;

using Clock = std::chrono::steady_clock;

struct Fixture
{
    CMapWrap Input;
    CMapWrap Grad;
    CMapWrap Curv;
    int Workers = 1;

    Fixture()
    {
        Workers = Bench_UseAllCores();
        // The outputs in RAM too: left to the automatic choice, maps this
        // large would become mosaics.
        for (CMapWrap* pMap : {&Input, &Grad, &Curv})
        {
            if (!pMap->InitMap2(kSize, kSize, MAPTYPE_HF, 10.0f, false, MAPALLOC_RAM, 0))
                std::abort();
            // Touched once here, so that no run pays for the first touch.
            for (int y = 0; y < kSize; ++y)
                std::memset(pMap->GetLinePtr(y), 0, kSize * sizeof(float));
        }
        // Rolling hills with a ripple: smooth, but no two rows alike.
        for (int y = 0; y < kSize; ++y)
        {
            auto* row = reinterpret_cast<float*>(Input.GetLinePtr(y));
            for (int x = 0; x < kSize; ++x)
                row[x] = 300.0f * std::sin(x * 0.0011f) * std::cos(y * 0.0007f) + 40.0f * std::sin((x + 2 * y) * 0.013f);
        }
    }
};

Fixture& Data()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void Report(benchmark::State& state, int threads)
{
    state.counters["threads"] = threads;
    state.counters["Gpx/s"] = benchmark::Counter(kPixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Memcpy(benchmark::State& state)
{
    Fixture& data = Data();
    const size_t bytes = static_cast<size_t>(kPixels) * sizeof(float);
    const void* src = data.Input.GetDataPtr();
    Bench_TimedMemcpy(state, src, bytes);
    Report(state, 1);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_CalcGrad(benchmark::State& state)
{
    Fixture& data = Data();
    CMapGroup& group = Bench_Project();
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (!calc_HF_CalcGrad(group, &data.Input, &data.Grad, 0, false))
            state.SkipWithError("calc_HF_CalcGrad failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    Report(state, data.Workers);
}
BENCHMARK(BM_CalcGrad)->Unit(benchmark::kMillisecond)->UseManualTime();

// Gradient only, and gradient with curvature in the same pass.
void BM_CalcGradAndCurv(benchmark::State& state)
{
    Fixture& data = Data();
    CMapWrap* pCurv = state.range(0) ? &data.Curv : nullptr;
    CMapGroup& group = Bench_Project();
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (!calc_HF_CalcGradAndCurv(group, &data.Input, &data.Grad, pCurv, 3, 3, nullptr, 0, false))
            state.SkipWithError("calc_HF_CalcGradAndCurv failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    Report(state, data.Workers);
}
BENCHMARK(BM_CalcGradAndCurv)->ArgName("curv")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

#ifdef M4TR_HAVE_GDAL
BenchGdalDem& Gdal()
{
    static BenchGdalDem dem(Data().Input, 10.0, "gradcurv");
    return dem;
}

void BM_GdalSlopeInProcess(benchmark::State& state)
{
    Gdal().TimeInProcess(state, "slope", {});
    Report(state, 1);
}
BENCHMARK(BM_GdalSlopeInProcess)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GdaldemSlopeSubprocess(benchmark::State& state)
{
    Gdal().TimeSubprocess(state, "slope", "");
    Report(state, 1);
}
BENCHMARK(BM_GdaldemSlopeSubprocess)->Unit(benchmark::kMillisecond)->UseManualTime();
#endif
} // namespace

BENCHMARK_MAIN();
