/*
 * Checks free functions that work on a CMapWrap: single field setters, slopes, curvature,
 * design-map roughness, altitude range and histogram. The tests build small maps, write a few
 * chosen pixels, call one function and compare the result with numbers that can be worked out by
 * hand. Refusals show up as a false or -1 return, and several are also looked up by their exact
 * text in m_Reports, so changing a message breaks tests here.
 */
#include "MapsTestSupport.h"

#include <cstring>
#include <numeric>

#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "vars/CBufferWrap.h"

using namespace maps_test;

namespace
{
class MapExtTest : public MapsTest
{
protected:
    // Builds a heightfield one pixel high with a column for each value, so slopes and curvature
    // can be tested along x alone. A failed ASSERT leaves only this helper; the calling test runs
    // on with a partly filled map.
    void Row(CMapWrap& hf, std::initializer_list<float> values, bool wrap = false, float scale = 1.0f)
    {
        ASSERT_TRUE(hf.InitMap(static_cast<int>(values.size()), 1, MAPTYPE_HF, scale, wrap));
        int x = 0;
        for (float v : values)
            ASSERT_TRUE(hf.SetPixel(x++, 0, &v));
    }
};
} // namespace

TEST_F(MapExtTest, FieldSettersChangeOneFieldOfTheRightMapType)
{
    CMapWrap hf;
    ASSERT_TRUE(hf.InitMap(2, 2, MAPTYPE_HF));
    // A setter for design maps refuses a heightfield, and the pixel read back below is still 0.
    EXPECT_FALSE(mxDM_SetLakes(&hf, 0, 5));
    float h = 0;
    ASSERT_TRUE(hf.GetPixel(0, 0, &h));
    EXPECT_EQ(h, 0.0f);

    CMapWrap dm;
    ASSERT_TRUE(dm.InitMap(2, 2, MAPTYPE_DM));
    uint8_t px[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(dm.SetPixel(1, 1, px));
    // The pixel is given by index here: 3 is y 1 * width 2 + x 1, the pixel just written. Only
    // byte 6 may change, from 7 to 77.
    ASSERT_TRUE(mxDM_SetLakes(&dm, 3, 77));
    uint8_t out[10];
    ASSERT_TRUE(dm.GetPixel(1, 1, out));
    const uint8_t expected[10] = {1, 2, 3, 4, 5, 6, 77, 8, 9, 10};
    EXPECT_EQ(std::memcmp(out, expected, 10), 0);
    ASSERT_TRUE(mxDM_SetFracXY(&dm, 1, 1, 33));
    ASSERT_TRUE(dm.GetPixel(1, 1, out));
    EXPECT_EQ(out[3], 33);

    // Both calls hit pixel (1, 1), once by index and once by coordinates. An overlay adds to what
    // is there, so 0 + 2.5 + 2.5 gives 5.
    ASSERT_TRUE(mxHF_OverlayK(&hf, 3, 2.5f));
    ASSERT_TRUE(mxHF_Overlay(&hf, 1, 1, 2.5f));
    ASSERT_TRUE(hf.GetPixel(1, 1, &h));
    EXPECT_EQ(h, 5.0f);
}

TEST_F(MapExtTest, SlopesUseTheNeighboursThatExist)
{
    CMapWrap flat;
    Row(flat, {0.0f, 2.0f, 6.0f});
    float d = -1;
    ASSERT_TRUE(mxHF_xDiff(&flat, 0, 0, &d)); // right difference only
    EXPECT_EQ(d, 2.0f);
    ASSERT_TRUE(mxHF_xDiff(&flat, 1, 0, &d)); // central
    // The mean of the left and right differences: ((2 - 0) + (6 - 2)) / 2 = 3.
    EXPECT_EQ(d, 3.0f);

    CMapWrap wrapped;
    Row(wrapped, {0.0f, 2.0f, 6.0f}, true);
    ASSERT_TRUE(mxHF_xDiff(&wrapped, 0, 0, &d)); // the left neighbour is column 2
    // Column 0 wraps to the 6 on its left, so the result is (-6 + 2) / 2 = -2, not the 2 of the
    // flat row above.
    EXPECT_EQ(d, ((0.0f - 6.0f) + (2.0f - 0.0f)) / 2.0f);

    CMapWrap single;
    Row(single, {1.0f});
    EXPECT_FALSE(mxHF_xDiff(&single, 0, 0, &d));
    EXPECT_TRUE(m_Reports->Has("mxHF_xDiff error:\r\n - cannot get any neighbours"));

    // Halfway between columns 0 and 1, whose slopes are 2 and 3, the interpolated slope is 2.5.
    ASSERT_TRUE(mxHF_xDiffEx(&flat, 0.5, 0.0, &d));
    EXPECT_EQ(d, 2.5f);
}

TEST_F(MapExtTest, CurvatureIsTheSecondDifferenceOverTheScale)
{
    for (float scale : {1.0f, 2.0f})
    {
        CMapWrap hf;
        Row(hf, {0.0f, 1.0f, 4.0f}, false, scale);
        float c = 0;
        ASSERT_TRUE(mxHF_xCurv(&hf, 1, 0, &c));
        // 0 - 2 * 1 + 4 = 2, divided by the scale once and not by its square: scale 2 gives 1, not
        // 0.5.
        EXPECT_EQ(c, 2.0f / scale);
        // A second difference needs both neighbours. Unlike the slope, it has no one-sided form,
        // so column 0 fails.
        EXPECT_FALSE(mxHF_xCurv(&hf, 0, 0, &c));
        ASSERT_TRUE(mxHF_xCurvEx(&hf, 1.0, 0.0, &c));
        EXPECT_EQ(c, 2.0f / scale);
    }
}

TEST_F(MapExtTest, DesignMapRoughnessIsInterpolatedUnderTheHeightfield)
{
    CMapWrap dm;
    ASSERT_TRUE(dm.InitMap(2, 1, MAPTYPE_DM));
    uint8_t px[10] = {};
    px[3] = 10;
    ASSERT_TRUE(dm.SetPixel(0, 0, px));
    px[3] = 20;
    ASSERT_TRUE(dm.SetPixel(1, 0, px));
    // Coordinates are heightfield pixels, 16 to one design-map pixel. x 8 is position 0.5, halfway
    // between 10 and 20; x 40 is position 2.5, whose column 2 lies outside the map and gives -1.
    EXPECT_EQ(mxDM_GetR_at(&dm, 16, 8, 0), 15);
    EXPECT_EQ(mxDM_GetR_at(&dm, 16, 0, 0), 10);
    EXPECT_EQ(mxDM_GetR_at(&dm, 16, 40, 0), -1);
    EXPECT_TRUE(m_Reports->Has("mxDM_GetR_at error\r\n - cannot get DMpxl x2y0 (size = 2x1)"));
}

TEST_F(MapExtTest, TheHeightfieldMosaicRangeBecomesTheMapsMinMax)
{
    CMapWrap hf;
    ASSERT_TRUE(hf.InitMap2(256, 256, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 64));
    const float lo = -20.0f;
    const float hi = 35.0f;
    // With tiles of 64 the two extremes lie in tiles (0, 0) and (3, 1), so the range is right only
    // if it is gathered over several tiles.
    ASSERT_TRUE(hf.SetPixel(3, 3, &lo));
    ASSERT_TRUE(hf.SetPixel(200, 100, &hi));
    ASSERT_TRUE(mxHF_UnifyMosaicScale(&hf));
    EXPECT_TRUE(hf.IsMinMaxValid());
    float a = 0, b = 0;
    ASSERT_TRUE(hf.GetMinMaxAlt(&a, &b));
    EXPECT_EQ(a, -20.0f);
    EXPECT_EQ(b, 35.0f);

    ASSERT_TRUE(hf.SetBusyFlag(true));
    EXPECT_FALSE(mxHF_UnifyMosaicScale(&hf));
    EXPECT_TRUE(m_Reports->Has("mxHF_UnifyMosaicScale error\r\n - map is busy"));
    hf.SetBusyFlag(false);

    CMapWrap ram;
    ASSERT_TRUE(ram.InitMap(4, 4, MAPTYPE_HF));
    EXPECT_FALSE(mxHF_UnifyMosaicScale(&ram));
    EXPECT_TRUE(m_Reports->Has("mxHF_UnifyMosaicScale error\r\n - heightfield isn't a mosaic"));
}

TEST_F(MapExtTest, HistogramCountsSampledAltitudesIntoBins)
{
    CMapWrap hf;
    ASSERT_TRUE(hf.InitMap(4, 2, MAPTYPE_HF));
    const float hundred = 100.0f;
    for (int x = 0; x < 3; ++x)
        ASSERT_TRUE(hf.SetPixel(x, 1, &hundred));
    ASSERT_TRUE(mxHF_CalcHistogram(&hf, 10, 1, false));
    void* data = nullptr;
    ASSERT_TRUE(hf.GetSettings()->GetItemDataA("Histogram", VarID_buffer, &data));
    const auto* bins = static_cast<const float*>(static_cast<CBufferWrap*>(data)->GetPtr());
    // Five of the eight pixels are 0 and three are 100. The highest altitude belongs to the last
    // bin, 9, and must not run over into a bin 10.
    EXPECT_EQ(bins[0], 5.0f);
    EXPECT_EQ(bins[9], 3.0f);
    EXPECT_EQ(std::accumulate(bins + 1, bins + 9, 0.0f), 0.0f);

    CMapWrap big;
    ASSERT_TRUE(big.InitMap(512, 512, MAPTYPE_HF));
    // This pixel gives the map a range, without which the call would be refused as for the flat
    // map below. The sampling itself misses it, since 511 is no multiple of 3.
    ASSERT_TRUE(big.SetPixel(511, 511, &hundred));
    ASSERT_TRUE(mxHF_CalcHistogram(&big, 4, 3, false));
    ASSERT_TRUE(big.GetSettings()->GetItemDataA("Histogram", VarID_buffer, &data));
    const auto* b = static_cast<const float*>(static_cast<CBufferWrap*>(data)->GetPtr());
    // A step of 3 visits 0, 3, ... 510, which is 171 positions along each axis.
    EXPECT_EQ(b[0] + b[1] + b[2] + b[3], 171.0f * 171.0f);

    CMapWrap flat;
    ASSERT_TRUE(flat.InitMap(4, 4, MAPTYPE_HF));
    EXPECT_FALSE(mxHF_CalcHistogram(&flat, 10, 1, false));
    EXPECT_TRUE(m_Reports->Has("mxHF_CalcHistogram error\r\n - MinAlt >= MaxAlt"));
}
