#include <cmath>

#include <gtest/gtest.h>

#include "vars/CPerlinGen.h"

TEST(CPerlinGen, LatticeNoiseHasItsReferenceValuesAndKeyShift)
{
    EXPECT_FLOAT_EQ(CPerlinGen::Noise(0, 0, 0), -0.28179097f);
    EXPECT_FLOAT_EQ(CPerlinGen::Noise(1, 0, 0), -0.22637305f);
    EXPECT_FLOAT_EQ(CPerlinGen::Noise(0, 1, 0), 0.20434399f);
    EXPECT_EQ(CPerlinGen::Noise(5, 3, 7), CPerlinGen::Noise(12, 3, 0));
}

TEST(CPerlinGen, InterpolatedNoiseMeetsTheLatticeAtIntegerPoints)
{
    CPerlinGen g;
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
    CPerlinGen many, three, two;
    many.Init(0.25f, 10, 0.5f, 2.0f, 7);
    three.Init(0.25f, 2, 0.5f, 2.0f, 7);
    two.Init(0.25f, 1, 0.5f, 2.0f, 7);
    for (int x : {0, 3, 17})
        for (int y : {1, 9})
        {
            EXPECT_EQ(many.PerlinPixel(x, y), three.PerlinPixel(x, y));
            const double octave2 = three.InterpolatedNoise(1.0 * x, 1.0 * y) * 0.25 * 2.0;
            EXPECT_NEAR(three.PerlinPixel(x, y) - two.PerlinPixel(x, y), octave2, 1e-5);
        }

    CPerlinGen none;
    none.Init(0.25f, -1, 0.5f, 2.0f, 7);
    EXPECT_EQ(none.PerlinPixel(3, 4), 0.0f);
    CPerlinGen flat;
    flat.Init(0.0f, 1000000, 0.5f, 1.0f, 0); // ends although no octave gets finer
    EXPECT_TRUE(std::isfinite(flat.PerlinPixel(3, 4)));
}
