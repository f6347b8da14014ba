// A project holding every map a project makes, saved and opened again
// through the real format plug-ins: the height fields in HFF, every other
// map in our own format, whole or as mosaics, with mip-maps.
#include <filesystem>
#include <string>
#include <vector>

#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "host/CExtManager.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapDefs.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using m4tr::test::LoadedPlugins;
using m4tr::test::ProjectTest;
namespace fs = std::filesystem;

namespace
{
// What the test needs to make one map and check it. pixelSize is the bytes per pixel, which sizes
// the buffers for GetPixel and SetPixel, so it has to fit the type.
struct ProjectMap
{
    const char* name;
    int type;
    int pixelSize;
    bool mosaic;
};
// "DM" and "TX" are made as mosaics, the others as whole maps in memory, so both ways of saving
// are covered.
const ProjectMap kMaps[] = {
    {"DM", 10, 10, true},  {"HF", 20, 4, false}, {"WM", 50, 8, false}, {"WS", 20, 4, false},
    {"AuxWM", 52, 8, false}, {"AM", 40, 2, false}, {"TN", 30, 3, false}, {"SH", 1, 1, false},
    {"LM", 3, 3, false},   {"SpecLM", 3, 3, false}, {"TX", 3, 3, true},
};
// A side of 64 with tiles of 32 gives two by two tiles, numbered from 0.
constexpr int kSide = 64;
constexpr int kNativeTile = 32;

// Pixel (x, y) of a map: every byte its own, floats finite.
std::vector<uint8_t> PixelOf(const ProjectMap& m, int x, int y)
{
    std::vector<uint8_t> pixel(static_cast<size_t>(m.pixelSize));
    for (int k = 0; k < m.pixelSize; ++k)
    {
        // Every fourth byte is the top byte of a little-endian float. Masking it with 0x3F clears
        // the sign and the highest exponent bit, so the value can be neither infinite nor NaN. For
        // HF at (1, 1) byte 3 is 7 + 131 + 87 + 20 = 245, masked to 53.
        const uint8_t b = static_cast<uint8_t>(x * 7 + y * 131 + k * 29 + m.type);
        pixel[static_cast<size_t>(k)] = k % 4 == 3 ? static_cast<uint8_t>(b & 0x3F) : b;
    }
    return pixel;
}

// A project test with the real format plug-ins loaded. SetUp skips the test where one is not
// built, since it could not run without them.
class NativeProject : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        if (const std::string missing = LoadedPlugins::Missing({"M4TRio_HFF", "M4TRio_Image", "M4TRio_Native"});
            !missing.empty())
            GTEST_SKIP() << "a format plug-in is not built: " << missing;
        // A function-local static runs once per process. Types that are registered already are
        // left alone.
        static const bool types = VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes();
        ASSERT_TRUE(types);
        // In the order of the delivered extension list.
        ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"M4TRio_HFF", "M4TRio_Image", "M4TRio_Native"}));
        ASSERT_TRUE(Group().InitMapList());
        AddAppClimate("Alpine");
    }
    void TearDown() override
    {
        // Also reached when SetUp skipped the test, as TearDown runs then too. The plug-ins are
        // unloaded before the project environment goes down.
        Plugins.Unload();
        ProjectTest::TearDown();
    }
    static CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }
    // The HFF records keep exact floats, so that the height fields compare
    // equal too.
    static void HffInFloats(const char* mapList)
    {
        // Changes the options of the format entry itself, so it has to happen before the maps are
        // made and saved with it.
        CVar* pFormat = nullptr;
        ASSERT_TRUE(SettingsTree().GetItemA((std::string("Formats.Project maps.") + mapList + ".HFF (M4TR)").c_str(),
                                            &pFormat));
        auto* cfg = static_cast<CFileConfig*>(pFormat->GetDataPtr());
        const int dataSize = 4;
        const bool isFloat = true;
        ASSERT_TRUE(cfg->SetOptionValue("DataSize", VarID_int, &dataSize));
        ASSERT_TRUE(cfg->SetOptionValue("FloatFlag", VarID_bool, &isFloat));
    }
    // Empty when all pixels are equal, otherwise the places of the first four that differ. A pixel
    // that cannot be read counts as different.
    static std::string Differences(CMapWrap& map, const ProjectMap& m)
    {
        std::string out;
        int shown = 0;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                std::vector<uint8_t> pixel(static_cast<size_t>(m.pixelSize), 0xEE);
                // shown is raised only for a differing pixel, because the right side of && is
                // skipped for equal ones.
                if ((!map.GetPixel(x, y, pixel.data()) || pixel != PixelOf(m, x, y)) && shown++ < 4)
                    out += " " + std::to_string(x) + "," + std::to_string(y);
            }
        return out;
    }

    LoadedPlugins Plugins;
};
} // namespace

// Fills each map with its own pattern, saves the project, frees it and opens it again. The pattern
// can be calculated again at any time, so no copy of the maps is needed for the comparison.
TEST_F(NativeProject, EveryProjectMapSavesAndReopensWithEqualPixels)
{
    HffInFloats("Heightfield");
    HffInFloats("Salinity map");
    ASSERT_TRUE(Group().InitGroup());
    for (const ProjectMap& m : kMaps)
    {
        CMapWrap* pMap = Map(m.name);
        ASSERT_NE(pMap, nullptr) << m.name;
        ASSERT_TRUE(Group().AutoInitMap(pMap, kSide, kSide, m.type, 2.0f, false, m.mosaic, kNativeTile, nullptr))
            << m.name << "\n" << Env.ReadLog();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                ASSERT_TRUE(pMap->SetPixel(x, y, PixelOf(m, x, y).data())) << m.name;
    }
    ASSERT_EQ(Map("DM")->GetFormat()->GetFileExt(), "m4m");
    ASSERT_EQ(Map("TX")->GetFormat()->GetFileExt(), "m4m");
    // Normals with mip-maps: their levels are mosaics of the default format.
    ASSERT_TRUE(mxMip_GenMipMaps(Map("TN"), 2, 4, false)) << Env.ReadLog();
    CMapWrap* pLevel = nullptr;
    ASSERT_TRUE(mxMip_GetMipMap(Map("TN"), 4, &pLevel));
    ASSERT_EQ(pLevel->GetFormat()->GetFileExt(), "m4m");
    // These pixels are calculated from the map and follow no formula here, so they are copied
    // before the project is freed.
    std::vector<std::vector<uint8_t>> level;
    for (int y = 0; y < kSide / 4; ++y)
        for (int x = 0; x < kSide / 4; ++x)
        {
            std::vector<uint8_t> pixel(3);
            ASSERT_TRUE(pLevel->GetPixel(x, y, pixel.data()));
            level.push_back(pixel);
        }

    const fs::path folder = Env.Env.Root() / "P";
    ASSERT_TRUE(Group().SaveGroupAs((folder / "T.proj").string().c_str())) << Env.ReadLog();
    // The last of the four tiles, so its presence shows that the saving went through both rows and
    // columns.
    EXPECT_TRUE(fs::exists(folder / "DM" / "T_DM_x1y1.m4m"));
    EXPECT_TRUE(fs::exists(folder / "TX" / "T_TX.mmf"));
    const fs::path levelMaster = folder / "MipMaps" / "TN" / "Mip4" / "TN_Mip4.mmf";
    EXPECT_TRUE(fs::exists(levelMaster));
    // The maps in memory are files of their default formats beside the project.
    for (const char* file : {"T_HF.hff", "T_WS.hff", "T_WM.m4m", "T_AuxWM.m4m", "T_AM.m4m", "T_TN.m4m", "T_SH.m4m",
                             "T_LM.m4m", "T_SpecLM.m4m"})
        EXPECT_TRUE(fs::exists(folder / file)) << file;
    // Drops the maps from memory, so that the pixels compared later can only come from the files.
    ASSERT_TRUE(Group().FreeGroup(true));
    EXPECT_FALSE(Map("WM") && Map("WM")->IsInitialised());

    ASSERT_TRUE(Group().OpenGroup((folder / "T.proj").string().c_str())) << Env.ReadLog();
    for (const ProjectMap& m : kMaps)
    {
        CMapWrap* pMap = Map(m.name);
        ASSERT_NE(pMap, nullptr) << m.name;
        // Opening a project need not load each map. Those not yet initialised are loaded by name.
        if (!pMap->IsInitialised())
        {
            ASSERT_TRUE(Group().AutoLoadMap(m.name)) << m.name << "\n" << Env.ReadLog();
        }
        EXPECT_EQ(pMap->GetMapType(), m.type) << m.name;
        ASSERT_EQ(pMap->GetWidth(), kSide) << m.name;
        EXPECT_EQ(pMap->IsMosaic(), m.mosaic) << m.name;
        EXPECT_EQ(Differences(*pMap, m), "") << m.name;
    }
    // The saved mip level opens with the pixels it had.
    CMapWrap reloaded;
    // Opened straight from its master file, without the project.
    ASSERT_TRUE(reloaded.LoadMosaic(levelMaster.string())) << Env.ReadLog();
    ASSERT_EQ(reloaded.GetWidth(), kSide / 4);
    for (int y = 0; y < kSide / 4; ++y)
        for (int x = 0; x < kSide / 4; ++x)
        {
            std::vector<uint8_t> pixel(3);
            ASSERT_TRUE(reloaded.GetPixel(x, y, pixel.data()));
            // The copy was made row by row, so pixel (3, 2) is entry 2 * 16 + 3 = 35.
            EXPECT_EQ(pixel, level[static_cast<size_t>(y * (kSide / 4) + x)]) << x << "," << y;
        }
    EXPECT_FALSE(LogContains("was empty")) << Env.ReadLog();
}
