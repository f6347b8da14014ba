/*
 * Stores a font's description with a flag telling whether a font exists, and registers the type so
 * that variables can create and free such objects. CreateFont sets the flag and DeleteObject
 * clears it, while the description fields stay readable.
 */
#include "app/CFont.h"

#include <new>

#include "vars/VarFactory.h"

bool CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, bool italic,
                       bool underline, bool strikeOut, int charSet, int outPrecision, int clipPrecision,
                       int quality, int pitchAndFamily, const std::string& faceName)
{
    // A second call without DeleteObject in between changes nothing, so the first description
    // survives.
    if (m_HasFont)
        return false;
    Height = height;
    Width = width;
    Escapement = escapement;
    Orientation = orientation;
    Weight = weight;
    Italic = italic;
    Underline = underline;
    StrikeOut = strikeOut;
    CharSet = charSet;
    OutPrecision = outPrecision;
    ClipPrecision = clipPrecision;
    Quality = quality;
    PitchAndFamily = pitchAndFamily;
    FaceName = faceName;
    m_HasFont = true;
    return true;
}

bool APP_RegisterFontType()
{
    static bool s_Done = false;
    if (s_Done)
        return true;
    // Value-initialised, so operations not assigned below stay empty.
    VarTypeOps ops{};
    ops.Create = []() -> void* { return new (std::nothrow) CFont(); };
    ops.Free = [](void* p)
    {
        auto* font = static_cast<CFont*>(p);
        font->DeleteObject();
        delete font;
    };
    // Not copyable and not comparable: a font object belongs to its variable.
    s_Done = true;
    return VARFAC_RegisterType(VarID_font, ops);
}
