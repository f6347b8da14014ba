#pragma once
// Rows of a map as the row bodies of the tile walks (normals, light,
// texture) read and write them: straight through the buffer of a map in RAM
// or of the locked mosaic tile that holds the row, so that a mosaic takes the
// same row kernels as a map in RAM. Only where a row crosses a tile border,
// or leaves the rectangle the walk locked, are its pixels gathered into (or
// scattered from) a row of the reader's or writer's own.
#include <cstdint>
#include <vector>

#include "calc/derived/TileJobs.h"

class CMapWrap;
class CSubMap;

// The tiles of a mosaic that a walk locked, by index, looked up once each.
class CTileRowTiles
{
public:
    // locked: the rectangle of the map's own pixels whose tiles the walk
    // holds; pixels outside it are read through the map's accessors.
    void Bind(CMapWrap* pMap, const TileArea& locked);
    bool Locked(int x, int y) const
    {
        return x >= m_Locked.x1 && x <= m_Locked.x2 && y >= m_Locked.y1 && y <= m_Locked.y2;
    }
    int Size() const { return m_Size; }
    const TileArea& LockedArea() const { return m_Locked; }
    // The tile holding pixel (x, y) inside the locked rectangle, or null
    // (reported by the map).
    CSubMap* Tile(int x, int y);

protected:
    CMapWrap* m_pMap = nullptr;
    TileArea m_Locked{};
    int m_Size = 0;
    int m_TX0 = 0;
    int m_TY0 = 0;
    int m_TilesX = 0;
    std::vector<CSubMap*> m_Tiles; // of the locked rectangle, row by row; null until looked up
};

class CTileRowReader
{
public:
    // pMap: in RAM or a mosaic; null or anything else gives no rows.
    CTileRowReader(CMapWrap* pMap, const TileArea& locked);
    explicit operator bool() const { return m_Ram || m_Mosaic; }

    // Pixels xa .. xb of row y (all inside the map), one after another; null
    // after a reported failure. The pointer stays valid until the next call.
    const uint8_t* Row(int y, int xa, int xb)
    {
        return m_RamRows ? m_RamRows + static_cast<int64_t>(y) * m_RamStride + static_cast<int64_t>(xa) * m_Bpp
                         : OtherRow(y, xa, xb);
    }

private:
    // Rows of a map in RAM kept row by row, and of a mosaic.
    const uint8_t* OtherRow(int y, int xa, int xb);

    CMapWrap* m_pMap;
    const uint8_t* m_RamRows = nullptr; // a map in RAM in one block
    int64_t m_RamStride = 0;
    CSubMap* m_Ram = nullptr;
    bool m_Mosaic = false;
    int m_Bpp = 0;
    CTileRowTiles m_Tiles;
    std::vector<uint8_t> m_Gathered;
};

class CTileRowWriter
{
public:
    // pMap: in RAM or a mosaic; pixels of a map with mip-maps go through its
    // accessor, which writes the levels too, unless levels is false.
    CTileRowWriter(CMapWrap* pMap, const TileArea& locked, bool levels = true);

    // Where pixels xa .. xb of row y (all inside the map) go: the map's
    // buffer, or a row of the writer's own that Commit writes out.
    uint8_t* Row(int y, int xa, int xb);
    // Writes the row last given by Row when it was the writer's own; false
    // after a reported failure.
    [[nodiscard]] bool Commit();

private:
    CMapWrap* m_pMap;
    CSubMap* m_Ram = nullptr;
    bool m_Mosaic = false;
    int m_Bpp = 0;
    CTileRowTiles m_Tiles;
    std::vector<uint8_t> m_Marked; // tiles of the locked rectangle marked modified
    std::vector<uint8_t> m_Own;
    int m_OwnY = -1;
    int m_OwnXa = 0;
    int m_OwnXb = -1;
};
