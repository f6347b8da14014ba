/*
 * Encodes, checks and checksums map files made of a fixed header followed by raw pixel rows. A
 * reader starts with ReadHeader, then either runs VerifyPixels and fetches the rows with ReadRows,
 * or reads once through StartChecked, ReadChecked and FinishChecked. A writer puts out a
 * provisional header in Open, extends the checksum with each WriteRows and stores the final value
 * in Commit. Both sides seed the checksum with the header bytes before the checksum field, so
 * damage to a size or flag shows up as well as damage to a pixel.
 */
#include "NativeFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "sdk/CqLittleEndian.h"

// Pixels are stored as the host keeps them in memory.
static_assert(std::endian::native == std::endian::little, "the pixel rows are stored as little-endian memory");

namespace m4m
{
namespace
{
using qle::Put16;
using qle::Put32;
using qle::Get16;
using qle::Get32;

constexpr unsigned char kMagic[8] = {'M', '4', 'T', 'R', 'M', 'A', 'P', 0x1A};
// Bytes of the header the checksum covers: all but the checksum itself.
constexpr size_t kCrcOffset = 36;

struct TypeSize
{
    uint32_t Type;
    uint32_t Size;
};
// Byte, RGB, RGBA, design map, height field, normals, attributes, water map,
// auxiliary water map.
constexpr TypeSize kTypes[] = {{1, 1}, {3, 3}, {4, 4}, {10, 10}, {20, 4}, {30, 3}, {40, 2}, {50, 8}, {52, 8}};

// Continues a running checksum, so the result does not depend on how the bytes are split between
// calls. Pieces are at most 1 GB: 2.5 GB takes three calls, and zero bytes leave crc as it was.
uint32_t CrcAdd(uint32_t crc, const unsigned char* data, size_t bytes)
{
    // zlib takes at most 4 GB a call.
    while (bytes > 0)
    {
        const uInt n = static_cast<uInt>(std::min<size_t>(bytes, 1u << 30));
        crc = static_cast<uint32_t>(::crc32(crc, data, n));
        data += n;
        bytes -= n;
    }
    return crc;
}

uint32_t CrcOfHeader(const unsigned char head[kHeaderSize])
{
    return CrcAdd(static_cast<uint32_t>(::crc32(0, nullptr, 0)), head, kCrcOffset);
}

// The bytes of the pixel rows; false when they do not fit 64 bits.
bool PixelBytes(const Header& header, uint64_t& bytes)
{
    uint64_t pixels = 0;
    // Both products need the check: two sides near 2^31 give about 2^62 pixels, which fits, but at
    // 10 bytes each the total does not.
    return !__builtin_mul_overflow(static_cast<uint64_t>(header.Width), static_cast<uint64_t>(header.Height),
                                   &pixels) &&
           !__builtin_mul_overflow(pixels, static_cast<uint64_t>(header.PixelSize), &bytes);
}
} // namespace

// Zero stands for an unknown type, so no entry of the table may have size 0.
uint32_t PixelSizeOf(uint32_t mapType)
{
    for (const TypeSize& t : kTypes)
        if (t.Type == mapType)
            return t.Size;
    return 0;
}

// The offsets here and in ReadHeader must change together, and the checksum must stay the last
// field, outside the bytes it covers.
void EncodeHeader(const Header& header, unsigned char out[kHeaderSize])
{
    std::memcpy(out, kMagic, sizeof(kMagic));
    Put16(out + 8, kVersion);
    Put16(out + 10, static_cast<uint16_t>(kHeaderSize));
    Put32(out + 12, header.MapType);
    Put32(out + 16, header.Width);
    Put32(out + 20, header.Height);
    Put32(out + 24, header.PixelSize);
    Put32(out + 28, header.Flags);
    uint32_t scale = 0;
    // Copies the bits of the float unchanged, so the scale is read back exactly as it was saved.
    std::memcpy(&scale, &header.HorizScale, sizeof(scale));
    Put32(out + 32, scale);
    Put32(out + 36, header.Crc);
}

std::string StatusText(Status status, const Header& header)
{
    switch (status)
    {
    case Status::Ok:
        return "no error";
    case Status::Truncated:
        return "file is truncated";
    case Status::BadMagic:
        return "not an M4TR map file";
    case Status::BadVersion:
        return "unknown file version";
    case Status::BadHeaderLength:
        return "invalid header length";
    case Status::BadType:
        return "unsupported map type " + std::to_string(header.MapType);
    case Status::BadPixelSize:
        return "pixel size " + std::to_string(header.PixelSize) + " does not match map type " +
               std::to_string(header.MapType);
    case Status::BadSize:
        return "invalid map size";
    case Status::BadFlags:
        return "unknown flags";
    case Status::BadScale:
        return "invalid horizontal scale";
    case Status::TooLong:
        return "file is longer than its map";
    case Status::BadChecksum:
        return "checksum mismatch, the file is damaged";
    }
    return "unknown error";
}

int32_t BandRows(uint32_t width, uint32_t pixelSize, int32_t rowsLeft)
{
    return BandRows(width, pixelSize, rowsLeft, uint64_t{1} << 20);
}

int32_t BandRows(uint32_t width, uint32_t pixelSize, int32_t rowsLeft, uint64_t bandBytes)
{
    const uint64_t rowBytes = std::max<uint64_t>(1, uint64_t{width} * pixelSize);
    // At least one row, even if it is larger than the band. With 1 MB, rows of 4000 bytes give
    // 1048576 / 4000 = 262, while rows of 1.2 MB give 0, raised to 1.
    const uint64_t rows = std::max<uint64_t>(1, bandBytes / rowBytes);
    return static_cast<int32_t>(std::min<uint64_t>(rows, static_cast<uint64_t>(std::max(rowsLeft, 0))));
}

// --- Reader ------------------------------------------------------------------

Status Reader::ReadHeader(Header& header)
{
    // The raw header stays in the reader because VerifyPixels and StartChecked compute their
    // checksum from it later.
    unsigned char* p = m_Head;
    if (!Read(p, kHeaderSize))
        return IsOpen() && Size() >= sizeof(kMagic) && std::memcmp(p, kMagic, sizeof(kMagic)) != 0
                   ? Status::BadMagic
                   : Status::Truncated;
    if (std::memcmp(p, kMagic, sizeof(kMagic)) != 0)
        return Status::BadMagic;
    // Version and length are settled before any field is decoded, as the offsets below hold only
    // for this layout.
    if (Get16(p + 8) != kVersion)
        return Status::BadVersion;
    if (Get16(p + 10) != kHeaderSize)
        return Status::BadHeaderLength;
    header.MapType = Get32(p + 12);
    header.Width = Get32(p + 16);
    header.Height = Get32(p + 20);
    header.PixelSize = Get32(p + 24);
    header.Flags = Get32(p + 28);
    const uint32_t scale = Get32(p + 32);
    std::memcpy(&header.HorizScale, &scale, sizeof(scale));
    header.Crc = Get32(p + 36);

    const uint32_t size = PixelSizeOf(header.MapType);
    if (size == 0)
        return Status::BadType;
    if (header.PixelSize != size)
        return Status::BadPixelSize;
    // Callers cast both sides to int32_t, so larger values would turn negative there.
    if (header.Width == 0 || header.Height == 0 || header.Width > INT32_MAX || header.Height > INT32_MAX)
        return Status::BadSize;
    if ((header.Flags & ~kFlagWrap) != 0)
        return Status::BadFlags;
    if (!std::isfinite(header.HorizScale) || !(header.HorizScale > 0.0f))
        return Status::BadScale;
    uint64_t bytes = 0;
    if (!PixelBytes(header, bytes))
        return Status::BadSize;
    // Cannot wrap, as a whole header has just been read. A 100 x 50 map of 4-byte pixels must be
    // followed by exactly 20000 bytes, so a header cannot claim more pixels than the file holds.
    const uint64_t held = Size() - kHeaderSize;
    if (held < bytes)
        return Status::Truncated;
    if (held > bytes)
        return Status::TooLong;
    return Status::Ok;
}

// Must follow ReadHeader directly, with the file still at the first pixel. It reads all pixels in
// pieces of up to 1 MB and seeks back, so that ReadRows starts at row 0.
Status Reader::VerifyPixels(const Header& header)
{
    uint64_t left = 0;
    if (!PixelBytes(header, left))
        return Status::BadSize;
    uint32_t crc = CrcOfHeader(m_Head);
    std::vector<unsigned char> buffer(std::min<uint64_t>(left, uint64_t{1} << 20));
    while (left > 0)
    {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (!Read(buffer.data(), n))
            return Status::Truncated;
        crc = CrcAdd(crc, buffer.data(), n);
        left -= n;
    }
    if (crc != header.Crc)
        return Status::BadChecksum;
    return Seek(kHeaderSize) ? Status::Ok : Status::Truncated;
}

bool Reader::ReadRows(unsigned char* out, size_t bytes)
{
    return Read(out, bytes);
}

void Reader::StartChecked()
{
    m_Crc = CrcOfHeader(m_Head);
}

// Pieces may have any size but must come in file order. The bytes handed out are unproven until
// FinishChecked returns Ok.
bool Reader::ReadChecked(unsigned char* out, size_t bytes)
{
    if (!Read(out, bytes))
        return false;
    m_Crc = CrcAdd(m_Crc, out, bytes);
    return true;
}

// Meaningful only once all pixel bytes went through ReadChecked.
Status Reader::FinishChecked(const Header& header) const
{
    return m_Crc == header.Crc ? Status::Ok : Status::BadChecksum;
}

// --- Writer ------------------------------------------------------------------

bool Writer::Open(const std::string& path, const Header& header)
{
    m_Header = header;
    unsigned char head[kHeaderSize];
    EncodeHeader(m_Header, head);
    // The checksum field is not covered, so whatever header.Crc holds at this point does not
    // matter.
    m_Crc = CrcOfHeader(head);
    int code = 0;
    m_Ok = m_File.Open(path, code) && m_File.Write(head, sizeof(head), code);
    return m_Ok;
}

bool Writer::WriteRows(const unsigned char* data, size_t bytes)
{
    int code = 0;
    // A failure sticks: later rows are not written and Commit refuses.
    m_Ok = m_Ok && m_File.Write(data, bytes, code);
    if (m_Ok)
        m_Crc = CrcAdd(m_Crc, data, bytes);
    return m_Ok;
}

bool Writer::Commit(bool durable)
{
    if (!m_Ok)
        return false;
    // The checksum is known only after the last row, so the header is written again at offset 0,
    // before the file is committed. The rows are not counted here; the caller must have written
    // all of them.
    m_Header.Crc = m_Crc;
    unsigned char head[kHeaderSize];
    EncodeHeader(m_Header, head);
    int code = 0;
    m_Ok = m_File.WriteAt(0, head, sizeof(head), code) && m_File.Commit(durable, code);
    return m_Ok;
}
} // namespace m4m
