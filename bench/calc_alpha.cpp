// The alpha maps (calc_Alpha_GenMaps) of 4096 x 4096 pixels, six land
// types of six materials in ragged patches, four layers per image, blend
// radius 8, on one worker and on every worker:
//  - HiResRatio 1: from a 4096 x 4096 attributes map, its codes read directly;
//  - HiResRatio 4: four alpha pixels per height-field pixel of a 1024 x 1024
//    project, each land type chosen by the pixel choice at the fine position
//    (computed once per fine pixel, the windows counted over that fine map).
// Rates in Mpx/s of alpha-map pixels; the layer list is made once before.
// Run with --benchmark_min_time=3 (or repetitions) so that the runs after
// the first, on warm memory, count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BenchProject.h"
#include "BenchRatio.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ResourceLists.h"
#include "base/M4TRMath.h"
#include "calc/derived/Alpha.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"

namespace
{
constexpr int kSize = 4096; // of the alpha maps

template <typename T> void Setting(const char* key, VarID id, T value)
{
    if (!Bench_Project().Settings().Set(key, id, &value))
        std::abort();
}

struct Fixture
{
    int AllWorkers = 1;
    int Ratio = 0;

    Fixture()
    {
        AllWorkers = Bench_UseAllCores();
        Bench_EnsureClimateList();
        // The images need a format of their pixel type: the built-in RAW one.
        if (!VARS_RegisterFileConfigType())
            std::abort();
        for (const char* list : {"BYTE", "RGB", "RGBA"})
        {
            CVar* pVar = nullptr;
            const std::string path = std::string("Formats.Generic maps.") + list + ".raw";
            if (!SettingsTree().CreateEx(VarID_FileConfig, path.c_str(), &pVar) || !pVar)
                std::abort();
            auto* cfg = static_cast<CFileConfig*>(pVar->GetDataPtr());
            cfg->FileExt = "raw";
            cfg->Flags = FILECFG_NATIVE | FILECFG_LOAD | FILECFG_SAVE;
        }
        CClimate* pClimate = nullptr;
        if (!AddClimate(&pClimate))
            std::abort();
        pClimate->Name = "Patches";
        for (int i = 0; i < 6; ++i)
        {
            CLandType* pLT = nullptr;
            if (!pClimate->AddLandType(&pLT))
                std::abort();
            pLT->Name = "Type " + std::to_string(i);
            pLT->MaterialName = "Material " + std::to_string(i);
        }
        if (!Bench_Project().AddClimate(GetClimateCount() - 1))
            std::abort();
        Setting("Alpha.FileExt", VarID_string, std::string("raw"));
        Setting("Alpha.nAlphasPerImage", VarID_int, int32_t{4});
        Setting("Alpha.MaxRadiusAA", VarID_int, int32_t{8});
        Setting("Alpha.MosaicFlag", VarID_bool, false);
        Setting("AM.AM_in_HF", VarID_int, int32_t{1});
    }

    // The project of that ratio, with its layer list.
    void Use(int ratio)
    {
        if (Ratio == ratio)
            return;
        Ratio = ratio;
        const int n = kSize / ratio;
        CMapWrap* pHF = Bench_ProjectMap("HF");
        CMapWrap* pAM = Bench_ProjectMap("AM");
        pHF->FreeMap(true);
        pAM->FreeMap(true);
        if (!pHF->InitMap2(n, n, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0) ||
            !pAM->InitMap2(n, n, MAPTYPE_AM, 1.0f, false, MAPALLOC_RAM, 0))
            std::abort();
        // Patches of about 48 alpha pixels with ragged edges on a slope.
        const int patch = 48 / ratio;
        mySRand(11);
        for (int y = 0; y < n; ++y)
        {
            auto* am = reinterpret_cast<uint16_t*>(pAM->GetLinePtr(y));
            auto* hf = reinterpret_cast<float*>(pHF->GetLinePtr(y));
            for (int x = 0; x < n; ++x)
            {
                const int jitter = myRandInt() % 5;
                am[x] = static_cast<uint16_t>(256 * (1 + ((x + jitter) / patch + (y + jitter) / patch) % 6));
                hf[x] = 0.5f * static_cast<float>(x + y);
            }
        }
        Setting("Alpha.HiResRatio", VarID_int, int32_t{ratio});
        if (!calc_Alpha_GenLayerList(Bench_Project()))
            std::abort();
    }
};

Fixture& Data()
{
    static Fixture* data = new Fixture();
    return *data;
}

void Workers(int count)
{
    const int32_t value = count;
    if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &value))
        std::abort();
}

// Arguments: size, workers (0: every worker).
template <int Ratio> void BM_AlphaMaps(benchmark::State& state)
{
    Data().Use(Ratio);
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : Data().AllWorkers;
    Workers(state.range(1) > 0 ? threads : 64);
    bench_ratio::Times times;
    for (auto _ : state)
    {
        const bench_ratio::Lap lap;
        if (!calc_Alpha_GenMaps(Bench_Project()))
            state.SkipWithError("calc_Alpha_GenMaps failed");
        state.SetIterationTime(lap.Stop(times));
    }
    Workers(64);
    const double pixels = static_cast<double>(kSize) * kSize;
    bench_ratio::Ours(state, "alpha maps, ratio " + std::to_string(Ratio), threads, pixels, times);
}
} // namespace

int main(int argc, char** argv)
{
    // Each run makes its image maps anew: freed blocks are kept, so that runs
    // after the first write into warm memory rather than fresh pages.
    bench_ratio::KeepFreedMemory();
    bench_ratio::RegisterOnOneAndAll("BM_AlphaMaps/ratio1", BM_AlphaMaps<1>, kSize);
    bench_ratio::RegisterOnOneAndAll("BM_AlphaMaps/ratio4", BM_AlphaMaps<4>, kSize);
    return bench_ratio::Main(argc, argv);
}
