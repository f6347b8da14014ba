/*
 * Reads time through a replaceable function pointer; with none set, or after passing null, the
 * clock reads 0.
 */
#include "base/Clock.h"
namespace
{
long (*s_Source)() = nullptr;
}
void SetClockSource(long (*source)())
{
    s_Source = source;
}
long ClockMs()
{
    return s_Source ? s_Source() : 0;
}
