// The map area operations: zero, resize, copy.
#include "calc/heightfield/MapAreas.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "maps/MapResample.h"
#include "maps/MapsShell.h"
#include "project/model/CMapGroup.h"

namespace
{
// Clears, resizes and copies rectangles of maps, and publishes the three operations in a table of
// named functions. Zeroing runs a per-pixel kernel through the map's own iterator, and resizing is
// handed to the resampler. Copying checks the request, creates the destination if it is not
// initialised, then moves pixels block by block through a one-row buffer. When source and
// destination are the same map, the area goes to a working map first, the source is rebuilt at the
// copied size, and a second copy fills it.
constexpr int kCopyBlock = 512;
// Progress and abort are polled once at least this many pixels are pending. With full 512-pixel
// rows that is every second row, so an abort waits for at most a few rows.
constexpr int64_t kCopyProgressStep = 1024;

// The largest multiple of step at or below v.
int FloorTo(int v, int step)
{
    // Integer division rounds toward zero, so a negative v that is not a multiple needs one more
    // step down: v = -5, step = 512 gives q = 0, corrected to -1, so the result is -512. An exact
    // -512 gives q = -1 and stays. Copies from a wrapping source can start at negative coordinates
    // and rely on this.
    const int q = v / step;
    return (q * step > v ? q - 1 : q) * step;
}

int ZeroKernel(CMapWrap* map, int, int, uint8_t* pixel, CoMapRecord*, int, void*)
{
    // The length comes from the map's pixel size, so the one kernel clears a pixel of whatever
    // type the map holds.
    std::memset(pixel, 0, static_cast<size_t>(map->GetPixelSize()));
    return 3;
}
} // namespace

// --- Zero --------------------------------------------------------------------------------

bool calc_map_ZeroArea(CMapWrap* pMap, int x0, int y0, int nx, int ny)
{
    const char* const kFn = "calc_map_ZeroArea";
    if (!pMap)
        return ReportFailure(kFn, "invalid map handle");
    if (!pMap->IsInitialised())
        return ReportFailure(kFn, "map is not initialised");
    if (pMap->GetPixelSize() <= 0 || pMap->GetPixelSize() > kMapAreaMaxPixelBytes)
        return ReportFailure(kFn, "cannot initialise pixel buffer");
    // The corners are inclusive and ordered x, x, y, y: x0 = 10 with nx = 5 covers columns 10 to
    // 14.
    const rect32 area{x0, x0 + nx - 1, y0, y0 + ny - 1};
    // Only the lowest bit of the result is tested for success, so comparing the whole value with 1
    // would not be equivalent.
    if (!(pMap->Iterate(ZeroKernel, nullptr, &area, ITERATE_BUSY, nullptr) & 1))
        return ReportFailure(kFn, "call to CMapWrap::Iterate failed");
    return true;
}

// --- Resize ------------------------------------------------------------------------------

bool calc_map_Resize(CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t flags)
{
    return maps_ResampleMap(pSrc, pDst, nx, ny, flags);
}

// --- Copy --------------------------------------------------------------------------------

namespace
{
// The copy with the project its caller has, if any: a call by name without
// a project fails after the map checks, as it always did.
bool CopyArea(CMapGroup* pGroup, CMapWrap* pSrc, int sx0, int sy0, int snx, int sny, CMapWrap* pDst, int dx0, int dy0,
              uint32_t flags)
{
    const char* const kFn = "calc_map_CopyArea";
    if (!pSrc)
        return ReportFailure(kFn, "invalid source map");
    if (!pDst)
        return ReportFailure(kFn, "invalid destination map");
    if (!pGroup)
        return ReportFailure(kFn, "cannot get map group");
    // A crop cannot write into the map it is reading, so dst is bound to a local working map
    // instead. All later code up to the crop uses dst and need not know which case it is in.
    const bool inPlace = pSrc == pDst;
    CWorkingMap working;
    CMapWrap& dst = inPlace ? working.Map : *pDst;

    if (!pSrc->IsInitialised())
        return ReportFailure(kFn, "source map is not initialised");
    if (snx < 1 || sny < 1)
        return ReportFailure(kFn, "invalid copy size");
    // Last column and row, inclusive: sx0 = 100 with snx = 50 ends at 149, which needs a source at
    // least 150 wide.
    const int sx2 = sx0 + snx - 1;
    const int sy2 = sy0 + sny - 1;
    const int srcW = pSrc->GetWidth();
    const int srcH = pSrc->GetHeight();
    // A wrapping source may be read beyond its edges, so only other sources must contain the whole
    // rectangle.
    if (!pSrc->GetWrapFlag())
    {
        if (sx0 < 0 || sy0 < 0)
            return ReportFailure(kFn, FormatStr("invalid source coord origin (sx=%d, sy=%d)", sx0, sy0));
        if (sx2 >= srcW || sy2 >= srcH)
            return ReportFailure(kFn, FormatStr("invalid source extents\r\n - snx=%d, sny=%d\r\n - sx0=%d, sy0=%d\r\n - sx2=%d, "
                                                "sy2=%d\r\n - source size is %d x %d",
                                                snx, sny, sx0, sy0, sx2, sy2, srcW, srcH));
    }

    // Type and scale are kept in locals because the crop needs them again after the source has
    // been freed.
    const int type = pSrc->GetMapType();
    const float scale = pSrc->GetHorizScale();
    // Matching the source's tile size keeps each block within one source tile. The same value
    // becomes the tile size of a mosaic destination created below.
    const int block = pSrc->IsMosaic() ? pSrc->GetMosaicTileSize() : kCopyBlock;
    if (!dst.IsInitialised())
    {
        if (pSrc->GetAllocMode() == MAPALLOC_MOSAIC)
        {
            // Holding the shared pointer keeps the format alive while its raw pointer is passed to
            // InitMosaic.
            std::shared_ptr<CMosaicTileFormat> format = pSrc->GetFormatShared();
            if (!format)
                format = MapsShell().DefaultTileFormat(pSrc->GetName(), type);
            if (!format)
                return ReportFailure(kFn, "cannot get mosaic format variable");
            std::string path;
            // A named destination in a project with a path is stored beside the project: project
            // "Alps" and map "Rock" give Alps_Rock/Alps_Rock under the project folder. Otherwise
            // the mosaic goes to the session's temporary directory.
            if (!dst.GetName().empty() && pGroup->HasProjectPath())
            {
                const std::string leaf = pGroup->GetProjectName() + "_" + dst.GetName();
                path = Join(Join(pGroup->GetProjectFolder(), leaf), leaf);
            }
            else
            {
                // The number keeps temporary mosaics apart; 7 gives the folder Temp7 with the tile
                // path Temp7 inside it.
                const int k = maps_GetNamedUID("calc_map_CopyArea");
                const std::string folder = FormatStr("%s/calc_map_CopyArea/Temp%d", maps_GetSessionTempDir().c_str(), k);
                path = Join(folder, FormatStr("Temp%d", k));
                if (inPlace)
                    working.Folder = folder;
            }
            if (!dst.InitMosaic(snx, sny, block, type, dst.GetName().c_str(), path, format.get(), scale, false, true))
                return ReportFailure(kFn, "cannot initialise mosaic map");
        }
        else if (!dst.InitMap(snx, sny, type, scale, false))
            return ReportFailure(kFn, "cannot initialise map");
    }

    int copyW = snx;
    int copyH = sny;
    if (dst.GetWrapFlag())
    {
        if (dx0 < 0 || dy0 < 0)
            return ReportFailure(kFn, "invalid destination coordinates");
        copyW = std::min(snx, dst.GetWidth() - dx0);
        copyH = std::min(sny, dst.GetHeight() - dy0);
        if (copyW < 1)
            return ReportFailure(kFn, "invalid destination coordinates / copy width");
        if (copyH < 1)
            return ReportFailure(kFn, "invalid destination coordinates / copy height");
    }
    // Rows are moved as raw bytes without conversion, so an existing destination must already have
    // the source's type.
    if (!dst.IsMapType(type))
        return ReportFailure(kFn, "map type mis-match");
    const int bpp = pSrc->GetPixelSize();
    if (bpp <= 0 || bpp > kMapAreaMaxPixelBytes)
        return ReportFailure(kFn, "cannot initialise pixel buffer");

    {
        // The inner scope ends both holds before the crop starts, since the crop frees the source
        // and its nested copy takes holds on the same two maps again.
        CMapBusyHold srcBusy;
        CMapBusyHold dstBusy;
        if (!srcBusy.Take(*pSrc))
            return ReportFailure(kFn, "source map is busy");
        if (!dstBusy.Take(dst))
        {
            srcBusy.ReleaseAll();
            return ReportFailure(kFn, "destination map is busy");
        }
        // The product is formed in 64 bits, because an area such as 65536 x 65536 does not fit an
        // int.
        CMapAreaProgress progress(flags, "Copying map area", "Copy map area", static_cast<int64_t>(copyW) * copyH);

        const int dstW = dst.GetWidth();
        const int dstH = dst.GetHeight();
        // One block width is enough, since the loops below never pass copyRow a span longer than
        // block.
        std::vector<uint8_t> row(static_cast<size_t>(block) * static_cast<size_t>(bpp));
        int64_t pending = 0;
        bool rowsWritten = false;
        // One row of a block: read whole when it lies inside the source,
        // else pixel by pixel across the source's edges; written whole when
        // it lies inside the destination, else pixel by pixel (across a
        // wrapping destination's edges, or failing outside another).
        auto copyRow = [&](int y, int xa, int xb) {
            const int n = xb - xa + 1;
            if (xa >= 0 && xb < srcW && y >= 0 && y < srcH)
            {
                if (!maps_MoveSpan(*pSrc, xa, y, n, row.data(), false))
                    return ReportFailure(kFn, "call to GetPixel failed for source map");
            }
            else
                for (int i = 0; i < n; ++i)
                    if (!pSrc->GetPixel(xa + i, y, row.data() + static_cast<int64_t>(i) * bpp))
                        return ReportFailure(kFn, "call to GetPixel failed for source map");
            // Moves source coordinates to the destination: with sx0 = 500 and dx0 = 20, source
            // column 600 lands in column 120.
            const int dx = xa - sx0 + dx0;
            const int dy = y - sy0 + dy0;
            if (dx >= 0 && dx + n <= dstW && dy >= 0 && dy < dstH)
            {
                if (!maps_MoveSpan(dst, dx, dy, n, row.data(), true))
                    return ReportFailure(kFn, "call to SetPixel failed for destination map");
                // Set only for whole-row writes, and read after the loops to decide whether cached
                // data must be dropped.
                rowsWritten = true;
            }
            else
                for (int i = 0; i < n; ++i)
                    if (!dst.SetPixel(dx + i, dy, row.data() + static_cast<int64_t>(i) * bpp))
                        return ReportFailure(kFn, "call to SetPixel failed for destination map");
            pending += n;
            if (pending >= kCopyProgressStep)
            {
                // An abort is logged rather than reported as a failure, and rows already copied
                // stay in the destination.
                if (!progress.Advance(pending))
                {
                    WriteLogStr("calc_map_CopyArea - aborted by the user");
                    return false;
                }
                pending = 0;
            }
            return true;
        };
        bool ok = true;
        // Blocks start on multiples of block, not at the rectangle's corner, and are then trimmed
        // to it. With sx0 = 700 and block = 512 the first block starts at 512 and copies columns
        // from 700 up to 1023 at most. The ok tests stop all three loops at the first failed row.
        for (int by = FloorTo(sy0, block); ok && by <= sy2; by += block)
            for (int bx = FloorTo(sx0, block); ok && bx <= sx2; bx += block)
            {
                const int xa = std::max(bx, sx0);
                const int xb = std::min(bx + block - 1, sx2);
                for (int y = std::max(by, sy0); ok && y <= std::min(by + block - 1, sy2); ++y)
                    ok = copyRow(y, xa, xb);
            }
        // Done before ok is tested, so that a failed or aborted copy does not leave a stale range
        // or mip levels over the rows it did write.
        if (rowsWritten)
        {
            // Whole rows were written past the cached range and the mip levels.
            dst.ResetMinMaxAlt();
            if (dst.GetMipMapList().nItems() > 0)
                dst.ClearMipMaps();
        }
        if (!ok)
            return false;
    }
    // Reached only after a complete copy.
    dst.SetMapFlag(MAPFLAG_MODIFIED, true);
    dst.SetMapFlag(MAPFLAG_READY, true);
    if (!inPlace)
        return true;

    // The crop: the source again at the copied size, filled from the copy.
    const bool fileMosaic = pSrc->GetAllocMode() == MAPALLOC_MOSAIC;
    // Gathered while the source still exists, as freeing it comes next. The format is cloned so
    // the rebuild does not depend on the source's own object, and a missing format fails here with
    // the source still intact.
    CMosaicIdentity identity;
    if (fileMosaic)
    {
        std::shared_ptr<CMosaicTileFormat> format = pSrc->GetFormatShared();
        if (!format)
            return ReportFailure(kFn, "cannot retrieve mosaic format");
        identity = {format->Clone(), pSrc->GetFilePath(), pSrc->GetName(), block, pSrc->GetProjectMapFlag()};
        if (!identity.Format)
            return ReportFailure(kFn, "cannotcopy mosaic format");
    }
    // From here on the cropped pixels exist only in the working map, so every check that can be
    // made beforehand belongs above this line.
    if (!pSrc->FreeMap(false))
        return ReportFailure(kFn, fileMosaic ? "cannot re-initialise source mosaic map" : "cannot re-initialise source map");
    if (fileMosaic)
    {
        if (!identity.Recreate(*pSrc, copyW, copyH, block, type, scale, false))
            return ReportFailure(kFn, "cannot re-initialise source mosaic map");
    }
    else if (!pSrc->InitMap(copyW, copyH, type, scale, false))
        return ReportFailure(kFn, "cannot re-initialise source map");
    // The two maps now differ, so this call takes the ordinary path and the recursion stops at one
    // level. The source was just created at the copied size, so both offsets are zero.
    if (!CopyArea(pGroup, &working.Map, 0, 0, copyW, copyH, pSrc, 0, 0, flags))
        return ReportFailure(kFn, "recursive call to calc_map_CopyArea2 failed");
    return true;
}
} // namespace

// Taking the project by reference means a caller in code always supplies one; the missing-project
// failure can come only from the call by name.
bool calc_map_CopyArea(CMapGroup& group, CMapWrap* pSrc, int sx0, int sy0, int snx, int sny, CMapWrap* pDst, int dx0,
                       int dy0, uint32_t flags)
{
    return CopyArea(&group, pSrc, sx0, sy0, snx, sny, pDst, dx0, dy0, flags);
}

// --- Registered names ----------------------------------------------------------------------

namespace
{
// Flags (item 5) is read with the others and has no effect.
bool qelfunc_calc_map_ZeroArea(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.map.ZeroArea", pRval, pArgs,
                    [](CalcArgs& a) { return calc_map_ZeroArea(a.Map(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4)); });
}

bool qelfunc_calc_map_Resize(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.map.Resize", pRval, pArgs,
                    [](CalcArgs& a) { return calc_map_Resize(a.Map(0), a.Map(1), a.Int(2), a.Int(3), a.UInt(4)); });
}

bool qelfunc_calc_map_CopyArea(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.map.CopyArea", pRval, pArgs, [](CalcArgs& a) {
        // Goes straight to CopyArea because the project pointer may be null here, which the public
        // form's reference cannot express.
        return CopyArea(a.Group(), a.Map(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Map(5), a.Int(6), a.Int(7),
                        a.UInt(8));
    });
}

// Each script name appears here and in its wrapper's CalcWrap call, so a rename has to change
// both.
const HostFnRow kRows[] = {
    CalcRow("calc.map.ZeroArea", qelfunc_calc_map_ZeroArea, "qelfunc_calc_map_ZeroArea", CalcForm::Ordinary,
            false, " value", {{{"hMap"}, {}, {}, {"snx"}, {"sny"}}}),
    CalcRow("calc.map.Resize", qelfunc_calc_map_Resize, "qelfunc_calc_map_Resize", CalcForm::Ordinary, false,
            " value", {{{}, {nullptr, HostFnHandle::Map, true}}}),
    CalcRow("calc.map.CopyArea", qelfunc_calc_map_CopyArea, "qelfunc_calc_map_CopyArea", CalcForm::Ordinary,
            false, " value"),
};
} // namespace

// The span points at a constant array with static lifetime, so callers may keep it.
std::span<const HostFnRow> Calc_MapAreaRows()
{
    return kRows;
}
