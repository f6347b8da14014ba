#pragma once
// Small vector and matrix types of the scene: world units on all three axes
// (x and y height-field pixels, z altitude times the vertical factor).
namespace tessaron
{
struct Vec3d
{
    double x = 0.0, y = 0.0, z = 0.0;
};

// A rotation, row by row. For the camera row 0 is the right vector, row 1 the
// forward vector and row 2 the up vector.
struct Mat3d
{
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    // The rotation about one axis applied to this matrix (multiplied from the
    // left, so the rows turn with it).
    void RotateX(double rad);
    void RotateY(double rad);
    void RotateZ(double rad);
    // The identity multiplied by the rotation about z by the azimuth and then
    // about x by minus the elevation (single precision angles): azimuth 0
    // looks along +y, pi/2 along +x, a positive elevation looks up.
    void SetAzimElev(float azim, float elev);
    void Multiply(const Mat3d& right);
    void PreMultiply(const Mat3d& left);
};
} // namespace tessaron
