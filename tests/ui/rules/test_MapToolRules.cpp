// The map tools' rules without windows: the brush footprints, the texts of
// the size and value fields, what the design-map brush does to a pixel, the
// special feature lists, the "Apply to all" area, and the climate byte
// against a real project.
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <tuple>
#include <string>

#include "ProjectTestEnv.h"
#include "app/ResourceLists.h"
#include "project/model/CMapGroup.h"
#include "ui/resources/tools/MapToolRules.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace maptools
{
namespace
{
// Runs the map tools' decisions as plain functions: most tests walk a table of inputs, pass a
// variable by reference and compare both the returned flag and what was left in the variable.
// Refused input matters as much as accepted input, since callers go on with the value that a
// refusal leaves behind. The last two tests need real state, a project with application climates
// and the shared settings tree, and so use a fixture.
TEST(MapToolRules, FootprintsAreTheRoundOrSquareBrushAroundTheCentre)
{
    struct Case
    {
        int Radius;
        bool Square;
        size_t Pixels;
    };
    // A square brush has sides of 2 * radius - 1 pixels: radius 2 gives 3 x 3 = 9 and radius 3
    // gives 5 x 5 = 25. Radius 0 is treated like radius 1 and still covers the centre. A round
    // brush of radius 2 is the centre and its four direct neighbours.
    for (const Case& c : {Case{0, false, 1}, Case{1, false, 1}, Case{2, false, 5}, Case{3, false, 13},
                          Case{1, true, 1}, Case{2, true, 9}, Case{3, true, 25}})
    {
        const auto offsets = BrushFootprint(c.Radius, c.Square);
        EXPECT_EQ(offsets.size(), c.Pixels) << "radius " << c.Radius << (c.Square ? " square" : " round");
        // A set drops repeated offsets, so equal sizes prove that no pixel is listed twice.
        std::set<std::pair<int, int>> unique(offsets.begin(), offsets.end());
        EXPECT_EQ(unique.size(), offsets.size());
        EXPECT_TRUE(unique.count({0, 0}));
    }
    // Row by row from the top, each row from the left.
    const auto r2 = BrushFootprint(2, false);
    // Compared as vectors, so the order counts too. The pairs are x, then y, relative to the
    // centre.
    EXPECT_EQ(r2, (std::vector<std::pair<int, int>>{{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}}));
}

TEST(MapToolRules, FieldTextsParseOrAreRefused)
{
    enum Kind
    {
        Size,
        Byte,
        Hex,
        Dec,
        Alt
    };
    struct Case
    {
        Kind K;
        const char* Text;
        bool Valid;
        int Value; // for a refused byte or channel: the value kept
    };
    // The fields differ in strictness. A size takes the leading number, so " 7px" is 7, while a
    // byte refuses "12a". "0255" is read as decimal, not octal. Hex needs exactly two digits once
    // blanks are dropped: "f f" is 255, but "f" and "fff" are refused. An altitude loses commas,
    // blanks and its fraction, and a lone "-" counts as 0.
    const Case cases[] = {
        {Size, "4", true, 4},        {Size, "0", false, 1},      {Size, "-3", false, 1},
        {Size, "abc", false, 1},     {Size, " 7px", true, 7},    {Byte, "200", true, 200},
        {Byte, "", true, 0},         {Byte, "300", false, 77},   {Byte, "-5", false, 77},
        {Byte, "12a", false, 77},    {Byte, "0255", true, 255},  {Hex, "ff", true, 255},
        {Hex, "FF", true, 255},      {Hex, "f f", true, 255},    {Hex, "0a", true, 10},
        {Hex, "f", false, 77},       {Hex, "fff", false, 77},    {Hex, "gg", false, 77},
        {Dec, "255", true, 255},     {Dec, "256", false, 77},    {Dec, "-1", false, 77},
        {Alt, "1,200", true, 1200},  {Alt, "+1200", true, 1200}, {Alt, "1200.7", true, 1200},
        {Alt, "-1200", true, -1200}, {Alt, "1 200", true, 1200}, {Alt, "", true, 0},
        {Alt, "-", true, 0},         {Alt, "12-3", false, 0},    {Alt, "1a", false, 0},
    };
    for (const Case& c : cases)
    {
        bool valid = false;
        // 77 marks a value nobody wrote. A refused byte or channel must leave it alone, whereas a
        // refused size becomes 1 and a refused altitude 0.
        int value = 77;
        uint8_t channel = 77;
        switch (c.K)
        {
        case Size:
            valid = ParseBrushSizeText(c.Text, value);
            break;
        case Byte:
            valid = ParseByteValueText(c.Text, value);
            break;
        case Hex:
        case Dec:
            valid = ParseChannelText(c.Text, c.K == Hex, channel);
            // Copied after a refusal as well, so that the kept 77 reaches the common comparison
            // below.
            value = channel;
            break;
        case Alt:
            valid = ParseAltitudeText(c.Text, value);
            break;
        }
        EXPECT_EQ(valid, c.Valid) << c.K << " '" << c.Text << "'";
        EXPECT_EQ(value, c.Value) << c.K << " '" << c.Text << "'";
    }
    EXPECT_EQ(ChannelText(255, true), "FF");
    // Padded to two digits, which the hex parser requires: "A" alone would be refused when read
    // back.
    EXPECT_EQ(ChannelText(10, true), "0A");
    EXPECT_EQ(ChannelText(255, false), "255");
}

TEST(MapToolRules, DesignBrushSetsOrChangesOnlyTheSelectedFieldsWithinTheirRanges)
{
    // The start values lie inside their ranges, so each limit reached below comes from the brush.
    DMPixel base;
    base.Alt = 31500;
    base.PeakRough = 200;
    base.FracRough = 9;
    base.Cliffs = 30;
    base.Erosion = 8;
    base.Lakes = 40;
    base.Climate = 3;
    base.Special = 2;
    base.SpecialArg = 1;

    DMBrushSettings s;
    DMPixel p = base;
    ApplyDMBrush(s, p);
    // Compares the whole pixel at once, so a write to any field would show.
    EXPECT_EQ(std::memcmp(&p, &base, sizeof p), 0) << "nothing selected rewrites the pixel unchanged";

    // The three parts are: selected, change instead of set, and the value. Altitude 31500 + 1000
    // stops at 32000, peak roughness 200 + 100 at 255, erosion 8 + 5 at 10, and lakes 40 - 256 at
    // 0.
    s.Alt = {true, true, 1000};
    s.Peak = {true, true, 100};
    s.Erosion = {true, true, 5};
    s.Lakes = {true, true, -256};
    // Not a change but a plain set, and it lands in the pixel's Cliffs field: 30 becomes 77.
    s.Terraces = {true, false, 77};
    ApplyDMBrush(s, p);
    EXPECT_EQ(p.Alt, 32000);
    EXPECT_EQ(p.PeakRough, 255);
    EXPECT_EQ(p.Erosion, 10);
    EXPECT_EQ(p.Lakes, 0);
    EXPECT_EQ(p.Cliffs, 77);
    // Fields that are not selected keep their base values while others are written.
    EXPECT_EQ(p.FracRough, 9);
    EXPECT_EQ(p.Climate, 3);

    DMBrushSettings a;
    // Set values are limited just like changes: 40000 becomes 32000 and erosion 15 becomes 10.
    a.Alt = {true, false, 40000};
    a.Erosion = {true, false, 15};
    a.ClimateSelected = true;
    a.ClimateIndex = 1;
    a.SpecialSelected = true;
    a.SpecialType = 9; // outside the types: the type byte stays
    a.SpecialParam = 1;
    // Back to the base pixel, or the results of the first brush would be mixed into the second.
    p = base;
    ApplyDMBrush(a, p);
    EXPECT_EQ(p.Alt, 32000);
    EXPECT_EQ(p.Erosion, 10);
    EXPECT_EQ(p.Climate, 1);
    EXPECT_EQ(p.Special, 2);
    EXPECT_EQ(p.SpecialArg, 1);
    // The lower altitude limit mirrors the upper one.
    a.Alt.Value = -40000;
    ApplyDMBrush(a, p);
    EXPECT_EQ(p.Alt, -32000);

    int lo = 0, hi = 0;
    DMLayerRange(true, false, lo, hi);
    // The upper end is the 10 at which erosion stopped above. The second call's -256 to 255 allows
    // negative values such as the lakes change of -256.
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(0, 10));
    DMLayerRange(false, true, lo, hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(-256, 255));
}

TEST(MapToolRules, SpecialParameterFitsTheTypesList)
{
    const std::vector<std::string> three = {"Crater", "Mesa", "Dome"};
    // Type 3 has a fixed list and needs no overlay names; type 5 lists the names it is given, and
    // an unlisted type yields a single placeholder entry.
    EXPECT_EQ(DMSpecialParamEntries(3, {}), (std::vector<std::string>{"Large", "Medium", "Small"}));
    // The numbers shown start at 1, while the stored parameter counts from 0, as the cases below
    // show.
    EXPECT_EQ(DMSpecialParamEntries(5, three), (std::vector<std::string>{"1: Crater", "2: Mesa", "3: Dome"}));
    EXPECT_EQ(DMSpecialParamEntries(9, three), (std::vector<std::string>{"- none -"}));

    struct Case
    {
        int Type, Count, Param;
        bool Ok;
        int Result;
    };
    // A parameter inside the new type's list is kept. One past the end falls back to the first
    // entry for type 2 (2 becomes 0) but to the last for type 5 (7 of 3 becomes 2).
    for (const Case& c : {Case{2, 2, 2, true, 0},  // "Small" plateau becomes a mountain: its first entry
                          Case{4, 2, 1, true, 1},  // "Big" mountain becomes a "Big" volcano
                          Case{5, 3, 7, true, 2},  // past the overlays: the last overlay
                          Case{5, 3, -1, true, 0}, //
                          Case{5, 0, 0, false, 0}, // no overlay to stand for
                          Case{0, 1, 255, true, 0}})
    {
        int param = c.Param;
        EXPECT_EQ(FitDMSpecialParam(c.Type, c.Count, param), c.Ok) << c.Type << "/" << c.Param;
        EXPECT_EQ(param, c.Result) << c.Type << "/" << c.Param;
    }
}

TEST(MapToolRules, ApplyToAllTakesADraggedSelectionElseTheWholeMap)
{
    ToolRect area;
    EXPECT_FALSE(ApplyToAllArea(true, 4, 4, 4, 4, 32, 16, area))
        << "a one-pixel selection offers the whole map";
    // Both corners are inclusive, so a 32 x 16 map ends at 31, 15. The area is filled in even when
    // the function returns false.
    EXPECT_EQ(std::make_tuple(area.x1, area.y1, area.x2, area.y2), std::make_tuple(0, 0, 31, 15));
    EXPECT_FALSE(ApplyToAllArea(true, -1, -1, -1, -1, 32, 16, area));
    EXPECT_FALSE(ApplyToAllArea(false, 1, 2, 5, 6, 32, 16, area)) << "another map's selection";
    // Dragged from the lower right to the upper left: the corners come back sorted, 9,6 to 2,3 as
    // 2,3 to 9,6.
    EXPECT_TRUE(ApplyToAllArea(true, 9, 6, 2, 3, 32, 16, area));
    EXPECT_EQ(std::make_tuple(area.x1, area.y1, area.x2, area.y2), std::make_tuple(2, 3, 9, 6));
}

class MapToolClimates : public m4tr::test::ProjectTest
{
};

// The climate byte is the project's index: a climate the project lacks is
// added first, and the application's order never leaks into the pixel.
TEST_F(MapToolClimates, ClimateByteIsAlwaysTheProjectsIndex)
{
    // The order of these calls sets the application's indices: Alpine 0, Desert 1, Tundra 2.
    AddAppClimate("Alpine");
    AddAppClimate("Desert");
    AddAppClimate("Tundra");
    ASSERT_TRUE(Group().AddClimate(2)); // the project's first climate is the application's third
    int index = -1;
    ASSERT_TRUE(ProjectClimateIndex(Group(), 2, "Test", index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(ProjectClimateIndex(Group(), 0, "Test", index));
    EXPECT_EQ(index, 1) << "Alpine added behind Tundra";
    // Still two: asking for Tundra, which the project already had, did not add it again.
    EXPECT_EQ(Group().nClimates(), 2);
    EXPECT_EQ(AppClimateOfProject(Group(), 0), 2);
    EXPECT_EQ(AppClimateOfProject(Group(), 1), 0);
    // An index outside the project's climates gives -1, not an error.
    EXPECT_EQ(AppClimateOfProject(Group(), 5), -1);
    // The application has no climate 7, so adding it fails. The third argument, "Test", heads the
    // error text.
    EXPECT_FALSE(ProjectClimateIndex(Group(), 7, "Test", index));
    EXPECT_TRUE(ErrorContains("Test error:\r\n - Call to AddClimate failed"));
}

TEST_F(MapToolClimates, OverlayNamesComeFromTheSettingsList)
{
    // A settings tree without the list means no names rather than a failure.
    EXPECT_TRUE(OverlayNames().empty());
    CVarList* list = nullptr;
    void* data = nullptr;
    ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, "Overlays", &data));
    list = static_cast<CVarList*>(data);
    for (const char* name : {"Crater", "Mesa"})
        ASSERT_TRUE(list->Create(VarID_varlist, name));
    EXPECT_EQ(OverlayNames(), (std::vector<std::string>{"Crater", "Mesa"}));
    // The settings tree outlives the test. Left in place, the list would break the first
    // expectation above on a repeated run.
    SettingsTree().DeleteItemA("Overlays");
}
} // namespace
} // namespace maptools
