/*
 * Double-precision 3x3 matrix products and rotations. A rotation takes the sine and cosine of its
 * float angle, builds its own matrix by rows and gives it to Multiply as the left factor. Results
 * are returned as new values and no state is shared between calls, so a matrix may be assigned its
 * own rotated value.
 */
#include "sdk/qelVector.h"

namespace qel
{
namespace
{
matrix3d FromRows(const vector3d& r0, const vector3d& r1, const vector3d& r2)
{
    matrix3d m;
    m.row[0] = r0;
    m.row[1] = r1;
    m.row[2] = r2;
    return m;
}

// The sine and cosine in single precision, as the angle arrives.
void SinCos(float angle, double& s, double& c)
{
    // The float argument selects the float overloads; widening the angle first would alter the low
    // digits of the result.
    s = static_cast<double>(std::sin(angle));
    c = static_cast<double>(std::cos(angle));
}
} // namespace

matrix3d matrix3d::Identity()
{
    return FromRows({1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0});
}

matrix3d matrix3d::FromMatrix3f(const matrix3f& m)
{
    return FromRows(vector3d(m.row[0]), vector3d(m.row[1]), vector3d(m.row[2]));
}

vector3d matrix3d::GetColumn(const matrix3d& m, int j)
{
    switch (j)
    {
    case 0:
        return {m.row[0].x, m.row[1].x, m.row[2].x};
    case 1:
        return {m.row[0].y, m.row[1].y, m.row[2].y};
    case 2:
        return {m.row[0].z, m.row[1].z, m.row[2].z};
    default:
        return {0.0, 0.0, 0.0};
    }
}

matrix3d matrix3d::Multiply(const matrix3d& a, const matrix3d& b)
{
    const vector3d c0 = GetColumn(b, 0);
    const vector3d c1 = GetColumn(b, 1);
    const vector3d c2 = GetColumn(b, 2);
    matrix3d r;
    for (int i = 0; i < 3; ++i)
        r.row[i] = {vector3d::ScalarProd(a.row[i], c0), vector3d::ScalarProd(a.row[i], c1),
                    vector3d::ScalarProd(a.row[i], c2)};
    return r;
}

matrix3d matrix3d::RotateX(const matrix3d& m, float angle)
{
    double s = 0.0;
    double c = 0.0;
    SinCos(angle, s, c);
    return Multiply(FromRows({1.0, 0.0, 0.0}, {0.0, c, -s}, {0.0, s, c}), m);
}

matrix3d matrix3d::RotateY(const matrix3d& m, float angle)
{
    double s = 0.0;
    double c = 0.0;
    SinCos(angle, s, c);
    // At a quarter turn s = 1 and c is about 0, so the identity becomes about (0, 0, -1), (0, 1,
    // 0), (1, 0, 0).
    return Multiply(FromRows({c, 0.0, -s}, {0.0, 1.0, 0.0}, {s, 0.0, c}), m);
}

matrix3d matrix3d::RotateZ(const matrix3d& m, float angle)
{
    double s = 0.0;
    double c = 0.0;
    SinCos(angle, s, c);
    return Multiply(FromRows({c, -s, 0.0}, {s, c, 0.0}, {0.0, 0.0, 1.0}), m);
}

matrix3d matrix3d::RotateAzimElev(float azim, float elev)
{
    // The azimuth turn acts first. With azim 0 and elev a quarter turn, s = -1 and row 2 becomes
    // about (0, -1, 0).
    return RotateX(RotateZ(Identity(), azim), -elev);
}

} // namespace qel
