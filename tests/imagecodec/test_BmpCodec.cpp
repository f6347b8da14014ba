// Our BMP codec: the layouts it writes, round trips of every channel count,
// the layouts of other writers it reads, and refusals of malformed files.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "imagecodec/BmpCodec.h"
#include "support/TempEnv.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using m4tr::test::ReadFile;
using m4tr::test::WriteFile;

namespace
{
// The test framework builds a new fixture for each test, so every test starts with its own
// environment and may reuse file names.
class BmpCodec : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Dir = m_Env.Root() / "bmp";
        fs::create_directories(Dir);
    }
    // Every channel of every pixel a different value.
    static Raster Pattern(int w, int h, int channels)
    {
        // The values run 11, 48, 85, 122 and so on, modulo 256. As 37 is odd, they repeat only
        // after 256 steps, and the largest image here has 60 bytes. Any swapped row, pixel or
        // channel therefore shows.
        Raster image;
        image.Width = w;
        image.Height = h;
        image.Channels = channels;
        for (int i = 0; i < w * h * channels; ++i)
            image.Pixels.push_back(static_cast<uint8_t>(i * 37 + 11));
        return image;
    }
    // Copies the bytes as they lie in memory, which gives the order of the file format on a
    // little-endian machine: 58 becomes 3a 00 00 00.
    static std::string Le32(uint32_t v)
    {
        std::string s(4, '\0');
        std::memcpy(s.data(), &v, 4);
        return s;
    }

    m4tr::test::TempEnv m_Env;
    fs::path Dir;
};

TEST_F(BmpCodec, Rgb24RoundTripPadsRowsAndStoresThemBottomUp)
{
    Raster image = Pattern(3, 2, 3);
    const fs::path file = Dir / "g.bmp";
    std::string reason;
    ASSERT_TRUE(BMP_WriteImage(file.string(), image, reason)) << reason;
    const std::string bytes = ReadFile(file);
    // The 54 bytes before the pixels are the file header of 14 and the info header of 40.
    ASSERT_EQ(bytes.size(), 54u + 2 * 12); // 9 bytes of pixels + 3 of padding per row
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // The first stored row is the bottom one (y = 1), blue first.
    EXPECT_EQ(static_cast<uint8_t>(bytes[54]), image.Pixels[9 + 2]);
    // Row 1 begins at 3 * 3 = 9 in the raster, which holds red, green, blue. Blue is therefore at
    // 11 and red, the third byte stored, at 9.
    EXPECT_EQ(static_cast<uint8_t>(bytes[56]), image.Pixels[9]);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1) << "nothing is left beside it";

    Raster back;
    ASSERT_TRUE(BMP_ReadImage(file.string(), back, reason)) << reason;
    EXPECT_EQ(back.Width, 3);
    EXPECT_EQ(back.Height, 2);
    EXPECT_EQ(back.Channels, 3);
    EXPECT_EQ(back.Pixels, image.Pixels);

    // The same image stored top-down (negative height) reads the same.
    std::string topDown = bytes;
    // The height field is at byte 22, after 14 bytes of file header, 4 of header size and 4 of
    // width.
    topDown.replace(22, 4, Le32(static_cast<uint32_t>(-2)));
    // Swaps the two padded rows of 12 bytes at 54 and 66. Both parts are taken from the untouched
    // original, so neither overwrites the other.
    topDown.replace(54, 24, bytes.substr(66, 12) + bytes.substr(54, 12));
    WriteFile(Dir / "t.bmp", topDown);
    Raster flipped;
    ASSERT_TRUE(BMP_ReadImage((Dir / "t.bmp").string(), flipped, reason)) << reason;
    EXPECT_EQ(flipped.Pixels, image.Pixels);
}

TEST_F(BmpCodec, GreyAndAlphaImagesKeepTheirChannels)
{
    struct Case
    {
        int Channels;
        uint16_t Bits;
        // Grey carries a palette of 256 entries of 4 bytes, so its pixels start at 1078. The image
        // with alpha has a longer header of 108 bytes and no palette, so they start at 122.
        size_t DataOffset;
    };
    for (const Case& c : {Case{1, 8, 14 + 40 + 1024}, Case{4, 32, 14 + 108}})
    {
        SCOPED_TRACE(c.Channels);
        const Raster image = Pattern(5, 3, c.Channels);
        const fs::path file = Dir / "c.bmp";
        std::string reason;
        ASSERT_TRUE(BMP_WriteImage(file.string(), image, reason)) << reason;
        const std::string bytes = ReadFile(file);
        uint16_t bits = 0;
        // Bits per pixel are at byte 28 and the pixel offset is at byte 10. They are copied out
        // because a plain byte buffer gives no alignment for wider reads.
        std::memcpy(&bits, &bytes[28], 2);
        EXPECT_EQ(bits, c.Bits);
        uint32_t offset = 0;
        std::memcpy(&offset, &bytes[10], 4);
        EXPECT_EQ(offset, c.DataOffset);
        // Rows are rounded up to 4 bytes. Five grey pixels take 8 bytes, giving 1078 + 24 = 1102
        // in all; five with alpha take exactly 20, giving 122 + 60 = 182.
        EXPECT_EQ(bytes.size(), c.DataOffset + 3 * ((5 * c.Bits / 8 + 3) / 4 * 4));
        Raster back;
        ASSERT_TRUE(BMP_ReadImage(file.string(), back, reason)) << reason;
        EXPECT_EQ(back.Channels, c.Channels);
        EXPECT_EQ(back.Pixels, image.Pixels);
    }
}

// Layouts that other programs write: a colour palette, and 32 bits with the
// fourth byte unused.
TEST_F(BmpCodec, ReadsColourPalettesAndUnmasked32BitImages)
{
    const Raster grey = Pattern(2, 2, 1);
    std::string reason;
    ASSERT_TRUE(BMP_WriteImage((Dir / "p.bmp").string(), grey, reason)) << reason;
    std::string palette = ReadFile(Dir / "p.bmp");
    // Entry 11 (the top left pixel's index) becomes blue 1, green 2, red 3.
    palette.replace(54 + 11 * 4, 3, std::string("\x01\x02\x03", 3));
    WriteFile(Dir / "p.bmp", palette);
    Raster colour;
    ASSERT_TRUE(BMP_ReadImage((Dir / "p.bmp").string(), colour, reason)) << reason;
    ASSERT_EQ(colour.Channels, 3);
    // One coloured entry is enough to turn the whole image into three channels. The second pixel
    // has index 48, whose entry is still the grey written by the codec.
    EXPECT_EQ(std::vector<uint8_t>(colour.Pixels.begin(), colour.Pixels.begin() + 6),
              (std::vector<uint8_t>{3, 2, 1, 48, 48, 48}));

    // 1 x 1, 32 bits, no masks: blue 10, green 20, red 30, then a zero.
    const std::string unmasked = std::string("BM") + Le32(58) + Le32(0) + Le32(54) + Le32(40) + Le32(1) + Le32(1) +
                                 std::string("\x01\x00\x20\x00", 4) + Le32(0) + Le32(4) + Le32(2835) + Le32(2835) +
                                 Le32(0) + Le32(0) + std::string("\x0a\x14\x1e\x00", 4);
    // The strings with zero bytes are built with an explicit length, as they would otherwise end
    // at the first zero. The size field is 54 + 4 = 58.
    WriteFile(Dir / "u.bmp", unmasked);
    Raster rgb;
    ASSERT_TRUE(BMP_ReadImage((Dir / "u.bmp").string(), rgb, reason)) << reason;
    EXPECT_EQ(rgb.Channels, 3);
    EXPECT_EQ(rgb.Pixels, (std::vector<uint8_t>{30, 20, 10}));
}

TEST_F(BmpCodec, MalformedFilesAreRefusedWithTheirReason)
{
    std::string reason;
    ASSERT_TRUE(BMP_WriteImage((Dir / "ok.bmp").string(), Pattern(4, 4, 3), reason));
    const std::string good = ReadFile(Dir / "ok.bmp");
    // Overwrites bytes in place in a copy, so the length stays the same and each case differs from
    // a good file in one spot only.
    const auto with = [&](size_t at, const std::string& value)
    {
        std::string b = good;
        b.replace(at, value.size(), value);
        return b;
    };
    // 32 bits with colour masks, the red one across two bytes.
    std::string oddMasks = with(28, std::string("\x20\x00\x03\x00\x00\x00", 6));
    // The mask covers bits 4 to 11. At 32 bits the 4 x 4 image would need 64 bytes of pixels and
    // the file has 48, so the masks have to be checked before the data is measured, or the reason
    // would be a different one.
    oddMasks.replace(54, 4, Le32(0x0ff0));
    struct Case
    {
        const char* What;
        std::string Bytes;
        // Looked for as a part of the message, so the rest of the wording is free to change.
        const char* Reason;
    } cases[] = {
        {"truncated pixels", good.substr(0, good.size() - 5), "pixel data missing or truncated"},
        {"too short", good.substr(0, 30), "not a BMP file"},
        {"not a BMP", with(0, "XX"), "not a BMP file"},
        {"16 bits", with(28, std::string("\x10\x00", 2)), "only uncompressed"},
        {"compressed", with(30, Le32(1)), "only uncompressed"},
        {"huge width", with(18, Le32(0x7fffffff)), "invalid image size"},
        {"zero height", with(22, Le32(0)), "invalid image size"},
        {"offset past the end", with(10, Le32(0xffff)), "pixel data missing or truncated"},
        {"header past the end", with(14, Le32(0xfffffff0)), "unsupported BMP header"},
        {"odd masks", oddMasks, "byte-aligned"},
    };
    // The huge width is still positive as a signed number, but its row size of three bytes per
    // pixel no longer fits in 32 bits.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        WriteFile(Dir / "bad.bmp", c.Bytes);
        Raster image;
        // A marker that no case has as its width, so a reader that fills in the header fields
        // before it refuses the file is caught.
        image.Width = 7;
        EXPECT_FALSE(BMP_ReadImage((Dir / "bad.bmp").string(), image, reason));
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
        EXPECT_NE(reason.find("bad.bmp"), std::string::npos) << reason;
        EXPECT_EQ(image.Width, 7) << "the image is left as it was";
    }
    Raster none;
    EXPECT_FALSE(BMP_ReadImage((Dir / "none.bmp").string(), none, reason));
    EXPECT_NE(reason.find("cannot open"), std::string::npos);

    // Two channels and a size that does not match the pixels are not written.
    Raster two = Pattern(2, 2, 2);
    EXPECT_FALSE(BMP_WriteImage((Dir / "two.bmp").string(), two, reason));
    // Three channels need 2 * 2 * 3 = 12 bytes, and one is taken away.
    Raster shortPixels = Pattern(2, 2, 3);
    shortPixels.Pixels.pop_back();
    EXPECT_FALSE(BMP_WriteImage((Dir / "short.bmp").string(), shortPixels, reason));
    // A refused write must not leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(Dir / "two.bmp") || fs::exists(Dir / "short.bmp"));
}
} // namespace
