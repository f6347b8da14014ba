// A quick drag with a brush of radius 10 over a 4096² layer, as the view
// paints it: 20 mouse steps from (150, 900) to (3950, 3100), each painting
// the dabs of StrokeDabs (some 760 in all). Every dab is first kept for
// undo through the real backup plug-in (through the wrappers the view
// calls), painted by the brushes' own dab (PaintBrushDab, pixel by pixel
// through the map) and coloured into the view's screen buffer; once per
// mouse step the buffer is stretched over the screen area the step's dabs
// cover, as the window's repaint does (a 1500 x 900 view; without a display
// the stretch stands for the paint). The stroke ends by handing its blocks
// to the backup's writer.
//
// The same drag with the RGBA, the RGB and the 8-bit brush, one after the
// other in each round; the figures: each drag's time and time per dab, the
// RGBA and 8-bit drags over the RGB drag (the baseline, measured in the same
// round), the RGBA drag over the 3 s the hand took (at most 1 keeps pace),
// and one stretch of the whole view, which the window's repaint made for
// every dab before a step's dabs were repainted together.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchPluginHost.h"
#include "BenchProject.h"
#include "BenchScreenBuffer.h"
#include "app/UndoWrappers.h"
#include "calc/CalcWrapper.h"
#include "host/HostFunctionTable.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CCalcThread.h"
#include "project/ProjectShell.h"
#include "ui/resources/tools/MapToolRules.h"
#include "ui/view/PaintFloodRules.h"
#include "ui/view/PixelColours.h"
#include "ui/view/ScreenBuffer.h"
#include "ui/view/ViewGeometry.h"

using namespace bench_plugins;

namespace
{
constexpr int kSide = 4096;
constexpr int kRadius = 10;
constexpr int kSteps = 20;
constexpr double kHandSeconds = 3.0;

using BenchHost = bench_view::BufferHost;
using bench_view::IdleShell;

// A layer of the project filled with a pattern, shown in a 1500 x 900 view
// at base zoom (its mip-maps made as the view makes them).
struct Layer
{
    const char* Name;
    int Type;
    std::vector<uint8_t> Paint;
    BenchHost Host;
    std::unique_ptr<CScreenBuffer> Buffer;
    // The published cells, which the stretch reads as the paint does.
    std::vector<uint32_t> Cells;
};

bool ShowLayer(Layer& layer)
{
    CMapWrap* map = nullptr;
    if (!GetOrCreateMap(layer.Name, &map) ||
        !map->InitMap2(kSide, kSide, layer.Type, 1.0f, false, MAPALLOC_RAM, 0))
        return false;
    std::vector<uint8_t> pixel(static_cast<size_t>(map->GetPixelSize()));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            for (size_t c = 0; c < pixel.size(); ++c)
                pixel[c] = static_cast<uint8_t>(c == 0 ? x : c == 1 ? y : c == 2 ? x ^ y : 255);
            if (!map->SetPixelFast(x, y, pixel.data()))
                return false;
        }
    map->SetMapFlag(MAPFLAG_READY, true);
    layer.Host.Map = map;
    layer.Host.Name = layer.Name;
    layer.Buffer = std::make_unique<CScreenBuffer>(layer.Host);
    CViewGeometry& g = layer.Buffer->Geom;
    g.MapW = g.MapH = kSide;
    g.DrawRect = {0, 0, 1500, 900};
    IdleShell shell;
    InstallProjectShell(&shell);
    layer.Buffer->BaseZoom();
    const bool prepared = layer.Buffer->PrepareBuffer(true);
    Bench_Project().Calc().Join();
    InstallProjectShell(nullptr);
    if (!prepared || !layer.Buffer->RedrawBufferThreadProc())
        return false;
    const int bw = layer.Buffer->GetBufferWidth(), bh = layer.Buffer->GetBufferHeight();
    layer.Cells.resize(static_cast<size_t>(bw) * bh);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            if (!layer.Buffer->GetPublishedPixel(x, y, layer.Cells[static_cast<size_t>(y) * bw + x]))
                return false;
    return true;
}

// The map pixel under the mouse's point i of the drag.
void MousePoint(int i, int& x, int& y)
{
    x = 150 + i * 190;
    y = 900 + i * 110;
}

struct DragTimes
{
    double Seconds = 0.0;
    double StretchSeconds = 0.0;
    int Dabs = 0;
};

// One drag of the layer's brush; false after a failed step.
bool Drag(Layer& layer, DragTimes& times)
{
    CMapWrap& map = *layer.Host.Map;
    CScreenBuffer& buffer = *layer.Buffer;
    const CViewGeometry& g = buffer.Geom;
    const auto start = Clock::now();
    if (!M4TRundo_InitEditRecord("brush stroke", layer.Name, -1, 0, ""))
        return false;
    int lastX = -1, lastY = -1;
    std::vector<uint8_t> rgb;
    for (int i = 0; i <= kSteps; ++i)
    {
        int mx = 0, my = 0;
        MousePoint(i, mx, my);
        MapRect32 area{kSide, kSide, -1, -1};
        for (const auto& [x, y] : StrokeDabs(lastX, lastY, mx, my, kRadius))
        {
            MapRect32 box;
            if (BrushUndoBox(x, y, kRadius, kSide, kSide, box) &&
                !M4TRundo_AddMapAreaToEditRecord(box.x1, box.y1, box.x2, box.y2))
                return false;
            ToolRect changed;
            bool any = false;
            if (!PaintBrushDab(map, x, y, kRadius, false,
                               [&](int64_t k) { return map.SetPixel(k, layer.Paint.data()); }, changed, any))
                return false;
            if (any)
            {
                buffer.RedrawBufferRegion(changed.x1, changed.y1, changed.x2, changed.y2, false);
                area = MapRect32{std::min(area.x1, changed.x1), std::min(area.y1, changed.y1),
                                 std::max(area.x2, changed.x2), std::max(area.y2, changed.y2)};
            }
            ++times.Dabs;
            lastX = x;
            lastY = y;
        }
        // The step's repaint: the buffer stretched over the area its dabs
        // cover on the screen.
        const auto stretchStart = Clock::now();
        const MapRect32 rect = buffer.GetBufferRect();
        int left = 0, right = 0, top = 0, bottom = 0, al = 0, ar = 0, at = 0, ab = 0;
        g.GetScrXEx(left, rect.x1, false);
        g.GetScrXEx(right, rect.x2 + 1, false);
        g.GetScrYEx(bottom, rect.y1, false);
        g.GetScrYEx(top, rect.y2 + 1, false);
        g.GetScrXEx(al, area.x1, false);
        g.GetScrXEx(ar, area.x2 + 1, false);
        g.GetScrYEx(ab, area.y1, false);
        g.GetScrYEx(at, area.y2 + 1, false);
        const ScrRect32 part{std::min(al, ar) - 4, std::min(at, ab) - 4, std::max(al, ar) + 4, std::max(at, ab) + 4};
        ScrRect32 out;
        if (area.x2 >= area.x1)
            (void)StretchBuffer(layer.Cells.data(), buffer.GetBufferWidth(), buffer.GetBufferHeight(), left, top,
                                right - left, bottom - top, part, false, rgb, out);
        benchmark::DoNotOptimize(rgb.data());
        times.StretchSeconds += Seconds(stretchStart, Clock::now());
    }
    if (!M4TRundo_FinaliseEditRecord())
        return false;
    times.Seconds += Seconds(start, Clock::now());
    return true;
}

// The plug-ins, the project and the three layers shown, made once for
// every run of the benchmark (repetitions included).
struct Setup
{
    PluginHost Host{"drag", {"M4TRio_Native", "M4TRio_Backup"}};
    Layer Layers[3] = {
        {"RGB_layer", MAPTYPE_RGB, {250, 20, 200}, {}, {}, {}},
        {"RGBA_layer", MAPTYPE_RGBA, {250, 20, 200, 128}, {}, {}, {}},
        {"Byte_layer", MAPTYPE_BYTE, {200}, {}, {}, {}},
    };
    bool Ready = false;
};

Setup* g_Setup = nullptr;

Setup& TheSetup()
{
    static Setup* s_Setup = g_Setup = []
    {
        // The plug-in copies blocks through the host's calculation by name,
        // which the extension manager offers once it is registered.
        const bool calc = HOSTFN_GetProvided("calc.map.CopyArea") || CALC_RegisterHostFunctions();
        auto* setup = new Setup;
        if (!setup->Host.Ready() || !calc)
        {
            setup->Host.PrintLog();
            return setup;
        }
        Bench_EnsureProject();
        setup->Ready = true;
        for (Layer& layer : setup->Layers)
            setup->Ready = setup->Ready && ShowLayer(layer);
        return setup;
    }();
    return *s_Setup;
}

void BM_BrushDragRgbaVsRgb(benchmark::State& state)
{
    Setup& setup = TheSetup();
    if (!setup.Ready)
    {
        state.SkipWithError("cannot load the backup plug-in or show the layers");
        return;
    }
    Layer* layers = setup.Layers;
    DragTimes times[3];
    double wholeSeconds = 0.0;
    for (auto _ : state)
    {
        // One stretch over the whole view, as the window's repaint did for
        // every dab before the dabs of a step were gathered.
        {
            const CScreenBuffer& buffer = *layers[1].Buffer;
            const MapRect32 rect = buffer.GetBufferRect();
            int left = 0, right = 0, top = 0, bottom = 0;
            buffer.Geom.GetScrXEx(left, rect.x1, false);
            buffer.Geom.GetScrXEx(right, rect.x2 + 1, false);
            buffer.Geom.GetScrYEx(bottom, rect.y1, false);
            buffer.Geom.GetScrYEx(top, rect.y2 + 1, false);
            std::vector<uint8_t> rgb;
            ScrRect32 out;
            const auto t0 = Clock::now();
            (void)StretchBuffer(layers[1].Cells.data(), buffer.GetBufferWidth(), buffer.GetBufferHeight(), left, top,
                                right - left, bottom - top, buffer.Geom.DrawRect, false, rgb, out);
            benchmark::DoNotOptimize(rgb.data());
            wholeSeconds += Seconds(t0, Clock::now());
        }
        for (int k = 0; k < 3; ++k)
            if (!Drag(layers[k], times[k]))
            {
                setup.Host.PrintLog();
                state.SkipWithError("a drag failed");
                return;
            }
        // Each round starts without records.
        (void)M4TRundo_ClearRecords();
    }
    const double rounds = static_cast<double>(state.iterations());
    if (rounds <= 0.0 || times[0].Seconds <= 0.0)
        return;
    const char* names[] = {"rgb", "rgba", "byte"};
    for (int k = 0; k < 3; ++k)
    {
        const std::string n = names[k];
        state.counters[n + "_drag_ms"] = times[k].Seconds * 1000.0 / rounds;
        state.counters[n + "_dab_ms"] = times[k].Seconds * 1000.0 / times[k].Dabs;
        state.counters[n + "_repaint_ms"] = times[k].StretchSeconds * 1000.0 / rounds;
    }
    state.counters["dabs"] = times[1].Dabs / rounds;
    state.counters["rgba/rgb"] = times[1].Seconds / times[0].Seconds;
    state.counters["byte/rgb"] = times[2].Seconds / times[0].Seconds;
    state.counters["rgba_drag/hand"] = times[1].Seconds / rounds / kHandSeconds;
    state.counters["whole_view_stretch_ms"] = wholeSeconds * 1000.0 / rounds;
}
BENCHMARK(BM_BrushDragRgbaVsRgb)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
} // namespace

// The plug-ins are shut down and the temporary folder removed once every
// run is done.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_Setup;
    return 0;
}
