// The attributes map of a 4096² project rendered into its RGB image mosaic
// through the real attributes-map image plug-in (tiles of 512 on the thread
// manager, PNG tile format of the image plug-in), on one worker and on every
// core, beside the best plain copy of the image's bytes ("x_memcpy_time",
// MemcpyBaseline.h). The colour lookup is a stand-in for the climates' (the
// plug-in asks it once per code and tile).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "BenchMemcpy.h"
#include "BenchPluginHost.h"
#include "host/CQelFunc.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"
#include "project/CThreadManager.h"
#include "project/CurrentProject.h"

using namespace bench_plugins;

namespace
{
constexpr int kSize = 4096;
constexpr double kPixels = static_cast<double>(kSize) * kSize;

bool StandInColour(CVar* pRval, CVar* pArgs)
{
    uint16_t code = 0;
    if (!pArgs || !pArgs->GetList() || !pArgs->GetList()->GetItemValueI(0, VarID_ushort, &code))
        return false;
    const uint8_t rgb[3] = {static_cast<uint8_t>(code * 37), static_cast<uint8_t>(code * 91), 40};
    return pRval && pRval->SetValue2(VarID_colour, rgb);
}

// Land types in bands and patches: a few dozen codes per tile.
uint16_t Code(int x, int y)
{
    return static_cast<uint16_t>(((x / 97) * 3 + (y / 61) * 5) % 48 + 256);
}

constexpr size_t kImageBytes = static_cast<size_t>(kPixels) * 3;

void BM_MemcpyOfImageBytes(benchmark::State& state)
{
    m4tr::bench::TimeMemcpy(state, kImageBytes);
    state.counters["Mpx/s"] =
        benchmark::Counter(kPixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MemcpyOfImageBytes)->UseManualTime()->Unit(benchmark::kMillisecond);

// Arg: the most workers (1, or 64 for every core).
void BM_AttributesImage(benchmark::State& state)
{
    PluginHost host("amimage", {"M4TRio_Image", "kvCalc_AM_Image"});
    static const bool types = PROJECT_RegisterTypes();
    CVar proto;
    if (!host.Ready() || !types || !Project_CreateAppMapGroup() || !MapGroupOrNull()->InitMapList() ||
        !proto.Create(VarID_varlist, "Args") || !proto.GetList()->Create(VarID_ushort, "InputCode") ||
        !host.Manager.LoadQelFuncLocal(&StandInColour, "calc.AM.GetPixelColour", VarID_colour, &proto))
    {
        host.PrintLog();
        state.SkipWithError("cannot set up the project and plug-ins");
        Project_DeleteAppMapGroup();
        return;
    }
    CMapWrap* pAM = nullptr;
    if (!GetOrCreateMap("AM", &pAM) || !pAM->InitMap2(kSize, kSize, MAPTYPE_AM, 1.0f, false, MAPALLOC_RAM, 0))
    {
        state.SkipWithError("cannot make the attributes map");
        Project_DeleteAppMapGroup();
        return;
    }
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint16_t c = Code(x, y);
            (void)pAM->SetPixel(x, y, &c); // a RAM map inside its size always takes the pixel
        }
    const bool on = true, off = false;
    const int32_t workers = static_cast<int32_t>(state.range(0));
    (void)SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on);
    (void)SetAppValue("Local.Calc.ThreadManager.YieldInBgnd", VarID_bool, &off);
    (void)SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &workers);
    CQelFunc* pGenMap = nullptr;
    CVar args;
    if (!host.Manager.GetQelFunc("calc.AM.ConvToImage.GenMap", &pGenMap) ||
        !args.Create(VarID_varlist, "args"))
    {
        state.SkipWithError("the plug-in's function is missing");
        Project_DeleteAppMapGroup();
        return;
    }
    // One run (untimed) makes the image and warms the memory the timed runs use.
    if (!pGenMap->CallFunction(&args, nullptr))
    {
        host.PrintLog();
        state.SkipWithError("the image run failed");
        Project_DeleteAppMapGroup();
        return;
    }
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        const bool done = pGenMap->CallFunction(&args, nullptr);
        const double s = Seconds(t0, Clock::now());
        state.SetIterationTime(s);
        seconds += s;
        if (!done)
        {
            host.PrintLog();
            state.SkipWithError("the image run failed");
            break;
        }
    }
    state.counters["workers"] = threadman_GetWorkerCount();
    state.counters["Mpx/s"] =
        benchmark::Counter(kPixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    m4tr::bench::ReportAgainstCopy(state, kImageBytes, seconds / static_cast<double>(state.iterations()));
    Project_DeleteAppMapGroup();
}
BENCHMARK(BM_AttributesImage)->Arg(1)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

BENCHMARK_MAIN();
