// The event log window's collection of error reports, fed from many threads
// while the window takes what is pending.
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "ui/frame/LogView.h"

TEST(LogView, ReportsFromManyThreadsArriveWholeAndOnce)
{
    CLogView view(nullptr);
    std::string taken;
    EXPECT_FALSE(view.TakePendingText(taken)) << "nothing arrived yet";

    constexpr int kThreads = 4;
    constexpr int kReports = 200;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> reporters;
    for (int t = 0; t < kThreads; ++t)
        reporters.emplace_back([&, t] {
            for (int i = 0; i < kReports; ++i)
                view.AddErrorStr("<" + std::to_string(t) + ":" + std::to_string(i) + ">");
            --running;
        });
    // The window's refreshes meanwhile see a growing text.
    std::size_t seen = 0;
    while (running.load() > 0)
    {
        if (view.TakePendingText(taken))
        {
            EXPECT_GE(taken.size(), seen);
            seen = taken.size();
        }
        std::this_thread::yield();
    }
    for (auto& r : reporters)
        r.join();

    const std::string all = view.GetErrorText();
    for (int t = 0; t < kThreads; ++t)
    {
        std::size_t from = 0;
        for (int i = 0; i < kReports; ++i)
        {
            const std::string report = "<" + std::to_string(t) + ":" + std::to_string(i) + ">";
            const std::size_t at = all.find(report, from);
            ASSERT_NE(at, std::string::npos) << report << " missing or out of order";
            EXPECT_EQ(all.find(report, at + 1), std::string::npos) << report << " twice";
            from = at + report.size();
        }
    }
    if (seen < all.size())
    {
        EXPECT_TRUE(view.TakePendingText(taken));
    }
    EXPECT_FALSE(view.TakePendingText(taken));
    EXPECT_EQ(taken, all);
}
