// Pixel access of an 8192 x 8192 heightfield in RAM: the row-pointer sweep
// against a plain memory copy of the same bytes, and the per-pixel
// GetPixel/SetPixel path.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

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

// Each iteration times the sweep and, in the same run, a memcpy of the same
// bytes; the ratio is the figure to read.
void BM_RowSweepVsMemcpy(benchmark::State& state)
{
    CMapWrap& map = Heightfield();
    const size_t bytes = static_cast<size_t>(kSize) * kSize * sizeof(float);
    std::vector<uint8_t> src(bytes, 1);
    std::vector<uint8_t> dst(bytes, 0);
    // Untimed first passes: the first touch of fresh memory is the system's
    // page-fault cost, not the sweep's or the copy's.
    for (int y = 0; y < kSize; ++y)
        std::memset(map.GetLinePtr(y), 0, kSize * sizeof(float));
    std::memcpy(dst.data(), src.data(), bytes);
    double sweepTotal = 0.0;
    double copyTotal = 0.0;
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
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        sweepTotal += Seconds(t0, t1);
        copyTotal += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["sweep_ms"] = sweepTotal * 1000.0 / static_cast<double>(state.iterations());
    state.counters["memcpy_ms"] = copyTotal * 1000.0 / static_cast<double>(state.iterations());
    state.counters["sweep/memcpy"] = sweepTotal / copyTotal;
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
    state.SetItemsProcessed(static_cast<int64_t>(pixels));
}
BENCHMARK(BM_GetSetPixel)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

BENCHMARK_MAIN();
