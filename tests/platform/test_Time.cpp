/*
 * Holds the platform clock functions against a second source for the same moment, with readings
 * taken before and after so that time passing during a test does not fail it.
 */
#include <ctime>

#include <gtest/gtest.h>

#include "platform/Time.h"

TEST(Time, TickCountIsTheLow32BitsOfTheMonotonicClock)
{
    // The 32-bit reading must lie between the two 64-bit ones. With before at 0xFFFFFFFE, ticks at
    // 1 and after at 0x100000003, the check compares 3 with 5.
    std::uint64_t before = platform::GetTickCount64();
    std::uint32_t ticks = platform::GetTickCount();
    std::uint64_t after = platform::GetTickCount64();
    // Unsigned differences stay valid across the 32-bit wrap.
    EXPECT_LE(static_cast<std::uint32_t>(ticks - static_cast<std::uint32_t>(before)),
              static_cast<std::uint32_t>(after - before));
    EXPECT_LE(before, after);
}

TEST(Time, LocalTimeAgreesWithTheCLibrary)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::time_t first = std::time(nullptr);
        const platform::LocalTime t = platform::GetLocalTime();
        if (std::time(nullptr) != first)
            continue; // a second boundary passed in between: try again
        // Both time readings gave the same second, so first stands for the moment of t. The C
        // structure counts years from 1900 and months from 0.
        std::tm tm{};
        localtime_r(&first, &tm);
        EXPECT_EQ(t.Year, tm.tm_year + 1900);
        EXPECT_EQ(t.Month, tm.tm_mon + 1);
        EXPECT_EQ(t.Day, tm.tm_mday);
        EXPECT_EQ(t.Hour, tm.tm_hour);
        EXPECT_EQ(t.Minute, tm.tm_min);
        EXPECT_EQ(t.Second, tm.tm_sec);
        EXPECT_EQ(t.DayOfWeek, tm.tm_wday);
        EXPECT_GE(t.Milliseconds, 0);
        EXPECT_LT(t.Milliseconds, 1000);
        return;
    }
    FAIL() << "clock never held still for a second";
}
