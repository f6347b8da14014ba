// The diamond-square generators: their checks and sizes, the properties of
// the working grids that their maps rest on, the plain generator's
// normalisation, progress and abort, and their registered names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/DiamondSquare.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/model/CurrentProject.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

using namespace m4tr::test;

namespace
{
// A zero grid of (2^p + 1)^2 in RAM, as the generators make theirs.
void InitGrid(CMapWrap& grid, int p)
{
    // The extra row and column put the midpoint of each halved square on a whole index: p = 4
    // gives 17 points, with the middle at 8.
    const int n = (1 << p) + 1;
    // A fatal check leaves only this helper, not the test that called it, so a test goes on with
    // an uninitialised grid and fails at its next step.
    ASSERT_TRUE(grid.InitMap2(n, n, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
}

// The target pixels equal the grid's, the last row and column dropped.
void ExpectCroppedGrid(CMapWrap& target, CMapWrap& grid)
{
    // The sizes are checked first because the loops below take their limits from the target: a 17
    // x 17 grid belongs to a 16 x 16 target.
    ASSERT_EQ(target.GetWidth(), grid.GetWidth() - 1);
    ASSERT_EQ(target.GetHeight(), grid.GetHeight() - 1);
    for (int y = 0; y < target.GetHeight(); ++y)
        for (int x = 0; x < target.GetWidth(); ++x)
            ASSERT_EQ(Alt(target, x, y), Alt(grid, x, y)) << x << "," << y;
}

// The values' bits, hashed (FNV-1a).
uint64_t Checksum(const std::vector<float>& values)
{
    uint64_t h = 1469598103934665603ull;
    for (float v : values)
    {
        // Hashing the bits is stricter than comparing values: 0.0f and -0.0f are equal as floats
        // but differ here. The copy is the defined way to read a float's bits.
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        // The exclusive-or comes before the multiplication, so the result depends on the order of
        // the values as well. The product wraps modulo 2^64, which is defined for unsigned types.
        h = (h ^ bits) * 1099511628211ull;
    }
    return h;
}

using Generator = std::function<bool(CMapWrap*)>;

// Gives the three generators one call shape, so that one case table can hold them side by side.
// Each factory copies its settings into the function it returns, and nothing is generated until
// that function is called with a target. The altitude range is fixed at 100.
class DiamondSquareTest : public CalcTest
{
protected:
    // The project's map group is looked up when the returned function runs, not when it is made,
    // so a group must exist at that moment because the pointer is dereferenced.
    static Generator Plain(int p, float R = 0.5f, bool wrap = false)
    {
        return [=](CMapWrap* pMap) { return MapGroup_HF_DiamondSquare(*MapGroupOrNull(), pMap, p, R, 100.0f, wrap, false); };
    }
    // The default centre mode 2 fixes the centre at the full altitude range, so it needs no random
    // value there.
    static Generator Radial(int p, float R = 0.5f, int centreMode = 2)
    {
        return [=](CMapWrap* pMap) { return calc_HF_DiamondSquareR(pMap, p, R, 100.0f, centreMode); };
    }
    // The centre mode is held at 2 here; only the edge mode varies.
    static Generator Radial2(int p, float R = 0.5f, int edgeMode = 1)
    {
        return [=](CMapWrap* pMap) { return calc_HF_DiamondSquareR2(pMap, p, R, 100.0f, 2, edgeMode); };
    }
};

TEST_F(DiamondSquareTest, TargetsAre2PToThePSquareAndOnlyThePlainOneTakesTheWrapFlag)
{
    struct Case
    {
        const char* What;
        Generator Run;
        int Side;
        bool Wrap;
    } cases[] = {
        {"plain p 4", Plain(4, 0.5f, true), 16, true},
        {"plain p 6 without wrap", Plain(6), 64, false},
        {"radial p 4", Radial(4), 16, false},
        {"radial2 p 4", Radial2(4), 16, false},
    };
    for (const Case& c : cases)
    {
        CMapWrap target;
        ASSERT_TRUE(c.Run(&target)) << c.What;
        EXPECT_TRUE(target.IsInitialisedAs(MAPTYPE_HF)) << c.What;
        EXPECT_EQ(target.GetWidth(), c.Side) << c.What;
        EXPECT_EQ(target.GetHeight(), c.Side) << c.What;
        EXPECT_EQ(target.GetWrapFlag(), c.Wrap) << c.What;
        EXPECT_EQ(target.GetHorizScale(), 1.0f) << c.What;
        // The generator marks its target busy while it works, so the flag must be down again on
        // success.
        EXPECT_FALSE(target.GetBusyFlag()) << c.What;
    }
}

TEST_F(DiamondSquareTest, RefusalsReportAndLeaveTheTargetAsItWas)
{
    enum Start
    {
        Fresh,
        Initialised,
        Busy
    };
    // The refused exponents lie just outside each range. The largest sides are 8192 = 2^13 for the
    // plain generator, 4096 = 2^12 for the radial one and 1024 = 2^10 for the second radial one,
    // so p is 14, 13 and 11. For p = 3 the side is 8, below the minimum of 16, and the report
    // carries the refused size.
    struct Case
    {
        Generator Run;
        Start From;
        const char* Report;
    } cases[] = {
        {Plain(14), Fresh,
         "CMapGroup::HF_DiamondSquare error\r\n - size too big (16384 x 16384)\n - Must be within 16 x 16 -> "
         "8192 x "
         "8192 range"},
        {Plain(3), Fresh,
         "CMapGroup::HF_DiamondSquare error\r\n - size too big (8 x 8)\n - Must be within 16 x 16 -> 8192 x "
         "8192 range"},
        {Radial(13), Fresh, "calc_HF_DiamondSquareR error\r\n - size outside 16 x 16 -> 4096 x 4096 range"},
        {Radial2(11), Fresh, "calc_HF_DiamondSquareR2 error\r\n - size outside 16 x 16 -> 1024 x 1024 range"},
        // An initialised target is refused before the other arguments are read.
        {Plain(14, 2.0f), Initialised, "CMapGroup::HF_DiamondSquare error\r\n - map already initialised"},
        {Radial(13, 2.0f), Initialised, "calc_HF_DiamondSquareR error\r\n - map already initialised"},
        {Radial2(11, 2.0f), Initialised, "calc_HF_DiamondSquareR2 error\r\n - map already initialised"},
        {Plain(4), Busy, "calc_HF_DiamondSquare error\r\n - map is busy"},
    };
    for (const Case& c : cases)
    {
        CMapWrap target;
        if (c.From == Initialised)
        {
            ASSERT_TRUE(target.InitMap(8, 8, MAPTYPE_HF));
        }
        if (c.From == Busy)
        {
            ASSERT_TRUE(target.SetBusyFlag(true));
        }
        const size_t before = Errors().size();
        EXPECT_FALSE(c.Run(&target)) << c.Report;
        const std::vector<std::string> errors = Errors();
        // Exactly one new report per refusal: a call with several wrong arguments stops at the
        // first check that fails.
        ASSERT_EQ(errors.size(), before + 1) << c.Report;
        EXPECT_EQ(errors.back(), c.Report);
        // A fresh target must still be uninitialised, so the checks come before the map is set up.
        // An initialised one must keep its old width of 8.
        EXPECT_EQ(target.IsInitialised(), c.From == Initialised) << c.Report;
        if (c.From == Initialised)
        {
            EXPECT_EQ(target.GetWidth(), 8);
        }
        // Another holder's busy flag is not ours to clear.
        EXPECT_EQ(target.GetBusyFlag(), c.From == Busy) << c.Report;
    }
}

TEST_F(DiamondSquareTest, RoughnessLimitsAreTestedInDoubleExceptByRadial2)
{
    // The floats nearest 0.01 and 0.99 lie just below and just above them in
    // double precision.
    struct Case
    {
        // The flags tell whether each generator accepts this R. As a double, 0.01f is about
        // 0.0099999998, below the limit 0.01, so two generators refuse it; compared as floats the
        // two are equal, and the third accepts it.
        float R;
        bool Plain;
        bool Radial;
        bool Radial2;
    } cases[] = {
        {0.01f, false, false, true}, {0.99f, false, false, true}, {0.5f, true, true, true},
        {0.005f, false, false, false}, {1.0f, false, false, false},
    };
    for (const Case& c : cases)
    {
        // Each generator needs its own map, since an already initialised target would be refused
        // whatever R is.
        CMapWrap a, b, d;
        EXPECT_EQ(Plain(4, c.R)(&a), c.Plain) << c.R;
        EXPECT_EQ(Radial(4, c.R)(&b), c.Radial) << c.R;
        EXPECT_EQ(Radial2(4, c.R)(&d), c.Radial2) << c.R;
    }
    EXPECT_TRUE(HasError("CMapGroup::HF_DiamondSquare error\r\n - R outside 0.01 -> 0.99 range"));
    EXPECT_TRUE(HasError("calc_HF_DiamondSquareR error\r\n - R outside 0.01 -> 0.99 range"));
    EXPECT_TRUE(HasError("calc_HF_DiamondSquareR2 error\r\n - R outside 0.01 -> 0.99 range"));
}

TEST_F(DiamondSquareTest, PlainOutputSpansExactlyZeroToAltRange)
{
    for (unsigned seed : {1u, 2u, 3u, 4u})
    {
        mySRand(seed);
        CMapWrap target;
        // Wrap is on for a reason: the range is measured over the whole grid, and the dropped row
        // and column could hold the lowest or highest value. With wrap they repeat the first ones,
        // so both extremes also occur in the target.
        ASSERT_TRUE(MapGroup_HF_DiamondSquare(Group(), &target, 5, 0.6f, 250.0f, true, false));
        const std::vector<float> values = Pixels(target);
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        EXPECT_EQ(*lo, 0.0f) << seed;
        EXPECT_EQ(*hi, 250.0f) << seed;
    }
}

TEST_F(DiamondSquareTest, WrapMakesTheDroppedGridColumnAndRowRepeatTheFirst)
{
    const int p = 5;
    const int n = (1 << p) + 1;
    for (bool wrap : {true, false})
    {
        mySRand(77);
        CMapWrap target;
        ASSERT_TRUE(MapGroup_HF_DiamondSquare(Group(), &target, p, 0.5f, 1.0f, wrap, false));
        // The same seed gives the same draws, so the grid built here is the one that the generator
        // used internally and then let go.
        mySRand(77);
        CMapWrap grid;
        InitGrid(grid, p);
        ASSERT_TRUE(DiamondSquare_PlainGrid(Group(), grid, p, 0.5f, wrap, false));

        // The target is this grid, normalised.
        const std::vector<float> g = Pixels(grid);
        // The extremes are taken over all n x n points, including the row and column that the
        // target lacks; taken from the target's part alone, they could differ.
        const auto [lo, hi] = std::minmax_element(g.begin(), g.end());
        for (int y = 0; y < n - 1; ++y)
            for (int x = 0; x < n - 1; ++x)
                ASSERT_NEAR(Alt(target, x, y), (Alt(grid, x, y) - *lo) / (*hi - *lo), 1e-5)
                    << x << "," << y;

        // Each k adds up to two mismatches, one for the columns and one for the rows, so the count
        // can reach 2n = 66. Without wrap more than n = 33 must differ, which a few chance matches
        // cannot prevent.
        int edgeMismatches = 0;
        for (int k = 0; k < n; ++k)
            edgeMismatches +=
                (Alt(grid, n - 1, k) != Alt(grid, 0, k)) + (Alt(grid, k, n - 1) != Alt(grid, k, 0));
        if (wrap)
        {
            // Target column 0 continues target column n - 2, as row 0 does row
            // n - 2: the map tiles seamlessly.
            EXPECT_EQ(edgeMismatches, 0);
            // The corners keep the zero that the grid was created with; the generator displaces
            // the points between them.
            const int corners[4][2] = {{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}};
            for (const auto& xy : corners)
                EXPECT_EQ(Alt(grid, xy[0], xy[1]), 0.0f);
        }
        else
        {
            EXPECT_GT(edgeMismatches, n);
        }
    }
}

// Maps made before the levels were split between workers: big enough that
// every worker takes rows of the later levels, and the draw after the run
// shows that the run took exactly its draws from the process-wide generator.
// On one worker and on eight, the map and the normalised target stay.
class DiamondSquareWorkersTest : public CalcWorkersTest
{
};

TEST_F(DiamondSquareWorkersTest, PlainGridsStayTheSameWhateverTheWorkers)
{
    struct Case
    {
        // Wrap picks the variant. Checksum is the expected hash of the whole grid, and NextDraw
        // the value that the random generator must give right after the run.
        bool Wrap;
        uint64_t Checksum;
        int NextDraw;
    };
    const Case cases[] = {{false, 0xe4b88dfefe7777cfull, 19451}, {true, 0xb4ec33c604491915ull, 30760}};
    const int p = 11;
    for (int32_t workers : {1, 8})
    {
        Workers(workers);
        for (const Case& c : cases)
        {
            // The seed is set again for each case and worker count, so the runs start from the
            // same state and can be held to the same expected values.
            mySRand(4711);
            CMapWrap grid;
            InitGrid(grid, p);
            ASSERT_TRUE(DiamondSquare_PlainGrid(Group(), grid, p, 0.55f, c.Wrap, c.Wrap));
            // This draw must come straight after the run, before anything else uses the generator.
            // One draw too many or too few inside the run would give another number.
            EXPECT_EQ(myRandInt(), c.NextDraw) << c.Wrap << " " << workers;
            EXPECT_EQ(Checksum(Pixels(grid)), c.Checksum) << c.Wrap << " " << workers;

            // The target is the grid through the one formula, whatever band
            // a row fell in.
            mySRand(4711);
            CMapWrap target;
            ASSERT_TRUE(MapGroup_HF_DiamondSquare(Group(), &target, p, 0.55f, 100.0f, c.Wrap, false));
            const std::vector<float> g = Pixels(grid);
            const auto [lo, hi] = std::minmax_element(g.begin(), g.end());
            // The comparison below is exact, so the order of operations matters: the scale is
            // computed in double, applied before the factor 100, and the result is rounded to
            // float only once, at the end.
            const double scale = 1.0 / (static_cast<double>(*hi) - *lo);
            const int n = (1 << p) + 1;
            // Every 97th row is compared, 22 of the 2048, which spreads the samples over the map
            // without testing four million pixels.
            for (int y = 0; y < n - 1; y += 97)
                for (int x = 0; x < n - 1; ++x)
                    ASSERT_EQ(Alt(target, x, y),
                              static_cast<float>((static_cast<double>(Alt(grid, x, y)) - *lo) * scale * 100.0))
                        << x << "," << y;
        }
    }
}

TEST_F(DiamondSquareTest, FillSpreadsTheWholeGridOntoAltRangeAndAFlatGridGivesZero)
{
    CMapWrap grid;
    InitGrid(grid, 4);
    // A ramp whose top lies in the row and column the target drops.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x)
        {
            // The ramp runs from -8 at (0, 0) to 24 at (16, 16), a span of 32, so a range of 64
            // doubles each step.
            const float v = -8.0f + static_cast<float>(x + y);
            ASSERT_TRUE(grid.SetPixel(x, y, &v));
        }
    CMapWrap target;
    // The fill writes into an existing map, so the target has to be set up first, one smaller than
    // the grid on each side.
    ASSERT_TRUE(target.InitMap(16, 16, MAPTYPE_HF));
    ASSERT_TRUE(DiamondSquare_FillNormalised(Group(), target, grid, 64.0f));
    EXPECT_EQ(Alt(target, 0, 0), 0.0f);
    // Pixel (15, 15) holds 22, which is 30 above the minimum, and gives 30 / 32 * 64 = 60. The
    // full 64 would be at (16, 16), which is dropped. If the range were taken from the target's
    // part alone, this would be 64.
    EXPECT_EQ(Alt(target, 15, 15), 60.0f);
    EXPECT_EQ(Alt(target, 3, 5), 16.0f);

    // With all values equal the span is zero and cannot be divided by; the result is defined as
    // zero instead. The target still holds the ramp from the first fill, so the zeros checked
    // below must really have been written.
    const float flat = 5.0f;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x)
            ASSERT_TRUE(grid.SetPixel(x, y, &flat));
    ASSERT_TRUE(DiamondSquare_FillNormalised(Group(), target, grid, 64.0f));
    for (float v : Pixels(target))
        ASSERT_EQ(v, 0.0f);
}

TEST_F(DiamondSquareTest, AnAbortLeavesAnAllZeroTargetOfTheFinalSizeAndFalse)
{
    // With progress the refused progress update is the abort; without, the
    // abort flag itself.
    Group().Calc().Abort();
    // The abort was requested once, before the loop, and must still hold in the second round.
    for (bool showProgress : {false, true})
    {
        CMapWrap target;
        EXPECT_FALSE(MapGroup_HF_DiamondSquare(Group(), &target, 5, 0.5f, 100.0f, false, showProgress))
            << showProgress;
        // An aborted run differs from a refused one: the target already exists at its final size,
        // 32 x 32 for p = 5, and the return value alone tells the caller that its zeros are no
        // result.
        ASSERT_TRUE(target.IsInitialisedAs(MAPTYPE_HF));
        EXPECT_EQ(target.GetWidth(), 32);
        EXPECT_EQ(target.GetHeight(), 32);
        EXPECT_TRUE(target.IsEmpty());
        EXPECT_FALSE(target.GetBusyFlag());
    }
}

TEST_F(DiamondSquareTest, ProgressCountsEveryGridPointButTheCorners)
{
    CMapWrap target;
    ASSERT_TRUE(MapGroup_HF_DiamondSquare(Group(), &target, 4, 0.5f, 1.0f, false, true));
    EXPECT_TRUE(Progress.Saw("SetTitle:Generating fractal"));
    uint64_t current = 0;
    uint64_t maximum = 0;
    Group().Calc().GetProgress(current, maximum);
    // For p = 4 the grid has 17 x 17 = 289 points, and the count ends at 285. The four corners are
    // given from the start and are not counted, so the current value stays below the maximum even
    // after a complete run.
    EXPECT_EQ(maximum, 17u * 17u);
    EXPECT_EQ(current, 17u * 17u - 4u);
}

// The generator works on the project it is given; a call by name without an
// open project is refused where the project is looked up.
TEST_F(DiamondSquareTest, WithoutAProjectThePlainGeneratorIsRefused)
{
    // The target lives in a local list and so does not depend on the map group that is deleted
    // next.
    CVarList maps;
    CVar* pTarget = nullptr;
    ASSERT_TRUE(maps.CreateEx(VarID_map, "target", &pTarget));
    Project_DeleteAppMapGroup();
    CalcCall fractal("calc.HF.Fractal");
    fractal.SetHandle(0, pTarget);
    fractal.Set(1, int32_t{4});
    fractal.Set(2, 0.5f);
    fractal.Set(3, 1.0f);
    fractal.Set(4, false);
    // The call is well formed, so the wrapper succeeds; the lacking project shows in rval and in
    // the report.
    EXPECT_TRUE(fractal.Run());
    EXPECT_FALSE(fractal.Rval());
    EXPECT_TRUE(HasError("CMapGroup::HF_DiamondSquare error\r\n - cannot get map group"));
    EXPECT_FALSE(static_cast<CMapWrap*>(pTarget->GetDataPtr())->IsInitialised());
    // Puts back the group deleted above for the code that runs after this test's body. Only
    // non-fatal checks stand in between, so a failed one does not skip this line.
    ASSERT_TRUE(Project_CreateAppMapGroup());
}

TEST_F(DiamondSquareTest, RadialCentreIsSetByTheModeAndTheBorderIsZero)
{
    const int p = 5;
    // The middle index of the 33-point grid, 16. The crop takes only the last row and column, so
    // the centre keeps its index in the target.
    const int h = 1 << (p - 1);
    struct Case
    {
        // Where Lo equals Hi the mode fixes the centre: 2 and -2 give plus and minus the full
        // range of 100, 3 gives 66, and 7 and 10 give zero. The last three rows allow an interval:
        // 1 stays at or above zero, -1 at or below, and 0 within 66 either way.
        int Mode;
        float Lo;
        float Hi;
    } cases[] = {
        {2, 100.0f, 100.0f}, {-2, -100.0f, -100.0f}, {3, 66.0f, 66.0f}, {10, 0.0f, 0.0f}, {7, 0.0f, 0.0f},
        {1, 0.0f, 100.0f},   {-1, -100.0f, 0.0f},    {0, -66.0f, 66.0f},
    };
    for (const Case& c : cases)
    {
        CMapWrap target;
        ASSERT_TRUE(calc_HF_DiamondSquareR(&target, p, 0.5f, 100.0f, c.Mode)) << c.Mode;
        const float centre = Alt(target, h, h);
        EXPECT_GE(centre, c.Lo) << c.Mode;
        EXPECT_LE(centre, c.Hi) << c.Mode;
        // Only row 0 and column 0 can be checked here, as the opposite border went with the crop.
        for (int k = 0; k < 2 * h; ++k)
        {
            ASSERT_EQ(Alt(target, k, 0), 0.0f) << c.Mode << " x " << k;
            ASSERT_EQ(Alt(target, 0, k), 0.0f) << c.Mode << " y " << k;
        }
        // The inside is displaced.
        EXPECT_NE(Alt(target, h / 2, h + 3), 0.0f) << c.Mode;
    }
}

TEST_F(DiamondSquareTest, Radial2EdgeModesShapeTheGridBeforeTheDrop)
{
    const int p = 5;
    const int n = (1 << p) + 1;
    for (int edgeMode : {0, 1, 2})
    {
        mySRand(11);
        CMapWrap target;
        ASSERT_TRUE(calc_HF_DiamondSquareR2(&target, p, 0.5f, 100.0f, 2, edgeMode));
        mySRand(11);
        CMapWrap grid;
        InitGrid(grid, p);
        ASSERT_TRUE(DiamondSquare_Radial2Grid(grid, p, 0.5f, 100.0f, 2, edgeMode));
        // Unlike the plain generator, this one does not normalise: the target's values are the
        // grid's own, compared exactly.
        ExpectCroppedGrid(target, grid);

        int zeroBorder = 0;
        int repeats = 0;
        for (int k = 0; k < n; ++k)
        {
            // Adds one for each k at which all four borders are zero. The grid is needed for this,
            // as the target has lost two of them.
            zeroBorder += Alt(grid, 0, k) == 0.0f && Alt(grid, n - 1, k) == 0.0f &&
                          Alt(grid, k, 0) == 0.0f && Alt(grid, k, n - 1) == 0.0f;
            repeats +=
                Alt(grid, n - 1, k) == Alt(grid, 0, k) && Alt(grid, k, n - 1) == Alt(grid, k, 0);
        }
        switch (edgeMode)
        {
        case 0:
            // Mode 0 holds the whole border at zero, while the centre, at index 33 / 2 = 16, still
            // has the full range.
            EXPECT_EQ(zeroBorder, n);
            EXPECT_EQ(Alt(grid, n / 2, n / 2), 100.0f);
            break;
        case 1:
            // In mode 1 the edges are neither zero nor repeated. The limit 3 leaves room for k = 0
            // and k = 32, where only corners are compared.
            EXPECT_LT(zeroBorder, 3);
            EXPECT_LT(repeats, 3);
            break;
        case 2:
            EXPECT_LT(zeroBorder, 3);
            // Mode 2 makes opposite edges equal along their whole length, without setting them to
            // zero.
            EXPECT_EQ(repeats, n);
            break;
        }
    }
}

TEST_F(DiamondSquareTest, TheSameSeedGivesTheSameMap)
{
    // The radial entry uses centre mode 0, which leaves the centre open within an interval, so the
    // centre's height is compared between the runs too.
    const Generator generators[] = {Plain(5, 0.5f, true), Plain(5), Radial(5, 0.5f, 0), Radial2(5, 0.5f, 1)};
    for (size_t k = 0; k < std::size(generators); ++k)
    {
        CMapWrap a, b, c;
        mySRand(42);
        ASSERT_TRUE(generators[k](&a));
        mySRand(42);
        ASSERT_TRUE(generators[k](&b));
        // A second seed must give another map; otherwise a generator that ignored the seed would
        // pass the comparison of a and b.
        mySRand(43);
        ASSERT_TRUE(generators[k](&c));
        EXPECT_EQ(Pixels(a), Pixels(b)) << k;
        EXPECT_NE(Pixels(a), Pixels(c)) << k;
    }
}

// --- Registered names ----------------------------------------------------------------

TEST_F(DiamondSquareTest, RegisteredNamesRunTheGeneratorsOnTheNamedMap)
{
    CVar* pHF = MapVar("HF");
    CalcCall fractal("calc.HF.Fractal");
    fractal.SetHandle(0, pHF);
    fractal.Set(1, int32_t{4});
    fractal.Set(2, 0.5f);
    fractal.Set(3, 10.0f);
    // The fifth argument is the wrap flag. With it on, the maximum of 10 is sure to occur in the
    // part of the grid that the target keeps.
    fractal.Set(4, true);
    ASSERT_TRUE(fractal.Run());
    EXPECT_TRUE(fractal.Rval());
    auto* pMap = static_cast<CMapWrap*>(pHF->GetDataPtr());
    ASSERT_TRUE(pMap->IsInitialisedAs(MAPTYPE_HF));
    EXPECT_EQ(pMap->GetWidth(), 16);
    EXPECT_TRUE(pMap->GetWrapFlag());
    const std::vector<float> values = Pixels(*pMap);
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), 10.0f);

    // The same map again: the generator refuses, the call itself is sound.
    ASSERT_TRUE(fractal.Run());
    EXPECT_FALSE(fractal.Rval());
    EXPECT_TRUE(HasError("CMapGroup::HF_DiamondSquare error\r\n - map already initialised"));

    CVar* pLand = MapVar("Landform");
    CalcCall radial("calc.HF.FractalR");
    radial.SetHandle(0, pLand);
    radial.Set(1, int32_t{4});
    radial.Set(2, 0.5f);
    radial.Set(3, 100.0f);
    radial.Set(4, int32_t{2});
    // The wrapper reads this argument as RescaleFlag; the direct calls to the function have no
    // such parameter.
    radial.Set(5, true);
    ASSERT_TRUE(radial.Run());
    EXPECT_TRUE(radial.Rval());
    // For p = 4 the centre is at index 8, and centre mode 2 sets it to the altitude range of 100.
    EXPECT_EQ(Alt(*static_cast<CMapWrap*>(pLand->GetDataPtr()), 8, 8), 100.0f);
}

TEST_F(DiamondSquareTest, MalformedCallsFailInTheWrappersName)
{
    CVar* pLand = MapVar("Landform");
    struct Case
    {
        const char* Name;
        std::function<void(CalcCall&)> Prepare;
        const char* Report;
        bool TypeMismatchFirst;
    } cases[] = {
        {"calc.HF.Fractal", [](CalcCall&) {}, "qelfunc_calc_HF_Fractal error:\r\n - invalid hMap argument",
         false},
        {"calc.HF.FractalR",
         [&](CalcCall& c)
         {
             c.SetHandle(0, pLand);
             c.List().DeleteItemI(5);
         },
         "qelfunc_calc_HF_FractalR error:\r\n - cannot retrieve RescaleFlag input", false},
        {"calc.HF.FractalR",
         [&](CalcCall& c)
         {
             c.SetHandle(0, pLand);
             // Deleting the item moves the ones after it down, so AltRange, also a float, would be
             // read as the roughness. The new int is therefore created at the end and then moved
             // back to index 2, which leaves its type as the only thing wrong.
             c.List().DeleteItemI(2);
             ASSERT_TRUE(c.List().Create(VarID_int, "Roughness"));
             ASSERT_TRUE(c.List().Sort(c.List().nItems() - 1, 2));
         },
         "qelfunc_calc_HF_FractalR error:\r\n - cannot retrieve Roughness input", true},
    };
    for (const Case& c : cases)
    {
        CalcCall call(c.Name);
        c.Prepare(call);
        // Counted after the preparation, so that only reports from the call itself are compared.
        const size_t before = Errors().size();
        EXPECT_FALSE(call.Run()) << c.Report;
        EXPECT_FALSE(call.Rval()) << c.Report;
        const std::vector<std::string> all = Errors();
        const std::vector<std::string> errors(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        ASSERT_EQ(errors.size(), c.TypeMismatchFirst ? 2u : 1u) << c.Report;
        if (c.TypeMismatchFirst)
        {
            EXPECT_EQ(errors[0], "CVarList::GetItemValueI error:\r\n - type mismatch");
        }
        EXPECT_EQ(errors.back(), c.Report);
    }
    // No malformed call got as far as the generator: the map that two of the rows pass is still
    // uninitialised.
    EXPECT_FALSE(static_cast<CMapWrap*>(pLand->GetDataPtr())->IsInitialised());
}
} // namespace
