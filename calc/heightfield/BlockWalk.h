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

// Visits the blocks (i, k) of a bw x bh grid of b-pixel blocks tile by tile
// in walk order, each block in the tile holding its first pixel, rows outer
// within a tile. visit(i, k) returns false to stop the walk; so does the walk.
template <typename Visit>
bool WalkTileBlocks(const TileLayout& tiles, bool reversed, int b, int bw, int bh, Visit&& visit)
{
    for (int n = 0; n < tiles.Count(); ++n)
    {
        int tx0 = 0, ty0 = 0;
        tiles.Origin(n, reversed, tx0, ty0);
        int i0 = 0, i1 = 0, k0 = 0, k1 = 0;
        BlocksOfTile(tx0, tiles.Size, b, bw, i0, i1);
        BlocksOfTile(ty0, tiles.Size, b, bh, k0, k1);
        for (int k = k0; k < k1; ++k)
            for (int i = i0; i < i1; ++i)
                if (!visit(i, k))
                    return false;
    }
    return true;
}
