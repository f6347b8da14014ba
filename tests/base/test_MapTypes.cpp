/*
 * Checks how integer map type codes relate to their short names, long names and pixel sizes. The
 * code-based tests start from a number and ask for names and size, counting LogEnv's boxes to tell
 * a silent answer from a reported one. The name-based tests run the other way, from text to code
 * or from one name form to the other. Lookups return a bool and write through a string reference,
 * so the failure cases also check that the string keeps its old content.
 */
#include <gtest/gtest.h>
#include <string>

#include "base/MapTypes.h"
#include "support/LogEnv.h"

TEST(MapTypes, CodesHaveNamesAndPixelSizesThatRoundTrip)
{
    m4tr::test::LogEnv env(false);
    struct Case
    {
        int code;
        const char* shortName;
        const char* longName;
        int pixelSize;
    };
    // Code and size are separate values: codes 1 to 4 equal their size, but 20 and 41 both have
    // size 4.
    const Case cases[] = {
        {1, "BYTE", "BYTE", 1},
        {2, "WORD", "WORD", 2},
        {3, "RGB", "RGB", 3},
        {4, "RGBA", "RGBA", 4},
        {10, "DM", "Design map", 10},
        {20, "HF", "Heightfield", 4},
        {30, "TN", "Terrain normals", 3},
        {40, "AM", "Attributes map", 2},
        {41, "DWORD", "DWORD", 4},
        {50, "WM", "Water map", 8},
        {52, "AuxWM", "Auxiliary water map", 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shortName);
        std::string s, l, s2;
        // ASSERT ends the whole test at the first missing name, because the comparisons below need
        // the filled strings.
        ASSERT_TRUE(GetMapTypeName(c.code, false, s));
        ASSERT_TRUE(GetMapTypeName(c.code, true, l));
        ASSERT_TRUE(GetMapTypeShortName(c.code, s2));
        EXPECT_EQ(s, c.shortName);
        EXPECT_EQ(l, c.longName);
        EXPECT_EQ(s2, c.shortName);
        EXPECT_EQ(PixelMemSizeOf(c.code), c.pixelSize);
        // The strings just returned are fed back, which closes the loop: 20 gives "HF" and
        // "Heightfield", and both must give 20 again.
        EXPECT_EQ(GetMapTypeFromName(s), c.code);
        EXPECT_EQ(GetMapTypeFromName(l), c.code);
    }
    EXPECT_EQ(env.Boxes.Count(), 0u);
}

TEST(MapTypes, UserSizedMapHasNamesButNoPixelSize)
{
    m4tr::test::LogEnv env(false);
    std::string s, l;
    ASSERT_TRUE(GetMapTypeName(5, false, s));
    ASSERT_TRUE(GetMapTypeName(5, true, l));
    EXPECT_EQ(s, "USER");
    EXPECT_EQ(l, "User defined");
    EXPECT_EQ(GetMapTypeFromName("user"), 5);
    // The long form does not lead back to 5; 0 is the answer for a name without a code.
    EXPECT_EQ(GetMapTypeFromName("User defined"), 0);

    // The 0 returned here equals the one for an unknown code; only the box tells a custom map
    // apart.
    EXPECT_EQ(PixelMemSizeOf(5), 0);
    const auto boxes = env.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "PixelMemSizeOf error\r\n - cannot get pixel size for custom map");
}

TEST(MapTypes, UnknownCodesHaveNoNameAndSizeZeroWithoutReport)
{
    m4tr::test::LogEnv env(false);
    // Most of these sit right beside a known code, such as 11 after 10 or 51 between 50 and 52, so
    // a lookup by range would fail here.
    for (int code : {0, 6, 11, 42, 51, 53, -1, 1000})
    {
        std::string out = "untouched";
        EXPECT_FALSE(GetMapTypeName(code, false, out)) << code;
        EXPECT_FALSE(GetMapTypeName(code, true, out)) << code;
        EXPECT_FALSE(GetMapTypeShortName(code, out)) << code;
        EXPECT_EQ(out, "untouched");
        EXPECT_EQ(PixelMemSizeOf(code), 0) << code;
    }
    EXPECT_EQ(env.Boxes.Count(), 0u);
}

TEST(MapTypes, NamesReadAsTypeCodesWithoutRegardToCase)
{
    struct Case
    {
        const char* name;
        int code;
    };
    // Several names may share a code: "heightfield", "float" and "WS" all read as 20, whose own
    // short name is "HF". The rows with 0 show that the whole name must match, since a trailing
    // space, a missing ending or an extra letter is enough to fail.
    const Case cases[] = {
        {"heightfield", 20},
        {"16BIT", 2},
        {"24bit", 3},
        {"float", 20},
        {"Rgba", 4},
        {"dword", 41},
        {"design MAP", 10},
        {"auxwm", 52},
        {"WS", 20},
        {"SH", 1},
        {"lm", 3},
        {"SpecLM", 3},
        {"tx", 3},
        {"User defined", 0},
        {"Salinity map", 0},
        {"Light map", 0},
        {"", 0},
        {"HF ", 0},
        {"H", 0},
        {"Heightfields", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetMapTypeFromName(c.name), c.code) << '"' << c.name << '"';
}

TEST(MapTypes, MapNamesTranslateBetweenShortAndLongForms)
{
    struct Case
    {
        const char* shortName;
        const char* longName;
    };
    const Case cases[] = {
        {"DM", "Design map"},
        {"HF", "Heightfield"},
        {"WM", "Water map"},
        {"AuxWM", "Auxiliary water map"},
        {"WS", "Salinity map"},
        {"AM", "Attributes map"},
        {"VM", "Vegetation map"},
        {"TN", "Terrain normals"},
        {"SH", "Shadow map"},
        {"LM", "Light map"},
        {"SpecLM", "Specular light map"},
        {"TX", "Texture map"},
    };
    for (const Case& c : cases)
    {
        std::string out;
        // The bool picks the direction: true turns a short name into the long one, false does the
        // reverse.
        ASSERT_TRUE(TranslateMapName(c.shortName, true, out)) << c.shortName;
        EXPECT_EQ(out, c.longName);
        ASSERT_TRUE(TranslateMapName(c.longName, false, out)) << c.longName;
        EXPECT_EQ(out, c.shortName);
    }

    std::string out;
    // The result carries the table's spelling, whatever case the caller used.
    for (const char* spelling : {"speclm", "SPECLM", "sPeClM"})
    {
        ASSERT_TRUE(TranslateMapName(spelling, true, out)) << spelling;
        EXPECT_EQ(out, "Specular light map");
    }
    ASSERT_TRUE(TranslateMapName("terrain NORMALS", false, out));
    EXPECT_EQ(out, "TN");

    out = "untouched";
    EXPECT_FALSE(TranslateMapName("XX", true, out));
    EXPECT_FALSE(TranslateMapName("Heightfield", true, out)); // a long name is no short name
    EXPECT_FALSE(TranslateMapName("HF", false, out));         // and the other way round
    EXPECT_EQ(out, "untouched");
}
