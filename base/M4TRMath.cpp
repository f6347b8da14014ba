#include "base/M4TRMath.h"

#include <atomic>
#include <cmath>
#include <cstdint>

double mySqrt(double x)
{
    return std::sqrt(x);
}

double myPow(double x, double y)
{
    return std::pow(x, y);
}

double myLog(double x)
{
    return std::log(x);
}

double myLog10(double x)
{
    return std::log10(x);
}

double myExp(double x)
{
    return std::exp(x);
}

namespace
{
// Our own 15-bit linear congruential generator: the range is 0..32767 on every
// platform, as the generators expect (the C library's rand() has a different
// range here and is not safe to share between threads). The state advances
// with a compare-and-swap, so concurrent callers never lose or repeat a step.
std::atomic<std::uint32_t> g_RandState{1};

std::uint32_t NextRandState(std::uint32_t s)
{
    return s * 214013u + 2531011u;
}
} // namespace

void mySRand(unsigned seed)
{
    g_RandState.store(seed, std::memory_order_relaxed);
}

int myRandInt()
{
    std::uint32_t s = g_RandState.load(std::memory_order_relaxed);
    std::uint32_t next = NextRandState(s);
    while (!g_RandState.compare_exchange_weak(s, next, std::memory_order_relaxed))
        next = NextRandState(s);
    return int((next >> 16) & 0x7FFFu);
}

namespace
{
// The state count steps after s: the affine step x -> a x + c composed with
// itself by squaring.
std::uint32_t SkipState(std::uint32_t s, std::uint64_t count)
{
    std::uint32_t a = 214013u;
    std::uint32_t c = 2531011u;
    std::uint32_t accA = 1u;
    std::uint32_t accC = 0u;
    while (count > 0)
    {
        if (count & 1u)
        {
            accA *= a;
            accC = accC * a + c;
        }
        c = c * (a + 1u);
        a *= a;
        count >>= 1;
    }
    return s * accA + accC;
}
} // namespace

std::uint32_t myRandReserve(std::uint64_t count)
{
    std::uint32_t s = g_RandState.load(std::memory_order_relaxed);
    while (!g_RandState.compare_exchange_weak(s, SkipState(s, count), std::memory_order_relaxed))
    {
    }
    return s;
}

void CRandStream::Skip(std::uint64_t count)
{
    m_State = SkipState(m_State, count);
}

float myRand()
{
    return float(myRandInt()) / float(MYRAND_MAX);
}

float myRandSigned()
{
    return 2.0f * myRand() - 1.0f;
}

float myCosRamp(float x)
{
    // The five-decimal constant is part of the result: stored terrains were
    // made with it (so the ramp gives 0.5000007 at 0.5, not 0.5).
    constexpr double kPi = 3.14159;
    return float((std::cos(double(x) * kPi - kPi) + 1.0) * 0.5);
}

float myExpRamp(float x, float w)
{
    const float k = float(std::log(2.0) / double(w));
    const float e = k * x;
    if (x > 0)
        return float(1.0 - 0.5 * std::exp(-double(e)));
    return float(0.5 * std::exp(double(e)));
}

float myMinF(float a, float b)
{
    return b > a ? a : b;
}

float myMaxF(float a, float b)
{
    return a > b ? a : b;
}

float DotTN(const vector3c& a, const vector3c& b)
{
    return float(int(a.x) * b.x + int(a.y) * b.y + int(a.z) * b.z);
}

float CosAngleTN(const vector3c& a, const vector3c& b)
{
    const int sa = int(a.x) * a.x + int(a.y) * a.y + int(a.z) * a.z;
    const int sb = int(b.x) * b.x + int(b.y) * b.y + int(b.z) * b.z;
    if (sa == 0 || sb == 0)
        return 0.0f;
    const float la = float(std::sqrt(double(sa)));
    const float lb = float(std::sqrt(double(sb)));
    return DotTN(a, b) / (la * lb);
}

