#pragma once
// The Perlin noise generator of the Perlin height field and other
// noise-driven calculations: octaves of interpolated lattice noise. Holds no
// resources; safe to share between threads once initialised.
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

    float Frequency = 0.0f;   // of octave 0
    float Octaves = 0.0f;     // highest octave index
    float Persistence = 0.0f; // amplitude factor between octaves
    float Amplitude = 0.0f;   // factor applied to the sum
    int Key = 0;              // random key mixed into the lattice hash
};
