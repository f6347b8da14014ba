// Decimation of a 4096 x 4096 height field by the mesh decimator's engine as
// the plug-in runs it: through the SDK bound in process to the host, heights
// read from the host's map and every output page a host buffer. Reported in
// triangles per second, beside a plain copy of the height field's bytes
// measured in the same run. The full-resolution mesh is rendered from a
// 2048 x 2048 field: at 4096 x 4096 its node pool alone would take several
// gigabytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#include "BenchMemcpy.h"
#include "CDeciHF.h"
#include "base/ILogViewSink.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "maps/MapDefs.h"
#include "maps/MapsRegister.h"
#include "sdk/qelBinding.h"
#include "sdk/qelWrappers.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

namespace
{
namespace fs = std::filesystem;

class QuietLogView : public ILogViewSink
{
  public:
    void AddErrorStr(const std::string& text) override { std::cerr << text; }
};

// Rolling hills of a few hundred metres with a finer ripple.
float Terrain(int x, int y)
{
    return 150.0f * std::sin(x * 0.004f) * std::cos(y * 0.003f) + 40.0f * std::sin((x + 2 * y) * 0.02f) +
           5.0f * std::cos(x * 0.11f) * std::sin(y * 0.13f);
}

// The host with its raw functions registered and the SDK linked into this
// program bound to them as the plug-in "DeciBench".
struct Host
{
    Host()
    {
        root = fs::temp_directory_path() / ("m4tr-bench-deci-" + std::to_string(::getpid()));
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
        const char* path = "Extensions.DllHandles.DeciBench";
        void* pData = nullptr;
        CVar* pID = nullptr;
        ready = finder && SettingsTree().CreateDataEx(VarID_ExtDLL, path, &pData) &&
                SettingsTree().GetItemA(path, &pID) && qelInitAPI(finder, ToHandle(pID));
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

    // A height field of n x n pixels in memory, made once per size.
    qelVar Field(int n)
    {
        qelVar& h = n == 4096 ? hf4096 : hf2048;
        if (h)
            return h;
        h = qvar_Create(VarID_map);
        if (!h || !qmap_Init2(h, n, n, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0))
            return nullptr;
        for (int y = 0; y < n; ++y)
        {
            auto* row = static_cast<float*>(qmap_GetScanlinePtr(h, y));
            if (!row)
                return nullptr;
            for (int x = 0; x < n; ++x)
                row[x] = Terrain(x, y);
        }
        return h;
    }

    fs::path root;
    QuietLogView view;
    CExtManager manager;
    qelVar hf4096 = nullptr;
    qelVar hf2048 = nullptr;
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

void BM_MemcpyHeightField(benchmark::State& state)
{
    m4tr::bench::TimeMemcpyOfFloats(state, int64_t(state.range(0)) * state.range(0));
}

// One render into vertex and face buffers per iteration; the variances are
// prepared once, outside the timing, as the export dialog does.
void BM_Decimate(benchmark::State& state)
{
    const int n = int(state.range(0));
    const float maxError = state.range(1) < 0 ? -1.0f : float(state.range(1));
    const qelVar hHF = TheHost().Field(n);
    CDeciHF deci;
    if (!hHF || !deci.InitData(hHF, 0, false))
    {
        state.SkipWithError("the decimator could not be initialised");
        return;
    }
    const qelVar hVerts = qvar_Create(VarID_buffer);
    const qelVar hFaces = qvar_Create(VarID_buffer);
    double seconds = 0.0;
    int64_t triangles = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        if (!deci.RenderMesh(maxError, hVerts, hFaces, false))
        {
            state.SkipWithError("render failed");
            break;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        triangles += deci.nFaceIndices / 3;
    }
    state.counters["triangles"] = deci.nFaceIndices / 3;
    state.counters["vertices"] = deci.nVertices;
    state.counters["Mtri/s"] = seconds > 0.0 ? double(triangles) / seconds * 1e-6 : 0.0;
    m4tr::bench::ReportAgainstMemcpy(state, int64_t(n) * n, seconds / double(state.iterations()), 1);
    qelVar h = hVerts;
    (void)qvar_Delete(&h);
    h = hFaces;
    (void)qvar_Delete(&h);
}
// Each decimation against the best copy of its own field's bytes, whichever
// row ran before it.
BENCHMARK(BM_MemcpyHeightField)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decimate)
    ->Args({4096, 1})
    ->ArgNames({"size", "max_error_m"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_MemcpyHeightField)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decimate)
    ->Args({2048, -1})
    ->ArgNames({"size", "max_error_m"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
} // namespace

BENCHMARK_MAIN();
