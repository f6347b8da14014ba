// The one pixel-access walker: spans cut at tile and map edges, writes that
// mark exactly the tiles written, the erosion windows that write back only
// the tiles whose bits changed, and the map's own access where spans are
// refused (mip levels).
#include <gtest/gtest.h>

#include <cstring>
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

namespace
{
class HFWindowWorkersTest : public CalcWorkersTest
{
};

TEST_F(HFWindowWorkersTest, AWindowCopiedInStripsOnWorkersHoldsTheSameBytes)
{
    // Mosaics of 16-pixel tiles cut by the map's edge, wrapping and not, in
    // RAM as well; windows that cross tiles and (wrapping) the edges, with
    // more strips than rows and strips that do not divide the rows.
    struct Case
    {
        int Side;
        int Mode;
        bool Wrap;
        int X0, Y0, X1, Y1;
        int Pieces;
    };
    const Case cases[] = {{40, MAPALLOC_VIRTUAL, false, 0, 0, 39, 39, 3},
                          {40, MAPALLOC_VIRTUAL, false, 5, 7, 33, 38, 7},
                          {37, MAPALLOC_VIRTUAL, true, -9, -5, 25, 27, 4},
                          {37, MAPALLOC_RAM, true, 20, 30, 50, 60, 5},
                          {40, MAPALLOC_VIRTUAL, false, 3, 3, 9, 5, 8}};
    Workers(4);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "side " << c.Side << ", wrap " << c.Wrap << ", pieces " << c.Pieces);
        CMapWrap map;
        ASSERT_TRUE(map.InitMap2(c.Side, c.Side, MAPTYPE_HF, 1.0f, c.Wrap, c.Mode, c.Mode == MAPALLOC_RAM ? 0 : 16));
        Fill(map, [](int x, int y) { return static_cast<float>(x + 100 * y) + 0.25f; });
        HFWindow one, split;
        ASSERT_TRUE(one.Load(map, c.X0, c.Y0, c.X1, c.Y1, false));
        ASSERT_TRUE(split.Load(map, c.X0, c.Y0, c.X1, c.Y1, true, c.Pieces));
        for (int y = c.Y0; y <= c.Y1; ++y)
            for (int x = c.X0; x <= c.X1; ++x)
            {
                const float want = static_cast<float>((x % c.Side + c.Side) % c.Side +
                                                      100 * ((y % c.Side + c.Side) % c.Side)) +
                                   0.25f;
                ASSERT_EQ(one.At(x, y), want) << x << "," << y;
                ASSERT_EQ(std::memcmp(&split.At(x, y), &one.At(x, y), sizeof(float)), 0) << x << "," << y;
            }
        // A window loaded in strips writes back what changed, and only that.
        split.At(c.X0, c.Y0) = -1.0f;
        ASSERT_TRUE(split.Store(map));
        float v = 0.0f;
        ASSERT_TRUE(map.GetPixel((c.X0 % c.Side + c.Side) % c.Side, (c.Y0 % c.Side + c.Side) % c.Side, &v));
        EXPECT_EQ(v, -1.0f);
        ASSERT_TRUE(map.GetPixel((c.X1 % c.Side + c.Side) % c.Side, (c.Y1 % c.Side + c.Side) % c.Side, &v));
        EXPECT_EQ(v, one.At(c.X1, c.Y1));
    }
}
} // namespace
