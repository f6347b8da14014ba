#pragma once
// The landscape's decisions that need neither OpenGL nor a host map: how a
// tiled terrain texture fits the patch grid, and how a water triangle's
// corners are read and lifted to a neighbouring water level.
#include <cstdint>
#include <string>

namespace tessaron
{
struct TextureTileFit
{
    bool Accepted = false;
    int Ratio = 0;
    int PatchSize = 0;
    bool PatchReduced = false;
    // The error (refused) or warning (patch size lowered) to report; empty when none.
    std::string Report;
};
// tile: the texture's tile edge in texels; the ratio is the texture's width
// over the height field's. A texture narrower than the height field, or one
// whose tile is not a whole number of height-field pixels, is refused; else
// the patch size is lowered so that a patch never spans two texture tiles.
TextureTileFit FitTextureTiles(int tile, int textureWidth, int heightfieldWidth, int patchSize);

// A water map pixel: bytes 0-1 body id, byte 2 type (0 dry, 'Z' water table,
// other values surface water), byte 3 unused, bytes 4-7 the float level.
struct WaterCorner
{
    uint8_t Type = 0;
    float Level = 0.0f;
};
WaterCorner ReadWaterPixel(const void* pixel);

// Lifts dry corners (type 0) to the level of a wet neighbour in the order
// left, right, apex, and returns how many corners were dry or water table:
// 3 means the triangle is not drawn.
int ResolveWaterCorners(WaterCorner& l, WaterCorner& r, WaterCorner& a);
} // namespace tessaron
