#pragma once
// Tick counts, local time and sleeping. Ticks are milliseconds from a
// monotonic clock; the 32-bit count wraps like the Windows one, so elapsed
// times are taken as unsigned differences.
#include <cstdint>

namespace platform
{
// Milliseconds since an arbitrary start, wrapping after about 49.7 days.
std::uint32_t GetTickCount();
// The same clock without wrapping.
std::uint64_t GetTickCount64();

struct LocalTime
{
    int Year = 0;   // e.g. 2012
    int Month = 0;  // 1..12
    int Day = 0;    // 1..31
    int Hour = 0;   // 0..23
    int Minute = 0; // 0..59
    int Second = 0; // 0..60
    int Milliseconds = 0;
    int DayOfWeek = 0; // 0 = Sunday
};
LocalTime GetLocalTime();

void Sleep(std::uint32_t milliseconds);
} // namespace platform
