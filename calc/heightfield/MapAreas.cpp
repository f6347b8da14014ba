// The map area operations: zero, resize, copy.
#include "calc/heightfield/MapAreas.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ProjectAccess.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "maps/MapsShell.h"
#include "project/CMapGroup.h"

namespace
{
constexpr int kMaxPixelBytes = 16;
constexpr int kResizeBlock = 256;
constexpr int kCopyBlock = 512;
constexpr int64_t kCopyProgressStep = 1024;

bool HasAltRange(const CMapWrap& map)
{
    return map.IsMapType(MAPTYPE_HF) || map.IsMapType(MAPTYPE_WM);
}

CMapGroup* OpenGroup()
{
    CMapGroup* pGroup = nullptr;
    return GetMapGroup(&pGroup) ? pGroup : nullptr;
}

// The largest multiple of step at or below v.
int FloorTo(int v, int step)
{
    const int q = v / step;
    return (q * step > v ? q - 1 : q) * step;
}

// A map that lives only during one operation: its tiles are dropped, not
// written, and the folder it was given is deleted with it.
class WorkingMap
{
public:
    WorkingMap() = default;
    ~WorkingMap()
    {
        if (Map.IsMosaic())
            (void)Map.FreeMosaic();
        (void)Map.FreeMap(true);
        if (!Folder.empty())
            (void)DeleteDir(Folder);
    }
    WorkingMap(const WorkingMap&) = delete;
    WorkingMap& operator=(const WorkingMap&) = delete;

    CMapWrap Map;
    std::string Folder;
};

// Progress as the operation's flags ask for it: an own box, or a stage of
// the project's calculation, which ends with the operation.
class AreaProgress
{
public:
    AreaProgress(CMapGroup& group, uint32_t flags, const char* title, const char* stage, int64_t total)
        : m_Group(group), m_Total(total)
    {
        if (flags & MAPAREA_OWNPROGRESS)
            m_pBox = MapsShell().OpenProgressBox(title, total, 0);
        else if (flags & MAPAREA_CALCPROGRESS)
        {
            m_Group.StartCalcProgress(title, true, true);
            m_Group.AddCalcStage(stage);
            m_Stage = true;
        }
    }
    ~AreaProgress()
    {
        if (m_Stage)
            m_Group.AdvanceCalcStage();
    }
    AreaProgress(const AreaProgress&) = delete;
    AreaProgress& operator=(const AreaProgress&) = delete;

    // False once the user aborted.
    [[nodiscard]] bool Advance(int64_t count)
    {
        m_Count += count;
        if (m_pBox)
            return m_pBox->SetPos(m_Count);
        if (m_Stage)
            return m_Group.SetCalcProgress(static_cast<uint64_t>(m_Count), static_cast<uint64_t>(m_Total));
        return true;
    }

private:
    CMapGroup& m_Group;
    int64_t m_Total;
    int64_t m_Count = 0;
    bool m_Stage = false;
    std::unique_ptr<IMapProgressBox> m_pBox;
};

// Row pointers into a block of a map that lies within one storage block
// (the map in RAM, or one mosaic tile, locked while the block is open).
class BlockRows
{
public:
    BlockRows(CMapWrap& map, int x1, int y1) : m_Map(map), m_X1(x1), m_Bpp(map.GetPixelSize())
    {
        if (!map.IsMosaic())
        {
            m_Open = map.GetAllocMode() == MAPALLOC_RAM;
            return;
        }
        const int ts = map.GetMosaicTileSize();
        if (ts <= 0)
            return;
        m_Tx = x1 / ts;
        m_Ty = y1 / ts;
        if (!map.SetMosaicTileLock(m_Tx, m_Ty, true))
            return;
        m_Locked = true;
        m_pTile = map.GetMosaicSubMap(m_Tx, m_Ty);
        m_X1 = x1 - m_Tx * ts;
        m_Y0 = m_Ty * ts;
        m_Open = m_pTile != nullptr;
    }
    ~BlockRows() { (void)Close(); }
    BlockRows(const BlockRows&) = delete;
    BlockRows& operator=(const BlockRows&) = delete;

    bool IsOpen() const { return m_Open; }
    // The pixel at the block's left edge in map row y; null when it cannot be had.
    uint8_t* Row(int y)
    {
        uint8_t* line = m_pTile ? m_pTile->GetLinePtr(y - m_Y0) : m_Map.GetLinePtr(y);
        return line ? line + static_cast<int64_t>(m_X1) * m_Bpp : nullptr;
    }
    void MarkWritten() { m_Written = true; }
    // Marks a written tile and unlocks it; false when the mark failed.
    bool Close()
    {
        if (!m_Locked)
            return true;
        const bool marked = !m_Written || m_Map.MarkMosaicTileModified(m_Tx, m_Ty);
        m_Map.SetMosaicTileLock(m_Tx, m_Ty, false);
        m_Locked = false;
        return marked;
    }

private:
    CMapWrap& m_Map;
    CSubMap* m_pTile = nullptr;
    int m_X1;
    int m_Y0 = 0;
    int m_Bpp;
    int m_Tx = 0;
    int m_Ty = 0;
    bool m_Open = false;
    bool m_Locked = false;
    bool m_Written = false;
};

// Copies n pixels of row y from x on between a map and a buffer, row
// pointers of the map in RAM or of each mosaic tile the span crosses. The
// span must lie inside the map.
bool MoveSpan(CMapWrap& map, int x, int y, int n, uint8_t* buf, bool write)
{
    const int bpp = map.GetPixelSize();
    if (!map.IsMosaic())
    {
        uint8_t* line = map.GetLinePtr(y);
        if (!line)
            return false;
        line += static_cast<int64_t>(x) * bpp;
        std::memcpy(write ? line : buf, write ? buf : line, static_cast<size_t>(n) * static_cast<size_t>(bpp));
        return true;
    }
    const int ts = map.GetMosaicTileSize();
    while (n > 0)
    {
        const int count = std::min(n, (x / ts + 1) * ts - x);
        BlockRows rows(map, x, y);
        uint8_t* line = rows.IsOpen() ? rows.Row(y) : nullptr;
        if (!line)
            return false;
        std::memcpy(write ? line : buf, write ? buf : line, static_cast<size_t>(count) * static_cast<size_t>(bpp));
        if (write)
            rows.MarkWritten();
        if (!rows.Close())
            return false;
        buf += static_cast<int64_t>(count) * bpp;
        x += count;
        n -= count;
    }
    return true;
}

// Calls fn(x1, y1, x2, y2) for each size x size block of an nx x ny map,
// block columns outside and block rows inside, the last ones cut at the edge.
template <typename Fn>
bool ForEachBlock(int nx, int ny, int size, Fn&& fn)
{
    for (int bx = 0; bx < nx; bx += size)
        for (int by = 0; by < ny; by += size)
            if (!fn(bx, by, std::min(bx + size, nx) - 1, std::min(by + size, ny) - 1))
                return false;
    return true;
}

// Where target position i of n falls on the source's 0..size-1: the cell's
// first sample, its second (-1 beyond an edge that does not wrap) and the
// fraction between them.
struct ResizeCell
{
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
        c.Pos = static_cast<double>(i) * static_cast<double>(size - 1) / static_cast<double>(n - 1);
        c.First = static_cast<int64_t>(c.Pos); // never negative
        c.Frac = c.Pos - static_cast<double>(c.First);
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
        if (!src.IsMapType(MAPTYPE_HF) || src.IsMosaic() || src.GetAllocMode() != MAPALLOC_RAM)
            return;
        m_Rows.resize(static_cast<size_t>(src.GetHeight()));
        for (int y = 0; y < src.GetHeight(); ++y)
            if (!(m_Rows[static_cast<size_t>(y)] = reinterpret_cast<const float*>(src.GetLinePtr(y))))
            {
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
    std::vector<const float*> m_Rows;
};

// What a file mosaic is re-created with at another size.
struct MosaicIdentity
{
    std::shared_ptr<CMosaicTileFormat> Format;
    std::string Path;
    std::string Name;
    int TileSize = 0;
    bool ProjectMap = false;

    bool Recreate(CMapWrap& map, int nx, int ny, int tileSize, int type, float scale, bool wrap) const
    {
        if (!map.InitMosaic(nx, ny, tileSize, type, Name.c_str(), Path, Format.get(), scale, wrap, true))
            return false;
        map.SetProjectMapFlag(ProjectMap);
        return true;
    }
};

int ZeroKernel(CMapWrap* map, int, int, uint8_t* pixel, CoMapRecord*, int, void*)
{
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
    if (pMap->GetPixelSize() <= 0 || pMap->GetPixelSize() > kMaxPixelBytes)
        return ReportFailure(kFn, "cannot initialise pixel buffer");
    const rect32 area{x0, x0 + nx - 1, y0, y0 + ny - 1};
    if (!(pMap->Iterate(ZeroKernel, nullptr, &area, ITERATE_BUSY, nullptr) & 1))
        return ReportFailure(kFn, "call to CMapWrap::Iterate failed");
    return true;
}

// --- Resize ------------------------------------------------------------------------------

bool calc_map_Resize(CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t flags)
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
    if (bpp <= 0 || bpp > kMaxPixelBytes)
        return ReportFailure(kFn, "cannot initialise pixel buffer");
    CMapGroup* pGroup = OpenGroup();
    if (!pGroup)
        return ReportFailure(kFn, "cannot get map group");

    const int type = pSrc->GetMapType();
    const float scale = static_cast<float>(
        std::sqrt(static_cast<double>(pSrc->GetPixelCount()) / (static_cast<double>(nx) * static_cast<double>(ny))) *
        pSrc->GetHorizScale());
    const bool inPlace = !pDst || pDst == pSrc;
    WorkingMap working;
    CMapWrap& target = inPlace ? working.Map : *pDst;
    if (!inPlace && target.GetBusyFlag())
        return ReportFailure(kFn, "destination map is busy");
    if (target.IsInitialised() && (target.GetWidth() != nx || target.GetHeight() != ny))
    {
        if (!target.FreeMap(false))
            return ReportFailure(kFn, "cannot free destination map");
    }
    else if (target.IsInitialised() && !target.IsMapType(type))
        return ReportFailure(kFn, "map type mis-match");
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
    uint8_t lo[8] = {};
    uint8_t hi[8] = {};
    if (range && !pSrc->GetMinMaxAlt(lo, hi))
        return ReportFailure(kFn, "cannot retrieve global scaling");

    AreaProgress progress(*pGroup, flags, "Resizing map", "Resize map", target.GetPixelCount() * (inPlace ? 2 : 1));
    if (flags & (MAPAREA_OWNPROGRESS | MAPAREA_CALCPROGRESS))
        WriteLogStr(FormatStr("calc_map_Resize2 - resizing '%s' (type %d) from %dx%d to %dx%d", pSrc->GetName().c_str(), type,
                              pSrc->GetWidth(), pSrc->GetHeight(), nx, ny));
    const auto start = std::chrono::steady_clock::now();
    bool aborted = false;

    ResizeSampler sampler(*pSrc, nx, ny);
    const int block = target.IsMosaic() ? target.GetMosaicTileSize() : kResizeBlock;
    const bool walked = ForEachBlock(nx, ny, block, [&](int x1, int y1, int x2, int y2) {
        BlockRows rows(target, x1, y1);
        if (!rows.IsOpen())
            return ReportFailure(kFn, "call to CMapWrap::SetPixel failed");
        for (int y = y1; y <= y2; ++y)
        {
            uint8_t* px = rows.Row(y);
            if (!px)
                return ReportFailure(kFn, "call to CMapWrap::SetPixel failed");
            rows.MarkWritten();
            if (!sampler.Row(y, x1, x2, px))
                return ReportFailure(kFn, "call to CMapWrap::LinInterp failed");
            if (!progress.Advance(x2 - x1 + 1))
            {
                aborted = true;
                return false;
            }
        }
        if (!rows.Close())
            return ReportFailure(kFn, "call to CMapWrap::SetPixel failed");
        // A mosaic target keeps the source's range as its global range.
        if (range)
            (void)target.SetMinMaxAlt(lo, hi);
        return true;
    });
    WriteLogStr(FormatStr("calc_map_Resize - lininterp done in %dms",
                          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count())));
    if (aborted)
        WriteLogStr("calc_map_Resize - aborted by the user");
    if (!walked)
        return false;

    if (inPlace)
    {
        const bool fileMosaic = pSrc->GetAllocMode() == MAPALLOC_MOSAIC;
        MosaicIdentity identity;
        if (fileMosaic)
        {
            identity = {pSrc->GetFormatShared(), pSrc->GetFilePath(), pSrc->GetName(), pSrc->GetMosaicTileSize(),
                        pSrc->GetProjectMapFlag()};
            if (!identity.Format)
                return ReportFailure(kFn, "cannot get mosaic format");
        }
        const int newType = working.Map.GetMapType();
        const bool wrap = working.Map.GetWrapFlag();
        srcBusy.ReleaseAll();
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

        const int backBlock = pSrc->IsMosaic() ? pSrc->GetMosaicTileSize() : working.Map.GetMosaicTileSize();
        const bool copied = ForEachBlock(nx, ny, backBlock, [&](int x1, int y1, int x2, int y2) {
            BlockRows rows(*pSrc, x1, y1);
            if (!rows.IsOpen())
                return ReportFailure(kFn, "call to CMapWrap::SetPixel failed (2)");
            for (int y = y1; y <= y2; ++y)
            {
                uint8_t* px = rows.Row(y);
                if (!px)
                    return ReportFailure(kFn, "call to CMapWrap::SetPixel failed (2)");
                rows.MarkWritten();
                if (!MoveSpan(working.Map, x1, y, x2 - x1 + 1, px, false))
                    return ReportFailure(kFn, "call to CMapWrap::GetPixel failed");
                if (!progress.Advance(x2 - x1 + 1))
                {
                    WriteLogStr("calc_map_Resize - aborted by the user");
                    return false;
                }
            }
            if (!rows.Close())
                return ReportFailure(kFn, "call to CMapWrap::SetPixel failed (2)");
            if (range)
                (void)pSrc->SetMinMaxAlt(lo, hi);
            return true;
        });
        if (!copied)
            return false;
    }

    if (pSrc->GetAllocMode() == MAPALLOC_MOSAIC && !pSrc->GetMosaic()->SaveMosaic())
        (void)ReportFailure(kFn, "call to CMapWrap::SaveMosaic failed");
    if (!inPlace && target.GetAllocMode() == MAPALLOC_MOSAIC && !target.GetMosaic()->SaveMosaic())
        (void)ReportFailure(kFn, "call to CMapWrap::SaveMosaic failed (2)");
    CMapWrap& result = inPlace ? *pSrc : target;
    if (range)
        (void)result.GetMinMaxAlt(lo, hi);
    // The pixels were written past the mip levels.
    if (result.GetMipMapList().nItems() > 0)
        result.ClearMipMaps();
    result.SetMapFlag(MAPFLAG_READY, true);
    result.SetMapFlag(MAPFLAG_MODIFIED, true);
    return true;
}

// --- Copy --------------------------------------------------------------------------------

bool calc_map_CopyArea(CMapWrap* pSrc, int sx0, int sy0, int snx, int sny, CMapWrap* pDst, int dx0, int dy0, uint32_t flags)
{
    const char* const kFn = "calc_map_CopyArea";
    if (!pSrc)
        return ReportFailure(kFn, "invalid source map");
    if (!pDst)
        return ReportFailure(kFn, "invalid destination map");
    CMapGroup* pGroup = OpenGroup();
    if (!pGroup)
        return ReportFailure(kFn, "cannot get map group");
    const bool inPlace = pSrc == pDst;
    WorkingMap working;
    CMapWrap& dst = inPlace ? working.Map : *pDst;

    if (!pSrc->IsInitialised())
        return ReportFailure(kFn, "source map is not initialised");
    if (snx < 1 || sny < 1)
        return ReportFailure(kFn, "invalid copy size");
    const int sx2 = sx0 + snx - 1;
    const int sy2 = sy0 + sny - 1;
    const int srcW = pSrc->GetWidth();
    const int srcH = pSrc->GetHeight();
    if (!pSrc->GetWrapFlag())
    {
        if (sx0 < 0 || sy0 < 0)
            return ReportFailure(kFn, FormatStr("invalid source coord origin (sx=%d, sy=%d)", sx0, sy0));
        if (sx2 >= srcW || sy2 >= srcH)
            return ReportFailure(kFn, FormatStr("invalid source extents\r\n - snx=%d, sny=%d\r\n - sx0=%d, sy0=%d\r\n - sx2=%d, "
                                                "sy2=%d\r\n - source size is %d x %d",
                                                snx, sny, sx0, sy0, sx2, sy2, srcW, srcH));
    }

    const int type = pSrc->GetMapType();
    const float scale = pSrc->GetHorizScale();
    const int block = pSrc->IsMosaic() ? pSrc->GetMosaicTileSize() : kCopyBlock;
    if (!dst.IsInitialised())
    {
        if (pSrc->GetAllocMode() == MAPALLOC_MOSAIC)
        {
            std::shared_ptr<CMosaicTileFormat> format = pSrc->GetFormatShared();
            if (!format)
                format = MapsShell().DefaultTileFormat(pSrc->GetName(), type);
            if (!format)
                return ReportFailure(kFn, "cannot get mosaic format variable");
            std::string path;
            if (!dst.GetName().empty() && pGroup->HasProjectPath())
            {
                const std::string leaf = pGroup->GetProjectName() + "_" + dst.GetName();
                path = Join(Join(pGroup->GetProjectFolder(), leaf), leaf);
            }
            else
            {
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
    if (!dst.IsMapType(type))
        return ReportFailure(kFn, "map type mis-match");
    const int bpp = pSrc->GetPixelSize();
    if (bpp <= 0 || bpp > kMaxPixelBytes)
        return ReportFailure(kFn, "cannot initialise pixel buffer");

    {
        CMapBusyHold srcBusy;
        CMapBusyHold dstBusy;
        if (!srcBusy.Take(*pSrc))
            return ReportFailure(kFn, "source map is busy");
        if (!dstBusy.Take(dst))
        {
            srcBusy.ReleaseAll();
            return ReportFailure(kFn, "destination map is busy");
        }
        AreaProgress progress(*pGroup, flags, "Copying map area", "Copy map area", static_cast<int64_t>(copyW) * copyH);

        const int dstW = dst.GetWidth();
        const int dstH = dst.GetHeight();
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
                if (!MoveSpan(*pSrc, xa, y, n, row.data(), false))
                    return ReportFailure(kFn, "call to GetPixel failed for source map");
            }
            else
                for (int i = 0; i < n; ++i)
                    if (!pSrc->GetPixel(xa + i, y, row.data() + static_cast<int64_t>(i) * bpp))
                        return ReportFailure(kFn, "call to GetPixel failed for source map");
            const int dx = xa - sx0 + dx0;
            const int dy = y - sy0 + dy0;
            if (dx >= 0 && dx + n <= dstW && dy >= 0 && dy < dstH)
            {
                if (!MoveSpan(dst, dx, dy, n, row.data(), true))
                    return ReportFailure(kFn, "call to SetPixel failed for destination map");
                rowsWritten = true;
            }
            else
                for (int i = 0; i < n; ++i)
                    if (!dst.SetPixel(dx + i, dy, row.data() + static_cast<int64_t>(i) * bpp))
                        return ReportFailure(kFn, "call to SetPixel failed for destination map");
            pending += n;
            if (pending >= kCopyProgressStep)
            {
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
        for (int by = FloorTo(sy0, block); ok && by <= sy2; by += block)
            for (int bx = FloorTo(sx0, block); ok && bx <= sx2; bx += block)
            {
                const int xa = std::max(bx, sx0);
                const int xb = std::min(bx + block - 1, sx2);
                for (int y = std::max(by, sy0); ok && y <= std::min(by + block - 1, sy2); ++y)
                    ok = copyRow(y, xa, xb);
            }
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
    dst.SetMapFlag(MAPFLAG_MODIFIED, true);
    dst.SetMapFlag(MAPFLAG_READY, true);
    if (!inPlace)
        return true;

    // The crop: the source again at the copied size, filled from the copy.
    const bool fileMosaic = pSrc->GetAllocMode() == MAPALLOC_MOSAIC;
    MosaicIdentity identity;
    if (fileMosaic)
    {
        std::shared_ptr<CMosaicTileFormat> format = pSrc->GetFormatShared();
        if (!format)
            return ReportFailure(kFn, "cannot retrieve mosaic format");
        identity = {format->Clone(), pSrc->GetFilePath(), pSrc->GetName(), block, pSrc->GetProjectMapFlag()};
        if (!identity.Format)
            return ReportFailure(kFn, "cannotcopy mosaic format");
    }
    if (!pSrc->FreeMap(false))
        return ReportFailure(kFn, fileMosaic ? "cannot re-initialise source mosaic map" : "cannot re-initialise source map");
    if (fileMosaic)
    {
        if (!identity.Recreate(*pSrc, copyW, copyH, block, type, scale, false))
            return ReportFailure(kFn, "cannot re-initialise source mosaic map");
    }
    else if (!pSrc->InitMap(copyW, copyH, type, scale, false))
        return ReportFailure(kFn, "cannot re-initialise source map");
    if (!calc_map_CopyArea(&working.Map, 0, 0, copyW, copyH, pSrc, 0, 0, flags))
        return ReportFailure(kFn, "recursive call to calc_map_CopyArea2 failed");
    return true;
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
        return calc_map_CopyArea(a.Map(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Map(5), a.Int(6), a.Int(7), a.UInt(8));
    });
}

const CalcFnRow kRows[] = {
    {"calc.map.ZeroArea", qelfunc_calc_map_ZeroArea, "qelfunc_calc_map_ZeroArea", CalcForm::Ordinary, false, " value",
     {{{"hMap"}, {}, {}, {"snx"}, {"sny"}}}},
    {"calc.map.Resize", qelfunc_calc_map_Resize, "qelfunc_calc_map_Resize", CalcForm::Ordinary, false, " value",
     {{{}, {nullptr, CalcHandle::Map, true}}}},
    {"calc.map.CopyArea", qelfunc_calc_map_CopyArea, "qelfunc_calc_map_CopyArea", CalcForm::Ordinary, false, " value"},
};
} // namespace

std::span<const CalcFnRow> Calc_MapAreaRows()
{
    return kRows;
}
