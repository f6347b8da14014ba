#pragma once
// printf-style text of any length, for reasons, messages and script lines.
// Header-only, so that libraries without the host binding can use it too.
#include <cstdarg>
#include <cstdio>
#include <string>

inline std::string qelFormatList(const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string text;
    if (n > 0)
    {
        text.resize(static_cast<size_t>(n));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

__attribute__((format(printf, 1, 2))) inline std::string qelFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = qelFormatList(format, args);
    va_end(args);
    return text;
}
