// SMT tile records of a 4096² texture (16384 tiles of 85 DXT1 blocks each:
// gathering the point-sampled levels and compressing), against libsquish
// compressing the same blocks alone, gathered beforehand, in the same run.
// Both report tiles per second; their ratio is the cost of the gathering.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <squish.h>
#include <vector>

#include "SmtRules.h"

namespace
{
// With the 32-pixel tiles used below this gives 4096 / 32 = 128 tiles a side, 16384 in all.
constexpr int kSide = 4096;

// Built on the first call and kept for the whole run, so both benchmarks read the same 48 MiB of
// pixels.
const std::vector<std::uint8_t>& Texture()
{
    static const std::vector<std::uint8_t> rgb = []
    {
        std::vector<std::uint8_t> t(static_cast<size_t>(kSide) * kSide * 3);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                std::uint8_t* p = &t[3 * (static_cast<size_t>(y) * kSide + x)];
                // The casts keep the low 8 bits: x = 300, y = 5 gives 297, stored as 41.
                p[0] = static_cast<std::uint8_t>(x ^ y);
                p[1] = static_cast<std::uint8_t>((x * 3 + y) >> 2);
                p[2] = static_cast<std::uint8_t>(y >> 4);
            }
        return t;
    }();
    return rgb;
}

// Does no bounds check, so x and row must lie in 0 to kSide - 1; it never reports a failure.
bool Fetch(int x, int row, std::uint8_t rgb[3])
{
    const std::uint8_t* p = &Texture()[3 * (static_cast<size_t>(row) * kSide + x)];
    rgb[0] = p[0];
    rgb[1] = p[1];
    rgb[2] = p[2];
    return true;
}

// Touches the texture before the loop, so that filling it is not timed.
void BM_SmtTileRecords(benchmark::State& state)
{
    (void)Texture();
    const smt::PixelFetch fetch = Fetch;
    std::vector<std::uint8_t> record(smt::kTileRecordBytes);
    const int tiles = kSide / smt::kTileSize;
    for (auto _ : state)
        for (int i = 0; i < tiles; ++i)
            for (int j = 0; j < tiles; ++j)
            {
                (void)smt::EncodeTile(fetch, kSide, kSide, i, j, record.data());
                benchmark::DoNotOptimize(record.data());
            }
    state.SetItemsProcessed(state.iterations() * tiles * tiles);
    state.SetLabel("tiles");
}

// Gathers all blocks ahead of the timed loop, which leaves only the compression in the measured
// time.
void BM_SquishSameBlocksAlone(benchmark::State& state)
{
    const smt::PixelFetch fetch = Fetch;
    const int tiles = kSide / smt::kTileSize;
    std::vector<std::uint8_t> blocks;
    // 85 is 64 + 16 + 4 + 1, the blocks of levels 8, 4, 2 and 1 blocks wide; 64 is the bytes of
    // one 4 x 4 RGBA block.
    blocks.reserve(static_cast<size_t>(tiles) * tiles * 85 * 64);
    for (int i = 0; i < tiles; ++i)
        for (int j = 0; j < tiles; ++j)
            for (int level = 0; level < smt::kTileLevels; ++level)
                for (int br = 0; br < (8 >> level); ++br)
                    for (int bc = 0; bc < (8 >> level); ++bc)
                    {
                        std::uint8_t rgba[64];
                        (void)smt::GatherBlock(fetch, kSide, kSide, j * 32, i * 32, level, br, bc, rgba);
                        blocks.insert(blocks.end(), rgba, rgba + 64);
                    }
    // A DXT1 block takes 8 bytes; each result overwrites the last.
    std::uint8_t out[8];
    for (auto _ : state)
        for (size_t b = 0; b < blocks.size(); b += 64)
        {
            squish::Compress(&blocks[b], out, squish::kDxt1);
            benchmark::DoNotOptimize(out);
        }
    // Counts tiles, not blocks, so that the rate compares directly with the other row's.
    state.SetItemsProcessed(state.iterations() * tiles * tiles);
    state.SetLabel("tiles");
}

BENCHMARK(BM_SquishSameBlocksAlone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SmtTileRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

BENCHMARK_MAIN();
