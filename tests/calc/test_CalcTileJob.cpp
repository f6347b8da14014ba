// Pieces of a calculation run on the thread manager's workers: each piece
// once, and the first piece that fails stops the pieces not yet started
// without a report of the thread manager's.
#include <atomic>
#include <gtest/gtest.h>
#include <vector>

#include "CalcTestSupport.h"
#include "calc/CalcTileJob.h"

using namespace m4tr::test;

namespace
{
using CalcTileJobTest = CalcWorkersTest;

TEST_F(CalcTileJobTest, EveryPieceRunsOnceOnAnyNumberOfWorkers)
{
    for (int32_t workers : {1, 4})
    {
        SCOPED_TRACE(workers);
        Workers(workers);
        std::vector<std::atomic<int>> runs(40);
        EXPECT_TRUE(calc_RunTileJobs(40, [&](int item) {
            ++runs[static_cast<size_t>(item)];
            return true;
        }));
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i].load(), 1) << "piece " << i;
    }
    EXPECT_TRUE(calc_RunTileJobs(0, [](int) { return false; }));
}

TEST_F(CalcTileJobTest, AFailedPieceSkipsTheRestAndLeavesTheReportToThePiece)
{
    Workers(1); // one worker: the pieces start in order, each after the last
    std::vector<int> ran;
    EXPECT_FALSE(calc_RunTileJobs(10, [&](int item) {
        ran.push_back(item);
        return item != 3;
    }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(Errors().empty());
}
} // namespace
