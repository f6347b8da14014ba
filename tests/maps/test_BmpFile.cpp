#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "MapsTestSupport.h"
#include "maps/BmpFile.h"
#include "maps/CMapWrap.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using m4tr::test::ReadFile;
using m4tr::test::WriteFile;

namespace
{
class BmpFileTest : public maps_test::MapsTest
{
  protected:
    void SetUp() override
    {
        MapsTest::SetUp();
        Dir = m_Env->Root() / "bmp";
        fs::create_directories(Dir);
    }
    static BmpImage Gradient(int w, int h)
    {
        BmpImage image;
        image.Width = w;
        image.Height = h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.Rgb.insert(image.Rgb.end(), {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 40), 200});
        return image;
    }

    fs::path Dir;
};

TEST_F(BmpFileTest, BmpRoundTripPadsRowsAndStoresThemBottomUp)
{
    const BmpImage image = Gradient(3, 2);
    const fs::path file = Dir / "g.bmp";
    ASSERT_TRUE(BMP_WriteImage(file.string(), image));
    const std::string bytes = ReadFile(file);
    ASSERT_EQ(bytes.size(), 54u + 2 * 12); // 9 bytes of pixels + 3 of padding per row
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // The first stored row is the bottom one (y = 1), blue first.
    EXPECT_EQ(static_cast<uint8_t>(bytes[54]), 200);
    EXPECT_EQ(static_cast<uint8_t>(bytes[55]), 40);
    EXPECT_EQ(static_cast<uint8_t>(bytes[56]), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1) << "nothing is left beside it";

    BmpImage back;
    ASSERT_TRUE(BMP_ReadImage(file.string(), back));
    EXPECT_EQ(back.Width, 3);
    EXPECT_EQ(back.Height, 2);
    EXPECT_EQ(back.Rgb, image.Rgb);

    // The same image stored top-down (negative height) reads the same.
    std::string topDown = bytes;
    const int32_t negative = -2;
    std::memcpy(&topDown[22], &negative, 4);
    topDown.replace(54, 24, bytes.substr(66, 12) + bytes.substr(54, 12));
    WriteFile(Dir / "t.bmp", topDown);
    BmpImage flipped;
    ASSERT_TRUE(BMP_ReadImage((Dir / "t.bmp").string(), flipped));
    EXPECT_EQ(flipped.Rgb, image.Rgb);
}

TEST_F(BmpFileTest, MalformedBmpFilesAreRefused)
{
    ASSERT_TRUE(BMP_WriteImage((Dir / "ok.bmp").string(), Gradient(4, 4)));
    const std::string good = ReadFile(Dir / "ok.bmp");
    const auto with = [&](size_t at, const std::string& value) {
        std::string b = good;
        b.replace(at, value.size(), value);
        return b;
    };
    struct Case
    {
        const char* What;
        std::string Bytes;
    } cases[] = {
        {"truncated pixels", good.substr(0, good.size() - 5)},
        {"too short", good.substr(0, 30)},
        {"not a BMP", with(0, "XX")},
        {"32 bits", with(28, std::string("\x20\x00", 2))},
        {"compressed", with(30, std::string("\x01\x00\x00\x00", 4))},
        {"huge width", with(18, std::string("\xff\xff\xff\x7f", 4))},
        {"zero height", with(22, std::string("\x00\x00\x00\x00", 4))},
        {"offset past the end", with(10, std::string("\xff\xff\x00\x00", 4))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        WriteFile(Dir / "bad.bmp", c.Bytes);
        BmpImage image;
        m_Reports->Clear();
        EXPECT_FALSE(BMP_ReadImage((Dir / "bad.bmp").string(), image));
        EXPECT_TRUE(m_Reports->Has("BMP_ReadImage error:"));
    }
}

TEST_F(BmpFileTest, MapsOfRgbAndTerrainNormalsRoundTripThroughBmp)
{
    CMapWrap rgb;
    ASSERT_TRUE(rgb.InitMap(3, 3, 3));
    CMapWrap normals;
    ASSERT_TRUE(normals.InitMap(3, 3, 30));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            const uint8_t c[3] = {static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 50), 9};
            const int8_t n[3] = {static_cast<int8_t>(x * 60 - 127), static_cast<int8_t>(y * 60 - 60), 127};
            ASSERT_TRUE(rgb.SetPixel(x, y, c));
            ASSERT_TRUE(normals.SetPixel(x, y, n));
        }
    ASSERT_TRUE(BMP_SaveMapFile((Dir / "rgb.bmp").string(), rgb));
    ASSERT_TRUE(BMP_SaveMapFile((Dir / "tn.bmp").string(), normals));

    CMapWrap rgbBack, tnBack;
    ASSERT_TRUE(BMP_LoadMapFile((Dir / "rgb.bmp").string(), rgbBack, 3, 2.0f, true));
    ASSERT_TRUE(BMP_LoadMapFile((Dir / "tn.bmp").string(), tnBack, 30, 1.0f, false));
    EXPECT_TRUE(rgbBack.GetWrapFlag());
    EXPECT_FLOAT_EQ(rgbBack.GetHorizScale(), 2.0f);
    EXPECT_EQ(tnBack.GetMapType(), 30);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            uint8_t a[3], b[3];
            ASSERT_TRUE(rgb.GetPixel(x, y, a));
            ASSERT_TRUE(rgbBack.GetPixel(x, y, b));
            EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3));
            ASSERT_TRUE(normals.GetPixel(x, y, a));
            ASSERT_TRUE(tnBack.GetPixel(x, y, b));
            EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3));
        }
    // A failed read leaves the map as it was.
    EXPECT_FALSE(BMP_LoadMapFile((Dir / "none.bmp").string(), rgbBack, 3, 1.0f, true));
    EXPECT_EQ(rgbBack.GetWidth(), 3);
}

TEST_F(BmpFileTest, ShippedTexturesAreSmallReadableImages)
{
    const fs::path textures =
        fs::path(M4TR_TEST_DATA_DIR) / ".." / ".." / "resources" / "Resources (default)" / "Climates" / "Textures";
    int count = 0;
    for (const auto& entry : fs::directory_iterator(textures))
    {
        SCOPED_TRACE(entry.path().string());
        CMapWrap map;
        ASSERT_TRUE(BMP_LoadMapFile(entry.path().string(), map, 3, 1.0f, true));
        EXPECT_LE(fs::file_size(entry.path()), 4096u);
        ++count;
    }
    EXPECT_EQ(count, 7);
}
} // namespace
