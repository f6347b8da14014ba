#include "maps/MapText.h"

#include <cstdarg>
#include <cstdio>

#include "app/TextUtils.h"

#include "app/AppValues.h"
#include "app/MapTypes.h"

std::string maps_Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = FormatStrV(format, args);
    va_end(args);
    return out;
}

std::string maps_TypeShortName(int type)
{
    std::string name;
    if (!GetMapTypeShortName(type, name))
        name = "unknown";
    return name;
}

void maps_IncrMemCounter(int counter, int64_t bytes)
{
    IncrGlobalMemCounter(counter, bytes);
}

int64_t maps_GetMemCounter(int counter)
{
    return GetGlobalMemCounter(counter);
}
