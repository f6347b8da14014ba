#include "maps/MapText.h"

#include <cstdarg>
#include <cstdio>

#include "base/TextUtils.h"

#include "base/MapTypes.h"
#include "maps/PerfMon.h"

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

