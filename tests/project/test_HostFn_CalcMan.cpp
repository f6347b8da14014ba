// The family "calcman": scripts on the calculation thread, busy and abort,
// progress, stages, the progress-grid map and the callback lists.
#include <atomic>
#include <thread>

#include "HostFnTestSupport.h"
#include "ProjectTestEnv.h"
#include "host/CQelFunc.h"
#include "platform/MessageBox.h"
#include "vars/SettingsTree.h"

using m4tr::test::ArgList;
using m4tr::test::CallHostFn;
using m4tr::test::Gate;
using m4tr::test::ProjectTest;
using m4tr::test::Rval;
using m4tr::test::StepsFor;

namespace
{
// HeldStep is a plain function and cannot capture the fixture, so it finds the gates through these
// pointers. They are atomic because the test thread sets them while the calculation thread may
// read them, and null means there is nothing to signal or wait for.
std::atomic<Gate*> g_CalcManArrival{nullptr};
std::atomic<Gate*> g_CalcManRelease{nullptr};

// Runs until released; a progress call after an abort is seen by the test.
bool HeldStep(CMapGroup&, CVarList*)
{
    // Tells the test that the step is running, before it blocks on the second gate.
    if (Gate* pArrival = g_CalcManArrival.load())
        pArrival->Arrive();
    if (Gate* pRelease = g_CalcManRelease.load())
        pRelease->Wait();
    return true;
}

// Global because the callback is a plain function, and atomic because the calculation may call it
// off the test's thread. The test sets it to zero before it counts.
std::atomic<int> g_CallbackRuns{0};
bool CountingCallback(CVar*, CVar*)
{
    ++g_CallbackRuns;
    return true;
}

// Holds a calculation at a known point so that calls can be tested while it is busy. StartHeld
// begins the step and returns once the step has reported its arrival; the step then waits until
// Release is opened, by the test or at the latest by TearDown.
class HostFnCalcManTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // Published before any test body runs, so a step always finds the gates of its own
        // fixture.
        g_CalcManArrival = &Arrival;
        g_CalcManRelease = &Release;
    }
    void TearDown() override
    {
        // The order matters. Join would wait forever for a step still held at the gate, and the
        // pointers may be cleared only when no step can use the gates any more.
        Release.Open();
        Group().Calc().Join();
        g_CalcManArrival = nullptr;
        g_CalcManRelease = nullptr;
        ProjectTest::TearDown();
    }
    // Starts the held step of code 2 and waits until it runs.
    void StartHeld()
    {
        ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
        // Begin alone does not prove that the step has started. After this wait the thread is busy
        // for certain.
        Arrival.WaitArrived();
    }
    Gate Arrival, Release;
};

TEST_F(HostFnCalcManTest, RunCalcScriptWhileBusyIsRefused)
{
    // Puts HeldStep in the place of the real heightfield calculation.
    StepsFor steps({CALC_HF_GENMAP}, HeldStep);
    StartHeld();
    // Starts as true, so the false below must have been written by the refused call.
    Rval<bool> rval(VarID_bool, true);
    ArgList args;
    args.Str("print(1)");
    EXPECT_FALSE(CallHostFn("calcman.RunCalcScript", rval.Get(), args.Get()));
    EXPECT_FALSE(rval.Value());
    EXPECT_TRUE(HasError("qelfunc_calcman_RunCalcScript error:\r\n - CMapGroup::RunCalcScript failed"));
    const auto boxes = Env.Boxes.Boxes();
    ASSERT_FALSE(boxes.empty());
    // The code in the text is that of the step still running, not of the script that was refused.
    EXPECT_EQ(boxes.back().Text, "Calculation aborted: Thread already in use (code = 2)");

    Rval<bool> busy(VarID_bool);
    EXPECT_TRUE(CallHostFn("calcman.IsBusy", busy.Get(), nullptr));
    EXPECT_TRUE(busy.Value());
    Release.Open();
    // Waits for the thread to end; asking straight after the gate opens could still find it busy.
    Group().Calc().Join();
    EXPECT_TRUE(CallHostFn("calcman.IsBusy", busy.Get(), nullptr));
    EXPECT_FALSE(busy.Value());
}

TEST_F(HostFnCalcManTest, RunCalcScriptWithAnEmptyScriptFailsAfterTheProjectsReport)
{
    Rval<bool> rval(VarID_bool);
    ArgList args;
    args.Str("");
    EXPECT_FALSE(CallHostFn("calcman.RunCalcScript", rval.Get(), args.Get()));
    const auto errors = Errors();
    ASSERT_GE(errors.size(), 2u);
    // The project reports the cause first and the host function adds its own line after it, so the
    // last two entries are checked in that order.
    EXPECT_EQ(errors[errors.size() - 2], "CMapGroup::RunCalcScript error:\r\n - zero-length script string");
    EXPECT_EQ(errors.back(), "qelfunc_calcman_RunCalcScript error:\r\n - CMapGroup::RunCalcScript failed");
}

TEST_F(HostFnCalcManTest, SetCalcProgressAnswersFalseAfterAnAbort)
{
    StepsFor steps({CALC_HF_GENMAP}, HeldStep);
    StartHeld();
    Rval<bool> rval(VarID_bool);
    ArgList progress;
    // Both numbers must be passed as 64-bit integers: 5 of 10.
    progress.Add(VarID_int64, int64_t{5}).Add(VarID_int64, int64_t{10});
    EXPECT_TRUE(CallHostFn("calcman.SetCalcProgress", rval.Get(), progress.Get()));
    EXPECT_TRUE(rval.Value());
    EXPECT_TRUE(CallHostFn("calcman.Abort", nullptr, nullptr));
    EXPECT_TRUE(CallHostFn("calcman.SetCalcProgress", rval.Get(), progress.Get()));
    // The call still succeeds after the abort. The false is in the Rval, which is how a running
    // plug-in learns that it should stop. The step is still held at this point.
    EXPECT_FALSE(rval.Value());
}

TEST_F(HostFnCalcManTest, AbortWithoutACalculationDoesNothing)
{
    EXPECT_TRUE(CallHostFn("calcman.Abort", nullptr, nullptr));
    // With no calculation running, the request must not leave an abort flag behind.
    EXPECT_FALSE(Group().Calc().IsAborted());
    EXPECT_FALSE(LogContains("Aborting calculation"));
}

TEST_F(HostFnCalcManTest, CallbacksAreListedAndRunOncePerEntry)
{
    CQelFunc func;
    ASSERT_TRUE(func.Create(CountingCallback, "Test.Done", VarID_void, nullptr));
    CVar funcVar;
    ASSERT_TRUE(funcVar.Create(VarID_qelfunc, "cb", &func));
    Rval<bool> rval(VarID_bool);

    ArgList noName;
    noName.Str("").Handle(&funcVar);
    EXPECT_FALSE(CallHostFn("calcman.AddCallback", rval.Get(), noName.Get()));
    EXPECT_TRUE(HasError("qelfunc_calcman_AddCallback error:\r\n - invalid callback name"));
    // A refused callback must not create the list in the settings tree.
    EXPECT_FALSE(SettingsTree().ItemExistsA("Qelmite.mem.temp.calcman"));
    ArgList noFunc;
    noFunc.Str("OnComplete").Handle(nullptr);
    EXPECT_FALSE(CallHostFn("calcman.AddCallback", rval.Get(), noFunc.Get()));
    EXPECT_TRUE(HasError("qelfunc_calcman_AddCallback error:\r\n - invalid callback function handle"));

    ArgList args;
    args.Str("OnComplete").Handle(&funcVar);
    EXPECT_TRUE(CallHostFn("calcman.AddCallback", rval.Get(), args.Get()));
    // Adding the same callback again is not merged with the first entry: both stay and both run.
    EXPECT_TRUE(CallHostFn("calcman.AddCallback", rval.Get(), args.Get()));
    EXPECT_TRUE(rval.Value());

    StepsFor steps({CALC_HF_GENMAP}, HeldStep);
    // Opened before Begin, so the step passes the gate without waiting and the calculation can
    // finish.
    Release.Open();
    g_CallbackRuns = 0;
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    Group().Calc().Join();
    // One run for each of the two entries.
    EXPECT_EQ(g_CallbackRuns.load(), 2);
    // func lives on the stack and is destroyed on its own, so funcVar must let go of it first.
    funcVar.DetachData();
}

TEST_F(HostFnCalcManTest, StagesNeedAnOpenProject)
{
    // Starts as true to show that the failed call resets it.
    Rval<bool> rval(VarID_bool, true);
    EXPECT_FALSE(CallHostFn("calcman.AdvanceCalcStage", rval.Get(), nullptr));
    EXPECT_TRUE(HasError("qelfunc_calcman_AdvanceCalcStage error:\r\n - project is not initialised"));
    EXPECT_FALSE(rval.Value());

    ASSERT_TRUE(Group().InitGroup());
    ArgList stage;
    stage.Str("Inflating");
    EXPECT_TRUE(CallHostFn("calcman.AddCalcStage", rval.Get(), stage.Get()));
    EXPECT_TRUE(CallHostFn("calcman.AdvanceCalcStage", rval.Get(), nullptr));
    EXPECT_TRUE(rval.Value());
    CVarList stages;
    ASSERT_TRUE(Group().Calc().CopyStages(stages));
    // Advancing marks progress but does not remove the stage from the list, so the copy still
    // holds one.
    EXPECT_EQ(stages.nItems(), 1);
}

TEST_F(HostFnCalcManTest, ProgressWindowCallsReachTheWindowAndQuirkyReportNames)
{
    Rval<bool> rval(VarID_bool);
    ArgList args;
    args.Str("Eroding").Bool(true).Bool(false);
    EXPECT_TRUE(CallHostFn("calcman.StartCalcProgress", rval.Get(), args.Get()));
    EXPECT_TRUE(rval.Value());
    EXPECT_EQ(Group().Calc().GetTitle(), "Eroding");
    // The two flags, true and false, reach the window in their order as 1 and 0.
    EXPECT_TRUE(Progress.Saw("SetShowFlags:10"));

    EXPECT_FALSE(CallHostFn("calcman.StartCalcProgress", rval.Get(), nullptr));
    // A missing list and a missing argument report under differently spelled names, and each text
    // is compared exactly.
    EXPECT_TRUE(HasError("qelfunc_calcman_StartCalcProgresse error:\r\n - invalid arg handle"));
    ArgList partial;
    partial.Str("Eroding").Bool(true);
    EXPECT_FALSE(CallHostFn("calcman.StartCalcProgress", rval.Get(), partial.Get()));
    EXPECT_TRUE(HasError("qelfunc_calcman_StartCalcProgress error:\r\n - cannot get EstimateTime arg"));
}

TEST_F(HostFnCalcManTest, ProgressGridMapOfARefusedTypeLeavesANullHandle)
{
    CVar placeholder(VarID_int);
    // Begins with a handle that is not null, so the null below proves that the call cleared it.
    Rval<CVar*> rval(VarID_hvar, &placeholder);
    ArgList heightfield;
    heightfield.Int(8).Int(8).Int(20).Bool(false);
    // Type 20, the heightfield, is refused as a progress grid. The call still answers true, so a
    // plug-in has to check the handle for null.
    EXPECT_TRUE(CallHostFn("calcman.ProgMapInit", rval.Get(), heightfield.Get()));
    EXPECT_EQ(rval.Value(), nullptr);

    ArgList bytes;
    // Type 1 is accepted and gives a variable that holds a map.
    bytes.Int(8).Int(4).Int(1).Bool(false);
    EXPECT_TRUE(CallHostFn("calcman.ProgMapInit", rval.Get(), bytes.Get()));
    ASSERT_NE(rval.Value(), nullptr);
    EXPECT_TRUE(rval.Value()->IsType(VarID_map));
    // Frees the map that ProgMapInit created, after which the handle in rval must not be used.
    EXPECT_TRUE(CallHostFn("calcman.ProgMapFree", nullptr, nullptr));
}
} // namespace
