// The texture map (calc_TX_GenMapArea over the whole map) of an 8192 x 8192
// map in RAM, lit by a light map of the same size, from an attributes map of
// six land types in patches, on every core. Radius 0 (no blending) is the
// figure to hold at 1 Gpx/s or more; it is printed beside the best one-thread
// plain copy of the texture's bytes in the same run ("x_memcpy_time": the
// texture's time over the copy's, MemcpyBaseline.h). Radius 8 (blending
// over 17 x 17 windows) prints its rate and its time over that of radius 0
// ("vs_radius0"). Each also prints the rate of one worker and the
// processors the run really had.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "BenchMemcpy.h"
#include "BenchProject.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ClimateTypes.h"
#include "app/ResourceLists.h"
#include "base/M4TRMath.h"
#include "calc/CalcWrapper.h"
#include "calc/derived/Texture.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace
{
constexpr int kSize = 8192;
constexpr double kPixels = static_cast<double>(kSize) * kSize;

using Clock = std::chrono::steady_clock;

template <typename T>
void Setting(const char* key, VarID id, T value)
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
        Bench_EnsureClimateList();
        SetFunctionRegistry(&Functions);
        CMapGroup& group = *MapGroupOrNull();
        CClimate* pClimate = nullptr;
        if (!AddClimate(&pClimate))
            std::abort();
        pClimate->Name = "Patches";
        for (int i = 0; i < 6; ++i)
        {
            CLandType* pLT = nullptr;
            if (!pClimate->AddLandType(&pLT))
                std::abort();
            pLT->DisplayCol = colour{static_cast<uint8_t>(40 * i), static_cast<uint8_t>(250 - 30 * i), 90};
        }
        if (!group.AddClimate(GetClimateCount() - 1))
            std::abort();

        Setting("TX.UseLM", VarID_bool, true);
        Setting("TX.UseTX", VarID_bool, false);
        Setting("TX.UseStrata", VarID_bool, false);
        Setting("TX.MosaicFlag", VarID_bool, false);
        Setting("TX.TX_in_HF", VarID_int, int32_t{1});
        Setting("TX.MosaicSize", VarID_int, int32_t{512});

        Bench_ProjectMap("HF");
        Bench_ProjectMap("SpecLM");
        CMapWrap* pAM = Bench_ProjectMap("AM");
        CMapWrap* pLM = Bench_ProjectMap("LM");
        CMapWrap* pTX = Bench_ProjectMap("TX");
        if (!pAM->InitMap2(kSize, kSize, MAPTYPE_AM, 1.0f, false, MAPALLOC_RAM, 0) ||
            !pLM->InitMap2(kSize, kSize, MAPTYPE_RGB, 1.0f, false, MAPALLOC_RAM, 0) ||
            !pTX->InitMap2(kSize, kSize, MAPTYPE_RGB, 1.0f, false, MAPALLOC_RAM, 0))
            std::abort();
        // Patches of about 48 pixels with ragged edges, and a light that varies.
        mySRand(11);
        for (int y = 0; y < kSize; ++y)
        {
            auto* am = reinterpret_cast<uint16_t*>(pAM->GetLinePtr(y));
            uint8_t* lm = pLM->GetLinePtr(y);
            for (int x = 0; x < kSize; ++x)
            {
                const int jitter = myRandInt() % 5;
                am[x] = static_cast<uint16_t>(256 * (1 + ((x + jitter) / 48 + (y + jitter) / 48) % 6));
                lm[3 * x] = static_cast<uint8_t>(128 + (x & 127));
                lm[3 * x + 1] = static_cast<uint8_t>(128 + (y & 127));
                lm[3 * x + 2] = 200;
            }
        }
    }

    // Wall seconds; cpu receives the process's processor seconds meanwhile.
    static double Run(int radius, double* cpu = nullptr)
    {
        Setting("TX.MaxRadAA", VarID_int, int32_t{radius});
        const std::clock_t c0 = std::clock();
        const auto t0 = Clock::now();
        if (!calc_TX_GenMapArea(Bench_Project(), 0, 0, kSize - 1, kSize - 1))
            std::abort();
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        if (cpu)
            *cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        return wall;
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
    static Fixture* data = new Fixture();
    return *data;
}

void BM_TextureMap(benchmark::State& state)
{
    Fixture& data = Data();
    const int radius = static_cast<int>(state.range(0));
    const double radius0 = radius == 0 ? 0.0 : Fixture::Run(0);
    Fixture::Workers(1);
    const double oneWorker = Fixture::Run(radius);
    Fixture::Workers(64);
    double total = 0.0;
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double seconds = Fixture::Run(radius, &cpu);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["Gpx/s"] = benchmark::Counter(kPixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["workers"] = data.AllWorkers;
    // How many processors the run had on average: below the workers on a busy machine.
    state.counters["cores_used"] = cpu / total;
    const size_t bytes = static_cast<size_t>(kPixels) * 3;
    state.counters["memcpy_GB/s"] = static_cast<double>(bytes) * 1e-9 / m4tr::bench::Memcpy().Seconds(bytes);
    m4tr::bench::ReportAgainstCopy(state, bytes, mean);
    state.counters["one_worker_Gpx/s"] = kPixels * 1e-9 / oneWorker;
    if (radius != 0)
        state.counters["vs_radius0"] = mean / radius0;
}
BENCHMARK(BM_TextureMap)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace

BENCHMARK_MAIN();
