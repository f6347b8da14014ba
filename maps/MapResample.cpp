/*
 * Resizes a map bilinearly, filling the target block by block and row by row from source positions
 * worked out once per axis. With a separate destination the rows go straight into it. In place
 * they go into a temporary mosaic first; the source is then freed, re-created at the new size and
 * filled from that mosaic. Both passes share one progress count and run under busy holds, and the
 * map flags are set only after everything has succeeded. The public function goes through the maps
 * shell, whose default implementation comes back to the code here.
 */
#include "maps/MapResample.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/MapAreaBlocks.h"
#include "maps/MapBusyHold.h"
#include "maps/MapSettings.h"

namespace
{
constexpr int kResizeBlock = 256;

// Picks the map types whose altitude range is read from the source before the resize and set on
// the result.
bool HasAltRange(const CMapWrap& map)
{
    return map.IsMapType(MAPTYPE_HF) || map.IsMapType(MAPTYPE_WM);
}

// Calls fn(x1, y1, x2, y2) for each size x size block of an nx x ny map,
// block columns outside and block rows inside, the last ones cut at the edge.
template <typename Fn>
bool ForEachBlock(int nx, int ny, int size, Fn&& fn)
{
    // For nx = 600 and size = 256 the block columns are 0..255, 256..511 and 512..599; both ends
    // are inclusive. The first false from fn ends the walk.
    for (int bx = 0; bx < nx; bx += size)
        for (int by = 0; by < ny; by += size)
            if (!fn(bx, by, std::min(bx + size, nx) - 1, std::min(by + size, ny) - 1))
                return false;
    return true;
}

// Writes the rows of block (x1, y1) .. (x2, y2) of map in place: fill(y, px)
// gives row y's pixels, and progress moves on a row at a time. noRow is the
// report of a row that cannot be had. False after a report (fill makes its
// own) or, aborted then set, when the user stopped the run.
template <typename Fill>
bool WriteBlockRows(CMapWrap& map, int x1, int y1, int x2, int y2, const char* noRow,
                    CMapAreaProgress& progress, bool& aborted, Fill&& fill)
{
    static const char* const kFn = "calc_map_Resize";
    CMapBlockRows rows(map, x1, y1);
    if (!rows.IsOpen())
        return ReportFailure(kFn, noRow);
    for (int y = y1; y <= y2; ++y)
    {
        uint8_t* px = rows.Row(y);
        if (!px)
            return ReportFailure(kFn, noRow);
        // Marked before fill runs, so the mark is set even if fill fails partway through the row.
        rows.MarkWritten();
        if (!fill(y, px))
            return false;
        if (!progress.Advance(x2 - x1 + 1))
        {
            // Tells the caller that this false is a user stop, which is logged, and not a failure
            // that has already been reported.
            aborted = true;
            return false;
        }
    }
    // Closed explicitly so that a failure at this last step is reported and returned like a failed
    // row.
    return rows.Close() || ReportFailure(kFn, noRow);
}

// Where target position i of n falls on the source's 0..size-1: the cell's
// first sample, its second (-1 beyond an edge that does not wrap) and the
// fraction between them.
struct ResizeCell
{
    // The unsplit position, which CMapWrap::LinInterp takes; the row-pointer path uses the three
    // split values instead.
    double Pos;
    double Frac;
    int64_t First;
    int64_t Second;
};

std::vector<ResizeCell> ResizeCells(int n, int size, bool wrap)
{
    std::vector<ResizeCell> cells(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        ResizeCell& c = cells[static_cast<size_t>(i)];
        // Maps the ends onto each other, so n must be at least 2 or this divides by zero. With n =
        // 5 and size = 3 the positions are 0, 0.5, 1, 1.5 and 2; i = 3 gives First 1, Frac 0.5 and
        // Second 2.
        c.Pos = static_cast<double>(i) * static_cast<double>(size - 1) / static_cast<double>(n - 1);
        c.First = static_cast<int64_t>(c.Pos); // never negative
        c.Frac = c.Pos - static_cast<double>(c.First);
        // Only the last source sample lacks a right neighbour: for size 3 and First 2, Second is 0
        // on a wrapping map and -1 otherwise. Frac is 0 there, so the wrapped sample gets no
        // weight.
        c.Second = c.First + 1 < size ? c.First + 1 : (wrap ? (c.First + 1) % size : -1);
    }
    return cells;
}

// The bilinear samples of the resize, row by row. A height field in RAM is
// read through its row pointers with the samples, weights and order of sums
// of CMapWrap::LinInterpHF, so both give the same bits; every other map goes
// through the map's own interpolation.
class ResizeSampler
{
public:
    ResizeSampler(CMapWrap& src, int nx, int ny)
        : m_Src(src), m_Bpp(src.GetPixelSize()), m_Xs(ResizeCells(nx, src.GetWidth(), src.GetWrapFlag())),
          m_Ys(ResizeCells(ny, src.GetHeight(), src.GetWrapFlag()))
    {
        // Leaving m_Rows empty is the signal for Row to use the map's own interpolation.
        if (!src.IsMapType(MAPTYPE_HF) || src.IsMosaic() || src.GetAllocMode() != MAPALLOC_RAM)
            return;
        m_Rows.resize(static_cast<size_t>(src.GetHeight()));
        for (int y = 0; y < src.GetHeight(); ++y)
            if (!(m_Rows[static_cast<size_t>(y)] = reinterpret_cast<const float*>(src.GetLinePtr(y))))
            {
                // One missing row gives up the fast path for the whole map, so Row never meets a
                // null pointer among the entries.
                m_Rows.clear();
                return;
            }
    }

    // Target pixels x1..x2 of row y into out.
    bool Row(int y, int x1, int x2, uint8_t* out)
    {
        const ResizeCell& cy = m_Ys[static_cast<size_t>(y)];
        if (m_Rows.empty())
        {
            for (int x = x1; x <= x2; ++x, out += m_Bpp)
                if (!m_Src.LinInterp(m_Xs[static_cast<size_t>(x)].Pos, cy.Pos, out))
                    return false;
            return true;
        }
        const float* r0 = m_Rows[static_cast<size_t>(cy.First)];
        const float* r1 = cy.Second >= 0 ? m_Rows[static_cast<size_t>(cy.Second)] : nullptr;
        const double fy = cy.Frac;
        float* dst = reinterpret_cast<float*>(out);
        for (int x = x1; x <= x2; ++x)
        {
            const ResizeCell& cx = m_Xs[static_cast<size_t>(x)];
            const double fx = cx.Frac;
            // The first sample always counts (its weight is above 0).
            double w = (1.0 - fx) * (1.0 - fy);
            // With fx = 0.25 and fy = 0.5 the four weights are 0.375, 0.125, 0.375 and 0.125, in
            // the order first row left, right, then second row left, right. Reordering the sums
            // could change the last bits of the result.
            double sum = r0[cx.First] * w;
            double weights = w;
            if (cx.Second >= 0)
            {
                w = fx * (1.0 - fy);
                sum += r0[cx.Second] * w;
                weights += w;
            }
            if (r1)
            {
                w = (1.0 - fx) * fy;
                sum += r1[cx.First] * w;
                weights += w;
                if (cx.Second >= 0)
                {
                    w = fx * fy;
                    sum += r1[cx.Second] * w;
                    weights += w;
                }
            }
            // The division stays even though the weights add up to about 1, because leaving it out
            // could also change the last bits.
            const float v = static_cast<float>(sum / weights);
            std::memcpy(dst++, &v, sizeof v);
        }
        return true;
    }

private:
    CMapWrap& m_Src;
    int m_Bpp;
    std::vector<ResizeCell> m_Xs;
    std::vector<ResizeCell> m_Ys;
    // Either empty or one pointer per source row. The pointers lead into the source's own memory,
    // so the sampler must not be used once that map has been freed.
    std::vector<const float*> m_Rows;
};

// Checks the arguments, prepares a target, resamples into it and, in place, moves the result back.
// False means either a reported failure or a user stop. A stop in the first pass leaves the
// source's pixels as they were, since nothing has been written to it yet.
bool ResampleMap(CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t flags)
{
    const char* const kFn = "calc_map_Resize";
    if (!pSrc)
        return ReportFailure(kFn, "NULL handle to source map");
    if (!pSrc->IsInitialised())
        return ReportFailure(kFn, "source map isn't initialised");
    if (nx < 1 || ny < 1)
        return ReportFailure(kFn, "invalid size arguments");
    // The first and last pixel of each row and column land on the source's
    // edges: a side of one pixel has no second one to spread over.
    if (nx < 2 || ny < 2)
        return ReportFailure(kFn, FormatStr("invalid size arguments\r\n - %d x %d is below the smallest size of 2 x 2", nx, ny));
    const int bpp = pSrc->GetPixelSize();
    if (bpp <= 0 || bpp > kMapAreaMaxPixelBytes)
        return ReportFailure(kFn, "cannot initialise pixel buffer");
    if (!MapsShell().HasProject())
        return ReportFailure(kFn, "cannot get map group");

    const int type = pSrc->GetMapType();
    // The square root turns the ratio of pixel counts into a ratio of side lengths: 1000 x 1000 at
    // scale 30 resized to 500 x 500 gives sqrt(4) * 30 = 60. It must be computed before the source
    // is freed.
    const float scale = static_cast<float>(
        std::sqrt(static_cast<double>(pSrc->GetPixelCount()) / (static_cast<double>(nx) * static_cast<double>(ny))) *
        pSrc->GetHorizScale());
    // The source cannot be its own target, as its old pixels are still being sampled while new
    // rows are written.
    const bool inPlace = !pDst || pDst == pSrc;
    CWorkingMap working;
    CMapWrap& target = inPlace ? working.Map : *pDst;
    // Tested before the target may be freed below; the hold itself is taken only once the target
    // has its final size.
    if (!inPlace && target.GetBusyFlag())
        return ReportFailure(kFn, "destination map is busy");
    if (target.IsInitialised() && (target.GetWidth() != nx || target.GetHeight() != ny))
    {
        if (!target.FreeMap(false))
            return ReportFailure(kFn, "cannot free destination map");
    }
    else if (target.IsInitialised() && !target.IsMapType(type))
        return ReportFailure(kFn, "map type mis-match");
    // Tested afresh instead of chained with else, because a target of another size has just been
    // freed and has to be created again here. One that already matched skips this and keeps its
    // own scale and wrap flag.
    if (!target.IsInitialised())
    {
        if (inPlace)
        {
            working.Folder = FormatStr("%s/ResampleMap/%d", maps_GetSessionTempDir().c_str(), maps_GetNamedUID("ResampleMap"));
            if (!working.Map.InitMosaic(nx, ny, 512, type, pSrc->GetName().c_str(), Join(working.Folder, "temp.mmf"), nullptr, scale,
                                        pSrc->GetWrapFlag(), false))
                return ReportFailure(kFn, "cannot initialise working mosaic");
        }
        else if (!target.InitMap(nx, ny, type, scale, pSrc->GetWrapFlag()))
            return ReportFailure(kFn, "cannot initialise working map");
    }

    CMapBusyHold srcBusy;
    CMapBusyHold dstBusy;
    if (!srcBusy.Take(*pSrc))
        return ReportFailure(kFn, "source map is busy");
    if (!inPlace && !dstBusy.Take(target))
        return ReportFailure(kFn, "destination map is busy");
    const bool range = HasAltRange(*pSrc);
    // The range is handed on as raw bytes and never interpreted, so the same buffers serve both
    // map types.
    uint8_t lo[8] = {};
    uint8_t hi[8] = {};
    if (range && !pSrc->GetMinMaxAlt(lo, hi))
        return ReportFailure(kFn, "cannot retrieve global scaling");

    // In place each pixel is counted twice, once when resampled and once when copied back: a 1000
    // x 1000 result has a total of 2,000,000, and the first pass ends at half.
    CMapAreaProgress progress(flags, "Resizing map", "Resize map", target.GetPixelCount() * (inPlace ? 2 : 1));
    if (flags & (MAPAREA_OWNPROGRESS | MAPAREA_CALCPROGRESS))
        WriteLogStr(FormatStr("calc_map_Resize2 - resizing '%s' (type %d) from %dx%d to %dx%d", pSrc->GetName().c_str(), type,
                              pSrc->GetWidth(), pSrc->GetHeight(), nx, ny));
    const auto start = std::chrono::steady_clock::now();
    bool aborted = false;

    ResizeSampler sampler(*pSrc, nx, ny);
    // Blocks the size of a mosaic's tiles, starting at 0, keep each block inside a single tile.
    const int block = target.IsMosaic() ? target.GetMosaicTileSize() : kResizeBlock;
    const bool walked = ForEachBlock(
        nx, ny, block,
        [&](int x1, int y1, int x2, int y2)
        {
            if (!WriteBlockRows(target, x1, y1, x2, y2, "call to CMapWrap::SetPixel failed", progress,
                                aborted,
                                [&](int y, uint8_t* px) {
                                    return sampler.Row(y, x1, x2, px) ||
                                           ReportFailure(kFn, "call to CMapWrap::LinInterp failed");
                                }))
                return false;
            // A mosaic target keeps the source's range as its global range.
            if (range)
                target.SetMinMaxAlt(lo, hi);
            return true;
        });
    WriteLogStr(FormatStr("calc_map_Resize - lininterp done in %dms",
                          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count())));
    if (aborted)
        WriteLogStr("calc_map_Resize - aborted by the user");
    // Covers the user stop as well as a failure, and comes before the source is touched in place.
    if (!walked)
        return false;

    if (inPlace)
    {
        const bool fileMosaic = pSrc->GetAllocMode() == MAPALLOC_MOSAIC;
        // Gathered before FreeMap, because the re-creation needs the format, file path, name, tile
        // size and project flag that the source had.
        CMosaicIdentity identity;
        if (fileMosaic)
        {
            identity = {pSrc->GetFormatShared(), pSrc->GetFilePath(), pSrc->GetName(), pSrc->GetMosaicTileSize(),
                        pSrc->GetProjectMapFlag()};
            // Checked while the source still exists, so a missing format leaves the map as it was.
            if (!identity.Format)
                return ReportFailure(kFn, "cannot get mosaic format");
        }
        const int newType = working.Map.GetMapType();
        const bool wrap = working.Map.GetWrapFlag();
        // The hold is given up so that the map can be freed and re-created, and is taken again
        // before any pixels are copied back.
        srcBusy.ReleaseAll();
        // From here on the resampled picture exists only in the working mosaic until the copy
        // below has finished.
        if (!pSrc->FreeMap(false))
            return ReportFailure(kFn, fileMosaic ? "cannot re-initialise map" : "cannot re-initialise mosaic");
        if (fileMosaic)
        {
            if (!identity.Recreate(*pSrc, nx, ny, identity.TileSize, newType, scale, wrap))
                return ReportFailure(kFn, "cannot re-initialise map");
        }
        else if (!pSrc->InitMap(nx, ny, newType, scale, wrap))
            return ReportFailure(kFn, "cannot re-initialise mosaic");
        if (!srcBusy.Take(*pSrc))
            return ReportFailure(kFn, "source map is busy");

        // The blocks follow the tiles of the map being written if it has any, otherwise those of
        // the working mosaic being read.
        const int backBlock = pSrc->IsMosaic() ? pSrc->GetMosaicTileSize() : working.Map.GetMosaicTileSize();
        bool abortedBack = false;
        const bool copied = ForEachBlock(
            nx, ny, backBlock,
            [&](int x1, int y1, int x2, int y2)
            {
                if (!WriteBlockRows(*pSrc, x1, y1, x2, y2, "call to CMapWrap::SetPixel failed (2)", progress,
                                    abortedBack,
                                    [&](int y, uint8_t* px)
                                    {
                                        return maps_MoveSpan(working.Map, x1, y, x2 - x1 + 1, px, false) ||
                                               ReportFailure(kFn, "call to CMapWrap::GetPixel failed");
                                    }))
                    return false;
                if (range)
                    pSrc->SetMinMaxAlt(lo, hi);
                return true;
            });
        if (abortedBack)
            WriteLogStr("calc_map_Resize - aborted by the user");
        if (!copied)
            return false;
    }

    // The source is saved whether or not it was the target. A failed save is reported but does not
    // change the result, as the resized pixels are already in the map.
    if (pSrc->GetAllocMode() == MAPALLOC_MOSAIC && !pSrc->GetMosaic()->SaveMosaic())
        ReportFailure(kFn, "call to CMapWrap::SaveMosaic failed");
    if (!inPlace && target.GetAllocMode() == MAPALLOC_MOSAIC && !target.GetMosaic()->SaveMosaic())
        ReportFailure(kFn, "call to CMapWrap::SaveMosaic failed (2)");
    CMapWrap& result = inPlace ? *pSrc : target;
    if (range)
        result.GetMinMaxAlt(lo, hi);
    // The pixels were written past the mip levels.
    if (result.GetMipMapList().nItems() > 0)
        result.ClearMipMaps();
    // Reached only after every pixel has been written, so a stopped or failed run does not set
    // these flags.
    result.SetMapFlag(MAPFLAG_READY, true);
    result.SetMapFlag(MAPFLAG_MODIFIED, true);
    return true;
}
} // namespace

bool IMapsShell::ResampleMap(CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t flags)
{
    // The leading :: selects the file's own function; without it the name would find this member
    // and call itself.
    return ::ResampleMap(pSrc, pDst, nx, ny, flags);
}

bool maps_ResampleMap(CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t flags)
{
    // Going through MapsShell() lets a shell that overrides ResampleMap take the call.
    return MapsShell().ResampleMap(pSrc, pDst, nx, ny, flags);
}
