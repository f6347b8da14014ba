#pragma once
// Texts put between double quotes in the engines' script and mission files:
// '\' and '"' are escaped, control characters are refused.
#include <string>

// The escaped text in out; false (out incomplete) when text holds a control
// character.
[[nodiscard]] inline bool qelEscapeQuotedText(const std::string& text, std::string& out)
{
    out.clear();
    for (const char c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return true;
}
