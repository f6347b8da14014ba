// The arithmetic and checks of the clip, resize and new-layer dialogs: the
// locked aspect ratio, the percentage texts, the new layer's types, limits,
// name rule and tile formats.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ui/frame/CommandDialogRules.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

// Checks free functions that take plain values and return numbers, texts or verdicts, so no window
// is created. The tests walk tables of inputs and mostly stream the inputs into the failure
// message, because the rows carry no names of their own. An empty message or text stands for
// "nothing to report" in the size, layer and percentage checks alike. Only the tile-format test
// needs prepared state: it registers the file-config type, fills a local variable list with
// records and hands the formats found there on to the function that picks one.
TEST(ResizeRules, LockedSideRoundsAFractionAboveOneHalfUp)
{
    // The locked side is NewSide * OrigOther / OrigSide, so 500 * 601 / 1000 = 300.5 gives 300
    // while 300.6 gives 301. Current is returned only when OrigSide is 0; a NewSide of 0 gives 0
    // and not the 7 held before.
    const struct
    {
        int NewSide, OrigSide, OrigOther, Current, Expected;
    } cases[] = {
        {501, 1000, 600, 0, 301},  // 300.6
        {500, 1000, 600, 0, 300},  // exactly 300
        {500, 1000, 601, 0, 300},  // 300.5 rounds down
        {1000, 1000, 600, 0, 600}, // unchanged
        {2048, 1024, 513, 0, 1026}, {0, 1000, 600, 7, 0},
        {500, 0, 600, 77, 77}, // no original to scale by: the side stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(Resize_LockedSide(c.NewSide, c.OrigSide, c.OrigOther, c.Current), c.Expected)
            << c.NewSide << " of " << c.OrigSide;
}

TEST(ResizeRules, PercentTextsDropTheHundredthsFromOneHundredOn)
{
    // Below 100 % two decimals are shown, so 1023 / 1024 = 0.99902 reads "99.90%" and not a
    // misleading "100%". An original side of 0 gives an empty text instead of a division.
    const struct
    {
        int NewSide, OrigSide;
        const char* Expected;
    } cases[] = {
        {512, 1024, "50.00%"}, {2048, 1024, "200%"}, {1024, 1024, "100%"}, {1023, 1024, "99.90%"},
        {1, 3, "33.33%"},      {0, 1024, "0.00%"},   {512, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Resize_PercentText(c.NewSide, c.OrigSide), c.Expected) << c.NewSide << "/" << c.OrigSide;
    EXPECT_EQ(Resize_OriginalText(1000, 600), "Original size:\r\n1000 x 600");
}

TEST(ResizeRules, ASideOfZeroOrLessIsRefused)
{
    EXPECT_EQ(Resize_Check(1, 1), "");
    // An empty result means the size is accepted. For refused sizes only a non-empty text is
    // demanded, so the wording may change; one bad side is enough, whichever it is.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 0}, {0, 10}, {10, 0}, {-5, 10}})
        EXPECT_FALSE(Resize_Check(w, h).empty()) << w << " x " << h;
}

TEST(NewLayerRules, LimitsOfOrdinaryMapsAndMosaics)
{
    // The mosaic flag moves the size limit from 8193 to 2097152 on a side. Switch is set where the
    // size fails only as a single map: 8194 x 100 is refused with Switch, and the same size passes
    // as a mosaic. Past the mosaic's own limit switching would not help, so Switch stays false.
    const struct
    {
        int W, H;
        bool Mosaic;
        int Tile;
        const char* Message;
        bool Switch;
    } cases[] = {
        {8193, 8193, false, 512, "", false},
        {8194, 100, false, 512, "Layer size is too large, please split into a mosaic.", true},
        {100, 8194, false, 512, "Layer size is too large, please split into a mosaic.", true},
        {8194, 100, true, 512, "", false},
        {2097152, 2097152, true, 512, "", false},
        {2097153, 10, true, 512, "Layer size is too large.", false},
        {0, 10, false, 512, "Invalid layer size.", false},
        {10, -1, true, 512, "Invalid layer size.", false},
        {10, 10, true, 1, "Invalid tile size.", false},
        {10, 10, true, 4097, "Invalid tile size.", false},
        {10, 10, true, 2, "", false},
        {10, 10, false, 0, "", false}, // the tile size counts only for a mosaic
    };
    for (const auto& c : cases)
    {
        const NewLayerVerdict v = NewLayer_Check(c.W, c.H, c.Mosaic, c.Tile);
        EXPECT_EQ(v.Message, c.Message) << c.W << " x " << c.H << (c.Mosaic ? " mosaic" : "");
        EXPECT_EQ(v.SwitchToMosaic, c.Switch) << c.W << " x " << c.H;
    }
}

TEST(NewLayerRules, TypesMapToTheirCodesBothWays)
{
    // The order of this table matters as well as its pairs, because NewLayer_EntryOfType returns a
    // position in the list and not a code: code 41 belongs to position 2.
    const std::vector<std::pair<std::string, int>> expected = {
        {"8-bit integer", 1}, {"16-bit integer", 2}, {"32-bit integer", 41},
        {"RGB colour", 3},    {"RGBA colour", 4},    {"Heightfield", 20},
        {"Water map", 50},    {"Normals map", 30},   {"Attributes map", 40}};
    // Stops the test on a length mismatch, since the loop below indexes NewLayer_Types() by this
    // table's positions and would read past the end of a shorter list.
    ASSERT_EQ(NewLayer_Types().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(NewLayer_Types()[i].Entry, expected[i].first);
        EXPECT_EQ(NewLayer_TypeOfEntry(expected[i].first), expected[i].second);
        EXPECT_EQ(NewLayer_EntryOfType(expected[i].second), static_cast<int>(i));
    }
    // The entry must match as a whole, so a mere beginning of one is unknown. Both directions
    // report an unknown value as -1, which is no valid position or code.
    EXPECT_EQ(NewLayer_TypeOfEntry("8-bit"), -1);
    EXPECT_EQ(NewLayer_EntryOfType(10), -1);
}

TEST(NewLayerRules, NamesArePlainAndHoldNoQuotes)
{
    for (const char* ok : {"Roads", "my layer 2", "a.b", "Straße"})
        EXPECT_TRUE(NewLayer_IsValidName(ok)) << ok;
    // A dot is fine inside a name, but "." and ".." alone are refused, as are path separators, the
    // colon, a tab and both kinds of quote.
    for (const char* bad : {"", ".", "..", "../up", "a/b", "a\\b", "c:x", "tab\tname", "say \"hi\"", "it's"})
        EXPECT_FALSE(NewLayer_IsValidName(bad)) << bad;
}

TEST(NewLayerRules, TileFormatsAreTheNativeMosaicOnesAndKeepTheChosenOne)
{
    ASSERT_TRUE(VARS_RegisterFileConfigType());
    CVarList list;
    // Each of the two flags is missing once: png lacks the native flag and bmp the mosaic flag.
    // Only raw and hff hold both, and they come out in the order in which they were created.
    const struct
    {
        const char* Ext;
        int Flags;
    } records[] = {
        {"raw", FILECFG_NATIVE | FILECFG_MOSAIC},
        {"png", FILECFG_MOSAIC},
        {"bmp", FILECFG_NATIVE},
        {"hff", FILECFG_ALL},
    };
    for (const auto& r : records)
    {
        CVar* pVar = nullptr;
        ASSERT_TRUE(list.CreateEx(VarID_FileConfig, r.Ext, &pVar));
        CFileConfig* pFormat = FileConfigOf(pVar);
        ASSERT_NE(pFormat, nullptr);
        pFormat->FileExt = r.Ext;
        pFormat->Flags = r.Flags;
    }
    const std::vector<std::string> formats = NewLayer_TileFormats(&list);
    EXPECT_EQ(formats, (std::vector<std::string>{"raw", "hff"}));
    EXPECT_TRUE(NewLayer_TileFormats(nullptr).empty());

    // Case is ignored and the result is a position in the list.
    EXPECT_EQ(NewLayer_PickFormat(formats, "HFF"), 1);
    EXPECT_EQ(NewLayer_PickFormat(formats, "png"), 0) << "a format the list lacks falls back to the first";
    EXPECT_EQ(NewLayer_PickFormat(formats, ""), 0);
    // The search goes on after a hit: "a" matches positions 0 and 2, and the later one wins
    // although it differs in case.
    EXPECT_EQ(NewLayer_PickFormat({"a", "b", "A"}, "a"), 2) << "the last of equal entries";
    // An empty list has no first entry to fall back to, hence -1.
    EXPECT_EQ(NewLayer_PickFormat({}, "a"), -1);
}
