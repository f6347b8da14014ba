// The raw functions of mosaic files and mip-maps, called as a plug-in calls
// them: map handles in, results and lent level handles out.
#include <fstream>

#include "HostTestSupport.h"
#include "host/CFileConfigTileFormat.h"
#include "host/ExtFunc.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MipMaps.h"
#include "vars/SettingsTree.h"
#include "support/RawTileFormat.h"
#include "host/CExtDLL.h"

using namespace host_test;

namespace
{
m4tr::test::RawTileFormat g_FilePlugin;
IMapFormatPlugin* LookupFilePlugin(const std::string& name)
{
    return name == "TileIO" ? &g_FilePlugin : nullptr;
}

// Each test starts with a 100 by 60 map in RAM whose pixel (x, y) holds x + 1000 * y. As x stays
// below 1000, a value tells its own position: 30050 can only come from (50, 30), so a misplaced
// tile shows at once.
class MapFileFunctions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetFormatPluginLookup(LookupFilePlugin);
        ASSERT_TRUE(SettingsTree().CreateEx(VarID_FileConfig, "Formats.Generic maps.HF.tst", &Format));
        auto* cfg = static_cast<CFileConfig*>(Format->GetDataPtr());
        cfg->FileExt = "tst";
        cfg->IsPluginFormat = true;
        cfg->PluginName = "TileIO";
        cfg->Default = true;
        void* data = nullptr;
        ASSERT_TRUE(SettingsTree().CreateDataEx(VarID_map, "Test.HF", &data));
        ASSERT_TRUE(SettingsTree().GetItemA("Test.HF", &MapVar));
        Map = static_cast<CMapWrap*>(data);
        ASSERT_TRUE(Map->InitMap2(100, 60, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
            {
                const float v = static_cast<float>(x + 1000 * y);
                ASSERT_TRUE(Map->SetPixel(x, y, &v));
            }
        HostTestMapsShell().Project = true;
        HostTestMapsShell().Folder = (Env.Log.Env.Root() / "P").string();
    }
    void TearDown() override
    {
        // The shell object is shared between tests, so the project flag must not stay set.
        HostTestMapsShell().Project = false;
        SettingsTree().DeleteAll(); // maps first, while their format can still save
        SetFormatPluginLookup(nullptr);
    }
    qelVar H(CVar* pVar) { return ToHandle(pVar); }
    float At(int x, int y)
    {
        // -1 does not occur in the test pattern, so a failed read cannot pass for a pixel.
        float v = -1.0f;
        EXPECT_TRUE(Map->GetPixel(x, y, &v));
        return v;
    }

    HostEnv Env;
    CVar* Format = nullptr;
    CVar* MapVar = nullptr;
    CMapWrap* Map = nullptr;
};
} // namespace

TEST_F(MapFileFunctions, SplitLoadMoveAndCombineAMosaic)
{
    const std::string base = (Env.Log.Env.Root() / "m" / "HF").string();
    ASSERT_TRUE(ExtFunc_map_SplitToMosaic(nullptr, H(MapVar), base.c_str(), 32, H(Format), "HF"));
    EXPECT_EQ(Map->GetAllocMode(), MAPALLOC_MOSAIC);
    // 100 / 32 is 3.125, rounded up to 4 tiles, the last one only partly covered by the map.
    EXPECT_EQ(Map->GetMosaicTilesX(), 4);
    // Pixel (99, 59) is the far corner and lies in a partly covered tile, where an error in the
    // edge sizes would show.
    EXPECT_EQ(At(99, 59), 99.0f + 59000.0f);
    EXPECT_FALSE(ExtFunc_map_SplitToMosaic(nullptr, H(MapVar), base.c_str(), 32, nullptr, "HF"));
    EXPECT_TRUE(Env.HasError("CMapWrap::SplitToMosaic error\r\n - pConfigVar argument is NULL"));

    const std::string moved = (Env.Log.Env.Root() / "n" / "HF2").string();
    ASSERT_TRUE(ExtFunc_map_SaveMosaicAs(nullptr, H(MapVar), moved.c_str()));
    EXPECT_EQ(Map->GetFilePath(), moved + ".mmf");
    // The map is emptied first, so the pixels checked below must come from the moved files.
    ASSERT_TRUE(Map->FreeMap(true));
    ASSERT_TRUE(ExtFunc_map_LoadMosaic(nullptr, H(MapVar), (moved + ".mmf").c_str()));
    EXPECT_EQ(At(50, 30), 50.0f + 30000.0f);

    ASSERT_TRUE(ExtFunc_map_CombineMosaic(nullptr, H(MapVar)));
    EXPECT_EQ(Map->GetAllocMode(), MAPALLOC_RAM);
    EXPECT_EQ(At(50, 30), 50.0f + 30000.0f);
    EXPECT_FALSE(ExtFunc_map_CombineMosaic(nullptr, nullptr));
}

TEST_F(MapFileFunctions, MipLevelsAreLentByStepAndByIndex)
{
    EXPECT_EQ(ExtFunc_map_nMipmaps(nullptr, H(MapVar)), 0);
    ASSERT_TRUE(ExtFunc_map_AllocMipmaps(nullptr, H(MapVar), 2, 8));
    EXPECT_EQ(ExtFunc_map_nMipmaps(nullptr, H(MapVar)), 3);
    qelVar level = ExtFunc_map_GetMipmapLevel(nullptr, H(MapVar), 4);
    ASSERT_TRUE(level);
    EXPECT_EQ(FromHandle(level)->GetName(), "4");
    // This lookup goes by step, not by index: 4 is the step of a level, 3 is not.
    EXPECT_EQ(ExtFunc_map_GetMipmapLevel(nullptr, H(MapVar), 3), nullptr);

    int32_t step = 0;
    qelVar byIndex = nullptr;
    // Here the level is chosen by index, counted from 0: of three levels, index 2 is the last,
    // with step 8, and index 3 is refused.
    ASSERT_TRUE(ExtFunc_map_GetMipmapLevel2(nullptr, H(MapVar), 2, &step, &byIndex));
    EXPECT_EQ(step, 8);
    EXPECT_EQ(FromHandle(byIndex)->GetName(), "8");
    EXPECT_FALSE(ExtFunc_map_GetMipmapLevel2(nullptr, H(MapVar), 3, &step, &byIndex));

    ASSERT_TRUE(ExtFunc_map_GenMipmaps(nullptr, H(MapVar), 4, 16));
    // Two levels are left where there were three, so generating replaces the old set and does not
    // add to it.
    EXPECT_EQ(ExtFunc_map_nMipmaps(nullptr, H(MapVar)), 2);
    CMapWrap* mip = static_cast<CMapWrap*>(FromHandle(ExtFunc_map_GetMipmapLevel(nullptr, H(MapVar), 16))->GetDataPtr());
    float v = 0;
    ASSERT_TRUE(mip->GetPixel(3, 2, &v));
    // Pixel (3, 2) of the level with step 16 is pixel (48, 32) of the map: 48 + 32000. The value
    // is picked, not averaged; a mean over the block would be larger.
    EXPECT_EQ(v, 48.0f + 32000.0f);
}
