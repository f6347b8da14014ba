// Flooding. First the lakes of a real DEM beside SAGA's fill-sinks: the
// benchmarks' fractal-Brownian DEM (BenchDem.h) at 1024² and 4096² (8192²
// with --with_8192), whose closed depressions are found in each timed run
// by a priority flood of our own (8 neighbours, the border draining, as
// SAGA's tool does; its fill searches them itself inside its timed run too).
// Ours floods every depression as a lake body of its own
// (MapGroup_WM_FloodLake, mode 0) from its lowest pixel up to just below its
// spill level, which is the filled DEM that SAGA's Fill Sinks XXL (Wang &
// Liu) makes of the same DEM, called in process through SAGA's library (no
// grid files, no start-up) when it was found at configure time
// (bench/install-peers.sh installs it). Where the DEM has more depressions
// than the 16-bit water-body ids hold, ours floods the 65,535 largest and
// SAGA still fills them all. Both give pixels of the DEM per second, on one
// worker and on every worker; the table at the end pairs them. The jobs are
// not the same, and the row of ours says so: most of its time can be the
// benchmark's own pit search, which the row prints apart from the product's
// floods (pit_search_ms, flood_ms).
//
// Then the flood engine on synthetic 4096 x 4096 height fields in RAM (8192²
// with --with_8192): an egg-crate of 256-pixel basins, one seed at the
// bottom of each basin and a level just below the saddles, so that every
// basin fills on its own. The sea flood tests each seed and runs the tiled
// flood from it, and again as the sea pass runs it, its flood tiles on the
// workers (on one worker and on every worker); the lake flood floods each
// basin as a committed lake body (mode 1: test, count, commit); the
// water-table relaxation follows, on one worker and on every worker.
// Figures are pixels of the map per second, the tiled floods on the
// caller's thread, beside the best plain copy of the water map's bytes
// (MemcpyBaseline.h), with the ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchDem.h"
#include "BenchMemcpy.h"
#include "BenchProject.h"
#include "BenchRatio.h"
#include "calc/water/FloodEngine.h"
#include "calc/water/PixelFlood.h"
#include "calc/water/WaterPixels.h"
#include "calc/water/WaterTable.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"
#include "vars/DataTypes.h"

#ifdef M4TR_HAVE_SAGA
#include <saga_api/saga_api.h>
#endif

namespace
{
constexpr int kBasin = 256;
constexpr float kLevel = -1.0f; // just below the saddles at 0

using Clock = std::chrono::steady_clock;

// The project, whose lake floods keep their bodies as water-body records.
void EnsureWaterRecords()
{
    Bench_EnsureProject();
    static const bool s_Records = [] {
        CMapGroup* pGroup = nullptr;
        return VARS_RegisterDataTypes() && GetMapGroup(&pGroup) && pGroup && (pGroup->IsInit() || pGroup->InitGroup());
    }();
    if (!s_Records)
        std::abort();
}

// No water on the maps and no water bodies in the project.
void ClearWater(CMapWrap& wm, CMapWrap& aux, CMapWrap& tiles)
{
    if (!wm.ZeroMap() || !aux.ZeroMap())
        std::abort();
    if (tiles.IsInitialised())
        tiles.FreeMap(true);
    CMapGroup* pGroup = nullptr;
    if (GetMapGroup(&pGroup) && pGroup)
        pGroup->Settings().Delete("WM.WaterBodyList");
}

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
        EnsureWaterRecords();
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
    void ClearWater() { ::ClearWater(WM, Aux, Tiles); }
};

Dem& GetDem(int n)
{
    static std::map<int, std::unique_ptr<Dem>> dems;
    auto& p = dems[n];
    if (!p)
        p = std::make_unique<Dem>(n);
    return *p;
}

// Pixels per second of each kind and size, for the closing ratios, which
// take the best of the printed runs.
std::string RateName(const std::string& kind, int n)
{
    return kind + " " + std::to_string(n);
}

void Report(benchmark::State& state, const std::string& kind, int n, double seconds, int runs)
{
    bench_ratio::Summed(state, RateName(kind, n), static_cast<double>(n) * n * runs / seconds);
}

void Workers(int count)
{
    const int32_t value = count;
    if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &value))
        std::abort();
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

// The same seas flooded as the sea pass floods them: each seed's flood
// tiles (64 pixels) side by side on the workers, round after round.
// Arguments: size, workers (0: every worker).
void BM_SeaFloodOnWorkers(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Dem& dem = GetDem(n);
    const int all = Bench_UseAllCores();
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : all;
    Workers(threads);
    constexpr int kTile = 64;
    double seconds = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        dem.ClearWater();
        if (!dem.Tiles.InitMap((n + kTile - 1) / kTile, (n + kTile - 1) / kTile, MAPTYPE_BYTE,
                               static_cast<float>(kTile), false))
            std::abort();
        const auto t0 = Clock::now();
        for (const auto& [x, y] : dem.Seeds)
        {
            if (calc_WM_TestPixelFlood(&dem.HF, &dem.WM, &dem.Aux, x, y, WATER_SEA, kLevel, false, 1, true) != 1)
                continue;
            if (MapGroup_WM_RunFlood_Split(Bench_Project(), &dem.HF, &dem.WM, &dem.Aux, x, y, &dem.Tiles) <= 0)
                state.SkipWithError("the sea flood failed");
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        ++runs;
    }
    Workers(64);
    state.counters["threads"] = threads;
    Report(state, state.range(1) > 0 ? "sea on workers" : "sea on all workers", n, seconds, runs);
}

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

// The water-table relaxation under the land the sea flood left dry: the
// basins flooded as sea first (not timed), then kTableIters iterations of the
// model without salinity, on one worker and on every worker (its sweeps run
// in bands on the thread manager). Pixels of the map per second and
// iteration. Arguments: size, workers (0: every worker).
constexpr int kTableIters = 4;

void BM_WaterTable(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Dem& dem = GetDem(n);
    CMapGroup* pGroup = nullptr;
    if (!GetMapGroup(&pGroup) || !pGroup)
        std::abort();
    const int all = Bench_UseAllCores();
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : all;
    Workers(threads);
    const int D = n * n > 16 * 1048576 ? n / 1024 : 4;
    CMapWrap blocks;
    if (!blocks.InitMap2((n + D - 1) / D, (n + D - 1) / D, MAPTYPE_BYTE, static_cast<float>(D), false, MAPALLOC_RAM, 0))
        std::abort();
    WtableParams p;
    p.MaxDepth = 5.0f;
    p.LossPerPixel = 10.0f * 1.0f / 1000.0f;
    p.Tolerance = 0.01f * 10.0f;
    bench_ratio::Times times;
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
        const bench_ratio::Lap lap;
        if (!calc_WM_FloodWaterTable(*pGroup, dem.HF, dem.WM, nullptr, blocks, D, kTableIters, p))
            state.SkipWithError("the water table failed");
        state.SetIterationTime(lap.Stop(times));
        ++runs;
    }
    Workers(64);
    const double seconds = times.Wall;
    state.counters["threads"] = threads;
    // The process's processor time over the wall time: the workers that
    // were busy on average (a loaded machine lowers it).
    state.counters["busy_threads"] = seconds > 0.0 ? times.Cpu / seconds : 0.0;
    Report(state, state.range(1) > 0 ? "table" : "table all", n, seconds, runs * kTableIters);
}

// The water map's bytes copied: the baseline of the floods' rows, whose
// summary sets each beside the best copy (MemcpyBaseline.h).
size_t WaterMapBytes(int n)
{
    return static_cast<size_t>(n) * static_cast<size_t>(n) * sizeof(WMPixel);
}

void BM_MemcpyWaterMap(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    m4tr::bench::TimeMemcpy(state, WaterMapBytes(n));
    Report(state, "memcpy", n, m4tr::bench::Memcpy().Seconds(WaterMapBytes(n)), 1);
}

// The heap of a priority flood, whose keys (the upper 32 bits of an entry)
// never fall below the last one taken: the entries sit in buckets by the
// highest bit in which their key differs from that one, and only the lowest
// bucket that holds any is sorted out again when the level rises past it.
// The flood takes the pixels of one level in another order than a binary
// heap would, which changes no level it fills to.
class RadixHeap
{
  public:
    bool Empty() const { return m_Count == 0; }
    void Push(uint64_t entry)
    {
        m_Buckets[Bucket(static_cast<uint32_t>(entry >> 32))].push_back(entry);
        ++m_Count;
    }
    uint64_t Pop()
    {
        if (m_Buckets[0].empty())
        {
            size_t b = 1;
            while (m_Buckets[b].empty())
                ++b;
            std::vector<uint64_t>& from = m_Buckets[b];
            uint32_t low = UINT32_MAX;
            for (const uint64_t e : from)
                low = std::min(low, static_cast<uint32_t>(e >> 32));
            m_Last = low;
            for (const uint64_t e : from)
                m_Buckets[Bucket(static_cast<uint32_t>(e >> 32))].push_back(e);
            from.clear();
        }
        const uint64_t e = m_Buckets[0].back();
        m_Buckets[0].pop_back();
        --m_Count;
        return e;
    }

  private:
    size_t Bucket(uint32_t key) const
    {
        return key == m_Last ? 0 : 32 - static_cast<size_t>(__builtin_clz(key ^ m_Last));
    }

    std::vector<uint64_t> m_Buckets[33];
    uint32_t m_Last = 0;
    size_t m_Count = 0;
};

// The lakes of the fractal-Brownian DEM: its closed depressions (8-connected
// regions that a priority flood from the border raises) with the level each
// fills to, the largest first, and the lakes that ours floods.
constexpr size_t kMaxLakes = 65535; // the 16-bit water-body ids

struct Lake
{
    int X = 0; // the lowest pixel
    int Y = 0;
    float Spill = 0.0f;
    int64_t Pixels = 0;
};

struct LakesDem
{
    int N = 0;
    CMapWrap HF;
    CMapWrap WM;
    CMapWrap Aux;
    CMapWrap Tiles;
    std::vector<Lake> Lakes; // ours: the largest kMaxLakes, in raster order of their lowest pixels
    size_t Depressions = 0;
    int64_t LakePixels = 0;  // of all depressions
    int64_t OursPixels = 0;  // of the lakes ours floods

    explicit LakesDem(int n) : N(n)
    {
        EnsureWaterRecords();
        bench_dem::FillMap(HF, n);
        if (!WM.InitMap2(n, n, MAPTYPE_WM, bench_dem::kPixelSize, false, MAPALLOC_RAM, 0) ||
            !Aux.InitMap2(n, n, MAPTYPE_AUXWM, bench_dem::kPixelSize, false, MAPALLOC_RAM, 0))
            std::abort();
        FindLakes();
    }

    // The priority flood works on a copy of the DEM with a ring of one
    // pixel around it that counts as visited, so that no neighbour needs a
    // bounds check. The filled DEM does not depend on the order in which
    // pixels are taken (each fills to the lowest level at which a path from
    // it reaches the border), so most of them skip the heap (see below) and
    // the depressions are the same as with every pixel in it.
    void FindLakes()
    {
        LakePixels = 0;
        OursPixels = 0;
        const std::vector<float>& h = bench_dem::Get(N);
        const size_t P = static_cast<size_t>(N) + 2;
        std::vector<float> filled(P * P);
        // 0 not reached, 1 reached, 2 reached and raised, 3 raised and taken
        // into a depression; the ring is 1.
        std::vector<uint8_t> state(P * P, 1);
        for (size_t y = 0; y < static_cast<size_t>(N); ++y)
        {
            std::memcpy(&filled[(y + 1) * P + 1], &h[y * N], static_cast<size_t>(N) * sizeof(float));
            std::memset(&state[(y + 1) * P + 1], 0, static_cast<size_t>(N));
        }
        const ptrdiff_t p = static_cast<ptrdiff_t>(P);
        const ptrdiff_t around[8] = {-p - 1, -p, -p + 1, -1, 1, p - 1, p, p + 1};
        // A float's bits made to sort as the float does, above a pixel index.
        auto key = [](float f, size_t i)
        {
            uint32_t b = 0;
            std::memcpy(&b, &f, sizeof b);
            b = (b & 0x80000000u) != 0 ? ~b : b | 0x80000000u;
            return (uint64_t{b} << 32) | i;
        };
        RadixHeap heap;
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                if (x == 0 || y == 0 || x == N - 1 || y == N - 1)
                {
                    const size_t i = (static_cast<size_t>(y) + 1) * P + x + 1;
                    state[i] = 1;
                    heap.Push(key(filled[i], i));
                }
        // Pixels below the level being flooded fill to it (pit); a pixel at
        // or above the level of the filled pixel that reaches it keeps its
        // own height whatever the order (slope), and climbs on to the pixels
        // above it: only a slope pixel with a lower neighbour not yet reached
        // goes to the heap, at its own height, to flood that neighbour in
        // turn. The slopes climb in the order reached (first in, first out):
        // by the time a slope pixel is taken its lower neighbours have more
        // often been reached from elsewhere, and the heap holds some 40 %
        // fewer pixels than when the last one reached goes first. The pit
        // stack and the slope queue empty before the heap is taken from.
        std::vector<uint32_t> pit;
        std::vector<uint32_t> slope;
        size_t slopeHead = 0;
        auto reach = [&](size_t i, float level)
        {
            for (const ptrdiff_t d : around)
            {
                const size_t j = i + d;
                if (state[j] != 0)
                    continue;
                const float g = filled[j];
                if (g < level)
                {
                    state[j] = 2;
                    filled[j] = level;
                    pit.push_back(static_cast<uint32_t>(j));
                }
                else
                {
                    state[j] = 1;
                    slope.push_back(static_cast<uint32_t>(j));
                }
            }
        };
        for (;;)
        {
            if (!pit.empty())
            {
                const size_t i = pit.back();
                pit.pop_back();
                reach(i, filled[i]);
                continue;
            }
            if (slopeHead < slope.size())
            {
                const size_t i = slope[slopeHead++];
                if (slopeHead == slope.size())
                {
                    slope.clear();
                    slopeHead = 0;
                }
                const float level = filled[i];
                bool lower = false;
                for (const ptrdiff_t d : around)
                {
                    const size_t j = i + d;
                    if (state[j] != 0)
                        continue;
                    const float g = filled[j];
                    if (g < level)
                        lower = true;
                    else
                    {
                        state[j] = 1;
                        slope.push_back(static_cast<uint32_t>(j));
                    }
                }
                if (lower)
                {
                    heap.Push(key(level, i));
                }
                continue;
            }
            if (heap.Empty())
                break;
            const auto i = static_cast<uint32_t>(heap.Pop());
            reach(i, filled[i]);
        }
        // The depressions: 8-connected regions of raised pixels, each at one
        // level (a raised pixel next to another was raised to the same).
        auto H = [&h, N = N, P](size_t k) { return h[(k / P - 1) * N + (k % P - 1)]; };
        std::vector<Lake> all;
        std::vector<size_t> stack;
        for (size_t y = 1; y <= static_cast<size_t>(N); ++y)
            for (size_t i = y * P + 1; i <= y * P + N; ++i)
            {
                if (state[i] != 2)
                    continue;
                Lake lake{static_cast<int>(i % P) - 1, static_cast<int>(i / P) - 1, filled[i], 0};
                float lowest = H(i);
                state[i] = 3;
                stack.push_back(i);
                while (!stack.empty())
                {
                    const size_t k = stack.back();
                    stack.pop_back();
                    ++lake.Pixels;
                    if (H(k) < lowest)
                    {
                        lowest = H(k);
                        lake.X = static_cast<int>(k % P) - 1;
                        lake.Y = static_cast<int>(k / P) - 1;
                    }
                    for (const ptrdiff_t d : around)
                    {
                        const size_t j = k + d;
                        if (state[j] == 2)
                        {
                            state[j] = 3;
                            stack.push_back(j);
                        }
                    }
                }
                LakePixels += lake.Pixels;
                all.push_back(lake);
            }
        Depressions = all.size();
        std::stable_sort(all.begin(), all.end(), [](const Lake& a, const Lake& b) { return a.Pixels > b.Pixels; });
        if (all.size() > kMaxLakes)
            all.resize(kMaxLakes);
        std::sort(all.begin(), all.end(), [](const Lake& a, const Lake& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
        for (const Lake& lake : all)
            OursPixels += lake.Pixels;
        Lakes = std::move(all);
    }
};

LakesDem& GetLakesDem(int n)
{
    static std::map<int, std::unique_ptr<LakesDem>> dems;
    auto& p = dems[n];
    if (!p)
        p = std::make_unique<LakesDem>(n);
    return *p;
}

// Not the same job on both sides: ours searches the pits (the benchmark's
// code) and floods each as a lake body (the product's), SAGA fills every
// depression.
std::string LakesWork(int n)
{
    return "lakes " + std::to_string(n) + "^2, unlike jobs";
}

// Arguments: size, workers (0: every worker).
void BM_AllLakes(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    LakesDem& dem = GetLakesDem(n);
    const int all = Bench_UseAllCores();
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : all;
    Workers(state.range(1) > 0 ? threads : 64);
    bench_ratio::Times search; // the benchmark's own pit search
    bench_ratio::Times flood;  // the product's floods
    int64_t flooded = 0;
    int64_t failed = 0;
    for (auto _ : state)
    {
        ClearWater(dem.WM, dem.Aux, dem.Tiles);
        flooded = 0;
        failed = 0;
        const bench_ratio::Lap searchLap;
        // Our pit search is timed as SAGA's own is inside its fill.
        dem.FindLakes();
        double seconds = searchLap.Stop(search);
        const bench_ratio::Lap floodLap;
        for (const Lake& lake : dem.Lakes)
        {
            // Up to the last altitude below the spill point, so that the
            // water stops at the saddle instead of running over it.
            const float level = std::nextafter(lake.Spill, -INFINITY);
            const int r = MapGroup_WM_FloodLake(Bench_Project(), &dem.HF, &dem.WM, &dem.Aux, lake.X, lake.Y, level, 0, 0,
                                                WATER_LAKE, 0, 0, &dem.Tiles);
            if (r > 0)
                flooded += r;
            else
                ++failed;
            dem.Tiles.ZeroMap();
        }
        seconds += floodLap.Stop(flood);
        state.SetIterationTime(seconds);
    }
    Workers(64);
    // The same work as the fill: the lake water ours left on the map beside
    // the pixels that the fill raises in those depressions (the flood's
    // count has the shores too).
    int64_t water = 0;
    for (int y = 0; y < n; ++y)
    {
        const auto* row = reinterpret_cast<const WMPixel*>(dem.WM.GetLinePtr(y));
        for (int x = 0; x < n; ++x)
            water += row[x].Type == WATER_LAKE;
    }
    state.counters["lakes"] = static_cast<double>(dem.Lakes.size());
    state.counters["depressions"] = static_cast<double>(dem.Depressions);
    state.counters["flooded_px"] = static_cast<double>(flooded);
    state.counters["water_px"] = static_cast<double>(water);
    state.counters["raised_px"] = static_cast<double>(dem.OursPixels);
    if (failed > 0)
        state.counters["failed"] = static_cast<double>(failed);
    // The row's time apart: the product's floods and the benchmark's own
    // pit search, in milliseconds per run.
    const double runs = static_cast<double>(state.iterations());
    state.counters["flood_ms"] = 1e3 * flood.Wall / runs;
    state.counters["pit_search_ms"] = 1e3 * search.Wall / runs;
    const bench_ratio::Times times{search.Wall + flood.Wall, search.Cpu + flood.Cpu};
    bench_ratio::Ours(state, LakesWork(n), threads, double(n) * n, times);
}

#ifdef M4TR_HAVE_SAGA
// SAGA's library, once: the preprocessing tools loaded, its messages and
// progress off.
bool SagaReady()
{
    static const bool ready = [] {
        if (!SG_Initialize_Environment(false, false, nullptr, true))
            return false;
        SG_UI_ProgressAndMsg_Lock(true);
        return SG_Get_Tool_Library_Manager().Add_Library(M4TR_SAGA_TA_PREPROCESSOR) != nullptr;
    }();
    return ready;
}

// Arguments: size, threads (0: every processor) for SAGA's OpenMP loops.
void BM_SagaFillSinks(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    LakesDem& dem = GetLakesDem(n);
    if (!SagaReady())
    {
        state.SkipWithError("SAGA's preprocessing tools cannot be loaded");
        return;
    }
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : SG_OMP_Get_Max_Num_Procs();
    SG_OMP_Set_Max_Num_Threads(threads);
    // SAGA's rows run from the bottom up: the same DEM the right way up.
    auto input = std::make_unique<CSG_Grid>(SG_DATATYPE_Float, n, n, bench_dem::kPixelSize);
    auto output = std::make_unique<CSG_Grid>(SG_DATATYPE_Float, n, n, bench_dem::kPixelSize);
    for (int y = 0; y < n; ++y)
    {
        const auto* row = reinterpret_cast<const float*>(dem.HF.GetLinePtr(y));
        for (int x = 0; x < n; ++x)
            input->Set_Value(x, n - 1 - y, row[x]);
    }
    bench_ratio::Times times;
    for (auto _ : state)
    {
        const bench_ratio::Lap lap;
        CSG_Tool* pTool = SG_Get_Tool_Library_Manager().Create_Tool("ta_preprocessor", 5);
        // Without a data manager the tool keeps the grids out of SAGA's
        // own bookkeeping, which would free them at exit.
        if (pTool)
            (void)pTool->Set_Manager(nullptr);
        // No minimum slope: level lakes, as ours are.
        const bool ok = pTool && pTool->Set_Parameter("ELEV", input.get()) &&
                        pTool->Set_Parameter("FILLED", output.get()) && pTool->Set_Parameter("MINSLOPE", 0.0) &&
                        pTool->Execute();
        if (pTool)
            SG_Get_Tool_Library_Manager().Delete_Tool(pTool);
        state.SetIterationTime(lap.Stop(times));
        if (!ok)
            state.SkipWithError("SAGA's Fill Sinks XXL failed");
    }
    SG_OMP_Set_Max_Num_Threads(SG_OMP_Get_Max_Num_Procs());
    // The pixels SAGA raised, beside those of every depression ours found.
    int64_t raised = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            raised += output->asFloat(x, y) > input->asFloat(x, y);
    state.counters["raised_px"] = static_cast<double>(raised);
    state.counters["depression_px"] = static_cast<double>(dem.LakePixels);
    bench_ratio::Peer(state, LakesWork(n), "SAGA Fill Sinks XXL", threads, double(n) * n, times);
}
#endif

void Register(const std::vector<int>& lakeSizes, const std::vector<int>& engineSizes)
{
    for (int n : lakeSizes)
    {
#ifdef M4TR_HAVE_SAGA
        bench_ratio::RegisterOnOneAndAll("BM_SagaFillSinks", BM_SagaFillSinks, n, "threads")
            ->Iterations(n > 1024 ? 1 : 3);
#endif
        bench_ratio::RegisterOnOneAndAll("BM_AllLakes_PitSearchAndFlood_vs_FillSinks", BM_AllLakes, n)
            ->Iterations(n > 1024 ? 1 : 3);
    }
    for (int n : engineSizes)
    {
        benchmark::RegisterBenchmark("BM_SeaFlood", BM_SeaFlood)->Arg(n)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
        bench_ratio::RegisterOnOneAndAll("BM_SeaFloodOnWorkers", BM_SeaFloodOnWorkers, n)->Iterations(2);
        benchmark::RegisterBenchmark("BM_LakeFlood", BM_LakeFlood)->Arg(n)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
        bench_ratio::RegisterOnOneAndAll("BM_WaterTable", BM_WaterTable, n)->Iterations(1);
        benchmark::RegisterBenchmark("BM_MemcpyWaterMap", BM_MemcpyWaterMap)->Arg(n)->Unit(benchmark::kMillisecond)->UseManualTime();
    }
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> lakeSizes = bench_ratio::Sizes(argc, argv, {1024, 4096}, 8192);
    const bool big = lakeSizes.back() == 8192;
    Register(lakeSizes, big ? std::vector<int>{4096, 8192} : std::vector<int>{4096});
#ifdef M4TR_HAVE_SAGA
    bench_ratio::KeepFreedMemory();
#else
    std::printf("SAGA's library was absent at configure time: the lakes without their peer\n");
#endif
    const int rc = bench_ratio::Main(argc, argv);
    if (rc != 0)
        return rc;
    const auto rate = bench_ratio::PrintedRate;
    std::printf("\nBest of each row's printed runs, beside the best copy of the water map's bytes:\n");
    for (int n : {4096, 8192})
        for (const char* kind : {"sea", "sea on workers", "sea on all workers", "lake"})
        {
            const double ours = rate(RateName(kind, n));
            const double copy = rate(RateName("memcpy", n));
            if (ours <= 0.0)
                continue;
            std::printf("egg-crate %s flood %d^2: %.1f Mpx/s", kind, n, ours * 1e-6);
            if (copy > 0.0)
                std::printf(", memcpy %.1f Mpx/s (ratio %s)", copy * 1e-6,
                            m4tr::bench::FigureText(ours / copy).c_str());
            std::printf("\n");
        }
    for (int n : {4096, 8192})
        if (const double table = rate(RateName("table", n)); table > 0.0)
        {
            std::printf(
                "water table %d^2 (%d iterations, no salinity): %.1f Mpx/s per iteration on one worker", n,
                kTableIters, table * 1e-6);
            if (const double every = rate(RateName("table all", n)); every > 0.0)
                std::printf(", %.1f Mpx/s on every worker (%.2fx)", every * 1e-6, every / table);
            std::printf("\n");
        }
    return 0;
}
