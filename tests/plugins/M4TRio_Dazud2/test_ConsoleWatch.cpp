// The console watch with the pause in the test's hand: what ends it, what
// it collects, and the one watcher thread at a time.
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>

#include "ConsoleWatch.h"
#include "support/TempEnv.h"

namespace fs = std::filesystem;

namespace
{
// Appends and creates the file when it is missing. The temporary stream closes at the end of the
// statement, so the text is on disk before the next read, and binary mode keeps the bare line
// feeds.
void AppendTo(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

class ConsoleWatchTest : public ::testing::Test
{
  protected:
    // Just a path: the log does not exist until a test appends to it.
    fs::path Log() const { return Env.Root() / "console.log"; }
    m4tr::test::TempEnv Env;
};
} // namespace

TEST_F(ConsoleWatchTest, ALogThatNeverAppearsEndsWithAnEmptyReportAfterAHundredIdleCycles)
{
    atlas::CConsoleWatch watch(Log().string());
    int waits = 0;
    // The callback stands in for the pause between two reads, so no real time passes; returning
    // true lets the watch go on.
    const atlas::WatchResult r = atlas::RunConsoleWatch(watch, [&](int ms) {
        EXPECT_EQ(ms, 1000);
        ++waits;
        return true;
    });
    EXPECT_FALSE(r.Found);
    EXPECT_EQ(r.Text, "");
    EXPECT_EQ(r.Cycles, 100);
    // The pause lies between cycles, so 100 cycles have 99 of them and none follows the last.
    EXPECT_EQ(waits, 99);
}

TEST_F(ConsoleWatchTest, TheMarkerEndsTheWatchWithTheLogInWindowsLineEnds)
{
    AppendTo(Log(), "Loading...\nBuild complete!\n");
    atlas::CConsoleWatch watch(Log().string());
    int waits = 0;
    const atlas::WatchResult r = atlas::RunConsoleWatch(watch, [&](int) { return ++waits, true; });
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.Text, "Loading...\r\nBuild complete!\r\n");
    // The first read already finds the marker, so the watch ends before any pause.
    EXPECT_EQ(waits, 0);
}

TEST_F(ConsoleWatchTest, GrowthKeepsTheWatchAliveAndAMarkerSplitAcrossReadsCounts)
{
    {
        // The log grows once after 50 idle cycles: the count starts again.
        atlas::CConsoleWatch watch(Log().string());
        int waits = 0;
        const atlas::WatchResult r = atlas::RunConsoleWatch(watch, [&](int) {
            // The text is added in the pause after cycle 50 and read in cycle 51. A hundred idle
            // cycles follow, which makes 151.
            if (++waits == 50)
                AppendTo(Log(), "still working\n");
            return true;
        });
        EXPECT_FALSE(r.Found);
        EXPECT_EQ(r.Text, "still working\r\n");
        EXPECT_EQ(r.Cycles, 151);
    }
    fs::remove(Log());
    AppendTo(Log(), "Build com");
    atlas::CConsoleWatch watch(Log().string());
    int waits = 0;
    const atlas::WatchResult r = atlas::RunConsoleWatch(watch, [&](int) {
        // The rest arrives after the third pause. Neither piece holds the marker, so the search
        // has to cover the joined text and not just the newest read.
        if (++waits == 3)
            AppendTo(Log(), "plete!");
        return true;
    });
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.Text, "Build complete!");
}

TEST_F(ConsoleWatchTest, TheCollectedTextKeepsOnlyItsEndBeyondTheCap)
{
    std::string text(1000, 'x');
    text += "\nBuild complete!";
    AppendTo(Log(), text);
    // The log has 1016 characters and the cap is 64, so the marker at the end survives while most
    // of the x characters go.
    atlas::CConsoleWatch watch(Log().string(), 64);
    const atlas::WatchResult r = atlas::RunConsoleWatch(watch, [](int) { return true; });
    EXPECT_TRUE(r.Found);
    EXPECT_TRUE(r.Cut);
    // Leaves room for the 64 characters kept, the notice in front and the added carriage return.
    EXPECT_LT(r.Text.size(), 200u);
    EXPECT_EQ(r.Text.rfind("[... the beginning of the console log was left out ...]\r\n", 0), 0u) << r.Text;
    // The 17 characters are the line end of two and the marker of fifteen.
    EXPECT_EQ(r.Text.substr(r.Text.size() - 17), "\r\nBuild complete!");
}

TEST_F(ConsoleWatchTest, OneWatcherAtATimeAndStopEndsItWithoutAReport)
{
    atlas::CAtlasWatcher watcher;
    // Both values are written on the watcher's thread and read here, hence the atomics.
    std::atomic<int> delivered{0};
    std::atomic<bool> found{false};
    // A long pause on a log that does not exist: it stays running.
    ASSERT_TRUE(watcher.Start(Log().string(), [&](const atlas::WatchResult&) { ++delivered; }, 100, 60000));
    EXPECT_TRUE(watcher.IsRunning());
    EXPECT_FALSE(watcher.Start(Log().string(), [&](const atlas::WatchResult&) { ++delivered; }));
    // Stop has to wake the thread from its pause of 60 seconds; otherwise this test would hang for
    // that long.
    watcher.Stop();
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_EQ(delivered, 0);

    // The next watch finds the marker and reports once.
    AppendTo(Log(), "Build complete!");
    ASSERT_TRUE(watcher.Start(Log().string(), [&](const atlas::WatchResult& r) {
        found = r.Found;
        ++delivered;
    }));
    // Waits for the watch to end by itself, so the report has been delivered before it is counted.
    watcher.Join();
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(found);
    EXPECT_FALSE(watcher.IsRunning());
}
