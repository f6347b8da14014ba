#include "maps/BmpFile.h"

#include <fstream>
#include <iterator>

#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "platform/ReplacingFile.h"

namespace
{
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;

uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t Get16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Bytes of one stored row: three per pixel, padded to a multiple of four.
size_t RowBytes(int width)
{
    return (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
}

bool Fail(const std::string& path, const char* reason)
{
    return ReportFailure("BMP_ReadImage", std::string(reason) + " in '" + path + "'");
}
} // namespace

bool BMP_ReadImage(const std::string& path, BmpImage& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        ReportError("BMP_ReadImage error:\r\n - cannot open '" + path + "'");
        return false;
    }
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < kFileHeader + kInfoHeader || b[0] != 'B' || b[1] != 'M')
        return Fail(path, "not a BMP file");
    const uint32_t dataOffset = Get32(b, 10);
    const uint32_t infoSize = Get32(b, 14);
    const auto width = static_cast<int32_t>(Get32(b, 18));
    const auto rawHeight = static_cast<int32_t>(Get32(b, 22));
    const uint16_t planes = Get16(b, 26);
    const uint16_t bits = Get16(b, 28);
    const uint32_t compression = Get32(b, 30);
    if (infoSize < kInfoHeader || planes != 1)
        return Fail(path, "unsupported BMP header");
    if (bits != 24 || compression != 0)
        return Fail(path, "only uncompressed 24-bit images are supported");
    // A negative height marks rows stored from the top.
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || width > BMP_MAX_SIDE || height > BMP_MAX_SIDE)
        return Fail(path, "invalid image size");
    const size_t rowBytes = RowBytes(width);
    if (dataOffset < kFileHeader + infoSize || dataOffset > b.size() ||
        (b.size() - dataOffset) / rowBytes < static_cast<size_t>(height))
        return Fail(path, "pixel data missing or truncated");

    out.Width = width;
    out.Height = static_cast<int>(height);
    out.Rgb.assign(static_cast<size_t>(width) * out.Height * 3, 0);
    for (int y = 0; y < out.Height; ++y)
    {
        const size_t fileRow = topDown ? y : out.Height - 1 - y;
        const uint8_t* src = b.data() + dataOffset + fileRow * rowBytes;
        uint8_t* dst = out.Rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x)
        {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return true;
}

bool BMP_WriteImage(const std::string& path, const BmpImage& image)
{
    if (image.Width <= 0 || image.Height <= 0 || image.Width > BMP_MAX_SIDE || image.Height > BMP_MAX_SIDE ||
        image.Rgb.size() != static_cast<size_t>(image.Width) * image.Height * 3)
    {
        ReportError("BMP_WriteImage error:\r\n - invalid image for '" + path + "'");
        return false;
    }
    const size_t rowBytes = RowBytes(image.Width);
    const size_t dataBytes = rowBytes * image.Height;
    std::vector<uint8_t> b;
    b.reserve(kFileHeader + kInfoHeader + dataBytes);
    b.push_back('B');
    b.push_back('M');
    Put32(b, static_cast<uint32_t>(kFileHeader + kInfoHeader + dataBytes));
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(kFileHeader + kInfoHeader));
    Put32(b, kInfoHeader);
    Put32(b, static_cast<uint32_t>(image.Width));
    Put32(b, static_cast<uint32_t>(image.Height)); // bottom-up, the usual form
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(dataBytes));
    Put32(b, 2835); // 72 dpi
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (int y = image.Height - 1; y >= 0; --y)
    {
        const uint8_t* src = image.Rgb.data() + static_cast<size_t>(y) * image.Width * 3;
        for (int x = 0; x < image.Width; ++x)
        {
            b.push_back(src[3 * x + 2]);
            b.push_back(src[3 * x + 1]);
            b.push_back(src[3 * x]);
        }
        for (size_t pad = static_cast<size_t>(image.Width) * 3; pad < rowBytes; ++pad)
            b.push_back(0);
    }

    int code = 0;
    if (!platform::WriteFileReplacing(path, b.data(), b.size(), false, code))
    {
        ReportError("BMP_WriteImage error:\r\n - cannot write '" + path + "'");
        return false;
    }
    return true;
}

bool BMP_LoadMapFile(const std::string& path, CMapWrap& map, int mapType, float horizScale, bool wrap)
{
    if (mapType != MAPTYPE_RGB && mapType != MAPTYPE_TN)
    {
        ReportError("BMP_LoadMapFile error:\r\n - map type " + std::to_string(mapType) + " is not supported");
        return false;
    }
    BmpImage image;
    if (!BMP_ReadImage(path, image))
        return false;
    if (!map.FreeMap(true) || !map.InitMap2(image.Width, image.Height, mapType, horizScale, wrap, MAPALLOC_RAM, 0))
    {
        ReportError("BMP_LoadMapFile error:\r\n - cannot initialise the map for '" + path + "'");
        return false;
    }
    const bool normals = mapType == MAPTYPE_TN;
    for (int y = 0; y < image.Height; ++y)
    {
        uint8_t* dst = map.GetLinePtr(y);
        if (!dst)
            return false;
        const uint8_t* src = image.Rgb.data() + static_cast<size_t>(y) * image.Width * 3;
        for (size_t i = 0; i < static_cast<size_t>(image.Width) * 3; ++i)
            dst[i] = normals ? static_cast<uint8_t>(static_cast<int>(src[i]) - 128) : src[i];
    }
    (void)map.SetHorizScale(horizScale);
    map.SetWrapFlag(wrap);
    map.SetFilePath(path);
    return true;
}

bool BMP_SaveMapFile(const std::string& path, CMapWrap& map)
{
    const int type = map.GetMapType();
    if (!map.IsInitialised() || (type != MAPTYPE_RGB && type != MAPTYPE_TN))
    {
        ReportError("BMP_SaveMapFile error:\r\n - only RGB and terrain-normal maps can be written");
        return false;
    }
    BmpImage image;
    image.Width = map.GetWidth();
    image.Height = map.GetHeight();
    image.Rgb.resize(static_cast<size_t>(image.Width) * image.Height * 3);
    uint8_t pixel[3];
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
        {
            if (!map.GetPixel(x, y, pixel))
                return false;
            uint8_t* dst = image.Rgb.data() + (static_cast<size_t>(y) * image.Width + x) * 3;
            for (int c = 0; c < 3; ++c)
                dst[c] = type == MAPTYPE_TN ? static_cast<uint8_t>(static_cast<int8_t>(pixel[c]) + 128) : pixel[c];
        }
    return BMP_WriteImage(path, image);
}
