#pragma once
// The tiling of an attributes-map image run and the reduction factor of its
// mip-maps: plain arithmetic, kept apart so that it can be checked alone.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace am_image
{
// An area with inclusive corners.
struct Area
{
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const Area&) const = default;
};

// The tiles of a w x h map in rows, each clipped to the map.
inline std::vector<Area> TileAreas(int32_t w, int32_t h, int32_t tile)
{
    std::vector<Area> areas;
    if (w <= 0 || h <= 0 || tile <= 0)
        return areas;
    for (int32_t y = 0; y < h; y += tile)
        for (int32_t x = 0; x < w; x += tile)
            areas.push_back({x, y, std::min(x + tile - 1, w - 1), std::min(y + tile - 1, h - 1)});
    return areas;
}

// The smallest power of two m for which w / m and h / m are both at most 1024.
inline int32_t MipReduction(int32_t w, int32_t h)
{
    int32_t m = 1;
    while (w / m > 1024 || h / m > 1024)
        m *= 2;
    return m;
}
} // namespace am_image
