/*
 * Pins down the numeric behaviour of the maths helpers and the small value types. Library wrappers
 * are also tried outside their domain, where NaN or infinity is the wanted result. The random
 * tests share one global generator: mySRand sets its state, each draw moves it one step, and
 * myRandReserve sets a block of steps aside for a CRandStream to replay. The other tests cover
 * ramps, minimum and maximum, normals, vectors, matrices, colours, rectangles and lattice noise,
 * comparing exactly or within a tolerance.
 */
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

#include "base/M4TRMath.h"
#include "base/ValueTypes.h"

namespace
{
void ExpectVecNear(const vector3f& v, float x, float y, float z, float eps = 1e-6f)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

vector3f Row(const matrix3f& m, int r)
{
    // The matrix is stored row after row, so row 2 is m[6], m[7] and m[8].
    return {m.m[3 * r], m.m[3 * r + 1], m.m[3 * r + 2]};
}

float Dot(const vector3f& a, const vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Both NaN, or the same value with the same sign (so +0 and -0 differ).
bool SameFloat(float a, float b)
{
    // NaN is unequal even to itself, so without this branch two NaNs would count as different.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}
} // namespace

TEST(M4TRMath, WrappersBehaveAsTheRunTimeLibraryOutsideTheDomainToo)
{
    EXPECT_TRUE(std::isnan(mySqrt(-1.0)));
    EXPECT_EQ(mySqrt(2.25), 1.5);
    EXPECT_EQ(myPow(2.0, 10.0), 1024.0);
    EXPECT_EQ(myPow(0.0, -1.0), std::numeric_limits<double>::infinity());
    // A negative base with a fractional exponent gives NaN, although -8 has the real cube root -2.
    EXPECT_TRUE(std::isnan(myPow(-8.0, 1.0 / 3.0)));
    EXPECT_EQ(myLog(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(myLog(-1.0)));
    EXPECT_EQ(myLog10(1000.0), std::log10(1000.0));
    EXPECT_EQ(myExp(1.0), std::exp(1.0));
    EXPECT_EQ(myExp(1000.0), std::numeric_limits<double>::infinity());
}

TEST(M4TRMath, RandomGeneratorIs15BitAndRepeatsItsSequenceForASeed)
{
    // The classic sequence of this generator for seed 1.
    mySRand(1);
    EXPECT_EQ(myRandInt(), 41);
    EXPECT_EQ(myRandInt(), 18467);
    EXPECT_EQ(myRandInt(), 6334);

    mySRand(12345);
    std::vector<int> first;
    // Each starts at the opposite end of the range, so the first draw already replaces them.
    int lo = MYRAND_MAX, hi = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const int v = myRandInt();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, MYRAND_MAX);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (i < 100)
            first.push_back(v);
    }
    // 200000 draws over 32768 values hit each about six times, so a generator that covers its
    // range comes close to both ends.
    EXPECT_LT(lo, 10);
    EXPECT_GT(hi, MYRAND_MAX - 10);

    mySRand(12345);
    for (int v : first)
        ASSERT_EQ(myRandInt(), v);
}

TEST(M4TRMath, RandFloatsAreTheIntegerScaledToTheirRange)
{
    for (unsigned seed : {1u, 7u, 99u, 4242u})
    {
        // Seeding again before each call makes all three functions use the same draw, so their
        // results can be compared.
        mySRand(seed);
        const int i = myRandInt();
        mySRand(seed);
        EXPECT_EQ(myRand(), float(i) / 32767.0f);
        mySRand(seed);
        // The draw is stretched to -1 to 1: 0 gives -1 and 32767 gives 1, both ends included.
        EXPECT_EQ(myRandSigned(), 2.0f * (float(i) / 32767.0f) - 1.0f);
    }
    mySRand(3);
    for (int k = 0; k < 10000; ++k)
    {
        const float r = myRand();
        ASSERT_TRUE(r >= 0.0f && r <= 1.0f);
        const float s = myRandSigned();
        ASSERT_TRUE(s >= -1.0f && s <= 1.0f);
    }
}

TEST(M4TRMath, ConcurrentDrawsNeitherLoseNorRepeatGeneratorSteps)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20000;
    mySRand(777);
    std::vector<int> expected;
    for (int i = 0; i < kThreads * kPerThread; ++i)
        expected.push_back(myRandInt());

    mySRand(777);
    // Sized before the threads start, so each thread appends to a vector of its own and the outer
    // one never moves.
    std::vector<std::vector<int>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&drawn, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                    drawn[t].push_back(myRandInt());
            });
    for (auto& th : threads)
        th.join();

    std::vector<int> all;
    for (const auto& d : drawn)
        all.insert(all.end(), d.begin(), d.end());
    // How the threads interleave is not fixed, so only the sorted numbers can be compared. A lost
    // or repeated step would still change them.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

TEST(M4TRMath, AReservedBlockOfDrawsIsWhatDrawingInOrderGives)
{
    mySRand(2024);
    std::vector<int> expected;
    for (int i = 0; i < 5000; ++i)
        expected.push_back(myRandInt());
    // The draw after the block, number 5001, which shows where the generator must go on.
    const int after = myRandInt();

    mySRand(2024);
    // The returned value is the state at the start of the block, from which a stream can replay
    // it.
    const uint32_t start = myRandReserve(5000);
    // The global generator continues after the block.
    EXPECT_EQ(myRandInt(), after);
    // Any part of the block, reached by skipping, draws the same numbers.
    for (uint64_t from : {uint64_t{0}, uint64_t{1}, uint64_t{777}, uint64_t{4096}, uint64_t{4999}})
    {
        CRandStream stream(start);
        stream.Skip(from);
        // The upper limit stops at the end of the block: from 4999 a single number is compared.
        for (uint64_t i = from; i < std::min<uint64_t>(from + 50, 5000); ++i)
            ASSERT_EQ(stream.NextInt(), expected[i]) << from << " " << i;
    }
    // The floats are those of myRand() and myRandSigned().
    mySRand(2024);
    const float f = myRand();
    const float s = myRandSigned();
    mySRand(2024);
    // Two steps are reserved because Next and NextSigned take one each.
    CRandStream floats(myRandReserve(2));
    EXPECT_EQ(floats.Next(), f);
    EXPECT_EQ(floats.NextSigned(), s);
}

TEST(M4TRMath, CosRampUsesTheFiveDecimalPi)
{
    // 3.14159 is about 2.65e-6 short of pi. The middle therefore lies a little above a half and
    // the start a little above 0, while the end is exactly 1.
    EXPECT_FLOAT_EQ(myCosRamp(0.5f), 0.5000007f);
    EXPECT_NE(myCosRamp(0.5f), 0.5f);
    EXPECT_EQ(myCosRamp(1.0f), 1.0f);
    EXPECT_GT(myCosRamp(0.0f), 0.0f);
    EXPECT_LT(myCosRamp(0.0f), 1e-11f);
    EXPECT_LT(myCosRamp(0.25f), myCosRamp(0.75f));
}

TEST(M4TRMath, ExpRampPassesAQuarterHalfAndThreeQuartersAtMinusWZeroAndW)
{
    for (float w : {0.1f, 1.0f, 7.5f, 100.0f})
    {
        // The inputs are multiples of w, so the same results hold for every width.
        EXPECT_EQ(myExpRamp(0.0f, w), 0.5f) << "w " << w;
        EXPECT_NEAR(myExpRamp(-w, w), 0.25f, 1e-6f) << "w " << w;
        EXPECT_NEAR(myExpRamp(w, w), 0.75f, 1e-6f) << "w " << w;
        EXPECT_LT(myExpRamp(-10 * w, w), 0.001f);
        EXPECT_GT(myExpRamp(10 * w, w), 0.999f);
    }
}

TEST(M4TRMath, MinMaxReturnTheSecondArgumentForEqualValuesAndNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float a, b, min, max;
    };
    const Case cases[] = {
        {1.0f, 2.0f, 1.0f, 2.0f},    {2.0f, 1.0f, 1.0f, 2.0f},
        {0.0f, -0.0f, -0.0f, -0.0f}, // equal: the second one, sign included
        {-0.0f, 0.0f, 0.0f, 0.0f},   {nan, 1.0f, 1.0f, 1.0f},
        {1.0f, nan, nan, nan},
    };
    for (const Case& c : cases)
    {
        // SameFloat is needed because EXPECT_EQ takes 0 and -0 as equal and two NaNs as different.
        // A comparison with NaN is false, so the second argument wins: myMinF(nan, 1) is 1,
        // myMinF(1, nan) is NaN.
        EXPECT_TRUE(SameFloat(myMinF(c.a, c.b), c.min)) << c.a << ", " << c.b;
        EXPECT_TRUE(SameFloat(myMaxF(c.a, c.b), c.max)) << c.a << ", " << c.b;
    }
}

TEST(M4TRMath, TerrainNormalProductsUseTheSignedComponents)
{
    const vector3c up{0, 0, 127};
    const vector3c east{127, 0, 0};
    const vector3c down{0, 0, -127};
    const vector3c slope{-50, 30, 100};
    // DotTN does not scale to unit length: 127 * 127 = 16129.
    EXPECT_EQ(DotTN(up, up), 16129.0f);
    // -50 * -128 = 6400 comes out only if both bytes are read as signed.
    EXPECT_EQ(DotTN(slope, vector3c{-128, 1, 2}), 6400.0f + 30.0f + 200.0f);
    EXPECT_NEAR(CosAngleTN(slope, slope), 1.0f, 1e-6f);
    EXPECT_NEAR(CosAngleTN(up, down), -1.0f, 1e-6f);
    EXPECT_EQ(CosAngleTN(up, east), 0.0f);
    EXPECT_NEAR(CosAngleTN(up, vector3c{127, 0, 127}), std::sqrt(0.5f), 1e-6f);
    // A zero pixel has no direction: 0 rather than a division by zero.
    EXPECT_EQ(CosAngleTN(vector3c{0, 0, 0}, up), 0.0f);
    EXPECT_EQ(CosAngleTN(up, vector3c{0, 0, 0}), 0.0f);
}

TEST(ValueTypes, VectorOperations)
{
    const vector3f a(3.0f, 4.0f, 0.0f);
    EXPECT_EQ(a.Length(), 5.0f);
    ExpectVecNear(vector3f::Normalised(a), 0.6f, 0.8f, 0.0f);
    ExpectVecNear(vector3f::Scale(a, -2.0f), -6.0f, -8.0f, 0.0f);
    ExpectVecNear(vector3f::Add(a, vector3f(1.0f, -1.0f, 2.5f)), 4.0f, 3.0f, 2.5f);
    ExpectVecNear(vector3f::Cross(vector3f(1, 0, 0), vector3f(0, 1, 0)), 0, 0, 1);
    ExpectVecNear(vector3f::Cross(vector3f(1, 2, 3), vector3f(4, 5, 6)), -3, 6, -3);

    const vector3f zero = vector3f::Normalised(vector3f(0, 0, 0));
    // A zero vector stays zero; dividing by its length would give NaN.
    EXPECT_TRUE(zero.x == 0 && zero.y == 0 && zero.z == 0 && !std::isnan(zero.x));
}

TEST(ValueTypes, TransformSumsTheRowsWeightedByTheVector)
{
    matrix3f m{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    ExpectVecNear(matrix3f::Transform(m, vector3f(1, 0, 0)), 1, 2, 3);
    ExpectVecNear(matrix3f::Transform(m, vector3f(0, 0, 1)), 7, 8, 9);
    // The first component is 1 * 1 + 10 * 4 + 100 * 7 = 741. Weighting columns instead of rows
    // would give 321.
    ExpectVecNear(matrix3f::Transform(m, vector3f(1, 10, 100)), 741, 852, 963);
}

TEST(ValueTypes, BasisFromNormalIsOrthonormalForEveryDirectionIncludingTheXAxis)
{
    // The inputs need not have unit length. Those along x, and the one only 1e-9 off it, are the
    // hard cases, since their cross product with the x axis is zero or nearly so.
    const vector3f normals[] = {
        {0, 0, 1}, {0, 0, -3}, {0.3f, -0.5f, 0.8f}, {0, 1, 0},
        {1, 0, 0}, {-2, 0, 0}, {1, 1e-9f, 0},       {5, 2, -1},
    };
    for (const vector3f& n : normals)
    {
        SCOPED_TRACE(testing::Message() << "n = (" << n.x << ", " << n.y << ", " << n.z << ")");
        matrix3f m{};
        m.BasisFromNormal(n);
        const vector3f nn = vector3f::Normalised(n);
        ExpectVecNear(Row(m, 2), nn.x, nn.y, nn.z);
        for (int r = 0; r < 3; ++r)
        {
            EXPECT_NEAR(Row(m, r).Length(), 1.0f, 1e-5f) << "row " << r;
            for (int s = r + 1; s < 3; ++s)
                EXPECT_NEAR(Dot(Row(m, r), Row(m, s)), 0.0f, 1e-5f) << "rows " << r << ", " << s;
        }
        // Same handedness everywhere: row 0 x row 1 = row 2.
        const vector3f c = vector3f::Cross(Row(m, 0), Row(m, 1));
        ExpectVecNear(c, nn.x, nn.y, nn.z, 1e-5f);
        // The basis maps "up" in tangent space onto the normal.
        const vector3f up = matrix3f::Transform(m, vector3f(0, 0, 1));
        ExpectVecNear(up, nn.x, nn.y, nn.z);
    }
}

TEST(ValueTypes, BasisFromNormalKeepsTheXAxisHelperAwayFromTheXAxis)
{
    // Row 1 is n x (1,0,0), normalised, for every normal not along x.
    const vector3f n(0.3f, -0.5f, 0.8f);
    matrix3f m{};
    m.BasisFromNormal(n);
    const vector3f t = vector3f::Normalised(vector3f::Cross(vector3f::Normalised(n), vector3f(1, 0, 0)));
    ExpectVecNear(Row(m, 1), t.x, t.y, t.z);
}

TEST(ValueTypes, ColourAndWindowsColourValue)
{
    colour c{};
    // Red is the lowest byte, so 0x11 is red and 0x33 blue.
    c.FromCOLORREF(0xAA332211u); // the top byte is not part of the colour
    EXPECT_EQ(c.r, 0x11);
    EXPECT_EQ(c.g, 0x22);
    EXPECT_EQ(c.b, 0x33);
    EXPECT_EQ(c.ToCOLORREF(), 0x00332211u);
    EXPECT_EQ(colour().FromRGB(255, 128, 1).ToCOLORREF(), 255u + 128u * 256u + 1u * 65536u);
}

TEST(ValueTypes, RectSetTakesCornersButStoresBothXFirst)
{
    rect32 r{};
    // The arguments are x1, y1, x2, y2. Filling the fields in their stored order would put 2 into
    // x2.
    r.Set(1, 2, 3, 4);
    EXPECT_EQ(r.x1, 1);
    EXPECT_EQ(r.x2, 3);
    EXPECT_EQ(r.y1, 2);
    EXPECT_EQ(r.y2, 4);
}

TEST(M4TRMath, PerlinLatticeNoiseReferenceValues)
{
    EXPECT_FLOAT_EQ(PerlinLatticeNoise(0, 0, 0), -0.28179097f);
    EXPECT_FLOAT_EQ(PerlinLatticeNoise(1, 0, 0), -0.22637305f);
    EXPECT_FLOAT_EQ(PerlinLatticeNoise(0, 1, 0), 0.20434399f);
    // The key only shifts the lattice along x: x = -3 with key 5 equals x = 2 with key 0.
    for (int key : {1, 5, -17, 32767})
        for (int x = -3; x <= 3; ++x)
            EXPECT_EQ(PerlinLatticeNoise(x, 2, key), PerlinLatticeNoise(x + key, 2, 0)) << key << ", " << x;
    for (int y = -50; y < 50; ++y)
        for (int x = -50; x < 50; ++x)
        {
            // The large factors spread the samples widely, on both sides of zero, to test the
            // range far from the origin.
            const float v = PerlinLatticeNoise(x * 9973, y * 7919, 12345);
            ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << x << ", " << y;
        }
}
