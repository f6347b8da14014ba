/*
 * Sums octaves of cosine-blended lattice noise, one pixel at a time in PerlinPixel or for a whole
 * rectangle in PerlinBlock. The block form takes lattice indices and weights from tables that
 * Prepare fills per octave, then works through small pieces, adding octave after octave into a
 * buffer of doubles before scaling by the amplitude. Both forms must keep the same order of
 * operations and the same roundings, or a pixel's value would depend on the route taken. A
 * CPerlinWeights object carries tables from call to call and is written by each, so concurrent
 * calls need separate ones.
 */
#include "vars/CPerlinGen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/M4TRMath.h"
#include "base/TargetClones.h"

void CPerlinGen::Init(float frequency, int octaves, float persistence, float amplitude, int key)
{
    Frequency = frequency;
    Octaves = static_cast<float>(octaves);
    Persistence = persistence;
    Amplitude = amplitude;
    Key = key;
}

float CPerlinGen::InterpolatedNoise(double x, double y) const
{
    // Truncation toward zero, not floor, and pi to five places: the terrain
    // of existing projects depends on both.
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    // The weight is 1 on a lattice point, 0.5 halfway and nearly 0 at the next. For x = 2.25, ix
    // is 2 and wx about 0.854. For x = -0.25, ix is 0 and the cosine ignores the sign, so columns
    // 0 and 1 are blended just as for 0.25.
    const double wx = std::cos((x - ix) * 3.14159) * 0.5 + 0.5;
    const double wy = std::cos((y - iy) * 3.14159) * 0.5 + 0.5;
    const double a = Noise(ix, iy, Key) * wx + Noise(ix + 1, iy, Key) * (1.0 - wx);
    const double b = Noise(ix, iy + 1, Key) * wx + Noise(ix + 1, iy + 1, Key) * (1.0 - wx);
    return static_cast<float>(a * wy + b * (1.0 - wy));
}

float CPerlinGen::PerlinPixel(int x, int y) const
{
    double sum = 0.0;
    // The bound is inclusive, so Octaves = 3 allows four passes, 0 to 3. The frequency can end the
    // sum sooner: 0.3 gives 0.3 and 0.6, and stops at 1.2.
    for (int d = 0; d <= Octaves; ++d)
    {
        const float f = std::ldexp(1.0f, d) * Frequency;
        // Octaves finer than one cycle per pixel would only alias. Written so
        // that a frequency that overflows (NaN) ends the loop too.
        if (!(f <= 1.0f))
            break;
        sum += InterpolatedNoise(static_cast<double>(f) * x, static_cast<double>(f) * y) * std::pow(Persistence, d);
    }
    return static_cast<float>(sum * Amplitude);
}

void CPerlinWeights::Axis::Set(int n, int first, double f)
{
    I.resize(static_cast<size_t>(n));
    W.resize(static_cast<size_t>(n));
    OmW.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
    {
        // The same double product as in PerlinPixel. Adding f step by step instead would gather
        // rounding errors and could move a pixel into another lattice cell.
        const double u = f * static_cast<double>(first + k);
        I[k] = static_cast<int>(u);
        W[k] = std::cos((u - I[k]) * 3.14159) * 0.5 + 0.5;
        OmW[k] = 1.0 - W[k];
    }
}

// Brings the tables up to date for this rectangle and returns how many octaves to sum; tables 0 up
// to that count are then valid. A block directly below the last one, with equal x0 and nx,
// rebuilds its rows only.
int CPerlinWeights::Prepare(float frequency, float octaves, int x0, int y0, int nx, int ny)
{
    // Columns and rows are kept apart: blocks one above the other share
    // their columns.
    const unsigned bits = std::bit_cast<unsigned>(frequency);
    if (bits != m_FrequencyBits)
    {
        m_FrequencyBits = bits;
        // Lowering the count marks the tables as stale without releasing them.
        m_ColsReady = 0;
        m_RowsReady = 0;
    }
    if (x0 != m_X0 || nx != m_Nx)
    {
        m_X0 = x0;
        m_Nx = nx;
        m_ColsReady = 0;
    }
    if (y0 != m_Y0 || ny != m_Ny)
    {
        m_Y0 = y0;
        m_Ny = ny;
        m_RowsReady = 0;
    }
    int d = 0;
    for (; d <= octaves; ++d)
    {
        // As PerlinPixel: octaves finer than one cycle per pixel (or a NaN
        // frequency) end the sum.
        const float f = std::ldexp(1.0f, d) * frequency;
        if (!(f <= 1.0f))
            break;
        // Tables of an earlier place keep their storage.
        const size_t i = static_cast<size_t>(d);
        // Both vectors grow together, so testing the size of one is enough.
        if (m_Cols.size() <= i)
        {
            m_Cols.resize(i + 1);
            m_Rows.resize(i + 1);
        }
        // The ready count covers an unbroken run from octave 0. If tables 0 to 2 are ready and the
        // octave limit rises to 4, only 3 and 4 are built, as far as the frequency allows them.
        if (d >= m_ColsReady)
        {
            m_Cols[i].Set(nx, x0, f);
            m_ColsReady = d + 1;
        }
        if (d >= m_RowsReady)
        {
            m_Rows[i].Set(ny, y0, f);
            m_RowsReady = d + 1;
        }
    }
    return d;
}

namespace
{
constexpr int kChunk = 32; // block pieces of at most kChunk x kChunk pixels

#define M4TR_PERLIN_CLONES M4TR_TARGET_CLONES("avx", "default")

using V4d = double __attribute__((vector_size(32)));
using V4f = float __attribute__((vector_size(16)));

// s[c] += float(lower[c] wy + upper[c] omy) weight for c < n, four pixels at
// once, each lane rounding as the scalar code does.
M4TR_PERLIN_CLONES void AddBlend(double* s, const double* lower, const double* upper, double wy, double omy,
                                 double weight, int n)
{
    int c = 0;
    for (; c + 4 <= n; c += 4)
    {
        V4d l;
        V4d u;
        V4d acc;
        // Loaded by memcpy because the arrays need not be aligned for a 32-byte vector.
        std::memcpy(&l, lower + c, sizeof l);
        std::memcpy(&u, upper + c, sizeof u);
        std::memcpy(&acc, s + c, sizeof acc);
        const V4d blend = l * wy + u * omy;
        // The trip through float repeats the rounding of InterpolatedNoise, which returns a float;
        // without it the sums would differ from PerlinPixel.
        acc += __builtin_convertvector(__builtin_convertvector(blend, V4f), V4d) * weight;
        std::memcpy(s + c, &acc, sizeof acc);
    }
    // The last one to three pixels when n is not a multiple of four.
    for (; c < n; ++c)
        s[c] += static_cast<float>(lower[c] * wy + upper[c] * omy) * weight;
}
} // namespace

void CPerlinGen::PerlinBlock(int x0, int y0, int nx, int ny, float* out, std::ptrdiff_t stride) const
{
    CPerlinWeights weights;
    PerlinBlock(x0, y0, nx, ny, out, stride, weights);
}

// Writes nx by ny values, where out is the pixel at x0, y0 and stride is the distance between rows
// in floats, not bytes.
void CPerlinGen::PerlinBlock(int x0, int y0, int nx, int ny, float* out, std::ptrdiff_t stride,
                             CPerlinWeights& weights) const
{
    const int octaves = weights.Prepare(Frequency, Octaves, x0, y0, nx, ny);
    std::vector<double> octaveWeights(static_cast<size_t>(octaves));
    for (int d = 0; d < octaves; ++d)
        octaveWeights[static_cast<size_t>(d)] = std::pow(Persistence, d);
    double sum[kChunk * kChunk];
    // The x blends of the lattice rows below and above the current pixel
    // row, at every column.
    double blendA[kChunk];
    double blendB[kChunk];
    const int* colI = nullptr;
    const double* colW = nullptr;
    const double* colOmW = nullptr;
    // Blends lattice row j across n columns. It reads the column pointers by reference, so they
    // must be set for the current octave before it is called.
    const auto blendRow = [&](int n, int j, double* a) {
        int last = 0;
        float n0 = 0.0f;
        float n1 = 0.0f;
        for (int c = 0; c < n; ++c)
        {
            const int i = colI[c];
            if (c == 0 || i != last)
            {
                // Noise is fetched only when the lattice column changes. Going from column 4 to 5,
                // the right-hand value is already that of column 5 and becomes the left one; any
                // other jump fetches both.
                n0 = c > 0 && i == last + 1 ? n1 : Noise(i, j, Key);
                n1 = Noise(i + 1, j, Key);
                last = i;
            }
            a[c] = n0 * colW[c] + n1 * colOmW[c];
        }
    };

    for (int cy = 0; cy < ny; cy += kChunk)
        for (int cx = 0; cx < nx; cx += kChunk)
        {
            // Pieces at the right and bottom edges may be smaller: a width of 70 splits into 32,
            // 32 and 6. Rows in sum stay kChunk apart regardless.
            const int w = std::min(kChunk, nx - cx);
            const int h = std::min(kChunk, ny - cy);
            std::fill(sum, sum + kChunk * h, 0.0);
            // Octaves are added in ascending order, as in PerlinPixel, because the order of
            // floating-point additions affects the result.
            for (int d = 0; d < octaves; ++d)
            {
                const double weight = octaveWeights[static_cast<size_t>(d)];
                const CPerlinWeights::Axis& cols = weights.m_Cols[static_cast<size_t>(d)];
                const CPerlinWeights::Axis& rows = weights.m_Rows[static_cast<size_t>(d)];
                colI = cols.I.data() + cx;
                colW = cols.W.data() + cx;
                colOmW = cols.OmW.data() + cx;
                const int* rowI = rows.I.data() + cy;
                double* lower = blendA;
                double* upper = blendB;
                for (int r = 0; r < h; ++r)
                {
                    const int j = rowI[r];
                    if (r == 0 || j != rowI[r - 1])
                    {
                        // When the lattice row moves from 7 to 8, the upper blend already belongs
                        // to row 8, so swapping the pointers leaves only row 9 to compute. The
                        // first pixel row of a piece always computes both, since the buffers still
                        // hold another octave or piece.
                        if (r > 0 && j == rowI[r - 1] + 1)
                            std::swap(lower, upper);
                        else
                            blendRow(w, j, lower);
                        blendRow(w, j + 1, upper);
                    }
                    const double wy = rows.W[static_cast<size_t>(cy + r)];
                    const double omy = rows.OmW[static_cast<size_t>(cy + r)];
                    AddBlend(sum + r * kChunk, lower, upper, wy, omy, weight, w);
                }
            }
            for (int r = 0; r < h; ++r)
            {
                float* o = out + (cy + r) * stride + cx;
                const double* s = sum + r * kChunk;
                // The amplitude is applied to the finished double sum, and only then is the value
                // rounded to float.
                for (int c = 0; c < w; ++c)
                    o[c] = static_cast<float>(s[c] * Amplitude);
            }
        }
}
