// The Perlin height field (calc_HF_Perlin) at 1024² and 4096² (8192² with
// --with_8192) in RAM, nOctaves 8 at FeatureScale 1 (which sums octaves 0
// to 8), on one worker and on every processor the process may use, beside
// libnoise filling the same map on as many threads, in the same run, when
// libnoise was found at configure time (bench/install-peers.sh installs it).
// Ours is 2-D value noise of 9 octaves; libnoise's Perlin module is 3-D
// gradient noise (OctaveCount 8, one GetValue per pixel), a different kind,
// which its row's name says; the like-for-like row is libnoise's value noise
// (ValueCoherentNoise3D on the plane z = 0, cubic interpolation) summed over
// 9 octaves of doubling frequency and halving weight. Each of our rows
// prints its ratio to the first peer on as many threads; the table at the
// end pairs them all. Both sides write into the same map of each size,
// written once when it is made, so that no row's timing meets a fresh page.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef M4TR_HAVE_LIBNOISE
#include <noise.h>
#endif

#include "BenchProject.h"
#include "BenchRatio.h"
#include "calc/heightfield/PerlinHF.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/CMapGroup.h"
#include "project/CThreadManager.h"

namespace
{
constexpr int kOctaves = 8;
constexpr float kPersistence = 0.5f;

struct Fixture
{
    std::map<int, std::unique_ptr<CMapWrap>> Maps;
    int Workers = 1;

    Fixture() { Workers = Bench_UseAllCores(); }

    CMapWrap& Map(int size)
    {
        std::unique_ptr<CMapWrap>& pMap = Maps[size];
        if (!pMap)
        {
            pMap = std::make_unique<CMapWrap>();
            if (!pMap->InitMap2(size, size, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0))
                std::abort();
            // Written once here, so that whichever row of this size runs
            // first meets no fresh page.
            for (int y = 0; y < size; ++y)
                std::memset(pMap->GetLinePtr(y), 0, static_cast<size_t>(size) * sizeof(float));
        }
        return *pMap;
    }
};

Fixture& Data()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void Workers(int count)
{
    const int32_t value = count;
    if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &value))
        std::abort();
}

std::string Work(int size)
{
    return "Perlin " + std::to_string(size) + "^2, 2-D value noise, 9 octaves";
}

#ifdef M4TR_HAVE_LIBNOISE
// Arguments: size, threads (0: as many as our workers). Rows y, y + n,
// y + 2n, ... on thread y of n; makeThread() gives each thread its own
// value(x, y) of the map's coordinates scaled to 0 .. 1.
template <typename MakeThread>
void RunLibnoise(benchmark::State& state, const char* peer, MakeThread makeThread)
{
    Fixture& data = Data();
    const int size = static_cast<int>(state.range(0));
    CMapWrap& map = data.Map(size);
    std::vector<float*> rows(static_cast<size_t>(size));
    for (int y = 0; y < size; ++y)
        rows[static_cast<size_t>(y)] = reinterpret_cast<float*>(map.GetLinePtr(y));
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : data.Workers;
    bench_ratio::Times times;
    for (auto _ : state)
    {
        const bench_ratio::Lap lap;
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&rows, &makeThread, size, t, threads] {
                auto value = makeThread();
                const double step = 1.0 / size;
                for (int y = t; y < size; y += threads)
                    for (int x = 0; x < size; ++x)
                        rows[static_cast<size_t>(y)][x] = static_cast<float>(value(x * step, y * step) * 1000.0);
            });
        for (std::thread& thread : pool)
            thread.join();
        lap.Stop(times);
        benchmark::DoNotOptimize(rows[0][0]);
    }
    bench_ratio::Peer(state, Work(size), peer, threads, double(size) * size, times);
}

// One Perlin module per thread, one GetValue per pixel.
void BM_LibnoisePerlin(benchmark::State& state)
{
    RunLibnoise(state, "libnoise Perlin: 3-D gradient, 8 oct.", [] {
        auto perlin = std::make_shared<noise::module::Perlin>();
        perlin->SetOctaveCount(kOctaves);
        perlin->SetPersistence(kPersistence);
        perlin->SetFrequency(1.0);
        return [perlin](double x, double y) { return perlin->GetValue(x, y, 0.5); };
    });
}

// The same kind of noise as ours: value noise on a plane, 9 octaves.
void BM_LibnoiseValue(benchmark::State& state)
{
    RunLibnoise(state, "libnoise value: 2-D, 9 oct.", [] {
        return [](double x, double y) {
            double sum = 0.0;
            double weight = 1.0;
            double frequency = 1.0;
            for (int o = 0; o <= kOctaves; ++o)
            {
                sum += weight * noise::ValueCoherentNoise3D(x * frequency, y * frequency, 0.0, o, noise::QUALITY_STD);
                weight *= kPersistence;
                frequency *= 2.0;
            }
            return sum;
        };
    });
}
#endif

// Arguments: size, workers (0: every worker).
void BM_CalcPerlin(benchmark::State& state)
{
    Fixture& data = Data();
    const int size = static_cast<int>(state.range(0));
    CMapWrap& map = data.Map(size);
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : data.Workers;
    Workers(state.range(1) > 0 ? threads : 64);
    bench_ratio::Times times;
    int key = 1;
    for (auto _ : state)
    {
        const bench_ratio::Lap lap;
        if (!calc_HF_Perlin(Bench_Project(), &map, 1.0f, kOctaves, kPersistence, 0.0f, 1000.0f, key++, false))
            state.SkipWithError("calc_HF_Perlin failed");
        lap.Stop(times);
    }
    Workers(64);
    bench_ratio::Ours(state, Work(size), threads, double(size) * size, times);
}

void Register(const std::vector<int>& sizes)
{
    for (int size : sizes)
    {
#ifdef M4TR_HAVE_LIBNOISE
        benchmark::RegisterBenchmark("BM_LibnoisePerlin3DGradient8Octaves", BM_LibnoisePerlin)
            ->ArgNames({"size", "threads"})
            ->Args({size, 1})
            ->Args({size, 0})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_LibnoiseValue2D9Octaves", BM_LibnoiseValue)
            ->ArgNames({"size", "threads"})
            ->Args({size, 1})
            ->Args({size, 0})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#endif
        benchmark::RegisterBenchmark("BM_CalcPerlin", BM_CalcPerlin)
            ->ArgNames({"size", "workers"})
            ->Args({size, 1})
            ->Args({size, 0})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}
} // namespace

int main(int argc, char** argv)
{
    Register(bench_ratio::Sizes(argc, argv, {1024, 4096}, 8192));
#ifndef M4TR_HAVE_LIBNOISE
    std::printf("libnoise was absent at configure time: our figures alone\n");
#endif
    return bench_ratio::Main(argc, argv);
}
