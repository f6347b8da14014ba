// The terrain normals (calc_TN_GenMapArea over the whole map) of the
// benchmarks' 8192 x 8192 fractal-Brownian DEM (BenchDem.h) in RAM into a
// normals map in RAM, on every processor the process may use and on one
// worker, beside the best plain copy of the height field's bytes on one
// thread (MemcpyBaseline.h; the ratio in each row and in the closing
// table). The normals are half of a hillshade: bench/calc_light.cpp times
// them with the light map beside GDAL's hillshade.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "BenchDem.h"
#include "BenchProject.h"
#include "BenchRatio.h"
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
constexpr float kScale = bench_dem::kPixelSize;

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
        bench_dem::FillMap(*HF, kSize);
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

const char* const kWork = "normals 8192^2";

// The time of all runs.
bench_ratio::Times TimeRuns(benchmark::State& state, const std::function<bool()>& run)
{
    bench_ratio::Times times;
    for (auto _ : state)
    {
        const bench_ratio::Lap lap;
        if (!run())
            state.SkipWithError("the run failed");
        state.SetIterationTime(lap.Stop(times));
    }
    return times;
}

void BM_Memcpy(benchmark::State& state)
{
    Data();
    bench_ratio::CopyPeer(state, kWork, "memcpy of the height field", kPixels,
                          static_cast<size_t>(kPixels) * sizeof(float));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseManualTime();

// Argument 0: every worker; otherwise that many.
void BM_Normals(benchmark::State& state)
{
    Fixture& data = Data();
    const int workers = state.range(0) > 0 ? static_cast<int>(state.range(0)) : 64;
    Fixture::Workers(workers);
    const bench_ratio::Times times =
        TimeRuns(state, [] { return calc_TN_GenMapArea(Bench_Project(), 0, 0, kSize - 1, kSize - 1); });
    Fixture::Workers(64);
    bench_ratio::Ours(state, kWork, state.range(0) > 0 ? workers : data.AllWorkers, kPixels, times);
}
BENCHMARK(BM_Normals)->ArgName("workers")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace

int main(int argc, char** argv)
{
    bench_ratio::SetUnit("Gpx/s", 1e-9);
    return bench_ratio::Main(argc, argv);
}
