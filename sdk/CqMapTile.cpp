/*
 * Keeps one mosaic tile locked from Attach to Detach and reads its pixels through the host or from
 * cached pointers. GetMapTile fetches a tile and hands it to Attach; Detach, which the destructor
 * also runs, ends direct access and releases the lock. Direct access can be opened only while a
 * tile is held.
 */
#include "sdk/CqMapTile.h"

#include <cstring>

#include "sdk/qelBinding.h"
#include "sdk/qelDirectPixels.h"
#include "sdk/qelWrappers.h"

CqMapTile::~CqMapTile()
{
    Detach();
}

bool CqMapTile::GetMapTile(qelVar hMap, int32_t tx, int32_t ty)
{
    // The old tile is given up before the new one is requested, so a failure leaves nothing held.
    Detach();
    qelTile tile = qmap_GetMosaicTile(hMap, tx, ty);
    if (!tile)
        return qelReportFailure("CqMapTile::GetMapTile", "cannot get mosaic tile");
    if (!Attach(tile, hMap))
        return qelReportFailure("CqMapTile::GetMapTile", "cannot attach mosaic tile");
    return true;
}

bool CqMapTile::Attach(qelTile hTile, qelVar hMap)
{
    // The lock of a tile held before would never be released otherwise.
    Detach();
    if (!hTile || !qmap_tile_SetLock(hTile, true))
        return qelReportFailure("CqMapTile::Attach", "cannot lock tile");
    // Stored only after the lock is taken, so a non-null m_hTile means there is a lock for Detach
    // to release.
    m_hTile = hTile;
    m_hMap = hMap;
    return true;
}

void CqMapTile::Detach()
{
    if (!m_hTile)
        return;
    // The cached pointers are dropped before the unlock, since the pixels are sure to stay in
    // memory only while the tile is locked.
    CloseDirectInterface();
    (void)qmap_tile_SetLock(m_hTile, false); // an unlock has nothing to refuse
    m_hTile = nullptr;
    m_hMap = nullptr;
}

const unsigned char* CqMapTile::PixelAddress(int32_t x, int32_t y) const
{
    return qel_detail::DirectPixelAddress(m_pPixels, m_Contiguous, m_TileSize, m_TileSize, m_PixelSize, x, y);
}

bool CqMapTile::GetPixel(int32_t x, int32_t y, void* pOut) const
{
    if (!m_DirectOpen)
        return m_hTile && qmap_tile_GetPixel(m_hTile, x, y, pOut);
    return qel_detail::CopyItem(pOut, PixelAddress(x, y), m_PixelSize);
}

void* CqMapTile::GetScanlinePtr(int32_t row) const
{
    return m_hTile ? qmap_tile_GetScanlinePtr(m_hTile, row) : nullptr;
}

bool CqMapTile::OpenDirectInterface()
{
    // Unlike in CqMap, a second open is a failure; the cache already open stays usable.
    if (m_DirectOpen)
        return qelReportFailure("CqMapTile::OpenDirectInterface", "already open");
    if (!m_hTile)
        return false;
    // The sizes come from the map, not the tile, so the hMap given to Attach must be the one the
    // tile belongs to.
    const int32_t tileSize = qmap_GetTileSize(m_hMap);
    if (tileSize <= 0)
        return qelReportFailure("CqMapTile::OpenDirectInterface", "invalid tile size");
    const int32_t pixelSize = qmap_GetPixelSize(m_hMap);
    if (pixelSize <= 0)
        return qelReportFailure("CqMapTile::OpenDirectInterface", "invalid pixel mem size");
    const bool contiguous = qmap_tile_IsContiguous(m_hTile);
    void* pixels = qel_detail::LendPixels(
        "CqMapTile::OpenDirectInterface", contiguous, [this] { return qmap_tile_GetDataPtr(m_hTile); },
        [this] { return static_cast<void*>(qmap_tile_GetScanlineArray(m_hTile)); },
        "cannot get tile data handle");
    if (!pixels)
        return false;
    // Members are set only after every check has passed, so a failed open leaves them as they
    // were.
    m_TileSize = tileSize;
    m_PixelSize = pixelSize;
    m_Contiguous = contiguous;
    m_pPixels = pixels;
    m_DirectOpen = true;
    return true;
}

void CqMapTile::CloseDirectInterface()
{
    m_DirectOpen = false;
    m_pPixels = nullptr;
}
