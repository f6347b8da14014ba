/*
 * Checks text helpers for dates, version numbers and byte sizes, mostly through tables of input
 * and expected output. CompareVersions is the one whose messages are read from LogEnv; the
 * clock-based functions can only be checked for their shape.
 */
#include <gtest/gtest.h>
#include <regex>

#include "base/TextUtils.h"
#include "support/LogEnv.h"

using m4tr::test::LogEnv;

TEST(TextUtils, ParseDateStrReadsDayMonthYear)
{
    const struct
    {
        const char* Text;
        bool Ok;
        int Year, Month, Day;
    } cases[] = {
        {"5-Mar-2012", true, 2012, 3, 5},
        {"05 september 1999", true, 1999, 9, 5}, // four-digit years stay as they are
        {"1-Sept-19", true, 2019, 9, 1},
        {"31-12-99", true, 2099, 12, 31},
        {"Mar-5-2012", true, 2012, 5, 0}, // month first: day 0, the day read as month
        {"5-Foo-2012", false, 0, 0, 0},
        {"5-Mar-2012-1", false, 0, 0, 0},
        {"5--2012", false, 0, 0, 0},
        {"5-Mar", false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        int y = 0, m = 0, d = 0;
        EXPECT_EQ(ParseDateStr(c.Text, y, m, d), c.Ok) << c.Text;
        // After a failed parse the three numbers are not checked, so callers should not count on
        // them.
        if (c.Ok)
        {
            EXPECT_EQ(y, c.Year) << c.Text;
            EXPECT_EQ(m, c.Month) << c.Text;
            EXPECT_EQ(d, c.Day) << c.Text;
        }
    }
}

TEST(TextUtils, CompareVersionsComparesFourNumbers)
{
    LogEnv log;
    // The result names the greater side, 1 or 2, with 0 for equal and -1 for unreadable text.
    // Parts compare as numbers: 2 is below 16.
    EXPECT_EQ(CompareVersions("2.9.4", "16.01.0"), 2);
    EXPECT_EQ(CompareVersions("16.01.0", "2.9.4"), 1);
    EXPECT_EQ(CompareVersions("2.9", "2.9.0.0"), 0);
    EXPECT_EQ(CompareVersions("2.9.1.5", "2.9.1.4.9"), 1); // a fifth part is ignored
    EXPECT_EQ(CompareVersions("2.10a", "2.9"), 1);           // non-digits end a number
    EXPECT_TRUE(log.LogView.Texts().empty());

    EXPECT_EQ(CompareVersions("", "2.9"), -1);
    EXPECT_EQ(CompareVersions("2.9", ".1"), -1);
    EXPECT_EQ(log.LogView.Texts(), (std::vector<std::string>{"CompareVersions error:\r\n - can't resolve string1\r\n",
                                                             "CompareVersions error:\r\n - can't resolve string2\r\n"}));
}

TEST(TextUtils, FormatByteSizeUsesTheLargestExactUnitUpToGB)
{
    const struct
    {
        int64_t Bytes;
        const char* Text;
    } cases[] = {
        {1023, "1023 bytes"},
        {-5, "-5 bytes"},
        {1024, "1kB"},
        {1536, "1.500kB"},
        {3 * (1LL << 20), "3MB"},
        {(1LL << 30) + (1LL << 29), "1.500GB"},
        {5 * (1LL << 40) + 1, "5120.000GB"},
        {3 * (1LL << 40), "3072.000GB"},
    };
    for (const auto& c : cases)
    {
        std::string out;
        FormatByteSize(c.Bytes, out);
        EXPECT_EQ(out, c.Text) << c.Bytes;
    }
}

TEST(TextUtils, DateAndTimeTextsHaveTwoDigitFields)
{
    std::string date, time;
    GetDateStr(date);
    GetTimeStr(time);
    EXPECT_TRUE(std::regex_match(date, std::regex("[0-3][0-9]-[01][0-9]-[0-9]{4}"))) << date;
    EXPECT_TRUE(std::regex_match(time, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))) << time;
}
