/*
 * Allocates, attaches, reads, writes and frees a rectangular pixel buffer. InitMap or AttachMap
 * sets up an empty map, and FreeMap returns it to the empty state, after which it can be set up
 * again. In between, m_pData points either at one block of pixels or at an array of row pointers,
 * and m_Contiguous says which, so code that touches pixels has to branch on it or go through
 * LinePtrFast. m_Attached records that the memory belongs to someone else and must not be freed.
 * Setting up and freeing also keep the global memory counter in step with the map's size.
 */
#include "maps/CSubMap.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/MapDefs.h"
#include "maps/MapText.h"
#include "maps/PerfMon.h"
#include "platform/MessageBox.h"

namespace
{
std::string ByteSizeText(int64_t bytes)
{
    std::string s;
    FormatByteSize(bytes, s);
    return s;
}

// The search resumes after the inserted text, so a replacement that contains the search text is
// not replaced again. The search text must not be empty: it would match at every position and the
// loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos)
    {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}
} // namespace

// bytes is the size of the one request that failed, which in row storage is a single row or the
// pointer array, while nx and ny describe the whole map.
void ReportAllocFailure(int64_t bytes, const char* caller, const char* caseText, int nx, int ny, int bytesPerPixel)
{
    std::string text = FormatStr("%s error - memory allocation failed\r\n\r\nThe operating system could not allocate %s of "
                                   "contiguous RAM for a %dx%dpx block @%dBPP (%s case).",
                                   caller, ByteSizeText(bytes).c_str(), nx, ny, bytesPerPixel * 8, caseText);
    text += "\r\n\r\nSystem memory state: ";
    std::string report;
    // The report separates its entries with a comma and a space; each entry is put on its own line
    // for the message box.
    if (FormatMemoryReport(report) && !report.empty())
        text += "\r\n" + ReplaceAll(report, ", ", "\r\n");
    else
        text += "indeterminate (QelPerfMon error).";
    text += FormatStr("\r\n\r\nM4TR memory state:\r\nMAP_RAM = %s\r\nMAP_PAGED = %s", ByteSizeText(GetGlobalMemCounter(1)).c_str(),
                        ByteSizeText(GetGlobalMemCounter(2)).c_str());
    // The notification box also writes the text to the event log.
    ShowNotification(text, platform::MB_OK | platform::MB_ICONERROR);
}

// Owned memory is freed and attached memory only let go, so an attached map may be destroyed
// before or after the owner drops its pixels.
CSubMap::~CSubMap()
{
    FreeMap();
}

// The members are set only after every allocation has succeeded, so a failed call leaves the map
// empty and ready for another try.
bool CSubMap::InitMap(int nx, int ny, int bytesPerPixel, bool contiguous, bool zeroed)
{
    // A second set-up would lose the pointer to the present pixels, so FreeMap has to come first.
    if (GetPixelCount() != 0)
        return ReportFailure("CSubMap::InitMap", "Map already initialised");
    if (nx < 1 || ny < 1 || bytesPerPixel < 1)
    {
        ReportError(FormatStr("CSubMap::InitMap error:\r\n - Invalid size arguments (%dx%d, %dB/pxl)", nx, ny, bytesPerPixel));
        return false;
    }
    // The cast comes first so that the product is taken in 64 bits: 40000 x 40000 pixels of 2
    // bytes are 3200000000 bytes, too many for an int, and are rejected below.
    const int64_t total = static_cast<int64_t>(bytesPerPixel) * ny * nx;
    if (total > SUBMAP_MAX_BYTES)
    {
        ReportError(FormatStr("CSubMap::InitMap error:\r\n - Map size exceeds 1GB single-block limit. Please use mosaic "
                                "map.\r\n - Size: %dx%d, %dB/pxl, %lldB total",
                                nx, ny, bytesPerPixel, static_cast<long long>(total)));
        return false;
    }
    if (contiguous)
    {
        // With zeroed false the contents are indeterminate until the caller has written them.
        void* block =
            zeroed ? std::calloc(static_cast<size_t>(total), 1) : std::malloc(static_cast<size_t>(total));
        if (!block)
        {
            ReportAllocFailure(total, "CSubMap::InitMap", "contiguous alloc", nx, ny, bytesPerPixel);
            return false;
        }
        m_pData = block;
    }
    else
    {
        auto** rows = static_cast<uint8_t**>(std::calloc(static_cast<size_t>(ny), sizeof(uint8_t*)));
        if (!rows)
        {
            ReportAllocFailure(static_cast<int64_t>(ny) * static_cast<int64_t>(sizeof(uint8_t*)), "CSubMap::InitMap",
                               "scanline array alloc", nx, ny, bytesPerPixel);
            return false;
        }
        const size_t rowBytes = static_cast<size_t>(nx) * static_cast<size_t>(bytesPerPixel);
        for (int y = 0; y < ny; ++y)
        {
            rows[y] = static_cast<uint8_t*>(zeroed ? std::calloc(rowBytes, 1) : std::malloc(rowBytes));
            if (!rows[y])
            {
                ReportAllocFailure(static_cast<int64_t>(rowBytes), "CSubMap::InitMap", "scanline alloc", nx, ny, bytesPerPixel);
                // Row y failed, so only rows 0 to y-1 exist and need freeing before the pointer
                // array goes.
                for (int i = 0; i < y; ++i)
                    std::free(rows[i]);
                std::free(rows);
                return false;
            }
        }
        m_pData = rows;
    }
    m_nx = nx;
    m_ny = ny;
    m_BytesPerPixel = bytesPerPixel;
    m_Contiguous = contiguous;
    m_Attached = false;
    // Charges the pixel bytes only; the pointer array of row storage is not counted. FreeMap takes
    // off the same amount.
    IncrGlobalMemCounter(1, total);
    return true;
}

// The memory must hold at least nx * ny * bytesPerPixel bytes, with no padding between rows, and
// must outlive the attachment. Its size cannot be checked here.
bool CSubMap::AttachMap(int nx, int ny, int bytesPerPixel, void* data)
{
    if (GetPixelCount() != 0)
        return ReportFailure("CSubMap::AttachMap", "Map already initialised");
    if (nx <= 0 || ny <= 0 || bytesPerPixel <= 0)
        return ReportFailure("CSubMap::AttachMap", "Invalid size arguments");
    if (!data)
        return ReportFailure("CSubMap::AttachMap", "Invalid data handle");
    m_pData = data;
    m_nx = nx;
    m_ny = ny;
    m_BytesPerPixel = bytesPerPixel;
    m_Attached = true;
    m_Contiguous = true;
    // Attached pixels are charged too, although they were not allocated here, which is why FreeMap
    // subtracts for both kinds.
    IncrGlobalMemCounter(1, GetMemSize());
    return true;
}

bool CSubMap::FreeMap()
{
    if (GetPixelCount() == 0)
        return false;
    if (m_pData)
    {
        if (!m_Attached)
        {
            // The rows have to be freed while the pointer array still exists; the free after this
            // block then releases the array, or the single block of contiguous storage.
            if (!m_Contiguous)
            {
                auto** rows = reinterpret_cast<uint8_t**>(m_pData);
                for (int y = 0; y < m_ny; ++y)
                    std::free(rows[y]);
            }
            std::free(m_pData);
        }
        m_Attached = false;
        m_pData = nullptr;
        // Must run before the dimensions are reset below, because GetMemSize computes the size
        // from them; afterwards it would give 0 and the counter would never come down.
        IncrGlobalMemCounter(1, -GetMemSize());
    }
    m_nx = m_ny = m_BytesPerPixel = 0;
    m_Contiguous = false;
    return true;
}

// The attached flag moves with the pointer, so the duty to free stays with the right memory. The
// counter needs no change, as the total is the same. Flags of a derived class, such as InUse and
// Stale of MemMap, are not exchanged.
void CSubMap::SwapStorage(CSubMap& other) noexcept
{
    std::swap(m_pData, other.m_pData);
    std::swap(m_nx, other.m_nx);
    std::swap(m_ny, other.m_ny);
    std::swap(m_BytesPerPixel, other.m_BytesPerPixel);
    std::swap(m_Attached, other.m_Attached);
    std::swap(m_Contiguous, other.m_Contiguous);
}

// Line and pixel pointers taken earlier are invalid after a conversion. A map that is already one
// block is left alone and reported as success.
bool CSubMap::MakeContiguous()
{
    if (!IsAllocated())
        return ReportFailure("CSubMap::MakeContiguous", "not allocated");
    if (m_Contiguous)
        return true;
    if (m_Attached)
        return ReportFailure("CSubMap::MakeContiguous", "cannot re-init attached sub map");
    const int64_t total = GetMemSize();
    if (total > SUBMAP_MAX_BYTES)
    {
        ReportError(FormatStr("CSubMap::MakeContiguous error:\r\n - Map size exceeds 1GB single-block limit. Please use "
                                "mosaic map.\r\n - Size: %dx%d, %dB/pxl, %lldB total",
                                m_nx, m_ny, m_BytesPerPixel, static_cast<long long>(total)));
        return false;
    }
    // The new block is obtained before any row is touched, so if this fails the map still has its
    // row storage intact. Until the copy is done, both need room in memory.
    auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(total), 1));
    if (!block)
    {
        ReportAllocFailure(total, "CSubMap::MakeContiguous", "contiguous alloc", m_nx, m_ny, m_BytesPerPixel);
        return false;
    }
    auto** rows = reinterpret_cast<uint8_t**>(m_pData);
    const size_t rowBytes = static_cast<size_t>(m_nx) * static_cast<size_t>(m_BytesPerPixel);
    // Each row is freed as soon as it is copied. Row y lands at offset y * rowBytes, the place
    // where LinePtrFast looks for it in one block.
    for (int y = 0; y < m_ny; ++y)
    {
        std::memcpy(block + rowBytes * static_cast<size_t>(y), rows[y], rowBytes);
        std::free(rows[y]);
    }
    std::free(rows);
    m_pData = block;
    // Must change together with m_pData, or the pixel data would be read as row pointers. The
    // memory counter stays as it is, since the pixel bytes are the same.
    m_Contiguous = true;
    return true;
}

// The checked form of LinePtrFast. An empty map has height 0, so every y is out of range and
// yields null.
uint8_t* CSubMap::GetLinePtr(int y) const
{
    if (y < 0 || y >= m_ny)
    {
        ReportError("CSubMap::GetLinePtr error:\r\n - invalid line index");
        return nullptr;
    }
    if (!m_pData)
    {
        ReportError(m_Contiguous ? "CSubMap::GetLinePtr error:\r\n - invalid pointer to line in contiguous map"
                                 : "CSubMap::GetLinePtr error:\r\n - invalid pointer to line in non-contiguous map");
        return nullptr;
    }
    uint8_t* line = LinePtrFast(y);
    if (!line)
        ReportError("CSubMap::GetLinePtr error:\r\n - invalid pointer to line in non-contiguous map");
    return line;
}

// Checks x here and leaves y to GetLinePtr, so a bad row is reported twice, once by each method.
uint8_t* CSubMap::GetPixelPtr(int x, int y) const
{
    if (x < 0 || x >= m_nx)
    {
        ReportError("CSubMap::GetPixelPtr(i,j) error:\r\n - x coordinate is out of range");
        return nullptr;
    }
    uint8_t* line = GetLinePtr(y);
    if (!line)
    {
        ReportError("CSubMap::GetPixelPtr(i,j) error:\r\n - call to GetLinePtr failed");
        return nullptr;
    }
    return line + static_cast<int64_t>(x) * m_BytesPerPixel;
}

// k counts pixels row by row, k = y * width + x. The range check also protects the division below,
// since an empty map has no valid k.
uint8_t* CSubMap::GetPixelPtr(int64_t k) const
{
    if (k < 0 || k >= GetPixelCount() || !m_pData)
    {
        ReportError("CSubMap::GetPixelPtr(k) error:\r\n - invalid pixel index");
        return nullptr;
    }
    if (m_Contiguous)
        return static_cast<uint8_t*>(m_pData) + k * m_BytesPerPixel;
    // Rows lie in separate blocks, so k is split into coordinates: with a width of 100, k = 250
    // gives x = 50 and y = 2.
    uint8_t* p = GetPixelPtr(static_cast<int>(k % m_nx), static_cast<int>(k / m_nx));
    if (!p)
        ReportError("CSubMap::GetPixelPtr(k) error:\r\n - call to GetPixelPtr(i,j) failed");
    return p;
}

// dst must have room for one whole pixel, GetPixelSize() bytes; it is left unchanged on failure.
bool CSubMap::GetPixel(int x, int y, void* dst) const
{
    const uint8_t* p = GetPixelPtr(x, y);
    if (!p)
        return false;
    std::memcpy(dst, p, static_cast<size_t>(m_BytesPerPixel));
    return true;
}

bool CSubMap::GetPixel(int64_t k, void* dst) const
{
    const uint8_t* p = GetPixelPtr(k);
    if (!p)
        return false;
    std::memcpy(dst, p, static_cast<size_t>(m_BytesPerPixel));
    return true;
}

// Reads GetPixelSize() bytes from src. On an attached map the write goes straight into the owner's
// memory.
bool CSubMap::SetPixel(int x, int y, const void* src)
{
    uint8_t* p = GetPixelPtr(x, y);
    if (!p)
    {
        ReportError(FormatStr("CSubMap::SetPixel error:\r\n - call to GetPixelPtr failed for pixel %d,%d (size = %dx%d)", x, y,
                                m_nx, m_ny));
        return false;
    }
    std::memcpy(p, src, static_cast<size_t>(m_BytesPerPixel));
    return true;
}

bool CSubMap::SetPixel(int64_t k, const void* src)
{
    uint8_t* p = GetPixelPtr(k);
    if (!p)
    {
        // The lookup also fails on an empty map, whose width is 0, so the coordinates for the
        // message are worked out only when the division is possible.
        const int x = m_nx > 0 ? static_cast<int>(k % m_nx) : 0;
        const int y = m_nx > 0 ? static_cast<int>(k / m_nx) : 0;
        ReportError(FormatStr("CSubMap::SetPixel error:\r\n - call to GetPixelPtr failed for pixel %d,%d (size = %dx%d)", x, y,
                                m_nx, m_ny));
        return false;
    }
    std::memcpy(p, src, static_cast<size_t>(m_BytesPerPixel));
    return true;
}

// Clears the pixels but keeps the allocation and shape. On an attached map this wipes the owner's
// memory.
bool CSubMap::ZeroMap()
{
    if (!IsAllocated())
    {
        ReportError("CSubMap::ZeroMap error\n - map not initialised");
        return false;
    }
    if (m_BytesPerPixel < 1)
    {
        ReportError("CSubMap::ZeroMap error\n - map pixel size is invalid");
        return false;
    }
    if (m_Contiguous)
    {
        std::memset(m_pData, 0, static_cast<size_t>(GetMemSize()));
    }
    else
    {
        const size_t rowBytes = static_cast<size_t>(m_nx) * static_cast<size_t>(m_BytesPerPixel);
        auto** rows = reinterpret_cast<uint8_t**>(m_pData);
        // The rows are cleared one by one; a single memset over m_pData would overwrite the row
        // pointers.
        for (int y = 0; y < m_ny; ++y)
            std::memset(rows[y], 0, rowBytes);
    }
    return true;
}

// The kernel may change the pixel it is given but must not free or convert the map, because the
// loop goes on using its pointer into the current row.
int CSubMap::Iterate(SubMapKernel kernel, void* userData, const rect32* rect)
{
    if (!IsAllocated())
    {
        ReportError("CSubMap::Iterate error:\r\n - not allocated");
        return 0;
    }
    if (!kernel)
    {
        ReportError("CSubMap::Iterate error:\r\n - invalid kernel function handle");
        return 0;
    }
    // The bounds are inclusive, hence the -1. A rectangle passed in must lie wholly inside the
    // map; it is rejected, not clipped, because the row lookup below does no checks.
    rect32 r{0, m_nx - 1, 0, m_ny - 1};
    if (rect)
    {
        r = *rect;
        const char* fault = nullptr;
        if (r.x1 < 0)
            fault = "x1<0";
        else if (r.x2 >= m_nx)
            fault = "x2>=nx";
        else if (r.x2 < r.x1)
            fault = "x2<x1";
        else if (r.y1 < 0)
            fault = "y1<0";
        else if (r.y2 >= m_ny)
            fault = "y2>=ny";
        else if (r.y2 < r.y1)
            fault = "y2<y1";
        if (fault)
        {
            ReportError(FormatStr("CSubMap::Iterate error:\r\n - invalid rect coodinate (%s)", fault));
            return 0;
        }
    }
    int result = 0;
    for (int y = r.y1; y <= r.y2; ++y)
    {
        uint8_t* line = LinePtrFast(y);
        if (!line)
        {
            ReportError("CSubMap::Iterate error:\r\n - cannot get scanline");
            return 0;
        }
        // Starts at column x1 of the row; the loop then steps one pixel size at a time, which
        // works for both storage kinds because a row is always unbroken.
        uint8_t* px = line + static_cast<int64_t>(r.x1) * m_BytesPerPixel;
        for (int x = r.x1; x <= r.x2; ++x, px += m_BytesPerPixel)
        {
            const int res = kernel(this, x, y, px, userData);
            // Gathers the bits of all calls: results 1, 3 and 1 give 3, meaning success with at
            // least one pixel changed.
            result |= res;
            if (!(res & 1))
            {
                ReportError("CSubMap::Iterate error:\r\n - call to lpKernel failed");
                // The other bits survive a failure: results 3 and then 0 return 2, so the caller
                // can tell that pixels were changed before the stop. Those changes are not undone.
                return result & ~1;
            }
        }
    }
    return result;
}
