/*
 * Converts between BMP files and a Raster held in memory, whose rows run from the top with red,
 * green, blue and optional alpha in that order. Reading loads the whole file, checks the headers,
 * settles which stored byte feeds which output channel, checks that the pixel data is all there,
 * and only then allocates and copies. Writing builds the complete file in one byte vector, by
 * appending fields in file order, and hands it over in a single call. Both directions share the
 * row padding rule, and both report failure by returning false with a text in the reason argument.
 */
#include "imagecodec/BmpCodec.h"

#include <fstream>
#include <iterator>

#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

namespace
{
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;   // BITMAPINFOHEADER
constexpr size_t kInfoHeaderV4 = 108; // with the colour masks, for alpha
constexpr uint32_t kBitFields = 3;

// Reads low byte first and checks no bounds, so the caller must know that at + 3 is inside the
// vector. Each byte is widened to unsigned before its shift, since shifting a promoted int by 24
// could reach the sign bit.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t Get16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Appends at the end, so the order of the calls is the layout of the file.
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

// Bytes of one stored row, padded to a multiple of four.
size_t RowBytes(int64_t width, int bits)
{
    // Rounds the bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes for 15 bytes of pixels. The 64-bit width keeps the product from
    // overflowing.
    return static_cast<size_t>((width * bits + 31) / 32 * 4);
}

// The byte of a 32-bit pixel that a mask selects: 0 to 3, -1 for no mask,
// -2 for a mask that is not one whole byte.
int MaskByte(uint32_t mask)
{
    // Zero is told apart from a bad mask because a missing alpha mask is acceptable. As pixels are
    // stored low byte first, 0x00FF0000 gives 2, while 0x7C00 matches no byte and gives -2.
    if (mask == 0)
        return -1;
    for (int i = 0; i < 4; ++i)
        if (mask == 0xFFu << (8 * i))
            return i;
    return -2;
}

// Returns false so that a caller can set the reason and leave in one statement.
bool Fail(std::string& reason, const std::string& path, const char* why)
{
    reason = std::string(why) + " in '" + path + "'";
    return false;
}
} // namespace

bool BMP_ReadImage(const std::string& path, Raster& out, std::string& reason)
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
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test comes first: it guards the two signature bytes and, with at least 54 bytes
    // present, every fixed header offset read below.
    if (b.size() < kFileHeader + kInfoHeader || b[0] != 'B' || b[1] != 'M')
        return Fail(reason, path, "not a BMP file");
    const uint32_t dataOffset = Get32(b, 10);
    const uint32_t infoSize = Get32(b, 14);
    const auto width = static_cast<int32_t>(Get32(b, 18));
    const auto rawHeight = static_cast<int32_t>(Get32(b, 22));
    const uint16_t planes = Get16(b, 26);
    const uint16_t bits = Get16(b, 28);
    const uint32_t compression = Get32(b, 30);
    const uint32_t paletteUsed = Get32(b, 46);
    // The subtraction cannot wrap after the size test above. From here on the info header is known
    // to lie wholly inside the file.
    if (infoSize < kInfoHeader || infoSize > b.size() - kFileHeader || planes != 1)
        return Fail(reason, path, "unsupported BMP header");
    // A negative height marks rows stored from the top.
    const bool topDown = rawHeight < 0;
    // Widened before it is negated, because the lowest 32-bit value has no positive counterpart in
    // 32 bits.
    const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || width > BMP_MAX_SIDE || height > BMP_MAX_SIDE)
        return Fail(reason, path, "invalid image size");

    // Where each channel of the output comes from in a stored pixel.
    int channels = 3;
    // Indexed by output channel, giving the byte offset in the stored pixel. The -1 for alpha is
    // never used as an offset, since channels stays 3 unless an alpha mask is found; the fourth
    // byte of a plain 32-bit pixel is therefore dropped.
    int source[4] = {2, 1, 0, -1}; // blue, green, red in the file
    std::vector<uint8_t> palette;  // 8-bit: red, green, blue per entry
    if (bits == 8 && compression == 0)
    {
        const size_t entries = paletteUsed == 0 ? 256 : paletteUsed;
        const size_t at = kFileHeader + infoSize;
        // The table must end before the pixel data starts: 16 entries after a 40-byte header
        // occupy bytes 54 to 117, so dataOffset must be at least 118.
        if (entries > 256 || at + entries * 4 > dataOffset || dataOffset > b.size())
            return Fail(reason, path, "invalid BMP palette");
        // Stays true only while every entry has three equal parts; one coloured entry makes the
        // whole image three-channel.
        bool grey = true;
        for (size_t i = 0; i < entries; ++i)
        {
            const uint8_t* e = b.data() + at + i * 4;
            palette.insert(palette.end(), {e[2], e[1], e[0]});
            grey = grey && e[0] == e[1] && e[1] == e[2];
        }
        channels = grey ? 1 : 3;
    }
    else if ((bits == 24 || bits == 32) && compression == 0)
    {
    }
    else if (bits == 32 && compression == kBitFields)
    {
        // The masks follow a short header and are part of a longer one.
        if (b.size() < kFileHeader + kInfoHeader + 12)
            return Fail(reason, path, "unsupported BMP header");
        // The alpha mask is read only if the header reaches past it: 14 + 56 = 70 bytes, which the
        // infoSize check has already shown to be present.
        const int alpha = infoSize >= kInfoHeader + 16 ? MaskByte(Get32(b, 66)) : -1;
        const int rgb[3] = {MaskByte(Get32(b, 54)), MaskByte(Get32(b, 58)), MaskByte(Get32(b, 62))};
        // All three colour masks are required, but an alpha of -1 passes and means an image
        // without alpha.
        if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0 || alpha == -2)
            return Fail(reason, path, "only byte-aligned colour masks are supported");
        source[0] = rgb[0];
        source[1] = rgb[1];
        source[2] = rgb[2];
        source[3] = alpha;
        channels = alpha >= 0 ? 4 : 3;
    }
    else
        return Fail(reason, path, "only uncompressed 8-, 24- and 32-bit images are supported");

    // Dividing the remaining bytes by the row size avoids a product that could overflow. With rows
    // of 16 bytes and a height of 3, 47 bytes give 2 and are refused. The test for dataOffset
    // beyond the end must come before the subtraction.
    const size_t rowBytes = RowBytes(width, bits);
    if (dataOffset < kFileHeader + infoSize || dataOffset > b.size() ||
        (b.size() - dataOffset) / rowBytes < static_cast<size_t>(height))
        return Fail(reason, path, "pixel data missing or truncated");

    // Filled locally and moved out at the end, so a failure, even a bad palette index halfway
    // through, leaves the caller's raster untouched.
    Raster image;
    if (!RASTER_Allocate(image, width, static_cast<int32_t>(height), channels, reason))
        return false;
    const size_t step = bits / 8;
    const size_t entries = palette.size() / 3;
    for (int32_t y = 0; y < image.Height; ++y)
    {
        // For a bottom-up image of height 3, output row 0 comes from file row 2.
        const size_t fileRow = topDown ? static_cast<size_t>(y) : static_cast<size_t>(image.Height - 1 - y);
        const uint8_t* src = b.data() + dataOffset + fileRow * rowBytes;
        uint8_t* dst = image.Pixels.data() + static_cast<size_t>(y) * image.RowBytes();
        for (int32_t x = 0; x < width; ++x, src += step, dst += channels)
        {
            if (bits == 8)
            {
                // The palette may hold fewer than 256 entries, so a stored byte can point past it.
                if (src[0] >= entries)
                    return Fail(reason, path, "palette index out of range");
                // Entries are three bytes apart even for a grey image, which takes just the first
                // of three equal values.
                for (int c = 0; c < channels; ++c)
                    dst[c] = palette[src[0] * 3u + static_cast<unsigned>(c)];
                continue;
            }
            for (int c = 0; c < channels; ++c)
                dst[c] = src[source[c]];
        }
    }
    out = std::move(image);
    return true;
}

bool BMP_WriteImage(const std::string& path, const Raster& image, std::string& reason)
{
    const int channels = image.Channels;
    // The sides are checked before the height is cast to an unsigned size, and the exact pixel
    // count keeps the copy loop below inside the buffer.
    if (image.Width <= 0 || image.Height <= 0 || image.Width > BMP_MAX_SIDE || image.Height > BMP_MAX_SIDE ||
        (channels != 1 && channels != 3 && channels != 4) ||
        image.Pixels.size() != image.RowBytes() * static_cast<size_t>(image.Height))
    {
        reason = "invalid image for '" + path + "'";
        return false;
    }
    const int bits = channels * 8;
    const size_t infoSize = channels == 4 ? kInfoHeaderV4 : kInfoHeader;
    const size_t paletteBytes = channels == 1 ? 256 * 4 : 0;
    // Gives 1078 for one channel (14 + 40 + 1024), 54 for three and 122 for four. The header
    // stores this value, so it must match the bytes appended before the first row.
    const size_t dataOffset = kFileHeader + infoSize + paletteBytes;
    const size_t rowBytes = RowBytes(image.Width, bits);
    const size_t dataBytes = rowBytes * static_cast<size_t>(image.Height);
    std::vector<uint8_t> b;
    b.reserve(dataOffset + dataBytes);
    b.push_back('B');
    b.push_back('M');
    Put32(b, static_cast<uint32_t>(dataOffset + dataBytes));
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(dataOffset));
    Put32(b, static_cast<uint32_t>(infoSize));
    Put32(b, static_cast<uint32_t>(image.Width));
    Put32(b, static_cast<uint32_t>(image.Height)); // bottom-up, the usual form
    Put16(b, 1);
    Put16(b, static_cast<uint16_t>(bits));
    Put32(b, channels == 4 ? kBitFields : 0);
    Put32(b, static_cast<uint32_t>(dataBytes));
    Put32(b, 2835); // 72 dpi
    Put32(b, 2835);
    Put32(b, channels == 1 ? 256 : 0);
    Put32(b, 0);
    if (channels == 4)
    {
        // Red, green, blue, alpha, at the offsets BMP_ReadImage looks for. They describe pixels
        // stored as blue, green, red, alpha, so the copy loop below must keep that order.
        for (const uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
            Put32(b, mask);
        Put32(b, 0x73524742); // 'sRGB': no end points or gamma follow
        // Fills the rest of the header with zeros, from 74 bytes up to 122.
        b.resize(kFileHeader + kInfoHeaderV4, 0);
    }
    // Entry i is the grey level i, so pixel bytes can be stored unchanged as indices. The loop
    // does nothing for three or four channels.
    for (int i = 0; i < static_cast<int>(paletteBytes / 4); ++i)
        b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
    for (int32_t y = image.Height - 1; y >= 0; --y)
    {
        const uint8_t* src = image.Pixels.data() + static_cast<size_t>(y) * image.RowBytes();
        for (int32_t x = 0; x < image.Width; ++x, src += channels)
        {
            if (channels == 1)
                b.push_back(src[0]);
            else
                b.insert(b.end(), {src[2], src[1], src[0]});
            if (channels == 4)
                b.push_back(src[3]);
        }
        // Pads the row with zeros: 5 pixels of 3 channels need 16 - 15 = 1 byte, 4 pixels need
        // none.
        b.resize(b.size() + rowBytes - static_cast<size_t>(image.Width) * static_cast<size_t>(channels), 0);
    }

    // Required by the call but not passed on; the caller learns only which path failed.
    int code = 0;
    if (!platform::WriteFileReplacing(path, b.data(), b.size(), false, code))
    {
        reason = "cannot write '" + path + "'";
        return false;
    }
    return true;
}
