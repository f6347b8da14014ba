// The row kernels of the normals and of the dry light: every kernel this
// processor has leaves the bytes of the plain loops, for every normal a byte
// triple can hold under ordinary and extreme light terms, and for rows of
// awkward heights over awkward pixel sizes (the plain loops meet the pixel
// rules in test_Light).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "calc/derived/DryLight.h"

namespace
{
const char* Name(DryLightKernel k)
{
    switch (k)
    {
    case DryLightKernel::Portable:
        return "portable";
    case DryLightKernel::Avx2:
        return "256-bit";
    case DryLightKernel::Avx512:
        return "512-bit";
    }
    return "?";
}

// Terms that take kernels up to widest.
DryLightTerms Narrowed(const DryLightTerms& t, DryLightKernel widest)
{
    DryLightTerms n = t;
    n.Widest = widest;
    return n;
}

// How many bytes of two outputs differ.
template <typename T> size_t Differences(const std::vector<T>& a, const std::vector<T>& b)
{
    size_t count = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        count += a[i] != b[i];
    return count;
}

// The wider kernels this processor has (none on others: the test then
// checks nothing and says so).
std::vector<DryLightKernel> WideKernels()
{
    std::vector<DryLightKernel> all;
    for (DryLightKernel k : {DryLightKernel::Avx2, DryLightKernel::Avx512})
        if (calc_DryLightKernel(k) == k)
            all.push_back(k);
    return all;
}

float LengthOf(float x, float y, float z)
{
    return std::sqrt(static_cast<float>(static_cast<int>(x * x + y * y + z * z)));
}

DryLightTerms Terms(float skyShare, float h, float vx, float vy, float vz)
{
    return {
        {140.0f, 160.0f, 200.0f}, {255.0f, 240.0f, 220.0f}, {vx, vy, vz}, LengthOf(vx, vy, vz), skyShare, h};
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

const struct
{
    const char* Name;
    DryLightTerms T;
} kTerms[] = {
    {"a low sun", Terms(0.33f, 0.77f, 60.0f, -60.0f, 72.0f)},
    {"the sun from below", Terms(0.2f, 1.5f, 10.0f, -20.0f, -127.0f)},
    {"a negative sky", Terms(-0.4f, 0.9f, 0.0f, 0.0f, 127.0f)},
    {"no light vector", Terms(0.3f, 0.7f, 0.0f, 0.0f, 0.0f)},
    {"shares just past a byte's worth of light", Terms(3.0e6f, -4.0e7f, 90.0f, 5.0f, 88.0f)},
    {"shares past an int's worth, of either sign", Terms(1.0e7f, -6.0e6f, 90.0f, 5.0f, 88.0f)},
    {"shares beyond an int", Terms(1.0e30f, 1.0e30f, -33.0f, 70.0f, 100.0f)},
    {"shares not a number", Terms(kNaN, kInf, 50.0f, 50.0f, 50.0f)},
    {"a light vector longer than its length",
     {{140.0f, 160.0f, 200.0f}, {255.0f, 240.0f, 220.0f}, {127.0f, 127.0f, 127.0f}, 1.0f, 1.0f, 1.0e6f}},
    {"colours beyond a byte",
     {{-300.0f, 1.0e4f, 0.5f}, {7.0e3f, -1.0f, 255.0f}, {1.0f, 2.0f, 3.0f}, LengthOf(1, 2, 3), 0.5f, 0.5f}},
};

TEST(DryLightKernels, EveryNormalIsLitAsThePlainLoopsLightIt)
{
    const auto wide = WideKernels();
    if (wide.empty())
        GTEST_SKIP() << "this processor has no wider kernel";
    // Every byte triple, x fastest, in runs of 1 .. 40 pixels so that every
    // kernel's short ends are taken too.
    std::vector<uint8_t> tn(3u << 24);
    for (uint32_t i = 0; i < (1u << 24); ++i)
    {
        tn[3 * i] = static_cast<uint8_t>(i);
        tn[3 * i + 1] = static_cast<uint8_t>(i >> 8);
        tn[3 * i + 2] = static_cast<uint8_t>(i >> 16);
    }
    const auto light = [&](const DryLightTerms& t)
    {
        std::vector<uint8_t> lm(tn.size());
        int run = 1;
        for (size_t px = 0; px < (1u << 24); px += run, run = run % 40 + 1)
            calc_DryLightRun(t, tn.data() + 3 * px, lm.data() + 3 * px,
                             static_cast<int>(std::min<size_t>(run, (1u << 24) - px)));
        return lm;
    };
    for (const auto& c : kTerms)
    {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> expected;
        expected = light(Narrowed(c.T, DryLightKernel::Portable));
        for (DryLightKernel k : wide)
        {
            SCOPED_TRACE(Name(k));
            const std::vector<uint8_t> lm = light(Narrowed(c.T, k));
            size_t wrong = 0;
            for (size_t i = 0; i < lm.size(); ++i)
                if (lm[i] != expected[i] && ++wrong <= 3)
                    ADD_FAILURE() << "normal (" << int(int8_t(tn[i / 3 * 3])) << ", "
                                  << int(int8_t(tn[i / 3 * 3 + 1])) << ", " << int(int8_t(tn[i / 3 * 3 + 2]))
                                  << ") channel " << i % 3 << ": " << int(lm[i]) << " for "
                                  << int(expected[i]);
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// Three rows of heights, a pixel of margin at either end.
struct Rows
{
    std::vector<float> Up, Row, Down;
};

Rows Heights(int width, const std::function<float(int, int)>& f)
{
    Rows r{std::vector<float>(width), std::vector<float>(width), std::vector<float>(width)};
    for (int x = 0; x < width; ++x)
    {
        r.Up[x] = f(x, 0);
        r.Row[x] = f(x, 1);
        r.Down[x] = f(x, 2);
    }
    return r;
}

// A float of any sign and exponent (never NaN or infinite) from a
// sequence of integers.
float AnyFloat(uint32_t i)
{
    uint32_t bits = i * 2654435761u ^ (i >> 7) * 40503u;
    if ((bits >> 23 & 0xff) == 0xff)
        bits &= ~(1u << 23);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(DryLightKernels, RowsOfNormalsAndLightAreThePlainLoopsBytes)
{
    const auto wide = WideKernels();
    if (wide.empty())
        GTEST_SKIP() << "this processor has no wider kernel";
    constexpr int kWidth = 160;
    const struct
    {
        const char* Name;
        std::function<float(int, int)> F;
    } heights[] = {
        {"hills",
         [](int x, int y) { return 30.0f * std::sin(x * 0.21f + y) + 4.0f * std::cos(x * 0.7f - 2 * y); }},
        {"flats and cliffs", [](int x, int y)
         { return (x / 9 + y) % 3 == 0 ? 12.5f
                  : (x / 9) % 2 == 0   ? 12.5f
                                       : 1.0e4f * (x % 5); }},
        {"subnormal", [](int x, int y) { return 1.0e-42f * static_cast<float>((x + y) % 4); }},
        {"differences that overflow", [](int x, int y) { return (x + y) % 2 ? 3.0e38f : -3.0e38f; }},
        {"any exponent", [](int x, int y) { return AnyFloat(static_cast<uint32_t>(x * 3 + y)); }},
        {"not a number and infinities",
         [](int x, int y)
         {
             const int k = (x * 7 + y * 3) % 23;
             return k == 0 ? kNaN : k == 5 ? kInf : k == 11 ? -kInf : static_cast<float>(x % 13 - y);
         }},
    };
    // Pixel sizes: the usual, a power of two, one whose reciprocal is
    // inexact, ones that make slopes huge or vanish, none and a negative.
    const double dens[] = {15.0, 2.0, 0.6, 1.0e-30, 1.0e30, 0.0, -2.5};
    // Whole runs, short ends and a lone step; from a pixel in, so that the
    // left neighbour is in the row.
    const struct
    {
        int X0, N;
    } spans[] = {{1, kWidth - 2}, {5, 13}, {2, 8}, {3, 1}};
    for (const auto& hc : heights)
    {
        SCOPED_TRACE(hc.Name);
        const Rows r = Heights(kWidth, hc.F);
        for (size_t j = 0; j < std::size(dens); ++j)
            for (const auto& span : spans)
                for (const DryLightTerms* light :
                     {static_cast<const DryLightTerms*>(nullptr), &kTerms[0].T, &kTerms[4].T})
                {
                    const double den = dens[j];
                    const double denY = dens[(j + 2) % std::size(dens)];
                    SCOPED_TRACE("pixel sizes " + std::to_string(den) + ", " + std::to_string(denY) +
                                 ", from " + std::to_string(span.X0) + ", " + std::to_string(span.N) +
                                 (light ? " lit" : " unlit"));
                    // Unlit, the kernel is the call's; lit, the light's.
                    const auto run = [&](int8_t* tn, uint8_t* lm, DryLightKernel k) {
                        const DryLightTerms lit = light ? Narrowed(*light, k) : DryLightTerms{};
                        calc_TN_InnerRun(r.Up.data(), r.Row.data(), r.Down.data(), span.X0, span.N, den, denY,
                                         tn, light ? &lit : nullptr, lm, light ? DryLightKernel::Avx512 : k);
                    };
                    std::vector<int8_t> tn0(3 * kWidth), tn(3 * kWidth);
                    std::vector<uint8_t> lm0(3 * kWidth), lm(3 * kWidth);
                    run(tn0.data(), lm0.data(), DryLightKernel::Portable);
                    for (DryLightKernel k : wide)
                    {
                        SCOPED_TRACE(Name(k));
                        std::fill(tn.begin(), tn.end(), int8_t{0});
                        std::fill(lm.begin(), lm.end(), uint8_t{0});
                        run(tn.data(), lm.data(), k);
                        EXPECT_EQ(Differences(tn, tn0), 0u);
                        EXPECT_EQ(Differences(lm, lm0), 0u);
                    }
                }
    }
}
} // namespace

TEST(DryLightKernels, AMillionGentleSlopesGiveThePlainLoopsBytes)
{
    // A slope a unit in the last place off moves a component's byte only
    // where 128 c is that close to a whole number: a few pixels in a million
    // random gentle slopes over pixel sizes with inexact reciprocals.
    const auto wide = WideKernels();
    if (wide.empty())
        GTEST_SKIP() << "this processor has no wider kernel";
    constexpr int kWidth = 2050;
    constexpr int kRows = 512;
    std::vector<float> heights(static_cast<size_t>(kWidth) * kRows);
    uint32_t seed = 12345;
    for (float& h : heights)
    {
        seed = seed * 1664525u + 1013904223u;
        h = static_cast<float>(seed >> 8) * 0x1p-24f;
    }
    const auto run = [&](std::vector<int8_t>& tn, std::vector<uint8_t>& lm, DryLightKernel k)
    {
        const DryLightTerms lit = Narrowed(kTerms[0].T, k);
        for (int y = 1; y + 1 < kRows; ++y)
        {
            const float* row = heights.data() + static_cast<size_t>(y) * kWidth;
            const size_t at = static_cast<size_t>(y) * 3 * kWidth;
            calc_TN_InnerRun(row - kWidth, row, row + kWidth, 1, kWidth - 2, y % 2 ? 0.6 : 1.4,
                             y % 3 ? 0.7 : 1.1, tn.data() + at, &lit, lm.data() + at);
        }
    };
    std::vector<int8_t> tn0(heights.size() * 3), tn(heights.size() * 3);
    std::vector<uint8_t> lm0(heights.size() * 3), lm(heights.size() * 3);
    run(tn0, lm0, DryLightKernel::Portable);
    for (DryLightKernel k : wide)
    {
        SCOPED_TRACE(Name(k));
        run(tn, lm, k);
        EXPECT_EQ(Differences(tn, tn0), 0u);
        EXPECT_EQ(Differences(lm, lm0), 0u);
    }
}
