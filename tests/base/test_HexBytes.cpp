/*
 * Checks the conversion between bytes and hex text in both directions, then runs each of the 256
 * byte values through both. The Decode helper also holds the rule that a failed HexStrToBytes
 * leaves its outputs untouched.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/HexBytes.h"

namespace
{
// Decodes into out, releasing the returned buffer as callers must.
bool Decode(const std::string& text, std::vector<unsigned char>& out)
{
    unsigned char* buf = nullptr;
    // No decode can yield a size of -1, so finding it afterwards shows that the call did not write
    // it.
    int size = -1;
    if (!HexStrToBytes(text, &buf, &size))
    {
        EXPECT_EQ(buf, nullptr) << "a failed decode must return no buffer";
        EXPECT_EQ(size, -1) << "a failed decode must leave the size alone";
        return false;
    }
    // The bytes are copied out before the buffer, which belongs to the caller, is freed.
    out.assign(buf, buf + size);
    std::free(buf);
    return true;
}
} // namespace

TEST(HexBytes, BytesBecomeUpperCaseDigitPairs)
{
    const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
    std::string text = "stale";
    EXPECT_TRUE(BytesToHexStr(bytes, 3, text));
    EXPECT_EQ(text, "00AB7F");

    // The old text must go even when the call fails, so it is set again before each attempt.
    text = "stale";
    EXPECT_FALSE(BytesToHexStr(bytes, 0, text));
    EXPECT_EQ(text, "");
    text = "stale";
    EXPECT_FALSE(BytesToHexStr(nullptr, 3, text));
    EXPECT_EQ(text, "");
}

TEST(HexBytes, TextDecodesSkippingSeparatorsAndRefusesBadDigits)
{
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(Decode("00ab\r\n 7f", bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0x00, 0xAB, 0x7F}));
    ASSERT_TRUE(Decode("FfEe", bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0xFF, 0xEE}));

    // An odd digit count, a foreign character and text without digits are all refused.
    for (const char* bad : {"ABC", "0G", "zz", "", " \r\n", "12-3"})
        EXPECT_FALSE(Decode(bad, bytes)) << '"' << bad << '"';

    unsigned char* buf = nullptr;
    int size = 0;
    EXPECT_FALSE(HexStrToBytes("00", nullptr, &size));
    EXPECT_FALSE(HexStrToBytes("00", &buf, nullptr));
}

TEST(HexBytes, RoundTripOfEveryByteValue)
{
    std::vector<unsigned char> all(256);
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = static_cast<unsigned char>(i);
    std::string text;
    ASSERT_TRUE(BytesToHexStr(all.data(), 256, text));
    std::vector<unsigned char> back;
    ASSERT_TRUE(Decode(text, back));
    EXPECT_EQ(back, all);
}
