// Mountain and file-overlay passes: marks without work, the mountain's size
// and height from its parameter and the horizontal scale, the progress grid,
// the footprint around each mark, the file overlays loaded once per
// definition and prepared, skipped and refused definitions, and failed steps
// that fail the pass.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/Mountains.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// The same seed is set before a pass and, in the size test, again before the test repeats the
// pass's draws by hand. That is what gives the reference mountain the same centre and the same
// fractal as the one under test.
constexpr unsigned kMountainSeed = 777;

// One marked design-map pixel. In these tests special 2 asks for a mountain and 5 for a file
// overlay, while 3 and 4 belong to other passes.
struct MarkAt
{
    // Column and row in the design map, not in the height field: with R height-field pixels to a
    // design-map pixel, mark (1, 2) at R = 16 is centred near (24, 40).
    int u, w;
    // For a file overlay, arg is the index of its definition in the overlay list, counted from 0.
    // For a mountain it helps to choose the size and height.
    uint8_t special, arg;
};

class MountainsTest : public ProjectFilesTest
{
protected:
    void TearDown() override
    {
        // The overlay definitions live in SettingsTree(), apart from the group's settings, so they
        // are taken out here. A list left behind would shift the indexes that a later test's marks
        // refer to. Tests that add no overlay have no list, hence the check.
        const int index = SettingsTree().FindItemA("Overlays");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
        ProjectFilesTest::TearDown();
    }
    static void Zero(CMapWrap& map)
    {
        // SetPixel takes the address of a value in the map's own pixel type, so this helper suits
        // only maps of float pixels.
        const float zero = 0.0f;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
                ASSERT_TRUE(map.SetPixel(x, y, &zero));
    }
    // The project's "DM" of nx x ny, all 0 but the marks.
    CMapWrap* DesignMap(int nx, int ny, const std::vector<MarkAt>& marks)
    {
        ::FreeMap("DM", false);
        CMapWrap* pDM = MakeMap("DM", nx, ny, MAPTYPE_DM);
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a pointer does not allow.
        EXPECT_NE(pDM, nullptr);
        DMPixel zero;
        for (int w = 0; w < ny; ++w)
            for (int u = 0; u < nx; ++u)
                EXPECT_TRUE(pDM->SetPixel(u, w, &zero));
        // Marks go in after the clearing loop, so every field but the two set here keeps its
        // default. Of two marks on one pixel the later would win.
        for (const MarkAt& m : marks)
        {
            DMPixel px;
            px.Special = m.special;
            px.SpecialArg = m.arg;
            EXPECT_TRUE(pDM->SetPixel(m.u, m.w, &px));
        }
        return pDM;
    }
    // Makes a zeroed square map. Its side against the 4 x 4 design maps sets the pixels per mark:
    // 512 gives 128, 256 gives 64 and 64 gives 16.
    CMapWrap* HeightField(const char* name, int n)
    {
        ::FreeMap(name, false);
        CMapWrap* pHF = MakeMap(name, n, n, MAPTYPE_HF);
        EXPECT_NE(pHF, nullptr);
        Zero(*pHF);
        return pHF;
    }
    // Reads the progress grid that a pass leaves in the work list, which can still be read after
    // the pass has failed. The tests expect 33 or 40 for a mark still to do (parameter 0 or 1), 70
    // for one being worked, 240 for one done and 0 where there is no mark.
    uint8_t Cell(int u, int w)
    {
        CVar* pVar = nullptr;
        EXPECT_TRUE(Group().WorkList().GetItem("ProgressGridMap", &pVar) && pVar);
        uint8_t v = 0;
        // A missing grid has already failed the test above; the check only avoids following a null
        // pointer, and 0 is returned.
        if (pVar)
        {
            EXPECT_TRUE(static_cast<CMapWrap*>(pVar->GetDataPtr())->GetPixel(u, w, &v));
        }
        return v;
    }
    void SetHS(float hs) { ASSERT_TRUE(Group().Settings().Set("HF.HorizScale", VarID_float, &hs)); }
    // Where a mark's feature is centred, with the two draws the pass makes.
    static void Centre(int u, int w, int R, int& x, int& y)
    {
        // The draws are held in two variables so that x takes the first and y the second. The
        // caller must seed just before, with no draw in between. For u = 1 and R = 128 the centre
        // is 192, moved by up to 25.6 either way.
        const double r1 = myRandSigned();
        const double r2 = myRandSigned();
        x = static_cast<int>((r1 * 0.2 + u + 0.5) * R);
        y = static_cast<int>((r2 * 0.2 + w + 0.5) * R);
    }
    // Every changed pixel lies within `reach` of one of the marks' centres
    // (which lie within 0.2 R of the design-map pixel's centre).
    static void ExpectChangesNear(const std::vector<float>& before, CMapWrap& hf, const std::vector<MarkAt>& marks,
                                  int R, double reach)
    {
        // Takes the map to be square, with `before` holding its pixels row by row.
        const int n = hf.GetWidth();
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                // Exact comparison is meant here: a pixel outside a footprint must not change even
                // by a rounding error.
                if (Alt(hf, x, y) == before[static_cast<size_t>(y * n + x)])
                    continue;
                // Each axis is tested by itself, so the area allowed is a square. For a mark at 1
                // with R = 128 and reach 129 it runs from 37.4 to 346.6 on both axes.
                const bool near = std::any_of(marks.begin(), marks.end(), [&](const MarkAt& m) {
                    return std::abs(x - (m.u + 0.5) * R) <= 0.2 * R + reach &&
                           std::abs(y - (m.w + 0.5) * R) <= 0.2 * R + reach;
                });
                ASSERT_TRUE(near) << "pixel " << x << ", " << y << " changed";
            }
    }
    // Appends one definition to the list, creating the list on first use. The order of the calls
    // therefore decides which mark parameter selects which overlay.
    void AddOverlay(const std::string& name, const std::string& file, bool resize = false, int size = 0,
                    bool scale = false, float lo = 0.0f, float hi = 0.0f)
    {
        CVar* pList = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreate(VarID_varlist, "Overlays", &pList));
        CVar* pDef = nullptr;
        ASSERT_TRUE(pList->GetList()->Create(VarID_varlist, name.c_str(), &pDef));
        CVarList& def = *pDef->GetList();
        ASSERT_TRUE(def.SetItemValueA("FileName", VarID_string, &file));
        const uint8_t on = 1;
        // Without this the Resize keys are not created at all, so the pass also meets definitions
        // that lack them. One size serves both sides, which keeps the overlay square.
        if (resize)
        {
            ASSERT_TRUE(def.SetItemValueA("Resize.DoResize", VarID_bool, &on));
            ASSERT_TRUE(def.SetItemValueA("Resize.Width", VarID_int, &size));
            ASSERT_TRUE(def.SetItemValueA("Resize.Height", VarID_int, &size));
        }
        // lo and hi are the range the overlay is to be stretched to: with 10 and 20, values from 1
        // to 25 end up between 10 and 20.
        if (scale)
        {
            ASSERT_TRUE(def.SetItemValueA("VertScale.ApplyScaling", VarID_bool, &on));
            ASSERT_TRUE(def.SetItemValueA("VertScale.MinVal", VarID_float, &lo));
            ASSERT_TRUE(def.SetItemValueA("VertScale.MaxVal", VarID_float, &hi));
        }
    }
    // A 5 x 5 overlay of 1 ... 25 (sum 325).
    static void WriteOverlay(const fs::path& path)
    {
        // No value is 0, so on a zeroed height field each pixel the overlay touches can be told
        // from an untouched one.
        std::vector<float> values;
        for (int i = 1; i <= 25; ++i)
            values.push_back(static_cast<float>(i));
        WriteTestMap(path, 5, 5, values);
    }
};

// --- Both passes ----------------------------------------------------------------------

TEST_F(MountainsTest, WithoutMarksBothPassesSucceedAtOnceWithoutTakingTheMaps)
{
    MakeResources();
    for (const char* name : {"calc.HF.MountainPass", "calc.HF.FileOverlayPass"})
    {
        SCOPED_TRACE(name);
        // Marks of the other passes only; a busy height field would refuse a
        // pass that tried to take it.
        DesignMap(4, 4, {{1, 1, 3, 0}, {2, 2, 4, 1}});
        CMapWrap* pHF = HeightField("HF", 64);
        ASSERT_TRUE(pHF->SetBusyFlag(true));
        CalcCall call(name);
        call.SetHandle(0, MapVar("HF"));
        call.SetHandle(1, MapVar("DM"));
        ASSERT_TRUE(call.Run());
        EXPECT_TRUE(call.Rval());
        pHF->SetBusyFlag(false);
    }
    EXPECT_TRUE(Errors().empty());
    // Not even a title was set, so the passes looked for marks before they began any work.
    EXPECT_TRUE(Progress.Calls().empty());
    EXPECT_FALSE(Group().Settings().Exists("Temp.Overlays"));
}

// --- Mountains ------------------------------------------------------------------------

TEST_F(MountainsTest, TheMarksParameterAndTheHorizontalScaleSetTheMountainsSizeAndHeight)
{
    struct Case
    {
        uint8_t arg;
        float hs; // below 0: no setting
        // Size exponent: the mountain reaches about 2^(p - 1) pixels from its centre, 128 for p =
        // 8 and 64 for p = 7.
        int p;
        // Scales the altitude range in the formula below.
        float T;
    };
    // The second and third cases reach the same size and height from different parameters and
    // scales. The last has no scale setting and must behave as if it were 10.
    const Case cases[] = {{1, 25.0f, 8, 800.0f}, {0, 25.0f, 7, 500.0f}, {3, 4.0f, 7, 500.0f}, {1, -1.0f, 8, 800.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "parameter " << int{c.arg} << " HS " << c.hs);
        const std::vector<MarkAt> marks = {{1, 1, 2, c.arg}};
        CMapWrap* pDM = DesignMap(4, 4, marks);
        CMapWrap* pHF = HeightField("HF", 512);
        CMapWrap* pRef = HeightField("REF", 512);
        // Settings outlast a turn of the loop; without this the last case would run with the scale
        // 4 of the case before it.
        Group().Settings().Delete("HF.HorizScale");
        if (c.hs >= 0.0f)
            SetHS(c.hs);
        const std::vector<float> before = Pixels(*pHF);
        // Reports pile up over the cases, so only those after this count belong to the current
        // one.
        const size_t errorsBefore = Errors().size();

        mySRand(kMountainSeed);
        ASSERT_TRUE(calc_HF_MountainPass(Group(), pHF, pDM));

        const float hs = c.hs >= 0.0f ? c.hs : 10.0f;
        // Higher scales approach T x 10 ever more slowly. For scale 25 and T = 800 the exponent is
        // -0.2625, the power about 0.769, and the range about 0.231 x 8000 = 1847. At scale 0 the
        // range is 0, which the failing mountain below relies on.
        const float altRange =
            static_cast<float>((1.0 - std::pow(double{2.7182817f}, -0.105 * hs / 10.0)) * c.T * 10.0);
        // Seeding again puts the generator back where the pass started. Centre must take its two
        // draws before the overlay is made, or the fractal would start from other numbers.
        mySRand(kMountainSeed);
        int x = 0;
        int y = 0;
        Centre(1, 1, 128, x, y);
        ASSERT_TRUE(calc_HF_MountainOverlay(Group(), pRef, x, y, c.p, 0.45f, altRange, 3));
        float top = 0.0f;
        for (int j = 0; j < 512; ++j)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_NEAR(Alt(*pHF, i, j), Alt(*pRef, i, j), 1e-3f) << i << ", " << j;
                top = std::max(top, Alt(*pHF, i, j));
            }
        // Two flat maps would pass the comparison above, so this makes sure there is a mountain at
        // all.
        EXPECT_GT(top, 0.1f * altRange);
        // The reach is half the mountain's side plus one pixel for rounding: 129 for p = 8, 65 for
        // p = 7.
        ExpectChangesNear(before, *pHF, marks, 128, (1 << (c.p - 1)) + 1);

        const auto errors = Errors();
        // Warnings land in the same list as errors. A missing scale must be reported once and must
        // not stop the pass.
        const auto warnings = std::count(errors.begin() + static_cast<std::ptrdiff_t>(errorsBefore), errors.end(),
                                         "calc_HF_MountainPass warning\r\n - Cannot access HFscale");
        EXPECT_EQ(warnings, c.hs >= 0.0f ? 0 : 1);
        EXPECT_FALSE(pHF->GetBusyFlag());
        EXPECT_FALSE(pDM->GetBusyFlag());
    }
}

TEST_F(MountainsTest, TheProgressGridShowsMarksToDoBeingWorkedAndDone)
{
    const std::vector<MarkAt> marks = {{2, 1, 2, 1}, {1, 2, 2, 0}};
    CMapWrap* pDM = DesignMap(4, 4, marks);
    CMapWrap* pHF = HeightField("HF", 256);
    SetHS(10.0f);

    // Aborted before the first pixel: it stops after that pixel, a plain one.
    Group().Calc().Abort();
    EXPECT_FALSE(calc_HF_MountainPass(Group(), pHF, pDM));
    // Both marks already show as to do, so the grid is filled in for the whole design map before
    // the first pixel is worked.
    EXPECT_EQ(Cell(2, 1), 40);
    EXPECT_EQ(Cell(1, 2), 33);
    EXPECT_EQ(Cell(0, 0), 0);
    EXPECT_EQ(Pixels(*pHF), std::vector<float>(256 * 256, 0.0f));
    // Clears the abort; otherwise the second run would stop as early as the first.
    Group().Calc().NotifyFinished();
    ASSERT_FALSE(Group().Calc().IsAborted());

    mySRand(kMountainSeed);
    ASSERT_TRUE(calc_HF_MountainPass(Group(), pHF, pDM));
    for (int w = 0; w < 4; ++w)
        for (int u = 0; u < 4; ++u)
            EXPECT_EQ(Cell(u, w), (u == 2 && w == 1) || (u == 1 && w == 2) ? 240 : 0) << u << ", " << w;
    EXPECT_TRUE(Progress.Saw("SetTitle:Overlaying mountains"));
}

TEST_F(MountainsTest, AMountainThatCannotBeShapedFailsThePassAndLeavesItsMarkBeingWorked)
{
    // At horizontal scale 0 the fractal is flat, which the phase filter refuses.
    const std::vector<MarkAt> marks = {{1, 1, 2, 0}, {2, 2, 2, 0}};
    CMapWrap* pDM = DesignMap(4, 4, marks);
    CMapWrap* pHF = HeightField("HF", 256);
    SetHS(0.0f);
    mySRand(kMountainSeed);
    CalcCall call("calc.HF.MountainPass");
    call.SetHandle(0, MapVar("HF"));
    call.SetHandle(1, MapVar("DM"));
    // Run() tells whether the call was carried out, Rval() what the pass answered, so a pass that
    // fails gives true here and false below.
    ASSERT_TRUE(call.Run());
    EXPECT_FALSE(call.Rval());
    EXPECT_TRUE(HasError("calc_HF_MountainOverlay error\r\n - could not shape fractal overlay"));
    EXPECT_TRUE(HasError("calc_HF_MountainPass error\r\n - MountainOverlay failed"));
    // The pass stops at its first failure: mark (1, 1) stays as being worked and (2, 2) is never
    // begun.
    EXPECT_EQ(Cell(1, 1), 70);
    EXPECT_EQ(Cell(2, 2), 33);
    // The shaping fails before anything is added, so the height field keeps its zeros.
    EXPECT_EQ(Pixels(*pHF), std::vector<float>(256 * 256, 0.0f));
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
}

// --- File overlays --------------------------------------------------------------------

TEST_F(MountainsTest, FileOverlaysAreLoadedOncePerDefinitionPreparedAndAddedAtTheirMarks)
{
    const fs::path resources = MakeResources();
    // An absolute path may point outside the Overlays folder. The second definition is relative,
    // is looked up inside that folder and uses a backslash.
    const fs::path absolute = Root() / "elsewhere" / "hill.tst";
    WriteOverlay(absolute);
    WriteOverlay(resources / "Overlays" / "sub" / "hill.tst");
    AddOverlay("Hill", absolute.string());
    AddOverlay("Hill.large", "sub\\hill.tst", true, 9, true, 10.0f, 20.0f);
    const std::vector<MarkAt> hills = {{0, 0, 5, 0}, {2, 0, 5, 0}};
    const MarkAt large = {1, 2, 5, 1};
    // Parameter 7 has no definition. Such a mark is skipped with a log line and does not fail the
    // pass.
    const MarkAt missing = {3, 3, 5, 7};
    CMapWrap* pDM = DesignMap(4, 4, {hills[0], hills[1], large, missing});
    CMapWrap* pHF = HeightField("HF", 64);
    const std::vector<float> before = Pixels(*pHF);

    mySRand(kMountainSeed);
    CalcCall call("calc.HF.FileOverlayPass");
    call.SetHandle(0, MapVar("HF"));
    call.SetHandle(1, MapVar("DM"));
    ASSERT_TRUE(call.Run());
    EXPECT_TRUE(call.Rval());
    // Three usable marks but two loads: both hills share definition 0, whose map is kept for the
    // second one.
    EXPECT_EQ(Plugin.MapLoads, 2);
    EXPECT_TRUE(LogContains("no overlay 7 in the overlay list: mark at (3, 3) skipped"));
    EXPECT_FALSE(Group().Settings().Exists("Temp.Overlays"));
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pDM->GetBusyFlag());
    // The skipped mark counts as done too.
    for (const MarkAt& m : {hills[0], hills[1], large, missing})
        EXPECT_EQ(Cell(m.u, m.w), 240) << m.u << ", " << m.w;

    // Every mark's feature lies apart from the others: sum each one's square.
    auto sumNear = [&](const MarkAt& m, int half, float& lo, float& hi, int& count) {
        // A half-width of 8 is enough at 16 pixels per mark: the centre moves by at most 3.2 and
        // the larger overlay reaches 4 beyond it, 7.2 in all. Mark (1, 2) is searched over x 16 to
        // 32 and y 32 to 48. With nothing found, lo and hi keep their starting values.
        double sum = 0.0;
        lo = 1e9f;
        hi = -1e9f;
        count = 0;
        const int cx = m.u * 16 + 8;
        const int cy = m.w * 16 + 8;
        for (int y = std::max(0, cy - half); y <= std::min(63, cy + half); ++y)
            for (int x = std::max(0, cx - half); x <= std::min(63, cx + half); ++x)
            {
                const float v = Alt(*pHF, x, y);
                if (v == 0.0f)
                    continue;
                sum += v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                ++count;
            }
        return sum;
    };
    float lo = 0.0f;
    float hi = 0.0f;
    int count = 0;
    for (const MarkAt& m : hills)
    {
        // Whole numbers this small add up exactly, so the overlay must have been added to the
        // zeros unchanged and whole, with nothing cut off at the map's edge.
        EXPECT_DOUBLE_EQ(sumNear(m, 8, lo, hi, count), 325.0) << m.u << ", " << m.w;
        EXPECT_EQ(count, 25);
    }
    sumNear(large, 8, lo, hi, count);
    // Resized to 9 x 9, the overlay has 81 pixels, and none is 0 since its range starts at 10.
    EXPECT_EQ(count, 81);
    EXPECT_FLOAT_EQ(lo, 10.0f);
    EXPECT_FLOAT_EQ(hi, 20.0f);
    sumNear(missing, 8, lo, hi, count);
    EXPECT_EQ(count, 0);
    ExpectChangesNear(before, *pHF, {hills[0], hills[1], large}, 16, 5.0);
}

TEST_F(MountainsTest, AnOverlayFileThatCannotBeHadFailsThePass)
{
    const fs::path resources = MakeResources();
    // This file really exists one folder above Overlays, so the refusals below come from the path
    // and not from a missing file.
    WriteOverlay(resources / "secret.tst");
    WriteOverlay(resources / "Overlays" / "flat.tst");
    {
        // A flat overlay has no range to rescale.
        std::vector<float> flat(25, 3.0f);
        WriteTestMap(resources / "Overlays" / "flat.tst", 5, 5, flat);
    }
    struct Case
    {
        std::string file;
        bool scale;
        std::string error;
        // Loads the plugin is expected to count: none where the path is refused or the file
        // absent, one where the file loads and only the rescaling fails.
        int loads;
    };
    // The first three cases climb out of the folder in different ways: directly, after first
    // stepping into a subfolder, and with a backslash.
    const Case cases[] = {
        {"../secret.tst", false, "overlay file '../secret.tst' lies outside the Overlays folder", 0},
        {"a/../../secret.tst", false, "overlay file 'a/../../secret.tst' lies outside the Overlays folder", 0},
        {"..\\secret.tst", false, "overlay file '..\\secret.tst' lies outside the Overlays folder", 0},
        {"absent.tst", false, "cannot load overlay file", 0},
        {"flat.tst", true, "cannot rescale overlay file", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // The previous case's definition has to go, so that the new one takes index 0, which both
        // marks refer to.
        const int index = SettingsTree().FindItemA("Overlays");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
        AddOverlay("Bad", c.file, false, 0, c.scale, 0.0f, 50.0f);
        const std::vector<MarkAt> marks = {{1, 1, 5, 0}, {2, 2, 5, 0}};
        CMapWrap* pDM = DesignMap(4, 4, marks);
        CMapWrap* pHF = HeightField("HF", 64);
        Plugin.MapLoads = 0;
        EXPECT_FALSE(calc_HF_FileOverlayPass(Group(), pHF, pDM));
        EXPECT_TRUE(ErrorContains(c.error));
        EXPECT_EQ(Plugin.MapLoads, c.loads);
        // The failure at the first mark ends the pass before the second is begun.
        EXPECT_EQ(Cell(1, 1), 70);
        EXPECT_EQ(Cell(2, 2), 33);
        EXPECT_EQ(Pixels(*pHF), std::vector<float>(64 * 64, 0.0f));
        // The temporary overlay list is removed on failure as well as on success.
        EXPECT_FALSE(Group().Settings().Exists("Temp.Overlays"));
        EXPECT_FALSE(pHF->GetBusyFlag());
    }
}
} // namespace
