// A per-pixel job over a 4096 x 4096 heightfield in RAM, run tile by tile
// through the tile thread manager with 1, 2, 4 and all workers. Each run
// prints its speed-up against the one-worker run of the same process, and
// the share of a core that the dispatcher (the calling thread) used while
// the workers ran: it waits, so the share stays near zero.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <time.h>

#include "app/LocalSettings.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapsRegister.h"
#include "project/model/CMapGroup.h"
#include "project/thread/CThreadManager.h"
#include "vars/CVar.h"
#include "vars/SettingsTree.h"

namespace
{
// Measures how a row-band job scales with the worker limit of the thread manager. Data() builds
// the two maps and the list of bands once; each benchmark case then sets the limit and hands a
// ShadeRows job and that list to threadman_RunTiles. The cases share the maps and g_SecondsPerRun,
// so the one-worker case has to run first for the later ones to report a speed-up.
constexpr int kSize = 4096;
constexpr int kRowsPerTile = 64;

using Clock = std::chrono::steady_clock;

// Counts the calling thread's processor time only, so time spent blocked and the work of other
// threads stay out.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The shading term of a terrain normal from the central differences of the
// heightfield: the kind of work the derived maps do per pixel.
class ShadeRows final : public IQelFunc
{
public:
    ShadeRows(CMapWrap& src, CMapWrap& dst) : m_Src(src), m_Dst(dst) {}
    // Workers may run this at the same time without locks: a call writes only rows y0 to y1 - 1 of
    // the destination, and no call writes the source. The source must be a different map, since a
    // band also reads the rows just outside its own.
    bool CallFunction(CVar* pArgs, CVar*) override
    {
        int32_t y0 = 0;
        int32_t y1 = 0;
        // The bounds are read by position, so each tile item must hold y0 first and y1 second.
        if (!pArgs || !pArgs->GetList() || !pArgs->GetList()->GetItemValueI(0, VarID_int, &y0) ||
            !pArgs->GetList()->GetItemValueI(1, VarID_int, &y1))
            return false;
        for (int y = y0; y < y1; ++y)
        {
            // At the top and bottom edges the row stands in for its missing neighbour, which makes
            // dy a one-sided difference there.
            const auto* up = reinterpret_cast<const float*>(m_Src.GetLinePtr(y > 0 ? y - 1 : y));
            const auto* row = reinterpret_cast<const float*>(m_Src.GetLinePtr(y));
            const auto* down = reinterpret_cast<const float*>(m_Src.GetLinePtr(y + 1 < kSize ? y + 1 : y));
            auto* out = reinterpret_cast<float*>(m_Dst.GetLinePtr(y));
            out[0] = 0.0f;
            out[kSize - 1] = 0.0f;
            for (int x = 1; x < kSize - 1; ++x)
            {
                const float dx = row[x + 1] - row[x - 1];
                const float dy = down[x] - up[x];
                // The constant 4 keeps the root at 2 or more, so flat ground cannot divide by
                // zero: with dx and dy 0, n is 0.5 and the result 0.8.
                const float n = 1.0f / std::sqrt(dx * dx + dy * dy + 4.0f);
                out[x] = (0.3f * dx + 0.5f * dy + 1.6f) * n;
            }
        }
        return true;
    }
    const CVarList* GetArgPrototype() const override { return nullptr; }

private:
    CMapWrap& m_Src;
    CMapWrap& m_Dst;
};

struct Fixture
{
    CMapWrap Src;
    CMapWrap Dst;
    CVar Tiles;
    int Processors = 1;

    Fixture()
    {
        if (!MAPS_RegisterTypes() || !PROJECT_RegisterTypes() || !Project_CreateAppMapGroup())
            std::abort();
        if (!Src.InitMap2(kSize, kSize, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0) ||
            !Dst.InitMap2(kSize, kSize, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0) ||
            !Tiles.Create(VarID_varlist, "tiles"))
            std::abort();
        for (int y = 0; y < kSize; ++y)
        {
            auto* row = reinterpret_cast<float*>(Src.GetLinePtr(y));
            auto* out = reinterpret_cast<float*>(Dst.GetLinePtr(y));
            for (int x = 0; x < kSize; ++x)
            {
                row[x] = std::sin(0.01f * static_cast<float>(x)) * std::cos(0.013f * static_cast<float>(y)) * 100.0f;
                // Writing the output here touches its pages before any timing; otherwise the first
                // case, the one-worker base, would pay for the page faults and flatter the others.
                out[x] = 0.0f;
            }
        }
        for (int y = 0; y < kSize; y += kRowsPerTile)
        {
            CVar* pItem = nullptr;
            // The end is not clamped, so kSize must stay a multiple of kRowsPerTile. Here that
            // gives 64 bands, from 0-64 to 4032-4096, ends excluded.
            const int32_t y1 = y + kRowsPerTile;
            if (!Tiles.GetList()->Create(VarID_varlist, nullptr, &pItem) ||
                !pItem->GetList()->AddValue(VarID_int, "y0", &y) || !pItem->GetList()->AddValue(VarID_int, "y1", &y1))
                std::abort();
        }
        Processors = std::min(GetProcessProcessorCount(), 32);
        const bool on = true;
        if (!SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on))
            std::abort();
    }
};

Fixture& Data()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

std::map<int, double> g_SecondsPerRun;

// Arg: the worker count, 0 for every processor the process may use.
void BM_ThreadManShade(benchmark::State& state)
{
    Fixture& data = Data();
    const int32_t workers = state.range(0) > 0 ? static_cast<int32_t>(state.range(0)) : data.Processors;
    if (!SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &workers))
        std::abort();
    ShadeRows job(data.Src, data.Dst);
    double wall = 0.0;
    double dispatcherCpu = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        const double c0 = ThreadCpuSeconds();
        if (!threadman_RunTiles(&job, data.Tiles.GetList()))
            state.SkipWithError("run failed");
        // The processor clock is read inside the wall-clock span at both ends, so the share covers
        // no work outside the measured time.
        dispatcherCpu += ThreadCpuSeconds() - c0;
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double perRun = wall / static_cast<double>(state.iterations());
    // The library may call this function again with more iterations; the last call's mean replaces
    // the earlier ones.
    g_SecondsPerRun[workers] = perRun;
    state.counters["workers"] = threadman_GetWorkerCount();
    // Tested with count first, because indexing a missing key would insert a zero time. A base of
    // 80 ms against 20 ms gives 4.
    if (g_SecondsPerRun.count(1))
        state.counters["speedup_vs_1"] = g_SecondsPerRun[1] / perRun;
    state.counters["dispatcher_core_share"] = dispatcherCpu / wall;
    state.counters["Mpixel_per_s"] = static_cast<double>(kSize) * kSize / perRun * 1e-6;
}
// Real time decides the iteration count, since the calling thread mostly waits and its processor
// time would ask for far too many runs.
BENCHMARK(BM_ThreadManShade)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
