#pragma once
// Vectors and 3x3 matrices for plug-ins. The structures have the byte layout
// of the host's variable types of the same names (vector3f 14, vector3d 103,
// vector4f 109, matrix3f 111), so they are read and written with
// qvar_GetValueEx / qvar_SetValueEx and that type id. matrix3d has no host
// type and stays inside a plug-in.
//
// The arithmetic keeps the precision and operand order that stored data and
// other plug-ins were computed with: single-precision sums of float vectors
// are formed in float (y first) before they are widened, and rotation angles
// arrive as floats whose sine and cosine are taken in float.
//
// The types live in namespace qel so that code which also sees the host's
// own value types (tests, for one) can name both.
#include <cmath>
#include <type_traits>

namespace qel
{
struct vector3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    vector3f() = default;
    constexpr vector3f(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    static vector3f Add(const vector3f& a, const vector3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    static vector3f Sub(const vector3f& a, const vector3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    static vector3f Scale(const vector3f& v, float s) { return {s * v.x, s * v.y, s * v.z}; }
    static double ScalarProd(const vector3f& a, const vector3f& b)
    {
        const float sum = (a.y * b.y + a.x * b.x) + a.z * b.z;
        return static_cast<double>(sum);
    }
    static vector3f CrossProd(const vector3f& a, const vector3f& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static double LengthSq(const vector3f& v) { return ScalarProd(v, v); }
    static double Length(const vector3f& v) { return std::sqrt(LengthSq(v)); }
    // No guard for the zero vector: its components become non-finite.
    static vector3f Normalise(const vector3f& v)
    {
        const float len = static_cast<float>(Length(v));
        return Scale(v, 1.0f / len);
    }
};

struct vector3d
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    vector3d() = default;
    constexpr vector3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    constexpr explicit vector3d(const vector3f& v) : x(v.x), y(v.y), z(v.z) {}

    static vector3d Add(const vector3d& a, const vector3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    static vector3d Sub(const vector3d& a, const vector3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    static vector3d Scale(const vector3d& v, double s) { return {s * v.x, s * v.y, s * v.z}; }
    static double ScalarProd(const vector3d& a, const vector3d& b)
    {
        return (a.y * b.y + a.x * b.x) + a.z * b.z;
    }
    static vector3d CrossProd(const vector3d& a, const vector3d& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static double LengthSq(const vector3d& v) { return ScalarProd(v, v); }
    static double Length(const vector3d& v) { return std::sqrt(LengthSq(v)); }
    static vector3d Normalise(const vector3d& v) { return Scale(v, 1.0 / Length(v)); }
};

// Used for colours (r, g, b, a).
struct vector4f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    vector4f() = default;
    constexpr vector4f(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
};

// Three rows, row-major.
struct matrix3f
{
    vector3f row[3];

    static matrix3f Identity()
    {
        matrix3f m;
        m.row[0] = {1.0f, 0.0f, 0.0f};
        m.row[1] = {0.0f, 1.0f, 0.0f};
        m.row[2] = {0.0f, 0.0f, 1.0f};
        return m;
    }
};

struct matrix3d
{
    vector3d row[3];

    static matrix3d Identity();
    static matrix3d FromMatrix3f(const matrix3f& m);
    // Column j for j = 0, 1, 2; the zero vector for any other j.
    static vector3d GetColumn(const matrix3d& m, int j);
    static matrix3d Multiply(const matrix3d& a, const matrix3d& b);
    // R·m: the rotation is applied on the left. Ry is the transpose of the
    // common right-handed form (-s in row 0), as stored orientations assume.
    static matrix3d RotateX(const matrix3d& m, float angle);
    static matrix3d RotateY(const matrix3d& m, float angle);
    static matrix3d RotateZ(const matrix3d& m, float angle);
    // Rx(-elev)·Rz(azim).
    static matrix3d RotateAzimElev(float azim, float elev);
};

static_assert(sizeof(vector3f) == 12 && sizeof(vector3d) == 24 && sizeof(vector4f) == 16);
static_assert(sizeof(matrix3f) == 36 && sizeof(matrix3d) == 72);
static_assert(std::is_trivially_copyable_v<vector3f> && std::is_trivially_copyable_v<vector3d> &&
              std::is_trivially_copyable_v<vector4f> && std::is_trivially_copyable_v<matrix3f> &&
              std::is_standard_layout_v<matrix3f> && std::is_standard_layout_v<vector4f>);
} // namespace qel
