#pragma once
// Our texts (UTF-8 bytes) as the toolkit's strings. A text may hold bytes
// that are not UTF-8 (a file's name or contents taken as they are): the
// toolkit's own conversion turns the whole text into an empty string then,
// so each byte that does not decode (and a NUL, which would cut the text
// short on its way to the window) is shown as U+FFFD instead and the rest of
// the text stays readable.
#include <string_view>
#include <wx/string.h>

namespace platform::gui
{
wxString WxTextFromUtf8(std::string_view text);
} // namespace platform::gui
