/*
 * Carries a map generator's work from an output size down to pixels or row spans. A generator
 * registers a run, cuts its map into rectangles and writes one argument list per tile. On a worker
 * the list is read back, the run is found by its id, and the tile's body starts a walk that locks
 * mosaics, visits the blocks of the area and unlocks again. Tiles of a run share its atomic
 * counters, while the id registry and the progress grid are each guarded by a mutex. The run
 * object must stay alive until its tiles have read their lists, because the id lookup fails
 * afterwards.
 */
#include "calc/derived/TileJobs.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/CalcThrottle.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/model/CMapGroup.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
// The live runs by id. Ids are never 0 and not reused while a run lives.
struct RunRegistry
{
    // Guards Runs and Next together, so choosing a free id and inserting the run form one step.
    std::mutex Lock;
    // Holds a share of the counters. Ending a run drops this share, and a tile that already found
    // the run keeps its own.
    std::map<int32_t, std::shared_ptr<TileRunCounters>> Runs;
    int32_t Next = 1;
};

RunRegistry& Registry()
{
    // A function-local static is initialised once even when several threads arrive first together.
    static RunRegistry registry;
    return registry;
}

bool Fail(const TileFnDesc& desc, const std::string& reason)
{
    return ReportFailureHeaded(desc.Heading, reason);
}

// A map item of the list: null when missing; a present item of another type
// or without data is no map either.
CMapWrap* MapItem(const CVarList& list, const std::string& path)
{
    if (!list.ItemExistsA(path.c_str()))
        return nullptr;
    void* pData = nullptr;
    // Asking for VarID_map is what makes the cast below valid.
    if (!list.GetItemDataA(path.c_str(), VarID_map, &pData))
        return nullptr;
    return static_cast<CMapWrap*>(pData);
}

bool AttachMap(CVarList& list, const std::string& path, CMapWrap* pMap)
{
    CVar* pVar = nullptr;
    return list.CreateEx(VarID_map, path.c_str(), &pVar) && pVar && pVar->AttachData(pMap, true, false);
}

bool BuildTile(CVarList& info, const TileCommon& common, const TileArea& area)
{
    // A null map writes no item. The reader then yields null for an optional map and fails for a
    // required one.
    for (const TileMapItem& item : common.Maps)
        if (item.Map && !AttachMap(info, std::string("maps.") + item.Key, item.Map))
            return false;
    if (!info.SetItemValueA("area.x1", VarID_int, &area.x1) || !info.SetItemValueA("area.x2", VarID_int, &area.x2) ||
        !info.SetItemValueA("area.y1", VarID_int, &area.y1) || !info.SetItemValueA("area.y2", VarID_int, &area.y2))
        return false;
    CVar* pParams = nullptr;
    // The params list is created even when there is nothing to copy into it.
    if (!info.CreateEx(VarID_varlist, "params", &pParams) || !pParams || !pParams->GetList())
        return false;
    if (common.Params && !pParams->GetList()->CopyList(common.Params))
        return false;
    if (common.ProgMap && !AttachMap(info, "prog.hProgMap", common.ProgMap))
        return false;
    const int32_t zero = 0;
    return info.SetItemValueA("prog.RunID", VarID_int, &common.RunID) &&
           info.SetItemValueA("TileStateFlag", VarID_int, &zero);
}

void Paint(CMapWrap* pGrid, int bx, int by, const colour& c)
{
    // The grid has one pixel per block, so bx and by are block numbers. The type test matters
    // because the colour is passed by address as an RGB value.
    if (!pGrid || pGrid->GetMapType() != MAPTYPE_RGB || bx < 0 || by < 0 || bx >= pGrid->GetWidth() ||
        by >= pGrid->GetHeight())
        return;
    // Two tiles whose areas split a block paint the same cell.
    static std::mutex gridLock;
    // One lock serves the grids of all runs; it is held for a single pixel write.
    std::lock_guard<std::mutex> lock(gridLock);
    // The grid only shows progress: a pixel it could not take changes no result.
    pGrid->SetPixel(bx, by, &c);
}

// Steps 3 and 4 of a tile: its blocks, and in each the rows of the area;
// visitRow(y, xa, xb) works one row of a block.
template <typename VisitRow>
bool WalkBlocks(const TileInfo& tile, const TileWalk& walk, const TileBlockDoneFn& blockDone, VisitRow&& visitRow)
{
    CMapGroup& group = *tile.Group;
    TileRunCounters& run = *tile.Run;
    // A block size of 0 would divide by zero below, so the smallest block is one pixel.
    const int bs = std::max(walk.BlockSize, 1);
    const int x1 = std::max(tile.Area.x1, 0);
    const int y1 = std::max(tile.Area.y1, 0);
    const int x2 = std::min(tile.Area.x2, walk.Width - 1);
    const int y2 = std::min(tile.Area.y2, walk.Height - 1);
    if (x2 < x1 || y2 < y1)
        return true; // nothing of the area lies in the map
    // Blocks are counted from the map's origin, not from the tile's corner. With bs 16 and an area
    // of x 20..40, bx runs from 1 to 2 and the spans are 20..31 and 32..40.
    for (int by = y1 / bs; by <= y2 / bs; ++by)
        for (int bx = x1 / bs; bx <= x2 / bs; ++bx)
        {
            // The value before the increment is reported, so progress counts blocks begun earlier.
            // A block split between two tiles is counted once in each. A false from SetProgress
            // ends the tile before this block is painted or calculated.
            const uint64_t old = run.ProgCnt.fetch_add(1, std::memory_order_relaxed);
            if (!group.Calc().SetProgress(old, run.ProgMax.load(std::memory_order_relaxed)))
                return false;
            Paint(tile.ProgMap, bx, by, walk.Busy);
            const int ya = std::max(by * bs, y1);
            const int yb = std::min(by * bs + bs - 1, y2);
            const int xa = std::max(bx * bs, x1);
            const int xb = std::min(bx * bs + bs - 1, x2);
            for (int y = ya; y <= yb; ++y)
                if (!visitRow(y, xa, xb))
                    return false;
            // Reached only when the whole block succeeded; a stopped block keeps its busy colour,
            // as does one whose callback returns no colour.
            const std::optional<colour> done = blockDone ? blockDone(bx, by) : std::optional<colour>(walk.Done);
            if (done)
                Paint(tile.ProgMap, bx, by, *done);
        }
    return true;
}

// Locks the walk's mosaics (a failed lock is reported, the others are still
// tried), runs the blocks when every lock was had, then unlocks what it locked.
template <typename Blocks>
bool RunLocked(const TileWalk& walk, Blocks&& blocks)
{
    bool ok = true;
    // Points into walk.Locks, which stays unchanged for the whole call, and records exactly which
    // locks have to be released.
    std::vector<const TileLock*> taken;
    for (const TileLock& lock : walk.Locks)
    {
        if (!lock.Map || !lock.Map->IsMosaic())
            continue;
        const TileArea& r = lock.Rect;
        // The bounds go in as x1, x2, y1, y2, the same order as the unlock below.
        if (lock.Map->SetMosaicLockArea(r.x1, r.x2, r.y1, r.y2, true))
            taken.push_back(&lock);
        else
            ok = ReportFailureHeaded(walk.Heading, std::string("cannot lock ") + lock.Name + " tile");
    }
    if (ok)
        ok = blocks();
    // Runs after a failed lock or a stopped walk too, so locks that were had are still released. A
    // failed unlock turns a successful tile into a failed one.
    for (const TileLock* pLock : taken)
    {
        const TileArea& r = pLock->Rect;
        if (!pLock->Map->SetMosaicLockArea(r.x1, r.x2, r.y1, r.y2, false))
            ok = ReportFailureHeaded(walk.Heading, std::string("cannot unlock ") + pLock->Name + " tile");
    }
    return ok;
}

// The throttle's unit: the run's interval (at least 1).
int64_t ThrottleUnit(const TileInfo& tile)
{
    // Read once per walk, so the unit stays the same for the whole tile.
    return std::max<int32_t>(tile.Run->SleepMax.load(std::memory_order_relaxed), 1);
}
} // namespace

// The counters are filled before the run enters the registry, so a lookup by id cannot meet them
// half set.
CTileRun::CTileRun(CMapGroup& group, uint64_t progMax, int32_t sleepMax)
    : m_pCounters(std::make_shared<TileRunCounters>())
{
    m_pCounters->Group = &group;
    m_pCounters->ProgMax.store(progMax);
    m_pCounters->SleepMax.store(sleepMax);
    RunRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.Lock);
    // Steps over ids still in use. After INT32_MAX the count restarts at 1, which avoids signed
    // overflow and keeps 0 free to mean no run.
    do
    {
        m_Id = registry.Next;
        registry.Next = registry.Next == INT32_MAX ? 1 : registry.Next + 1;
    } while (registry.Runs.contains(m_Id));
    registry.Runs.emplace(m_Id, m_pCounters);
}

CTileRun::~CTileRun()
{
    RunRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.Lock);
    registry.Runs.erase(m_Id);
}

std::shared_ptr<TileRunCounters> calc_FindTileRun(int32_t id)
{
    RunRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.Lock);
    const auto it = registry.Runs.find(id);
    // The shared pointer is copied while the lock is held, so the run cannot be erased between
    // finding it and taking a share.
    return it == registry.Runs.end() ? nullptr : it->second;
}

std::vector<TileArea> calc_TileAreas(int nx, int ny, int tileW, int tileH, bool reversed)
{
    std::vector<TileArea> areas;
    if (nx <= 0 || ny <= 0 || tileW <= 0 || tileH <= 0)
        return areas;
    // The last column and row are cut to the map: nx 100 with tileW 64 gives x 0..63 and 64..99.
    for (int y = 0; y < ny; y += tileH)
        for (int x = 0; x < nx; x += tileW)
            areas.push_back({x, std::min(x + tileW - 1, nx - 1), y, std::min(y + tileH - 1, ny - 1)});
    if (reversed)
        std::reverse(areas.begin(), areas.end());
    return areas;
}

bool calc_AddTileInfo(CVarList& tiles, const TileCommon& common, const TileArea& area)
{
    CVar* pInfo = nullptr;
    if (!tiles.Create(VarID_varlist, nullptr, &pInfo) || !pInfo || !pInfo->GetList())
        return false;
    if (BuildTile(*pInfo->GetList(), common, area))
        return true;
    // The entry is located by its pointer, so its position in the list need not be assumed.
    tiles.DeleteItemI(tiles.GetItemIndex(pInfo)); // no half-built tile is left behind
    return false;
}

bool TileInfo::Param(const TileFnDesc& desc, const char* name, VarID id, void* pDst) const
{
    const std::string path = name ? name : "";
    if (!Params || !Params->ItemExistsA(path.c_str()) || !Params->GetItemValueA(path.c_str(), id, pDst))
        return Fail(desc, "cannot retrieve params." + path);
    return true;
}

bool calc_ReadTileInfo(const TileFnDesc& desc, CVar* pArgs, TileInfo& out)
{
    if (!pArgs)
        return Fail(desc, "invalid arg list handle");
    const CVarList* pList = pArgs->GetList();
    if (!pList)
        return Fail(desc, "cannot retrieve arg list");
    // Sized to the description up front, so a body can index Maps by position even where an
    // optional map is missing.
    out.Maps.assign(desc.Maps.size(), nullptr);
    for (size_t i = 0; i < desc.Maps.size(); ++i)
    {
        const TileMapDesc& map = desc.Maps[i];
        out.Maps[i] = MapItem(*pList, std::string("maps.") + map.Key);
        if (!out.Maps[i] && map.Required)
            return Fail(desc, std::string("cannot retrieve ") + map.Word);
    }
    // The names and the bounds below are paired by index and must keep the same order.
    static constexpr const char* kArea[] = {"area.x1", "area.x2", "area.y1", "area.y2"};
    int32_t* const bounds[] = {&out.Area.x1, &out.Area.x2, &out.Area.y1, &out.Area.y2};
    for (size_t i = 0; i < 4; ++i)
        if (!pList->ItemExistsA(kArea[i]) || !pList->GetItemValueA(kArea[i], VarID_int, bounds[i]))
            return Fail(desc, std::string("cannot retrieve ") + kArea[i]);
    // Equal bounds are valid and mean one pixel. Bounds outside the map pass here and are clipped
    // by the walk.
    if (out.Area.x2 < out.Area.x1)
        return Fail(desc, "invalid x1/x2 coords");
    if (out.Area.y2 < out.Area.y1)
        return Fail(desc, "invalid y1/y2 coords");
    void* pParams = nullptr;
    // Missing params are not an error here; Param reports it once a body asks for a value.
    out.Params = pList->GetItemDataA("params", VarID_varlist, &pParams) ? static_cast<CVarList*>(pParams) : nullptr;
    out.ProgMap = MapItem(*pList, "prog.hProgMap");
    // Stays 0 when the list names no run, and no live run has that id.
    int32_t id = 0;
    if (pList->ItemExistsA("prog.RunID") && pList->GetItemValueA("prog.RunID", VarID_int, &id))
        out.Run = calc_FindTileRun(id);
    if (!out.Run)
        return Fail(desc, "invalid run context");
    // The tiles work on the project of the calculation that started the run.
    out.Group = out.Run->Group;
    if (!out.Group)
        return Fail(desc, "cannot retrieve group");
    return true;
}

bool calc_TileFunction(const TileFnDesc& desc, CVar* pRval, CVar* pArgs, const TileBody& body)
{
    TileInfo tile;
    // The order matters: the body runs only on a fully read tile, and an empty body gives false
    // instead of throwing.
    const bool result = calc_ReadTileInfo(desc, pArgs, tile) && body && body(tile);
    if (pRval)
        (void)pRval->SetValue2(VarID_bool, &result); // the thread manager reads the result, not rval
    return result;
}

// With ratio 8, margin 2 and a map 25 wide, x 100..199 becomes 12 - 2 = 10 and 24 + 2 = 26, the
// latter clamped to 24.
TileArea calc_TileAreaIn(const TileArea& area, int ratio, int margin, const CMapWrap& map)
{
    const int r = std::max(ratio, 1);
    const int w = map.GetWidth();
    const int h = map.GetHeight();
    // The inner max keeps the upper limit at 0 for an empty map, since std::clamp needs limits in
    // order.
    return {std::clamp(area.x1 / r - margin, 0, std::max(w - 1, 0)),
            std::clamp(area.x2 / r + margin, 0, std::max(w - 1, 0)),
            std::clamp(area.y1 / r - margin, 0, std::max(h - 1, 0)),
            std::clamp(area.y2 / r + margin, 0, std::max(h - 1, 0))};
}

namespace
{
// The frame of both walks: the tile checked, then span(group, tick, y, xa,
// xb) over the blocks' row spans under the walk's lock; tick() is one unit
// of the shared throttle.
template <typename Span>
bool WalkTileSpans(const TileInfo& tile, const TileWalk& walk, bool haveFn, const TileBlockDoneFn& blockDone,
                   Span&& span)
{
    // An empty pixel or row function is refused here, before any lock is taken.
    if (!tile.Group || !tile.Run || !haveFn)
        return ReportFailureHeaded(walk.Heading, "invalid tile info");
    CMapGroup& group = *tile.Group;
    // Shared by the tiles of the run, so their ticks add up in one count.
    std::atomic<int32_t>& sleepCnt = tile.Run->SleepCnt;
    const int64_t unit = ThrottleUnit(tile);
    const auto tick = [&] { CalcThrottle::TickShared(group, sleepCnt, unit); };
    return RunLocked(walk,
                     [&]
                     {
                         return WalkBlocks(tile, walk, blockDone,
                                           [&](int y, int xa, int xb)
                                           { return span(group, tick, y, xa, xb); });
                     });
}
} // namespace

bool calc_WalkTile(const TileInfo& tile, const TileWalk& walk, const TilePixelFn& pixel,
                   const TileBlockDoneFn& blockDone)
{
    return WalkTileSpans(tile, walk, static_cast<bool>(pixel), blockDone,
                         [&](CMapGroup& group, const auto& tick, int y, int xa, int xb)
                         {
                             for (int x = xa; x <= xb; ++x)
                             {
                                 tick();
                                 // The flag is read before the pixel but acted on after it, so the
                                 // current pixel is still calculated.
                                 const bool aborted = group.Calc().IsAborted();
                                 if (!pixel(x, y) || aborted)
                                     return false;
                             }
                             return true;
                         });
}

bool calc_WalkTileRows(const TileInfo& tile, const TileWalk& walk, const TileRowFn& row,
                       const TileBlockDoneFn& blockDone)
{
    return WalkTileSpans(tile, walk, static_cast<bool>(row), blockDone,
                         [&](CMapGroup& group, const auto& tick, int y, int xa, int xb)
                         {
                             // Without a throttle sleep the ticks are skipped. Otherwise the row
                             // ticks once per pixel, which keeps the rate equal to the pixel
                             // walk's.
                             if (group.ThrottleSleep.load(std::memory_order_relaxed) > 0)
                                 for (int x = xa; x <= xb; ++x)
                                     tick();
                             const bool aborted = group.Calc().IsAborted();
                             // The row is worked even when the abort flag was already set; the
                             // tile stops after it.
                             return row(y, xa, xb) && !aborted;
                         });
}
