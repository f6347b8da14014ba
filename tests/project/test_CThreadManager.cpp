// The tile thread manager: worker counts from the settings, list order on
// one worker, no more workers than items and a lone item on the caller's
// thread, every item once on several, the first failure stopping the
// hand-out while handed-out items finish, one item at a time while memory is
// purged, and the checks of "threadman.RunTiles2".
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "HostFnTestSupport.h"
#include "ProjectTestEnv.h"
#include "app/LocalSettings.h"
#include "host/CExtManager.h"
#include "host/CQelFunc.h"
#include "maps/MapsShell.h"
#include "project/CThreadManager.h"
#include "project/ProjectMapsShell.h"
#include "vars/SettingsTree.h"
#include "base/ProgramState.h"
#include "support/ProcessorCount.h"

using m4tr::test::ArgList;
using m4tr::test::FakeRegistry;
using m4tr::test::Gate;
using m4tr::test::ProjectTest;

namespace
{
std::atomic<Gate*> g_FailureGate{nullptr};
void OpenGateOnFailure(const char* point)
{
    if (std::string(point) == "worker.failed")
        if (Gate* pGate = g_FailureGate.load())
            pGate->Open();
}

// The project's maps while memory is purged.
class PurgeState final : public CProjectMapsShell
{
public:
    bool GetCompactorState(int& state) override
    {
        state = -1;
        return true;
    }
};

// Records which item ran on which thread, and how many ran at once.
class TileRecorder
{
public:
    FakeRegistry::Func MakeFunction(std::function<bool(int)> body = {})
    {
        return FakeRegistry::Func([this, body](CVar* pArgs, CVar*) {
            int32_t index = -1;
            if (!pArgs || !pArgs->GetList() || !pArgs->GetList()->GetItemValueA("i", VarID_int, &index))
                return false;
            const int now = ++m_Running;
            int seen = m_MaxRunning.load();
            while (now > seen && !m_MaxRunning.compare_exchange_weak(seen, now))
            {
            }
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Order.push_back(index);
                m_Threads.insert(std::this_thread::get_id());
            }
            const bool ok = body ? body(index) : true;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Finished.push_back(index);
            }
            --m_Running;
            return ok;
        });
    }
    std::vector<int> Order()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Order;
    }
    std::vector<int> Finished()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Finished;
    }
    size_t ThreadCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Threads.size();
    }
    int MaxRunning() const { return m_MaxRunning.load(); }

private:
    std::mutex m_Mutex;
    std::vector<int> m_Order;
    std::vector<int> m_Finished;
    std::set<std::thread::id> m_Threads;
    std::atomic<int> m_Running{0};
    std::atomic<int> m_MaxRunning{0};
};

class ThreadManTest : public ProjectTest
{
protected:
    // 8 processors unless a case says otherwise, whatever the machine has.
    m4tr::test::ProcessorCount Processors{8};
    void SetUp() override
    {
        ProjectTest::SetUp();
    }
    void TearDown() override
    {
        Shell.Point = nullptr;
        g_FailureGate = nullptr;
        InstallMapsShell(&ShellForMaps);
        const int index = SettingsTree().FindItemA("Local");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
        ProjectTest::TearDown();
    }
    void Settings(bool enabled, int32_t maximum)
    {
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &enabled));
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &maximum));
    }
    // A tile list of n items, each an argument list with the int "i".
    static void MakeTiles(CVar& list, int n)
    {
        ASSERT_TRUE(list.Create(VarID_varlist, "tiles"));
        for (int i = 0; i < n; ++i)
        {
            CVar* pItem = nullptr;
            ASSERT_TRUE(list.GetList()->Create(VarID_varlist, nullptr, &pItem));
            ASSERT_TRUE(pItem->GetList()->AddValue(VarID_int, "i", &i));
        }
    }
};

TEST_F(ThreadManTest, WorkerCountFollowsTheSettingsAndTheProcessors)
{
    struct Case
    {
        bool enabled;
        int32_t maximum;
        int processors;
        int expected;
    } const cases[] = {
        {true, 0, 8, 1},    {true, -5, 8, 1},  {true, 4, 8, 4},  {true, 100, 8, 8},
        {true, 100, 64, 32}, {false, 6, 8, 1}, {true, 6, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.enabled << " " << c.maximum << " " << c.processors);
        Settings(c.enabled, c.maximum);
        ProgramState().Processors = c.processors;
        int processors = 0;
        EXPECT_EQ(threadman_GetWorkerCount(&processors), c.expected);
        EXPECT_EQ(processors, std::min(c.processors, 32));
    }
}

// The calculation and paint threads ask for these settings while the window
// thread reads the settings tree: a missing one reads as its default and is
// not created from here (the local settings create them at start-up).
TEST_F(ThreadManTest, MissingSettingsReadAsTheirDefaultsWithoutBeingCreated)
{
    EXPECT_EQ(threadman_GetWorkerCount(), 1);
    TileRecorder recorder;
    auto fn = recorder.MakeFunction();
    CVar tiles;
    MakeTiles(tiles, 2);
    EXPECT_TRUE(threadman_RunTiles(&fn, tiles.GetList()));
    EXPECT_EQ(recorder.Order().size(), 2u);
    for (const char* name : {"EnableMultithreading", "MaxThreadCount", "YieldInBgnd"})
        EXPECT_FALSE(AppValueExists((std::string("Local.Calc.ThreadManager.") + name).c_str())) << name;
}

TEST_F(ThreadManTest, EmptyListStartsAndStopsTheWorkersAndSucceeds)
{
    Settings(true, 4);
    TileRecorder recorder;
    auto fn = recorder.MakeFunction();
    CVar tiles;
    MakeTiles(tiles, 0);
    EXPECT_TRUE(threadman_RunTiles(&fn, tiles.GetList()));
    EXPECT_TRUE(LogContains("threadman_RunTiles - threads closed OK"));
    EXPECT_TRUE(LogContains("threadman_RunTiles - all done!"));
    EXPECT_TRUE(recorder.Order().empty());
}

TEST_F(ThreadManTest, WithoutMultithreadingItemsRunOnOneWorkerInListOrder)
{
    Settings(false, 8);
    TileRecorder recorder;
    auto fn = recorder.MakeFunction();
    CVar tiles;
    MakeTiles(tiles, 25);
    ASSERT_TRUE(threadman_RunTiles(&fn, tiles.GetList()));
    std::vector<int> expected(25);
    for (int i = 0; i < 25; ++i)
        expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(recorder.Order(), expected);
    EXPECT_EQ(recorder.ThreadCount(), 1u);
}

TEST_F(ThreadManTest, SeveralWorkersRunEveryItemOnceAndNoMoreAtOnceThanWorkers)
{
    Settings(true, 4);
    TileRecorder recorder;
    auto fn = recorder.MakeFunction([](int) {
        std::this_thread::yield();
        return true;
    });
    CVar tiles;
    MakeTiles(tiles, 300);
    ASSERT_TRUE(threadman_RunTiles(&fn, tiles.GetList()));
    std::vector<int> order = recorder.Order();
    std::sort(order.begin(), order.end());
    ASSERT_EQ(order.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_LE(recorder.MaxRunning(), 4);
    EXPECT_LE(recorder.ThreadCount(), 4u);
}

// A run starts no more workers than it has items, and a run that one worker
// would take item by item runs on the calling thread, failures included.
TEST_F(ThreadManTest, WorkersAreNoMoreThanItemsAndASingleItemRunsOnTheCaller)
{
    Settings(true, 8);
    {
        TileRecorder recorder;
        auto fn = recorder.MakeFunction([](int) {
            std::this_thread::yield();
            return true;
        });
        CVar tiles;
        MakeTiles(tiles, 3);
        ASSERT_TRUE(threadman_RunTiles(&fn, tiles.GetList()));
        EXPECT_EQ(recorder.Order().size(), 3u);
        EXPECT_TRUE(LogContains("thread 2 exiting nicely"));
        EXPECT_FALSE(LogContains("waiting for tile in thread 3"));
    }
    const std::thread::id caller = std::this_thread::get_id();
    for (const bool succeed : {true, false})
    {
        SCOPED_TRACE(succeed);
        std::thread::id ranOn;
        TileRecorder recorder;
        auto fn = recorder.MakeFunction([&](int) {
            ranOn = std::this_thread::get_id();
            return succeed;
        });
        CVar tiles;
        MakeTiles(tiles, 1);
        EXPECT_EQ(threadman_RunTiles(&fn, tiles.GetList()), succeed);
        EXPECT_EQ(ranOn, caller);
        EXPECT_TRUE(LogContains("threadman_RunTiles - running tile 0 in thread 0"));
        EXPECT_TRUE(LogContains("threadman_RunTiles - threads closed OK"));
        EXPECT_EQ(HasError("threadman_RunTiles error:\r\n - calculation aborted following errors"), !succeed);
    }
}

// One worker takes the items on the calling thread in list order, and the
// first failure ends the run there.
TEST_F(ThreadManTest, OneWorkerStopsAtTheFirstFailureOnTheCaller)
{
    Settings(false, 8);
    TileRecorder recorder;
    auto fn = recorder.MakeFunction([](int index) { return index != 2; });
    CVar tiles;
    MakeTiles(tiles, 6);
    EXPECT_FALSE(threadman_RunTiles(&fn, tiles.GetList()));
    EXPECT_EQ(recorder.Order(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(HasError("threadman_RunTiles error:\r\n - calculation aborted following errors"));
}

TEST_F(ThreadManTest, FirstFailureStopsTheHandOutAndRunningItemsFinish)
{
    // Item 0 runs until item 1 has failed, so the second worker is the only
    // one that comes free: after the failure nothing more is handed out.
    Settings(true, 2);
    Gate afterFailure;
    g_FailureGate = &afterFailure;
    Shell.Point = OpenGateOnFailure;
    TileRecorder recorder;
    auto fn = recorder.MakeFunction([&](int index) {
        if (index == 0)
            afterFailure.Wait();
        return index != 1;
    });
    CVar tiles;
    MakeTiles(tiles, 10);
    EXPECT_FALSE(threadman_RunTiles(&fn, tiles.GetList()));
    std::vector<int> ran = recorder.Order();
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<int>{0, 1}));
    std::vector<int> finished = recorder.Finished();
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished, (std::vector<int>{0, 1}));
    EXPECT_TRUE(HasError("threadman_RunTiles error:\r\n - calculation aborted following errors"));
}

TEST_F(ThreadManTest, OneFailureAmongManyItemsFailsTheRunAndEveryStartedItemEnds)
{
    Settings(true, 4);
    TileRecorder recorder;
    auto fn = recorder.MakeFunction([](int index) { return index != 37; });
    CVar tiles;
    MakeTiles(tiles, 200);
    EXPECT_FALSE(threadman_RunTiles(&fn, tiles.GetList()));
    std::vector<int> started = recorder.Order();
    std::vector<int> finished = recorder.Finished();
    std::sort(started.begin(), started.end());
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(started, finished);
    EXPECT_TRUE(std::binary_search(started.begin(), started.end(), 37));
    // Handed out in list order: everything before the failure ran.
    for (int i = 0; i < 37; ++i)
        EXPECT_TRUE(std::binary_search(started.begin(), started.end(), i)) << i;
}

TEST_F(ThreadManTest, PurgeStateRunsOneItemAtATime)
{
    Settings(true, 4);
    PurgeState purge;
    InstallMapsShell(&purge);
    TileRecorder recorder;
    auto fn = recorder.MakeFunction([](int) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return true;
    });
    CVar tiles;
    MakeTiles(tiles, 40);
    ASSERT_TRUE(threadman_RunTiles(&fn, tiles.GetList()));
    EXPECT_EQ(recorder.Order().size(), 40u);
    EXPECT_EQ(recorder.MaxRunning(), 1);
}

TEST_F(ThreadManTest, RunWithoutProjectObjectFails)
{
    TileRecorder recorder;
    auto fn = recorder.MakeFunction();
    CVar tiles;
    MakeTiles(tiles, 3);
    Project_DeleteAppMapGroup();
    EXPECT_FALSE(threadman_RunTiles(&fn, tiles.GetList()));
    EXPECT_TRUE(HasError("threadman_RunTiles error:\r\n - cannot get map group"));
    EXPECT_TRUE(recorder.Order().empty());
    ASSERT_TRUE(Project_CreateAppMapGroup());
}

// --- threadman.RunTiles2 ----------------------------------------------------------------------

std::atomic<int> g_HostTileCalls{0};
bool HostTile(CVar*, CVar*)
{
    ++g_HostTileCalls;
    return true;
}

TEST_F(ThreadManTest, RunTiles2ChecksItsArgumentsAndRunsTheTiles)
{
    m4tr::test::EnsureHostFnTypes();
    CVar fnVar;
    void* pData = nullptr;
    ASSERT_TRUE(fnVar.CreateAndGetData(VarID_qelfunc, "tile", &pData));
    ASSERT_TRUE(static_cast<CQelFunc*>(pData)->Create(HostTile, "test.Tile", VarID_bool, nullptr));
    CVar tiles;
    MakeTiles(tiles, 6);
    CVar notAFunction(VarID_int);
    CVar* const none = nullptr;

    struct Case
    {
        const char* text;
        std::function<void(ArgList&)> fill;
    };
    const Case cases[] = {
        {"cannot get tile function handle", [&](ArgList& a) { a.Handle(&tiles, "hTileList"); }},
        {"invalid tile function handle", [&](ArgList& a) { a.Handle(none, "hTileFn").Handle(&tiles, "hTileList"); }},
        {"cannot get tile function",
         [&](ArgList& a) { a.Handle(&notAFunction, "hTileFn").Handle(&tiles, "hTileList"); }},
        {"cannot get tile list handle", [&](ArgList& a) { a.Handle(&fnVar, "hTileFn"); }},
        {"invalid tile list handle", [&](ArgList& a) { a.Handle(&fnVar, "hTileFn").Handle(none, "hTileList"); }},
        {"cannot get tile list", [&](ArgList& a) { a.Handle(&fnVar, "hTileFn").Handle(&notAFunction, "hTileList"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ArgList args;
        c.fill(args);
        m4tr::test::Rval<bool> rval(VarID_bool, true);
        EXPECT_FALSE(threadman_RunTiles2(rval.Get(), args.Get()));
        EXPECT_FALSE(rval.Value());
        EXPECT_TRUE(HasError(std::string("threadman_RunTiles2 error:\r\n - ") + c.text));
    }
    m4tr::test::Rval<bool> rval(VarID_bool);
    EXPECT_FALSE(threadman_RunTiles2(nullptr, rval.Get()));
    EXPECT_TRUE(HasError("threadman_RunTiles2 error:\r\n - invalid handle to rval"));
    EXPECT_FALSE(threadman_RunTiles2(rval.Get(), nullptr));
    EXPECT_TRUE(HasError("threadman_RunTiles2 error:\r\n - invalid handle to arglist"));

    ArgList args;
    args.Handle(&fnVar, "hTileFn").Handle(&tiles, "hTileList");
    g_HostTileCalls = 0;
    EXPECT_TRUE(threadman_RunTiles2(rval.Get(), args.Get()));
    EXPECT_TRUE(rval.Value());
    EXPECT_EQ(g_HostTileCalls.load(), 6);
}
} // namespace
