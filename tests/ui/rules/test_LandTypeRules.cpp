// The land-type editor's rules without a display: number text as the
// parameters pane reads and shows it, the slider mapping, the edit colours,
// the altitude ramps, the material list's selection, copy names and the
// duplicate-name check of the General tab.
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ClimateTypes.h"
#include "ui/resources/climates/LandTypeRules.h"
#include "vars/VarFactory.h"

namespace landtypes
{
namespace
{
// Feeds the editor's helper functions directly with texts, numbers and small objects, without
// opening a pane. Most tests are single calls with their expected result. The altitude test goes
// full circle, from a land type to the edit fields and back, and the rename test builds a real
// climate because the clash rule has to look at the land types it holds.
TEST(LandTypeRules, ParseValueReadsOnlyWellFormedNumbers)
{
    struct Case
    {
        const char* text;
        bool allowNegative;
        bool valid;
        float expected; // the value after the call (7 = kept)
    };
    // Empty text is valid and means 0. Blanks are allowed around a number but not inside it, an
    // exponent needs digits before it and takes no fraction, and 1e999 is refused because it
    // overflows a float.
    const Case cases[] = {
        {"1e3", true, true, 1000.0f},   {"+2", true, true, 2.0f},       {"2.5E-1", true, true, 0.25f},
        {"", true, true, 0.0f},         {"  12.5  ", false, true, 12.5f}, {"-5", true, true, -5.0f},
        {"e3", true, false, 7.0f},      {"1.2.3", true, false, 7.0f},   {"1e2e3", true, false, 7.0f},
        {"3-", true, false, 7.0f},      {"1e2.5", true, false, 7.0f},   {"1 2", true, false, 7.0f},
        {"-5", false, false, 7.0f},     {"12a", true, false, 7.0f},     {"1e999", true, false, 7.0f},
    };
    for (const Case& c : cases)
    {
        // Reset for each row, so that a 7 afterwards proves a refused text left the caller's value
        // alone.
        float value = 7.0f;
        EXPECT_EQ(ParseValue(c.text, value, c.allowNegative), c.valid) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(value, c.expected) << '"' << c.text << '"';
    }
}

TEST(LandTypeRules, FormatValuePicksItsFormByMagnitude)
{
    // The decimals shrink as the value grows: three at 0.5, two at 25, one at 250, none at 2500,
    // and an exponent from 10000 on. The sign does not affect the choice. Zero has its own form,
    // or it would get the exponent used for tiny values.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0"},        {0.0004f, "4.000e-04"}, {-0.0004f, "-4.000e-04"}, {0.5f, "0.500"},
        {25.0f, "25.00"},   {-250.0f, "-250.0"},    {2500.0f, "2500"},        {12346.0f, "1.235e+04"},
        {10000.0f, "1.000e+04"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatValue(value), text) << value;
}

TEST(LandTypeRules, SliderMapsItsRangeOntoHundredSteps)
{
    EXPECT_EQ(SliderPosition(1.5f, -1.0f, 1.0f), 100); // beyond the range: clamped
    EXPECT_EQ(SliderPosition(-3.0f, -1.0f, 1.0f), 0);
    // (-0.05 + 1) / 2 * 100 = 47.5, cut to 47. Because of the truncation a value need not survive
    // the way through the slider: 0.25 of 0 to 2 becomes step 12, which stands for 0.24.
    EXPECT_EQ(SliderPosition(-0.05f, -1.0f, 1.0f), 47); // truncated
    EXPECT_EQ(SliderPosition(0.25f, 0.0f, 2.0f), 12);
    EXPECT_FLOAT_EQ(SliderValue(100, -1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(SliderValue(25, 0.0f, 2.0f), 0.5f);
}

TEST(LandTypeRules, EditColoursFollowValidityAndSign)
{
    const auto check = [](bool valid, float v, uint32_t back, uint32_t text)
    {
        const EditColours c = ColoursFor(valid, v);
        EXPECT_EQ(c.Back, back) << valid << ' ' << v;
        EXPECT_EQ(c.Text, text) << valid << ' ' << v;
    };
    // Validity is looked at before the sign, so a refused text gets the error colours even though
    // the value kept with it is positive.
    check(false, 3.0f, 0x0000FF, 0xFFFFFF);
    check(true, 0.0f, 0xFFFFFF, 0x969696);
    check(true, 2.0f, 0xE6FFE6, 0x000000);
    check(true, -2.0f, 0xE6E6FF, 0x000000);
}

TEST(LandTypeRules, AltitudeRampsBecomeTheOuterLimits)
{
    CLandType lt;
    lt.MinAlt1 = 80.0f;
    lt.MinAlt2 = 100.0f;
    lt.MaxAlt1 = 500.0f;
    lt.MaxAlt2 = 550.0f;
    // The fields hold the inner limit and the width of the ramp outside it: 100 - 80 = 20 below
    // and 550 - 500 = 50 above.
    AltitudeFields f = AltitudesOf(lt);
    EXPECT_FLOAT_EQ(f.MinAlt, 100.0f);
    EXPECT_FLOAT_EQ(f.MinRamp, 20.0f);
    EXPECT_FLOAT_EQ(f.MaxAlt, 500.0f);
    EXPECT_FLOAT_EQ(f.MaxRamp, 50.0f);
    f.MinAlt = -10.0f;
    f.MinRamp = 0.0f;
    f.MaxRamp = 5.0f;
    // MaxAlt was not edited and is still 500, so the outer limit becomes 500 + 5. With a ramp of 0
    // both lower limits fall together at -10.
    StoreAltitudes(f, lt);
    EXPECT_FLOAT_EQ(lt.MinAlt1, -10.0f);
    EXPECT_FLOAT_EQ(lt.MinAlt2, -10.0f);
    EXPECT_FLOAT_EQ(lt.MaxAlt1, 500.0f);
    EXPECT_FLOAT_EQ(lt.MaxAlt2, 505.0f);
}

TEST(LandTypeRules, MaterialListSelectsTheLastExactMatch)
{
    // Results are one higher than the position in names, since 0 means no match: the last "Grass"
    // is at position 3 and gives 4. Case counts here, so "GRASS" finds nothing.
    const std::vector<std::string> names{"Grass", "grass", "Rock", "Grass"};
    EXPECT_EQ(MaterialComboIndex(names, "Grass"), 4);
    EXPECT_EQ(MaterialComboIndex(names, "grass"), 2);
    EXPECT_EQ(MaterialComboIndex(names, "GRASS"), 0);
    EXPECT_EQ(MaterialComboIndex(names, ""), 0);
}

TEST(LandTypeRules, CopyNameTakesTheFirstFreeNumber)
{
    std::set<std::string> used{"Rock", "Rock_2", "Rock_3"};
    const auto inUse = [&used](const std::string& n) { return used.count(n) > 0; };
    EXPECT_EQ(MaterialCopyName("Rock", inUse), "Rock_4");
    // Numbering starts at 2 and the bare name is not tried, even though "Sand" itself is free.
    EXPECT_EQ(MaterialCopyName("Sand", inUse), "Sand_2");
    // With each candidate taken, the search must still end; it gives up with an empty name.
    EXPECT_EQ(MaterialCopyName("Rock", [](const std::string&) { return true; }), "");
}

TEST(LandTypeRules, RenameClashesWithAnotherLandTypeInAnyCase)
{
    // Registers the climate types only if they are absent, so the test can run alone or after
    // another that has registered them.
    if (!VARFAC_IsTypeRegistered(VarID_landtype))
    {
        ASSERT_TRUE(APP_RegisterClimateTypes());
    }
    CClimate climate;
    CLandType *pGrass = nullptr, *pRock = nullptr;
    ASSERT_TRUE(climate.AddLandType(&pGrass));
    ASSERT_TRUE(climate.AddLandType(&pRock));
    pGrass->Name = "Grass";
    pRock->Name = "Rock";
    // The arguments are the climate, the land type being edited, its present name and the wanted
    // one.
    EXPECT_TRUE(NameClashes(&climate, pRock, "Rock", "GRASS"));
    EXPECT_FALSE(NameClashes(&climate, pRock, "Rock", "ROCK")); // its own name in another case
    EXPECT_FALSE(NameClashes(&climate, pRock, "Rock", "Sand"));
    // Without a climate there are no other land types to clash with.
    EXPECT_FALSE(NameClashes(nullptr, pRock, "Rock", "Grass"));
    // A working copy whose owner is the climate of the original.
    CLandType copy;
    copy.Owner = &climate;
    // The copy is not in the climate's list, so its address cannot tell it from the original. The
    // present name does: the entry "Grass" is taken for the original and passed over, while "rock"
    // still meets the other land type.
    EXPECT_FALSE(NameClashes(&climate, &copy, "Grass", "grass"));
    EXPECT_TRUE(NameClashes(&climate, &copy, "Grass", "rock"));
}

TEST(LandTypeRules, TitleCarriesTheName)
{
    // Without a name the dash is left out too.
    EXPECT_EQ(EditorTitle(""), "Land Type Editor");
    EXPECT_EQ(EditorTitle("Beach"), "Land Type Editor - Beach");
}
} // namespace
} // namespace landtypes
