#pragma once
// Pixels a map or tile lends for direct access: one block of rows
// (contiguous) or an array of row pointers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sdk/qelBinding.h"

namespace qel_detail
{
// The address of pixel (x, y) among width x height pixels of pixelSize
// bytes; null outside them or in a missing row.
inline unsigned char* DirectPixelAddress(void* pixels, bool contiguous, int32_t width, int32_t height,
                                         int32_t pixelSize, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    const size_t pixel = static_cast<size_t>(pixelSize);
    if (contiguous)
    {
        const size_t index = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        return static_cast<unsigned char*>(pixels) + index * pixel;
    }
    auto* row = static_cast<unsigned char*>(static_cast<void**>(pixels)[y]);
    return row ? row + static_cast<size_t>(x) * pixel : nullptr;
}

// The pixels of a map or tile lent for direct access: its block (from block)
// when contiguous, else its array of row pointers (from rows). Null when
// there are none, reported under the caller (noBlock: the reason for a
// missing block).
template <typename Block, typename Rows>
void* LendPixels(const char* caller, bool contiguous, Block&& block, Rows&& rows, const char* noBlock)
{
    void* pixels = contiguous ? block() : rows();
    if (!pixels)
        qelReportFailure(caller, contiguous ? noBlock : "cannot allocate scanline array");
    return pixels;
}

// Copies one item of size bytes; false when either side is missing.
inline bool CopyItem(void* to, const void* from, int32_t size)
{
    if (!to || !from)
        return false;
    std::memcpy(to, from, static_cast<size_t>(size));
    return true;
}
} // namespace qel_detail
