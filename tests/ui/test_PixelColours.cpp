// The view's pixel colours: the rule of each map type on small maps of a
// project, the design-map and height-field schemes, the water map with its
// height field and salinity, and the choice of the current schemes.
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ProjectTestEnv.h"
#include "app/CClimate.h"
#include "app/SchemesFile.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/DMPixel.h"
#include "ui/view/PixelColours.h"
#include "vars/CBufferWrap.h"
#include "vars/DisplaySchemes.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;

namespace
{
// The same packing as COLORREF, red lowest: PixelRGB(0, 0x12, 0x34) is 0x341200. Arguments are not
// masked, so sums such as grey + 30 must stay below 256.
constexpr COLORREF PixelRGB(int r, int g, int b)
{
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}

// Each test gets a fresh CPixelColours, so flags set on it need no reset. The schemes are
// different: they live in the settings tree, and the fixture drops the "Display" branch around
// each test. The tests that expect a missing scheme to be refused depend on this.
class PixelColoursTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        DropSettings();
    }
    void TearDown() override
    {
        DropSettings();
        ProjectTest::TearDown();
    }
    static void DropSettings()
    {
        const int index = SettingsTree().FindItemA("Display");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
    }

    // A RAM map of the test, not of the project.
    CMapWrap& Map(int type, int nx = 4, int ny = 4, bool wrap = false)
    {
        // The maps are held by unique_ptr so that a returned reference stays valid when the vector
        // grows. Tests keep several maps at once and the water fixture keeps pointers to three.
        Maps.push_back(std::make_unique<CMapWrap>());
        // EXPECT and not ASSERT, because a function that returns a reference cannot use the ASSERT
        // macros.
        EXPECT_TRUE(Maps.back()->InitMap2(nx, ny, type, 1.0f, wrap, MAPALLOC_RAM, 0));
        return *Maps.back();
    }
    // A height field of rows listed from y = 0 up.
    CMapWrap& HF(std::initializer_list<std::initializer_list<float>> rows)
    {
        // The width comes from the first row, so the rows must have equal lengths. The lowest and
        // highest values listed set the altitude range, so changing one value can shift the
        // expected colour of every other pixel.
        const int ny = int(rows.size());
        const int nx = int(rows.begin()->size());
        CMapWrap& map = Map(MAPTYPE_HF, nx, ny);
        int y = 0;
        for (const auto& row : rows)
        {
            int x = 0;
            for (float v : row)
                EXPECT_TRUE(map.SetPixel(x++, y, &v));
            ++y;
        }
        return map;
    }
    template <typename T>
    void Set(CMapWrap& map, int x, int y, const T& px)
    {
        // The pixel goes in as a raw pointer, so T must be exactly the pixel type of the map. That
        // is why byte maps are given uint8_t(9) and not a plain 9, which would be an int.
        ASSERT_TRUE(map.SetPixel(x, y, &px));
    }
    // The colour, or magenta with a test failure when the dispatch refuses.
    COLORREF Colour(CMapWrap& map, int x, int y, CVarList* aux = nullptr)
    {
        // A refused dispatch leaves this start value alone, so it is what comes back together with
        // the test failure.
        COLORREF c = 0x123456;
        EXPECT_TRUE(Colours.GetPixelColour(x, y, &map, c, aux));
        return c;
    }
    void SetPalette(const std::vector<colour>& entries)
    {
        // The buffer is a local and is gone when the helper returns, while the colours are looked
        // up later. SetPaletteBuffer must therefore not depend on it staying alive.
        CBufferWrap buffer;
        ASSERT_TRUE(buffer.InitByType(int(entries.size()), VarID_colour));
        for (int i = 0; i < int(entries.size()); ++i)
            ASSERT_TRUE(buffer.SetValue(i, &entries[i]));
        ASSERT_TRUE(Colours.SetPaletteBuffer(buffer));
    }
    // A palette whose entry i is (i, 255 - i, 7).
    void SetRampPalette(int n)
    {
        // An entry names its own index in red, and the fixed blue of 7 tells it apart from the
        // grey used without a palette. n may be at most 256, since the index is cut to a byte.
        std::vector<colour> entries(n);
        for (int i = 0; i < n; ++i)
            entries[i].FromRGB(uint8_t(i), uint8_t(255 - i), 7);
        SetPalette(entries);
    }

    // Only adds the scheme to the list and does not choose it through Colours. The height-field
    // rule finds it by itself, as the tests go straight on to ask for colours. The reference
    // points into the list's item.
    CSchemeHF& HFScheme(bool contours, bool shade)
    {
        void* pData = nullptr;
        EXPECT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Display.Schemes.HF", &pData));
        auto* list = static_cast<CVarList*>(pData);
        void* pScheme = nullptr;
        EXPECT_TRUE(list->CreateData(VarID_SchemeHF, nullptr, &pScheme));
        auto* scheme = static_cast<CSchemeHF*>(pScheme);
        scheme->ContourFlag = contours;
        scheme->ShadeFlag = shade;
        return *scheme;
    }
    // The order of the calls matters, because the first line setting that hits decides the colour.
    // The line is returned so that a test can change one more field, such as Enabled or MinAlt.
    // With blend 0 the line's colour replaces the ground's, and with 1 it is added.
    static CContourLine& AddLine(CSchemeHF& scheme, float spacing, int r, int g, int b, int blend = 0)
    {
        void* pData = nullptr;
        EXPECT_TRUE(scheme.ContourLines.CreateData(VarID_ContourLine, nullptr, &pData));
        auto& line = *static_cast<CContourLine*>(pData);
        line.Spacing = spacing;
        line.Red = r;
        line.Green = g;
        line.Blue = b;
        line.BlendMode = blend;
        return line;
    }
    // A design-map scheme with every layer off, made current.
    CSchemeDM& DMScheme()
    {
        void* pData = nullptr;
        EXPECT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Display.Schemes.DM", &pData));
        auto* list = static_cast<CVarList*>(pData);
        // The count of the list makes the name unique, "Test 0" and then "Test 1", so that the
        // choice by name below finds the scheme just made.
        const std::string name = "Test " + std::to_string(list->nItems());
        void* pScheme = nullptr;
        EXPECT_TRUE(list->CreateData(VarID_SchemeDM, name.c_str(), &pScheme));
        auto* scheme = static_cast<CSchemeDM*>(pScheme);
        scheme->Name = name;
        // Has to come after CreateData, because the scheme is looked up by name in the list.
        EXPECT_TRUE(Colours.SetSchemeDM(name));
        return *scheme;
    }
    // An id of 0 turns the layer off, and other ids select how it is coloured. Mode 0 adds the
    // layer, 1 subtracts it and 2 replaces what lies below. LogPalette is not touched, so it keeps
    // its value across calls.
    static void SetLayer(CSchemeDM& s, int slot, int id, int r = 0, int g = 0, int b = 0, int mode = 0)
    {
        s.Layers[slot].SchemeID = id;
        s.Layers[slot].Red = r;
        s.Layers[slot].Green = g;
        s.Layers[slot].Blue = b;
        s.Layers[slot].OverlayMode = mode;
    }
    // A design map whose altitudes run 0 .. 100 (pixels (0,0) and (1,0)).
    CMapWrap& DM()
    {
        // The two pixels fix the altitude range, so an altitude of 50 lies exactly halfway. Tests
        // put their own pixels at (2,0) and (3,0) to leave these in place.
        CMapWrap& map = Map(MAPTYPE_DM);
        DMPixel lo, hi;
        hi.Alt = 100;
        Set(map, 0, 0, lo);
        Set(map, 1, 0, hi);
        return map;
    }

    CPixelColours Colours;
    std::vector<std::unique_ptr<CMapWrap>> Maps;
};

// --- Simple types and the dispatch ---------------------------------------------------------

TEST_F(PixelColoursTest, EachSimpleTypeHasItsColourRule)
{
    struct Case
    {
        const char* What;
        int Type;
        std::vector<uint8_t> Pixel;
        int X, Y;
        bool AlphaIsOpacity;
        COLORREF Expected;
    };
    // The word is stored low byte first, so {0x34, 0x12} is 0x1234. The normal's components are
    // signed bytes moved up by 128: 127 gives 255, 0 gives 128 and 0x80, which is -128, gives 0.
    // The board has squares of 64 pixels, light where both square numbers are even or both odd.
    const Case cases[] = {
        {"byte without palette is grey", MAPTYPE_BYTE, {77}, 0, 0, false, PixelRGB(77, 77, 77)},
        {"word: green high byte, blue low", MAPTYPE_WORD, {0x34, 0x12}, 0, 0, false, PixelRGB(0, 0x12, 0x34)},
        {"rgb as it is", MAPTYPE_RGB, {1, 2, 3}, 0, 0, false, PixelRGB(1, 2, 3)},
        {"normal up", MAPTYPE_TN, {0, 0, 127}, 0, 0, false, PixelRGB(128, 128, 255)},
        {"normal lowest", MAPTYPE_TN, {0x80, 0x80, 0x80}, 0, 0, false, PixelRGB(0, 0, 0)},
        {"transparent alpha 255 shows the board at (0,0)", MAPTYPE_RGBA, {9, 9, 9, 255}, 0, 0, false,
         PixelRGB(220, 220, 220)},
        {"board at (64,0)", MAPTYPE_RGBA, {9, 9, 9, 255}, 64, 0, false, PixelRGB(160, 160, 160)},
        {"board at (0,64)", MAPTYPE_RGBA, {9, 9, 9, 255}, 0, 64, false, PixelRGB(160, 160, 160)},
        {"board at (64,64)", MAPTYPE_RGBA, {9, 9, 9, 255}, 64, 64, false, PixelRGB(220, 220, 220)},
        {"transparent alpha 0 shows the pixel", MAPTYPE_RGBA, {9, 8, 7, 0}, 64, 0, false, PixelRGB(9, 8, 7)},
        {"opaque alpha 255 shows the pixel", MAPTYPE_RGBA, {9, 8, 7, 255}, 64, 0, true, PixelRGB(9, 8, 7)},
        {"opaque alpha 0 shows the board", MAPTYPE_RGBA, {9, 8, 7, 0}, 64, 0, true, PixelRGB(160, 160, 160)},
        // f = 51/255: trunc(255 * 0.2 + 160 * 0.8) = 179, trunc(0 + 128) = 128.
        {"partly opaque blends", MAPTYPE_RGBA, {255, 0, 0, 51}, 64, 0, true, PixelRGB(179, 128, 128)},
        {"double word blends like rgba", MAPTYPE_DWORD, {9, 8, 7, 0}, 0, 0, false, PixelRGB(9, 8, 7)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        // Set for every case, because all of them share one Colours object and would otherwise
        // inherit the flag of the case before.
        Colours.AlphaIsOpacity = c.AlphaIsOpacity;
        // 128 by 128 is large enough to hold (64,64), the far square of the board.
        CMapWrap& map = Map(c.Type, 128, 128);
        // SetPixel reads as many bytes as the map's pixel has, so a shorter Pixel vector would be
        // read past its end. The assertion stops the test before that.
        ASSERT_EQ(size_t(map.GetPixelSize()), c.Pixel.size());
        ASSERT_TRUE(map.SetPixel(c.X, c.Y, c.Pixel.data()));
        EXPECT_EQ(Colour(map, c.X, c.Y), c.Expected);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PixelColoursTest, BytePixelsTakeThePaletteEntryWhenThereIsOne)
{
    // Ten entries have the indices 0 to 9. The value 9 takes the last one, (9, 246, 7), and 10 is
    // the first value without an entry and falls back to grey.
    SetRampPalette(10);
    CMapWrap& map = Map(MAPTYPE_BYTE);
    Set(map, 0, 0, uint8_t(9));
    Set(map, 1, 0, uint8_t(10));
    EXPECT_EQ(Colour(map, 0, 0), PixelRGB(9, 246, 7));
    EXPECT_EQ(Colour(map, 1, 0), PixelRGB(10, 10, 10));
}

TEST_F(PixelColoursTest, DispatchWrapsOrRefusesThePosition)
{
    CMapWrap& wrapped = Map(MAPTYPE_BYTE, 4, 4, true);
    Set(wrapped, 3, 0, uint8_t(42));
    // On a map of 4 by 4, x = -1 wraps to 3 and y = 4 wraps to 0, which is the pixel set above.
    EXPECT_EQ(Colour(wrapped, -1, 4), PixelRGB(42, 42, 42));

    COLORREF c = 0x123456;
    EXPECT_FALSE(Colours.GetPixelColour(0, 0, nullptr, c));
    EXPECT_TRUE(HasError("CM4TRView::GetPixelColour error:\r\n - NULL map handle!"));
    // This map does not wrap, so x = 4 is the first column outside it.
    EXPECT_FALSE(Colours.GetPixelColour(4, 0, &Map(MAPTYPE_BYTE), c));
    EXPECT_TRUE(HasError("CM4TRView::GetPixelColour error:\r\n - Invalid pixel coordinates"));
    EXPECT_FALSE(Colours.GetPixelColour(0, 0, &Map(MAPTYPE_AUXWM), c));
    EXPECT_TRUE(HasError("CM4TRView::GetPixelColour error:\r\n - type-specific GetColour call failed"));
    // None of the three refusals has written to the colour.
    EXPECT_EQ(c, 0x123456u);
}

TEST_F(PixelColoursTest, RainbowRunsFromBlackThroughTheHuesToWhite)
{
    // Positions outside 0 to 1 are held at the ends, so -1 is black like 0 and 2 is white like 1.
    // Channels are cut, not rounded: 0.75 * 255 = 191.25 gives 191.
    const std::pair<float, COLORREF> cases[] = {
        {-1.0f, PixelRGB(0, 0, 0)},       {0.0f, PixelRGB(0, 0, 0)},      {0.25f, PixelRGB(0, 191, 255)},
        {0.5f, PixelRGB(127, 255, 0)},    {0.75f, PixelRGB(255, 0, 63)},  {1.0f, PixelRGB(255, 255, 255)},
        {2.0f, PixelRGB(255, 255, 255)},
    };
    for (const auto& [s, expected] : cases)
        EXPECT_EQ(GetRainbowColour(s), expected) << s;
}

// --- Height field and salinity ---------------------------------------------------------------

TEST_F(PixelColoursTest, HeightFieldRunsThroughThePaletteAndTheTopIsPastItsEnd)
{
    // With contours and shading off, the colour depends on the altitude alone.
    HFScheme(false, false);
    CMapWrap& hf = HF({{0.0f, 50.0f, 99.9f, 100.0f}});
    // Empty palette: a grey ramp 0 .. 255.
    EXPECT_EQ(Colour(hf, 0, 0), PixelRGB(0, 0, 0));
    // Half of the range gives 255 * 0.5 = 127.5, cut to 127.
    EXPECT_EQ(Colour(hf, 1, 0), PixelRGB(127, 127, 127));
    EXPECT_EQ(Colour(hf, 3, 0), PixelRGB(255, 255, 255));
    // With 256 entries the index is the altitude's share of the range times 256. 50 gives 128,
    // 99.9 gives 255.7 and so 255, and 100 gives 256, one past the last entry.
    SetRampPalette(256);
    EXPECT_EQ(Colour(hf, 0, 0), PixelRGB(0, 255, 7));
    EXPECT_EQ(Colour(hf, 1, 0), PixelRGB(128, 127, 7));
    EXPECT_EQ(Colour(hf, 2, 0), PixelRGB(255, 0, 7));
    // The very top altitude has no entry of its own: white.
    EXPECT_EQ(Colour(hf, 3, 0), PixelRGB(255, 255, 255));
}

TEST_F(PixelColoursTest, HeightFieldWithoutRangeIsBlackOrCyan)
{
    // Both flags are on to show that neither contours nor shading changes the result when the
    // ground has no range.
    HFScheme(true, true);
    EXPECT_EQ(Colour(HF({{7.0f, 7.0f}}), 0, 0), PixelRGB(0, 0, 0));
    // A map with no altitude range at all.
    COLORREF c = 0;
    // Called directly, because the dispatch would choose the byte rule for a map of this type.
    EXPECT_TRUE(Colours.GetColourHF(0, 0, &Map(MAPTYPE_BYTE), c));
    EXPECT_EQ(c, PixelRGB(0, 255, 255));
}

TEST_F(PixelColoursTest, HeightFieldNeedsAScheme)
{
    COLORREF c = 0x123456;
    // The list of schemes is empty here. The direct call lets the test see the refusal, which the
    // Colour helper would count as a failure.
    EXPECT_FALSE(Colours.GetColourHF(0, 0, &HF({{0.0f, 1.0f}}), c));
    EXPECT_EQ(c, 0x123456u);
}

TEST_F(PixelColoursTest, GradientShadingDimsFlatGroundToSixtyPercent)
{
    HFScheme(false, true);
    // The four direct neighbours of (1,1) are all 50, so there is no slope there. The corners 0
    // and 100 only set the range, which puts the ground at grey 127, and 127 * 0.6 = 76.2 is cut
    // to 76.
    CMapWrap& hf = HF({{0.0f, 50.0f, 50.0f}, {50.0f, 50.0f, 50.0f}, {50.0f, 50.0f, 100.0f}});
    // Grey 127, no slope: the ramp adds black.
    EXPECT_EQ(Colour(hf, 1, 1), PixelRGB(76, 76, 76));
}

TEST_F(PixelColoursTest, ContourLinesHitWhereTheLineRunsBetweenNeighbours)
{
    CSchemeHF& scheme = HFScheme(true, false);
    AddLine(scheme, 100.0f, 200, 0, 0);
    // Row 0: 90 | 150 | 160 (the line at 100 between left and right).
    // Row 1: 120 | 150 | 160 (both neighbours above it).
    CMapWrap& hf = HF({{90.0f, 150.0f, 160.0f}, {120.0f, 150.0f, 160.0f}, {0.0f, 150.0f, 300.0f}});
    // The neighbours 90 and 160 lie on either side of 100. Column 1 is 150 throughout, so nothing
    // can hit vertically, and the last row only widens the range to 0 to 300.
    EXPECT_EQ(Colour(hf, 1, 0), PixelRGB(200, 0, 0));
    EXPECT_NE(Colour(hf, 1, 1), PixelRGB(200, 0, 0));

    // The first setting that hits wins; a disabled or out-of-band one is passed over.
    scheme.ContourLines.DeleteAll();
    // Of these four lines the first is off and the second starts at 151, above the pixel's 150.
    // The third hits and is added to the ground, and the fourth would hit too but is never
    // reached.
    AddLine(scheme, 100.0f, 1, 1, 1).Enabled = false;
    AddLine(scheme, 100.0f, 2, 2, 2).MinAlt = 151.0f;
    AddLine(scheme, 100.0f, 10, 20, 30, 1);
    AddLine(scheme, 100.0f, 200, 0, 0);
    // Grey trunc(255 / 300 * 150) = 127 plus the colour.
    const int grey = 127;
    EXPECT_EQ(Colour(hf, 1, 0), PixelRGB(grey + 10, grey + 20, grey + 30));
}

TEST_F(PixelColoursTest, ContourNeighboursLieOneBufferStepAway)
{
    CSchemeHF& scheme = HFScheme(true, false);
    AddLine(scheme, 100.0f, 200, 0, 0);
    // The nearest neighbours lie above the line at 100, the next ones across it.
    CMapWrap& hf = HF({{90.0f, 120.0f, 150.0f, 155.0f, 160.0f}});
    // With the default step the neighbours are 120 and 155, both above the line.
    EXPECT_NE(Colour(hf, 2, 0), PixelRGB(200, 0, 0));
    // With these two values the comparison reaches out to 90 on the left, below the line, so the
    // same pixel is now on the contour.
    Colours.BufferStep = 4;
    Colours.MipFactor = 2;
    EXPECT_EQ(Colour(hf, 2, 0), PixelRGB(200, 0, 0));
}

TEST_F(PixelColoursTest, SalinityDisplayRunsThroughThePalette)
{
    // The same map type is now read as salinity. The scale is fixed at 0 to 1 and ignores the
    // map's own range: 1.0 is already white although the row goes up to 2. No scheme has been
    // made, so this display needs none.
    Colours.DisplayType = DISPLAYTYPE_SALINITY;
    CMapWrap& ws = HF({{0.0f, 0.5f, 1.0f, 2.0f}});
    EXPECT_EQ(Colour(ws, 1, 0), PixelRGB(127, 127, 127));
    EXPECT_EQ(Colour(ws, 2, 0), PixelRGB(255, 255, 255));
    // With ten entries 0.5 takes entry 5. 1.0 would be entry 10 and is held at the last one, 9,
    // unlike the top altitude of a height field, which turns white. 2.0 is outside the scale and
    // gives 510, or 0x1FE, whose low byte is 254.
    SetRampPalette(10);
    EXPECT_EQ(Colour(ws, 0, 0), PixelRGB(0, 255, 7));
    EXPECT_EQ(Colour(ws, 1, 0), PixelRGB(5, 250, 7));
    EXPECT_EQ(Colour(ws, 2, 0), PixelRGB(9, 246, 7));
    // Outside 0..1: the low byte of the grey.
    EXPECT_EQ(Colour(ws, 3, 0), PixelRGB(254, 254, 254));
}

// --- Design map ----------------------------------------------------------------------------

TEST_F(PixelColoursTest, DesignMapAltitudeIsLinearOrRamped)
{
    CSchemeDM& s = DMScheme();
    CMapWrap& dm = DM();
    DMPixel mid;
    mid.Alt = 50;
    Set(dm, 2, 0, mid);
    // Id 2 runs evenly from black to the layer's colour, so altitude 50 of 0 to 100 gives half of
    // each channel.
    SetLayer(s, SCHEMEDM_ALTITUDE, 2, 100, 200, 250);
    EXPECT_EQ(Colour(dm, 2, 0), PixelRGB(50, 100, 125));
    EXPECT_EQ(Colour(dm, 1, 0), PixelRGB(100, 200, 250));
    // Ramped: n = 127; red rises from 0, green from 100, blue not yet.
    SetLayer(s, SCHEMEDM_ALTITUDE, 21, 0, 100, 200);
    // Each channel starts at its own threshold and is stretched over what remains up to 255. Green
    // is (127 - 100) * 255 / 155 = 44.4, cut to 44, and blue starts at 200, above 127.
    EXPECT_EQ(Colour(dm, 2, 0), PixelRGB(127, 44, 0));
    // Log palette: 0.5 becomes log(50) / log(100).
    SetLayer(s, SCHEMEDM_ALTITUDE, 2, 100, 0, 0);
    // Set after SetLayer and only for this last check. The logarithm lifts the middle of the range
    // from 0.5 to about 0.85, so red is 84 instead of 50.
    s.Layers[SCHEMEDM_ALTITUDE].LogPalette = true;
    EXPECT_EQ(Colour(dm, 2, 0), PixelRGB(int(100.0 * std::log(50.0) / std::log(100.0)), 0, 0));
}

TEST_F(PixelColoursTest, DesignMapLayersCombineByTheirOverlayModes)
{
    CSchemeDM& s = DMScheme();
    CMapWrap& dm = DM();
    DMPixel px;
    px.Alt = 100;
    // Both roughness values are at their maximum, so each layer gives its full colour and the sums
    // below depend only on how the layers combine.
    px.PeakRough = 255;
    px.FracRough = 255;
    Set(dm, 2, 0, px);

    // Altitude off: black, and its subtract mode is ignored.
    SetLayer(s, SCHEMEDM_ALTITUDE, 0, 0, 0, 0, 1);
    SetLayer(s, SCHEMEDM_PEAK, 2, 101, 60, 0);
    EXPECT_EQ(Colour(dm, 2, 0), PixelRGB(101, 60, 0));
    // Both roughness layers: each at half its colour.
    SetLayer(s, SCHEMEDM_FRACTAL, 2, 0, 60, 41);
    // Halving is done in whole numbers: 101 gives 50, 41 gives 20, and green is 30 from each
    // layer.
    EXPECT_EQ(Colour(dm, 2, 0), PixelRGB(50, 60, 20));
    // Subtracting the fractal layer from the altitude's colour.
    SetLayer(s, SCHEMEDM_ALTITUDE, 2, 100, 100, 100);
    // With the peak layer off, the fractal layer counts in full again instead of at half.
    SetLayer(s, SCHEMEDM_PEAK, 0);
    SetLayer(s, SCHEMEDM_FRACTAL, 2, 40, 0, 200, 1);
    // Per channel 100 - 40 = 60, 100 - 0 = 100 and 100 - 200, which is held at 0.
    EXPECT_EQ(Colour(dm, 2, 0), PixelRGB(60, 100, 0));
    // A negated altitude plus a layer stays black until it passes zero.
    SetLayer(s, SCHEMEDM_ALTITUDE, 2, 100, 100, 100, 1);
    SetLayer(s, SCHEMEDM_FRACTAL, 2, 150, 50, 0);
    // The running sum keeps its sign until the end. Red is -100 + 150 = 50, while green, -100 +
    // 50, and blue, -100, end at 0. Holding the altitude at zero first would have given (150, 50,
    // 0).
    EXPECT_EQ(Colour(dm, 2, 0), PixelRGB(50, 0, 0));
}

TEST_F(PixelColoursTest, BelowSeaLevelInReplaceModeBlacksOutLand)
{
    CSchemeDM& s = DMScheme();
    CMapWrap& dm = DM();
    DMPixel sea;
    sea.Alt = -10;
    // The sea pixel is a full lake as well, so the test can tell whether the lakes layer adds to
    // it: blue would then be above 128.
    sea.Lakes = 255;
    Set(dm, 2, 0, sea);
    DMPixel lake;
    lake.Alt = 100;
    lake.Lakes = 255;
    Set(dm, 3, 0, lake);
    SetLayer(s, SCHEMEDM_ALTITUDE, 2, 100, 100, 100);
    // In replace mode the sea layer puts black on land, which removes the altitude's grey. The
    // lake at altitude 100 therefore shows only the lakes layer, (0, 0, 100), which is applied
    // afterwards.
    SetLayer(s, SCHEMEDM_SEA, 1, 0, 0, 128, 2);
    SetLayer(s, SCHEMEDM_LAKES, 2, 0, 0, 100);
    // Under the sea the lakes layer shows nothing of its own.
    EXPECT_EQ(Colour(dm, 2, 0), PixelRGB(0, 0, 128));
    EXPECT_EQ(Colour(dm, 3, 0), PixelRGB(0, 0, 100));
}

TEST_F(PixelColoursTest, DesignMapClimateLayerShowsAThirdOfTheClimateColour)
{
    CSchemeDM& s = DMScheme();
    CMapWrap& dm = DM();
    SetLayer(s, SCHEMEDM_CLIMATE, 41);
    COLORREF c = 0;
    // The pixel's climate 0 is not in the project.
    EXPECT_FALSE(Colours.GetColourDM(0, 0, &dm, c));
    // The failed call does not leave the start value of 0, which would look like black, but writes
    // PIXELCOLOUR_NONE.
    EXPECT_EQ(c, PIXELCOLOUR_NONE);

    AddAppClimate("Temperate");
    // The climate must first exist in the application's list before the project can take it. Index
    // 0 of the project is then what the pixels' climate 0 refers to.
    ASSERT_TRUE(Group().AddClimate(0));
    CClimate* climate = nullptr;
    ASSERT_TRUE(Group().GetClimate(0, &climate));
    climate->DisplayCol = PixelRGB(90, 31, 200);
    // Each channel is divided by three and cut: 90 gives 30, 31 gives 10 and 200 gives 66.
    EXPECT_EQ(Colour(dm, 0, 0), PixelRGB(30, 10, 66));
}

TEST_F(PixelColoursTest, MarkedSpecialTerrainHasFixedColoursUntilZoomedIn)
{
    CSchemeDM& s = DMScheme();
    CMapWrap& dm = DM();
    // At altitude 100 this layer gives (0, 200, 0). That colour in a result means that no mark was
    // drawn.
    SetLayer(s, SCHEMEDM_ALTITUDE, 2, 0, 200, 0);
    // Id 40 switches the fixed marking on, and it is set in every slot from the first special one
    // to the last.
    for (int slot = SCHEMEDM_SPECIAL; slot < CSchemeDM::kLayers; ++slot)
        SetLayer(s, slot, 40);
    struct Case
    {
        uint8_t Special, Arg;
        COLORREF Expected;
    };
    // The colour can depend on the argument as well as on the kind of terrain, as for kinds 2 and
    // 4. Kinds 1 and 5 have no mark with the values used here and keep the altitude's colour.
    const Case cases[] = {{2, 1, PixelRGB(255, 255, 255)}, {2, 0, PixelRGB(200, 200, 255)}, {3, 0, PixelRGB(255, 0, 50)},
                          {4, 1, PixelRGB(255, 200, 50)},  {4, 2, PixelRGB(255, 100, 50)},  {6, 0, PixelRGB(0, 0, 0)},
                          {1, 0, PixelRGB(0, 200, 0)},     {5, 3, PixelRGB(0, 200, 0)}};
    for (const Case& c : cases)
    {
        // A new pixel for each case, so nothing carries over from the one before.
        DMPixel px;
        px.Alt = 100;
        px.Special = c.Special;
        px.SpecialArg = c.Arg;
        Set(dm, 2, 0, px);
        EXPECT_EQ(Colour(dm, 2, 0), c.Expected) << int(c.Special) << "/" << int(c.Arg);
    }
    DMPixel mountain;
    mountain.Alt = 100;
    mountain.Special = 2;
    mountain.SpecialArg = 1;
    Set(dm, 2, 0, mountain);
    Colours.DMZoomedIn = true;
    EXPECT_EQ(Colour(dm, 2, 0), PixelRGB(0, 200, 0));
    Colours.DMZoomedIn = false;
    // Only the mountain slot changes and the other special slots stay at 40, so this slot alone
    // decides about the mark of terrain kind 2.
    SetLayer(s, SCHEMEDM_MOUNTAIN, 2);
    EXPECT_EQ(Colour(dm, 2, 0), PixelRGB(0, 200, 0));
}

TEST_F(PixelColoursTest, DesignMapNeedsAProjectAndAScheme)
{
    CMapWrap& dm = DM();
    COLORREF c = 0;
    // The fixture has dropped all schemes, so the project alone is not enough.
    EXPECT_FALSE(Colours.GetColourDM(0, 0, &dm, c));
    EXPECT_EQ(c, PIXELCOLOUR_NONE);
    InitDefaultSchemes();
    ASSERT_TRUE(Colours.SetSchemeDM("Classic Scheme"));
    EXPECT_TRUE(Colours.GetColourDM(0, 0, &dm, c));
    // The classic scheme is still chosen at this point, so the refusal can only come from the
    // missing project. The colour from the successful call is overwritten as well.
    Project_DeleteAppMapGroup();
    EXPECT_FALSE(Colours.GetColourDM(0, 0, &dm, c));
    EXPECT_EQ(c, PIXELCOLOUR_NONE);
}

// --- Schemes -------------------------------------------------------------------------------

TEST_F(PixelColoursTest, SchemesAreChosenByNameOrAsTheFirstOfTheirList)
{
    // Before InitDefaultSchemes the lists are empty, so there is neither a first scheme nor a name
    // to find.
    EXPECT_FALSE(Colours.ResetSchemeDM());
    EXPECT_FALSE(Colours.ResetSchemeHF());
    EXPECT_FALSE(Colours.SetSchemeDM("Default Scheme"));
    InitDefaultSchemes();
    ASSERT_TRUE(Colours.ResetSchemeDM());
    EXPECT_EQ(Colours.GetSchemeDM()->Name, "Default Scheme");
    // Scheme names are matched without regard to case, unlike the names of the built-in palettes.
    ASSERT_TRUE(Colours.SetSchemeDM("classic scheme"));
    CSchemeDM* classic = Colours.GetSchemeDM();
    EXPECT_EQ(classic->Name, "Classic Scheme");
    EXPECT_FALSE(Colours.SetSchemeDM("No Such Scheme"));
    // Compared as pointers: a name that is not found leaves the current scheme chosen.
    EXPECT_EQ(Colours.GetSchemeDM(), classic);
    EXPECT_TRUE(Colours.ResetSchemeHF());
    EXPECT_NE(Colours.GetSchemeHF(), nullptr);
}

// --- Water map -----------------------------------------------------------------------------

class WaterColoursTest : public PixelColoursTest
{
protected:
    void SetUp() override
    {
        PixelColoursTest::SetUp();
        // The water map draws dry ground through the height-field rule, which needs a scheme.
        // Plain altitude colours make the ground easy to tell: 100 is the top and white, 0 is
        // black.
        HFScheme(false, false);
        // Ground 0 at (0,0) and 100 elsewhere; the water map is the same size.
        Ground = &HF({{0.0f, 100.0f, 100.0f, 100.0f}, {100.0f, 100.0f, 100.0f, 100.0f}});
        Salinity = &HF({{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}});
        WM = &Map(MAPTYPE_WM, 4, 2);
        // The list lends the maps: its items do not own them.
        ASSERT_TRUE(Aux.AddData(VarID_map, "HF", Ground));
        ASSERT_TRUE(Aux.AddData(VarID_map, "WS", Salinity));
    }
    // Writes the pixel into row 0 of the current WM and reads its colour. By default it lies at x
    // = 1, where the ground is 100. A null aux stands for the fixture's own list, so a test that
    // wants no companion maps must pass an empty list.
    COLORREF Water(uint8_t type, float level, int x = 1, CVarList* aux = nullptr)
    {
        WMPixel px;
        px.Type = type;
        px.Level = level;
        Set(*WM, x, 0, px);
        return Colour(*WM, x, 0, aux ? aux : &Aux);
    }
    static int R(COLORREF c) { return int(c & 0xFF); }
    static int G(COLORREF c) { return int((c >> 8) & 0xFF); }
    static int B(COLORREF c) { return int((c >> 16) & 0xFF); }

    CMapWrap* Ground = nullptr;
    CMapWrap* Salinity = nullptr;
    CMapWrap* WM = nullptr;
    // Declared in the derived fixture, so it is destroyed before the maps of the base class that
    // it lends.
    CVarList Aux;
};

TEST_F(WaterColoursTest, WaterTypesHaveTheirColours)
{
    EXPECT_EQ(Water(WATER_NONE, 0.0f), PixelRGB(255, 255, 255)); // the height field's top
    Colours.ShowHFInWM = false;
    EXPECT_EQ(Water(WATER_NONE, 0.0f), PixelRGB(0, 0, 0));
    for (uint8_t shore : {WATER_SEASHORE, WATER_SEA2SHORE, WATER_LAKESHORE})
        EXPECT_EQ(Water(shore, 0.0f), PixelRGB(255, 255, 255));
    // The Colour helper demands success, so a type without a colour is not an error: the call
    // succeeds and answers PIXELCOLOUR_NONE. The same holds for the unknown type 77.
    EXPECT_EQ(Water(WATER_SEA2, 0.0f), PIXELCOLOUR_NONE);
    EXPECT_EQ(Water(77, 0.0f), PIXELCOLOUR_NONE);
    // Open water glitters within its band.
    for (int i = 0; i < 50; ++i)
    {
        // The colour may differ from one call to the next, so only the limits are checked, over
        // fifty draws. Sea and lake bands do not overlap in green or blue.
        const COLORREF sea = Water(WATER_SEA, 0.0f);
        EXPECT_TRUE(R(sea) == 0 && G(sea) >= 80 && G(sea) <= 90 && B(sea) >= 150 && B(sea) <= 160) << sea;
        const COLORREF lake = Water(WATER_LAKE, 0.0f);
        EXPECT_TRUE(R(lake) == 0 && G(lake) >= 150 && G(lake) <= 160 && B(lake) >= 200 && B(lake) <= 210) << lake;
    }
}

TEST_F(WaterColoursTest, WaterTableShowsItsDepthAndSalinity)
{
    // 20 m below ground.
    const float r = 1.0f - float(std::log10(20.0 / 50.0 + 1.0));
    // The table at 80 lies 20 below the ground at 100. r = 1 - log10(1.4) is about 0.854, which
    // gives green 163 and blue 200, and a deeper table gives a darker colour.
    const int g = int(191.0f * r), b = int(235.0f * r);
    Colours.ShowWaterTableSalinity = false;
    EXPECT_EQ(Water(WATER_TABLE, 80.0f), PixelRGB(0, g, b));
    // Salinity 1 turns the channels by one: (G, B, R).
    Colours.ShowWaterTableSalinity = true;
    // The unturned colour is (0, g, b). Turned by one channel, red takes the green, green takes
    // the blue, and blue takes the red, which is 0.
    EXPECT_EQ(Water(WATER_TABLE, 80.0f), PixelRGB(g, b, 0));
    // At or above the ground there is no salinity colour.
    EXPECT_EQ(Water(WATER_TABLE, 100.0f), PIXELCOLOUR_NONE);
    // Without the table shown: the ground or black.
    Colours.ShowWaterTableInWM = false;
    // The ground is at its highest value here, so it shows as white.
    EXPECT_EQ(Water(WATER_TABLE, 80.0f), PixelRGB(255, 255, 255));
    Colours.ShowHFInWM = false;
    EXPECT_EQ(Water(WATER_TABLE, 80.0f), PixelRGB(0, 0, 0));
    // Without the height field nothing of it is shown.
    Colours.ShowHFInWM = true;
    Colours.ShowWaterTableInWM = true;
    // An empty list and not nullptr, because Water would replace nullptr with the fixture's list.
    CVarList none;
    EXPECT_EQ(Water(WATER_TABLE, 80.0f, 1, &none), PixelRGB(0, 0, 0));
}

TEST_F(WaterColoursTest, AuxiliaryMapsOfAnotherSizeAreReadAtTheirOwnScale)
{
    // Twice as fine: water pixel (1, 0) lies over ground pixel (2, 0).
    CMapWrap& fine = HF({{0.0f, 0.0f, 100.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
                         {0.0f, 0.0f, 0.0f, 0.0f}});
    // Half the size of the ground each way, so water x = 1 reads ground x = 2, which is 100 and
    // white, and x = 0 reads 0 and is black. The fixture's first water map stays alive in Maps.
    WM = &Map(MAPTYPE_WM, 2, 2);
    CVarList aux;
    ASSERT_TRUE(aux.AddData(VarID_map, "HF", &fine));
    EXPECT_EQ(Water(WATER_NONE, 0.0f, 1, &aux), PixelRGB(255, 255, 255));
    EXPECT_EQ(Water(WATER_NONE, 0.0f, 0, &aux), PixelRGB(0, 0, 0));

    // Coarser by a ratio that leaves water pixels beyond it: refused with a report.
    CMapWrap& coarse = HF({{0.0f, 100.0f}, {0.0f, 100.0f}});
    // Three columns over a ground of two: x = 2 has no ground pixel beneath it.
    WM = &Map(MAPTYPE_WM, 3, 2);
    CVarList aux2;
    ASSERT_TRUE(aux2.AddData(VarID_map, "HF", &coarse));
    WMPixel dry;
    Set(*WM, 2, 0, dry);
    COLORREF c = 0;
    // Called directly, because the Colour helper would record the expected refusal as a test
    // failure.
    EXPECT_FALSE(Colours.GetPixelColour(2, 0, WM, c, &aux2));
    EXPECT_TRUE(HasError("CM4TRView::GetColourWM error:\r\n - can't get HF pixel colour"));
}

TEST_F(WaterColoursTest, WaterMapNeedsAProject)
{
    Project_DeleteAppMapGroup();
    COLORREF c = 0;
    // The water map and both companion maps are still valid, so only the missing project can cause
    // the refusal.
    EXPECT_FALSE(Colours.GetColourWM(0, 0, WM, c, &Aux));
}
} // namespace
