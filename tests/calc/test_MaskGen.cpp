// Mask maps: land-type weights from the generators' entries, the pixel pass
// over the project's maps (with and without an attributes map, interpolated
// at its finer resolution, over a mosaic height field), the refusals, an
// abort, and the registered names.
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CM4TRApp.h"
#include "app/CMaskGen.h"
#include "app/ResourceLists.h"
#include "calc/masks/MaskGen.h"
#include "calc/water/WaterPixels.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "maps/ProjectMapList.h"
#include "project/thread/CCalcThread.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;

namespace
{
// Checks the mask calculation by building small project maps, queueing generators with a handle to
// their target map, running the list and comparing the mask bytes. Expected bytes come from
// hand-worked values, from the same interpolation calls made pixel by pixel, from checksums, or
// from a second run on another kind of map. The fixture's mask list and the project's named maps
// carry state from one run to the next within a test, so loops over cases clear the list and
// remake the maps first. Inputs and generators must be in place before a run; a generator can then
// be changed through its reference and the list run again.
constexpr const char* kPrefix = "calc_MaskGen_ProcessList error:\r\n - ";

// Plain aggregate form of a land-type entry, so that a table of cases can spell its entries as
// brace lists.
struct Entry
{
    uint32_t Flags;
    float Param;
    const char* CliName;
    const char* TypeName;
};

// Appends in the order given, which matters because a later entry replaces or multiplies what
// earlier ones left.
void AddEntries(CMaskGen& m, std::initializer_list<Entry> entries)
{
    for (const Entry& e : entries)
    {
        CMaskLandTypeEntry x;
        x.Flags = e.Flags;
        x.Param = e.Param;
        x.CliName = e.CliName;
        x.TypeName = e.TypeName;
        // A failed ASSERT leaves only this helper, not the calling test, which would go on with
        // the entries added so far.
        ASSERT_TRUE(x.AddTo(*m.GetLandTypeParams()));
    }
}

// A range that maps values 0..span linearly onto factors 1..0.
CMaskRange Falling(float span)
{
    // The bevel is as wide as the maximum itself, so the ramp starts at 0: with a span of 70, the
    // value 30 gives 1 - 30/70, about 0.571. No minimum is set.
    CMaskRange r;
    r.MaxFlag = true;
    r.Max = span;
    r.MaxBevel = span;
    return r;
}

// Fixture that gives a test the four named inputs, an empty mask list and helpers to fill maps,
// queue masks and read them back.
class MaskGenCalcTest : public ProjectFilesTest
{
  protected:
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        ASSERT_TRUE(RegisterHostFunctionsOnce());
        const bool on = true;
        // With up to three workers allowed, expected bytes must not depend on which worker
        // computes which pixels.
        const int32_t workers = 3;
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on));
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &workers));
        ASSERT_TRUE(Masks.Create(VarID_varlist, "MaskList"));
        // The inputs exist, not initialised, until a test makes them.
        for (const char* name : {"HF", "AM", "WM", "WS"})
            ASSERT_NE(MakeMap(name, 0, 0), nullptr);
    }

    // Call order fixes the codes the tests use: the first climate added is 0 and its first land
    // type is 1, so "Rock" in {"Grass", "Rock"} is land type 2.
    void Climate(const std::string& name, std::initializer_list<const char*> types)
    {
        CClimate* pClimate = nullptr;
        ASSERT_TRUE(AddClimate(&pClimate));
        // The name has to be set before the climate is added to the group below, since that step
        // finds it by name.
        pClimate->Name = name;
        for (const char* type : types)
        {
            CLandType* pType = nullptr;
            ASSERT_TRUE(pClimate->AddLandType(&pType));
            pType->Name = type;
        }
        ASSERT_TRUE(Group().AddClimateByName(name.c_str()));
    }

    // A list entry: a default generator and a handle to the project map.
    CMaskGen& AddMask(const char* mapName)
    {
        // The returned reference points into the list's own data. It stays usable while further
        // masks are added, but not after DeleteAll, so each case fetches a new one.
        CVar* pEntry = nullptr;
        EXPECT_TRUE(Masks.GetList()->Create(VarID_varlist, nullptr, &pEntry));
        void* pGen = nullptr;
        EXPECT_TRUE(pEntry->GetList()->CreateData(VarID_maskgen, "MaskGen", &pGen));
        // The value of a handle item is a variable pointer, hence the address of the pointer is
        // passed. The target map need not be initialised, as the run makes it at the right size
        // and type.
        CVar* pMapVar = MapVar(mapName);
        EXPECT_TRUE(pEntry->GetList()->AddValue(VarID_hvar, "hMap", &pMapVar));
        return *static_cast<CMaskGen*>(pGen);
    }
    // Entries stay in the list afterwards, so a second call computes all of them again with their
    // current settings.
    bool Run() { return calc_MaskGen_ProcessList(&Group(), Masks.GetList()); }

    // The project map made anew at this size and type.
    CMapWrap* Remake(const char* name, int nx, int ny, int type)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetOrCreateMap(name, &pMap));
        // Maps outlive a loop's case, so the old pixels, size and type are dropped before the new
        // ones are set up.
        pMap->FreeMap(false);
        return MakeMap(name, nx, ny, type);
    }
    // Only looks the map up and creates nothing, so the name must already be in the project.
    static CMapWrap& Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetMap(name, &pMap));
        return *pMap;
    }
    // Row by row, so pixel (x, y) is element y * width + x: (3, 2) of an 8-pixel-wide mask is
    // element 19. Widened to int so that failures print numbers, not characters.
    static std::vector<int> Bytes(CMapWrap& mask)
    {
        std::vector<int> out;
        for (int y = 0; y < mask.GetHeight(); ++y)
            for (int x = 0; x < mask.GetWidth(); ++x)
            {
                uint8_t v = 0;
                EXPECT_TRUE(mask.GetPixel(x, y, &v)) << x << ", " << y;
                out.push_back(v);
            }
        return out;
    }
    static void Codes(CMapWrap& am, const std::function<uint16_t(int, int)>& code)
    {
        for (int y = 0; y < am.GetHeight(); ++y)
            for (int x = 0; x < am.GetWidth(); ++x)
            {
                const uint16_t c = code(x, y);
                ASSERT_TRUE(am.SetPixel(x, y, &c));
            }
    }
    // One value is drawn per pixel in the order Fill visits them, so equal seed, size and scale
    // repeat the same map. The standard fixes the generator's sequence but not the distribution's
    // arithmetic, on which the checksums further down therefore also depend.
    static void FillRandom(CMapWrap& map, unsigned seed, float scale)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(0.0f, scale);
        m4tr::test::Fill(map, [&](int, int) { return d(rng); });
    }
    // A height field (horizontal scale 2, heights up to span) under a finer
    // attributes map (scale 1) of these codes, a water map of the height
    // field's size with a lake on about one pixel in lakeEvery and levels up
    // to span, and a salinity map up to 10; each filled from its own seed.
    void FinerInputs(int hw, int hh, int aw, int ah, bool wrap, unsigned seed, int span, unsigned lakeEvery,
                     const std::function<uint16_t(int, int)>& code)
    {
        CMapWrap* pHF = Remake("HF", hw, hh, MAPTYPE_HF);
        ASSERT_NE(pHF, nullptr);
        ASSERT_TRUE(pHF->SetHorizScale(2.0f));
        pHF->SetWrapFlag(wrap);
        FillRandom(*pHF, seed, static_cast<float>(span));
        CMapWrap* pAM = Remake("AM", aw, ah, MAPTYPE_AM);
        ASSERT_NE(pAM, nullptr);
        ASSERT_TRUE(pAM->SetHorizScale(1.0f));
        Codes(*pAM, code);
        CMapWrap* pWM = Remake("WM", hw, hh, MAPTYPE_WM);
        ASSERT_NE(pWM, nullptr);
        // A seed of its own keeps the water independent of the heights and the salinity.
        std::mt19937 rng(seed + 4);
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < hw; ++x)
            {
                WMPixel p;
                // Type and level each take one draw for every pixel, lake or not. Reordering or
                // skipping a draw shifts all later pixels and with them the pinned checksums.
                p.Type = rng() % lakeEvery == 0 ? WATER_LAKE : WATER_NONE;
                // Steps of a tenth below span: for a span of 40 the draw is 0..399, giving levels
                // 0.0 to 39.9.
                p.Level = static_cast<float>(rng() % static_cast<unsigned>(10 * span)) / 10.0f;
                ASSERT_TRUE(pWM->SetPixel(x, y, &p));
            }
        CMapWrap* pWS = Remake("WS", hw, hh, MAPTYPE_HF);
        ASSERT_NE(pWS, nullptr);
        FillRandom(*pWS, seed + 10, 10.0f);
    }
    // Climate in the low byte, land type in the high byte: climate 2 with land type 1 is 258. The
    // same number indexes the table of 65536 weights.
    static uint16_t Code(int climate, int landType)
    {
        return static_cast<uint16_t>(climate + 256 * landType);
    }
    // The expected byte for a weight: scaled by 255, truncated and not rounded, and held within
    // 0..255. So 0.5 gives 127 and 0.75 gives 191; a NaN fails both comparisons and gives 0.
    static int Byte(float w)
    {
        const double v = static_cast<double>(w) * 255.0;
        return v >= 255.0 ? 255 : v > 0.0 ? static_cast<int>(v) : 0;
    }

    // Belongs to the fixture, so each test starts with an empty list, while repeated runs in one
    // test share its entries.
    CVar Masks;
};

TEST_F(MaskGenCalcTest, LandTypeWeightsFollowTheEntriesInListOrder)
{
    // "Temp" must match the first and the third name, the latter in mixed case and not at the
    // start, but never "Hot".
    for (const char* name : {"Temperate", "Hot", "subTEMPerate"})
        Climate(name, {"Forest", "Rock"});
    struct Case
    {
        const char* What;
        std::initializer_list<Entry> Entries;
        // Once there are entries, unmatched types weigh 0. In "replace, then multiply", Hot gets
        // 0.5 for both types, then Forest is halved to 0.25; the other climates stay 0, as
        // multiplying 0 changes nothing.
        float W[3][2]; // climates 0..2, land types 1..2
    } const cases[] = {
        {"no entries: every land type 1", {}, {{1, 1}, {1, 1}, {1, 1}}},
        {"a climate part in any case", {{0, 0.7f, "Temp", ""}}, {{0.7f, 0.7f}, {0, 0}, {0.7f, 0.7f}}},
        {"exact climate", {{MASKGEN_EXACT_CLIMATE, 0.7f, "temperate", ""}}, {{0.7f, 0.7f}, {0, 0}, {0, 0}}},
        {"exact land type", {{MASKGEN_EXACT_TYPE, 0.6f, "", "rock"}}, {{0, 0.6f}, {0, 0.6f}, {0, 0.6f}}},
        {"replace, then multiply",
         {{0, 0.5f, "Hot", ""}, {MASKGEN_MULTIPLY, 0.5f, "", "Forest"}},
         {{0, 0}, {0.25f, 0.5f}, {0, 0}}},
        {"multiply alone", {{MASKGEN_MULTIPLY, 0.5f, "", ""}}, {{0, 0}, {0, 0}, {0, 0}}},
        {"a later replace wins",
         {{0, 0.2f, "", ""}, {0, 0.9f, "Hot", "Rock"}},
         {{0.2f, 0.2f}, {0.2f, 0.9f}, {0.2f, 0.2f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        CMaskGen m;
        AddEntries(m, c.Entries);
        std::vector<float> w;
        ASSERT_TRUE(calc_MaskGen_TypeWeights(Group(), m, w));
        // Must hold before the indexing below, which reaches element 514 for climate 2 and land
        // type 2.
        ASSERT_EQ(w.size(), 65536u);
        for (int l = 0; l < 3; ++l)
            for (int t = 1; t <= 2; ++t)
                EXPECT_FLOAT_EQ(w[Code(l, t)], c.W[l][t - 1]) << l << ", " << t;
    }
}

TEST_F(MaskGenCalcTest, WithoutAttributesMasksTakeTheHeightFieldAndWeighEveryLandTypeOne)
{
    CMapWrap* pHF = MakeMap("HF", 7, 5, MAPTYPE_HF);
    FillRandom(*pHF, 1, 50.0f);
    // An existing RGB map and a byte map of another size are made anew.
    ASSERT_NE(MakeMap("Mask1", 3, 3, MAPTYPE_RGB), nullptr);
    ASSERT_NE(MakeMap("Mask2", 9, 9, MAPTYPE_BYTE), nullptr);
    AddMask("Mask1");
    // This entry matches no climate, so if entries were applied here the mask would be all 0. The
    // 255s below show that they are not consulted without attributes.
    AddEntries(AddMask("Mask2"), {{MASKGEN_EXACT_CLIMATE, 0.0f, "nowhere", ""}});
    ASSERT_TRUE(Run());
    for (const char* name : {"Mask1", "Mask2"})
    {
        SCOPED_TRACE(name);
        CMapWrap& m = Map(name);
        EXPECT_EQ(m.GetMapType(), MAPTYPE_BYTE);
        EXPECT_EQ(m.GetWidth(), 7);
        EXPECT_EQ(m.GetHeight(), 5);
        EXPECT_EQ(Bytes(m), std::vector<int>(35, 255));
        EXPECT_TRUE(m.GetMapFlag(MAPFLAG_READY));
        EXPECT_TRUE(m.GetMapFlag(MAPFLAG_MODIFIED));
    }
    EXPECT_TRUE(
        HasError("calc_MaskGen_ProcessList warning:\r\n - mask map initialised as wrong size and/or type; "
                 "freeing and re-initialising"));
    // A run without attributes succeeds, but it leaves a warning in the log.
    EXPECT_TRUE(
        LogContains("qelfunc_calc_MaskGen_ProcessList warning:\r\n - attributes map is not initialised"));
}

TEST_F(MaskGenCalcTest, PixelsAreTheTypeWeightTimesTheRangeFactors)
{
    Climate("Temperate", {"Grass", "Rock"});
    // Altitude 10 x, the slope 10 everywhere; column 0..3 grass, 4..7 rock.
    CMapWrap* pHF = MakeMap("HF", 8, 4, MAPTYPE_HF);
    // A plane, so the slope is the same at the edge columns as inside and one expected byte serves
    // the whole "Steep" mask.
    m4tr::test::Fill(*pHF, [](int x, int) { return 10.0f * x; });
    Codes(*MakeMap("AM", 8, 4, MAPTYPE_AM), [](int x, int) { return Code(0, x < 4 ? 1 : 2); });

    CMaskGen& half = AddMask("Half");
    // Flags of 0 mean a match on part of the name and a replacing weight.
    AddEntries(half, {{0, 0.5f, "", "Grass"}, {0, 1.0f, "", "Rock"}});
    CMaskGen& low = AddMask("Low"); // altitude 0..70 onto 1..0 over a ramp of 70
    low.AltRange = Falling(70.0f);
    CMaskGen& water = AddMask("Water"); // nothing passes where the criteria count
    water.WtableRange.MinFlag = true;
    // No depth or salinity here comes near 1e9, so a criterion that counts turns the mask to 0 and
    // an ignored one leaves 255.
    water.WtableRange.Min = 1e9f;
    water.SalinRange.MinFlag = true;
    water.SalinRange.Min = 1e9f;
    CMaskGen& steep = AddMask("Steep"); // slope 10 halfway up a ramp of 20
    steep.GradRange = Falling(20.0f);
    // Half the weighting lets the range take away at most half: the ramp gives 0.5 at slope 10, so
    // the factor is 0.5 + 0.5 * 0.5 = 0.75, byte 191.
    steep.GradRange.Weighting = 0.5f;

    // Without a water map the water-table and salinity criteria are ignored,
    // even with a salinity map.
    m4tr::test::Fill(*MakeMap("WS", 8, 4, MAPTYPE_HF), 3.0f);
    ASSERT_TRUE(Run());
    std::vector<int> halfRow, lowRow;
    for (int x = 0; x < 8; ++x)
    {
        // 0.5 * 255 is 127.5, truncated to 127.
        halfRow.push_back(x < 4 ? 127 : 255);
        lowRow.push_back(Byte(1.0f - 10.0f * x / 70.0f));
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            EXPECT_EQ(Bytes(Map("Half"))[y * 8 + x], halfRow[x]);
            EXPECT_EQ(Bytes(Map("Low"))[y * 8 + x], lowRow[x]);
        }
    EXPECT_EQ(Bytes(Map("Water")), std::vector<int>(32, 255));
    EXPECT_EQ(Bytes(Map("Steep")), std::vector<int>(32, Byte(0.5f + 0.5f * 0.5f)));

    // With a water map both count.
    CMapWrap* pWM = MakeMap("WM", 8, 4, MAPTYPE_WM);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            WMPixel p;
            p.Type = WATER_LAKE;
            p.Level = 5.0f;
            ASSERT_TRUE(pWM->SetPixel(x, y, &p));
        }
    ASSERT_TRUE(Run());
    EXPECT_EQ(Bytes(Map("Water")), std::vector<int>(32, 0));
    // Resetting the whole range also clears the minimum of 1e9 set earlier. The salinity range
    // keeps its minimum flag, so only its limit changes below, and a value equal to the limit
    // passes.
    water.WtableRange = CMaskRange();
    water.SalinRange.Min = 3.0f; // salinity 3 passes
    water.WtableRange.MaxFlag = true;
    water.WtableRange.Max = 0.0f; // depth 10 x - 5 passes at x = 0 only
    ASSERT_TRUE(Run());
    std::vector<int> waterRow(8, 0);
    waterRow[0] = 255;
    // Inputs do not vary with y, so the first row is enough.
    const std::vector<int> got = Bytes(Map("Water"));
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 8), waterRow);
}

TEST_F(MaskGenCalcTest, AFinerAttributesMapReadsTheHeightFieldInterpolated)
{
    Climate("Temperate", {"Grass"});
    // The cases cover plain and wrapped edges, a mask wide enough to be split into blocks, and an
    // attributes map coarser than the height field with a single row.
    struct Case
    {
        const char* What;
        int HW, HH, AW, AH;
        bool Wrap;
    } const cases[] = {
        {"twice the size", 7, 5, 14, 10, false},
        {"twice the size, wrapping", 7, 5, 14, 10, true},
        {"three times, over blocks", 300, 4, 900, 12, false},
        {"one pixel tall: the nearest row", 4, 2, 2, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        // Removes the previous case's mask, so each run computes just the one added below.
        Masks.GetList()->DeleteAll();
        // An ASSERT that fails in the helper only returns from it; this wrapper ends the test too.
        ASSERT_NO_FATAL_FAILURE(
            FinerInputs(c.HW, c.HH, c.AW, c.AH, c.Wrap, 7, 40, 3, [](int, int) { return Code(0, 1); }));
        CMapWrap* pHF = &Map("HF");
        CMapWrap* pWM = &Map("WM");
        CMapWrap* pWS = &Map("WS");
        CMaskGen& m = AddMask("Mask");
        m.AltRange = Falling(40.0f);
        m.GradRange = Falling(30.0f);
        // The ramp is 80 wide from -40, so a depth of 0 weighs 0.5.
        m.WtableRange.MinFlag = true; // depth -40..40 onto 0..1
        m.WtableRange.Min = -40.0f;
        m.WtableRange.MinBevel = 80.0f;
        m.SalinRange = Falling(10.0f);
        ASSERT_TRUE(Run());

        CMapWrap& mask = Map("Mask");
        ASSERT_EQ(mask.GetWidth(), c.AW);
        ASSERT_EQ(mask.GetHeight(), c.AH);
        // The mask takes the attributes map's scale, not the height field's 2.
        EXPECT_FLOAT_EQ(mask.GetHorizScale(), 1.0f);
        const std::vector<int> got = Bytes(mask);
        // Mismatches are counted and reported once, as a systematic error in the 900 x 12 case
        // could otherwise print 10800 failures.
        int wrong = 0;
        for (int y = 0; y < c.AH; ++y)
            for (int x = 0; x < c.AW; ++x)
            {
                // Maps an output pixel to a height field position. End pixels meet end pixels: of
                // 14 over 7, pixel 13 lands on 6 and pixel 1 on 6/13. A single output pixel has no
                // such span and takes the nearest one: for one row over two, floor(0.5 * 2) = 1.
                const auto at = [](int v, int out, int hf)
                {
                    return out < 2 ? std::min<double>(hf - 1, std::floor((v + 0.5) * hf / out))
                                   : static_cast<double>(v) / (out - 1) * (hf - 1);
                };
                const double hx = at(x, c.AW, c.HW);
                const double hy = at(y, c.AH, c.HH);
                float alt = 0, gx = 0, gy = 0, salin = 0;
                WMPixel water;
                // Every input is sampled at the same fractional position, slopes included, by the
                // maps' own interpolation.
                ASSERT_TRUE(pHF->LinInterpHF(hx, hy, &alt));
                ASSERT_TRUE(mxHF_xDiffEx(pHF, hx, hy, &gx));
                ASSERT_TRUE(mxHF_yDiffEx(pHF, hx, hy, &gy));
                ASSERT_TRUE(pWM->LinInterp(hx, hy, &water));
                ASSERT_TRUE(pWS->LinInterpHF(hx, hy, &salin));
                // Starts at 1 because the mask has no land-type entries. Bytes are compared
                // exactly, so the float type and the order of the products matter: a last-bit
                // difference can move a truncated byte.
                float w = 1.0f;
                w *= m.AltRange.CalcWeight(alt);
                w *= m.GradRange.CalcWeight(std::sqrt(gx * gx + gy * gy));
                // Depth is altitude minus water level, negative where the water stands higher. The
                // level is used whatever the pixel's water type.
                w *= m.WtableRange.CalcWeight(alt - water.Level);
                w *= m.SalinRange.CalcWeight(salin);
                wrong += got[static_cast<size_t>(y * c.AW + x)] != Byte(w) ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_FALSE(ErrorContains("LinInterp")) << "no edge sample is reported missing";
    // 2 x across and 3 x down is refused.
    ASSERT_NE(Remake("HF", 4, 4, MAPTYPE_HF), nullptr);
    // 8 / 4 is 2 but 12 / 4 is 3. The last case's mask is still in the list, so the run is refused
    // for the ratio and not for having no masks.
    ASSERT_NE(Remake("AM", 8, 12, MAPTYPE_AM), nullptr);
    EXPECT_FALSE(Run());
    EXPECT_TRUE(
        HasError("calc_MaskGen_ProcessList error:\r\n - aspect ratios of attributes map and heightfield are "
                 "different!\r\n - AM = 8x12\r\n - HF = 4x4"));
}

// Three masks over an attributes map finer than the height field, on blocks
// of unlike windows (the edge blocks are narrower), pinned by a checksum of
// their bytes: the masks stay the same bits however the blocks' copies of
// the maps are kept.
TEST_F(MaskGenCalcTest, InterpolatedMasksOverManyBlocksKeepTheirBytes)
{
    Climate("Temperate", {"Forest", "Grass", "Rock"});
    struct Case
    {
        const char* What;
        // The attributes map is this many times the height field each way: 1000 x 700 and 999 x
        // 750.
        int HW, HH, Ratio;
        uint64_t Sum;
    } const cases[] = {
        {"twice the size, 2 x 2 blocks", 500, 350, 2, 18081262835442867856ull},
        {"three times, 2 x 2 blocks of other sizes", 333, 250, 3, 5770030112220204537ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Masks.GetList()->DeleteAll();
        // Land types lie in patches of 37 x 23 pixels: (40, 0) gives 1 + 1 % 3 = 2, Grass.
        ASSERT_NO_FATAL_FAILURE(FinerInputs(c.HW, c.HH, c.HW * c.Ratio, c.HH * c.Ratio, false, 19, 60, 4,
                                            [](int x, int y) { return Code(0, 1 + (x / 37 + y / 23) % 3); }));
        const char* const names[] = {"Mask1", "Mask2", "Mask3"};
        for (int i = 0; i < 3; ++i)
        {
            CMaskGen& m = AddMask(names[i]);
            // Weights of 0.9, 0.7 and 0.5 for the three masks. Types the entry does not name, Rock
            // among them, weigh 0.
            AddEntries(m, {{0, 0.9f - 0.2f * static_cast<float>(i), "", i == 0 ? "Forest" : "Grass"}});
            m.AltRange = Falling(60.0f - 10.0f * static_cast<float>(i));
            m.GradRange = Falling(40.0f);
            m.WtableRange.MinFlag = true;
            m.WtableRange.Min = -60.0f;
            m.WtableRange.MinBevel = 120.0f;
            m.SalinRange = Falling(10.0f + 5.0f * static_cast<float>(i));
        }
        ASSERT_TRUE(Run());
        uint64_t sum = 1469598103934665603ull; // FNV-1a over the three masks' bytes
        // One running sum covers all three masks, so the order of the names and of the pixels is
        // part of the pinned values. The product wraps modulo 2^64, as unsigned arithmetic does.
        for (const char* name : names)
            for (int v : Bytes(Map(name)))
                sum = (sum ^ static_cast<uint64_t>(v)) * 1099511628211ull;
        EXPECT_EQ(sum, c.Sum);
        // The sum alone would not show that the generators' settings reach their own masks.
        EXPECT_NE(Bytes(Map("Mask1")), Bytes(Map("Mask3"))) << "the entries differ";
    }
}

TEST_F(MaskGenCalcTest, AMosaicHeightFieldGivesTheMasksOfOneInMemory)
{
    // Declared outside the lambda so that the format outlives the mosaic set up with a pointer to
    // it.
    auto format = CFileConfigTileFormat::FromVar(GetFormatByExt("HF", 0, "tst"));
    ASSERT_TRUE(format);
    const auto run = [&](bool mosaic)
    {
        CMapWrap* pHF = nullptr;
        EXPECT_TRUE(GetOrCreateMap("HF", &pHF));
        pHF->FreeMap(false);
        // Tiles of 16 cut 40 x 24 into 3 x 2, with the last column and row only 8 pixels deep, so
        // slopes are also taken across tile borders and in cut tiles.
        if (mosaic)
            EXPECT_TRUE(pHF->InitMosaic(40, 24, 16, MAPTYPE_HF, "HF", (Root() / "m" / "HF.mmf").string(),
                                        format.get(), 1.0f, false, true));
        else
            EXPECT_TRUE(pHF->InitMap2(40, 24, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
        // The same seed gives both kinds of map the same heights; only the storage differs.
        FillRandom(*pHF, 3, 30.0f);
        EXPECT_TRUE(Run());
        return Bytes(Map("Mask"));
    };
    CMaskGen& m = AddMask("Mask");
    m.AltRange = Falling(30.0f);
    m.GradRange = Falling(20.0f);
    // A copy of the bytes, needed because the second run writes over the same mask map.
    const std::vector<int> ram = run(false);
    EXPECT_EQ(run(true), ram);
    // Two masks of plain 255 would be equal even if the heights were never read.
    EXPECT_NE(ram, std::vector<int>(ram.size(), 255)) << "the ranges act";
}

TEST_F(MaskGenCalcTest, RefusalsReportAndAnAbortLeavesMasksUnready)
{
    // SetUp made the height field's entry but left it uninitialised, which is refused before the
    // list is looked at.
    EXPECT_FALSE(Run());
    EXPECT_TRUE(HasError("qelfunc_calc_MaskGen_ProcessList error:\r\n - heightfield is not initialised"));
    CMapWrap* pHF = MakeMap("HF", 4, 4, MAPTYPE_HF);
    EXPECT_FALSE(Run());
    EXPECT_TRUE(HasError(std::string(kPrefix) + "no masks found"));

    struct Case
    {
        const char* What;
        // Builds one malformed item straight into the emptied list, going round AddMask, which
        // makes only well-formed ones.
        std::function<void(CVarList&)> Entry;
        const char* Reason;
    } const cases[] = {
        {"not a list",
         [](CVarList& l)
         {
             const int32_t zero = 0;
             l.AddValue(VarID_int, "x", &zero);
         },
         "cannot get mask item from list"},
        {"no generator",
         [](CVarList& l)
         {
             CVar* p = nullptr;
             l.Create(VarID_varlist, nullptr, &p);
             // The item has the expected name but the wrong type, so finding the name is not
             // enough.
             p->GetList()->Create(VarID_varlist, "MaskGen");
         },
         "cannot get mask generator"},
        {"a null handle",
         [](CVarList& l)
         {
             CVar* p = nullptr;
             l.Create(VarID_varlist, nullptr, &p);
             p->GetList()->Create(VarID_maskgen, "MaskGen");
             // The handle item exists and holds a null pointer, unlike an item without a handle.
             CVar* none = nullptr;
             p->GetList()->AddValue(VarID_hvar, "hMap", &none);
         },
         "invalid mask handle"},
        {"the height field as target",
         [](CVarList& l)
         {
             CVar* p = nullptr;
             l.Create(VarID_varlist, nullptr, &p);
             p->GetList()->Create(VarID_maskgen, "MaskGen");
             CVar* hf = MapVar("HF");
             p->GetList()->AddValue(VarID_hvar, "hMap", &hf);
         },
         "mask map is one of the input maps"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Masks.GetList()->DeleteAll();
        c.Entry(*Masks.GetList());
        EXPECT_FALSE(Run());
        EXPECT_TRUE(HasError(std::string(kPrefix) + c.Reason));
    }
    // Refusing the height field as a target must come before targets are freed and remade as byte
    // maps, or the input would be lost.
    EXPECT_TRUE(pHF->IsInitialisedAs(MAPTYPE_HF));

    // An invalidated height field: the warning box, no masks.
    Masks.GetList()->DeleteAll();
    AddMask("Mask");
    pHF->SetMapFlag(MAPFLAG_INVALID, true);
    EXPECT_FALSE(Run());
    EXPECT_TRUE(
        LogContains("Notification: 'Heightfield data has been invalidated.\r\nPlease re-calculate map before "
                    "proceeding.'"));
    // Cleared again so that the next run gets past this check.
    pHF->SetMapFlag(MAPFLAG_INVALID, false);

    // A finished mask computed again and aborted is no longer ready.
    ASSERT_TRUE(Run());
    // Confirms the flag was set, so that its absence after the abort means something.
    EXPECT_TRUE(Map("Mask").GetMapFlag(MAPFLAG_READY));
    // Requested before the run starts, so the result does not depend on timing; the run sees the
    // pending abort and does not reset it.
    Group().Calc().Abort();
    EXPECT_FALSE(Run());
    EXPECT_FALSE(Map("Mask").GetMapFlag(MAPFLAG_READY));
    EXPECT_TRUE(LogContains("calc_MaskGen_ProcessList warning:\r\n - User aborted calculation"));
    // A user's abort is logged as a warning and must not also be reported as a failure from
    // errors.
    EXPECT_FALSE(HasError(std::string(kPrefix) + "calculation aborted following errors"));
}

TEST_F(MaskGenCalcTest, RegisteredNamesRunOneMaskOrAList)
{
    m4tr::test::Fill(*MakeMap("HF", 4, 3, MAPTYPE_HF), 1.0f);
    CalcCall one("calc.MaskGen.Process");
    CMaskGen* pGen = nullptr;
    // The call's argument list already holds a default generator as item 0; it is changed in place
    // through this pointer.
    ASSERT_TRUE(one.List().GetItemDataPtrI(0, reinterpret_cast<void**>(&pGen)));
    pGen->AltRange.MinFlag = true;
    pGen->AltRange.Min = 5.0f; // altitude 1 fails
    one.SetHandle(1, MapVar("One"));
    ASSERT_TRUE(one.Run());
    EXPECT_TRUE(one.Rval());
    // The altitude of 1 is below the minimum of 5, so all 4 x 3 pixels are 0, while the default
    // generator below gives 255.
    EXPECT_EQ(Bytes(Map("One")), std::vector<int>(12, 0));

    AddMask("Listed");
    CalcCall list("calc.MaskGen.ProcessList");
    ASSERT_TRUE(list.List().SetItemValueI(0, VarID_varlist, Masks.GetList()));
    ASSERT_TRUE(list.Run());
    EXPECT_TRUE(list.Rval());
    EXPECT_EQ(Bytes(Map("Listed")), std::vector<int>(12, 255));

    // A failed calculation is the return value, not the call's failure.
    CalcCall empty("calc.MaskGen.ProcessList");
    // The list argument is left empty, so the calculation has no masks: the call itself succeeds
    // and returns false.
    ASSERT_TRUE(empty.Run());
    EXPECT_FALSE(empty.Rval());

    CalcCall bad("calc.MaskGen.Process");
    // One argument too many is a fault of the call, so Run itself fails here.
    ASSERT_TRUE(bad.List().Create(VarID_int, "extra"));
    EXPECT_FALSE(bad.Run());
    EXPECT_TRUE(HasError("qelfunc_calc_MaskGen_Process error:\r\n - invalid argument count"));
}
} // namespace
