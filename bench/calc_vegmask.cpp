// The vegetation masks and the height field's conversion to 16 bits on an
// 8192 x 8192 project (height field, water map and attributes map in RAM),
// on every processor the process may use, in map pixels per second, beside
// a plain memcpy of the height field's bytes (256 MiB, one thread) in the
// same run; "x_memcpy_time" is a run's time over the copy's. A mask run
// writes its byte mosaics and saves them, through a raw tile format, into
// the session's temporary folder: by default under the system's temporary
// folder; with M4TR_BENCH_TMP=<folder> (a memory file system such as
// /dev/shm) the figure leaves the disk out. The benchmark removes its
// folder at the end.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "BenchMemcpy.h"
#include "BenchProject.h"
#include "app/CVegType.h"
#include "base/ProgramState.h"
#include "calc/derived/VegMasks.h"
#include "calc/heightfield/HFConvert.h"
#include "calc/water/WaterPixels.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "project/model/CMapGroup.h"
#include "support/RawTileFormat.h"
#include "vars/CFileConfig.h"

namespace fs = std::filesystem;

namespace
{
constexpr int kSide = 8192;
constexpr int64_t kPixels = int64_t{kSide} * kSide;

using Clock = std::chrono::steady_clock;

m4tr::test::RawTileFormat g_Plugin;

IMapFormatPlugin* Lookup(const std::string& name)
{
    return name == "BenchRaw" ? &g_Plugin : nullptr;
}

struct Fixture
{
    int Workers = 1;
    CMapWrap* HF = nullptr;

    Fixture()
    {
        if (const char* tmp = std::getenv("M4TR_BENCH_TMP"))
            ProgramState().TempDir = tmp;
        Workers = Bench_UseAllCores();
        CMapGroup& group = Bench_Project();
        Bench_EnsureClimateList();
        // The masks' tiles: the byte maps' default format, raw bytes.
        void* pData = nullptr;
        if (!VARS_RegisterFileConfigType() ||
            !SettingsTree().CreateDataEx(VarID_FileConfig, "Formats.Generic maps.BYTE.raw", &pData))
            std::abort();
        auto* cfg = static_cast<CFileConfig*>(pData);
        cfg->FileExt = "raw";
        cfg->Flags = FILECFG_ALL;
        cfg->IsPluginFormat = true;
        cfg->PluginName = "BenchRaw";
        cfg->Default = true;
        SetFormatPluginLookup(Lookup);

        HF = Bench_ProjectMap("HF");
        CMapWrap* pWM = Bench_ProjectMap("WM");
        CMapWrap* pAM = Bench_ProjectMap("AM");
        Bench_ProjectMap("WS"); // no salinity
        if (!HF->InitMap2(kSide, kSide, MAPTYPE_HF, 10.0f, false, MAPALLOC_RAM, 0) ||
            !pWM->InitMap2(kSide, kSide, MAPTYPE_WM, 10.0f, false, MAPALLOC_RAM, 0) ||
            !pAM->InitMap2(kSide, kSide, MAPTYPE_AM, 10.0f, false, MAPALLOC_RAM, 0))
            std::abort();
        for (int y = 0; y < kSide; ++y)
        {
            auto* alt = reinterpret_cast<float*>(HF->GetLinePtr(y));
            auto* water = reinterpret_cast<WMPixel*>(pWM->GetLinePtr(y));
            auto* code = reinterpret_cast<uint16_t*>(pAM->GetLinePtr(y));
            for (int x = 0; x < kSide; ++x)
            {
                alt[x] = static_cast<float>((x * 7 + y * 13) % 1001);
                water[x].Level = 200.0f;
                code[x] = static_cast<uint16_t>((x / 64 + y / 64) % 4 * 256);
            }
        }
        const int32_t one = 1;
        if (!group.Settings().Set("AM.AM_in_HF", VarID_int, &one))
            std::abort();

        // Two types, each with all four ranges ramping.
        if (!SettingsTree().GetOrCreateData(VarID_varlist, "Vegetation", &pData))
            std::abort();
        theApp().VegTypeList = static_cast<CVarList*>(pData);
        void* pTypes = nullptr;
        if (!group.Settings().List().GetOrCreateDataEx(VarID_varlist, "VM.TypeList", &pTypes))
            std::abort();
        for (const char* name : {"Pines", "Reeds"})
        {
            if (!theApp().VegTypeList->CreateData(VarID_vegtype, nullptr, &pData) ||
                !static_cast<CVarList*>(pTypes)->CreateData(VarID_varlist, name))
                std::abort();
            auto* pVeg = static_cast<CVegType*>(pData);
            pVeg->TypeName = name;
            for (CMaskRange* r : {&pVeg->AltRange, &pVeg->GradRange, &pVeg->WtableRange, &pVeg->SalinRange})
            {
                r->MinFlag = r->MaxFlag = true;
                r->Min = -100.0f;
                r->Max = 900.0f;
                r->MinBevel = r->MaxBevel = 200.0f;
            }
        }
    }
    ~Fixture() { fs::remove_all(fs::path(maps_GetSessionTempDir()) / "VM"); }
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

template <typename Run>
void Time(benchmark::State& state, const char* failure, Run&& run)
{
    Fixture& data = Data();
    // One run before the clock: the first touches every page of its output.
    if (!run(data))
        state.SkipWithError(failure);
    double wall = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (!run(data))
            state.SkipWithError(failure);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        wall += seconds;
    }
    Report(state, wall / static_cast<double>(state.iterations()), data.Workers);
}

// The output in RAM, kept from run to run.
void BM_HFToU16(benchmark::State& state)
{
    CMapWrap out;
    if (!out.InitMap2(kSide, kSide, MAPTYPE_WORD, 10.0f, false, MAPALLOC_RAM, 0))
        std::abort();
    Time(state, "calc_HF_ConvToU16 failed", [&out](Fixture& data) {
        return calc_HF_ConvToU16(&Bench_Project(), data.HF, &out, 0, 65535, false);
    });
}
BENCHMARK(BM_HFToU16)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Two masks a run, each made anew and saved.
void BM_VegMasks(benchmark::State& state)
{
    Time(state, "calc_VM_GenMasks failed", [](Fixture&) { return calc_VM_GenMasks(&Bench_Project()); });
}
BENCHMARK(BM_VegMasks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
} // namespace

BENCHMARK_MAIN();
