// The view's buffer render: an 8192 x 8192 height field, in RAM and as the
// mosaic its size gets by default, coloured with the height-field palette and
// shading into a 1024 x 1024 buffer (step 8), the rows coloured on one
// thread or shared by the thread manager's workers (every core open to the
// project). The figure is the time of one full redraw, beside the best plain
// copy of the buffer's bytes ("x_memcpy_time", MemcpyBaseline.h), after one
// redraw before the timing. The render writes the buffer's memory; no
// display is needed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "BenchMemcpy.h"
#include "BenchProject.h"
#include "BenchScreenBuffer.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/CCalcThread.h"
#include "project/ProjectShell.h"
#include "ui/view/PixelColours.h"
#include "ui/view/ScreenBuffer.h"
#include "vars/CBufferWrap.h"
#include "vars/DisplaySchemes.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"

namespace
{
constexpr int kMapEdge = 8192;
constexpr int kBufferEdge = 1024;
constexpr size_t kBufferBytes = size_t{kBufferEdge} * kBufferEdge * sizeof(uint32_t);

using BenchHost = bench_view::BufferHost;
using bench_view::IdleShell;

// A rolling height field, made once per storage: in RAM, or where the map's
// own choice by size puts it (a mosaic).
CMapWrap& BenchMap(bool ram)
{
    static CMapWrap* s_Maps[2] = {};
    CMapWrap*& s_Map = s_Maps[ram ? 1 : 0];
    if (!s_Map)
    {
        auto* map = new CMapWrap;
        const bool made = ram ? map->InitMap2(kMapEdge, kMapEdge, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0)
                              : map->InitMap(kMapEdge, kMapEdge, MAPTYPE_HF);
        if (!made)
            std::abort();
        for (int y = 0; y < kMapEdge; ++y)
            for (int x = 0; x < kMapEdge; ++x)
            {
                const float h = 400.0f * std::sin(x * 0.003f) * std::cos(y * 0.002f) + 50.0f * std::sin((x + y) * 0.05f);
                if (!map->SetPixelFast(x, y, &h))
                    std::abort();
            }
        float lo = -450.0f, hi = 450.0f;
        map->SetMinMaxAlt(&lo, &hi);
        map->SetMapFlag(MAPFLAG_READY, true);
        s_Map = map;
    }
    return *s_Map;
}

void BM_RenderFullBuffer(benchmark::State& state)
{
    Bench_UseAllCores();
    if (state.range(1) == 0)
    {
        const bool off = false;
        if (!SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &off))
            std::abort();
    }
    BenchHost host;
    host.Map = &BenchMap(state.range(0) != 0);
    CBufferWrap palette;
    if (!palette.InitByType(256, VarID_colour))
        std::abort();
    for (int i = 0; i < 256; ++i)
    {
        const colour c{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i / 2), static_cast<uint8_t>(i / 3)};
        if (!palette.SetValue(i, &c))
            std::abort();
    }
    if (!host.Colours.SetPaletteBuffer(palette))
        std::abort();
    CSchemeHF scheme;
    scheme.ContourFlag = false;
    scheme.ShadeFlag = true;
    host.Colours.SetSchemeHF(&scheme);

    CScreenBuffer buffer(host);
    // The whole map, but not taken as base zoom, so that the colours come
    // from the map itself rather than from mip-maps made on first use.
    buffer.Geom.MapW = buffer.Geom.MapH = kMapEdge;
    buffer.Geom.DrawRect = {0, 0, kBufferEdge, kBufferEdge};
    buffer.Geom.ViewRect = {0, 0, kMapEdge - 1, kMapEdge - 1};
    buffer.Geom.CalcZoom();
    // The buffer is made as the view makes it; the render job that starts
    // meets a project view that leaves the rendering to the loop below.
    IdleShell shell;
    InstallProjectShell(&shell);
    const bool prepared = buffer.PrepareBuffer(true);
    Bench_Project().Calc().Join();
    InstallProjectShell(nullptr);
    if (!prepared || buffer.GetBufferWidth() != kBufferEdge || buffer.GetStep() != kMapEdge / kBufferEdge)
        std::abort();
    if (!buffer.RedrawBufferThreadProc())
    {
        state.SkipWithError("the render failed");
        return;
    }
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        if (!buffer.RedrawBufferThreadProc())
            state.SkipWithError("the render failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    m4tr::bench::ReportAgainstCopy(state, kBufferBytes, seconds / static_cast<double>(state.iterations()));
}
// ram: 1 in RAM, 0 where the map's choice by size puts it (a mosaic);
// workers: 1 the thread manager's workers may share the rows, 0 one thread.
BENCHMARK(BM_RenderFullBuffer)
    ->ArgNames({"ram", "workers"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: copying the buffer's bytes once.
void BM_MemcpyBuffer(benchmark::State& state)
{
    m4tr::bench::TimeMemcpy(state, kBufferBytes);
}
BENCHMARK(BM_MemcpyBuffer)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace

BENCHMARK_MAIN();
