/*
 * Follows the tiles of a mosaic through their life: empty until touched, loaded on access, marked
 * modified by a write, then written to a file and let go. Pixels are set and read through the
 * wrapper while the tests inspect or drive the mosaic beneath it, so both views of the same tile
 * are compared. The counters and the failure switch in m_Stats are shared with the tile format,
 * which lets a test see or break writes. Locks, failed saves and missing files get tests of their
 * own, since unsaved pixels are at stake there. Tile indices run row by row, so in the 2x2 grids
 * used here tile (1, 1) is index 3.
 */
#include "MapsTestSupport.h"

#include <filesystem>

#include "maps/MapDefs.h"

using namespace maps_test;
namespace fs = std::filesystem;

namespace
{
class CMosaicMapTest : public MapsTest
{
protected:
    std::unique_ptr<CMapWrap> Make(int nx, int ny, int edge, int type = MAPTYPE_HF, bool invertY = false)
    {
        auto map = MakeFileMosaic(m_Env->Root(), nx, ny, edge, 16, false, m_Stats, type, invertY);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. A failure is
        // recorded, but the caller still receives the null pointer.
        EXPECT_TRUE(map);
        return map;
    }
    // Tile (3, 1) gives HF_x3y1.tst. The extension has to match TestTileFormat::GetFileExt.
    fs::path TileFile(int x, int y) const { return m_Env->Root() / "mosaic" / ("HF_x" + std::to_string(x) + "y" + std::to_string(y) + ".tst"); }

    std::shared_ptr<TestTileFormat::Shared> m_Stats = std::make_shared<TestTileFormat::Shared>();
};
} // namespace

TEST_F(CMosaicMapTest, TilesCoverTheMapRoundedUp)
{
    auto map = Make(1000, 700, 256);
    CMosaicMap* mosaic = map->GetMosaic();
    // 1000 / 256 and 700 / 256 are rounded up, to 4 and 3.
    EXPECT_EQ(mosaic->GetnMapsX(), 4);
    EXPECT_EQ(mosaic->GetnMapsY(), 3);
    const float v = 5.0f;
    ASSERT_TRUE(map->SetPixel(999, 699, &v));
    // Pixel (999, 699) lies in tile (999 / 256, 699 / 256) = (3, 2), the partly covered corner.
    // Writing it loads that tile and leaves tile 0 empty.
    MosaicTile* tile = mosaic->GetTilePtr(3, 2);
    EXPECT_EQ(tile->State.load(), TILE_LOADED);
    EXPECT_TRUE(tile->Modified.load());
    EXPECT_EQ(mosaic->GetTileState(0), TILE_EMPTY);
}

// The grid is computed in 64 bits, so widths near the int limit neither wrap
// nor overflow; the bound holds at its exact count.
TEST(CMosaicMapLayout, TileGridIsComputedIn64BitsAndBounded)
{
    const int kMax = CMosaicMap::kMaxTiles;
    // 131072 / 128 = 1024 tiles each way gives exactly 1048576, the largest grid accepted; one
    // tile more is refused. 8192 x 8192 has harmless sides but too large a product. The case with
    // three int limits would need just one tile and fails on the size of that tile instead.
    const struct
    {
        int nx, ny, edge;
        bool ok;
        int tilesX, tilesY;
        const char* reason;
    } cases[] = {
        {1000, 700, 256, true, 4, 3, ""},
        {131072, 131072, 128, true, 1024, 1024, ""},
        {kMax, 1, 1, true, kMax, 1, ""},
        {kMax + 1, 1, 1, false, 0, 0, "a mosaic of 1048577 x 1 pixels in tiles of 1 would have 1048577 x 1 tiles, more than the 1048576 a mosaic may have"},
        {8192, 8192, 1, false, 0, 0, "a mosaic of 8192 x 8192 pixels in tiles of 1 would have 8192 x 8192 tiles, more than the 1048576 a mosaic may have"},
        {2147483647, 1, 512, false, 0, 0, "a mosaic of 2147483647 x 1 pixels in tiles of 512 would have 4194304 x 1 tiles, more than the 1048576 a mosaic may have"},
        {2147483647, 2147483647, 2147483647, false, 0, 0, "a tile of 2147483647 x 2147483647 pixels exceeds the largest block of 1073741824 bytes"},
        {0, 8, 4, false, 0, 0, "size must be greater than zero"},
        {8, 8, -4, false, 0, 0, "size must be greater than zero"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + " in " + std::to_string(c.edge));
        int x = 0, y = 0;
        std::string reason;
        // Called without a map or fixture: the layout is a pure calculation that returns the grid
        // through x and y and an explanation through reason, which stays empty on success.
        EXPECT_EQ(CMosaicMap::TileLayout(c.nx, c.ny, c.edge, 4, x, y, reason), c.ok);
        EXPECT_EQ(reason, c.reason);
        if (c.ok)
        {
            EXPECT_EQ(x, c.tilesX);
            EXPECT_EQ(y, c.tilesY);
        }
    }
}

TEST_F(CMosaicMapTest, TooManyTilesAreRefusedWithTheReason)
{
    const std::string tooMany = "a mosaic of 2147483647 x 1 pixels in tiles of 512 would have 4194304 x 1 tiles, more than "
                                "the 1048576 a mosaic may have";
    TestTileFormat format(m_Stats);
    CMapWrap file;
    EXPECT_FALSE(file.InitMosaic(2147483647, 1, 512, MAPTYPE_HF, "HF", (m_Env->Root() / "wide" / "HF.mmf").string(), &format,
                                 1.0f, false, true));
    EXPECT_TRUE(m_Reports->Has("CMosaicMap::InitMosaic error\r\n - " + tooMany));
    EXPECT_FALSE(file.IsInitialised());
    // The refusal has to come before anything is written, or an index file for an unusable mosaic
    // would stay behind.
    EXPECT_FALSE(fs::exists(m_Env->Root() / "wide" / "HF.mmf"));

    CMapWrap virt;
    // Virtual mosaics obey the same bound with the same reason; just the reporting method differs.
    EXPECT_FALSE(virt.InitMap2(2147483647, 1, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 512));
    EXPECT_TRUE(m_Reports->Has("CMosaicMap::InitMosaicVirtual error:\r\n - " + tooMany));
    EXPECT_FALSE(virt.IsInitialised());
}

TEST_F(CMosaicMapTest, AnEmptyTilePreparesToZerosAndIsNotWrittenUnchanged)
{
    auto map = Make(64, 64, 32);
    CMosaicMap* mosaic = map->GetMosaic();
    // Prepares tile (1, 1), index 3, which holds the pixel (40, 40) read below.
    ASSERT_TRUE(mosaic->PrepareTile(1, 1));
    float v = -1.0f;
    ASSERT_TRUE(map->GetPixel(40, 40, &v));
    EXPECT_EQ(v, 0.0f);
    ASSERT_TRUE(mosaic->SaveTile(1, 1));
    // Reading does not mark a tile modified, so saving drops its memory and returns it to empty.
    // Writing it would fill the disk with files of zeros.
    EXPECT_EQ(mosaic->GetTileState(3), TILE_EMPTY);
    EXPECT_FALSE(fs::exists(TileFile(1, 1)));
    EXPECT_EQ(m_Stats->Writes.load(), 0);
}

TEST_F(CMosaicMapTest, SavedTilesComeBackWithTheirPixels)
{
    auto map = Make(100, 60, 32);
    for (int y = 0; y < 60; y += 7)
        for (int x = 0; x < 100; x += 3)
        {
            // x * 7 is at most 693 here, below the 1000 that separates rows, so each sampled pixel
            // has a value of its own and a mixed-up tile or row is noticed.
            const float v = Expected(x, y);
            ASSERT_TRUE(map->SetPixel(x, y, &v));
        }
    ASSERT_TRUE(map->GetMosaic()->SaveMosaic());
    // Saved means that the pixels are now in the file and no longer in memory, so the reads below
    // have to load the tiles again.
    EXPECT_EQ(map->GetMosaic()->GetTileState(0), TILE_SAVED);
    EXPECT_TRUE(fs::exists(TileFile(3, 1)));
    for (int y = 0; y < 60; y += 7)
        for (int x = 0; x < 100; x += 3)
        {
            float v = 0;
            ASSERT_TRUE(map->GetPixel(x, y, &v));
            ASSERT_EQ(v, Expected(x, y)) << x << "," << y;
        }
}

TEST_F(CMosaicMapTest, AMissingTileFileLoadsAsZeroWithAWarning)
{
    auto map = Make(64, 32, 32);
    const float v = 3.0f;
    ASSERT_TRUE(map->SetPixel(5, 5, &v));
    ASSERT_TRUE(map->GetMosaic()->SaveMosaic());
    // Deleted behind the mosaic's back after a good save, so the mosaic still expects the file.
    ASSERT_TRUE(fs::remove(TileFile(0, 0)));
    float out = -1.0f;
    // The read succeeds with zero: a lost tile costs its own pixels and a warning, not the use of
    // the map.
    ASSERT_TRUE(map->GetPixel(5, 5, &out));
    EXPECT_EQ(out, 0.0f);
    EXPECT_TRUE(m_Reports->Has("CMosaicMap::LoadTile warning for map 'HF':\r\n - Map file for sub map x0y0 was not found"));
    EXPECT_FALSE(map->GetMosaic()->GetTilePtr(0)->Exists);
}

TEST_F(CMosaicMapTest, ALockedModifiedTileIsWrittenAndStaysLoaded)
{
    auto map = Make(64, 64, 32);
    CMosaicMap* mosaic = map->GetMosaic();
    ASSERT_TRUE(map->SetMosaicTileLock(0, 0, true));
    const float v = 8.0f;
    ASSERT_TRUE(map->SetPixel(1, 1, &v));
    ASSERT_TRUE(mosaic->SaveTile(0));
    EXPECT_TRUE(fs::exists(TileFile(0, 0)));
    // The lock keeps the tile in memory, so it stays loaded instead of becoming saved. Clearing
    // the modified mark records that file and memory agree again.
    EXPECT_EQ(mosaic->GetTileState(0), TILE_LOADED);
    EXPECT_FALSE(mosaic->GetTilePtr(0)->Modified.load());
    EXPECT_TRUE(mosaic->GetTilePtr(0)->Exists);
    ASSERT_TRUE(map->SetMosaicTileLock(0, 0, false));
}

TEST_F(CMosaicMapTest, UnlockingATileThatIsNotLockedFails)
{
    auto map = Make(64, 64, 32);
    // The call fails and the count stays at 0. A negative count would swallow the next real lock.
    EXPECT_FALSE(map->GetMosaic()->SetTileLock(1, 0, false));
    EXPECT_TRUE(m_Reports->Has("CMosaicMap::SetTileLock error\r\n - cannot decrement 0 lock count for tile 1, 0 in map HF; set lock count to 0"));
    EXPECT_EQ(map->GetMosaic()->GetTilePtr(1)->LockCount.load(), 0);
}

TEST_F(CMosaicMapTest, WritingAPixelEndsTheUnifiedScale)
{
    auto map = Make(64, 64, 32);
    CMosaicMap* mosaic = map->GetMosaic();
    float lo = 0, hi = 0;
    ASSERT_TRUE(mosaic->CalcMinMaxAlt(lo, hi)); // nothing but flat tiles
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    // The flat range 0 to 0 is widened to 0 to 1, so the common scale never has zero width here.
    ASSERT_TRUE(mosaic->UnifyMosaicScaleGet(lo, hi));
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
    EXPECT_TRUE(mosaic->IsUnifiedScale());
    const float v = 4.0f;
    ASSERT_TRUE(map->SetPixel(0, 0, &v));
    // The new pixel may lie outside the common range, as 4 does here, so the range no longer holds
    // for the mosaic.
    EXPECT_FALSE(mosaic->IsUnifiedScale());

    const float low = -6.0f;
    ASSERT_TRUE(map->SetPixel(40, 40, &low));
    // The two values sit in tiles 0 and 3, so the range has to be gathered across tiles.
    ASSERT_TRUE(map->CalcMinMax());
    ASSERT_TRUE(map->GetMinMaxAlt(&lo, &hi));
    EXPECT_EQ(lo, -6.0f);
    EXPECT_EQ(hi, 4.0f);
}

TEST_F(CMosaicMapTest, FreeingWithoutSaveRefusesALockedTile)
{
    auto map = Make(64, 64, 32);
    CMosaicMap* mosaic = map->GetMosaic();
    ASSERT_TRUE(mosaic->SetTileLock(0, true));
    const float v = 2.0f;
    // Pixel (40, 0) belongs to tile 1, which is not locked. Its unsaved value shows whether a
    // refused call has already thrown away other tiles.
    ASSERT_TRUE(map->SetPixel(40, 0, &v));
    EXPECT_FALSE(mosaic->FreeMosaic(false, false));
    EXPECT_TRUE(m_Reports->Has("CMosaicMap::FreeMosaic error:\r\n - Tile is locked"));
    // Tile 0 was never written; taking the lock was enough to load it.
    EXPECT_EQ(mosaic->GetTileState(0), TILE_LOADED);
    EXPECT_EQ(mosaic->GetTileState(1), TILE_LOADED);
    float out = 0;
    ASSERT_TRUE(map->GetPixel(40, 0, &out));
    EXPECT_EQ(out, 2.0f);
    ASSERT_TRUE(mosaic->SetTileLock(0, false));
}

TEST_F(CMosaicMapTest, AFailedSaveKeepsTheTilesInsteadOfFreeingThem)
{
    auto map = Make(64, 64, 32);
    const float v = 6.0f;
    ASSERT_TRUE(map->SetPixel(33, 33, &v));
    m_Stats->FailWrites = true;
    // Freeing a file mosaic writes its modified tiles first. When that fails, the map must stay
    // usable, since memory holds the only copy of the pixel.
    EXPECT_FALSE(map->FreeMap(true));
    EXPECT_TRUE(m_Reports->Has("CMapWrap::FreeMap error\r\n - cannot free mosaic"));
    EXPECT_TRUE(map->IsInitialised());
    EXPECT_EQ(map->GetMosaic()->GetTileState(3), TILE_LOADED);
    float out = 0;
    ASSERT_TRUE(map->GetPixel(33, 33, &out));
    EXPECT_EQ(out, 6.0f);

    m_Stats->FailWrites = false;
    // The same call works once writes do, so a failed attempt leaves nothing that blocks a retry.
    EXPECT_TRUE(map->FreeMap(true));
    EXPECT_TRUE(fs::exists(TileFile(1, 1)));
}

TEST_F(CMosaicMapTest, InvertedFormatsNameTilesByTheFlippedRow)
{
    auto map = Make(32, 128, 32, MAPTYPE_HF, true);
    const float v = 1.0f;
    ASSERT_TRUE(map->SetPixel(0, 0, &v));
    ASSERT_TRUE(map->GetMosaic()->SaveMosaic());
    // With 128 / 32 = 4 rows of tiles, row 0 is filed as 4 - 1 - 0 = 3. The flip affects the file
    // name, not the pixel coordinates.
    EXPECT_TRUE(fs::exists(TileFile(0, 3)));
    EXPECT_FALSE(fs::exists(TileFile(0, 0)));
}

TEST_F(CMosaicMapTest, ZeroMapEmptiesEveryTile)
{
    auto map = Make(64, 64, 32);
    const float v = 9.0f;
    ASSERT_TRUE(map->SetPixel(1, 1, &v));
    ASSERT_TRUE(map->SetPixel(40, 40, &v));
    // Puts tile 3 into the saved state while tile 0 stays loaded and modified, so zeroing meets
    // both kinds besides the untouched ones.
    ASSERT_TRUE(map->GetMosaic()->SaveTile(3));
    ASSERT_TRUE(map->GetMosaic()->ZeroMap());
    EXPECT_TRUE(map->GetMosaic()->IsEmpty());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(map->GetMosaic()->GetTileState(k), TILE_EMPTY);
}
