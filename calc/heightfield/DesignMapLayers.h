#pragma once
// Moving one layer of the design map's pixel (maps/DMPixel.h) between the
// design map and a map of its own (a height field for the altitude, a byte
// map for the others), and the walks of the design-map passes.
#include <cstdint>
#include <vector>

#include "maps/DMPixel.h"

class CMapGroup;
class CMapWrap;


// Writes a layer (height field for layer 0, byte map otherwise) into the
// design map, creating or re-creating the design map at the layer's size.
// The other bytes of each pixel keep their values.
// What a design-map pass works on: the maps given or, for null ones, the
// project's "HF" and "DM". False, quietly, when one of them cannot be had.
[[nodiscard]] bool DM_PassMaps(CMapWrap*& pHF, CMapWrap*& pDM);

// The opening of a pass that places features at the design map's pixels:
// the maps given or the project's, made as a height field at least as wide
// as the design map, and a progress grid of the design map's size. Null
// after a report under heading (noGrid when the grid cannot be made).
CMapWrap* DM_OpenFeaturePass(CMapGroup& group, CMapWrap*& pHF, CMapWrap*& pDM, const char* heading,
                             const char* noGrid);

// The erosion passes' check of their maps: both given and made, as a height
// field and a design map. False after a report under heading.
[[nodiscard]] bool DM_CheckPassMaps(const char* heading, CMapWrap* pHF, CMapWrap* pDM);

// A design-map rectangle, ends exclusive.
struct DMRect
{
    int U1, U2, W1, W2;
};

// The design-map pixels under each tile of the height field (a map in RAM is
// one tile), in tile order: tile rows and tiles increasing, or both
// decreasing when reversed.
std::vector<DMRect> DM_TilesInOrder(CMapWrap& hf, int dmWidth, int dmHeight, int R, bool reversed);

// Visits the design-map pixels in that order, rows outer within a tile;
// visit(u, w) returns false to stop the walk, and so does the walk.
template <typename Visit>
bool DM_WalkInTileOrder(CMapWrap& hf, int dmWidth, int dmHeight, int R, bool reversed, Visit&& visit)
{
    for (const DMRect& tile : DM_TilesInOrder(hf, dmWidth, dmHeight, R, reversed))
        for (int w = tile.W1; w < tile.W2; ++w)
            for (int u = tile.U1; u < tile.U2; ++u)
                if (!visit(u, w))
                    return false;
    return true;
}

[[nodiscard]] bool calc_DM_SetLayer(CMapWrap* pDM, CMapWrap* pLayer, int layerID);
// Extracts a layer of the design map into a map of its own.
[[nodiscard]] bool calc_DM_GetLayer(CMapWrap* pDM, CMapWrap* pLayer, int layerID);
