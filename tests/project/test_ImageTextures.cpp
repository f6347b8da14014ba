// The shipped texture images of the default materials load through the
// image-file plug-in when it is loaded, and through our own BMP reader when
// it is not, to the same pixels.
#include <filesystem>
#include <vector>

#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "app/TexMapOps.h"
#include "host/CExtManager.h"
#include "maps/CMapWrap.h"
#include "vars/VarFactory.h"

using m4tr::test::LoadedPlugins;
using m4tr::test::ProjectTest;
namespace fs = std::filesystem;

namespace
{
// Reads each default texture twice through the same material loading call, first with no plug-in
// loaded and then with M4TRio_Image loaded, and compares the pixel bytes. The log tells which
// reader served a file. The order matters: the first pass supplies the reference pixels and
// expects no plug-in entry in the log.
class ImageTextures : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        if (const std::string missing = LoadedPlugins::Missing({"M4TRio_Image"}); !missing.empty())
            GTEST_SKIP() << "the plug-in M4TRio_Image is not built: " << missing;
        // A function-local static is initialised once per process, so later tests reuse the result
        // instead of registering the types again.
        static const bool types = VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes();
        ASSERT_TRUE(types);
    }
    void TearDown() override
    {
        // GoogleTest also runs TearDown after a skip in SetUp, so this can be reached with no
        // plug-in loaded.
        Plugins.Unload();
        ProjectTest::TearDown();
    }

    static std::vector<fs::path> ShippedTextures()
    {
        const fs::path folder = fs::path(M4TR_TEST_DATA_DIR) / ".." / ".." / "resources" / "Resources (default)" /
                                "Climates" / "Textures";
        std::vector<fs::path> files;
        // The iteration order is unspecified and every entry is taken, so any file added to this
        // folder must load as a texture.
        for (const auto& entry : fs::directory_iterator(folder))
            files.push_back(entry.path());
        return files;
    }
    // Loads the texture as materials do; its pixels, or none on failure.
    static std::vector<uint8_t> LoadTexture(const fs::path& file)
    {
        CMapWrap map;
        if (!TEXMAPS_LoadMapFile(file.string(), &map, 3, 1.0f, true, false))
            return {};
        EXPECT_EQ(map.GetMapType(), 3);
        EXPECT_TRUE(map.GetWrapFlag());
        std::vector<uint8_t> pixels;
        // Rows are appended top index first, three bytes a pixel: in a map 4 wide, pixel (1, 2)
        // starts at byte 3 * (2 * 4 + 1) = 27.
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                uint8_t rgb[3] = {};
                EXPECT_TRUE(map.GetPixel(x, y, rgb));
                pixels.insert(pixels.end(), rgb, rgb + 3);
            }
        return pixels;
    }
    bool LoadedByPlugin(const fs::path& file) { return LogContains("CExtDLL::LoadMapFile loaded '" + file.string()); }

    LoadedPlugins Plugins;
};
} // namespace

TEST_F(ImageTextures, DefaultTexturesLoadThroughTheProviderWhenLoadedElseThroughOurBmpReader)
{
    const std::vector<fs::path> files = ShippedTextures();
    ASSERT_FALSE(files.empty());
    std::vector<std::vector<uint8_t>> own;
    for (const fs::path& file : files)
    {
        SCOPED_TRACE(file.string());
        own.push_back(LoadTexture(file));
        // Without this check, a file that failed in both passes would compare equal below, as two
        // empty vectors.
        EXPECT_FALSE(own.back().empty());
        EXPECT_FALSE(LoadedByPlugin(file));
    }
    EXPECT_TRUE(Errors().empty());

    ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"M4TRio_Image"}));
    // Both passes walk the same list, so index i pairs a file with its own reference pixels.
    for (size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE(files[i].string());
        EXPECT_EQ(LoadTexture(files[i]), own[i]);
        EXPECT_TRUE(LoadedByPlugin(files[i]));
    }
    EXPECT_TRUE(Errors().empty());
}
