#include "calc/heightfield/ChannelErosion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "calc/CalcThrottle.h"
#include "calc/CalcTileJob.h"
#include "calc/MapChecks.h"
#include "calc/heightfield/BlockWalk.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/FloatPixels.h"
#include "calc/heightfield/HFWindow.h"
#include "calc/heightfield/SmoothFilters.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "project/model/CMapGroup.h"
#include "project/thread/CThreadManager.h"
#include "vars/CVar.h"

namespace
{
constexpr const char* kEngine = "calc_HF_ErodeChannelEx error";
constexpr const char* kOverlay = "calc_HF_CalcChannelOverlay error";

int CeilDiv(int a, int b)
{
    return static_cast<int>((int64_t{a} + b - 1) / b);
}

// A count of levels as a mask byte: held at the ends instead of keeping the
// low eight bits, so that 256 does not become 0.
uint8_t LevelByte(int64_t levels)
{
    return static_cast<uint8_t>(std::clamp<int64_t>(levels, 0, 255));
}

// The block edge a mask's scale gives (0 below 1).
int BlockOf(CMapWrap& mask)
{
    const float scale = mask.GetHorizScale();
    return scale >= 1.0f && scale < 2147483648.0f ? static_cast<int>(scale) : 0;
}

// The progress grid of the engine: mask pixel (i, k) shown at (i/f, k/f)
// when both are multiples of f.
class ProgressGrid
{
public:
    bool Create(CMapGroup& group, int mw, int mh)
    {
        const int64_t pixels = int64_t{mw} * mh;
        while (pixels / (m_F * m_F) > 16384)
            m_F *= 2;
        m_Map = group.Calc().ProgMapInit2(std::max<int64_t>(1, mw / m_F), std::max<int64_t>(1, mh / m_F), MAPTYPE_BYTE,
                                   false);
        return m_Map != nullptr;
    }
    CMapWrap* Map() const { return m_Map; }
    int Step() const { return static_cast<int>(m_F); }
    // True when nothing is to be shown or the write succeeded.
    bool Show(int i, int k, int value) const
    {
        if (!m_Map || i % m_F != 0 || k % m_F != 0)
            return true;
        const int gx = static_cast<int>(i / m_F);
        const int gy = static_cast<int>(k / m_F);
        if (gx >= m_Map->GetWidth() || gy >= m_Map->GetHeight())
            return true;
        const uint8_t v = static_cast<uint8_t>(std::clamp(value, 0, 255));
        return m_Map->SetPixel(gx, gy, &v);
    }

private:
    CMapWrap* m_Map = nullptr;
    int64_t m_F = 1;
};

// The rule of a path: where it goes from each pixel and what it erodes.
struct PathRule
{
    int MinLength = 0;
    int MaxLength = 0;
    float DeltaHF = 0.0f;
    bool BlurDir = false;
};

// Follows one path from (sx, sy). hf gives the heights: Current(x, y, h)
// the path's own pixel (false stops the path, reported), Inner(x, y) true
// when all eight neighbours can be read without a check, At(x, y) such a
// read, Read(x, y, h) a checked one (false: the neighbour is not there).
// sink takes the erosion, Erode(px, py, cx, cy, amount) (false stops the
// path, reported), and Mark(cx, cy) each pixel the path is on after a step.
template <typename Heights, typename Sink>
bool TracePath(Heights& hf, Sink& sink, const PathRule& rule, int sx, int sy)
{
    int cx = sx, cy = sy;
    int px = sx, py = sy;
    int dir = 4;
    for (int step = 0; step < rule.MaxLength; ++step)
    {
        float h = 0.0f;
        if (!hf.Current(cx, cy, h))
            return false;
        int best = -1;
        float low = 0.0f;
        // The neighbours in the order of the rule, n = 0..8 without 4; the
        // first of equal heights stays.
        const auto consider = [&](int n, float hn) {
            if (best < 0 || hn < low)
            {
                best = n;
                low = hn;
            }
        };
        const auto skipped = [&](int n, int nx, int ny) {
            return n == 4 || (rule.BlurDir && n == dir) || (nx == px && ny == py);
        };
        if (hf.Inner(cx, cy))
        {
            for (int n = 0; n < 9; ++n)
            {
                const int nx = cx + n % 3 - 1;
                const int ny = cy + n / 3 - 1;
                if (!skipped(n, nx, ny))
                    consider(n, hf.At(nx, ny));
            }
        }
        else
        {
            for (int n = 0; n < 9; ++n)
            {
                const int nx = cx + n % 3 - 1;
                const int ny = cy + n / 3 - 1;
                float hn = 0.0f;
                if (!skipped(n, nx, ny) && hf.Read(nx, ny, hn))
                    consider(n, hn);
            }
        }
        if (best >= 0)
        {
            float drop = h - low;
            // A climb erodes at half weight.
            if (drop < 0.0f)
                drop = -0.5f * drop;
            px = cx;
            py = cy;
            dir = best;
            cx += best % 3 - 1;
            cy += best / 3 - 1;
            const float amount = drop * rule.DeltaHF;
            if (step >= rule.MinLength && !sink.Erode(px, py, cx, cy, amount))
                return false;
        }
        sink.Mark(cx, cy);
    }
    return true;
}

// The erosion of a path: a lowering of the pixel left and a half as large
// raising of the pixel entered, in that order.
inline bool ErodeStep(FloatPixels& delta, int px, int py, int cx, int cy, float amount)
{
    return delta.Add(px, py, -amount) && delta.Add(cx, cy, 0.5f * amount);
}

// The start points of block (bx, by) that lie in [x1, x2] x [y1, y2] and
// where the mask leaves levels, in the order they are drawn: G² / 4 random
// points in the block (its first pixel for blocks of 1). start(sx, sy)
// returns false to stop. False after a failed mask read (reported) or a
// stop.
template <typename Start, typename Rand>
bool DrawStarts(CMapWrap& mask, int G, int bx, int by, int x1, int x2, int y1, int y2, Start&& start, Rand&& rand)
{
    const int MW = mask.GetWidth();
    const int MH = mask.GetHeight();
    const int samples = std::max(1, G * G / 4);
    const bool maskWraps = mask.GetWrapFlag();
    for (int v = 0; v < samples; ++v)
    {
        int sx = bx * G;
        int sy = by * G;
        if (G > 1)
        {
            const double r1 = rand();
            const double r2 = rand();
            sx = static_cast<int>(r1 * G + static_cast<double>(bx) * G);
            sy = static_cast<int>(r2 * G + static_cast<double>(by) * G);
        }
        if (sx < x1 || sx > x2 || sy < y1 || sy > y2)
            continue;
        const double mx = static_cast<double>(sx) / G;
        const double my = static_cast<double>(sy) / G;
        float m = 0.0f;
        if ((maskWraps || (static_cast<int>(mx) < MW && static_cast<int>(my) < MH)) &&
            !mxByte_LinInterp_AsFloat(&mask, mx, my, &m))
            return ReportFailureHeaded(kOverlay, FormatStr("call to mxByte_LinInterp_AsFloat failed on pixel %f,%f", mx, my));
        if (m > 0.0f && !start(sx, sy))
            return false;
    }
    return true;
}

// Heights for paths that stay inside a window: without a check where all
// eight neighbours are in the map (everywhere on a wrapping map).
class WindowHeights
{
public:
    WindowHeights(const HFWindow& window, int W, int H, bool wrap) : m_Win(window), m_W(W), m_H(H), m_Wrap(wrap) {}
    bool Current(int x, int y, float& h) const
    {
        h = m_Win.At(x, y);
        return true;
    }
    bool Inner(int x, int y) const { return m_Wrap || (x > 0 && y > 0 && x < m_W - 1 && y < m_H - 1); }
    float At(int x, int y) const { return m_Win.At(x, y); }
    bool Read(int x, int y, float& h) const
    {
        if (!m_Wrap && (static_cast<unsigned>(x) >= static_cast<unsigned>(m_W) ||
                        static_cast<unsigned>(y) >= static_cast<unsigned>(m_H)))
            return false;
        h = m_Win.At(x, y);
        return true;
    }

private:
    const HFWindow& m_Win;
    int m_W;
    int m_H;
    bool m_Wrap;
};

// Heights read through the map's own pixel access, for windows too large to
// copy; on the caller's thread only.
class MapHeights
{
public:
    explicit MapHeights(FloatPixels& hf) : m_HF(hf) {}
    bool Current(int x, int y, float& h)
    {
        return m_HF.Get(x, y, h) || ReportFailureHeaded(kOverlay, "GetPixel returned false for heightfield");
    }
    static bool Inner(int, int) { return false; }
    float At(int, int) { return 0.0f; }
    bool Read(int x, int y, float& h) { return m_HF.Get(x, y, h); }

private:
    FloatPixels& m_HF;
};

// One erosion step of a path, kept to be added to the delta map later in
// the order of the paths.
struct StepRecord
{
    int PX;
    int PY;
    int CX;
    int CY;
    float Amount;
};

// Keeps a path's erosion steps and flags the blocks it runs through (any
// thread: the flags are atomic and only ever set).
class RecordSink
{
public:
    RecordSink(std::vector<StepRecord>& out, std::atomic<uint8_t>* marks, int G, int MW, int W, int H, bool wrap)
        : m_Out(out), m_Marks(marks), m_G(G), m_MW(MW), m_W(W), m_H(H), m_Wrap(wrap)
    {
    }
    bool Erode(int px, int py, int cx, int cy, float amount)
    {
        m_Out.push_back(StepRecord{px, py, cx, cy, amount});
        return true;
    }
    void Mark(int x, int y)
    {
        if (static_cast<unsigned>(x) >= static_cast<unsigned>(m_W) || static_cast<unsigned>(y) >= static_cast<unsigned>(m_H))
        {
            if (!m_Wrap)
                return;
            x = ((x % m_W) + m_W) % m_W;
            y = ((y % m_H) + m_H) % m_H;
        }
        const int64_t block = int64_t{y / m_G} * m_MW + x / m_G;
        if (block == m_Last)
            return;
        m_Last = block;
        // Read first: a flag already set stays in every core's cache.
        if (m_Marks[block].load(std::memory_order_relaxed) == 0)
            m_Marks[block].store(1, std::memory_order_relaxed);
    }

private:
    std::vector<StepRecord>& m_Out;
    std::atomic<uint8_t>* m_Marks;
    int m_G;
    int m_MW;
    int m_W;
    int m_H;
    bool m_Wrap;
    int64_t m_Last = -1;
};

// Erosion of the block step, straight into the maps.
class DirectPaths
{
public:
    DirectPaths(CMapWrap& hf, CMapWrap& delta, CMapWrap& result, int G)
        : m_HF(hf), m_Heights(m_HF), m_Delta(delta), m_Result(result), m_G(G)
    {
    }
    MapHeights& Heights() { return m_Heights; }

    bool Erode(int px, int py, int cx, int cy, float amount)
    {
        return ErodeStep(m_Delta, px, py, cx, cy, amount) ||
               ReportFailureHeaded(kOverlay, "mxHF_Overlay returned false");
    }
    // The block of the path's pixel, found after wrapping the pixel into
    // the map, so that a path that left a wrapping map marks the block it
    // is in.
    void Mark(int x, int y)
    {
        if (!m_HF.Place(x, y))
            return;
        const int bx = x / m_G;
        const int by = y / m_G;
        if (bx == m_LastX && by == m_LastY)
            return;
        const uint8_t two = 2;
        if (!m_Result.SetPixel(bx, by, &two))
        {
            WriteLogStr(FormatStr("calc_HF_CalcChannelOverlay WARNING:\r\n - SetPixel returned false for x%dy%d in "
                                  "pResultMaskMap (%dx%d)",
                                  bx, by, m_Result.GetWidth(), m_Result.GetHeight()));
            return;
        }
        m_LastX = bx;
        m_LastY = by;
    }

private:
    FloatPixels m_HF;
    MapHeights m_Heights;
    FloatPixels m_Delta;
    CMapWrap& m_Result;
    int m_G;
    int m_LastX = -1;
    int m_LastY = -1;
};

// One run of the engine.
struct ChannelRun
{
    CMapGroup& Group;
    CMapWrap& HF;
    CMapWrap& Mask;
    CMapWrap& Delta;
    CMapWrap& Result;
    ProgressGrid Grid;
    int G = 1;
    int MW = 0;
    int MH = 0;
    int M = 0;
    bool ShowProgress = false;
    bool Aborted = false;
    uint64_t Counter = 0;
    uint64_t Total = 0;

    ChannelRun(CMapGroup& group, CMapWrap& hf, CMapWrap& mask, CMapWrap& delta, CMapWrap& result)
        : Group(group), HF(hf), Mask(mask), Delta(delta), Result(result)
    {
    }

    bool Fail(const std::string& reason) const { return ReportFailureHeaded(kEngine, reason); }
    bool MaskAt(int i, int k, uint8_t& v) const { return Mask.GetPixel(i, k, &v); }

    bool ShowRemaining()
    {
        for (int k = 0; k < MH; k += Grid.Step())
            for (int i = 0; i < MW; i += Grid.Step())
            {
                uint8_t v = 0;
                if (!MaskAt(i, k, v))
                    return Fail("GetPixel returned false for pMaskMap (4)");
                if (!Grid.Show(i, k, 10 * v / M))
                    return Fail("SetPixel returned false for pProgMap");
            }
        return true;
    }

    // The sum of the 2 x 2 mask pixels from (i, k) that lie in the mask.
    bool Neighbourhood(int i, int k, int& sum) const
    {
        sum = 0;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
            {
                int x = i + dx;
                int y = k + dy;
                if (!Mask.WrapCoords(x, y))
                    continue;
                uint8_t v = 0;
                if (!Mask.GetPixel(x, y, &v))
                    return false;
                sum += v;
            }
        return true;
    }

    // Whole block rows of a tile: blocks [I0, I1) x [K0, K1), their pixels
    // [X1, X2] x [Y1, Y2].
    struct Batch
    {
        int I0, I1, K0, K1;
        int X1, Y1, X2, Y2;
    };

    // Visits the batches tile by tile of the height field, reading and
    // inverting the project's tile-order flag. visit returns false to stop.
    template <typename Fn>
    bool WalkBatches(Fn&& visit)
    {
        const int W = HF.GetWidth();
        const int H = HF.GetHeight();
        const bool reversed = Group.TileOrderFlag.load();
        Group.TileOrderFlag.store(!reversed);
        const TileLayout tiles(HF);
        for (int n = 0; n < tiles.Count(); ++n)
        {
            int tx0 = 0, ty0 = 0;
            tiles.Origin(n, reversed, tx0, ty0);
            Batch b{};
            BlocksOfTile(tx0, tiles.Size, G, MW, b.I0, b.I1);
            int k0 = 0, k1 = 0;
            BlocksOfTile(ty0, tiles.Size, G, MH, k0, k1);
            if (b.I0 >= b.I1)
                continue;
            const int rows = static_cast<int>(std::max<int64_t>(1, kBatchPixels / (int64_t{G} * G * (b.I1 - b.I0))));
            for (b.K0 = k0; b.K0 < k1; b.K0 += rows)
            {
                b.K1 = std::min(k1, b.K0 + rows);
                b.X1 = b.I0 * G;
                b.Y1 = b.K0 * G;
                b.X2 = std::min(b.I1 * G, W) - 1;
                b.Y2 = std::min(b.K1 * G, H) - 1;
                if (!visit(static_cast<const Batch&>(b)))
                    return false;
            }
        }
        return true;
    }

    // Traces the paths of every block whose neighbourhood has levels left
    // and marks the blocks they cross with 2 in the result map; counted is
    // the number of such blocks. The walk goes in batches of whole block
    // rows of a tile: the start points of a batch are drawn one after the
    // other in walk order, the paths (which only read the height field)
    // traced on the workers, and their erosion added to the delta map in
    // the order of the paths, so that every delta pixel sums the same
    // amounts in the same order as one path after the other would.
    bool Trace(const PathRule& rule, int& counted)
    {
        if (!m_Marks)
            m_Marks = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(MW) * static_cast<size_t>(MH));
        CalcThrottle throttle(Group, 4096 / (int64_t{G} * G));
        std::vector<std::pair<int, int>> starts;
        std::vector<std::pair<int, int>> drawing;
        const bool walked = WalkBatches([&](const Batch& b) {
            starts.clear();
            drawing.clear();
            for (int k = b.K0; k < b.K1; ++k)
                for (int i = b.I0; i < b.I1; ++i)
                {
                    const int r = BlockHead(i, k, throttle, counted);
                    if (r < 0)
                        return false;
                    if (r > 0)
                        drawing.emplace_back(i, k);
                }
            return DrawBatchStarts(drawing, starts) && TraceBatch(rule, starts, b.X1, b.Y1, b.X2, b.Y2);
        });
        if (!walked)
            return false;
        const uint8_t two = 2;
        for (int k = 0; k < MH; ++k)
            for (int i = 0; i < MW; ++i)
            {
                std::atomic<uint8_t>& mark = m_Marks[static_cast<size_t>(k) * static_cast<size_t>(MW) + static_cast<size_t>(i)];
                if (mark.load(std::memory_order_relaxed) == 0)
                    continue;
                mark.store(0, std::memory_order_relaxed);
                if (!Result.SetPixel(i, k, &two))
                    return Fail("SetPixel returned false for result map");
            }
        return true;
    }

    // The progress and the checks of the block step of block (i, k): 1 when
    // its neighbourhood has levels left (it draws start points), 0 when not,
    // -1 after a failure (reported) or an abort.
    int BlockHead(int i, int k, CalcThrottle& throttle, int& counted)
    {
        if (ShowProgress ? !Group.Calc().SetProgress(Counter++, Total) : Group.Calc().IsAborted())
        {
            Aborted = true;
            return -1;
        }
        int sum = 0;
        if (!Neighbourhood(i, k, sum))
            return Fail("GetPixel returned false for pMaskMap") ? 0 : -1;
        if (sum == 0)
            return Grid.Show(i, k, 0) || Fail("SetPixel returned false for pProgMap (2)") ? 0 : -1;
        if (!Grid.Show(i, k, 70))
            return Fail("SetPixel returned false for pProgMap (3)") ? 0 : -1;
        throttle.Tick();
        ++counted;
        const int W = HF.GetWidth();
        const int H = HF.GetHeight();
        if (Result.GetWidth() != CeilDiv(W, G) || Result.GetHeight() != CeilDiv(H, G))
        {
            ReportFailureHeaded(kOverlay, FormatStr("result map is incorrect size\r\n>> %d x %d instead of %d x %d",
                                                    Result.GetWidth(), Result.GetHeight(), CeilDiv(W, G), CeilDiv(H, G)));
            return Fail("calc_HF_CalcChannelOverlay failed") ? 0 : -1;
        }
        return 1;
    }

    // The start points of the blocks that draw, in their order. Each block
    // takes the same number of draws of the generator, so the blocks draw on
    // the workers, each from its own place in draws reserved at once: the
    // points are those one block after the other would draw.
    bool DrawBatchStarts(const std::vector<std::pair<int, int>>& drawing, std::vector<std::pair<int, int>>& starts)
    {
        const int W = HF.GetWidth();
        const int H = HF.GetHeight();
        const uint64_t per = G > 1 ? 2 * static_cast<uint64_t>(std::max(1, G * G / 4)) : 0;
        // One worker draws straight from the generator, block after block.
        const bool single = threadman_GetWorkerCount() <= 1;
        const uint32_t state = single ? 0 : myRandReserve(per * drawing.size());
        std::vector<std::vector<std::pair<int, int>>> own(drawing.size());
        const auto draw = [&](int n) {
            const auto [i, k] = drawing[static_cast<size_t>(n)];
            CRandStream rand(state);
            if (!single)
                rand.Skip(per * static_cast<uint64_t>(n));
            const int x1 = i * G, y1 = k * G;
            const int x2 = std::min(x1 + G - 1, W - 1), y2 = std::min(y1 + G - 1, H - 1);
            std::vector<std::pair<int, int>>& mine = own[static_cast<size_t>(n)];
            return DrawStarts(
                Mask, G, i, k, x1, x2, y1, y2,
                [&](int sx, int sy) {
                    mine.emplace_back(sx, sy);
                    return true;
                },
                [&] { return static_cast<double>(single ? myRand() : rand.Next()); });
        };
        bool drawn = true;
        if (single)
            for (size_t n = 0; n < drawing.size() && drawn; ++n)
                drawn = draw(static_cast<int>(n));
        else
            drawn = calc_RunTileJobs(static_cast<int>(drawing.size()), draw);
        if (!drawn)
            return Fail("calc_HF_CalcChannelOverlay failed");
        for (size_t n = 0; n < drawing.size(); ++n)
        {
            starts.insert(starts.end(), own[n].begin(), own[n].end());
            const auto [i, k] = drawing[n];
            uint8_t v = 0;
            if (!MaskAt(i, k, v))
                return Fail("GetPixel returned false for pMaskMap (4)");
            if (!Grid.Show(i, k, static_cast<uint8_t>(70 + 10 * v / M)))
                return Fail("SetPixel returned false for pProgMap (4)");
        }
        return true;
    }

    // Traces the paths of a batch whose starts lie in [x1, x2] x [y1, y2].
    bool TraceBatch(const PathRule& rule, const std::vector<std::pair<int, int>>& starts, int x1, int y1, int x2, int y2)
    {
        if (starts.empty())
            return true;
        const int W = HF.GetWidth();
        const int H = HF.GetHeight();
        const bool wrap = HF.GetWrapFlag();
        // A path reads at most MaxLength + 1 pixels from its start.
        const int64_t reach = int64_t{std::max(rule.MaxLength, 0)} + 1;
        int64_t wx1 = x1 - reach, wy1 = y1 - reach, wx2 = x2 + reach, wy2 = y2 + reach;
        if (!wrap)
        {
            wx1 = std::max<int64_t>(wx1, 0);
            wy1 = std::max<int64_t>(wy1, 0);
            wx2 = std::min<int64_t>(wx2, W - 1);
            wy2 = std::min<int64_t>(wy2, H - 1);
        }
        const int64_t ww = wx2 - wx1 + 1;
        const int64_t wh = wy2 - wy1 + 1;
        const bool windowed = ww * wh <= kMaxWindowPixels;
        if (m_Records.size() < kMaxChunks)
            m_Records.resize(kMaxChunks);
        int chunks = 1;
        if (windowed)
        {
            if (!m_HFPx.Load(HF, static_cast<int>(wx1), static_cast<int>(wy1), static_cast<int>(wx2),
                             static_cast<int>(wy2), false))
            {
                ReportFailureHeaded(kOverlay, "GetPixel returned false for heightfield");
                return Fail("calc_HF_CalcChannelOverlay failed");
            }
            // Two pieces per worker: each hand-over to a worker has a cost of
            // its own that many small pieces would multiply.
            const size_t perWorker = static_cast<size_t>(std::max(1, 2 * threadman_GetWorkerCount()));
            chunks = static_cast<int>(
                std::clamp<size_t>(starts.size() / kStartsPerChunk, 1, std::min(kMaxChunks, perWorker)));
        }
        // The erosion goes into copies of the delta map's window unless a
        // wrapping map is smaller than the window (two pixels of the copy
        // would be one of the map): in strips of its rows, one per worker
        // (none beyond the chunks), into which each chunk sorts its steps.
        const bool copy = windowed && ww <= W && wh <= H;
        const int strips =
            copy ? std::clamp(std::min(chunks, threadman_GetWorkerCount()), 1, static_cast<int>(wh)) : 1;
        if (strips > 1)
        {
            m_StripOf.resize(static_cast<size_t>(wh));
            for (int st = 0; st < strips; ++st)
                for (int64_t d = wh * st / strips; d < wh * (st + 1) / strips; ++d)
                    m_StripOf[static_cast<size_t>(d)] = st;
            if (m_Amounts.size() < kMaxChunks)
                m_Amounts.resize(kMaxChunks);
        }
        const auto chunk = [&](int c) {
            // Filled on the worker's own stack: the lists' ends side by side
            // in m_Records would bounce between the cores at every step.
            std::vector<StepRecord> out = std::move(m_Records[static_cast<size_t>(c)]);
            out.clear();
            RecordSink sink(out, m_Marks.get(), G, MW, W, H, wrap);
            WindowHeights window(m_HFPx, W, H, wrap);
            MapHeights direct(*m_pHFPixels);
            const size_t begin = starts.size() * static_cast<size_t>(c) / static_cast<size_t>(chunks);
            const size_t end = starts.size() * static_cast<size_t>(c + 1) / static_cast<size_t>(chunks);
            bool ok = true;
            for (size_t j = begin; j < end && ok; ++j)
            {
                ok = !((j - begin) % 256 == 0 && Group.Calc().IsAborted()) &&
                     (windowed ? TracePath(window, sink, rule, starts[j].first, starts[j].second)
                               : TracePath(direct, sink, rule, starts[j].first, starts[j].second));
            }
            if (ok && strips > 1)
                SortByStrip(out, m_Amounts[static_cast<size_t>(c)], strips, static_cast<int>(wy1));
            m_Records[static_cast<size_t>(c)] = std::move(out);
            return ok;
        };
        const bool ran = chunks == 1 ? chunk(0) : calc_RunTileJobs(chunks, chunk);
        if (Group.Calc().IsAborted())
        {
            Aborted = true;
            return false;
        }
        if (!ran)
            return Fail("calc_HF_CalcChannelOverlay failed");

        // The erosion in the order of the paths.
        if (copy)
            return SumInStrips(chunks, strips, static_cast<int>(wx1), static_cast<int>(wy1),
                               static_cast<int>(wx2), static_cast<int>(wy2));
        FloatPixels& delta = *m_pDeltaPixels;
        for (int c = 0; c < chunks; ++c)
            for (const StepRecord& r : m_Records[static_cast<size_t>(c)])
                if (!ErodeStep(delta, r.PX, r.PY, r.CX, r.CY, r.Amount))
                {
                    ReportFailureHeaded(kOverlay, "mxHF_Overlay returned false");
                    return Fail("calc_HF_CalcChannelOverlay failed");
                }
        return true;
    }

    // One pixel's share of an erosion step.
    struct Amount
    {
        int X;
        int Y;
        float Add;
    };

    // A chunk's steps as the amounts of each strip of the delta window
    // (whose first row is y0), in the order of the steps.
    void SortByStrip(const std::vector<StepRecord>& steps, std::vector<std::vector<Amount>>& byStrip,
                     int strips, int y0) const
    {
        byStrip.resize(static_cast<size_t>(strips));
        for (std::vector<Amount>& amounts : byStrip)
            amounts.clear();
        for (const StepRecord& r : steps)
        {
            byStrip[static_cast<size_t>(m_StripOf[static_cast<size_t>(r.PY - y0)])].push_back(
                {r.PX, r.PY, -r.Amount});
            byStrip[static_cast<size_t>(m_StripOf[static_cast<size_t>(r.CY - y0)])].push_back(
                {r.CX, r.CY, 0.5f * r.Amount});
        }
    }

    // Adds the erosion of the traced paths (the first chunks lists of steps)
    // to the delta map's window [x1, x2] x [y1, y2] in strips of its rows,
    // one strip a piece, each through a copy of its own: a strip adds the
    // amounts the chunks sorted into it, chunk after chunk, so every delta
    // pixel still sums its amounts in the order of the paths.
    bool SumInStrips(int chunks, int strips, int x1, int y1, int x2, int y2)
    {
        const int64_t rows = int64_t{y2} - y1 + 1;
        if (m_DeltaPx.size() < static_cast<size_t>(strips))
            m_DeltaPx.resize(static_cast<size_t>(strips));
        std::atomic<bool> unread{false};
        const auto strip = [&](int s)
        {
            const int sy1 = y1 + static_cast<int>(rows * s / strips);
            const int sy2 = y1 + static_cast<int>(rows * (s + 1) / strips) - 1;
            HFWindow& px = m_DeltaPx[static_cast<size_t>(s)];
            if (!px.Load(Delta, x1, sy1, x2, sy2))
            {
                unread.store(true);
                return false;
            }
            for (int c = 0; c < chunks; ++c)
                if (strips == 1)
                    for (const StepRecord& r : m_Records[static_cast<size_t>(c)])
                    {
                        px.At(r.PX, r.PY) += -r.Amount;
                        px.At(r.CX, r.CY) += 0.5f * r.Amount;
                    }
                else
                    for (const Amount& a : m_Amounts[static_cast<size_t>(c)][static_cast<size_t>(s)])
                        px.At(a.X, a.Y) += a.Add;
            return px.Store(Delta);
        };
        if (strips == 1 ? strip(0) : calc_RunTileJobs(strips, strip))
            return true;
        if (unread.load())
            return Fail("GetPixel returned false for DeltaMap");
        ReportFailureHeaded(kOverlay, "mxHF_Overlay returned false");
        return Fail("calc_HF_CalcChannelOverlay failed");
    }

    // Height-field pixels per batch of paths, and their share per worker.
    static constexpr int64_t kBatchPixels = 512 * 1024;
    static constexpr size_t kStartsPerChunk = 512;
    static constexpr size_t kMaxChunks = 64;
    // The largest window that is copied rather than read pixel by pixel
    // (MaxLength beyond the map's size).
    static constexpr int64_t kMaxWindowPixels = int64_t{64} * 1024 * 1024;

    FloatPixels* m_pHFPixels = nullptr;
    FloatPixels* m_pDeltaPixels = nullptr;
    HFWindow m_HFPx;
    std::vector<HFWindow> m_DeltaPx;                         // the delta window's strips
    std::vector<int> m_StripOf;                              // the strip of each of its rows
    std::vector<std::vector<std::vector<Amount>>> m_Amounts; // per chunk, per strip
    std::vector<std::vector<StepRecord>> m_Records;
    std::unique_ptr<std::atomic<uint8_t>[]> m_Marks;

    bool Decrement()
    {
        for (int k = 0; k < MH; ++k)
            for (int i = 0; i < MW; ++i)
            {
                uint8_t v = 0;
                if (!MaskAt(i, k, v))
                    return Fail("GetPixel returned false for pMaskMap");
                if (v == 0)
                    continue;
                --v;
                if (!Mask.SetPixel(i, k, &v))
                    return Fail("SetPixel returned false for pMaskMap");
            }
        return true;
    }

    // Adds the delta of the blocks that paths reached to the height field
    // and clears it there and in the result map, in the batches of the trace,
    // each through copies of the two maps' pixels.
    // Adds the delta to the height field where the result map marks a
    // block, and clears both. Every pixel only adds its own delta, so the
    // batches (which share no pixels) go to the workers, each in copies of
    // its own; the progress cells and the result map are written afterwards
    // in walk order.
    bool Apply()
    {
        std::vector<Batch> batches;
        WalkBatches([&](const Batch& b) {
            batches.push_back(b);
            return true;
        });
        // Per block: 0 not reached, else its progress cell plus one.
        std::vector<uint8_t> cells(static_cast<size_t>(MW) * static_cast<size_t>(MH), 0);
        std::atomic<int32_t> ticks{0};
        std::atomic<bool> aborted{false};
        const bool ok = calc_RunTileJobs(static_cast<int>(batches.size()), [&](int n) {
            const Batch& b = batches[static_cast<size_t>(n)];
            HFWindow hf, delta;
            bool loaded = false;
            bool good = true;
            for (int k = b.K0; k < b.K1 && good; ++k)
                for (int i = b.I0; i < b.I1 && good; ++i)
                {
                    uint8_t cell = 0;
                    good = ApplyBlock(i, k, ticks, aborted, hf, delta, loaded, b, cell);
                    if (good)
                        cells[static_cast<size_t>(k) * static_cast<size_t>(MW) + static_cast<size_t>(i)] =
                            static_cast<uint8_t>(cell + 1);
                }
            // What was applied stays, also when the batch stopped.
            if (loaded && (!hf.Store(HF) || !delta.Store(Delta)))
                return Fail("mxHF_Overlay returned false");
            return good;
        });
        if (aborted.load())
            Aborted = true;
        const uint8_t zero = 0;
        for (const Batch& b : batches)
            for (int k = b.K0; k < b.K1; ++k)
                for (int i = b.I0; i < b.I1; ++i)
                {
                    const uint8_t cell = cells[static_cast<size_t>(k) * static_cast<size_t>(MW) + static_cast<size_t>(i)];
                    if (cell == 0)
                        continue;
                    if (!Grid.Show(i, k, cell - 1))
                        return Fail("SetPixel returned false for pProgMap (7)");
                    if (!Result.SetPixel(i, k, &zero))
                        return Fail("SetPixel returned false for result map)");
                }
        return ok;
    }

    bool ApplyBlock(int i, int k, std::atomic<int32_t>& ticks, std::atomic<bool>& aborted, HFWindow& hf, HFWindow& delta,
                    bool& loaded, const Batch& b, uint8_t& cell)
    {
        uint8_t mark = 0;
        if (!Result.GetPixel(i, k, &mark))
            return Fail("GetPixel returned false for ResultMap (in application pass)");
        cell = 0;
        if (mark != 2)
            return true;
        if (Group.Calc().IsAborted())
        {
            aborted.store(true);
            return false;
        }
        CalcThrottle::TickShared(Group, ticks, 8 * (4096 / (int64_t{G} * G)));
        if (!loaded)
        {
            if (!hf.Load(HF, b.X1, b.Y1, b.X2, b.Y2) || !delta.Load(Delta, b.X1, b.Y1, b.X2, b.Y2))
                return Fail("GetPixel returned false for DeltaMap (in application pass)");
            loaded = true;
        }
        const int yEnd = std::min(k * G + G, HF.GetHeight());
        const int xEnd = std::min(i * G + G, HF.GetWidth());
        for (int y = k * G; y < yEnd; ++y)
            for (int x = i * G; x < xEnd; ++x)
            {
                float& d = delta.At(x, y);
                if (d == 0.0f)
                    continue;
                hf.At(x, y) += d;
                d = 0.0f;
            }
        cell = 130;
        return true;
    }

};

// The delta map of the engine: a mosaic of the height field's tiles for a
// mosaic (virtual when the height field is), else the storage InitMap picks.
bool MakeDelta(CMapWrap& delta, CMapWrap& hf)
{
    const int W = hf.GetWidth();
    const int H = hf.GetHeight();
    if (!hf.IsMosaic())
    {
        if (!delta.InitMap(W, H, MAPTYPE_HF, hf.GetHorizScale(), hf.GetWrapFlag()))
            return ReportFailureHeaded(kEngine, "delta map cannot be initialised");
        return true;
    }
    const int virtualModes = MAPALLOC_VIRTUAL | MAPALLOC_VIRTUALFILE;
    const int mode = (hf.GetAllocMode() & virtualModes) ? hf.GetAllocMode() : MAPALLOC_TEMPMOSAIC;
    delta.SetName("EC_Delta");
    if (!delta.InitMap2(W, H, MAPTYPE_HF, hf.GetHorizScale(), hf.GetWrapFlag(), mode, hf.GetMosaicTileSize()))
        return ReportFailureHeaded(kEngine, "delta map cannot be initialised as mosaic");
    // Every level walks the whole delta beside the height field: a cache
    // smaller than the map would write out and read back each tile at every
    // walk. Memory pressure still purges it as it does any mosaic.
    if (CMosaicMap* m = delta.GetMosaic(); m && mode == MAPALLOC_TEMPMOSAIC && m->GetnMaps() > m->GetCacheSize())
        m->SetCacheSize(m->GetnMaps());
    return true;
}

// Releases the maps of a run on every way out.
class RunCleanup
{
public:
    RunCleanup(CMapWrap& delta, CMapWrap& result) : m_Delta(delta), m_Result(result) {}
    ~RunCleanup()
    {
        if (m_HF)
            m_HF->SetBusyFlag(false);
        if (m_Mask)
            m_Mask->SetBusyFlag(false);
        m_Delta.FreeMap(true);
        m_Result.FreeMap(true);
    }
    RunCleanup(const RunCleanup&) = delete;
    RunCleanup& operator=(const RunCleanup&) = delete;
    void Hold(CMapWrap* hf, CMapWrap* mask)
    {
        m_HF = hf;
        m_Mask = mask;
    }

private:
    CMapWrap& m_Delta;
    CMapWrap& m_Result;
    CMapWrap* m_HF = nullptr;
    CMapWrap* m_Mask = nullptr;
};
} // namespace

bool calc_HF_ErodeChannelEx(CMapGroup& group, CMapWrap* pHF, CMapWrap* pMask, int MinLength, int MaxLength,
                            float DeltaHF, float /*MemDecay*/, bool BlurDir, bool ShowProgress)
{
    CMapGroup* pGroup = &group;
    if (!calc_CheckMap(kEngine, pHF, MAPTYPE_HF, "heightfield"))
        return false;
    if (!pMask)
        return ReportFailureHeaded(kEngine, "mask map handle is NULL");
    if (!pMask->IsInitialised())
        return ReportFailureHeaded(kEngine, "mask map not initialised");
    if (pMask->GetPixelSize() != 1)
        return ReportFailureHeaded(kEngine, "mask map has incorrect pixel size");
    const int G = BlockOf(*pMask);
    if (G < 1)
        return ReportFailureHeaded(kEngine, FormatStr("mask map scale %g gives no block size (must be at least 1)",
                                                      static_cast<double>(pMask->GetHorizScale())));
    const int W = pHF->GetWidth();
    const int H = pHF->GetHeight();
    const int MW = pMask->GetWidth();
    const int MH = pMask->GetHeight();
    if (MW > W || MH > H)
        return ReportFailureHeaded(kEngine, FormatStr("mask map is larger than the heightfield\r\n>> %d x %d for %d x %d",
                                                      MW, MH, W, H));

    CMapWrap delta;
    CMapWrap result;
    RunCleanup cleanup(delta, result);
    if (!MakeDelta(delta, *pHF))
        return false;
    ChannelRun run(*pGroup, *pHF, *pMask, delta, result);
    run.G = G;
    run.MW = MW;
    run.MH = MH;
    run.ShowProgress = ShowProgress;
    if (ShowProgress && !run.Grid.Create(*pGroup, MW, MH))
        return ReportFailureHeaded(kEngine, "cannot create progress map");
    if (!result.InitMap(MW, MH, MAPTYPE_BYTE, static_cast<float>(G), pHF->GetWrapFlag()))
        return ReportFailureHeaded(kEngine, "cannot initialise result map");

    if (!pHF->SetBusyFlag(true))
        return ReportFailureHeaded(kEngine, "Heightfield is busy");
    if (!pMask->SetBusyFlag(true))
    {
        pHF->SetBusyFlag(false);
        return ReportFailureHeaded(kEngine, "Mask map busy");
    }
    cleanup.Hold(pHF, pMask);

    for (int k = 0; k < MH; ++k)
        for (int i = 0; i < MW; ++i)
        {
            uint8_t v = 0;
            if (!pMask->GetPixel(i, k, &v))
                return ReportFailureHeaded(kEngine, "GetPixel returned false for pMaskMap");
            run.M = std::max<int>(run.M, v);
        }
    run.Total = static_cast<uint64_t>(MW) * static_cast<uint64_t>(MH) * static_cast<uint64_t>(run.M);
    if (ShowProgress)
        pGroup->Calc().StartProgressGrid("Channelling erosion", 1, true, false);

    FloatPixels hfPixels(*pHF);
    FloatPixels deltaPixels(delta);
    run.m_pHFPixels = &hfPixels;
    run.m_pDeltaPixels = &deltaPixels;
    const PathRule rule{MinLength, MaxLength, DeltaHF, BlurDir};
    bool ok = true;
    for (int L = 1; L <= run.M && ok; ++L)
    {
        if (ShowProgress)
        {
            pGroup->Calc().SetTitle(FormatStr("Channelling erosion (level %d of %d)", L, run.M).c_str());
            if (!run.ShowRemaining())
            {
                ok = false;
                break;
            }
        }
        int counted = 0;
        ok = run.Trace(rule, counted) && run.Decrement();
        if (!ok || counted == 0)
            break;
        if (ShowProgress)
            pGroup->Calc().SetTitle("Filtering erosion overlay");
        if (!calc_HF_CurvFilterBlocks(*pGroup, &delta, G, 1, 2, 0.0f, ShowProgress ? 2 : 0, &result, run.Grid.Map(), nullptr))
        {
            if (pGroup->Calc().IsAborted())
                run.Aborted = true;
            else
                ReportFailureHeaded(kEngine, "HF_CurvFilter returned false");
            ok = false;
            break;
        }
        if (ShowProgress)
            pGroup->Calc().SetTitle("Applying erosion overlay");
        ok = run.Apply();
    }
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    return ok && !run.Aborted;
}

int calc_HF_CalcChannelOverlay(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDelta, CMapWrap* pResult, CMapWrap* pMask, const rect32& rect,
                               int MinLength, int MaxLength, float DeltaHF, float /*MemDecay*/, bool BlurDir)
{
    auto fail = [](const std::string& reason) {
        ReportFailureHeaded(kOverlay, reason);
        return -1;
    };
    CMapGroup* pGroup = &group;
    if (!pHF)
        return fail("NULL pointer to heightfield");
    if (!pDelta)
        return fail("NULL pointer to delta map");
    if (!pResult)
        return fail("NULL pointer to result map");
    if (!pMask)
        return fail("NULL pointer to mask map");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return fail("heightfield argument isn't initialised");
    if (!pResult->IsInitialised())
        return fail("result map isn't initialised");
    const int G = BlockOf(*pResult);
    if (G < 1)
        return fail("invalid block size in pResultMaskMap");
    const int W = pHF->GetWidth();
    const int H = pHF->GetHeight();
    if (pResult->GetWidth() != CeilDiv(W, G) || pResult->GetHeight() != CeilDiv(H, G))
        return fail(FormatStr("result map is incorrect size\r\n>> %d x %d instead of %d x %d", pResult->GetWidth(),
                              pResult->GetHeight(), CeilDiv(W, G), CeilDiv(H, G)));

    int x1 = std::min(rect.x1, rect.x2), x2 = std::max(rect.x1, rect.x2);
    int y1 = std::min(rect.y1, rect.y2), y2 = std::max(rect.y1, rect.y2);
    if (!pHF->GetWrapFlag())
    {
        x1 = std::max(x1, 0);
        y1 = std::max(y1, 0);
        if (x2 >= W)
            x2 = W - 1;
        if (y2 >= H)
            y2 = H - 1;
    }
    if (x2 < x1 || y2 < y1)
        return fail(FormatStr("invalid coordinates (%d...%d, %d...%d", x1, x2, y1, y2));
    if (!pDelta->IsInitialised() || pDelta->GetWidth() != W || pDelta->GetHeight() != H)
    {
        if (pDelta->IsInitialised())
            pDelta->FreeMap(false);
        WriteLogStr("calc_HF_CalcChannelOverlay warning\r\n - delta map should be initialsied as mosaic");
        if (!pDelta->InitMap(W, H, MAPTYPE_HF, pHF->GetHorizScale(), pHF->GetWrapFlag()))
            return fail("delta map cannot be initialised");
    }

    const int MW = pMask->GetWidth();
    const int MH = pMask->GetHeight();
    const int bx1 = std::min(x1 / G, MW - 1), bx2 = std::min(x2 / G, MW - 1);
    const int by1 = std::min(y1 / G, MH - 1), by2 = std::min(y2 / G, MH - 1);
    const PathRule rule{MinLength, MaxLength, DeltaHF, BlurDir};
    DirectPaths paths(*pHF, *pDelta, *pResult, G);

    // The blocks of the rectangle, tile by tile.
    int result = 0;
    WalkTileBlocks(TileLayout(*pHF), false, G, MW, MH, [&](int bx, int by) {
        if (bx < bx1 || bx > bx2 || by < by1 || by > by2)
            return true;
        if (pGroup->Calc().IsAborted() ||
            !DrawStarts(*pMask, G, bx, by, x1, x2, y1, y2,
                        [&](int sx, int sy) { return TracePath(paths.Heights(), paths, rule, sx, sy); },
                        [] { return static_cast<double>(myRand()); }))
        {
            result = -1;
            return false;
        }
        return true;
    });
    return result;
}

bool calc_HF_ErodeChannel(CMapGroup& group, CMapWrap* pHF, int MaxCycles, int MinLength, int MaxLength, float DeltaHF, float MemDecay,
                          bool BlurDir, bool ShowProgress)
{
    static const char* const kHeading = "calc_HF_ErodeChannel error";
    if (!pHF)
        return ReportFailureHeaded(kHeading, "heightfield handle is NULL");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailureHeaded(kHeading, "heightfield not initialised");
    CMapWrap mask;
    if (!mask.InitMap(CeilDiv(pHF->GetWidth(), 32), CeilDiv(pHF->GetHeight(), 32), MAPTYPE_BYTE, 32.0f,
                      pHF->GetWrapFlag()))
        return ReportFailureHeaded(kHeading, "cannot initialise mask map");
    const uint8_t levels = LevelByte(MaxCycles);
    for (int k = 0; k < mask.GetHeight(); ++k)
        for (int i = 0; i < mask.GetWidth(); ++i)
            if (!mask.SetPixel(i, k, &levels))
                return ReportFailureHeaded(kHeading, "cannot initialise mask map");
    return calc_HF_ErodeChannelEx(group, pHF, &mask, MinLength, MaxLength, DeltaHF, MemDecay, BlurDir, ShowProgress);
}

bool calc_HF_ChannelPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM, int LevelMultiplier, int LevelOffset, int MinLength,
                         int MaxLength, float DeltaHF, float MemDecay, bool BlurDir)
{
    static const char* const kHeading = "calc_HF_ChannelPass error";
    WriteLogStr("Applying erosion pass (channelling erosion)");
    if (!DM_CheckPassMaps(kHeading, pHF, pDM))
        return false;
    const int nx = pDM->GetWidth();
    const int ny = pDM->GetHeight();
    const int block = pHF->GetWidth() / nx;
    if (block < 1)
        return ReportFailureHeaded(kHeading, FormatStr("design map of %d x %d gives no block size for a %d x %d "
                                                       "heightfield",
                                                       nx, ny, pHF->GetWidth(), pHF->GetHeight()));
    CMapWrap mask;
    if (!mask.InitMap(nx, ny, MAPTYPE_BYTE, static_cast<float>(block), pDM->GetWrapFlag()))
        return ReportFailureHeaded(kHeading, "cannot initialise mask map");
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
        {
            DMPixel px;
            if (!pDM->GetPixel(x, y, &px))
                return ReportFailureHeaded(kHeading, "cannot get design map pixel");
            const uint8_t levels = LevelByte(int64_t{LevelMultiplier} * (int64_t{px.Erosion} + LevelOffset));
            if (!mask.SetPixel(x, y, &levels))
                return ReportFailureHeaded(kHeading, "cannot set mask pixel");
        }
    return calc_HF_ErodeChannelEx(group, pHF, &mask, MinLength, MaxLength, DeltaHF, MemDecay, BlurDir, true);
}

bool calc_HF_ErodeChannelAreaRad(CMapGroup& group, CMapWrap* pHF, int xPos, int yPos, int Radius, int MaxCycles, int MinLength,
                                 int MaxLength, float DeltaHF, float MemDecay, bool BlurDir)
{
    static const char* const kCaller = "qelfunc_calc_HF_ErodeChannelAreaRad";
    if (!pHF || !pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kCaller, "heightfield not initialised");
    const int W = pHF->GetWidth();
    const int H = pHF->GetHeight();
    const bool wrap = pHF->GetWrapFlag();
    const int reach = MaxLength + Radius;
    int x0 = xPos - reach, x1 = xPos + reach;
    int y0 = yPos - reach, y1 = yPos + reach;
    if (!wrap)
    {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, W - 1);
        y1 = std::min(y1, H - 1);
    }
    if (x1 < x0 || y1 < y0)
        return ReportFailure(kCaller, "area lies outside the heightfield");
    const int nx = (x1 - x0) / 2 + 1;
    const int ny = (y1 - y0) / 2 + 1;
    const float halfScale = 2.0f * pHF->GetHorizScale();

    CMapWrap temp, orig, mask;
    if (!temp.InitMap(nx, ny, MAPTYPE_HF, halfScale, false) || !orig.InitMap(nx, ny, MAPTYPE_HF, halfScale, false) ||
        !mask.InitMap(nx, ny, MAPTYPE_BYTE, 1.0f, false))
        return false;
    const uint8_t levels = LevelByte(MaxCycles);
    float h = 0.0f;
    for (int y = y0; y <= y1; y += 2)
        for (int x = x0; x <= x1; x += 2)
        {
            // A pixel that cannot be read keeps the value read before it.
            if (!pHF->GetPixel(x, y, &h))
                ReportFailure(kCaller, "cannot get pixel");
            const int u = (x - x0) / 2;
            const int t = (y - y0) / 2;
            if (!temp.SetPixel(u, t, &h))
                return ReportFailure(kCaller, "cannot set TempHF pixel");
            if (!orig.SetPixel(u, t, &h))
                return ReportFailure(kCaller, "cannot set OrigHF pixel");
            const float dx = static_cast<float>(x - xPos);
            const float dy = static_cast<float>(y - yPos);
            if (static_cast<float>(Radius) > std::sqrt(dx * dx + dy * dy) && !mask.SetPixel(u, t, &levels))
                return ReportFailure(kCaller, "cannot set mask pixel");
        }
    if (!calc_HF_ErodeChannelEx(group, &temp, &mask, MinLength, MaxLength, DeltaHF, MemDecay, BlurDir, false))
        return ReportFailure(kCaller, "call to calc_HF_ErodeChannel failed");

    CMapWrap diff;
    if (!diff.InitMap(nx, ny, MAPTYPE_HF, halfScale, false))
        return false;
    for (int t = 0; t < ny; ++t)
        for (int u = 0; u < nx; ++u)
        {
            float a = 0.0f, b = 0.0f;
            if (!temp.GetPixel(u, t, &a) || !orig.GetPixel(u, t, &b))
                return false;
            const float d = a - b;
            if (!diff.SetPixel(u, t, &d))
                return false;
        }
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            float v = 0.0f;
            if (!diff.LinInterp((x - x0) * 0.5, (y - y0) * 0.5, &v) || !mxHF_Overlay(pHF, x, y, v))
                return false;
        }
    return true;
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_ErodeChannel(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ErodeChannel", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project(kEngine, "cannot get group handle");
        return g && calc_HF_ErodeChannel(*g, a.Map(0), a.Int(1), a.Int(2), a.Int(3), a.Float(4), a.Float(5),
                                         a.Bool(6), a.Bool(7));
    });
}

bool qelfunc_calc_HF_ErodeChannelEx(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ErodeChannelEx", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project(kEngine, "cannot get group handle");
        return g && calc_HF_ErodeChannelEx(*g, a.Map(0), a.Map(1), a.Int(2), a.Int(3), a.Float(4), a.Float(5),
                                           a.Bool(6), a.Bool(7));
    });
}

bool qelfunc_calc_HF_ChannelPass(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ChannelPass", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project(kEngine, "cannot get group handle");
        return g && calc_HF_ChannelPass(*g, a.Map(0), a.Map(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5), a.Float(6),
                                        a.Float(7), a.Bool(8));
    });
}

// A failed calculation fails the call as well.
bool qelfunc_calc_HF_ErodeChannelAreaRad(CVar* pRval, CVar* pArgs)
{
    if (!CalcWrap("calc.HF.ErodeChannelAreaRad", pRval, pArgs, [](CalcArgs& a) {
            CMapGroup* g = a.Project(kEngine, "cannot get group handle");
            return g && calc_HF_ErodeChannelAreaRad(*g, a.Map(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5),
                                                    a.Int(6), a.Float(7), a.Float(8), a.Bool(9));
        }))
        return false;
    bool done = false;
    return pRval->GetValue(&done) && done;
}

constexpr HostFnArgs kPassArgs = {HostFnArg{"hHF"}, HostFnArg{"hDM"}};

const HostFnRow kRows[] = {
    CalcRow("calc.HF.ErodeChannel", qelfunc_calc_HF_ErodeChannel, "qelfunc_calc_HF_ErodeChannel"),
    CalcRow("calc.HF.ErodeChannelEx", qelfunc_calc_HF_ErodeChannelEx, "qelfunc_calc_HF_ErodeChannelEx"),
    CalcRow("calc.HF.ChannelPass", qelfunc_calc_HF_ChannelPass, "qelfunc_calc_HF_ChannelPass",
            CalcForm::Ordinary, false, " input", kPassArgs),
    CalcRow("calc.HF.ErodeChannelAreaRad", qelfunc_calc_HF_ErodeChannelAreaRad,
            "qelfunc_calc_HF_ErodeChannelAreaRad"),
};
} // namespace

std::span<const HostFnRow> Calc_ChannelRows()
{
    return kRows;
}
