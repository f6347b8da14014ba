/*
 * Turns the settings' font descriptions into wxFont objects: GetStdWxFont looks one up by name and
 * passes it to ToWxFont, which carries over size, family, styles, weight and face.
 */
#include "app/dialogs/StdFont.h"

#include <cstdlib>

#include "app/CFont.h"
#include "app/WndSettings.h"

wxFont ToWxFont(const CFont& font)
{
    // Windows heights are pixel heights of the character cell (negative:
    // of the character itself); either way the magnitude is the pixel size.
    const int height = std::abs(font.Height) > 0 ? std::abs(font.Height) : 12;
    wxFontFamily family = wxFONTFAMILY_DEFAULT;
    // The high four bits hold the family and the low ones the pitch, so 0x22 selects 0x20, swiss.
    switch (font.PitchAndFamily & 0xF0)
    {
    case 0x10: family = wxFONTFAMILY_ROMAN; break;
    case 0x20: family = wxFONTFAMILY_SWISS; break;
    case 0x30: family = wxFONTFAMILY_MODERN; break;
    case 0x40: family = wxFONTFAMILY_SCRIPT; break;
    case 0x50: family = wxFONTFAMILY_DECORATIVE; break;
    default: break;
    }
    // Width 0 lets the toolkit derive the character width from the height.
    wxFontInfo info(wxSize(0, height));
    info.Family(family).Italic(font.Italic).Underlined(font.Underline).Strikethrough(font.StrikeOut);
    if (font.Weight > 0)
        info.Weight(font.Weight);
    if (!font.FaceName.empty())
        info.FaceName(wxString::FromUTF8(font.FaceName));
    return wxFont(info);
}

bool GetStdWxFont(const char* fontName, wxFont& font)
{
    const CFont* pFont = GetStdFont(fontName);
    if (!pFont || !pFont->HasFont())
        return false;
    // From here the caller's font is replaced, even if the result is false.
    font = ToWxFont(*pFont);
    return font.IsOk();
}
