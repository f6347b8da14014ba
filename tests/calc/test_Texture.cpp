// The texture map: a land type's colour times the light, the blend across
// land-type borders (each land type counted within its own radius), strata,
// material textures, specular light, the progress title, the run over tiles
// and mosaics, and what a failed run leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/LocalSettings.h"
#include "app/ResourceLists.h"
#include "base/M4TRMath.h"
#include "calc/derived/Texture.h"
#include "calc/derived/TileJobs.h"
#include "host/CFileConfigTileFormat.h"
#include "imagecodec/BmpCodec.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "vars/SettingsTree.h"
#include "support/ProcessorCount.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// Slightly more than 1 / 255. That matters because results are cut to whole numbers: 255 x 200
// times this is just above 200 and stays 200, where a factor slightly too small would give 199.
constexpr double kInv255 = 0.003921569;
// The land type's number is in the high byte and the climate's in the low one, so a code divided
// by 256 gives the type, and the low byte 0 stands for climate 0.
constexpr uint16_t kA = 256; // land types 1, 2 and 3 of the project's climate 0
constexpr uint16_t kB = 512;
constexpr uint16_t kC = 768;

using Rgb = std::array<uint8_t, 3>;

// The expected pixel: colour times light, plus the specular share, limited and then cut to a whole
// number. A colour of 200 under light 234 gives 183.5 and so 183. The limit comes before the cast,
// because converting a double outside the byte's range is undefined.
Rgb Lit(const std::array<double, 3>& col, const Rgb& light, double specShare = 0.0, const Rgb& specLight = {0, 0, 0})
{
    Rgb out{};
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(std::clamp(light[c] * col[c] * kInv255 + specShare * specLight[c], 0.0, 255.0));
    return out;
}

// Widened to double so that blends can be summed and divided without rounding before Lit cuts the
// result.
std::array<double, 3> Col(const colour& c)
{
    return {double(c.r), double(c.g), double(c.b)};
}

// Sets up a project with one climate of three land types, whose codes are kA, kB and kC. Tests lay
// out the ground with Ground, adjust settings through Flag and Int or the land types through A, B
// and C, run the calculation and read the result with Px or Image.
class TextureTest : public ProjectFilesTest
{
protected:
    // 8 processors, whatever the machine has.
    m4tr::test::ProcessorCount Processors{8};
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        ASSERT_TRUE(Group().InitGroup()); // an open project: mosaic texture maps save it
        const bool on = true;
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on));
        Workers(8);
        // The calculation looks up its tile function by name in the registry, so the three
        // functions have to be listed there. The registry passes the arguments first and the
        // result second, and the table's functions take them the other way round.
        for (const char* name : {"calc.TX.GenTile", "calc.TX.GenMapArea", "calc.TX.GenMap"})
            Registry.Add(name, [name](CVar* pArgs, CVar* pRval) { return Calc_FindRow(name)->Fn(pRval, pArgs); });
        void* pData = nullptr;
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Materials", &pData));
        // The application's material list points into the settings tree, which keeps the data.
        // TearDown has to clear the pointer before it deletes the entry.
        theApp().MaterialList = static_cast<CVarList*>(pData);
        Resources = MakeResources();
        fs::create_directories(fs::path(Resources) / "Climates");

        // The starting point for the tests: light on, textures, strata and mosaic off, one texture
        // pixel per height-field pixel and a blend radius of 4. Each test changes only what it is
        // about.
        Flag("TX.UseLM", true);
        Flag("TX.UseTX", false);
        Flag("TX.UseStrata", false);
        Flag("TX.MosaicFlag", false);
        Int("TX.TX_in_HF", 1);
        Int("TX.MosaicSize", 16);
        Int("TX.MaxRadAA", 4);

        // The project's climate 0: land types A, B and C.
        CClimate* pClimate = nullptr;
        ASSERT_TRUE(AddClimate(&pClimate));
        pClimate->Name = "Ground";
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(pClimate->AddLandType());
        // Adds the newest climate of the library, by its index, to the project, where it becomes
        // climate 0.
        ASSERT_TRUE(Group().AddClimate(GetClimateCount() - 1));
        // Fetched again through the project, so that A, B and C are the land types the project
        // returns for this climate.
        ASSERT_TRUE(Group().GetClimate(0, &pClimate));
        // The three types added above are read at the positions 1 to 3, in step with the codes kA
        // to kC.
        ASSERT_TRUE(pClimate->GetLandType(1, &A));
        ASSERT_TRUE(pClimate->GetLandType(2, &B));
        ASSERT_TRUE(pClimate->GetLandType(3, &C));
        A->DisplayCol = colour{200, 100, 40};
        B->DisplayCol = colour{20, 220, 120};
        C->DisplayCol = colour{90, 10, 250};
    }

    void TearDown() override
    {
        ProjectFilesTest::TearDown();
        // Cleared first, so that the application does not keep a pointer to a list that is about
        // to be deleted.
        theApp().MaterialList = nullptr;
        const int index = SettingsTree().FindItemA("Materials");
        // The entry is missing if SetUp stopped before it was made.
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
    }

    // Sets the upper limit for worker threads, which lets a test compare a run on one thread with
    // a run on several.
    static void Workers(int32_t count)
    {
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &count));
    }
    void Flag(const char* key, bool value) { ASSERT_TRUE(Group().Settings().Set(key, VarID_bool, &value)); }
    void Int(const char* key, int32_t value) { ASSERT_TRUE(Group().Settings().Set(key, VarID_int, &value)); }

    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetMap(name, &pMap));
        return pMap;
    }

    // Gives a project map a new size and type in place: the old contents are freed and the same
    // map object is set up again in memory, without wrapping. A test can call it repeatedly to
    // change the size between cases.
    CMapWrap* Fresh(const char* name, int nx, int ny, int type)
    {
        CMapWrap* pMap = Map(name);
        pMap->FreeMap(true);
        EXPECT_TRUE(pMap->InitMap2(nx, ny, type, 1.0f, false, MAPALLOC_RAM, 0));
        return pMap;
    }

    // Flat ground of nx x ny with the land types and the light given per pixel.
    void Ground(int nx, int ny, const std::function<uint16_t(int, int)>& code,
                const std::function<Rgb(int, int)>& light)
    {
        // The same altitude everywhere, so strata look up a single height and the relief plays no
        // part in the result.
        m4tr::test::Fill(*Fresh("HF", nx, ny, MAPTYPE_HF), 100.0f);
        CMapWrap* pAM = Fresh("AM", nx, ny, MAPTYPE_AM);
        CMapWrap* pLM = Fresh("LM", nx, ny, MAPTYPE_RGB);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                // SetPixel takes the address of the value, so the returned code needs a variable
                // of its own.
                const uint16_t c = code(x, y);
                ASSERT_TRUE(pAM->SetPixel(x, y, &c));
                const Rgb l = light(x, y);
                ASSERT_TRUE(pLM->SetPixel(x, y, l.data()));
            }
        // Drops the texture of an earlier run, so the next run has to create the map in its own
        // size and no old pixels can pass for new ones.
        Map("TX")->FreeMap(true);
    }
    static Rgb Full(int, int) { return {255, 255, 255}; }

    Rgb Px(int x, int y)
    {
        Rgb c{};
        EXPECT_TRUE(Map("TX")->GetPixel(x, y, c.data())) << x << ", " << y;
        return c;
    }
    // Row by row from the top, so pixel (x, y) is at y x width + x; comparisons with other lists
    // rely on this order.
    std::vector<Rgb> Image()
    {
        std::vector<Rgb> all;
        CMapWrap* pTX = Map("TX");
        for (int y = 0; y < pTX->GetHeight(); ++y)
            for (int x = 0; x < pTX->GetWidth(); ++x)
                all.push_back(Px(x, y));
        return all;
    }

    // Joins the reported errors into one text, which failed assertions print as the reason.
    std::string Reports()
    {
        std::string all;
        for (const std::string& e : Errors())
            all += e + "\n";
        return all;
    }

    // A material of the application's library, named for land types.
    CMaterial* Material(const char* name)
    {
        CMaterial* pMaterial = nullptr;
        EXPECT_TRUE(AddMaterial(&pMaterial));
        pMaterial->Name = name;
        return pMaterial;
    }
    // A uniform BMP image in the climates folder.
    void Image(const char* file, int w, int h, const Rgb& c)
    {
        // One colour throughout, so the result does not depend on which pixel of the image is
        // sampled.
        Raster image;
        image.Width = w;
        image.Height = h;
        image.Channels = 3;
        for (int i = 0; i < w * h; ++i)
            image.Pixels.insert(image.Pixels.end(), c.begin(), c.end());
        std::string reason;
        // Materials name their files without a folder; the tests place them in Climates below the
        // resources folder, and the calculation finds them there.
        ASSERT_TRUE(BMP_WriteImage((fs::path(Resources) / "Climates" / file).string(), image, reason)) << reason;
    }

    // The mosaic of the test format holding a project map, tiles of edge e.
    void ToMosaic(const char* name, int e)
    {
        CMapWrap* pMap = Map(name);
        // The format has to suit the type of the map, so it is looked up by the map's name and
        // type.
        CVar* pFormat = GetActiveFormat(name, pMap->GetMapType());
        ASSERT_NE(pFormat, nullptr);
        const auto format = CFileConfigTileFormat::FromVar(pFormat);
        ASSERT_TRUE(format);
        const fs::path folder = Root() / "Mosaics" / name;
        fs::create_directories(folder);
        // The map's name serves as the folder as well as the start of the file names, which is how
        // a later test finds the light map's tiles.
        ASSERT_TRUE(pMap->SplitToMosaic(e, name, (folder / name).string(), format.get())) << Reports();
        ASSERT_TRUE(pMap->IsMosaic());
    }

    std::string Resources;
    CLandType* A = nullptr;
    CLandType* B = nullptr;
    CLandType* C = nullptr;
};

TEST_F(TextureTest, AWindowOfOneLandTypeGivesItsColourTimesTheLight)
{
    // The light changes with x in red and with y in green, so swapped or shifted coordinates would
    // show. With x up to 39 and y up to 29 the values stay within a byte: 234, 232 and at least
    // 216.
    const auto light = [](int x, int y) { return Rgb{uint8_t(x * 6), uint8_t(y * 8), uint8_t(255 - x)}; };
    Ground(40, 30, [](int, int) { return kA; }, light);
    ASSERT_TRUE(calc_TX_GenMapAA(Group())) << Reports();
    CMapWrap* pTX = Map("TX");
    ASSERT_EQ(pTX->GetWidth(), 40);
    ASSERT_EQ(pTX->GetHeight(), 30);
    // The blend radius is still 4 here, but a window holding a single land type averages to that
    // type's own colour.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(Px(x, y), Lit(Col(A->DisplayCol), light(x, y))) << x << ", " << y;
    EXPECT_EQ(Px(39, 29), (Rgb{183, 90, 33})); // 200 x 234 / 255, 100 x 232 / 255, 40 x 216 / 255
    EXPECT_TRUE(Group().Settings().GetOpFlag("GenTX"));
    EXPECT_TRUE(pTX->GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(pTX->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_TRUE(pTX->GetMapFlag(MAPFLAG_MODIFIED));
    for (const char* name : {"TX", "LM", "AM"})
        EXPECT_FALSE(Map(name)->GetBusyFlag()) << name;
    // Starts below 0, so the check also fails if the timer is not written.
    float seconds = -1.0f;
    EXPECT_TRUE(Group().Settings().Get("CalcTimers.TX.GenMap", VarID_float, &seconds));
    EXPECT_GE(seconds, 0.0f);
    EXPECT_TRUE(Progress.Saw("SetTitle:Texture complete"));
    // Blocks of 8: each grid cell shows the mean of its block's pixels at
    // offsets 0 and 4 across and down.
    CVar* pGridVar = nullptr;
    ASSERT_TRUE(Group().WorkList().GetItem("ProgressGridMap", &pGridVar));
    auto* pGrid = static_cast<CMapWrap*>(pGridVar->GetDataPtr());
    ASSERT_NE(pGrid, nullptr);
    // A grid cell covers 8 pixels and the division rounds up: 40 / 8 = 5 columns and 30 / 8 =
    // 3.75, so 4 rows. The last row's samples are at 24 and 28, still inside the map.
    ASSERT_EQ(pGrid->GetWidth(), 5);
    ASSERT_EQ(pGrid->GetHeight(), 4);
    for (int gy = 0; gy < 4; ++gy)
        for (int gx = 0; gx < 5; ++gx)
        {
            std::array<int, 3> sum{};
            for (int dy : {0, 4})
                for (int dx : {0, 4})
                    for (int c = 0; c < 3; ++c)
                        sum[size_t(c)] += Px(8 * gx + dx, 8 * gy + dy)[size_t(c)];
            Rgb cell{};
            ASSERT_TRUE(pGrid->GetPixel(gx, gy, cell.data()));
            // The mean of four samples, cut to a whole number by the integer division.
            EXPECT_EQ(cell, (Rgb{uint8_t(sum[0] / 4), uint8_t(sum[1] / 4), uint8_t(sum[2] / 4)})) << gx << ", " << gy;
        }
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(TextureTest, AFinerTextureReadsTheCoarserMapsAtItsOwnPositions)
{
    // Two texture pixels per height-field pixel; attributes and light at
    // height-field resolution, the light interpolated.
    Int("TX.TX_in_HF", 2);
    // Without blending the border must be sharp, which shows which attribute pixel each texture
    // pixel reads.
    Int("TX.MaxRadAA", 0);
    // The border at column 5 of the height field lies at column 10 of the texture. The light is
    // uniform, so interpolating it changes nothing.
    Ground(12, 8, [](int x, int) { return x < 5 ? kA : kB; }, [](int, int) { return Rgb{128, 128, 128}; });
    ASSERT_TRUE(calc_TX_GenMapAA(Group())) << Reports();
    ASSERT_EQ(Map("TX")->GetWidth(), 24);
    ASSERT_EQ(Map("TX")->GetHeight(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(Px(x, y), Lit(Col((x < 10 ? A : B)->DisplayCol), {128, 128, 128})) << x << ", " << y;

    // Blending counts texture pixels: B's columns 10 and 11 lie at x + 3 and
    // x + 4 of column 7.
    Int("TX.MaxRadAA", 4);
    ASSERT_TRUE(calc_TX_GenMapAA(Group())) << Reports();
    std::array<double, 3> blend{};
    // The window of radius 4 around column 7 covers columns 3 to 11 and 9 rows, 81 pixels in all.
    // Two of its columns, 18 pixels, are B and the other 63 are A.
    for (int i = 0; i < 3; ++i)
        blend[size_t(i)] = (63 * Col(A->DisplayCol)[size_t(i)] + 18 * Col(B->DisplayCol)[size_t(i)]) / 81;
    EXPECT_EQ(Px(7, 8), Lit(blend, {128, 128, 128}));
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(TextureTest, BordersBlendByCountsWithinEachLandTypesRadius)
{
    // A left of column 13, B from it on; full light, so a pixel is its blend.
    const struct
    {
        // The largest blend radius, the radius of each land type and the pixel that is checked. A
        // land type's radius of -1 stands for the largest one.
        int maxRad, radiusA, radiusB, x, y;
        // How many pixels of A and of B count. Only their ratio matters, so 1 and 0 mean plain A.
        // In the row with 45 and 3, A fills columns 8 to 12 over 9 rows, while B counts only in
        // column 13 within one row of the centre.
        int wA, wB;
    } cases[] = {
        {4, -1, -1, 10, 4, 63, 18}, // B in columns x + 3 and x + 4
        {0, -1, -1, 12, 4, 1, 0},   // no blending at all
        {4, 0, -1, 12, 4, 1, 0},    // nor around a land type of radius 0
        {4, -1, 1, 10, 4, 1, 0},    // B reaches one pixel only
        {4, -1, 1, 12, 4, 45, 3},
        {4, 2, -1, 12, 4, 15, 10},  // the centre's radius bounds the window
        {4, -1, -1, 13, 4, 36, 45}, // a B pixel blends too
        {4, -1, -1, 10, 0, 35, 10}, // rows above the map are empty
    };
    // Nine rows, so the window of radius 4 around row 4 fits exactly, and around row 0 only five
    // of its rows remain.
    Ground(24, 9, [](int x, int) { return x < 13 ? kA : kB; }, Full);
    for (const auto& c : cases)
    {
        SCOPED_TRACE("max " + std::to_string(c.maxRad) + ", radii " + std::to_string(c.radiusA) + "/" +
                     std::to_string(c.radiusB) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        Int("TX.MaxRadAA", c.maxRad);
        // Set afresh for each case, because the land types keep their values between runs.
        A->BlendRadius = c.radiusA;
        B->BlendRadius = c.radiusB;
        ASSERT_TRUE(calc_TX_GenMapArea(Group(), 0, 0, 23, 8)) << Reports();
        std::array<double, 3> blend{};
        const auto a = Col(A->DisplayCol);
        const auto b = Col(B->DisplayCol);
        for (int i = 0; i < 3; ++i)
            blend[i] = (c.wA * a[i] + c.wB * b[i]) / (c.wA + c.wB);
        EXPECT_EQ(Px(c.x, c.y), Lit(blend, {255, 255, 255}));
    }
    // Checks the expected values themselves against numbers worked out by hand: 12960 / 81 = 160,
    // 10260 / 81 = 126.7 and 4680 / 81 = 57.8, the last two cut down.
    EXPECT_EQ(Lit({(63 * 200 + 18 * 20) / 81.0, (63 * 100 + 18 * 220) / 81.0, (63 * 40 + 18 * 120) / 81.0}, {255, 255, 255}),
              (Rgb{160, 126, 57}));
}

TEST_F(TextureTest, BlendsEqualTheWindowCountedPixelByPixelWhateverTheWorkers)
{
    // Three land types in patches and specks, radii -1 (the largest, 3), 1
    // and 2; tiles of 14 pixels and bands of 28 rows.
    A->BlendRadius = -1;
    B->BlendRadius = 1;
    C->BlendRadius = 2;
    Int("TX.MaxRadAA", 3);
    // Without the light map the pixels are lit fully and show the blend itself.
    Flag("TX.UseLM", false);
    // A fixed seed gives the same specks on each execution of the test.
    mySRand(7);
    std::vector<uint16_t> codes(70 * 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x)
            codes[size_t(y * 70 + x)] = myRandInt() % 7 == 0 ? kC : ((x / 9 + y / 6) % 2 ? kA : kB);
    Ground(70, 50, [&](int x, int y) { return codes[size_t(y * 70 + x)]; }, Full);

    const std::array<CLandType*, 3> types{A, B, C};
    // The radius that applies to a code: -1 becomes the largest, 3, and larger values are limited
    // to it.
    const auto radius = [&](uint16_t code) {
        const int r = types[size_t(code / 256 - 1)]->BlendRadius;
        return r < 0 ? 3 : std::min(r, 3);
    };
    std::vector<Rgb> expected;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x)
        {
            // The centre's own radius sets the size of the window, so a pixel of B looks at 3 x 3
            // pixels and one of A at 7 x 7.
            const int Y = radius(codes[size_t(y * 70 + x)]);
            std::array<int, 3> w{};
            for (int k = y - Y; k <= y + Y; ++k)
                for (int m = x - Y; m <= x + Y; ++m)
                {
                    if (m < 0 || k < 0 || m >= 70 || k >= 50)
                        continue;
                    const uint16_t code = codes[size_t(k * 70 + m)];
                    // A neighbour counts only if the centre is also within the neighbour's radius,
                    // measured as the larger of the two offsets. Around an A pixel, a B pixel two
                    // columns away lies in the window but is not counted, since B reaches 1.
                    if (std::max(std::abs(m - x), std::abs(k - y)) <= radius(code))
                        ++w[size_t(code / 256 - 1)];
                }
            std::array<double, 3> sum{};
            for (size_t t = 0; t < 3; ++t)
                for (int c = 0; c < 3; ++c)
                    sum[size_t(c)] += w[t] * Col(types[t]->DisplayCol)[size_t(c)];
            // At least 1, because the centre is at distance 0 from itself, so the division below
            // is defined.
            const int total = w[0] + w[1] + w[2];
            for (double& s : sum)
                s /= total;
            expected.push_back(Lit(sum, {255, 255, 255}));
        }
    // The same expected image serves for one worker and for eight, so the way the work is divided
    // must leave no trace at the seams.
    for (int32_t workers : {1, 8})
    {
        SCOPED_TRACE(workers);
        Workers(workers);
        ASSERT_TRUE(calc_TX_GenMapAA(Group())) << Reports();
        const std::vector<Rgb> image = Image();
        int wrong = 0;
        // Each differing pixel is counted but only the first three are printed, which keeps the
        // log short when the whole image is wrong.
        for (size_t i = 0; i < image.size(); ++i)
            if (image[i] != expected[i] && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << i % 70 << ", " << i / 70;
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(TextureTest, StrataTintsTheColourByTheStrataColourAtTheAltitude)
{
    const struct
    {
        uint8_t grey;
        float strength;
        // The expected multiplier, 1 + strength x (grey - 128) / 255. Grey 255 at full strength
        // gives 1 + 127 / 255 = 1.498, at half strength 1.249, and grey 0 gives 1 - 128 / 255 =
        // 0.498.
        double factor;
    } cases[] = {
        {128, 1.0f, 1.0}, {128, 0.3f, 1.0}, {255, 1.0f, 1.498}, {255, 0.5f, 1.249}, {0, 1.0f, 0.498},
    };
    // Dark enough that the largest factor stays below the limit of 255: 100 x 1.498 is about 150.
    A->DisplayCol = colour{100, 60, 20};
    A->MaterialName = "Layered";
    CMaterial* pMaterial = Material("Layered");
    pMaterial->StrataEnabled = true;
    pMaterial->StrataFileName = "strata.bmp";
    Flag("TX.UseStrata", true);
    Ground(12, 10, [](int, int) { return kA; }, Full);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.grey) + " at " + std::to_string(c.strength));
        // The file is written again for each case under the same name, so a run must read it anew
        // and not reuse an earlier image.
        Image("strata.bmp", 1, 4, {c.grey, c.grey, c.grey});
        pMaterial->StrataEnabled = true;
        pMaterial->StrataStrength = c.strength;
        ASSERT_TRUE(calc_TX_GenMapArea(Group(), 0, 0, 11, 9)) << Reports();
        const Rgb px = Px(5, 5);
        const std::array<double, 3> col{100, 60, 20};
        // A tolerance of one level, since the factors in the table are rounded to three decimals
        // and the pixels are whole numbers.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(px[size_t(i)], col[size_t(i)] * c.factor, 1.0) << i;
        if (c.grey == 128)
        {
            // The middle grey is neutral at both strengths, so here the colour must come out
            // exactly.
            EXPECT_EQ(px, (Rgb{100, 60, 20}));
        }
    }
    // Without UseStrata the material changes nothing.
    Flag("TX.UseStrata", false);
    ASSERT_TRUE(calc_TX_GenMapArea(Group(), 0, 0, 11, 9)) << Reports();
    EXPECT_EQ(Px(5, 5), (Rgb{100, 60, 20}));
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(TextureTest, MaterialTexturesReplaceTheDisplayColourOnlyWithUseTX)
{
    Image("tex.bmp", 2, 2, {90, 30, 200});
    CMaterial* pMaterial = Material("Textured");
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(pMaterial->AddLayer(&pLayer));
    pLayer->TexFileName = "tex.bmp";
    pLayer->TexEnabled = true;
    A->MaterialName = "Textured";
    A->ColModEnabled = true;
    // The factors multiply the texture's colour: 90 x 0.5 = 45, 30 x 1 = 30 and 200 x 2 = 400,
    // which is limited to 255 before the light is applied.
    A->ColModR = 0.5f;
    A->ColModG = 1.0f;
    A->ColModB = 2.0f;
    Ground(12, 10, [](int x, int) { return x < 6 ? kA : kB; }, [](int, int) { return Rgb{255, 128, 255}; });
    const struct
    {
        bool useTX;
        Rgb a; // an A pixel away from B
    } cases[] = {
        {true, Lit({45, 30, 255}, {255, 128, 255})}, // modulated, the blue limited to 255
        {false, Lit(Col(A->DisplayCol), {255, 128, 255})},
    };
    // A small radius keeps the two checked pixels clear of the border between columns 5 and 6:
    // column 2 sees columns 1 to 3 and column 9 sees 8 to 10.
    Int("TX.MaxRadAA", 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.useTX);
        Flag("TX.UseTX", c.useTX);
        ASSERT_TRUE(calc_TX_GenMapAA(Group())) << Reports();
        EXPECT_EQ(Px(2, 5), c.a);
        // B has no material, so its pixels must look the same whether textures are switched on or
        // not.
        EXPECT_EQ(Px(9, 5), Lit(Col(B->DisplayCol), {255, 128, 255})); // no material: its display colour
    }
    // The textures were loaded for the run only.
    EXPECT_FALSE(pLayer->HasTexPixels());
    EXPECT_TRUE(Errors().empty()) << Reports();
}

TEST_F(TextureTest, SpecularLightAddsTheMaterialsStrengthWhenItsMapMatches)
{
    A->DisplayCol = colour{100, 60, 20};
    A->MaterialName = "Shiny";
    Material("Shiny")->SpecStrength = 0.5f;
    Ground(12, 10, [](int x, int) { return x < 6 ? kA : kB; }, [](int, int) { return Rgb{128, 128, 128}; });
    Flag("LM.SpecularFlag", true);
    // Specular light is used only when its map has the same size as the light map, 12 x 10 here.
    CMapWrap* pSpec = Fresh("SpecLM", 12, 10, MAPTYPE_RGB);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
        {
            const Rgb s{40, 80, 120};
            ASSERT_TRUE(pSpec->SetPixel(x, y, s.data()));
        }
    // Without blending, the material's strength applies in full up to the border.
    Int("TX.MaxRadAA", 0);
    ASSERT_TRUE(calc_TX_GenMapAA(Group())) << Reports();
    EXPECT_EQ(Px(2, 5), Lit({100, 60, 20}, {128, 128, 128}, 0.5, {40, 80, 120}));
    // By hand: 50.2 + 20, 30.1 + 40 and 10.0 + 60. The diffuse and the specular part differ per
    // channel but add up to 70 in each.
    EXPECT_EQ(Px(2, 5), (Rgb{70, 70, 70}));
    EXPECT_EQ(Px(9, 5), Lit(Col(B->DisplayCol), {128, 128, 128})); // no material, no shine
    EXPECT_FALSE(pSpec->GetBusyFlag());

    // A specular map of another size is left out, with a warning.
    Fresh("SpecLM", 6, 5, MAPTYPE_RGB);
    // The mismatch does not fail the run, which goes on with the diffuse light alone.
    ASSERT_TRUE(calc_TX_GenMapAA(Group())) << Reports();
    EXPECT_TRUE(HasError("calc_TX_GenMapAA warning:\r\n - specular light map size does not match light map; "
                         "disabling specular lighting"));
    EXPECT_EQ(Px(2, 5), Lit({100, 60, 20}, {128, 128, 128}));
}

TEST_F(TextureTest, TheProgressTitleGivesSizesInWholeKilopixelsAsK)
{
    const struct
    {
        // The size of the height field; the texture is twice as large. 2048 becomes 4096 = 4 x
        // 1024 and 1024 becomes 2048 = 2 x 1024, so both can be written with k. 2000 becomes 4000,
        // no multiple of 1024, and then both sizes are written out.
        int hfX, hfY;
        const char* title;
    } cases[] = {
        {2048, 1024, "SetTitle:Calculating texture (4k x 2k)"},
        {2000, 1024, "SetTitle:Calculating texture (4000 x 2048)"},
    };
    Int("TX.TX_in_HF", 2);
    Fresh("HF", 8, 8, MAPTYPE_HF);
    Fresh("AM", 8, 8, MAPTYPE_AM);
    // From here on the tile function cannot be found by name, so no pixels of these large maps are
    // calculated.
    FakeRegistry noTiles; // the run stops after the title
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        Fresh("HF", c.hfX, c.hfY, MAPTYPE_HF);
        EXPECT_FALSE(calc_TX_GenMapAA(Group()));
        EXPECT_TRUE(Progress.Saw(c.title));
        // The texture map is created before the tiles are requested, so it has its full size
        // although the run fails.
        EXPECT_EQ(Map("TX")->GetWidth(), c.hfX * 2);
        EXPECT_TRUE(HasError("calc_TX_GenMapArea error\r\n - Cannot retrieve tile function)"));
        EXPECT_FALSE(Map("TX")->GetBusyFlag());
    }
}

TEST_F(TextureTest, AFailedRunKeepsTheTextureMapAndMarksItInvalid)
{
    Ground(40, 30, [](int x, int) { return x < 20 ? kA : kB; }, Full);
    ASSERT_TRUE(calc_TX_GenMapAA(Group())) << Reports();
    // Taken from a complete run, as the reference for what the failed run may leave behind.
    const std::vector<Rgb> before = Image();
    // Low and high byte are both 7, so the code names neither a climate nor a land type that the
    // project has.
    const uint16_t nowhere = 0x0707; // climate 7 of a project with one
    ASSERT_TRUE(Map("AM")->SetPixel(35, 25, &nowhere));

    // Works on the existing texture map. The bad pixel at (35, 25) makes its tile fail, and that
    // fails the whole run.
    EXPECT_FALSE(calc_TX_GenMapArea(Group(), 0, 0, 39, 29));
    EXPECT_TRUE(HasError("qelfunc_calc_TX_GenTile error:\r\n - cannot get land type handle (2)"));
    EXPECT_TRUE(HasError("calc_TX_GenMapArea error\r\n - Operation failed or was aborted by user"));
    // The old image remains readable, and the invalid flag tells others that it can no longer be
    // relied on.
    CMapWrap* pTX = Map("TX");
    ASSERT_TRUE(pTX->IsInitialised());
    EXPECT_TRUE(pTX->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_EQ(Image(), before); // what the tiles wrote is what they wrote before
    // The maps must be released after a failure as well, or the next run could not use them.
    for (const char* name : {"TX", "LM"})
        EXPECT_FALSE(Map(name)->GetBusyFlag()) << name;
}

TEST_F(TextureTest, MosaicMapsGiveTheSameTextureAndAFailedLockFailsTheRun)
{
    // About one pixel in three becomes B, so with a radius of 4 most windows cross land types, and
    // many also cross the edges of the 16-pixel tiles.
    mySRand(3);
    std::vector<uint16_t> codes(60 * 44);
    for (uint16_t& c : codes)
        c = myRandInt() % 3 == 0 ? kB : kA;
    const auto light = [](int x, int y) { return Rgb{uint8_t(x * 4), uint8_t(200 - y), 255}; };
    Ground(60, 44, [&](int x, int y) { return codes[size_t(y * 60 + x)]; }, light);
    ASSERT_TRUE(calc_TX_GenMapAA(Group())) << Reports();
    // The result with all maps in memory is the reference for the mosaic run.
    const std::vector<Rgb> ram = Image();

    // Creating a mosaic texture map saves the project, which therefore needs a path.
    ASSERT_TRUE(Group().SetProjectPath((Root() / "P" / "T.proj").string().c_str()));
    Flag("TX.MosaicFlag", true);
    ToMosaic("AM", 16);
    ToMosaic("LM", 16);
    ASSERT_TRUE(calc_TX_GenMapAA(Group())) << Reports();
    ASSERT_TRUE(Map("TX")->IsMosaic());
    // Pixel for pixel the same, so windows that reach into neighbouring tiles must see the same
    // land types as in one piece.
    EXPECT_EQ(Image(), ram);
    EXPECT_TRUE(Errors().empty()) << Reports();

    // The light map's tile files are cut short: its lock fails, and so do
    // the tiles that need it.
    CMapWrap* pLM = Map("LM");
    // Comes before the files are cut, so that the run below has to read its tiles from the files
    // again.
    ASSERT_TRUE(pLM->FlushMosaic(true));
    int cut = 0;
    for (const auto& entry : fs::directory_iterator(Root() / "Mosaics" / "LM"))
        if (entry.path().filename().string().find("LM_") != std::string::npos)
        {
            fs::resize_file(entry.path(), 1);
            ++cut;
        }
    // If no file name matched, nothing would be damaged and the failure expected below would have
    // no cause.
    ASSERT_GT(cut, 0);
    EXPECT_FALSE(calc_TX_GenMapArea(Group(), 0, 0, 59, 43));
    EXPECT_TRUE(HasError("qelfunc_calc_TX_GenTile error:\r\n - cannot lock LM tile"));
    EXPECT_TRUE(Map("TX")->IsInitialised());
    EXPECT_TRUE(Map("TX")->GetMapFlag(MAPFLAG_INVALID));
    // The map must not pass for saved when its last run failed.
    EXPECT_FALSE(Map("TX")->GetMapFlag(MAPFLAG_SAVED));
}

TEST_F(TextureTest, ALightMapMarkedInvalidIsRefusedAndAMissingOneLightsFully)
{
    Ground(16, 12, [](int, int) { return kA; }, [](int, int) { return Rgb{100, 100, 100}; });
    ASSERT_TRUE(calc_TX_GenMapAA(Group())) << Reports();
    const std::vector<Rgb> before = Image();

    // A light map that is marked invalid stops the run before the texture is touched, and the user
    // is told in a message box. A light map that is missing only causes a warning.
    Map("LM")->SetMapFlag(MAPFLAG_INVALID, true);
    EXPECT_FALSE(calc_TX_GenMapAA(Group()));
    const auto boxes = Env.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Light map data has been invalidated\r\nPlease re-calculate map before proceeding");
    // Compares only the bits of the warning icon, so the box may have other style bits as well.
    EXPECT_EQ(boxes[0].Style & platform::MB_ICONWARNING, platform::MB_ICONWARNING);
    EXPECT_EQ(Image(), before);

    // With no light map at all the run goes on with full light, so the pixel shows the plain
    // display colour.
    Map("LM")->FreeMap(true);
    ASSERT_TRUE(calc_TX_GenMapAA(Group())) << Reports();
    EXPECT_TRUE(HasError("calc_TX_GenMapArea warning\r\n - light map is not initialised"));
    EXPECT_EQ(Px(3, 3), Lit(Col(A->DisplayCol), {255, 255, 255}));
}

TEST_F(TextureTest, TheAreaFunctionByNameCalculatesOnlyItsRectangle)
{
    Ground(30, 20, [](int, int) { return kA; }, Full);
    CalcCall call("calc.TX.GenMapArea");
    // The arguments are x1, y1, x2 and y2 in this order, and both ends belong to the rectangle:
    // columns 5 to 17 and rows 4 to 12, 13 x 9 pixels.
    call.Set(0, int32_t{5});
    call.Set(1, int32_t{4});
    call.Set(2, int32_t{17});
    call.Set(3, int32_t{12});
    ASSERT_TRUE(call.Run());
    EXPECT_TRUE(call.Rval()) << Reports();
    const Rgb a = Lit(Col(A->DisplayCol), {255, 255, 255});
    // Ground freed the texture map, so the call had to create it; pixels outside the rectangle
    // must still be 0.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(Px(x, y), (x >= 5 && x <= 17 && y >= 4 && y <= 12 ? a : Rgb{0, 0, 0})) << x << ", " << y;

    // Takes no arguments and covers the whole map, so the corner that was black before must now
    // have its colour.
    CalcCall whole("calc.TX.GenMap");
    ASSERT_TRUE(whole.Run());
    EXPECT_TRUE(whole.Rval()) << Reports();
    EXPECT_EQ(Px(0, 0), a);
}

TEST_F(TextureTest, TheTileFunctionChecksItsListAndNamesItsRunById)
{
    Ground(16, 8, [](int, int) { return kA; }, Full);
    // The tile function writes into a map it is given and does not create one, so the test
    // prepares it.
    CMapWrap* pTX = Fresh("TX", 16, 8, MAPTYPE_RGB);
    const HostFnRow* pRow = Calc_FindRow("calc.TX.GenTile");
    ASSERT_NE(pRow, nullptr);
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    CVar args;
    ASSERT_TRUE(args.Create(VarID_varlist, "tile"));
    // The test fills this one list step by step. Each call to fails names the first entry still
    // missing or wrong, so the additions follow the order in which the function checks them.
    CVarList& l = *args.GetList();
    // Compares the newest report, and first makes sure the call added one. Otherwise the report of
    // the previous step could be taken for the new one.
    const auto fails = [&](const char* reason) {
        const size_t before = Errors().size();
        EXPECT_FALSE(pRow->Fn(&rval, &args)) << reason;
        const auto errors = Errors();
        ASSERT_GT(errors.size(), before) << reason;
        EXPECT_EQ(errors.back(), std::string("qelfunc_calc_TX_GenTile error\r\n - ") + reason);
    };
    // Puts a project map into the list under the key the tile function looks for.
    const auto attach = [&](const char* key, CMapWrap* pMap) {
        CVar* pVar = nullptr;
        ASSERT_TRUE(l.CreateEx(VarID_map, key, &pVar));
        pVar->AttachData(pMap, true, false);
    };
    attach("maps.pHF", Map("HF"));
    attach("maps.pAM", Map("AM"));
    fails("cannot retrieve texture map");
    attach("maps.pTX", pTX);
    const int32_t x1 = 4, x2 = 9, y1 = 2, y2 = 5;
    ASSERT_TRUE(l.AddValue(VarID_int, "area.x1", &x1));
    ASSERT_TRUE(l.AddValue(VarID_int, "area.x2", &x2));
    ASSERT_TRUE(l.AddValue(VarID_int, "area.y1", &y1));
    ASSERT_TRUE(l.AddValue(VarID_int, "area.y2", &y2));
    // Counters named by address are no run.
    uint64_t count = 0;
    void* pCount = &count;
    ASSERT_TRUE(l.AddValue(VarID_voidptr, "prog.pProgCnt64", &pCount));
    fails("invalid run context");

    // Lives until the end of the test, so its id stays valid for the calls below and its counters
    // can be read afterwards.
    const CTileRun run(Group(), 1000, 1024);
    const int32_t id = run.Id();
    ASSERT_TRUE(l.AddValue(VarID_int, "prog.RunID", &id));
    fails("cannot retrieve params.AM_in_HF");
    // A whole-number texture resolution of 0 is unusable and is reported once the other parameters
    // are complete.
    const int32_t one = 1, zero = 0;
    const bool on = true, off = false;
    ASSERT_TRUE(l.AddValue(VarID_int, "params.AM_in_HF", &one));
    ASSERT_TRUE(l.AddValue(VarID_int, "params.LM_in_HF", &one));
    ASSERT_TRUE(l.AddValue(VarID_int, "params.TX_in_HF", &zero));
    ASSERT_TRUE(l.AddValue(VarID_bool, "params.UseTX", &off));
    ASSERT_TRUE(l.AddValue(VarID_bool, "params.UseLM", &on));
    fails("cannot retrieve params.UseStrata");
    ASSERT_TRUE(l.AddValue(VarID_bool, "params.UseStrata", &off));
    fails("cannot retrieve params.MaxRadAA");
    const int32_t negative = -3; // counts as 0
    ASSERT_TRUE(l.AddValue(VarID_int, "params.MaxRadAA", &negative));
    fails("invalid TX_in_HF parameter");
    const double real = 1.0; // the real resolution comes first
    // Takes precedence over the whole number, so the list that was refused a moment ago is now
    // accepted although TX_in_HF is still 0.
    ASSERT_TRUE(l.AddValue(VarID_double, "params.fTX_in_HF", &real));

    EXPECT_TRUE(pRow->Fn(&rval, &args)) << Reports();
    const Rgb a = Lit(Col(A->DisplayCol), {255, 255, 255});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(Px(x, y), (x >= 4 && x <= 9 && y >= 2 && y <= 5 ? a : Rgb{0, 0, 0})) << x << ", " << y;
    // The area is 6 columns by 4 rows, hence 24 pixels.
    EXPECT_EQ(run.Counters().ProgCnt.load(), 24u); // one block per pixel without a grid
    // The counter passed by address is ignored throughout, including the successful call.
    EXPECT_EQ(count, 0u);
}
} // namespace
