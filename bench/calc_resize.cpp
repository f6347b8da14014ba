// The bilinear resize (calc_map_Resize) of an 8192 x 8192 height field in RAM
// into a 4096 x 4096 one in RAM, on the caller's thread, in output pixels per
// second. The destination keeps its size between runs, so each run is the
// pixel walk alone.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>

#include "BenchProject.h"
#include "calc/heightfield/MapAreas.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/model/CMapGroup.h"

namespace
{
constexpr int kSource = 8192;
constexpr int kTarget = 4096;

// The resize reads the open project (progress); its maps ask the project's shell.
struct Fixture
{
    CMapWrap Source;
    CMapWrap Target;

    Fixture()
    {
        Bench_EnsureProject();
        if (!Source.InitMap2(kSource, kSource, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0) ||
            !Target.InitMap2(kTarget, kTarget, MAPTYPE_HF, 2.0f, false, MAPALLOC_RAM, 0))
            std::abort();
        for (int y = 0; y < kSource; ++y)
        {
            auto* row = reinterpret_cast<float*>(Source.GetLinePtr(y));
            for (int x = 0; x < kSource; ++x)
                row[x] = std::sin(static_cast<float>(x) * 0.01f) * std::cos(static_cast<float>(y) * 0.013f) * 500.0f;
        }
    }
};

Fixture& Data()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void BM_Resize8192To4096(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state)
    {
        if (!calc_map_Resize(&data.Source, &data.Target, kTarget, kTarget, 0))
        {
            state.SkipWithError("resize failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    const double pixels = static_cast<double>(kTarget) * kTarget;
    state.counters["Mpx/s"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Resize8192To4096)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
