// The Perlin height field (calc_HF_Perlin) on 4096 x 4096 and 8192 x 8192
// heightfields in RAM, nOctaves 8 at FeatureScale 1 (which sums octaves 0
// to 8), on every processor the process may use, beside libnoise's Perlin
// module (OctaveCount 8, one GetValue per pixel) filling the same map on as
// many threads, in the same run. Each run prints its thread count; ours
// print their speed against libnoise's ("x_libnoise") when libnoise was
// found at configure time (bench/install-peers.sh installs it), and our
// figures alone without it.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#ifdef M4TR_HAVE_LIBNOISE
#include <noise.h>
#endif

#include "BenchProject.h"
#include "calc/heightfield/PerlinHF.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/CMapGroup.h"
#include "project/CThreadManager.h"

namespace
{
constexpr int kOctaves = 8;
constexpr float kPersistence = 0.5f;

using Clock = std::chrono::steady_clock;

struct Fixture
{
    std::map<int, std::unique_ptr<CMapWrap>> Maps;
    int Workers = 1;

    Fixture()
    {
        Workers = Bench_UseAllCores();
    }

    CMapWrap& Map(int size)
    {
        std::unique_ptr<CMapWrap>& pMap = Maps[size];
        if (!pMap)
        {
            pMap = std::make_unique<CMapWrap>();
            if (!pMap->InitMap2(size, size, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0))
                std::abort();
        }
        return *pMap;
    }
};

Fixture& Data()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

std::map<int, double> g_LibnoiseSeconds; // per map size

// Seconds per run.
double Report(benchmark::State& state, int size, double seconds, int threads)
{
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
    state.counters["Mpixel_per_s"] = static_cast<double>(size) * size / perRun * 1e-6;
    return perRun;
}

#ifdef M4TR_HAVE_LIBNOISE
// Rows y, y + n, y + 2n, ... on thread y of n; one module per thread.
void BM_LibnoisePerlin(benchmark::State& state)
{
    Fixture& data = Data();
    const int size = static_cast<int>(state.range(0));
    CMapWrap& map = data.Map(size);
    std::vector<float*> rows(static_cast<size_t>(size));
    for (int y = 0; y < size; ++y)
        rows[static_cast<size_t>(y)] = reinterpret_cast<float*>(map.GetLinePtr(y));
    const int threads = data.Workers;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&rows, size, t, threads] {
                noise::module::Perlin perlin;
                perlin.SetOctaveCount(kOctaves);
                perlin.SetPersistence(kPersistence);
                perlin.SetFrequency(1.0);
                const double step = 1.0 / size;
                for (int y = t; y < size; y += threads)
                    for (int x = 0; x < size; ++x)
                        rows[static_cast<size_t>(y)][x] =
                            static_cast<float>(perlin.GetValue(x * step, y * step, 0.5) * 1000.0);
            });
        for (std::thread& thread : pool)
            thread.join();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(rows[0][0]);
    }
    g_LibnoiseSeconds[size] = Report(state, size, seconds, threads);
}
BENCHMARK(BM_LibnoisePerlin)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_CalcPerlin(benchmark::State& state)
{
    Fixture& data = Data();
    const int size = static_cast<int>(state.range(0));
    CMapWrap& map = data.Map(size);
    double seconds = 0.0;
    int key = 1;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (!calc_HF_Perlin(Bench_Project(), &map, 1.0f, kOctaves, kPersistence, 0.0f, 1000.0f, key++, false))
            state.SkipWithError("calc_HF_Perlin failed");
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double perRun = Report(state, size, seconds, data.Workers);
    if (g_LibnoiseSeconds.count(size))
        state.counters["x_libnoise"] = g_LibnoiseSeconds[size] / perRun;
}
BENCHMARK(BM_CalcPerlin)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
