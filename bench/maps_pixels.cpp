// Pixel access of an 8192 x 8192 heightfield in RAM: the row-pointer sweep
// and the per-pixel GetPixel/SetPixel path, each against the best plain
// copy of the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "BenchMemcpy.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

namespace
{
constexpr int kSize = 8192;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

CMapWrap& Heightfield()
{
    static CMapWrap* map = [] {
        auto* m = new CMapWrap();
        if (!m->InitMap2(kSize, kSize, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0))
            std::abort();
        return m;
    }();
    return *map;
}

// Each iteration times the sweep; "x_memcpy_time" is its time over the best
// plain copy of the same bytes in this run (MemcpyBaseline.h).
void BM_RowSweepVsMemcpy(benchmark::State& state)
{
    CMapWrap& map = Heightfield();
    const size_t bytes = static_cast<size_t>(kSize) * kSize * sizeof(float);
    // An untimed first pass: the first touch of fresh memory is the system's
    // page-fault cost, not the sweep's.
    for (int y = 0; y < kSize; ++y)
        std::memset(map.GetLinePtr(y), 0, kSize * sizeof(float));
    double sweepTotal = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (int y = 0; y < kSize; ++y)
        {
            auto* row = reinterpret_cast<float*>(map.GetLinePtr(y));
            for (int x = 0; x < kSize; ++x)
                row[x] = row[x] * 0.5f + 1.0f;
        }
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        sweepTotal += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const double perRun = sweepTotal / static_cast<double>(state.iterations());
    state.counters["sweep_ms"] = perRun * 1000.0;
    state.counters["memcpy_ms"] = m4tr::bench::Memcpy().Seconds(bytes) * 1000.0;
    m4tr::bench::ReportAgainstCopy(state, bytes, perRun);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_RowSweepVsMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GetSetPixel(benchmark::State& state)
{
    CMapWrap& map = Heightfield();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                float h = 0.0f;
                if (!map.GetPixel(x, y, &h))
                    state.SkipWithError("GetPixel failed");
                h += 1.0f;
                if (!map.SetPixel(x, y, &h))
                    state.SkipWithError("SetPixel failed");
            }
        seconds += Seconds(t0, Clock::now());
    }
    const double pixels = static_cast<double>(state.iterations()) * kSize * kSize;
    state.counters["ns_per_pixel"] = seconds * 1e9 / pixels;
    m4tr::bench::ReportAgainstCopy(state, static_cast<size_t>(kSize) * kSize * sizeof(float),
                                   seconds / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(static_cast<int64_t>(pixels));
}
BENCHMARK(BM_GetSetPixel)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

BENCHMARK_MAIN();
