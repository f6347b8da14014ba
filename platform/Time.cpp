/*
 * Tick counts come from the steady clock, which changes to the system time do not move; the
 * calendar time comes from the system clock.
 */
#include "platform/Time.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace platform
{
std::uint64_t GetTickCount64()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint32_t GetTickCount()
{
    // Keeps the low 32 bits, so the count wraps to 0 about every 49.7 days; unsigned subtraction
    // of two readings still works across one wrap.
    return static_cast<std::uint32_t>(GetTickCount64());
}

LocalTime GetLocalTime()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    LocalTime t;
    t.Year = tm.tm_year + 1900;
    t.Month = tm.tm_mon + 1;
    t.Day = tm.tm_mday;
    t.Hour = tm.tm_hour;
    t.Minute = tm.tm_min;
    t.Second = tm.tm_sec;
    t.DayOfWeek = tm.tm_wday;
    // Taken from the same reading as the seconds, so the two belong together.
    t.Milliseconds = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return t;
}

void Sleep(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
} // namespace platform
