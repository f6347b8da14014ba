#pragma once
// Proxy of a host map variable (type id 60). A new proxy creates and owns an
// empty host map at once; hooks attach to the maps the host lends them.
//
// The direct interface: for a map held in memory the proxy caches the host's
// pixel pointers once (one block, or the array of row pointers) and then reads
// and writes pixels by plain memory copies. The cache is valid while the map
// keeps its storage; this proxy's Attach, Detach, Free and MakeContiguous
// close it, but changes made through other handles do not reach it, so direct
// access is for a map the plug-in alone works on (normally while its busy
// flag is set).
#include <cstdint>

#include "sdk/CqVar.h"

class CqMap : public CqVar
{
  public:
    CqMap();
    ~CqMap() override = default;
    using CqVar::Create;
    bool Create();

    bool Attach(qelVar handle) override;
    void Detach() override;

    // Allocation flags 0 let the host choose the storage; 64 asks for one
    // contiguous block in memory.
    bool Init2(int32_t width, int32_t height, int32_t mapType, float horizScale, bool wrapFlag,
               uint32_t allocFlags, int32_t tileSize);

    // 0 (false) without a handle.
    int32_t GetMapType() const;
    int32_t GetPixelSize() const;
    bool GetWrapFlag() const;
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    bool GetMosaicFlag() const;
    int32_t GetTileSize() const;
    int32_t GetMosaicTilesX() const;
    int32_t GetMosaicTilesY() const;
    int32_t GetAllocMode() const;
    bool IsContiguous() const;
    int32_t GetMipmapResStep() const;
    int32_t GetMipmapMaxLevel() const;
    int64_t nPixels() const;
    // 1.0 without a handle.
    float GetHorizScale() const;

    // One pixel (GetPixelSize bytes). Through the host without the direct
    // interface (the map's wrap flag applies); with it, a memory copy. Either
    // way a position outside the map gives false.
    bool GetPixel(int32_t x, int32_t y, void* pOut) const;
    bool SetPixel(int32_t x, int32_t y, const void* pIn);

    bool SaveFile(const char* fileName, qelVar hFormat, bool setFlags, bool showProgress);
    bool LoadFile(const char* fileName, int32_t mapType, qelVar hFormat, bool setFlags, bool showProgress);
    bool GetNameInProject(qelVar hStr) const;
    void* GetDataPtr() const;
    void* GetScanlinePtr(int32_t row) const;
    void** GetScanlineArray() const;
    qelVar GetMipmapLevel(int32_t level) const;
    bool Free();
    bool MakeContiguous();

    bool OpenDirectInterface();
    void CloseDirectInterface();
    bool IsDirectInterfaceOpen() const { return m_DirectOpen; }

    // Copies the map into dest as one contiguous block in memory, reusing
    // dest's pixels when they already have this size, type and storage.
    bool AsContiguousMap(CqMap& dest);

  private:
    unsigned char* PixelAddress(int32_t x, int32_t y) const;

    bool m_DirectOpen = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TilesX = 0;
    int32_t m_TilesY = 0;
    int64_t m_nPixels = 0;
    int32_t m_TileSize = 0;
    int32_t m_PixelSize = 0;
    int32_t m_AllocMode = 0;
    void* m_pPixels = nullptr; // the block, or the array of row pointers
    bool m_Contiguous = false;
};
