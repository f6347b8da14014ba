#pragma once
// Numeric helpers shared by every subsystem: wrappers of the run-time maths,
// the process-wide 15-bit random generator, ramps, terrain-normal pixel
// products and the lattice noise of the Perlin generator. All are safe to call
// from any thread.
#include <cstdint>

#include "base/ValueTypes.h"

// The run-time library's functions, with their results outside the domain.
double mySqrt(double x);
double myPow(double x, double y);
double myLog(double x);
double myLog10(double x);
double myExp(double x);

// Highest value of myRandInt().
constexpr int MYRAND_MAX = 32767;

// Seeds the process-wide generator (start-up and the generators seed it with
// the time in seconds).
void mySRand(unsigned seed);
// Next value of the process-wide generator, 0..32767 on every platform.
int myRandInt();
// myRandInt() / 32767: 0..1, both ends included.
float myRand();
// 2 * myRand() - 1: -1..1, both ends included.
float myRandSigned();

// Takes the next count draws of the process-wide generator at once, as if
// myRandInt() had been called count times in a row, and returns the state
// they start from: a CRandStream on it gives those draws, so that work split
// between threads draws exactly what one thread drawing in order would.
uint32_t myRandReserve(uint64_t count);

// A private copy of the process-wide generator's sequence from a state on.
class CRandStream
{
public:
    explicit CRandStream(uint32_t state) : m_State(state) {}
    int NextInt()
    {
        m_State = m_State * 214013u + 2531011u;
        return static_cast<int>((m_State >> 16) & 0x7FFFu);
    }
    // As myRand() and myRandSigned().
    float Next() { return static_cast<float>(NextInt()) / static_cast<float>(MYRAND_MAX); }
    float NextSigned() { return 2.0f * Next() - 1.0f; }
    // Moves count draws ahead in O(log count) steps.
    void Skip(uint64_t count);
    uint32_t State() const { return m_State; }

private:
    uint32_t m_State;
};

// Smooth rise from about 0 at x = 0 to exactly 1 at x = 1 (half a cosine).
float myCosRamp(float x);
// Smooth step through 0.5 at x = 0, 0.25 at -w and 0.75 at w.
float myExpRamp(float x, float w);
// For equal values (and NaN) both return b.
float myMinF(float a, float b);
float myMaxF(float a, float b);

// Dot product of two terrain-normal pixels, summed as integers.
float DotTN(const vector3c& a, const vector3c& b);
// Cosine of the angle between two terrain-normal pixels; 0 when either is the
// zero pixel (there is no angle to speak of).
float CosAngleTN(const vector3c& a, const vector3c& b);

// Lattice value of the Perlin generator at (x, y) for a random key: a hash of
// the coordinates in (-1, 1]. A key k gives the lattice shifted by k along x.
// Inline: the noise-driven maps hash several times a pixel.
inline float PerlinLatticeNoise(int x, int y, int key)
{
    // Wrapping 32-bit arithmetic, done unsigned so overflow is defined.
    std::uint32_t n = std::uint32_t(x) + 57u * std::uint32_t(y) + std::uint32_t(key);
    n ^= n << 13;
    const std::uint32_t t = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    return float(1.0 - double(t) / 1073741824.0);
}
