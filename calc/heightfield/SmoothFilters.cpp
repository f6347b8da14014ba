#include "calc/heightfield/SmoothFilters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "calc/CalcThrottle.h"
#include "calc/heightfield/BlockWalk.h"
#include "calc/heightfield/BlocksInOrder.h"
#include "calc/heightfield/FloatPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/CMapGroup.h"
#include "vars/CVar.h"

namespace
{
constexpr int kDefaultBlock = 32;
// The pixels from which a map in RAM is filtered on the workers: a smaller
// one (the shapes of the overlays) takes less time than handing it over.
constexpr int64_t kRamWorkersFrom = int64_t{1} << 20;

enum class Measure
{
    Slope,
    Curvature
};

// The smoothing step at (x, y): 1 smoothed, 0 left as it is, -1 a failed
// read or write (reported).
class Smoother
{
public:
    Smoother(FloatPixels& px, Measure measure, float threshold, const char* caller)
        : m_Px(px), m_Measure(measure), m_Threshold(threshold), m_Scale(px.Map().GetHorizScale()), m_Caller(caller)
    {
    }

    int Step(int x, int y)
    {
        float h = 0.0f;
        if (!m_Px.Get(x, y, h))
            return Fail("GetPixel returned false in main loop");
        float l = 0.0f, r = 0.0f, u = 0.0f, d = 0.0f;
        const bool hasL = m_Px.Get(x - 1, y, l);
        const bool hasR = m_Px.Get(x + 1, y, r);
        const bool hasU = m_Px.Get(x, y - 1, u);
        const bool hasD = m_Px.Get(x, y + 1, d);
        if (m_Threshold > 0.0f)
        {
            const double dx = Measured(h, hasL, l, hasR, r);
            const double dy = Measured(h, hasU, u, hasD, d);
            if (!(std::max(std::fabs(dx), std::fabs(dy)) > m_Threshold))
                return 0;
        }
        float sum = h;
        if (hasL)
            sum += l;
        if (hasR)
            sum += r;
        if (hasU)
            sum += u;
        if (hasD)
            sum += d;
        const int k = int{hasL} + int{hasR} + int{hasU} + int{hasD};
        if (k == 0)
            return 0;
        if (!m_Px.Set(x, y, sum / static_cast<float>(k + 1)))
            return Fail("SetPixel returned false in main loop");
        return 1;
    }

    // The chequerboard sub-passes of the block at (x0, y0) of edge b: pixels
    // smoothed, or -1.
    int64_t Block(int x0, int y0, int b, int subPasses)
    {
        const int yEnd = std::min(y0 + b, m_Px.Height());
        int64_t total = 0;
        int64_t last = 1;
        for (int s = 0; s < subPasses && last > 0; ++s)
        {
            last = 0;
            for (int y = y0; y < yEnd; ++y)
            {
                const int p = (s + y) & 1;
                const int xEnd = std::min(x0 + b + p, m_Px.Width());
                for (int x = x0 + p; x < xEnd; x += 2)
                {
                    const int r = Step(x, y);
                    if (r < 0)
                        return -1;
                    last += r;
                }
            }
            total += last;
        }
        return total;
    }

private:
    // Slope: the mean of the one-sided differences there are; curvature: the
    // second difference, 0 without both neighbours.
    double Measured(float h, bool hasLo, float lo, bool hasHi, float hi) const
    {
        if (m_Measure == Measure::Curvature)
            return hasLo && hasHi ? ((double{hi} - h) - (double{h} - lo)) / m_Scale : 0.0;
        double sum = 0.0;
        int n = 0;
        if (hasLo)
        {
            sum += double{h} - lo;
            ++n;
        }
        if (hasHi)
        {
            sum += double{hi} - h;
            ++n;
        }
        return n > 0 ? sum / (double{m_Scale} * n) : 0.0;
    }
    int Fail(const char* reason)
    {
        ReportFailure(m_Caller, reason);
        return -1;
    }

    FloatPixels& m_Px;
    Measure m_Measure;
    float m_Threshold;
    float m_Scale;
    const char* m_Caller;
};

// The checks both block filters share. The block edge comes from the mask;
// a mask larger than the map would give blocks of no pixels.
bool CheckBlockFilter(const char* caller, CMapWrap* pHF, CMapWrap* pMask, int& block)
{
    if (!pHF || !pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(caller, "map not initialised as heightfield");
    block = kDefaultBlock;
    if (!pMask)
        return true;
    if (!pMask->IsInitialised())
        return ReportFailure(caller, "MaskMap isn't initialised");
    if (pMask->GetPixelSize() != 1)
        return ReportFailure(caller, "MaskMap has incorrect pixel size");
    block = std::max(pHF->GetWidth() / pMask->GetWidth(), pHF->GetHeight() / pMask->GetHeight());
    if (block < 1)
        return ReportFailure(caller, FormatStr("MaskMap is larger than the heightfield\r\n>> %d x %d for %d x %d",
                                               pMask->GetWidth(), pMask->GetHeight(), pHF->GetWidth(),
                                               pHF->GetHeight()));
    return true;
}

int CeilDiv(int a, int b)
{
    return static_cast<int>((int64_t{a} + b - 1) / b);
}

// The mask value of block (i, k): 1 without a mask; false after a failed read.
bool MaskValue(const char* caller, CMapWrap* pMask, int i, int k, uint8_t& value)
{
    value = 1;
    if (!pMask || pMask->GetPixel(i, k, &value))
        return true;
    return ReportFailure(caller, FormatStr("GetPixel returned false for MaskMap\r\n>> pixel %d, %d of %d x %d", i, k,
                                           pMask->GetWidth(), pMask->GetHeight()));
}

// How the passes of a block filter run: the tiles of the walk one after
// another on the calling thread, or on the workers a tile or a block at a
// time, each piece waiting for the pieces before it in the walk within
// Reach of it (see calc_RunBlocksInOrder), so that every pixel sees what
// the walk on one thread shows it.
struct BlockPasses
{
    enum class Piece
    {
        Tile,
        Block
    };
    bool OnWorkers = false;
    Piece By = Piece::Tile;
    int Reach = 0;   // pieces, along both axes
    int PerItem = 1; // consecutive pieces a worker takes at a time
};

// The blocks [I0, I1) x [K0, K1) of one piece of a pass.
struct BlockSpan
{
    int I0 = 0;
    int I1 = 0;
    int K0 = 0;
    int K1 = 0;
};

// The curvature filter's passes over the map. The tiles of a mosaic that
// does not wrap go to the workers, each with its blocks in walk order (on a
// wrapping map the blocks of the edges reach round to those of the far
// side). A tile's sub-passes write its blocks' pixels (with an odd block
// edge the first of the next block too) and read one further. A large map
// in RAM that does not wrap is one tile: its blocks go to the workers a
// block row a piece; a block's sub-passes write its own pixels and the first
// column past it and read one pixel further, so only blocks up to 1 + 2 / e
// apart touch the same pixels. Everything else (a small map, whose hand-over
// would cost more than its filtering, a wrapping or mip-mapped one) walks on
// the calling thread.
BlockPasses CurvFilterPasses(CMapWrap& hf, const TileLayout& tiles, int e, int bw, int bh)
{
    BlockPasses passes;
    if (hf.GetWrapFlag() || hf.GetMipMapsEnabled())
        return passes;
    if (tiles.Count() > 1)
    {
        passes.OnWorkers = true;
        passes.Reach = 1 + (e + 2) / tiles.Size;
        return passes;
    }
    int cols = 0, rows = 0, unused = 0;
    BlocksOfTile(0, tiles.Size, e, bw, unused, cols);
    BlocksOfTile(0, tiles.Size, e, bh, unused, rows);
    if (hf.GetAllocMode() != MAPALLOC_RAM || !hf.IsContiguous() || rows <= 1 ||
        int64_t{hf.GetWidth()} * hf.GetHeight() < kRamWorkersFrom)
        return passes;
    passes.OnWorkers = true;
    passes.By = BlockPasses::Piece::Block;
    passes.Reach = 1 + 2 / e;
    passes.PerItem = cols;
    return passes;
}

// One pass over a bw x bh grid of e-pixel blocks, the tiles in walk order
// (from the last when reversed) and each tile's blocks rows outer: piece(span)
// smooths a span of blocks and returns false to stop the pass; so does the
// pass.
template <typename Piece>
bool RunBlockPass(const BlockPasses& passes, const TileLayout& tiles, bool reversed, int e, int bw, int bh,
                  Piece&& piece)
{
    const auto tileBlocks = [&](int tx0, int ty0) {
        BlockSpan span;
        BlocksOfTile(tx0, tiles.Size, e, bw, span.I0, span.I1);
        BlocksOfTile(ty0, tiles.Size, e, bh, span.K0, span.K1);
        return span;
    };
    std::vector<std::pair<int, int>> walk;
    for (int n = 0; n < tiles.Count(); ++n)
    {
        int tx0 = 0, ty0 = 0;
        tiles.Origin(n, reversed, tx0, ty0);
        if (!passes.OnWorkers)
        {
            if (!piece(tileBlocks(tx0, ty0)))
                return false;
        }
        else if (passes.By == BlockPasses::Piece::Tile)
            walk.emplace_back(tx0 / tiles.Size, ty0 / tiles.Size);
        else
        {
            const BlockSpan span = tileBlocks(tx0, ty0);
            for (int k = span.K0; k < span.K1; ++k)
                for (int i = span.I0; i < span.I1; ++i)
                    walk.emplace_back(i, k);
        }
    }
    if (!passes.OnWorkers)
        return true;
    if (passes.By == BlockPasses::Piece::Tile)
        return calc_RunBlocksInOrder(walk, tiles.CountX, 0, tiles.CountY, passes.Reach, [&](int tx, int ty) {
            return piece(tileBlocks(tx * tiles.Size, ty * tiles.Size));
        });
    return calc_RunBlocksInOrder(
        walk, bw, 0, bh, passes.Reach, [&](int i, int k) { return piece(BlockSpan{i, i + 1, k, k + 1}); },
        passes.PerItem);
}

// Ends a block filter: releases the map and marks it modified.
bool FinishBlockFilter(const char* caller, CMapWrap& hf, bool ok)
{
    hf.SetBusyFlag(false);
    hf.SetMapFlag(MAPFLAG_MODIFIED, true);
    if (!ok)
        return ReportFailure(caller, "Calculation prematurely terminated");
    return true;
}
} // namespace

bool calc_HF_GradFilter(CMapGroup& group, CMapWrap* pHF, int nLevels, float Threshold, bool ShowProgress, CMapWrap* pMask)
{
    static const char* const kCaller = "calc_HF_GradFilter";
    if (ShowProgress)
        WriteLogStr("Filtering heightfield (diff)");
    CMapGroup* pGroup = &group;
    int b = 0;
    if (!CheckBlockFilter(kCaller, pHF, pMask, b))
        return false;
    const int W = pHF->GetWidth();
    const int H = pHF->GetHeight();
    const int bw = CeilDiv(W, b);
    const int bh = CeilDiv(H, b);
    if (pMask && (pMask->GetWidth() != bw || pMask->GetHeight() != bh))
        return ReportFailureHeaded("HF_GradFilter error",
                                   FormatStr("result map is incorrect size\r\n>> %d x %d instead of %d x %d",
                                             pMask->GetWidth(), pMask->GetHeight(), bw, bh));
    if (!pHF->SetBusyFlag(true))
        return ReportFailure(kCaller, "Cannot get HF control");
    if (ShowProgress)
        pGroup->Calc().StartProgress("Filtering map (diff)", true, false);

    bool ok = true;
    {
        FloatPixels px(*pHF);
        Smoother smoother(px, Measure::Slope, Threshold, kCaller);
        CalcThrottle throttle(*pGroup, 6 * (4096 / (int64_t{b} * b)));
        const uint64_t total = static_cast<uint64_t>(bw) * static_cast<uint64_t>(bh);
        uint64_t handled = 0;
        ok = WalkTileBlocks(TileLayout(*pHF), false, b, bw, bh, [&](int i, int k) {
            uint8_t value = 0;
            if (!MaskValue(kCaller, pMask, i, k, value))
                return false;
            const bool going = ShowProgress ? pGroup->Calc().SetProgress(handled++, total) : !pGroup->Calc().IsAborted();
            if (!going)
                return ReportFailure(kCaller, "User has aborted calculation");
            if (value == 0)
                return true;
            throttle.Tick();
            return smoother.Block(i * b, k * b, b, nLevels) >= 0;
        });
    }
    return FinishBlockFilter(kCaller, *pHF, ok);
}

bool calc_HF_CurvFilter(CMapGroup& group, CMapWrap* pHF, int nLevels, int nLevelsPerBlock, float Threshold,
                        int progressMode, CMapWrap* pMask, CMapWrap* pProgMap, bool* pTileOrder)
{
    return calc_HF_CurvFilterBlocks(group, pHF, 0, nLevels, nLevelsPerBlock, Threshold, progressMode, pMask, pProgMap,
                                    pTileOrder);
}

bool calc_HF_CurvFilterBlocks(CMapGroup& group, CMapWrap* pHF, int blockSize, int nLevels, int nLevelsPerBlock, float Threshold,
                              int progressMode, CMapWrap* pMask, CMapWrap* pProgMap, bool* pTileOrder)
{
    static const char* const kCaller = "calc_HF_CurvFilter";
    if (progressMode == 1)
        WriteLogStr("Filtering heightfield (diff2)");
    CMapGroup* pGroup = &group;
    int e = 0;
    if (!CheckBlockFilter(kCaller, pHF, pMask, e))
        return false;
    if (blockSize > 0)
        e = blockSize;
    const int W = pHF->GetWidth();
    const int H = pHF->GetHeight();
    int bw = CeilDiv(W, e);
    int bh = CeilDiv(H, e);
    if (pMask && (pMask->GetWidth() != bw || pMask->GetHeight() != bh))
    {
        WriteLogStr(FormatStr("HF_CurvFilter warning\r\n - result map is incorrect size\r\n>> %d x %d instead of %d x %d",
                              pMask->GetWidth(), pMask->GetHeight(), bw, bh));
        bw = pMask->GetWidth();
        bh = pMask->GetHeight();
    }

    CMapWrap* pGrid = nullptr;
    if (progressMode == 1)
    {
        pGrid = pProgMap && pProgMap->IsInitialised()
                    ? pProgMap
                    : pGroup->Calc().ProgMapInit2(bw, bh, MAPTYPE_BYTE, pHF->GetWrapFlag());
        if (!pGrid)
            return ReportFailure(kCaller, "cannot initialise prog map");
    }
    else if (progressMode != 0)
    {
        if (!pProgMap)
            return ReportFailure(kCaller, "invalid prog map handle");
        if (!pProgMap->IsInitialised())
            return ReportFailure(kCaller, "prog map failed to initialise");
        pGrid = pProgMap;
    }
    const int g = pGrid ? std::max(1, bw / pGrid->GetWidth()) : 1;
    // Block (i, k) is shown on the grid when both fall on its step.
    auto show = [&](int i, int k, uint8_t value) {
        if (!pGrid || i % g != 0 || k % g != 0)
            return true;
        return pGrid->SetPixel(i / g, k / g, &value);
    };

    if (!pHF->SetBusyFlag(true))
        return ReportFailure(kCaller, "Cannot get HF control");
    if (progressMode == 1)
        pGroup->Calc().StartProgressGrid("Filtering map", 1, true, true);
    const uint64_t total = static_cast<uint64_t>(bw) * static_cast<uint64_t>(bh) * static_cast<uint64_t>(std::max(nLevels, 0));
    // A full block has e² / 2 pixels of each parity.
    const int64_t perBlock = std::max<int64_t>(1, int64_t{e} * e * std::max(nLevelsPerBlock, 0) / 2);
    const int64_t throttleUnit = 6 * (4096 / (int64_t{e} * e));
    // Shared by the blocks, whichever thread runs them: the progress count,
    // the throttle's count, and whether a block smoothed a pixel since the
    // map's stored range was last dropped.
    std::atomic<uint64_t> handled{0};
    std::atomic<int32_t> ticks{0};
    std::atomic<bool> smoothed{false};
    // The body of the filter: block (i, k) through the smoother, with its
    // mask value, the progress, the throttle and its cell on the grid.
    const auto smoothBlock = [&](Smoother& sm, int i, int k) {
        uint8_t value = 0;
        if (!MaskValue(kCaller, pMask, i, k, value))
            return false;
        const bool going = progressMode == 1 ? pGroup->Calc().SetProgress(handled.fetch_add(1), total)
                                             : !pGroup->Calc().IsAborted();
        if (!going)
            return ReportFailure(kCaller, "User has aborted calculation");
        if (value == 0)
            return progressMode == 0 || show(i, k, 0) || ReportFailure(kCaller, "cannot set progress map pixel");
        if (progressMode != 0 && !show(i, k, 10))
            return ReportFailure(kCaller, "Cannot set progress map pixel");
        CalcThrottle::TickShared(*pGroup, ticks, throttleUnit);
        const int64_t n = sm.Block(i * e, k * e, e, nLevelsPerBlock);
        if (n < 0)
            return false;
        // Read first: after the first block, no store bounces the line between the workers.
        if (n > 0 && !smoothed.load(std::memory_order_relaxed))
            smoothed.store(true, std::memory_order_relaxed);
        const int64_t cell = n == 0 ? 92 : std::min<int64_t>(100, 95 + 5 * n / perBlock);
        return progressMode == 0 || show(i, k, static_cast<uint8_t>(cell)) ||
               ReportFailure(kCaller, "cannot set progress map pixel");
    };
    // One piece of a pass (a tile's blocks or one block) with pixel access
    // of its own, so that pieces may run side by side.
    const auto smoothPiece = [&](const BlockSpan& blocks) {
        FloatPixels px(*pHF, false);
        Smoother smoother(px, Measure::Curvature, Threshold, kCaller);
        for (int k = blocks.K0; k < blocks.K1; ++k)
            for (int i = blocks.I0; i < blocks.I1; ++i)
                if (!smoothBlock(smoother, i, k))
                    return false;
        return true;
    };

    const TileLayout tiles(*pHF);
    const BlockPasses passes = CurvFilterPasses(*pHF, tiles, e, bw, bh);
    bool ownOrder = false;
    bool& order = pTileOrder ? *pTileOrder : ownOrder;
    bool ok = true;
    for (int L = 1; L <= nLevels && ok; ++L)
    {
        const bool reversed = order;
        order = !order;
        ok = RunBlockPass(passes, tiles, reversed, e, bw, bh, smoothPiece);
        // The pieces leave the stored range to us.
        if (smoothed.exchange(false))
            pHF->ResetMinMaxAlt();
    }
    return FinishBlockFilter(kCaller, *pHF, ok);
}

bool calc_HF_CurvFilterAreaRad(CMapWrap* pHF, int xpos, int ypos, int rad, int nLevels, float Threshold)
{
    static const char* const kCaller = "calc_HF_CurvFilterAreaRad";
    if (!pHF || !pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kCaller, "map not initialised as heightfield");
    bool ok = true;
    {
        FloatPixels px(*pHF);
        Smoother smoother(px, Measure::Curvature, Threshold, kCaller);
        const bool wrap = px.Wraps();
        const int64_t rad2 = int64_t{rad} * rad;
        const int yLo = wrap ? ypos - rad : std::max(ypos - rad, 0);
        const int yHi = wrap ? ypos + rad : std::min(ypos + rad, px.Height() - 1);
        const int xHi = wrap ? xpos + rad : std::min(xpos + rad, px.Width() - 1);
        for (int l = 0; l < nLevels && ok; ++l)
            for (int y = yLo; y <= yHi && ok; ++y)
            {
                const int p = ((l + y) % 2 + 2) % 2;
                int x = xpos - rad + p;
                // Clipped at the left edge on the row's own parity.
                if (!wrap && x < 0)
                    x += (-x + 1) / 2 * 2;
                for (; x <= xHi; x += 2)
                {
                    const int64_t dx = x - xpos;
                    const int64_t dy = y - ypos;
                    if (dx * dx + dy * dy > rad2)
                        continue;
                    if (smoother.Step(x, y) < 0)
                    {
                        ok = false;
                        break;
                    }
                }
            }
    }
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    if (!ok)
        return ReportFailure(kCaller, "Calculation prematurely terminated");
    return true;
}

// --- Registered names ----------------------------------------------------------------

namespace
{
// An optional mask handle: null, a handle without a map and an
// uninitialised map all mean no mask.
CMapWrap* OptionalMask(CVar* pHandle)
{
    void* pData = nullptr;
    if (!pHandle || !pHandle->GetData2(VarID_map, &pData) || !pData)
        return nullptr;
    auto* pMap = static_cast<CMapWrap*>(pData);
    return pMap->IsInitialised() ? pMap : nullptr;
}

bool qelfunc_calc_HF_GradFilter(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.GradFilter", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_HF_GradFilter error:", "cannot get map group handle");
        return g && calc_HF_GradFilter(*g, a.Map(0), a.Int(1), a.Float(2), a.Bool(3), OptionalMask(a.Handle(4)));
    });
}

bool qelfunc_calc_HF_CurvFilter(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.CurvFilter", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_HF_CurvFilter error:", "cannot get map group handle");
        return g && calc_HF_CurvFilter(*g, a.Map(0), a.Int(1), a.Int(2), a.Float(3), a.Bool(4) ? 1 : 0,
                                       OptionalMask(a.Handle(5)), nullptr, nullptr);
    });
}

// flags (item 6) is read with the others and has no effect.
bool qelfunc_calc_HF_CurvFilterAreaRad(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.CurvFilterAreaRad", pRval, pArgs, [](CalcArgs& a) {
        return calc_HF_CurvFilterAreaRad(a.Map(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Float(5));
    });
}

constexpr HostFnArg kRawHandle{nullptr, HostFnHandle::Raw};
constexpr HostFnArgs kGradArgs = {HostFnArg{}, HostFnArg{}, HostFnArg{}, HostFnArg{}, kRawHandle};
constexpr HostFnArgs kCurvArgs = {HostFnArg{}, HostFnArg{}, HostFnArg{},
                                  HostFnArg{}, HostFnArg{}, kRawHandle};
constexpr HostFnArgs kAreaArgs = {HostFnArg{}, HostFnArg{}, HostFnArg{}, HostFnArg{}, HostFnArg{"nLevels"}};

const HostFnRow kRows[] = {
    CalcRow("calc.HF.GradFilter", qelfunc_calc_HF_GradFilter, "qelfunc_calc_HF_GradFilter",
            CalcForm::Ordinary, false, " input", kGradArgs),
    CalcRow("calc.HF.CurvFilter", qelfunc_calc_HF_CurvFilter, "qelfunc_calc_HF_CurvFilter",
            CalcForm::Ordinary, false, " input", kCurvArgs),
    CalcRow("calc.HF.CurvFilterAreaRad", qelfunc_calc_HF_CurvFilterAreaRad,
            "qelfunc_calc_HF_CurvFilterAreaRad", CalcForm::Ordinary, false, " input", kAreaArgs),
};
} // namespace

std::span<const HostFnRow> Calc_SmoothFilterRows()
{
    return kRows;
}
