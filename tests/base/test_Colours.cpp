/*
 * Checks GetColour, which turns an 8-bit key into a COLORREF. One test compares a table of keys
 * with their colours and wants no message box, the other feeds unaccepted keys and wants black
 * plus one error box each. Both leave the log closed, because an error then becomes a box that can
 * be counted.
 */
#include <gtest/gtest.h>
#include <string>

#include "base/Colours.h"
#include "support/LogEnv.h"

namespace
{
// Packs red into the lowest byte, so Rgb(0, 0, 25) gives 0x190000.
COLORREF Rgb(int r, int g, int b)
{
    return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}
} // namespace

TEST(GetColour, KeysFollowTheirRamps)
{
    m4tr::test::LogEnv env(false);
    struct Case
    {
        int key;
        COLORREF expected;
    };
    // Ramp values are cut, not rounded: key 23 is 0.3 * 255 = 76.5, stored as 76.
    const Case cases[] = {
        {0, Rgb(0, 0, 0)},         {10, Rgb(255, 255, 255)},  {5, Rgb(127, 127, 127)},
        {11, Rgb(0, 0, 25)},       {20, Rgb(0, 0, 255)},      {23, Rgb(0, 76, 0)},
        {34, Rgb(102, 0, 0)},      {47, Rgb(0, 178, 178)},    {59, Rgb(229, 0, 229)},
        {61, Rgb(25, 25, 0)},      {72, Rgb(0, 25, 51)},      {86, Rgb(0, 153, 76)},
        {93, Rgb(38, 0, 76)},      {104, Rgb(102, 0, 51)},    {118, Rgb(102, 204, 0)},
        {129, Rgb(229, 114, 0)},   {137, Rgb(178, 44, 0)},    {145, Rgb(127, 95, 0)},
        {150, Rgb(255, 191, 0)},   {240, Rgb(80, 80, 255)},   {241, Rgb(80, 255, 80)},
        {242, Rgb(255, 80, 80)},   {243, Rgb(120, 255, 255)}, {245, Rgb(255, 120, 255)},
        {246, Rgb(255, 255, 120)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetColour(std::uint8_t(c.key)), c.expected) << "key " << c.key;
    EXPECT_EQ(env.Boxes.Count(), 0u);
}

TEST(GetColour, UnknownKeysAreReportedAndBlack)
{
    for (int key : {151, 200, 239, 244, 247, 255})
    {
        m4tr::test::LogEnv env(false);
        EXPECT_EQ(GetColour(std::uint8_t(key)), 0u) << "key " << key;
        const auto boxes = env.Boxes.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << "key " << key;
        EXPECT_EQ(boxes[0].Text,
                  "GetColour error:\r\n - invalid ColourKey value (" + std::to_string(key) + ")");
    }
}
