// An 8192² TIFF imported through the real TIFF plug-in into a mosaic height
// field (tiles of 1024 in HFF files), against a plain read of the TIFF's
// bytes and a plain write of as many bytes as the mosaic's tile files hold,
// in as many files, in the same run. The figure is the ratio of the import
// (load and flush of the tiles) to the two plain operations together.
//
// Arg 16: unsigned 16-bit samples in tiles of 256²; arg 32: float samples in
// strips of 16 rows.
//
// Then a 4096² float TIFF imported into RAM beside a plain read of its bytes
// and GDAL's read of it (when GDAL was found at configure time;
// bench/install-peers.sh installs it), with the ratios in a closing table.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchMapFiles.h"
#include "BenchPluginHost.h"
#include "BenchRatio.h"
#include "base/ILogViewSink.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/FunctionCalls.h"
#include "host/HostMapsShell.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapsRegister.h"
#include "maps/MapsShell.h"
#include "host/HostShell.h"
#include "project/HostFn_Common.h"
#include "project/ProjectHostShell.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

#ifdef M4TR_HAVE_GDAL
#include <gdal.h>
#endif

namespace fs = std::filesystem;
using namespace bench_plugins;

namespace
{
constexpr uint32_t kSize = 8192;
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Writes a little-endian size x size TIFF: the data blocks, then one
// directory with its two offset and count lists after it.
bool WriteTiff(const fs::path& path, bool tiled, uint32_t size = kSize)
{
    const uint32_t bytesPerSample = tiled ? 2 : 4;
    const uint32_t blockW = tiled ? 256 : size;
    const uint32_t blockH = tiled ? 256 : 16;
    const uint32_t across = size / blockW;
    const uint32_t blocks = across * (size / blockH);
    const uint32_t blockBytes = blockW * blockH * bytesPerSample;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::vector<uint8_t> head = {'I', 'I', 42, 0};
    const uint64_t dataEnd = 8 + static_cast<uint64_t>(blocks) * blockBytes;
    Put32(head, static_cast<uint32_t>(dataEnd));
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::vector<uint8_t> block(blockBytes);
    for (uint32_t m = 0; ok && m < blocks; ++m)
    {
        const uint32_t x0 = (m % across) * blockW;
        const uint32_t y0 = (m / across) * blockH;
        for (uint32_t y = 0; y < blockH; ++y)
            for (uint32_t x = 0; x < blockW; ++x)
            {
                const float v = static_cast<float>((x0 + x) % 4096) * 0.5f + static_cast<float>((y0 + y) % 2048);
                uint8_t* p = block.data() + (static_cast<size_t>(y) * blockW + x) * bytesPerSample;
                if (tiled)
                {
                    const uint16_t s = static_cast<uint16_t>(v);
                    std::memcpy(p, &s, 2);
                }
                else
                    std::memcpy(p, &v, 4);
            }
        ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
    }
    struct Entry
    {
        uint16_t Tag, Type;
        uint32_t Count, Value;
    };
    const uint32_t entries = tiled ? 10 : 9;
    const uint32_t lists = static_cast<uint32_t>(dataEnd) + 2 + 12 * entries + 4;
    std::vector<Entry> dir = {{256, 4, 1, size}, {257, 4, 1, size}, {258, 3, 1, bytesPerSample * 8},
                              {259, 3, 1, 1},     {262, 3, 1, 1}};
    if (tiled)
    {
        dir.push_back({322, 4, 1, blockW});
        dir.push_back({323, 4, 1, blockH});
        dir.push_back({324, 4, blocks, lists});
        dir.push_back({325, 4, blocks, lists + 4 * blocks});
        dir.push_back({339, 3, 1, 1});
    }
    else
    {
        dir.insert(dir.begin() + 5, {273, 4, blocks, lists});
        dir.push_back({278, 4, 1, blockH});
        dir.push_back({279, 4, blocks, lists + 4 * blocks});
        dir.push_back({339, 3, 1, 3});
    }
    std::vector<uint8_t> tail;
    Put16(tail, static_cast<uint16_t>(dir.size()));
    for (const Entry& e : dir)
    {
        Put16(tail, e.Tag);
        Put16(tail, e.Type);
        Put32(tail, e.Count);
        Put32(tail, e.Value);
    }
    Put32(tail, 0);
    for (uint32_t m = 0; m < blocks; ++m)
        Put32(tail, 8 + m * blockBytes);
    for (uint32_t m = 0; m < blocks; ++m)
        Put32(tail, blockBytes);
    ok = ok && std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
    return std::fclose(f) == 0 && ok;
}

// The tile files of the split imports under the temporary folder: their
// count and bytes.
std::pair<size_t, uint64_t> TileFiles(const fs::path& temp)
{
    size_t count = 0;
    uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(temp))
        if (entry.is_regular_file() && entry.path().extension() == ".hff" &&
            entry.path().string().find("/TIFF_SplitImport/") != std::string::npos)
        {
            ++count;
            bytes += entry.file_size();
        }
    return {count, bytes};
}

// Removes the split imports (the session folders stay).
void RemoveSplitImports(const fs::path& temp)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(temp))
        if (entry.is_directory() && entry.path().filename() == "TIFF_SplitImport")
            found.push_back(entry.path());
    std::error_code ec;
    for (const fs::path& path : found)
        fs::remove_all(path, ec);
}

// Into a buffer allocated for the read and not filled first, as a reader
// that owns its memory would.
bool PlainRead(const fs::path& path, std::unique_ptr<uint8_t[]>& data)
{
    std::error_code ec;
    const size_t bytes = static_cast<size_t>(fs::file_size(path, ec));
    return !ec && bench_maps::PlainReadFile(path, data, bytes);
}

bool PlainWrite(const fs::path& folder, size_t files, uint64_t bytes)
{
    std::vector<uint8_t> data(static_cast<size_t>(bytes / files), 0x5A);
    for (size_t i = 0; i < files; ++i)
    {
        std::FILE* f = std::fopen((folder / ("tile" + std::to_string(i) + ".raw")).c_str(), "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
        if (std::fclose(f) != 0 || !ok)
            return false;
    }
    return true;
}

// The generic TIFF record of the height-field type among the formats.
CVar* TiffRecord(CVar* pFormat)
{
    CVar* pRecord = nullptr;
    for (int i = 0; i < pFormat->GetList()->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (pFormat->GetList()->GetItemI(i, &pItem) && FileConfigOf(pItem) && FileConfigOf(pItem)->FileExt == "tif")
            pRecord = pItem;
    }
    return pRecord;
}

void BM_TiffImportVsPlainFiles(benchmark::State& state)
{
    const bool tiled = state.range(0) == 16;
    PluginHost host("tiff", {"M4TRio_HFF", "M4TRio_TIFF"});
    CVar* pFormat = nullptr;
    if (!host.Ready() || !SettingsTree().GetItemA("Formats.Generic maps.HF", &pFormat))
    {
        host.PrintLog();
        state.SkipWithError("cannot load the plug-ins");
        return;
    }
    CVar* pRecord = TiffRecord(pFormat);
    const fs::path tiff = host.Root() / "bench.tif";
    if (!pRecord || !WriteTiff(tiff, tiled))
    {
        state.SkipWithError("cannot write the TIFF file");
        return;
    }
    CFileConfig& config = *FileConfigOf(pRecord);
    const int threshold = 4096;
    (void)config.SetOptionValue("Import.SplitToMos.Threshold", VarID_int, &threshold); // an option the format has
    const fs::path plainDir = host.Root() / "plain";
    fs::create_directories(plainDir);
    std::unique_ptr<uint8_t[]> readBack;
    // One import and the plain operations beside it; each one's seconds
    // added to its sum; false after a reported failure.
    double importSeconds = 0.0, readSeconds = 0.0, writeSeconds = 0.0;
    const auto importRound = [&]() -> bool {
        CVar* pMapVar = nullptr;
        if (!SettingsTree().CreateEx(VarID_map, "Bench.Map", &pMapVar) || !pMapVar)
        {
            state.SkipWithError("cannot create the map");
            return false;
        }
        auto* pMap = static_cast<CMapWrap*>(pMapVar->GetDataPtr());
        const auto t0 = Clock::now();
        const bool loaded =
            FORMAT_LoadMapFile(config, pMapVar, tiff.c_str(), MAPTYPE_HF, pRecord, false, false) &&
            pMap->IsMosaic() && pMap->FlushMosaic(true);
        const auto t1 = Clock::now();
        const auto [files, bytes] = TileFiles(ProgramState().TempDir);
        const auto t2 = Clock::now();
        const bool read = PlainRead(tiff, readBack);
        const auto t3 = Clock::now();
        const bool written = files > 0 && PlainWrite(plainDir, files, bytes);
        const auto t4 = Clock::now();
        readBack.reset();
        SettingsTree().DeleteItemA("Bench");
        RemoveSplitImports(ProgramState().TempDir);
        if (!loaded || !read || !written)
        {
            host.PrintLog();
            state.SkipWithError("the import or a plain operation failed");
            return false;
        }
        importSeconds += Seconds(t0, t1);
        readSeconds += Seconds(t2, t3);
        writeSeconds += Seconds(t3, t4);
        return true;
    };
    // One round before the timing: else the row that runs first meets the
    // fresh memory (the tile cache, the read buffer) and a cold file, and
    // the rows' figures depend on their order.
    if (!importRound())
        return;
    importSeconds = readSeconds = writeSeconds = 0.0;
    for (auto _ : state)
    {
        const double before = importSeconds;
        if (!importRound())
            break;
        state.SetIterationTime(importSeconds - before);
    }
    const double n = static_cast<double>(state.iterations());
    if (n <= 0.0 || readSeconds + writeSeconds <= 0.0)
        return;
    const double pixels = static_cast<double>(kSize) * kSize;
    state.counters["import_Mpx/s"] = pixels / 1e6 / (importSeconds / n);
    state.counters["import_ms"] = importSeconds * 1000.0 / n;
    state.counters["plain_read_ms"] = readSeconds * 1000.0 / n;
    state.counters["plain_write_ms"] = writeSeconds * 1000.0 / n;
    state.counters["import/plain"] = importSeconds / (readSeconds + writeSeconds);
}
BENCHMARK(BM_TiffImportVsPlainFiles)
    ->Arg(16)
    ->Arg(32)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// A float TIFF of kRamSize² in strips, below the split threshold, read into
// RAM three ways from the same file (in the page cache after its first
// read): imported by our plug-in into a height field, read as bytes into a
// buffer of the file's size, and read by GDAL (open, then the whole band
// into a new float buffer, as its ReadAsArray does). Each run allocates its
// own target; freeing it is not timed. Each row makes one run before its
// timing: else the first run, which meets a cold file and fresh pages and
// can take longer than the library's minimum time on a busy machine, decides
// one iteration for every repetition of the row.
constexpr uint32_t kRamSize = 4096;
const std::string kRamWork = "TIFF " + std::to_string(kRamSize) + "^2 float into RAM";
constexpr double kRamPixels = static_cast<double>(kRamSize) * kRamSize;

const fs::path& RamTiff()
{
    static const fs::path path = [] {
        const fs::path p = fs::temp_directory_path() / ("m4tr-bench-tiffram-" + std::to_string(::getpid()) + ".tif");
        if (!WriteTiff(p, false, kRamSize))
            std::abort();
        return p;
    }();
    return path;
}

void BM_TiffPlainRead(benchmark::State& state)
{
    std::unique_ptr<uint8_t[]> data;
    if (!PlainRead(RamTiff(), data))
    {
        state.SkipWithError("cannot read the TIFF file");
        return;
    }
    data.reset();
    bench_ratio::Times times;
    for (auto _ : state)
    {
        const bench_ratio::Lap lap;
        if (!PlainRead(RamTiff(), data))
            state.SkipWithError("cannot read the TIFF file");
        benchmark::DoNotOptimize(data.get());
        state.SetIterationTime(lap.Stop(times));
        data.reset();
    }
    bench_ratio::Peer(state, kRamWork, "plain read of the file", 1, kRamPixels, times);
}

#ifdef M4TR_HAVE_GDAL
// The whole band read into a new float buffer, as ReadAsArray does.
bool GdalReadAsArray()
{
    GDALDatasetH dataset = GDALOpen(RamTiff().c_str(), GA_ReadOnly);
    auto data = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(kRamPixels));
    const bool ok = dataset && GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, kRamSize, kRamSize, data.get(),
                                            kRamSize, kRamSize, GDT_Float32, 0, 0) == CE_None;
    if (dataset)
        GDALClose(dataset);
    benchmark::DoNotOptimize(data.get());
    return ok;
}

void BM_GdalReadAsArray(benchmark::State& state)
{
    GDALAllRegister();
    if (!GdalReadAsArray())
    {
        state.SkipWithError("GDAL cannot read the TIFF file");
        return;
    }
    bench_ratio::Times times;
    for (auto _ : state)
    {
        const bench_ratio::Lap lap;
        if (!GdalReadAsArray())
            state.SkipWithError("GDAL cannot read the TIFF file");
        state.SetIterationTime(lap.Stop(times));
    }
    bench_ratio::Peer(state, kRamWork, "GDAL ReadAsArray", 1, kRamPixels, times);
}
BENCHMARK(BM_GdalReadAsArray)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_TiffPlainRead)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TiffImportToRam(benchmark::State& state)
{
    PluginHost host("tiffram", {"M4TRio_HFF", "M4TRio_TIFF"});
    CVar* pFormat = nullptr;
    CVar* pRecord = nullptr;
    if (!host.Ready() || !SettingsTree().GetItemA("Formats.Generic maps.HF", &pFormat) ||
        !(pRecord = TiffRecord(pFormat)))
    {
        host.PrintLog();
        state.SkipWithError("cannot load the plug-ins");
        return;
    }
    CFileConfig& config = *FileConfigOf(pRecord);
    // One import into a new map, its seconds added to the times when given.
    auto import = [&](bench_ratio::Times* times) -> double
    {
        CVar* pMapVar = nullptr;
        if (!SettingsTree().CreateEx(VarID_map, "Bench.Map", &pMapVar) || !pMapVar)
        {
            state.SkipWithError("cannot create the map");
            return -1.0;
        }
        auto* pMap = static_cast<CMapWrap*>(pMapVar->GetDataPtr());
        bench_ratio::Times own;
        const bench_ratio::Lap lap;
        const bool loaded = FORMAT_LoadMapFile(config, pMapVar, RamTiff().c_str(), MAPTYPE_HF, pRecord, false, false) &&
                            pMap->IsInitialisedAs(MAPTYPE_HF) && !pMap->IsMosaic();
        const double s = lap.Stop(times ? *times : own);
        SettingsTree().DeleteItemA("Bench");
        if (!loaded)
        {
            host.PrintLog();
            state.SkipWithError("the import failed");
            return -1.0;
        }
        return s;
    };
    if (import(nullptr) < 0.0)
        return;
    bench_ratio::Times times;
    for (auto _ : state)
    {
        const double s = import(&times);
        if (s < 0.0)
            break;
        state.SetIterationTime(s);
    }
    bench_ratio::Ours(state, kRamWork, 1, kRamPixels, times);
}
BENCHMARK(BM_TiffImportToRam)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    bench_ratio::KeepFreedMemory();
    const int rc = bench_ratio::Main(argc, argv);
    std::error_code ec;
    fs::remove(fs::temp_directory_path() / ("m4tr-bench-tiffram-" + std::to_string(::getpid()) + ".tif"), ec);
    return rc;
}
