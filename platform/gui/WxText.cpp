#include "platform/gui/WxText.h"

#include "platform/Utf8.h"

namespace platform::gui
{
namespace
{
constexpr char32_t kReplacement = 0xFFFD;
} // namespace

wxString WxTextFromUtf8(std::string_view text)
{
    wxString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        char32_t c = kReplacement;
        // A NUL would end the text where the toolkit hands it on as a C
        // string; a byte that starts no well-formed sequence is replaced and
        // decoding goes on at the next byte.
        const size_t length = text[i] == '\0' ? 0 : Utf8SequenceAt(text, i, c);
        out.Append(wxUniChar(static_cast<wxUint32>(length == 0 ? kReplacement : c)));
        i += length == 0 ? 1 : length;
    }
    return out;
}
} // namespace platform::gui
