#include "platform/gui/WxText.h"

namespace platform::gui
{
namespace
{
constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0u) == 0x80u;
}

// The length of the well-formed sequence at text[i] and its code point; 0
// when it is not one. A sequence cut short, overlong, a surrogate or a code
// point past U+10FFFF is not well formed: its first byte is replaced and
// decoding goes on at the next byte.
size_t DecodeOne(std::string_view text, size_t i, char32_t& out)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    // A NUL would end the text where the toolkit hands it on as a C string.
    if (lead == 0)
        return 0;
    if (lead < 0x80u)
    {
        out = lead;
        return 1;
    }
    if ((lead & 0xE0u) == 0xC0u)
    {
        length = 2;
        value = lead & 0x1Fu;
        least = 0x80;
    }
    else if ((lead & 0xF0u) == 0xE0u)
    {
        length = 3;
        value = lead & 0x0Fu;
        least = 0x800;
    }
    else if ((lead & 0xF8u) == 0xF0u)
    {
        length = 4;
        value = lead & 0x07u;
        least = 0x10000;
    }
    else
        return 0;
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (!IsContinuation(byte))
            return 0;
        value = (value << 6) | (byte & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    out = value;
    return length;
}
} // namespace

wxString WxTextFromUtf8(std::string_view text)
{
    wxString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        char32_t c = kReplacement;
        const size_t length = DecodeOne(text, i, c);
        out.Append(wxUniChar(static_cast<wxUint32>(length == 0 ? kReplacement : c)));
        i += length == 0 ? 1 : length;
    }
    return out;
}
} // namespace platform::gui
