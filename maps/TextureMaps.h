#pragma once
// Installs the map operations that materials and texture layers use for
// their images (vars/TexMapOps.h), with CMapWrap as the map. Image files load
// by their extension: ".bmp" through our own BMP reader, every other
// extension through the map file format record of that extension (the format
// list of the map type), whose plug-in reads the file.
//
// Call once at start-up, after the map type is registered and before any
// material is created.
#include <string>

class CMapWrap;

void TEXMAPS_Register();

// The loader the operations use: the file into the map as the map type, then
// the horizontal scale and wrap flag.
[[nodiscard]] bool TEXMAPS_LoadMapFile(const std::string& path, CMapWrap* pMap, int mapType, float horizScale,
                                       bool wrap, bool showProgress);
