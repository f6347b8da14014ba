// Gradient and curvature maps: exact values on planes and ridges, the flags,
// borders and wrap, the fast row pass against the per-pixel rule, parallel
// runs, the argument checks, outputs that do not fit, the one-pixel gradient
// against the slope services, and the registered names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/GradCurv.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"

using namespace m4tr::test;

namespace
{
// Rough ground of a fixed seed.
void FillRandom(CMapWrap& map, unsigned seed)
{
    // Seeding on each call makes the ground depend on the seed alone, so two tests cannot disturb
    // each other through the draws they make.
    mySRand(seed);
    Fill(map, [](int, int) { return static_cast<float>(myRandInt()) / 100.0f; });
}

// Adds nothing to the base fixture; its own name only keeps these tests together in the test
// listing.
class GradCurvTest : public CalcWorkersTest
{
};

TEST_F(GradCurvTest, PlaneRisingAlongXGivesItsSlopeEverywhereAndNoCurvature)
{
    struct Case
    {
        // The heights stay the same in every case, so a scale of 10 has to turn the rise of 2 per
        // column into 2 / 10 = 0.2.
        float Scale;
        uint32_t Flags;
        // Slope expected at every pixel, in degrees when the flags ask for them. The ground is
        // level along y, so leaving out y changes nothing and leaving out x leaves 0.
        float Gradient;
    } const cases[] = {
        {1.0f, 0, 2.0f},
        {10.0f, 0, 0.2f},
        {1.0f, GRADCURV_DEGREES, 63.435f}, // atan(2) with pi taken as 3.14159
        {1.0f, GRADCURV_NO_Y, 2.0f},
        {1.0f, GRADCURV_NO_X, 0.0f},
    };
    CMapWrap* pHF = MakeMap("HF", 40, 30, MAPTYPE_HF);
    // The constant 1 drops out of every height difference; only the 2 per column reaches the
    // result.
    Fill(*pHF, [](int x, int) { return 2.0f * static_cast<float>(x) + 1.0f; });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.Scale << " flags " << c.Flags);
        ASSERT_TRUE(pHF->SetHorizScale(c.Scale));
        // Both outputs start uninitialised in each case, so their size, type and scale below can
        // only come from the call.
        CMapWrap grad;
        CMapWrap curv;
        // Baseline 4 and integration width 3; the null pointer stands for no rectangle, so the
        // whole map is written.
        ASSERT_TRUE(calc_HF_CalcGradAndCurv(Group(), pHF, &grad, &curv, 4, 3, nullptr, c.Flags, false));
        ASSERT_TRUE(grad.IsInitialisedAs(MAPTYPE_HF));
        EXPECT_EQ(grad.GetWidth(), 40);
        EXPECT_EQ(grad.GetHeight(), 30);
        EXPECT_EQ(grad.GetHorizScale(), c.Scale);
        EXPECT_TRUE(grad.GetMapFlag(MAPFLAG_READY));
        EXPECT_TRUE(curv.GetMapFlag(MAPFLAG_MODIFIED));
        // The borders too: a window that cannot be read leaves one slope.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
            {
                // The tolerance is needed by the degrees case, whose expected 63.435 is rounded to
                // three places. The curvature needs none: equal slopes on both sides of a pixel
                // cancel to exactly 0.
                ASSERT_NEAR(Alt(grad, x, y), c.Gradient, 0.001f) << x << ", " << y;
                ASSERT_EQ(Alt(curv, x, y), 0.0f) << x << ", " << y;
            }
    }
    // Checked after all five runs: a flag left set by one of them would also have made the next
    // run refuse the map.
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(GradCurvTest, RidgeIsConvexOnItsCrestAndFlatOnItsFlanks)
{
    CMapWrap* pHF = MakeMap("HF", 101, 20, MAPTYPE_HF);
    // The heights are 0 at column 50 and fall by 1 per column on both sides, so the slope is +1
    // left of the crest and -1 right of it.
    Fill(*pHF, [](int x, int) { return -std::fabs(static_cast<float>(x - 50)); });
    CMapWrap grad;
    CMapWrap curv;
    ASSERT_TRUE(calc_HF_CalcGradAndCurv(Group(), pHF, &grad, &curv, 4, 3, nullptr, 0, false));
    // Centre window mean -2/3, outer ones -4: slopes +-5/6 over windows 8
    // apart give 5/24 along x, averaged with the 0 of the level y axis.
    EXPECT_FLOAT_EQ(Alt(curv, 50, 10), 5.0f / 48.0f);
    // Three columns left of the crest the windows sit at 43, 47 and 51 with means -7, -3 and -1.
    // The slopes are 1 and 0.5, so the bend is already seen, though weaker than on the crest
    // itself.
    EXPECT_GT(Alt(curv, 47, 10), 0.0f);
    // The windows reach 4 + 1 = 5 columns from their pixel. At 44 the farthest one covers columns
    // 47 to 49, and at 56 columns 51 to 53, so each of these pixels sees a single straight flank.
    for (int x : {10, 44, 56, 90})
    {
        EXPECT_EQ(Alt(curv, x, 10), 0.0f) << x;
        // Also +1 on the falling flank at 56 and 90: with both axes in use the gradient is a
        // length and carries no sign.
        EXPECT_FLOAT_EQ(Alt(grad, x, 10), 1.0f) << x;
    }
    // A valley is the other way round.
    Fill(*pHF, [](int x, int) { return std::fabs(static_cast<float>(x - 50)); });
    // The curvature map of the first run fits and is used again. With y left out there is no level
    // axis to average with, so the size is the full 5/24 and not the 5/48 of the ridge.
    ASSERT_TRUE(calc_HF_CalcCurv(Group(), pHF, &curv, 4, 3, GRADCURV_NO_Y, false));
    EXPECT_FLOAT_EQ(Alt(curv, 50, 10), -5.0f / 24.0f);
}

TEST_F(GradCurvTest, FlagsLeaveOutAxesAndTakeAbsoluteSlopes)
{
    CMapWrap* pHF = MakeMap("HF", 24, 24, MAPTYPE_HF);
    // Falls by 3 per row, rises by 4 per column.
    Fill(*pHF, [](int x, int y) { return 4.0f * static_cast<float>(x) - 3.0f * static_cast<float>(y); });
    struct Case
    {
        uint32_t Flags;
        // Slopes of 4 along x and -3 along y give sqrt(16 + 9) = 5 together. A single axis keeps
        // its sign, hence -3 without x, unless the absolute value is asked for. With both axes
        // left out nothing remains, and 0 stays 0 in degrees.
        float Gradient;
    } const cases[] = {
        {0, 5.0f},
        {GRADCURV_NO_X, -3.0f},
        {GRADCURV_NO_X | GRADCURV_ABS, 3.0f},
        {GRADCURV_NO_Y, 4.0f},
        {GRADCURV_NO_X | GRADCURV_NO_Y, 0.0f},
        {GRADCURV_NO_X | GRADCURV_NO_Y | GRADCURV_DEGREES, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Flags);
        CMapWrap grad;
        // A null curvature map is allowed as long as the gradient map is given; the refusal when
        // both are null is tested further down.
        ASSERT_TRUE(calc_HF_CalcGradAndCurv(Group(), pHF, &grad, nullptr, 3, 3, nullptr, c.Flags, false));
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                ASSERT_NEAR(Alt(grad, x, y), c.Gradient, 1e-5f) << x << ", " << y;
    }
}

// The two ways of summing must agree to the last bit, because a caller cannot tell which one a map
// took. The RAM result is kept as the reference, and the mosaic result is held against it with the
// same baseline, width and flags.
TEST_F(GradCurvTest, RowPassEqualsThePerPixelRuleAndWorkersDoNotChangeIt)
{
    // The same ground in RAM (rows summed in one pass inside, the rule per
    // pixel at the borders) and as a mosaic (the rule at every pixel).
    CMapWrap* pRam = MakeMap("HF", 150, 90, MAPTYPE_HF);
    FillRandom(*pRam, 7);
    CMapWrap mosaic;
    ASSERT_TRUE(mosaic.InitMap2(150, 90, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 48));
    // Without this check a map that fell back to RAM would take the same way as the reference, and
    // the comparison would prove nothing.
    ASSERT_TRUE(mosaic.IsMosaic());
    // Copies the pixels instead of drawing again, so the two maps hold equal heights in whatever
    // order they are filled.
    Fill(mosaic, [&](int x, int y) { return Alt(*pRam, x, y); });
    // The order of the cases matters: each mosaic case is compared with the RAM case that ran last
    // before it, so a RAM case with the same baseline, width and flags has to come first.
    struct Case
    {
        const char* What;
        CMapWrap* Map;
        // A count of 4 also switches the progress display on in the call below, so that path is
        // covered without a field of its own.
        int32_t Workers;
        int Baseline, Width;
        uint32_t Flags;
    } const cases[] = {
        {"RAM, one worker", pRam, 1, 5, 3, 0},   {"RAM, four workers", pRam, 4, 5, 3, 0},
        {"mosaic", &mosaic, 4, 5, 3, 0},         {"RAM, wide windows", pRam, 4, 7, 5, GRADCURV_ABS},
        {"mosaic, wide windows", &mosaic, 2, 7, 5, GRADCURV_ABS}, {"RAM, x only", pRam, 3, 2, 1, GRADCURV_NO_Y},
        {"mosaic, x only", &mosaic, 1, 2, 1, GRADCURV_NO_Y},
    };
    // Result of the latest RAM case, replaced by each new one. The mosaic cases only read it.
    std::vector<float> grad0;
    std::vector<float> curv0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Workers(c.Workers);
        CMapWrap grad;
        CMapWrap curv;
        ASSERT_TRUE(calc_HF_CalcGradAndCurv(Group(), c.Map, &grad, &curv, c.Baseline, c.Width, nullptr, c.Flags,
                                            c.Workers == 4));
        // The second RAM case overwrites the first without comparing them; that one and four
        // workers agree is shown by the rerun at the end of the loop body.
        if (c.Map == pRam)
        {
            grad0 = Pixels(grad);
            curv0 = Pixels(curv);
        }
        else
        {
            // Plain equality of the floats without tolerance: summing in another order could round
            // differently and would fail here.
            EXPECT_EQ(Pixels(grad), grad0);
            EXPECT_EQ(Pixels(curv), curv0);
        }
        // Reached by the first RAM case and the last mosaic case, so both ways of summing are run
        // again on more workers. The count set here does not leak, since each case sets its own
        // before it runs.
        if (c.Workers == 1)
        {
            // And a fresh run on more workers gives the very same bits.
            Workers(4);
            CMapWrap grad4;
            CMapWrap curv4;
            ASSERT_TRUE(calc_HF_CalcGradAndCurv(Group(), c.Map, &grad4, &curv4, c.Baseline, c.Width, nullptr,
                                                c.Flags, false));
            EXPECT_EQ(Pixels(grad4), Pixels(grad));
            EXPECT_EQ(Pixels(curv4), Pixels(curv));
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(GradCurvTest, WindowsCrossTheEdgesOfAWrappingMap)
{
    // Periodic ground shifted by 13 columns and 5 rows gives the shifted
    // result: no pixel sees an edge.
    const int w = 64;
    const int h = 48;
    // The remainder is taken before the sine and cosine, so a column and the one a full period
    // later give the very same bits. Column 60 shifted by 13 is column 73, which becomes 9.
    const auto ground = [&](int x, int y) {
        return 10.0f * std::sin(6.2831853f * static_cast<float>(x % w) / w) +
               3.0f * std::cos(6.2831853f * static_cast<float>(y % h) / h);
    };
    CMapWrap a;
    CMapWrap b;
    // The fifth argument makes the map wrap; without it the border pixels of the two maps would
    // differ.
    ASSERT_TRUE(a.InitMap2(w, h, MAPTYPE_HF, 1.0f, true, MAPALLOC_RAM, 0));
    ASSERT_TRUE(b.InitMap2(w, h, MAPTYPE_HF, 1.0f, true, MAPALLOC_RAM, 0));
    Fill(a, ground);
    Fill(b, [&](int x, int y) { return ground(x + 13, y + 5); });
    CMapWrap gradA, curvA, gradB, curvB;
    ASSERT_TRUE(calc_HF_CalcGradAndCurv(Group(), &a, &gradA, &curvA, 4, 3, nullptr, 0, false));
    ASSERT_TRUE(calc_HF_CalcGradAndCurv(Group(), &b, &gradB, &curvB, 4, 3, nullptr, 0, false));
    // The output takes over the wrapping of its input, so that work done on it later also crosses
    // the edges.
    EXPECT_TRUE(gradA.GetWrapFlag());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Pixel (60, 45) of the shifted map has to match pixel (9, 2) of the first: 73 less
            // 64, and 50 less 48.
            ASSERT_FLOAT_EQ(Alt(gradB, x, y), Alt(gradA, (x + 13) % w, (y + 5) % h)) << x << ", " << y;
            ASSERT_FLOAT_EQ(Alt(curvB, x, y), Alt(curvA, (x + 13) % w, (y + 5) % h)) << x << ", " << y;
        }
    // Near an edge the wrapped windows see the full swing of the sine.
    EXPECT_GT(Alt(curvA, 0, 0), 0.0f);
}

// Each case expects one particular message, which fixes the order of the checks where an argument
// breaks two rules. Width 0 is even as well, and baseline 0 is also below width 3, yet both have
// to be reported as out of range.
TEST_F(GradCurvTest, BadArgumentsAreRefusedInOrder)
{
    CMapWrap* pHF = MakeMap("HF", 20, 20, MAPTYPE_HF);
    Fill(*pHF, [](int x, int) { return static_cast<float>(x); });
    // Left unfilled on purpose: it has the right type and size but no ground, which is a refusal
    // of its own.
    CMapWrap* pEmpty = MakeMap("Empty", 20, 20, MAPTYPE_HF);
    CMapWrap* pByte = MakeMap("B", 20, 20, MAPTYPE_BYTE);
    CMapWrap out;
    struct Case
    {
        CMapWrap* In;
        CMapWrap* Grad;
        CMapWrap* Curv;
        int B, IW;
        // Only the part after the common prefix, which the loop puts in front.
        const char* Reason;
    } const cases[] = {
        {pHF, &out, nullptr, 4, 0, "integration width must be 1 or more"},
        {pHF, &out, nullptr, 0, 3, "baseline must be 1 or more"},
        {pHF, &out, nullptr, 4, 2, "integration width must be odd number"},
        {pHF, &out, nullptr, 2, 3, "baseline must be equal to or larger than integration width"},
        {nullptr, &out, nullptr, 4, 3, "invalid heightfield handle"},
        {pHF, nullptr, nullptr, 4, 3, "invalid  handle to both grad and curv maps (at least one must be valid)"},
        {pByte, &out, nullptr, 4, 3, "map not initialised as heightfield"},
        {pEmpty, &out, nullptr, 4, 3, "heightfield is empty"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Reason);
        EXPECT_FALSE(calc_HF_CalcGradAndCurv(Group(), c.In, c.Grad, c.Curv, c.B, c.IW, nullptr, 0, false));
        EXPECT_TRUE(HasError(std::string("calc_HF_CalcGradAndCurv error:\r\n - ") + c.Reason));
        // One output serves all the cases, and it must still be uninitialised after each: a
        // refusal comes before any output is made.
        EXPECT_FALSE(out.IsInitialised());
    }
    // The curvature form says that it failed.
    EXPECT_FALSE(calc_HF_CalcCurv(Group(), pHF, &out, 4, 2, 0, false));
    EXPECT_TRUE(HasError("calc_HF_CalcCurv error:\r\n - call to calc_HF_CalcGradAndCurv failed"));

    // A busy map is refused and every flag is given back.
    ASSERT_TRUE(pHF->SetBusyFlag(true));
    EXPECT_FALSE(calc_HF_CalcGradAndCurv(Group(), pHF, &out, nullptr, 4, 3, nullptr, 0, false));
    EXPECT_TRUE(pHF->GetBusyFlag());
    ASSERT_TRUE(pHF->SetBusyFlag(false));
    CMapWrap curv;
    // Size and type fit the input, so being busy is the only thing left to refuse.
    ASSERT_TRUE(curv.InitMap(20, 20, MAPTYPE_HF));
    ASSERT_TRUE(curv.SetBusyFlag(true));
    EXPECT_FALSE(calc_HF_CalcGradAndCurv(Group(), pHF, &out, &curv, 4, 3, nullptr, 0, false));
    EXPECT_TRUE(HasError("calc_HF_CalcGradAndCurv error:\r\n - an error has occurred"));
    // The input and the gradient map were free, so whatever the call claimed before it met the
    // busy curvature map has to be given back.
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(out.GetBusyFlag());
    EXPECT_TRUE(curv.GetBusyFlag()); // still the other holder's
    ASSERT_TRUE(curv.SetBusyFlag(false));
}

TEST_F(GradCurvTest, OutputsThatDoNotFitAreMadeAnewAndARectangleLimitsTheWrite)
{
    CMapWrap* pHF = MakeMap("HF", 30, 20, MAPTYPE_HF);
    Fill(*pHF, [](int x, int) { return 2.0f * static_cast<float>(x); });
    CMapWrap grad;
    CMapWrap curv;
    // One output of the right type and wrong size, the other of the right size and wrong type:
    // either mismatch alone must lead to a new map. It is a warning and not a failure, so the call
    // still returns true.
    ASSERT_TRUE(grad.InitMap(10, 10, MAPTYPE_HF));
    ASSERT_TRUE(curv.InitMap(30, 20, MAPTYPE_BYTE));
    ASSERT_TRUE(calc_HF_CalcGradAndCurv(Group(), pHF, &grad, &curv, 3, 3, nullptr, 0, false));
    EXPECT_TRUE(HasError("calc_HF_CalcGradAndCurv warning:\r\n - map size mistmach for grad map"));
    ASSERT_TRUE(grad.IsInitialisedAs(MAPTYPE_HF));
    ASSERT_TRUE(curv.IsInitialisedAs(MAPTYPE_HF));
    EXPECT_EQ(grad.GetWidth(), 30);
    EXPECT_FLOAT_EQ(Alt(grad, 7, 7), 2.0f);

    // An output that fits is written in place, only inside the rectangle.
    Fill(grad, [](int, int) { return -1.0f; });
    // The members are first and last column, then first and last row, all inclusive. This one
    // covers 5 x 3 = 15 pixels.
    const rect32 r{5, 9, 2, 4};
    // The -1 written before cannot be a slope of this ground. It shows which pixels were left
    // alone, and also that the map was not made anew, which would have lost it.
    ASSERT_TRUE(calc_HF_CalcGradAndCurv(Group(), pHF, &grad, nullptr, 3, 3, &r, 0, false));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
        {
            const bool inside = x >= 5 && x <= 9 && y >= 2 && y <= 4;
            ASSERT_FLOAT_EQ(Alt(grad, x, y), inside ? 2.0f : -1.0f) << x << ", " << y;
        }
}

// --- One-pixel gradient ---------------------------------------------------------------

TEST_F(GradCurvTest, OnePixelGradientIsThatOfTheSlopeServices)
{
    for (bool wrap : {false, true})
    {
        SCOPED_TRACE(wrap);
        // Ties the worker count to the wrapping, so both are covered in two rounds instead of
        // four.
        Workers(wrap ? 4 : 1);
        CMapWrap in;
        ASSERT_TRUE(in.InitMap2(70, 45, MAPTYPE_HF, 2.5f, wrap, MAPALLOC_RAM, 0));
        FillRandom(in, 11);
        // Plain numbers, with 5 setting two bits at once. The expected value is worked out below
        // from the named bits, so it follows whatever these values switch on.
        for (uint32_t flags : {0u, 5u, 2u, 8u})
        {
            SCOPED_TRACE(flags);
            CMapWrap out;
            // Progress is shown in the round without flags only.
            ASSERT_TRUE(calc_HF_CalcGrad(Group(), &in, &out, flags, flags == 0));
            EXPECT_EQ(out.GetWrapFlag(), wrap);
            EXPECT_EQ(out.GetHorizScale(), 2.5f);
            for (int y = 0; y < 45; ++y)
                for (int x = 0; x < 70; ++x)
                {
                    float gx = 0.0f;
                    float gy = 0.0f;
                    // The services give one axis at one pixel and settle borders and wrapping
                    // themselves, so the reference needs no edge cases here.
                    ASSERT_TRUE(mxHF_xDiff(&in, x, y, &gx));
                    ASSERT_TRUE(mxHF_yDiff(&in, x, y, &gy));
                    // Done before the axes are joined. It shows only when a single axis is used,
                    // since squaring removes the sign anyway.
                    if (flags & GRADCURV_ABS)
                    {
                        gx = std::fabs(gx);
                        gy = std::fabs(gy);
                    }
                    float g = flags & GRADCURV_NO_X   ? gy
                              : flags & GRADCURV_NO_Y ? gx
                                                      : std::sqrt(gx * gx + gy * gy);
                    // The angle of the map's own arc tangent, whose
                    // accuracy is checked on its own below.
                    if (flags & GRADCURV_DEGREES)
                        g = GradCurv_SlopeDegrees(g);
                    // Equal to the bit, borders included: the map pass must do the same arithmetic
                    // in the same order as the reference.
                    ASSERT_EQ(Alt(out, x, y), g) << x << ", " << y;
                }
        }
    }
}

// The angle of a slope: within 2.5e-7 relative of the exact arc tangent
// (both in double, so that only the polynomial is measured) over slopes from
// 1e-6 to 1e7 of either sign, across the reduction's seams; a row gives the
// bits of one value at a time, also in its tail; the limits hold.
TEST(SlopeDegrees, CloseToTheArcTangentAndTheSameInARow)
{
    std::vector<float> slopes;
    // Steps by a constant factor, so small and large slopes are sampled equally densely in
    // relative terms, some 43,000 of them.
    for (float s = 1e-6f; s < 1e7f; s *= 1.0007f)
        slopes.push_back(s);
    // Floats just below, at and just above tan(22.5 degrees) = 0.41421356 and tan(67.5 degrees) =
    // 2.41421356, together with 1.
    for (float seam : {0.4142135f, 0.41421357f, 0.4142136f, 1.0f, 2.4142134f, 2.4142137f, 2.414214f})
        slopes.push_back(seam);
    // Taken before the loop appends the negatives; with the growing size as its limit the loop
    // would never end.
    const size_t positives = slopes.size();
    for (size_t i = 0; i < positives; ++i)
        slopes.push_back(-slopes[i]);
    slopes.push_back(0.0f);
    std::vector<float> row = slopes;
    // Converts in place. The last three must come back untouched, because the loop below still
    // reads them as slopes.
    GradCurv_SlopeDegrees(row.data(), row.size() - 3); // a tail of odd length, the last ones one by one
    for (size_t i = row.size() - 3; i < row.size(); ++i)
        row[i] = GradCurv_SlopeDegrees(row[i]);
    double worst = 0.0;
    for (size_t i = 0; i < slopes.size(); ++i)
    {
        const float one = GradCurv_SlopeDegrees(slopes[i]);
        // Compares the bytes because == would let a zero of the wrong sign pass.
        ASSERT_EQ(std::memcmp(&one, &row[i], sizeof(float)), 0) << slopes[i];
        const double exact = std::atan(double(slopes[i]));
        // The short pi is off by about 8.4e-7 relative, more than the 2.5e-7 allowed, so dividing
        // by the true pi would hide the error that is being measured.
        const double ours = double(one) / 180.0 * 3.14159; // back through the maps' own pi
        // The slope 0 would divide by zero; its result is checked on its own further down.
        if (exact != 0.0)
            worst = std::max(worst, std::fabs(ours - exact) / std::fabs(exact));
        ASSERT_EQ(std::signbit(one), std::signbit(slopes[i])) << slopes[i];
    }
    EXPECT_LT(worst, 2.5e-7);
    EXPECT_EQ(GradCurv_SlopeDegrees(0.0f), 0.0f);
    EXPECT_NEAR(GradCurv_SlopeDegrees(1.0f), 45.0f * 3.14159265f / 3.14159f, 1e-5f);
    // The limit comes out near 90.00008 and not 90, again because of the short pi. Code that
    // treats 90 as the upper bound has to allow for that.
    EXPECT_NEAR(GradCurv_SlopeDegrees(std::numeric_limits<float>::infinity()), 90.0f * 3.14159265f / 3.14159f, 1e-5f);
    EXPECT_TRUE(std::isnan(GradCurv_SlopeDegrees(std::numeric_limits<float>::quiet_NaN())));
}

TEST_F(GradCurvTest, OnePixelGradientOfAPlaneHoldsAtTheBordersAndAFlatMapIsRefused)
{
    CMapWrap* pHF = MakeMap("HF", 33, 17, MAPTYPE_HF);
    Fill(*pHF, [](int x, int) { return 2.0f * static_cast<float>(x); });
    // Size 0 gives a named map that is not initialised, so the call has to set it up.
    CMapWrap* pOut = MakeMap("Out", 0, 0, MAPTYPE_HF);
    ASSERT_TRUE(calc_HF_CalcGrad(Group(), pHF, pOut, 0, false));
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x)
            ASSERT_EQ(Alt(*pOut, x, y), 2.0f) << x << ", " << y;
    EXPECT_TRUE(pOut->GetMapFlag(MAPFLAG_READY));

    // Level ground has no height range and is refused here, whereas the windowed form above has
    // its own set of checks.
    Fill(*pHF, [](int, int) { return 5.0f; });
    EXPECT_FALSE(calc_HF_CalcGrad(Group(), pHF, pOut, 0, false));
    EXPECT_TRUE(HasError("calc_HF_CalcGrad error:\r\n - invalid alt range"));
    ASSERT_TRUE(pHF->SetBusyFlag(true));
    // The ground is sloped again while the map is busy, so flatness can no longer be the cause of
    // the refusal.
    Fill(*pHF, [](int x, int) { return static_cast<float>(x); });
    EXPECT_FALSE(calc_HF_CalcGrad(Group(), pHF, pOut, 0, false));
    EXPECT_TRUE(HasError("calc_HF_CalcGrad error:\r\n - heightfield is busy"));
    ASSERT_TRUE(pHF->SetBusyFlag(false));
    EXPECT_FALSE(pOut->GetBusyFlag());
}

TEST_F(GradCurvTest, AnAbortStopsTheRunsAndFreesTheMaps)
{
    Workers(4);
    CMapWrap* pHF = MakeMap("HF", 64, 64, MAPTYPE_HF);
    FillRandom(*pHF, 3);
    CMapWrap grad;
    // Set before any run starts, and once only: all four calls below must find it, so no run may
    // clear it.
    Group().Calc().Abort();
    // Both settings of the progress display are tried, since either must notice the abort and
    // release the maps.
    for (bool showProgress : {false, true})
    {
        EXPECT_FALSE(calc_HF_CalcGradAndCurv(Group(), pHF, &grad, nullptr, 4, 3, nullptr, 0, showProgress));
        EXPECT_FALSE(calc_HF_CalcGrad(Group(), pHF, &grad, 0, showProgress));
    }
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(grad.GetBusyFlag());
    EXPECT_TRUE(HasError("calc_HF_CalcGrad error:\r\n - an error has occurred"));
}

// --- Registered names -----------------------------------------------------------------------

TEST_F(GradCurvTest, RegisteredNamesRunTheCalculations)
{
    CMapWrap* pHF = MakeMap("HF", 30, 20, MAPTYPE_HF);
    Fill(*pHF, [](int x, int) { return 2.0f * static_cast<float>(x); });
    CMapWrap* pGrad = MakeMap("G", 0, 0, MAPTYPE_HF);
    CMapWrap* pCurv = MakeMap("C", 0, 0, MAPTYPE_HF);

    CalcCall both("calc.HF.CalcGradAndCurv");
    both.SetHandle(0, MapVar("HF"));
    both.SetHandle(1, MapVar("G"));
    // A null handle means that no curvature map is wanted. The cast gives the null a pointer type
    // for the overload.
    both.SetHandle(2, static_cast<CVar*>(nullptr));
    both.Set(3, int32_t{4});
    both.Set(4, int32_t{3});
    both.Set(5, uint32_t{GRADCURV_DEGREES});
    ASSERT_TRUE(both.Run());
    EXPECT_TRUE(both.Rval());
    EXPECT_NEAR(Alt(*pGrad, 10, 10), 63.435f, 0.001f); // pi taken as 3.14159
    // The map named C exists but was not passed, so the call must not have touched it.
    EXPECT_FALSE(pCurv->IsInitialised());

    CalcCall curv("calc.HF.CalcCurv");
    curv.SetHandle(0, MapVar("HF"));
    curv.SetHandle(1, MapVar("C"));
    curv.Set(2, int32_t{4});
    curv.Set(3, int32_t{3});
    ASSERT_TRUE(curv.Run());
    EXPECT_TRUE(curv.Rval());
    EXPECT_EQ(Alt(*pCurv, 10, 10), 0.0f);

    CalcCall grad("calc.HF.CalcGrad");
    // Writes over the curvature map from the call before. It held 0, so a slope of 2 can only come
    // from this run.
    grad.SetHandle(0, MapVar("HF"));
    grad.SetHandle(1, MapVar("C"));
    ASSERT_TRUE(grad.Run());
    EXPECT_TRUE(grad.Rval());
    EXPECT_EQ(Alt(*pCurv, 0, 0), 2.0f);

    // A refused calculation is no malformed call.
    both.SetHandle(1, static_cast<CVar*>(nullptr));
    // Reuses the first call with its other arguments still set; now both outputs are null. Run
    // reports whether the arguments could be read, Rval whether the calculation succeeded.
    EXPECT_TRUE(both.Run());
    EXPECT_FALSE(both.Rval());
    EXPECT_TRUE(HasError(
        "calc_HF_CalcGradAndCurv error:\r\n - invalid  handle to both grad and curv maps (at least one must be valid)"));
}

TEST_F(GradCurvTest, RegisteredNamesReportTheirOwnArgumentWords)
{
    MakeMap("HF", 8, 8, MAPTYPE_HF);
    // A variable that exists but holds no map, which differs from a handle that was never set and
    // is reported in other words.
    CVar buffer;
    ASSERT_TRUE(buffer.Create(VarID_buffer, "buf"));
    struct Case
    {
        const char* Name;
        std::function<void(CalcCall&)> Prepare;
        const char* Report;
    } const cases[] = {
        {"calc.HF.CalcGrad", [](CalcCall&) {}, "qelfunc_calc_HF_CalcGrad error:\r\n - invalid hMap argument"},
        {"calc.HF.CalcGrad", [](CalcCall& c) { c.SetHandle(0, MapVar("HF")); },
         "qelfunc_calc_HF_CalcGrad error:\r\n - invalid hMap2 argument"},
        {"calc.HF.CalcCurv",
         [](CalcCall& c) {
             c.SetHandle(0, MapVar("HF"));
             c.SetHandle(1, MapVar("HF"));
             // Items after a deleted one move down, so deleting index 4 again and again leaves
             // arguments 0 to 3 and takes the flags away.
             while (c.List().nItems() > 4)
                 ASSERT_TRUE(c.List().DeleteItemI(4));
         },
         "qelfunc_calc_HF_CalcCurv error:\r\n - cannot retrieve CalcFlags input"},
        {"calc.HF.CalcGradAndCurv", [&](CalcCall& c) { c.SetHandle(0, &buffer); },
         "qelfunc_calc_HF_CalcGradAndCurv error:\r\n - cannot retrieve hMap data"},
        {"calc.HF.CalcGradAndCurv",
         [&](CalcCall& c) {
             c.SetHandle(0, MapVar("HF"));
             // The gradient handle at index 1 stays unset, and still the report is about the
             // curvature handle: an absent output is no error at this stage.
             c.SetHandle(2, &buffer);
         },
         "qelfunc_calc_HF_CalcGradAndCurv error:\r\n - cannot retrieve hOutputCurvMap data"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Report);
        const size_t before = Errors().size();
        CalcCall call(c.Name);
        c.Prepare(call);
        EXPECT_FALSE(call.Run());
        EXPECT_FALSE(call.Rval());
        const std::vector<std::string> all = Errors();
        // Exactly one new message: a call whose arguments cannot be read must stop there and not
        // go on to the calculation, which would add its own report.
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(all.back(), c.Report);
    }
}
} // namespace
