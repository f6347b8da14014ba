// Value filters: the phase, power, normalised power, exponential, minimum
// and maximum filters, their refusals and busy flags, and the power filter
// against a plain loop on every storage path.
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "CalcTestSupport.h"
#include "calc/heightfield/ValueFilters.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using namespace m4tr::test;

namespace
{
// The S-curve of the filter, as the ramp gives it.
float Ramp(float t)
{
    // Rises from 0 to 1 as t goes from 0 to 1, slowly at both ends: t = 0.5 gives cos(-pi/2) = 0
    // and so 0.5, while t = 0.25 gives about 0.1464. On the range [0, 100] that is the 14.6447
    // expected below for altitude 25.
    return static_cast<float>((std::cos(t * 3.14159 - 3.14159) + 1.0) / 2.0);
}

// Holds one small height field of 4 x 1 pixels, so a whole map can be written and compared as a
// list of four numbers.
class ValueFiltersTest : public CalcWorkersTest
{
protected:
    void SetUp() override
    {
        CalcWorkersTest::SetUp();
        Workers(4);
        // One map is reached in two ways: tests of the C++ functions pass pHF, while registered
        // calls need the variable handle in pVar.
        pHF = MakeMap("HF", 4, 1, MAPTYPE_HF);
        pVar = MapVar("HF");
    }
    // A registered call on the map "HF" with the items after the handle.
    bool CallOnHF(const char* name, const std::function<void(CalcCall&)>& args)
    {
        // Item 0 is filled here, so the callback sets its items from index 1 on. Two answers are
        // kept apart: Run() must succeed, which is checked at once, and the filter's own verdict
        // goes back to the caller through the return variable.
        CalcCall call(name);
        call.SetHandle(0, pVar);
        args(call);
        EXPECT_TRUE(call.Run());
        return call.Rval();
    }
    CMapWrap* pHF = nullptr;
    CVar* pVar = nullptr;
};

// All the cases share one map. Each round overwrites its four pixels, runs one filter and
// compares, so a case doesn't depend on the one before it.
TEST_F(ValueFiltersTest, EachFilterRemapsEveryAltitudeOnItsOwn)
{
    // The power cases raise the magnitude and then put the sign back: -3 becomes -(3 * 3) = -9.
    // The normalised one first divides by the largest magnitude, here 10, and scales back
    // afterwards: 5 gives 0.5 * 0.5 * 10 = 2.5, and -10 stays as it is.
    struct Case
    {
        const char* What;
        std::vector<float> In;
        // Takes the fixture by reference and runs only inside the loop, after the input has been
        // written to the map.
        std::function<bool()> Run;
        // For phase mode 1, -75 on [-100, 0] is a quarter of the way up, so it becomes 0.1464 *
        // 100 - 100, about -85.36. Mode 0 divides the magnitude by the largest one and blends
        // curve and straight line by the factor: -50 of 100 at factor 0.5 gives (0.25 + 0.25) * 50
        // = 25.
        std::vector<float> Out;
        // Zero asks for the exact float. The cases with roots or cosines allow a little rounding.
        float Tolerance;
    } const cases[] = {
        {"power 2 keeps the sign", {-3.0f, 3.0f, 0.5f, -0.5f},
         [&] { return CallOnHF("calc.HF.PowerFilter", [](CalcCall& c) { c.Set(1, 2.0f); }); },
         {-9.0f, 9.0f, 0.25f, -0.25f}, 0.0f},
        {"power 1 changes nothing", {-3.0f, 3.0f, 0.5f, -7.25f},
         [&] { return CallOnHF("calc.HF.PowerFilter", [](CalcCall& c) { c.Set(1, 1.0f); }); },
         {-3.0f, 3.0f, 0.5f, -7.25f}, 0.0f},
        {"power 0.5", {-16.0f, 4.0f, 0.25f, 2.0f},
         [&] { return CallOnHF("calc.HF.PowerFilter", [](CalcCall& c) { c.Set(1, 0.5f); }); },
         {-4.0f, 2.0f, 0.5f, std::sqrt(2.0f)}, 1e-6f},
        {"normalised power 2 on [-10, 5]", {5.0f, -10.0f, -5.0f, 0.0f},
         [&] { return calc_HF_PowerFilterNorm(Group(), pHF, 2.0f, true); }, {2.5f, -10.0f, -2.5f, 0.0f}, 0.0f},
        {"phase mode 1, factor 1, on [0, 100]", {0.0f, 25.0f, 50.0f, 100.0f},
         [&] { return calc_HF_PhaseFilter(pHF, 1.0f, 1); }, {0.0f, 14.6447f, 50.0f, 100.0f}, 1e-3f},
        {"phase mode 1, factor 0, is the straight line", {10.0f, 25.0f, 50.0f, 100.0f},
         [&] { return calc_HF_PhaseFilter(pHF, 0.0f, 1); }, {10.0f, 25.0f, 50.0f, 100.0f}, 1e-4f},
        // Negative altitudes keep their place in the range, not their magnitude's.
        {"phase mode 1 below zero", {-100.0f, -75.0f, -50.0f, 0.0f},
         [&] { return calc_HF_PhaseFilter(pHF, 1.0f, 1); },
         {-100.0f, Ramp(0.25f) * 100.0f - 100.0f, -50.0f, 0.0f}, 1e-3f},
        {"phase mode 0 gives magnitudes", {-100.0f, -50.0f, 0.0f, 20.0f},
         [&] { return calc_HF_PhaseFilter(pHF, 0.5f, 0); },
         {100.0f, (Ramp(0.5f) * 0.5f + 0.25f) * 50.0f, 0.0f, (Ramp(0.2f) * 0.5f + 0.1f) * 20.0f}, 1e-3f},
        {"exponential in place", {2.0f, 0.0f, -1.0f, 0.5f},
         [&] { return calc_HF_ExponentialFilter(10.0f, 1.0f, pHF, nullptr, false); },
         {100.0f, 1.0f, 0.1f, std::sqrt(10.0f)}, 1e-5f},
        {"min filter at 10", {5.0f, 10.0f, 15.0f, 20.0f},
         [&] { return CallOnHF("calc.HF.MinFilter", [](CalcCall& c) { c.Set(1, 10.0f); }); },
         {5.0f, 10.0f, 10.0f, 10.0f}, 0.0f},
        {"max filter at 10", {5.0f, 10.0f, 15.0f, -20.0f},
         [&] { return CallOnHF("calc.HF.MaxFilter", [](CalcCall& c) { c.Set(1, 10.0f); }); },
         {10.0f, 10.0f, 15.0f, 10.0f}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        SetValues(*pHF, c.In);
        float lo = 0.0f, hi = 0.0f;
        // Asks for the altitude range before the filter runs, so that the check of IsMinMaxValid()
        // below is about a range already worked out from the old pixels.
        ASSERT_TRUE(pHF->GetMinMaxAlt(&lo, &hi));
        // Writing the input may itself mark the map as modified. With the flag cleared here,
        // finding it set afterwards is the filter's doing.
        ASSERT_TRUE(pHF->SetMapFlag(MAPFLAG_MODIFIED, false));
        EXPECT_TRUE(c.Run());
        const std::vector<float> out = Pixels(*pHF);
        // Out is indexed by pixel, so each case must list as many results as the map has pixels.
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.Out[i], c.Tolerance) << "pixel " << i;
        // After an in-place filter the map must be marked as changed, be free for the next caller,
        // and no longer offer the range of its old altitudes.
        EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
        EXPECT_FALSE(pHF->GetBusyFlag());
        EXPECT_FALSE(pHF->IsMinMaxValid());
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ValueFiltersTest, TheExponentialFilterFillsAnotherMapOfTheSameSize)
{
    // The result is base to the power of factor times altitude: with base 2 and factor 2, altitude
    // 3 gives 2^6 = 64 and altitude 0 gives 1.
    SetValues(*pHF, {1.0f, 2.0f, 3.0f, 0.0f});
    CMapWrap* pOut = MakeMap("Out", 4, 1, MAPTYPE_HF);
    CalcCall call("calc.HF.ExponentialFilter");
    call.Set(0, 2.0f);
    call.Set(1, 2.0f);
    // Item 2 is the map of exponents and item 3 the output. The C++ function takes them in the
    // same order, and a null output there means that the exponent map is overwritten.
    call.SetHandle(2, pVar);
    call.SetHandle(3, MapVar("Out"));
    call.Set(4, true);
    ASSERT_TRUE(call.Run());
    EXPECT_TRUE(call.Rval());
    EXPECT_EQ(Pixels(*pOut), (std::vector<float>{4.0f, 16.0f, 64.0f, 1.0f}));
    // With an output of its own, the filter must leave the exponents as they were.
    EXPECT_EQ(Pixels(*pHF), (std::vector<float>{1.0f, 2.0f, 3.0f, 0.0f}));
    EXPECT_FALSE(pHF->GetBusyFlag());

    // An output not made yet takes the exponent map's size, scale and wrap.
    ASSERT_TRUE(pHF->SetHorizScale(7.5f));
    pHF->SetWrapFlag(true);
    CMapWrap fresh;
    ASSERT_TRUE(calc_HF_ExponentialFilter(10.0f, 1.0f, pHF, &fresh, false));
    ASSERT_TRUE(fresh.IsInitialisedAs(MAPTYPE_HF));
    EXPECT_EQ(fresh.GetWidth(), 4);
    EXPECT_EQ(fresh.GetHeight(), 1);
    EXPECT_EQ(fresh.GetHorizScale(), 7.5f);
    EXPECT_TRUE(fresh.GetWrapFlag());
    // Pixel 1 holds the exponent 2, so 10^(1 * 2) = 100 shows that the new map was filled and not
    // just set up.
    EXPECT_EQ(Alt(fresh, 1, 0), 100.0f);

    // An output that already exists is not resized to fit: 2 x 1 against 4 x 1 is an error.
    CMapWrap* pSmall = MakeMap("Small", 2, 1, MAPTYPE_HF);
    EXPECT_FALSE(calc_HF_ExponentialFilter(10.0f, 1.0f, pHF, pSmall, false));
    EXPECT_TRUE(HasError("calc_HF_ExponentialFilter error:\r\n - input and output map size mismatch"));
}

TEST_F(ValueFiltersTest, EmptyFlatOrBadInputsAreRefusedWithTheirReasons)
{
    // Never written to, unlike "Flat" below. The power and exponential filters report it as empty,
    // while phase mode 0 reports an invalid value range.
    CMapWrap* pZero = MakeMap("Zero", 4, 1, MAPTYPE_HF);
    CMapWrap* pBytes = MakeMap("Bytes", 4, 1, MAPTYPE_BYTE);
    // All altitudes are equal, so the range has no width, and phase mode 1 has no span in which to
    // place an altitude.
    CMapWrap* pFlat = MakeMap("Flat", 4, 1, MAPTYPE_HF);
    SetValues(*pFlat, {5.0f, 5.0f, 5.0f, 5.0f});
    SetValues(*pHF, {-1.0f, 2.0f, 3.0f, 4.0f});
    struct Case
    {
        std::function<bool()> Run;
        // A refusal inside the phase kernel can leave two reports, the kernel's reason and then
        // the failed iteration named by the function that started it. The last entry also labels
        // the case in the trace, so the list can't be empty.
        std::vector<const char*> Reports;
    } const cases[] = {
        {[&] { return calc_HF_PowerFilter(pZero, 2.0f, false); },
         {"calc_HF_PowerFilter error:\r\n - heightfield is empty"}},
        {[&] { return calc_HF_PowerFilterNorm(Group(), pZero, 2.0f, false); },
         {"calc_HF_PowerFilterNorm error:\r\n - heightfield is empty"}},
        {[&] { return calc_HF_PowerFilter(nullptr, 2.0f, false); },
         {"calc_HF_PowerFilter error:\r\n - invalid heightfield handle"}},
        {[&] { return calc_HF_PowerFilterNorm(Group(), pBytes, 2.0f, false); },
         {"calc_HF_PowerFilterNorm error:\r\n - map not initialised as heightfield"}},
        {[&] { return calc_HF_PhaseFilter(pFlat, 1.0f, 1); },
         {"PhaseFilterKernel error:\r\n - invalid valrange",
          "calc_HF_PhaseFilter error:\r\n - call to CMapWrap::Iterate failed"}},
        {[&] { return calc_HF_PhaseFilter(pZero, 1.0f, 0); }, {"PhaseFilterKernel error:\r\n - invalid valrange"}},
        {[&] { return calc_HF_PhaseFilter(pHF, 1.0f, 2); }, {"PhaseFilterKernel error:\r\n - unsupported mode"}},
        {[&] { return calc_HF_PhaseFilter(pBytes, 1.0f, 1); },
         {"calc_HF_PhaseFilter error:\r\n - map not initialised as heightfield"}},
        {[&] { return calc_HF_ExponentialFilter(10.0f, 1.0f, pZero, nullptr, false); },
         {"calc_HF_ExponentialFilter error:\r\n - exponent map is empty"}},
        {[&] { return calc_HF_ExponentialFilter(10.0f, 1.0f, pHF, pBytes, false); },
         {"calc_HF_ExponentialFilter error:\r\n - map not initialised as heightfield"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Reports.back());
        EXPECT_FALSE(c.Run());
        for (const char* report : c.Reports)
            EXPECT_TRUE(HasError(report)) << report;
    }
    // A refusal must come before the first pixel is written. Both maps still hold what they were
    // given, even after the unsupported mode and the output of the wrong type.
    EXPECT_EQ(Pixels(*pHF), (std::vector<float>{-1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(Pixels(*pFlat), (std::vector<float>{5.0f, 5.0f, 5.0f, 5.0f}));
}

TEST_F(ValueFiltersTest, RegisteredFiltersNameTheirOwnArgumentWords)
{
    // Each Prepare leaves one argument missing or unusable, and the report must name that argument
    // in the words of the registered function.
    struct Case
    {
        const char* Name;
        std::function<void(CalcCall&)> Prepare;
        const char* Report;
    } const cases[] = {
        {"calc.HF.ExponentialFilter", [](CalcCall& c) { c.List().DeleteAll(); },
         "qelfunc_calc_HF_ExponentialFilter error:\r\n - cannot retrieve base input"},
        {"calc.HF.ExponentialFilter",
         [](CalcCall& c) {
             // Items move down as one is deleted, so index 1 is removed until only the base is
             // left. Should a deletion fail, the assertion leaves the lambda, and the loop can't
             // run for ever.
             while (c.List().nItems() > 1)
                 ASSERT_TRUE(c.List().DeleteItemI(1));
         },
         "qelfunc_calc_HF_ExponentialFilter error:\r\n - cannot retrieve factor input"},
        {"calc.HF.ExponentialFilter", [&](CalcCall& c) { c.SetHandle(2, pVar); },
         "qelfunc_calc_HF_ExponentialFilter error:\r\n - invalid hOutputMap argument"},
        {"calc.HF.MinFilter",
         [&](CalcCall& c) {
             // The map handle has to be valid here, so that the missing value is what gets
             // reported. The max filter case below, with no handle set, shows the other report.
             c.SetHandle(0, pVar);
             while (c.List().nItems() > 1)
                 ASSERT_TRUE(c.List().DeleteItemI(1));
         },
         "qelfunc_calc_HF_MinFilter error:\r\n - cannot retrieve value input"},
        {"calc.HF.MaxFilter", [](CalcCall&) {}, "qelfunc_calc_HF_MaxFilter error:\r\n - invalid hMap argument"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Report);
        CalcCall call(c.Name);
        c.Prepare(call);
        // Bad arguments fail the call itself as well as the return variable.
        EXPECT_FALSE(call.Run());
        EXPECT_FALSE(call.Rval());
        EXPECT_TRUE(HasError(c.Report));
    }
}

TEST_F(ValueFiltersTest, ABusyMapRefusesEveryFilterIncludingThePhaseFilter)
{
    SetValues(*pHF, {-1.0f, 2.0f, 3.0f, 4.0f});
    // The test plays the part of another user of the map by raising the flag itself.
    ASSERT_TRUE(pHF->SetBusyFlag(true));
    struct Case
    {
        std::function<bool()> Run;
        // The normalised filter reports the busy map itself. The other three pass on the failure
        // of CMapWrap::Iterate, whose own report is checked after the loop.
        const char* Report;
    } const cases[] = {
        {[&] { return calc_HF_PhaseFilter(pHF, 1.0f, 1); },
         "calc_HF_PhaseFilter error:\r\n - call to CMapWrap::Iterate failed"},
        {[&] { return calc_HF_PowerFilter(pHF, 2.0f, false); },
         "calc_HF_PowerFilter error:\r\n - call to CMapWrap::Iterate failed"},
        {[&] { return calc_HF_PowerFilterNorm(Group(), pHF, 2.0f, false); },
         "calc_HF_PowerFilterNorm error:\r\n - heightfield is busy"},
        {[&] { return calc_HF_ExponentialFilter(2.0f, 1.0f, pHF, nullptr, false); },
         "calc_HF_ExponentialFilter error:\r\n - call to CMapWrap::Iterate failed!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Report);
        EXPECT_FALSE(c.Run());
        EXPECT_TRUE(HasError(c.Report));
        // A filter may lower only a flag that it raised. If a refused one cleared it, the owner
        // would lose its hold, and the next case would no longer meet a busy map.
        EXPECT_TRUE(pHF->GetBusyFlag());
    }
    EXPECT_TRUE(HasError("CMapWrap::Iterate error:\r\n - map is busy"));
    pHF->SetBusyFlag(false);
    EXPECT_EQ(Pixels(*pHF), (std::vector<float>{-1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST_F(ValueFiltersTest, ThePowerFilterMatchesAPlainLoopOnEveryStorage)
{
    // Two maps of different size and allocation go through the same checks, each with two powers
    // and with one and eight workers, which makes eight runs.
    CMapWrap* pRam = MakeMap("Big", 600, 500, MAPTYPE_HF);
    CMapWrap mosaic;
    ASSERT_TRUE(mosaic.InitMap2(150, 90, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 48));
    // The remainder runs from 0 to 100, so altitudes lie between -18 and 19 and both signs occur.
    // Being a pure function of the position, it can be called again later for the original value.
    auto start = [](int x, int y) { return static_cast<float>((x * 7 + y * 13) % 101) * 0.37f - 18.0f; };
    for (CMapWrap* pMap : {pRam, &mosaic})
        for (float power : {2.0f, 1.5f})
            for (int32_t workers : {1, 8})
            {
                SCOPED_TRACE(testing::Message() << pMap->GetWidth() << " power " << power << " workers " << workers);
                Workers(workers);
                // The filter works in place, so each run needs the starting altitudes written
                // afresh.
                for (int y = 0; y < pMap->GetHeight(); ++y)
                    for (int x = 0; x < pMap->GetWidth(); ++x)
                    {
                        const float v = start(x, y);
                        ASSERT_TRUE(pMap->SetPixel(x, y, &v));
                    }
                ASSERT_TRUE(calc_HF_PowerFilter(pMap, power, workers > 1));
                int wrong = 0;
                for (int y = 0; y < pMap->GetHeight(); ++y)
                    for (int x = 0; x < pMap->GetWidth(); ++x)
                    {
                        const float h = start(x, y);
                        // The magnitude is raised in double and rounded to float once. The
                        // comparison below is exact, so a filter that rounds at another step would
                        // differ. The sign is left out until afterwards because a negative base
                        // with the power 1.5 has no real result.
                        const float v = static_cast<float>(std::pow(std::fabs(static_cast<double>(h)), power));
                        const float expected = h < 0.0f ? -v : v;
                        // Every mismatch is counted, but only the first three are printed, so a
                        // broken filter doesn't flood the log with up to 300,000 lines.
                        if (Alt(*pMap, x, y) != expected && ++wrong <= 3)
                            ADD_FAILURE() << x << ", " << y << ": " << Alt(*pMap, x, y) << " != " << expected;
                    }
                EXPECT_EQ(wrong, 0);
            }
    EXPECT_TRUE(Errors().empty());
}
} // namespace
