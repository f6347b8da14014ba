#pragma once
// A font object as the core keeps it (type id 305, "font"): the description
// it was made from. The window layer builds the toolkit's font from it when
// a window uses it; the core never touches the toolkit.
#include <string>

class CFont
{
  public:
    // Makes the font from its description; false when it holds one already.
    [[nodiscard]] bool CreateFont(int height, int width, int escapement, int orientation, int weight, bool italic,
                    bool underline, bool strikeOut, int charSet, int outPrecision, int clipPrecision,
                    int quality, int pitchAndFamily, const std::string& faceName);
    // Releases the font; the object stays and can make a new one.
    void DeleteObject() { m_HasFont = false; }
    bool HasFont() const { return m_HasFont; }

    int Height = 0;
    int Width = 0;
    int Escapement = 0;
    int Orientation = 0;
    int Weight = 0;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int CharSet = 0;
    int OutPrecision = 0;
    int ClipPrecision = 0;
    int Quality = 0;
    int PitchAndFamily = 0;
    std::string FaceName;

  private:
    bool m_HasFont = false;
};

// Values of the font description fields, with their Windows numbers.
enum : int
{
    FONT_ANSI_CHARSET = 0,
    FONT_OUT_DEFAULT_PRECIS = 0,
    FONT_CLIP_CHARACTER_PRECIS = 1,
    FONT_DRAFT_QUALITY = 1,
    FONT_DEFAULT_PITCH = 0,
    FONT_FF_ROMAN = 0x10,
};

// Registers the font type (305) with the type factory. Once per run;
// repeated calls do nothing.
[[nodiscard]] bool APP_RegisterFontType();
