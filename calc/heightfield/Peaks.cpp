#include "calc/heightfield/Peaks.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "calc/CalcWrapper.h"
#include "calc/CalcThrottle.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/FloatPixels.h"
#include "calc/heightfield/OverlayMerge.h"
#include "calc/CalcTileJob.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"

namespace
{
constexpr const char* kGen = "calc_HF_GenPeakOverlay";
constexpr const char* kPassHeading = "calc_HF_PeakPass error";
constexpr uint8_t kCellBusy = 70;
constexpr int kMaxPeaksPerPixel = 100;
// Larger overlays would overflow the side length.
constexpr int kMaxRadius = (INT_MAX - 2) / 2;

// Writes value(d) at every pixel, d the distance of (x - centre, y - centre)
// from the origin; rows outer.
template <typename Fn>
bool FillRadial(CMapWrap& map, int centre, Fn&& value)
{
    FloatPixels px(map);
    for (int y = 0; y < px.Height(); ++y)
    {
        const double dy = static_cast<double>(y) - centre;
        for (int x = 0; x < px.Width(); ++x)
        {
            const double dx = static_cast<double>(x) - centre;
            if (!px.Set(x, y, static_cast<float>(value(std::sqrt(dx * dx + dy * dy)))))
                return false;
        }
    }
    return true;
}

// Frees a map that is not an n x n height field and creates one where none
// is; a map that already fits is kept as it is.
bool Reshape(CMapWrap& map, int n)
{
    if (map.IsInitialised() &&
        (map.GetWidth() != n || map.GetHeight() != n || !map.IsMapType(MAPTYPE_HF)))
        map.FreeMap(false);
    return map.IsInitialisedAs(MAPTYPE_HF) || map.InitMap(n, n, MAPTYPE_HF, 1.0f, false);
}

// The progress-grid cell of a finished design-map pixel.
uint8_t DoneCell(uint8_t peak)
{
    const int q = peak * 10 / 255;
    return static_cast<uint8_t>(q != 0 ? q + 20 : 0);
}

bool Fail(const char* reason)
{
    return ReportFailureHeaded(kPassHeading, reason);
}

// The peaks drawn before they are merged: whole batches at a time, so that
// the draws keep their order while the merging runs on every worker.
constexpr size_t kPeakBatch = size_t{1} << 21;
constexpr int kPeakPieceSize = 512; // pieces of a height field in RAM, as the tiles of a mosaic

struct DrawnPeak
{
    int32_t X = 0; // the height-field pixel the peak is centred on
    int32_t Y = 0;
    float H = 0.0f;
    uint32_t K = 0; // its library entry
};

// One run of the peak pass over the design-map pixels. The draws walk the
// pixels in the height field's tile order; the peaks of a batch are then
// merged tile by tile, each tile taking every peak that touches it in draw
// order, so that every altitude sums its peaks in the order a merge of one
// peak after another would, bit for bit, whatever the number of workers.
class PeakPassRun
{
public:
    PeakPassRun(CMapGroup& group, CMapWrap& hf, CMapWrap& dm, CMapWrap& grid)
        : m_Group(group), m_HF(hf), m_DM(dm), m_Grid(grid), m_R(hf.GetWidth() / dm.GetWidth()),
          m_Ladder(calc_HF_PeakLadder(m_R)), m_Total(static_cast<uint64_t>(dm.GetPixelCount()) * 2),
          m_Throttle(group, 4)
    {
        m_V = (1.0 - std::exp(-0.0105 * static_cast<double>(hf.GetHorizScale()))) * 100.0;
        const bool mosaic = hf.IsMosaic() && hf.GetMosaicTileSize() > 0;
        m_Piece = mosaic ? hf.GetMosaicTileSize() : kPeakPieceSize;
        m_PiecesX = (hf.GetWidth() + m_Piece - 1) / m_Piece;
        m_PiecesY = (hf.GetHeight() + m_Piece - 1) / m_Piece;
        m_Cells.assign(static_cast<size_t>(dm.GetPixelCount()), kCellPending);
    }

    // The peaks of the ladder's radii, height 1, reused for every placement.
    bool BuildLibrary()
    {
        for (int i = 0; i <= m_Ladder.Count; ++i)
        {
            auto peak = std::make_unique<CMapWrap>();
            if (!calc_HF_GenPeakOverlay(peak.get(), m_Ladder.MinR + i * m_Ladder.Step, 1.0f, PEAK_EXPCOS))
                return false;
            m_Library.push_back(std::move(peak));
        }
        return true;
    }

    // False when a failure (already reported) or an abort stopped the run.
    bool Run()
    {
        m_Batch.reserve(std::min<size_t>(kPeakBatch + kMaxPeaksPerPixel, m_Total / 2 * kMaxPeaksPerPixel));
        const bool walked = DM_WalkInTileOrder(m_HF, m_DM.GetWidth(), m_DM.GetHeight(), m_R, false,
                                               [this](int u, int w) { return VisitPixel(u, w); });
        return walked && Merge();
    }

private:
    bool VisitPixel(int u, int w)
    {
        if (!m_Group.Calc().SetProgress(m_Visited++ + m_DoneCells, m_Total))
            return Fail("calculation aborted");
        DMPixel px;
        if (!m_DM.GetPixel(u, w, &px))
            return Fail("GetPixel returned false for DM");
        if (!m_Grid.SetPixel(u, w, &kCellBusy))
            return Fail("Cannot set progress pixel");
        m_Throttle.Tick();
        if (!DrawPeaks(u, w, px.PeakRough))
            return false;
        m_Cells[static_cast<size_t>(w) * static_cast<size_t>(m_DM.GetWidth()) + static_cast<size_t>(u)] =
            DoneCell(px.PeakRough);
        return m_Batch.size() < kPeakBatch || Merge();
    }

    // Peaks and pits alternate to hold the pixel's summed relief near 0; the
    // first has height 0, later ones grow linearly in height and
    // quadratically in radius.
    bool DrawPeaks(int u, int w, uint8_t peak)
    {
        const double P = peak / 255.0;
        const int n = static_cast<int>(P * kMaxPeaksPerPixel);
        const double reach = static_cast<double>(m_Ladder.Step) * m_Ladder.Count;
        int64_t S = 0;
        for (int j = 0; j < n; ++j)
        {
            const double r1 = myRand();
            const double r2 = myRand();
            const int px = static_cast<int>((r1 + u) * m_R);
            const int py = static_cast<int>((r2 + w) * m_R);
            const double s = static_cast<double>(j) / n;
            double H = (myRandSigned() * 0.5 + 1.0) * (P * m_V * s);
            if (S > 0)
                H = -H;
            const int r = std::clamp(static_cast<int>((myRandSigned() * 0.5 + 1.0) * (reach * s * s) + m_Ladder.MinR),
                                     m_Ladder.MinR, m_Ladder.MaxR);
            const int k = (r - m_Ladder.MinR) / m_Ladder.Step;
            if (k < 0 || k >= static_cast<int>(m_Library.size()))
            {
                Fail("cannot get peak from array");
                ReportError(">> index = " + std::to_string(k) + ", list size = " + std::to_string(m_Library.size()));
                return false;
            }
            m_Batch.push_back(DrawnPeak{px, py, static_cast<float>(H), static_cast<uint32_t>(k)});
            S += static_cast<int64_t>(r * H);
        }
        return true;
    }

    // The pieces that a run of n pixels from v (before wrapping) touches
    // along an axis of `size` pixels cut into pieces of m_Piece: round the
    // edge of a wrapping map, clipped to a plain one.
    void PiecesAlong(int64_t v, int n, int size, std::vector<int>& out) const
    {
        out.clear();
        const bool wrap = m_HF.GetWrapFlag();
        int64_t lo = v;
        int64_t hi = v + n; // half-open
        if (!wrap)
        {
            lo = std::max<int64_t>(lo, 0);
            hi = std::min<int64_t>(hi, size);
        }
        else if (hi - lo >= size)
        {
            lo = 0;
            hi = size;
        }
        for (int64_t at = lo; at < hi;)
        {
            const int64_t p = wrap ? calc_WrapInto(at, size) : at;
            const int piece = static_cast<int>(p / m_Piece);
            if (std::find(out.begin(), out.end(), piece) == out.end())
                out.push_back(piece);
            at += std::min({hi - at, (int64_t{piece} + 1) * m_Piece - p, size - p});
        }
    }

    // Merges the batch into the height field tile by tile and marks the
    // design-map pixels whose blocks lie in a finished tile done.
    bool Merge()
    {
        if (m_Batch.empty() && m_Merged == m_Visited)
            return true;
        const bool ok = HFTileSpans(m_HF, 1).Usable() ? MergeByTiles() : MergeInOrder();
        m_Batch.clear();
        m_Merged = m_Visited;
        return ok;
    }

    // Mip levels are written by the pixel setter only: whole peaks one after
    // another on this thread.
    bool MergeInOrder()
    {
        bool ok = true;
        for (const DrawnPeak& d : m_Batch)
            if (!calc_HF_ApplyOverlay(&m_HF, m_Library[d.K].get(), d.X, d.Y, d.H, false, OverlayHold::CallerHoldsHF) &&
                ok)
            {
                Fail("ApplyOverlay2 failed");
                ok = false;
            }
        return MarkDone(PixelRect{0, m_HF.GetWidth(), 0, m_HF.GetHeight()}) && ok;
    }

    bool MergeByTiles()
    {
        const int pieces = m_PiecesX * m_PiecesY;
        std::vector<std::vector<uint32_t>> buckets(static_cast<size_t>(pieces));
        std::vector<int> across;
        std::vector<int> down;
        for (size_t i = 0; i < m_Batch.size(); ++i)
        {
            const DrawnPeak& d = m_Batch[i];
            const int n = m_Library[d.K]->GetWidth();
            const OverlayPlace p = calc_PlaceOverlay(m_HF, n, n, d.X, d.Y);
            PiecesAlong(p.X0, n, p.Width, across);
            PiecesAlong(p.Y0, n, p.Height, down);
            for (const int py : down)
                for (const int px : across)
                    buckets[static_cast<size_t>(py) * static_cast<size_t>(m_PiecesX) + static_cast<size_t>(px)].push_back(
                        static_cast<uint32_t>(i));
        }
        std::atomic<bool> failed{false};
        auto piece = [&](int k) {
            const int x1 = (k % m_PiecesX) * m_Piece;
            const int y1 = (k / m_PiecesX) * m_Piece;
            const PixelRect clip{x1, std::min(x1 + m_Piece, m_HF.GetWidth()), y1,
                                 std::min(y1 + m_Piece, m_HF.GetHeight())};
            if (!MergePiece(buckets[static_cast<size_t>(k)], clip))
            {
                if (!failed.exchange(true))
                    Fail("ApplyOverlay2 failed");
                return false;
            }
            std::lock_guard<std::mutex> hold(m_DoneLock);
            return MarkDone(clip);
        };
        const bool ok = calc_RunTileJobs(pieces, piece);
        return ok && !failed.load();
    }

    bool MergePiece(const std::vector<uint32_t>& bucket, const PixelRect& clip)
    {
        if (bucket.empty())
            return true;
        HFTileSpans spans(m_HF, 2);
        for (const uint32_t i : bucket)
        {
            const DrawnPeak& d = m_Batch[i];
            CMapWrap& peak = *m_Library[d.K];
            OverlayRows rows(peak);
            const OverlayPlace p = calc_PlaceOverlay(m_HF, peak.GetWidth(), peak.GetHeight(), d.X, d.Y);
            if (!calc_MergeOverlayRows(spans, rows, p, clip, OverlayAdd{d.H}))
                return false;
        }
        return true;
    }

    // The design-map pixels whose blocks start in the rectangle are done;
    // false once the run was aborted.
    bool MarkDone(const PixelRect& clip)
    {
        const int u1 = (clip.X1 + m_R - 1) / m_R;
        const int u2 = std::min(m_DM.GetWidth(), (clip.X2 + m_R - 1) / m_R);
        const int w1 = (clip.Y1 + m_R - 1) / m_R;
        const int w2 = std::min(m_DM.GetHeight(), (clip.Y2 + m_R - 1) / m_R);
        for (int w = w1; w < w2; ++w)
            for (int u = u1; u < u2; ++u)
            {
                uint8_t& cell = m_Cells[static_cast<size_t>(w) * static_cast<size_t>(m_DM.GetWidth()) +
                                        static_cast<size_t>(u)];
                // Cells not drawn yet, or done in an earlier batch, stay.
                if (cell == kCellPending)
                    continue;
                if (!m_Grid.SetPixel(u, w, &cell))
                    return Fail("Cannot set progress pixel (2)");
                cell = kCellPending;
                ++m_DoneCells;
            }
        if (m_Group.Calc().SetProgress(m_Visited + m_DoneCells, m_Total))
            return true;
        if (!m_Aborted)
            Fail("calculation aborted");
        m_Aborted = true;
        return false;
    }

    static constexpr uint8_t kCellPending = 0xFF; // no DoneCell value

    CMapGroup& m_Group;
    CMapWrap& m_HF;
    CMapWrap& m_DM;
    CMapWrap& m_Grid;
    int m_R;
    PeakLadder m_Ladder;
    double m_V = 0.0;
    uint64_t m_Total;
    uint64_t m_Visited = 0;
    uint64_t m_Merged = 0;
    uint64_t m_DoneCells = 0;
    bool m_Aborted = false;
    std::mutex m_DoneLock; // the progress grid and counts, from the workers
    CalcThrottle m_Throttle;
    int m_Piece = kPeakPieceSize;
    int m_PiecesX = 1;
    int m_PiecesY = 1;
    std::vector<std::unique_ptr<CMapWrap>> m_Library;
    std::vector<DrawnPeak> m_Batch;
    std::vector<uint8_t> m_Cells; // per design-map pixel: its done cell once drawn, until shown
};
} // namespace

bool calc_HF_GenPeakOverlay(CMapWrap* pMap, int Radius, float Height, int ShapeMode)
{
    if (Radius < 1 || Radius > kMaxRadius)
        return ReportFailure(kGen, "invalid radius");
    if (!pMap)
        return ReportFailure(kGen, "map handle is NULL");
    const int n = 2 * Radius + 1;
    if (!Reshape(*pMap, n))
        return ReportFailure(kGen, "cannot initialise map");
    const double h = Height;
    const double radius = Radius;
    const bool ok = FillRadial(*pMap, Radius, [&](double d) {
        const double t = std::max(1.0 - d / radius, 0.0);
        switch (ShapeMode)
        {
        case PEAK_COSINE:
            return h * myCosRamp(static_cast<float>(t));
        case PEAK_EXPCOS:
            return h * std::exp(t - 1.0) * myCosRamp(static_cast<float>(t));
        default:
            return h * t;
        }
    });
    return ok;
}

bool calc_HF_GenPeakOverlay2(CMapWrap* pMap, int Radius, float Height, float RadFactor)
{
    if (!(RadFactor >= 1.0f))
    {
        ReportError("calc_HF_GenPeakOverlay2 error\n - RadFactor < 1");
        return false;
    }
    if (Radius <= 0 || !pMap)
        return false;
    const double extent = static_cast<double>(Radius) * RadFactor;
    if (2.0 * extent + 1.0 > kMaxRadius)
    {
        ReportError("calc_HF_GenPeakOverlay2 error\n - Radius x RadFactor too large");
        return false;
    }
    const int n = static_cast<int>(2.0 * extent) + 1;
    const int E = static_cast<int>(extent);
    if (pMap->IsInitialised())
        pMap->FreeMap(false);
    if (!pMap->InitMap(n, n, MAPTYPE_HF, 1.0f, false))
        return false;
    const double h = Height;
    const double radius = Radius;
    return FillRadial(*pMap, E, [&](double d) { return (1.0 - d / radius) * h; });
}

bool calc_HF_AddPeak(CMapWrap* pHF, int x, int y, int Radius, float Height, int ShapeMode, OverlayHold hold)
{
    CMapWrap peak;
    if (!calc_HF_GenPeakOverlay(&peak, Radius, Height, ShapeMode))
        return false;
    return calc_HF_ApplyOverlay(pHF, &peak, x, y, 1.0f, true, hold);
}

PeakLadder calc_HF_PeakLadder(int R)
{
    PeakLadder l;
    l.MaxR = std::max(R, 4);
    l.MinR = std::max(static_cast<int>(0.2 * R), 4);
    const int n = l.MaxR - l.MinR + 1;
    if (n > 10)
    {
        l.Step = 2;
        while (n / l.Step > 10)
            ++l.Step;
    }
    l.Count = n / l.Step;
    return l;
}

bool calc_HF_PeakPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM)
{
    WriteLogStr("Applying peak pass");
    CMapGroup* pGroup = &group;
    if (!DM_PassMaps(pHF, pDM) || !pDM->IsInitialisedAs(MAPTYPE_DM) || !pHF->IsInitialisedAs(MAPTYPE_HF))
        return false;
    // Peaks are placed at height-field pixels per design-map pixel.
    if (pHF->GetWidth() < pDM->GetWidth())
        return Fail("heightfield narrower than design map");

    CMapWrap* pGrid = pGroup->Calc().ProgMapInit2(pDM->GetWidth(), pDM->GetHeight(), MAPTYPE_BYTE, false);
    if (!pGrid)
        return Fail("cannot create prog map");
    if (!pDM->SetBusyFlag(true))
        return Fail("Design map is busy");
    if (!pHF->SetBusyFlag(true))
    {
        pDM->SetBusyFlag(false);
        return Fail("Heightfield is busy");
    }

    bool ok;
    {
        PeakPassRun run(*pGroup, *pHF, *pDM, *pGrid);
        ok = run.BuildLibrary();
        if (ok)
        {
            pGroup->Calc().StartProgressGrid("Overlaying peaks", 1, true, true);
            ok = run.Run();
        }
    }
    pDM->SetBusyFlag(false);
    pHF->SetBusyFlag(false);
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    return ok;
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_GenPeakOverlay(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.GenPeakOverlay", pRval, pArgs, [](CalcArgs& a) {
        return calc_HF_GenPeakOverlay(a.Map(0), a.Int(1), a.Float(2), a.Int(3));
    });
}

bool qelfunc_calc_HF_PeakPass(CVar* pRval, CVar* pArgs)
{
    return CalcPassWrap<calc_HF_PeakPass>("calc.HF.PeakPass", pRval, pArgs);
}

constexpr HostFnArgs kGenArgs = {HostFnArg{"hHF"}, HostFnArg{"Radius"}, HostFnArg{"Height"},
                                 HostFnArg{"ShapeMode"}};

const HostFnRow kRows[] = {
    CalcRow("calc.HF.GenPeakOverlay", qelfunc_calc_HF_GenPeakOverlay, "qelfunc_calc_HF_GenPeakOverlay",
            CalcForm::Ordinary, false, " input", kGenArgs),
    CalcPassRow("calc.HF.PeakPass", qelfunc_calc_HF_PeakPass, "qelfunc_calc_HF_PeakPass"),
};
} // namespace

std::span<const HostFnRow> Calc_PeakRows()
{
    return kRows;
}
