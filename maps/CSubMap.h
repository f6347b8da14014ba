#pragma once
// A plain two-dimensional pixel buffer in RAM: the storage of in-memory maps,
// of mosaic tiles in the cache and of other small grids. It knows nothing of
// map types, wrapping or files. Memory is one block (the default) or one
// block per row; either way every byte it holds is charged to the map memory
// counter of maps in RAM (maps/PerfMon.h). It has no lock: its owner
// serialises access.
#include <cstdint>

#include "base/ValueTypes.h"

class CSubMap;

// Per-pixel callback of CSubMap::Iterate. Result bits: 1 success, 2 the pixel
// was changed, higher bits are the caller's.
using SubMapKernel = int (*)(CSubMap* map, int x, int y, uint8_t* pixel, void* userData);

class CSubMap
{
public:
    CSubMap() = default;
    virtual ~CSubMap();
    CSubMap(const CSubMap&) = delete;
    CSubMap& operator=(const CSubMap&) = delete;

    // Allocates pixels, as one block or by rows; at most 1 GiB in all. They
    // are zeroed unless the caller says it writes every one itself.
    [[nodiscard]] bool InitMap(int nx, int ny, int bytesPerPixel, bool contiguous = true, bool zeroed = true);
    // Uses caller-owned contiguous memory, which is never freed here.
    [[nodiscard]] bool AttachMap(int nx, int ny, int bytesPerPixel, void* data);
    // False, doing nothing, when nothing is allocated.
    bool FreeMap();
    // Turns row storage into one block.
    [[nodiscard]] bool MakeContiguous();
    // Exchanges the pixels (and their shape) with another sub-map.
    void SwapStorage(CSubMap& other) noexcept;

    uint8_t* GetLinePtr(int y) const;
    uint8_t* GetPixelPtr(int x, int y) const;
    uint8_t* GetPixelPtr(int64_t k) const;
    [[nodiscard]] bool GetPixel(int x, int y, void* dst) const;
    [[nodiscard]] bool GetPixel(int64_t k, void* dst) const;
    [[nodiscard]] bool SetPixel(int x, int y, const void* src);
    [[nodiscard]] bool SetPixel(int64_t k, const void* src);
    bool ZeroMap();
    // Calls the kernel for each pixel of the rectangle (x1, x2, y1, y2, all
    // inclusive; the whole map when null), row by row. Returns the OR of the
    // kernel results; a result without bit 0 stops the run, bit 0 cleared.
    int Iterate(SubMapKernel kernel, void* userData, const rect32* rect);
    // The row-pointer array of row storage; null for one block.
    uint8_t** GetScanlineArray() const { return m_Contiguous ? nullptr : reinterpret_cast<uint8_t**>(m_pData); }

    int GetWidth() const { return m_nx; }
    int GetHeight() const { return m_ny; }
    int GetPixelSize() const { return m_BytesPerPixel; }
    int64_t GetPixelCount() const { return static_cast<int64_t>(m_nx) * m_ny; }
    int64_t GetMemSize() const { return GetPixelCount() * m_BytesPerPixel; }
    void* GetDataPtr() const { return m_pData; }
    bool IsAttached() const { return m_Attached; }
    bool IsContiguous() const { return m_Contiguous; }
    bool IsAllocated() const { return m_pData != nullptr && GetPixelCount() > 0; }

    // Unchecked fast forms for callers that have checked the coordinates.
    uint8_t* LinePtrFast(int y) const
    {
        return m_Contiguous ? static_cast<uint8_t*>(m_pData) + static_cast<int64_t>(y) * m_nx * m_BytesPerPixel
                            : reinterpret_cast<uint8_t**>(m_pData)[y];
    }

private:
    void* m_pData = nullptr;
    int m_nx = 0;
    int m_ny = 0;
    int m_BytesPerPixel = 0;
    bool m_Attached = false;
    bool m_Contiguous = false;
};

// The report of a failed pixel-memory allocation: what failed, the system's
// memory state and the program's map memory; shown in an error box and logged.
void ReportAllocFailure(int64_t bytes, const char* caller, const char* caseText, int nx, int ny, int bytesPerPixel);
