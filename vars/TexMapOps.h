#pragma once
// What materials and texture layers need of map storage: an empty map to
// hold each texture, bump and strata image, its pixels, and the loading of an
// image file into it. Map storage sits above the records, so it installs
// these operations at start-up; the records only ever hold CMapWrap pointers
// and never look inside them. Without installed operations a layer simply
// has no image, and every lookup on it fails with its usual report.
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

// Installs the operations (null removes them). The table must stay alive for
// as long as any material exists; call once at start-up, before materials are
// created, on the user-interface thread.
void TEXMAP_SetOps(const TexMapOps* pOps);
// The installed operations, or null.
const TexMapOps* TEXMAP_GetOps();
