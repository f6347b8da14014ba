#pragma once
// Map type codes, their names and pixel sizes, and the short and long names
// of the project's maps.
#include <string>

// Bytes per pixel of a map type; 0 for a user-sized map (reported) and for
// unknown codes.
int PixelMemSizeOf(int mapType);
// The short ("HF") or long ("Heightfield") name of a map type code; false and
// out untouched for an unknown code.
bool GetMapTypeName(int mapType, bool longName, std::string& out);
bool GetMapTypeShortName(int mapType, std::string& out);
// The map type code of a type or map name, compared without regard to case;
// 0 when unknown.
int GetMapTypeFromName(const std::string& name);
// A project map's short name ("SpecLM") into its long form ("Specular light
// map") or back; false and out untouched when the name is not in the table.
bool TranslateMapName(const std::string& name, bool toLong, std::string& out);
