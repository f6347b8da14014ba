#pragma once
// The Perlin noise generator of the Perlin height field and other
// noise-driven calculations: octaves of interpolated lattice noise. Holds no
// resources; safe to share between threads once initialised.
#include <cstddef>

class CPerlinGen
{
public:
    void Init(float frequency, int octaves, float persistence, float amplitude, int key);

    // Lattice value at (x, y) for a key, in (-1, 1].
    static float Noise(int x, int y, int key);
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

    float Frequency = 0.0f;   // of octave 0
    float Octaves = 0.0f;     // highest octave index
    float Persistence = 0.0f; // amplitude factor between octaves
    float Amplitude = 0.0f;   // factor applied to the sum
    int Key = 0;              // random key mixed into the lattice hash
};
