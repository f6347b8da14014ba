// The range operations clamp and scale and the power filter on an 8192 x
// 8192 height field in RAM, on every processor the process may use, in map
// pixels per second, beside a plain memcpy of the same bytes (the height
// field's 256 MiB, one thread) in the same run. Each pass reads and writes
// every altitude once, as the copy reads and writes every byte once;
// "x_memcpy_time" is a pass's time over the copy's.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchMemcpy.h"
#include "BenchProject.h"
#include "calc/heightfield/RangeOps.h"
#include "calc/heightfield/ValueFilters.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/model/CMapGroup.h"
#include "project/thread/CThreadManager.h"

namespace
{
constexpr int kSide = 8192;
constexpr int64_t kPixels = int64_t{kSide} * kSide;

using Clock = std::chrono::steady_clock;

struct Fixture
{
    CMapWrap Map;
    int Workers = 1;

    Fixture()
    {
        Workers = Bench_UseAllCores();
        if (!Map.InitMap2(kSide, kSide, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0))
            std::abort();
        for (int y = 0; y < kSide; ++y)
        {
            auto* row = reinterpret_cast<float*>(Map.GetLinePtr(y));
            for (int x = 0; x < kSide; ++x)
                row[x] = static_cast<float>((x * 7 + y * 13) % 1001);
        }
    }
};

Fixture& Data()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void Report(benchmark::State& state, double secondsPerRun, int threads)
{
    m4tr::bench::ReportAgainstMemcpy(state, kPixels, secondsPerRun, threads);
}

void BM_MemcpySameBytes(benchmark::State& state)
{
    m4tr::bench::TimeMemcpyOfFloats(state, kPixels);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseManualTime();

// Times one pass per iteration; prepare (untimed) puts the altitudes back
// where the pass expects them.
template <typename Pass, typename Prepare>
void TimePasses(benchmark::State& state, const char* name, Pass&& pass, Prepare&& prepare)
{
    Fixture& data = Data();
    double wall = 0.0;
    int run = 0;
    for (auto _ : state)
    {
        prepare(data.Map, run);
        const auto t0 = Clock::now();
        if (!pass(data.Map, run++))
            state.SkipWithError(name);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        wall += seconds;
    }
    Report(state, wall / static_cast<double>(state.iterations()), data.Workers);
}

void Nothing(CMapWrap&, int) {}

// The stored range is current after each clamp, so a pass is the rescale
// alone (the first run finds the range once, before the clock).
void BM_Clamp(benchmark::State& state)
{
    float lo = 0.0f;
    float hi = 0.0f;
    if (!Data().Map.GetMinMaxAlt(&lo, &hi))
        std::abort();
    TimePasses(
        state, "calc_HF_ClampMap failed",
        [](CMapWrap& map, int run) { return calc_HF_ClampMap(Bench_Project(), &map, 0.0f, run % 2 ? 1000.0f : 1.0f, false); },
        Nothing);
}
BENCHMARK(BM_Clamp)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Scale(benchmark::State& state)
{
    TimePasses(
        state, "calc_HF_ScaleMap failed",
        [](CMapWrap& map, int run) { return calc_HF_ScaleMap(Bench_Project(), &map, run % 2 ? 0.5f : 2.0f, false); }, Nothing);
}
BENCHMARK(BM_Scale)->Unit(benchmark::kMillisecond)->UseManualTime();

// Altitudes held within 0.5 .. 1.5 before each pass, so that repeated
// powers neither overflow nor sink into denormals.
void BM_PowerFilter(benchmark::State& state)
{
    const float power = static_cast<float>(state.range(0)) / 10.0f;
    TimePasses(
        state, "calc_HF_PowerFilter failed",
        [power](CMapWrap& map, int) { return calc_HF_PowerFilter(&map, power, false); },
        [](CMapWrap& map, int) {
            if (!calc_HF_ClampMap(Bench_Project(), &map, 0.5f, 1.5f, false))
                std::abort();
        });
}
// Power 2 (squaring, exact without the library call) and 1.5 (the call).
BENCHMARK(BM_PowerFilter)->Arg(20)->Arg(15)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace

BENCHMARK_MAIN();
