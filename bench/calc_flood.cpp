// Sea and lake flooding of synthetic 4096 x 4096 and 8192 x 8192 height
// fields in RAM: an egg-crate of 256-pixel basins, one seed at the bottom of
// each basin and a level just below the saddles, so that every basin fills
// on its own. The sea flood tests each seed and runs the tiled flood from
// it; the lake flood floods each basin as a committed lake body (mode 1:
// test, count, commit). Figures are pixels of the map per second, on the
// caller's thread. Beside them in the same run: a memcpy of the water map's
// bytes, and when saga_cmd was found at configure time
// (bench/install-peers.sh installs it) SAGA's fill-sinks (Wang & Liu, XXL)
// on the same height field, written once to a SAGA grid in a temporary
// folder and timed around the subprocess. The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "BenchProject.h"
#include "app/ProjectAccess.h"
#include "calc/water/FloodEngine.h"
#include "calc/water/PixelFlood.h"
#include "calc/water/WaterPixels.h"
#include "calc/water/WaterTable.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"
#include "vars/DataTypes.h"

namespace
{
constexpr int kBasin = 256;
constexpr float kLevel = -1.0f; // just below the saddles at 0

using Clock = std::chrono::steady_clock;

struct Dem
{
    int N = 0;
    CMapWrap HF;
    CMapWrap WM;
    CMapWrap Aux;
    CMapWrap Tiles;
    std::vector<std::pair<int, int>> Seeds;

    explicit Dem(int n) : N(n)
    {
        Bench_EnsureProject();
        // The lake flood keeps its bodies as water-body records.
        static const bool s_Records = [] {
            CMapGroup* pGroup = nullptr;
            return VARS_RegisterDataTypes() && GetMapGroup(&pGroup) && pGroup && (pGroup->IsInit() || pGroup->InitGroup());
        }();
        if (!s_Records)
            std::abort();
        if (!HF.InitMap2(n, n, MAPTYPE_HF, 10.0f, false, MAPALLOC_RAM, 0) ||
            !WM.InitMap2(n, n, MAPTYPE_WM, 10.0f, false, MAPALLOC_RAM, 0) ||
            !Aux.InitMap2(n, n, MAPTYPE_AUXWM, 10.0f, false, MAPALLOC_RAM, 0))
            std::abort();
        const double k = 2.0 * M_PI / kBasin;
        for (int y = 0; y < n; ++y)
        {
            auto* row = reinterpret_cast<float*>(HF.GetLinePtr(y));
            for (int x = 0; x < n; ++x)
                row[x] = static_cast<float>(100.0 * (std::cos(k * x) + std::cos(k * y)));
        }
        for (int y = kBasin / 2; y < n; y += kBasin)
            for (int x = kBasin / 2; x < n; x += kBasin)
                Seeds.emplace_back(x, y);
    }
    void ClearWater()
    {
        if (!WM.ZeroMap() || !Aux.ZeroMap())
            std::abort();
        if (Tiles.IsInitialised())
            Tiles.FreeMap(true);
        CMapGroup* pGroup = nullptr;
        if (GetMapGroup(&pGroup) && pGroup)
            pGroup->Settings().Delete("WM.WaterBodyList");
    }
};

Dem& GetDem(int n)
{
    static std::map<int, std::unique_ptr<Dem>> dems;
    auto& p = dems[n];
    if (!p)
        p = std::make_unique<Dem>(n);
    return *p;
}

// Pixels per second of each kind and size, for the closing ratios.
std::map<std::string, double>& Rates()
{
    static std::map<std::string, double> rates;
    return rates;
}

void Report(benchmark::State& state, const std::string& kind, int n, double seconds, int runs)
{
    const double rate = static_cast<double>(n) * n * runs / seconds;
    Rates()[kind + " " + std::to_string(n)] = rate;
    state.counters["Mpx/s"] = rate * 1e-6;
}

void BM_SeaFlood(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Dem& dem = GetDem(n);
    double seconds = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        dem.ClearWater();
        const auto t0 = Clock::now();
        for (const auto& [x, y] : dem.Seeds)
        {
            if (calc_WM_TestPixelFlood(&dem.HF, &dem.WM, &dem.Aux, x, y, WATER_SEA, kLevel, false, 1, true) != 1)
                continue;
            FloodBox box{x, x, y, y};
            if (MapGroup_WM_RunFlood_Tiled(Bench_Project(), &dem.HF, &dem.WM, &dem.Aux, box, &dem.Tiles, 0) <= 0)
                state.SkipWithError("the sea flood failed");
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        ++runs;
    }
    Report(state, "sea", n, seconds, runs);
}
BENCHMARK(BM_SeaFlood)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_LakeFlood(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Dem& dem = GetDem(n);
    double seconds = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        dem.ClearWater();
        const auto t0 = Clock::now();
        for (const auto& [x, y] : dem.Seeds)
        {
            if (MapGroup_WM_FloodLake(Bench_Project(), &dem.HF, &dem.WM, &dem.Aux, x, y, kLevel, 0, 0,
                                      WATER_LAKE, 1, 0, &dem.Tiles) <= 0)
                state.SkipWithError("the lake flood failed");
            dem.Tiles.ZeroMap();
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        ++runs;
    }
    Report(state, "lake", n, seconds, runs);
}
BENCHMARK(BM_LakeFlood)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// The water-table relaxation under the land the sea flood left dry: the
// basins flooded as sea first (not timed), then kTableIters iterations of the
// model without salinity. Pixels of the map per second and iteration.
constexpr int kTableIters = 4;

void BM_WaterTable(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Dem& dem = GetDem(n);
    CMapGroup* pGroup = nullptr;
    if (!GetMapGroup(&pGroup) || !pGroup)
        std::abort();
    const int D = n * n > 16 * 1048576 ? n / 1024 : 4;
    CMapWrap blocks;
    if (!blocks.InitMap2((n + D - 1) / D, (n + D - 1) / D, MAPTYPE_BYTE, static_cast<float>(D), false, MAPALLOC_RAM, 0))
        std::abort();
    WtableParams p;
    p.MaxDepth = 5.0f;
    p.LossPerPixel = 10.0f * 1.0f / 1000.0f;
    p.Tolerance = 0.01f * 10.0f;
    double seconds = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        dem.ClearWater();
        for (const auto& [x, y] : dem.Seeds)
            if (calc_WM_TestPixelFlood(&dem.HF, &dem.WM, &dem.Aux, x, y, WATER_SEA, kLevel, false, 1, true) == 1)
            {
                FloodBox box{x, x, y, y};
                // Timed for its work; what it floods is the tests' concern.
                (void)MapGroup_WM_RunFlood_Tiled(Bench_Project(), &dem.HF, &dem.WM, &dem.Aux, box, &dem.Tiles, 0);
            }
        blocks.ZeroMap();
        const auto t0 = Clock::now();
        if (!calc_WM_FloodWaterTable(*pGroup, dem.HF, dem.WM, nullptr, blocks, D, kTableIters, p))
            state.SkipWithError("the water table failed");
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        ++runs;
    }
    Report(state, "table", n, seconds, runs * kTableIters);
}
BENCHMARK(BM_WaterTable)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_MemcpyWaterMap(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Dem& dem = GetDem(n);
    std::vector<WMPixel> copy(static_cast<size_t>(n) * n);
    double seconds = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (int y = 0; y < n; ++y)
            std::memcpy(&copy[static_cast<size_t>(y) * n], dem.WM.GetLinePtr(y), static_cast<size_t>(n) * sizeof(WMPixel));
        benchmark::DoNotOptimize(copy.data());
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        ++runs;
    }
    Report(state, "memcpy", n, seconds, runs);
}
BENCHMARK(BM_MemcpyWaterMap)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseManualTime();

#ifdef M4TR_SAGA_CMD
// The height field as a SAGA grid (header and raw floats, bottom row first).
std::filesystem::path SagaGrid(int n)
{
    static std::map<int, std::filesystem::path> grids;
    auto& path = grids[n];
    if (!path.empty())
        return path;
    const auto folder = std::filesystem::temp_directory_path() / ("m4tr_bench_flood_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    path = folder / ("dem" + std::to_string(n) + ".sgrd");
    Dem& dem = GetDem(n);
    std::ofstream head(path);
    head << "NAME\t= dem\nDATAFORMAT\t= FLOAT\nDATAFILE_OFFSET\t= 0\nBYTEORDER_BIG\t= FALSE\nTOPTOBOTTOM\t= FALSE\n"
         << "POSITION_XMIN\t= 0.0\nPOSITION_YMIN\t= 0.0\nCELLCOUNT_X\t= " << n << "\nCELLCOUNT_Y\t= " << n
         << "\nCELLSIZE\t= 10.0\nZ_FACTOR\t= 1.0\nNODATA_VALUE\t= -99999.0\n";
    std::ofstream data(folder / ("dem" + std::to_string(n) + ".sdat"), std::ios::binary);
    for (int y = n - 1; y >= 0; --y)
        data.write(reinterpret_cast<const char*>(dem.HF.GetLinePtr(y)), static_cast<std::streamsize>(n) * 4);
    if (!head || !data)
        std::abort();
    return path;
}

void BM_SagaFillSinks(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::filesystem::path in = SagaGrid(n);
    const std::filesystem::path out = in.parent_path() / ("filled" + std::to_string(n) + ".sgrd");
    const std::string command = std::string(M4TR_SAGA_CMD) + " -f=q ta_preprocessor 5 -ELEV '" + in.string() +
                                "' -FILLED '" + out.string() + "' > /dev/null 2>&1";
    double seconds = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("saga_cmd failed");
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        ++runs;
    }
    Report(state, "saga", n, seconds, runs);
}
BENCHMARK(BM_SagaFillSinks)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
#endif
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifndef M4TR_SAGA_CMD
    std::printf("SAGA (saga_cmd) was absent: the flooding beside a memory copy only\n");
#endif
    auto rate = [](const std::string& key) { return Rates().count(key) ? Rates()[key] : 0.0; };
    for (int n : {4096, 8192})
        for (const char* kind : {"sea", "lake"})
        {
            const std::string size = " " + std::to_string(n);
            const double ours = rate(kind + size);
            const double copy = rate("memcpy" + size);
            const double saga = rate("saga" + size);
            if (ours <= 0.0)
                continue;
            std::printf("%s flood %d^2: %.1f Mpx/s", kind, n, ours * 1e-6);
            if (copy > 0.0)
                std::printf(", memcpy %.1f Mpx/s (ratio %.3f)", copy * 1e-6, ours / copy);
            if (saga > 0.0)
                std::printf(", SAGA fill-sinks %.2f Mpx/s (ratio %.1f)", saga * 1e-6, ours / saga);
            std::printf("\n");
        }
    for (int n : {4096, 8192})
        if (const double table = rate("table " + std::to_string(n)); table > 0.0)
            std::printf("water table %d^2 (%d iterations, no salinity): %.1f Mpx/s per iteration\n", n, kTableIters,
                        table * 1e-6);
#ifdef M4TR_SAGA_CMD
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("m4tr_bench_flood_" + std::to_string(::getpid())), ec);
#endif
    return 0;
}
