// The terrain normals (calc_TN_GenMapArea over the whole map) of an 8192 x
// 8192 height field in RAM into a normals map in RAM, on every processor the
// process may use and on one worker. Beside them in the same run: a memcpy of
// the height field's bytes on one thread, and GDAL's hillshade of the same
// data, in process (GDALDEMProcessing on a MEM dataset) and as the gdaldem
// tool (a subprocess on a GeoTIFF written once, timed around the subprocess)
// when GDAL was found at configure time (bench/install-peers.sh installs it).
// Without it it prints our figures beside the memory copy alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchGdal.h"
#include "BenchProject.h"
#include "calc/CalcWrapper.h"
#include "calc/derived/Normals.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"
#include "project/CThreadManager.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
constexpr int kSize = 8192;
constexpr double kPixels = static_cast<double>(kSize) * kSize;
constexpr float kScale = 10.0f;

using Clock = std::chrono::steady_clock;

struct Fixture
{
    Bench_CalcRegistry Functions;
    CMapWrap* HF = nullptr;
    int AllWorkers = 1;

    Fixture()
    {
        AllWorkers = Bench_UseAllCores();
        SetFunctionRegistry(&Functions);
        HF = Bench_ProjectMap("HF");
        if (!HF->InitMap2(kSize, kSize, MAPTYPE_HF, kScale, false, MAPALLOC_RAM, 0))
            std::abort();
        // Rolling hills with a ripple: smooth, but no two rows alike.
        for (int y = 0; y < kSize; ++y)
        {
            auto* row = reinterpret_cast<float*>(HF->GetLinePtr(y));
            for (int x = 0; x < kSize; ++x)
                row[x] = 300.0f * std::sin(x * 0.0011f) * std::cos(y * 0.0007f) + 40.0f * std::sin((x + 2 * y) * 0.013f);
        }
        // The output in RAM too (left to the automatic choice, a map this
        // large would become a mosaic), touched once so that no run pays for
        // the first touch.
        CMapWrap* pTN = Bench_ProjectMap("TN");
        if (!pTN->InitMap2(kSize, kSize, MAPTYPE_TN, kScale, false, MAPALLOC_RAM, 0))
            std::abort();
        for (int y = 0; y < kSize; ++y)
            std::memset(pTN->GetLinePtr(y), 0, kSize * 3);
        for (const char* name : {"AM", "LM", "TX"})
            Bench_ProjectMap(name);
    }

    static void Workers(int count)
    {
        const int32_t n = count;
        if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &n))
            std::abort();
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
    const void* src = data.HF->GetDataPtr();
    Bench_TimedMemcpy(state, src, bytes);
    Report(state, 1);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseManualTime();

// Argument 0: every worker; otherwise that many.
void BM_Normals(benchmark::State& state)
{
    Fixture& data = Data();
    const int workers = state.range(0) > 0 ? static_cast<int>(state.range(0)) : 64;
    Fixture::Workers(workers);
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (!calc_TN_GenMapArea(Bench_Project(), 0, 0, kSize - 1, kSize - 1))
            state.SkipWithError("calc_TN_GenMapArea failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    Report(state, state.range(0) > 0 ? workers : data.AllWorkers);
    Fixture::Workers(64);
}
BENCHMARK(BM_Normals)->ArgName("workers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

#ifdef M4TR_HAVE_GDAL
BenchGdalDem& Gdal()
{
    static BenchGdalDem dem(*Data().HF, kScale, "normals");
    return dem;
}

void BM_GdalHillshadeInProcess(benchmark::State& state)
{
    Gdal().TimeInProcess(state, "hillshade", {});
    Report(state, 1);
}
BENCHMARK(BM_GdalHillshadeInProcess)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GdaldemHillshadeSubprocess(benchmark::State& state)
{
    Gdal().TimeSubprocess(state, "hillshade", "");
    Report(state, 1);
}
BENCHMARK(BM_GdaldemHillshadeSubprocess)->Unit(benchmark::kMillisecond)->UseManualTime();
#endif
} // namespace

BENCHMARK_MAIN();
