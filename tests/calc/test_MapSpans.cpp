// The one pixel-access walker: spans cut at tile and map edges, writes that
// mark exactly the tiles written, the erosion windows that write back only
// the tiles whose bits changed, and the map's own access where spans are
// refused (mip levels).
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "CalcTestSupport.h"
#include "calc/MapSpans.h"
#include "calc/heightfield/HFWindow.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using namespace m4tr::test;

namespace
{
class MapSpansTest : public CalcTest
{
protected:
    // A mosaic of 16-pixel tiles whose last column and row of tiles the map
    // cuts (40 x 40: 3 x 3 tiles), with x + 100 y everywhere, no tile marked.
    void MakeMosaic(CMapWrap& map)
    {
        ASSERT_TRUE(map.InitMap2(40, 40, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 16));
        ASSERT_TRUE(map.IsMosaic());
        Fill(map, [](int x, int y) { return static_cast<float>(x + 100 * y); });
        ClearMarks(map);
    }
    static void ClearMarks(CMapWrap& map)
    {
        for (int k = 0; k < 9; ++k)
            map.GetMosaic()->GetTilePtr(k)->Modified.store(false);
    }
    static std::vector<int> Marked(CMapWrap& map)
    {
        std::vector<int> out;
        for (int k = 0; k < 9; ++k)
            if (map.GetMosaic()->GetTilePtr(k)->Modified.load())
                out.push_back(k);
        return out;
    }
};

TEST_F(MapSpansTest, SpansEndAtTileAndMapEdgesAndWritesMarkOnlyTheirTiles)
{
    CMapWrap map;
    MakeMosaic(map);
    {
        MapSpans<float> spans(map);
        ASSERT_TRUE(spans.Readable());
        ASSERT_TRUE(spans.Writable());
        struct Case
        {
            int X;
            int Y;
            int Count;
        };
        // Inside a tile, at its last pixel, in a tile the map cuts, and back
        // in the first tile.
        for (const Case c : {Case{3, 5, 13}, Case{15, 20, 1}, Case{35, 39, 5}, Case{0, 0, 16}})
        {
            int count = 0;
            const float* p = spans.Span(c.X, c.Y, false, count);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(count, c.Count);
            EXPECT_EQ(*p, static_cast<float>(c.X + 100 * c.Y));
            EXPECT_EQ(p[count - 1], static_cast<float>(c.X + count - 1 + 100 * c.Y));
        }
        int count = 0;
        for (const auto& [x, y] : {std::pair{-1, 0}, std::pair{40, 0}, std::pair{0, 40}})
            EXPECT_EQ(spans.Span(x, y, false, count), nullptr);
        EXPECT_TRUE(Marked(map).empty());

        // A write reached from a read span of the same tile marks it still.
        *spans.At(20, 2, true) = -1.0f;
        *spans.At(17, 18, false) = -2.0f;
        spans.MarkWritten(17, 18);
    }
    EXPECT_EQ(Marked(map), (std::vector<int>{1, 4}));
    float v = 0.0f;
    ASSERT_TRUE(map.GetPixel(20, 2, &v));
    EXPECT_EQ(v, -1.0f);
    ASSERT_TRUE(map.GetPixel(17, 18, &v));
    EXPECT_EQ(v, -2.0f);
}

TEST_F(MapSpansTest, AWindowWritesBackOnlyTheTilesWhoseBitsChanged)
{
    CMapWrap map;
    MakeMosaic(map);
    HFWindow win;
    ASSERT_TRUE(win.Load(map, 5, 5, 39, 30));
    EXPECT_EQ(win.At(39, 30), 39.0f + 3000.0f);
    win.At(20, 20) += 0.5f;                  // tile 4
    win.At(6, 6) = 6.0f + 600.0f;           // tile 0: the same bits
    win.At(36, 28) = 1.0f;                  // tile 5
    ASSERT_TRUE(win.Store(map));
    EXPECT_EQ(Marked(map), (std::vector<int>{4, 5}));
    float v = 0.0f;
    ASSERT_TRUE(map.GetPixel(20, 20, &v));
    EXPECT_EQ(v, 2020.5f);
    ASSERT_TRUE(map.GetPixel(36, 28, &v));
    EXPECT_EQ(v, 1.0f);
}

TEST_F(MapSpansTest, AMipMappedMapIsReadThroughSpansButWrittenThroughItsSetter)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap(8, 8, MAPTYPE_HF, 1.0f, false));
    Fill(map, [](int x, int y) { return static_cast<float>(x + 10 * y); });
    map.SetMipMapsEnabled(true);
    {
        MapSpans<float> spans(map);
        EXPECT_TRUE(spans.Readable());
        EXPECT_FALSE(spans.Writable());
        EXPECT_EQ(spans.At(3, 2, true), nullptr);
        int count = 0;
        const float* p = spans.Span(3, 2, false, count);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(*p, 23.0f);
        EXPECT_EQ(count, 5);
    }
    // The water pixels fall back to the setter there, and read what it wrote.
    MapPixels<float> px(map);
    ASSERT_TRUE(px.Set(3, 2, 7.5f));
    float v = 0.0f;
    ASSERT_TRUE(px.Get(3, 2, v));
    EXPECT_EQ(v, 7.5f);
    ASSERT_TRUE(map.GetPixel(3, 2, &v));
    EXPECT_EQ(v, 7.5f);
}
} // namespace
