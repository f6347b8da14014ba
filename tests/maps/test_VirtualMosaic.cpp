#include "MapsTestSupport.h"
#include "base/ProgramState.h"
#include "maps/MapDefs.h"
#include "vars/SettingsTree.h"

using namespace maps_test;

namespace
{
class VirtualMosaicTest : public MapsTest
{
};
} // namespace

TEST_F(VirtualMosaicTest, LayoutMappingSizeAndCacheFollowTheBudget)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap2(10000, 10000, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 256));
    CMosaicMap* mosaic = map.GetMosaic();
    ASSERT_NE(mosaic, nullptr);
    EXPECT_TRUE(mosaic->IsVirtual());
    EXPECT_EQ(mosaic->GetnMapsX(), 40);
    EXPECT_EQ(mosaic->GetnMapsY(), 40);
    EXPECT_EQ(mosaic->GetTileMemSize(), 262144);
    EXPECT_EQ(mosaic->GetMappingSize(), 419430400);
    EXPECT_EQ(mosaic->GetCacheSize(), 256); // the default budget of 64 MB
    int64_t budget = 0;
    EXPECT_TRUE(SettingsTree().GetItemValueA("Local.MosaicCache.GenericMaps.Default", VarID_int64, &budget));
    EXPECT_EQ(budget, 64);

    const int64_t small = 1;
    ASSERT_TRUE(SettingsTree().SetItemValueA("Local.MosaicCache.GenericMaps.HF", VarID_int64, &small));
    CMapWrap tight;
    ASSERT_TRUE(tight.InitMap2(10000, 10000, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUALFILE, 256));
    EXPECT_EQ(tight.GetMosaic()->GetCacheSize(), 32);
    SettingsTree().DeleteItemA("Local.MosaicCache.GenericMaps.HF");
}

// Tiles leave memory and come back through the mapping; the tile size of
// 100 x 100 x 4 bytes is no multiple of the page size.
TEST_F(VirtualMosaicTest, PixelsSurviveTilesBeingUnmappedInBothKinds)
{
    for (int mode : {MAPALLOC_VIRTUAL, MAPALLOC_VIRTUALFILE})
    {
        SCOPED_TRACE(mode);
        m_Shell.State = 1;
        CMapWrap map;
        ASSERT_TRUE(map.InitMap2(1000, 300, MAPTYPE_HF, 1.0f, false, mode, 100));
        CMosaicMap* mosaic = map.GetMosaic();
        ASSERT_TRUE(mosaic->SetCacheSize(4));
        for (int y = 1; y < 300; y += 37)
            for (int x = 2; x < 1000; x += 41)
            {
                const float v = Expected(x, y);
                ASSERT_TRUE(map.SetPixel(x, y, &v));
            }
        EXPECT_LE(mosaic->GetMemTable().nActiveTiles(), 5);
        for (int y = 1; y < 300; y += 37)
            for (int x = 2; x < 1000; x += 41)
            {
                float v = 0;
                ASSERT_TRUE(map.GetPixel(x, y, &v));
                ASSERT_EQ(v, Expected(x, y)) << x << "," << y;
            }
        ASSERT_TRUE(map.FreeMap(true));
    }
}

TEST_F(VirtualMosaicTest, ZeroMapEmptiesTheMappingToo)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap2(512, 512, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 128));
    const float v = 12.0f;
    ASSERT_TRUE(map.SetPixel(300, 300, &v));
    ASSERT_TRUE(map.GetMosaic()->SaveMosaic()); // the tile leaves memory; its pixels stay in the mapping
    EXPECT_EQ(map.GetMosaic()->GetTileState(2 + 2 * 4), TILE_SAVED);
    ASSERT_TRUE(map.GetMosaic()->ZeroMap());
    float out = -1.0f;
    ASSERT_TRUE(map.GetPixel(300, 300, &out));
    EXPECT_EQ(out, 0.0f);
}

// A free map takes over a virtual mosaic whole, tiles in and out of memory
// alike: every pixel reads back through the taker, which also writes, lets
// tiles go and frees as its own, after the giver is gone; the giver is left
// free. A taker that holds pixels or a file mosaic is no hand-over at all; a
// giver with a locked tile is one that fails; neither changes anything.
TEST_F(VirtualMosaicTest, AFreeMapTakesOverAVirtualMosaicWhole)
{
    for (int mode : {MAPALLOC_VIRTUAL, MAPALLOC_VIRTUALFILE})
    {
        SCOPED_TRACE(mode);
        m_Shell.State = 1;
        CMapWrap taker;
        taker.SetName("Taker");
        {
            CMapWrap giver;
            ASSERT_TRUE(giver.InitMap2(1000, 300, MAPTYPE_HF, 2.5f, true, mode, 100));
            ASSERT_TRUE(giver.GetMosaic()->SetCacheSize(4));
            for (int y = 1; y < 300; y += 37)
                for (int x = 2; x < 1000; x += 41)
                {
                    const float v = Expected(x, y);
                    ASSERT_TRUE(giver.SetPixel(x, y, &v));
                }
            ASSERT_GT(giver.GetMosaic()->GetMemTable().nActiveTiles(), 0) << "some tiles are in memory";

            // Refusals first: nothing changes hands.
            CMapWrap holder;
            ASSERT_TRUE(holder.InitMap(4, 4, MAPTYPE_HF));
            EXPECT_EQ(holder.TakeStorage(giver), StorageHandOver::NotApplicable);
            ASSERT_TRUE(giver.SetMosaicTileLock(3, 1, true));
            EXPECT_EQ(taker.TakeStorage(giver), StorageHandOver::Failed);
            EXPECT_FALSE(taker.IsInitialised());
            ASSERT_TRUE(giver.SetMosaicTileLock(3, 1, false));
            float v = 0.0f;
            ASSERT_TRUE(giver.GetPixel(330, 75, &v));
            EXPECT_EQ(v, Expected(330, 75));

            ASSERT_EQ(taker.TakeStorage(giver), StorageHandOver::Done);
            EXPECT_FALSE(giver.IsInitialised());
            EXPECT_EQ(giver.GetMosaic(), nullptr);
        }
        ASSERT_TRUE(taker.IsInitialised());
        EXPECT_EQ(taker.GetName(), "Taker");
        EXPECT_EQ(taker.GetAllocMode(), mode);
        EXPECT_EQ(taker.GetWidth(), 1000);
        EXPECT_EQ(taker.GetHeight(), 300);
        EXPECT_EQ(taker.GetMosaicTileSize(), 100);
        EXPECT_EQ(taker.GetHorizScale(), 2.5f);
        EXPECT_TRUE(taker.GetWrapFlag());
        for (int y = 1; y < 300; y += 37)
            for (int x = 2; x < 1000; x += 41)
            {
                float v = 0.0f;
                ASSERT_TRUE(taker.GetPixel(x, y, &v));
                ASSERT_EQ(v, Expected(x, y)) << x << "," << y;
            }
        // Written again through the small cache: tiles leave and come back.
        for (int y = 0; y < 300; y += 29)
            for (int x = 0; x < 1000; x += 43)
            {
                const float v = Expected(x, y, 1);
                ASSERT_TRUE(taker.SetPixel(x, y, &v));
            }
        EXPECT_LE(taker.GetMosaic()->GetMemTable().nActiveTiles(), 5);
        for (int y = 0; y < 300; y += 29)
            for (int x = 0; x < 1000; x += 43)
            {
                float v = 0.0f;
                ASSERT_TRUE(taker.GetPixel(x, y, &v));
                ASSERT_EQ(v, Expected(x, y, 1)) << x << "," << y;
            }
        ASSERT_TRUE(taker.FreeMap(true));
    }

    auto stats = std::make_shared<TestTileFormat::Shared>();
    std::unique_ptr<CMapWrap> file = MakeFileMosaic(m_Env->Root() / "file", 64, 64, 32, 4, false, stats);
    ASSERT_NE(file, nullptr);
    CMapWrap taker;
    EXPECT_EQ(taker.TakeStorage(*file), StorageHandOver::NotApplicable) << "a file mosaic's tiles stay with its files";
    EXPECT_TRUE(file->IsInitialised());
    EXPECT_FALSE(taker.IsInitialised());
}

// A map replaced by one built aside exchanges storage with it, whatever
// either holds: each reads, writes and frees the other's pixels as its own;
// a file mosaic's tiles, written out or still in memory, keep their files and
// their format, so the map that frees it saves them where they belong. Names
// and settings stay put. A locked tile on either side refuses the exchange,
// changing nothing.
TEST_F(VirtualMosaicTest, TwoMapsExchangeStorageWhateverEitherHolds)
{
    const std::filesystem::path dir = m_Env->Root() / "exchange";
    auto stats = std::make_shared<TestTileFormat::Shared>();
    std::unique_ptr<CMapWrap> file = MakeFileMosaic(dir, 96, 64, 32, 2, false, stats);
    ASSERT_NE(file, nullptr);
    file->SetName("Mosaic");
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
        {
            const float v = Expected(x, y);
            ASSERT_TRUE(file->SetPixel(x, y, &v));
        }
    // Every tile goes out to its file; one is changed again in memory.
    ASSERT_TRUE(file->FlushMosaic(false));
    ASSERT_GT(stats->Writes.load(), 0);
    const float changed = -1.0f;
    ASSERT_TRUE(file->SetPixel(40, 40, &changed));
    const int32_t mine = 7;
    ASSERT_TRUE(file->GetSettings()->AddValue(VarID_int, "Mine", &mine));

    for (int mode : {MAPALLOC_RAM, MAPALLOC_VIRTUAL})
    {
        SCOPED_TRACE(mode);
        CMapWrap other;
        other.SetName("Other");
        ASSERT_TRUE(other.InitMap2(20, 10, MAPTYPE_HF, 3.0f, true, mode, 8));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
            {
                const float v = Expected(x, y, 1);
                ASSERT_TRUE(other.SetPixel(x, y, &v));
            }

        ASSERT_TRUE(file->SetMosaicTileLock(2, 1, true));
        EXPECT_EQ(other.ExchangeStorage(*file), StorageHandOver::Failed);
        ASSERT_TRUE(file->SetMosaicTileLock(2, 1, false));
        EXPECT_EQ(other.GetWidth(), 20);
        EXPECT_EQ(file->GetWidth(), 96);

        ASSERT_EQ(other.ExchangeStorage(*file), StorageHandOver::Done);
        EXPECT_EQ(other.GetName(), "Other");
        EXPECT_EQ(file->GetName(), "Mosaic");
        EXPECT_TRUE(file->GetSettings()->ItemExistsA("Mine")) << "settings stay with their map";
        ASSERT_EQ(other.GetAllocMode(), MAPALLOC_MOSAIC);
        ASSERT_EQ(file->GetAllocMode(), mode);
        EXPECT_EQ(file->GetHorizScale(), 3.0f);
        EXPECT_TRUE(file->GetWrapFlag());
        EXPECT_EQ(other.GetFilePath(), (dir / "mosaic" / "HF.mmf").string());
        ASSERT_NE(other.GetFormat(), nullptr);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x)
            {
                float v = 0;
                ASSERT_TRUE(other.GetPixel(x, y, &v));
                ASSERT_EQ(v, x == 40 && y == 40 ? changed : Expected(x, y)) << x << "," << y;
            }
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
            {
                float v = 0;
                ASSERT_TRUE(file->GetPixel(x, y, &v));
                ASSERT_EQ(v, Expected(x, y, 1)) << x << "," << y;
            }
        // And back, for the next round.
        ASSERT_EQ(other.ExchangeStorage(*file), StorageHandOver::Done);
        ASSERT_EQ(file->GetAllocMode(), MAPALLOC_MOSAIC);
    }

    // The map aside frees the mosaic it took: its tiles reach their files.
    CMapWrap aside;
    ASSERT_EQ(aside.ExchangeStorage(*file), StorageHandOver::Done);
    EXPECT_FALSE(file->IsInitialised());
    const float mark = -5.0f;
    ASSERT_TRUE(aside.SetPixel(95, 63, &mark));
    ASSERT_TRUE(aside.FreeMap(true));
    m_Shell.ByExt = [stats](const std::string&, int, const std::string&) {
        return std::make_shared<TestTileFormat>(stats);
    };
    CMapWrap reopened;
    ASSERT_TRUE(reopened.LoadMosaic((dir / "mosaic" / "HF.mmf").string()));
    float v = 0;
    ASSERT_TRUE(reopened.GetPixel(95, 63, &v));
    EXPECT_EQ(v, mark);
    ASSERT_TRUE(reopened.GetPixel(40, 40, &v));
    EXPECT_EQ(v, changed);
    ASSERT_TRUE(reopened.GetPixel(40, 33, &v));
    EXPECT_EQ(v, Expected(40, 33));
}
