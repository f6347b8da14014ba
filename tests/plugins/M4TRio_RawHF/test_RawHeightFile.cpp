// The samples of ".r32" and ".raw" files: byte order, row order, the fit
// of the 16-bit modes and the size a file must have to load.
#include <cstring>
#include <gtest/gtest.h>

#include "RawHeightFile.h"

namespace
{
float FloatAt(const std::string& bytes, size_t index)
{
    uint32_t v = 0;
    // The lowest byte comes first whatever the host's byte order. The cast to unsigned char
    // matters: a signed char 0x80 would widen to 0xFFFFFF80 and set all the higher bits of v.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[index * 4 + i])) << (8 * i);
    float f = 0.0f;
    std::memcpy(&f, &v, 4);
    return f;
}

unsigned ShortAt(const std::string& bytes, size_t index)
{
    // The same cast keeps bytes from 0x80 up positive, so the result stays within 0 to 65535.
    return static_cast<unsigned char>(bytes[index * 2]) | (static_cast<unsigned char>(bytes[index * 2 + 1]) << 8);
}
} // namespace

TEST(RawHeightFile, R32IsLittleEndianFloatsRowByRowAndInvertYReversesTheRows)
{
    // 3 x 2: map row 0 is 1 2 3, row 1 is -4.5 5 6.
    const std::vector<float> values = {1, 2, 3, -4.5f, 5, 6};
    const std::string plain = rawhf::EncodeR32(values, 3, 2, false);
    ASSERT_EQ(plain.size(), 24u);
    // 1.0f is 0x3F800000: its lowest byte comes first.
    EXPECT_EQ(std::string(plain.data(), 4), std::string("\x00\x00\x80\x3F", 4));
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(FloatAt(plain, i), values[i]) << i;

    // Only the order of rows changes, not the order within a row: the file starts with map row 1,
    // so index 0 is -4.5 and map row 0 starts at index 3, one width further on.
    const std::string inverted = rawhf::EncodeR32(values, 3, 2, true);
    EXPECT_EQ(FloatAt(inverted, 0), -4.5f);
    EXPECT_EQ(FloatAt(inverted, 3), 1.0f);
}

TEST(RawHeightFile, SquareFilesReadBackAsWritten)
{
    const std::vector<float> values = {0.5f, -2.0f, 1e6f, 7.25f};
    for (const bool invert : {false, true})
    {
        std::vector<float> back;
        int32_t side = 0;
        // The decoder is given no size and works the side out from the length: 16 bytes are 4
        // floats, so the side is 2.
        ASSERT_TRUE(rawhf::DecodeR32(rawhf::EncodeR32(values, 2, 2, invert), invert, back, side));
        EXPECT_EQ(side, 2);
        EXPECT_EQ(back, values) << "invert " << invert;
    }
    // Read with the other orientation the rows come back swapped.
    std::vector<float> back;
    int32_t side = 0;
    ASSERT_TRUE(rawhf::DecodeR32(rawhf::EncodeR32(values, 2, 2, false), true, back, side));
    EXPECT_EQ(back, (std::vector<float>{1e6f, 7.25f, 0.5f, -2.0f}));
}

TEST(RawHeightFile, FullScaleSpreadsTheRangeOverAllSixteenBitSteps)
{
    // A range of 655.35 over 65535 steps makes one step 0.01. The middle value falls at step
    // 32767.5, so either neighbour is accepted below.
    const std::vector<float> values = {100.0f, 100.0f + 655.35f / 2.0f, 100.0f + 655.35f, 250.0f};
    const rawhf::SampleFit fit = rawhf::FullScaleFit(100.0f, 100.0f + 655.35f);
    EXPECT_FLOAT_EQ(fit.Offset, 100.0f);
    EXPECT_NEAR(fit.Scale, 0.01f, 1e-6f);
    const std::string bytes = rawhf::EncodeRaw16(values, 2, 2, false, fit);
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(ShortAt(bytes, 0), 0u);
    EXPECT_NEAR(ShortAt(bytes, 1), 32768u, 1u);
    EXPECT_EQ(ShortAt(bytes, 2), 65535u);
    std::vector<float> back;
    int32_t side = 0;
    ASSERT_TRUE(rawhf::DecodeRaw16(bytes, false, fit, back, side));
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(back[i], values[i], fit.Scale) << i;

    // A flat map has no range: every sample is 0 and reads back as its height.
    const rawhf::SampleFit flat = rawhf::FullScaleFit(12.0f, 12.0f);
    // Dividing the zero range by the steps would give a scale of 0; the fit has to be 1 here.
    EXPECT_EQ(flat.Scale, 1.0f);
    EXPECT_EQ(rawhf::EncodeRaw16({12.0f}, 1, 1, false, flat), std::string(2, '\0'));
}

TEST(RawHeightFile, MetresAreClampedToTheSixteenBitRange)
{
    // NaN compares false with both bounds, so a plain clamp can let it through, and converting it
    // to an integer is undefined in C++. It has to come out as 0.
    const std::vector<float> values = {-5.0f, 12.4f, 70000.0f, std::nanf("")};
    const std::string bytes = rawhf::EncodeRaw16(values, 2, 2, false, rawhf::SampleFit{});
    EXPECT_EQ(ShortAt(bytes, 0), 0u);
    EXPECT_EQ(ShortAt(bytes, 1), 12u);
    EXPECT_EQ(ShortAt(bytes, 2), 65535u);
    EXPECT_EQ(ShortAt(bytes, 3), 0u);
}

TEST(RawHeightFile, OnlySquaresOfWholeSamplesLoad)
{
    // Side 0 means refused, which includes the empty file. 18 bytes of 2 are 9 samples, side 3; 12
    // bytes of 4 are 3 samples, no square; 7 bytes are no whole number of 2-byte samples.
    const struct
    {
        size_t Bytes;
        size_t SampleSize;
        int32_t Side;
    } cases[] = {
        {0, 4, 0}, {4, 4, 1}, {16, 4, 2}, {12, 4, 0}, {18, 2, 3}, {7, 2, 0}, {513 * 513 * 2, 2, 513}, {513 * 512 * 2, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rawhf::SquareSide(c.Bytes, c.SampleSize), c.Side) << c.Bytes << " / " << c.SampleSize;
    std::vector<float> values;
    int32_t side = 0;
    // Both inputs hold three whole samples, so it is the missing square that makes the decoders
    // fail.
    EXPECT_FALSE(rawhf::DecodeR32(std::string(12, '\0'), false, values, side));
    EXPECT_FALSE(rawhf::DecodeRaw16(std::string(6, '\0'), false, rawhf::SampleFit{}, values, side));
}
