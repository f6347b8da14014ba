// Alpha layers and maps: the layer list from the attributes map, one channel
// per layer blended across land-type borders (each land type reaching as far
// as its own radius), images finer than the attributes map, the images an
// earlier run made, and the exported images and descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CM4TRApp.h"
#include "app/CMaterial.h"
#include "app/ResourceLists.h"
#include "calc/derived/Alpha.h"
#include "calc/derived/AttrPixel.h"
#include "calc/steps/CalcSteps.h"
#include "calc/steps/StepRegistration.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CThreadManager.h"
#include "project/OrchestrationSteps.h"
#include "vars/SettingsTree.h"
#include "support/ProcessorCount.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace alpha_tests
{
// Runs the two alpha calculations on small hand-made projects and compares the resulting lists,
// image bytes and files with values worked out in the tests. A test describes its land types as
// TypeSpec rows, paints an attributes map with their codes and sets the Alpha settings it needs.
// Layer list generation then reads that map and leaves its lists under Alpha in the group's work
// list, where map generation picks them up to make the images Alpha_1, Alpha_2 and so on. The
// order matters: types, map and settings must be in place before the calculations run, and the
// layer list must exist before the maps.
struct TypeSpec
{
    const char* Name;
    const char* Material; // "" for none
    // The land type's own blend radius in pixels; -1 sets no limit of its own, so only
    // Alpha.MaxRadiusAA bounds its reach.
    int32_t Blend = -1;
};

// The codes of the project's climate 0: land types 1, 2, ...
constexpr uint16_t T(int landType)
{
    // The land type goes in the high byte and the climate in the low byte, which stays 0 here:
    // T(3) is 768.
    return static_cast<uint16_t>(256 * landType);
}
// A code's name in the type list: climate x 256 + land type.
std::string Key(uint16_t code)
{
    // Swaps the two bytes, because the type list names its entries with the climate in the high
    // part. T(3) = 768 has low byte 0 and high byte 3, so its key is "3".
    return std::to_string((code & 0xFF) * 256 + (code >> 8));
}

// The helpers that return void use ASSERT macros, which on failure leave only the helper, not the
// test that called it. The test is still marked as failed, but its later lines run on whatever
// state was reached.
class AlphaTest : public ProjectFilesTest
{
  protected:
    // 8 processors, whatever the machine has.
    m4tr::test::ProcessorCount Processors{8};
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        ASSERT_TRUE(Group().InitGroup());
        const bool on = true;
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on));
        const int32_t workers = 4;
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &workers));
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Materials", &pData));
        // The application only borrows this list: the settings tree holds it under "Materials",
        // and the tests' materials are added to it through AddMaterial. TearDown has to undo both
        // halves.
        theApp().MaterialList = static_cast<CVarList*>(pData);
        Text("Alpha.FileExt", "tst");
        // With radius 0 a pixel sees only itself, so borders stay hard and channels are either 0
        // or 255. Tests about blending raise this value themselves.
        Int("Alpha.MaxRadiusAA", 0);
    }

    void TearDown() override
    {
        ProjectFilesTest::TearDown();
        // Cleared before the item is deleted from the settings tree, so that the application never
        // holds a pointer to a list that is gone.
        theApp().MaterialList = nullptr;
        const int index = SettingsTree().FindItemA("Materials");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
    }

    // The project's climate 0 with these land types (1, 2, ...) and the
    // application materials they name.
    void Types(const std::vector<TypeSpec>& types)
    {
        CClimate* pClimate = nullptr;
        ASSERT_TRUE(AddClimate(&pClimate));
        pClimate->Name = "Ground";
        for (const TypeSpec& t : types)
        {
            CLandType* pType = nullptr;
            ASSERT_TRUE(pClimate->AddLandType(&pType));
            pType->Name = t.Name;
            pType->MaterialName = t.Material;
            pType->BlendRadius = t.Blend;
            CMaterial* pMaterial = nullptr;
            // An empty name leaves the land type without a material, which the refusal test relies
            // on. A name already in the list is not added again, so several land types may share
            // one material.
            if (*t.Material && !GetMaterialByName(t.Material, &pMaterial))
            {
                ASSERT_TRUE(AddMaterial(&pMaterial));
                pMaterial->Name = t.Material;
            }
        }
        // The climate just added is the last one in the application's list, hence the count less
        // one. The codes from T() carry climate 0, so this must be the first climate the project
        // receives: call Types once per test.
        ASSERT_TRUE(Group().AddClimate(GetClimateCount() - 1));
    }
    // The index counts from 1, like the land type in a code, so Type(code >> 8) finds the land
    // type of a climate 0 code.
    CLandType* Type(int index)
    {
        CClimate* pClimate = nullptr;
        CLandType* pType = nullptr;
        EXPECT_TRUE(Group().GetClimate(0, &pClimate) && pClimate->GetLandType(index, &pType));
        return pType;
    }

    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }
    CMapWrap* Attributes(int nx, int ny, const std::function<uint16_t(int, int)>& code)
    {
        CMapWrap* pAM = Map("AM");
        // Freeing first lets a test lay out the map again with another size, content or
        // allocation; the refusal test also relies on this to get a usable map after marking the
        // old one invalid.
        pAM->FreeMap(true);
        EXPECT_TRUE(pAM->InitMap2(nx, ny, MAPTYPE_AM, 1.0f, false, MAPALLOC_RAM, 0));
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                const uint16_t c = code(x, y);
                EXPECT_TRUE(pAM->SetPixel(x, y, &c));
            }
        return pAM;
    }

    void Int(const char* key, int32_t v) { ASSERT_TRUE(Group().Settings().Set(key, VarID_int, &v)); }
    void Flag(const char* key, bool v) { ASSERT_TRUE(Group().Settings().Set(key, VarID_bool, &v)); }
    void Text(const char* key, const std::string& v)
    {
        ASSERT_TRUE(Group().Settings().Set(key, VarID_string, &v));
    }
    // The export request goes into the work list, not the settings, and must be there before map
    // generation runs, since the files are written during that run.
    void Export(const fs::path& file)
    {
        CVar* pVar = nullptr;
        const bool on = true;
        const std::string name = file.string();
        ASSERT_TRUE(Group().WorkList().GetOrCreateItem(VarID_bool, "Alpha.ExportFlag", &pVar));
        ASSERT_TRUE(pVar->SetValue(&on));
        ASSERT_TRUE(Group().WorkList().GetOrCreateItem(VarID_string, "Alpha.FileName", &pVar));
        ASSERT_TRUE(pVar->SetValue(&name));
    }

    // Gives null when the path is missing or the item holds no list. Names turns a null list into
    // an empty vector and IntOf reports it as a failure, so both take the result unchecked.
    CVarList* Work(const char* path)
    {
        CVar* pVar = nullptr;
        return Group().WorkList().GetItem(path, &pVar) && pVar ? pVar->GetList() : nullptr;
    }
    // The names of a list's entries, in order.
    static std::vector<std::string> Names(const CVarList* pList)
    {
        std::vector<std::string> out;
        for (int i = 0; pList && i < pList->nItems(); ++i)
        {
            std::string name;
            EXPECT_TRUE(pList->GetItemNameI(i, name));
            out.push_back(name);
        }
        return out;
    }
    static int32_t IntOf(const CVarList* pList, const std::string& path)
    {
        // A value that none of the tests expects, so a failed lookup cannot pass for a real index
        // or count.
        int32_t v = -99;
        EXPECT_TRUE(pList && pList->GetItemValueA(path.c_str(), VarID_int, &v)) << path;
        return v;
    }
    // The layer of a code, as the lists give it.
    int LayerOf(uint16_t code)
    {
        // Two steps: the type list maps the code to a position in the material list, and the entry
        // at that position holds the layer in AlphaID. In the five-layer test T(3) leads to
        // position 4, material Mc, layer 4.
        const int mtl = IntOf(Work("Alpha.TypeList"), Key(code) + ".MtlIndex");
        CVar* pEntry = nullptr;
        EXPECT_TRUE(Work("Alpha.MtlList")->GetItemI(mtl, &pEntry));
        return IntOf(pEntry->GetList(), "AlphaID");
    }

    // The layer list comes first because map generation refuses to run without the type list; if
    // the first call fails, the second is not made.
    bool Both() { return calc_Alpha_GenLayerList(Group()) && calc_Alpha_GenMaps(Group()); }

    // A pixel of an image map, one byte per channel.
    std::vector<uint8_t> Px(const char* name, int x, int y)
    {
        CMapWrap* pMap = Map(name);
        // The buffer takes its size from the map's pixel, so comparing it with an expected vector
        // also checks the number of channels. A missing map gives an empty vector and a reported
        // failure.
        std::vector<uint8_t> px(static_cast<size_t>(pMap ? pMap->GetPixelSize() : 0));
        EXPECT_TRUE(pMap && pMap->GetPixel(x, y, px.data())) << name << " " << x << ", " << y;
        return px;
    }

    std::string Reports()
    {
        std::string all;
        for (const std::string& e : Errors())
            all += e + "\n";
        return all;
    }
};

// Goes through the registered steps instead of calling the calculations directly. Radius 3 is set
// on purpose: with a single land type each window holds only that type, so blending must still
// give 255 right up to the map's edges.
TEST_F(AlphaTest, OneLandTypeGivesOneLayerOfFullCoverThroughTheSteps)
{
    Types({{"Grass", "Turf"}});
    Attributes(12, 10, [](int, int) { return T(1); });
    Int("Alpha.MaxRadiusAA", 3);
    ASSERT_TRUE(PROJECT_RegisterOrchestrationSteps());
    ASSERT_TRUE(CALC_RegisterSteps());
    const CMainCalculations calcs = CALC_MainCalculations();
    const bool listed = MapGroup_Alpha_GenLayerList(Group(), calcs);
    const bool made = MapGroup_Alpha_GenMaps(Group(), calcs);
    // Unregistered before the results are asserted, because a failing ASSERT returns at once and
    // would leave the steps registered for later tests.
    CALC_UnregisterSteps();
    PROJECT_UnregisterOrchestrationSteps();
    ASSERT_TRUE(listed && made) << Reports();

    EXPECT_EQ(Names(Work("Alpha.TypeList")), std::vector<std::string>{Key(T(1))});
    EXPECT_EQ(IntOf(Work("Alpha.TypeList"), Key(T(1)) + ".Count"), 120);
    EXPECT_EQ(Names(Work("Alpha.MtlList")), std::vector<std::string>{"Turf"});
    EXPECT_EQ(Work("Alpha.AlphaList")->nItems(), 1);
    CMapWrap* pImage = Map("Alpha_1");
    ASSERT_NE(pImage, nullptr);
    // One layer per image is the default when Alpha.nAlphasPerImage is not set, which gives a
    // single-byte map instead of RGB or RGBA.
    EXPECT_EQ(pImage->GetMapType(), MAPTYPE_BYTE);
    ASSERT_EQ(pImage->GetWidth(), 12);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(Px("Alpha_1", x, y), std::vector<uint8_t>{255}) << x << ", " << y;
    EXPECT_EQ(Map("Alpha_2"), nullptr);
    int32_t images = 0;
    EXPECT_TRUE(Group().Settings().Get("Alpha.ImageCount", VarID_int, &images));
    EXPECT_EQ(images, 1);
    EXPECT_TRUE(Group().Settings().GetOpFlag("GenAlpha"));
    EXPECT_EQ(View.ShownMaps(), std::vector<std::string>{"Alpha_1"});
}

// Two land types meeting at a straight vertical border: within radius 8 a
// pixel k columns before the last column of its side sees 17 x (9 + k) of
// its own and 17 x (8 - k) of the other, out of 289.
TEST_F(AlphaTest, AVerticalBorderBlendsByTheColumnsInReach)
{
    Types({{"Left", "Sand"}, {"Right", "Rock"}});
    Attributes(40, 20, [](int x, int) { return x < 20 ? T(1) : T(2); });
    Int("Alpha.MaxRadiusAA", 8);
    Int("Alpha.nAlphasPerImage", 3);
    ASSERT_TRUE(Both()) << Reports();
    ASSERT_EQ(LayerOf(T(1)), 0); // equal counts: the land type found first leads
    for (int k = 0; k <= 8; ++k)
    {
        // The division is exact, as 17 x 255 / 289 is 15: own is 15 x (9 + k) and other 15 x (8 -
        // k). At k = 0 that is 135 and 120, at k = 8 it is 255 and 0. Row 10 and columns 11 to 28
        // keep the window of 17 x 17 inside the map; nearer to an edge the total would be less
        // than 289.
        const uint8_t own = static_cast<uint8_t>(17 * (9 + k) * 255 / 289);
        const uint8_t other = static_cast<uint8_t>(17 * (8 - k) * 255 / 289);
        EXPECT_EQ(Px("Alpha_1", 19 - k, 10), (std::vector<uint8_t>{own, other, 0})) << "left, k = " << k;
        EXPECT_EQ(Px("Alpha_1", 20 + k, 10), (std::vector<uint8_t>{other, own, 0})) << "right, k = " << k;
    }
    EXPECT_EQ(Px("Alpha_1", 0, 0), (std::vector<uint8_t>{255, 0, 0})); // out of reach of the border
}

// Windows of radius 128 hold more than 65535 pixels: the counts must not wrap.
TEST_F(AlphaTest, WideWindowsCountPastSixteenBits)
{
    Types({{"Left", "Sand"}, {"Right", "Rock"}});
    // At 260 x 260 the window around (129, 129), rows and columns 1 to 257, fits without clipping.
    // Its 257 x 257 = 66049 pixels would leave only 513 in a sixteen-bit count.
    Attributes(260, 260, [](int x, int) { return x < 130 ? T(1) : T(2); });
    Int("Alpha.MaxRadiusAA", 128);
    Int("Alpha.nAlphasPerImage", 3);
    ASSERT_TRUE(Both()) << Reports();
    // At (129, 129): columns 1..129 of the left type and 130..257 of the right, 257 rows.
    const auto share = [](int hits)
    { return static_cast<uint8_t>(static_cast<float>(hits) * 255.0f / 66049.0f); };
    // Both shares are cut down, not rounded: 129 x 255 / 257 is 127.99 and 128 x 255 / 257 is
    // 127.004, so both bytes are 127 and their sum is 254.
    EXPECT_EQ(Px("Alpha_1", 129, 129), (std::vector<uint8_t>{share(129 * 257), share(128 * 257), 0}));
}

TEST_F(AlphaTest, FiveLayersAtFourPerImageMakeTwoImagesOrderedByCoverage)
{
    // Columns from the right: A (4), B (3), C, D, E; counts 16, 12, 4, 4, 4.
    Types({{"A", "Ma"}, {"B", "Mb"}, {"C", "Mc"}, {"D", "Md"}, {"E", "Me"}});
    const int column[10] = {1, 1, 1, 1, 2, 2, 2, 3, 4, 5};
    // Found from the right (E first); listed by count, equal counts in the order found.
    Attributes(10, 4, [&](int x, int) { return T(column[9 - x]); });
    Int("Alpha.nAlphasPerImage", 4);
    ASSERT_TRUE(Both()) << Reports();

    EXPECT_EQ(Names(Work("Alpha.MtlList")), (std::vector<std::string>{"Ma", "Mb", "Me", "Md", "Mc"}));
    float coverage = 0.0f;
    ASSERT_TRUE(Work("Alpha.MtlList")->GetItemValueA("Mb.Coverage", VarID_float, &coverage));
    // B covers 3 of 10 columns, 12 of 40 pixels.
    EXPECT_FLOAT_EQ(coverage, 0.3f);
    EXPECT_EQ(IntOf(Work("Alpha.MtlList"), "Mc.AlphaID"), 4);
    EXPECT_EQ(IntOf(Work("Alpha.TypeList"), Key(T(3)) + ".MtlIndex"), 4);

    ASSERT_EQ(Map("Alpha_1")->GetMapType(), MAPTYPE_RGBA);
    // The second image keeps four channels although only one layer is left for it; the unused
    // channels stay 0.
    ASSERT_EQ(Map("Alpha_2")->GetMapType(), MAPTYPE_RGBA);
    EXPECT_EQ(Px("Alpha_1", 9, 0), (std::vector<uint8_t>{255, 0, 0, 0})); // A, layer 0
    EXPECT_EQ(Px("Alpha_1", 0, 0), (std::vector<uint8_t>{0, 0, 255, 0})); // E, layer 2
    EXPECT_EQ(Px("Alpha_1", 2, 3), (std::vector<uint8_t>{0, 0, 0, 0}));   // C, layer 4: the second image
    EXPECT_EQ(Px("Alpha_2", 2, 3), (std::vector<uint8_t>{255, 0, 0, 0}));
    EXPECT_EQ(Px("Alpha_2", 9, 0), (std::vector<uint8_t>{0, 0, 0, 0}));

    CVar* pImages = nullptr;
    ASSERT_TRUE(Group().Settings().List().GetItemA("Alpha.Images", &pImages));
    EXPECT_EQ(Names(pImages->GetList()), (std::vector<std::string>{"Alpha_1", "Alpha_2"}));
    CVar* pSecond = nullptr;
    ASSERT_TRUE(pImages->GetList()->GetItemA("Alpha_2", &pSecond));
    // Layers are numbered from 1 within their image, unlike AlphaID, which counts from 0 across
    // the images. Layer 4 at four per image falls in image 4 / 4 + 1 = 2, channel 4 % 4 = 0, so Mc
    // is "Layer 1" there and red.
    EXPECT_EQ(Names(pSecond->GetList()), std::vector<std::string>{"Layer 1"});
    std::string colour;
    std::string material;
    EXPECT_TRUE(pSecond->GetList()->GetItemValueA("Layer 1.LayerColour", VarID_string, &colour));
    EXPECT_TRUE(pSecond->GetList()->GetItemValueA("Layer 1.MtlName", VarID_string, &material));
    EXPECT_EQ(colour, "red");
    EXPECT_EQ(material, "Mc");
}

TEST_F(AlphaTest, RefusalsNameTheirReason)
{
    Types({{"Grass", "Turf"}, {"Bare", ""}});
    Attributes(4, 4, [](int, int) { return T(1); });
    // A null Key skips layer list generation, so that row meets a work list without a type list.
    // It must stay first: the later rows make the list, and the loop deletes only the settings.
    // The other rows put one bad value into an otherwise valid setup.
    const struct
    {
        const char* Key;
        int32_t Value;
        const char* Error;
    } cases[] = {
        {nullptr, 0, "calc_Alpha_GenMaps error\r\n - TypeList not found"},
        {"Alpha.HiResRatio", 0, "calc_Alpha_GenMaps error:\r\n - Invalid res ratio"},
        {"Alpha.HiResRatio", 33, "calc_Alpha_GenMaps error:\r\n - Invalid res ratio"},
        {"Alpha.nAlphasPerImage", 2, "calc_Alpha_GenMaps error\r\n - Invalid nAlphasPerMap"},
    };
    for (const auto& c : cases)
    {
        // Drops the value set by the previous row, so that each refusal has a single cause; the
        // two settings from SetUp go with it and are put back.
        Group().Settings().Delete("Alpha");
        Int("Alpha.MaxRadiusAA", 0);
        Text("Alpha.FileExt", "tst");
        if (c.Key)
        {
            ASSERT_TRUE(calc_Alpha_GenLayerList(Group())) << Reports();
            Int(c.Key, c.Value);
        }
        EXPECT_FALSE(calc_Alpha_GenMaps(Group())) << c.Error;
        EXPECT_TRUE(HasError(c.Error)) << c.Error << "\n" << Reports();
    }
    // An invalidated map is refused with a message box, not only a return value. Expecting exactly
    // one box also shows that the refusals in the loop raised none.
    Map("AM")->SetMapFlag(MAPFLAG_INVALID, true);
    EXPECT_FALSE(calc_Alpha_GenLayerList(Group()));
    const auto boxes = Env.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text,
              "Attributes map data has been invalidated\r\nPlease re-calculate map before proceeding");
    // Now land type 2, 'Bare', covers half the map. It was in the climate during the loop too,
    // where the layer list succeeded: a missing material matters only once the land type occurs on
    // the map.
    Attributes(4, 4, [](int x, int) { return x < 2 ? T(1) : T(2); });
    EXPECT_FALSE(calc_Alpha_GenLayerList(Group()));
    EXPECT_TRUE(
        HasError("calc_Alpha_GenLayerList error\r\n - Land type 'Bare' in climate 'Ground' has no material "
                 "assigned. Please fix."));
}

// Images finer than the attributes map take their land types from the pixel
// choice at the fine position; computed once per fine pixel, they must give
// exactly the bytes of the rule that asks the choice for every neighbour.
TEST_F(AlphaTest, TheFineMapGivesTheBytesOfThePerNeighbourRule)
{
    // Only High has a radius of its own, 1, below the general radius of 2. This makes both radius
    // rules count: the one for the pixel's own type and the one for its neighbour's.
    Types({{"Low", "Sand"}, {"High", "Rock", 1}, {"Mid", "Scree"}});
    CLandType* pLow = Type(1);
    pLow->MaxAltFlag = true;
    pLow->MaxAlt1 = 90.0f;
    pLow->MaxAlt2 = 130.0f;
    CLandType* pHigh = Type(2);
    pHigh->MinAltFlag = true;
    pHigh->MinAlt1 = 110.0f;
    pHigh->MinAlt2 = 150.0f;
    Type(3)->BaseProb = 0.3f;
    CMapWrap* pHF = Map("HF");
    pHF->FreeMap(true);
    ASSERT_TRUE(pHF->InitMap2(6, 5, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    m4tr::test::Fill(*pHF, [](int x, int y) { return 40.0f * x + 12.0f * y; });
    // The bands follow the same slope as the height map: (2, 1) lies at 92 and is Low, (3, 0) at
    // 120 is Mid, (3, 2) at 144 is High. The coarse map must hold all three types, since the layer
    // list is made from it and LayerOf looks up each fine code there.
    Attributes(6, 5,
               [](int x, int y)
               {
                   const float alt = 40.0f * x + 12.0f * y;
                   return alt < 100.0f ? T(1) : alt < 140.0f ? T(3) : T(2);
               });
    constexpr int h = 3;
    constexpr int R = 2;
    Int("Alpha.HiResRatio", h);
    Int("Alpha.MaxRadiusAA", R);
    Int("Alpha.nAlphasPerImage", 3);
    ASSERT_TRUE(Both()) << Reports();
    CMapWrap* pImage = Map("Alpha_1");
    ASSERT_EQ(pImage->GetWidth(), 18);
    ASSERT_EQ(pImage->GetHeight(), 15);

    // The rule as written: the pixel choice for the pixel and each neighbour.
    const int W = 18;
    const int H = 15;
    std::vector<uint16_t> fine(static_cast<size_t>(W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_TRUE(calc_AM_GenPixelEx(Group(), x, y, h, 1, &fine[static_cast<size_t>(y * W + x)],
                                           nullptr, pHF, nullptr, nullptr, Map("AM"), true));
    std::vector<uint16_t> kinds(fine);
    std::sort(kinds.begin(), kinds.end());
    // Without all three types among the fine pixels, part of the rule below would go untested and
    // the comparison would prove less than it seems to.
    ASSERT_EQ(std::unique(kinds.begin(), kinds.end()) - kinds.begin(), 3)
        << "the fixture shows every land type";
    const auto blend = [&](uint16_t code) { return Type(code >> 8)->BlendRadius; };
    int differing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const uint16_t own = fine[static_cast<size_t>(y * W + x)];
            // The pixel's own type can only narrow the window: a High pixel looks at 3 x 3
            // neighbours, a Low or Mid pixel at 5 x 5, in both cases clipped at the map's edges.
            int r = R;
            if (blend(own) != -1 && blend(own) < r)
                r = blend(own);
            std::array<uint32_t, 3> hits{};
            uint32_t count = 0;
            for (int j = std::max(y - r, 0); j <= std::min(y + r, H - 1); ++j)
                for (int l = std::max(x - r, 0); l <= std::min(x + r, W - 1); ++l)
                {
                    const uint16_t code = fine[static_cast<size_t>(j * W + l)];
                    const int b = blend(code);
                    // A neighbour counts only if its own type reaches this far, measured as the
                    // larger of the column and row distances. High two columns away from a Low
                    // pixel is left out of the total as well as of its layer, so the remaining
                    // shares still add up to full cover. The pixel itself, at distance 0, is
                    // counted, so the total is never 0.
                    if (b == -1 || b >= std::max(std::abs(l - x), std::abs(j - y)))
                    {
                        ++hits[static_cast<size_t>(LayerOf(code))];
                        ++count;
                    }
                }
            std::vector<uint8_t> expected(3, 0);
            for (size_t k = 0; k < 3; ++k)
                if (hits[k] != 0)
                    expected[k] = static_cast<uint8_t>(std::min(
                        static_cast<int>(static_cast<float>(hits[k]) * 255.0f / static_cast<float>(count)),
                        255));
            ASSERT_EQ(Px("Alpha_1", x, y), expected) << x << ", " << y;
            // Counts pixels whose own layer is below full cover, so that the test cannot pass on
            // an image without any blending.
            differing += expected[static_cast<size_t>(LayerOf(own))] != 255;
        }
    EXPECT_GT(differing, 0) << "the fixture blends somewhere";
}

TEST_F(AlphaTest, ARunReplacesTheImagesOfTheLastRunAndNoOtherMap)
{
    Types({{"A", "Ma"}, {"B", "Mb"}});
    Attributes(4, 2, [](int x, int) { return x < 2 ? T(1) : T(2); });
    ASSERT_NE(MakeMap("Alpha_user", 4, 4, MAPTYPE_BYTE), nullptr);
    // This name has the same form as a generated image, so removing old images by name pattern
    // would fail here; only those the earlier run made may go.
    ASSERT_NE(MakeMap("Alpha_7", 4, 4, MAPTYPE_BYTE), nullptr);
    ASSERT_TRUE(Both()) << Reports();
    ASSERT_NE(Map("Alpha_2"), nullptr);
    Int("Alpha.nAlphasPerImage", 3);
    // Only the maps are made again, from the layer list of the first run. Two layers at one per
    // image gave two images; at three per image they fit in one, so Alpha_2 must disappear.
    ASSERT_TRUE(calc_Alpha_GenMaps(Group())) << Reports();
    EXPECT_EQ(Map("Alpha_2"), nullptr);
    EXPECT_EQ(Map("Alpha_1")->GetMapType(), MAPTYPE_RGB);
    for (const char* kept : {"Alpha_user", "Alpha_7"})
        EXPECT_TRUE(Map(kept) && Map(kept)->IsInitialised()) << kept;
}

// Tiles of 16 pieces of 32 (a worker's piece takes whole tiles), read and
// written through the tile cache: the bytes of the maps in RAM.
TEST_F(AlphaTest, AMosaicAttributesMapGivesTheBytesOfTheOneInRam)
{
    Types({{"A", "Ma"}, {"B", "Mb", 2}, {"C", "Mc"}});
    // Mixes the three types pixel by pixel, so that windows cross tile borders with differing
    // content: (10, 8) gives (1 + 1 + 80 % 3) % 3 = 1, land type 2.
    const auto code = [](int x, int y) { return T(1 + (x / 9 + y / 7 + (x * y) % 3) % 3); };
    Attributes(70, 50, code);
    Int("Alpha.MaxRadiusAA", 3);
    Int("Alpha.nAlphasPerImage", 3);
    ASSERT_TRUE(Both()) << Reports();
    // Copied out row by row before the second run replaces Alpha_1, so pixel (x, y) is found at y
    // * 70 + x.
    std::vector<std::vector<uint8_t>> ram;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x)
            ram.push_back(Px("Alpha_1", x, y));

    CMapWrap* pAM = Map("AM");
    pAM->FreeMap(true);
    // Neither side is a multiple of 16, so the last column of tiles holds 6 pixels across and the
    // last row 2 down, and partly filled tiles are covered too.
    ASSERT_TRUE(pAM->InitMap2(70, 50, MAPTYPE_AM, 1.0f, false, MAPALLOC_VIRTUAL, 16));
    ASSERT_TRUE(pAM->IsMosaic());
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x)
        {
            const uint16_t c = code(x, y);
            ASSERT_TRUE(pAM->SetPixel(x, y, &c));
        }
    ASSERT_TRUE(Both()) << Reports();
    ASSERT_TRUE(Map("Alpha_1")->IsMosaic()); // as the attributes map is
    EXPECT_EQ(Map("Alpha_1")->GetMosaicTileSize(), 16);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x)
            ASSERT_EQ(Px("Alpha_1", x, y), ram[static_cast<size_t>(y * 70 + x)]) << x << ", " << y;
}

TEST_F(AlphaTest, MosaicImagesOfAnAttributesMapInRamTakeTilesOf512)
{
    Types({{"A", "Ma"}});
    Attributes(8, 8, [](int, int) { return T(1); });
    Flag("Alpha.MosaicFlag", true);
    ASSERT_TRUE(Both()) << Reports();
    ASSERT_TRUE(Map("Alpha_1")->IsMosaic());
    // With no Alpha.TileSize set and no mosaic attributes map to follow, the tile size falls back
    // to 512, here far larger than the 8 x 8 image.
    EXPECT_EQ(Map("Alpha_1")->GetMosaicTileSize(), 512);
    EXPECT_EQ(Px("Alpha_1", 7, 7), std::vector<uint8_t>{255});
}

// The descriptor, line for line, against a file made by hand from the
// format; names carrying &, < and " are escaped. The images go beside it.
TEST_F(AlphaTest, TheExportWritesTheImagesAndTheDescriptor)
{
    Types({{"A", "Rock & <Scree>"}, {"B", "Sand \"dry\""}, {"C", "Grass"}, {"D", "Snow"}});
    CMaterial* pMaterial = nullptr;
    ASSERT_TRUE(GetMaterialByName("Rock & <Scree>", &pMaterial));
    // Two materials name their own base file and two keep the default, so the descriptor is
    // checked with both kinds, and with an & inside a path.
    pMaterial->SplatAutoBase = false;
    pMaterial->SplatBaseFile = "/textures/rock&scree.png";
    ASSERT_TRUE(GetMaterialByName("Grass", &pMaterial));
    pMaterial->SplatAutoBase = false;
    pMaterial->SplatBaseFile = "/textures/grass.png";
    // Counts are 8, 4, 2 and 2 pixels; with C found before D the layers run A, B, C, D. Three per
    // image puts D alone in the second image.
    const int column[8] = {1, 1, 1, 1, 2, 2, 3, 4};
    Attributes(8, 2, [&](int x, int) { return T(column[x]); });
    Int("Alpha.nAlphasPerImage", 3);
    const fs::path dir = Root() / "export";
    Export(dir / "terrain.xml");
    ASSERT_TRUE(Both()) << Reports();

    // Both files are opened in binary mode, so the line ends are compared as well.
    std::ifstream golden(fs::path(M4TR_TEST_DATA_DIR) / "alpha" / "AlphaData.xml", std::ios::binary);
    std::ifstream written(dir / "terrain.xml", std::ios::binary);
    ASSERT_TRUE(golden && written);
    const std::string expected{std::istreambuf_iterator<char>(golden), {}};
    const std::string actual{std::istreambuf_iterator<char>(written), {}};
    EXPECT_EQ(actual, expected);

    // Each image in the test format: a header of 21 bytes, then the rows.
    for (int i = 1; i <= 2; ++i)
    {
        std::ifstream image(dir / ("terrain_Alpha" + std::to_string(i) + ".tst"), std::ios::binary);
        ASSERT_TRUE(image) << i;
        const std::string bytes{std::istreambuf_iterator<char>(image), {}};
        CMapWrap* pMap = Map(("Alpha_" + std::to_string(i)).c_str());
        // 8 columns, 2 rows and 3 channels make 48 bytes after the header, 69 in all. The second
        // image has the same size although it carries one layer.
        ASSERT_EQ(bytes.size(), 21u + 8u * 2u * 3u);
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(std::memcmp(bytes.data() + 21 + y * 24, pMap->GetLinePtr(y), 24), 0)
                << i << " row " << y;
    }
}
} // namespace alpha_tests

namespace alpha_tests
{
// For land.xml the image goes into a folder of its own, land_Alpha1, as Alpha1.mmf. The descriptor
// writes that relative path with a backslash, while the check on disk builds it with the
// platform's separator.
TEST_F(AlphaTest, MosaicImagesExportAsMosaicsWhereTheDescriptorNamesThem)
{
    Types({{"A", "Ma"}});
    Attributes(40, 40, [](int, int) { return T(1); });
    Flag("Alpha.MosaicFlag", true);
    Int("Alpha.TileSize", 16);
    const fs::path dir = Root() / "mosaic export";
    Export(dir / "land.xml");
    ASSERT_TRUE(Both()) << Reports();
    std::ifstream written(dir / "land.xml", std::ios::binary);
    // If the descriptor could not be opened the text is empty, and the searches below fail.
    const std::string text{std::istreambuf_iterator<char>(written), {}};
    EXPECT_NE(text.find("\t<MosaicImages>true</MosaicImages>\r\n\t<MosaicTileSize>16</MosaicTileSize>\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\t\t\t<FileName>\"land_Alpha1\\Alpha1.mmf\"</FileName>\r\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "land_Alpha1" / "Alpha1.mmf"));
}
} // namespace alpha_tests
