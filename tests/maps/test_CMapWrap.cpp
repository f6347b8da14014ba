/*
 * Exercises the map wrapper as its callers see it: which storage a request gets, what a refused
 * request leaves behind, and how flags, scale, altitude range and raw memory access behave. Maps
 * are small except where the storage choice depends on size. The busy flag links several tests: a
 * holder claims the map with it, and FreeMap has to wait for the release or give up without
 * freeing. The waiting test runs a second thread and steers it through a named delay point in the
 * shell, so it needs no sleeps or timing guesses.
 */
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "MapsTestSupport.h"
#include "base/PathUtils.h"
#include "maps/MapDefs.h"

using namespace maps_test;

namespace
{
class CMapWrapTest : public MapsTest
{
protected:
    void SetUp() override
    {
        MapsTest::SetUp();
        // Ignores both arguments and builds a new TestTileFormat per call, each with counters of
        // its own, so nothing here shares write statistics.
        m_Shell.Default = [](const std::string&, int) { return std::make_shared<TestTileFormat>(); };
    }
};
} // namespace

TEST_F(CMapWrapTest, InitMap2ChoosesTheStorageFromThePixelCount)
{
    struct Case
    {
        int nx, ny, tileSize, mode, tileEdge;
    };
    // The rows sit on both sides of each limit. 4097 x 4097 = 16785409 pixels still fit in RAM and
    // one more row goes to virtual tiles; 16384 x 16384 = 268435456 are still virtual and one more
    // row goes to a temporary mosaic on disk. The last row shows that an explicit tile size
    // selects tiles even for 10000 pixels.
    const Case cases[] = {
        {512, 512, 0, MAPALLOC_RAM, -1},
        {4097, 4097, 0, MAPALLOC_RAM, -1},
        {4097, 4098, 0, MAPALLOC_VIRTUAL, 512},
        {16384, 16384, 0, MAPALLOC_VIRTUAL, 512},
        {16384, 16385, 0, MAPALLOC_TEMPMOSAIC, 512},
        {100, 100, 256, MAPALLOC_VIRTUAL, 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.nx) + "x" + std::to_string(c.ny));
        CMapWrap map;
        ASSERT_TRUE(map.InitMap2(c.nx, c.ny, MAPTYPE_BYTE, 1.0f, false, 0, c.tileSize));
        EXPECT_EQ(map.GetAllocMode(), c.mode);
        // A map in RAM has no tiles and reports -1 as its tile size.
        EXPECT_EQ(map.GetMosaicTileSize(), c.tileEdge);
        // Widened before multiplying, so the expected value is computed in 64 bits like the count
        // it is compared with.
        EXPECT_EQ(map.GetPixelCount(), int64_t{c.nx} * c.ny);
        if (c.mode == MAPALLOC_TEMPMOSAIC)
        {
            EXPECT_NE(map.GetFilePath().find("/TempMosaic/"), std::string::npos);
            EXPECT_TRUE(myPathIsDir(GetFileDir(map.GetFilePath())));
        }
        EXPECT_TRUE(map.FreeMap(true));
    }
}

// Leaving memory unzeroed modifies a request: the storage chosen is the
// one the request without it gets.
TEST_F(CMapWrapTest, TheNoZeroModifierKeepsTheStorageChoice)
{
    struct Case
    {
        int flags, tileSize, mode;
    };
    // At 300 x 200 pixels size alone never asks for tiles, so a tile size or an explicit storage
    // flag decides, with the modifier merely added to it.
    const Case cases[] = {
        {MAPALLOC_NOZERO, 0, MAPALLOC_RAM},
        {MAPALLOC_NOZERO, 256, MAPALLOC_VIRTUAL},
        {MAPALLOC_NOZERO | MAPALLOC_RAM, 0, MAPALLOC_RAM},
        {MAPALLOC_NOZERO | MAPALLOC_VIRTUAL, 32, MAPALLOC_VIRTUAL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.flags) + "/" + std::to_string(c.tileSize));
        CMapWrap map;
        ASSERT_TRUE(map.InitMap2(300, 200, MAPTYPE_HF, 1.0f, false, c.flags, c.tileSize));
        EXPECT_EQ(map.GetAllocMode(), c.mode);
        EXPECT_EQ(map.GetPixelCount(), 300 * 200);
        const float v = 12.5f;
        float back = 0.0f;
        // The last pixel, linear index 199 * 300 + 299 = 59999, proves that the storage reaches
        // the end. It is written before it is read because unzeroed memory has no defined content.
        EXPECT_TRUE(map.SetPixel(299, 199, &v));
        EXPECT_TRUE(map.GetPixel(299, 199, &back));
        EXPECT_EQ(back, v);
        EXPECT_TRUE(map.FreeMap(true));
    }
}

TEST_F(CMapWrapTest, InitialisationRefusesBadRequestsAndLeavesTheMapAlone)
{
    CMapWrap map;
    EXPECT_FALSE(map.InitMap(10, 10, MAPTYPE_USER));
    EXPECT_FALSE(map.InitMap(10, 10, 6));
    EXPECT_TRUE(m_Reports->Has("CMapWrap::InitMap2 error:\r\n - unknown map type"));
    EXPECT_FALSE(map.InitMap(0, 10, MAPTYPE_HF));
    EXPECT_TRUE(m_Reports->Has("CMapWrap::CheckMapSize error:\r\n - nx or ny <0"));

    ASSERT_TRUE(map.InitMap(20, 10, MAPTYPE_HF, 2.0f, true));
    // Scale 2 and the wrap flag were given, yet the list is empty: neither is kept as an item of
    // the settings.
    EXPECT_EQ(map.GetSettings()->nItems(), 0);
    // A second initialisation needs a FreeMap first. Size, type and wrap flag checked below must
    // still be those of the first request.
    EXPECT_FALSE(map.InitMap(30, 30, MAPTYPE_BYTE));
    EXPECT_TRUE(m_Reports->Has("CMapWrap::InitMap2 error:\r\n - map already initialised"));
    EXPECT_EQ(map.GetWidth(), 20);
    EXPECT_EQ(map.GetMapType(), MAPTYPE_HF);
    EXPECT_EQ(map.GetNominalType(), MAPTYPE_HF);
    EXPECT_TRUE(map.GetWrapFlag());
}

TEST_F(CMapWrapTest, FileMosaicSettingsHoldOnlyTheMosaicFlag)
{
    CMapWrap map;
    TestTileFormat format;
    // The path names a single-map file; the mosaic keeps folder and stem but changes the extension
    // to that of its index file, .mmf.
    const std::string path = (m_Env->Root() / "maps" / "HF.hff").string();
    ASSERT_TRUE(map.InitMosaic(300, 200, 128, MAPTYPE_HF, "HF", path, &format, 1.0f, false, false));
    EXPECT_EQ(map.GetAllocMode(), MAPALLOC_MOSAIC);
    EXPECT_EQ(map.GetFilePath(), (m_Env->Root() / "maps" / "HF.mmf").string());
    EXPECT_EQ(map.GetName(), "HF");
    EXPECT_EQ(map.GetSettings()->nItems(), 1);
    EXPECT_TRUE(map.GetMapFlag(MAPFLAG_MOSAIC));
    // 300 / 128 and 200 / 128 are rounded up, to 3 and 2 tiles.
    EXPECT_EQ(map.GetMosaicTilesX(), 3);
    EXPECT_EQ(map.GetMosaicTilesY(), 2);
}

TEST_F(CMapWrapTest, FreeMapKeepsOrClearsTheSettingsAndAlwaysTheName)
{
    // Freeing a map that was never initialised counts as success, so callers need not check first.
    CMapWrap never;
    EXPECT_TRUE(never.FreeMap(true));

    for (bool clear : {false, true})
    {
        CMapWrap map;
        map.SetName("HF");
        ASSERT_TRUE(map.InitMap(8, 8, MAPTYPE_HF));
        map.SetFilePath("/somewhere/HF.hff");
        // One flag of each kind: the ready flag describes the pixels and goes with them in both
        // cases, while the invalid flag and the file path survive unless clearing is asked for.
        ASSERT_TRUE(map.SetMapFlag(MAPFLAG_INVALID, true));
        ASSERT_TRUE(map.SetMapFlag(MAPFLAG_READY, true));
        ASSERT_TRUE(map.FreeMap(clear));
        EXPECT_FALSE(map.IsInitialised());
        EXPECT_EQ(map.GetMapType(), 0);
        EXPECT_EQ(map.GetName(), "HF");
        EXPECT_FALSE(map.GetMapFlag(MAPFLAG_READY));
        EXPECT_EQ(map.GetMapFlag(MAPFLAG_INVALID), !clear);
        EXPECT_EQ(map.GetFilePath().empty(), clear);
    }
}

TEST_F(CMapWrapTest, BusyFlagIsATestAndSet)
{
    CMapWrap map;
    EXPECT_TRUE(map.SetBusyFlag(true));
    // A false result means that someone else holds the claim. Releasing, in contrast, succeeds
    // even when the flag is already clear.
    EXPECT_FALSE(map.SetBusyFlag(true));
    EXPECT_TRUE(map.SetBusyFlag(false));
    EXPECT_TRUE(map.SetBusyFlag(false));

    // Many threads, one winner.
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    // No thread releases the flag, so the number of successful claims does not depend on how the
    // threads are scheduled. A separate test and set would let two of them win now and then.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (map.SetBusyFlag(true))
                ++winners;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(winners.load(), 1);
}

namespace
{
// The delay point of FreeMap's wait hands over to the holder thread and
// resumes only once the holder has released the map.
struct ReleaseHandover
{
    // Guards the three flags below. The state is global because the delay hook receives nothing
    // but the name of the point.
    std::mutex Lock;
    std::condition_variable Changed;
    bool Waiting = false;
    bool Released = false;
    bool Returned = false; // FreeMap came back, waiting or not
} g_Handover;

void HandOverToHolder(const char* point)
{
    // Other delay points must pass straight through; blocking there would wait for a release that
    // nobody is about to make.
    if (std::string(point) != "CMapWrap::FreeMap waiting")
        return;
    std::unique_lock<std::mutex> lock(g_Handover.Lock);
    g_Handover.Waiting = true;
    g_Handover.Changed.notify_all();
    // The wait gives up the lock while sleeping, which is what lets the holder take it and release
    // the map. The predicate covers spurious wake-ups.
    g_Handover.Changed.wait(lock, [] { return g_Handover.Released; });
}
} // namespace

TEST_F(CMapWrapTest, FreeMapWaitsForABusyMapToBeReleased)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap(8, 8, MAPTYPE_BYTE));
    ASSERT_TRUE(map.SetBusyFlag(true));
    // Reset before the thread starts, since the global would carry old values into a repeated run;
    // with no second thread yet, no lock is needed.
    g_Handover.Waiting = g_Handover.Released = g_Handover.Returned = false;
    std::thread holder([&] {
        std::unique_lock<std::mutex> lock(g_Handover.Lock);
        // Returned is the way out if FreeMap comes back without reaching its delay point;
        // otherwise the join below would never end.
        g_Handover.Changed.wait(lock, [] { return g_Handover.Waiting || g_Handover.Returned; });
        map.SetBusyFlag(false);
        g_Handover.Released = true;
        g_Handover.Changed.notify_all();
    });
    m_Shell.Point = HandOverToHolder;
    // EXPECT and not ASSERT: leaving the test here would destroy a joinable thread, which
    // terminates the process.
    EXPECT_TRUE(map.FreeMap(true));
    m_Shell.Point = nullptr;
    {
        // Set under the lock, so the change cannot fall between the holder's check of its
        // predicate and its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(g_Handover.Lock);
        g_Handover.Returned = true;
    }
    g_Handover.Changed.notify_all();
    holder.join();
    EXPECT_FALSE(map.IsInitialised());
    // Read without the lock, which is fine after the join: no other thread is left.
    EXPECT_TRUE(g_Handover.Waiting) << "FreeMap freed the map without waiting";
}

TEST_F(CMapWrapTest, FreeMapRefusesAMapThatStaysBusy)
{
    CMapWrap map;
    map.SetName("WM");
    ASSERT_TRUE(map.InitMap(8, 8, MAPTYPE_WM));
    ASSERT_TRUE(map.SetBusyFlag(true));
    // Nobody releases the claim this time, so the wait runs out and the call fails.
    EXPECT_FALSE(map.FreeMap(true));
    EXPECT_TRUE(m_Reports->Has("CMapWrap::FreeMap error:\r\n - Timeout waiting for map 'WM' (type 50) to be released from busy state"));
    // The holder may still be using it: nothing was freed.
    EXPECT_TRUE(map.IsInitialised());
    // A pixel of this map type takes eight bytes. The write must still succeed, as it would not on
    // freed storage.
    uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(map.SetPixel(3, 3, px));
    map.SetBusyFlag(false);
}

TEST_F(CMapWrapTest, MapFlagsAreVoidItemsOfTheFlagsList)
{
    CMapWrap map;
    ASSERT_TRUE(map.SetMapFlag(MAPFLAG_SEAMFIX, true));
    EXPECT_TRUE(map.GetMapFlag(MAPFLAG_SEAMFIX));
    // The item carries no value: its presence is the flag, and clearing the flag removes the item
    // instead of storing false.
    EXPECT_EQ(map.GetSettings()->GetItemTypeA("Flags.SeamFixFlag"), VarID_void);
    ASSERT_TRUE(map.SetMapFlag(MAPFLAG_SEAMFIX, false));
    EXPECT_FALSE(map.GetSettings()->ItemExistsA("Flags.SeamFixFlag"));
    EXPECT_FALSE(map.SetMapFlag(7, true));
    EXPECT_TRUE(m_Reports->Has("CMapWrap::SetMapFlag error:\r\n - invalid map flag ID"));
}

TEST_F(CMapWrapTest, HorizontalScaleMustBePositive)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap(4, 4, MAPTYPE_HF, 3.0f));
    // Zero itself is refused, not just negative values, and the scale of 3 set at initialisation
    // stays.
    EXPECT_FALSE(map.SetHorizScale(0.0f));
    EXPECT_TRUE(m_Reports->Has("CMapWrap::SetHorizScale error\r\n - scale must be greater than 0"));
    EXPECT_EQ(map.GetHorizScale(), 3.0f);
    ASSERT_TRUE(map.SetBusyFlag(true)); // a RAM map needs no busy flag of its own
    EXPECT_TRUE(map.SetHorizScale(2.5f));
    EXPECT_EQ(map.GetHorizScale(), 2.5f);
    map.SetBusyFlag(false);
}

TEST_F(CMapWrapTest, MinMaxOfHeightfieldsAndWaterMaps)
{
    CMapWrap hf;
    ASSERT_TRUE(hf.InitMap(3, 1, MAPTYPE_HF));
    const float h[3] = {-3.0f, 7.0f, 2.0f};
    for (int x = 0; x < 3; ++x)
        ASSERT_TRUE(hf.SetPixel(x, 0, &h[x]));
    float lo = 0, hi = 0;
    ASSERT_TRUE(hf.GetMinMaxAlt(&lo, &hi));
    EXPECT_EQ(lo, -3.0f);
    EXPECT_EQ(hi, 7.0f);
    const float higher = 9.0f;
    ASSERT_TRUE(hf.SetPixel(0, 0, &higher)); // a write invalidates the range
    EXPECT_FALSE(hf.IsMinMaxValid());
    ASSERT_TRUE(hf.GetMinMaxAlt(&lo, &hi));
    // Overwriting -3 with 9 leaves 9, 7 and 2. The minimum rises to 2, which shows a full new pass
    // over the pixels and not just a widening of the old range.
    EXPECT_EQ(lo, 2.0f);
    EXPECT_EQ(hi, 9.0f);

    CMapWrap wm;
    ASSERT_TRUE(wm.InitMap(2, 1, MAPTYPE_WM));
    uint8_t px[8] = {};
    float level = 12.5f;
    // The level is a float in bytes 4 to 7 of the pixel. Pixel 0 is left at zero, so the range
    // runs from 0 to 12.5.
    std::memcpy(px + 4, &level, 4);
    ASSERT_TRUE(wm.SetPixel(1, 0, px));
    ASSERT_TRUE(wm.GetMinMaxAlt(&lo, &hi));
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 12.5f);

    CMapWrap rgb;
    ASSERT_TRUE(rgb.InitMap(2, 2, MAPTYPE_RGB));
    // Colour pixels have no altitude, so there is no range to compute and the call fails with a
    // report.
    EXPECT_FALSE(rgb.CalcMinMax());
    EXPECT_TRUE(m_Reports->Has("CMapWrap::CalcMinMax error\r\n - cannot initialise min/max buf"));
}

TEST_F(CMapWrapTest, RamAccessIsRefusedForMosaics)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap2(64, 64, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 32));
    // A row of this 64 x 64 map is split over two tiles of 32, so there is no single pointer that
    // could cover it.
    EXPECT_EQ(map.GetLinePtr(0), nullptr);
    EXPECT_TRUE(m_Reports->Has("CMapWrap::GetLinePtr error:\r\n - map is a mosaic"));
    EXPECT_EQ(map.GetDataPtr(), nullptr);

    CMapWrap ram;
    ASSERT_TRUE(ram.InitMap(64, 64, MAPTYPE_HF));
    EXPECT_TRUE(ram.IsContiguous());
    // Rows follow each other without gaps: row 1 starts 64 * 4 = 256 bytes after the first pixel.
    EXPECT_EQ(ram.GetLinePtr(1), static_cast<uint8_t*>(ram.GetDataPtr()) + 64 * 4);
    EXPECT_EQ(ram.GetScanlineArray(), nullptr);
}
