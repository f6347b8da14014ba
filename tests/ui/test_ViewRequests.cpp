// The view's display requests and its 50 ms tick, driven without a window:
// which requests survive, in which order regions are redrawn, what waits
// for a calculation, the display types, and requests queued from another
// thread while the tick works.
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "support/LogEnv.h"
#include "ui/view/ViewRequests.h"

using m4tr::test::LogEnv;

namespace
{
// Records what the tick asks of the view, in order.
class RecordingTarget final : public IViewTickTarget
{
  public:
    // These defaults let a tick through to the queue: a project is loaded, nothing is calculating
    // or due, and redrawing is allowed. A test changes just the answers it is about.
    bool Project = true;
    bool Busy = false;
    bool Finalisation = false;
    bool RedrawAllowed = true;
    // Milliseconds on the same clock as the time given to Run. RepaintNow does not move it on, so
    // a test sets it by hand.
    uint32_t PaintTick = 0;
    std::vector<std::string> Maps = {"HF", "WM", "DM"};
    std::string Shown;
    // Only actions are entered here. Plain questions such as HasProject leave no entry, so an
    // empty list means that the tick did nothing to the view.
    std::vector<std::string> Calls;

    bool HasProject() override { return Project; }
    bool IsProjectBusy() override { return Busy; }
    // Works once per request: the flag is cleared here, so the following tick gets past this step
    // and reaches the queue.
    bool RunDueFinalisation() override
    {
        if (!Finalisation)
            return false;
        Calls.push_back("finalise");
        Finalisation = false;
        return true;
    }
    bool TakeQueuedMap(const std::string& name, bool& changed) override
    {
        // An unknown name returns before anything is written: changed and Shown keep their values
        // and no call is recorded.
        if (std::find(Maps.begin(), Maps.end(), name) == Maps.end())
            return false;
        // Must be worked out before Shown is overwritten, or it would be false for every map.
        changed = name != Shown;
        Shown = name;
        Calls.push_back("show " + name);
        return true;
    }
    void RedrawBufferRegion(const ViewRegion& r) override
    {
        // {1, 2, 3, 4, true} becomes "region 1,2,3,4 progress". The threaded test reads x1 back
        // from just behind the word "region ", so the two must change together.
        Calls.push_back("region " + std::to_string(r.x1) + "," + std::to_string(r.y1) + "," + std::to_string(r.x2) +
                        "," + std::to_string(r.y2) + (r.ShowProgress ? " progress" : ""));
    }
    void RedrawMap(bool rebuild) override { Calls.push_back(rebuild ? "rebuild" : "redraw"); }
    void BaseZoom() override { Calls.push_back("base zoom"); }
    void OpenEditor(const std::string& name) override { Calls.push_back("editor " + name); }
    bool MapRedrawAllowed() override { return RedrawAllowed; }
    // Answers that no other map was chosen, so the tick gets no new map to go on with.
    bool ChooseAnotherMap() override
    {
        Calls.push_back("choose");
        return false;
    }
    void RepaintNow() override { Calls.push_back("repaint"); }
    uint32_t LastPaintTick() override { return PaintTick; }
};

// A view whose buffer is painted and complete: the tick's follow-up has
// nothing to add to what the queue asks.
struct Tick : ::testing::Test
{
    Tick()
    {
        Flags.RebuildPending = false;
        Flags.BufferReady = true;
        Flags.BufferComplete = true;
    }
    // Clears the record first, so the result holds the calls of this one tick and not those of
    // earlier ones.
    std::vector<std::string> Run(uint32_t now = 1000, bool paused = false)
    {
        Target.Calls.clear();
        Ticker.Tick(now, paused);
        return Target.Calls;
    }

    LogEnv Log;
    CViewRequestQueue Queue;
    ScreenBufferFlags Flags;
    RecordingTarget Target;
    // Holds references to the three members above. Members are built in order of declaration, so
    // it stays last to be built after them and destroyed before them.
    CViewTicker Ticker{Queue, Flags, Target};
};
using Calls = std::vector<std::string>;
} // namespace

TEST_F(Tick, SecondShowMapReplacesTheFirstAndTheRegionsBetween)
{
    // This request and the region after it both go when WM is asked for. The true given with WM is
    // what adds "base zoom" to the result.
    Queue.ShowMap("HF", false, false);
    Queue.FlagRegion({0, 0, 10, 10, false});
    Queue.ShowMap("WM", true, false);
    EXPECT_EQ(Run(), (Calls{"show WM", "base zoom", "rebuild"}));
    EXPECT_TRUE(Queue.Empty());
    EXPECT_EQ(Run(), Calls{}) << "worked once";
}

TEST_F(Tick, RegionsAreRedrawnInOrderThenOneRepaint)
{
    Queue.FlagRegion({1, 2, 3, 4, true});
    Queue.FlagRegion({5, 6, 7, 8, false});
    EXPECT_EQ(Run(), (Calls{"region 1,2,3,4 progress", "region 5,6,7,8", "redraw"}));
    EXPECT_TRUE(Queue.Empty());
}

TEST_F(Tick, MapRequestBesideRegionsGoesWithThem)
{
    // Here the region comes after the map request, so both are still queued at the tick. The
    // region decides: there is no "show HF" and no rebuild, yet the map request is used up too.
    Queue.ShowMap("HF", false, false);
    Queue.FlagRegion({1, 1, 2, 2, false});
    EXPECT_EQ(Run(), (Calls{"region 1,1,2,2", "redraw"}));
    EXPECT_TRUE(Queue.Empty());
}

TEST_F(Tick, ShowMapDuringACalculationWaitsForItsEnd)
{
    Target.Busy = true;
    Queue.ShowMap("WM", true, false);
    // Both busy ticks measure from 900: 1000 - 900 = 100 ms is too soon, 1151 - 900 = 251 ms is
    // just over the limit.
    Target.PaintTick = 900;
    EXPECT_EQ(Run(1000), Calls{}) << "100 ms since the last paint: not yet";
    EXPECT_EQ(Run(1151), Calls{"repaint"}) << "more than 250 ms: one repaint, the queue waits";
    EXPECT_FALSE(Queue.Empty());

    Target.Busy = false;
    EXPECT_EQ(Run(1200), (Calls{"show WM", "base zoom", "rebuild"}));
    EXPECT_TRUE(Queue.Empty());
}

TEST_F(Tick, NothingHappensWithoutProjectWhilePausedOrRendering)
{
    // This single request has to outlast three blocked ticks. Each obstacle is removed before the
    // next is set, so each is shown to block by itself, and the last tick still finds the request.
    Queue.ShowMap("HF", false, false);
    Target.Project = false;
    EXPECT_EQ(Run(), Calls{});
    Target.Project = true;
    EXPECT_EQ(Run(1000, true), Calls{}) << "paused";
    Flags.RenderRunning = true;
    EXPECT_EQ(Run(), Calls{});
    Flags.RenderRunning = false;
    EXPECT_EQ(Run(), (Calls{"show HF", "rebuild"}));
}

TEST_F(Tick, DueFinalisationTakesTheTickBeforeTheQueue)
{
    Target.Finalisation = true;
    Queue.ShowMap("HF", false, false);
    EXPECT_EQ(Run(), Calls{"finalise"});
    EXPECT_EQ(Run(), (Calls{"show HF", "rebuild"}));
}

TEST_F(Tick, UnknownMapChangesNothingAndTheRestStillActs)
{
    // Set beforehand, so that a refused name overwriting the shown map would be noticed at the
    // end.
    Target.Shown = "HF";
    Queue.ShowMap("nowhere", true, false);
    EXPECT_EQ(Run(), (Calls{"base zoom", "rebuild"}));
    EXPECT_EQ(Target.Shown, "HF");
}

TEST_F(Tick, FollowUpRebuildsChoosesOrRepaints)
{
    struct Case
    {
        bool Rebuild, Allowed, Ready, Complete, Stale, RepaintPending;
        Calls Expected;
    };
    // The queue stays empty, so each result comes from the flags alone. In the second row a
    // pending rebuild that is not allowed yields nothing at all, not even a plain redraw.
    const Case cases[] = {
        {true, true, true, true, false, false, {"rebuild"}},
        {true, false, true, true, false, false, {}},
        {false, true, true, false, false, false, {"redraw"}},
        {false, true, true, true, true, false, {"redraw"}},
        {false, true, false, false, false, false, {"choose"}},
        {false, true, true, true, false, true, {"repaint"}},
    };
    for (const Case& c : cases)
    {
        // All six values are set anew for each row, so nothing a previous tick did to the shared
        // flags carries over.
        Flags.RebuildPending = c.Rebuild;
        Target.RedrawAllowed = c.Allowed;
        Flags.BufferReady = c.Ready;
        Flags.BufferComplete = c.Complete;
        Flags.ScreenStale = c.Stale;
        Flags.RepaintPending = c.RepaintPending;
        EXPECT_EQ(Run(), c.Expected) << c.Rebuild << c.Allowed << c.Ready << c.Complete << c.Stale;
    }
}

TEST(ViewDisplayType, ByNameFirstThenByMapType)
{
    struct Case
    {
        const char* Name;
        int MapType;
        int Expected;
    };
    // WS and HF share type 20 but give 510 and 200, so the name wins, in either case of letters.
    // "Lake depth" has no entry of its own and falls back to its type's 200.
    const Case cases[] = {
        {"WS", 20, 510},   {"ws", 20, 510},      {"Lake depth", 20, 200}, {"HF", 20, 200},
        {"LM", 3, 600},    {"TX", 3, 700},       {"Mask", 3, 1200},       {"DM", 10, 100},
        {"Other", 10, 100}, {"AuxWM", 52, 4242}, {"Misc", 5, 4242},       {"Bytes", 1, 1000},
        {"Words", 2, 1100}, {"Alpha", 4, 1300},  {"Count", 41, 1300},     {"WM", 50, 500},
    };
    // 4242 appears in no rule, so getting it back for AuxWM and Misc shows that the caller's
    // default was used.
    for (const Case& c : cases)
        EXPECT_EQ(ViewDisplayType(c.Name, c.MapType, 4242), c.Expected) << c.Name << " type " << c.MapType;
}

TEST(ViewTimeLine, HoldsMemoryFiguresOnlyWhenThereAreAny)
{
    EXPECT_EQ(ViewTimeLine(9, 5, true, 1, 41, 3), "\r\n09:05 - memstate 1, 41 sys, 3 proc\r\n");
    // The same figures are passed as above; the false alone leaves them out.
    EXPECT_EQ(ViewTimeLine(23, 59, false, 1, 41, 3), "\r\n23:59\r\n");
}

// Requests from the calculation thread while the user-interface thread
// ticks: every region is redrawn exactly once, in the order queued.
TEST_F(Tick, RegionsQueuedFromAnotherThreadAreNeverLost)
{
    constexpr int kRegions = 2000;
    std::atomic<bool> done{false};
    std::thread calc([&] {
        for (int i = 0; i < kRegions; ++i)
            Queue.FlagRegion({i, 0, i, 0, false});
        // Set after the last region is queued, so whoever reads true knows that the queue has
        // received them all.
        done = true;
    });
    std::vector<int> seen;
    // Skips the "redraw" entries between the regions. The number is read from behind the seven
    // characters of "region " up to the comma: "region 12,0,12,0" gives 12.
    auto collect = [&] {
        for (const std::string& call : Run())
            if (call.rfind("region ", 0) == 0)
                seen.push_back(std::stoi(call.substr(7)));
    };
    while (!done.load())
        collect();
    calc.join();
    // One more tick is needed: the last regions may have been queued after the loop's final tick
    // had looked.
    collect();
    // Stops the test on a wrong count, as the loop below would otherwise read past the end of
    // seen.
    ASSERT_EQ(seen.size(), static_cast<size_t>(kRegions));
    // Each region carries its number as x1, so a lost, doubled or swapped one shows at its place.
    for (int i = 0; i < kRegions; ++i)
        ASSERT_EQ(seen[static_cast<size_t>(i)], i);
    EXPECT_TRUE(Queue.Empty());
}

// A map request arriving between the tick's look at the queue and its
// removal of what it worked waits for the next tick.
TEST_F(Tick, RequestArrivingWhileTheTickWorksWaitsForTheNext)
{
    Queue.FlagRegion({1, 1, 1, 1, false});
    // A copy of the queue as it stands, with region 1 only. Consume is given this copy, so region
    // 2, queued afterwards, must stay.
    ViewRequests taken = Queue.Peek();
    Queue.FlagRegion({2, 2, 2, 2, false});
    Queue.Consume(taken);
    EXPECT_EQ(Queue.Peek().Regions.size(), 1u);
    EXPECT_EQ(Queue.Peek().Regions[0].x1, 2);

    // This copy holds region 2, which the map request then drops from the queue. Consume thus gets
    // a region that is no longer there, and must neither remove WM nor bring the region back.
    taken = Queue.Peek();
    Queue.ShowMap("WM", false, false);
    Queue.Consume(taken);
    const ViewRequests left = Queue.Peek();
    EXPECT_EQ(left.MapName, "WM") << "a newer map request survives";
    EXPECT_TRUE(left.Regions.empty()) << "the region it replaced stays dropped";
}
