#pragma once
// What the map-format benchmarks share: a map variable of the settings
// tree, and the plain write and read of the same bytes that a format's save
// and load are measured against, with the figures both print.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "BenchPluginHost.h"
#include "maps/CMapWrap.h"
#include "vars/CVar.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

namespace bench_maps
{
inline CVar* NewMapVar(const char* name)
{
    CVar* pVar = nullptr;
    return SettingsTree().CreateEx(VarID_map, name, &pVar) ? pVar : nullptr;
}

inline CMapWrap* MapOf(CVar* pVar)
{
    return static_cast<CMapWrap*>(pVar->GetDataPtr());
}

// The heights a save starts from: a plane sloping along both axes.
inline void FillSlope(CMapWrap& map, int size)
{
    for (int y = 0; y < size; ++y)
    {
        auto* row = reinterpret_cast<float*>(map.GetLinePtr(y));
        for (int x = 0; x < size; ++x)
            row[x] = static_cast<float>(x) * 0.25f - static_cast<float>(y) * 0.5f;
    }
}

// The plain baseline writes as carefully as a map save: the bytes reach the
// disk before the file counts as written.
inline bool PlainWriteFile(const std::filesystem::path& path, const void* data, size_t bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, bytes, f) == bytes;
    ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0 && ok;
    return std::fclose(f) == 0 && ok;
}

// The plain read fills memory allocated for it and not filled first, as a
// load fills a new map: both pay for the first touch of every page.
inline bool PlainReadFile(const std::filesystem::path& path, std::unique_ptr<uint8_t[]>& data, size_t bytes)
{
    data = std::make_unique_for_overwrite<uint8_t[]>(bytes);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const bool ok = std::fread(data.get(), 1, bytes, f) == bytes;
    std::fclose(f);
    return ok;
}

// One plain write and read of the bytes, each time added to its sum; false
// when either failed.
inline bool PlainRound(const std::filesystem::path& path, const void* data, size_t bytes, double& writeSeconds,
                       double& readSeconds)
{
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<uint8_t[]> readBack;
    const auto t0 = Clock::now();
    const bool written = PlainWriteFile(path, data, bytes);
    const auto t1 = Clock::now();
    const bool read = written && PlainReadFile(path, readBack, bytes);
    const auto t2 = Clock::now();
    writeSeconds += std::chrono::duration<double>(t1 - t0).count();
    readSeconds += std::chrono::duration<double>(t2 - t1).count();
    return written && read;
}

// The save and load times per iteration beside the plain ones, and their
// ratios.
inline void SetSaveLoadCounters(benchmark::State& state, double saveSeconds, double loadSeconds,
                                double writeSeconds, double readSeconds)
{
    const double n = static_cast<double>(state.iterations());
    if (n <= 0.0 || writeSeconds <= 0.0 || readSeconds <= 0.0)
        return;
    state.counters["save_ms"] = saveSeconds * 1000.0 / n;
    state.counters["load_ms"] = loadSeconds * 1000.0 / n;
    state.counters["plain_write_ms"] = writeSeconds * 1000.0 / n;
    state.counters["plain_read_ms"] = readSeconds * 1000.0 / n;
    state.counters["save/plain"] = saveSeconds / writeSeconds;
    state.counters["load/plain"] = loadSeconds / readSeconds;
}

// Ends one round of a format: false, with the host's log printed and the run
// skipped, when the save, the load or the plain round failed; else the save
// (t0 to t1) and the load (t1 to t2) join their sums and time the iteration.
inline bool EndSaveLoadRound(benchmark::State& state, const bench_plugins::PluginHost& host, bool ok,
                             bench_plugins::Clock::time_point t0, bench_plugins::Clock::time_point t1,
                             bench_plugins::Clock::time_point t2, double& saveSeconds, double& loadSeconds)
{
    if (!ok)
    {
        host.PrintLog();
        state.SkipWithError("a save or load failed");
        return false;
    }
    saveSeconds += bench_plugins::Seconds(t0, t1);
    loadSeconds += bench_plugins::Seconds(t1, t2);
    state.SetIterationTime(bench_plugins::Seconds(t0, t2));
    return true;
}
} // namespace bench_maps
