/*
 * Runs a row function over a heightfield, either directly on the stored rows, in pieces that the
 * shell's workers carry out, or pixel by pixel through GetPixel and SetPixel. One RowsRun holds
 * the state the pieces share: the count of pixels done and the first reason to stop.
 * maps_RunHFRows returns that reason and leaves the busy flag and cleaning up to its caller, while
 * maps_IterateHFRows adds both, along with progress. Row functions must cope with rows arriving
 * out of order and from several threads at once.
 */
#include "maps/MapRows.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapsShell.h"

namespace
{
// About a megabyte of altitudes per piece of a map in RAM: enough pieces to
// keep every worker busy, few enough that handing them out costs nothing.
constexpr int64_t kBandPixels = 256 * 1024;

// The state of one run. The sizes are set before any piece starts and only read afterwards;
// workers change just the two atomics. Map and Pass are references, so both must outlive the run.
struct RowsRun
{
    CMapWrap& Map;
    const HFRowPass& Pass;
    int Width = 0;
    int Height = 0;
    uint64_t Total = 0;
    std::atomic<uint64_t> Handed{0};
    std::atomic<int> Status{static_cast<int>(HFRowsResult::Done)};

    RowsRun(CMapWrap& map, const HFRowPass& pass) : Map(map), Pass(pass) {}

    bool Fail(HFRowsResult why)
    {
        int expected = static_cast<int>(HFRowsResult::Done);
        // Only the first failure gets in, since the exchange works only while Status is still
        // Done: a ReadFailed followed by another worker's Stopped stays ReadFailed.
        Status.compare_exchange_strong(expected, static_cast<int>(why));
        return false;
    }

    bool RunRow(float* alt, int x0, int y, int count)
    {
        // A row whose function returns false is not counted, and AfterRow is not called for it.
        if (!Pass.Row(alt, x0, y, count) || !Counted(count))
            return Fail(HFRowsResult::Stopped);
        return true;
    }

    bool Counted(int count)
    {
        // fetch_add returns the count before the addition, so adding the row again gives each
        // thread its own total. Two rows of 1000 pixels finishing together get 1000 and 2000,
        // though the calls to AfterRow may come in either order.
        const uint64_t done = Handed.fetch_add(static_cast<uint64_t>(count)) + static_cast<uint64_t>(count);
        return !Pass.AfterRow || Pass.AfterRow(done, Total);
    }

    bool RunBand(int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
        {
            auto* row = reinterpret_cast<float*>(Map.GetLinePtr(y));
            if (!row)
                return Fail(HFRowsResult::ReadFailed);
            if (!RunRow(row, 0, y, Width))
                return false;
        }
        return true;
    }

    bool RunTile(int tx, int ty, int tile)
    {
        // The tile stays locked while its row pointers are in use. After this succeeds every path
        // has to reach the unlock at the end, which is why failures below set ok instead of
        // returning.
        if (!Map.SetMosaicTileLock(tx, ty, true))
            return Fail(HFRowsResult::ReadFailed);
        const int x0 = tx * tile;
        // The last column is cut at the map's edge: for a width of 1100 and tiles of 512, tx = 2
        // starts at 1024 and has 76 pixels.
        const int count = std::min(tile, Width - x0);
        bool ok = true;
        bool written = false;
        if (CSubMap* sub = Map.GetMosaicSubMap(tx, ty))
        {
            for (int ly = 0; ly < tile && ty * tile + ly < Height && ok; ++ly)
            {
                auto* row = reinterpret_cast<float*>(sub->GetLinePtr(ly));
                if (!row)
                    ok = Fail(HFRowsResult::ReadFailed);
                else
                {
                    // Set before the row runs, since the row function may change altitudes and
                    // then ask to stop.
                    written = true;
                    ok = RunRow(row, x0, ty * tile + ly, count);
                }
            }
        }
        else
            ok = Fail(HFRowsResult::ReadFailed);
        // What was written is marked even when the pass stops here.
        if (written && !Map.MarkMosaicTileModified(tx, ty))
            ok = Fail(HFRowsResult::WriteFailed);
        Map.SetMosaicTileLock(tx, ty, false);
        return ok;
    }

    // The tiles in order (one tile of max(W, H) for a map in RAM), rows in
    // each tile cut at the map's edges, every pixel read, changed and written
    // back through pixel access.
    void RunByPixels()
    {
        const bool mosaic = Map.IsMosaic() && Map.GetMosaicTileSize() > 0;
        const int tile = mosaic ? Map.GetMosaicTileSize() : std::max(Width, Height);
        // Holds one tile row at a time and is reused for all of them.
        std::vector<float> row(static_cast<size_t>(std::min(tile, Width)));
        for (int ty = 0; ty * tile < Height; ++ty)
            for (int tx = 0; tx * tile < Width; ++tx)
            {
                const int x0 = tx * tile;
                const int count = std::min(tile, Width - x0);
                for (int y = ty * tile; y < std::min((ty + 1) * tile, Height); ++y)
                {
                    for (int i = 0; i < count; ++i)
                        if (!Map.GetPixel(x0 + i, y, &row[static_cast<size_t>(i)]))
                        {
                            Fail(HFRowsResult::ReadFailed);
                            return;
                        }
                    // The answer is kept until the row has been written back, so changes made by a
                    // function that asks to stop are not lost.
                    const bool going = Pass.Row(row.data(), x0, y, count);
                    for (int i = 0; i < count; ++i)
                        if (!Map.SetPixel(x0 + i, y, &row[static_cast<size_t>(i)]))
                        {
                            Fail(HFRowsResult::WriteFailed);
                            return;
                        }
                    if (!going || !Counted(count))
                    {
                        Fail(HFRowsResult::Stopped);
                        return;
                    }
                }
            }
    }

    void RunDirect()
    {
        bool ran = false;
        if (Map.IsMosaic())
        {
            const int tile = Map.GetMosaicTileSize();
            const int tilesX = Map.GetMosaicTilesX();
            const int tiles = tilesX * Map.GetMosaicTilesY();
            // Piece k counts tiles along each tile row: with 3 tiles across, k = 7 is tile (1, 2).
            ran = MapsShell().RunPieces(tiles, [&](int k) { return RunTile(k % tilesX, k / tilesX, tile); });
        }
        else
        {
            // Rows per band, at least one however wide the map is. A width of 4096 gives 64 rows;
            // a height of 1000 then makes 16 bands, the last one covering rows 960 to 999.
            const int band = static_cast<int>(std::clamp<int64_t>(kBandPixels / std::max(Width, 1), 1, Height));
            const int bands = (Height + band - 1) / band;
            ran = MapsShell().RunPieces(
                bands, [&](int k) { return RunBand(k * band, std::min(Height, (k + 1) * band)); });
        }
        if (!ran)
            Fail(HFRowsResult::ReadFailed); // the workers could not be had; an earlier reason stays
    }
};

HFRowsResult RunRows(CMapWrap& map, const HFRowPass& pass, bool keepMips)
{
    RowsRun run(map, pass);
    run.Width = map.GetWidth();
    run.Height = map.GetHeight();
    run.Total = static_cast<uint64_t>(map.GetPixelCount());
    const bool mosaic = map.IsMosaic() && map.GetMosaicTileSize() > 0;
    const bool ram = !map.IsMosaic() && map.GetAllocMode() == MAPALLOC_RAM;
    // Direct access writes past the mip levels, so a caller that wants them kept gets pixel access
    // if the map has them enabled. Maps that are neither in RAM nor a mosaic with a valid tile
    // size also go by pixels.
    if ((mosaic || ram) && !(keepMips && map.GetMipMapsEnabled()))
        run.RunDirect();
    else
        run.RunByPixels();
    return static_cast<HFRowsResult>(run.Status.load());
}
} // namespace

HFRowsResult maps_RunHFRows(CMapWrap& map, const HFRowPass& pass)
{
    return RunRows(map, pass, true);
}

bool maps_IterateHFRows(CMapWrap& map, bool showProgress, const char* title,
                       const std::function<void(float* alt, int count)>& kernelRow)
{
    // Taken before anything else, so a busy map is refused without being changed.
    if (!map.SetBusyFlag(true))
        return ReportFailure("CMapWrap::Iterate", "map is busy");
    if (title)
        WriteLogStr(FormatStr("CMapWrap::Iterate - running '%s'", title));

    IMapsShell& shell = MapsShell();
    // A running calculation shows progress as a stage of its own; otherwise a separate box is
    // opened if progress was asked for. Without either, AfterRow stays empty and nothing can stop
    // the run early.
    const bool stage = showProgress && shell.IsCalcRunning();
    std::unique_ptr<IMapProgressBox> box;
    if (stage)
        shell.BeginCalcStage(title ? title : "");
    else if (showProgress)
        box = shell.OpenProgressBox(title ? title : "", map.GetPixelCount(), 5);
    std::mutex boxLock; // a box is driven by one thread at a time

    HFRowPass pass;
    if (stage)
        pass.AfterRow = [&shell](uint64_t done, uint64_t total) {
            if (shell.SetCalcProgress(static_cast<int64_t>(done), static_cast<int64_t>(total)))
                return true;
            ReportError("MapWrapSubMapIterator error:\r\n - calculation aborted by user (threaded progress abort)");
            return false;
        };
    else if (box)
        pass.AfterRow = [&box, &boxLock](uint64_t done, uint64_t) {
            std::lock_guard<std::mutex> hold(boxLock);
            if (box->SetPos(static_cast<int64_t>(done)))
                return true;
            ReportError("MapWrapSubMapIterator error:\r\n - calculation aborted by user (inline progress abort)");
            return false;
        };
    // The kernel has no return value, so this answers true every time and only AfterRow can stop
    // the pass.
    pass.Row = [&kernelRow](float* alt, int, int, int count) {
        kernelRow(alt, count);
        return true;
    };
    const HFRowsResult result = RunRows(map, pass, false);

    if (stage)
        shell.EndCalcStage();
    box.reset();
    // Done after a failure or stop as well, because some rows may already have changed and the old
    // range and mip levels would no longer fit them. The busy flag is dropped only when this is
    // finished.
    map.SetMapFlag(MAPFLAG_MODIFIED, true);
    map.ResetMinMaxAlt();
    if (map.GetMipMapList().nItems() > 0)
        map.ClearMipMaps();
    map.SetBusyFlag(false);
    if (result == HFRowsResult::Done)
        return true;
    ReportError("CMapWrap::Iterate error:\r\n - calculation failed");
    return false;
}
