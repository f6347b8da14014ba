#include "vars/CPerlinGen.h"

#include <cmath>

#include "base/M4TRMath.h"

void CPerlinGen::Init(float frequency, int octaves, float persistence, float amplitude, int key)
{
    Frequency = frequency;
    Octaves = static_cast<float>(octaves);
    Persistence = persistence;
    Amplitude = amplitude;
    Key = key;
}

float CPerlinGen::Noise(int x, int y, int key)
{
    return PerlinLatticeNoise(x, y, key);
}

float CPerlinGen::InterpolatedNoise(double x, double y) const
{
    // Truncation toward zero, not floor, and pi to five places: the terrain
    // of existing projects depends on both.
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    const double wx = std::cos((x - ix) * 3.14159) * 0.5 + 0.5;
    const double wy = std::cos((y - iy) * 3.14159) * 0.5 + 0.5;
    const double a = Noise(ix, iy, Key) * wx + Noise(ix + 1, iy, Key) * (1.0 - wx);
    const double b = Noise(ix, iy + 1, Key) * wx + Noise(ix + 1, iy + 1, Key) * (1.0 - wx);
    return static_cast<float>(a * wy + b * (1.0 - wy));
}

float CPerlinGen::PerlinPixel(int x, int y) const
{
    double sum = 0.0;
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
