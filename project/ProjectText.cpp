/*
 * Formats message texts and compares names without regard to ASCII case.
 */
#include "project/ProjectText.h"

#include <cstdarg>
#include <cstdio>

#include "base/TextUtils.h"

namespace prj
{
std::string Fmt(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = FormatStrV(format, args);
    va_end(args);
    return out;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    // Only A to Z are folded, so the result does not depend on the locale and other bytes must
    // match exactly. Different lengths never match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
} // namespace prj
