/*
 * Multiplies 3 x 3 rotations in place and builds the camera's orientation from them. The axis
 * rotations pass PlaneRotation's matrix to PreMultiply, which itself rests on Multiply.
 */
#include "TessaronMath.h"

#include <cmath>

namespace tessaron
{
void Mat3d::Multiply(const Mat3d& r)
{
    // Collected in a separate matrix, since r may be this one and the old elements are still
    // needed.
    Mat3d out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = m[i][0] * r.m[0][j] + m[i][1] * r.m[1][j] + m[i][2] * r.m[2][j];
    *this = out;
}

void Mat3d::PreMultiply(const Mat3d& left)
{
    Mat3d out = left;
    out.Multiply(*this);
    *this = out;
}

namespace
{
// The rotation by rad in the plane of axes a and b (a < b).
Mat3d PlaneRotation(int a, int b, double rad)
{
    const double c = std::cos(rad), s = std::sin(rad);
    Mat3d r;
    r.m[a][a] = c;
    r.m[a][b] = -s;
    r.m[b][a] = s;
    r.m[b][b] = c;
    return r;
}
} // namespace

void Mat3d::RotateX(double rad)
{
    PreMultiply(PlaneRotation(1, 2, rad));
}

void Mat3d::RotateY(double rad)
{
    PreMultiply(PlaneRotation(0, 2, rad));
}

void Mat3d::RotateZ(double rad)
{
    PreMultiply(PlaneRotation(0, 1, rad));
}

void Mat3d::SetAzimElev(float azim, float elev)
{
    *this = Mat3d();
    // The azimuth comes first: the elevation then turns about the right row, which stays level.
    RotateZ(static_cast<double>(azim));
    RotateX(-static_cast<double>(elev));
}
} // namespace tessaron
