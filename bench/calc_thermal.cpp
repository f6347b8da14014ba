// Thermal erosion (calc_HF_ErodeThermal, whole-map form) of one level on a
// 4096 x 4096 height field in RAM and as a mosaic of 512-pixel tiles: rough synthetic ground whose slopes mostly
// exceed the threshold, slides of 4 steps, on one worker and on every core
// (the argument is the thread manager's worker limit); the figure is pixels
// per second of one level. Each iteration
// starts from the same ground (restored outside the timing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchProject.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/ThermalErosion.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/thread/CThreadManager.h"
#include "project/model/CMapGroup.h"

namespace
{
constexpr int kSize = 4096;

using Clock = std::chrono::steady_clock;

struct Fixture
{
    CMapWrap HF;
    std::vector<float> Ground;

    Fixture(int allocMode, int tileSize)
    {
        Bench_EnsureProject();
        if (!HF.InitMap2(kSize, kSize, MAPTYPE_HF, 10.0f, false, allocMode, tileSize))
            std::abort();
        mySRand(17);
        Ground.resize(static_cast<size_t>(kSize) * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                Ground[static_cast<size_t>(y) * kSize + x] =
                    500.0f * std::sin(x * 0.003f) * std::cos(y * 0.002f) + static_cast<float>(myRandInt() % 400) * 0.1f;
    }

    void Restore()
    {
        if (HF.IsMosaic())
        {
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    if (!HF.SetPixel(x, y, &Ground[static_cast<size_t>(y) * kSize + x]))
                        std::abort();
            return;
        }
        for (int y = 0; y < kSize; ++y)
            std::memcpy(HF.GetLinePtr(y), &Ground[static_cast<size_t>(y) * kSize], kSize * sizeof(float));
    }
};

void ThermalErosionOneLevel(benchmark::State& state, Fixture* data)
{
    Bench_UseAllCores();
    const int32_t workers = static_cast<int32_t>(state.range(0));
    if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &workers))
        std::abort();
    state.counters["workers"] = threadman_GetWorkerCount();
    for (auto _ : state)
    {
        data->Restore();
        const auto t0 = Clock::now();
        if (!calc_HF_ErodeThermal(Bench_Project(), &data->HF, 1, 4, 0.5f, 0.5f, false))
            state.SkipWithError("calc_HF_ErodeThermal failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(kSize) * kSize * 1e-6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ThermalErosionOneLevel(benchmark::State& state)
{
    static Fixture* data = new Fixture(MAPALLOC_RAM, 0);
    ThermalErosionOneLevel(state, data);
}
BENCHMARK(BM_ThermalErosionOneLevel)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ThermalErosionOneLevelMosaic(benchmark::State& state)
{
    static Fixture* data = new Fixture(MAPALLOC_VIRTUAL, 512);
    ThermalErosionOneLevel(state, data);
}
BENCHMARK(BM_ThermalErosionOneLevelMosaic)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace

BENCHMARK_MAIN();
