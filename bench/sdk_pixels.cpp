// Pixel reads of a 1024 x 1024 heightfield in RAM as a plug-in makes them:
// through the SDK bound in process to the host's raw functions, one
// map.GetPixel call per pixel, and one map.GetScanlinePtr call per row with
// the row read through the pointer. The host's own GetPixel on the same map
// is the floor that the per-call figures are read against.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#include "base/ILogViewSink.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapsRegister.h"
#include "sdk/qelBinding.h"
#include "sdk/qelWrappers.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSize = 1024;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

class QuietLogView : public ILogViewSink
{
  public:
    void AddErrorStr(const std::string& text) override { std::cerr << text; }
};

// The host with its raw functions registered, the SDK linked into this
// program bound to them as the plug-in "SdkBench", and a map made through
// the SDK.
struct Host
{
    Host()
    {
        root = fs::temp_directory_path() / ("m4tr-bench-sdk-" + std::to_string(::getpid()));
        fs::create_directories(root / "logs");
        ProgramState().ExeDir = root.string();
        ProgramState().UserlandDir = (root / "user").string();
        EventLog().LogDir = (root / "logs").string();
        EventLog().LogView = &view;
        if (!EventLog().InitLogFile() || !VARS_RegisterDataTypes() || !HOST_RegisterTypes() ||
            !VARS_RegisterFileConfigType() || !VARS_RegisterSelectorTypes() || !MAPS_RegisterTypes())
            return;
        manager.RegisterHostFunctions();
        auto finder = reinterpret_cast<qelFindFuncProc>(manager.GetFuncHandle("app.GetFuncHandle"));
        const char* path = "Extensions.DllHandles.SdkBench";
        void* pData = nullptr;
        CVar* pID = nullptr;
        if (!finder || !SettingsTree().CreateDataEx(VarID_ExtDLL, path, &pData) ||
            !SettingsTree().GetItemA(path, &pID) || !qelInitAPI(finder, ToHandle(pID)))
            return;
        hMap = qvar_Create(VarID_map);
        if (!hMap || !qmap_Init2(hMap, kSize, kSize, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0))
            return;
        pMap = static_cast<CMapWrap*>(FromHandle(hMap)->GetDataPtr());
        for (int y = 0; y < kSize; ++y)
        {
            auto* row = static_cast<float*>(qmap_GetScanlinePtr(hMap, y));
            if (!row)
                return;
            for (int x = 0; x < kSize; ++x)
                row[x] = static_cast<float>((x * 7 + y * 3) % 101);
        }
        ready = true;
    }
    ~Host()
    {
        qelUnloadAPI();
        SettingsTree().DeleteAll();
        EventLog().LogFileReady = false;
        EventLog().LogView = nullptr;
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path root;
    QuietLogView view;
    CExtManager manager;
    qelVar hMap = nullptr;
    CMapWrap* pMap = nullptr;
    bool ready = false;
};

Host& TheHost()
{
    static Host host;
    if (!host.ready)
    {
        std::cerr << "the host could not be set up\n";
        std::exit(1);
    }
    return host;
}

// Reads every pixel once per iteration through read(x, y, h); the time per
// read goes into the counter.
template <typename Read>
void TimePixelReads(benchmark::State& state, const char* error, Read read)
{
    double seconds = 0.0;
    double sum = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                float h = 0.0f;
                if (!read(x, y, h))
                    state.SkipWithError(error);
                sum += h;
            }
        seconds += Seconds(t0, Clock::now());
    }
    benchmark::DoNotOptimize(sum);
    const double calls = static_cast<double>(state.iterations()) * kSize * kSize;
    state.counters["ns_per_call"] = seconds * 1e9 / calls;
    state.SetItemsProcessed(static_cast<int64_t>(calls));
}

// One raw call per pixel: the binding's slot, the host's handle look-up and
// the map's own GetPixel.
void BM_SdkGetPixel(benchmark::State& state)
{
    const qelVar hMap = TheHost().hMap;
    TimePixelReads(state, "map.GetPixel failed",
                   [hMap](int x, int y, float& h) { return qmap_GetPixel(hMap, x, y, &h); });
}
BENCHMARK(BM_SdkGetPixel)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same reads on the host's side of the boundary.
void BM_HostGetPixel(benchmark::State& state)
{
    CMapWrap& map = *TheHost().pMap;
    TimePixelReads(state, "GetPixel failed", [&map](int x, int y, float& h) { return map.GetPixel(x, y, &h); });
}
BENCHMARK(BM_HostGetPixel)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One raw call per row, the pixels read through the row pointer.
void BM_SdkScanlineRows(benchmark::State& state)
{
    const qelVar hMap = TheHost().hMap;
    double seconds = 0.0;
    double sum = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (int y = 0; y < kSize; ++y)
        {
            const auto* row = static_cast<const float*>(qmap_GetScanlinePtr(hMap, y));
            if (!row)
            {
                state.SkipWithError("map.GetScanlinePtr failed");
                break;
            }
            for (int x = 0; x < kSize; ++x)
                sum += row[x];
        }
        seconds += Seconds(t0, Clock::now());
    }
    benchmark::DoNotOptimize(sum);
    const double rows = static_cast<double>(state.iterations()) * kSize;
    state.counters["ns_per_row"] = seconds * 1e9 / rows;
    state.counters["ns_per_pixel"] = seconds * 1e9 / (rows * kSize);
    state.SetItemsProcessed(static_cast<int64_t>(rows * kSize));
}
BENCHMARK(BM_SdkScanlineRows)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The row call alone, without the reads: its per-call cost.
void BM_SdkScanlinePtrCall(benchmark::State& state)
{
    const qelVar hMap = TheHost().hMap;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (int y = 0; y < kSize; ++y)
        {
            void* row = qmap_GetScanlinePtr(hMap, y);
            benchmark::DoNotOptimize(row);
        }
        seconds += Seconds(t0, Clock::now());
    }
    const double calls = static_cast<double>(state.iterations()) * kSize;
    state.counters["ns_per_call"] = seconds * 1e9 / calls;
    state.SetItemsProcessed(static_cast<int64_t>(calls));
}
BENCHMARK(BM_SdkScanlinePtrCall)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
} // namespace

BENCHMARK_MAIN();
