// The gradient maps on the benchmarks' fractal-Brownian DEM (BenchDem.h) at
// 1024² and 4096² (8192² with --with_8192), in RAM. The one-pixel gradient
// in degrees (calc_HF_CalcGrad with GRADCURV_DEGREES: central differences,
// atan) on one worker and on every worker, beside GDAL's slope in degrees of
// the same altitudes with the same 4-neighbour differences (-alg
// ZevenbergenThorne), in process (GDALDEMProcessing on a MEM dataset, one
// thread) when GDAL was found at configure time (bench/install-peers.sh
// installs it); each of our rows prints its ratio to GDAL and the table at
// the end pairs them all. Then, without a peer, on every worker: the
// windowed gradient with and without curvature (calc_HF_CalcGradAndCurv,
// baseline 3, integration width 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "BenchDem.h"
#include "BenchGdal.h"
#include "BenchProject.h"
#include "BenchRatio.h"
#include "calc/heightfield/GradCurv.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/model/CMapGroup.h"
#include "project/thread/CThreadManager.h"

namespace
{
using Clock = std::chrono::steady_clock;

struct Maps
{
    CMapWrap Input;
    CMapWrap Grad;
    CMapWrap Curv;

    explicit Maps(int n)
    {
        bench_dem::FillMap(Input, n);
        // The outputs in RAM too: left to the automatic choice, large maps
        // would become mosaics. Touched once here, so that no run pays for
        // the first touch.
        for (CMapWrap* pMap : {&Grad, &Curv})
        {
            if (!pMap->InitMap2(n, n, MAPTYPE_HF, bench_dem::kPixelSize, false, MAPALLOC_RAM, 0))
                std::abort();
            for (int y = 0; y < n; ++y)
                std::memset(pMap->GetLinePtr(y), 0, static_cast<size_t>(n) * sizeof(float));
        }
    }
};

int g_AllWorkers = 1;

// One set of maps at a time: the 8192² ones alone take 768 MiB.
Maps& Data(int n)
{
    static std::unique_ptr<Maps> maps;
    static int size = 0;
    if (size != n)
    {
        g_AllWorkers = Bench_UseAllCores();
        maps.reset();
        maps = std::make_unique<Maps>(n);
        size = n;
    }
    return *maps;
}

void Workers(int count)
{
    const int32_t value = count;
    if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &value))
        std::abort();
}

std::string Work(int n)
{
    return "slope in degrees " + std::to_string(n) + "^2";
}

// Arguments: size, workers (0: every worker).
void BM_GradDegrees(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Maps& data = Data(n);
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : g_AllWorkers;
    Workers(state.range(1) > 0 ? threads : 64);
    bench_ratio::Times times;
    for (auto _ : state)
    {
        const bench_ratio::Lap lap;
        if (!calc_HF_CalcGrad(Bench_Project(), &data.Input, &data.Grad, GRADCURV_DEGREES, false))
            state.SkipWithError("calc_HF_CalcGrad failed");
        state.SetIterationTime(lap.Stop(times));
    }
    Workers(64);
    bench_ratio::Ours(state, Work(n), threads, double(n) * n, times);
}

// Arguments: size, curvature too (1) or the gradient only (0).
void BM_CalcGradAndCurv(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Maps& data = Data(n);
    CMapWrap* pCurv = state.range(1) ? &data.Curv : nullptr;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (!calc_HF_CalcGradAndCurv(Bench_Project(), &data.Input, &data.Grad, pCurv, 3, 3, nullptr, 0, false))
            state.SkipWithError("calc_HF_CalcGradAndCurv failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["threads"] = g_AllWorkers;
    state.counters["Mpx/s"] = benchmark::Counter(double(n) * n * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

#ifdef M4TR_HAVE_GDAL
void BM_GdalSlope(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BenchGdalDem dem(Data(n).Input, bench_dem::kPixelSize);
    const bench_ratio::Times times = dem.TimeInProcess(state, "slope", {"-alg", "ZevenbergenThorne"});
    bench_ratio::Peer(state, Work(n), "GDAL slope", 1, double(n) * n, times);
}
#endif

void Register(const std::vector<int>& sizes)
{
    for (int n : sizes)
    {
#ifdef M4TR_HAVE_GDAL
        benchmark::RegisterBenchmark("BM_GdalSlope", BM_GdalSlope)
            ->ArgNames({"size"})
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
#endif
        bench_ratio::RegisterOnOneAndAll("BM_GradDegrees", BM_GradDegrees, n);
        benchmark::RegisterBenchmark("BM_CalcGradAndCurv", BM_CalcGradAndCurv)
            ->ArgNames({"size", "curv"})
            ->Args({n, 0})
            ->Args({n, 1})
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
}
} // namespace

int main(int argc, char** argv)
{
    return bench_ratio::GdalMain(argc, argv, Register);
}
