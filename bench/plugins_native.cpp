// An 8192² height field (256 MB) saved and loaded through the real native
// map plug-in, loaded by the extension manager as the program loads it,
// against writing and reading the same bytes as one plain file in the same
// run. The load goes into a map that already holds pixels, as an Undo's
// does: the file is read into a map of its own, which then takes the
// target's place; the same load into a map without pixels is the plug-in's
// read alone. The figures are the ratios of the plug-in's times to the
// plain ones. A second row loads the file again and again over a map of
// the size a project holds (memory tiles) that holds pixels, as repeated
// Undos do, beside the same load into a freed map and a plain read.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchMapFiles.h"
#include "BenchPluginHost.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;
using namespace bench_plugins;
using namespace bench_maps;

namespace
{
constexpr int kSize = 8192;
constexpr const char* kPlugin = "M4TRio_Native";
constexpr const char* kFormat = "Formats.Generic maps.HF.M4M (M4TR)";

// Ends the run with the host's log printed and the reason given.
void Skip(benchmark::State& state, const PluginHost& host, const char* why)
{
    host.PrintLog();
    state.SkipWithError(why);
}

void BM_NativeSaveLoadVsPlainFile(benchmark::State& state)
{
    PluginHost host("native", {kPlugin});
    if (!host.Ready())
        return Skip(state, host, "cannot load the native map plug-in");
    CVar* pFormat = nullptr;
    CVar* pSource = NewMapVar("Bench.Source");
    CVar* pTarget = NewMapVar("Bench.Target");
    CVar* pEmpty = NewMapVar("Bench.Empty");
    // Both in memory, as a project's height field of this size is.
    if (!SettingsTree().GetItemA(kFormat, &pFormat) || !pSource || !pTarget || !pEmpty ||
        !MapOf(pSource)->InitMap2(kSize, kSize, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0) ||
        !MapOf(pTarget)->InitMap2(kSize, kSize, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0))
        return Skip(state, host, "cannot set up the maps");
    auto* pConfig = static_cast<CFileConfig*>(pFormat->GetDataPtr());
    FillSlope(*MapOf(pSource), kSize);
    const size_t rowBytes = static_cast<size_t>(kSize) * sizeof(float);
    const size_t bytes = rowBytes * kSize;
    const fs::path mapFile = host.Root() / "bench.m4m";
    const fs::path plainFile = host.Root() / "bench.raw";

    double saveSeconds = 0.0, loadSeconds = 0.0, emptySeconds = 0.0, writeSeconds = 0.0, readSeconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        const bool saved = FORMAT_SaveMapFile(*pConfig, pSource, mapFile.c_str(), pFormat, false, false);
        const auto t1 = Clock::now();
        const bool loaded =
            saved && FORMAT_LoadMapFile(*pConfig, pTarget, mapFile.c_str(), MAPTYPE_HF, pFormat, false, false);
        const auto t2 = Clock::now();
        // The same load into a map without pixels: the plug-in's read alone.
        const bool freed = MapOf(pEmpty)->FreeMap(true);
        const auto e0 = Clock::now();
        const bool loadedEmpty =
            freed && FORMAT_LoadMapFile(*pConfig, pEmpty, mapFile.c_str(), MAPTYPE_HF, pFormat, false, false);
        emptySeconds += Seconds(e0, Clock::now());
        if (!loadedEmpty)
            state.SkipWithError("a load into an empty map failed");
        const bool plain = PlainRound(plainFile, MapOf(pSource)->GetDataPtr(), bytes, writeSeconds, readSeconds);
        if (!EndSaveLoadRound(state, host, saved && loaded && plain, t0, t1, t2, saveSeconds, loadSeconds))
            break;
    }
    SetSaveLoadCounters(state, saveSeconds, loadSeconds, writeSeconds, readSeconds);
    const double n = static_cast<double>(state.iterations());
    if (n > 0.0 && saveSeconds > 0.0)
    {
        state.counters["load_into_empty_ms"] = emptySeconds * 1000.0 / n;
        state.counters["load/save"] = loadSeconds / saveSeconds;
    }
}
BENCHMARK(BM_NativeSaveLoadVsPlainFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NativeLoadOverAMapHoldingPixels(benchmark::State& state)
{
    PluginHost host("native-over", {kPlugin});
    if (!host.Ready())
        return Skip(state, host, "cannot load the native map plug-in");
    CVar* pFormat = nullptr;
    CVar* pTarget = NewMapVar("Bench.Over");
    CVar* pEmpty = NewMapVar("Bench.Freed");
    // The storage a project map of this size gets: memory tiles.
    if (!SettingsTree().GetItemA(kFormat, &pFormat) || !pTarget || !pEmpty ||
        !MapOf(pTarget)->InitMap(kSize, kSize, MAPTYPE_HF, 1.0f, false) ||
        !MapOf(pEmpty)->InitMap2(kSize, kSize, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0))
        return Skip(state, host, "cannot set up the maps");
    auto* pConfig = static_cast<CFileConfig*>(pFormat->GetDataPtr());
    FillSlope(*MapOf(pEmpty), kSize);
    const size_t bytes = static_cast<size_t>(kSize) * kSize * sizeof(float);
    const fs::path mapFile = host.Root() / "over.m4m";
    const fs::path plainFile = host.Root() / "over.raw";
    double writeSeconds = 0.0, readSeconds = 0.0;
    // The target holds pixels before the first round: the file's own.
    if (!FORMAT_SaveMapFile(*pConfig, pEmpty, mapFile.c_str(), pFormat, false, false) ||
        !PlainRound(plainFile, MapOf(pEmpty)->GetDataPtr(), bytes, writeSeconds, readSeconds) ||
        !FORMAT_LoadMapFile(*pConfig, pTarget, mapFile.c_str(), MAPTYPE_HF, pFormat, false, false))
        return Skip(state, host, "cannot write the file or load it once");
    writeSeconds = readSeconds = 0.0;
    double overSeconds = 0.0, emptySeconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        const bool over = FORMAT_LoadMapFile(*pConfig, pTarget, mapFile.c_str(), MAPTYPE_HF, pFormat, false, false);
        const auto t1 = Clock::now();
        const bool freed = MapOf(pEmpty)->FreeMap(true);
        const auto e0 = Clock::now();
        const bool empty = freed && FORMAT_LoadMapFile(*pConfig, pEmpty, mapFile.c_str(), MAPTYPE_HF, pFormat, false,
                                                       false);
        const auto e1 = Clock::now();
        std::unique_ptr<uint8_t[]> readBack;
        const auto r0 = Clock::now();
        const bool plain = PlainReadFile(plainFile, readBack, bytes);
        readSeconds += Seconds(r0, Clock::now());
        if (!over || !empty || !plain)
        {
            Skip(state, host, "a load failed");
            break;
        }
        overSeconds += Seconds(t0, t1);
        emptySeconds += Seconds(e0, e1);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0.0 && emptySeconds > 0.0 && readSeconds > 0.0)
    {
        state.counters["load_over_pixels_ms"] = overSeconds * 1000.0 / n;
        state.counters["load_into_empty_ms"] = emptySeconds * 1000.0 / n;
        state.counters["plain_read_ms"] = readSeconds * 1000.0 / n;
        state.counters["over/empty"] = overSeconds / emptySeconds;
        state.counters["over/plain"] = overSeconds / readSeconds;
    }
}
BENCHMARK(BM_NativeLoadOverAMapHoldingPixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

BENCHMARK_MAIN();
