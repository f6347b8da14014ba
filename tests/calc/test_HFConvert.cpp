// Height-field conversions: the pixel rules by their registered names, the
// refusals, the outputs they re-create or create and name, and the contour
// lines of the preview.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/FormatLists.h"
#include "vars/SettingsTree.h"
#include "calc/heightfield/HFConvert.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "maps/ProjectMapList.h"
#include "vars/CBufferWrap.h"
#include "vars/DisplaySchemes.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// Common ground for the conversion tests: a project environment with the registered functions and
// three workers, and helpers that call a conversion by name and read the result back as plain
// numbers.
class HFConvertTest : public ProjectFilesTest
{
protected:
    void SetUp() override
    {
        // The base has to be set up first, since the settings written below need the environment
        // it prepares.
        ProjectFilesTest::SetUp();
        ASSERT_TRUE(RegisterHostFunctionsOnce());
        const bool on = true;
        const int32_t workers = 3;
        // The value goes in by address together with its type id, so the variable's type has to
        // match the id: a bool here, a 32-bit integer for the count.
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on));
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &workers));
    }

    static CMapWrap& Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetOrCreateMap(name, &pMap));
        return *pMap;
    }

    // Every channel of every pixel, row by row, as ints (bytes, words).
    static std::vector<int> Values(CMapWrap& map)
    {
        std::vector<int> out;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                // Zeroed before each read, so bytes that a small pixel does not fill cannot carry
                // over from the one before.
                uint8_t px[8] = {};
                EXPECT_TRUE(map.GetPixel(x, y, px));
                // A word is joined low byte first: 232 and 3 give 232 + 3 x 256 = 1000. Other
                // types yield one int for each byte.
                if (map.IsMapType(MAPTYPE_WORD))
                    out.push_back(px[0] | (px[1] << 8));
                else
                    for (int i = 0; i < map.GetPixelSize(); ++i)
                        out.push_back(px[i]);
            }
        return out;
    }

    static std::vector<int> Grey(std::initializer_list<int> levels)
    {
        std::vector<int> out;
        // Each level is written three times, once per channel, so one number stands for a whole
        // grey pixel.
        for (int v : levels)
            out.insert(out.end(), {v, v, v});
        return out;
    }

    // A palette of n colours (i, 255 - i, 7), or of ints when not colours.
    static CBufferWrap* Palette(CVar& var, int n, VarID item = VarID_colour)
    {
        CBufferWrap* pBuf = nullptr;
        // The buffer is reached through the variable given by the caller, which has to stay alive
        // as long as the returned pointer is used.
        EXPECT_TRUE(var.CreateAndGetData(VarID_buffer, "palette", reinterpret_cast<void**>(&pBuf)));
        EXPECT_TRUE(pBuf->InitByType(n, item));
        if (item == VarID_colour)
            for (int i = 0; i < n; ++i)
            {
                // Red counts up while green counts down, so a pixel shows at once which palette
                // entry it took: (64, 191, 7) is entry 64.
                const uint8_t c[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7};
                EXPECT_TRUE(pBuf->SetValue(i, c));
            }
        return pBuf;
    }

    static bool Call(const char* name, const std::function<void(CalcCall&)>& args)
    {
        CalcCall c(name);
        args(c);
        // Expects the call itself to be well formed and returns only the outcome of the
        // calculation, so a false result is a refusal and not a mistyped argument list.
        EXPECT_TRUE(c.Run()) << name;
        return c.Rval();
    }
};

// From -50 to 150, a range of 200, with one value just short of each end. As fractions of the
// range they are 0, 0.25, 0.375, 0.5, 0.75, 1, 0.9995 and 0.0005.
const std::vector<float> kMixed = {-50.0f, 0.0f, 25.0f, 50.0f, 100.0f, 150.0f, 149.9f, -49.9f};

TEST_F(HFConvertTest, RegisteredConversionsMapTheRangeByTheirRules)
{
    CMapWrap* pHF = MakeMap("HF", 4, 2, MAPTYPE_HF);
    SetValues(*pHF, kMixed);
    CMapWrap* pBytes = MakeMap("Bytes", 4, 2, MAPTYPE_BYTE);
    const uint8_t bytes[] = {0, 255, 51, 102, 1, 254, 128, 0};
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(pBytes->SetPixel(i % 4, i / 4, &bytes[i]));
    CVar palette;
    Palette(palette, 256);

    struct Case
    {
        const char* What;
        const char* Name;
        std::function<void(CalcCall&)> Args;
        const char* Out;
        // Worked from those fractions: for bytes 0.25 gives 63.75 and so 63, and 0.9995 gives 254.
        // For words 0.9995 gives 1999. Grey 64 and 192 are the fraction times 256, with the top
        // held at 255. Empty means that the output holds floats and is checked after the loop.
        std::vector<int> Expected;
    } const cases[] = {
        {"byte: 255 x (v - min) / range, truncated", "calc.HF.ConvToByte",
         [](CalcCall& c) {
             c.SetHandle(0, MapVar("HF"));
             c.SetHandle(1, MapVar("B"));
         },
         "B", {0, 63, 95, 127, 191, 255, 254, 0}},
        {"U16 1000..2000: lowest 1000, highest 2000", "calc.HF.ConvToU16",
         [](CalcCall& c) {
             c.SetHandle(0, MapVar("HF"));
             c.SetHandle(1, MapVar("W"));
             c.Set(2, uint16_t{1000});
             c.Set(3, uint16_t{2000});
         },
         "W", {1000, 1250, 1375, 1500, 1750, 2000, 1999, 1000}},
        {"grey RGB, 255 at the top", "calc.HF.ConvToRGB",
         [](CalcCall& c) {
             c.SetHandle(0, MapVar("HF"));
             c.SetHandle(1, MapVar("G"));
         },
         "G", Grey({0, 64, 96, 128, 192, 255, 255, 0})},
        {"a 256-colour palette: the top takes the last colour", "calc.HF.ConvToRGB",
         [&](CalcCall& c) {
             c.SetHandle(0, MapVar("HF"));
             c.SetHandle(1, MapVar("P"));
             c.SetHandle(2, &palette);
         },
         "P", {0, 255, 7, 64, 191, 7, 96, 159, 7, 128, 127, 7, 192, 63, 7, 255, 0, 7, 255, 0, 7, 0, 255, 7}},
        {"byte to HF, MinAlt 100 above MaxAlt 0", "calc.ByteMap.ConvToHF",
         [](CalcCall& c) {
             c.SetHandle(0, MapVar("Bytes"));
             c.SetHandle(1, MapVar("H2"));
             c.Set(2, 100.0f);
             c.Set(3, 0.0f);
         },
         "H2", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(Call(c.Name, c.Args));
        CMapWrap& out = Map(c.Out);
        EXPECT_EQ(out.GetWidth(), 4);
        EXPECT_EQ(out.GetHeight(), 2);
        EXPECT_TRUE(out.GetMapFlag(MAPFLAG_READY));
        EXPECT_FALSE(out.GetBusyFlag());
        if (!c.Expected.empty())
        {
            EXPECT_EQ(Values(out), c.Expected);
        }
    }
    EXPECT_FALSE(pHF->GetBusyFlag());
    const std::vector<float> alts = Pixels(Map("H2"));
    ASSERT_EQ(alts.size(), 8u);
    // Byte 0 takes MinAlt and 255 takes MaxAlt even when they run downwards. Byte 51 is a fifth of
    // the way, 100 - 20 = 80, and 102 gives 60.
    EXPECT_FLOAT_EQ(alts[0], 100.0f);
    EXPECT_FLOAT_EQ(alts[1], 0.0f);
    EXPECT_FLOAT_EQ(alts[2], 80.0f);
    EXPECT_FLOAT_EQ(alts[3], 60.0f);
    // The preview through the same palette agrees at the top.
    CMapWrap col;
    ASSERT_TRUE(calc_HF_ConvToRGB2(&Group(), pHF, &col, static_cast<CBufferWrap*>(palette.GetDataPtr()), nullptr, 0));
    uint8_t top[3] = {};
    // Pixel (1, 1) is the sixth value, 150, the highest on the map. It must take entry 255 and not
    // one past the end.
    ASSERT_TRUE(col.GetPixel(1, 1, top));
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[1], 0);
}

TEST_F(HFConvertTest, RefusalsLeaveRvalFalseWithTheirReport)
{
    CMapWrap* pFlat = MakeMap("Flat", 4, 4, MAPTYPE_HF);
    // One height everywhere leaves a range of 0, by which the conversions would have to divide.
    m4tr::test::Fill(*pFlat, 5.0f);
    MakeMap("Zero", 4, 4, MAPTYPE_HF);
    CMapWrap* pOne = MakeMap("Flat2", 4, 4, MAPTYPE_HF);
    // Has a proper height range, so giving it as input and output at once is the only thing wrong
    // with it.
    m4tr::test::Fill(*pOne, [](int x, int) { return static_cast<float>(x); });
    CMapWrap* pBytes = MakeMap("Bytes", 4, 4, MAPTYPE_BYTE);
    const uint8_t one = 1;
    // A single set pixel keeps the byte map from being blank, so the refusal expected of it below
    // is about the two equal heights.
    ASSERT_TRUE(pBytes->SetPixel(0, 0, &one));
    CMapWrap* pBusy = MakeMap("Busy", 4, 4, MAPTYPE_HF);
    m4tr::test::Fill(*pBusy, [](int x, int) { return static_cast<float>(x); });
    ASSERT_TRUE(pBusy->SetBusyFlag(true));
    // The inner lambda captures by copy because both parameters are gone when it runs; the names
    // they point to are literals and stay valid.
    const auto on = [](const char* in, const char* out) {
        return [=](CalcCall& c) {
            c.SetHandle(0, MapVar(in));
            c.SetHandle(1, MapVar(out));
        };
    };
    struct Case
    {
        const char* Name;
        std::function<void(CalcCall&)> Args;
        const char* Report;
    } const cases[] = {
        {"calc.HF.ConvToByte", on("Flat", "O1"), "calc_HF_ConvToByte error:\r\n - invalid alt range"},
        {"calc.HF.ConvToU16", on("Flat", "O2"), "calc_HF_ConvToU16 error:\r\n - invalid alt range"},
        {"calc.HF.ConvToRGB", on("Flat", "O3"), "calc_HF_ConvToRGB error:\r\n - invalid alt range"},
        {"calc.HF.ConvToRGB2", on("Flat", "O4"), "calc_HF_ConvToRGB2Area error:\r\n - invalid min/max alt"},
        {"calc.HF.ConvToByte", on("Zero", "O5"), "calc_HF_ConvToByte error:\r\n - heightfield is empty"},
        {"calc.HF.ConvToByte", on("Bytes", "O6"), "calc_HF_ConvToByte error:\r\n - map not initialised as heightfield"},
        {"calc.HF.ConvToU16", on("Busy", "O7"), "calc_HF_ConvToU16 error:\r\n - heightfield is busy"},
        {"calc.HF.ConvToByte", on("Flat2", "Flat2"), "calc_HF_ConvToByte error:\r\n - output map is the input map"},
        {"calc.HF.ConvToRGB2", on("Flat2", "Flat2"), "calc_HF_ConvToRGB2 error:\r\n - ColMap is the heightfield"},
        {"calc.ByteMap.ConvToHF",
         [](CalcCall& c) {
             c.SetHandle(0, MapVar("Bytes"));
             c.SetHandle(1, MapVar("O8"));
             // Equal lowest and highest heights are refused, while the reversed pair in the test
             // above is accepted.
             c.Set(2, 7.0f);
             c.Set(3, 7.0f);
         },
         "calc_BYTE_ConvToHF error:\r\n - invalid alt range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Report);
        EXPECT_FALSE(Call(c.Name, c.Args));
        EXPECT_TRUE(HasError(c.Report));
    }
    EXPECT_FLOAT_EQ(Alt(*pOne, 3, 3), 3.0f); // the map given twice is kept
    EXPECT_TRUE(pBusy->GetBusyFlag()); // still its holder's
    pBusy->SetBusyFlag(false);
}

TEST_F(HFConvertTest, AnOutputOfAnotherSizeOrTypeIsMadeAnewUnderItsName)
{
    CMapWrap* pHF = MakeMap("HF", 6, 3, MAPTYPE_HF);
    m4tr::test::Fill(*pHF, [](int x, int y) { return static_cast<float>(x + 10 * y); });
    struct Case
    {
        const char* What;
        int Type;
        int W, H;
    } const cases[] = {{"right type, other size", MAPTYPE_BYTE, 2, 2}, {"other type, same size", MAPTYPE_WORD, 6, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        CMapWrap* pOut = MakeMap("Out", 0, 0, 0);
        // The second round finds the byte map left by the first, so the map is freed before it
        // gets the unsuitable form under test.
        pOut->FreeMap(false);
        ASSERT_TRUE(pOut->InitMap2(c.W, c.H, c.Type, 1.0f, false, MAPALLOC_RAM, 0));
        ASSERT_TRUE(calc_HF_ConvToByte(&Group(), pHF, pOut, true));
        EXPECT_EQ(pOut->GetMapType(), MAPTYPE_BYTE);
        EXPECT_EQ(pOut->GetWidth(), 6);
        EXPECT_EQ(pOut->GetHeight(), 3);
        // Only the contents are replaced. The name has to survive, because the project finds the
        // map by it.
        EXPECT_EQ(pOut->GetName(), "Out");
        // The last pixel holds 5 + 20 = 25, the highest value, so 255 shows that the new map was
        // filled to its end.
        EXPECT_EQ(Values(*pOut).back(), 255);
    }
}

TEST_F(HFConvertTest, MosaicOutputsTakeAFreeNameAndNeverAProjectMapOfThatName)
{
    // No "qmap" or "png" tile format here: the byte maps' default one holds it.
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetOrCreateMap("HF", &pHF));
    auto format = CFileConfigTileFormat::FromVar(GetFormatByExt("HF", 0, "tst"));
    ASSERT_TRUE(format);
    // 8 x 8 pixels in tiles of 4, so two tiles each way; the output is expected to take over this
    // tile size.
    ASSERT_TRUE(pHF->InitMosaic(8, 8, 4, MAPTYPE_HF, "HF", (Root() / "m" / "HF.mmf").string(), format.get(), 1.0f,
                                false, true));
    m4tr::test::Fill(*pHF, [](int x, int y) { return static_cast<float>(x * y); });

    CMapWrap first;
    // The output has neither name nor form yet, so both derive from the input: a mosaic again,
    // named after the source with the type added.
    ASSERT_TRUE(calc_HF_ConvToByte(&Group(), pHF, &first, false));
    EXPECT_TRUE(first.IsMosaic());
    EXPECT_EQ(first.GetMosaicTileSize(), 4);
    EXPECT_EQ(first.GetName(), "HF_BYTE");
    EXPECT_TRUE(fs::exists(fs::path(maps_GetSessionTempDir()) / "HF_BYTE" / "HF_BYTE.mmf"));
    // Pixel (7, 7) is the 64th and holds 49, the highest value.
    EXPECT_EQ(Values(first)[63], 255);

    // Every name taken by the project: the conversion stops short of the last.
    for (int i = 1; i <= 1023; ++i)
        MakeMap(i == 1 ? "HF_BYTE" : ("HF_BYTE_" + std::to_string(i)).c_str(), 0, 0, 0);
    // The project now owns HF_BYTE and HF_BYTE_2 to HF_BYTE_1023. Those maps are uninitialised,
    // but a taken name counts even so.
    CMapWrap second;
    EXPECT_FALSE(calc_HF_ConvToByte(&Group(), pHF, &second, false));
    EXPECT_TRUE(HasError("calc_HF_ConvToByte error:\r\n - no free name for the output map"));
    EXPECT_FALSE(second.IsInitialised());
    // The search must give up instead of using the last project map as its output, which would
    // overwrite something the user owns.
    EXPECT_FALSE(Map("HF_BYTE_1023").IsInitialised());
    ASSERT_TRUE(first.FreeMap(true));
}

TEST_F(HFConvertTest, ContourLinesAreDrawnWhereNeighboursStraddleAMultipleOfTheSpacing)
{
    // Row 0 rises through 100, row 1 falls through -100.
    CMapWrap* pHF = MakeMap("HF", 5, 2, MAPTYPE_HF);
    SetValues(*pHF, {40, 80, 120, 160, 200, -40, -80, -120, -160, -200});
    CVar schemeVar;
    CSchemeHF* pScheme = nullptr;
    ASSERT_TRUE(schemeVar.CreateAndGetData(VarID_SchemeHF, "scheme", reinterpret_cast<void**>(&pScheme)));
    CContourLine* pLine = nullptr;
    ASSERT_TRUE(pScheme->ContourLines.CreateData(VarID_ContourLine, nullptr, reinterpret_cast<void**>(&pLine)));
    // Blue is not set here, and the expected line colour has 0 for it.
    pLine->Red = 200;
    pLine->Green = 300; // held to 255
    CMapWrap col;
    ASSERT_TRUE(calc_HF_ConvToRGB2(&Group(), pHF, &col, nullptr, pScheme, HFRGB2_PROJECT_PROGRESS));
    const std::vector<int> line = {200, 255, 0};
    const std::vector<int> none = {0, 0, 0};
    std::vector<int> expected;
    // Of the pair 80 and 120 on either side of 100 only the second is drawn, so a line is one
    // pixel wide. The change of sign between the rows, 40 above -40, draws nothing, nor does the
    // 200 in the last column.
    for (int i = 0; i < 10; ++i)
    {
        const bool hit = i == 2 || i == 7; // 120 between 80 and 160; -120 between -80 and -160 (line at -100)
        expected.insert(expected.end(), hit ? line.begin() : none.begin(), hit ? line.end() : none.end());
    }
    EXPECT_EQ(Values(col), expected);
    EXPECT_TRUE(col.GetMapFlag(MAPFLAG_READY));

    // A one-row area counts its pixels: the progress total is never 0.
    CMapWrap* pRow = MakeMap("Row", 5000, 1, MAPTYPE_HF);
    m4tr::test::Fill(*pRow, [](int x, int) { return static_cast<float>(x); });
    CMapWrap rowCol;
    ASSERT_TRUE(calc_HF_ConvToRGB2(&Group(), pRow, &rowCol, nullptr, nullptr, HFRGB2_PROJECT_PROGRESS));
    uint64_t current = 0;
    uint64_t maximum = 0;
    // The run is over, yet the count stands at 4096 while the maximum is 5000 x 1. A caller must
    // take the end from the return value, not from the two numbers meeting.
    Group().Calc().GetProgress(current, maximum);
    EXPECT_EQ(current, 4096u);
    EXPECT_EQ(maximum, 5000u);
}
} // namespace
