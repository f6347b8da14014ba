/*
 * Checks the parser against fixed text with exact results, and the live queries only for plausible
 * answers, because their values differ from machine to machine.
 */
#include <gtest/gtest.h>

#include "platform/SystemInfo.h"

TEST(SystemInfo, CpuInfoGivesNameAndRoundedSpeedPerProcessor)
{
    // Processor 1 has no speed line and processor 2 no model line, so a value carried over from an
    // earlier block would show.
    const std::string text = "processor\t: 0\n"
                             "model name\t: Example CPU @ 2.10GHz\n"
                             "cpu MHz\t\t: 2096.6\n"
                             "\n"
                             "processor\t: 1\n"
                             "model name\t: Example CPU @ 2.10GHz\n"
                             "\n"
                             "processor\t: 2\n"
                             "cpu MHz\t\t: 800.000\n";
    const auto cpus = platform::ParseCpuInfo(text);
    ASSERT_EQ(cpus.size(), 3u);
    EXPECT_EQ(cpus[0].Name, "Example CPU @ 2.10GHz");
    // 2096.6 rounds up to 2097; cutting off the fraction would give 2096.
    EXPECT_EQ(cpus[0].MHz, 2097);
    EXPECT_EQ(cpus[1].MHz, -1) << "no speed line";
    EXPECT_TRUE(cpus[2].Name.empty()) << "no model line";
    EXPECT_EQ(cpus[2].MHz, 800);
}

TEST(SystemInfo, ThisMachineAnswers)
{
    EXPECT_FALSE(platform::GetProcessorInfo().empty());
    EXPECT_GT(platform::GetTotalPhysicalMemory(), 0u);
    platform::OsVersionInfo os;
    ASSERT_TRUE(platform::GetOsVersionInfo(os));
    EXPECT_GT(os.Major, 0);
    EXPECT_FALSE(os.Name.empty());
    EXPECT_FALSE(os.Machine.empty());
}
