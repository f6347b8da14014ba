// Channel erosion: the paths of one start (straight, with BlurDir, out of a
// pit), the mask consumed level by level, the erosion that starts only after
// MinLength, the design-map pass, the level counts held at 255, refused
// block sizes and masks, and the registered names.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/ChannelErosion.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using namespace m4tr::test;

namespace
{
constexpr unsigned kErosionSeed = 4242;

class ChannelErosionTest : public CalcTest
{
protected:
    static uint8_t Byte(CMapWrap& map, int x, int y)
    {
        uint8_t v = 0;
        EXPECT_TRUE(map.GetPixel(x, y, &v)) << x << ", " << y;
        return v;
    }
    // Rolling ground: every start point has somewhere to run.
    static void Hills(CMapWrap& map)
    {
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                const float v = static_cast<float>((x * 37 + y * 91) % 17) + 0.1f * static_cast<float>(x + 2 * y);
                ASSERT_TRUE(map.SetPixel(x, y, &v));
            }
    }
    // A free map of the test's own.
    static void Init(CMapWrap& map, int nx, int ny, int type, float scale = 1.0f, bool wrap = false)
    {
        ASSERT_TRUE(map.InitMap2(nx, ny, type, scale, wrap, MAPALLOC_RAM, 0));
    }
    static void FillBytes(CMapWrap& map, uint8_t value)
    {
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
                ASSERT_TRUE(map.SetPixel(x, y, &value));
    }
    // A 64 x 64 height field in hills beside a mask of 2 x 2 blocks of 32.
    void HillsAndMask(CMapWrap& hf, CMapWrap& mask, uint8_t levels)
    {
        Init(hf, 64, 64, MAPTYPE_HF);
        Hills(hf);
        Init(mask, 2, 2, MAPTYPE_BYTE, 32.0f);
        FillBytes(mask, levels);
    }
    bool Erode(CMapWrap& hf, CMapWrap& mask, int minLength = 0, int maxLength = 12)
    {
        return calc_HF_ErodeChannelEx(Group(), &hf, &mask, minLength, maxLength, 0.2f, 0.5f, false, false);
    }
};

TEST_F(ChannelErosionTest, OneStartTracesItsPathIntoTheDeltaMap)
{
    // One non-zero mask pixel and blocks of 1: a single start at (4, 6). The
    // ground falls one per pixel towards +x and rises half a unit per row
    // away from row 6; the pit is 1 below a flat plane.
    using Deltas = std::map<std::pair<int, int>, float>;
    struct Case
    {
        const char* name;
        bool pit;
        bool blurDir;
        int maxLength;
        Deltas expected;
        std::vector<std::pair<int, int>> visited;
    };
    const Case cases[] = {
        {"straight", false, false, 3, {{{4, 6}, -1.0f}, {{5, 6}, -0.5f}, {{6, 6}, -0.5f}, {{7, 6}, 0.5f}},
         {{5, 6}, {6, 6}, {7, 6}}},
        // No direction twice in a row: east, north-east, south-east.
        {"blur", false, true, 3, {{{4, 6}, -1.0f}, {{5, 6}, 0.0f}, {{6, 5}, -1.25f}, {{7, 6}, 0.75f}},
         {{5, 6}, {6, 5}, {7, 6}}},
        // Out of the pit to the first of its equal neighbours, the climb at half weight.
        {"pit", true, false, 1, {{{4, 6}, -0.5f}, {{3, 5}, 0.25f}}, {{3, 5}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMapWrap hf, delta, result, mask;
        Init(hf, 12, 12, MAPTYPE_HF);
        Init(delta, 12, 12, MAPTYPE_HF);
        Init(result, 12, 12, MAPTYPE_BYTE);
        Init(mask, 12, 12, MAPTYPE_BYTE);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
            {
                const float v = c.pit ? (x == 4 && y == 6 ? 0.0f : 1.0f)
                                      : -static_cast<float>(x) + 0.5f * static_cast<float>(std::abs(y - 6));
                ASSERT_TRUE(hf.SetPixel(x, y, &v));
            }
        const uint8_t one = 1;
        ASSERT_TRUE(mask.SetPixel(4, 6, &one));
        rect32 all{};
        all.Set(0, 0, 11, 11);
        ASSERT_EQ(calc_HF_CalcChannelOverlay(Group(), &hf, &delta, &result, &mask, all, 0, c.maxLength, 1.0f, 0.0f, c.blurDir),
                  0);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
            {
                const auto it = c.expected.find({x, y});
                EXPECT_FLOAT_EQ(Alt(delta, x, y), it == c.expected.end() ? 0.0f : it->second) << x << ", " << y;
                const bool onPath = std::find(c.visited.begin(), c.visited.end(), std::pair{x, y}) != c.visited.end();
                EXPECT_EQ(Byte(result, x, y), onPath ? 2 : 0) << x << ", " << y;
            }
    }
}

TEST_F(ChannelErosionTest, AZeroMaskLeavesTheMapUnchanged)
{
    CMapWrap hf, mask;
    HillsAndMask(hf, mask, 0);
    const std::vector<float> before = Pixels(hf);
    EXPECT_TRUE(calc_HF_ErodeChannelEx(Group(), &hf, &mask, 0, 12, 0.2f, 0.5f, false, true));
    EXPECT_EQ(Pixels(hf), before);
    EXPECT_FALSE(hf.GetBusyFlag());
    EXPECT_FALSE(mask.GetBusyFlag());
}

TEST_F(ChannelErosionTest, TheMaskGivesEachBlockItsLevelsAndIsConsumed)
{
    // Three levels at once erode as three runs of one level from the same
    // seed, and unlike two.
    CMapWrap once, mask;
    HillsAndMask(once, mask, 3);
    mySRand(kErosionSeed);
    ASSERT_TRUE(calc_HF_ErodeChannelEx(Group(), &once, &mask, 0, 12, 0.2f, 0.5f, false, true));
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(Byte(mask, i, k), 0) << i << ", " << k;
    EXPECT_TRUE(Progress.Saw("SetTitle:Channelling erosion (level 3 of 3)"));
    EXPECT_FALSE(Progress.Saw("SetTitle:Channelling erosion (level 4 of 3)"));

    CMapWrap steps, single;
    HillsAndMask(steps, single, 1);
    mySRand(kErosionSeed);
    for (int level = 0; level < 3; ++level)
    {
        FillBytes(single, 1);
        ASSERT_TRUE(calc_HF_ErodeChannelEx(Group(), &steps, &single, 0, 12, 0.2f, 0.5f, false, true));
    }
    EXPECT_EQ(Pixels(steps), Pixels(once));

    CMapWrap twice, mask2;
    HillsAndMask(twice, mask2, 2);
    mySRand(kErosionSeed);
    ASSERT_TRUE(Erode(twice, mask2));
    EXPECT_NE(Pixels(twice), Pixels(once));
}

TEST_F(ChannelErosionTest, AMosaicErodesAsTheSameMapInRam)
{
    // Tiles of one block each, walked forwards while tracing: the blocks
    // draw their starts in the order of the map in RAM.
    CMapWrap ram, mask;
    HillsAndMask(ram, mask, 2);
    CMapWrap mosaic;
    ASSERT_TRUE(mosaic.InitMap2(64, 64, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 32));
    ASSERT_TRUE(mosaic.IsMosaic());
    Hills(mosaic);
    const std::vector<float> before = Pixels(mosaic);
    Group().TileOrderFlag = false;
    mySRand(kErosionSeed);
    ASSERT_TRUE(Erode(ram, mask));
    FillBytes(mask, 2);
    Group().TileOrderFlag = false;
    mySRand(kErosionSeed);
    ASSERT_TRUE(Erode(mosaic, mask));
    EXPECT_NE(Pixels(mosaic), before);
    EXPECT_EQ(Pixels(mosaic), Pixels(ram));
}

TEST_F(ChannelErosionTest, PathsErodeOnlyAfterMinLengthSteps)
{
    struct Case
    {
        int minLength;
        int maxLength;
        bool changes;
    };
    for (const Case& c : {Case{5, 5, false}, Case{9, 5, false}, Case{4, 5, true}})
    {
        SCOPED_TRACE(c.minLength);
        CMapWrap hf, mask;
        HillsAndMask(hf, mask, 2);
        const std::vector<float> before = Pixels(hf);
        EXPECT_TRUE(Erode(hf, mask, c.minLength, c.maxLength));
        EXPECT_EQ(Pixels(hf) != before, c.changes);
        EXPECT_EQ(Byte(mask, 1, 1), 0);
    }
}

TEST_F(ChannelErosionTest, LevelCountsAboveAByteAreHeldAt255)
{
    // 256 levels would have been 0 kept to its low byte: no erosion at all.
    CMapWrap held, mask;
    HillsAndMask(held, mask, 255);
    mySRand(kErosionSeed);
    ASSERT_TRUE(Erode(held, mask, 0, 4));

    CMapWrap hf;
    Init(hf, 64, 64, MAPTYPE_HF);
    Hills(hf);
    const std::vector<float> before = Pixels(hf);
    mySRand(kErosionSeed);
    ASSERT_TRUE(calc_HF_ErodeChannel(Group(), &hf, 256, 0, 4, 0.2f, 0.5f, false, false));
    EXPECT_NE(Pixels(hf), before);
    EXPECT_EQ(Pixels(hf), Pixels(held));
}

TEST_F(ChannelErosionTest, ThePassTakesItsLevelsFromTheErosionLayer)
{
    // Levels = LevelMultiplier x (erosion + LevelOffset), 0 when not positive
    // and at most 255: 2 x (0 - 1) -> 0, 2 x (1 - 1) -> 0, 2 x (3 - 1) -> 4,
    // 2 x (200 - 1) -> 255.
    CMapWrap* pHF = MakeMap("HF", 64, 64);
    Hills(*pHF);
    CMapWrap* pDM = MakeMap("DM", 2, 2, MAPTYPE_DM);
    const uint8_t erosion[4] = {0, 1, 3, 200};
    for (int n = 0; n < 4; ++n)
    {
        DMPixel px;
        px.Erosion = erosion[n];
        ASSERT_TRUE(pDM->SetPixel(n % 2, n / 2, &px));
    }
    CMapWrap expected, mask;
    HillsAndMask(expected, mask, 0);
    const uint8_t levels[4] = {0, 0, 4, 255};
    for (int n = 0; n < 4; ++n)
        ASSERT_TRUE(mask.SetPixel(n % 2, n / 2, &levels[n]));
    mySRand(kErosionSeed);
    ASSERT_TRUE(calc_HF_ErodeChannelEx(Group(), &expected, &mask, 0, 4, 0.2f, 0.5f, false, true));

    mySRand(kErosionSeed);
    CalcCall call("calc.HF.ChannelPass");
    call.SetHandle(0, MapVar("HF"));
    call.SetHandle(1, MapVar("DM"));
    call.Set(2, int32_t{2});
    call.Set(3, int32_t{-1});
    call.Set(5, int32_t{4});
    call.Set(6, 0.2f);
    call.Set(7, 0.5f);
    ASSERT_TRUE(call.Run());
    EXPECT_TRUE(call.Rval());
    EXPECT_TRUE(LogContains("Applying erosion pass (channelling erosion)"));
    EXPECT_EQ(Pixels(*pHF), Pixels(expected));
}

TEST_F(ChannelErosionTest, BlockSizesBelowOneAndMasksLargerThanTheMapAreRefused)
{
    struct Case
    {
        const char* name;
        int mx, my;
        float scale;
        const char* reason;
    };
    const Case cases[] = {
        {"scale below 1", 64, 64, 0.5f, "gives no block size"},
        {"wider than the map", 65, 2, 1.0f, "mask map is larger than the heightfield"},
        {"taller than the map", 2, 70, 1.0f, "mask map is larger than the heightfield"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMapWrap hf, mask;
        Init(hf, 64, 64, MAPTYPE_HF);
        Hills(hf);
        Init(mask, c.mx, c.my, MAPTYPE_BYTE, c.scale);
        FillBytes(mask, 1);
        const std::vector<float> before = Pixels(hf);
        EXPECT_FALSE(Erode(hf, mask));
        EXPECT_TRUE(ErrorContains(c.reason));
        EXPECT_EQ(Pixels(hf), before);
        EXPECT_FALSE(hf.GetBusyFlag());
        EXPECT_EQ(Byte(mask, 0, 0), 1);
    }
    // A design map wider than the height field gives blocks of 0.
    CMapWrap hf, dm;
    Init(hf, 16, 16, MAPTYPE_HF);
    Init(dm, 32, 32, MAPTYPE_DM);
    EXPECT_FALSE(calc_HF_ChannelPass(Group(), &hf, &dm, 1, 0, 0, 4, 0.2f, 0.5f, false));
    EXPECT_TRUE(ErrorContains("gives no block size"));
}

TEST_F(ChannelErosionTest, TheDiscFormChangesTheMapOnlyWithinItsReach)
{
    CMapWrap* pHF = MakeMap("HF", 96, 96);
    Hills(*pHF);
    const std::vector<float> before = Pixels(*pHF);
    CalcCall call("calc.HF.ErodeChannelAreaRad");
    call.SetHandle(0, MapVar("HF"));
    call.Set(1, int32_t{48});
    call.Set(2, int32_t{40});
    call.Set(3, int32_t{10});
    call.Set(4, int32_t{300}); // held at 255
    call.Set(6, int32_t{6});
    call.Set(7, 0.2f);
    ASSERT_TRUE(call.Run());
    EXPECT_TRUE(call.Rval());
    const std::vector<float> after = Pixels(*pHF);
    int changed = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
        {
            const size_t k = static_cast<size_t>(y) * 96 + static_cast<size_t>(x);
            const bool inReach = std::abs(x - 48) <= 16 && std::abs(y - 40) <= 16;
            if (!inReach)
                ASSERT_EQ(after[k], before[k]) << x << ", " << y;
            else if (after[k] != before[k])
                ++changed;
        }
    EXPECT_GT(changed, 0);

    // A failed calculation fails the call as well.
    MakeMap("Empty", 0, 0);
    CalcCall empty("calc.HF.ErodeChannelAreaRad");
    empty.SetHandle(0, MapVar("Empty"));
    EXPECT_FALSE(empty.Run());
    EXPECT_FALSE(empty.Rval());
}
class ChannelWorkersTest : public CalcWorkersTest
{
};

TEST_F(ChannelWorkersTest, PathsTracedOnWorkersErodeAsOneAfterTheOtherOnAnyStorage)
{
    // Blocks as large as the tiles walk the map in RAM and the mosaic in the
    // same order and draw the same starts. Paths of up to 40 steps cross
    // the tiles (and a wrapping map's edge); on a wrapping map two tiles
    // across they reach further than the map is wide.
    struct Case
    {
        int Side;
        bool Wrap;
        int MaxLength;
        uint64_t Sum; // of the eroded heights' bits, as one path after the other gives them
    };
    const Case cases[] = {{96, false, 40, 13257305326812745738ull},
                          {96, true, 40, 7014325484434623055ull},
                          {64, true, 70, 6245321903291304768ull},
                          {256, false, 16, 14353004298216483341ull}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "side " << c.Side << ", wrap " << c.Wrap);
        std::vector<std::vector<float>> results;
        for (int32_t workers : {1, 4})
            for (int mode : {MAPALLOC_RAM, MAPALLOC_VIRTUAL})
            {
                Workers(workers);
                CMapWrap hf, mask;
                ASSERT_TRUE(hf.InitMap2(c.Side, c.Side, MAPTYPE_HF, 1.0f, c.Wrap, mode, mode == MAPALLOC_RAM ? 0 : 32));
                Fill(hf, [](int x, int y) {
                    return static_cast<float>((x * 37 + y * 91) % 17) + 0.1f * static_cast<float>(x + 2 * y);
                });
                ASSERT_TRUE(mask.InitMap2(c.Side / 32, c.Side / 32, MAPTYPE_BYTE, 32.0f, c.Wrap, MAPALLOC_RAM, 0));
                for (int y = 0; y < mask.GetHeight(); ++y)
                    for (int x = 0; x < mask.GetWidth(); ++x)
                    {
                        const uint8_t two = 2;
                        ASSERT_TRUE(mask.SetPixel(x, y, &two));
                    }
                Group().TileOrderFlag = false;
                mySRand(kErosionSeed);
                ASSERT_TRUE(calc_HF_ErodeChannelEx(Group(), &hf, &mask, 1, c.MaxLength, 0.2f, 0.5f, false, false));
                results.push_back(Pixels(hf));
            }
        for (size_t k = 1; k < results.size(); ++k)
            EXPECT_EQ(results[k], results[0]) << "run " << k;
        uint64_t sum = 1469598103934665603ull; // FNV-1a
        for (const float v : results[0])
        {
            uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            sum = (sum ^ bits) * 1099511628211ull;
        }
        EXPECT_EQ(sum, c.Sum);
    }
}
} // namespace
