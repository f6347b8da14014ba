// New maps from the project settings: the fractal and Perlin height fields
// (settings, the overwrite question, the mosaic and its save), the cone map
// and the operations the project reaches through its seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "calc/CalcWrapper.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/NewMaps.h"
#include "calc/steps/CalcSteps.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"

using namespace m4tr::test;

namespace
{
// Maps that ExpectNewHF requires to be marked invalid once a new height field has replaced the one
// they were made from.
constexpr const char* kDerived[] = {"WM", "WS", "AM", "TN", "LM", "TX"};

// Shared ground for the map generators. A test fills the settings, may put an old height field in
// place, runs a generator, and then checks either that the old field is untouched or that a new
// one is ready and recorded.
class NewMapsTest : public ProjectFilesTest
{
protected:
    // Only the address of the value is passed on, with the id telling its type, so T has to fit
    // the id: 0.5f for VarID_float, since a plain 0.5 would hand over a double.
    template <typename T>
    void Set(const char* key, VarID id, T value)
    {
        ASSERT_TRUE(Group().Settings().Set(key, id, &value)) << key;
    }
    // Writes the six settings the fractal needs. The side of the map is 2 to the power lmax: 4
    // gives 16 pixels and 10 gives 1024. The altitude range stays at -100 to 500.
    void SetFractal(int lmax, float persistence)
    {
        Set("HF.Fractal.lmax", VarID_int, lmax);
        Set("HF.Fractal.MinAlt", VarID_float, -100.0f);
        Set("HF.Fractal.MaxAlt", VarID_float, 500.0f);
        Set("HF.Fractal.Persistence", VarID_float, persistence);
        Set("WrapFlag", VarID_bool, true);
        Set("HF.HorizScale", VarID_float, 30.0f);
    }
    // The noise is centred on 200 with a range of 50, so heights are expected around 150 to 250.
    // The tile size is needed even without a mosaic, because the generator asks for it either way.
    void SetPerlin(int nx, int ny, bool mosaic, int tileSize)
    {
        Set("HF.nx", VarID_int, nx);
        Set("HF.ny", VarID_int, ny);
        Set("HF.Perlin.FeatureScale", VarID_float, 0.5f);
        Set("HF.Perlin.nOctaves", VarID_int, 4);
        Set("HF.Perlin.MeanAlt", VarID_float, 200.0f);
        Set("HF.Perlin.AltRange", VarID_float, 50.0f);
        Set("HF.Perlin.Persistence", VarID_float, 0.5f);
        Set("HF.MosaicFlag", VarID_bool, mosaic);
        Set("HF.MosaicSize", VarID_int, tileSize);
        Set("HF.HorizScale", VarID_float, 10.0f);
    }
    // Looks a project map up by name and gives null when there is none.
    static CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }
    // An old height field of 8 x 8 at 7 m, ready and saved.
    CMapWrap* OldHF()
    {
        // A field left by an earlier case is freed first, so that each call starts from the same 8
        // x 8 map.
        CMapWrap* pOld = Map("HF");
        if (pOld && pOld->IsInitialised())
        {
            EXPECT_TRUE(pOld->FreeMap(true));
        }
        CMapWrap* pHF = MakeMap("HF", 8, 8, MAPTYPE_HF);
        EXPECT_TRUE(pHF);
        if (!pHF)
            return nullptr;
        m4tr::test::Fill(*pHF, 7.0f);
        // These two flags, the width and the height of 7 are what ExpectOldHF looks for. The saved
        // flag is telling, since an in-memory field made by a generator does not carry it.
        pHF->SetMapFlag(MAPFLAG_READY, true);
        pHF->SetMapFlag(MAPFLAG_SAVED, true);
        return pHF;
    }
    // The width of 8 tells the old field from the generators' results, which have other sizes. One
    // pixel stands for all, as the field was filled evenly.
    static void ExpectOldHF(CMapWrap* pHF)
    {
        ASSERT_TRUE(pHF->IsInitialised());
        EXPECT_EQ(pHF->GetWidth(), 8);
        EXPECT_EQ(Alt(*pHF, 3, 3), 7.0f);
        EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_READY));
        EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_SAVED));
    }
    // A new height field is ready and modified, its derived maps stale, the
    // step recorded with its timer.
    void ExpectNewHF(const char* timer)
    {
        // Not for a mosaic saved with its project: that one ends up saved and no longer modified.
        CMapWrap* pHF = Map("HF");
        EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_READY));
        EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
        for (const char* name : kDerived)
            EXPECT_TRUE(GetMapFlag(name, MAPFLAG_INVALID)) << name;
        EXPECT_TRUE(Group().Settings().GetOpFlag("GenHF"));
        // Starts below 0 so that a timer never written fails the check, while a run too short to
        // measure may still give 0.
        float seconds = -1.0f;
        EXPECT_TRUE(Group().Settings().Get(timer, VarID_float, &seconds)) << timer;
        EXPECT_GE(seconds, 0.0f);
    }
    // The error reports after the first skip ones.
    std::vector<std::string> ErrorsFrom(size_t skip)
    {
        std::vector<std::string> errors = Errors();
        // The count is limited to the list's length, so a list that has become shorter gives an
        // empty result instead of stepping past its end.
        errors.erase(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(std::min(skip, errors.size())));
        return errors;
    }
    std::vector<std::string> BoxTexts() const
    {
        return Env.Boxes.Texts();
    }
    // Needs a map with at least one pixel, because the iterators found are read without a check.
    static void MinMax(CMapWrap& map, float& lo, float& hi)
    {
        const std::vector<float> values = Pixels(map);
        const auto [a, b] = std::minmax_element(values.begin(), values.end());
        lo = *a;
        hi = *b;
    }
};
} // namespace

// --- Fractal ---------------------------------------------------------------------------

TEST_F(NewMapsTest, FractalMakesAReadyHeightFieldOfThePowerOfTwoInTheAltitudeRange)
{
    // 2 to the power 10 gives the side of 1024 checked below.
    SetFractal(10, 0.5f);
    ASSERT_TRUE(MapGroup_HF_NewFractalMap(Group())) << ::testing::PrintToString(Errors());
    CMapWrap* pHF = Map("HF");
    ASSERT_TRUE(pHF->IsInitialisedAs(MAPTYPE_HF));
    // The generator drops the grid's last row and column.
    EXPECT_EQ(pHF->GetWidth(), 1024);
    EXPECT_EQ(pHF->GetHeight(), 1024);
    EXPECT_TRUE(pHF->GetWrapFlag());
    // The scale from the settings must reach both the map itself and the group's current value.
    EXPECT_EQ(pHF->GetHorizScale(), 30.0f);
    EXPECT_EQ(Group().GetCurHorizScaleHF(), 30.0f);
    float lo = 0.0f;
    float hi = 0.0f;
    MinMax(*pHF, lo, hi);
    // The filter after the rescale only smooths.
    EXPECT_GE(lo, -100.0f - 1e-3f);
    EXPECT_LE(hi, 500.0f + 1e-3f);
    // The bounds above would also accept a flat map, so at least half of the range of 600 has to
    // be used.
    EXPECT_GT(hi - lo, 300.0f);
    ExpectNewHF("CalcTimers.HF.NewFractalMap");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(NewMapsTest, FractalArgumentsTheGeneratorRefusesLeaveNoHeightField)
{
    const struct
    {
        // Both ends of the allowed sizes are tried, 2^3 = 8 and 2^14 = 16384, and the same wording
        // reports either. The persistence is tried just outside both of its limits, at 0 and at 1.
        int Lmax;
        float Persistence;
        const char* Report;
    } cases[] = {
        {3, 0.5f, "size too big (8 x 8)"},
        {14, 0.5f, "size too big (16384 x 16384)"},
        {6, 0.0f, "R outside 0.01 -> 0.99 range"},
        {6, 1.0f, "R outside 0.01 -> 0.99 range"},
    };
    for (const auto& c : cases)
    {
        OldHF();
        const size_t before = Errors().size();
        SetFractal(c.Lmax, c.Persistence);
        EXPECT_FALSE(MapGroup_HF_NewFractalMap(Group())) << c.Lmax << " " << c.Persistence;
        const std::vector<std::string> errors = ErrorsFrom(before);
        // Two reports are needed, the generator's own and then the project's, because the checks
        // below read the last one and the one before it.
        ASSERT_GE(errors.size(), 2u);
        EXPECT_EQ(errors.back(), "CMapGroup::HF_NewFractalMap error\r\n - HF_DiamondSquare2 returned false");
        EXPECT_NE(errors[errors.size() - 2].find(c.Report), std::string::npos) << errors[errors.size() - 2];
        // By the time the generator refuses its arguments the old field has already been given up.
        // That differs from a missing setting, which leaves the old one in place.
        EXPECT_FALSE(Map("HF")->IsInitialised());
        // A failed run must not be recorded as a completed step.
        EXPECT_FALSE(Group().Settings().GetOpFlag("GenHF"));
    }
}

TEST_F(NewMapsTest, CancelAtTheOverwriteQuestionKeepsTheOldHeightFieldOkAndBatchRunsReplaceIt)
{
    // The new map would be 16 wide and the old one is 8, so the width shows which of them is
    // there.
    SetFractal(4, 0.5f);
    ExpectOldHF(OldHF());
    // Answers are queued before the call, since the question is asked while the generator runs.
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    EXPECT_FALSE(MapGroup_HF_NewFractalMap(Group()));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Overwrite existing heightfield?"});
    // Cancelling is the user's choice and is not reported as an error.
    EXPECT_TRUE(Errors().empty());
    ExpectOldHF(Map("HF"));

    Env.Boxes.QueueAnswer(platform::IDOK);
    ASSERT_TRUE(MapGroup_HF_NewFractalMap(Group()));
    EXPECT_EQ(Map("HF")->GetWidth(), 16);
    // The saved flag belonged to the field that was replaced; the new one is not on disk.
    EXPECT_FALSE(Map("HF")->GetMapFlag(MAPFLAG_SAVED));

    // Without interaction no box is shown and the default, OK, is taken.
    OldHF();
    // Empties the record of boxes, so that the count below covers only the run without
    // interaction.
    Env.Boxes.Clear();
    EventLog().Interactive = 0;
    ASSERT_TRUE(MapGroup_HF_NewFractalMap(Group()));
    EXPECT_EQ(Env.Boxes.Count(), 0u);
    EXPECT_EQ(Map("HF")->GetWidth(), 16);
    // The question still goes to the log, so a batch run leaves a trace of what was overwritten.
    EXPECT_TRUE(LogContains("Query: 'Overwrite existing heightfield?'"));
}

TEST_F(NewMapsTest, AMissingSettingIsNamedAndTheOldHeightFieldStays)
{
    const struct
    {
        const char* Key;
        const char* Report;
        // Chooses the generator. It is needed because both ask for HF.HorizScale and differ only
        // in the heading of their reports.
        bool Perlin;
    } cases[] = {
        {"HF.Fractal.lmax", "CMapGroup::HF_NewFractalMap error:\r\n - cannot get lmax setting", false},
        {"HF.Fractal.MinAlt", "CMapGroup::HF_NewFractalMap error:\r\n - cannot get MinAlt setting", false},
        {"HF.Fractal.MaxAlt", "CMapGroup::HF_NewFractalMap error:\r\n - cannot get MaxAlt setting", false},
        {"HF.Fractal.Persistence", "CMapGroup::HF_NewFractalMap error:\r\n - cannot get Persistence setting", false},
        {"WrapFlag", "CMapGroup::HF_NewFractalMap error:\r\n - cannot get WrapFlag setting", false},
        {"HF.HorizScale", "CMapGroup::HF_NewFractalMap error:\r\n - cannot get HorizScale setting", false},
        {"HF.nx", "CMapGroup::HF_NewPerlinMap error:\r\n - cannot get nx setting", true},
        {"HF.ny", "CMapGroup::HF_NewPerlinMap error:\r\n - cannot get ny setting", true},
        {"HF.Perlin.FeatureScale", "CMapGroup::HF_NewPerlinMap error:\r\n - cannot get FeatureScale setting", true},
        {"HF.Perlin.nOctaves", "CMapGroup::HF_NewPerlinMap error:\r\n - cannot get nOctaves setting", true},
        {"HF.Perlin.MeanAlt", "CMapGroup::HF_NewPerlinMap error:\r\n - cannot get MeanAlt setting", true},
        {"HF.Perlin.AltRange", "CMapGroup::HF_NewPerlinMap error:\r\n - cannot get AltRange setting", true},
        {"HF.Perlin.Persistence", "CMapGroup::HF_NewPerlinMap error:\r\n - cannot get Persistence setting", true},
        {"HF.MosaicFlag", "CMapGroup::HF_NewPerlinMap error:\r\n - cannot get MosaicFlag setting", true},
        {"HF.MosaicSize", "CMapGroup::HF_NewPerlinMap error:\r\n - cannot get MosaicSize setting", true},
        {"HF.HorizScale", "CMapGroup::HF_NewPerlinMap error:\r\n - cannot get HorizScale setting", true},
    };
    // One old field serves all cases, because none of them may touch it.
    OldHF();
    for (const auto& c : cases)
    {
        Group().Settings().Delete(nullptr);
        const size_t before = Errors().size();
        if (c.Perlin)
            SetPerlin(16, 16, false, 64);
        else
            SetFractal(4, 0.5f);
        // The settings are filled in completely for each case before one key is taken away, so
        // exactly that key must be named.
        ASSERT_TRUE(Group().Settings().Delete(c.Key)) << c.Key;
        EXPECT_FALSE(c.Perlin ? MapGroup_HF_NewPerlinMap(Group()) : MapGroup_HF_NewFractalMap(Group())) << c.Key;
        // Exactly one report is expected: the generator stops at the setting it cannot get.
        EXPECT_EQ(ErrorsFrom(before), std::vector<std::string>{c.Report});
        ExpectOldHF(Map("HF"));
    }
    // No question was ever shown, so all settings are read before the user is asked about
    // overwriting.
    EXPECT_EQ(Env.Boxes.Count(), 0u);
}

// --- Perlin ----------------------------------------------------------------------------

TEST_F(NewMapsTest, PerlinInMemoryHasTheAskedSizeAndStaysWithinTheAltitudeRange)
{
    // The sides differ and neither is a power of two, so swapped or rounded sizes would show.
    SetPerlin(100, 60, false, 64);
    ASSERT_TRUE(MapGroup_HF_NewPerlinMap(Group())) << ::testing::PrintToString(Errors());
    CMapWrap* pHF = Map("HF");
    ASSERT_TRUE(pHF->IsInitialisedAs(MAPTYPE_HF));
    EXPECT_FALSE(pHF->IsMosaic());
    EXPECT_EQ(pHF->GetWidth(), 100);
    EXPECT_EQ(pHF->GetHeight(), 60);
    EXPECT_EQ(pHF->GetHorizScale(), 10.0f);
    // SetPerlin writes no WrapFlag, and the new map must come out without wrapping.
    EXPECT_FALSE(pHF->GetWrapFlag());
    EXPECT_EQ(Group().GetCurHorizScaleHF(), 10.0f);
    float lo = 0.0f;
    float hi = 0.0f;
    MinMax(*pHF, lo, hi);
    // The noise may add a coarse octave beyond those its amplitude counts.
    EXPECT_GE(lo, 200.0f - 55.0f);
    EXPECT_LE(hi, 200.0f + 55.0f);
    // Rules out a flat map, which would lie within the bounds above.
    EXPECT_GT(hi - lo, 10.0f);
    ExpectNewHF("CalcTimers.HF.NewPerlinMap");
}

// A regeneration its user cancelled ends without a report; one that failed
// for itself names the generator under the project's heading.
TEST_F(NewMapsTest, ACancelledPerlinRegenerationReportsNothingAndAFailedOneIsNamed)
{
    SetPerlin(64, 64, false, 64);
    // Comes after SetPerlin, which would set the octaves back to 4. With none, the generator
    // itself fails.
    Set("HF.Perlin.nOctaves", VarID_int, 0);
    EXPECT_FALSE(MapGroup_HF_NewPerlinMap(Group()));
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), "CMapGroup::HF_NewPerlinMap error\r\n - HF_Perlin2 returned false");

    const size_t before = Errors().size();
    // Restores the four octaves, so that only the abort can end the second run.
    SetPerlin(64, 64, false, 64);
    // Drops any boxes shown by the first run, so that the list checked below belongs to the second
    // alone.
    Env.Boxes.Clear();
    // Set before the call, so the generator finds the request waiting once it starts.
    Group().Calc().Abort();
    EXPECT_FALSE(MapGroup_HF_NewPerlinMap(Group()));
    EXPECT_EQ(ErrorsFrom(before), std::vector<std::string>{});
    // The failed run left a height field: only the question about it.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Overwrite existing heightfield?"});
}

TEST_F(NewMapsTest, PerlinMosaicInAnUnsavedProjectDeclinedLeavesTheOldHeightField)
{
    SetPerlin(100, 70, true, 32);
    OldHF();
    // Answers are taken in the order in which the questions come, so this order has to match the
    // boxes listed below.
    Env.Boxes.QueueAnswer(platform::IDOK);     // overwrite
    Env.Boxes.QueueAnswer(platform::IDCANCEL); // save first
    EXPECT_FALSE(MapGroup_HF_NewPerlinMap(Group()));
    // The third box only announces the end, so no answer is queued for it.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Overwrite existing heightfield?",
                                                    "The project must be saved before proceeding.",
                                                    "Calculation aborted"}));
    EXPECT_TRUE(Errors().empty());
    // The old field survives although overwriting it was accepted: it is not given up until the
    // question about saving has also been answered with OK.
    ExpectOldHF(Map("HF"));
}

TEST_F(NewMapsTest, PerlinMosaicInASavedProjectIsAFileMosaicOfTheTileSizeSavedWithTheProject)
{
    // The folder must exist for the project to be saved in it. The project file itself does not
    // exist yet; finding it later shows that the run saved the project.
    std::filesystem::create_directories(Root() / "P");
    ASSERT_TRUE(Group().SetProjectPath((Root() / "P" / "T.proj").string().c_str()));
    SetPerlin(100, 70, true, 32);
    ASSERT_TRUE(MapGroup_HF_NewPerlinMap(Group())) << ::testing::PrintToString(Errors());
    CMapWrap* pHF = Map("HF");
    ASSERT_TRUE(pHF->IsInitialisedAs(MAPTYPE_HF));
    EXPECT_EQ(pHF->GetAllocMode(), MAPALLOC_MOSAIC);
    // The tile size is the one asked for, while neither 100 nor 70 is a multiple of 32; the map
    // must still keep its exact size.
    EXPECT_EQ(pHF->GetMosaicTileSize(), 32);
    EXPECT_EQ(pHF->GetWidth(), 100);
    EXPECT_EQ(pHF->GetHeight(), 70);
    // The map's file goes into a folder named after the map, beside the project file, and its name
    // starts with the project's name.
    EXPECT_EQ(pHF->GetFilePath(), (Root() / "P" / "HF" / "T_HF.mmf").string());
    EXPECT_TRUE(std::filesystem::exists(Root() / "P" / "HF" / "T_HF.mmf"));
    EXPECT_TRUE(std::filesystem::exists(Root() / "P" / "T.proj"));
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_READY));
    // Unlike a field made in memory, this one is already on disk at the end, hence saved and not
    // modified.
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_SAVED));
    EXPECT_FALSE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_TRUE(Group().Settings().GetOpFlag("GenHF"));
    float lo = 0.0f;
    float hi = 0.0f;
    MinMax(*pHF, lo, hi);
    // The same limits as in memory, 200 less and plus 55.
    EXPECT_GE(lo, 145.0f);
    EXPECT_LE(hi, 255.0f);
    EXPECT_GT(hi - lo, 10.0f);
}

// --- Cone map --------------------------------------------------------------------------

TEST_F(NewMapsTest, ConeMapLevelsFollowTheFeatureScaleAndTheResultSpansZeroToOne)
{
    // On 16 x 16: a feature scale of 0.05 gives a feature size below 2, still
    // one level of 256 x 100 cones; 0.5 gives a size of 6, two levels, the
    // second 2^-t as many (t = 6 - 3 x 0.995^2).
    const double t = 6.0 - 3.0 * std::pow(0.995, 2.0);
    const struct
    {
        float F;
        // Total number of cones over all levels. Two levels share 25600 into 12800 each before
        // thinning: with t about 3.03 the second keeps about 1567, which makes 14367 together.
        uint64_t Cones;
    } cases[] = {
        {0.05f, 25600},
        {0.5f, 12800 + static_cast<uint64_t>(std::pow(2.0, -t) * 12800.0)},
    };
    for (const auto& c : cases)
    {
        CMapWrap hf;
        // The map belongs to the test and not to the project, as this generator works on whichever
        // map it is given.
        ASSERT_TRUE(hf.InitMap(16, 16, MAPTYPE_HF, 1.0f, false));
        ASSERT_TRUE(MapGroup_HF_NewConeMap(Group(), &hf, c.F)) << c.F;
        uint64_t current = 0;
        uint64_t maximum = 0;
        // The progress can still be read after the run. The maximum shows how many cones were
        // planned, and an equal current value that each of them was counted.
        Group().Calc().GetProgress(current, maximum);
        EXPECT_EQ(maximum, c.Cones) << c.F;
        EXPECT_EQ(current, c.Cones) << c.F;
        float lo = 0.0f;
        float hi = 0.0f;
        MinMax(hf, lo, hi);
        // The result is stretched to exactly 0 to 1, whatever heights the cones added up to.
        EXPECT_FLOAT_EQ(lo, 0.0f);
        EXPECT_FLOAT_EQ(hi, 1.0f);
        EXPECT_TRUE(hf.GetMapFlag(MAPFLAG_MODIFIED));
        EXPECT_FALSE(hf.GetBusyFlag());
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(NewMapsTest, ConeMapRefusesAMissingOrUninitialisedMapAndMarksAnAbortedOneInvalid)
{
    // Never given a size or type, so it stands for a map that exists but is not initialised. A
    // null pointer gets a report of its own.
    CMapWrap blank;
    EXPECT_FALSE(MapGroup_HF_NewConeMap(Group(), nullptr, 0.5f));
    EXPECT_FALSE(MapGroup_HF_NewConeMap(Group(), &blank, 0.5f));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"CMapGroup::HF_GenConeMap error:\r\n - invalid heightfield argument",
                                                  "CMapGroup::HF_GenConeMap error:\r\n - heightfield is not initialised!"}));

    // The cone drawn when the abort is seen is still placed, nothing more.
    const size_t before = Errors().size();
    CMapWrap hf;
    ASSERT_TRUE(hf.InitMap(32, 32, MAPTYPE_HF, 1.0f, false));
    // Starting from all zeros, any other value marks a pixel that a cone has touched.
    m4tr::test::Fill(hf, 0.0f);
    Group().Calc().Abort();
    EXPECT_FALSE(MapGroup_HF_NewConeMap(Group(), &hf, 0.5f));
    EXPECT_EQ(ErrorsFrom(before), std::vector<std::string>{"CMapGroup::HF_NewConeMap error:\r\n - calculation aborted by user"});
    const std::vector<float> values = Pixels(hf);
    const auto raised = std::count_if(values.begin(), values.end(), [](float v) { return v != 0.0f; });
    // Shows that the map was really changed before the abort took effect, which is why it has to
    // be marked invalid.
    EXPECT_GT(raised, 0);
    EXPECT_LE(raised, 9); // a cone of radius 2 touches 3 x 3 pixels
    EXPECT_TRUE(hf.GetMapFlag(MAPFLAG_INVALID));
    // The busy flag is released on an abort too; otherwise the map would remain locked.
    EXPECT_FALSE(hf.GetBusyFlag());
}

// --- Random design map -----------------------------------------------------------------

namespace
{
// Adds the settings for a random design map and an old design map to compare with. Every test
// starts from 24 x 24 pixels and a SeaLand of 50, and changes only what it is about.
class RandomDesignMapTest : public NewMapsTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because the settings written next belong to the group
        // it works with.
        NewMapsTest::SetUp();
        SetRandom(24, 24, 50);
    }
    // Writes all that the generator and its layers read. SeaLand runs from 0, nothing above sea
    // level, through 50, both sides, to 100, nothing below.
    void SetRandom(int nx, int ny, int seaLand)
    {
        Set("DM.nx", VarID_int, nx);
        Set("DM.ny", VarID_int, ny);
        Set("DM.SeaLand", VarID_int, seaLand);
        Set("DM.FlatSteep", VarID_int, 50);
        Set("DM.FeatureScale", VarID_int, 50);
        Set("DM.Erosion", VarID_int, 1);
        Set("WrapFlag", VarID_bool, false);
        // Height-field pixels along the side of one design-map pixel. One test deletes this key to
        // see the default.
        Set("DM.HF_in_DM", VarID_int, 32);
        Set("HF.HorizScale", VarID_float, 10.0f);
        // What the auxiliary layers read.
        for (const char* key : {"DM.PeakRough", "DM.FracRough", "DM.Cliffs", "DM.Lakes"})
            Set(key, VarID_int, 20);
        // The value must be a uint8_t: a plain 0 would make Set pass the address of an int for a
        // byte setting.
        Set("DM.Climate", VarID_byte, uint8_t{0});
    }
    // Collects the altitudes row by row in their stored 16-bit type, so a whole map can be
    // compared with a vector in one step.
    static std::vector<int16_t> Altitudes(CMapWrap& dm)
    {
        std::vector<int16_t> alts;
        for (int y = 0; y < dm.GetHeight(); ++y)
            for (int x = 0; x < dm.GetWidth(); ++x)
            {
                DMPixel px;
                EXPECT_TRUE(dm.GetPixel(x, y, &px));
                alts.push_back(px.Alt);
            }
        return alts;
    }
    // An old design map of 8 x 8 at 123 m, ready.
    CMapWrap* OldDM()
    {
        CMapWrap* pDM = MakeMap("DM", 8, 8, MAPTYPE_DM);
        EXPECT_TRUE(pDM);
        if (!pDM)
            return nullptr;
        DMPixel px;
        // An even value which a generated map would hardly have in all 64 pixels, so any
        // overwriting shows.
        px.Alt = 123;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_TRUE(pDM->SetPixel(x, y, &px));
        pDM->SetMapFlag(MAPFLAG_READY, true);
        return pDM;
    }
    // Also requires that the map is not busy, so a failed run must have let go of it.
    static void ExpectOldDM(CMapWrap* pDM)
    {
        ASSERT_TRUE(pDM->IsInitialisedAs(MAPTYPE_DM));
        EXPECT_EQ(pDM->GetWidth(), 8);
        EXPECT_EQ(Altitudes(*pDM), std::vector<int16_t>(64, 123));
        EXPECT_TRUE(pDM->GetMapFlag(MAPFLAG_READY));
        EXPECT_FALSE(pDM->GetBusyFlag());
    }
};
} // namespace

TEST_F(RandomDesignMapTest, SizesUpTo2048By2048AreAcceptedAndLargerOrEmptyOnesRefused)
{
    const struct
    {
        int Nx;
        int Ny;
        // The last report only. The accepted size fails further on, where the cone map adds a
        // report of its own first.
        const char* Report;
    } cases[] = {
        // Accepted: the abort seen by the cone map ends it.
        {2048, 2048, "CMapGroup::DM_GenMapRandom error\r\n - HF_NewConeMap returned false"},
        {2048, 2049, "CMapGroup::DM_GenMapRandom error\r\n - area too large (2048 x 2048 DM pxls max)"},
        {0, 16, "CMapGroup::DM_GenMapRandom error\r\n - one or more side lengths are negative"},
    };
    // A single old map serves all three cases, since each must leave it as it was.
    OldDM();
    // The abort holds for the whole loop. It keeps the accepted size quick, as the run ends in the
    // cone map instead of working through more than four million pixels.
    Group().Calc().Abort();
    for (const auto& c : cases)
    {
        const size_t before = Errors().size();
        // The limit is on the area: 2048 x 2048 just fits and one more row is refused. A side of 0
        // is refused under the report for negative lengths.
        SetRandom(c.Nx, c.Ny, 50);
        EXPECT_FALSE(MapGroup_DM_GenMapRandom(Group())) << c.Nx << " x " << c.Ny;
        const std::vector<std::string> errors = ErrorsFrom(before);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), c.Report);
        ExpectOldDM(Map("DM"));
    }
}

TEST_F(RandomDesignMapTest, SeaLandPlacesTheAltitudesAboutSeaLevel)
{
    // Below and Above tell whether the map must have ground under and over sea level. Only the
    // middle setting has both.
    const struct
    {
        int SeaLand;
        bool Below;
        bool Above;
    } cases[] = {{50, true, true}, {100, false, true}, {0, true, false}};
    for (const auto& c : cases)
    {
        SetRandom(24, 24, c.SeaLand);
        // Channels may dig below the lowest ground; the rest keeps the range.
        Set("DM.Erosion", VarID_int, 0);
        ASSERT_TRUE(MapGroup_DM_GenMapRandom(Group())) << ::testing::PrintToString(Errors());
        const std::vector<int16_t> alts = Altitudes(*Map("DM"));
        const auto [lo, hi] = std::minmax_element(alts.begin(), alts.end());
        // Compared as truth values, so a case fails when ground is missing on a side as well as
        // when it appears on the wrong one.
        EXPECT_EQ(*lo < 0, c.Below) << c.SeaLand << ": " << *lo;
        EXPECT_EQ(*hi > 0, c.Above) << c.SeaLand << ": " << *hi;
        // The range is centred on 0 by the rescale; the filters after it
        // (power filter, erosion, terraces) bend it, so only a clear share
        // on each side is certain.
        if (c.SeaLand == 50)
        {
            // The smaller side must be more than a tenth of the whole range. From -300 to 700
            // passes, with 300 against 100; from -50 to 950 fails, with 50 against 100.
            EXPECT_GT(std::min<int>(-*lo, *hi), (*hi - *lo) / 10) << *lo << " .. " << *hi;
        }
    }
}

TEST_F(RandomDesignMapTest, ANewDesignMapIsReadyAndEverythingMadeFromItStale)
{
    // Takes away the 32 written by the fixture, so that the generator has to use its default.
    ASSERT_TRUE(Group().Settings().Delete("DM.HF_in_DM"));
    CMapWrap* pHF = MakeMap("HF", 8, 8, MAPTYPE_HF);
    ASSERT_TRUE(pHF);
    // The height field starts out ready, so finding it invalid at the end is the work of the new
    // design map.
    pHF->SetMapFlag(MAPFLAG_READY, true);
    OldDM();
    ASSERT_TRUE(MapGroup_DM_GenMapRandom(Group())) << ::testing::PrintToString(Errors());
    CMapWrap* pDM = Map("DM");
    ASSERT_TRUE(pDM->IsInitialisedAs(MAPTYPE_DM));
    EXPECT_EQ(pDM->GetWidth(), 24);
    EXPECT_EQ(pDM->GetHeight(), 24);
    // Without "DM.HF_in_DM" a design-map pixel stands for 64 height-field pixels.
    EXPECT_EQ(Group().GetCurTileSizeDM(), 64);
    // The design map's scale is the height field's times the pixels it stands for: 10 x 64 = 640.
    EXPECT_EQ(pDM->GetHorizScale(), 640.0f);
    EXPECT_TRUE(pDM->GetMapFlag(MAPFLAG_READY));
    EXPECT_TRUE(pDM->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FALSE(pDM->GetBusyFlag());
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_TRUE(Group().Settings().GetOpFlag("GenDM"));
}

TEST_F(RandomDesignMapTest, ABusyDesignMapOrAFailureOnTheWayLeavesTheOldOneIntact)
{
    CMapWrap* pDM = OldDM();
    ASSERT_TRUE(pDM->SetBusyFlag(true));
    EXPECT_FALSE(MapGroup_DM_GenMapRandom(Group()));
    // A single report: the busy map is refused before any other work is done.
    EXPECT_EQ(Errors(), std::vector<std::string>{"DM_GenMapRandom error:\r\n - Design map is busy"});
    // Released by hand, because the test itself had set the flag; otherwise the next run would
    // stop at the same check.
    pDM->SetBusyFlag(false);

    const size_t before = Errors().size();
    Group().Calc().Abort();
    EXPECT_FALSE(MapGroup_DM_GenMapRandom(Group()));
    // The inner step reports first and the caller after it, so the list shows the way the failure
    // took.
    EXPECT_EQ(ErrorsFrom(before),
              (std::vector<std::string>{"CMapGroup::HF_NewConeMap error:\r\n - calculation aborted by user",
                                        "CMapGroup::DM_GenMapRandom error\r\n - HF_NewConeMap returned false"}));
    // The old map is still whole, so the cone map is made before the design map is replaced.
    ExpectOldDM(pDM);
    EXPECT_FALSE(Group().Settings().GetOpFlag("GenDM"));
}

// --- The project's seam ----------------------------------------------------------------

TEST_F(NewMapsTest, TheProjectReachesTheNewMapsThroughItsOperationTable)
{
    // The project calls the generators through this table and not by name, so each entry has to be
    // filled in.
    const CMainCalculations ops = CALC_MainCalculations();
    ASSERT_TRUE(ops.DM_GenMapRandom);
    ASSERT_TRUE(ops.HF_NewFractalMap);
    ASSERT_TRUE(ops.HF_NewPerlinMap);
    const size_t before = Errors().size();
    // No settings were written in this test, so each operation stops at the first one it needs.
    // Its report shows that the entry leads to the right generator, and no map has to be
    // calculated.
    EXPECT_FALSE(ops.DM_GenMapRandom(Group()));
    EXPECT_FALSE(ops.HF_NewFractalMap(Group()));
    EXPECT_FALSE(ops.HF_NewPerlinMap(Group()));
    EXPECT_EQ(ErrorsFrom(before),
              (std::vector<std::string>{"CMapGroup::DM_GenMapRandom error:\r\n - cannot get 'DM.nx' setting",
                                        "CMapGroup::HF_NewFractalMap error:\r\n - cannot get lmax setting",
                                        "CMapGroup::HF_NewPerlinMap error:\r\n - cannot get nx setting"}));
}
