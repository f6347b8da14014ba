#pragma once
// The layers of the design map's 10-byte pixel, and moving one layer between
// the design map and a map of its own (a height field for the altitude, a
// byte map for the others).
#include <cstdint>
#include <vector>

class CMapGroup;
class CMapWrap;

// Layer ids and the bytes of the pixel they live in.
enum DMLayer : int
{
    DMLAYER_ALTITUDE = 0,  // bytes 0-1, signed 16-bit
    DMLAYER_PEAK = 1,      // byte 2, peak roughness
    DMLAYER_FRACTAL = 2,   // byte 3, fractal roughness
    DMLAYER_CLIFFS = 3,    // byte 4, cliffs / terraces
    DMLAYER_EROSION = 4,   // byte 5
    DMLAYER_LAKES = 5,     // byte 6
    DMLAYER_CLIMATE = 6,   // byte 7, index in the project's climates
    DMLAYER_SPECIAL = 7,   // byte 8, special terrain type
    DMLAYER_SPECIALARG = 8 // byte 9, its parameter
};

#pragma pack(push, 1)
struct DMPixel
{
    int16_t Alt = 0;
    uint8_t PeakRough = 0;
    uint8_t FracRough = 0;
    uint8_t Cliffs = 0;
    uint8_t Erosion = 0;
    uint8_t Lakes = 0;
    uint8_t Climate = 0;
    uint8_t Special = 0;
    uint8_t SpecialArg = 0;
};
#pragma pack(pop)
static_assert(sizeof(DMPixel) == 10);

// Writes a layer (height field for layer 0, byte map otherwise) into the
// design map, creating or re-creating the design map at the layer's size.
// The other bytes of each pixel keep their values.
// What a design-map pass works on: the open project, and the maps given or,
// for null ones, the project's "HF" and "DM". False, quietly, when one of
// them cannot be had.
[[nodiscard]] bool DM_PassMaps(CMapGroup*& pGroup, CMapWrap*& pHF, CMapWrap*& pDM);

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
