/*
 * Builds the name byte by byte; bytes from 0x80 up stay, so UTF-8 letters survive, while "a.b/c"
 * becomes "a_b_c".
 */
#include "maps/SafeNames.h"

std::string maps_SafeFileName(const std::string& name)
{
    std::string out;
    for (char c : name)
    {
        const auto u = static_cast<unsigned char>(c);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                          c == '_' || c == '-' || c == '(' || c == ')' || u >= 0x80;
        out += keep ? c : '_';
    }
    if (out.size() > 200)
        out.resize(200);
    return out.empty() ? std::string("material") : out;
}
