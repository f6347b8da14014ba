#include "MapsTestSupport.h"

#include <fstream>

#include "app/AppValues.h"
#include "maps/PerfMon.h"

using namespace maps_test;

namespace
{
class PerfMonTest : public MapsTest
{
protected:
    void TearDown() override
    {
        perfmon_SetProcRoot("");
        MapsTest::TearDown();
    }
    void WriteProc(const std::string& meminfo, const std::string& status)
    {
        const auto root = m_Env->Root() / "proc";
        std::filesystem::create_directories(root / "self");
        std::ofstream(root / "meminfo") << meminfo;
        std::ofstream(root / "self" / "status") << status;
        perfmon_SetProcRoot(root.string());
    }
};
} // namespace

TEST_F(PerfMonTest, TheMachinesFiguresCanBeRead)
{
    EXPECT_TRUE(perfmon_IsReady());
    EXPECT_GT(perfmon_GetTotalPhys(), 0);
    EXPECT_GT(perfmon_GetWorkingSetSize(), 0);
    EXPECT_LE(perfmon_GetMemoryLoad(), 100u);
    const int64_t load = perfmon_GetProcMemoryLoad();
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
    EXPECT_GE(perfmon_GetCurCPU(), 0);
    EXPECT_TRUE(m_Reports->Texts().empty());
}

TEST_F(PerfMonTest, TheProcessShareUsesTheLargerUseAndTheSmallerAvailability)
{
    WriteProc("MemTotal:        4096000 kB\nMemAvailable:     716800 kB\nCommitted_AS: 100 kB\nCommitLimit: 300 kB\n",
              "VmSize:   2048 kB\nVmRSS:    307200 kB\nVmData: 10 kB\nVmStk: 2 kB\n");
    const int64_t counter = GetGlobalMemCounter(1);
    IncrGlobalMemCounter(1, 200LL * 1048576 - counter);
    EXPECT_EQ(perfmon_GetProcMemoryLoad(), 30);
    IncrGlobalMemCounter(1, counter - 200LL * 1048576);
    EXPECT_EQ(perfmon_GetMemoryLoad(), 82u);
    EXPECT_EQ(perfmon_GetAvailPage(), 200 * 1024);
    EXPECT_EQ(perfmon_GetProcCommitTotal(), 12 * 1024);
}

TEST_F(PerfMonTest, MissingFiguresGiveNoFigureInsteadOfADivisionByZero)
{
    WriteProc("", "");
    EXPECT_FALSE(perfmon_IsReady());
    EXPECT_EQ(perfmon_GetMemoryLoad(), 0xFFFFFFFFu);
    EXPECT_TRUE(m_Reports->Has("perfmon_GetMemoryLoad error:\r\n - function failed"));
    EXPECT_EQ(perfmon_GetProcMemoryLoad(), -1);
    EXPECT_EQ(perfmon_GetAvailPhys(), -1);
}
