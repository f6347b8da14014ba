// Fractal inflation of a 256 x 256 height field over a 64 x 64 design map:
// to 4096 x 4096 in RAM (four levels), and to 8192 x 8192 as a file mosaic
// of 512-pixel tiles in the temporary folder (five levels; 256 MB of tiles),
// each beside the best plain copy of the result's bytes in the same run
// ("x_memcpy_time", MemcpyBaseline.h). Setting up the source is not timed;
// the result is made anew in each run, in memory that a run before the
// timing warmed (freed memory is kept).
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchMemcpy.h"
#include "BenchProject.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/Inflate.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/MapDefs.h"
#include "project/CMapGroup.h"
#include "support/RawTileFormat.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"

namespace fs = std::filesystem;

namespace
{
constexpr int kSource = 256;
constexpr int kDesign = 64;

m4tr::test::RawTileFormat g_Plugin;

IMapFormatPlugin* Lookup(const std::string& name)
{
    return name == "BenchRaw" ? &g_Plugin : nullptr;
}

struct Fixture
{
    CMapWrap DM;
    CVar Format;
    fs::path Folder;

    Fixture()
    {
        Bench_EnsureProject();
        void* pData = nullptr;
        if (!DM.InitMap(kDesign, kDesign, MAPTYPE_DM) || !VARS_RegisterFileConfigType() ||
            !Format.CreateAndGetData(VarID_FileConfig, "raw", &pData))
            std::abort();
        auto* cfg = static_cast<CFileConfig*>(pData);
        cfg->FileExt = "raw";
        cfg->Flags = FILECFG_ALL;
        cfg->IsPluginFormat = true;
        cfg->PluginName = "BenchRaw";
        SetFormatPluginLookup(Lookup);
        mySRand(5);
        std::vector<uint8_t> px(10, 0);
        for (int w = 0; w < kDesign; ++w)
            for (int u = 0; u < kDesign; ++u)
            {
                px[3] = static_cast<uint8_t>(myRandInt() % 256);
                if (!DM.SetPixel(u, w, px.data()))
                    std::abort();
            }
        Folder = fs::temp_directory_path() / ("m4tr_bench_inflate_" + std::to_string(::getpid()));
        fs::create_directories(Folder);
    }
    ~Fixture() { fs::remove_all(Folder); }

    void Source(CMapWrap& hf)
    {
        hf.FreeMap(true);
        if (!hf.InitMap2(kSource, kSource, MAPTYPE_HF, 80.0f, false, MAPALLOC_RAM, 0))
            std::abort();
        for (int y = 0; y < kSource; ++y)
        {
            auto* row = reinterpret_cast<float*>(hf.GetLinePtr(y));
            for (int x = 0; x < kSource; ++x)
                row[x] = 100.0f * myRand();
        }
    }
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// The rate of a row whose runs made pixels each, and its time per run
// beside the copy of their floats.
void Rate(benchmark::State& state, int64_t pixels, double seconds)
{
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["Mpx/s"] = static_cast<double>(pixels) * 1e-6 / perRun;
    m4tr::bench::ReportAgainstCopy(state, static_cast<size_t>(pixels) * sizeof(float), perRun);
}

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_InflateRam(benchmark::State& state)
{
    Fixture& data = Data();
    CMapWrap hf;
    CMapGroup& group = Bench_Project();
    // One run (untimed) whose freed memory the timed runs reuse.
    data.Source(hf);
    if (!calc_HF_Inflate(group, &hf, &data.DM, 4, 1.0f))
        std::abort();
    double seconds = 0.0;
    for (auto _ : state)
    {
        data.Source(hf);
        const auto t0 = Clock::now();
        if (!calc_HF_Inflate(group, &hf, &data.DM, 4, 1.0f))
            std::abort();
        const double s = Since(t0);
        state.SetIterationTime(s);
        seconds += s;
    }
    Rate(state, int64_t{hf.GetWidth()} * hf.GetHeight(), seconds);
}

void BM_InflateFileMosaic(benchmark::State& state)
{
    Fixture& data = Data();
    CMapWrap src;
    CMapWrap dest;
    const std::string file = (data.Folder / "inflated" / "inflated.mmf").string();
    CMapGroup& group = Bench_Project();
    const auto inflate = [&] {
        dest.FreeMap(true);
        data.Source(src);
        const auto t0 = Clock::now();
        if (!calc_HF_InflateMosaic(group, &src, &dest, file, "inflated", 512, &data.Format, &data.DM, 5, 1.0f) ||
            !dest.FlushMosaic(false))
            std::abort();
        return Since(t0);
    };
    // One run (untimed) whose freed memory the timed runs reuse.
    inflate();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const double s = inflate();
        state.SetIterationTime(s);
        seconds += s;
    }
    Rate(state, int64_t{dest.GetWidth()} * dest.GetHeight(), seconds);
    dest.FreeMap(true);
}

// The result's bytes copied, the baseline of the rows above.
void BM_Memcpy(benchmark::State& state)
{
    const int64_t side = state.range(0);
    m4tr::bench::TimeMemcpyOfFloats(state, side * side);
}
} // namespace

BENCHMARK(BM_InflateRam)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Memcpy)->Arg(4096)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_InflateFileMosaic)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Memcpy)->Arg(8192)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv)
{
    return m4tr::bench::MainKeepingFreedMemory(argc, argv);
}
