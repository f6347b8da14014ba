// The calculation thread: command codes, refusal while busy, abort, the end
// of a calculation (callbacks, shown map, finalisation), queued blocks and
// scripts, progress and stages.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "base/OperationBox.h"
#include "support/HoldingLogView.h"
#include "OrvelTestFuncs.h"
#include "ProjectTestEnv.h"
#include "host/CQelFunc.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "project/COrvelBlock.h"
#include "project/COrvelFunc.h"
#include "project/COrvelProgram.h"
#include "vars/SettingsTree.h"

using m4tr::test::Gate;
using m4tr::test::Orvel;
using m4tr::test::ProjectTest;

namespace
{
// State of the test steps (steps are plain functions).
std::atomic<Gate*> g_Arrival{nullptr};
// Null means a step does not wait at that gate. The pointers are atomic because the test's thread
// sets them while the calculation thread may be reading them.
std::atomic<Gate*> g_Release{nullptr};
// Read by a step as it ends, so a test without a release gate has to set it before Begin.
std::atomic<bool> g_StepResult{true};
// Counts entries into GatedStep and AbortableStep; a count of 0 after a join proves that a
// calculation ended without reaching its step.
std::atomic<int> g_StepRuns{0};

// Both gates are optional. The arrival gate tells the test that the calculation thread is inside
// the step, and the release gate then keeps the project busy for as long as the test needs. With
// neither set, the step returns at once with the chosen result.
bool GatedStep(CMapGroup&, CVarList*)
{
    ++g_StepRuns;
    if (Gate* pArrival = g_Arrival.load())
        pArrival->Arrive();
    if (Gate* pRelease = g_Release.load())
        pRelease->Wait();
    // Loaded after the wait, so a result chosen while the step is held still counts.
    return g_StepResult.load();
}

// Polls progress like a calculation loop and stops at the abort; then waits
// for the test before it ends.
bool AbortableStep(CMapGroup& group, CVarList*)
{
    ++g_StepRuns;
    if (Gate* pArrival = g_Arrival.load())
        pArrival->Arrive();
    // SetProgress returns false once the calculation is aborted, and that is the only way out of
    // this loop: passing the maximum of 1000000 does not end it. A test that uses this step must
    // therefore call Abort before it joins.
    for (uint64_t i = 0; group.Calc().SetProgress(i, 1000000); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Holding the step here gives the test a stretch in which the abort has been noticed but the
    // calculation has not ended.
    if (Gate* pRelease = g_Release.load())
        pRelease->Wait();
    // An aborted step counts as unsuccessful, so no map is shown for it.
    return false;
}

// Registers steps for the test's duration.
class StepGuard
{
public:
    // A code takes one step at a time, so registering fails if an earlier guard for the same code
    // is still alive. Declare the guard before Begin, because the calculation looks its step up by
    // code.
    StepGuard(std::initializer_list<int32_t> codes, CalcStepFn step) : m_Codes(codes)
    {
        for (int32_t code : m_Codes)
            EXPECT_TRUE(CCalcThread::RegisterStep(code, step));
    }
    ~StepGuard()
    {
        // Frees the codes again, so that the next test, or the next round of a loop, can register
        // its own step for them.
        for (int32_t code : m_Codes)
            CCalcThread::UnregisterStep(code);
    }

private:
    std::vector<int32_t> m_Codes;
};

// A registered function for the completion and abort callback lists.
struct Callback
{
    // Shared by every Callback object: with a failing and a succeeding callback in the same list,
    // one calculation raises it by 2.
    static std::atomic<int> s_Calls;
    static std::atomic<int> s_LastID;
    static bool Succeed(CVar*, CVar* pArgs)
    {
        // Stays -1 when the arguments carry no CompletedCalcID, a value no test expects, so a
        // missing ID cannot pass for a real one.
        int32_t id = -1;
        if (pArgs && pArgs->GetList())
            pArgs->GetList()->GetItemValueA("CompletedCalcID", VarID_int, &id);
        // Stored before the call is counted and overwritten by each successful callback; Fail
        // leaves it alone.
        s_LastID = id;
        ++s_Calls;
        return true;
    }
    static bool Fail(CVar*, CVar*)
    {
        // A failing callback is counted too, which lets a test tell "called and failed" from "not
        // called".
        ++s_Calls;
        return false;
    }

    // Builds the two layers a callback entry needs: Func wraps the plain function, and Var is a
    // variable whose data is the address of Func.
    explicit Callback(HostFuncProc proc, const char* name)
    {
        EXPECT_TRUE(Func.Create(proc, name, VarID_void, nullptr));
        EXPECT_TRUE(Var.Create(VarID_qelfunc, "cb", &Func));
    }
    // Func is a member of this object and not Var's to own, so Var lets go of it before both are
    // destroyed.
    ~Callback() { Var.DetachData(); }
    // Adds this callback at the end of the list at that settings path, creating the list when it
    // is not there yet. The entry holds the address of Var, so the Callback object must outlive
    // each calculation that goes through the list.
    void AddTo(const char* listPath)
    {
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, listPath, &pData));
        CVar* pVar = &Var;
        ASSERT_TRUE(static_cast<CVarList*>(pData)->AddValue(VarID_hvar, nullptr, &pVar));
    }
    CQelFunc Func;
    CVar Var;
};
std::atomic<int> Callback::s_Calls{0};
std::atomic<int> Callback::s_LastID{0};

// Settings paths of the lists that a calculation goes through when it ends and when it is aborted.
// The tests fill them through Callback::AddTo.
const char* const kOnComplete = "Qelmite.mem.temp.calcman.callbacks.OnComplete";
const char* const kOnAbort = "Qelmite.mem.temp.calcman.callbacks.OnAbort";

class CalcThreadTest : public ProjectTest
{
protected:
    // The step state and the callback counters are globals that outlive a fixture, so each test
    // starts by resetting them; otherwise counts and gate pointers of the previous test would leak
    // in.
    void SetUp() override
    {
        ProjectTest::SetUp();
        m4tr::test::RegisterOrvelTestFuncs();
        Orvel().Clear();
        g_Arrival = nullptr;
        g_Release = nullptr;
        g_StepResult = true;
        g_StepRuns = 0;
        Callback::s_Calls = 0;
        Callback::s_LastID = 0;
    }
    void TearDown() override
    {
        // A test that stops early at a failed ASSERT may leave its step waiting at the release
        // gate. Opening the gate first lets the step finish; without that, the Join below would
        // wait for ever.
        if (Gate* pRelease = g_Release.load())
            pRelease->Open();
        Group().Calc().Join();
        // Cleared only after the join, because until then the step may still use the gates, which
        // are members of this fixture.
        g_Arrival = nullptr;
        g_Release = nullptr;
        ProjectTest::TearDown();
    }
    // Queues one "MessageBox" action with that text.
    void QueueMessage(const std::string& text)
    {
        // Builds a list of actions with one entry, itself a list of three unnamed values whose
        // order matters: the action's name, its flags and its text.
        CVarList list;
        CVarList* pOp = nullptr;
        ASSERT_TRUE(list.CreateData(VarID_varlist, nullptr, reinterpret_cast<void**>(&pOp)));
        const std::string name = "MessageBox";
        const uint32_t flags = 0;
        ASSERT_TRUE(pOp->AddValue(VarID_string, nullptr, &name));
        ASSERT_TRUE(pOp->AddValue(VarID_uint, nullptr, &flags));
        ASSERT_TRUE(pOp->AddValue(VarID_string, nullptr, &text));
        ASSERT_TRUE(Group().Finalisation().Add(&list));
    }
    bool FinalisationQueued()
    {
        // Stays false if Inspect never runs the function, in which case the EXPECT reports the
        // failure.
        bool queued = false;
        EXPECT_TRUE(
            Group().Finalisation().Inspect("Test", [&](const CVarList& queue) { queued = queue.nItems() > 0; }));
        return queued;
    }
    bool BoxShown(const std::string& text)
    {
        // Compares the whole text, so a box that merely contains the text does not count.
        for (const auto& box : Env.Boxes.Boxes())
            if (box.Text == text)
                return true;
        return false;
    }

    // Googletest makes a new fixture for each test, so both gates start out closed every time.
    Gate Arrival, Release;
};

// A start is refused while another calculation runs, and the refusal must not disturb the running
// one: it still ends normally and shows its map.
TEST_F(CalcThreadTest, SecondStartWhileBusyIsRefusedAndTheFirstGoesOn)
{
    StepGuard steps({CALC_HF_GENMAP}, GatedStep);
    g_Arrival = &Arrival;
    g_Release = &Release;
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    // Without this wait the second Begin could come before the first step has been entered, and
    // the check would not cover a step at work.
    Arrival.WaitArrived();
    EXPECT_TRUE(Group().Calc().IsBusy());

    auto pArgs = std::make_unique<CVarList>();
    const int one = 1;
    ASSERT_TRUE(pArgs->AddValue(VarID_int, "X", &one));
    // Ownership of the arguments goes to Begin even though it refuses the start.
    EXPECT_FALSE(Group().Calc().Begin(CALC_TN_GENMAP, std::move(pArgs)));
    // The code in the box is that of the running calculation (CALC_HF_GENMAP, 2), not of the
    // refused one (CALC_TN_GENMAP, 5). The log line checked below names 5, so the attempt is
    // logged although it was turned down.
    EXPECT_TRUE(BoxShown("Calculation aborted: Thread already in use (code = 2)"));
    EXPECT_EQ(Env.Boxes.Boxes().back().Style, unsigned(platform::MB_ICONINFORMATION));
    EXPECT_TRUE(LogContains("Beginning calc thread (code = 5)"));

    Release.Open();
    Group().Calc().Join();
    EXPECT_FALSE(Group().Calc().IsBusy());
    // One run and one shown map: the refused start reached no step and left no trace in the view.
    EXPECT_EQ(g_StepRuns.load(), 1);
    EXPECT_EQ(View.ShownMaps(), (std::vector<std::string>{"HF"}));
}

TEST_F(CalcThreadTest, UnknownCodeFailsClearsFinalisationAndRunsCallbacks)
{
    Callback done(Callback::Succeed, "Test.OnComplete");
    done.AddTo(kOnComplete);
    QueueMessage("never shown");
    // Begin returns true even for a code nobody knows. The code is checked on the calculation
    // thread, so the failure can only be seen after the join.
    ASSERT_TRUE(Group().Calc().Begin(12345));
    Group().Calc().Join();
    EXPECT_FALSE(Group().Calc().IsBusy());
    EXPECT_TRUE(HasError("GroupThreadCtrlFn error\r\n - Invalid command ID (12345)"));
    EXPECT_TRUE(LogContains("GroupThreadCtrlFn - clearing finalisation list"));
    EXPECT_FALSE(FinalisationQueued());
    // Completion callbacks run for a failed calculation as well, and are given the code that was
    // asked for, here 12345.
    EXPECT_EQ(Callback::s_Calls.load(), 1);
    EXPECT_EQ(Callback::s_LastID.load(), 12345);
    EXPECT_TRUE(View.ShownMaps().empty());
}

TEST_F(CalcThreadTest, CodesWithoutAStepFailLikeUnknownOnes)
{
    // The generators (design map, height field, water, ...) register their
    // steps when they exist; until then their codes fail.
    for (int32_t code : {CALC_DM_GENMAP, CALC_HF_GENMAP, CALC_WM_FLOODALL, CALC_AUTOCOMPLETE, CALC_HF_CLAMP})
    {
        SCOPED_TRACE(code);
        // Queued anew in each round, because the failure of the round before has emptied the
        // finalisation list.
        QueueMessage("never shown");
        ASSERT_TRUE(Group().Calc().Begin(code));
        Group().Calc().Join();
        // A known code without a step is reported by CMapGroup::RunCalc, while the unknown code in
        // the test above is reported by GroupThreadCtrlFn. The outcome is the same: no map and no
        // queued message.
        EXPECT_TRUE(HasError("CMapGroup::RunCalc error\r\n - Invalid command ID (" + std::to_string(code) + ")"));
        EXPECT_FALSE(FinalisationQueued());
    }
    EXPECT_TRUE(View.ShownMaps().empty());
    EXPECT_FALSE(BoxShown("never shown"));
}

TEST_F(CalcThreadTest, ASuccessfulStepShowsItsMapAndAFailedOneNothing)
{
    // Pairs a calculation code with the name of the map that the view should show after a success.
    struct Case
    {
        int32_t code;
        const char* shown;
    } const cases[] = {{CALC_DM_GENMAP, "DM"}, {CALC_WM_FLOODSEA, "WM"}, {CALC_HF_CLIP, "HF"},
                       {CALC_AUTOCOMPLETE, ""}, {CALC_RUNBATCHQUEUE, "TX"}, {CALC_CROP, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // Registered per case and dropped at the end of it; the guard covers both the successful
        // and the failing round.
        StepGuard steps({c.code}, GatedStep);
        for (bool success : {true, false})
        {
            // The view keeps adding to its record, so a map left from the previous round would
            // hide a missing or surplus one.
            View.Shown.clear();
            g_StepResult = success;
            ASSERT_TRUE(Group().Calc().Begin(c.code));
            Group().Calc().Join();
            // A map is expected only when the step succeeds and the case names one. For
            // CALC_DM_GENMAP that gives "DM" in the first round and an empty list in the second.
            const std::vector<std::string> expected =
                success && *c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{};
            EXPECT_EQ(View.ShownMaps(), expected);
        }
    }
}

// The shell's guide answer that notes each topic shown.
std::function<bool(int)> RecordTopicsIn(std::vector<int>& topics)
{
    // Captures the vector by reference, so it must live as long as the shell may call this
    // function.
    return [&topics](int id) {
        topics.push_back(id);
        return true;
    };
}

// A step that asks for its guide topic and then reports two errors, or
// succeeds.
bool GuideThenStep(CMapGroup& group, CVarList*)
{
    // Asks for the topic before the outcome is known, so the calculation has to hold the request
    // back until it can tell success from failure.
    group.Calc().ShowGuidePage(7);
    if (g_StepResult.load())
        return true;
    ReportError("CMapGroup::WM_FloodAll error:\r\n - first");
    ReportError("GroupThreadCtrlFn error\r\n - second");
    return false;
}

// Reports and guide topics are collected during the run and settled at its end: a failure gives
// one box and no topic, a success gives the topic and no box.
TEST_F(CalcThreadTest, AFailedRunEndsInOneBoxWithItsReportsAndDropsItsGuideTopics)
{
    std::vector<int> topics;
    Shell.Guide = RecordTopicsIn(topics);
    StepGuard steps({CALC_WM_FLOODALL}, GuideThenStep);
    // The failing round goes first, so the successful one also proves that no report of the failed
    // run is carried over.
    for (bool success : {false, true})
    {
        SCOPED_TRACE(success);
        Env.Boxes.Clear();
        topics.clear();
        g_StepResult = success;
        ASSERT_TRUE(Group().Calc().Begin(CALC_WM_FLOODALL));
        Group().Calc().Join();
        // What the view's timer does once the project is idle; a second
        // tick shows nothing more.
        EXPECT_EQ(Group().Calc().ShowFailure(), !success);
        EXPECT_FALSE(Group().Calc().ShowFailure());
        if (success)
        {
            EXPECT_EQ(Env.Boxes.Count(), 0u);
            // The topic has already been shown when Join returns; nothing more has to be called
            // for it.
            EXPECT_EQ(topics, std::vector<int>{7});
        }
        else
        {
            ASSERT_EQ(Env.Boxes.Count(), 1u);
            // The box joins both reports in the order they were made, with an empty line between
            // them.
            EXPECT_EQ(Env.Boxes.Boxes()[0].Text,
                      "CMapGroup::WM_FloodAll error:\r\n - first\r\n\r\nGroupThreadCtrlFn error\r\n - second");
            EXPECT_EQ(Env.Boxes.Boxes()[0].Style, unsigned(platform::MB_ICONERROR));
            EXPECT_TRUE(topics.empty());
        }
    }
    // Outside a calculation a topic is shown at once.
    Group().Calc().ShowGuidePage(5);
    EXPECT_EQ(topics.back(), 5);
}

// The steps of a whole run, each asking for its map's topic.
bool EveryMapsGuideStep(CMapGroup& group, CVarList*)
{
    // Each request replaces the one before: of 7, 10, 12, 16 and 18 only 18 is left when the run
    // ends.
    for (int page : {7, 10, 12, 16, 18})
        group.Calc().ShowGuidePage(page);
    return true;
}

TEST_F(CalcThreadTest, ARunThroughSeveralMapsShowsOnlyTheTopicOfTheLastOne)
{
    std::vector<int> topics;
    Shell.Guide = RecordTopicsIn(topics);
    StepGuard steps({CALC_WM_FLOODALL}, EveryMapsGuideStep);
    ASSERT_TRUE(Group().Calc().Begin(CALC_WM_FLOODALL));
    Group().Calc().Join();
    // Compares the whole record, so an earlier topic shown along the way would fail the test as
    // well.
    EXPECT_EQ(topics, std::vector<int>{18});
}

// A calculation its user cancelled logs that, and shows nothing else: no
// box, the log window does not pop up for what the ending reported, and the
// log does not call it complete.
TEST_F(CalcThreadTest, AnAbortedRunLogsTheCancelAndShowsNoBoxNorTheLogWindow)
{
    StepGuard steps({CALC_HF_GENMAP}, AbortableStep);
    g_Arrival = &Arrival;
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    // Makes sure the report and the abort below fall into a running calculation.
    Arrival.WaitArrived();
    m4tr::test::HoldingLogView view;
    // Stands in for the errors that a cancelled calculation tends to leave behind. In a run that
    // failed by itself, such a report would end up in the box.
    ReportError("CMapGroup::HF_GenMap error:\r\n - stopped");
    Group().Calc().Abort();
    Group().Calc().Join();
    // AbortableStep returns false just as a failed step does; the abort is what keeps this ending
    // from being treated as a failure.
    EXPECT_FALSE(Group().Calc().ShowFailure());
    EXPECT_EQ(Env.Boxes.Count(), 0u);
    EXPECT_EQ(view.PopUps(), 0);
    EXPECT_TRUE(LogContains("Calculation cancelled (code = 2)"));
    EXPECT_FALSE(LogContains("Calculation complete"));
}

// A failed run's box holds its reports, the most specific first, without
// those that only name a failed call; the log window stays down for them.
TEST_F(CalcThreadTest, AFailedRunsBoxHoldsItsReportsWithoutCallChains)
{
    // Made before the calculation begins, so it must not turn up in the box of that run.
    ReportError("CEarlier::Op error:\r\n - before the run");
    // The first report names the cause, and the other two only say that a call failed, in two
    // different wordings. All three belong in the log, but just the first one in the box.
    StepGuard steps({CALC_HF_GENMAP}, [](CMapGroup&, CVarList*) {
        ReportError("calc_HF_ErodeThermal error\r\n - cannot get heightfield pixel");
        ReportError("calc.HF.DesignInflateEx error:\r\n - 'calc.HF.ThermalPass' failed");
        ReportError("calc_HF_DesignInflate64 error:\r\n - call to DesignInflateEx failed");
        return false;
    });
    m4tr::test::HoldingLogView view;
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    Group().Calc().Join();
    EXPECT_EQ(view.PopUps(), 0);
    // Three and not four: the view was created after the report made before the run.
    EXPECT_EQ(view.Texts().size(), 3u);
    EXPECT_TRUE(Group().Calc().ShowFailure());
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text, "calc_HF_ErodeThermal error\r\n - cannot get heightfield pixel");
    EXPECT_FALSE(LogContains("Calculation cancelled"));
}

TEST_F(CalcThreadTest, WaterTableSwitchesTheMixFlagsAndBufferCodeUsesTheView)
{
    StepGuard steps({CALC_WM_WATERTABLE}, GatedStep);
    // The step itself does nothing to the view, so the mix flags can only have been switched by
    // the way this code's calculation ends.
    ASSERT_TRUE(Group().Calc().Begin(CALC_WM_WATERTABLE));
    Group().Calc().Join();
    EXPECT_TRUE(View.MixFlags);
    // No step is registered for this code; the calculation asks the view itself to redraw its
    // buffer.
    ASSERT_TRUE(Group().Calc().Begin(CALC_VIEW_REDRAWBUFFER));
    Group().Calc().Join();
    EXPECT_EQ(View.BufferRedraws, 1);
}

TEST_F(CalcThreadTest, AbortOnlySetsTheFlagAndTheProjectStaysBusyUntilJoined)
{
    StepGuard steps({CALC_HF_GENMAP}, AbortableStep);
    Callback aborted(Callback::Succeed, "Test.OnAbort");
    aborted.AddTo(kOnAbort);
    g_Arrival = &Arrival;
    g_Release = &Release;
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    Arrival.WaitArrived();

    Group().Calc().Abort();
    EXPECT_TRUE(Group().Calc().IsAborted());
    // The refusal comes from the flag and holds for any caller, here the test's own thread.
    EXPECT_FALSE(Group().Calc().SetProgress(5, 10));
    // The abort callbacks have run although the step is still held at its release gate, so they do
    // not wait for the calculation to end.
    EXPECT_EQ(Callback::s_Calls.load(), 1);
    // The step has not ended yet: still busy, and no second calculation
    // can start on the same maps.
    EXPECT_TRUE(Group().Calc().IsBusy());
    // An aborted calculation blocks a new start exactly as a healthy one does, because its step
    // may still be working on the maps.
    EXPECT_FALSE(Group().Calc().Begin(CALC_TN_GENMAP));
    EXPECT_TRUE(BoxShown("Calculation aborted: Thread already in use (code = 2)"));

    Release.Open();
    Group().Calc().Join();
    EXPECT_FALSE(Group().Calc().IsBusy());
    EXPECT_FALSE(Group().Calc().IsAborted()); // cleared by the end of the calculation
    // The step failed after the abort, so the join brings no map to the view.
    EXPECT_TRUE(View.ShownMaps().empty());
}

TEST_F(CalcThreadTest, ProgressIsRefusedAfterAnAbortUntilTheNextStart)
{
    // Progress is accepted even while no calculation is running.
    EXPECT_TRUE(Group().Calc().SetProgress(3, 10));
    uint64_t current = 0, maximum = 0;
    Group().Calc().GetProgress(current, maximum);
    EXPECT_EQ(current, 3u);
    // With nothing running, the abort still sets the flag, and it stays set because no calculation
    // ends to clear it.
    Group().Calc().Abort();
    EXPECT_FALSE(Group().Calc().SetProgress(7, 10));
    Group().Calc().GetProgress(current, maximum);
    // The refused 7 was not stored, and the 3 from before the abort is gone too.
    EXPECT_EQ(current, 0u);
    // Compares the number of recorded calls before and after, so a single call to the progress
    // window would show.
    const size_t before = Progress.Calls().size();
    Group().Calc().StartProgress("late", true, true); // an aborted calculation opens no window
    EXPECT_EQ(Progress.Calls().size(), before);

    StepGuard steps({CALC_HF_GENMAP}, GatedStep);
    g_Arrival = &Arrival;
    g_Release = &Release;
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    Arrival.WaitArrived();
    // The same call as the refused one above now succeeds, because Begin has cleared the abort
    // flag.
    EXPECT_TRUE(Group().Calc().SetProgress(7, 10));
    Release.Open();
}

TEST_F(CalcThreadTest, FailingCallbackDoesNotStopTheOthers)
{
    // The list order matters for the checks below: the failing callback is entry 0, the succeeding
    // one entry 1 and the stray integer entry 2.
    Callback first(Callback::Fail, "Test.Fail");
    Callback second(Callback::Succeed, "Test.Second");
    first.AddTo(kOnComplete);
    second.AddTo(kOnComplete);
    // An item that is not a function handle is skipped with its reason.
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemDataA(kOnComplete, VarID_varlist, &pData));
    const int junk = 1;
    ASSERT_TRUE(static_cast<CVarList*>(pData)->AddValue(VarID_int, nullptr, &junk));
    StepGuard steps({CALC_DM_GENMAP}, GatedStep);
    ASSERT_TRUE(Group().Calc().Begin(CALC_DM_GENMAP));
    Group().Calc().Join();
    // Both functions were called, although the first one failed.
    EXPECT_EQ(Callback::s_Calls.load(), 2);
    EXPECT_EQ(Callback::s_LastID.load(), CALC_DM_GENMAP);
    EXPECT_TRUE(HasError("CMapGroup::NotifyCalcFinished error:\r\n - call to callback func failed"));
    // The number in brackets is the index of the bad entry, counted from 0: the integer added
    // third is reported as 2.
    EXPECT_TRUE(HasError("CMapGroup::NotifyCalcFinished error:\r\n - cannot callback func var (2)"));
    EXPECT_FALSE(Group().Calc().IsBusy());
    // Failing callbacks do not turn a successful calculation into a failed one.
    EXPECT_TRUE(LogContains("Calculation complete"));
}

TEST_F(CalcThreadTest, WithoutAViewTheCalculationStillEnds)
{
    StepGuard steps({CALC_HF_GENMAP}, GatedStep);
    Shell.View = nullptr;
    QueueMessage("never shown");
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    Group().Calc().Join();
    EXPECT_FALSE(Group().Calc().IsBusy());
    // The view is looked up before the step, so without one the step is never entered.
    EXPECT_EQ(g_StepRuns.load(), 0);
    EXPECT_TRUE(HasError("GroupThreadCtrlFn error\r\n - cannot get view"));
    // The missing view counts as a failure, and the queued message is dropped as for an invalid
    // code.
    EXPECT_FALSE(FinalisationQueued());
}

// Boxes as the window layer shows them: on this test's thread, the stand-in
// for the user-interface thread. Other threads hand their boxes over and
// wait until this thread runs them (ServePending), as its window loop would.
class UiThreadBoxes final : public platform::IMessageBoxSink
{
public:
    // Installs itself in place of the current sink, which the destructor puts back, so nested
    // objects have to end in reverse order. The thread that creates the object becomes the one
    // that shows boxes.
    UiThreadBoxes() : m_Previous(platform::GetMessageBoxSink()) { platform::SetMessageBoxSink(this); }
    ~UiThreadBoxes() override { platform::SetMessageBoxSink(m_Previous); }

    int Show(const std::string& text, const std::string&, unsigned style) override
    {
        // A box asked for on the showing thread is answered directly; handing it over would make
        // that thread wait for itself.
        if (std::this_thread::get_id() == m_UiThread)
            return Answer(text, style);
        // Queues the call and wakes WaitForHandedBox. Returning true tells the caller that the box
        // was taken.
        const auto post = [this](std::function<void()> call) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Pending.push_back(std::move(call));
            m_Handed.notify_all();
            return true;
        };
        // The text and style are captured by value, because the call may run only after the asking
        // thread has given up and left Show.
        return platform::HandBoxToUiThread(post, [this, text, style] { return Answer(text, style); }, style);
    }
    void WaitForHandedBox()
    {
        // Returns at once if a box is already waiting, so one handed over before this call is not
        // missed. The box stays queued until ServePending takes it.
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Handed.wait(lock, [this] { return !m_Pending.empty(); });
    }
    void ServePending()
    {
        // The calls are moved out under the lock and run after it is released: each shown box goes
        // through Answer, which takes the same mutex, and a std::mutex cannot be locked twice by
        // one thread.
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            calls.swap(m_Pending);
        }
        for (auto& call : calls)
            call();
    }
    std::vector<std::string> Shown()
    {
        // Returns a copy made under the lock, so the caller can read it while other boxes are
        // being answered.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Shown;
    }

private:
    // A person pressing Enter.
    int Answer(const std::string& text, unsigned style)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Shown.push_back(text);
        // Gives IDYES for the Yes/No question and IDOK for the OK/Cancel question asked below.
        return platform::FirstButtonOf(style);
    }

    platform::IMessageBoxSink* m_Previous;
    const std::thread::id m_UiThread = std::this_thread::get_id();
    // Guards m_Pending and m_Shown, which both the asking and the showing thread use.
    std::mutex m_Mutex;
    std::condition_variable m_Handed;
    std::vector<std::function<void()>> m_Pending;
    std::vector<std::string> m_Shown;
};

// Written on the calculation thread and read by the test after the join; 0 means that the question
// has had no answer yet.
std::atomic<int> g_FirstAnswer{0};
std::atomic<int> g_SecondAnswer{0};

// Asks two questions; the second comes once the first has its answer.
bool AskingStep(CMapGroup&, CVarList*)
{
    g_FirstAnswer = ShowQuery("Keep the half-made map?", platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES);
    g_SecondAnswer = ShowQuery("Go on?", platform::MB_OKCANCEL, platform::IDOK);
    return true;
}

// A join on the showing thread while the calculation waits for that same thread to answer would
// block both. The join therefore has to dismiss the open question and any later one.
TEST_F(CalcThreadTest, FreeingOrDeletingABusyProjectEndsWhileItsCalculationAsksAQuestion)
{
    StepGuard steps({CALC_HF_GENMAP}, AskingStep);
    for (const bool deleteProject : {false, true})
    {
        SCOPED_TRACE(deleteProject ? "deleting the project" : "freeing the project");
        // Lives inside the loop, so each round has its own queue and record, and the former sink
        // is back before the next round.
        UiThreadBoxes boxes;
        g_FirstAnswer = g_SecondAnswer = 0;
        ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
        // The calculation thread is now blocked in its first question, which is the state the join
        // has to cope with.
        boxes.WaitForHandedBox();

        // The join of the calculation thread: the question waiting for this
        // thread takes its dismissed answer, and so does the one the thread
        // asks while it is being joined.
        if (deleteProject)
        {
            // The project is created again at once, because the next round and TearDown both go
            // through Group().
            Project_DeleteAppMapGroup();
            ASSERT_TRUE(Project_CreateAppMapGroup());
        }
        else
            EXPECT_TRUE(Group().FreeGroup(true));
        // IDNO and IDCANCEL are the answers of dismissed boxes. They differ from the IDYES and
        // IDOK that a person pressing Enter gives, so the two ways of answering cannot be
        // confused.
        EXPECT_EQ(g_FirstAnswer.load(), platform::IDNO);
        EXPECT_EQ(g_SecondAnswer.load(), platform::IDCANCEL);
        EXPECT_FALSE(Group().Calc().IsBusy());

        // The loop runs the handed-over box late: given up, it shows nothing.
        boxes.ServePending();
        EXPECT_TRUE(boxes.Shown().empty());
    }

    // Without a join the box reaches the user-interface thread and gets the
    // person's answer.
    UiThreadBoxes boxes;
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    boxes.WaitForHandedBox();
    boxes.ServePending();
    // The queue was emptied just before, so only the second question can end this wait, and that
    // one is asked once the first has its answer.
    boxes.WaitForHandedBox();
    boxes.ServePending();
    Group().Calc().Join();
    EXPECT_EQ(g_FirstAnswer.load(), platform::IDYES);
    EXPECT_EQ(g_SecondAnswer.load(), platform::IDOK);
    EXPECT_EQ(boxes.Shown(), (std::vector<std::string>{"Keep the half-made map?", "Go on?"}));
}

// A step that runs a map kernel with progress reported to the project.
CVarList g_StagesSeen;
// Runs a kernel that changes nothing over the "HF" map and copies the stages while the calculation
// is still going on. It fails if that map does not exist, so the test has to make the map first.
bool IterateStep(CMapGroup& group, CVarList*)
{
    CMapWrap* pMap = nullptr;
    if (!GetMap("HF", &pMap) || !pMap)
        return false;
    const MapKernel kernel = [](CMapWrap*, int, int, uint8_t*, CoMapRecord*, int, void*) { return 1; };
    const int result = pMap->Iterate(kernel, nullptr, nullptr, ITERATE_CALCPROGRESS, "Smoothing");
    group.Calc().CopyStages(g_StagesSeen);
    // Only the lowest bit of the result is taken as the sign of success.
    return (result & 1) != 0;
}

TEST_F(CalcThreadTest, MapRunsReportTheirProgressAsStagesOfTheCalculation)
{
    ASSERT_NE(MakeMap("HF", 16, 16), nullptr);
    StepGuard steps({CALC_HF_GENMAP}, IterateStep);
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    Group().Calc().Join();
    EXPECT_EQ(View.ShownMaps(), (std::vector<std::string>{"HF"}));
    // The step never calls AddStage itself: the one stage comes from the title given to Iterate,
    // and it is already marked as done when Iterate returns.
    ASSERT_EQ(g_StagesSeen.nItems(), 1);
    std::string name;
    bool done = false;
    ASSERT_TRUE(g_StagesSeen.GetItemNameI(0, name));
    ASSERT_TRUE(g_StagesSeen.GetItemValueI(0, VarID_bool, &done));
    EXPECT_EQ(name, "1: Smoothing");
    EXPECT_TRUE(done);
    // The list is a global and would otherwise keep its entries beyond this test.
    g_StagesSeen.DeleteAll();
    // Starts at 1, so the 0 checked below must have been written by GetProgress.
    uint64_t current = 1, maximum = 1;
    Group().Calc().GetProgress(current, maximum);
    EXPECT_EQ(maximum, 0u); // reset at the end of the calculation
}

TEST_F(CalcThreadTest, StepsRegisterOnceForKnownCodes)
{
    StepGuard steps({CALC_TX_GENMAP}, GatedStep);
    // Three refusals with different reasons: the code already has a step, the code is unknown, and
    // CALC_SCRIPT is known but does not accept a registered step.
    EXPECT_FALSE(CCalcThread::RegisterStep(CALC_TX_GENMAP, GatedStep));
    EXPECT_FALSE(CCalcThread::RegisterStep(4242, GatedStep));
    EXPECT_FALSE(CCalcThread::RegisterStep(CALC_SCRIPT, GatedStep));
    EXPECT_TRUE(HasError("CMapGroup::RegisterCalcStep error:\r\n - invalid command ID (4242)"));
}

// --- Queued blocks and scripts -----------------------------------------------------------------

TEST_F(CalcThreadTest, NextThreadOpNameFollowsTheLargestNumber)
{
    CVarList stack;
    // The next name is the largest number plus one, or "0" for an empty list. With "0", "7" and
    // "x" it is "8": the gap from 1 to 6 is not filled, and a name that is not a number is passed
    // over.
    EXPECT_EQ(CCalcThread::NextThreadOpName(stack), "0");
    ASSERT_TRUE(stack.Create(VarID_varlist, "0"));
    ASSERT_TRUE(stack.Create(VarID_varlist, "7"));
    ASSERT_TRUE(stack.Create(VarID_varlist, "x"));
    EXPECT_EQ(CCalcThread::NextThreadOpName(stack), "8");
}

TEST_F(CalcThreadTest, ThreadOpRunsItsOwnCopyAfterTheProgramIsDeleted)
{
    COrvelProgram* pProgram = nullptr;
    COrvelBlock* pMain = nullptr;
    COrvelBlock* pOp = nullptr;
    ASSERT_TRUE(GetScriptEngine().CreateProgram("SeamFix", &pProgram));
    ASSERT_TRUE(pProgram->CreateBlock("main", &pMain));
    ASSERT_TRUE(pProgram->CreateBlock("op", &pOp));
    const int value = 99;
    // The global belongs to the program, and the block reads it only after the program has been
    // deleted. The queued copy must therefore bring the globals along.
    ASSERT_TRUE(pProgram->GetGlobals().AddValue(VarID_int, "G", &value));
    COrvelFunc* pCall = nullptr;
    // Holds the block while BlockFlag is set, which gives the test time to see the program gone
    // before the block reads G.
    ASSERT_TRUE(pOp->AddFuncCall("Test.Wait", &pCall));
    ASSERT_TRUE(pOp->AddFuncCall("GetVar", &pCall));
    const std::string name = "G";
    ASSERT_TRUE(pCall->Args().SetItemValueA("VarName", VarID_string, &name));
    ASSERT_TRUE(pOp->AddFuncCall("Test.Count", &pCall));
    // Only main calls this; the block itself is handed over as a typed pointer and runs on the
    // calculation thread.
    ASSERT_TRUE(pMain->AddFuncCall("proj_RunThreadOp", &pCall));
    const TypePtr target{pOp, VarID_OrvelBlock};
    ASSERT_TRUE(pCall->Args().SetItemValueA("pThreadBlock", VarID_typeptr, &target));

    // Set before the program starts, so the block cannot slip past its first call.
    Orvel().BlockFlag = true;
    ASSERT_TRUE(GetScriptEngine().ExecuteProgram("SeamFix", true));
    EXPECT_FALSE(GetScriptEngine().GetProgram("SeamFix", nullptr)); // deleted while the block still runs
    Orvel().BlockFlag = false;
    Group().Calc().Join();
    // Count comes after GetVar in the block, so seeing it, together with the empty error list
    // below, shows that G was found.
    EXPECT_EQ(Orvel().GetCalls(), (std::vector<std::string>{"Wait", "Count"}));
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemDataA("ThreadOps", VarID_varlist, &pData));
    // The list of queued blocks still exists, but the finished block has been taken out of it.
    EXPECT_EQ(static_cast<CVarList*>(pData)->nItems(), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(CalcThreadTest, ThreadedStartsFailTheProgramWhenRefused)
{
    StepGuard steps({CALC_HF_GENMAP}, GatedStep);
    g_Arrival = &Arrival;
    g_Release = &Release;
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    Arrival.WaitArrived();

    COrvelProgram* pProgram = nullptr;
    COrvelBlock* pMain = nullptr;
    ASSERT_TRUE(GetScriptEngine().CreateProgram("Busy", &pProgram));
    ASSERT_TRUE(pProgram->CreateBlock("main", &pMain));
    COrvelFunc* pCall = nullptr;
    ASSERT_TRUE(pMain->AddFuncCall("proj_RunThreadCalc", &pCall));
    const int code = CALC_TN_GENMAP;
    ASSERT_TRUE(pCall->Args().SetItemValueA("CalcID", VarID_int, &code));
    // Placed after the refused start: it must not run, because the failed call ends the program.
    ASSERT_TRUE(pMain->AddFuncCall("Test.Count"));
    // Passing false keeps the program, whose main block is filled again and run a second time
    // below.
    EXPECT_FALSE(GetScriptEngine().ExecuteProgram("Busy", false));
    EXPECT_TRUE(HasError("bfunc_proj_RunThreadCalc error:\r\n - calculation 5 was not started"));
    EXPECT_TRUE(Orvel().GetCalls().empty());

    // The same for a queued block: refused before anything is queued.
    pMain->Clear();
    COrvelBlock* pOp = nullptr;
    ASSERT_TRUE(pProgram->CreateBlock("op", &pOp));
    ASSERT_TRUE(pMain->AddFuncCall("proj_RunThreadOp", &pCall));
    const TypePtr target{pOp, VarID_OrvelBlock};
    ASSERT_TRUE(pCall->Args().SetItemValueA("pThreadBlock", VarID_typeptr, &target));
    EXPECT_FALSE(GetScriptEngine().ExecuteProgram("Busy", false));
    void* pData = nullptr;
    // Either outcome is right: the list was never created, or it exists and is empty.
    EXPECT_TRUE(!SettingsTree().GetItemDataA("ThreadOps", VarID_varlist, &pData) ||
                static_cast<CVarList*>(pData)->nItems() == 0);
    Release.Open();
}

TEST_F(CalcThreadTest, QueuedScriptRunsThroughTheScriptPlugin)
{
    std::string received;
    // Plays the plugin's part: it picks up the script text and fails when the argument is missing.
    // It runs during the calculation, so the text is read only after the join.
    Registry.Add("QelScript.RunScript", [&](CVar* pArgs, CVar*) {
        return pArgs && pArgs->GetList() && pArgs->GetList()->GetItemValueA("ScriptStr", VarID_string, &received);
    });
    ASSERT_TRUE(Group().Calc().RunScript("calc.HF.Perlin NULL"));
    Group().Calc().Join();
    EXPECT_EQ(received, "calc.HF.Perlin NULL");
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemDataA("CalcScripts", VarID_varlist, &pData));
    EXPECT_EQ(static_cast<CVarList*>(pData)->nItems(), 0);

    // An empty and a null script are both refused before anything starts, each with its own
    // message.
    EXPECT_FALSE(Group().Calc().RunScript(""));
    EXPECT_FALSE(Group().Calc().RunScript(nullptr));
    EXPECT_TRUE(HasError("CMapGroup::RunCalcScript error:\r\n - zero-length script string"));
    EXPECT_TRUE(HasError("CMapGroup::RunCalcScript error:\r\n - invalid script string"));
}

TEST_F(CalcThreadTest, QueuedScriptWithoutThePluginFails)
{
    QueueMessage("never shown");
    // Queueing succeeds because the plugin function is looked up only on the calculation thread;
    // the failure therefore shows after the join and also drops the queued message.
    ASSERT_TRUE(Group().Calc().RunScript("x"));
    Group().Calc().Join();
    EXPECT_TRUE(HasError("CMapGroup::RunCalcScriptThreadProc error:\r\n - QelScript.RunScript function cannot be retrieved"));
    EXPECT_FALSE(FinalisationQueued());
}

// --- The wizard's program ----------------------------------------------------------------------

// Builds the program a calculation wizard leaves behind: free and initialise
// the project, register settings and a climate, queue a message for the end,
// and start the automatic calculation.
void BuildWizardProgram(CalcThreadTest& test)
{
    // The order of the calls is the order of execution: settings and climate are registered once
    // the project is initialised, and the message is queued before the calculation starts. A
    // failed ASSERT leaves only this function, not the test that called it.
    COrvelProgram* pProgram = nullptr;
    COrvelBlock* pMain = nullptr;
    ASSERT_TRUE(GetScriptEngine().CreateProgram("NewMapWizard", &pProgram));
    ASSERT_TRUE(pProgram->CreateBlock("main", &pMain));
    COrvelFunc* pCall = nullptr;
    ASSERT_TRUE(pMain->AddFuncCall("Project.proj_Free"));
    ASSERT_TRUE(pMain->AddFuncCall("Project.proj_Init"));
    ASSERT_TRUE(pMain->AddFuncCall("Project.proj_RegSettingsEx", &pCall));
    void* pData = nullptr;
    // The list already exists as an argument of the call, so it is fetched and filled in place
    // instead of being created.
    ASSERT_TRUE(pCall->Args().GetItemDataA("ArgList", VarID_varlist, &pData));
    auto* pSettings = static_cast<CVarList*>(pData);
    const int size = 1024;
    const bool wrap = true;
    // This call takes named items, with the settings path as the name, while proj_RegSettings
    // below takes unnamed keys and values in turn.
    ASSERT_TRUE(pSettings->SetItemValueA("HF.nx", VarID_int, &size));
    ASSERT_TRUE(pSettings->SetItemValueA("WrapFlag", VarID_bool, &wrap));
    ASSERT_TRUE(pMain->AddFuncCall("Project.proj_RegSettings", &pCall));
    ASSERT_TRUE(pCall->Args().GetItemDataA("ArgList", VarID_varlist, &pData));
    auto* pPairs = static_cast<CVarList*>(pData);
    const std::string key = "temp-no-save.AutoCalc";
    CVarList* pSteps = nullptr;
    ASSERT_TRUE(pPairs->AddValue(VarID_string, nullptr, &key));
    // The value that belongs to the key is itself a list, so GenHF ends up at
    // "temp-no-save.AutoCalc.GenHF", where the test looks for it.
    ASSERT_TRUE(pPairs->CreateData(VarID_varlist, nullptr, reinterpret_cast<void**>(&pSteps)));
    ASSERT_TRUE(pSteps->SetItemValueA("GenHF", VarID_bool, &wrap));
    ASSERT_TRUE(pMain->AddFuncCall("Project.proj_RegClimateByID", &pCall));
    ASSERT_TRUE(pMain->AddFuncCall("Project.proj_AddFinalisationList", &pCall));
    ASSERT_TRUE(pCall->Args().GetItemDataA("OpList", VarID_varlist, &pData));
    CVarList* pOp = nullptr;
    // One action in the same form as in QueueMessage: name, flags, text.
    ASSERT_TRUE(static_cast<CVarList*>(pData)->CreateData(VarID_varlist, nullptr, reinterpret_cast<void**>(&pOp)));
    const std::string name = "MessageBox", text = "Terrain ready";
    const uint32_t flags = 0;
    ASSERT_TRUE(pOp->AddValue(VarID_string, nullptr, &name));
    ASSERT_TRUE(pOp->AddValue(VarID_uint, nullptr, &flags));
    ASSERT_TRUE(pOp->AddValue(VarID_string, nullptr, &text));
    ASSERT_TRUE(pMain->AddFuncCall("Project.proj_RunThreadCalc", &pCall));
    const int code = CALC_AUTOCOMPLETE;
    ASSERT_TRUE(pCall->Args().SetItemValueA("CalcID", VarID_int, &code));
    // Comes right after the start, so it normally meets a busy project and is put off until the
    // calculation has ended.
    ASSERT_TRUE(pMain->AddFuncCall("Project.proj_RunFinalisationList"));
    (void)test;
}

TEST_F(CalcThreadTest, WizardProgramStartsTheCalculationWhichFailsWithoutItsSteps)
{
    // The program registers one climate without naming it; this one has to exist for the count of
    // 1 checked below.
    AddAppClimate("Temperate");
    Callback done(Callback::Succeed, "Test.Done");
    done.AddTo(kOnComplete);
    BuildWizardProgram(*this);
    ASSERT_TRUE(GetScriptEngine().ExecuteProgram("NewMapWizard", true));
    Group().Calc().Join();

    EXPECT_TRUE(Group().IsInit());
    int nx = 0;
    EXPECT_TRUE(Group().Settings().Get("HF.nx", VarID_int, &nx));
    EXPECT_EQ(nx, 1024);
    bool genHF = false;
    EXPECT_TRUE(Group().Settings().Get("temp-no-save.AutoCalc.GenHF", VarID_bool, &genHF));
    EXPECT_TRUE(genHF);
    EXPECT_EQ(Group().nClimates(), 1);
    // Auto-complete belongs to a later part: the calculation fails like an
    // unknown code, the completion callbacks run and the message is dropped.
    EXPECT_TRUE(HasError("CMapGroup::RunCalc error\r\n - Invalid command ID (9)"));
    EXPECT_EQ(Callback::s_LastID.load(), CALC_AUTOCOMPLETE);
    EXPECT_FALSE(FinalisationQueued());
    EXPECT_FALSE(Group().Calc().IsBusy());
    // No gate holds this calculation, so whether the list was put off depends on timing. Whatever
    // is still pending is run here as the view's timer would do, and even then the dropped message
    // must not appear.
    if (Group().Finalisation().IsPending() && !Group().Finalisation().IsDeferred())
        Group().Finalisation().Run();
    EXPECT_FALSE(BoxShown("Terrain ready"));
}

TEST_F(CalcThreadTest, WizardProgramWithItsStepRunsTheFinalisationAfterwards)
{
    AddAppClimate("Temperate");
    StepGuard steps({CALC_AUTOCOMPLETE}, GatedStep);
    // Only the release gate is set: the step stays inside the calculation until the test opens it,
    // so the program's last call is sure to find the project busy.
    g_Release = &Release;
    BuildWizardProgram(*this);
    ASSERT_TRUE(GetScriptEngine().ExecuteProgram("NewMapWizard", true));
    // The list was deferred: the calculation still runs.
    EXPECT_TRUE(LogContains("CMapGroup::RunFinalisationList notification:\r\n - Calculation is busy; will run again "
                            "when finished"));
    EXPECT_TRUE(Group().Finalisation().IsPending());
    EXPECT_TRUE(FinalisationQueued());
    EXPECT_FALSE(BoxShown("Terrain ready"));

    Release.Open();
    Group().Calc().Join();
    // What the view's timer does once the project is idle.
    ASSERT_FALSE(Group().Calc().IsBusy());
    ASSERT_TRUE(Group().Finalisation().IsPending());
    // While the calculation ran, the list was both pending and put off; now it is only pending,
    // which allows it to run.
    ASSERT_FALSE(Group().Finalisation().IsDeferred());
    EXPECT_TRUE(Group().Finalisation().Run());
    EXPECT_TRUE(BoxShown("Terrain ready"));
    EXPECT_FALSE(FinalisationQueued());
}

// --- Stages, grid map, progress window ------------------------------------------------------------

TEST_F(CalcThreadTest, StagesAreNumberedAndAdvanceInOrder)
{
    // There are no stages yet, so advancing reports an error and changes nothing.
    Group().Calc().AdvanceStage();
    EXPECT_TRUE(HasError("CMapGroup::AdvanceCalcStage error:\r\n - cannot get 'Calc stages' var list"));
    Group().Calc().AddStage("Inflate design map");
    Group().Calc().AddStage("Erode 1.5 passes");
    Group().Calc().AddStage("Flood");
    // Refused with a report and without using up a number: the list still holds three stages.
    Group().Calc().AddStage("");
    EXPECT_TRUE(HasError("CMapGroup::AddCalcStage error:\r\n - name string is empty"));
    // Each call marks the first unfinished stage as done, so two calls finish stages 1 and 2 and
    // leave "3: Flood" open.
    Group().Calc().AdvanceStage();
    Group().Calc().AdvanceStage();
    CVarList stages;
    ASSERT_TRUE(Group().Calc().CopyStages(stages));
    ASSERT_EQ(stages.nItems(), 3);
    const char* names[] = {"1: Inflate design map", "2: Erode 1.5 passes", "3: Flood"};
    const bool done[] = {true, true, false};
    for (int i = 0; i < 3; ++i)
    {
        std::string name;
        // Starts as the opposite of what is expected, so a read that writes nothing fails the
        // check.
        bool value = !done[i];
        ASSERT_TRUE(stages.GetItemNameI(i, name));
        ASSERT_TRUE(stages.GetItemValueI(i, VarID_bool, &value));
        EXPECT_EQ(name, names[i]);
        EXPECT_EQ(value, done[i]);
    }
    EXPECT_TRUE(Group().Calc().ClearStages());
    // Clearing removes the list itself, so there is nothing left to copy and the call fails.
    EXPECT_FALSE(Group().Calc().CopyStages(stages));
}

TEST_F(CalcThreadTest, GridMapIsReusedWhenItFitsAndRefusesOtherTypes)
{
    // The third argument is the map type: 2 is refused, while 1 and 3 are accepted below.
    EXPECT_EQ(Group().Calc().ProgMapInit2(4, 4, 2, false), nullptr);
    EXPECT_TRUE(HasError("CMapGroup::ProgMapInit error\r\n - invalid map type"));
    CMapWrap* pGrid = Group().Calc().ProgMapInit2(4, 3, 1, false);
    ASSERT_NE(pGrid, nullptr);
    const uint8_t full = 255;
    ASSERT_TRUE(pGrid->SetPixel(2, 1, &full));
    // The same size and type give back the same map, but emptied: the pixel at (2, 1) was set to
    // 255 and reads 0 afterwards.
    EXPECT_EQ(Group().Calc().ProgMapInit2(4, 3, 1, false), pGrid);
    uint8_t pixel = 1;
    ASSERT_TRUE(pGrid->GetPixel(2, 1, &pixel));
    EXPECT_EQ(pixel, 0);
    CMapWrap* pOther = Group().Calc().ProgMapInit2(8, 8, 3, true);
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(pOther->GetWidth(), 8);
    EXPECT_EQ(pOther->GetMapType(), 3);
    EXPECT_TRUE(Group().Calc().ProgMapFree());
    // The first call has freed the map, so the second finds none and returns false.
    EXPECT_FALSE(Group().Calc().ProgMapFree());
}

TEST_F(CalcThreadTest, ProgressWindowIsDrivenThroughItsInterface)
{
    Group().Calc().StartProgress("Generating", true, false);
    EXPECT_EQ(Group().Calc().GetTitle(), "Generating");
    Group().Calc().HideProgress();
    // The exact sequence for showing and then hiding the window. The flags, mode, reset and title
    // come before ShowDlg, so the window is set up by the time it appears.
    const std::vector<std::string> expected = {"SetShowFlags:10", "SetDisplayMode:3", "ResetProgress",
                                               "SetTitle:Generating", "Wanted", "ShowDlg", "NotWanted",
                                               "RequestClose"};
    EXPECT_EQ(Progress.Calls(), expected);
}
} // namespace
