/*
 * Checks which tiles of a file mosaic stay in memory, when modified ones are written to their
 * files, and that no pixel is lost on the way. A test sets the memory state through m_Shell.State
 * (1 plentiful, 0 holding, -1 purging), touches tiles by pixel, by index or under a lock, and then
 * compares the set of loaded tiles with the expected one. The shared statistics object counts the
 * writes of the tile format and can make them fail. The last two tests run several writers against
 * a compactor thread with a cache much smaller than the map.
 */
#include <filesystem>
#include <thread>

#include "MapsTestSupport.h"
#include "maps/MapDefs.h"

using namespace maps_test;
namespace fs = std::filesystem;

namespace
{
class TileCacheTest : public MapsTest
{
protected:
    // 8 x 5 tiles of 16 x 16 pixels.
    std::unique_ptr<CMapWrap> Make(bool projectMap, int cache = 16)
    {
        auto map = MakeFileMosaic(m_Env->Root(), 128, 80, 16, cache, projectMap, m_Stats);
        EXPECT_TRUE(map);
        return map;
    }
    // Lists loaded tiles in index order, not in order of age, so the result compares directly with
    // Range.
    static std::vector<int> Loaded(CMosaicMap& mosaic)
    {
        std::vector<int> tiles;
        for (int k = 0; k < mosaic.GetnMaps(); ++k)
            if (mosaic.GetTileState(k) == TILE_LOADED)
                tiles.push_back(k);
        return tiles;
    }
    static std::vector<int> Range(int from, int to)
    {
        std::vector<int> v;
        for (int k = from; k <= to; ++k)
            v.push_back(k);
        return v;
    }
    // One probe pixel stands for the whole tile. Tiles are numbered row by row, 8 to a row: tile
    // 17 is column 1, row 2, so its probe is (19, 37). A different round gives a different value,
    // which tells a rewritten tile from a stale one.
    static void WriteTile(CMapWrap& map, int k, int round = 0)
    {
        const int x = (k % 8) * 16 + 3;
        const int y = (k / 8) * 16 + 5;
        const float v = Expected(x, y, round);
        ASSERT_TRUE(map.SetPixel(x, y, &v));
    }
    static float ReadTile(CMapWrap& map, int k)
    {
        float v = -1.0f;
        EXPECT_TRUE(map.GetPixel((k % 8) * 16 + 3, (k / 8) * 16 + 5, &v));
        return v;
    }
    static float ExpectedTile(int k, int round = 0) { return Expected((k % 8) * 16 + 3, (k / 8) * 16 + 5, round); }

    // Held jointly with the tile format, so a test can read the counts and switch on failures
    // while the map is in use.
    std::shared_ptr<TestTileFormat::Shared> m_Stats = std::make_shared<TestTileFormat::Shared>();
};

// State shared with the delay point of the write-back test.
struct HookState
{
    CMapWrap* Map = nullptr;
    int Calls = 0;
} g_Hook;

void WriteDuringWriteBack(const char* point)
{
    // Calls is counted only at the matching point, because the name is compared first. The first
    // arrival sees 0 and writes; later ones return, so the write happens once.
    if (std::string(point) != "CMosaicMap::DrainWriteBacks" || g_Hook.Calls++ > 0)
        return;
    // The tile chosen for write-back is written again before its write starts.
    const float v = Expected(3, 5, 1);
    EXPECT_TRUE(g_Hook.Map->SetPixel(3, 5, &v));
}
} // namespace

TEST_F(TileCacheTest, AFullCacheOfAnotherMapGivesBackExactlyTheOldestTile)
{
    m_Shell.State = 1;
    auto map = Make(false);
    CMosaicMap& mosaic = *map->GetMosaic();
    for (int k = 0; k < 16; ++k)
        WriteTile(*map, k);
    ReadTile(*map, 0); // pixel access does not make a tile recent
    EXPECT_EQ(Loaded(mosaic), Range(0, 15));

    // The seventeenth tile exceeds the cache of 16. Tile 0 has to go although it was read last.
    WriteTile(*map, 16);
    EXPECT_EQ(Loaded(mosaic), Range(1, 16));
    // The oldest was modified: it was written back without the lock held.
    EXPECT_EQ(mosaic.GetTileState(0), TILE_SAVED);
    // Tiles 1 to 15 are modified as well, but only the one that leaves is written.
    EXPECT_EQ(m_Stats->Writes.load(), 1);
    EXPECT_FALSE(m_Stats->WroteUnderLock.load());
    EXPECT_EQ(mosaic.nPendingWriteBacks(), 0);
    // This loads tile 0 again from its file and so changes the cache, which is why it comes after
    // the other checks.
    EXPECT_EQ(ReadTile(*map, 0), ExpectedTile(0));
}

TEST_F(TileCacheTest, PurgingReleasesFourTilesOrEverythingOnADeepPurgeButNeverALockedTile)
{
    m_Shell.State = 0;
    auto map = Make(false);
    CMosaicMap& mosaic = *map->GetMosaic();
    for (int k = 0; k < 16; ++k)
        ASSERT_TRUE(mosaic.PrepareTile(k));
    ASSERT_TRUE(mosaic.SetTileLock(0, true));
    ASSERT_TRUE(mosaic.SetTileLock(1, true));

    // The first allocation after turning to purge is a deep purge.
    m_Shell.State = -1;
    ASSERT_TRUE(mosaic.PrepareTile(16));
    // The 14 unlocked tiles 2 to 15 are gone; the locked pair and the new tile remain.
    EXPECT_EQ(Loaded(mosaic), (std::vector<int>{0, 1, 16}));

    // Thirteen more tiles beside 0, 1 and 16 fill the cache to 16 without another purge.
    for (int k = 17; k <= 29; ++k)
        ASSERT_TRUE(mosaic.PrepareTile(k));
    ASSERT_EQ(Loaded(mosaic).size(), 16u);
    ASSERT_TRUE(mosaic.PrepareTile(30)); // full again: up to 4, the oldest first
    std::vector<int> expected{0, 1};
    // Tiles 16 to 19 were the oldest unlocked ones, which leaves 16 - 4 + 1 = 13 tiles.
    for (int k = 20; k <= 30; ++k)
        expected.push_back(k);
    EXPECT_EQ(Loaded(mosaic), expected);
    mosaic.SetTileLock(0, false);
    mosaic.SetTileLock(1, false);
}

TEST_F(TileCacheTest, ProjectMapsGrowWhileMemoryIsPlentifulAndGiveBackOneTileWhenHolding)
{
    m_Shell.State = 1;
    auto map = Make(true);
    CMosaicMap& mosaic = *map->GetMosaic();
    for (int k = 0; k < 20; ++k)
        ASSERT_TRUE(mosaic.PrepareTile(k));
    // A project map may exceed its cache size of 16 while memory is plentiful; another map would
    // have released a tile at the seventeenth.
    EXPECT_EQ(Loaded(mosaic), Range(0, 19));

    // Over the cache size while holding: the oldest goes regardless of its
    // idle time, the others stay until they have been idle for a minute.
    m_Shell.State = 0;
    ASSERT_TRUE(mosaic.PrepareTile(20));
    // One out and one in: the count stays at 20 and is not forced down to 16 at once.
    EXPECT_EQ(Loaded(mosaic), Range(1, 20));
}

TEST_F(TileCacheTest, LockedTilesAreNeverReleased)
{
    m_Shell.State = 1;
    auto map = Make(false);
    CMosaicMap& mosaic = *map->GetMosaic();
    // The bounds are pixels and inclusive: 127 / 16 = 7 and 31 / 16 = 1, so columns 0 to 7 of rows
    // 0 and 1. Locking also loads the tiles.
    ASSERT_TRUE(map->SetMosaicLockArea(0, 127, 0, 31, true)); // tiles 0..15
    EXPECT_EQ(mosaic.nLockedTiles(), 16);
    // The cache size yields to locks: with nothing to release, the tile is loaded anyway and 17
    // are in memory.
    ASSERT_TRUE(mosaic.SetTileLock(16, true)); // the cache is full of locked tiles
    EXPECT_EQ(Loaded(mosaic), Range(0, 16));
    EXPECT_EQ(mosaic.RunCompactor(0, 0, 0, true, false, false), 0);
    EXPECT_EQ(Loaded(mosaic), Range(0, 16));
    // Tile 16 lies outside the area and needs its own unlock.
    ASSERT_TRUE(mosaic.SetTileLock(16, false));
    ASSERT_TRUE(map->SetMosaicLockArea(0, 127, 0, 31, false));
    EXPECT_EQ(mosaic.nLockedTiles(), 0);
}

TEST_F(TileCacheTest, ThePeriodicCompactorDoesNotWaitForABusyMosaic)
{
    m_Shell.State = 1;
    auto map = Make(false);
    CMosaicMap& mosaic = *map->GetMosaic();
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(mosaic.PrepareTile(k));
    ASSERT_TRUE(mosaic.GetLock().Lock("test holder"));
    // The lock is held by this same thread, so a compactor that waited for it would hang here. It
    // gives up and reports 0 tiles released.
    EXPECT_EQ(map->RunCompactor(8, 0, true), 0);
    mosaic.GetLock().Unlock("test holder");
    EXPECT_EQ(Loaded(mosaic), Range(0, 3));
    // The same call now releases all four, which shows that only the held lock stopped it before.
    EXPECT_EQ(map->RunCompactor(8, 0, true), 4);
    EXPECT_TRUE(Loaded(mosaic).empty());
}

TEST_F(TileCacheTest, AFailedWriteBackKeepsTheTileAndIsReportedAtTheNextSave)
{
    m_Shell.State = 1;
    auto map = Make(false);
    CMosaicMap& mosaic = *map->GetMosaic();
    m_Stats->FailWrites = true;
    // Tile 16 pushes out tile 0, whose write fails. Dropping it then would lose its pixels, so it
    // stays loaded and marked as modified.
    for (int k = 0; k <= 16; ++k)
        WriteTile(*map, k);
    EXPECT_TRUE(m_Reports->Has("CMosaicMap::RunCompactor error:\r\n - call to SaveTile failed (HI = 0)"));
    EXPECT_EQ(mosaic.GetTileState(0), TILE_LOADED);
    EXPECT_TRUE(mosaic.GetTilePtr(0)->Modified.load());
    EXPECT_EQ(ReadTile(*map, 0), ExpectedTile(0));

    // Writes still fail, so the save fails too; it also brings up the earlier background failure,
    // which had no caller to return to.
    EXPECT_FALSE(mosaic.SaveMosaic());
    EXPECT_TRUE(m_Reports->Has("CMosaicMap::SaveMosaic warning:\r\n - 1 earlier write-back(s) of tiles failed in map 'HF'"));

    m_Stats->FailWrites = false;
    ASSERT_TRUE(mosaic.SaveMosaic());
    // A successful save leaves no tile in memory, so the reads below come from the files and prove
    // that tile 0 arrived as well.
    EXPECT_TRUE(Loaded(mosaic).empty());
    for (int k = 0; k <= 16; ++k)
        EXPECT_EQ(ReadTile(*map, k), ExpectedTile(k)) << k;
}

TEST_F(TileCacheTest, AWriteToATileWaitingForWriteBackCancelsTheWriteBack)
{
    m_Shell.State = 1;
    auto map = Make(false);
    CMosaicMap& mosaic = *map->GetMosaic();
    for (int k = 0; k < 16; ++k)
        WriteTile(*map, k);
    // Set before the hook is installed, since the hook uses Map at once, and with Calls at 0 so
    // that its single write is still due.
    g_Hook = HookState{map.get(), 0};
    m_Shell.Point = WriteDuringWriteBack;
    WriteTile(*map, 16); // chooses tile 0, whose write is then overtaken
    // Removed before the save below, so that no later write-back can trigger it.
    m_Shell.Point = nullptr;
    EXPECT_EQ(g_Hook.Calls, 1);
    // The pending write was dropped before it reached the format. Writing the old pixels and
    // clearing the modified mark would have lost the new value.
    EXPECT_EQ(m_Stats->Writes.load(), 0);
    EXPECT_EQ(mosaic.GetTileState(0), TILE_LOADED);
    EXPECT_TRUE(mosaic.GetTilePtr(0)->Modified.load());
    EXPECT_EQ(ReadTile(*map, 0), ExpectedTile(0, 1));
    // After the save the tile is read back from its file, which must hold the round 1 value.
    ASSERT_TRUE(mosaic.SaveMosaic());
    EXPECT_EQ(ReadTile(*map, 0), ExpectedTile(0, 1));
}

// Workers write their own tiles through pixel access while the cache is far
// too small and the periodic compactor runs: every write must survive.
TEST_F(TileCacheTest, ConcurrentPixelWritersAndTheCompactorLoseNothing)
{
    m_Shell.State = 0;
    // Nine cached tiles for a map of 40 keep tiles moving in and out throughout.
    auto map = Make(false, 9);
    CMosaicMap& mosaic = *map->GetMosaic();
    constexpr int kThreads = 4;
    constexpr int kRounds = 3;
    std::atomic<bool> stop{false};
    std::thread compactor([&] {
        while (!stop.load())
        {
            map->RunCompactor(4, 0, true);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> workers;
    // t is captured by value because the loop changes it while the threads run. Worker 1 takes
    // tiles 1, 5, 9 up to 37; no tile has two writers, so a worker must read back just what it
    // wrote.
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                for (int k = t; k < 40; k += kThreads)
                {
                    WriteTile(*map, k, round);
                    EXPECT_EQ(ReadTile(*map, k), ExpectedTile(k, round));
                }
        });
    for (auto& w : workers)
        w.join();
    // Stopped only after the workers are done, so that the compactor competes with them to the
    // end.
    stop = true;
    compactor.join();
    // Only the last round's value is right; one from an earlier round would mean that an old copy
    // of the tile came back.
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(ReadTile(*map, k), ExpectedTile(k, kRounds - 1)) << k;
    EXPECT_EQ(mosaic.nLockedTiles(), 0);
    ASSERT_TRUE(mosaic.SaveMosaic());
    // The first pass could still find tiles in memory; after the save this one reads the files.
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(ReadTile(*map, k), ExpectedTile(k, kRounds - 1)) << k;
}

// The worker pattern: lock a tile, write its pixels directly, mark it
// modified, unlock; several workers and the compactor at once.
TEST_F(TileCacheTest, ConcurrentTileWorkersAndTheCompactorLoseNothing)
{
    m_Shell.State = -1;
    auto map = Make(false, 9);
    CMosaicMap& mosaic = *map->GetMosaic();
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::thread compactor([&] {
        while (!stop.load())
            map->RunCompactor(16, 0, true);
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            // The atomic counter hands each tile to one worker. Each of the four ends on an index
            // of 40 or more, so next finishes at 44.
            for (int k = next++; k < 40; k = next++)
            {
                const int tx = k % 8;
                const int ty = k / 8;
                // Locked before the pointer is fetched: the compactor could otherwise release the
                // tile while its rows are being written.
                ASSERT_TRUE(map->SetMosaicTileLock(tx, ty, true));
                CSubMap* tile = map->GetMosaicSubMap(tx, ty);
                ASSERT_NE(tile, nullptr);
                for (int y = 0; y < 16; ++y)
                {
                    auto* row = reinterpret_cast<float*>(tile->GetLinePtr(y));
                    // Values follow map coordinates: the first pixel of tile 10, column 2 of row
                    // 1, is map pixel (32, 16).
                    for (int x = 0; x < 16; ++x)
                        row[x] = Expected(tx * 16 + x, ty * 16 + y);
                }
                // Direct writes bypass SetPixel, so the tile must be marked by hand, and while
                // still locked. Unlocked first, it could be released as unmodified and its pixels
                // lost.
                ASSERT_TRUE(map->MarkMosaicTileModified(tx, ty));
                ASSERT_TRUE(map->SetMosaicTileLock(tx, ty, false));
            }
        });
    for (auto& w : workers)
        w.join();
    stop = true;
    compactor.join();
    // Steps of 5 and 3 are smaller than a tile's 16 pixels, so the samples touch each tile several
    // times. GetPixel brings back from the files whatever has left memory.
    for (int y = 0; y < 80; y += 5)
        for (int x = 0; x < 128; x += 3)
        {
            float v = 0;
            ASSERT_TRUE(map->GetPixel(x, y, &v));
            ASSERT_EQ(v, Expected(x, y)) << x << "," << y;
        }
    EXPECT_EQ(mosaic.nLockedTiles(), 0);
}
