// The plug-ins' vector and matrix arithmetic: rotation directions, the
// transposed Ry, single precision where stored data expect it, and the byte
// layout shared with the host's value types.
#include <cmath>
#include <cstddef>
#include <numbers>

#include <gtest/gtest.h>

#include "base/ValueTypes.h"
#include "sdk/qelVector.h"

namespace
{
using GmVec3d = qel::vector3d;
using GmMat3d = qel::matrix3d;

// m·(1, 0, 0) taken as a column vector is column 0.
void GmExpectNear(const GmVec3d& v, double x, double y, double z)
{
    EXPECT_NEAR(v.x, x, 1e-6);
    EXPECT_NEAR(v.y, y, 1e-6);
    EXPECT_NEAR(v.z, z, 1e-6);
}
} // namespace

// The host reads and writes these bytes as its own types.
static_assert(sizeof(qel::vector3f) == sizeof(::vector3f) &&
              offsetof(qel::vector3f, z) == offsetof(::vector3f, z));
static_assert(sizeof(qel::vector3d) == sizeof(::vector3d) &&
              offsetof(qel::vector3d, z) == offsetof(::vector3d, z));
static_assert(sizeof(qel::vector4f) == sizeof(::vector4f) &&
              offsetof(qel::vector4f, w) == offsetof(::vector4f, w));
static_assert(sizeof(qel::matrix3f) == sizeof(::matrix3f));

TEST(GeometryMath, RotationsTurnTheXAxisTheStoredWay)
{
    const float quarter = static_cast<float>(std::numbers::pi / 2);
    const GmMat3d rz = GmMat3d::RotateZ(GmMat3d::Identity(), quarter);
    GmExpectNear(GmMat3d::GetColumn(rz, 0), 0.0, 1.0, 0.0);
    // Ry is the transpose of the common form: x turns towards +z.
    const GmMat3d ry = GmMat3d::RotateY(GmMat3d::Identity(), quarter);
    GmExpectNear(GmMat3d::GetColumn(ry, 0), 0.0, 0.0, 1.0);
    const GmMat3d rx = GmMat3d::RotateX(GmMat3d::Identity(), quarter);
    GmExpectNear(GmMat3d::GetColumn(rx, 1), 0.0, 0.0, 1.0);

    // The rotation is applied on the left: Rz after Rx, not before.
    const GmMat3d both = GmMat3d::RotateZ(rx, quarter);
    GmExpectNear(GmMat3d::GetColumn(both, 1), 0.0, 0.0, 1.0);
    GmExpectNear(GmMat3d::GetColumn(both, 2), 1.0, 0.0, 0.0);

    const GmMat3d same = GmMat3d::RotateAzimElev(0.0f, 0.0f);
    for (int j = 0; j < 3; ++j)
        GmExpectNear(GmMat3d::GetColumn(same, j), j == 0, j == 1, j == 2);
    // Rx(-elev)·Rz(azim): a quarter of azimuth then a quarter of elevation.
    const GmMat3d ae = GmMat3d::RotateAzimElev(quarter, quarter);
    GmExpectNear(GmMat3d::GetColumn(ae, 0), 0.0, 0.0, -1.0);
}

TEST(GeometryMath, ColumnsOutsideTheMatrixAreZero)
{
    GmMat3d m;
    for (int i = 0; i < 3; ++i)
        m.row[i] = {1.0 + i, 4.0 + i, 7.0 + i};
    GmExpectNear(GmMat3d::GetColumn(m, 1), 4.0, 5.0, 6.0);
    for (int j : {3, -1})
        GmExpectNear(GmMat3d::GetColumn(m, j), 0.0, 0.0, 0.0);

    qel::matrix3f f = qel::matrix3f::Identity();
    f.row[0].y = 0.1f;
    const GmMat3d wide = GmMat3d::FromMatrix3f(f);
    EXPECT_EQ(wide.row[0].y, static_cast<double>(0.1f));
    const GmMat3d product = GmMat3d::Multiply(m, GmMat3d::Identity());
    GmExpectNear(GmMat3d::GetColumn(product, 2), 7.0, 8.0, 9.0);
}

TEST(GeometryMath, SinglePrecisionVectorsSumInFloatBeforeWidening)
{
    const qel::vector3f big(1e8f, 1.0f, 0.0f);
    const float inFloat = 1.0f * 1.0f + 1e8f * 1e8f;
    EXPECT_EQ(qel::vector3f::ScalarProd(big, big), static_cast<double>(inFloat));
    EXPECT_NE(qel::vector3f::ScalarProd(big, big), 1e16 + 1.0);
    // The double form keeps what doubles keep.
    const qel::vector3d bigD(1e8, 1.0, 0.0);
    EXPECT_EQ(qel::vector3d::ScalarProd(bigD, bigD), 1e16 + 1.0);

    const qel::vector3f n = qel::vector3f::Normalise({3.0f, 4.0f, 0.0f});
    EXPECT_NEAR(n.x, 0.6f, 1e-7f);
    EXPECT_NEAR(n.y, 0.8f, 1e-7f);
    EXPECT_EQ(n.z, 0.0f);
    EXPECT_EQ(qel::vector3f::Length({3.0f, 4.0f, 0.0f}), 5.0);
    // No guard for the zero vector.
    EXPECT_FALSE(std::isfinite(qel::vector3d::Normalise({0.0, 0.0, 0.0}).x));

    const qel::vector3f c = qel::vector3f::CrossProd({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(c.z, 1.0f);
    const qel::vector3d s =
        qel::vector3d::Sub(qel::vector3d(qel::vector3f(1.5f, 2.0f, 3.0f)), {0.5, 1.0, 1.0});
    GmExpectNear(qel::vector3d::Scale(s, 2.0), 2.0, 2.0, 4.0);
}
