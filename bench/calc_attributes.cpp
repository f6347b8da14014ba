// The attributes map (calc_AM_GenMap) of a 4096 x 4096 height field in RAM
// with a design map of two climates, six land types each (altitude limits,
// slope, water and noise terms in use), at AM_in_HF 1 and 2. The figure is
// output pixels per second on every core, beside the same run on one worker
// measured once in the same process ("Mpx/s 1 worker", "speedup").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "BenchProject.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ClimateTypes.h"
#include "app/ResourceLists.h"
#include "base/M4TRMath.h"
#include "calc/CalcWrapper.h"
#include "calc/derived/AttrGenMap.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace
{
// Builds one synthetic project on first use and times the attributes calculation on it. Data()
// makes the Fixture once: thread settings, climate list, function registry, climates, then the
// input maps. Both benchmark rows share it, so each row first sets its own ratio, takes a
// one-worker reference run, then lifts the worker limit for the timed run. Setup failures abort.
constexpr int kSize = 4096;

using Clock = std::chrono::steady_clock;

// Needs the application climate list to exist already. The climate just added is the last of that
// list, so GetClimateCount() - 1 is the index handed to the project.
void MakeClimate(CMapGroup& group, const char* name)
{
    CClimate* pClimate = nullptr;
    if (!AddClimate(&pClimate))
        std::abort();
    pClimate->Name = name;
    for (int i = 0; i < 6; ++i)
    {
        CLandType* pLT = nullptr;
        if (!pClimate->AddLandType(&pLT))
            std::abort();
        pLT->BaseProb = 1.0f + 0.1f * i;
        pLT->RandAmp = 0.2f;
        pLT->Noise1Amp = 0.3f;
        pLT->Noise1Freq = 0.01f;
        pLT->Noise1nOct = 4;
        // On top of the shared first noise, each type gets a different term: altitude limits for 0
        // and 1, Grad, Curv and Water for 2 to 4, a second noise for 5.
        switch (i)
        {
        case 0:
            pLT->MaxAltFlag = true;
            pLT->MaxAlt1 = 100.0f;
            pLT->MaxAlt2 = 200.0f;
            break;
        case 1:
            pLT->MinAltFlag = true;
            pLT->MinAlt1 = 300.0f;
            pLT->MinAlt2 = 400.0f;
            break;
        case 2:
            pLT->Grad = 1.0f;
            break;
        case 3:
            pLT->Curv = 1.0f;
            break;
        case 4:
            pLT->Water = 2.0f;
            break;
        default:
            pLT->Noise2Amp = 0.3f;
            pLT->Noise2Freq = 0.003f;
            pLT->Noise2nOct = 3;
            break;
        }
    }
    if (!group.AddClimate(GetClimateCount() - 1))
        std::abort();
}

struct Fixture
{
    // The host keeps a pointer to this registry, so it must outlive every calculation.
    Bench_CalcRegistry Functions;
    int AllWorkers = 1;

    Fixture()
    {
        // Goes first because it also creates the project, which the unchecked MapGroupOrNull()
        // below relies on.
        AllWorkers = Bench_UseAllCores();
        Bench_EnsureClimateList();
        SetFunctionRegistry(&Functions);
        CMapGroup* pGroup = MapGroupOrNull();
        MakeClimate(*pGroup, "Lowland");
        MakeClimate(*pGroup, "Upland");

        CMapWrap* pHF = Bench_ProjectMap("HF");
        if (!pHF->InitMap2(kSize, kSize, MAPTYPE_HF, 10.0f, false, MAPALLOC_RAM, 0))
            std::abort();
        mySRand(23);
        for (int y = 0; y < kSize; ++y)
        {
            auto* row = reinterpret_cast<float*>(pHF->GetLinePtr(y));
            // Heights run from about 50 to 470, so they cross both altitude bands, 100 to 200 and
            // 300 to 400.
            for (int x = 0; x < kSize; ++x)
                row[x] = 250.0f + 200.0f * std::sin(x * 0.004f) * std::cos(y * 0.003f) +
                         static_cast<float>(myRandInt() % 100) * 0.2f;
        }
        CMapWrap* pDM = Bench_ProjectMap("DM");
        // 256 cells of 160 cover the same extent as 4096 pixels of 10.
        constexpr int kCells = kSize / 16;
        if (!pDM->InitMap2(kCells, kCells, MAPTYPE_DM, 160.0f, false, MAPALLOC_RAM, 0))
            std::abort();
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x)
            {
                DMPixel px;
                // A checkerboard of 40-cell blocks: cell (39, 0) gets climate 0, (40, 0) climate
                // 1, and (40, 40) climate 0 again.
                px.Climate = static_cast<uint8_t>((x / 40 + y / 40) % 2);
                if (!pDM->SetPixel(x, y, &px))
                    std::abort();
            }
        for (const char* name : {"AM", "WM", "WS", "TX"})
            Bench_ProjectMap(name);
    }

    static void Ratio(int ratio)
    {
        const int32_t r = ratio;
        if (!MapGroupOrNull()->Settings().Set("AM.AM_in_HF", VarID_int, &r))
            std::abort();
    }
    // The limit is an application setting and stays until the next call.
    static void Workers(int count)
    {
        const int32_t n = count;
        if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &n))
            std::abort();
    }
    static double Run()
    {
        const auto t0 = Clock::now();
        if (!calc_AM_GenMap(Bench_Project()))
            std::abort();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

Fixture& Data()
{
    // Never deleted, so the installed registry stays valid until the process ends.
    static Fixture* data = new Fixture();
    return *data;
}

void BM_AttributesMap(benchmark::State& state)
{
    Fixture& data = Data();
    const int ratio = static_cast<int>(state.range(0));
    Fixture::Ratio(ratio);
    Fixture::Workers(1);
    // Outside the state loop, so it adds nothing to the reported time.
    const double oneWorker = Fixture::Run();
    Fixture::Workers(64);
    double total = 0.0;
    for (auto _ : state)
    {
        const double seconds = Fixture::Run();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    // Output grows with the square of the ratio: 16.8 Mpx at 1, 67.1 Mpx at 2.
    const double pixels = static_cast<double>(kSize) * kSize * ratio * ratio;
    state.counters["Mpx/s"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["workers"] = data.AllWorkers;
    // One-worker seconds over the mean timed run: 8 s against 2 s gives 4.
    state.counters["speedup"] = oneWorker / (total / static_cast<double>(state.iterations()));
    state.counters["Mpx/s 1 worker"] = pixels * 1e-6 / oneWorker;
}
// A fixed single iteration keeps the library from calling the function again to settle a count,
// which would repeat the slow one-worker run.
BENCHMARK(BM_AttributesMap)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
} // namespace

BENCHMARK_MAIN();
