#pragma once
// One reading of UTF-8 for every place that must tell well-formed text from
// bytes that only look like it (the window text, the XHTML summary).
#include <cstddef>
#include <string_view>

namespace platform
{
// The length of the well-formed UTF-8 sequence at text[i], with its code
// point in `code`; 0 when there is none. A sequence cut short, an overlong
// form, a surrogate or a code point past U+10FFFF is not well formed.
inline std::size_t Utf8SequenceAt(std::string_view text, std::size_t i, char32_t& code)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80u)
    {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0u) == 0xC0u)
        length = 2, code = lead & 0x1Fu, least = 0x80;
    else if ((lead & 0xF0u) == 0xE0u)
        length = 3, code = lead & 0x0Fu, least = 0x800;
    else if ((lead & 0xF8u) == 0xF0u)
        length = 4, code = lead & 0x07u, least = 0x10000;
    else
        return 0;
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
    {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if ((byte & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}
} // namespace platform
