#pragma once
// The block walks of the smoothing filters and the channel erosion: the
// tiles of a map in walk order and the blocks whose first pixel lies in a
// tile.
#include <algorithm>
#include <cstdint>

#include "maps/CMapWrap.h"

// The tiles of a whole-map walk: a mosaic's own, else one tile of the map's
// larger side.
struct TileLayout
{
    int Size = 0;
    int CountX = 1;
    int CountY = 1;

    explicit TileLayout(CMapWrap& map)
    {
        if (map.IsMosaic() && map.GetMosaicTileSize() > 0)
        {
            Size = map.GetMosaicTileSize();
            CountX = (map.GetWidth() + Size - 1) / Size;
            CountY = (map.GetHeight() + Size - 1) / Size;
        }
        else
            Size = std::max(map.GetWidth(), map.GetHeight());
    }
    int Count() const { return CountX * CountY; }
    // The n-th tile of the walk (row by row, x fastest), from the last when
    // reversed.
    void Origin(int n, bool reversed, int& x0, int& y0) const
    {
        const int k = reversed ? Count() - 1 - n : n;
        x0 = (k % CountX) * Size;
        y0 = (k / CountX) * Size;
    }
};

// The blocks of edge b whose first pixel lies in [t0, t0 + size), cut to a
// grid of count blocks, so that every block is visited once even where the
// tiles cut through blocks.
inline void BlocksOfTile(int t0, int size, int b, int count, int& first, int& end)
{
    first = std::min(count, (t0 + b - 1) / b);
    end = std::min(count, static_cast<int>((int64_t{t0} + size + b - 1) / b));
}
