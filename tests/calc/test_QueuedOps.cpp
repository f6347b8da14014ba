// Queued heightfield and map operations: requests taken before they are
// read, map pointers checked against the project's maps, refused starts
// taking their request back, the maps marked stale, resample settings and
// the inclusive crop rectangle.
#include "HostFnTestSupport.h"
#include "ProjectTestEnv.h"
#include "calc/steps/QueuedOps.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"

using m4tr::test::Gate;
using m4tr::test::ProjectTest;

namespace
{
// Atomic because the test sets it while the step reads it on the calculation's thread. HeldStep is
// a plain function with no access to the fixture, so the gate has to be reached through a global.
std::atomic<Gate*> g_Release{nullptr};
bool HeldStep(CMapGroup&, CVarList*)
{
    // Loaded once, so the pointer that is tested is the one waited on even if the test clears the
    // global meanwhile. With no gate set the step returns at once.
    if (Gate* pGate = g_Release.load())
        pGate->Wait();
    return true;
}

class QueuedOpsTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Calcs is still empty here. A test that runs a step on the calculation thread fills in
        // its fake and then calls Rebind.
        ASSERT_TRUE(CALC_RegisterQueuedOpSteps(Calcs));
        // The design map has type 10 and the rest type 20; all are 8 x 8, the size the later index
        // sums and the inflation report rely on.
        for (const char* name : {"DM", "HF", "WM", "WS", "AM", "TN", "LM", "TX"})
            ASSERT_NE(MakeMap(name, 8, 8, std::string(name) == "DM" ? 10 : 20), nullptr);
        ASSERT_TRUE(GetMap("HF", &pHF));
        ASSERT_TRUE(GetMap("DM", &pDM));
    }
    void TearDown() override
    {
        // The order matters. The gate opens first, or Join would wait for ever on a held step.
        // Only after Join is no step left that could read g_Release or run a registered
        // calculation, so both can be cleared before the project goes.
        Release.Open();
        Group().Calc().Join();
        g_Release = nullptr;
        CALC_UnregisterQueuedOpSteps();
        ProjectTest::TearDown();
    }
    // Registers the steps again with the calculations stood in so far.
    void Rebind()
    {
        CALC_UnregisterQueuedOpSteps();
        ASSERT_TRUE(CALC_RegisterQueuedOpSteps(Calcs));
    }
    bool Invalid(const char* name) { return GetMapFlag(name, MAPFLAG_INVALID); }
    // Gives -1 when the stack was never made or holds no list, and 0 when it exists but is empty.
    // Tests of refused starts accept either by checking for at most 0.
    int StackSize(const char* stack)
    {
        CVar* pVar = nullptr;
        return Group().WorkList().GetItem(stack, &pVar) && pVar && pVar->GetList() ? pVar->GetList()->nItems() : -1;
    }
    // Pushes a clamp request by hand, with a map pointer of any type.
    void PushClamp(void* pMap, VarID id)
    {
        // Writes the request straight onto the stack and starts nothing, which gets pointers past
        // the checks of the normal call. The test then runs the thread procedure itself, on its
        // own thread.
        CVarList* pStack = nullptr;
        ASSERT_TRUE(Group().WorkList().GetOrCreateList("HF.Clamp", &pStack));
        CVar* pRequest = nullptr;
        ASSERT_TRUE(pStack->Create(VarID_varlist, nullptr, &pRequest));
        const float lo = 0.0f, hi = 1.0f;
        const TypePtr ptr{pMap, id};
        ASSERT_TRUE(pRequest->GetList()->AddValue(VarID_float, "MinAlt", &lo));
        ASSERT_TRUE(pRequest->GetList()->AddValue(VarID_float, "MaxAlt", &hi));
        ASSERT_TRUE(pRequest->GetList()->AddValue(VarID_typeptr, "MapPtr", &ptr));
    }
    CMapWrap* pHF = nullptr;
    CMapWrap* pDM = nullptr;
    // What the steps run: nothing until a test stands something in.
    CQueuedOpCalculations Calcs;
    Gate Release;
};

// The start only queues the request, so what the fake saw is checked after Join; before that its
// thread may still be writing. The stack must end empty and only the height field be shown.
TEST_F(QueuedOpsTest, ClampRunsItsCalculationAndMarksTheFollowingMapsStale)
{
    std::vector<float> seen;
    bool result = true;
    Calcs.HF_ClampMap = [&](CMapGroup&, CMapWrap* pMap, float minAlt, float maxAlt, bool progress) {
        EXPECT_EQ(pMap, pHF);
        seen.push_back(minAlt);
        seen.push_back(maxAlt);
        EXPECT_TRUE(progress);
        return result;
    };
    Rebind();
    ASSERT_TRUE(MapGroup_HF_ClampMapThreaded(Group(), -5.0f, 50.0f));
    Group().Calc().Join();
    EXPECT_EQ(seen, (std::vector<float>{-5.0f, 50.0f}));
    for (const char* name : {"WM", "WS", "AM", "TN", "LM", "TX"})
        EXPECT_TRUE(Invalid(name)) << name;
    // The design map comes before the height field, so a change to the latter does not make it
    // stale.
    EXPECT_FALSE(Invalid("DM"));
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_EQ(StackSize("HF.Clamp"), 0);
    EXPECT_EQ(View.ShownMaps(), (std::vector<std::string>{"HF"}));
}

// The start still returns true, as it tells only that the calculation began. A failed clamp may
// have changed some pixels already, so the map counts as modified, but the maps that follow are
// not marked.
TEST_F(QueuedOpsTest, FailedClampMarksTheHeightfieldModifiedButNothingStale)
{
    Calcs.HF_ClampMap = [](CMapGroup&, CMapWrap*, float, float, bool) { return false; };
    Rebind();
    ASSERT_TRUE(MapGroup_HF_ClampMapThreaded(Group(), 0.0f, 1.0f));
    Group().Calc().Join();
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FALSE(Invalid("WM"));
    EXPECT_FALSE(Invalid("TX"));
}

TEST_F(QueuedOpsTest, WronglyTypedMapPointerFailsAndTheRequestIsUsedUp)
{
    PushClamp(pHF, VarID_int);
    EXPECT_FALSE(MapGroup_HF_ClampMapThreadProc(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::HF_ClampMapThreadProc error:\r\n - 'MapPtr' is incorrect type"));
    EXPECT_EQ(StackSize("HF.Clamp"), 0);
    // The first call removed the request although it failed, so the second finds none. A bad
    // request left on the stack would fail again on every later run.
    EXPECT_FALSE(MapGroup_HF_ClampMapThreadProc(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::HF_ClampMapThreadProc error:\r\n - cannot retrieve list from 'HF.Clamp' stack"));
}

TEST_F(QueuedOpsTest, MapPointersOutsideTheProjectAreNeverTouched)
{
    int calls = 0;
    Calcs.HF_ClampMap = [&](CMapGroup&, CMapWrap*, float, float, bool) { return ++calls > 0; };
    // A real map with the right type tag, but not in the project's list, so only a check against
    // that list can refuse it. Null has a report of its own.
    CMapWrap stranger;
    PushClamp(&stranger, VarID_map);
    EXPECT_FALSE(MapGroup_HF_ClampMapThreadProc(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::HF_ClampMapThreadProc error:\r\n - 'MapPtr' is not a map of the project"));
    PushClamp(nullptr, VarID_map);
    EXPECT_FALSE(MapGroup_HF_ClampMapThreadProc(Group(), Calcs));
    EXPECT_TRUE(HasError("CMapGroup::HF_ClampMapThreadProc error:\r\n - 'MapPtr' is NULL"));
    // The calculation must not be reached in either case.
    EXPECT_EQ(calls, 0);
}

TEST_F(QueuedOpsTest, RefusedStartTakesTheRequestBackAndReturnsFalse)
{
    m4tr::test::StepsFor held({CALC_HF_GENMAP}, HeldStep);
    // Set before Begin: a step that found no gate would return at once, and the calculation would
    // not be busy when the next calls try to start.
    g_Release = &Release;
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    EXPECT_FALSE(MapGroup_HF_ClipMapThreaded(Group(), 10.0f, 10.0f, 1));
    EXPECT_FALSE(MapGroup_HF_InflateThreaded(Group(), 3));
    // A request left behind by a refused start would be picked up by the next operation of that
    // kind.
    EXPECT_LE(StackSize("HF.Clip"), 0);
    EXPECT_LE(StackSize("HF.Inflate"), 0);
    const auto boxes = Env.Boxes.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().Text, "Calculation aborted: Thread already in use (code = 2)");
}

TEST_F(QueuedOpsTest, HeightfieldOperationsNeedTheirProjectMaps)
{
    CVarList* pMaps = nullptr;
    ASSERT_TRUE(GetMapList(&pMaps));
    // Emptying the map is not enough, as its entry would stay in the list; it is deleted too, so
    // that looking up "DM" finds nothing.
    FreeMap("DM", false);
    ASSERT_TRUE(pMaps->DeleteItemA("DM"));
    EXPECT_FALSE(MapGroup_HF_InflateThreaded(Group(), 2));
    EXPECT_LE(StackSize("HF.Inflate"), 0);
    EXPECT_FALSE(Group().Calc().IsBusy());
}

TEST_F(QueuedOpsTest, ResamplingTheDesignMapMarksSevenMapsAndStoresItsSize)
{
    Calcs.map_Resize = [](CMapWrap*, CMapWrap* pDst, int nx, int ny, uint32_t flags) {
        EXPECT_EQ(flags, 2u);
        // Type and scale are read before FreeMap, while the map still has them, and handed on to
        // InitMap. The fake only changes the size and copies no pixels.
        const int type = pDst->GetMapType();
        const float scale = pDst->GetHorizScale();
        return pDst->FreeMap(false) && pDst->InitMap(nx, ny, type, scale);
    };
    Rebind();
    ASSERT_TRUE(MapGroup_ResampleThreaded(Group(), pDM, pDM, 16, 12, 0.0f, false));
    Group().Calc().Join();
    // Seven rather than six: the height field itself follows from the design map and goes stale
    // with it.
    for (const char* name : {"HF", "WM", "WS", "AM", "TN", "LM", "TX"})
        EXPECT_TRUE(Invalid(name)) << name;
    int32_t nx = 0, ny = 0;
    EXPECT_TRUE(Group().Settings().Get("DM.nx", VarID_int, &nx));
    EXPECT_TRUE(Group().Settings().Get("DM.ny", VarID_int, &ny));
    EXPECT_EQ(nx, 16);
    EXPECT_EQ(ny, 12);
    EXPECT_EQ(View.ShownMaps().back(), "DM");

    // Another map: no settings, and a zero scale leaves the scale alone.
    CMapWrap* pMask = MakeMap("Mask", 8, 8, 1);
    ASSERT_NE(pMask, nullptr);
    ASSERT_TRUE(pMask->SetHorizScale(7.0f));
    // Removed first, so that finding it again after the second resample could only be that call's
    // doing.
    ASSERT_TRUE(Group().Settings().Delete("DM.nx"));
    ASSERT_TRUE(MapGroup_ResampleThreaded(Group(), pMask, pMask, 4, 4, 0.0f, false));
    Group().Calc().Join();
    EXPECT_FALSE(Group().Settings().Exists("DM.nx"));
    EXPECT_FALSE(Group().Settings().Exists("HF.nx"));
    EXPECT_FLOAT_EQ(pMask->GetHorizScale(), 7.0f);
}

TEST_F(QueuedOpsTest, CropOfOnePixelCopiesOnePixel)
{
    // The fake copies the rectangle it is given, pixel by pixel.
    Calcs.map_CopyArea = [](CMapGroup&, CMapWrap* pSrc, int x0, int y0, int nx, int ny, CMapWrap* pDst,
                                         int dx, int dy, uint32_t) {
        bool ok = true;
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                // Once a read or write fails, ok stays false and the rest of the rectangle is
                // skipped.
                float value = 0.0f;
                ok = ok && pSrc->GetPixel(x0 + x, y0 + y, &value) && pDst->SetPixel(dx + x, dy + y, &value);
            }
        return ok;
    };
    Rebind();
    for (int i = 0; i < 64; ++i)
    {
        // Values run from 1 to 64, so no source pixel is zero and counting the non-zero pixels of
        // the cleared target counts the pixels copied.
        const float value = 1.0f + static_cast<float>(i);
        ASSERT_TRUE(pHF->SetPixel(static_cast<int64_t>(i), &value));
    }
    CMapWrap* pDst = MakeMap("Crop", 8, 8, 20);
    ASSERT_NE(pDst, nullptr);
    const float zero = 0.0f;
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(pDst->SetPixel(static_cast<int64_t>(i), &zero));
    // The bounds come as first and last column, then first and last row, with both ends included.
    // Columns 3 to 3 and rows 5 to 5 make 3 - 3 + 1 = 1 pixel each way, not none.
    ASSERT_TRUE(MapGroup_CropThreaded(Group(), pHF, pDst, 3, 3, 5, 5));
    Group().Calc().Join();
    int nonZero = 0;
    for (int i = 0; i < 64; ++i)
    {
        float value = 0.0f;
        ASSERT_TRUE(pDst->GetPixel(static_cast<int64_t>(i), &value));
        nonZero += value != 0.0f ? 1 : 0;
    }
    EXPECT_EQ(nonZero, 1);
    float corner = 0.0f;
    ASSERT_TRUE(pDst->GetPixel(0, 0, &corner));
    // Source pixel (3, 5) has index 5 * 8 + 3 = 43 and so holds 44. It must land at the target's
    // origin, not at its old place.
    EXPECT_FLOAT_EQ(corner, 1.0f + 5 * 8 + 3);
    EXPECT_EQ(View.ShownMaps().back(), "Crop");
}

// The caller's 6 has to arrive as levels per block while the number of levels stays fixed at 1.
// Both are plain integers side by side, so swapping them would still compile.
TEST_F(QueuedOpsTest, CurvatureFilterPassesOneLevelAndTheRequestedLevelsPerBlock)
{
    Calcs.HF_CurvFilter = [](CMapGroup&, CMapWrap*, int nLevels, int nLevelsPerBlock, float threshold,
                                          int, CMapWrap* pMask, CMapWrap*, bool*) {
        EXPECT_EQ(nLevels, 1);
        EXPECT_EQ(nLevelsPerBlock, 6);
        EXPECT_FLOAT_EQ(threshold, 0.25f);
        EXPECT_EQ(pMask, nullptr);
        return true;
    };
    Rebind();
    ASSERT_TRUE(MapGroup_HF_CurvFilterThreaded(Group(), 0.25f, 6));
    Group().Calc().Join();
    EXPECT_TRUE(Invalid("AM"));
}

// The caller gives only the number of levels; the operation finds both project maps itself. The
// fake leaves the size alone, which is why the report still says 8 x 8.
TEST_F(QueuedOpsTest, InflateOfARamHeightfieldCallsTheInflation)
{
    Calcs.HF_Inflate = [&](CMapGroup&, CMapWrap* pMap, CMapWrap* pDesign, int nLevels, float) {
        EXPECT_EQ(pMap, pHF);
        EXPECT_EQ(pDesign, pDM);
        EXPECT_EQ(nLevels, 3);
        return true;
    };
    Rebind();
    ASSERT_TRUE(MapGroup_HF_InflateThreaded(Group(), 3));
    Group().Calc().Join();
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_READY));
    EXPECT_TRUE(Invalid("WM"));
    EXPECT_TRUE(HasError("Heightfield is now 8 x 8"));
}
} // namespace
