/*
 * Answers lookups between map type codes, names and pixel sizes by scanning constant tables from
 * the top, where the first match wins. Questions that start from a code go through FindMapType,
 * those that start from a type name use kNamesToCodes, and the translation between short and long
 * names uses kMapNames. The tables are not derived from one another, so a new map type may need a
 * row in more than one of them.
 */
#include "base/MapTypes.h"

#include <cstddef>

#include "base/Log.h"
#include "base/TextUtils.h"

namespace
{
struct MapTypeInfo
{
    int code;
    const char* shortName;
    const char* longName;
    int pixelSize;
};

constexpr MapTypeInfo kMapTypes[] = {
    {1, "BYTE", "BYTE", 1},       {2, "WORD", "WORD", 2},           {3, "RGB", "RGB", 3},
    {4, "RGBA", "RGBA", 4},       {5, "USER", "User defined", 0},   {10, "DM", "Design map", 10},
    {20, "HF", "Heightfield", 4}, {30, "TN", "Terrain normals", 3}, {40, "AM", "Attributes map", 2},
    {41, "DWORD", "DWORD", 4},    {50, "WM", "Water map", 8},       {52, "AuxWM", "Auxiliary water map", 8},
};

// Names accepted for a map type code, in the order they are tried. The
// derived maps' short names give the type of their pixels.
struct NameCode
{
    const char* name;
    int code;
};
// Several names may share a code, so going from name to code and back can change the name: "SH"
// gives 1, and 1 gives "BYTE".
constexpr NameCode kNamesToCodes[] = {
    {"BYTE", 1},
    {"WORD", 2},
    {"16bit", 2},
    {"RGB", 3},
    {"24bit", 3},
    {"RGBA", 4},
    {"DWORD", 41},
    {"float", 20},
    {"USER", 5},
    {"DM", 10},
    {"Design map", 10},
    {"HF", 20},
    {"Heightfield", 20},
    {"WM", 50},
    {"Water map", 50},
    {"AuxWM", 52},
    {"Auxiliary water map", 52},
    {"WS", 20},
    {"AM", 40},
    {"Attributes map", 40},
    {"TN", 30},
    {"Terrain normals", 30},
    {"SH", 1},
    {"LM", 3},
    {"SpecLM", 3},
    {"TX", 3},
};

struct MapNamePair
{
    const char* shortName;
    const char* longName;
};
constexpr MapNamePair kMapNames[] = {
    {"DM", "Design map"},
    {"HF", "Heightfield"},
    {"WM", "Water map"},
    {"AuxWM", "Auxiliary water map"},
    {"WS", "Salinity map"},
    {"AM", "Attributes map"},
    {"VM", "Vegetation map"},
    {"TN", "Terrain normals"},
    {"SH", "Shadow map"},
    {"LM", "Light map"},
    {"SpecLM", "Specular light map"},
    {"TX", "Texture map"},
};

// The pointer leads into the constant table and stays valid for the life of the program; it is
// null for an unknown code, which both callers test.
const MapTypeInfo* FindMapType(int code)
{
    for (const MapTypeInfo& t : kMapTypes)
        if (t.code == code)
            return &t;
    return nullptr;
}
} // namespace

int PixelMemSizeOf(int mapType)
{
    // Tested before the lookup so that a request for the user-defined type is reported, while an
    // unknown code gives 0 silently. The comma operator makes the 0 the returned value.
    if (mapType == 5)
        return ReportFailureHeaded("PixelMemSizeOf error", "cannot get pixel size for custom map"), 0;
    const MapTypeInfo* t = FindMapType(mapType);
    return t ? t->pixelSize : 0;
}

bool GetMapTypeName(int mapType, bool longName, std::string& out)
{
    const MapTypeInfo* t = FindMapType(mapType);
    if (!t)
        return false;
    out = longName ? t->longName : t->shortName;
    return true;
}

bool GetMapTypeShortName(int mapType, std::string& out)
{
    return GetMapTypeName(mapType, false, out);
}

int GetMapTypeFromName(const std::string& name)
{
    for (const NameCode& n : kNamesToCodes)
        if (EqualNoCase(name, n.name))
            return n.code;
    return 0;
}

bool TranslateMapName(const std::string& name, bool toLong, std::string& out)
{
    for (const MapNamePair& p : kMapNames)
    {
        // Compares with the form opposite to the wanted one, so a name already in the wanted form
        // is not found: "Texture map" with toLong set returns false.
        if (EqualNoCase(name, toLong ? p.shortName : p.longName))
        {
            out = toLong ? p.longName : p.shortName;
            return true;
        }
    }
    return false;
}
