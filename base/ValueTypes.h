#pragma once
// Small value types carried by variables and used by the maths helpers.
// Their layout is part of the file and plug-in interface: members in this
// order, no padding, machine (little-endian) byte order. Keep them trivially
// copyable, since variables copy and compare them byte for byte.
#include <cmath>
#include <cstdint>
#include <type_traits>

// A Windows colour value: red in the lowest byte, then green, then blue.
using COLORREF = uint32_t;

struct colour
{
    uint8_t r, g, b;

    colour& FromRGB(uint8_t red, uint8_t green, uint8_t blue)
    {
        r = red;
        g = green;
        b = blue;
        return *this;
    }
    colour& FromCOLORREF(COLORREF c)
    {
        r = uint8_t(c & 0xFF);
        g = uint8_t((c >> 8) & 0xFF);
        b = uint8_t((c >> 16) & 0xFF);
        return *this;
    }
    COLORREF ToCOLORREF() const { return COLORREF(r) + COLORREF(g) * 256u + COLORREF(b) * 65536u; }
};

// Terrain-normal pixels have this layout (each component scaled by 127).
struct vector3c
{
    int8_t x, y, z;
};

struct vector3f
{
    float x, y, z;

    vector3f() = default;
    constexpr vector3f(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    static vector3f Scale(const vector3f& v, float s) { return {s * v.x, s * v.y, s * v.z}; }
    static vector3f Add(const vector3f& a, const vector3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    // The zero vector when the length is not positive (no division then).
    static vector3f Normalised(const vector3f& v)
    {
        const float len = v.Length();
        if (!(len > 0.0f))
            return {0.0f, 0.0f, 0.0f};
        return {v.x / len, v.y / len, v.z / len};
    }
    static vector3f Cross(const vector3f& a, const vector3f& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
};

// Three rows of three, row by row: row r holds m[3r], m[3r+1], m[3r+2].
struct matrix3f
{
    float m[9];

    // v.x * row 0 + v.y * row 1 + v.z * row 2.
    static vector3f Transform(const matrix3f& mat, const vector3f& v)
    {
        const float* e = mat.m;
        return {v.x * e[0] + v.y * e[3] + v.z * e[6], v.x * e[1] + v.y * e[4] + v.z * e[7],
                v.x * e[2] + v.y * e[5] + v.z * e[8]};
    }
    // An orthonormal basis whose last row is the normalised n: row 1 is
    // perpendicular to n and to the x axis, row 0 completes the basis. For a
    // normal along x that cross product vanishes, so the y axis helps instead.
    void BasisFromNormal(const vector3f& n)
    {
        const vector3f nn = vector3f::Normalised(n);
        const bool alongX = nn.y * nn.y + nn.z * nn.z < 1e-12f;
        const vector3f helper = alongX ? vector3f(0.0f, 1.0f, 0.0f) : vector3f(1.0f, 0.0f, 0.0f);
        const vector3f t = vector3f::Normalised(vector3f::Cross(nn, helper));
        const vector3f b = vector3f::Cross(t, nn);
        const vector3f rows[3] = {b, t, nn};
        for (int r = 0; r < 3; ++r)
        {
            m[3 * r] = rows[r].x;
            m[3 * r + 1] = rows[r].y;
            m[3 * r + 2] = rows[r].z;
        }
    }
};

// Inclusive rectangle of map pixels. Note the member order: both x values
// first, although Set takes its arguments as x1, y1, x2, y2.
struct rect32
{
    int32_t x1, x2, y1, y2;

    rect32& Set(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2)
    {
        x1 = ax1;
        x2 = ax2;
        y1 = ay1;
        y2 = ay2;
        return *this;
    }
};

// Further vector types that only travel in variables.
struct vector3i
{
    int32_t x, y, z;
};
struct vector3d
{
    double x, y, z;
};
struct vector4c
{
    int8_t x, y, z, w;
};
struct vector4i
{
    int32_t x, y, z, w;
};
struct vector4f
{
    float x, y, z, w;
};
struct vector4d
{
    double x, y, z, w;
};

static_assert(sizeof(colour) == 3 && sizeof(vector3c) == 3 && sizeof(vector3f) == 12);
static_assert(sizeof(matrix3f) == 36 && sizeof(rect32) == 16);
static_assert(sizeof(vector3i) == 12 && sizeof(vector3d) == 24 && sizeof(vector4c) == 4);
static_assert(sizeof(vector4i) == 16 && sizeof(vector4f) == 16 && sizeof(vector4d) == 32);
static_assert(std::is_trivially_copyable_v<vector3f> && std::is_trivially_copyable_v<rect32>);
