// The light map (calc_LM_lighting, no shadow cast, no water) of an 8192 x
// 8192 height field in RAM with its normals, on every processor the process
// may use. Beside it in the same run: a memcpy of the light map's bytes on
// one thread, and when GDAL was found at configure time (bench/install-peers.sh
// installs it) GDAL's hillshade of the same altitudes, in process
// (GDALDEMProcessing on a MEM dataset) and as the gdaldem tool (a subprocess
// on a GeoTIFF written once, timed around the subprocess). Then the shadow
// cast (calc_SH_GenMap, single-threaded by design) on 4096 x 4096.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchGdal.h"
#include "BenchProject.h"
#include "calc/CalcWrapper.h"
#include "calc/derived/Light.h"
#include "calc/derived/Shadow.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"

namespace
{
constexpr int kLightSize = 8192;
constexpr int kShadowSize = 4096;
constexpr float kScale = 10.0f;

using Clock = std::chrono::steady_clock;

// A project map of that size and type in RAM (never a mosaic), zeroed.
CMapWrap* RamMap(const char* name, int n, int type)
{
    CMapWrap* pMap = Bench_ProjectMap(name);
    if (pMap->IsInitialised() && pMap->GetWidth() == n && pMap->GetMapType() == type)
        return pMap;
    pMap->FreeMap(true);
    if (!pMap->InitMap2(n, n, type, kScale, false, MAPALLOC_RAM, 0))
        std::abort();
    for (int y = 0; y < n; ++y)
        std::memset(pMap->GetLinePtr(y), 0, static_cast<size_t>(n) * pMap->GetPixelSize());
    return pMap;
}

// Rolling hills with a ripple, and their normals.
void Terrain(int n)
{
    CMapWrap* pHF = RamMap("HF", n, MAPTYPE_HF);
    for (int y = 0; y < n; ++y)
    {
        auto* row = reinterpret_cast<float*>(pHF->GetLinePtr(y));
        for (int x = 0; x < n; ++x)
            row[x] = 300.0f * std::sin(x * 0.0011f) * std::cos(y * 0.0007f) + 40.0f * std::sin((x + 2 * y) * 0.013f);
    }
    CMapWrap* pTN = RamMap("TN", n, MAPTYPE_TN);
    for (int y = 0; y < n; ++y)
    {
        const auto* above = reinterpret_cast<const float*>(pHF->GetLinePtr(std::max(y - 1, 0)));
        const auto* below = reinterpret_cast<const float*>(pHF->GetLinePtr(std::min(y + 1, n - 1)));
        const auto* row = reinterpret_cast<const float*>(pHF->GetLinePtr(y));
        auto* out = reinterpret_cast<int8_t*>(pTN->GetLinePtr(y));
        for (int x = 0; x < n; ++x)
        {
            const float dx = (row[std::min(x + 1, n - 1)] - row[std::max(x - 1, 0)]) / (2.0f * kScale);
            const float dy = (below[x] - above[x]) / (2.0f * kScale);
            const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
            out[3 * x] = static_cast<int8_t>(-127.0f * dx / len);
            out[3 * x + 1] = static_cast<int8_t>(-127.0f * dy / len);
            out[3 * x + 2] = static_cast<int8_t>(127.0f / len);
        }
    }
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
    int Workers = 1;

    Fixture()
    {
        Workers = Bench_UseAllCores();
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

    static void LightMaps()
    {
        if (!Bench_ProjectMap("HF")->IsInitialised() || Bench_ProjectMap("HF")->GetWidth() != kLightSize)
            Terrain(kLightSize);
        RamMap("LM", kLightSize, MAPTYPE_RGB);
    }
};

Fixture& Data()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void Report(benchmark::State& state, int threads, double pixels)
{
    state.counters["threads"] = threads;
    state.counters["Gpx/s"] = benchmark::Counter(pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

constexpr double kLightPixels = static_cast<double>(kLightSize) * kLightSize;

void BM_Memcpy(benchmark::State& state)
{
    Data();
    Fixture::LightMaps();
    const size_t bytes = static_cast<size_t>(kLightPixels) * 3;
    const void* src = Bench_ProjectMap("TN")->GetDataPtr();
    Bench_TimedMemcpy(state, src, bytes);
    Report(state, 1, kLightPixels);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseManualTime();

double LightRun()
{
    const auto t0 = Clock::now();
    if (!calc_LM_lighting(Bench_Project()))
        std::abort();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void Workers(int count)
{
    const int32_t n = count;
    if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &n))
        std::abort();
}

// Every worker, beside one worker measured once ("speedup").
void BM_LightMap(benchmark::State& state)
{
    Fixture& data = Data();
    Fixture::LightMaps();
    Workers(1);
    const double oneWorker = LightRun();
    Workers(64);
    double total = 0.0;
    for (auto _ : state)
    {
        const double seconds = LightRun();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    Report(state, data.Workers, kLightPixels);
    state.counters["speedup"] = oneWorker / (total / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LightMap)->Unit(benchmark::kMillisecond)->UseManualTime();

#ifdef M4TR_HAVE_GDAL
// The light map's height field, made by its fixture first.
CMapWrap& LightHF()
{
    Data();
    Fixture::LightMaps();
    return *Bench_ProjectMap("HF");
}

BenchGdalDem& Gdal()
{
    static BenchGdalDem dem(LightHF(), kScale, "light");
    return dem;
}

void BM_GdalHillshadeInProcess(benchmark::State& state)
{
    Gdal().TimeInProcess(state, "hillshade", {"-az", "135", "-alt", "35"});
    Report(state, 1, kLightPixels);
}
BENCHMARK(BM_GdalHillshadeInProcess)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GdaldemHillshadeSubprocess(benchmark::State& state)
{
    Gdal().TimeSubprocess(state, "hillshade", "-az 135 -alt 35");
    Report(state, 1, kLightPixels);
}
BENCHMARK(BM_GdaldemHillshadeSubprocess)->Unit(benchmark::kMillisecond)->UseManualTime();
#endif

// The cast runs on the calculation thread alone; multi-casting is on for
// this azimuth.
void BM_ShadowCast(benchmark::State& state)
{
    Data();
    if (Bench_ProjectMap("HF")->GetWidth() != kShadowSize)
        Terrain(kShadowSize);
    RamMap("LM", kShadowSize, MAPTYPE_RGB);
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
    const double pixels = static_cast<double>(kShadowSize) * kShadowSize;
    state.counters["threads"] = 1;
    state.counters["Mpx/s"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ShadowCast)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace

BENCHMARK_MAIN();
