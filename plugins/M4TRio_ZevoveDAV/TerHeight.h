#pragma once
// Heights in TER files: unsigned 16-bit counts of 1/32 m, stored
// little-endian. Shared by every TER version's reader and writer.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace ter
{
constexpr float kHeightUnit = 0.03125f;     // metres per stored count
constexpr double kHeightLimit = 2047.96875; // highest height a file can hold

// The file value of height h, offset then scaled, computed in single
// precision and truncated toward zero. Values outside the file's range are
// clamped (a wrapped value would turn a peak into a pit); clamped tells the
// caller that the range was left.
inline uint16_t EncodeHeight(float h, float zOffset, float zScale, bool& clamped)
{
    const float scaled = (h + zOffset) * zScale * 32.0f;
    if (std::isnan(scaled) || scaled <= -1.0f)
    {
        clamped = true;
        return 0;
    }
    if (scaled >= 65536.0f)
    {
        clamped = true;
        return 65535;
    }
    // Between -1 and 0 the truncation is 0 itself, no clamp.
    return static_cast<uint16_t>(static_cast<int64_t>(scaled));
}

inline float DecodeHeight(uint16_t v)
{
    return static_cast<float>(v) * kHeightUnit;
}

// Samples read into memory as the file stores them, turned into values in
// place: nothing to do on a little-endian host, so a block is read with
// one copy, not a step per sample.
inline void SamplesFromFile(uint16_t* samples, std::size_t count)
{
    if constexpr (std::endian::native != std::endian::little)
        for (std::size_t k = 0; k < count; ++k)
        {
            unsigned char bytes[2];
            std::memcpy(bytes, &samples[k], 2);
            samples[k] = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
        }
}

// Appends the samples as a file stores them.
inline void AppendSamples(std::string& out, const uint16_t* samples, std::size_t count)
{
    if constexpr (std::endian::native == std::endian::little)
        out.append(reinterpret_cast<const char*>(samples), 2 * count);
    else
        for (std::size_t k = 0; k < count; ++k)
        {
            out.push_back(static_cast<char>(samples[k] & 0xFF));
            out.push_back(static_cast<char>(samples[k] >> 8));
        }
}
} // namespace ter
