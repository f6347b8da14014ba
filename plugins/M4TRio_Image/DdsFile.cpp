/*
 * Writes images as uncompressed 24-bit DDS files, and reads uncompressed 24-bit or 32-bit colour
 * and 8-bit grey ones into a Raster. Both directions hold the whole file in memory and reach the
 * header fields by byte offset through DdsPut32 and DdsGet32, with the pixels starting at byte
 * 128. Reading checks the signature, pixel format, size and file length before it decodes a pixel.
 * It assigns out only at the end, so a failed read leaves the caller's image as it was.
 */
#include "DdsFile.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "ImageFileKit.h"
#include "platform/RegularFile.h"

namespace
{
constexpr uint32_t kDdsFlagsCaps = 0x1, kDdsFlagsHeight = 0x2, kDdsFlagsWidth = 0x4, kDdsFlagsPitch = 0x8,
                   kDdsFlagsPixelFormat = 0x1000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr std::size_t kDdsHeaderBytes = 128; // magic and header

// Stores the value low byte first, as DDS files do on any host: 124 becomes 7C 00 00 00. The four
// bytes at the offset must already exist.
void DdsPut32(std::vector<uint8_t>& out, std::size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

uint32_t DdsGet32(const std::vector<uint8_t>& in, std::size_t at)
{
    return static_cast<uint32_t>(in[at]) | static_cast<uint32_t>(in[at + 1]) << 8 |
           static_cast<uint32_t>(in[at + 2]) << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

// The 8-bit value of a channel under its mask.
uint8_t DdsChannel(uint32_t pixel, uint32_t mask)
{
    // A channel without a mask reads as full, so missing alpha means opaque. The loop below also
    // needs at least one set bit to stop.
    if (mask == 0)
        return 255;
    int shift = 0;
    while (!((mask >> shift) & 1u))
        ++shift;
    const uint32_t max = mask >> shift;
    const uint32_t v = (pixel & mask) >> shift;
    // Scales to 0..255 with rounding. Under the mask 0xF800 the maximum is 31, so a value of 16
    // gives (4080 + 15) / 31 = 132.
    return static_cast<uint8_t>(max == 255 ? v : (v * 255 + max / 2) / max);
}
} // namespace

bool DDS_WriteImage(const std::string& path, const Raster& image, std::string& reason)
{
    // The conversion works in place, so it needs a copy of the caller's image.
    Raster rgb = image;
    if (!RASTER_Convert(rgb, 3, reason))
        return false;
    const std::size_t pitch = static_cast<std::size_t>(rgb.Width) * 3;
    // The zero fill matters: header fields not set below stay 0.
    std::vector<uint8_t> bytes(kDdsHeaderBytes + pitch * static_cast<std::size_t>(rgb.Height), 0);
    bytes[0] = 'D';
    bytes[1] = 'D';
    bytes[2] = 'S';
    bytes[3] = ' ';
    DdsPut32(bytes, 4, 124);
    DdsPut32(bytes, 8, kDdsFlagsCaps | kDdsFlagsHeight | kDdsFlagsWidth | kDdsFlagsPitch | kDdsFlagsPixelFormat);
    DdsPut32(bytes, 12, static_cast<uint32_t>(rgb.Height));
    DdsPut32(bytes, 16, static_cast<uint32_t>(rgb.Width));
    DdsPut32(bytes, 20, static_cast<uint32_t>(pitch));
    DdsPut32(bytes, 76, 32);
    DdsPut32(bytes, 80, kPfRgb);
    DdsPut32(bytes, 88, 24);
    DdsPut32(bytes, 92, 0x00FF0000u);
    DdsPut32(bytes, 96, 0x0000FF00u);
    DdsPut32(bytes, 100, 0x000000FFu);
    DdsPut32(bytes, 108, kCapsTexture);
    uint8_t* out = bytes.data() + kDdsHeaderBytes;
    for (std::size_t k = 0; k < static_cast<std::size_t>(rgb.Width) * static_cast<std::size_t>(rgb.Height); ++k)
    {
        // Red has the highest mask, so in little-endian order blue comes first and the raster's
        // red and blue change places.
        out[3 * k] = rgb.Pixels[3 * k + 2];
        out[3 * k + 1] = rgb.Pixels[3 * k + 1];
        out[3 * k + 2] = rgb.Pixels[3 * k];
    }
    return IMAGEFILE_WriteEncoded(path, true, bytes.data(), bytes.size(), reason);
}

bool DDS_ReadImage(const std::string& path, Raster& out, std::string& reason)
{
    std::string refusal;
    if (!platform::NoIrregularFileAt(path, refusal))
    {
        reason = refusal;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        reason = "cannot open '" + path + "'";
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test comes first, as the header reads here and below go up to byte 107 without
    // checks of their own.
    if (bytes.size() < kDdsHeaderBytes || bytes[0] != 'D' || bytes[1] != 'D' || bytes[2] != 'S' || bytes[3] != ' ' ||
        DdsGet32(bytes, 4) != 124)
    {
        reason = "'" + path + "' is no DDS file";
        return false;
    }
    // Held in 64 bits so that a large unsigned field does not turn negative before the size check.
    const int64_t height = DdsGet32(bytes, 12);
    const int64_t width = DdsGet32(bytes, 16);
    const uint32_t pfFlags = DdsGet32(bytes, 80);
    const uint32_t bits = DdsGet32(bytes, 88);
    if (pfFlags & kPfFourCC)
    {
        reason = "compressed DDS surfaces are not supported";
        return false;
    }
    const bool colour = (pfFlags & kPfRgb) && (bits == 24 || bits == 32);
    const bool grey = (pfFlags & kPfLuminance) && bits == 8;
    if (!colour && !grey)
    {
        reason = "unsupported DDS pixel format";
        return false;
    }
    if (!RASTER_SizeFits(width, height, reason))
        return false;
    const std::size_t pixelBytes = bits / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes;
    const std::size_t stored = DdsGet32(bytes, 20);
    // A stored pitch counts only if flagged and long enough for a row. Five 24-bit pixels need 15
    // bytes: a stored 16 is used as padding, a stored 0 falls back to 15.
    const std::size_t pitch = (DdsGet32(bytes, 8) & kDdsFlagsPitch) && stored >= rowBytes ? stored : rowBytes;
    // Dividing avoids the overflow that pitch * height could give. With 47 pixel bytes and pitch
    // 16 only 2 full rows exist, so height 3 is refused.
    if ((bytes.size() - kDdsHeaderBytes) / pitch < static_cast<std::size_t>(height))
    {
        reason = "DDS file ends before its pixels";
        return false;
    }
    // Without the alpha flag a 32-bit file gives three channels and its spare bits are dropped.
    const bool alpha = colour && bits == 32 && (pfFlags & kPfAlphaPixels);
    Raster raster;
    if (!RASTER_Allocate(raster, static_cast<int32_t>(width), static_cast<int32_t>(height), grey ? 1 : alpha ? 4 : 3,
                         reason))
        return false;
    // Red, green, blue, alpha, in the order of the raster's channels; the fourth is used only with
    // alpha.
    const uint32_t masks[4] = {DdsGet32(bytes, 92), DdsGet32(bytes, 96), DdsGet32(bytes, 100), DdsGet32(bytes, 104)};
    for (int64_t y = 0; y < height; ++y)
    {
        const uint8_t* row = bytes.data() + kDdsHeaderBytes + static_cast<std::size_t>(y) * pitch;
        uint8_t* dest = raster.Pixels.data() + static_cast<std::size_t>(y) * raster.RowBytes();
        for (int64_t x = 0; x < width; ++x)
        {
            uint32_t pixel = 0;
            // Joins the bytes low first, so the masks apply the same way on any host.
            for (std::size_t b = 0; b < pixelBytes; ++b)
                pixel |= static_cast<uint32_t>(row[x * pixelBytes + b]) << (8 * b);
            if (grey)
                dest[x] = static_cast<uint8_t>(pixel);
            else
                for (int c = 0; c < raster.Channels; ++c)
                    dest[x * raster.Channels + c] = DdsChannel(pixel, masks[c]);
        }
    }
    out = std::move(raster);
    return true;
}
