/*
 * Translates between altitudes in map row order and the bytes of a headerless file. Encoding and
 * decoding both walk the samples through ForEachSample, so the row order for invertY is decided in
 * one place and a file reads back with the flag it was written with. Decoding first derives the
 * side from the byte count and sizes the vector before any sample is stored. The encoders size
 * their output by the vector, which must therefore hold exactly width x height values. No state is
 * kept between calls.
 */
#include "RawHeightFile.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace rawhf
{
namespace
{
// The shifts fix the byte order whatever the host's own is: 0x11223344 is stored as 44 33 22 11.
// The string must already reach to at + 4.
void PutLE32(std::string& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetLE32(const std::string& in, size_t at)
{
    uint32_t v = 0;
    // The cast to unsigned char comes first because a plain char may be signed, and a byte such as
    // 0xFF would then spread ones over the higher bits.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)])) << (8 * i);
    return v;
}

// With 4 rows and invertY, map row 0 is file row 3 and map row 3 is file row 0. The mapping is its
// own inverse, so it serves both directions.
size_t FileRowOf(int32_t mapRow, int32_t height, bool invertY)
{
    return static_cast<size_t>(invertY ? height - 1 - mapRow : mapRow);
}

// Calls move(index, at) for every sample of a width x height map: its index
// in the values (map rows) and its first byte in the file, whose samples
// take size bytes each and whose rows run the other way when invertY.
template <typename Move>
void ForEachSample(int32_t width, int32_t height, bool invertY, size_t size, Move move)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            move(static_cast<size_t>(y) * width + x, (FileRowOf(y, height, invertY) * width + x) * size);
}

// Rounds to the nearest sample: altitude 2.5 with scale 0.01 and offset -10 gives 1250. Both
// limits are checked before the cast, since converting a double outside the range of uint16_t is
// undefined.
uint16_t ToSample(float altitude, const SampleFit& fit)
{
    const double s = std::round((static_cast<double>(altitude) - fit.Offset) / fit.Scale);
    if (!(s > 0.0)) // also NaN
        return 0;
    return s >= 65535.0 ? 65535 : static_cast<uint16_t>(s);
}
} // namespace

SampleFit FullScaleFit(float minAlt, float maxAlt)
{
    SampleFit fit;
    fit.Offset = minAlt;
    fit.Scale = (maxAlt - minAlt) / 65535.0f;
    // A flat map gives scale 0, by which ToSample would divide. With 1 instead, its samples all
    // become 0 and decode to the offset, which is the altitude itself. The negated test also
    // catches NaN.
    if (!(fit.Scale > 0.0f))
        fit.Scale = 1.0f;
    return fit;
}

std::string EncodeR32(const std::vector<float>& values, int32_t width, int32_t height, bool invertY)
{
    std::string out(values.size() * 4, '\0');
    ForEachSample(width, height, invertY, 4,
                  [&](size_t from, size_t at) { PutLE32(out, at, std::bit_cast<uint32_t>(values[from])); });
    return out;
}

std::string EncodeRaw16(const std::vector<float>& values, int32_t width, int32_t height, bool invertY,
                        const SampleFit& fit)
{
    std::string out(values.size() * 2, '\0');
    ForEachSample(width, height, invertY, 2,
                  [&](size_t from, size_t at)
                  {
                      const uint16_t s = ToSample(values[from], fit);
                      // Low byte first: 300 is 0x012C and is stored as 2C 01.
                      out[at] = static_cast<char>(s & 0xFF);
                      out[at + 1] = static_cast<char>(s >> 8);
                  });
    return out;
}

// For example, 36 bytes of 4-byte samples are 9 samples and give 3, while 40 bytes are 10 samples
// and give 0.
int32_t SquareSide(size_t bytes, size_t sampleSize)
{
    if (sampleSize == 0 || bytes == 0 || bytes % sampleSize != 0)
        return 0;
    const size_t count = bytes / sampleSize;
    // The square root in floating point may land beside the true whole root for large counts, so
    // the two loops move it to the largest side whose square does not exceed count.
    auto side = static_cast<size_t>(std::sqrt(static_cast<double>(count)));
    while (side * side > count)
        --side;
    while ((side + 1) * (side + 1) <= count)
        ++side;
    if (side * side != count || side > 0x7FFFFFFF)
        return 0;
    return static_cast<int32_t>(side);
}

namespace
{
// The square map of samples of size bytes each that the file holds;
// sample(at) decodes the one at byte at.
template <typename Sample>
bool DecodeSquare(const std::string& bytes, size_t size, bool invertY, std::vector<float>& values,
                  int32_t& side, Sample sample)
{
    // On failure side is 0 and values keeps its old content.
    side = SquareSide(bytes.size(), size);
    if (side == 0)
        return false;
    values.assign(static_cast<size_t>(side) * side, 0.0f);
    ForEachSample(side, side, invertY, size, [&](size_t to, size_t at) { values[to] = sample(at); });
    return true;
}
} // namespace

bool DecodeR32(const std::string& bytes, bool invertY, std::vector<float>& values, int32_t& side)
{
    return DecodeSquare(bytes, 4, invertY, values, side,
                        [&](size_t at) { return std::bit_cast<float>(GetLE32(bytes, at)); });
}

bool DecodeRaw16(const std::string& bytes, bool invertY, const SampleFit& fit, std::vector<float>& values,
                 int32_t& side)
{
    return DecodeSquare(bytes, 2, invertY, values, side,
                        [&](size_t at)
                        {
                            const unsigned s = static_cast<unsigned char>(bytes[at]) |
                                               (static_cast<unsigned char>(bytes[at + 1]) << 8);
                            return static_cast<float>(s) * fit.Scale + fit.Offset;
                        });
}
} // namespace rawhf
