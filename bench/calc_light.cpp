// A hillshade both ways on the benchmarks' fractal-Brownian DEM (BenchDem.h)
// at 1024² and 4096² (8192² with --with_8192), in RAM: ours is the terrain
// normals worked out and written in the light map's own pass (calc_LM_lighting
// with the normals, as the step "Calc TN + LM" runs it; no shadow cast, no
// water), timed on one worker
// and on every worker; the peer is GDAL's hillshade of the same altitudes
// with the same sun (azimuth 135°, elevation 35°) and the same 4-neighbour
// slope (-alg ZevenbergenThorne), in process (GDALDEMProcessing on a MEM
// dataset, one thread), when GDAL was found at configure time
// (bench/install-peers.sh installs it). Each of our rows prints its ratio to
// GDAL; the table at the end pairs them all. BM_NormalsAndLightAvx2 is the
// same work with the row kernels held to 256-bit steps, as on a processor
// without the 512-bit instructions. Then, without a peer: the light
// map alone beside the normals it reads, and the shadow cast
// (calc_SH_GenMap) on 4096² under an oblique sun (one thread) and under the
// wizard's sun from the north (its lines on every worker).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchDem.h"
#include "BenchGdal.h"
#include "BenchProject.h"
#include "BenchRatio.h"
#include "calc/CalcWrapper.h"
#include "calc/derived/DryLight.h"
#include "calc/derived/Light.h"
#include "calc/derived/Normals.h"
#include "calc/derived/Shadow.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"

namespace
{
constexpr int kShadowSize = 4096;

using Clock = std::chrono::steady_clock;

// A project map of that size and type in RAM (never a mosaic), touched once
// so that no run pays for the first touch.
CMapWrap* RamMap(const char* name, int n, int type)
{
    CMapWrap* pMap = Bench_ProjectMap(name);
    if (pMap->IsInitialised() && !pMap->IsMosaic() && pMap->GetWidth() == n && pMap->GetMapType() == type)
        return pMap;
    pMap->FreeMap(true);
    if (!pMap->InitMap2(n, n, type, bench_dem::kPixelSize, false, MAPALLOC_RAM, 0))
        std::abort();
    for (int y = 0; y < n; ++y)
        std::memset(pMap->GetLinePtr(y), 0, static_cast<size_t>(n) * pMap->GetPixelSize());
    return pMap;
}

template <typename T>
void Setting(const char* key, VarID id, const T& value)
{
    if (!MapGroupOrNull()->Settings().Set(key, id, &value))
        std::abort();
}

struct Fixture
{
    Bench_CalcRegistry Functions;
    int AllWorkers = 1;

    Fixture()
    {
        AllWorkers = Bench_UseAllCores();
        SetFunctionRegistry(&Functions);
        for (const char* name : {"SpecLM", "SH", "WM", "AM", "TX"})
            Bench_ProjectMap(name);
        Setting("LM.ShadowFlag", VarID_bool, false);
        Setting("LM.UseWM", VarID_bool, false);
        Setting("LM.Azim", VarID_float, 135.0f);
        Setting("LM.Elev", VarID_float, 35.0f);
        Setting("LM.SunAmbRatio", VarID_float, 0.7f);
        Setting("LM.Brightness", VarID_float, 1.1f);
        Setting("LM.Sun", VarID_colour, colour{255, 240, 220});
        Setting("LM.Amb", VarID_colour, colour{140, 160, 200});
    }
};

Fixture& Data()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

// The project's height field as the DEM of that size, with its normals and
// light maps in RAM.
void UseDem(int n)
{
    Data();
    CMapWrap* pHF = Bench_ProjectMap("HF");
    if (!(pHF->IsInitialisedAs(MAPTYPE_HF) && !pHF->IsMosaic() && pHF->GetWidth() == n))
        bench_dem::FillMap(*pHF, n);
    RamMap("TN", n, MAPTYPE_TN);
    RamMap("LM", n, MAPTYPE_RGB);
}

void Workers(int count)
{
    const int32_t value = count;
    if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &value))
        std::abort();
}

std::string Work(int n)
{
    // Not the same output: GDAL writes one byte of shade per pixel, ours the
    // normals map and the RGB light map.
    return "hillshade " + std::to_string(n) + "^2, ours writes normals + RGB, GDAL 1 byte";
}

// Arguments: size, workers (0: every worker); the widest row kernel the
// run may take, the processor's widest when absent.
void NormalsAndLight(benchmark::State& state, DryLightKernel widest, const std::string& who)
{
    if (calc_DryLightKernel(widest) != widest && widest != DryLightKernel::Avx512)
    {
        state.SkipWithError("this processor lacks the kernel");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    UseDem(n);
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : Data().AllWorkers;
    Workers(state.range(1) > 0 ? threads : 64);
    bench_ratio::Times times;
    for (auto _ : state)
    {
        const bench_ratio::Lap lap;
        const LightRunFlags withNormals{.Normals = true, .Widest = widest};
        if (!calc_LM_lighting(Bench_Project(), &withNormals))
            state.SkipWithError("the normals or the light map failed");
        state.SetIterationTime(lap.Stop(times));
    }
    Workers(64);
    bench_ratio::Ours(state, Work(n), threads, double(n) * n, times, who);
}

void BM_NormalsAndLight(benchmark::State& state)
{
    NormalsAndLight(state, DryLightKernel::Avx512, "ours");
}

// The same with the 256-bit kernels at most, as a processor without the
// 512-bit instructions runs it.
void BM_NormalsAndLightAvx2(benchmark::State& state)
{
    NormalsAndLight(state, DryLightKernel::Avx2, "ours, 256-bit");
}

// The light map alone, its normals made once before (half of the work above).
void BM_LightOnly(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    UseDem(n);
    if (!calc_TN_GenMapArea(Bench_Project(), 0, 0, n - 1, n - 1))
        std::abort();
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : Data().AllWorkers;
    Workers(state.range(1) > 0 ? threads : 64);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (!calc_LM_lighting(Bench_Project()))
            state.SkipWithError("calc_LM_lighting failed");
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
    }
    Workers(64);
    state.counters["threads"] = threads;
    state.counters["Mpx/s"] = bench_ratio::Rate(double(n) * n, seconds, state.iterations()) * 1e-6;
}

#ifdef M4TR_HAVE_GDAL
void BM_GdalHillshade(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    UseDem(n);
    BenchGdalDem dem(*Bench_ProjectMap("HF"), bench_dem::kPixelSize);
    const bench_ratio::Times times =
        dem.TimeInProcess(state, "hillshade", {"-az", "135", "-alt", "35", "-alg", "ZevenbergenThorne"});
    bench_ratio::Peer(state, Work(n), "GDAL hillshade", 1, double(n) * n, times);
}
#endif

// The cast at an azimuth: at 135° multi-casting is on and the calculation
// thread sweeps alone; at 0° (the wizard's) each ray keeps to its column
// and the columns are swept on every worker.
void BM_ShadowCast(benchmark::State& state)
{
    UseDem(kShadowSize);
    const int azim = static_cast<int>(state.range(0));
    Setting("LM.Azim", VarID_float, static_cast<float>(azim));
    CMapWrap* pSH = RamMap("SH", kShadowSize, MAPTYPE_BYTE);
    for (auto _ : state)
    {
        if (!pSH->ZeroMap() || !pSH->SetBusyFlag(true))
            state.SkipWithError("cannot prepare the shadow map");
        const auto t0 = Clock::now();
        if (!calc_SH_GenMap(Bench_Project()))
            state.SkipWithError("calc_SH_GenMap failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    Setting("LM.Azim", VarID_float, 135.0f);
    const double pixels = static_cast<double>(kShadowSize) * kShadowSize;
    state.counters["threads"] = azim % 90 == 0 ? Data().AllWorkers : 1;
    state.counters["Mpx/s"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void Register(const std::vector<int>& sizes)
{
    for (int n : sizes)
    {
#ifdef M4TR_HAVE_GDAL
        benchmark::RegisterBenchmark("BM_GdalHillshade", BM_GdalHillshade)
            ->ArgNames({"size"})
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
#endif
        bench_ratio::RegisterOnOneAndAll("BM_NormalsAndLight", BM_NormalsAndLight, n);
        bench_ratio::RegisterOnOneAndAll("BM_NormalsAndLightAvx2", BM_NormalsAndLightAvx2, n);
        bench_ratio::RegisterOnOneAndAll("BM_LightOnly", BM_LightOnly, n);
    }
    benchmark::RegisterBenchmark("BM_ShadowCast", BM_ShadowCast)
        ->ArgNames({"azim"})
        ->Arg(135)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
}
} // namespace

int main(int argc, char** argv)
{
    return bench_ratio::GdalMain(argc, argv, Register);
}
