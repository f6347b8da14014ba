#pragma once
// The rule of a plain terrain normal, shared by the pixel and the row paths:
// the slopes from a pixel and its neighbours, the length of (-dx, -dy, 1)
// and its components as stored bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tn_rule
{
// The slope along one axis from the pixel and its two neighbours, where a
// missing neighbour is given as the pixel itself: the mean of the
// differences that exist over the horizontal scale.
inline float Slope(float h, float before, float after, double den)
{
    return static_cast<float>((static_cast<double>(h - before) + static_cast<double>(after - h)) / den);
}

// The length of (dx, dy, 1). The square root of a float taken in double and
// rounded back is the float square root, so the float one is taken.
inline float Length(float dx, float dy)
{
    return std::sqrt(dx * dx + dy * dy + 1.0f);
}

// A component of a unit normal as stored: 128 x c truncated, limited to
// -128 .. 127 (so that straight up fits in a signed byte).
inline int8_t Byte(float c)
{
    const float v = std::min(127.0f, std::max(-128.0f, 128.0f * c)); // NaN gives -128
    return static_cast<int8_t>(static_cast<int>(v));
}
} // namespace tn_rule
