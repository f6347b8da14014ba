#pragma once
// The map operations that materials and texture layers use for their images:
// an empty map to hold each texture, bump and strata image, its pixels, and
// the loading of an image file into it. The records only ever hold CMapWrap
// pointers and never look inside them. Image files load by their extension,
// through the map file format record of that extension (the format list of
// the map type), whose plug-in reads the file; ".bmp" files fall back to our
// own BMP reader when no loaded plug-in provides a format for them.
#include <cstdint>
#include <string>

class CMapWrap;

struct TexMapOps
{
    CMapWrap* (*Create)();           // an empty map that holds no pixels
    void (*Delete)(CMapWrap* pMap);  // frees the map and its storage
    bool (*FreeMap)(CMapWrap* pMap); // releases the pixels; the map stays usable
    int64_t (*GetPixelCount)(const CMapWrap* pMap);
    // One pixel (wrapping when the map wraps), three bytes for RGB and for
    // terrain normals.
    bool (*GetPixel)(CMapWrap* pMap, int x, int y, void* pOut);
    // The bilinear value at a fractional position, in the map's pixel form.
    bool (*LinInterp)(CMapWrap* pMap, double x, double y, void* pOut);
    // Loads an image file into the map as the map type, then sets its
    // horizontal scale and wrap flag; the map keeps its old state on failure.
    bool (*LoadMapFile)(const std::string& path, CMapWrap* pMap, int mapType, float horizScale, bool wrap,
                        bool showProgress);
};

// The operations of map storage: those of every material and layer that is
// not given others when it is made (a test's own maps). A table given must
// stay alive for as long as the material or layer made with it.
const TexMapOps* TEXMAP_GetOps();

// The loader of map storage's operations: the file into the map as the map
// type, then the horizontal scale and wrap flag.
[[nodiscard]] bool TEXMAPS_LoadMapFile(const std::string& path, CMapWrap* pMap, int mapType, float horizScale,
                                       bool wrap, bool showProgress);
