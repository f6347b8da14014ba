// Fractal inflation: the new size and scales, the refusals, the alternating
// sample offset, the exact interpolation without roughness, the visit grid
// with the offset on several levels, wrapping, the original kept on an
// abort, the file-mosaic form and the queued request of the project.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "app/LocalSettings.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/Inflate.h"
#include "calc/steps/QueuedOps.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "vars/SettingsTree.h"
#include "support/ProcessorCount.h"

using namespace m4tr::test;

namespace
{
// A design map of one roughness everywhere.
void Roughness(CMapWrap& dm, uint8_t r)
{
    DMPixel px;
    px.FracRough = r;
    for (int w = 0; w < dm.GetHeight(); ++w)
        for (int u = 0; u < dm.GetWidth(); ++u)
            ASSERT_TRUE(dm.SetPixel(u, w, &px));
}

// Frees the project map of that name, if any, to be made anew.
const char* Freed(const char* name)
{
    // GetMap can succeed and still hand back a null pointer, so both are tested before freeing. A
    // name not yet in use passes through untouched.
    CMapWrap* pOld = nullptr;
    if (GetMap(name, &pOld) && pOld)
        pOld->FreeMap(true);
    // Handing the name back lets the call sit inside MakeMap's argument list. Arguments are
    // evaluated before the call, so the old map is gone by the time the new one is made.
    return name;
}

// Each test starts with the offset counter at 0 and a fixed seed, so the first inflation shifts
// its samples by one pixel and rough results repeat. DM and HF remake their map under a fixed
// name, so a second call in one test replaces what the first one built.
class InflateTest : public CalcTest
{
protected:
    void SetUp() override
    {
        CalcTest::SetUp();
        Group().InflateOffsetBalance = 0;
        mySRand(77);
    }
    CMapWrap* DM(int nx, int ny, uint8_t r)
    {
        CMapWrap* pDM = MakeMap(Freed("DM"), nx, ny, MAPTYPE_DM);
        Roughness(*pDM, r);
        return pDM;
    }
    // Pixels needed from an earlier HF map have to be copied out before this is called again,
    // because the map of that name is freed first.
    CMapWrap* HF(int nx, int ny, const std::function<float(int, int)>& f, float scale = 10.0f, bool wrap = false)
    {
        CMapWrap* pHF = MakeMap(Freed("HF"), nx, ny, MAPTYPE_HF);
        EXPECT_TRUE(pHF->SetHorizScale(scale));
        pHF->SetWrapFlag(wrap);
        Fill(*pHF, f);
        return pHF;
    }
};

TEST_F(InflateTest, GrowsByTheLevelsAndSetsTheProjectsTileSizeAndScale)
{
    // 512 / 128 gives 4 heightfield pixels to a design map cell. One level doubles the side to
    // 1024, so the cell becomes 8 pixels, and the horizontal scale halves from 40 to 20 because
    // the same ground is now covered by twice the pixels.
    CMapWrap* pHF = HF(512, 512, [](int x, int y) { return static_cast<float>(x - y); }, 40.0f);
    CMapWrap* pDM = DM(128, 128, 100);
    ASSERT_TRUE(calc_HF_Inflate(Group(), pHF, pDM, 1, 1.0f));
    EXPECT_EQ(pHF->GetWidth(), 1024);
    EXPECT_EQ(pHF->GetHeight(), 1024);
    EXPECT_FLOAT_EQ(pHF->GetHorizScale(), 20.0f);
    EXPECT_EQ(Group().GetCurTileSizeDM(), 8);
    EXPECT_FLOAT_EQ(Group().GetCurHorizScaleHF(), 20.0f);
    CMapWrap* pNamed = nullptr;
    ASSERT_TRUE(GetMap("HF", &pNamed));
    // The result has to end up in the object the caller passed in, so that pointers held from
    // before the call still reach the project's heightfield.
    EXPECT_EQ(pNamed, pHF);
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(InflateTest, RefusalsLeaveTheHeightfieldAsItWas)
{
    // The width is what breaks the ratio: 100 = 64 + 36. The corner pixel checked below holds 99 +
    // 39 = 138, so a heightfield touched in spite of the refusal would show.
    CMapWrap* pHF = HF(100, 40, [](int x, int y) { return static_cast<float>(x + y); });
    CMapWrap* pDM = DM(64, 64, 0);
    EXPECT_FALSE(calc_HF_Inflate(Group(), pHF, pDM, 1, 1.0f));
    EXPECT_TRUE(HasError("calc_HF_Inflate error\r\n - remainder in HF/DM ratio (100 % 64 = 36)"));
    EXPECT_EQ(pHF->GetWidth(), 100);
    EXPECT_EQ(Alt(*pHF, 99, 39), 138.0f);

    // Two cases pass a good map of the wrong type: the heightfield given as the design map, and
    // the design map given as the heightfield. Both are expected to be reported as not
    // initialised, the same wording for either side.
    struct Case
    {
        CMapWrap* HF;
        CMapWrap* DM;
        const char* Error;
    } const cases[] = {
        {nullptr, pDM, "calc_HF_Inflate error:\r\n - invaid handle to HF"},
        {pHF, nullptr, "calc_HF_Inflate error:\r\n - invaid handle to DM"},
        {pHF, pHF, "calc_HF_Inflate error:\r\n - DM is not initialised"},
        {pDM, pDM, "calc_HF_Inflate error:\r\n - HF is not initialised"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(calc_HF_Inflate(Group(), c.HF, c.DM, 1, 1.0f));
        EXPECT_TRUE(HasError(c.Error)) << c.Error;
    }
    // A refused call must not advance the counter, otherwise the next accepted inflation would
    // take the other offset.
    EXPECT_EQ(Group().InflateOffsetBalance, 0);
}

TEST_F(InflateTest, ResultsAboveTheLimitAreRefusedBeforeAnyAllocation)
{
    // 4096 x 4096 doubled is exactly the limit; one row more is over it. The
    // accepted case is checked through the rule alone (it would allocate
    // 256 MB); the refused one runs, and refuses before allocating.
    EXPECT_TRUE(calc_HF_InflateSizeAllowed(4096, 4096, 1));
    // 1024 doubled three times is 8192, again exactly the limit.
    EXPECT_TRUE(calc_HF_InflateSizeAllowed(1024, 1024, 3));
    EXPECT_FALSE(calc_HF_InflateSizeAllowed(4096, 4097, 1));
    // One pixel over 14 levels would be 16384 wide, which is over the limit. Forty levels go past
    // what a 32-bit size can be shifted by, so the rule has to refuse them and not be misled by a
    // wrapped, small result.
    EXPECT_FALSE(calc_HF_InflateSizeAllowed(1, 1, 14));
    EXPECT_FALSE(calc_HF_InflateSizeAllowed(1, 1, 40));

    // The pixels are left unfilled, since the run has to stop before reading them. 4097 also
    // leaves a remainder over the design map's 64, yet the message expected is the one about the
    // size.
    CMapWrap* pHF = MakeMap("HF", 4096, 4097, MAPTYPE_HF);
    CMapWrap* pDM = DM(64, 64, 0);
    EXPECT_FALSE(calc_HF_Inflate(Group(), pHF, pDM, 1, 1.0f));
    EXPECT_TRUE(HasError("calc_HF_Inflate error:\r\n - cannot inflate to a map size larger than 8192 x 8192. \r\n"
                         "   (8192 x 8194 was attempted, with a DM of 64 x 64.)"));
    EXPECT_EQ(pHF->GetHeight(), 4097);
    EXPECT_FALSE(pHF->GetBusyFlag());
}

TEST_F(InflateTest, TheSampleOffsetAlternatesWithTheProjectsCounter)
{
    // Full roughness moves the new pixels, so the exact comparison below also shows that the
    // samples themselves are left alone.
    CMapWrap* pDM = DM(4, 4, 255);
    const auto orig = [](int x, int y) { return static_cast<float>(7 * x + 31 * y); };
    // The counter is deliberately not reset between the turns: starting at 0 it gives offset 1,
    // the value that run leaves gives offset 0, and the 0 left then gives offset 1 again.
    for (const int s : {1, 0, 1})
    {
        SCOPED_TRACE(s);
        CMapWrap* pHF = HF(4, 4, orig);
        ASSERT_TRUE(calc_HF_Inflate(Group(), pHF, pDM, 1, 1.0f));
        // Sample (i, j) lands on (s + 2i, s + 2j). With s = 1 the last sample (3, 3) falls on (7,
        // 7), the far corner of the 8 x 8 result; with s = 0 it falls on (6, 6) and the far edge
        // is all new pixels.
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(Alt(*pHF, s + 2 * i, s + 2 * j), orig(i, j)) << i << ", " << j;
        EXPECT_EQ(Group().InflateOffsetBalance, s == 1 ? 4 * 32768 / 8 : 0);
    }
}

TEST_F(InflateTest, WithoutRoughnessOrFactorTheNewPixelsAreThePlainInterpolation)
{
    // Samples 0, 4 / 8, 12 land on the odd pixels of 4 x 4; the rest worked
    // out by hand from the neighbour and extrapolation rules.
    const float want[4][4] = {
        {0.0f, 2.0f / 3.0f, 2.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 4.0f},
        {4.0f, 13.0f / 3.0f, 6.0f, 0.0f},
        {0.0f, 8.0f, 0.0f, 12.0f},
    };
    // Only the pixels marked true are compared; the zeros in the table above at the other places
    // are mere filler. Genuine zeros, such as the sample at (1, 1), are marked true.
    const bool known[4][4] = {
        {true, true, true, false},
        {false, true, false, true},
        {true, true, true, false},
        {false, true, false, true},
    };
    // Either value alone has to silence the roughness: a design map of 0 with the full factor, or
    // the roughest map with a factor of 0.
    struct Case
    {
        uint8_t Roughness;
        float Factor;
    } const cases[] = {{0, 1.0f}, {255, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Roughness);
        // Without the reset the second case would take offset 0, and the samples would land on the
        // even pixels instead of the odd ones the table assumes.
        Group().InflateOffsetBalance = 0;
        CMapWrap* pHF = HF(2, 2, [](int x, int y) { return static_cast<float>(4 * x + 8 * y); });
        CMapWrap* pDM = DM(2, 2, c.Roughness);
        ASSERT_TRUE(calc_HF_Inflate(Group(), pHF, pDM, 1, c.Factor));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (known[y][x])
                {
                    EXPECT_FLOAT_EQ(Alt(*pHF, x, y), want[y][x]) << x << ", " << y;
                }
    }
    // With both, the new pixels move.
    Group().InflateOffsetBalance = 0;
    CMapWrap* pHF = HF(2, 2, [](int x, int y) { return static_cast<float>(4 * x + 8 * y); });
    ASSERT_TRUE(calc_HF_Inflate(Group(), pHF, DM(2, 2, 255), 1, 1.0f));
    // The smooth value at (2, 2) is the mean of the four samples around it, (0 + 4 + 8 + 12) / 4 =
    // 6. Roughness has to move it, while the sample 12 at (3, 3) stays exact.
    EXPECT_NE(Alt(*pHF, 2, 2), 6.0f);
    EXPECT_EQ(Alt(*pHF, 3, 3), 12.0f);
}

TEST_F(InflateTest, EveryLevelVisitsTheMidpointsOfTheShiftedSamples)
{
    // A plane stays a plane away from the borders only when each turn takes
    // the points halfway between those already set; the samples themselves
    // are never visited again, whatever the roughness.
    const auto plane = [](int i, int j) { return static_cast<float>(3 * i - 2 * j); };
    for (const int s : {1, 0})
    {
        SCOPED_TRACE(s);
        // A counter of 0 leads to offset 1 and a counter of 1 to offset 0, so each offset can be
        // picked directly.
        Group().InflateOffsetBalance = s == 1 ? 0 : 1;
        CMapWrap* pHF = HF(16, 16, plane);
        ASSERT_TRUE(calc_HF_Inflate(Group(), pHF, DM(16, 16, 0), 2, 1.0f));
        ASSERT_EQ(pHF->GetWidth(), 64);
        // Two levels put 4 pixels between samples, so pixel x stands for sample position (x - s) /
        // 4. With s = 1, pixel (17, 17) is sample (4, 4) and holds 12 - 8 = 4. The window from 16
        // to 47 stays clear of the borders, where extrapolation bends the plane.
        for (int y = 16; y < 48; ++y)
            for (int x = 16; x < 48; ++x)
                ASSERT_NEAR(Alt(*pHF, x, y), (3.0f * (x - s) - 2.0f * (y - s)) / 4.0f, 1e-3f) << x << ", " << y;

        // The smooth run has changed the counter, so it is set again to give the rough run the
        // same offset.
        Group().InflateOffsetBalance = s == 1 ? 0 : 1;
        CMapWrap* pRough = HF(16, 16, plane);
        ASSERT_TRUE(calc_HF_Inflate(Group(), pRough, DM(16, 16, 255), 2, 1.0f));
        // The shift is one of s pixels in the final map, not one for each level: applied at both
        // levels, an offset of 1 would put sample 0 at pixel 3 instead of pixel 1.
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(Alt(*pRough, s + 4 * i, s + 4 * j), plane(i, j)) << i << ", " << j;
    }
}

TEST_F(InflateTest, AWrappingHeightfieldDrawsAcrossItsEdges)
{
    // Shifting a wrapping map by one pixel shifts its inflation by o pixels:
    // no pixel sees an edge. A plain map's borders break that.
    const auto ground = [](int x, int y) { return static_cast<float>((x * 37 + y * 11) % 17); };
    const auto shifted = [&](int x, int y) { return ground((x + 1) % 8, (y + 1) % 8); };
    for (const bool wrap : {true, false})
    {
        SCOPED_TRACE(wrap);
        // With zero roughness the random draws cannot make the two inflations differ, which leaves
        // the edges as the one possible cause.
        CMapWrap* pDM = DM(8, 8, 0);
        Group().InflateOffsetBalance = 0;
        CMapWrap* pA = HF(8, 8, ground, 10.0f, wrap);
        ASSERT_TRUE(calc_HF_Inflate(Group(), pA, pDM, 2, 1.0f));
        // Both maps use the name "HF", so the first result is copied before the second is built.
        const std::vector<float> a = Pixels(*pA);
        Group().InflateOffsetBalance = 0;
        CMapWrap* pB = HF(8, 8, shifted, 10.0f, wrap);
        ASSERT_TRUE(calc_HF_Inflate(Group(), pB, pDM, 2, 1.0f));
        int differ = 0;
        // One source pixel becomes four after two levels, so pixel (x, y) of the shifted map is
        // matched with (x + 4, y + 4) modulo 32. Pixel (30, 0), for example, is matched with (2,
        // 4) across the edge.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                differ += Alt(*pB, x, y) != a[static_cast<size_t>(((y + 4) % 32) * 32 + (x + 4) % 32)] ? 1 : 0;
        if (wrap)
            EXPECT_EQ(differ, 0);
        else
            EXPECT_GT(differ, 0);
    }
}

TEST_F(InflateTest, AnAbortedInflationKeepsTheOriginalHeightfield)
{
    const auto ground = [](int x, int y) { return static_cast<float>(x * y); };
    CMapWrap* pHF = HF(32, 16, ground, 8.0f);
    CMapWrap* pDM = DM(8, 8, 50);
    const std::vector<float> before = Pixels(*pHF);
    // The abort is raised before the call, so the run meets it while working and has to give up
    // without having replaced the size, the scale or a single pixel.
    Group().Calc().Abort();
    EXPECT_FALSE(calc_HF_Inflate(Group(), pHF, pDM, 2, 1.0f));
    EXPECT_TRUE(HasError("calc_HF_Inflate error\r\n - operation aborted due to errors"));
    ASSERT_EQ(pHF->GetWidth(), 32);
    ASSERT_EQ(pHF->GetHeight(), 16);
    EXPECT_FLOAT_EQ(pHF->GetHorizScale(), 8.0f);
    EXPECT_EQ(Pixels(*pHF), before);
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
}

TEST_F(InflateTest, AVirtualMosaicInflatesLikeTheSameMapInRam)
{
    const auto ground = [](int x, int y) { return static_cast<float>((x * 13 + y * 7) % 23); };
    CMapWrap* pRam = HF(48, 48, ground);
    CMapWrap* pDM = DM(12, 12, 0);
    ASSERT_TRUE(calc_HF_Inflate(Group(), pRam, pDM, 2, 1.0f));
    CMapWrap mosaic;
    // Tiles of 16 cut the 48 x 48 map into 3 x 3, so neighbours have to be read across tile
    // borders. The map is a local object outside the project's names, which leaves the in-memory
    // result in "HF" for the comparison.
    ASSERT_TRUE(mosaic.InitMap2(48, 48, MAPTYPE_HF, 10.0f, false, MAPALLOC_VIRTUAL, 16));
    Fill(mosaic, ground);
    Group().InflateOffsetBalance = 0;
    ASSERT_TRUE(calc_HF_Inflate(Group(), &mosaic, pDM, 2, 1.0f)) << ::testing::PrintToString(Errors());
    ASSERT_EQ(mosaic.GetWidth(), 192);
    EXPECT_EQ(Pixels(mosaic), Pixels(*pRam));
    EXPECT_FALSE(mosaic.GetBusyFlag());
}

// --- The file-mosaic form ------------------------------------------------------------------

class InflateMosaicTest : public ProjectFilesTest
{
protected:
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        // One format may hold a mosaic and the other may do everything but that. The first serves
        // the successful runs and the second the refusal by name.
        ASSERT_TRUE(AddFormat("Generic maps.HF", "hfz", FILECFG_ALL, true));
        ASSERT_TRUE(AddFormat("Generic maps.HF", "flt", FILECFG_ALL & ~FILECFG_MOSAIC, true));
        Group().InflateOffsetBalance = 0;
    }
    // "calc.HF.InflateMosaic" from "Src" into "Dest" in tiles of the size,
    // two levels over "DM"; the call's own result.
    void InflateByName(int32_t tileSize)
    {
        // The slots follow the arguments of calc_HF_InflateMosaic after the group. Slots 2 and 3,
        // where the direct call further down passes two strings, are left unset.
        CalcCall call("calc.HF.InflateMosaic");
        call.SetHandle(0, MapVar("Src"));
        call.SetHandle(1, MapVar("Dest"));
        call.Set<int32_t>(4, tileSize);
        // With no format given the run has to choose one itself; the test below expects it to
        // settle on the native "hfz".
        call.Set<CVar*>(5, nullptr);
        call.SetHandle(6, MapVar("DM"));
        call.Set<int32_t>(7, 2);
        call.Set<float>(8, 1.0f);
        // Run tells whether the call could be made, Rval what the function returned, so both are
        // needed. These assertions only leave this helper, which is why its callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(call.Run());
        ASSERT_TRUE(call.Rval()) << ::testing::PrintToString(Errors());
    }
    static const std::function<float(int, int)> Ground;
};

const std::function<float(int, int)> InflateMosaicTest::Ground = [](int x, int y) {
    return static_cast<float>((x * 29 + y * 5) % 31);
};

TEST_F(InflateMosaicTest, TheRegisteredNameWritesTheSameMapAsTheInMemoryForm)
{
    CMapWrap* pDM = MakeMap("DM", 16, 16, MAPTYPE_DM);
    Roughness(*pDM, 0);
    CMapWrap* pRam = MakeMap("Ram", 64, 48, MAPTYPE_HF);
    m4tr::test::Fill(*pRam, Ground);
    ASSERT_TRUE(calc_HF_Inflate(Group(), pRam, pDM, 2, 1.0f));

    CMapWrap* pSrc = MakeMap("Src", 64, 48, MAPTYPE_HF);
    m4tr::test::Fill(*pSrc, Ground);
    CMapWrap* pDest = nullptr;
    MapVar("Dest");
    ASSERT_TRUE(GetMap("Dest", &pDest));
    Group().InflateOffsetBalance = 0;
    // Read after the in-memory run, so that only the walks of the mosaic run count towards the
    // flips.
    const bool order = Group().TileOrderFlag.load();
    ASSERT_NO_FATAL_FAILURE(InflateByName(64));
    ASSERT_TRUE(pDest->IsMosaic());
    // 64 x 48 over two levels is 256 x 192, which is 4 x 3 tiles of 64.
    EXPECT_EQ(pDest->GetMosaicTilesX() * pDest->GetMosaicTilesY(), 12);
    EXPECT_EQ(pDest->GetFormat()->GetFileExt(), "hfz");
    EXPECT_EQ(Pixels(*pDest), Pixels(*pRam));
    // A successful run uses up its source: the map is freed, and whoever wants to inflate it again
    // has to build it anew.
    EXPECT_FALSE(pSrc->IsInitialised());
    EXPECT_FALSE(pDest->GetBusyFlag());
    EXPECT_EQ(Group().GetCurTileSizeDM(), 16);
    EXPECT_EQ(Group().InflateOffsetBalance, 16 * 256 / 256);
    // The copy and two passes on each of two levels: five walks, five flips.
    EXPECT_EQ(Group().TileOrderFlag.load(), !order);
}

TEST_F(InflateMosaicTest, FormatsThatCannotHoldAMosaicAreRefusedByName)
{
    CMapWrap* pDM = MakeMap("DM", 8, 8, MAPTYPE_DM);
    CMapWrap* pSrc = MakeMap("Src", 16, 16, MAPTYPE_HF);
    m4tr::test::Fill(*pSrc, Ground);
    CVar wrongType;
    ASSERT_TRUE(wrongType.Create(VarID_int, "n"));
    struct Case
    {
        CVar* Format;
        const char* Error;
    } const cases[] = {
        {GetFormatByExt(nullptr, MAPTYPE_HF, "flt"),
         "calc_HF_InflateMosaic error\r\n - Cannot use non-native/non-mosaic format 'flt'.\r\n"
         " - Please select a 'native' heightfield format in the file preferences window."},
        {&wrongType, "calc_HF_InflateMosaic error\r\n - format data is incorrect type"},
    };
    for (const Case& c : cases)
    {
        // The destination is remade for each case, while the source is shared. A refusal must
        // therefore leave the source filled and not busy, unlike a success, which frees it.
        EXPECT_FALSE(calc_HF_InflateMosaic(Group(), pSrc, MakeMap(Freed("Dest"), 8, 8, MAPTYPE_HF), "", "", 64,
                                           c.Format, pDM, 1, 1.0f));
        EXPECT_TRUE(HasError(c.Error)) << ::testing::PrintToString(Errors());
        EXPECT_TRUE(pSrc->IsInitialised());
        EXPECT_FALSE(pSrc->GetBusyFlag());
    }
}

// --- The project's queued request --------------------------------------------------------------

class InflateQueuedTest : public InflateTest
{
protected:
    void SetUp() override
    {
        InflateTest::SetUp();
        ASSERT_TRUE(CALC_RegisterQueuedOpSteps());
    }
    void TearDown() override
    {
        // The calculation thread has to finish before the steps it may be running are
        // unregistered.
        Group().Calc().Join();
        CALC_UnregisterQueuedOpSteps();
        InflateTest::TearDown();
    }
};

TEST_F(InflateQueuedTest, TheQueuedRequestInflatesTheProjectsHeightfieldOnTheCalculationThread)
{
    CMapWrap* pHF = HF(16, 16, [](int x, int y) { return static_cast<float>(x + y); });
    DM(8, 8, 80);
    // The request takes no map pointers, so the maps have to be in the project under the names the
    // helpers gave them. Two levels turn 16 into 64, and 64 / 8 gives the tile size of 8.
    ASSERT_TRUE(MapGroup_HF_InflateThreaded(Group(), 2));
    // Nothing may read the heightfield before the join, because the calculation thread is still
    // writing it.
    Group().Calc().Join();
    EXPECT_EQ(pHF->GetWidth(), 64);
    EXPECT_EQ(pHF->GetHeight(), 64);
    EXPECT_TRUE(HasError("Heightfield is now 64 x 64"));
    EXPECT_EQ(Group().GetCurTileSizeDM(), 8);
    EXPECT_TRUE(Progress.Saw("SetTitle:Inflating heightfield"));
}
} // namespace

namespace
{
// With roughness every new point takes its own draw of the generator: the
// tiles of a turn on eight workers give the map one worker gives walking the
// tiles in order, and leave the generator where that walk leaves it.
TEST_F(InflateMosaicTest, RoughTilesOnTheWorkersDrawWhatTheWalkInTileOrderDraws)
{
    // Eight processors are set up here so that the number of workers does not hang on the machine
    // running the test.
    m4tr::test::ProcessorCount processors(8);
    const bool on = true;
    ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on));
    CMapWrap* pDM = MakeMap("DM", 16, 16, MAPTYPE_DM);
    Roughness(*pDM, 200);
    std::vector<float> maps[2];
    int next[2] = {};
    for (int32_t workers : {1, 8})
    {
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &workers));
        // The run frees its source, so each turn needs a fresh one of the same content.
        CMapWrap* pSrc = MakeMap(Freed("Src"), 64, 48, MAPTYPE_HF);
        m4tr::test::Fill(*pSrc, Ground);
        MapVar("Dest");
        // Offset, walking direction and seed all carry over from one run to the next. Each is set
        // again here, so that the number of workers is the only difference.
        Group().InflateOffsetBalance = 0;
        Group().TileOrderFlag = false;
        mySRand(5);
        ASSERT_NO_FATAL_FAILURE(InflateByName(32));
        CMapWrap* pDest = nullptr;
        ASSERT_TRUE(GetMap("Dest", &pDest));
        ASSERT_EQ(pDest->GetMosaicTilesX() * pDest->GetMosaicTilesY(), 48);
        maps[workers > 1] = Pixels(*pDest);
        // The next draw shows where the generator stands. Equal maps alone would not reveal a run
        // that took extra numbers or left some untaken.
        next[workers > 1] = myRandInt();
        ASSERT_TRUE(pDest->FreeMap(true));
    }
    // The tree outlives this test, so the branch with the thread settings is removed to keep them
    // out of later tests.
    if (const int index = SettingsTree().FindItemA("Local"); index >= 0)
        SettingsTree().DeleteItemI(index);
    EXPECT_EQ(maps[1], maps[0]);
    EXPECT_EQ(next[1], next[0]);
}
} // namespace
