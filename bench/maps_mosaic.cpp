// A file mosaic four times larger than its tile cache, swept tile by tile:
// every tile is written, so the cache writes tiles back as it goes. The
// figure is megabytes a second against writing the same bytes as plain
// files in the same run.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "maps/CMapWrap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapDefs.h"
#include "maps/MapsShell.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;

namespace
{
// Times a sweep that writes each tile of a file-backed mosaic and then saves it, and in the same
// iteration times writing as many bytes to separate plain files. RawTiles stores each tile as a
// bare memory image through the same WriteFile that the plain files use, so the ratio shows what
// the mosaic and its cache add. The shell and the cache size are set before the mosaic is made,
// and one untimed sweep and save come before the loop. Only the mosaic part counts as iteration
// time; the plain writes appear in the counters.
constexpr int kSize = 4096; // 64 MB of heightfield
constexpr int kEdge = 512;  // 1 MB tiles, 64 of them
constexpr int kCache = 16;  // a quarter of the mosaic

using Clock = std::chrono::steady_clock;

// Tiles as raw bytes, as the format plug-ins would write them.
class RawTiles : public CMosaicTileFormat
{
public:
    // The format holds no state, so a new object serves as a full copy.
    std::shared_ptr<CMosaicTileFormat> Clone() const override { return std::make_shared<RawTiles>(); }
    std::string GetName() const override { return "Raw tiles"; }
    std::string GetFileExt() const override { return "raw"; }
    int GetFlags() const override { return 0x3F; }
    bool LoadTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName) override
    {
        CSubMap* px = map.GetMosaic()->GetTileSubMap(tile);
        std::FILE* f = std::fopen(fileName.c_str(), "rb");
        if (!f || !px)
            return false;
        // The file has no header: a file shorter than the tile's memory fails the load, and bytes
        // beyond that size are left unread.
        const bool ok = std::fread(px->GetDataPtr(), 1, static_cast<size_t>(px->GetMemSize()), f) == static_cast<size_t>(px->GetMemSize());
        std::fclose(f);
        return ok;
    }
    bool SaveTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName) override
    {
        CSubMap* px = map.GetMosaic()->GetTileSubMap(tile);
        return px && WriteFile(fileName, px->GetDataPtr(), static_cast<size_t>(px->GetMemSize()));
    }
    static bool WriteFile(const std::string& name, const void* data, size_t bytes)
    {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
        // Closing flushes the stdio buffer, so a full disk may show only here. The close stands
        // first in the condition so that it also runs after a short write.
        return std::fclose(f) == 0 && ok;
    }
};

class ExpandState : public CMapsShellDefaults
{
public:
    bool GetCompactorState(int& state) override
    {
        state = 1;
        return true;
    }
};

// The tile workers' way: lock a tile, fill its rows, mark it, unlock.
bool SweepTiles(CMapWrap& map)
{
    for (int ty = 0; ty < map.GetMosaicTilesY(); ++ty)
        for (int tx = 0; tx < map.GetMosaicTilesX(); ++tx)
        {
            // Locked before its memory is fetched: the cache holds 16 of the 64 tiles, so the
            // pointer must stay valid while the rows are filled.
            if (!map.SetMosaicTileLock(tx, ty, true))
                return false;
            CSubMap* tile = map.GetMosaicSubMap(tx, ty);
            if (!tile)
                return false;
            for (int y = 0; y < kEdge; ++y)
            {
                auto* row = reinterpret_cast<float*>(tile->LinePtrFast(y));
                // Each pixel gets its map x plus its map y. For tx 1, ty 2, y 3, x 4 the base is
                // 1024 + 3 + 512 = 1539 and the pixel 1543, which is 516 + 1027.
                const float base = static_cast<float>(ty * kEdge + y + tx * kEdge);
                for (int x = 0; x < kEdge; ++x)
                    row[x] = base + static_cast<float>(x);
            }
            // Marked while still locked, so the tile counts as modified before the cache may reuse
            // its place.
            if (!map.MarkMosaicTileModified(tx, ty) || !map.SetMosaicTileLock(tx, ty, false))
                return false;
        }
    return true;
}

void BM_MosaicSweepVsPlainWrites(benchmark::State& state)
{
    // The process id keeps the folders of simultaneous runs apart.
    const fs::path dir = fs::temp_directory_path() / ("m4tr-bench-mosaic-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ExpandState expand;
    InstallMapsShell(&expand);
    const int cache = kCache;
    SettingsTree().SetItemValueA("Local.MosaicCache.DefaultCacheTileCount", VarID_int, &cache);

    const size_t tileBytes = static_cast<size_t>(kEdge) * kEdge * sizeof(float);
    const int tiles = (kSize / kEdge) * (kSize / kEdge);
    const double megabytes = static_cast<double>(tileBytes) * tiles / 1048576.0;
    std::vector<uint8_t> block(tileBytes, 7);
    double mosaicSeconds = 0.0;
    double plainSeconds = 0.0;
    RawTiles format;
    CMapWrap map;
    if (!map.InitMosaic(kSize, kSize, kEdge, MAPTYPE_HF, "HF", (dir / "HF.mmf").string(), &format, 1.0f, false, false) ||
        !SweepTiles(map) || !map.GetMosaic()->SaveMosaic())
    {
        state.SkipWithError("cannot make the mosaic");
        return;
    }
    for (auto _ : state)
    {
        // Untimed: every tile empty again, so the sweep reads no tile files.
        map.GetMosaic()->ZeroMap();
        const auto t0 = Clock::now();
        // The save belongs to the timed span: tiles still in the cache at the end of the sweep
        // would otherwise be missing from the cost.
        if (!SweepTiles(map) || !map.GetMosaic()->SaveMosaic())
        {
            state.SkipWithError("the sweep failed");
            break;
        }
        const auto t1 = Clock::now();
        for (int k = 0; k < tiles; ++k)
            RawTiles::WriteFile((dir / ("plain" + std::to_string(k) + ".raw")).string(), block.data(), tileBytes);
        const auto t2 = Clock::now();
        mosaicSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    map.FreeMap(true);
    const double n = static_cast<double>(state.iterations());
    state.counters["mosaic_MBps"] = megabytes * n / mosaicSeconds;
    state.counters["plain_write_MBps"] = megabytes * n / plainSeconds;
    // Both sides write 64 MB, so the ratio of speeds is the inverse ratio of times: 0.1 s plain
    // against 0.2 s mosaic gives 0.5.
    state.counters["mosaic/plain"] = plainSeconds / mosaicSeconds;
    InstallMapsShell(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_MosaicSweepVsPlainWrites)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

BENCHMARK_MAIN();
