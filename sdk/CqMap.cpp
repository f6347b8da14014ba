/*
 * Forwards map queries and changes to the host, and serves pixel access from cached pointers while
 * the direct interface is open. OpenDirectInterface fills the cache, and GetPixel and SetPixel
 * choose their path by m_DirectOpen. Calls here that can replace the handle or the pixel storage
 * close the cache before they go on, so direct access must be opened again after them, even when
 * they fail.
 */
#include "sdk/CqMap.h"

#include <cstring>

#include "sdk/qelBinding.h"
#include "sdk/qelDirectPixels.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

CqMap::CqMap()
{
    Create();
}

bool CqMap::Create()
{
    CloseDirectInterface();
    return CqVar::Create(qVarID_map);
}

bool CqMap::Attach(qelVar handle)
{
    CloseDirectInterface();
    return CqVar::Attach(handle);
}

void CqMap::Detach()
{
    CloseDirectInterface();
    CqVar::Detach();
}

bool CqMap::Init2(int32_t width, int32_t height, int32_t mapType, float horizScale, bool wrapFlag,
                  uint32_t allocFlags, int32_t tileSize)
{
    // Closed before the host is called, so that no cached pointer into the earlier storage is used
    // afterwards.
    CloseDirectInterface();
    return hvar && qmap_Init2(hvar, width, height, mapType, horizScale, wrapFlag, allocFlags, tileSize);
}

int32_t CqMap::GetMapType() const
{
    return hvar ? qmap_GetMapType(hvar) : 0;
}

int32_t CqMap::GetPixelSize() const
{
    return hvar ? qmap_GetPixelSize(hvar) : 0;
}

bool CqMap::GetWrapFlag() const
{
    return hvar && qmap_GetWrapFlag(hvar);
}

int32_t CqMap::GetWidth() const
{
    return hvar ? qmap_GetWidth(hvar) : 0;
}

int32_t CqMap::GetHeight() const
{
    return hvar ? qmap_GetHeight(hvar) : 0;
}

bool CqMap::GetMosaicFlag() const
{
    return hvar && qmap_GetMosaicFlag(hvar);
}

int32_t CqMap::GetTileSize() const
{
    return hvar ? qmap_GetTileSize(hvar) : 0;
}

int32_t CqMap::GetMosaicTilesX() const
{
    return hvar ? qmap_GetMosaicTilesX(hvar) : 0;
}

int32_t CqMap::GetMosaicTilesY() const
{
    return hvar ? qmap_GetMosaicTilesY(hvar) : 0;
}

int32_t CqMap::GetAllocMode() const
{
    return hvar ? qmap_GetAllocMode(hvar) : 0;
}

bool CqMap::IsContiguous() const
{
    return hvar && qmap_IsContiguous(hvar);
}

int32_t CqMap::GetMipmapResStep() const
{
    return hvar ? qmap_GetMipmapResStep(hvar) : 0;
}

int32_t CqMap::GetMipmapMaxLevel() const
{
    return hvar ? qmap_GetMipmapMaxLevel(hvar) : 0;
}

int64_t CqMap::nPixels() const
{
    // Widened before multiplying: 65536 x 65536 is 4294967296, which a 32-bit product cannot hold.
    return static_cast<int64_t>(GetWidth()) * static_cast<int64_t>(GetHeight());
}

float CqMap::GetHorizScale() const
{
    return hvar ? qmap_GetHorizScale(hvar) : 1.0f;
}

unsigned char* CqMap::PixelAddress(int32_t x, int32_t y) const
{
    return qel_detail::DirectPixelAddress(m_pPixels, m_Contiguous, m_Width, m_Height, m_PixelSize, x, y);
}

bool CqMap::GetPixel(int32_t x, int32_t y, void* pOut) const
{
    if (!m_DirectOpen)
        return hvar && qmap_GetPixel(hvar, x, y, pOut);
    // PixelAddress works from the cached layout and is given no wrap flag, so on this path x = -1
    // does not become the last column.
    return qel_detail::CopyItem(pOut, PixelAddress(x, y), m_PixelSize);
}

bool CqMap::SetPixel(int32_t x, int32_t y, const void* pIn)
{
    if (!m_DirectOpen)
        return hvar && qmap_SetPixel(hvar, x, y, pIn);
    return qel_detail::CopyItem(PixelAddress(x, y), pIn, m_PixelSize);
}

bool CqMap::SaveFile(const char* fileName, qelVar hFormat, bool setFlags, bool showProgress)
{
    return hvar && qmap_SaveFile(hvar, fileName, hFormat, setFlags, showProgress);
}

bool CqMap::LoadFile(const char* fileName, int32_t mapType, qelVar hFormat, bool setFlags, bool showProgress)
{
    CloseDirectInterface();
    return hvar && qmap_LoadFile(hvar, fileName, mapType, hFormat, setFlags, showProgress);
}

bool CqMap::GetNameInProject(qelVar hStr) const
{
    return hvar && qmap_GetNameInProject(hvar, hStr);
}

void* CqMap::GetDataPtr() const
{
    return hvar ? qmap_GetDataPtr(hvar) : nullptr;
}

void* CqMap::GetScanlinePtr(int32_t row) const
{
    return hvar ? qmap_GetScanlinePtr(hvar, row) : nullptr;
}

void** CqMap::GetScanlineArray() const
{
    return hvar ? qmap_GetScanlineArray(hvar) : nullptr;
}

qelVar CqMap::GetMipmapLevel(int32_t level) const
{
    return hvar ? qmap_GetMipmapLevel(hvar, level) : nullptr;
}

bool CqMap::Free()
{
    CloseDirectInterface();
    return hvar && qmap_Free(hvar);
}

bool CqMap::MakeContiguous()
{
    CloseDirectInterface();
    return hvar && qmap_MakeContiguous(hvar);
}

bool CqMap::OpenDirectInterface()
{
    if (!hvar)
        return qelReportFailure("CqMap::OpenDirectInterface", "invalid var handle");
    if (m_DirectOpen)
    {
        // A second open is logged but counts as success. The cached values are not read again, so
        // a changed layout needs a close first.
        qelWriteToLog("CqMap::OpenDirectInterface warning:\r\n - already open");
        return true;
    }
    // Other storage modes are turned down without a report; GetPixel and SetPixel then keep going
    // through the host.
    if (qmap_GetAllocMode(hvar) != qMapAlloc_RAM)
        return false;
    m_Width = qmap_GetWidth(hvar);
    m_Height = qmap_GetHeight(hvar);
    m_Contiguous = qmap_IsContiguous(hvar);
    // Two getters are handed over, one for the single block and one for the array of row pointers.
    // m_Contiguous must stay in step with m_pPixels, because it tells PixelAddress which of the
    // two the pointer is.
    m_pPixels = qel_detail::LendPixels(
        "CqMap::OpenDirectInterface", m_Contiguous, [this] { return qmap_GetDataPtr(hvar); },
        [this] { return static_cast<void*>(qmap_GetScanlineArray(hvar)); }, "cannot get mem handle");
    // m_DirectOpen is still false here, so the width and height stored above are not used for
    // pixel access.
    if (!m_pPixels)
        return false;
    m_TileSize = qmap_GetTileSize(hvar);
    m_TilesX = qmap_GetMosaicTilesX(hvar);
    m_TilesY = qmap_GetMosaicTilesY(hvar);
    m_nPixels = static_cast<int64_t>(m_Width) * static_cast<int64_t>(m_Height);
    m_PixelSize = qmap_GetPixelSize(hvar);
    m_AllocMode = qMapAlloc_RAM;
    // Set last, once the values the direct path reads are in place.
    m_DirectOpen = true;
    return true;
}

void CqMap::CloseDirectInterface()
{
    // The cached sizes stay behind, but GetPixel and SetPixel ignore them while the flag is false.
    // Closing twice does no harm.
    m_DirectOpen = false;
    m_pPixels = nullptr;
}
