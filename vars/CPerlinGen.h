#pragma once
// The Perlin noise generator of the Perlin height field and other
// noise-driven calculations: octaves of interpolated lattice noise. Holds no
// resources; safe to share between threads once initialised.
#include <cstddef>
#include <vector>

#include "base/M4TRMath.h"

// The cosine weights of the octaves of one frequency over the columns
// x0 .. x0 + nx - 1 and rows y0 .. y0 + ny - 1 of a block. They depend on
// nothing else, so the generators of one frequency (whatever their key,
// persistence, amplitude or octave count) share them for blocks at the same
// place. One thread's; not shared between threads.
class CPerlinWeights
{
public:
    // Readies the tables of octaves 0 .. octaves that are no finer than one
    // cycle per pixel, keeping those already made for this frequency and
    // place; the number of octaves a generator of them sums.
    int Prepare(float frequency, float octaves, int x0, int y0, int nx, int ny);

private:
    friend class CPerlinGen;
    // The lattice coordinate and weights of each column (or row).
    struct Axis
    {
        std::vector<int> I;
        std::vector<double> W;   // weight of the lattice point at I
        std::vector<double> OmW; // 1 - W, of the point at I + 1
        void Set(int n, int first, double f);
    };
    unsigned m_FrequencyBits = 0;
    int m_X0 = 0;
    int m_Y0 = 0;
    int m_Nx = -1; // no place yet
    int m_Ny = -1;
    int m_ColsReady = 0; // octaves whose tables are this place's
    int m_RowsReady = 0;
    std::vector<Axis> m_Cols; // by octave
    std::vector<Axis> m_Rows;
};

class CPerlinGen
{
public:
    void Init(float frequency, int octaves, float persistence, float amplitude, int key);

    // Lattice value at (x, y) for a key, in (-1, 1].
    static float Noise(int x, int y, int key) { return PerlinLatticeNoise(x, y, key); }
    // Cosine-interpolated lattice noise between the four lattice points.
    float InterpolatedNoise(double x, double y) const;
    // Fractal noise of a pixel: octaves up to one cycle per pixel.
    float PerlinPixel(int x, int y) const;
    // PerlinPixel of every pixel of the nx x ny block at (x0, y0), bit for
    // bit, written row by row (rows `stride` floats apart). The pixels of a
    // column share their cosine weights, and those of a row the blends of
    // the lattice rows around them, so a pixel costs a few multiplications
    // per octave instead of two cosines and four lattice hashes.
    void PerlinBlock(int x0, int y0, int nx, int ny, float* out, std::ptrdiff_t stride) const;
    // The same with weights kept between calls: blocks of several generators
    // of one frequency at one place compute their cosines once.
    void PerlinBlock(int x0, int y0, int nx, int ny, float* out, std::ptrdiff_t stride,
                     CPerlinWeights& weights) const;

    float Frequency = 0.0f;   // of octave 0
    float Octaves = 0.0f;     // highest octave index
    float Persistence = 0.0f; // amplitude factor between octaves
    float Amplitude = 0.0f;   // factor applied to the sum
    int Key = 0;              // random key mixed into the lattice hash
};
