#include "calc/heightfield/ThermalErosion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/TextUtils.h"
#include "calc/CalcTileJob.h"
#include "calc/CalcWrapper.h"
#include "calc/MapChecks.h"
#include "calc/CalcThrottle.h"
#include "calc/heightfield/BlocksInOrder.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/HFWindow.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "project/model/CMapGroup.h"

namespace
{
constexpr const char* kEngine = "calc_HF_ErodeThermal error";
constexpr const char* kWhole = "calc_HF_ErodeThermal error";
constexpr const char* kPass = "calc_HF_ThermalPass error";
constexpr int kGridMaxCells = 65536;
constexpr uint8_t kCellBusy = 70;

int CeilDiv(int64_t a, int64_t b)
{
    return static_cast<int>((a + b - 1) / b);
}

// The eight neighbours in the order of the rule: n = 0..8 without 4, the
// offset (n mod 3 - 1, n div 3 - 1); the even ones are diagonal.
constexpr int NeighbourDx(int n)
{
    return n % 3 - 1;
}
constexpr int NeighbourDy(int n)
{
    return n / 3 - 1;
}
constexpr bool IsDiagonal(int n)
{
    return n % 2 == 0;
}

// One run of the engine on the caller's thread.
class ThermalRun
{
public:
    ThermalRun(CMapGroup& group, CMapWrap& hf, CMapWrap& mask, int blockSize)
        : m_Group(group), m_HF(hf), m_Mask(mask), m_G(blockSize), m_W(hf.GetWidth()), m_H(hf.GetHeight()),
          m_BX(CeilDiv(m_W, blockSize)), m_BY(CeilDiv(m_H, blockSize)), m_Sqrt2(mySqrt(2.0))
    {
        // Rows in RAM are changed in place; other storage goes through
        // pixel access, which also keeps mip levels and tiles up to date.
        if (!hf.IsMosaic() && hf.GetAllocMode() == MAPALLOC_RAM && !hf.GetMipMapsEnabled())
        {
            m_Rows.resize(static_cast<size_t>(m_H));
            for (int y = 0; y < m_H; ++y)
            {
                m_Rows[static_cast<size_t>(y)] = reinterpret_cast<float*>(hf.GetLinePtr(y));
                if (!m_Rows[static_cast<size_t>(y)])
                {
                    m_Rows.clear();
                    break;
                }
            }
            m_RamRows = Direct();
        }
    }

    bool Direct() const { return !m_Rows.empty(); }
    bool RamRows() const { return m_RamRows; }

    int Levels() const
    {
        int m = 0;
        for (int y = 0; y < m_Mask.GetHeight(); ++y)
            for (int x = 0; x < m_Mask.GetWidth(); ++x)
            {
                uint8_t v = 0;
                if (m_Mask.GetPixel(x, y, &v))
                    m = std::max<int>(m, v);
            }
        return m;
    }

    // The progress grid: at most 65536 cells, one per D x D blocks.
    bool InitGrid()
    {
        int gx = m_BX;
        int gy = m_BY;
        while (static_cast<int64_t>(gx) * gy > kGridMaxCells)
        {
            gx /= 2;
            gy /= 2;
            m_D *= 2;
        }
        m_Grid = m_Group.Calc().ProgMapInit2(std::max(gx, 1), std::max(gy, 1), MAPTYPE_BYTE, false);
        return m_Grid != nullptr;
    }

    // False after a failure (reported) or an abort.
    bool Run(int levels, int maxLength, float lossFraction, float gradThreshold)
    {
        m_MaxLength = maxLength;
        m_Loss = lossFraction;
        m_Threshold = static_cast<double>(m_HF.GetHorizScale() * gradThreshold);
        m_Total = static_cast<uint64_t>(m_BX) * static_cast<uint64_t>(m_BY) * static_cast<uint64_t>(levels);
        const bool mosaic = m_HF.IsMosaic() && m_HF.GetMosaicTileSize() > 0;
        const int tile = mosaic ? m_HF.GetMosaicTileSize() : std::max(m_W, m_H);
        const int tilesX = mosaic ? m_HF.GetMosaicTilesX() : 1;
        const int tilesY = mosaic ? m_HF.GetMosaicTilesY() : 1;
        const int64_t g2 = static_cast<int64_t>(m_G) * m_G;
        m_ThrottleUnit = std::max<int64_t>(1, 4096 / g2);
        // Blocks go to the workers where the rows are in RAM and the map does
        // not wrap (with wrap the last block of a row touches the first of
        // the next, which chains every block to the one before it).
        const bool onWorkers = Direct() && !mosaic && !m_HF.GetWrapFlag();

        int64_t eroded = 1;
        for (int j = 0; j < levels && eroded > 0; ++j)
        {
            if (m_Grid)
                m_Group.Calc().SetTitle(FormatStr("Thermal erosion (level %d of %d)", j + 1, levels).c_str());
            const bool reverse = m_Group.TileOrderFlag.load();
            m_Group.TileOrderFlag.store(!reverse);
            eroded = 0;
            if (onWorkers)
            {
                if (!RowsOnWorkers(j, eroded))
                    return false;
                continue;
            }
            if (mosaic && !RamRows() && !m_HF.GetWrapFlag())
            {
                for (int row = 0; row < tilesY; ++row)
                    if (!BandInWindow(reverse ? tilesY - 1 - row : row, tile, tilesX, reverse, j, eroded))
                        return false;
                continue;
            }
            for (int row = 0; row < tilesY; ++row)
                for (int col = 0; col < tilesX; ++col)
                {
                    const int ty = reverse ? tilesY - 1 - row : row;
                    const int tx = reverse ? tilesX - 1 - col : col;
                    // The blocks that start in this tile: a block that
                    // straddles two tiles is worked on once per level.
                    const int i1 = CeilDiv(static_cast<int64_t>(tx) * tile, m_G);
                    const int i2 = std::min(m_BX, CeilDiv(static_cast<int64_t>(tx) * tile + tile, m_G));
                    const int k1 = CeilDiv(static_cast<int64_t>(ty) * tile, m_G);
                    const int k2 = std::min(m_BY, CeilDiv(static_cast<int64_t>(ty) * tile + tile, m_G));
                    if (i1 >= i2 || k1 >= k2)
                        continue;
                    int handled = 0;
                    if (mosaic && !RamRows() && !TileInWindow(i1, i2, k1, k2, j, eroded, handled))
                        return false;
                    if (handled)
                        continue;
                    for (int k = k1; k < k2; ++k)
                        for (int i = i1; i < i2; ++i)
                            if (!Block(i, k, j, eroded))
                                return false;
                }
        }
        return true;
    }

private:
    // One level with rows of blocks on the workers. A pixel's work reads and
    // writes only within maxLength + 1 pixels of it, so blocks whose areas
    // lie further apart than twice that commute: blocks up to D apart along
    // both axes may touch the same pixels, blocks further apart along either
    // axis never do. The map is one tile, whose blocks the level takes row
    // by row whichever the tile order. Each worker takes a row of blocks
    // from the left and starts block i only when the row above has finished
    // its blocks up to i + D: every earlier block within D of it is then
    // done, and no later one has started, so every pixel sees the heights it
    // would see with the blocks taken one after the other, and the result is
    // the same to the bit.
    // The same holds for the blocks [i1, i2) x [k1, k2) of one tile.
    bool RowsOnWorkers(int j, int64_t& eroded, int i1 = 0, int i2 = -1, int k1 = 0, int k2 = -1)
    {
        if (i2 < 0)
            i2 = m_BX;
        if (k2 < 0)
            k2 = m_BY;
        const int64_t reach = 2 * (static_cast<int64_t>(std::max(m_MaxLength, 0)) + 1);
        const int64_t D = 1 + reach / m_G;
        // Blocks done in each row, in order, each count on a cache line of
        // its own; the row above the first is done.
        struct alignas(64) Done
        {
            std::atomic<int> Blocks{0};
        };
        std::vector<Done> done(static_cast<size_t>(k2 - k1));
        std::atomic<bool> stopped{false};
        std::atomic<int64_t> moved{0};
        const auto runRow = [&](int r) {
            std::atomic<int>* above = r > 0 ? &done[static_cast<size_t>(r - 1)].Blocks : nullptr;
            int64_t n = 0;
            bool ok = true;
            for (int i = i1; i < i2 && ok; ++i)
            {
                const int needed = static_cast<int>(std::min<int64_t>(i - i1 + D + 1, i2 - i1));
                while (above && above->load(std::memory_order_acquire) < needed)
                {
                    if (stopped.load(std::memory_order_relaxed))
                        return false;
                    std::this_thread::yield();
                }
                ok = Block(i, k1 + r, j, n);
                done[static_cast<size_t>(r)].Blocks.store(i - i1 + 1, std::memory_order_release);
            }
            moved.fetch_add(n, std::memory_order_relaxed);
            if (!ok)
                stopped.store(true, std::memory_order_relaxed);
            return ok;
        };
        // Rows are handed out in order, so the row a worker waits for is
        // always running or done.
        const bool ok = calc_RunTileJobs(k2 - k1, runRow) && !stopped.load();
        eroded += moved.load();
        return ok;
    }

    static constexpr int kMinWorkerRows = 32;

    // One row of mosaic tiles of a map that does not wrap, in one copy of
    // its pixels and of all the pixels their work reaches, its blocks on the
    // workers in the order they have tile after tile (each tile's blocks row
    // by row), with the result of that order (calc_RunBlocksInOrder).
    bool BandInWindow(int ty, int tile, int tilesX, bool reverse, int j, int64_t& eroded)
    {
        const int k1 = CeilDiv(static_cast<int64_t>(ty) * tile, m_G);
        const int k2 = std::min(m_BY, CeilDiv(static_cast<int64_t>(ty) * tile + tile, m_G));
        if (k1 >= k2)
            return true;
        std::vector<std::pair<int, int>> order;
        for (int col = 0; col < tilesX; ++col)
        {
            const int tx = reverse ? tilesX - 1 - col : col;
            const int i1 = CeilDiv(static_cast<int64_t>(tx) * tile, m_G);
            const int i2 = std::min(m_BX, CeilDiv(static_cast<int64_t>(tx) * tile + tile, m_G));
            for (int k = k1; k < k2; ++k)
                for (int i = i1; i < i2; ++i)
                    order.emplace_back(i, k);
        }
        if (order.empty())
            return true;
        const int64_t reach = static_cast<int64_t>(std::max(m_MaxLength, 0)) + 1;
        const int x0 = 0;
        const int x1 = m_W - 1;
        const int y0 = static_cast<int>(std::max<int64_t>(int64_t{k1} * m_G - reach, 0));
        const int y1 = static_cast<int>(std::min<int64_t>(std::min<int64_t>(int64_t{k2} * m_G, m_H) - 1 + reach, m_H - 1));
        if (!m_Window.Load(m_HF, x0, y0, x1, y1))
            return ReportFailureHeaded(kEngine, "cannot get heightfield pixel");
        m_OX = x0;
        m_OY = y0;
        m_Rows.resize(static_cast<size_t>(y1 - y0 + 1));
        for (size_t r = 0; r < m_Rows.size(); ++r)
            m_Rows[r] = &m_Window.At(m_OX, m_OY + static_cast<int>(r));

        const int D = static_cast<int>(std::min<int64_t>(1 + 2 * reach / m_G, m_BX + m_BY));
        std::atomic<int64_t> moved{0};
        const bool ok = calc_RunBlocksInOrder(order, m_BX, k1, k2 - k1, D, [&](int i, int k) {
            int64_t e = 0;
            const bool done = Block(i, k, j, e);
            moved.fetch_add(e, std::memory_order_relaxed);
            return done;
        }, std::max(1, (tile + m_G - 1) / m_G));
        eroded += moved.load();
        m_Rows.clear();
        m_OX = m_OY = 0;
        // What was eroded stays, also when the band stopped.
        if (!m_Window.Store(m_HF))
            return ReportFailureHeaded(kEngine, "cannot overlay heightfield pixel");
        return ok;
    }

    // The blocks [i1, i2) x [k1, k2) of a mosaic tile worked on in a copy
    // of their pixels and of all the pixels their work reaches, on the
    // workers when the tile has enough rows of blocks. handled is 0 where no copy can be made
    // (a wrapping map smaller than the copy), and the caller works on the
    // tile pixel by pixel.
    bool TileInWindow(int i1, int i2, int k1, int k2, int j, int64_t& eroded, int& handled)
    {
        handled = 0;
        const bool wrap = m_HF.GetWrapFlag();
        const int64_t reach = static_cast<int64_t>(std::max(m_MaxLength, 0)) + 1;
        int64_t x0 = int64_t{i1} * m_G - reach, x1 = std::min<int64_t>(int64_t{i2} * m_G, m_W) - 1 + reach;
        int64_t y0 = int64_t{k1} * m_G - reach, y1 = std::min<int64_t>(int64_t{k2} * m_G, m_H) - 1 + reach;
        if (wrap && (x1 - x0 + 1 > m_W || y1 - y0 + 1 > m_H))
            return true;
        if (!wrap)
        {
            x0 = std::max<int64_t>(x0, 0);
            y0 = std::max<int64_t>(y0, 0);
            x1 = std::min<int64_t>(x1, m_W - 1);
            y1 = std::min<int64_t>(y1, m_H - 1);
        }
        if (!m_Window.Load(m_HF, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)))
            return ReportFailureHeaded(kEngine, "cannot get heightfield pixel");
        handled = 1;
        m_OX = static_cast<int>(x0);
        m_OY = static_cast<int>(y0);
        m_WindowWraps = wrap;
        m_Rows.resize(static_cast<size_t>(y1 - y0 + 1));
        for (size_t r = 0; r < m_Rows.size(); ++r)
            m_Rows[r] = &m_Window.At(m_OX, m_OY + static_cast<int>(r));
        // The copy is no larger than the map, so no block of the tile
        // reaches another one across a wrapping edge. Each hand-over to the
        // workers has a fixed cost (measured at tens of milliseconds), which
        // a tile of few rows of blocks does not earn back.
        bool ok = true;
        if (k2 - k1 >= kMinWorkerRows)
            ok = RowsOnWorkers(j, eroded, i1, i2, k1, k2);
        else
            for (int k = k1; k < k2 && ok; ++k)
                for (int i = i1; i < i2 && ok; ++i)
                    ok = Block(i, k, j, eroded);
        m_Rows.clear();
        m_OX = m_OY = 0;
        m_WindowWraps = false;
        // What was eroded stays, also when the tile stopped.
        if (!m_Window.Store(m_HF))
            return ReportFailureHeaded(kEngine, "cannot overlay heightfield pixel");
        return ok;
    }

    float& At(int x, int y) { return m_Rows[static_cast<size_t>(y - m_OY)][x - m_OX]; }
    bool Get(int x, int y, float& v)
    {
        if (!Direct())
            return m_HF.GetPixel(x, y, &v);
        v = At(x, y);
        return true;
    }
    // Rows in RAM or a copy, and all eight neighbours inside: read without
    // checks. In the copy of a wrapping map the positions run on past the
    // map's edges, and every position a pixel's work reaches is in the copy.
    bool Interior(int x, int y) const
    {
        return Direct() && (m_WindowWraps || (x > 0 && y > 0 && x < m_W - 1 && y < m_H - 1));
    }
    bool Add(int x, int y, float v)
    {
        if (!Direct())
            return mxHF_Overlay(&m_HF, x, y, v);
        At(x, y) += v;
        return true;
    }

    bool SetCell(int i, int k, uint8_t value)
    {
        if (!m_Grid || i % m_D != 0 || k % m_D != 0)
            return true;
        const int cx = i / m_D;
        const int cy = k / m_D;
        if (cx >= m_Grid->GetWidth() || cy >= m_Grid->GetHeight())
            return true;
        return m_Grid->SetPixel(cx, cy, &value);
    }

    // 1: every pixel of block (i, k) takes part in level j, 0: none, -1:
    // each pixel's mask value decides. The bilinear value inside a block is
    // a weighted mean of the mask pixels at its corners that can be read,
    // so when they all agree the block is decided without rounding.
    int TakesPart(int i, int k, int j)
    {
        uint8_t v = 0;
        if (!m_Mask.GetPixel(i, k, &v))
            return -1; // the per-pixel read reports it
        if (j == 0)
            return 1;
        int lo = v;
        int hi = v;
        for (int n = 1; n < 4; ++n)
            if (m_Mask.GetPixel(i + n % 2, k + n / 2, &v))
            {
                lo = std::min<int>(lo, v);
                hi = std::max<int>(hi, v);
            }
        if (lo >= j)
            return 1;
        return hi < j ? 0 : -1;
    }

    bool Block(int i, int k, int j, int64_t& eroded)
    {
        if (!SetCell(i, k, kCellBusy))
            return ReportFailureHeaded(kEngine, "cannot set progress map pixel");
        CalcThrottle::TickShared(m_Group, m_ThrottleCount, m_ThrottleUnit);
        if (m_Grid)
        {
            if (!m_Group.Calc().SetProgress(m_Counter.fetch_add(1, std::memory_order_relaxed), m_Total))
                return false;
        }
        else if (m_Group.Calc().IsAborted())
            return false;

        int64_t n = 0;
        const int part = TakesPart(i, k, j);
        if (part != 0)
        {
            const int x1 = i * m_G;
            const int y1 = k * m_G;
            const int x2 = std::min(x1 + m_G, m_W);
            const int y2 = std::min(y1 + m_G, m_H);
            for (int y = y1; y < y2; ++y)
                for (int x = x1; x < x2; ++x)
                    if (!Pixel(x, y, j, part > 0, n))
                        return false;
        }
        eroded += n;
        const int64_t shade = 10 * n / (static_cast<int64_t>(m_G) * m_G);
        if (!SetCell(i, k, shade != 0 ? static_cast<uint8_t>(std::min<int64_t>(130 + shade, 255)) : 0))
            return ReportFailureHeaded(kEngine, "cannot set progress map pixel (2)");
        return true;
    }

    bool Pixel(int x, int y, int j, bool decided, int64_t& eroded)
    {
        float h0 = 0.0f;
        if (!Get(x, y, h0))
            return ReportFailureHeaded(kEngine, "cannot get heightfield pixel");
        if (!decided)
        {
            float m = 0.0f;
            if (!mxByte_LinInterp_AsFloat(&m_Mask, static_cast<double>(x) / m_G, static_cast<double>(y) / m_G, &m))
                return ReportFailureHeaded(kEngine, "cannot get erosion value");
            if (m < static_cast<float>(j))
                return true;
        }

        // The steepest drop; on equal drops the earlier neighbour stays.
        double best = 0.0;
        int dir = -1;
        int tx = 0;
        int ty = 0;
        const bool inner = Interior(x, y);
        for (int n = 0; n < 9; ++n)
        {
            if (n == 4)
                continue;
            int nx = x + NeighbourDx(n);
            int ny = y + NeighbourDy(n);
            float hn = 0.0f;
            if (inner)
                hn = At(nx, ny);
            else if (!m_HF.WrapCoords(nx, ny) || !Get(nx, ny, hn))
                continue;
            double drop = static_cast<double>(h0) - hn;
            // Dividing by the diagonal's length keeps the sign, so only a
            // drop can win.
            if (!(drop > 0.0))
                continue;
            if (IsDiagonal(n))
                drop /= m_Sqrt2;
            if (drop > best)
            {
                best = drop;
                dir = n;
                tx = nx;
                ty = ny;
            }
        }
        // No lower neighbour, nowhere to slide (a threshold below 0 would
        // otherwise take material from a pit).
        if (dir < 0)
            return true;
        const float amount = static_cast<float>(std::max(best - m_Threshold, 0.0) * 0.5 * m_Loss);
        if (!(amount > 0.0f))
            return true;
        if (!Add(x, y, -amount))
            return ReportFailureHeaded(kEngine, "cannot overlay heightfield pixel");
        ++eroded;

        // The slide: never the same direction twice in a row, never back.
        int cx = tx;
        int cy = ty;
        int px = cx;
        int py = cy;
        int d = dir;
        for (int step = 0; step < m_MaxLength; ++step)
        {
            float hc = 0.0f;
            if (!Get(cx, cy, hc))
                return ReportFailureHeaded(kEngine, "cannot get heightfield pixel (3)");
            double lowest = 0.0;
            int next = -1;
            int bx = 0;
            int by = 0;
            const bool innerStep = Interior(cx, cy);
            for (int n = 0; n < 9; ++n)
            {
                if (n == 4 || n == d)
                    continue;
                int nx = cx + NeighbourDx(n);
                int ny = cy + NeighbourDy(n);
                float hn = 0.0f;
                if (innerStep)
                    hn = At(nx, ny);
                else if (!m_HF.WrapCoords(nx, ny) || !Get(nx, ny, hn))
                    continue;
                if (nx == px && ny == py)
                    continue;
                double rise = static_cast<double>(hn) - hc;
                if (!(rise < 0.0))
                    continue;
                if (IsDiagonal(n))
                    rise /= m_Sqrt2;
                if (rise < lowest)
                {
                    lowest = rise;
                    next = n;
                    bx = nx;
                    by = ny;
                }
            }
            if (next < 0)
                break; // it stays where it is
            px = cx;
            py = cy;
            d = next;
            cx = bx;
            cy = by;
        }
        if (!Add(cx, cy, amount))
            return ReportFailureHeaded(kEngine, "cannot overlay heightfield pixel (2)");
        return true;
    }

    CMapGroup& m_Group;
    CMapWrap& m_HF;
    CMapWrap& m_Mask;
    CMapWrap* m_Grid = nullptr;
    std::vector<float*> m_Rows; // from row m_OY and column m_OX on
    bool m_RamRows = false;
    HFWindow m_Window;
    int m_OX = 0;
    int m_OY = 0;
    bool m_WindowWraps = false;
    int m_G;
    int m_W;
    int m_H;
    int m_BX;
    int m_BY;
    int m_D = 1;
    double m_Sqrt2;
    int m_MaxLength = 0;
    double m_Loss = 0.0;
    double m_Threshold = 0.0;
    uint64_t m_Total = 0;
    std::atomic<uint64_t> m_Counter{0};
    std::atomic<int32_t> m_ThrottleCount{0};
    int64_t m_ThrottleUnit = 1;
};

// A byte for a count of levels: held within 0..255 rather than cut to its
// low eight bits, which would turn 256 into no erosion at all.
uint8_t LevelByte(int64_t levels)
{
    return static_cast<uint8_t>(std::clamp<int64_t>(levels, 0, 255));
}
} // namespace

bool calc_HF_ErodeThermal(CMapGroup& group, CMapWrap* pHF, CMapWrap* pMask, int maxLength, float lossFraction,
                          float gradThreshold, bool showProgress)
{
    CMapGroup* pGroup = &group;
    // The argument checks' reports keep their older line break.
    const auto badArgument = [](const char* reason)
    {
        ReportError(std::string("calc_HF_ErodeThermal error\n - ") + reason);
        return false;
    };
    if (!pHF)
        return badArgument("NULL pointer to heightfield");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return badArgument("heightfield argument isn't initialised");
    if (!pMask)
        return badArgument("NULL pointer to mask map");
    if (!pMask->IsInitialisedAs(MAPTYPE_BYTE))
        return badArgument("mask map argument isn't initialised");
    // The block size divides every position; a scale below 1 gives none.
    const float scale = pMask->GetHorizScale();
    if (!(scale >= 1.0f))
        return ReportFailureHeaded(kEngine, "mask scale must be 1 or more (it is the block size)");
    const int blockSize = scale < 1.0e9f ? static_cast<int>(scale) : 1000000000;
    if (!pHF->SetBusyFlag(true))
        return ReportFailureHeaded(kEngine, "Heightfield is busy");

    ThermalRun run(*pGroup, *pHF, *pMask, blockSize);
    const int levels = run.Levels();
    if (levels == 0)
    {
        pHF->SetBusyFlag(false);
        return true;
    }
    if (showProgress)
    {
        if (!run.InitGrid())
        {
            pHF->SetBusyFlag(false);
            return ReportFailureHeaded(kEngine, "cannot create progress map");
        }
        pGroup->Calc().StartProgressGrid("Thermal erosion", 1, true, false);
    }
    const bool ok = run.Run(levels, maxLength, lossFraction, gradThreshold);
    if (run.Direct())
        pHF->ResetMinMaxAlt(); // rows changed past the pixel setter
    pHF->SetBusyFlag(false);
    // A run its user cancelled is no error: the calculation logs the cancel.
    if (!ok)
        return pGroup->Calc().IsAborted() ? false
                                          : ReportFailureHeaded(kEngine, "calculation terminated following errors");
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    return true;
}

bool calc_HF_ErodeThermal(CMapGroup& group, CMapWrap* pHF, int maxCycles, int maxLength, float lossFraction, float gradThreshold,
                          bool showProgress)
{
    if (!calc_CheckMap(kWhole, pHF, MAPTYPE_HF, "heightfield"))
        return false;
    constexpr int kBlock = 32;
    CMapWrap mask;
    if (!mask.InitMap(CeilDiv(pHF->GetWidth(), kBlock), CeilDiv(pHF->GetHeight(), kBlock), MAPTYPE_BYTE,
                      static_cast<float>(kBlock), pHF->GetWrapFlag()))
        return ReportFailureHeaded(kWhole, "cannot initialise mask map");
    const uint8_t value = LevelByte(maxCycles);
    for (int y = 0; y < mask.GetHeight(); ++y)
        for (int x = 0; x < mask.GetWidth(); ++x)
            if (!mask.SetPixel(x, y, &value))
                return ReportFailureHeaded(kWhole, "cannot set mask map pixel");
    return calc_HF_ErodeThermal(group, pHF, &mask, maxLength, lossFraction, gradThreshold, showProgress);
}

bool calc_HF_ThermalPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM, int levelMultiplier, int levelOffset, int maxLength,
                         float lossFraction, float gradThreshold)
{
    WriteLogStr("Applying erosion pass (thermal erosion)");
    if (!DM_CheckPassMaps(kPass, pHF, pDM))
        return false;
    // Height-field pixels per design-map pixel: none when the design map is
    // the wider one.
    const int blockSize = pHF->GetWidth() / pDM->GetWidth();
    if (blockSize < 1)
        return ReportFailureHeaded(kPass, "design map is wider than the heightfield");
    CMapWrap mask;
    if (!mask.InitMap(pDM->GetWidth(), pDM->GetHeight(), MAPTYPE_BYTE, static_cast<float>(blockSize),
                      pDM->GetWrapFlag()))
        return ReportFailureHeaded(kPass, "cannot initialise mask map");
    for (int y = 0; y < pDM->GetHeight(); ++y)
        for (int x = 0; x < pDM->GetWidth(); ++x)
        {
            DMPixel px;
            if (!pDM->GetPixel(x, y, &px))
                return ReportFailureHeaded(kPass, "cannot get design map pixel");
            const int64_t levels = (static_cast<int64_t>(px.Erosion) - levelOffset) * levelMultiplier;
            const uint8_t value = LevelByte(levels);
            if (!mask.SetPixel(x, y, &value))
                return ReportFailureHeaded(kPass, "cannot set mask map pixel");
        }
    return calc_HF_ErodeThermal(group, pHF, &mask, maxLength, lossFraction, gradThreshold, true);
}

// --- Registered names ----------------------------------------------------------------

namespace
{
// The call's project; a call by name without one is refused in the engine's
// own words.
CMapGroup* ThermalProject(const CalcArgs& a)
{
    CMapGroup* pGroup = a.Group();
    if (!pGroup)
        ReportError("calc_HF_ErodeThermal error\n - cannot get map group");
    return pGroup;
}

bool qelfunc_calc_HF_ErodeThermal(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ErodeThermal", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = ThermalProject(a);
        return g && calc_HF_ErodeThermal(*g, a.Map(0), a.Int(1), a.Int(2), a.Float(3), a.Float(4), a.Bool(5));
    });
}

bool qelfunc_calc_HF_ErodeThermalEx(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ErodeThermalEx", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = ThermalProject(a);
        return g && calc_HF_ErodeThermal(*g, a.Map(0), a.Map(1), a.Int(2), a.Float(3), a.Float(4), a.Bool(5));
    });
}

bool qelfunc_calc_HF_ThermalPass(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ThermalPass", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = ThermalProject(a);
        return g && calc_HF_ThermalPass(*g, a.Map(0), a.Map(1), a.Int(2), a.Int(3), a.Int(4), a.Float(5), a.Float(6));
    });
}

const HostFnRow kRows[] = {
    CalcRow("calc.HF.ErodeThermal", qelfunc_calc_HF_ErodeThermal, "qelfunc_calc_HF_ErodeThermal",
            CalcForm::Ordinary, false, " input", {HostFnArg{"hHF"}}),
    CalcRow("calc.HF.ErodeThermalEx", qelfunc_calc_HF_ErodeThermalEx, "qelfunc_calc_HF_ErodeThermalEx",
            CalcForm::Ordinary, false, " input", {HostFnArg{"hHF"}, HostFnArg{"hMapkMap"}}),
    CalcRow("calc.HF.ThermalPass", qelfunc_calc_HF_ThermalPass, "qelfunc_calc_HF_ThermalPass",
            CalcForm::Ordinary, false, " input", {HostFnArg{"hHF"}, HostFnArg{"hDM"}}),
};
} // namespace

std::span<const HostFnRow> Calc_ThermalRows()
{
    return kRows;
}
