/*
 * Cuts a height field into whole tiles and derives the names by which the tiles refer to each
 * other. MegaGridFor sets the tile counts and world offsets, and MegaNeighbourNames needs those
 * counts to know where the grid ends. It also expects a base name already made relative by
 * MegaRelativeName.
 */
#include "MegaTerrain.h"

#include <cstdio>
#include <filesystem>

#include "TerExportText.h"
#include "sdk/qelFormat.h"

namespace fs = std::filesystem;

namespace ter
{
namespace
{
std::string MegaTileSuffix(int x, int y)
{
    return qelFormat("_x%dy%d.ter", x, y);
}
} // namespace

MegaGrid MegaGridFor(int width, int height)
{
    // A width of 1100 gives nX = 4 and hx = 2, so OriginX is -512 and SpawnX is 512; the last 76
    // pixels are dropped.
    MegaGrid g;
    g.nX = width > 0 ? width / kMegaTileSize : 0;
    g.nY = height > 0 ? height / kMegaTileSize : 0;
    // Each axis is centred by its own tile count.
    const int hx = g.nX / 2;
    const int hy = g.nY / 2;
    g.OriginX = -kMegaTileSize * hx;
    g.OriginY = -kMegaTileSize * hy;
    g.SpawnX = kMegaTileSize * hx;
    g.SpawnY = kMegaTileSize * hy;
    return g;
}

std::string MegaTileFileName(const std::string& terFile, int x, int y)
{
    if (x == 0 && y == 0)
        return ForwardSlashes(terFile);
    return WithoutExtension(terFile) + MegaTileSuffix(x, y);
}

std::string MegaRelativeName(const std::string& terFile, const std::string& gameDir)
{
    const fs::path file = fs::path(ForwardSlashes(terFile)).lexically_normal();
    const std::string game = NormaliseFolder(gameDir);
    if (game.empty())
        return file.generic_string();
    fs::path rest;
    // The game folder itself names no file.
    if (!PathAfterFolder(file, fs::path(game).lexically_normal(), rest) || rest.empty())
        return file.generic_string();
    return rest.generic_string();
}

MegaNeighbours MegaNeighbourNames(const std::string& relativeName, const MegaGrid& grid, int x, int y)
{
    const std::string base = WithoutExtension(relativeName);
    MegaNeighbours n;
    // A neighbour has x + 1 or y + 1 of at least 1, so the suffix-free name of tile (0, 0) is not
    // needed here.
    if (x < grid.nX - 1)
        n.X = base + MegaTileSuffix(x + 1, y);
    if (y < grid.nY - 1)
        n.Y = base + MegaTileSuffix(x, y + 1);
    return n;
}
} // namespace ter
