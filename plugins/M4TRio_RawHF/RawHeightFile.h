#pragma once
// Headerless height files, without the host: the 32-bit float samples of
// ".r32" files and the 16-bit samples of ".raw" files, both little-endian,
// one row after the other. Rows are written in the map's row order (map row
// 0 first); with invertY the last map row comes first. A file holds no size:
// a loaded file must be square.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rawhf
{
// The modes of the 16-bit files. Full scale spreads the lowest to the
// highest altitude over 0 .. 65535; metres stores whole metres, clamped to
// 0 .. 65535.
inline constexpr const char* kModeFullScale = "16-bit unsigned (full scale)";
inline constexpr const char* kModeMetres = "USHORT (metres)";
enum class Raw16Mode
{
    FullScale,
    Metres,
};

// altitude = sample x Scale + Offset.
struct SampleFit
{
    float Scale = 1.0f;
    float Offset = 0.0f;
};
// The full-scale fit of an altitude range: Offset the lowest altitude, Scale
// one 65535th of the range (1 for a flat map).
SampleFit FullScaleFit(float minAlt, float maxAlt);

// values: width x height altitudes, row-major, map row 0 first.
std::string EncodeR32(const std::vector<float>& values, int32_t width, int32_t height, bool invertY);
std::string EncodeRaw16(const std::vector<float>& values, int32_t width, int32_t height, bool invertY,
                        const SampleFit& fit);
// The side of a square file of that many bytes with samples of that size;
// 0 when the size is not that of a square of whole samples.
int32_t SquareSide(size_t bytes, size_t sampleSize);
// The altitudes of a square file, map row 0 first; false when the bytes are
// not a square of whole samples.
bool DecodeR32(const std::string& bytes, bool invertY, std::vector<float>& values, int32_t& side);
bool DecodeRaw16(const std::string& bytes, bool invertY, const SampleFit& fit, std::vector<float>& values,
                 int32_t& side);
} // namespace rawhf
