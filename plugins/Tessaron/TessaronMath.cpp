#include "TessaronMath.h"

#include <cmath>

namespace tessaron
{
void Mat3d::Multiply(const Mat3d& r)
{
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

void Mat3d::RotateX(double rad)
{
    const double c = std::cos(rad), s = std::sin(rad);
    Mat3d r;
    r.m[1][1] = c;
    r.m[1][2] = -s;
    r.m[2][1] = s;
    r.m[2][2] = c;
    PreMultiply(r);
}

void Mat3d::RotateY(double rad)
{
    const double c = std::cos(rad), s = std::sin(rad);
    Mat3d r;
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    PreMultiply(r);
}

void Mat3d::RotateZ(double rad)
{
    const double c = std::cos(rad), s = std::sin(rad);
    Mat3d r;
    r.m[0][0] = c;
    r.m[0][1] = -s;
    r.m[1][0] = s;
    r.m[1][1] = c;
    PreMultiply(r);
}

void Mat3d::SetAzimElev(float azim, float elev)
{
    *this = Mat3d();
    RotateZ(static_cast<double>(azim));
    RotateX(-static_cast<double>(elev));
}
} // namespace tessaron
