#pragma once
// Holds one tile of a host mosaic map, locked in the host for as long as it
// is held, so that its pixels stay in memory. It never owns the tile or the
// map. The direct interface caches the tile's pixel pointers while the tile
// is held.
//
// Not for the tile a format hook receives: the host has locked that one for
// the call already, and the hook reads it with the qmap_tile_ wrappers.
#include <cstdint>

#include "host/qel_api.h"

class CqMap;

class CqMapTile
{
  public:
    CqMapTile() = default;
    // Unlocks a held tile.
    ~CqMapTile();
    CqMapTile(const CqMapTile&) = delete;
    CqMapTile& operator=(const CqMapTile&) = delete;

    // Fetches and locks the tile (tx, ty) of a mosaic map.
    bool GetMapTile(qelVar hMap, int32_t tx, int32_t ty);
    // Locks and holds the tile; a tile held before is unlocked first.
    bool Attach(qelTile hTile, qelVar hMap);
    void Detach();
    qelTile GetTile() const { return m_hTile; }

    // One pixel in tile coordinates; false outside the tile.
    bool GetPixel(int32_t x, int32_t y, void* pOut) const;
    void* GetScanlinePtr(int32_t row) const;
    bool OpenDirectInterface();
    void CloseDirectInterface();
    bool IsDirectInterfaceOpen() const { return m_DirectOpen; }
    // Copies the tile into dest as one contiguous block in memory.
    bool AsContiguousMap(CqMap& dest);

  private:
    const unsigned char* PixelAddress(int32_t x, int32_t y) const;

    qelTile m_hTile = nullptr;
    qelVar m_hMap = nullptr;
    bool m_DirectOpen = false;
    int32_t m_TileSize = 0;
    int32_t m_PixelSize = 0;
    void* m_pPixels = nullptr; // the block, or the array of row pointers
    bool m_Contiguous = false;
};
