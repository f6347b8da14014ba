/*
 * Converts between rows of float altitudes and the byte layout of the file, and moves those bytes
 * through the file classes. Saving encodes the header, then repeats BandRows, EncodeBand and Write
 * from the top row down, and ends with Commit. Loading calls ReadHeader first, which leaves the
 * file at its first sample, then repeats BandRows, ReadSamples and DecodeBand in the same order.
 * Both directions share ForEachRun, so the order of samples is defined in one place.
 */
#include "HffFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sdk/CqLittleEndian.h"

namespace hff
{
namespace
{
using qle::Put16;
using qle::Put32;
using qle::PutFloat;
using qle::Get16;
using qle::Get32;
using qle::GetFloat;

constexpr char kMagic[4] = {'M', '4', 'T', 'R'};
constexpr char kTag[8] = {'H', 'F', 'F', '_', 'v', '1', '.', '0'};

} // namespace

void EncodeHeader(const Header& header, unsigned char out[kHeaderSize])
{
    // Bytes 41 to 63 have no field below and stay zero.
    std::memset(out, 0, kHeaderSize);
    std::memcpy(out, kMagic, sizeof(kMagic));
    Put16(out + 4, kVersion);
    std::memcpy(out + 6, kTag, sizeof(kTag));
    // The fixed size is written, not header.HeaderLength, which may be larger after loading a file
    // with a longer header.
    Put16(out + 14, static_cast<uint16_t>(kHeaderSize));
    Put32(out + 16, header.Width);
    Put32(out + 20, header.Height);
    out[24] = header.DataSize;
    out[25] = header.FloatFlag;
    PutFloat(out + 26, header.VertScale);
    PutFloat(out + 30, header.VertOffset);
    PutFloat(out + 34, header.HorizScale);
    Put16(out + 38, header.TileSize);
    out[40] = header.WrapFlag;
}

namespace
{
// A band of plain rows holds about this many pixels (1 MB of floats).
constexpr int64_t kPlainBandPixels = int64_t{1} << 18;

// Calls run(v, count) for each piece of a band's rows that the file stores
// in one piece, in file order: whole rows, or the rows of each block; v
// points at the piece's first value in the band (full rows, row-major).
template <typename Value, typename Run>
void ForEachRun(const Header& header, int32_t rows, Value* values, Run&& run)
{
    const int32_t width = static_cast<int32_t>(header.Width);
    // Plain rows become one block as wide as the map. With width 4, blocks of 2 and 2 rows, the
    // runs start at values 0, 4, 2 and 6, two values each.
    const int32_t step = header.TileSize > 1 ? header.TileSize : width;
    for (int32_t bx = 0; bx < width; bx += step)
        for (int32_t y = 0; y < rows; ++y)
            run(values + static_cast<size_t>(y) * header.Width + static_cast<size_t>(bx),
                std::min(step, width - bx));
}

void EncodeSample(float value, float offset, float scale, int dataSize, unsigned char* out)
{
    // With offset 100 and scale 2, the value 105 gives 2.5 and is stored as 3, since lround rounds
    // halves away from zero.
    const float sample = (value - offset) / scale;
    // Rounded, not truncated: a division that lands a hair below an integer
    // must not lose a whole step (0 .. 10 in one byte keeps its top at 255).
    const float top = dataSize == 1 ? 255.0f : 65535.0f;
    uint32_t raw = 0;
    // The range is settled before lround, so the conversion to an integer never sees NaN or a
    // value beyond the sample's range.
    if (!(sample > 0.0f)) // NaN too
        raw = 0;
    else if (sample >= top)
        raw = static_cast<uint32_t>(top);
    else
        raw = static_cast<uint32_t>(std::lround(sample));
    if (dataSize == 1)
        out[0] = static_cast<unsigned char>(raw);
    else
        Put16(out, static_cast<uint16_t>(raw));
}
} // namespace

int32_t BandRows(const Header& header, int32_t y0)
{
    // y0 must be below Height: otherwise the result is zero or negative and a loop that advances
    // by it would not move on.
    const int64_t left = static_cast<int64_t>(header.Height) - y0;
    // A plain map 1000 wide and 600 high gets bands of 262, 262 and 76 rows. A row wider than the
    // pixel budget still makes a band of one, and the inner max avoids dividing by a zero width.
    const int64_t rows = header.TileSize > 1
                             ? header.TileSize
                             : std::max<int64_t>(1, kPlainBandPixels / std::max<int64_t>(1, header.Width));
    return static_cast<int32_t>(std::min(rows, left));
}

void EncodeBand(const Header& header, const float* values, int32_t rows, unsigned char* out)
{
    const size_t size = header.DataSize;
    const float offset = header.VertOffset;
    const float scale = header.VertScale;
    ForEachRun(header, rows, values,
               [&](const float* v, int32_t count)
               {
                   // Floats take 4 bytes each while out advances by DataSize, so a header with
                   // FloatFlag set must have DataSize 4.
                   if (header.FloatFlag)
                       for (int32_t i = 0; i < count; ++i)
                           PutFloat(out + 4 * static_cast<size_t>(i), (v[i] - offset) / scale);
                   else
                       for (int32_t i = 0; i < count; ++i)
                           EncodeSample(v[i], offset, scale, header.DataSize,
                                        out + size * static_cast<size_t>(i));
                   // out is captured by reference and carries on from run to run, which packs the
                   // blocks without gaps.
                   out += size * static_cast<size_t>(count);
               });
}

void DecodeBand(const Header& header, const unsigned char* in, int32_t rows, float* values)
{
    const size_t size = header.DataSize;
    const float offset = header.VertOffset;
    const float scale = header.VertScale;
    ForEachRun(header, rows, values,
               [&](float* v, int32_t count)
               {
                   // Undoes the scaling but not the rounding: raw 3 with scale 2 and offset 100
                   // reads back as 106, even if 105 was saved. Integer samples are thus off by up
                   // to half a scale step.
                   if (header.FloatFlag)
                       for (int32_t i = 0; i < count; ++i)
                           v[i] = GetFloat(in + 4 * static_cast<size_t>(i)) * scale + offset;
                   else if (size == 1)
                       for (int32_t i = 0; i < count; ++i)
                           v[i] = static_cast<float>(in[i]) * scale + offset;
                   else
                       for (int32_t i = 0; i < count; ++i)
                           v[i] = static_cast<float>(Get16(in + 2 * static_cast<size_t>(i))) * scale + offset;
                   in += size * static_cast<size_t>(count);
               });
}

// --- Reader ------------------------------------------------------------------

HeaderStatus Reader::ReadHeader(Header& header, std::string& tag)
{
    unsigned char head[16];
    // Read in small pieces, so that a short file of another type is reported as BadMagic and not
    // as Truncated.
    if (!Read(head, 4))
        return HeaderStatus::Truncated;
    if (std::memcmp(head, kMagic, sizeof(kMagic)) != 0)
        return HeaderStatus::BadMagic;
    if (!Read(head + 4, 2))
        return HeaderStatus::Truncated;
    if (Get16(head + 4) != kVersion)
        return HeaderStatus::BadVersion;
    if (!Read(head + 6, 8))
        return HeaderStatus::Truncated;
    // Set before the check, so the caller can show an unknown tag. The length is explicit because
    // the bytes have no terminating zero.
    tag.assign(reinterpret_cast<const char*>(head + 6), 8);
    if (std::memcmp(head + 6, kTag, sizeof(kTag)) != 0)
        return HeaderStatus::BadTag;
    if (!Read(head + 14, 2))
        return HeaderStatus::Truncated;
    header.HeaderLength = Get16(head + 14);
    // Guards the subtraction and the fixed offsets below, which reach byte 40.
    if (header.HeaderLength < kHeaderSize)
        return HeaderStatus::BadLength;
    // The rest in one block; a longer header is skipped, so the samples
    // start at the header length.
    std::vector<unsigned char> full(header.HeaderLength);
    std::memcpy(full.data(), head, sizeof(head));
    if (!Read(full.data() + sizeof(head), full.size() - sizeof(head)))
        return HeaderStatus::Truncated;
    const unsigned char* p = full.data(); // offsets of the header table
    // The fields are passed on as stored; sizes, scales and data size are for the caller to check.
    header.Width = Get32(p + 16);
    header.Height = Get32(p + 20);
    header.DataSize = p[24];
    header.FloatFlag = p[25];
    header.VertScale = GetFloat(p + 26);
    header.VertOffset = GetFloat(p + 30);
    header.HorizScale = GetFloat(p + 34);
    header.TileSize = Get16(p + 38);
    header.WrapFlag = p[40];
    return HeaderStatus::Ok;
}

bool Reader::HoldsSamples(const Header& header) const
{
    uint64_t pixels = 0;
    uint64_t bytes = 0;
    // A product too large for 64 bits counts as samples the file cannot hold.
    if (__builtin_mul_overflow(static_cast<uint64_t>(header.Width), static_cast<uint64_t>(header.Height),
                               &pixels) ||
        __builtin_mul_overflow(pixels, static_cast<uint64_t>(header.DataSize), &bytes))
        return false;
    // Comparing the size first keeps the subtraction from wrapping. A 100 x 50 map of 2-byte
    // samples with a 64-byte header needs at least 10064 bytes; extra bytes at the end are
    // accepted.
    return Size() >= header.HeaderLength && bytes <= Size() - header.HeaderLength;
}

bool Reader::ReadSamples(unsigned char* out, size_t bytes)
{
    return Read(out, bytes);
}

// --- Writer ------------------------------------------------------------------

bool Writer::Open(const std::string& path)
{
    // The error code is dropped here and in the calls below; callers learn only success or
    // failure.
    int code = 0;
    return m_File.Open(path, code);
}

bool Writer::Write(const void* data, size_t bytes)
{
    // A failed write discards the file, so the commit fails as well.
    int code = 0;
    return m_File.Write(data, bytes, code);
}

bool Writer::Commit(bool durable)
{
    int code = 0;
    return m_File.Commit(durable, code);
}
} // namespace hff
