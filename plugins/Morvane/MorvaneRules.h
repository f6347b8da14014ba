#pragma once
// The viewer's arithmetic, free of windows and OpenGL: the view basis of a
// camera, the camera that frames a height field, the driver version check,
// the render-mode toggle and the move of a decimated mesh into pixel units.
#include <cstddef>

namespace morvane
{
struct Vec3d
{
    double x = 0, y = 0, z = 0;
};

// The look direction and the up vector of azimuth a and elevation e
// (degrees): the second and third rows of RotX(-e) * RotZ(a). Azimuth 0,
// elevation 0 look along +y with +z up; a negative elevation looks down.
struct ViewBasis
{
    Vec3d Look;
    Vec3d Up;
};
ViewBasis ViewRotation(float azimDeg, float elevDeg);

// Where ViewHF puts the camera for a w x h height field: R = max(w, h) / 1.3,
// at (0, -R, R tan 40 deg), azimuth 0, elevation -40, so the line of sight
// meets the origin; clip planes 1 and 2 max(w, h).
struct CameraSetup
{
    Vec3d Pos;
    float AzimDeg = 0;
    float ElevDeg = 0;
    float NearClip = 1;
    float FarClip = 1024;
};
CameraSetup HeightFieldCamera(int width, int height);

// "major.minor..." of at least 1.2; false when the two numbers cannot be read.
bool GlVersionSupported(const char* version);

// Mode 1 becomes 0, every other mode 1.
inline int ToggledRenderMode(int mode)
{
    return mode == 1 ? 0 : 1;
}

// Vertices (x, y, z triples) of a decimated mesh in world units become
// pixel units centred on the map: x / s - w / 2, y / s - h / 2, (z - zc) / s.
void ToPixelUnits(float* xyz, std::size_t count, float s, int w, int h, float zc);
} // namespace morvane
