/*
 * Walks the text once and copies it byte by byte, replacing six special characters with a
 * backslash and a second character.
 */
#include "ScriptEscape.h"

std::string EscapeScriptText(std::string_view text)
{
    std::string out;
    // Only a starting size: an escaped character takes two bytes, so the string may still grow.
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '\0':
            out += "\\0";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}
