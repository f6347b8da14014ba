// The tile cache of a mosaic: its size, the compactor that takes the least
// recently prepared unlocked tiles out of memory, and the write-back of the
// modified tiles it chooses, done after the mosaic's lock is released.
#include <algorithm>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapSettings.h"
#include "maps/MapText.h"
#include "maps/MapsShell.h"
#include "maps/MosaicInternal.h"

using namespace mosaic_detail;

// Clamps the request to the number of tiles, so a mosaic of 6 tiles asked for 50 gets 6. For a
// smaller cache each loaded tile first goes through SaveTile; then the memory table is rebuilt
// under the mosaic's lock. A request of 1 or less is refused.
bool CMosaicMap::SetCacheSize(int tiles)
{
    if (tiles <= 1)
        return ReportFailure("CMosaicMap::SetCacheSize", "cache size must exceed 1 map");
    if (GetnMaps() > 0 && tiles > GetnMaps())
        tiles = GetnMaps();
    if (tiles == m_CacheSize)
        return true;
    const int64_t tileBytes = GetTileMemSize();
    WriteLogStr(FormatStr("CMosaicMap::SetCacheSize - setting cache to %d tiles/%dMB for map %s (was %d tiles / %dMB)", tiles,
                            static_cast<int>(tileBytes * tiles / 1048576), GetMapName() ? GetMapName() : "", m_CacheSize,
                            static_cast<int>(tileBytes * m_CacheSize / 1048576)));
    const bool shrinks = tiles < m_CacheSize;
    m_CacheSize = tiles;
    // Without tiles or an initialised table there are no slots to resize, so storing the number is
    // enough.
    if (!m_Tiles || !m_MemTable.IsInitialised())
        return true;
    if (shrinks)
    {
        for (int k = 0; k < GetnMaps(); ++k)
        {
            if (m_Tiles[static_cast<size_t>(k)].State.load() != TILE_LOADED)
                continue;
            if (!SaveTile(k, false, false))
                return ReportFailure("CMosaicMap::SetCacheSize", "call to SaveTile failed");
        }
    }
    CMosaicLockScope scope(*this, false);
    if (!scope.Lock("CMosaicMap::SetCacheSize"))
        return false;
    if (!m_MemTable.ReInitTable(tiles))
        return ReportFailure("CMosaicMap::SetCacheSize", "cannot re-inisialise memory table");
    return true;
}

// Turns the compactor state into a number of tiles to take (count) and returns the idle time in
// milliseconds they should have reached. State -1 asks for 4 tiles idle for 30 s, state 0 for 1
// tile idle for 60 s, other states for none.
uint32_t CMosaicMap::CompactorCountsAtAlloc(int state, uint32_t now, int& count, bool& force)
{
    uint32_t minAge = 60000;
    force = false;
    if (state == -1)
    {
        count = 4;
        minAge = 30000;
        // The purge of 64 comes on entering state -1 or when none has run yet; while the state
        // stays -1 it is repeated only after more than 10 seconds.
        if (m_LastCompactorState != -1 || m_LastDeepPurgeTick == 0 || now - m_LastDeepPurgeTick > 10000)
        {
            count = 64;
            m_LastDeepPurgeTick = now;
            if (maps_CacheLogging())
                WriteLogStr("CMosaicMap::AllocTile - Compactor = -1; deep purging");
        }
    }
    else if (state == 0)
    {
        count = 1;
        if (m_LastHoldBonusTick == 0 || now - m_LastHoldBonusTick > 30000)
        {
            count = 2;
            m_LastHoldBonusTick = now;
        }
    }
    else
    {
        count = 0;
    }
    // Other maps are brought back below their cache size whatever the idle times.
    const int active = m_MemTable.nActiveTiles();
    if (!m_ProjectMap && active >= m_CacheSize)
    {
        // The added 1 makes room for the tile being allocated: a cache of 20 with 23 active tiles
        // asks for 4, which leaves 19. A larger count set above is kept.
        count = std::max(count, active - m_CacheSize + 1);
        minAge = 0;
        force = true;
    }
    return minAge;
}

// A claimed tile keeps its slot until its write is finalised, so it still counts as active.
// Without the subtraction RunCompactor would go on choosing tiles for an excess it has already
// dealt with.
int CMosaicMap::ActiveSlotsNotPending() const
{
    return m_MemTable.nActiveTiles() - m_nPending.load();
}

// Returns the number of tiles and unused slots taken, claimed tiles included, 0 when there is
// nothing to do or the mosaic is busy, and -1 after a reported error. The first minCount tiles go
// whatever their idle time, a maxCount of 0 sets no limit, and force carries on below the cache
// size. Modified tiles are only claimed here; DrainWriteBacks has to run afterwards to write them.
int CMosaicMap::RunCompactor(int minCount, int maxCount, uint32_t minAgeMs, bool force, bool alreadyLocked, bool keepOne)
{
    if (GetnMaps() == 0 || !m_Tiles)
        return 0;
    CMosaicLockScope scope(*this, alreadyLocked);
    if (!alreadyLocked)
    {
        if (m_SuspendCount.load() > 0)
        {
            WriteLogStr("CMosaicMap::RunCompactor - aborted due to m_SuspendCompactorCount state");
            return 0;
        }
        // Never waits for a mosaic that is being worked on.
        if (m_Lock.IsLocked())
            return 0;
        if (!scope.Lock("CMosaicMap::RunCompactor"))
        {
            ReportError("CMosaicMap::RunCompactor error\r\n - cannot set lock");
            return -1;
        }
    }
    if (m_MemTable.nActiveTiles() == 0 && m_MemTable.nUnusedTiles() == 0 && m_MemTable.nSlots() <= m_CacheSize)
        return 0;
    SuspendScope suspend(*this);
    const bool logging = maps_CacheLogging();
    const uint32_t now = platform::GetTickCount();
    const char* name = GetMapName() ? GetMapName() : "";
    auto freeInactive = [&](const char* tag) -> bool {
        if (logging || !*tag)
            WriteLogStr(FormatStr("CMosaicMap::RunCompactor - freeing inactive mosaic '%s' (type %s/%d)%s", name,
                                    maps_TypeShortName(m_MapType).c_str(), m_MapType, tag));
        if (!FreeMosaic(true, false, true))
        {
            ReportError(FormatStr("CMosaicMap::RunCompactor error\r\n - cannot free mosaic%s", tag));
            return false;
        }
        return true;
    };

    if (m_MemTable.nActiveTiles() == 0)
    {
        if (m_MemTable.nUnusedTiles() > 0)
        {
            WriteLogStr(FormatStr("CMosaicMap::RunCompactor - no active tiles, %d allocated but unused tiles.\r\n >> Closing all "
                                    "tiles in mem table!",
                                    m_MemTable.nFreeTiles()));
            m_MemTable.CloseAllTiles();
            WriteLogStr(FormatStr("CMosaicMap::RunCompactor - now %d allocated but unused tiles.", m_MemTable.nUnusedTiles()));
        }
        // With no active tile left, the table can be rebuilt at the smaller size without losing
        // pixels.
        if (m_MemTable.nSlots() > m_CacheSize)
        {
            WriteLogStr(FormatStr("CMosaicMap::RunCompactor - reducing mem table cache size from %d to %d", m_MemTable.nSlots(), m_CacheSize));
            if (!m_MemTable.ReInitTable(m_CacheSize))
            {
                ReportError("CMosaicMap::RunCompactor error:\r\n - call to CMosaicMemTable::ReInitTable failed!");
                return -1;
            }
        }
        return 0;
    }

    int released = 0;
    int j = 0;
    for (;;)
    {
        // With a cache of 10, 12 active tiles and none pending, a run without force takes two
        // tiles and stops here.
        if ((maxCount > 0 && released >= maxCount) || (ActiveSlotsNotPending() <= m_CacheSize && !force) || (maxCount > 0 && j >= maxCount))
            break;
        int best = -1;
        int bestAge = -1;
        for (int k = 0; k < GetnMaps(); ++k)
        {
            const MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
            // A claimed tile is both locked and marked, so it cannot be chosen twice. A tile whose
            // write failed is passed over too, or each run would pick it and fail again.
            if (t.LockCount.load() != 0 || t.State.load() != TILE_LOADED || t.WriteBack.load() != TILE_WB_NONE || t.WriteBackFailed)
                continue;
            if (best < 0 || t.Age > bestAge)
            {
                best = k;
                bestAge = t.Age;
            }
        }
        if (best < 0)
        {
            if (j > 0 && m_MemTable.nActiveTiles() == 0 && !freeInactive(""))
                return -1;
            return j;
        }
        MosaicTile& t = m_Tiles[static_cast<size_t>(best)];
        // Unsigned arithmetic keeps the idle time right when the tick counter wraps: now 5 and a
        // last use at 4294967291 give 10 ms.
        const uint32_t idle = now - t.LastUseTick;
        // Age picks the tile, but the time since its last use decides whether it may go. With
        // minCount 4 and minAgeMs 30000, four tiles go regardless and a fifth, idle for 12000 ms,
        // ends the run.
        if (minAgeMs > 0 && idle < minAgeMs && j >= minCount)
        {
            if (j > 0 && m_MemTable.nActiveTiles() == 0 && !freeInactive(" (2)"))
                return -1;
            return j;
        }
        WriteLogStr(FormatStr("CMosaicMap::RunCompactor - releasing tile %d in map %s (%ds old)", best, name, static_cast<int>(idle / 1000)));
        const bool freeSlot = keepOne && j == 0;
        if (freeSlot && logging)
            WriteLogStr("CMosaicMap::RunCompactor report: keeping one tile for alloc");
        // A modified tile must reach the disk before its memory goes, and that write is not to
        // happen under the lock, so it is only claimed. Other tiles go to SaveTile at once.
        if (t.Modified.load() && !m_Virtual)
        {
            ClaimWriteBack(t, best);
        }
        else if (!SaveTile(best, true, freeSlot))
        {
            ReportError(FormatStr("CMosaicMap::RunCompactor error:\r\n - call to SaveTile failed (HI = %d)", best));
            return -1;
        }
        ++released;
        ++j;
    }
    const int unused = m_MemTable.nUnusedTiles();
    // With keepOne, 3 unused slots lose 2 and the last is left for the allocation that needs it.
    const int toFree = unused - (keepOne ? 1 : 0);
    if (toFree > 0)
    {
        if (logging)
            WriteLogStr(FormatStr("CMosaicMap::RunCompactor - purging %d allocated but unused tiles", toFree));
        j += m_MemTable.FreeUnusedTiles(toFree);
    }
    if (j > 0)
    {
        if (logging)
            WriteLogStr(FormatStr("CMosaicMap::RunCompactor report - %d culled in '%s'.\r\n - State is %d active tiles, %d locked tiles, "
                                    "%d alloc but unused tiles, %d tiles in table, %d cache size",
                                    j, name, m_MemTable.nActiveTiles(), nLockedTiles(), m_MemTable.nUnusedTiles(), m_MemTable.nSlots(),
                                    m_CacheSize));
        if (m_MemTable.nActiveTiles() == 0 && !freeInactive(" (3)"))
            return -1;
    }
    return j;
}

// --- Deferred write-back ------------------------------------------------------------

bool CMosaicMap::ClaimWriteBack(MosaicTile& tile, int k)
{
    // Out of service first, so that pixel access waits for the write.
    TakeOutOfService(tile);
    // The extra lock keeps the tile from being closed or chosen while the claim stands. It must be
    // given back once for each claim, together with the pending count, by ResolveWriteBack or
    // FinalizeWriteBack.
    tile.LockCount.fetch_add(1);
    tile.WriteBack.store(TILE_WB_CLAIMED);
    m_nPending.fetch_add(1);
    // A cancelled claim leaves its index in this list; DrainWriteBacks then finds the tile no
    // longer claimed and skips it.
    m_PendingList.push_back(k);
    return true;
}

// Ends a tile's write-back before the caller goes on with the tile, by cancelling it, waiting for
// it or taking over its result. The caller holds the mosaic's lock.
void CMosaicMap::ResolveWriteBack(MosaicTile& tile)
{
    int round = 0;
    for (;;)
    {
        int wb = tile.WriteBack.load();
        if (wb == TILE_WB_NONE)
            return;
        if (wb == TILE_WB_CLAIMED)
        {
            // Not started yet: cancel it; the tile stays loaded and modified.
            if (tile.WriteBack.compare_exchange_strong(wb, TILE_WB_NONE))
            {
                tile.LockCount.fetch_sub(1);
                m_nPending.fetch_sub(1);
                return;
            }
            // The exchange failed because a drainer changed the state first, so the new state is
            // read.
            continue;
        }
        if (wb == TILE_WB_WRITING)
        {
            // The writer needs no lock, so waiting for it while holding ours is safe.
            BackOff(round);
            continue;
        }
        FinalizeWriteBack(tile, false);
        return;
    }
}

// Takes the result of a finished write into the record, with the mosaic's lock held. The first
// call resets the state to TILE_WB_NONE, so a drainer that arrives after ResolveWriteBack changes
// nothing and cannot lower the counts twice.
void CMosaicMap::FinalizeWriteBack(MosaicTile& tile, bool close)
{
    const int wb = tile.WriteBack.load();
    if (wb != TILE_WB_WRITTEN && wb != TILE_WB_FAILED)
        return;
    tile.WriteBack.store(TILE_WB_NONE);
    tile.LockCount.fetch_sub(1);
    m_nPending.fetch_sub(1);
    // The index comes from the record's address, so the tile must be an element of m_Tiles and not
    // a copy.
    const int k = static_cast<int>(&tile - m_Tiles.get());
    if (wb == TILE_WB_WRITTEN)
    {
        tile.Modified.store(false);
        tile.Exists = true;
        tile.WriteBackFailed = false;
        // The claim's own lock is already gone; one that remains belongs to another user, and the
        // tile then stays in memory.
        if (close && tile.LockCount.load() == 0)
        {
            if (CloseTile(k, false))
            {
                tile.State.store(TILE_SAVED);
                return;
            }
            WriteLogStr(FormatStr("CMosaicMap::SaveTile error:\r\n - call to CloseTile failed for tile x%dy%d in map %s", tile.x, tile.y,
                                    GetMapName() ? GetMapName() : ""));
        }
    }
    else
    {
        // Kept loaded and modified; the next save writes it again and says so.
        tile.WriteBackFailed = true;
        ++m_WriteBackFailures;
        CountTileWriteFailure();
        ReportError(FormatStr("CMosaicMap::RunCompactor error:\r\n - call to SaveTile failed (HI = %d)", k));
    }
    if (close)
        Publish(tile);
}

// Works in three steps: under the lock it takes the list and copies what the writes need, then it
// writes the files without the lock, and then it locks again to record the results.
void CMosaicMap::DrainWriteBacks()
{
    if (m_nPending.load() == 0)
        return;
    std::vector<int> tiles;
    std::vector<std::string> names;
    std::shared_ptr<CMosaicTileFormat> format;
    MosaicTile* table = nullptr;
    uint32_t gen = 0;
    {
        CmySingleLock lock;
        if (!lock.Lock(&m_Lock, "CMosaicMap::DrainWriteBacks"))
            return;
        tiles.swap(m_PendingList);
        if (tiles.empty())
            return;
        table = m_Tiles.get();
        gen = m_TableGen;
        m_Drainers.fetch_add(1);
        // Shared ownership keeps the format alive during the writes even if the owner changes to
        // another one.
        format = m_pOwner ? m_pOwner->GetFormatShared() : nullptr;
        const std::string ext = format ? format->GetFileExt() : std::string();
        names.resize(tiles.size());
        for (size_t i = 0; i < tiles.size(); ++i)
        {
            const MosaicTile& t = table[tiles[i]];
            // A format with inverted rows counts from the other end: y 0 of 8 rows becomes row 7.
            // The names are made under the lock because SaveMosaicAs changes m_MasterPath while
            // holding it.
            const int row = format && format->GetInvertY() ? m_nMapsY - 1 - t.y : t.y;
            if (!ext.empty())
                (void)GetTileNameEx(t.x, row, names[i], ext.c_str(), m_MasterPath.c_str()); // reported
        }
    }
    maps_TestPoint("CMosaicMap::DrainWriteBacks");
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        MosaicTile& t = table[tiles[i]];
        int expected = TILE_WB_CLAIMED;
        // Once this exchange succeeds, ResolveWriteBack can no longer cancel the write and has to
        // wait for it.
        if (!t.WriteBack.compare_exchange_strong(expected, TILE_WB_WRITING))
            continue; // cancelled, or taken by another drainer
        const bool ok = format && !names[i].empty() && (format->GetFlags() & MAPFORMAT_SAVETILE) &&
                        format->SaveTileFile(*m_pOwner, t, names[i]);
        t.WriteBack.store(ok ? TILE_WB_WRITTEN : TILE_WB_FAILED);
    }
    // A release of the table waits for this count before it frees the records.
    m_Drainers.fetch_sub(1);
    CmySingleLock lock;
    // Another generation means that the indices belong to a table that is gone, so they must not
    // be applied to the present one.
    if (!lock.Lock(&m_Lock, "CMosaicMap::DrainWriteBacks") || gen != m_TableGen || !m_Tiles)
        return;
    for (int k : tiles)
        FinalizeWriteBack(m_Tiles[static_cast<size_t>(k)], true);
}
