/*
 * Checks how maps travel to and from BMP files, in both directions and for colour as well as
 * signed terrain normals. Each test works in a folder of its own under the temporary root: it
 * saves or writes an image there, loads it back and compares pixels byte by byte. Some steps go
 * through the map functions at both ends, others pair them with the plain image reader and writer,
 * because a fault made alike in saving and loading would cancel out in a round trip. The last test
 * instead loads the texture images that ship with the program.
 */
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "MapsTestSupport.h"
#include "maps/BmpFile.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

namespace fs = std::filesystem;

namespace
{
class BmpFileTest : public maps_test::MapsTest
{
  protected:
    void SetUp() override
    {
        // The base set-up has to come first, since m_Env is dereferenced right after it.
        MapsTest::SetUp();
        Dir = m_Env->Root() / "bmp";
        fs::create_directories(Dir);
    }
    fs::path Dir;
};

TEST_F(BmpFileTest, MapsOfRgbAndTerrainNormalsRoundTripThroughBmp)
{
    CMapWrap rgb;
    ASSERT_TRUE(rgb.InitMap(3, 3, 3));
    CMapWrap normals;
    // Three pixels of three bytes give 9-byte rows, which BMP pads to 12, so this width also
    // exercises the row padding.
    ASSERT_TRUE(normals.InitMap(3, 3, 30));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // The first channel follows x and the second y (0, 50, 100), with a constant third, so
            // swapped axes or channels would change the result.
            const uint8_t c[3] = {static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 50), 9};
            // x gives -127, -67, -7 and y gives -60, 0, 60, so both signs pass through the
            // unsigned bytes of the file.
            const int8_t n[3] = {static_cast<int8_t>(x * 60 - 127), static_cast<int8_t>(y * 60 - 60), 127};
            ASSERT_TRUE(rgb.SetPixel(x, y, c));
            ASSERT_TRUE(normals.SetPixel(x, y, n));
        }
    ASSERT_TRUE(BMP_SaveMapFile((Dir / "rgb.bmp").string(), rgb));
    ASSERT_TRUE(BMP_SaveMapFile((Dir / "tn.bmp").string(), normals));

    CMapWrap rgbBack, tnBack;
    ASSERT_TRUE(BMP_LoadMapFile((Dir / "rgb.bmp").string(), rgbBack, 3, 2.0f, true));
    ASSERT_TRUE(BMP_LoadMapFile((Dir / "tn.bmp").string(), tnBack, 30, 1.0f, false));
    // Wrap flag and scale come from the load call's arguments; the saved map was initialised
    // without them.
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
            // The signed normals are read into unsigned buffers here, which is enough because both
            // sides are compared as raw bytes.
            ASSERT_TRUE(normals.GetPixel(x, y, a));
            ASSERT_TRUE(tnBack.GetPixel(x, y, b));
            EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3));
        }
    // A failed read leaves the map as it was, with one report.
    m_Reports->Clear();
    // rgbBack still holds the 3x3 map from the earlier load, so a reader that freed its target
    // before opening the file would show up in the width.
    EXPECT_FALSE(BMP_LoadMapFile((Dir / "none.bmp").string(), rgbBack, 3, 1.0f, true));
    EXPECT_EQ(rgbBack.GetWidth(), 3);
    EXPECT_EQ(m_Reports->Count("BMP_LoadMapFile error:\r\n - cannot open"), 1u);
    EXPECT_EQ(m_Reports->Texts().size(), 1u);

    // A grey image becomes colour.
    Raster grey;
    grey.Width = 2;
    grey.Height = 1;
    grey.Channels = 1;
    // One byte per pixel: the single value 200 must come back as 200, 200, 200.
    grey.Pixels = {7, 200};
    std::string reason;
    ASSERT_TRUE(BMP_WriteImage((Dir / "grey.bmp").string(), grey, reason)) << reason;
    // The target is already initialised as 3x3 here, so a successful load also has to replace an
    // existing map.
    ASSERT_TRUE(BMP_LoadMapFile((Dir / "grey.bmp").string(), rgbBack, 3, 1.0f, true));
    uint8_t c[3];
    ASSERT_TRUE(rgbBack.GetPixel(1, 0, c));
    EXPECT_EQ(std::vector<uint8_t>(c, c + 3), (std::vector<uint8_t>{200, 200, 200}));
}

// The map runs bottom up and the image top down, as the view draws it: an
// image with a red top row and a blue bottom row loads with red in the map's
// last row, and a map saves with its last row at the top of the file, from
// RAM and from a mosaic alike.
TEST_F(BmpFileTest, TheImagesTopRowIsTheMapsLastRow)
{
    const std::vector<uint8_t> red{255, 0, 0}, grey{90, 90, 90}, blue{0, 0, 255};
    Raster image;
    image.Width = 5;
    image.Height = 3;
    image.Channels = 3;
    // Rows are appended top first, the order in which a Raster holds them, so red lands at the
    // start of Pixels.
    for (const auto* row : {&red, &grey, &blue})
        for (int x = 0; x < image.Width; ++x)
            image.Pixels.insert(image.Pixels.end(), row->begin(), row->end());
    std::string reason;
    ASSERT_TRUE(BMP_WriteImage((Dir / "in.bmp").string(), image, reason)) << reason;

    CMapWrap rgb, normals;
    ASSERT_TRUE(BMP_LoadMapFile((Dir / "in.bmp").string(), rgb, 3, 1.0f, false));
    ASSERT_TRUE(BMP_LoadMapFile((Dir / "in.bmp").string(), normals, 30, 1.0f, false));
    for (int x = 0; x < image.Width; ++x)
    {
        uint8_t c[3];
        ASSERT_TRUE(rgb.GetPixel(x, 2, c));
        EXPECT_EQ(std::vector<uint8_t>(c, c + 3), red);
        ASSERT_TRUE(rgb.GetPixel(x, 0, c));
        EXPECT_EQ(std::vector<uint8_t>(c, c + 3), blue);
        int8_t n[3];
        ASSERT_TRUE(normals.GetPixel(x, 2, n));
        // Normals are stored as the file byte minus 128: 255 becomes 127 and 0 becomes -128.
        EXPECT_EQ(std::vector<int>(n, n + 3), (std::vector<int>{127, -128, -128}));
    }

    // A 5x3 map in tiles of 2 needs 3x2 tiles, with the last column and last row only partly
    // covered, so saving has to cross tile borders and stop at the map's edge.
    auto mosaic = maps_test::MakeFileMosaic(Dir / "mosaic", 5, 3, 2, 8, false,
                                            std::make_shared<maps_test::TestTileFormat::Shared>(), MAPTYPE_RGB);
    ASSERT_TRUE(mosaic && mosaic->IsMosaic());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
        {
            uint8_t c[3];
            ASSERT_TRUE(rgb.GetPixel(x, y, c));
            ASSERT_TRUE(mosaic->SetPixel(x, y, c));
        }
    struct Case
    {
        const char* name;
        CMapWrap* map;
    };
    for (const Case& c : {Case{"ram.bmp", &rgb}, Case{"mosaic.bmp", mosaic.get()}, Case{"tn.bmp", &normals}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(BMP_SaveMapFile((Dir / c.name).string(), *c.map));
        Raster back;
        ASSERT_TRUE(BMP_ReadImage((Dir / c.name).string(), back, reason)) << reason;
        // Comparing with the original raster checks orientation without going through the map
        // loader. For the normals it also checks the way back, -128 to 0 and 127 to 255.
        EXPECT_EQ(back.Pixels, image.Pixels);
    }
}

TEST_F(BmpFileTest, ShippedTexturesAreSmallReadableImages)
{
    const fs::path textures =
        fs::path(M4TR_TEST_DATA_DIR) / ".." / ".." / "resources" / "Resources (default)" / "Climates" / "Textures";
    // Counted because an empty folder would otherwise pass without a single check. Adding or
    // removing a texture means changing the expected number below.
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
