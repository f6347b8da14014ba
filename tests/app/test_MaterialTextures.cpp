/*
 * Loads image files through a material and checks the colours that sampling gives back. The
 * fixture registers the variable types and points Paths.M4TR.Resources at a folder of its own, so
 * the relative texture names of the material and its layer resolve under Climates. One test writes
 * bitmaps there, loads them and samples wrapped, compressed and strata colours; the other gives
 * the map loader a file it cannot read and looks for the recorded error.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/ClimateTypes.h"
#include "app/TexMapOps.h"
#include "imagecodec/BmpCodec.h"
#include "maps/CMapWrap.h"
#include "maps/MapsRegister.h"
#include "support/ErrorRecorder.h"
#include "vars/CFileConfig.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace fs = std::filesystem;

namespace
{
// Materials with the operations of map storage, loading real image files.
class MaterialTextures : public ::testing::Test
{
  protected:
    // The static is initialised once per process, and a failure is remembered, so later tests of
    // the fixture stop at the assertion as well.
    void SetUp() override
    {
        // Other tests of this program may have registered them already.
        static const bool registered = (VARFAC_IsTypeRegistered(VarID_buffer) || VARS_RegisterDataTypes()) &&
                                       (VARFAC_IsTypeRegistered(VarID_FileConfig) || VARS_RegisterFileConfigType()) &&
                                       (VARFAC_IsTypeRegistered(VarID_map) || MAPS_RegisterTypes()) &&
                                       (VARFAC_IsTypeRegistered(VarID_climate) || APP_RegisterClimateTypes());
        ASSERT_TRUE(registered);
        Climates = m_Errors.Root() / "Resources" / "Climates";
        fs::create_directories(Climates);
        const std::string res = (m_Errors.Root() / "Resources").string();
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &res));
    }
    // The settings tree outlives the fixture, so the path must not stay behind for other tests.
    void TearDown() override { SettingsTree().DeleteItemA("Paths"); }

    // Red rises by 40 per column and green by 40 per row. Both fit a byte up to index 6 (240);
    // index 7 would give 280 and wrap to 24.
    static Raster Gradient(int w, int h)
    {
        Raster image;
        image.Width = w;
        image.Height = h;
        image.Channels = 3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.Pixels.insert(image.Pixels.end(),
                                    {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 40), 200});
        return image;
    }

    m4tr::test::ErrorRecorder m_Errors;
    fs::path Climates;
};
} // namespace

TEST_F(MaterialTextures, MaterialLoadsItsBmpTexturesThroughMapStorage)
{
    fs::create_directories(Climates / "Textures");
    Raster plain;
    plain.Width = plain.Height = 2;
    plain.Channels = 3;
    plain.Pixels = {100, 0, 0, 100, 0, 0, 100, 0, 0, 100, 0, 0};
    std::string reason;
    ASSERT_TRUE(BMP_WriteImage((Climates / "Textures" / "red.bmp").string(), plain, reason)) << reason;
    ASSERT_TRUE(BMP_WriteImage((Climates / "strata.bmp").string(), Gradient(1, 4), reason)) << reason;

    CMaterial m;
    m.Name = "Red";
    CTexLayer* pLayer = nullptr;
    ASSERT_TRUE(m.AddLayer(&pLayer));
    pLayer->TexFileName = "Textures/red.bmp";
    pLayer->TexEnabled = true;
    m.StrataEnabled = true;
    m.StrataFileName = "strata.bmp";
    ASSERT_TRUE(m.LoadTextures());
    ASSERT_NE(pLayer->GetTexMap(), nullptr);
    EXPECT_TRUE(pLayer->GetTexMap()->GetWrapFlag());
    EXPECT_EQ(pLayer->GetTexMap()->GetMapType(), 3);

    colour out{};
    // The image is 2 by 2, so both coordinates lie outside it. Its pixels are all alike, so the
    // expected red holds whichever one is picked.
    ASSERT_TRUE(m.GetTexCol(5, 7, 1, out)); // wraps
    EXPECT_EQ(out.r, 100);
    ASSERT_TRUE(m.GetTexCol(3, 1, 2, out)); // compressed: a bilinear sample
    EXPECT_EQ(out.r, 100);
    // Strata rise from the image's bottom row: altitude 2 of four rows is the
    // second row from the top.
    ASSERT_TRUE(m.GetStrataCol(2.0f, out));
    // Gradient(1, 4) has the greens 0, 40, 80, 120 from the top, so altitudes 0, 1, 2 give 120,
    // 80, 40.
    EXPECT_EQ(out.g, 40);
    EXPECT_TRUE(m_Errors.Texts().empty());

    m.FreeTextures();
    EXPECT_FALSE(pLayer->HasTexPixels());
}

TEST_F(MaterialTextures, FileWithoutAFormatIsReported)
{
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // load.
    std::ofstream(Climates / "t.png") << "not really";
    CMapWrap map;
    EXPECT_FALSE(TEXMAPS_LoadMapFile((Climates / "t.png").string(), &map, 3, 1.0f, true, false));
    const std::vector<std::string> texts = m_Errors.Texts();
    // rfind with position 0 tests for a prefix; the path that follows is left open.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.rfind("TEXMAPS_LoadMapFile error:\r\n - no map file format for", 0) == 0;
    }));
}
