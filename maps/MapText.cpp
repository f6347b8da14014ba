#include "maps/MapText.h"

#include <cstdarg>
#include <cstdio>

#include "app/AppValues.h"
#include "app/MapTypes.h"

std::string maps_Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0)
    {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(n));
    }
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
