#include "calc/water/WaterTable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/CalcThrottle.h"
#include "calc/CalcTileJob.h"
#include "calc/water/WaterMapState.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/CMapGroup.h"
#include "project/CThreadManager.h"
#include "vars/CVarList.h"
#include "vars/CWaterBody.h"
#include "vars/VarTypes.h"

namespace
{
constexpr const char* kFlood = "CMapGroup::WM_FloodWaterTable";
constexpr float kDiagonal = 1.414f;
constexpr float kDryLevel = -1.0e10f;

enum : uint8_t
{
    BLOCK_PENDING = 1,
    BLOCK_SETTLED = 2,
    BLOCK_RUNNING = 3,
};

struct Sweep
{
    bool RowMajor;
    int Dx;
    int Dy;
};
constexpr Sweep kSweeps[8] = {{true, 1, 1},   {true, -1, -1}, {false, 1, 1}, {false, -1, -1},
                              {true, 1, -1},  {true, -1, 1},  {false, 1, -1}, {false, -1, 1}};

bool IsSea(uint8_t t)
{
    return t == WATER_SEA || t == WATER_SEASHORE;
}

bool IsLake(uint8_t t)
{
    return t == WATER_LAKE || t == WATER_LAKESHORE;
}

int CeilDiv(int64_t a, int64_t b)
{
    return static_cast<int>((a + b - 1) / b);
}

// One neighbour as a pixel of the pass reads it.
struct Neighbour
{
    bool Readable = false;
    float Ground = 0.0f;
    WMPixel Water;
    float Salinity = 0.0f;
    float Distance = 1.0f;
};

// A sweep's blocks in its own frame: u counts blocks along the inner axis
// and v along the outer one, both in the order the sweep visits them. A
// pixel reads only the pixels before it and beside it along the outer axis
// (N0 .. N4), so a block reads and marks nothing but its eight neighbours.
//
// The blocks are split into bands of whole block rows (v), each band into
// chunks of block columns (u) leaning back one column per row, so that the
// neighbours (u + 1, v - 1) and (u - 1, v + 1) of a block always share its
// chunk. A chunk that runs after the chunks before it in its band and after
// the band above has finished the blocks beside and beyond it then sees each
// neighbour exactly as the plain sweep, block after block, would: bands run
// in parallel and the result stays the same to the bit.
struct Split
{
    int nu = 0;
    int nv = 0;
    int Rows = 1; // block rows per band
    int Cols = 1; // block columns per chunk
    int nBands = 0;
    int nChunks = 0;
    int Lead = 2; // chunks the band above must be ahead

    Split(int nu_, int nv_, int rows, int cols) : nu(nu_), nv(nv_)
    {
        if (rows <= 0)
        {
            // One band, one chunk: the plain sweep.
            rows = std::max(nv, 1);
            cols = nu + rows;
        }
        Rows = std::max(1, std::min(rows, std::max(nv, 1)));
        Cols = std::max(1, cols);
        nBands = CeilDiv(nv, Rows);
        nChunks = CeilDiv(int64_t{nu} + Rows - 1, Cols);
        // The band below needs the block after its chunk's last column in
        // this band's last row, which leans back Rows - 1 columns.
        Lead = 2 + (Rows - 1) / Cols;
    }
    // The columns of row k (0 .. Rows - 1) of a band that chunk c holds.
    int U0(int c, int k) const { return std::max(0, c * Cols - k); }
    int U1(int c, int k) const { return std::min(nu, (c + 1) * Cols - k); }
};

// Hands out the chunks of one sweep as they become ready: a band's chunks
// one after another, each once the band above is far enough ahead. A worker
// that waits holds nothing another needs, so one that the machine puts aside
// delays only its own chunk, and workers that never start leave the others
// all the work.
class ChunkQueue
{
public:
    explicit ChunkQueue(const Split& split)
        : m_Split(split), m_Taken(static_cast<size_t>(split.nBands), 0),
          m_Done(static_cast<size_t>(split.nBands), 0)
    {
    }

    // The next chunk for a worker, band being the band of its last one (-1
    // for none), which it keeps where it can. Waits while the chunks that are
    // ready run elsewhere; false once the sweep is done or stopped.
    bool Next(int& band, int& chunk)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        for (;;)
        {
            if (m_Stopped || m_First >= m_Split.nBands)
                return false;
            int pick = band >= 0 && Ready(band) ? band : -1;
            // Bands below the first one not yet begun cannot be ready either.
            for (int b = m_First; pick < 0 && b < m_Split.nBands; ++b)
            {
                if (Ready(b))
                    pick = b;
                else if (m_Taken[static_cast<size_t>(b)] == 0)
                    break;
            }
            if (pick >= 0)
            {
                band = pick;
                chunk = m_Taken[static_cast<size_t>(pick)]++;
                return true;
            }
            m_Wake.wait(lock);
        }
    }

    void Finish(int band)
    {
        bool below = false;
        bool over = false;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            ++m_Done[static_cast<size_t>(band)];
            while (m_First < m_Split.nBands && m_Done[static_cast<size_t>(m_First)] == m_Split.nChunks)
                ++m_First;
            // The band's own next chunk is its worker's; the band below may
            // need another one.
            below = band + 1 < m_Split.nBands && Ready(band + 1);
            over = m_First >= m_Split.nBands;
        }
        if (over)
            m_Wake.notify_all();
        else if (below)
            m_Wake.notify_one();
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Stopped = true;
        }
        m_Wake.notify_all();
    }

private:
    bool Ready(int b) const
    {
        const int taken = m_Taken[static_cast<size_t>(b)];
        if (taken != m_Done[static_cast<size_t>(b)] || taken >= m_Split.nChunks)
            return false;
        return b == 0 ||
               m_Done[static_cast<size_t>(b - 1)] >= std::min(taken + m_Split.Lead, m_Split.nChunks);
    }

    const Split& m_Split;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::vector<int> m_Taken; // chunks handed out, per band
    std::vector<int> m_Done;  // chunks finished, per band
    int m_First = 0;          // the first band not finished
    bool m_Stopped = false;
};

// Band height and chunk width in blocks. Bands of 32 pixel rows (blocks of
// 4) keep the bands that run at once within two rows of mosaic tiles, and
// give eight workers enough chunks in a row to keep out of each other's way.
constexpr int kBandRows = 8;
constexpr int kChunkCols = 32;

class WtablePass
{
public:
    WtablePass(CMapGroup& group, CMapWrap& hf, CMapWrap& wm, CMapWrap* pWS, CMapWrap& blocks, int D,
               const WtableParams& p)
        : m_Group(group), m_HF(hf), m_WM(wm), m_pWS(pWS), m_Blocks(blocks), m_D(D), m_P(p),
          m_W(wm.GetWidth()), m_H(wm.GetHeight()), m_nbx(blocks.GetWidth()), m_nby(blocks.GetHeight())
    {
    }

    bool Run(int nIter)
    {
        m_Total = static_cast<uint64_t>(m_nbx) * static_cast<uint64_t>(m_nby) * 8u *
                  static_cast<uint64_t>(std::max(nIter, 0));
        for (int iter = 0; iter < nIter && !m_Stop.load(); ++iter)
        {
            if (!SetAllBlocks(BLOCK_PENDING))
                return false;
            for (int s = 0; s < 8 && !m_Stop.load(); ++s)
            {
                m_Group.Calc().SetTitle(
                    FormatStr("Flooding water table (level %d of %d)", 8 * iter + s + 1, 8 * nIter).c_str());
                if (!RunSweep(iter, s))
                    m_Stop.store(true);
            }
        }
        return !m_Stop.load();
    }

private:
    // What one worker reads and writes the maps through: its own tile pins.
    struct Access
    {
        Access(CMapWrap& hf, CMapWrap& wm, CMapWrap* pWS, CMapWrap& blocks) : Hp(hf), Wp(wm), Bp(blocks)
        {
            if (pWS)
                Sp.emplace(*pWS);
        }
        MapPixels<float> Hp;
        MapPixels<WMPixel> Wp;
        std::optional<MapPixels<float>> Sp;
        MapPixels<uint8_t> Bp;
        bool Error = false;
    };

    // A pixel's maps read one by one through the worker's pins.
    struct MapPixelsOf
    {
        Access& A;
        bool Water(int x, int y, WMPixel& v) { return A.Wp.Get(x, y, v); }
        bool Ground(int x, int y, float& v) { return A.Hp.Get(x, y, v); }
        bool Salinity(int x, int y, float& v) { return A.Sp->Get(x, y, v); }
    };

    // The rows of a block and the ring of pixels around it, of every map,
    // each row one run of bytes that its tile's pin holds: the block's pixels
    // and their neighbours are read straight from them. Writes go through
    // the pins as ever, into the same bytes.
    static constexpr int kMaxRows = 34;
    struct BlockRows
    {
        int X0 = 0;
        int Y0 = 0;
        // Rows 0 .. ny + 1 only, set by Load (left unset: a block is small).
        const uint8_t* W[kMaxRows];
        const uint8_t* H[kMaxRows];
        const uint8_t* S[kMaxRows];

        // False where the ring leaves the map or a row is not one run.
        bool Load(Access& a, int x0, int y0, int nx, int ny, int mapW, int mapH)
        {
            X0 = x0 - 1;
            Y0 = y0 - 1;
            const int x1 = x0 + nx + 1;
            const int n = ny + 2;
            if (X0 < 0 || Y0 < 0 || x1 > mapW || Y0 + n > mapH || n > kMaxRows)
                return false;
            // Pinning the lower tile of a ring that crosses a tile edge may
            // let go of the upper one: a second round finds both pinned.
            for (int round = 0; round < 2; ++round)
                for (int r = 0; r < n; ++r)
                {
                    W[r] = a.Wp.Span(Y0 + r, X0, x1);
                    H[r] = a.Hp.Span(Y0 + r, X0, x1);
                    S[r] = a.Sp ? a.Sp->Span(Y0 + r, X0, x1) : nullptr;
                    if (!W[r] || !H[r] || (a.Sp && !S[r]))
                        return false;
                }
            return true;
        }
    };
    struct RowPixels
    {
        Access& A;
        const BlockRows& R;
        template <typename T>
        void At(const uint8_t* const* rows, int x, int y, T& v) const
        {
            std::memcpy(&v, rows[y - R.Y0] + static_cast<size_t>(x - R.X0) * sizeof(T), sizeof(T));
        }
        bool Water(int x, int y, WMPixel& v)
        {
            At(R.W, x, y, v);
            return true;
        }
        bool Ground(int x, int y, float& v)
        {
            At(R.H, x, y, v);
            return true;
        }
        bool Salinity(int x, int y, float& v)
        {
            At(R.S, x, y, v);
            return true;
        }
    };

    bool SetAllBlocks(uint8_t state)
    {
        MapPixels<uint8_t> states(m_Blocks);
        for (int by = 0; by < m_nby; ++by)
            for (int bx = 0; bx < m_nbx; ++bx)
                if (!states.Set(bx, by, state))
                {
                    m_Stop.store(true);
                    return ReportFailure("calc_WM_FloodWaterTableTile", "SetPixel returned false for pByteMap");
                }
        return true;
    }

    // A map that wraps joins its first blocks to its last: its sweeps run as
    // one piece.
    bool RunSweep(int iter, int s)
    {
        const Sweep& sw = kSweeps[s];
        const bool wraps = m_WM.GetWrapFlag();
        const Split split(sw.RowMajor ? m_nbx : m_nby, sw.RowMajor ? m_nby : m_nbx, wraps ? -1 : Rows(),
                          Cols());
        ChunkQueue queue(split);
        const int workers = std::min(threadman_GetWorkerCount(), split.nBands);
        return calc_RunTileJobs(workers, [&](int) { return RunWorker(iter, s, split, queue); });
    }

    int Rows() const { return m_P.SplitRows != 0 ? m_P.SplitRows : kBandRows; }
    int Cols() const { return m_P.SplitCols > 0 ? m_P.SplitCols : kChunkCols; }

    // One worker: chunks from the queue until the sweep is done.
    bool RunWorker(int iter, int s, const Split& split, ChunkQueue& queue)
    {
        Access a(m_HF, m_WM, m_pWS, m_Blocks);
        int band = -1;
        int chunk = 0;
        while (!a.Error && queue.Next(band, chunk))
        {
            if (m_Stop.load())
            {
                queue.Stop();
                break;
            }
            uint64_t visits = 0;
            for (int k = 0; k < split.Rows && !a.Error; ++k)
            {
                const int v = band * split.Rows + k;
                if (v >= split.nv)
                    break;
                for (int u = split.U0(chunk, k); u < split.U1(chunk, k) && !a.Error; ++u)
                {
                    VisitBlock(a, iter, s, u, v);
                    ++visits;
                }
            }
            const uint64_t total = m_Visits.fetch_add(visits) + visits;
            if (!m_Group.Calc().SetProgress(total, m_Total))
                a.Error = true;
            queue.Finish(band);
        }
        if (a.Error)
        {
            m_Stop.store(true);
            queue.Stop();
        }
        return !a.Error;
    }

    void MarkBlock(Access& a, int bx, int by)
    {
        if (bx < 0 || by < 0 || bx >= m_nbx || by >= m_nby)
            return;
        if (!a.Bp.Set(bx, by, BLOCK_PENDING))
            Fail(a, "calc_WM_FloodWaterTableTile error:\r\n - SetPixel returned false for pByteMap");
    }

    void VisitBlock(Access& a, int iter, int s, int u, int v)
    {
        const Sweep& sw = kSweeps[s];
        const int i = (sw.RowMajor ? sw.Dx : sw.Dy) > 0 ? u : (sw.RowMajor ? m_nbx : m_nby) - 1 - u;
        const int o = (sw.RowMajor ? sw.Dy : sw.Dx) > 0 ? v : (sw.RowMajor ? m_nby : m_nbx) - 1 - v;
        const int bx = sw.RowMajor ? i : o;
        const int by = sw.RowMajor ? o : i;
        uint8_t state = 0;
        if (!a.Bp.Get(bx, by, state))
            return Fail(a, "calc_WM_FloodWaterTableTile error:\r\n - GetPixel returned false for pByteMap");
        if (state != BLOCK_PENDING)
            return;
        if (!a.Bp.Set(bx, by, BLOCK_RUNNING))
            return Fail(a, "calc_WM_FloodWaterTableTile error:\r\n - SetPixel returned false for pByteMap");
        int changes = 0;
        Block(a, iter, s, bx, by, changes);
        if (a.Error)
            return;
        if (changes == 0)
        {
            if (!a.Bp.Set(bx, by, BLOCK_SETTLED))
                Fail(a, "calc_WM_FloodWaterTableTile error:\r\n - SetPixel returned false for pByteMap");
            return;
        }
        MarkBlock(a, bx, by);
        MarkBlock(a, bx + sw.Dx, by);
        MarkBlock(a, bx, by + sw.Dy);
    }

    void Block(Access& a, int iter, int s, int bx, int by, int& changes)
    {
        const int x0 = bx * m_D;
        const int y0 = by * m_D;
        const int nx = std::min(m_W - x0, m_D);
        const int ny = std::min(m_H - y0, m_D);
        BlockRows rows;
        if (rows.Load(a, x0, y0, nx, ny, m_W, m_H))
        {
            RowPixels px{a, rows};
            return Pixels(px, iter, s, x0, y0, nx, ny, changes);
        }
        MapPixelsOf px{a};
        Pixels(px, iter, s, x0, y0, nx, ny, changes);
    }

    template <typename Px>
    void Pixels(Px& px, int iter, int s, int x0, int y0, int nx, int ny, int& changes)
    {
        const Sweep& sw = kSweeps[s];
        const int nOuter = sw.RowMajor ? ny : nx;
        const int nInner = sw.RowMajor ? nx : ny;
        const int dOuter = sw.RowMajor ? sw.Dy : sw.Dx;
        const int dInner = sw.RowMajor ? sw.Dx : sw.Dy;
        for (int j = 0; j < nOuter && !px.A.Error; ++j)
            for (int k = 0; k < nInner && !px.A.Error; ++k)
            {
                const int o = dOuter > 0 ? j : nOuter - 1 - j;
                const int i = dInner > 0 ? k : nInner - 1 - k;
                Pixel(px, iter, s, x0 + (sw.RowMajor ? i : o), y0 + (sw.RowMajor ? o : i), changes);
            }
    }

    void Fail(Access& a, const std::string& text)
    {
        ReportError(text);
        a.Error = true;
    }
    // N0 lies outside a map that does not wrap: dry land like the pixel.
    template <typename Px>
    bool Read(Px& px, int x, int y, Neighbour& n, bool always, float h, float s)
    {
        if (!m_WM.WrapCoords(x, y))
        {
            if (!always)
                return true;
            n.Readable = true;
            n.Ground = h;
            n.Salinity = s;
            return true;
        }
        n.Readable = true;
        if (!px.Water(x, y, n.Water) || !px.Ground(x, y, n.Ground))
        {
            Fail(px.A,
                 FormatStr(
                     "calc_WM_FloodWaterTableBlock error:\r\n - GetPixel returned false for WM pixel %d, %d",
                     x, y));
            return false;
        }
        if (px.A.Sp && !px.Salinity(x, y, n.Salinity))
        {
            Fail(px.A, "calc_WM_FloodWaterTableBlock error:\r\n - GetPixel returned false for WS");
            return false;
        }
        return true;
    }

    template <typename Px>
    void Pixel(Px& px, int iter, int s, int x, int y, int& changes)
    {
        Access& a = px.A;
        if (m_Group.Calc().IsAborted())
            a.Error = true;
        WMPixel wm;
        float h = 0.0f;
        float sal = 0.0f;
        if (!px.Water(x, y, wm) || !px.Ground(x, y, h))
            return Fail(
                a,
                FormatStr(
                    "calc_WM_FloodWaterTableBlock error:\r\n - GetPixel returned false for WM pixel %d, %d",
                    x, y));
        if (a.Sp && !px.Salinity(x, y, sal))
            return Fail(a, "calc_WM_FloodWaterTableBlock error:\r\n - GetPixel returned false for WS");
        CalcThrottle::TickShared(m_Group, m_SleepCount, 8192);

        const bool first = iter == 0 && s == 0;
        if (first)
        {
            const float initial = h - m_P.MaxDepth;
            if (wm.Type == WATER_NONE || (wm.Type == WATER_TABLE && wm.Level < initial))
            {
                wm.Type = WATER_TABLE;
                wm.WaterBodyID = 0;
                wm.Level = initial;
                if (!a.Wp.Set(x, y, wm))
                    return Fail(a,
                                "calc_WM_FloodWaterTableBlock error:\r\n - SetPixel returned false for WM");
            }
        }

        const Sweep& sw = kSweeps[s];
        // N0 the pixel just visited, N1 and N2 the diagonals behind, N3 and
        // N4 beside along the outer axis.
        int nx[5];
        int ny[5];
        if (sw.RowMajor)
        {
            const int px = x - sw.Dx;
            nx[0] = px, ny[0] = y;
            nx[1] = px, ny[1] = y + sw.Dy;
            nx[2] = px, ny[2] = y - sw.Dy;
            nx[3] = x, ny[3] = y + sw.Dy;
            nx[4] = x, ny[4] = y - sw.Dy;
        }
        else
        {
            const int py = y - sw.Dy;
            nx[0] = x, ny[0] = py;
            nx[1] = x + sw.Dx, ny[1] = py;
            nx[2] = x - sw.Dx, ny[2] = py;
            nx[3] = x + sw.Dx, ny[3] = y;
            nx[4] = x - sw.Dx, ny[4] = y;
        }
        Neighbour nb[5];
        for (int k = 0; k < 5; ++k)
        {
            nb[k].Distance = k == 1 || k == 2 ? kDiagonal : 1.0f;
            if (!Read(px, nx[k], ny[k], nb[k], k == 0, h, sal))
                return;
        }

        // Candidates: the neighbour's level carried over the ground between.
        float change[5] = {};
        int best = -1;
        float bestLevel = 0.0f;
        for (int k = 0; k < 5; ++k)
        {
            const Neighbour& n = nb[k];
            if (!n.Readable || n.Water.Type == WATER_NONE)
                continue;
            const float Lk = n.Water.Level;
            float loss = m_P.LossPerPixel * n.Distance;
            if (Lk > h)
                loss += Lk - h;
            const float factor = h > n.Ground ? m_P.RiseParam : m_P.FallParam;
            const float C = Lk + (h - n.Ground) * factor - loss;
            change[k] = C - Lk;
            if (best < 0 || C > bestLevel)
            {
                best = k;
                bestLevel = C;
            }
        }
        if (best >= 0)
        {
            const bool dry = wm.Type == WATER_NONE;
            const bool rises =
                wm.Type == WATER_TABLE && bestLevel - wm.Level > m_P.Tolerance && bestLevel - wm.Level > 0.0f;
            if (dry || rises)
            {
                wm.Type = WATER_TABLE;
                wm.Level = bestLevel;
                wm.WaterBodyID = nb[best].Water.WaterBodyID;
                if (!a.Wp.Set(x, y, wm))
                    return Fail(a,
                                "calc_WM_FloodWaterTableBlock error:\r\n - SetPixel returned false for WM");
                ++changes;
            }
        }

        if (!a.Sp)
            return;
        float next = sal;
        bool counted = true;
        if (IsSea(wm.Type))
        {
            if (!first)
                return;
            next = 1.0f;
            counted = false;
        }
        else if (IsLake(wm.Type))
        {
            float M = 0.0f;
            bool any = false;
            for (const Neighbour& n : nb)
                if (n.Readable && (!any || n.Salinity > M))
                {
                    M = n.Salinity;
                    any = true;
                }
            if (!any)
                return;
            if (M > 0.0f && m_P.LakeLoss >= 0.0f)
                M = std::max(0.0f, M - m_P.LakeLoss);
            if (!(M - sal > m_P.SalTolerance))
                return;
            next = M;
        }
        else if (wm.Type == WATER_TABLE)
        {
            float top = sal;
            for (int k = 0; k < 5; ++k)
            {
                const Neighbour& n = nb[k];
                if (!n.Readable || n.Water.Type == WATER_NONE)
                    continue;
                float c = 0.0f;
                if (change[k] > 0.0f)
                    c = std::max(0.0f, std::exp(-change[k] * m_P.GradExpon) * n.Salinity);
                else if (n.Salinity > sal)
                    c = n.Salinity;
                else
                    continue;
                if (c > 0.0f)
                    c = std::max(0.0f, c - m_P.SalLossPerPixel * n.Distance);
                top = std::max(top, c);
            }
            if (!(top - sal > m_P.SalTolerance))
                return;
            next = top;
        }
        else
            return;
        if (!a.Sp->Set(x, y, next))
            return Fail(a, "calc_WM_FloodWaterTableBlock error:\r\n - SetPixel returned false for WS");
        if (counted)
            ++changes;
    }

    CMapGroup& m_Group;
    CMapWrap& m_HF;
    CMapWrap& m_WM;
    CMapWrap* m_pWS;
    CMapWrap& m_Blocks;
    const int m_D;
    const WtableParams m_P;
    const int m_W;
    const int m_H;
    const int m_nbx;
    const int m_nby;
    uint64_t m_Total = 0;
    std::atomic<uint64_t> m_Visits{0};
    std::atomic<int32_t> m_SleepCount{0};
    // Set by the first band that fails or sees the abort; the pass ends.
    std::atomic<bool> m_Stop{false};
};

// The settings of the pass, missing keys at their defaults.
struct WtableSettings
{
    int32_t nIter = 0;
    bool ClearFirst = false;
    float MaxDepth = 1.0f;
    float Rise = 1.0f;
    float Fall = 1.0f;
    float Loss = 1.0f;
    float Tolerance = 0.01f;
    bool Salinity = false;
    float SalLoss = 1.0f;
    float GradExpon = 1.0f;
    float LakeLoss = 1.0f;
    float SalTolerance = 0.0005f;

    void Read(const CVarList& list)
    {
        auto get = [&list](const char* key, VarID id, void* pValue) { list.GetItemValueA(key, id, pValue); };
        get("nIter", VarID_int, &nIter);
        get("ClearWtableBeforeCalc", VarID_bool, &ClearFirst);
        get("Wtable.MaxDepth", VarID_float, &MaxDepth);
        get("Wtable.RiseParam", VarID_float, &Rise);
        get("Wtable.FallParam", VarID_float, &Fall);
        get("Wtable.LossParam", VarID_float, &Loss);
        get("Wtable.Tolerance", VarID_float, &Tolerance);
        get("Salin.EnableFlag", VarID_bool, &Salinity);
        get("Salin.LossParam", VarID_float, &SalLoss);
        get("Salin.GradExpon", VarID_float, &GradExpon);
        get("Salin.LakeLoss", VarID_float, &LakeLoss);
        get("Salin.Tolerance", VarID_float, &SalTolerance);
    }
};

bool HasSeaBody(CMapGroup& group)
{
    for (int i = 0; i < group.WBL_nBodies(); ++i)
    {
        CWaterBody* pWB = nullptr;
        if (group.WBL_GetWB(i, &pWB) && pWB && IsSea(static_cast<uint8_t>(pWB->Type)))
            return true;
    }
    return false;
}

} // namespace

bool calc_WM_FloodWaterTable(CMapGroup& group, CMapWrap& hf, CMapWrap& wm, CMapWrap* pWS, CMapWrap& blocks, int D,
                             int nIter, const WtableParams& p)
{
    WtablePass pass(group, hf, wm, pWS, blocks, D, p);
    return pass.Run(nIter);
}

bool MapGroup_WM_FloodWaterTable(CMapGroup& group, int splitRows, int splitCols)
{
    const auto start = std::chrono::steady_clock::now();
    WriteLogStr("Flooding water table");
    CMapWrap* pHF = nullptr;
    CMapWrap* pWM = nullptr;
    CMapWrap* pWS = nullptr;
    if (!GetMap("HF", &pHF) || !pHF || !GetMap("WM", &pWM) || !pWM || !GetMap("WS", &pWS) || !pWS)
        return false;
    if (!pHF->IsInitialised())
    {
        // This report keeps its older form: a lone line feed after the heading.
        ReportError(std::string(kFlood) + " error\n - heightfield isn't initialised");
        return false;
    }
    if (!pWM->IsInitialised() || pWM->GetWidth() != pHF->GetWidth() || pWM->GetHeight() != pHF->GetHeight())
    {
        WM_FreeWhole(*pWM);
        if (!group.AutoInitWM())
            return ReportFailureHeaded(std::string(kFlood) + " error", "cannot initialise map");
        group.Settings().DelOpFlag("FloodSea");
        group.Settings().DelOpsFollowing("FloodSea");
    }

    void* pList = nullptr;
    if (!group.Settings().List().GetItemDataA("WM.Wtable", VarID_varlist, &pList) || !pList)
        return ReportFailure(kFlood, "cannot get setting list");
    WtableSettings set;
    set.Read(*static_cast<const CVarList*>(pList));
    const float HSW = pWM->GetHorizScale();
    const float HSH = pHF->GetHorizScale();
    WtableParams p;
    p.MaxDepth = set.MaxDepth;
    p.RiseParam = set.Rise;
    p.FallParam = set.Fall;
    p.LossPerPixel = HSW * set.Loss / 1000.0f;
    p.Tolerance = set.Tolerance * HSH;
    p.SalLossPerPixel = HSW * (set.SalLoss * 0.01f / 1000.0f);
    p.GradExpon = set.GradExpon / HSW;
    p.LakeLoss = set.LakeLoss;
    p.SalTolerance = set.SalTolerance;
    p.SplitRows = splitRows;
    p.SplitCols = splitCols;

    const bool salinityAsked = set.Salinity && HasSeaBody(group);
    if (set.ClearFirst)
    {
        WM_ClearWaterTable(group);
        WM_FreeWhole(*pWS);
    }
    bool salinity = false;
    if (salinityAsked)
    {
        if (pWS->IsInitialised() &&
            (pWS->GetWidth() != pWM->GetWidth() || pWS->GetHeight() != pWM->GetHeight()))
            WM_FreeWhole(*pWS);
        salinity = pWS->IsInitialised() || group.AutoInitWS();
    }
    else
        WM_FreeWhole(*pWS);

    const int W = pWM->GetWidth();
    const int H = pWM->GetHeight();
    const int64_t pixels = int64_t{W} * H;
    int D = 4;
    if (pixels > 16 * 1048576LL)
        while (pixels / (int64_t{D} * D) > 1048576)
            D *= 2;
    CMapWrap* pBlocks = group.Calc().ProgMapInit2(CeilDiv(W, D), CeilDiv(H, D), MAPTYPE_BYTE, false);
    if (!pBlocks)
        return ReportFailureHeaded(std::string(kFlood) + " error", "cannot create progress map");
    pBlocks->SetHorizScale(static_cast<float>(D));

    if (!pWM->SetBusyFlag(true))
        return ReportFailure(kFlood, "Water map is busy");
    if (!pHF->SetBusyFlag(true))
    {
        pWM->SetBusyFlag(false);
        return ReportFailure(kFlood, "Heightfield s busy");
    }
    if (salinity && !pWS->SetBusyFlag(true))
    {
        pWM->SetBusyFlag(false);
        pHF->SetBusyFlag(false);
        return ReportFailure(kFlood, "Salinity map is busy");
    }

    group.Calc().StartProgressGrid("Flooding water table", 1, true, true);
    group.Calc().AddStage("Flood water table");
    const bool ok = calc_WM_FloodWaterTable(group, *pHF, *pWM, salinity ? pWS : nullptr, *pBlocks, D, set.nIter, p);
    pWM->SetBusyFlag(false);
    pHF->SetBusyFlag(false);
    if (salinity)
        pWS->SetBusyFlag(false);
    group.Calc().AdvanceStage();

    if (!ok || group.Calc().IsAborted())
    {
        WM_ClearWaterTable(group);
        // The salinity written so far came from a table that is gone again.
        pWS->SetMapFlag(MAPFLAG_INVALID, true);
        return false;
    }

    WM_MarkWritten(*pWM);
    if (salinity)
    {
        WM_MarkWritten(*pWS);
        if (pWS->IsEmpty() &&
            ShowQuery("The salinity map is empty.\nDo you want to close this map and free memory?",
                      platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) == platform::IDYES)
        {
            WM_FreeWhole(*pWS);
            group.Settings().Delete("WM.Wtable.SalinFlag");
        }
    }
    SetMapFlag("AM", MAPFLAG_INVALID, true);
    group.Settings().SetOpFlag("WaterTable", true);
    group.Settings().DelOpsFollowing("WaterTable");
    const float seconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    group.Settings().Set("CalcTimers.WM.FloodWtable", VarID_float, &seconds);
    return true;
}

bool WM_ClearWaterTable(CMapGroup& group)
{
    WriteLogStr("Clearing water table");
    CMapWrap* pWM = nullptr;
    if (!group.IsInit() || !GetMap("WM", &pWM) || !pWM || !pWM->IsInitialised())
        return false;
    if (!pWM->SetBusyFlag(true))
        return ReportFailure("CMapGroup::WM_ClearWaterTable", "Water map is busy");
    bool ok = true;
    {
        MapPixels<WMPixel> pixels(*pWM);
        for (int y = 0; ok && y < pWM->GetHeight(); ++y)
            for (int x = 0; x < pWM->GetWidth(); ++x)
            {
                WMPixel px;
                if (!pixels.Get(x, y, px))
                {
                    ok = ReportFailure("CMapGroup::WM_ClearWaterTable", "cannot get water map pixel");
                    break;
                }
                if (px.Type != WATER_TABLE)
                    continue;
                px.Type = WATER_NONE;
                px.WaterBodyID = 0;
                px.Level = kDryLevel;
                if (!pixels.Set(x, y, px))
                {
                    ok = ReportFailure("CMapGroup::WM_ClearWaterTable", "cannot set water map pixel");
                    break;
                }
            }
    }
    pWM->SetBusyFlag(false);
    pWM->SetMapFlag(MAPFLAG_MODIFIED, true);
    SetMapFlag("WS", MAPFLAG_INVALID, true);
    group.Settings().DelOpFlag("WaterTable");
    group.Settings().DelOpsFollowing("WaterTable");
    return ok;
}
