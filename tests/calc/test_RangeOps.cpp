// Height-field range operations: the rules of scale, slope, clip, shift and
// clamp by their registered names, the stored altitude range afterwards,
// the storage kinds and worker counts, the refusals, the abort, and the
// project's uses (the queued clamp, the script engine's clip, the import).
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "calc/steps/CalcBuiltins.h"
#include "calc/heightfield/RangeOps.h"
#include "calc/steps/QueuedOps.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"

using namespace m4tr::test;

namespace
{
// Each test starts with four workers. A test whose result depends on the worker count sets its own
// with another call to Workers.
class RangeOpsTest : public CalcWorkersTest
{
protected:
    void SetUp() override
    {
        CalcWorkersTest::SetUp();
        Workers(4);
    }
};

// --- The rules -------------------------------------------------------------------------------

TEST_F(RangeOpsTest, RegisteredOperationsChangeEveryAltitudeByTheirRule)
{
    // Eight pixels, listed row by row: entry i of a value list is the pixel at x = i % 4, y = i /
    // 4. The slope cases need this order to tell the x factor from the y factor.
    CMapWrap* pHF = MakeMap("HF", 4, 2, MAPTYPE_HF);
    CVar* pVar = MapVar("HF");
    // Both signs, zero, and values lying exactly on the limits the clip cases use (0, 50 and 100),
    // with 101 just past the last one. These show whether a limit itself is clipped.
    const std::vector<float> mixed = {-20.0f, -1.0f, 0.0f, 50.0f, 100.0f, 101.0f, 200.0f, 3.5f};
    struct Case
    {
        const char* What;
        const char* Name;
        std::vector<float> In;
        // Fills the arguments from index 1 on. Index 0 is the map in every case, and the loop
        // below sets it.
        std::function<void(CalcCall&)> Args;
        std::vector<float> Out;
    } const cases[] = {
        {"scale by 1 keeps values", "calc.HF.ScaleMap", mixed, [](CalcCall& c) { c.Set(1, 1.0f); }, mixed},
        {"scale by -2", "calc.HF.ScaleMap", mixed, [](CalcCall& c) { c.Set(1, -2.0f); },
         {40.0f, 2.0f, -0.0f, -100.0f, -200.0f, -202.0f, -400.0f, -7.0f}},
        {"shift by 0 keeps values", "calc.HF.ShiftMap", mixed, [](CalcCall& c) { c.Set(1, 0.0f); }, mixed},
        {"shift by 2.5", "calc.HF.ShiftMap", mixed, [](CalcCall& c) { c.Set(1, 2.5f); },
         {-17.5f, 1.5f, 2.5f, 52.5f, 102.5f, 103.5f, 202.5f, 6.0f}},
        {"clip mode 2 changes nothing", "calc.HF.ClipMap", mixed,
         [](CalcCall& c) {
             // With limit 0 and new value 0, clipping below would change -20 and clipping above
             // would change 50. An unchanged map therefore shows that mode 2 does neither.
             c.Set(1, 0.0f);
             c.Set(2, 0.0f);
             c.Set(3, int32_t{2});
         },
         mixed},
        {"clip mode 0 is strict", "calc.HF.ClipMap", mixed,
         [](CalcCall& c) {
             // The new value differs from the limit, so a clipped pixel can be told from one that
             // merely lies on the limit: 3.5 becomes 7, while 50 is not below 50 and stays.
             c.Set(1, 50.0f);
             c.Set(2, 7.0f);
             c.Set(3, int32_t{0});
         },
         {7.0f, 7.0f, 7.0f, 50.0f, 100.0f, 101.0f, 200.0f, 7.0f}},
        {"clip below 0 to 0", "calc.HF.ClipBelow", mixed,
         [](CalcCall& c) {
             c.Set(1, 0.0f);
             c.Set(2, 0.0f);
         },
         {0.0f, 0.0f, 0.0f, 50.0f, 100.0f, 101.0f, 200.0f, 3.5f}},
        {"clip above 100 to 50", "calc.HF.ClipAbove", mixed,
         [](CalcCall& c) {
             // The limit 100 itself stays; 101 and 200 both become 50, which is the set value and
             // not the limit.
             c.Set(1, 100.0f);
             c.Set(2, 50.0f);
         },
         {-20.0f, -1.0f, 0.0f, 50.0f, 100.0f, 50.0f, 50.0f, 3.5f}},
        {"slope by x on a flat map", "calc.HF.SlopeMap", std::vector<float>(8, 0.0f),
         [](CalcCall& c) {
             // The arguments are the x factor, the y factor and the offset. With only the x factor
             // set, both rows must read 0, 1, 2, 3.
             c.Set(1, 1.0f);
             c.Set(2, 0.0f);
             c.Set(3, 0.0f);
         },
         {0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 2.0f, 3.0f}},
        {"slope by x, y and offset", "calc.HF.SlopeMap", mixed,
         [](CalcCall& c) {
             // Each pixel gains 0.5 * x + 10 * y - 1. The last one, at x = 3, y = 1, goes from 3.5
             // to 3.5 + 1.5 + 10 - 1 = 14.
             c.Set(1, 0.5f);
             c.Set(2, 10.0f);
             c.Set(3, -1.0f);
         },
         {-21.0f, -1.5f, 0.0f, 50.5f, 109.0f, 110.5f, 210.0f, 14.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        // The cases share one map, so each writes its input afresh over what the case before it
        // left.
        SetValues(*pHF, c.In);
        float lo = 0.0f, hi = 0.0f;
        ASSERT_TRUE(pHF->GetMinMaxAlt(&lo, &hi)); // a valid stored range to be dropped
        // Cleared before the call, so that finding the flag set afterwards can only be the
        // operation's doing.
        ASSERT_TRUE(pHF->SetMapFlag(MAPFLAG_MODIFIED, false));
        CalcCall call(c.Name);
        call.SetHandle(0, pVar);
        c.Args(call);
        ASSERT_TRUE(call.Run());
        EXPECT_TRUE(call.Rval());
        // The inputs and factors are small binary fractions, so every result is exact and needs no
        // tolerance. The -0 that scaling 0 by -2 gives compares equal to 0.
        EXPECT_EQ(Pixels(*pHF), c.Out);
        EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
        EXPECT_FALSE(pHF->GetBusyFlag());
        // The range is found again from the new altitudes.
        EXPECT_FALSE(pHF->IsMinMaxValid());
        // This call makes the stored range valid again, so it has to come after the check that the
        // operation dropped it.
        ASSERT_TRUE(pHF->GetMinMaxAlt(&lo, &hi));
        EXPECT_EQ(lo, *std::min_element(c.Out.begin(), c.Out.end()));
        EXPECT_EQ(hi, *std::max_element(c.Out.begin(), c.Out.end()));
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(RangeOpsTest, ClampRescalesLinearlyAndStoresExactlyTheNewRange)
{
    CMapWrap* pHF = MakeMap("HF", 4, 2, MAPTYPE_HF);
    // The lowest value is 0 and the highest 100, so v becomes -1 + 2 * v / 100: 25 gives -0.5 and
    // 87.5 gives 0.75.
    SetValues(*pHF, {0.0f, 50.0f, 100.0f, 25.0f, 75.0f, 12.5f, 87.5f, 100.0f});
    CalcCall call("calc.HF.ClampMap");
    call.SetHandle(0, MapVar("HF"));
    call.Set(1, -1.0f);
    call.Set(2, 1.0f);
    call.Set(3, true);
    ASSERT_TRUE(call.Run());
    EXPECT_TRUE(call.Rval());
    EXPECT_EQ(Pixels(*pHF), (std::vector<float>{-1.0f, 0.0f, 1.0f, -0.5f, 0.5f, -0.75f, 0.75f, 1.0f}));
    // Here the clamp differs from the other operations, which drop the stored range: it leaves a
    // valid one. This is asked before GetMinMaxAlt, which would make the range valid by itself.
    EXPECT_TRUE(pHF->IsMinMaxValid());
    float lo = 0.0f, hi = 0.0f;
    ASSERT_TRUE(pHF->GetMinMaxAlt(&lo, &hi));
    EXPECT_EQ(lo, -1.0f);
    EXPECT_EQ(hi, 1.0f);
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_TRUE(LogContains("Clamping heightfield range"));
    EXPECT_TRUE(LogContains("calc_HF_ClampMap report:\r\n0.000000, 100.000000 -> -1.000000, 1.000000"));
    EXPECT_TRUE(Errors().empty());
}

// Every storage kind and worker count gives the result of a plain loop.
TEST_F(RangeOpsTest, StorageKindsAndWorkerCountsGiveThePlainResult)
{
    // Several bands of rows in RAM, a mosaic with cut edge tiles, and a map
    // whose mip levels must keep their sample points.
    CMapWrap* pRam = MakeMap("HF", 600, 500, MAPTYPE_HF);
    // 150 by 90 does not divide by the tile size 48: the last column of tiles is only 6 pixels
    // wide and the second row of tiles 42 high.
    CMapWrap mosaic;
    ASSERT_TRUE(mosaic.InitMap2(150, 90, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 48));
    ASSERT_TRUE(mosaic.IsMosaic());
    CMapWrap mipped;
    ASSERT_TRUE(mipped.InitMap2(150, 90, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    // Allocates the levels for steps 4 and 16. The loop below still has to initialise each as a
    // map of its own before anything can be written to it.
    ASSERT_TRUE(mxMip_Alloc(&mipped, 4, 16));
    for (int i = 0; i < mipped.GetMipMapList().nItems(); ++i)
    {
        // Each level is four times coarser than the one before: step 4 for i = 0 and 16 for i = 1.
        // Integer division then gives levels of 37 by 22 and 9 by 5 pixels.
        const int step = 4 << (2 * i);
        CVar* pLevelVar = nullptr;
        ASSERT_TRUE(mipped.GetMipMapList().GetItemI(i, &pLevelVar));
        auto* pLevel = static_cast<CMapWrap*>(pLevelVar->GetDataPtr());
        ASSERT_TRUE(pLevel->InitMap2(150 / step, 90 / step, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    }
    // Whole numbers from -40 to 60 in a pattern that varies along both axes, so a row or tile
    // handled twice, skipped or misplaced shows up.
    auto start = [](int x, int y) { return static_cast<float>((x * 7 + y * 13) % 101) - 40.0f; };
    struct Case
    {
        const char* What;
        CMapWrap* Map;
        int32_t Workers;
    } const cases[] = {
        {"RAM, one worker", pRam, 1},
        {"RAM, eight workers", pRam, 8},
        {"mosaic", &mosaic, 4},
        {"mip-mapped", &mipped, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Workers(c.Workers);
        Fill(*c.Map, start);
        // The last argument asks for progress. It is on for 8 and 4 workers and off for 1 and 3,
        // so both ways are walked.
        ASSERT_TRUE(calc_HF_SlopeMap(Group(), c.Map, 0.25f, -2.0f, 3.0f, c.Workers % 2 == 0));
        // Works on the result of the slope, so the expected value below must also add the slope
        // first and clip second.
        ASSERT_TRUE(calc_HF_ClipMap(Group(), c.Map, 0.0f, -5.0f, HFCLIP_BELOW, false));
        int wrong = 0;
        for (int y = 0; y < c.Map->GetHeight(); ++y)
            for (int x = 0; x < c.Map->GetWidth(); ++x)
            {
                // Every term is a multiple of 0.25 and small enough for a float to hold exactly,
                // so the comparison can be exact. At x = 10, y = 3 the start is 8 - 40 = -32 and
                // the slope 2.5 - 6 + 3 = -0.5; the sum -32.5 is below 0 and becomes -5.
                const float slope = (static_cast<float>(x) * 0.25f + static_cast<float>(y) * -2.0f) + 3.0f;
                float expected = start(x, y) + slope;
                expected = expected < 0.0f ? -5.0f : expected;
                // The counter rises only on a mismatch, since the comparison comes first. The
                // first three are printed and the rest only counted, which keeps a broken run on a
                // large map readable.
                if (Alt(*c.Map, x, y) != expected && ++wrong <= 3)
                    ADD_FAILURE() << x << ", " << y << ": " << Alt(*c.Map, x, y) << " != " << expected;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(c.Map->GetBusyFlag());
    }
    CMapWrap* pLevel4 = nullptr;
    CMapWrap* pLevel16 = nullptr;
    ASSERT_TRUE(mxMip_GetMipMap(&mipped, 4, &pLevel4));
    ASSERT_TRUE(mxMip_GetMipMap(&mipped, 16, &pLevel16));
    // A level pixel stands for the full-size pixel at its position times the step: 36 * 4 = 144
    // and 21 * 4 = 84. This is the last pixel of the level, as (8, 4) is of the coarser one.
    EXPECT_EQ(Alt(*pLevel4, 36, 21), Alt(mipped, 144, 84));
    EXPECT_EQ(Alt(*pLevel16, 8, 4), Alt(mipped, 128, 64));

    // The clamp runs tile by tile on the mosaic as well.
    ASSERT_TRUE(calc_HF_ClampMap(Group(), &mosaic, 0.0f, 1.0f, false));
    // Both start outside the new range, on the wrong side, so the first pixel read replaces them.
    // The range is taken from the pixels themselves, not from the one stored with the map.
    float lo = 2.0f, hi = -2.0f;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 150; ++x)
        {
            lo = std::min(lo, Alt(mosaic, x, y));
            hi = std::max(hi, Alt(mosaic, x, y));
        }
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
    EXPECT_TRUE(Errors().empty());
}

// --- Refusals and the abort -----------------------------------------------------------------

TEST_F(RangeOpsTest, BadMapsAndRangesAreRefusedWithTheirReasons)
{
    CMapWrap* pHF = MakeMap("HF", 4, 4, MAPTYPE_HF);
    CMapWrap* pByte = MakeMap("Bytes", 4, 4, MAPTYPE_BYTE);
    // Never initialised, so it has no type or size. It must be refused with the same reason as the
    // byte map, which is initialised but of another type.
    CMapWrap unset;
    // A flat map has the input range 5 to 5. Its width of zero leaves nothing to rescale by, hence
    // the first case's refusal.
    Fill(*pHF, [](int, int) { return 5.0f; });
    struct Case
    {
        std::function<bool()> Run;
        const char* Report;
    } const cases[] = {
        {[&] { return calc_HF_ClampMap(Group(), pHF, 0.0f, 1.0f, true); }, "calc_HF_ClampMap error:\r\n - invalid input range"},
        {[&] { return calc_HF_ScaleMap(Group(), nullptr, 2.0f, false); }, "calc_HF_ScaleMap error:\r\n - invalid map handle"},
        {[&] { return calc_HF_SlopeMap(Group(), &unset, 1.0f, 1.0f, 1.0f, false); },
         "calc_HF_SlopeMap error:\r\n - map not initialised as heightfield"},
        {[&] { return calc_HF_ShiftMap(Group(), pByte, 1.0f, false); },
         "calc_HF_ShiftMap error:\r\n - map not initialised as heightfield"},
        {[&] { return calc_HF_ClampMap(Group(), nullptr, 0.0f, 1.0f, false); },
         "calc_HF_ClampMap error:\r\n - invalid map handle"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Report);
        EXPECT_FALSE(c.Run());
        EXPECT_TRUE(HasError(c.Report));
    }
    // The report line of the clamp comes before its refusal.
    EXPECT_TRUE(LogContains("calc_HF_ClampMap report:\r\n5.000000, 5.000000 -> 0.000000, 1.000000"));

    // A new range that is empty or reversed.
    Fill(*pHF, [](int x, int) { return static_cast<float>(x); });
    // The map now runs from 0 to 3, so its input range is good and the refusal can only come from
    // the new range: 3 to 3 is empty, 3 to 2 reversed.
    for (float maxAlt : {3.0f, 2.0f})
    {
        EXPECT_FALSE(calc_HF_ClampMap(Group(), pHF, 3.0f, maxAlt, false));
        EXPECT_TRUE(HasError("calc_HF_ClampMap error:\r\n - invalid output range"));
    }
    EXPECT_EQ(Alt(*pHF, 3, 3), 3.0f);
    EXPECT_FALSE(pHF->GetBusyFlag());
}

TEST_F(RangeOpsTest, ABusyMapIsLeftAloneAndAFailedClampStoresNoRange)
{
    CMapWrap* pHF = MakeMap("HF", 4, 4, MAPTYPE_HF);
    Fill(*pHF, [](int x, int y) { return static_cast<float>(x + 4 * y); });
    float lo = 0.0f, hi = 0.0f;
    // Makes the stored range valid first; otherwise finding it invalid after the loop would prove
    // nothing.
    ASSERT_TRUE(pHF->GetMinMaxAlt(&lo, &hi));
    // The test plays the other holder of the map. An operation that is refused must not clear a
    // flag it did not set.
    ASSERT_TRUE(pHF->SetBusyFlag(true));
    struct Case
    {
        std::function<bool()> Run;
        const char* Report;
    } const cases[] = {
        {[&] { return calc_HF_ScaleMap(Group(), pHF, 2.0f, true); }, "calc_HF_ScaleMap error:\r\n - map is busy"},
        {[&] { return calc_HF_SlopeMap(Group(), pHF, 1.0f, 0.0f, 0.0f, false); }, "calc_HF_SlopeMap error:\r\n - map is busy"},
        {[&] { return calc_HF_ClipMap(Group(), pHF, 1.0f, 0.0f, 0, true); }, "calc_HF_ClipMap error:\r\n - map is busy"},
        {[&] { return calc_HF_ShiftMap(Group(), pHF, 1.0f, false); }, "calc_HF_ShiftMap error:\r\n - map is busy"},
        {[&] { return calc_HF_ClampMap(Group(), pHF, -1.0f, 1.0f, false); },
         "calc_HF_ClampMap error:\r\n - call to CMapWrap::Iterator failed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Report);
        EXPECT_FALSE(c.Run());
        EXPECT_TRUE(HasError(c.Report));
        EXPECT_TRUE(pHF->GetBusyFlag()); // still the other holder's
    }
    // The clamp that could not run leaves its range to be found again.
    EXPECT_FALSE(pHF->IsMinMaxValid());
    pHF->SetBusyFlag(false);
    // The range found again is that of the untouched pixels, 0 to 15, and not the -1 to 1 the
    // failed clamp was asked for.
    ASSERT_TRUE(pHF->GetMinMaxAlt(&lo, &hi));
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 15.0f);
    EXPECT_EQ(Alt(*pHF, 3, 3), 15.0f);
}

TEST_F(RangeOpsTest, AnAbortStopsTheWalkAfterTheCurrentRowAndFreesTheMap)
{
    // With one worker the rows are done in order, so exactly which row was finished when the abort
    // took effect is known.
    Workers(1);
    CMapWrap* pHF = MakeMap("HF", 8, 8, MAPTYPE_HF);
    Fill(*pHF, [](int, int) { return 1.0f; });
    float lo = 0.0f, hi = 0.0f;
    ASSERT_TRUE(pHF->GetMinMaxAlt(&lo, &hi));
    // The abort is requested before the operation starts, yet the first row is still done, because
    // the request is looked at only after a row.
    Group().Calc().Abort();
    EXPECT_FALSE(calc_HF_ScaleMap(Group(), pHF, 3.0f, true));
    EXPECT_TRUE(HasError("calc_HF_ScaleMap error:\r\n - User aborted calculation"));
    EXPECT_FALSE(pHF->GetBusyFlag());
    // One row has changed, so the map counts as modified and its old range no longer holds,
    // although the call failed.
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FALSE(pHF->IsMinMaxValid());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Alt(*pHF, x, y), y == 0 ? 3.0f : 1.0f) << x << ", " << y;

    // The abort still stands, so the next operation with progress fails too, with another reason
    // than the one that met the abort first.
    EXPECT_FALSE(calc_HF_ClipMap(Group(), pHF, 2.0f, 0.0f, HFCLIP_ABOVE, true));
    EXPECT_TRUE(HasError("calc_HF_ClipMap error:\r\n - Calculation aborted due to error"));
    // Without progress nothing polls the abort.
    EXPECT_TRUE(calc_HF_ShiftMap(Group(), pHF, 1.0f, false));
    // Row 7 was never scaled: its 1 plus the shift of 1 gives 2.
    EXPECT_EQ(Alt(*pHF, 7, 7), 2.0f);
}

TEST_F(RangeOpsTest, ProgressGoesToTheProjectWindowExceptAShiftOutsideACalculation)
{
    CMapWrap* pHF = MakeMap("HF", 8, 8, MAPTYPE_HF);
    // Asks for progress like the scale below, but no calculation is running, so the shift sets no
    // title in the window; its log line is written all the same.
    ASSERT_TRUE(calc_HF_ShiftMap(Group(), pHF, 1.0f, true));
    ASSERT_TRUE(calc_HF_ScaleMap(Group(), pHF, 2.0f, true));
    const std::vector<std::string> calls = Progress.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetTitle:Scaling heightfield"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetTitle:Shifting heightfield"), 0);
    EXPECT_TRUE(LogContains("Offsetting heightfield range"));
    EXPECT_TRUE(LogContains("Scaling heightfield range"));
    // The new map starts at 0, and the order counts: (0 + 1) * 2 = 2, whereas scaling first would
    // give 1.
    EXPECT_EQ(Alt(*pHF, 5, 5), 2.0f);
}

// --- The project's uses ---------------------------------------------------------------------

TEST_F(RangeOpsTest, TheQueuedClampRunsOnTheCalculationThread)
{
    // Holds the step registered for the length of the test. The destructor removes it even when a
    // failed ASSERT leaves the test early, so no later test finds it.
    struct StepGuard
    {
        StepGuard()
        {
            CQueuedOpCalculations calcs;
            calcs.HF_ClampMap = calc_HF_ClampMap;
            // The step runs long after this constructor has returned, so it takes its own copy of
            // calcs. EXPECT is used because an ASSERT cannot return from a constructor.
            EXPECT_TRUE(CCalcThread::RegisterStep(CALC_HF_CLAMP, [calcs](CMapGroup& g, CVarList*) {
                return MapGroup_HF_ClampMapThreadProc(g, calcs);
            }));
        }
        ~StepGuard() { CCalcThread::UnregisterStep(CALC_HF_CLAMP); }
    } step;
    CMapWrap* pHF = MakeMap("HF", 16, 16, MAPTYPE_HF);
    CMapWrap* pWM = MakeMap("WM", 16, 16, MAPTYPE_HF);
    Fill(*pHF, [](int x, int y) { return static_cast<float>(x + y); }); // 0..30

    ASSERT_TRUE(MapGroup_HF_ClampMapThreaded(Group(), 100.0f, 400.0f));
    // The call above only starts the clamp on the other thread. The pixels and flags may be read
    // only once that thread is done.
    Group().Calc().Join();
    EXPECT_EQ(Alt(*pHF, 0, 0), 100.0f);
    // The range 0 to 30 becomes 100 to 400, a factor of 10: x + y = 15 gives 100 + 150 = 250.
    EXPECT_EQ(Alt(*pHF, 15, 0), 250.0f);
    EXPECT_EQ(Alt(*pHF, 15, 15), 400.0f);
    float lo = 0.0f, hi = 0.0f;
    ASSERT_TRUE(pHF->GetMinMaxAlt(&lo, &hi));
    EXPECT_EQ(lo, 100.0f);
    EXPECT_EQ(hi, 400.0f);
    // The water map depends on the heights, so changing them must mark it as out of date.
    EXPECT_TRUE(pWM->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_EQ(View.ShownMaps(), (std::vector<std::string>{"HF"}));
    EXPECT_TRUE(LogContains("CMapWrap::Iterate - running 'Clamping heightfield'"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(RangeOpsTest, TheScriptEnginesClipRunsTheClipOnceRegistered)
{
    // Without the built-ins registered, the engine has no function to run for the name used below.
    ASSERT_TRUE(CALC_RegisterBuiltins());
    CMapWrap* pHF = MakeMap("HF", 4, 4, MAPTYPE_HF);
    Fill(*pHF, [](int x, int) { return static_cast<float>(x * 10); });

    COrvelProgram* pProgram = nullptr;
    COrvelBlock* pMain = nullptr;
    ASSERT_TRUE(GetScriptEngine().CreateProgram("Clip", &pProgram));
    ASSERT_TRUE(pProgram->CreateBlock("main", &pMain));
    COrvelFunc* pClip = nullptr;
    ASSERT_TRUE(pMain->AddFuncCall("calc_HF_ClipRange", &pClip));
    const TypePtr map{pHF, VarID_map};
    // The values are handed over by address together with a type id, so each variable's type has
    // to match its id; that is why the mode is an int32_t and not the enumerator itself.
    const float clipAlt = 15.0f, setAlt = -1.0f;
    const int32_t mode = HFCLIP_ABOVE;
    const bool progress = false;
    ASSERT_TRUE(pClip->Args().SetItemValueA("pMap", VarID_typeptr, &map));
    ASSERT_TRUE(pClip->Args().SetItemValueA("ClipAlt", VarID_float, &clipAlt));
    ASSERT_TRUE(pClip->Args().SetItemValueA("SetAlt", VarID_float, &setAlt));
    ASSERT_TRUE(pClip->Args().SetItemValueA("ClipMode", VarID_int, &mode));
    ASSERT_TRUE(pClip->Args().SetItemValueA("ShowProgress", VarID_bool, &progress));
    ASSERT_TRUE(GetScriptEngine().ExecuteBlock(pMain, nullptr));
    // Each row starts as 0, 10, 20, 30. The values 20 and 30 lie above 15 and become -1; 10 stays.
    EXPECT_EQ(Pixels(*pHF), (std::vector<float>{0, 10, -1, -1, 0, 10, -1, -1, 0, 10, -1, -1, 0, 10, -1, -1}));
    EXPECT_TRUE(Errors().empty());
}

// The import reads an image from disk, so this test needs the fixture with project files rather
// than the one above.
class RangeImportTest : public ProjectFilesTest
{
};

TEST_F(RangeImportTest, AnImportedGreyImageIsRescaledByTheClamp)
{
    const std::filesystem::path image = Root() / "img" / "grey.tst";
    // The pixels span 10 to 200, which is 190 wide, and the new range of -100 to 280 is 380 wide.
    // Each value v thus becomes -100 + (v - 10) * 2, so 20 gives -80.
    WriteTestMap(image, 4, 2, {10, 20, 30, 40, 50, 60, 70, 200});
    CVarList args;
    const std::string file = image.string();
    const float scale = 1.0f, lo = -100.0f, hi = 280.0f;
    const bool wrap = false, doVScale = true;
    ASSERT_TRUE(args.SetItemValueA("FileName", VarID_string, &file));
    ASSERT_TRUE(args.SetItemValueA("HorizScale", VarID_float, &scale));
    ASSERT_TRUE(args.SetItemValueA("WrapFlag", VarID_bool, &wrap));
    ASSERT_TRUE(args.SetItemValueA("DoVscale", VarID_bool, &doVScale));
    ASSERT_TRUE(args.SetItemValueA("MinAlt", VarID_float, &lo));
    ASSERT_TRUE(args.SetItemValueA("MaxAlt", VarID_float, &hi));
    ASSERT_TRUE(Group().HF_ImportFromImage(&args));
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetMap("HF", &pHF));
    EXPECT_EQ(Alt(*pHF, 0, 0), -100.0f);
    // A value inside the range may carry a rounding error from the rescaling, so it gets a
    // tolerance; the two ends must be met exactly.
    EXPECT_FLOAT_EQ(Alt(*pHF, 1, 0), -80.0f);
    EXPECT_EQ(Alt(*pHF, 3, 1), 280.0f);
    float min = 0.0f, max = 0.0f;
    ASSERT_TRUE(pHF->GetMinMaxAlt(&min, &max));
    EXPECT_EQ(min, -100.0f);
    EXPECT_EQ(max, 280.0f);
    // The report line shows that the clamp did the rescaling, and that it started from the range
    // found in the image.
    EXPECT_TRUE(LogContains("calc_HF_ClampMap report:\r\n10.000000, 200.000000 -> -100.000000, 280.000000"));
    EXPECT_TRUE(Errors().empty());
}
} // namespace
