#include "calc/heightfield/DiamondSquare.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/TextUtils.h"
#include "calc/CalcTileJob.h"
#include "calc/CalcWrapper.h"
#include "calc/CalcThrottle.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/CSubMap.h"
#include "maps/MapDefs.h"
#include "project/model/CMapGroup.h"
#include "vars/CPerlinGen.h"

namespace
{
// The grid's floats, row after row; x is the column, y the row.
class Grid
{
public:
    explicit Grid(CMapWrap& map) : m_Data(static_cast<float*>(map.GetDataPtr())), m_N(map.GetWidth()) {}
    int Size() const { return m_N; }
    float& At(int x, int y)
    {
        return m_Data[static_cast<size_t>(y) * static_cast<size_t>(m_N) + static_cast<size_t>(x)];
    }
    const float* Row(int y) const { return m_Data + static_cast<size_t>(y) * static_cast<size_t>(m_N); }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_N && y < m_N; }

private:
    float* m_Data;
    int m_N;
};

// A zero-filled height field of n x n in RAM: the grid is read as one block.
// The checks the generators share: a target map not yet made and R within
// 0.01 -> 0.99 (rInRange, tested in the generator's own precision).
bool CheckTarget(const char* heading, CMapWrap* pTarget, bool rInRange)
{
    if (!pTarget)
        return ReportFailureHeaded(heading, "invalid map handle");
    if (pTarget->IsInitialised())
        return ReportFailureHeaded(heading, "map already initialised");
    return rInRange || ReportFailureHeaded(heading, "R outside 0.01 -> 0.99 range");
}

bool MakeGrid(CMapWrap& grid, int n)
{
    return grid.InitMap2(n, n, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0) && grid.GetDataPtr();
}

// Whether a map can serve as the working grid of n x n.
bool IsGrid(CMapWrap& map, int n)
{
    return map.IsInitialisedAs(MAPTYPE_HF) && !map.IsMosaic() && map.GetWidth() == n && map.GetHeight() == n &&
           map.GetDataPtr();
}

// Of up to four neighbour values: the mean of one or two; of three or four the
// extremes weigh a third each and the rest share the last third.
float NeighbourAverage(const float* v, int k)
{
    if (k <= 0)
        return 0.0f;
    float sum = 0.0f;
    float lo = v[0];
    float hi = v[0];
    for (int i = 0; i < k; ++i)
    {
        sum += v[i];
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
    if (k <= 2)
        return sum / static_cast<float>(k);
    return (lo + hi + (sum - lo - hi) / static_cast<float>(k - 2)) / 3.0f;
}

// The neighbours at the four corners of a diamond-step centre (all inside).
float CornerAverage(Grid& g, int x, int y, int half)
{
    const float v[4] = {g.At(x - half, y - half), g.At(x - half, y + half), g.At(x + half, y - half),
                        g.At(x + half, y + half)};
    return NeighbourAverage(v, 4);
}

// The neighbours of a square-step point that lie inside the grid.
float EdgeAverage(Grid& g, int x, int y, int half)
{
    if (x >= half && y >= half && x + half < g.Size() && y + half < g.Size())
    {
        const float v[4] = {g.At(x - half, y), g.At(x + half, y), g.At(x, y - half), g.At(x, y + half)};
        return NeighbourAverage(v, 4);
    }
    const int dx[4] = {-half, half, 0, 0};
    const int dy[4] = {0, 0, -half, half};
    float v[4];
    int k = 0;
    for (int i = 0; i < 4; ++i)
        if (g.Inside(x + dx[i], y + dy[i]))
            v[k++] = g.At(x + dx[i], y + dy[i]);
    return NeighbourAverage(v, k);
}

// Visits the diamond-step centres of a level with step F, top to bottom and
// left to right.
template <typename Fn>
void ForDiamondPoints(int n, int F, Fn&& fn)
{
    const int G = F / 2;
    for (int y = G; y < n; y += F)
        for (int x = G; x < n; x += F)
            fn(x, y);
}

// Visits the square-step points: rows 0, G, 2G, ...; a row whose index 2y/F
// is even starts at G (edge midpoints between corners), an odd one at 0.
template <typename Fn>
void ForSquarePoints(int n, int F, Fn&& fn)
{
    const int G = F / 2;
    for (int y = 0; y < n; y += G)
        for (int x = ((2 * y / F) % 2 == 0) ? G : 0; x < n; x += F)
            fn(x, y);
}

// The centre altitude of the radial generators. A mode outside the table
// leaves the centre as it is (0).
void SetCentre(float& centre, int mode, float altRange)
{
    switch (mode)
    {
    case -2:
        centre = -altRange;
        break;
    case -1:
        centre = -myRand() * altRange;
        break;
    case 0:
        centre = static_cast<float>(myRandSigned() * altRange * 0.66);
        break;
    case 1:
        centre = myRand() * altRange;
        break;
    case 2:
        centre = altRange;
        break;
    case 3:
        centre = static_cast<float>(altRange * 0.66);
        break;
    default:
        break;
    }
}

// 2^p for the size messages, whatever p was given.
long long SideOf(int p)
{
    return p >= 0 && p < 62 ? 1LL << p : 0;
}

// Fills a height field along its tile layout (a map in RAM is one tile), so
// that each tile is taken once. fill(y, x0, count, dst) writes the values of
// row y from column x0 on into dst and returns how many it wrote; fewer than
// asked stops the walk, and so does a tile that cannot be had. True when
// every pixel was written.
template <typename Fn>
bool FillByTiles(CMapWrap& map, Fn&& fill)
{
    const int nx = map.GetWidth();
    const int ny = map.GetHeight();
    if (!map.IsMosaic())
    {
        for (int y = 0; y < ny; ++y)
        {
            auto* dst = reinterpret_cast<float*>(map.GetLinePtr(y));
            if (!dst || fill(y, 0, nx, dst) < nx)
                return false;
        }
        return true;
    }
    const int ts = map.GetMosaicTileSize();
    if (ts <= 0)
        return false;
    for (int ty = 0; ty * ts < ny; ++ty)
        for (int tx = 0; tx * ts < nx; ++tx)
        {
            if (!map.SetMosaicTileLock(tx, ty, true))
                return false;
            bool whole = true;
            int written = 0;
            if (CSubMap* tile = map.GetMosaicSubMap(tx, ty))
            {
                const int x0 = tx * ts;
                const int count = std::min(ts, nx - x0);
                for (int ly = 0; ly < ts && ty * ts + ly < ny && whole; ++ly)
                {
                    auto* dst = reinterpret_cast<float*>(tile->GetLinePtr(ly));
                    const int done = dst ? fill(ty * ts + ly, x0, count, dst) : 0;
                    written += done;
                    whole = done == count;
                }
            }
            else
                whole = false;
            if (written > 0 && !map.MarkMosaicTileModified(tx, ty))
                whole = false;
            map.SetMosaicTileLock(tx, ty, false);
            if (!whole)
                return false;
        }
    return true;
}

// The grid without its last row and column, unchanged.
bool CopyCropped(CMapWrap& target, CMapWrap& gridMap)
{
    Grid g(gridMap);
    return FillByTiles(target, [&](int y, int x0, int count, float* dst) {
        std::memcpy(dst, g.Row(y) + x0, static_cast<size_t>(count) * sizeof(float));
        return count;
    });
}

// Steps with fewer points run on the caller's thread: handing them out would
// cost more than they do.
constexpr uint64_t kPointsPerPiece = 65536;

// The duties of the plain generator besides its points, shared by the
// workers of a level: the progress count (the points done) or the abort
// flag, once per row. An abort lets the level run to its end.
class LevelPacer
{
public:
    LevelPacer(CMapGroup& group, bool showProgress, uint64_t total)
        : m_Group(group), m_ShowProgress(showProgress), m_Total(total)
    {
    }

    void AfterRow(uint64_t points)
    {
        if (m_ShowProgress)
        {
            const uint64_t done = m_Done.fetch_add(points, std::memory_order_relaxed) + points;
            if (!m_Group.Calc().SetProgress(done, m_Total))
                m_Aborted.store(true, std::memory_order_relaxed);
        }
        else if (m_Group.Calc().IsAborted())
            m_Aborted.store(true, std::memory_order_relaxed);
    }
    // Rows finish out of order on several workers: the count is shown once
    // more when a step is over, so that the last figure is the whole count.
    void AfterStep()
    {
        if (m_ShowProgress && !m_Group.Calc().SetProgress(m_Done.load(std::memory_order_relaxed), m_Total))
            m_Aborted.store(true, std::memory_order_relaxed);
    }
    bool Aborted() const { return m_Aborted.load(std::memory_order_relaxed); }
    CMapGroup& Group() const { return m_Group; }

private:
    CMapGroup& m_Group;
    bool m_ShowProgress;
    uint64_t m_Total;
    std::atomic<uint64_t> m_Done{0};
    std::atomic<bool> m_Aborted{false};
};

// One step of a level (its diamond or its square points): rows 0..rows-1,
// whose points read only points of earlier steps, so that rows may run on
// any worker. The step's draws are taken from the process-wide generator at
// once; firstDraw(r) is the number drawn in the rows above row r, so that
// each row draws what it would in one pass from the top.
// row(r, stream, throttle) computes row r and returns its point count.
template <typename FirstFn, typename RowFn>
bool RunStep(LevelPacer& pacer, int rows, FirstFn&& firstDraw, RowFn&& row)
{
    const uint64_t draws = firstDraw(rows);
    const uint32_t start = myRandReserve(draws);
    const uint64_t perRow = std::max<uint64_t>(draws / static_cast<uint64_t>(std::max(rows, 1)), 1);
    const int rowsPerPiece = static_cast<int>(std::clamp<uint64_t>(kPointsPerPiece / perRow, 1, static_cast<uint64_t>(rows)));
    const int pieces = (rows + rowsPerPiece - 1) / rowsPerPiece;
    const auto piece = [&](int k) {
        const int r1 = k * rowsPerPiece;
        const int r2 = std::min(rows, r1 + rowsPerPiece);
        CRandStream stream(start);
        stream.Skip(firstDraw(r1));
        CalcThrottle throttle(pacer.Group(), 32768);
        for (int r = r1; r < r2; ++r)
            pacer.AfterRow(row(r, stream, throttle));
        return true;
    };
    bool ok = true;
    if (pieces <= 1)
        ok = piece(0);
    else if (!calc_RunTileJobs(pieces, piece))
        ok = ReportFailure("DiamondSquare_PlainGrid", "cannot run the level on the workers");
    pacer.AfterStep();
    return ok;
}

} // namespace

// --- The plain generator -------------------------------------------------------------

bool DiamondSquare_PlainGrid(CMapGroup& group, CMapWrap& gridMap, int p, float R, bool WrapFlag,
                             bool ShowProgress)
{
    if (p < 1 || p > 13 || !IsGrid(gridMap, (1 << p) + 1))
        return ReportFailure("DiamondSquare_PlainGrid", "invalid working grid");
    Grid g(gridMap);
    const int n = g.Size();
    // With wrap the corners stay 0, so opposite edges start equal.
    if (!WrapFlag)
    {
        g.At(0, 0) = myRandSigned();
        g.At(0, n - 1) = myRandSigned();
        g.At(n - 1, 0) = myRandSigned();
        g.At(n - 1, n - 1) = myRandSigned();
    }
    if (ShowProgress)
        group.Calc().StartProgress("Generating fractal", true, true);

    LevelPacer pacer(group, ShowProgress, static_cast<uint64_t>(n) * static_cast<uint64_t>(n));
    for (int j = 0; j < p; ++j)
    {
        // The level that saw the abort ran to its end.
        if (pacer.Aborted())
            break;
        const int F = 1 << (p - j);
        const int G = F / 2;
        const float a = static_cast<float>(std::pow(static_cast<double>(R), j));
        // C diamond centres in each of C rows; the square points' rows
        // alternate C (edge midpoints) and C + 1 (from column 0).
        const uint64_t C = static_cast<uint64_t>((n - 1) / F);
        const bool diamonds = RunStep(
            pacer, static_cast<int>(C), [C](int r) { return static_cast<uint64_t>(r) * C; },
            [&](int r, CRandStream& stream, CalcThrottle& throttle) {
                const int y = G + r * F;
                const float* up = g.Row(y - G);
                const float* down = g.Row(y + G);
                float* row = &g.At(0, y);
                for (int x = G; x < n; x += F)
                {
                    throttle.Tick();
                    // In the order CornerAverage reads them: the sum depends on it.
                    const float v[4] = {up[x - G], down[x - G], up[x + G], down[x + G]};
                    row[x] = NeighbourAverage(v, 4) + stream.NextSigned() * a;
                }
                return C;
            });
        const bool squares = diamonds && RunStep(
            pacer, static_cast<int>(2 * C + 1),
            [C](int r) { return static_cast<uint64_t>((r + 1) / 2) * C + static_cast<uint64_t>(r / 2) * (C + 1); },
            [&](int r, CRandStream& stream, CalcThrottle& throttle) {
                const int y = r * G;
                float* row = &g.At(0, y);
                const int x0 = (r % 2 == 0) ? G : 0;
                if (y < G || y + G >= n)
                {
                    for (int x = x0; x < n; x += F)
                    {
                        throttle.Tick();
                        row[x] = EdgeAverage(g, x, y, G) + stream.NextSigned() * a;
                    }
                    return r % 2 == 0 ? C : C + 1;
                }
                const float* up = g.Row(y - G);
                const float* down = g.Row(y + G);
                for (int x = x0; x < n; x += F)
                {
                    throttle.Tick();
                    float average = 0.0f;
                    if (x >= G && x + G < n)
                    {
                        // In the order EdgeAverage reads them.
                        const float v[4] = {row[x - G], row[x + G], up[x], down[x]};
                        average = NeighbourAverage(v, 4);
                    }
                    else
                        average = EdgeAverage(g, x, y, G);
                    row[x] = average + stream.NextSigned() * a;
                }
                return r % 2 == 0 ? C : C + 1;
            });
        if (!squares)
            return false;
        if (WrapFlag)
        {
            for (int y = 0; y < n; ++y)
                g.At(n - 1, y) = g.At(0, y);
            std::memcpy(&g.At(0, n - 1), &g.At(0, 0), static_cast<size_t>(n) * sizeof(float));
        }
    }
    return !pacer.Aborted();
}

bool DiamondSquare_FillNormalised(CMapGroup& group, CMapWrap& target, CMapWrap& gridMap, float AltRange)
{
    const int n = gridMap.GetWidth();
    if (n < 2 || !IsGrid(gridMap, n) || !target.IsInitialisedAs(MAPTYPE_HF) || target.GetWidth() != n - 1 ||
        target.GetHeight() != n - 1)
        return ReportFailure("DiamondSquare_FillNormalised", "invalid working grid or target");
    Grid g(gridMap);
    // Bands of grid rows, each worker taking whole bands.
    constexpr int kBandRows = 64;
    const int bands = (n + kBandRows - 1) / kBandRows;
    std::vector<float> bandLo(static_cast<size_t>(bands));
    std::vector<float> bandHi(static_cast<size_t>(bands));
    const auto bandExtremes = [&](int b) {
        const float* first = g.Row(b * kBandRows);
        const float* last = g.Row(std::min(n, (b + 1) * kBandRows));
        const auto [lo, hi] = std::minmax_element(first, last);
        bandLo[static_cast<size_t>(b)] = *lo;
        bandHi[static_cast<size_t>(b)] = *hi;
        return true;
    };
    if (!calc_RunTileJobs(bands, bandExtremes))
        return ReportFailure("DiamondSquare_FillNormalised", "cannot run the bands on the workers");
    const double minAlt = *std::min_element(bandLo.begin(), bandLo.end());
    const double maxAlt = *std::max_element(bandHi.begin(), bandHi.end());
    // Worked in double so that the lowest point lands on exactly 0 and the
    // highest on exactly AltRange. A flat grid has no range to spread.
    const double scale = maxAlt > minAlt ? 1.0 / (maxAlt - minAlt) : 0.0;
    const double altRange = AltRange;
    const auto fillRow = [&](int y, int x0, int count, float* dst) {
        if (group.Calc().IsAborted())
            return 0;
        const float* src = g.Row(y) + x0;
        for (int i = 0; i < count; ++i)
            dst[i] = static_cast<float>((static_cast<double>(src[i]) - minAlt) * scale * altRange);
        return count;
    };
    if (target.IsMosaic())
        return FillByTiles(target, fillRow);
    // One block in RAM: bands of rows on the workers.
    const int rows = n - 1;
    const int fillBands = (rows + kBandRows - 1) / kBandRows;
    return calc_RunTileJobs(fillBands, [&](int b) {
        for (int y = b * kBandRows; y < std::min(rows, (b + 1) * kBandRows); ++y)
        {
            auto* dst = reinterpret_cast<float*>(target.GetLinePtr(y));
            if (!dst || fillRow(y, 0, rows, dst) < rows)
                return false;
        }
        return true;
    });
}

bool MapGroup_HF_DiamondSquare(CMapGroup& group, CMapWrap* pTarget, int p, float R, float AltRange, bool WrapFlag,
                               bool ShowProgress)
{
    static const char* const kHeading = "CMapGroup::HF_DiamondSquare error";
    static const char* const kCalcHeading = "calc_HF_DiamondSquare error";
    CMapGroup* pGroup = &group;
    // In double: the floats nearest 0.01 and 0.99 lie outside.
    const double r = R;
    if (!CheckTarget(kHeading, pTarget, r >= 0.01 && r <= 0.99))
        return false;
    if (p < 4 || p > 13)
        return ReportFailureHeaded(
            kHeading, FormatStr("size too big (%lld x %lld)\n - Must be within 16 x 16 -> 8192 x 8192 range",
                                SideOf(p), SideOf(p)));

    const int n = (1 << p) + 1;
    CMapWrap gridMap;
    if (!MakeGrid(gridMap, n))
    {
        ReportError(std::string(kCalcHeading) + "\r\nCannot initialise working heightfield");
        return false;
    }
    CMapBusyHold hold;
    if (!hold.Take(*pTarget))
        return ReportFailureHeaded(kCalcHeading, "map is busy");

    const bool completed = DiamondSquare_PlainGrid(*pGroup, gridMap, p, R, WrapFlag, ShowProgress);

    if (!pTarget->InitMap(n - 1, n - 1, MAPTYPE_HF, 1.0f, WrapFlag))
    {
        ReportError(std::string(kCalcHeading) + "\r\nCannot initialise output heightfield");
        return false;
    }
    return completed && DiamondSquare_FillNormalised(*pGroup, *pTarget, gridMap, AltRange);
}

// --- The radial generators -----------------------------------------------------------

bool calc_HF_DiamondSquareR(CMapWrap* pTarget, int p, float R, float AltRange, int CentreMode)
{
    static const char* const kHeading = "calc_HF_DiamondSquareR error";
    const double r = R;
    if (!CheckTarget(kHeading, pTarget, r >= 0.01 && r <= 0.99))
        return false;
    if (p < 4 || p > 12)
        return ReportFailureHeaded(kHeading, "size outside 16 x 16 -> 4096 x 4096 range");
    const int n = (1 << p) + 1;
    CMapWrap gridMap;
    if (!MakeGrid(gridMap, n))
        return ReportFailureHeaded(kHeading, "cannot initialise working heightfield");

    Grid g(gridMap);
    const int h = 1 << (p - 1);
    // The displacement fades to 0 at the inscribed circle; outside it no
    // number is drawn.
    auto displace = [&](int x, int y, double amplitude) -> float {
        const double d = std::hypot(static_cast<double>(x - h), static_cast<double>(y - h));
        if (!(d < h))
            return 0.0f;
        return static_cast<float>(myRandSigned() * static_cast<double>(AltRange) * amplitude * (1.0 - d / h));
    };
    auto zeroBorder = [&]() {
        for (int y = 0; y < n; ++y)
        {
            g.At(0, y) = 0.0f;
            g.At(n - 1, y) = 0.0f;
        }
        std::fill_n(&g.At(0, 0), n, 0.0f);
        std::fill_n(&g.At(0, n - 1), n, 0.0f);
    };

    for (int o = 1; o <= p; ++o)
    {
        const int F = 1 << (p - o + 1);
        const int G = F / 2;
        const double amplitude = std::pow(static_cast<double>(R), o - 1);
        if (o == 1)
            SetCentre(g.At(h, h), CentreMode, AltRange);
        else
            ForDiamondPoints(n, F, [&](int x, int y) {
                const float base = CornerAverage(g, x, y, G);
                g.At(x, y) = base + displace(x, y, amplitude);
            });
        ForSquarePoints(n, F, [&](int x, int y) {
            const float base = EdgeAverage(g, x, y, G);
            g.At(x, y) = base + displace(x, y, amplitude);
        });
        zeroBorder();
    }

    if (!pTarget->InitMap(n - 1, n - 1, MAPTYPE_HF, 1.0f, false))
        return ReportFailureHeaded("CMapGroup::HF_DiamondSquareB error",
                                   "cannot initialise output heightfield");
    return CopyCropped(*pTarget, gridMap);
}

bool DiamondSquare_Radial2Grid(CMapWrap& gridMap, int p, float R, float AltRange, int CentreMode,
                               int EdgeMode)
{
    if (p < 1 || p > 10 || !IsGrid(gridMap, (1 << p) + 1))
        return ReportFailure("DiamondSquare_Radial2Grid", "invalid working grid");
    // The grid is built in place at its final size: level u's point (x, y)
    // lives at (x, y) x 2^(p - u), which is where doubling the grid at each
    // level would have moved it.
    Grid g(gridMap);
    for (int u = 1; u <= p; ++u)
    {
        const int n = (1 << u) + 1;
        const int s = 1 << (p - u);
        auto at = [&](int x, int y) -> float& { return g.At(x * s, y * s); };
        const double radius = (n - 1) * 0.5;
        const int c = (n - 1) / 2;
        const double amplitude = std::pow(static_cast<double>(R), u - 1);
        auto displace = [&](int x, int y) -> float {
            const double d = std::hypot(static_cast<double>(x - c), static_cast<double>(y - c));
            if (!(d < radius))
                return 0.0f;
            const float noise = CPerlinGen::Noise(x, y, myRandInt());
            return static_cast<float>(noise * static_cast<double>(AltRange) * amplitude * (1.0 - d / radius));
        };

        if (u == 1)
        {
            if (EdgeMode == 0)
                SetCentre(at(1, 1), CentreMode, AltRange);
            else if (EdgeMode == 1 || EdgeMode == 2)
            {
                // Row by row: the corners of row 0, the centre, the corners of row 2.
                constexpr int kOrder[5][2] = {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}};
                for (const auto& xy : kOrder)
                    at(xy[0], xy[1]) = myRandSigned() * AltRange;
            }
        }
        else
        {
            for (int y = 1; y < n; y += 2)
                for (int x = 1; x < n; x += 2)
                {
                    const float mean =
                        (at(x - 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y - 1) + at(x + 1, y + 1)) / 4.0f;
                    at(x, y) = mean + displace(x, y);
                }
        }
        for (int y = 0; y < n; ++y)
            for (int x = (y + 1) % 2; x < n; x += 2)
            {
                const int nx[4] = {x - 1, x, x + 1, x};
                const int ny[4] = {y, y - 1, y, y + 1};
                float sum = 0.0f;
                int k = 0;
                for (int i = 0; i < 4; ++i)
                    if (nx[i] >= 0 && ny[i] >= 0 && nx[i] < n && ny[i] < n)
                    {
                        sum += at(nx[i], ny[i]);
                        ++k;
                    }
                const float mean = k > 0 ? sum / static_cast<float>(k) : 0.0f;
                at(x, y) = mean + displace(x, y);
            }

        if (EdgeMode == 0)
        {
            for (int y = 0; y < n; ++y)
                at(0, y) = at(n - 1, y) = 0.0f;
            for (int x = 0; x < n; ++x)
                at(x, 0) = at(x, n - 1) = 0.0f;
        }
        else if (EdgeMode == 2)
        {
            for (int y = 0; y < n; ++y)
                at(n - 1, y) = at(0, y);
            for (int x = 0; x < n; ++x)
                at(x, n - 1) = at(x, 0);
        }
    }
    return true;
}

bool calc_HF_DiamondSquareR2(CMapWrap* pTarget, int p, float R, float AltRange, int CentreMode, int EdgeMode)
{
    static const char* const kHeading = "calc_HF_DiamondSquareR2 error";
    // In single precision: the floats nearest 0.01 and 0.99 are accepted.
    if (!CheckTarget(kHeading, pTarget, R >= 0.01f && R <= 0.99f))
        return false;
    if (p < 4 || p > 10)
        return ReportFailureHeaded(kHeading, "size outside 16 x 16 -> 1024 x 1024 range");
    const int n = (1 << p) + 1;
    CMapWrap gridMap;
    if (!MakeGrid(gridMap, n))
        return ReportFailureHeaded(kHeading, "cannot initialise working heightfield");

    if (!DiamondSquare_Radial2Grid(gridMap, p, R, AltRange, CentreMode, EdgeMode))
        return false;
    if (!pTarget->InitMap(n - 1, n - 1, MAPTYPE_HF, 1.0f, false))
        return ReportFailureHeaded(kHeading, "cannot initialise output heightfield");
    return CopyCropped(*pTarget, gridMap);
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_Fractal(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.Fractal", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project("CMapGroup::HF_DiamondSquare error", "cannot get map group");
        return g && MapGroup_HF_DiamondSquare(*g, a.Map(0), a.Int(1), a.Float(2), a.Float(3), a.Bool(4), a.Bool(5));
    });
}

// RescaleFlag (item 5) is read with the others; the radial result is never
// rescaled.
bool qelfunc_calc_HF_FractalR(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.FractalR", pRval, pArgs, [](CalcArgs& a) {
        return calc_HF_DiamondSquareR(a.Map(0), a.Int(1), a.Float(2), a.Float(3), a.Int(4));
    });
}

const HostFnRow kRows[] = {
    CalcRow("calc.HF.Fractal", qelfunc_calc_HF_Fractal, "qelfunc_calc_HF_Fractal"),
    CalcRow("calc.HF.FractalR", qelfunc_calc_HF_FractalR, "qelfunc_calc_HF_FractalR"),
};
} // namespace

std::span<const HostFnRow> Calc_FractalRows()
{
    return kRows;
}
