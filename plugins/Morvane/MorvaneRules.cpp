/*
 * Works out view vectors, camera placement, version acceptance and vertex scaling from the
 * arguments alone, with no state kept between calls; angles come in as degrees.
 */
#include "MorvaneRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace morvane
{
namespace
{
constexpr double kPi = 3.14159265;
}

ViewBasis ViewRotation(float azimDeg, float elevDeg)
{
    const double a = azimDeg / 180.0 * kPi;
    const double e = elevDeg / 180.0 * kPi;
    ViewBasis b;
    b.Look = {std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e)};
    b.Up = {-std::sin(e) * std::sin(a), -std::sin(e) * std::cos(a), std::cos(e)};
    return b;
}

CameraSetup HeightFieldCamera(int width, int height)
{
    const double size = std::max(width, height);
    const double r = size / 1.3;
    CameraSetup c;
    // A 1300 x 650 field gives size 1300, r 1000 and a camera height of about 839.
    c.Pos = {0.0, -r, r * std::tan(40.0 / 180.0 * kPi)};
    c.AzimDeg = 0.0f;
    c.ElevDeg = -40.0f;
    c.NearClip = 1.0f;
    c.FarClip = static_cast<float>(2.0 * size);
    return c;
}

bool GlVersionSupported(const char* version)
{
    int major = 0, minor = 0;
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2)
        return false;
    // 2.0 passes on the major number alone and 1.1 fails; text after the second number is ignored.
    return major > 1 || (major == 1 && minor >= 2);
}

void ToPixelUnits(float* xyz, std::size_t count, float s, int w, int h, float zc)
{
    for (std::size_t i = 0; i < count; ++i, xyz += 3)
    {
        // Needs a nonzero s: with s 2 and w 100, x 120 becomes 10.
        xyz[0] = xyz[0] / s - static_cast<float>(w) * 0.5f;
        xyz[1] = xyz[1] / s - static_cast<float>(h) * 0.5f;
        xyz[2] = (xyz[2] - zc) / s;
    }
}
} // namespace morvane
