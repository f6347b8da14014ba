// A brush stroke on a 4096² RGB map with the automatic backup on: 20 dabs of
// radius 80 along a line across the map, each first taking the area it is
// about to change into the stroke's undo record through the real backup
// plug-in (through the same wrappers the view calls), against the same 20
// dabs alone. A dab paints the brush's disc pixel by pixel as the RGB brush
// does. The figures: the backup's time per dab, the dab's own time, their
// ratio (the goal is at most 1), and the stroke's end, which hands the
// blocks the stroke kept in memory to the thread that writes them.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdint>
#include <string>

#include "BenchPluginHost.h"
#include "BenchProject.h"
#include "app/UndoWrappers.h"
#include "calc/CalcWrapper.h"
#include "host/HostFunctionTable.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"

using namespace bench_plugins;

namespace
{
constexpr int kSize = 4096;
constexpr int kRadius = 80;
constexpr int kDabs = 20;

// The brush's disc: the pixels within radius - 1 of the centre.
bool Dab(CMapWrap& map, int x, int y, const uint8_t colour[3])
{
    const int reach = kRadius - 1;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (dx * dx + dy * dy <= reach * reach && map.IsInMap(x + dx, y + dy) &&
                !map.SetPixel(map.XYToIndex(x + dx, y + dy), colour))
                return false;
    return true;
}

void DabCentre(int i, int& x, int& y)
{
    x = 100 + i * (kSize - 200) / (kDabs - 1);
    y = kSize / 3 + i * (kSize / 3) / (kDabs - 1);
}

void BM_StrokeDabWithBackupVsDabAlone(benchmark::State& state)
{
    // The plug-in copies blocks through the host's calculation by name,
    // which the extension manager offers once it is registered.
    static const bool calc = HOSTFN_GetProvided("calc.map.CopyArea") || CALC_RegisterHostFunctions();
    PluginHost host("stroke", {"M4TRio_Native", "M4TRio_Backup"});
    if (!host.Ready() || !calc)
    {
        host.PrintLog();
        state.SkipWithError("cannot load the backup plug-in");
        return;
    }
    Bench_EnsureProject();
    CMapWrap* map = nullptr;
    if (!GetOrCreateMap("TX", &map) || !map->InitMap2(kSize, kSize, MAPTYPE_RGB, 1.0f, false, MAPALLOC_RAM, 0))
    {
        state.SkipWithError("cannot make the texture map");
        return;
    }
    const uint8_t colours[2][3] = {{200, 40, 10}, {10, 90, 220}};
    double backupSeconds = 0.0, dabSeconds = 0.0, aloneSeconds = 0.0, endSeconds = 0.0;
    int round = 0;
    for (auto _ : state)
    {
        const uint8_t* colour = colours[round++ % 2];
        // The dabs alone.
        auto t0 = Clock::now();
        for (int i = 0; i < kDabs; ++i)
        {
            int x = 0, y = 0;
            DabCentre(i, x, y);
            if (!Dab(*map, x, y, colour))
                state.SkipWithError("a dab failed");
        }
        aloneSeconds += Seconds(t0, Clock::now());
        // The stroke with its record, in the other colour.
        colour = colours[round++ % 2];
        const auto strokeStart = Clock::now();
        if (!M4TRundo_InitEditRecord("RGB brush stroke", "TX", -1, 0, ""))
        {
            host.PrintLog();
            state.SkipWithError("cannot open the stroke's record");
            break;
        }
        for (int i = 0; i < kDabs; ++i)
        {
            int x = 0, y = 0;
            DabCentre(i, x, y);
            const auto a = Clock::now();
            const bool kept =
                M4TRundo_AddMapAreaToEditRecord(std::max(x - kRadius, 0), std::max(y - kRadius, 0),
                                                std::min(x + kRadius, kSize - 1), std::min(y + kRadius, kSize - 1));
            const auto b = Clock::now();
            if (!kept || !Dab(*map, x, y, colour))
            {
                host.PrintLog();
                state.SkipWithError("a dab with the backup failed");
                return;
            }
            backupSeconds += Seconds(a, b);
            dabSeconds += Seconds(b, Clock::now());
        }
        t0 = Clock::now();
        if (!M4TRundo_FinaliseEditRecord())
            state.SkipWithError("cannot close the stroke's record");
        const auto strokeEnd = Clock::now();
        endSeconds += Seconds(t0, strokeEnd);
        state.SetIterationTime(Seconds(strokeStart, strokeEnd));
        (void)M4TRundo_ClearRecords(); // the next round starts without records; nothing to check here
    }
    const double strokes = static_cast<double>(state.iterations());
    if (strokes <= 0.0 || aloneSeconds <= 0.0)
        return;
    const double dabs = strokes * kDabs;
    state.counters["backup_per_dab_ms"] = backupSeconds * 1000.0 / dabs;
    state.counters["dab_alone_ms"] = aloneSeconds * 1000.0 / dabs;
    // The dab right after its backup finds the pixels the copy just read.
    state.counters["dab_after_backup_ms"] = dabSeconds * 1000.0 / dabs;
    state.counters["backup/dab"] = backupSeconds / aloneSeconds;
    state.counters["stroke_end_ms"] = endSeconds * 1000.0 / strokes;
}
BENCHMARK(BM_StrokeDabWithBackupVsDabAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

BENCHMARK_MAIN();
