/*
 * Checks how the pixels of a CMapWrap are addressed, read, written and interpolated, and how
 * Iterate and IterateEx run a kernel over them. Kernels answer with bits: 1 lets the run go on and
 * 2 says that the pixel changed, and the result of the run carries the same bits. The
 * interpolation tests place samples so that some lie outside the map or do not count, which shows
 * whether the weights are divided out. The iteration tests also follow the busy and modified
 * flags, because a run has to leave them right on success and on refusal.
 */
#include <cstring>

#include "MapsTestSupport.h"
#include "maps/MapDefs.h"

using namespace maps_test;

namespace
{
class MapPixelsTest : public MapsTest
{
};

// Packs a design-map pixel of ten bytes: the signed altitude in bytes 0 and 1, one shared value in
// bytes 2 to 6, then three single codes. The altitude is copied with memcpy because a byte array
// need not be aligned for int16_t.
void SetDM(CMapWrap& dm, int x, int y, int16_t alt, uint8_t layers, uint8_t climate, uint8_t special, uint8_t param)
{
    uint8_t px[10];
    std::memcpy(px, &alt, 2);
    for (int b = 2; b <= 6; ++b)
        px[b] = layers;
    px[7] = climate;
    px[8] = special;
    px[9] = param;
    ASSERT_TRUE(dm.SetPixel(x, y, px));
}

// Passed to RecordKernel as its user pointer. A test sets Result to choose what the kernel answers
// for every pixel.
struct Recorder
{
    std::vector<std::pair<int, int>> Points;
    int Result = 1;
};

// Notes the visited positions in order and leaves the pixel alone, so a modified flag after a run
// can only come from the answered bits or the flags given to Iterate.
int RecordKernel(CMapWrap*, int x, int y, uint8_t*, CoMapRecord*, int, void* user)
{
    auto* r = static_cast<Recorder*>(user);
    r->Points.push_back({x, y});
    return r->Result;
}

// Writes x + 1000 * y into the HF pixel and copies the co-map's byte into it.
int WriteKernel(CMapWrap*, int x, int y, uint8_t* pixel, CoMapRecord* co, int nCo, void*)
{
    float v = static_cast<float>(x + 1000 * y);
    // The co-map byte counts half, which keeps its share easy to tell from the position: byte 8 at
    // (69, 49) gives 49069 + 4 = 49073. These values are exact in a float.
    if (nCo > 0)
        v += co[0].Pixel[0] * 0.5f;
    std::memcpy(pixel, &v, 4);
    // Bit 1 goes on to the next pixel and bit 2 reports the write. A kernel that left out bit 2
    // would change pixels without the map being marked as modified.
    return 1 | 2;
}

// A shell that claims a calculation is running and asks for it to stop once the progress count
// reaches AbortAt. The other members only record what the run told it.
class AbortingHost : public m4tr::test::TestMapsShell<>
{
public:
    bool IsCalcRunning() override { return true; }
    void BeginCalcStage(const std::string& text) override { Stage = text; }
    bool SetCalcProgress(int64_t count, int64_t total) override
    {
        Total = total;
        // False is the request to stop. The comparison is strict, so a count equal to AbortAt
        // already stops the run.
        return count < AbortAt;
    }
    void EndCalcStage() override { Ended = true; }
    std::string Stage;
    int64_t Total = 0;
    int64_t AbortAt = 0;
    bool Ended = false;
};
} // namespace

TEST_F(MapPixelsTest, WrappedCoordinatesComeBackIntoTheMap)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap(100, 10, MAPTYPE_BYTE, 1.0f, true));
    // Negative and distant values need more than one step of the width: -101 + 200 = 99 and 250 -
    // 200 = 50. The C++ remainder of a negative number is negative, so a bare x % 100 would give
    // -1 for -101.
    const std::pair<int, int> cases[] = {{-1, 99}, {-100, 0}, {-101, 99}, {100, 0}, {250, 50}};
    for (const auto& [in, out] : cases)
    {
        int x = in;
        int y = 0;
        EXPECT_TRUE(map.WrapCoords(x, y));
        EXPECT_EQ(x, out) << in;
    }
}

TEST_F(MapPixelsTest, OutsideAMapThatDoesNotWrapNothingIsReadOrWritten)
{
    CMapWrap map;
    map.SetName("HF");
    ASSERT_TRUE(map.InitMap(100, 10, MAPTYPE_HF));
    // A value that no pixel holds, to show that a failed read leaves the caller's buffer
    // untouched.
    float out = 42.0f;
    EXPECT_FALSE(map.GetPixel(-1, 0, &out));
    EXPECT_FALSE(map.GetPixel(100, 0, &out));
    EXPECT_EQ(out, 42.0f);
    EXPECT_TRUE(m_Reports->Texts().empty()); // edges are found by testing, not reported

    // Writing outside the map is an error and is reported, unlike the reads above.
    EXPECT_FALSE(map.SetPixel(-1, 0, &out));
    EXPECT_TRUE(m_Reports->Has("CMapWrap::SetPixel error:\r\n - invalid coordinates (-1, 0) in 100x10 map, type HF\\20, name 'HF'"));
    EXPECT_EQ(map.XYToIndex(-1, 0), -1);
    // 905 = 9 * 100 + 5, so x is 5 and y is 9. Index 1000 is one past the last pixel, 999, and
    // gives -1.
    EXPECT_EQ(map.IndexToX(905), 5);
    EXPECT_EQ(map.IndexToY(905), 9);
    EXPECT_EQ(map.IndexToY(1000), -1);
}

TEST_F(MapPixelsTest, WritesReachTheMipLevelsAtTheirSamplePoints)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap(64, 64, MAPTYPE_BYTE));
    // Builds the levels by hand: 16 x 16 under the name "4", then 4 x 4 under "16". Both the name
    // and the size follow the step, as 64 / 4 = 16 and 64 / 16 = 4.
    for (int i = 0, size = 16; i < 2; ++i, size /= 4)
    {
        CVar* level = nullptr;
        ASSERT_TRUE(map.GetMipMapList().Create(VarID_map, std::to_string(i == 0 ? 4 : 16).c_str(), &level));
        ASSERT_TRUE(static_cast<CMapWrap*>(level->GetDataPtr())->InitMap(size, size, MAPTYPE_BYTE));
    }
    map.SetMipMapsEnabled(true);
    map.SetMipIncrement(4);
    CMapWrap* l0 = map.GetMipMapLevel(0);
    CMapWrap* l1 = map.GetMipMapLevel(1);
    uint8_t v = 9;
    // Both coordinates divide by 4 and by 16, so the write lands at (4, 8) in level 0 and at (1,
    // 2) in level 1.
    ASSERT_TRUE(map.SetPixel(16, 32, &v));
    uint8_t out = 0;
    ASSERT_TRUE(l0->GetPixel(4, 8, &out));
    EXPECT_EQ(out, 9);
    ASSERT_TRUE(l1->GetPixel(1, 2, &out));
    EXPECT_EQ(out, 9);

    v = 5;
    ASSERT_TRUE(map.SetPixel(4, 2, &v)); // not a sample point of any level
    ASSERT_TRUE(map.SetPixel(8, 4, &v)); // level 0 only
    ASSERT_TRUE(l0->GetPixel(2, 1, &out));
    EXPECT_EQ(out, 5);
    // Plain integer division would send the write at (4, 2) here. It must be dropped, because 2 is
    // no multiple of 4.
    ASSERT_TRUE(l0->GetPixel(1, 0, &out));
    EXPECT_EQ(out, 0);
    // Likewise (8, 4) divided by 16 and cut off would land on this pixel.
    ASSERT_TRUE(l1->GetPixel(0, 0, &out));
    EXPECT_EQ(out, 0);
}

TEST_F(MapPixelsTest, HeightfieldInterpolationIsExactAtPixelsAndDividesOutMissingSamples)
{
    CMapWrap hf;
    ASSERT_TRUE(hf.InitMap(4, 3, MAPTYPE_HF));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const float v = static_cast<float>(x * 10 + y * 100) + 0.25f;
            ASSERT_TRUE(hf.SetPixel(x, y, &v));
        }
    float out = 0;
    ASSERT_TRUE(hf.LinInterp(2.0, 1.0, &out));
    EXPECT_EQ(out, 120.25f);
    ASSERT_TRUE(hf.LinInterpHF(3.5, 0.0, &out)); // right of the last column
    // The samples in column 4 are missing and only half of the weight is left. Dividing by that
    // half brings 15.125 back to 30.25.
    EXPECT_EQ(out, 30.25f);
    ASSERT_TRUE(hf.LinInterpHF(0.5, 0.5, &out));
    // The mean of 0.25, 10.25, 100.25 and 110.25.
    EXPECT_FLOAT_EQ(out, 55.25f);
    // No sample around this point lies inside the map, so there is no weight to divide by and the
    // call fails.
    EXPECT_FALSE(hf.LinInterpHF(-5.0, 0.0, &out));
    EXPECT_TRUE(m_Reports->Has("CMapWrap::LinInterpHF error:\r\n - cannot get any pixels for point"));
}

TEST_F(MapPixelsTest, DesignMapInterpolationAveragesLayersAndTakesCodesFromTheLastSample)
{
    CMapWrap dm;
    ASSERT_TRUE(dm.InitMap(2, 2, MAPTYPE_DM));
    SetDM(dm, 0, 0, 100, 10, 1, 1, 11);
    SetDM(dm, 1, 0, 200, 20, 2, 2, 22);
    SetDM(dm, 0, 1, 300, 30, 3, 3, 33);
    SetDM(dm, 1, 1, 400, 40, 4, 4, 44);
    uint8_t out[10] = {};
    // In the middle all four samples weigh a quarter, so the altitude is 1000 / 4 = 250 and the
    // layers are 100 / 4 = 25.
    ASSERT_TRUE(dm.LinInterp(0.5, 0.5, out));
    int16_t alt;
    std::memcpy(&alt, out, 2);
    EXPECT_EQ(alt, 250);
    for (int b = 2; b <= 6; ++b)
        EXPECT_EQ(out[b], 25) << b;
    // Bytes 7 to 9 are codes, and a mean of codes would name something else. They come unchanged
    // from the sample at (1, 1).
    EXPECT_EQ(out[7], 4);
    EXPECT_EQ(out[8], 4);
    EXPECT_EQ(out[9], 44);
}

TEST_F(MapPixelsTest, GeneralInterpolationIsNormalisedAtTheEdge)
{
    CMapWrap bytes;
    ASSERT_TRUE(bytes.InitMap(4, 4, MAPTYPE_BYTE));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t v = 200;
            ASSERT_TRUE(bytes.SetPixel(x, y, &v));
        }
    uint8_t out = 0;
    // Two of the four samples lie beyond the right edge.
    ASSERT_TRUE(bytes.LinInterp(3.5, 1.5, &out));
    // Without dividing by the weight that was found, the edge would darken to 100.
    EXPECT_EQ(out, 200);

    float f = 0;
    const uint8_t ten = 10;
    ASSERT_TRUE(bytes.SetPixel(3, 0, &ten));
    ASSERT_TRUE(mxByte_LinInterp_AsFloat(&bytes, 3.5, 0.0, &f)); // no right neighbour: the root
    EXPECT_EQ(f, 10.0f);
    ASSERT_TRUE(mxByte_LinInterp_AsFloat(&bytes, 2.5, 0.0, &f)); // root and right averaged
    // The root (2, 0) holds 200 and its right neighbour 10, so the mean is 105.
    EXPECT_EQ(f, 105.0f);
}

TEST_F(MapPixelsTest, AttributesAndAuxiliaryWaterMapsCannotBeInterpolated)
{
    for (int type : {MAPTYPE_AM, MAPTYPE_AUXWM})
    {
        CMapWrap map;
        ASSERT_TRUE(map.InitMap(4, 4, type));
        uint8_t out[8];
        EXPECT_FALSE(map.LinInterp(1.5, 1.5, out));
    }
    EXPECT_EQ(m_Reports->Count("CMapWrap::LinInterp error:\r\n - unsupported map type."), 2u);
}

TEST_F(MapPixelsTest, WaterMapInterpolationAveragesOnlyWetSamples)
{
    CMapWrap wm;
    ASSERT_TRUE(wm.InitMap(2, 2, MAPTYPE_WM));
    // Byte 0 is 7, byte 2 is 30 and the last four bytes hold the level as a float. The other three
    // pixels of the map stay zero and count as dry.
    uint8_t wet[8] = {7, 0, 30, 0, 0, 0, 0, 0};
    const float level = 40.0f;
    std::memcpy(wet + 4, &level, 4);
    ASSERT_TRUE(wm.SetPixel(1, 1, wet));
    uint8_t out[8] = {};
    ASSERT_TRUE(wm.LinInterp(0.5, 0.5, out));
    float got;
    std::memcpy(&got, out + 4, 4);
    // A plain mean over four samples would give a level of 10. Dry samples must not pull the level
    // down.
    EXPECT_EQ(got, 40.0f);
    EXPECT_EQ(out[2], 30);
    EXPECT_EQ(out[0], 7);
}

TEST_F(MapPixelsTest, IterateRefusesBusyMapsAndLeavesEveryFlagAsItWas)
{
    CMapWrap map;
    CMapWrap co;
    ASSERT_TRUE(map.InitMap(8, 8, MAPTYPE_HF));
    ASSERT_TRUE(co.InitMap(8, 8, MAPTYPE_BYTE));
    Recorder rec;
    ASSERT_TRUE(map.SetBusyFlag(true));
    EXPECT_EQ(map.Iterate(RecordKernel, &rec, nullptr, ITERATE_BUSY, "busy"), 0);
    EXPECT_TRUE(m_Reports->Has("CMapWrap::Iterate error:\r\n - map is busy"));
    map.SetBusyFlag(false);

    ASSERT_TRUE(co.SetBusyFlag(true));
    CoMapRecord record;
    record.Map = &co;
    record.Flags = COMAP_BUSY;
    // The map itself is free this time, so the refusal comes from the co-map.
    EXPECT_EQ(map.IterateEx(RecordKernel, &rec, nullptr, ITERATE_BUSY, "co busy", &record, 1), 0);
    EXPECT_TRUE(m_Reports->Has("CMapWrap::Iterate error:\r\n - co-map is busy"));
    // The map must be free again after the refusal, while the co-map keeps the flag that was set
    // before the call. Clearing it would release a map that someone else holds.
    EXPECT_FALSE(map.GetBusyFlag());
    EXPECT_TRUE(co.GetBusyFlag());
    EXPECT_TRUE(rec.Points.empty());
    co.SetBusyFlag(false);
}

TEST_F(MapPixelsTest, IterateMarksTheMapModifiedOnlyWhenAPixelChanged)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap(4, 4, MAPTYPE_HF));
    Recorder reads;
    EXPECT_EQ(map.Iterate(RecordKernel, &reads, nullptr, 0, nullptr), 1);
    EXPECT_FALSE(map.GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_EQ(reads.Points.size(), 16u);

    // The kernel still answers only 1, so it is the flag that marks the map here.
    map.Iterate(RecordKernel, &reads, nullptr, ITERATE_MARKMODIFIED, nullptr);
    EXPECT_TRUE(map.GetMapFlag(MAPFLAG_MODIFIED));

    CMapWrap other;
    ASSERT_TRUE(other.InitMap(4, 4, MAPTYPE_HF));
    Recorder writes;
    writes.Result = 1 | 2;
    EXPECT_EQ(other.Iterate(RecordKernel, &writes, nullptr, 0, nullptr), 3);
    EXPECT_TRUE(other.GetMapFlag(MAPFLAG_MODIFIED));
}

TEST_F(MapPixelsTest, IterateRunsAMosaicTileByTileWithTheRectangleClipped)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap2(1024, 1024, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 512));
    Recorder rec;
    // The order is left, right, top, bottom, with both ends included: x 500 to 520 on row 10 makes
    // 21 pixels.
    rect32 rect{500, 520, 10, 10};
    EXPECT_EQ(map.Iterate(RecordKernel, &rec, &rect, 0, nullptr), 1);
    ASSERT_EQ(rec.Points.size(), 21u);
    for (size_t i = 0; i < rec.Points.size(); ++i)
        EXPECT_EQ(rec.Points[i], std::make_pair(500 + static_cast<int>(i), 10));
    // The row crosses the tile border at 512, so two tiles are visited: 12 pixels in the first and
    // 9 in the second. No tile may stay locked afterwards.
    EXPECT_EQ(map.GetMosaic()->nLockedTiles(), 0);
}

TEST_F(MapPixelsTest, IterateHandsTheKernelTheCoMapPixelAtTheSamePosition)
{
    // Runs once in plain memory and once in tiles of 32. Since 70 and 50 are no multiples of 32,
    // the last tiles are only partly used, and the pixel at (69, 49) lies in such a tile.
    for (int mode : {MAPALLOC_RAM, MAPALLOC_VIRTUAL})
    {
        SCOPED_TRACE(mode);
        CMapWrap hf;
        CMapWrap mask;
        ASSERT_TRUE(hf.InitMap2(70, 50, MAPTYPE_HF, 1.0f, false, mode, mode == MAPALLOC_RAM ? 0 : 32));
        ASSERT_TRUE(mask.InitMap2(70, 50, MAPTYPE_BYTE, 1.0f, false, mode, mode == MAPALLOC_RAM ? 0 : 32));
        const uint8_t eight = 8;
        ASSERT_TRUE(mask.SetPixel(69, 49, &eight));
        CoMapRecord co;
        co.Map = &mask;
        co.Flags = COMAP_BUSY;
        EXPECT_EQ(hf.IterateEx(WriteKernel, nullptr, nullptr, ITERATE_BUSY, "fill", &co, 1), 3);
        float v = 0;
        ASSERT_TRUE(hf.GetPixel(69, 49, &v));
        EXPECT_EQ(v, 69 + 49000 + 4.0f);
        ASSERT_TRUE(hf.GetPixel(33, 40, &v));
        // The mask is 0 here, so only the position is left. A co-map pointer off by one row or
        // tile would show here or at the corner.
        EXPECT_EQ(v, 33 + 40000.0f);
        EXPECT_FALSE(mask.GetBusyFlag());
        EXPECT_FALSE(hf.GetBusyFlag());
    }
}

TEST_F(MapPixelsTest, AnAbortedCalculationStopsTheRun)
{
    AbortingHost host;
    // Progress arrives after each row of ten pixels, so the counts are 10, 20 and 30, and the
    // third one stops the run.
    host.AbortAt = 30;
    InstallMapsShell(&host);
    CMapWrap map;
    ASSERT_TRUE(map.InitMap(10, 10, MAPTYPE_BYTE));
    Recorder rec;
    const int result = map.Iterate(RecordKernel, &rec, nullptr, ITERATE_CALCPROGRESS, "stage");
    // A stopped run has lost bit 1. EndCalcStage must still be called, or the shell would stay in
    // the stage.
    EXPECT_EQ(result & 1, 0);
    EXPECT_EQ(rec.Points.size(), 30u); // three rows, then the abort
    EXPECT_EQ(host.Stage, "stage");
    EXPECT_EQ(host.Total, 100);
    EXPECT_TRUE(host.Ended);
    EXPECT_TRUE(m_Reports->Has("MapWrapSubMapIterator error:\r\n - calculation aborted by user (threaded progress abort)"));
}
