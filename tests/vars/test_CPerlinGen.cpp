/*
 * Checks gradual noise built from a keyed integer lattice: Noise gives the lattice values,
 * InterpolatedNoise blends them between the points, and PerlinPixel sums octaves of the blend.
 * PerlinBlock must give the same floats as PerlinPixel for a whole rectangle, with or without a
 * weights object kept between calls. The tests climb in that order, so the first one to fail
 * points at the lowest broken layer.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "vars/CPerlinGen.h"

TEST(CPerlinGen, LatticeNoiseHasItsReferenceValuesAndKeyShift)
{
    // Fixed values pin the lattice function itself, which comparisons between the methods could
    // not do. EXPECT_FLOAT_EQ tolerates differences of up to four units in the last place.
    EXPECT_FLOAT_EQ(CPerlinGen::Noise(0, 0, 0), -0.28179097f);
    EXPECT_FLOAT_EQ(CPerlinGen::Noise(1, 0, 0), -0.22637305f);
    EXPECT_FLOAT_EQ(CPerlinGen::Noise(0, 1, 0), 0.20434399f);
    // The key acts as a shift along x: 5 with key 7 lands on the same value as 5 + 7 = 12 with key
    // 0.
    EXPECT_EQ(CPerlinGen::Noise(5, 3, 7), CPerlinGen::Noise(12, 3, 0));
}

TEST(CPerlinGen, InterpolatedNoiseMeetsTheLatticeAtIntegerPoints)
{
    CPerlinGen g;
    // Only the key matters for the checks below. The frequency of 0.5 is not applied by
    // InterpolatedNoise, whose arguments are lattice coordinates: (4, 2) is compared with the
    // lattice point (4, 2).
    g.Init(0.5f, 3, 0.5f, 1.0f, 42);
    for (int x : {-3, 0, 4})
        for (int y : {-1, 0, 2})
            EXPECT_FLOAT_EQ(g.InterpolatedNoise(x, y), CPerlinGen::Noise(x, y, 42)) << x << "," << y;
    // Halfway between two lattice points along x: their mean.
    EXPECT_NEAR(g.InterpolatedNoise(0.5, 0.0), (CPerlinGen::Noise(0, 0, 42) + CPerlinGen::Noise(1, 0, 42)) / 2, 1e-5);
    // Truncation toward zero: -0.5 blends the lattice points 0 and 1.
    EXPECT_NEAR(g.InterpolatedNoise(-0.5, 0.0), (CPerlinGen::Noise(0, 0, 42) + CPerlinGen::Noise(1, 0, 42)) / 2, 1e-5);
}

TEST(CPerlinGen, PerlinPixelSumsOnlyOctavesUpToOneCyclePerPixel)
{
    // The octave argument is the last index, so 2 means three octaves. The frequency doubles from
    // 0.25 to 0.5 and 1.0; the next would be 2.0, above one cycle per pixel. That is why a limit
    // of 10 gives exactly the same sum as a limit of 2.
    CPerlinGen many, three, two;
    many.Init(0.25f, 10, 0.5f, 2.0f, 7);
    three.Init(0.25f, 2, 0.5f, 2.0f, 7);
    two.Init(0.25f, 1, 0.5f, 2.0f, 7);
    for (int x : {0, 3, 17})
        for (int y : {1, 9})
        {
            EXPECT_EQ(many.PerlinPixel(x, y), three.PerlinPixel(x, y));
            // The third octave on its own: frequency 0.25 * 4 = 1, so the pixel position is used
            // directly, and weight 0.5 * 0.5 = 0.25 times the amplitude 2.
            const double octave2 = three.InterpolatedNoise(1.0 * x, 1.0 * y) * 0.25 * 2.0;
            EXPECT_NEAR(three.PerlinPixel(x, y) - two.PerlinPixel(x, y), octave2, 1e-5);
        }

    CPerlinGen none;
    // A last index of -1 leaves no octave to add, so the sum is exactly 0.
    none.Init(0.25f, -1, 0.5f, 2.0f, 7);
    EXPECT_EQ(none.PerlinPixel(3, 4), 0.0f);
    CPerlinGen flat;
    // Doubling zero gives zero, so the frequency limit used above can never stop this sum.
    flat.Init(0.0f, 1000000, 0.5f, 1.0f, 0); // ends although no octave gets finer
    EXPECT_TRUE(std::isfinite(flat.PerlinPixel(3, 4)));
}

TEST(CPerlinGen, PerlinBlockGivesPerlinPixelBitForBit)
{
    // Each row aims at a different path through the block code. For the frequency 1/150, octave 7
    // has 128/150 = 0.85 cycles per pixel and octave 8 would have 1.71, so the sum stops well
    // before the 12 asked for.
    struct Case
    {
        float Frequency;
        int Octaves;
        float Persistence;
        int Key;
        int X0, Y0, Nx, Ny;
    } const cases[] = {
        {1.0f / 4096, 8, 0.5f, 7, 0, 0, 100, 77},      // the coarse octaves of a large map; ragged chunks
        {1.0f / 150, 12, 0.45f, 123456, 31, 64, 70, 33}, // stops at the octave finer than a pixel
        {0.37f, 3, 0.7f, -5, -50, -33, 70, 65},        // negative positions truncate toward zero
        {0.9999f, 2, 2.0f, 0, -3, -3, 7, 9},           // a lattice line at nearly every pixel
        {-0.25f, 4, 0.5f, 1, -20, 5, 40, 40},          // lattice indices falling along the block
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "frequency " << c.Frequency);
        CPerlinGen g;
        g.Init(c.Frequency, c.Octaves, c.Persistence, 37.5f, c.Key);
        // The rows are three floats longer than the block and prefilled with -999, so a write
        // beyond column Nx - 1 can be seen.
        const int stride = c.Nx + 3;
        std::vector<float> out(static_cast<size_t>(stride) * c.Ny, -999.0f);
        g.PerlinBlock(c.X0, c.Y0, c.Nx, c.Ny, out.data(), stride);
        int mismatches = 0;
        for (int y = 0; y < c.Ny; ++y)
        {
            for (int x = 0; x < c.Nx; ++x)
            {
                const float expected = g.PerlinPixel(c.X0 + x, c.Y0 + y);
                const float got = out[static_cast<size_t>(y) * stride + x];
                // Comparing the bytes is stricter than comparing the values: 0.0 and -0.0 would
                // count as different. All mismatches are counted, but only the first three are
                // printed.
                if (std::memcmp(&expected, &got, sizeof(float)) != 0 && ++mismatches <= 3)
                    ADD_FAILURE() << "pixel " << c.X0 + x << ", " << c.Y0 + y << ": " << got << " != " << expected;
            }
            EXPECT_EQ(out[static_cast<size_t>(y) * stride + c.Nx], -999.0f) << "wrote past the row";
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(CPerlinGen, SharedWeightsFollowTheFrequencyPlaceAndOctavesOfEachBlock)
{
    // One weights object through a sequence of blocks: generators that
    // differ only in key, persistence and octaves; a block below (columns
    // kept, rows new); one beside; another frequency; fewer octaves, then
    // more than were made.
    struct Case
    {
        float Frequency;
        int Octaves;
        float Persistence;
        int Key;
        int X0, Y0, Nx, Ny;
    } const cases[] = {
        {0.01f, 4, 0.5f, 1, 128, 64, 64, 16},  {0.01f, 4, 0.6f, 2, 128, 64, 64, 16},
        {0.01f, 6, 0.5f, 3, 128, 64, 64, 16},  {0.01f, 2, 0.5f, 4, 128, 64, 64, 16},
        {0.01f, 4, 0.5f, 5, 128, 80, 64, 16},  {0.01f, 4, 0.5f, 6, 192, 80, 64, 16},
        {0.01f, 4, 0.5f, 6, 192, 80, 40, 7},   {0.003f, 3, 0.5f, 7, 192, 80, 64, 16},
        {0.03f, 8, 0.5f, 8, 192, 80, 64, 16},  {0.03f, 1, 0.5f, 8, 192, 96, 64, 16},
    };
    // Made once, outside the loop, so each block meets the weights left by the block before it.
    // The order of the cases is therefore part of the test: weights kept by mistake show up as
    // wrong pixels in a later case.
    CPerlinWeights weights;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "frequency " << c.Frequency << ", key " << c.Key);
        CPerlinGen g;
        g.Init(c.Frequency, c.Octaves, c.Persistence, 3.0f, c.Key);
        std::vector<float> out(static_cast<size_t>(c.Nx) * c.Ny);
        g.PerlinBlock(c.X0, c.Y0, c.Nx, c.Ny, out.data(), c.Nx, weights);
        int mismatches = 0;
        for (int y = 0; y < c.Ny; ++y)
            for (int x = 0; x < c.Nx; ++x)
            {
                // PerlinPixel is not given the weights object, which makes it an independent
                // reference for the block.
                const float expected = g.PerlinPixel(c.X0 + x, c.Y0 + y);
                const float got = out[static_cast<size_t>(y) * c.Nx + x];
                if (std::memcmp(&expected, &got, sizeof(float)) != 0 && ++mismatches <= 3)
                    ADD_FAILURE() << "pixel " << c.X0 + x << ", " << c.Y0 + y << ": " << got << " != " << expected;
            }
        EXPECT_EQ(mismatches, 0);
    }
}
