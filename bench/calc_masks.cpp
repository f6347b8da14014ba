// Three mask maps from the benchmarks' 8192 x 8192 fractal-Brownian DEM
// (BenchDem.h) with a 4096 x 4096 attributes map and a water map, all in
// RAM, so that the masks take the attributes map's size and read the height
// field interpolated. Each mask has a land-type list and ramps on all four
// ranges. Mask pixels per second on every processor the process may use and
// on one worker, beside the best plain copy of the attributes map's output
// bytes (three byte masks) on one thread (MemcpyBaseline.h).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "BenchDem.h"
#include "BenchProject.h"
#include "BenchRatio.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaskGen.h"
#include "app/ResourceLists.h"
#include "calc/masks/MaskGen.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
// The height and water maps have twice the masks' side, so one mask pixel spans 2 x 2 of their
// pixels. Doubling the pixel size for the attributes map and the masks below keeps all the maps on
// the same ground extent.
constexpr int kHF = 8192;
constexpr int kAM = 4096;
// Mask positions per run, 4096 * 4096 = 16,777,216, counted once although three masks are written
// at each.
constexpr double kPixels = static_cast<double>(kAM) * kAM;
constexpr int kMasks = 3;

// The shared input of both rows, built once and outside the timing. A setup step that reports
// failure aborts, so no row is timed on half-made maps.
struct Fixture
{
    int AllWorkers = 1;
    // One sub-list per mask, pairing its "MaskGen" settings with "hMap", a reference to the
    // project map that receives the result.
    CVar List;

    Fixture()
    {
        AllWorkers = Bench_UseAllCores();
        CMapGroup& group = Bench_Project();
        Bench_EnsureClimateList();
        CClimate* pClimate = nullptr;
        if (!AddClimate(&pClimate))
            std::abort();
        pClimate->Name = "Temperate";
        for (const char* type : {"Forest", "Grass", "Rock"})
        {
            CLandType* pType = nullptr;
            if (!pClimate->AddLandType(&pType))
                std::abort();
            pType->Name = type;
        }
        // The group takes the climate by name, so it is filled and named in the climate list
        // first.
        if (!group.AddClimateByName("Temperate"))
            std::abort();

        CMapWrap* pHF = Bench_ProjectMap("HF");
        bench_dem::FillMap(*pHF, kHF);
        CMapWrap* pWM = Bench_ProjectMap("WM");
        CMapWrap* pAM = Bench_ProjectMap("AM");
        Bench_ProjectMap("WS"); // no salinity
        if (!pWM->InitMap2(kHF, kHF, MAPTYPE_WM, bench_dem::kPixelSize, false, MAPALLOC_RAM, 0) ||
            !pAM->InitMap2(kAM, kAM, MAPTYPE_AM, bench_dem::kPixelSize * 2, false, MAPALLOC_RAM, 0))
            std::abort();
        for (int y = 0; y < kHF; ++y)
        {
            auto* water = reinterpret_cast<WMPixel*>(pWM->GetLinePtr(y));
            for (int x = 0; x < kHF; ++x)
            {
                water[x].Type = WATER_TABLE;
                water[x].Level = 50.0f;
            }
        }
        for (int y = 0; y < kAM; ++y)
        {
            auto* code = reinterpret_cast<uint16_t*>(pAM->GetLinePtr(y));
            // Diagonal bands of 64-pixel blocks that cycle through 256, 512 and 768: the block at
            // x = 64, y = 64 gives 1 + 2 % 3 = 3, hence 768.
            for (int x = 0; x < kAM; ++x)
                code[x] = static_cast<uint16_t>(256 * (1 + (x / 64 + y / 64) % 3));
        }

        // The masks in RAM, touched once, kept from run to run.
        if (!List.Create(VarID_varlist, "MaskList"))
            std::abort();
        for (int i = 0; i < kMasks; ++i)
        {
            const std::string name = "Mask" + std::to_string(i + 1);
            CMapWrap* pMask = Bench_ProjectMap(name.c_str());
            if (!pMask->InitMap2(kAM, kAM, MAPTYPE_BYTE, bench_dem::kPixelSize * 2, false, MAPALLOC_RAM, 0))
                std::abort();
            for (int y = 0; y < kAM; ++y)
                std::memset(pMask->GetLinePtr(y), 0, kAM);
            CVar* pEntry = nullptr;
            void* pData = nullptr;
            CVar* pMapVar = nullptr;
            CVarList* pMaps = nullptr;
            // The order matters: each call uses what the one before it produced, and || stops at
            // the first failure, before an unset pointer is used.
            if (!List.GetList()->Create(VarID_varlist, nullptr, &pEntry) ||
                !pEntry->GetList()->CreateData(VarID_maskgen, "MaskGen", &pData) || !GetMapList(&pMaps) ||
                !pMaps->GetItemA(name.c_str(), &pMapVar) ||
                !pEntry->GetList()->AddValue(VarID_hvar, "hMap", &pMapVar))
                std::abort();
            auto* pGen = static_cast<CMaskGen*>(pData);
            CMaskLandTypeEntry e;
            e.TypeName = i == 0 ? "Forest" : i == 1 ? "Grass" : "";
            e.Param = 0.8f;
            if (!e.AddTo(*pGen->GetLandTypeParams()))
                std::abort();
            for (CMaskRange* r : {&pGen->AltRange, &pGen->GradRange, &pGen->WtableRange, &pGen->SalinRange})
            {
                r->MinFlag = r->MaxFlag = true;
                // The lower limit differs per mask (-100, -200, -300), while the upper limit and
                // both bevels are shared.
                r->Min = -100.0f * (i + 1);
                r->Max = 900.0f;
                r->MinBevel = r->MaxBevel = 200.0f;
                r->Weighting = 0.9f;
            }
        }
    }

    // Sets the application-wide worker limit, which stays in force for later rows until it is set
    // again.
    static void Workers(int count)
    {
        const int32_t n = count;
        if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &n))
            std::abort();
    }
};

Fixture& Data()
{
    // Built on the first call and never deleted, so no destructor of these maps runs during static
    // teardown at exit.
    static Fixture* fixture = new Fixture();
    return *fixture;
}

const char* const kWork = "3 masks 4096^2 over 8192^2";

// Times each run on its own and hands the lap to the library as manual time; the collected laps go
// back to the caller for its rate.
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
    // Builds the fixture before the copy is timed, so this row runs with the same maps resident as
    // the mask rows.
    Data();
    // The copy moves 3 * 16,777,216 = 50,331,648 bytes, but its rate is per mask position, as in
    // the mask rows.
    bench_ratio::CopyPeer(state, kWork, "memcpy of the three masks' bytes", kPixels,
                          static_cast<size_t>(kPixels) * kMasks);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseManualTime();

// Argument 0: every worker; otherwise that many.
void BM_Masks(benchmark::State& state)
{
    Fixture& data = Data();
    // Argument 0 becomes a limit of 64; the row then reports the fixture's worker count, not 64.
    const int workers = state.range(0) > 0 ? static_cast<int>(state.range(0)) : 64;
    Fixture::Workers(workers);
    const bench_ratio::Times times =
        TimeRuns(state, [&data] { return calc_MaskGen_ProcessList(&Bench_Project(), data.List.GetList()); });
    // Lifts the limit again, so that the one-worker row does not slow whatever runs next.
    Fixture::Workers(64);
    bench_ratio::Ours(state, kWork, state.range(0) > 0 ? workers : data.AllWorkers, kPixels, times);
}
// The iteration count is fixed at two, so the library does not search for one with extra runs.
BENCHMARK(BM_Masks)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    // Set before Main runs the rows: the factor turns pixels per second into millions.
    bench_ratio::SetUnit("Mpx/s", 1e-6);
    return bench_ratio::Main(argc, argv);
}
