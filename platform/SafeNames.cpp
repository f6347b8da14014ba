/*
 * Checks a name before it becomes part of a path: "a..b" fails, ".a" passes.
 */
#include "platform/SafeNames.h"

bool IsSafeName(const std::string& name)
{
    if (name.empty() || name == "." || name.find("..") != std::string::npos)
        return false;
    for (const char c : name)
    {
        // Unsigned, so that bytes from 0x80 up do not count as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}
