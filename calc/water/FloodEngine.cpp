#include "calc/water/FloodEngine.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/CalcThrottle.h"
#include "calc/CalcTileJob.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"
#include "project/CThreadManager.h"
#include "vars/CWaterBody.h"

namespace
{
constexpr const char* kRun = "CMapGroup::WM_RunFlood_Tiled";
constexpr const char* kTile = "CMapGroup::WM_FloodTile";
constexpr const char* kLake = "CMapGroup::WM_FloodLake";
constexpr int kDefaultTile = 64;

// Tile states of the flood-tile map.
enum : uint8_t
{
    TILE_UNTOUCHED = 0,
    TILE_PENDING = 1,
    TILE_DONE = 2,
    TILE_RUNNING = 3,
};

int CeilDiv(int64_t a, int64_t b)
{
    return static_cast<int>((a + b - 1) / b);
}

bool MapsReady(CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pAuxWM)
{
    return pHF && pWM && pAuxWM && pHF->IsInitialised() && pWM->IsInitialised() && pAuxWM->IsInitialised();
}

// The direct pixel access assumes one size for the three maps.
bool SameSize(const char* caller, CMapWrap& hf, CMapWrap& wm, CMapWrap& aux)
{
    if (wm.GetWidth() == hf.GetWidth() && wm.GetHeight() == hf.GetHeight() && aux.GetWidth() == hf.GetWidth() &&
        aux.GetHeight() == hf.GetHeight())
        return true;
    ReportFailureHeaded(std::string(caller) + " error", "water maps differ in size from the heightfield");
    return false;
}

// The three maps of a flood with the pixel access of its inner loop. Test
// is the pixel flood test on that access: the same decision, results and
// reports as calc_WM_TestPixelFlood.
class FloodMaps
{
public:
    FloodMaps(CMapWrap& hf, CMapWrap& wm, CMapWrap& aux)
        : WM(wm), Aux(aux), Hp(hf), Wp(wm), Ap(aux), W(hf.GetWidth()), H(hf.GetHeight()), Wrap(hf.GetWrapFlag())
    {
    }

    bool Place(int& x, int& y) const
    {
        if (static_cast<unsigned>(x) < static_cast<unsigned>(W) && static_cast<unsigned>(y) < static_cast<unsigned>(H))
            return true;
        if (!Wrap)
            return false;
        x %= W;
        if (x < 0)
            x += W;
        y %= H;
        if (y < 0)
            y += H;
        return true;
    }

    // (x, y) becomes the wrapped position; state the test pixel's state
    // after a claim.
    int Test(int& x, int& y, uint8_t d, float L, bool testOnly, uint16_t id, bool stopAtDry, uint8_t& state)
    {
        if (!Place(x, y))
            return 0;
        // Most neighbours already hold this water: their water pixel (and in
        // test mode their test pixel) refuses it before the ground is read.
        float h = 0.0f;
        WMPixel wm;
        AuxWMPixel aux;
        if (!Wp.Get(x, y, wm))
            return Fail("calc_WM_TestPixelFlood error:\r\ncannot retrieve WM pixel");
        const int byWM = WaterAdmits(wm.Type, wm.Level, d, L, true);
        if (byWM < 0)
            return kFloodMetSea;
        if (byWM == 0 && !testOnly)
            return 0;
        if (!Ap.Get(x, y, aux))
            return Fail("calc_WM_TestPixelFlood error:\r\ncannot retrieve TestWM pixel");
        if (testOnly)
        {
            const int byAux = WaterAdmits(aux.Type, aux.Level, d, L, true);
            if (byAux < 0)
                return kFloodMetSea;
            if (byWM == 0 || byAux == 0)
                return 0;
        }
        if (!Hp.Get(x, y, h))
            return Fail("calc_WM_TestPixelFlood error:\r\ncannot retrieve HF pixel");
        bool writeWM = false;
        bool writeAux = false;
        const int r = DecidePixelFlood(h, wm, aux, d, L, testOnly, id, stopAtDry, writeWM, writeAux);
        if (r <= 0)
            return r;
        if (writeWM && !Wp.Set(x, y, wm))
            return Fail("calc_WM_TestPixelFlood error:\r\n - cannot set WM pixel");
        if (writeAux && !Ap.Set(x, y, aux))
            return Fail("calc_WM_TestPixelFlood error:\r\n - cannot set TestWM pixel");
        state = aux.State;
        return 1;
    }

    static int Fail(const char* text)
    {
        ReportError(text);
        return kFloodPixelFailed;
    }

    CMapWrap& WM;
    CMapWrap& Aux;
    MapPixels<float> Hp;
    MapPixels<WMPixel> Wp;
    MapPixels<AuxWMPixel> Ap;
    const int W;
    const int H;
    const bool Wrap;
};

constexpr int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// The spread of a flood tile's water from a queue of its pixels, last in,
// first out (the growth stays among the rows it just read), as every flood
// runs it: each pixel taken that is still in state 1 and whose water
// spreads (spreads(wm, aux)) offers it to its eight neighbours, then is
// done. offer(x, y, wm, aux, nx, ny, claimed) gives 1 when neighbour (nx,
// ny) took the water (claimed: the neighbours of (x, y) that took it
// before), 0 when not, or a code below 0 that ends the spread. The abort
// flag is read every abortEvery pixels. Gives the neighbours that took the
// water, or a code.
template <typename Spreads, typename Offer>
int64_t SpreadFromQueue(CMapGroup& group, FloodMaps& maps, std::vector<std::pair<int, int>>& queue, int abortEvery,
                        const Spreads& spreads, const Offer& offer)
{
    // On a wrapping map one pixel wide or high a pixel is its own neighbour,
    // which a test may have changed.
    const bool ownNeighbour = maps.Wrap && (maps.W == 1 || maps.H == 1);
    int64_t total = 0;
    int64_t visited = 0;
    while (!queue.empty())
    {
        const auto [x, y] = queue.back();
        queue.pop_back();
        if (++visited % abortEvery == 0 && group.Calc().IsAborted())
        {
            ReportError("CMapGroup::WM_FloodTile error:\r\n - calculation aborted by user");
            return kFloodCancelled;
        }
        WMPixel wm;
        AuxWMPixel aux;
        if (!maps.Wp.Get(x, y, wm) || !maps.Ap.Get(x, y, aux))
            return FloodMaps::Fail("CMapGroup::WM_FloodTile error:\r\n - cannot get WM and/or AuxWM pixel");
        if (aux.State != FLOOD_SPREAD || !spreads(wm, aux))
            continue;
        int claimed = 0;
        for (const auto& d : kNeighbours)
        {
            const int r = offer(x, y, wm, aux, x + d[0], y + d[1], claimed);
            if (r < 0)
                return r;
            claimed += r;
        }
        total += claimed;
        if (ownNeighbour && !maps.Ap.Get(x, y, aux))
            return FloodMaps::Fail("CMapGroup::WM_FloodTile error:\r\n - cannot get AuxWM pixel");
        aux.State = FLOOD_DONE;
        if (!maps.Ap.Set(x, y, aux))
            return FloodMaps::Fail("CMapGroup::WM_FloodTile error:\r\n - cannot set AuxWM pixel");
    }
    return total;
}

// One flood over its maps and flood-tile map. Inside a tile the water
// spreads from a queue of the pixels it floods, which visits each pixel once
// where repeated sweeps of the tile would visit it again and again.
class FloodRun
{
public:
    FloodRun(CMapGroup& group, FloodMaps& maps, CMapWrap& tiles, int T, bool wholeTiles = false)
        : m_Group(group), m_Maps(maps), m_Tiles(tiles), m_States(tiles), m_T(T), m_WholeTiles(wholeTiles)
    {
    }

    int Tile(int tx, int ty, FloodBox& box, uint16_t idFilter);

    // A mark outside a map that does not wrap has no effect.
    void Mark(int tx, int ty)
    {
        if (!m_Tiles.WrapCoords(tx, ty))
            return;
        m_States.Set(tx, ty, TILE_PENDING);
        Pending.x0 = std::min(Pending.x0, tx);
        Pending.x1 = std::max(Pending.x1, tx);
        Pending.y0 = std::min(Pending.y0, ty);
        Pending.y1 = std::max(Pending.y1, ty);
    }
    bool State(int tx, int ty, uint8_t& state) { return m_States.Get(tx, ty, state); }
    // Takes in the tiles left pending before the run. False when a state
    // cannot be read.
    bool FindPending()
    {
        const int ntx = m_Tiles.GetWidth();
        const bool rows = !m_Tiles.IsMosaic() && m_Tiles.GetAllocMode() == MAPALLOC_RAM && m_Tiles.GetPixelSize() == 1;
        for (int ty = 0; ty < m_Tiles.GetHeight(); ++ty)
        {
            // Most rows hold nothing pending: a search of the row skips them.
            if (const uint8_t* row = rows ? m_Tiles.GetSubMap()->LinePtrFast(ty) : nullptr)
            {
                const uint8_t* end = row + ntx;
                for (const void* p = std::memchr(row, TILE_PENDING, ntx); p;)
                {
                    const auto* hit = static_cast<const uint8_t*>(p);
                    Mark(static_cast<int>(hit - row), ty);
                    p = hit + 1 < end ? std::memchr(hit + 1, TILE_PENDING, static_cast<size_t>(end - hit - 1)) : nullptr;
                }
                continue;
            }
            for (int tx = 0; tx < ntx; ++tx)
            {
                uint8_t state = 0;
                if (!m_States.Get(tx, ty, state))
                    return false;
                if (state == TILE_PENDING)
                    Mark(tx, ty);
            }
        }
        return true;
    }

    // The tiles marked pending so far lie within these bounds: scans skip
    // the rest of the tile map, which holds nothing to spread.
    FloodBox Pending{INT32_MAX, -1, INT32_MAX, -1};

private:
    void Grow(FloodBox& box, int x, int y) const
    {
        const bool wrap = m_Maps.WM.GetWrapFlag();
        GrowAxis(box.x0, box.x1, x, m_Maps.W, wrap);
        GrowAxis(box.y0, box.y1, y, m_Maps.H, wrap);
    }
    // One axis of the box: a claimed pixel at p pushes the nearer end one
    // past it, clipped to the map; on a wrapping map reaching one edge opens
    // the box to the whole axis.
    static void GrowAxis(int& lo, int& hi, int p, int size, bool wrap)
    {
        if (p <= lo)
        {
            lo = p - 1;
            if (lo <= 0)
            {
                lo = 0;
                if (wrap)
                    hi = size - 1;
            }
        }
        if (p >= hi)
        {
            hi = p + 1;
            if (hi >= size - 1)
            {
                hi = size - 1;
                if (wrap)
                    lo = 0;
            }
        }
    }

    using Pixels = std::vector<std::pair<int, int>>;

    // The pixels in state 1 of a tile read whole, in rows. The rows lie far
    // apart in memory: all are asked for before the first is read.
    bool ReadSeeds(int x0, int x1, int y0, int y1)
    {
        constexpr size_t kState = offsetof(AuxWMPixel, State);
        constexpr int kMaxRows = 256;
        const uint8_t* rows[kMaxRows];
        const int n = y1 - y0;
        const size_t bytes = static_cast<size_t>(x1 - x0) * sizeof(AuxWMPixel);
        // Row pointers into a mosaic hold while its tiles stay pinned: rows
        // of at most two tiles.
        bool spans = n <= kMaxRows && (!m_Maps.Aux.IsMosaic() || n <= m_Maps.Aux.GetMosaicTileSize());
        for (int j = 0; spans && j < n; ++j)
        {
            rows[j] = m_Maps.Ap.Span(y0 + j, x0, x1);
            spans = rows[j] != nullptr;
            if (spans)
                for (size_t b = 0; b < bytes; b += 64)
                    __builtin_prefetch(rows[j] + b);
        }
        for (int y = y0; y < y1; ++y)
        {
            if (spans)
            {
                const uint8_t* p = rows[y - y0] + kState;
                for (int x = x0; x < x1; ++x, p += sizeof(AuxWMPixel))
                    if (*p == FLOOD_SPREAD)
                        m_Queue.emplace_back(x, y);
                continue;
            }
            for (int x = x0; x < x1; ++x)
            {
                AuxWMPixel aux;
                if (!m_Maps.Ap.Get(x, y, aux))
                    return false;
                if (aux.State == FLOOD_SPREAD)
                    m_Queue.emplace_back(x, y);
            }
        }
        return true;
    }

    // The pixels in state 1 of a tile that ran before in this run, in the
    // order a reading of the whole tile finds them: of those its last run
    // left in state 1 only the ones it skipped, which no run spreads until
    // water enters them again, so the pixels the water entered since.
    bool SeedsOf(Pixels& seeds)
    {
        std::sort(seeds.begin(), seeds.end(),
                  [](const auto& a, const auto& b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
        for (const auto& [x, y] : seeds)
        {
            AuxWMPixel aux;
            if (!m_Maps.Ap.Get(x, y, aux))
                return false;
            if (aux.State == FLOOD_SPREAD)
                m_Queue.emplace_back(x, y);
        }
        seeds.clear();
        return true;
    }
    // A pixel that water entered in state 1 from another tile.
    void Entered(int x, int y)
    {
        // A tile map too small for the maps has no tile for every pixel.
        const int tx = x / m_T;
        const int ty = y / m_T;
        if (tx >= m_Tiles.GetWidth() || ty >= m_Tiles.GetHeight())
            return;
        if (const auto it = m_Seeds.find(TileKey(tx, ty)); it != m_Seeds.end())
            it->second.emplace_back(x, y);
    }
    int64_t TileKey(int tx, int ty) const { return int64_t{ty} * m_Tiles.GetWidth() + tx; }

    CMapGroup& m_Group;
    FloodMaps& m_Maps;
    CMapWrap& m_Tiles;
    MapPixels<uint8_t> m_States;
    int m_T;
    bool m_WholeTiles; // every run reads its whole tile (tests compare)
    Pixels m_Queue;
    // Once a tile ran, nothing but this run's water puts its pixels in
    // state 1: its later runs start from the pixels noted for it here
    // instead of reading the whole tile again.
    std::unordered_map<int64_t, Pixels> m_Seeds;
};

int FloodRun::Tile(int tx, int ty, FloodBox& box, uint16_t idFilter)
{
    if (!m_Tiles.WrapCoords(tx, ty))
        return kFloodNoMap;
    if (!m_States.Set(tx, ty, TILE_RUNNING))
        return FloodMaps::Fail("CMapGroup::WM_FloodTile error:\r\n - cannot set tile state");
    const int x0 = static_cast<int>(std::min<int64_t>(int64_t{tx} * m_T, m_Maps.W));
    const int x1 = static_cast<int>(std::min<int64_t>(int64_t{x0} + m_T, m_Maps.W));
    const int y0 = static_cast<int>(std::min<int64_t>(int64_t{ty} * m_T, m_Maps.H));
    const int y1 = static_cast<int>(std::min<int64_t>(int64_t{y0} + m_T, m_Maps.H));

    m_Queue.clear();
    const auto it = m_Seeds.find(TileKey(tx, ty));
    const bool read = it != m_Seeds.end() && !m_WholeTiles ? SeedsOf(it->second) : ReadSeeds(x0, x1, y0, y1);
    if (!read)
        return FloodMaps::Fail("CMapGroup::WM_FloodTile error:\r\n - cannot get WM and/or AuxWM pixel");
    if (it == m_Seeds.end())
        m_Seeds.emplace(TileKey(tx, ty), Pixels{});

    const auto spreads = [idFilter](const WMPixel& wm, const AuxWMPixel& aux) {
        return idFilter != 0 ? wm.WaterBodyID == idFilter : wm.Type != WATER_NONE || aux.Type != WATER_NONE;
    };
    // The pixel's water of the water map, and a test flood's of the test
    // map, each tried on the neighbour; a neighbour in another tile is
    // flooded at once and its tiles marked pending.
    const auto offer = [&](int x, int y, const WMPixel& wm, const AuxWMPixel& aux, int nx, int ny, int claimed) {
        int wx = nx;
        int wy = ny;
        uint8_t state = FLOOD_UNTOUCHED;
        int byWM = 0;
        int byAux = 0;
        if (wm.Type != WATER_NONE)
        {
            byWM = m_Maps.Test(wx, wy, wm.Type, wm.Level, false, wm.WaterBodyID, false, state);
            if (byWM < 0)
                return byWM;
        }
        if (aux.Type != WATER_NONE)
        {
            wx = nx;
            wy = ny;
            byAux = m_Maps.Test(wx, wy, aux.Type, aux.Level, true, 0, false, state);
            if (byAux < 0)
                return byAux;
        }
        if (byWM <= 0 && byAux <= 0)
            return 0;
        // Grown at the first claim, so that a flood stopped by a later
        // neighbour still has every claimed pixel inside its box.
        if (claimed == 0)
            Grow(box, x, y);
        if (!m_Maps.Place(wx, wy))
            return 1;
        // The wrapped pixel may lie in this very tile on a small map.
        if (state == FLOOD_SPREAD)
        {
            if (wx >= x0 && wx < x1 && wy >= y0 && wy < y1)
                m_Queue.emplace_back(wx, wy);
            else
                Entered(wx, wy);
        }
        const bool outX = nx < x0 || nx >= x1;
        const bool outY = ny < y0 || ny >= y1;
        const int sx = nx < x0 ? -1 : 1;
        const int sy = ny < y0 ? -1 : 1;
        if (outX)
        {
            Mark(tx + sx, ty);
            if (outY)
                Mark(tx + sx, ty + sy);
        }
        else if (outY)
            Mark(tx, ty + sy);
        return 1;
    };
    const int64_t total = SpreadFromQueue(m_Group, m_Maps, m_Queue, 1, spreads, offer);
    if (total < 0)
        return static_cast<int>(total);
    if (!m_States.Set(tx, ty, TILE_DONE))
        return FloodMaps::Fail("CMapGroup::WM_FloodTile error:\r\n - cannot set tile state");
    return static_cast<int>(total);
}

int TileEdge(CMapWrap& tiles)
{
    const float scale = tiles.GetHorizScale();
    return scale >= 1.0f && scale < 1.0e9f ? static_cast<int>(scale) : 0;
}

// Makes the flood-tile map for a flood of the height field's size.
bool InitTileMap(CMapWrap& tiles, int W, int H, int T, bool wrap)
{
    return tiles.InitMap(CeilDiv(W, T), CeilDiv(H, T), MAPTYPE_BYTE, static_cast<float>(T), wrap);
}

int RunTiled(CMapGroup& group, FloodMaps& maps, CMapWrap& tiles, FloodBox& box, int64_t limit,
             bool wholeTiles = false)
{
    const int T = TileEdge(tiles);
    if (T <= 0)
    {
        ReportFailureHeaded(std::string(kRun) + " error", "invalid flood-tile size");
        return kFloodNoMap;
    }
    const int W = maps.W;
    const int H = maps.H;
    if (box.x0 > box.x1)
        std::swap(box.x0, box.x1);
    if (box.y0 > box.y1)
        std::swap(box.y0, box.y1);
    box.x0 = std::clamp(box.x0, 0, W - 1);
    box.x1 = std::clamp(box.x1, 0, W - 1);
    box.y0 = std::clamp(box.y0, 0, H - 1);
    box.y1 = std::clamp(box.y1, 0, H - 1);

    FloodRun run(group, maps, tiles, T, wholeTiles);
    if (!run.FindPending())
    {
        ReportError("CMapGroup::WM_RunFlood_Tiled error\r\n - cannot read the flood-tile map");
        return kFloodPixelFailed;
    }
    for (int ty = box.y0 / T; ty <= box.y1 / T; ++ty)
        for (int tx = box.x0 / T; tx <= box.x1 / T; ++tx)
            run.Mark(tx, ty);

    // Blocks: the tiles that the cache holds one at a time.
    CMapWrap& wm = maps.WM;
    int B = std::max(W, H);
    if (wm.IsMosaic() && wm.GetMosaicTileSize() > 0)
        B = wm.GetMosaicTileSize();
    else if (maps.Aux.IsMosaic() && maps.Aux.GetMosaicTileSize() > 0)
        B = maps.Aux.GetMosaicTileSize();
    const int nbx = CeilDiv(W, B);
    const int nby = CeilDiv(H, B);
    const int ntx = tiles.GetWidth();
    const int nty = tiles.GetHeight();

    CalcThrottle throttle(group, 2);
    int64_t runTotal = 0;
    bool colsAscending = true;
    for (int pass = 0;; ++pass)
    {
        int64_t passTotal = 0;
        for (int r = 0; r < nby; ++r)
        {
            const int by = pass % 2 == 0 ? r : nby - 1 - r;
            const bool ascending = colsAscending;
            colsAscending = !colsAscending;
            for (int c = 0; c < nbx; ++c)
            {
                const int bx = ascending ? c : nbx - 1 - c;
                const int tx1 = bx * B / T;
                const int tx2 = std::min(ntx - 1, CeilDiv(int64_t{bx + 1} * B, T) - 1);
                const int ty1 = by * B / T;
                const int ty2 = std::min(nty - 1, CeilDiv(int64_t{by + 1} * B, T) - 1);
                for (int scan = 0;; ++scan)
                {
                    int64_t scanTotal = 0;
                    const bool up = scan % 2 == 0;
                    const int sx1 = std::max(tx1, run.Pending.x0);
                    const int sx2 = std::min(tx2, run.Pending.x1);
                    const int sy1 = std::max(ty1, run.Pending.y0);
                    const int sy2 = std::min(ty2, run.Pending.y1);
                    for (int j = 0; j <= sy2 - sy1; ++j)
                        for (int i = 0; i <= sx2 - sx1; ++i)
                        {
                            const int tx = up ? sx1 + i : sx2 - i;
                            const int ty = up ? sy1 + j : sy2 - j;
                            uint8_t state = 0;
                            if (!run.State(tx, ty, state))
                            {
                                ReportError(FormatStr("CMapGroup::WM_RunFlood_Tiled error\r\n - ByteMap.GetPixel returned false for "
                                                      "pixel %d, %d (size = %d x %d)",
                                                      tx, ty, ntx, nty));
                                WriteLogStr(FormatStr(">> Debug info: dmx1 = %d, dmx2 = %d, dmy1 = %d, dmy2 = %d", tx1, tx2,
                                                      ty1, ty2));
                                return kFloodPixelFailed;
                            }
                            if (state != TILE_PENDING)
                                continue;
                            throttle.Tick();
                            if (group.Calc().IsAborted())
                                return kFloodCancelled;
                            const int n = run.Tile(tx, ty, box, 0);
                            if (n < 0)
                                return n;
                            scanTotal += n;
                            runTotal += n;
                            if (limit > 0 && runTotal > limit)
                                return static_cast<int>(std::min<int64_t>(runTotal, INT32_MAX));
                        }
                    passTotal += scanTotal;
                    if (scanTotal == 0)
                        break;
                }
            }
        }
        if (passTotal == 0)
            break;
    }
    return static_cast<int>(std::min<int64_t>(runTotal, INT32_MAX));
}
} // namespace

namespace
{
// A new record of the project's water-body list; id receives its id.
bool AddBody(CMapGroup& group, int x, int y, uint8_t type, float level, int64_t pixels, uint16_t& id)
{
    CWaterBody* pWB = nullptr;
    if (!group.WBL_AddWB(&pWB) || !pWB)
        return false;
    pWB->xCoord = x;
    pWB->yCoord = y;
    pWB->Type = type;
    pWB->WaterLevel = level;
    pWB->nPixels = pixels;
    id = pWB->WaterID;
    return true;
}

void DeleteBody(CMapGroup& group, uint16_t id)
{
    group.WBL_DelWB_by_ID(id);
}

bool IsBodyType(uint8_t type)
{
    return type == WATER_SEA || type == WATER_SEA2 || type == WATER_LAKE;
}

// Takes the pixels of one body flood back out of the test map (and in mode
// 1 commits them to the water map as the body newId). False after a report.
bool WalkFlooded(FloodMaps& maps, CMapWrap& tiles, int T, const FloodBox& box, uint8_t t, uint8_t mode, uint16_t id,
                 bool failed, uint8_t failType, uint16_t newId, float L)
{
    const auto shore = static_cast<uint8_t>(t + 1);
    // Only the tiles that the box meets hold pixels of the flood.
    MapPixels<uint8_t> states(tiles);
    const int ty1 = std::min(tiles.GetHeight() - 1, box.y1 / T);
    const int tx1 = std::min(tiles.GetWidth() - 1, box.x1 / T);
    for (int ty = std::max(0, box.y0 / T); ty <= ty1; ++ty)
        for (int tx = std::max(0, box.x0 / T); tx <= tx1; ++tx)
        {
            uint8_t state = 0;
            if (!states.Get(tx, ty, state))
            {
                ReportError(FormatStr("WM_FloodLake error:\r\n - pByteMap->GetPixel returned false for pixel %d, %d", tx, ty));
                return false;
            }
            if (state == TILE_UNTOUCHED)
                continue;
            const int x0 = std::max<int64_t>(int64_t{tx} * T, box.x0);
            const int x1 = std::min<int64_t>(int64_t{tx} * T + T - 1, box.x1);
            const int y0 = std::max<int64_t>(int64_t{ty} * T, box.y0);
            const int y1 = std::min<int64_t>(int64_t{ty} * T + T - 1, box.y1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                {
                    WMPixel wm;
                    AuxWMPixel aux;
                    if (!maps.Wp.Get(x, y, wm))
                        return ReportFailureHeaded("WM_FloodLake error:", "pWM->GetPixel returned false");
                    if (!maps.Ap.Get(x, y, aux))
                        return ReportFailureHeaded("WM_FloodLake error:", "pAuxWM->GetPixel returned false");
                    if (aux.State != FLOOD_SPREAD && aux.State != FLOOD_DONE)
                        continue;
                    const bool taken = mode != 0 ? aux.Type == t || aux.Type == shore
                                                 : (wm.Type == t || wm.Type == shore) && wm.WaterBodyID == id;
                    if (!taken)
                        continue;
                    if (failed)
                        aux.Type = mode != 0 ? failType : static_cast<uint8_t>(WATER_NONE);
                    else
                    {
                        if (mode == 1)
                        {
                            wm.WaterBodyID = newId;
                            wm.Type = aux.Type;
                            wm.Level = L;
                            if (!maps.Wp.Set(x, y, wm))
                                return ReportFailureHeaded("WM_FloodLake error:", "pWM->SetPixel returned false");
                        }
                        aux.Type = WATER_NONE;
                    }
                    aux.State = FLOOD_UNTOUCHED;
                    aux.Level = 0.0f;
                    if (!maps.Ap.Set(x, y, aux))
                        return ReportFailureHeaded("WM_FloodLake error:", "pAuxWM->SetPixel returned false");
                }
        }
    return true;
}
} // namespace

namespace
{
// A pixel that water reached from a pixel of another flood tile: the tile
// that holds it tests it with the water of that pixel.
struct Crossing
{
    int X;
    int Y;
    uint8_t Type;
    float Level;
    uint16_t Id;
};

// The flood of one water body that writes the water map, in rounds: each
// round every flood tile that water reached in the round before spreads it
// within itself on a worker, and hands the pixels beyond its edges to their
// own tiles for the next round. A tile reads and writes only its own pixels,
// so the tiles of a round run side by side. Every pixel that takes the water
// takes the same bits whichever pixel reached it first, so the maps and the
// count come out as the tiled flood, tile after tile, gives them.
class SplitFlood
{
public:
    SplitFlood(CMapGroup& group, CMapWrap& hf, CMapWrap& wm, CMapWrap& aux, CMapWrap& tiles, int T)
        : m_Group(group), m_HF(hf), m_WM(wm), m_Aux(aux), m_Tiles(tiles), m_T(T), m_W(hf.GetWidth()),
          m_H(hf.GetHeight()), m_ntx(CeilDiv(m_W, T)), m_nty(CeilDiv(m_H, T)),
          m_In(static_cast<size_t>(m_ntx) * static_cast<size_t>(m_nty))
    {
    }

    int Run(int sx, int sy)
    {
        WMPixel wm;
        {
            FloodMaps maps(m_HF, m_WM, m_Aux);
            if (!maps.Place(sx, sy))
                return 0;
            if (!maps.Wp.Get(sx, sy, wm))
                return FloodMaps::Fail("CMapGroup::WM_FloodTile error:\r\n - cannot get WM and/or AuxWM pixel");
        }
        // The seed holds the water already: its tile starts from it.
        m_In[TileOf(sx, sy)].push_back({sx, sy, wm.Type, wm.Level, wm.WaterBodyID});
        std::vector<size_t> active{TileOf(sx, sy)};
        int64_t total = 0;
        while (!active.empty())
        {
            if (m_Group.Calc().IsAborted())
                return kFloodCancelled;
            std::vector<std::vector<Crossing>> out(active.size());
            std::vector<int64_t> counts(active.size(), 0);
            std::atomic<int> code{0};
            const auto tile = [&](int n) {
                const int r = Tile(active[static_cast<size_t>(n)], out[static_cast<size_t>(n)],
                                   counts[static_cast<size_t>(n)]);
                if (r < 0)
                {
                    int none = 0;
                    code.compare_exchange_strong(none, r);
                    return false;
                }
                return true;
            };
            const bool ran = active.size() == 1 || threadman_GetWorkerCount() <= 1
                                 ? RunInTurn(active.size(), tile)
                                 : calc_RunTileJobs(static_cast<int>(active.size()), tile);
            if (code.load() < 0)
                return code.load();
            if (!ran)
                return m_Group.Calc().IsAborted()
                           ? kFloodCancelled
                           : FloodMaps::Fail("CMapGroup::WM_RunFlood_Tiled error\r\n - cannot run the flood tiles");
            for (size_t n = 0; n < active.size(); ++n)
            {
                total += counts[n];
                m_In[active[n]].clear();
                if (!MarkDone(active[n]))
                    return FloodMaps::Fail("CMapGroup::WM_FloodTile error:\r\n - cannot set tile state");
            }
            // The next round: the tiles the crossings lead to, in the order
            // of the tile map.
            std::vector<size_t> next;
            for (std::vector<Crossing>& list : out)
                for (const Crossing& c : list)
                {
                    std::vector<Crossing>& in = m_In[TileOf(c.X, c.Y)];
                    if (in.empty())
                        next.push_back(TileOf(c.X, c.Y));
                    in.push_back(c);
                }
            std::sort(next.begin(), next.end());
            active = std::move(next);
        }
        return static_cast<int>(std::min<int64_t>(total, INT32_MAX));
    }

private:
    template <typename F> static bool RunInTurn(size_t n, const F& f)
    {
        for (size_t k = 0; k < n; ++k)
            if (!f(static_cast<int>(k)))
                return false;
        return true;
    }
    size_t TileOf(int x, int y) const
    {
        return static_cast<size_t>(y / m_T) * static_cast<size_t>(m_ntx) + static_cast<size_t>(x / m_T);
    }
    bool MarkDone(size_t k)
    {
        const int tx = static_cast<int>(k % static_cast<size_t>(m_ntx));
        const int ty = static_cast<int>(k / static_cast<size_t>(m_ntx));
        // A tile map smaller than the maps has no state for every tile.
        if (tx >= m_Tiles.GetWidth() || ty >= m_Tiles.GetHeight())
            return true;
        const uint8_t done = TILE_DONE;
        return m_Tiles.SetPixel(tx, ty, &done);
    }

    // Offers the pixel of c, in this tile, the water of c: 1 when it takes
    // it (queued when under water and the tile spreads), 0 when not, or a
    // code.
    static int Claim(FloodMaps& maps, const Crossing& c, bool spreads, std::vector<std::pair<int, int>>& queue)
    {
        int x = c.X;
        int y = c.Y;
        uint8_t state = FLOOD_UNTOUCHED;
        const int r = maps.Test(x, y, c.Type, c.Level, false, c.Id, false, state);
        if (r > 0 && state == FLOOD_SPREAD && spreads)
            queue.emplace_back(x, y);
        return r;
    }

    // One tile of a round: its crossings, then the water they let in spread
    // over its pixels, as the tiled flood spreads it (last in, first out).
    int Tile(size_t k, std::vector<Crossing>& out, int64_t& count)
    {
        const int tx = static_cast<int>(k % static_cast<size_t>(m_ntx));
        const int ty = static_cast<int>(k / static_cast<size_t>(m_ntx));
        const int x0 = tx * m_T;
        const int y0 = ty * m_T;
        const int x1 = std::min(m_W, x0 + m_T);
        const int y1 = std::min(m_H, y0 + m_T);
        // A tile beyond a tile map smaller than the maps never runs in the
        // tiled flood: the water that reaches its pixels stays there.
        const bool spreads = tx < m_Tiles.GetWidth() && ty < m_Tiles.GetHeight();
        CalcThrottle::TickShared(m_Group, m_Ticks, 2);
        FloodMaps maps(m_HF, m_WM, m_Aux);
        std::vector<std::pair<int, int>> queue;
        for (const Crossing& c : m_In[k])
        {
            AuxWMPixel aux;
            if (!maps.Ap.Get(c.X, c.Y, aux))
                return FloodMaps::Fail("CMapGroup::WM_FloodTile error:\r\n - cannot get WM and/or AuxWM pixel");
            if (aux.State == FLOOD_SPREAD)
            {
                if (spreads)
                    queue.emplace_back(c.X, c.Y); // the seed
                continue;
            }
            const int r = Claim(maps, c, spreads, queue);
            if (r < 0)
                return r;
            count += r;
        }
        // The water spreads within the tile; a neighbour beyond its edges is
        // handed to its own tile for the next round.
        const auto water = [](const WMPixel& wm, const AuxWMPixel&) { return wm.Type != WATER_NONE; };
        const auto offer = [&](int, int, const WMPixel& wm, const AuxWMPixel&, int wx, int wy, int) {
            if (!maps.Place(wx, wy))
                return 0;
            const Crossing c{wx, wy, wm.Type, wm.Level, wm.WaterBodyID};
            if (wx < x0 || wx >= x1 || wy < y0 || wy >= y1)
            {
                out.push_back(c);
                return 0;
            }
            return Claim(maps, c, true, queue);
        };
        const int64_t spread = SpreadFromQueue(m_Group, maps, queue, 4096, water, offer);
        if (spread < 0)
            return static_cast<int>(spread);
        count += spread;
        return 0;
    }

    CMapGroup& m_Group;
    CMapWrap& m_HF;
    CMapWrap& m_WM;
    CMapWrap& m_Aux;
    CMapWrap& m_Tiles;
    const int m_T;
    const int m_W;
    const int m_H;
    const int m_ntx;
    const int m_nty;
    std::vector<std::vector<Crossing>> m_In; // per tile, for the coming round
    std::atomic<int32_t> m_Ticks{0};         // the throttle's count, shared by the tiles
};
} // namespace

int MapGroup_WM_RunFlood_Split(CMapGroup& group, CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pAuxWM, int x, int y,
                               CMapWrap* pByteMap)
{
    if (!MapsReady(pHF, pWM, pAuxWM) || !pByteMap || !pByteMap->IsInitialisedAs(MAPTYPE_BYTE))
        return kFloodNoMap;
    if (!SameSize(kRun, *pHF, *pWM, *pAuxWM))
        return kFloodNoMap;
    const int T = TileEdge(*pByteMap);
    if (T <= 0)
    {
        ReportFailureHeaded(std::string(kRun) + " error", "invalid flood-tile size");
        return kFloodNoMap;
    }
    SplitFlood flood(group, *pHF, *pWM, *pAuxWM, *pByteMap, T);
    return flood.Run(x, y);
}

int MapGroup_WM_RunFlood_Tiled(CMapGroup& group, CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pAuxWM, FloodBox& box,
                               CMapWrap* pByteMap, int64_t limit)
{
    if (!MapsReady(pHF, pWM, pAuxWM) || !pByteMap)
        return kFloodNoMap;
    if (!SameSize(kRun, *pHF, *pWM, *pAuxWM))
        return kFloodNoMap;
    if (!pByteMap->IsInitialisedAs(MAPTYPE_BYTE))
    {
        if (pByteMap->IsInitialised())
        {
            ReportError("CMapGroup::WM_RunFlood_Tiled warning\r\n - byte map initialised as wrong type");
            pByteMap->FreeMap(true);
        }
        if (!InitTileMap(*pByteMap, pHF->GetWidth(), pHF->GetHeight(), kDefaultTile, pWM->GetWrapFlag()))
        {
            ReportError("CMapGroup::WM_RunFlood_Tiled error\r\n - cannot initialise byte map");
            return kFloodNoMap;
        }
    }
    FloodMaps maps(*pHF, *pWM, *pAuxWM);
    return RunTiled(group, maps, *pByteMap, box, limit);
}

int MapGroup_WM_FloodTile(CMapGroup& group, CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pAuxWM, int tx, int ty,
                          FloodBox& box, uint16_t idFilter, CMapWrap* pByteMap)
{
    if (!MapsReady(pHF, pWM, pAuxWM) || !pByteMap || !pByteMap->IsInitialised())
        return kFloodNoMap;
    if (!SameSize(kTile, *pHF, *pWM, *pAuxWM))
        return kFloodNoMap;
    const int T = TileEdge(*pByteMap);
    if (T <= 0)
        return kFloodNoMap;
    FloodMaps maps(*pHF, *pWM, *pAuxWM);
    FloodRun run(group, maps, *pByteMap, T);
    return run.Tile(tx, ty, box, idFilter);
}

int MapGroup_WM_FloodLake(CMapGroup& group, CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pAuxWM, int x, int y,
                          float level, int minPixels, int maxPixels, uint8_t type, uint8_t mode, uint8_t failType,
                          CMapWrap* pByteMap, uint16_t* pNewBodyId, FloodBox* pMarked, bool readWholeTiles)
{
    if (pNewBodyId)
        *pNewBodyId = 0;
    if (pMarked)
        *pMarked = FloodBox{0, -1, 0, -1};
    if (!pHF || !pHF->IsInitialised())
    {
        ReportError("CMapGroup::WM_FloodLake error\r\n - Heightfield not initialised");
        return kFloodNoMap;
    }
    if (!pWM || !pWM->IsInitialised())
    {
        ReportError("CMapGroup::WM_FloodLake error\r\n - Water map not initialised");
        return kFloodNoMap;
    }
    if (!pAuxWM || !pAuxWM->IsInitialised())
    {
        ReportError("CMapGroup::WM_FloodLake error\r\n - AuxWM not initialised");
        return kFloodNoMap;
    }
    if (!IsBodyType(type))
        return 0;
    if (!SameSize(kLake, *pHF, *pWM, *pAuxWM))
        return kFloodNoMap;

    const int W = pHF->GetWidth();
    const int H = pHF->GetHeight();
    CMapWrap temporary;
    CMapWrap& tiles = pByteMap ? *pByteMap : temporary;
    int T = kDefaultTile;
    if (pByteMap && pByteMap->IsInitialised() && TileEdge(*pByteMap) > 0)
        T = TileEdge(*pByteMap);
    if (tiles.IsInitialised() &&
        (!tiles.IsMapType(MAPTYPE_BYTE) || tiles.GetWidth() != CeilDiv(W, T) || tiles.GetHeight() != CeilDiv(H, T)))
    {
        ReportError("CMapGroup::WM_FloodLake warning\r\n - byte map was incorrect size");
        tiles.FreeMap(true);
    }
    if (!tiles.IsInitialised() && !InitTileMap(tiles, W, H, T, pHF->GetWrapFlag()))
    {
        ReportError("CMapGroup::WM_FloodLake error\r\n - cannot initialise byte map");
        return kFloodNoMap;
    }

    // Mode 0 floods as the new body itself; the test modes flood with id 0.
    uint16_t id = 0;
    if (mode == 0 && !AddBody(group, x, y, type, level, 0, id))
    {
        ReportError("CMapGroup::WM_FloodLake error\r\n - couldn't create new water body");
        return kFloodPixelFailed;
    }
    FloodMaps maps(*pHF, *pWM, *pAuxWM);
    int sx = x;
    int sy = y;
    uint8_t seedState = FLOOD_UNTOUCHED;
    if (maps.Test(sx, sy, type, level, mode != 0, id, true, seedState) <= 0)
    {
        // Nothing carries the new body's id.
        if (mode == 0)
            DeleteBody(group, id);
        return 0;
    }
    if (mode == 0 && pNewBodyId)
        *pNewBodyId = id;

    FloodBox box{sx, sx, sy, sy};
    const int count = RunTiled(group, maps, tiles, box, maxPixels, readWholeTiles);
    if (pMarked)
        *pMarked = box;
    if (count == 0)
    {
        // A seed that spread nowhere leaves no trial mark behind.
        AuxWMPixel aux;
        if (mode != 0 && maps.Ap.Get(sx, sy, aux))
        {
            aux = AuxWMPixel{};
            maps.Ap.Set(sx, sy, aux);
        }
        return 0;
    }
    const bool failed =
        count < 0 || (minPixels > 0 && count < minPixels) || (maxPixels > 0 && count > maxPixels);
    if (mode == 0 && !failed)
        return count;
    uint16_t newId = 0;
    if (mode == 1 && !failed)
    {
        if (!AddBody(group, sx, sy, type, level, count, newId))
        {
            ReportError("CMapGroup::WM_FloodLake error\r\n - couldn't create water body");
            return 0;
        }
        if (pNewBodyId)
            *pNewBodyId = newId;
    }
    if (!WalkFlooded(maps, tiles, T, box, type, mode, id, failed, failType, newId, level))
        return 0;
    return count;
}

bool MapGroup_WM_ClearTests(CMapGroup& group)
{
    CMapWrap* pAux = nullptr;
    if (!GetMap("AuxWM", &pAux) || !pAux)
        return false;
    if (pAux->IsInitialised())
    {
        if (pAux->IsMosaic())
            pAux->FreeMosaic();
        pAux->FreeMap(true);
    }
    if (!group.AutoInitAuxWM())
        return ReportFailure("CMapGroup::WM_ClearTests", "call to AutoInitAuxWM failed");
    return true;
}

bool WM_RemoveBodies(CMapGroup& group, CMapWrap& wm, const std::vector<uint16_t>& ids)
{
    if (ids.empty())
        return true;
    std::vector<bool> removed(65536, false);
    for (uint16_t id : ids)
        if (id != 0)
            removed[id] = true;
    bool ok = true;
    {
        MapPixels<WMPixel> pixels(wm);
        for (int y = 0; ok && y < wm.GetHeight(); ++y)
            for (int x = 0; x < wm.GetWidth(); ++x)
            {
                WMPixel px;
                if (!pixels.Get(x, y, px))
                {
                    ok = false;
                    break;
                }
                if (px.WaterBodyID == 0 || !removed[px.WaterBodyID])
                    continue;
                px.WaterBodyID = 0;
                px.Type = WATER_NONE;
                px.Level = -1.0e10f;
                if (!pixels.Set(x, y, px))
                {
                    ok = false;
                    break;
                }
            }
    }
    // Newest first: the records just made lie at the end of the list.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        DeleteBody(group, *it);
    return ok;
}
