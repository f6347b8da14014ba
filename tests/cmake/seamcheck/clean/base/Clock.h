#pragma once
// The millisecond clock; tests give their own.
long ClockMs();
void SetClockSource(long (*source)());
