/*
 * Tests the two layers beneath a mosaic: a single block of pixels, and the table of reusable slots
 * that tiles borrow their memory from. The block tests cover size limits, the two layouts (one
 * piece or separate rows), borrowed memory and the visiting of pixels by a callback. The table
 * tests follow slots from allocation through release to reuse, where a released slot keeps its
 * buffer until it is freed explicitly. Memory is checked through a global counter compared with
 * its value at the start of the test.
 */
#include <algorithm>
#include <cstring>

#include "MapsTestSupport.h"
#include "maps/CMosaicMemTable.h"
#include "maps/CSubMap.h"
#include "maps/PerfMon.h"
#include "vars/SettingsTree.h"

using namespace maps_test;

namespace
{
class CSubMapTest : public MapsTest
{
};

struct Visits
{
    std::vector<std::pair<int, int>> Points;
    // Counted from 1, so the default of -1 never matches a call.
    int FailAt = -1; // call number whose result lacks bit 0
};

int RecordKernel(CSubMap*, int x, int y, uint8_t*, void* user)
{
    auto* v = static_cast<Visits*>(user);
    v->Points.push_back({x, y});
    const int call = static_cast<int>(v->Points.size());
    // Bit 3 is returned by the first call alone. Finding it in the final result proves that
    // Iterate combines the results of the calls and does not just keep the last one.
    return call == v->FailAt ? 4 : (call == 1 ? 1 | 8 : 1);
}
} // namespace

TEST_F(CSubMapTest, OneGibibyteIsAcceptedAndOneRowMoreIsRefused)
{
    CSubMap exact;
    // 8192 * 8192 * 16 is exactly 2^30 bytes, so the limit itself is allowed. One more row adds
    // 131072 bytes and gives the 1073872896 of the report below.
    ASSERT_TRUE(exact.InitMap(8192, 8192, 16, true));
    EXPECT_EQ(exact.GetMemSize(), 1073741824LL);
    exact.FreeMap();

    // The limit applies to the total in both layouts, even though separate rows would need just
    // 128 KiB each.
    for (bool contiguous : {true, false})
    {
        m_Reports->Clear();
        CSubMap over;
        EXPECT_FALSE(over.InitMap(8192, 8193, 16, contiguous));
        EXPECT_TRUE(m_Reports->Has("CSubMap::InitMap error:\r\n - Map size exceeds 1GB single-block limit. Please use mosaic map.\r\n"
                                   " - Size: 8192x8193, 16B/pxl, 1073872896B total"));
        EXPECT_FALSE(over.IsAllocated());
    }
}

TEST_F(CSubMapTest, InvalidSizesAndSecondInitAreRefused)
{
    CSubMap map;
    EXPECT_FALSE(map.InitMap(0, 10, 4, true));
    EXPECT_TRUE(m_Reports->Has("CSubMap::InitMap error:\r\n - Invalid size arguments (0x10, 4B/pxl)"));
    ASSERT_TRUE(map.InitMap(3, 3, 1, true));
    EXPECT_FALSE(map.InitMap(3, 3, 1, true));
    EXPECT_TRUE(m_Reports->Has("CSubMap::InitMap error:\r\n - Map already initialised"));
    EXPECT_TRUE(map.FreeMap());
    EXPECT_FALSE(map.FreeMap()); // nothing left to free
}

TEST_F(CSubMapTest, RowStorageKeepsPixelsWhenMadeContiguous)
{
    CSubMap map;
    ASSERT_TRUE(map.InitMap(5, 4, 2, false));
    ASSERT_NE(map.GetScanlineArray(), nullptr);
    const uint16_t value = 0xBEEF;
    ASSERT_TRUE(map.SetPixel(0, 1, &value));
    // Linear index nx is row 1, pixel 0.
    EXPECT_EQ(map.GetPixelPtr(int64_t{5}), map.GetPixelPtr(0, 1));

    ASSERT_TRUE(map.MakeContiguous());
    EXPECT_EQ(map.GetScanlineArray(), nullptr);
    uint16_t back = 0;
    // Read by linear index after being written by coordinates, so the copy must also have kept the
    // order of the rows.
    ASSERT_TRUE(map.GetPixel(int64_t{5}, &back));
    EXPECT_EQ(back, value);
}

TEST_F(CSubMapTest, AttachedMemoryIsNeverFreedOrMoved)
{
    // Taken as a baseline, because the counter is global and may already include other memory.
    const int64_t before = GetGlobalMemCounter(1);
    std::vector<uint8_t> mine(4 * 4 * 3, 7);
    {
        CSubMap map;
        ASSERT_TRUE(map.AttachMap(4, 4, 3, mine.data()));
        // Attached memory counts as well, 4 * 4 * 3 = 48 bytes, although the map does not own it.
        // Freeing takes it off the counter and leaves the vector untouched.
        EXPECT_EQ(GetGlobalMemCounter(1), before + 48);
        EXPECT_TRUE(map.FreeMap());
        EXPECT_EQ(GetGlobalMemCounter(1), before);
    }
    EXPECT_EQ(mine[0], 7);

    CSubMap owned;
    ASSERT_TRUE(owned.InitMap(2, 2, 1, false));
    // Only the four pixel bytes are counted, not the array of row pointers.
    EXPECT_EQ(GetGlobalMemCounter(1), before + 4);
    owned.FreeMap();
    EXPECT_EQ(GetGlobalMemCounter(1), before);
}

TEST_F(CSubMapTest, IterateVisitsTheRectangleRowByRowAndStopsAtAFailingKernel)
{
    CSubMap map;
    ASSERT_TRUE(map.InitMap(10, 10, 1, true));
    // The order is x1, x2, y1, y2 and both ends are included, so this covers columns 2 to 3 of row
    // 5.
    rect32 rect{2, 3, 5, 5};
    Visits visits;
    EXPECT_EQ(map.Iterate(RecordKernel, &visits, &rect), 1 | 8);
    EXPECT_EQ(visits.Points, (std::vector<std::pair<int, int>>{{2, 5}, {3, 5}}));

    Visits failing;
    failing.FailAt = 3;
    // A null rectangle means the whole map. The calls return 9, 1 and 4, which combine to 13; the
    // failure clears bit 0 and leaves 12.
    const int result = map.Iterate(RecordKernel, &failing, nullptr);
    EXPECT_EQ(failing.Points.size(), 3u);
    EXPECT_EQ(result, 8 | 4); // bits gathered so far, bit 0 cleared
    EXPECT_TRUE(m_Reports->Has("CSubMap::Iterate error:\r\n - call to lpKernel failed"));

    // Since x2 is inclusive, the last valid column of a map 10 wide is 9.
    rect32 bad{0, 10, 0, 0};
    EXPECT_EQ(map.Iterate(RecordKernel, &visits, &bad), 0);
    EXPECT_TRUE(m_Reports->Has("CSubMap::Iterate error:\r\n - invalid rect coodinate (x2>=nx)"));
}

TEST_F(CSubMapTest, MemTableGrowsWhenFullAndRefusesUnsafeChanges)
{
    CMosaicMemTable table;
    // Two slots for tiles of 4 x 4 pixels at one byte each, hence the 16-byte view further down.
    ASSERT_TRUE(table.InitTable(2, 4, 1));
    const int a = table.AllocTile(true);
    const int b = table.AllocTile(true);
    const int c = table.AllocTile(true); // all in use: grows by one
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(table.nSlots(), 3);
    EXPECT_EQ(table.nActiveTiles(), 3);

    EXPECT_FALSE(table.ReInitTable(1));
    EXPECT_TRUE(m_Reports->Has("CMosaicMemTable::ReInitTable error\r\n - tiles are still active; cannot shrink table!"));
    EXPECT_EQ(table.nSlots(), 3);

    // An erased slot keeps its memory; attaching a view to it is refused.
    ASSERT_TRUE(table.EraseTile(0));
    EXPECT_EQ(table.nUnusedTiles(), 1);
    uint8_t view[16] = {};
    // Slot 0 is free but still has its own buffer, and a view cannot take the place of that.
    // Freeing unused slots first clears the way.
    EXPECT_EQ(table.AllocTileMemMap(view), -1);
    EXPECT_TRUE(m_Reports->Has("CMosaicMemTable::AllocTileMemMap error:\r\n - allocated tile is not in use!"));
    // Asking for five frees the one there is and returns that number.
    EXPECT_EQ(table.FreeUnusedTiles(5), 1);
    EXPECT_EQ(table.AllocTileMemMap(view), 0);
}

// A slot let go keeps its buffer; whoever gets it next, to fill or to load
// into, finds every pixel zero, and so does a slot the table grows by.
TEST_F(CSubMapTest, MemTableHandsOutReleasedSlotsZeroed)
{
    CMosaicMemTable table;
    ASSERT_TRUE(table.InitTable(2, 5, 3));
    // Runs with both values, because zeroed memory is promised even to a caller who does not ask
    // for it.
    for (bool zeroFill : {true, false})
    {
        const int a = table.AllocTile(zeroFill);
        const int b = table.AllocTile(zeroFill);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        MemMap* slot = nullptr;
        size_t bytes = 0;
        for (int i : {a, b})
        {
            ASSERT_TRUE(table.GetTileHandle(i, &slot));
            bytes = static_cast<size_t>(slot->GetMemSize());
            // Dirties the whole buffer, so any byte that is not cleared on reuse is found.
            std::memset(slot->GetDataPtr(), 0x5A, bytes);
        }
        ASSERT_TRUE(table.EraseTile(a));
        ASSERT_TRUE(table.EraseTile(b));
        EXPECT_EQ(table.nUnusedTiles(), 2);

        const int first = table.AllocTile(zeroFill);
        const int second = table.AllocTile(zeroFill);
        // Both released slots are taken again by now, so this request needs a third one, index 2.
        const int added = table.AllocTile(zeroFill);
        EXPECT_EQ(first, a);
        EXPECT_EQ(second, b);
        EXPECT_EQ(added, 2);
        for (int i : {first, second, added})
        {
            ASSERT_TRUE(table.GetTileHandle(i, &slot));
            const auto* p = static_cast<const uint8_t*>(slot->GetDataPtr());
            EXPECT_TRUE(std::all_of(p, p + bytes, [](uint8_t v) { return v == 0; })) << "slot " << i;
        }
        // Closing drops the kept buffers as well, so the next round does not begin with unused
        // slots from this one.
        ASSERT_TRUE(table.CloseAllTiles());
        EXPECT_EQ(table.nUnusedTiles(), 0);
    }
}
