#pragma once
// The shared standard fonts of the settings (GetStdFont) as toolkit fonts.
// User-interface thread only.
#include <wx/font.h>

class CFont;

// The toolkit font described by a font object.
wxFont ToWxFont(const CFont& font);
// The standard font of that name ("StdFont" for null). False when the
// settings ask for the system font (or the font cannot be had): the window
// then keeps its own font.
[[nodiscard]] bool GetStdWxFont(const char* fontName, wxFont& font);
