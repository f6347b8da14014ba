#include "MegaTerrain.h"

#include <cstdio>
#include <filesystem>

#include "TerExportText.h"

namespace fs = std::filesystem;

namespace ter
{
namespace
{
// The name cut at the last dot of its file name (not of its folders).
std::string MegaWithoutExtension(const std::string& path)
{
    const std::string slashed = ForwardSlashes(path);
    const std::size_t nameStart = slashed.rfind('/') == std::string::npos ? 0 : slashed.rfind('/') + 1;
    const std::size_t dot = slashed.rfind('.');
    return dot == std::string::npos || dot < nameStart ? slashed : slashed.substr(0, dot);
}

std::string MegaTileSuffix(int x, int y)
{
    char text[48];
    std::snprintf(text, sizeof(text), "_x%dy%d.ter", x, y);
    return text;
}
} // namespace

MegaGrid MegaGridFor(int width, int height)
{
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
    return MegaWithoutExtension(terFile) + MegaTileSuffix(x, y);
}

std::string MegaRelativeName(const std::string& terFile, const std::string& gameDir)
{
    const fs::path file = fs::path(ForwardSlashes(terFile)).lexically_normal();
    const std::string game = NormaliseFolder(gameDir);
    if (game.empty())
        return file.generic_string();
    const fs::path dir = fs::path(game).lexically_normal();
    auto f = file.begin();
    for (auto d = dir.begin(); d != dir.end(); ++d, ++f)
    {
        if (d->empty() && std::next(d) == dir.end())
            break; // a trailing separator
        if (f == file.end() || *f != *d)
            return file.generic_string();
    }
    fs::path rest;
    for (; f != file.end(); ++f)
        rest /= *f;
    // The game folder itself names no file.
    return rest.empty() ? file.generic_string() : rest.generic_string();
}

MegaNeighbours MegaNeighbourNames(const std::string& relativeName, const MegaGrid& grid, int x, int y)
{
    const std::string base = MegaWithoutExtension(relativeName);
    MegaNeighbours n;
    if (x < grid.nX - 1)
        n.X = base + MegaTileSuffix(x + 1, y);
    if (y < grid.nY - 1)
        n.Y = base + MegaTileSuffix(x, y + 1);
    return n;
}
} // namespace ter
