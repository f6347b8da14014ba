/*
 * Checks the memory and CPU figures on three levels: the live machine, a made-up /proc folder, and
 * a stub that returns fixed numbers to the report formatter. The made-up folder makes exact
 * percentages possible, because the parser then reads known text. The global memory counters
 * belong to the whole process, so tests that move them work from the value they find and put it
 * back afterwards.
 */
#include <fstream>

#include "MapsTestSupport.h"
#include "maps/PerfMon.h"
#include "vars/SettingsTree.h"

using namespace maps_test;

namespace
{
class PerfMonTest : public MapsTest
{
protected:
    // A folder laid out as /proc with these two files.
    std::string WriteProc(const std::string& meminfo, const std::string& status)
    {
        const auto root = m_Env->Root() / "proc";
        std::filesystem::create_directories(root / "self");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before CProcFigures reads the folder.
        std::ofstream(root / "meminfo") << meminfo;
        std::ofstream(root / "self" / "status") << status;
        return root.string();
    }
};
} // namespace

TEST_F(PerfMonTest, TheMachinesFiguresCanBeRead)
{
    EXPECT_TRUE(perfmon_IsReady());
    EXPECT_GT(perfmon_GetTotalPhys(), 0);
    EXPECT_GT(perfmon_GetWorkingSetSize(), 0);
    // The upper bound also rules out the failure value 0xFFFFFFFF; for the signed figures the
    // lower bounds rule out -1.
    EXPECT_LE(perfmon_GetMemoryLoad(), 100u);
    const int64_t load = perfmon_GetProcMemoryLoad();
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
    EXPECT_GE(perfmon_GetCurCPU(), 0);
    EXPECT_TRUE(m_Reports->Texts().empty());
}

TEST_F(PerfMonTest, TheProcessShareUsesTheLargerUseAndTheSmallerAvailability)
{
    CProcFigures proc(
        WriteProc("MemTotal:        4096000 kB\nMemAvailable:     716800 kB\nCommitted_AS: 100 kB\nCommitLimit: 300 kB\n",
                  "VmSize:   2048 kB\nVmRSS:    307200 kB\nVmData: 10 kB\nVmStk: 2 kB\n"));
    const int64_t counter = GetGlobalMemCounter(1);
    // Brings counter 1 to exactly 200 MB whatever it held before. The resident set is 307200 kB =
    // 300 MB and thus the larger use; with 700 MB available the share is 300 / (300 + 700) = 30%.
    // Taking the counter instead would give 22%.
    IncrGlobalMemCounter(1, 200LL * 1048576 - counter);
    EXPECT_EQ(proc.GetProcMemoryLoad(), 30);
    IncrGlobalMemCounter(1, counter - 200LL * 1048576);
    // (4096000 - 716800) / 4096000 is 82.5%, cut to 82.
    EXPECT_EQ(proc.GetMemoryLoad(), 82u);
    // CommitLimit less Committed_AS, 300 - 100 kB, in bytes. The next figure is VmData plus VmStk,
    // 10 + 2 kB.
    EXPECT_EQ(proc.GetAvailPage(), 200 * 1024);
    EXPECT_EQ(proc.GetProcCommitTotal(), 12 * 1024);
}

TEST_F(PerfMonTest, MissingFiguresGiveNoFigureInsteadOfADivisionByZero)
{
    CProcFigures proc(WriteProc("", ""));
    EXPECT_FALSE(proc.IsReady());
    EXPECT_EQ(proc.GetMemoryLoad(), 0xFFFFFFFFu);
    EXPECT_TRUE(m_Reports->Has("perfmon_GetMemoryLoad error:\r\n - function failed"));
    EXPECT_EQ(proc.GetProcMemoryLoad(), -1);
    EXPECT_EQ(proc.GetAvailPhys(), -1);
}

TEST(PerfMon, MemoryReportShowsMinusOneWithoutFiguresAndFormatsThemWithThem)
{
    std::string out;
    FormatMemoryReport(nullptr, out);
    EXPECT_EQ(out, "WORK_SET = -1 bytes, AVAIL_PHYS = -1 bytes, TOTAL_PHYS = -1 bytes, AVAIL_VIRT = -1 bytes, "
                   "COMMIT = -1 bytes, SYSLOAD = -1%, PROCLOAD = -1%");

    struct Figures : IMemoryFigures
    {
        int64_t GetWorkingSetSize() override { return 1536; }
        int64_t GetAvailPhys() override { return 2LL << 30; }
        int64_t GetTotalPhys() override { return 4LL << 30; }
        int64_t GetAvailVirtual() override { return 100; }
        int64_t GetCommitTotal() override { return 3 << 20; }
        int GetMemoryLoad() override { return 40; }
        int GetProcMemoryLoad() override { return 7; }
    } figures;
    // The same string is passed again, so the result must replace the old text, not extend it.
    FormatMemoryReport(&figures, out);
    // Units step by 1024: 1536 bytes become 1.500kB, exact multiples show no decimals, and 100
    // stays in bytes.
    EXPECT_EQ(out, "WORK_SET = 1.500kB, AVAIL_PHYS = 2GB, TOTAL_PHYS = 4GB, AVAIL_VIRT = 100 bytes, COMMIT = 3MB, "
                   "SYSLOAD = 40%, PROCLOAD = 7%");

    // This process's own report has its figures.
    ASSERT_TRUE(FormatMemoryReport(out));
    // rfind limited to position 0 tests for a prefix.
    EXPECT_EQ(out.rfind("WORK_SET = ", 0), 0u) << out;
    EXPECT_EQ(out.find("WORK_SET = -1"), std::string::npos) << out;
    EXPECT_EQ(out.find("TOTAL_PHYS = -1"), std::string::npos) << out;
}

TEST(PerfMon, MemoryCountersStartAtZero)
{
    EXPECT_EQ(GetGlobalMemCounter(1), 0);
    EXPECT_EQ(GetGlobalMemCounter(2), 0);
}

TEST(PerfMon, MemoryCountersAddUpAndUnknownCountersReadMinusOne)
{
    const int64_t ram = GetGlobalMemCounter(1), paged = GetGlobalMemCounter(2);
    IncrGlobalMemCounter(1, 4096);
    IncrGlobalMemCounter(2, 100);
    IncrGlobalMemCounter(2, -40);
    // Counter 3 does not exist: adding to it has no effect and it still reads -1.
    IncrGlobalMemCounter(3, 7);
    EXPECT_EQ(GetGlobalMemCounter(1), ram + 4096);
    EXPECT_EQ(GetGlobalMemCounter(2), paged + 60);
    EXPECT_EQ(GetGlobalMemCounter(3), -1);
    // Takes back the net changes, 4096 and 100 - 40 = 60.
    IncrGlobalMemCounter(1, -4096);
    IncrGlobalMemCounter(2, -60);
}
