// A 4096² height field saved and loaded through the real HFF plug-in, loaded
// by the extension manager as the program loads it, against writing and
// reading the same 64 MB of floats as one plain file in the same run. The
// figure is the ratio of the plug-in's time to the plain time.
//
// Arg 4: 32-bit float samples (the same bytes as the plain file); arg 2: the
// default 16-bit samples.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "BenchMapFiles.h"
#include "BenchPluginHost.h"
#include "base/ILogViewSink.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/HostMapsShell.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapsRegister.h"
#include "maps/MapsShell.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;
using namespace bench_plugins;
using namespace bench_maps;

namespace
{
constexpr int kSize = 4096;
constexpr const char* kPlugin = "M4TRio_HFF";
constexpr const char* kFormat = "Formats.Project maps.Heightfield.HFF (M4TR)";

void BM_HffSaveLoadVsPlainFile(benchmark::State& state)
{
    const int dataSize = static_cast<int>(state.range(0));
    PluginHost host("hff", {kPlugin});
    if (!host.Ready())
    {
        host.PrintLog();
        state.SkipWithError("cannot load the HFF plug-in");
        return;
    }
    CVar* pFormat = nullptr;
    CVar* pSource = NewMapVar("Bench.Source");
    CVar* pTarget = NewMapVar("Bench.Target");
    const bool isFloat = dataSize == 4;
    if (!SettingsTree().GetItemA(kFormat, &pFormat) || !pSource || !pTarget ||
        !MapOf(pSource)->InitMap(kSize, kSize, MAPTYPE_HF, 1.0f, false))
    {
        state.SkipWithError("cannot set up the maps");
        return;
    }
    auto* pConfig = static_cast<CFileConfig*>(pFormat->GetDataPtr());
    // Options every HFF format has; the tests check the setter.
    (void)pConfig->SetOptionValue("DataSize", VarID_int, &dataSize);
    (void)pConfig->SetOptionValue("FloatFlag", VarID_bool, &isFloat);
    FillSlope(*MapOf(pSource), kSize);
    const size_t bytes = static_cast<size_t>(kSize) * kSize * sizeof(float);
    const fs::path hffFile = host.Root() / "bench.hff";
    const fs::path plainFile = host.Root() / "bench.raw";

    double saveSeconds = 0.0;
    double loadSeconds = 0.0;
    double writeSeconds = 0.0;
    double readSeconds = 0.0;
    for (auto _ : state)
    {
        // Untimed: the load fills an empty map, as a first load does.
        MapOf(pTarget)->FreeMap(true);
        const auto t0 = Clock::now();
        const bool saved = FORMAT_SaveMapFile(*pConfig, pSource, hffFile.c_str(), pFormat, false, false);
        const auto t1 = Clock::now();
        const bool loaded =
            saved && FORMAT_LoadMapFile(*pConfig, pTarget, hffFile.c_str(), MAPTYPE_HF, pFormat, false, false);
        const auto t2 = Clock::now();
        const bool plain = PlainRound(plainFile, MapOf(pSource)->GetDataPtr(), bytes, writeSeconds, readSeconds);
        if (!EndSaveLoadRound(state, host, saved && loaded && plain, t0, t1, t2, saveSeconds, loadSeconds))
            break;
    }
    SetSaveLoadCounters(state, saveSeconds, loadSeconds, writeSeconds, readSeconds);
    if (writeSeconds + readSeconds > 0.0)
        state.counters["hff/plain"] = (saveSeconds + loadSeconds) / (writeSeconds + readSeconds);
}
BENCHMARK(BM_HffSaveLoadVsPlainFile)
    ->Arg(4)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
} // namespace

BENCHMARK_MAIN();
