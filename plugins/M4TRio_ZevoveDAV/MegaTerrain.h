#pragma once
// A MegaTerrain: a height field cut into 256 x 256 tiles, each one TER
// version 5 file that names the tile to its right and the tile below it,
// placed side by side by one mission file. The grid, the tile names and the
// neighbour names, without the host.
#include <string>

namespace ter
{
constexpr int kMegaTileSize = 256;

struct MegaGrid
{
    int nX = 0; // whole tiles across; the pixels beyond them are not exported
    int nY = 0; // whole tiles down
    // World position of tile (0, 0): the tile holding the world origin is
    // the middle one on each axis (the lower middle for an even count).
    int OriginX = 0;
    int OriginY = 0;
    // The height-field pixel at the world origin (the spawn point).
    int SpawnX = 0;
    int SpawnY = 0;

    bool Valid() const { return nX > 0 && nY > 0; }
    int Count() const { return nX * nY; }
};
// The grid of a width x height field; nX or nY is 0 when the field is
// smaller than one tile on that axis.
MegaGrid MegaGridFor(int width, int height);

// The file of tile (x, y): tile (0, 0) is the chosen TER file itself, every
// other one "<name without extension>_x<x>y<y>.ter" beside it.
std::string MegaTileFileName(const std::string& terFile, int x, int y);

// The TER file relative to the game folder, with '/' separators; the whole
// (absolute) name when it does not lie inside the game folder. Folders are
// compared by whole components, so "/games2" does not count as "/games".
std::string MegaRelativeName(const std::string& terFile, const std::string& gameDir);

// The names the engine follows from tile (x, y) to its neighbours, relative
// to the game folder like relativeName; empty at the right and bottom edges.
struct MegaNeighbours
{
    std::string X;
    std::string Y;
};
MegaNeighbours MegaNeighbourNames(const std::string& relativeName, const MegaGrid& grid, int x, int y);
} // namespace ter
