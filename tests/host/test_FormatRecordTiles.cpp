/*
 * Checks that the tiles of a mosaic map are written and read by the plug-in its format record
 * names. The fixture installs a lookup that hands out one fake plug-in, so a save runs from the
 * mosaic through the record and the lookup to the fake, which stores the pixels as raw bytes and
 * notes the format it was given. The lookup has to be installed before tiles are saved, and it is
 * taken away after each test.
 */
#include <filesystem>
#include <fstream>

#include "HostTestSupport.h"
#include "base/ProgramState.h"
#include "host/CFileConfigTileFormat.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/CSubMap.h"
#include "maps/MapDefs.h"
#include "maps/MosaicTile.h"
#include "vars/CFileConfig.h"


using namespace host_test;

namespace
{
// A format plug-in as the plug-in host would offer it: tiles as raw bytes.
class FakeTilePlugin : public IMapFormatPlugin
{
public:
    bool LoadMapFile(CVar*, const char*, int, CVar*, bool, bool) override { return false; }
    bool SaveMapFile(CVar*, const char*, CVar*, bool, bool) override { return false; }
    bool LoadTileFile(CVar* mapVar, MosaicTile* tile, const char* fileName, CVar*) override
    {
        CSubMap* pixels = Pixels(mapVar, tile);
        std::ifstream in(fileName, std::ios::binary);
        // A file that did not open, or one shorter than the tile, puts the stream in a failed
        // state, which turns into false here.
        return pixels && in.read(static_cast<char*>(pixels->GetDataPtr()), pixels->GetMemSize());
    }
    bool SaveTileFile(CVar* mapVar, MosaicTile* tile, const char* fileName, CVar* formatVar) override
    {
        ++Saves;
        // The type is checked before the cast; a null or foreign variable leaves an empty text,
        // which the test would notice.
        FormatExt = formatVar && formatVar->IsType(VarID_FileConfig) ? static_cast<CFileConfig*>(formatVar->GetDataPtr())->FileExt : "";
        CSubMap* pixels = Pixels(mapVar, tile);
        std::ofstream out(fileName, std::ios::binary);
        return pixels && out.write(static_cast<const char*>(pixels->GetDataPtr()), pixels->GetMemSize());
    }
    // The map arrives as the temporary variable "TempMap" lent for the call.
    CSubMap* Pixels(CVar* mapVar, MosaicTile* tile)
    {
        if (!mapVar || !mapVar->IsType(VarID_map) || mapVar->GetName() != "TempMap" || !tile)
            return nullptr;
        auto* map = static_cast<CMapWrap*>(mapVar->GetDataPtr());
        // A map held in one piece has no mosaic and so no tile pixels; both tile calls then return
        // false.
        return map->GetMosaic() ? map->GetMosaic()->GetTileSubMap(*tile) : nullptr;
    }
    int Saves = 0;
    std::string FormatExt;
};

FakeTilePlugin* g_Plugin = nullptr;

IMapFormatPlugin* Lookup(const std::string& name)
{
    return name == "FakeHFF" ? g_Plugin : nullptr;
}

class FormatRecordTilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Plugin = &m_Plugin;
        SetFormatPluginLookup(Lookup);
    }
    void TearDown() override
    {
        SetFormatPluginLookup(nullptr);
        // The pointer refers to a member of the fixture, so it must not outlive the test.
        g_Plugin = nullptr;
    }
    HostEnv m_Env;
    FakeTilePlugin m_Plugin;
};
} // namespace

TEST_F(FormatRecordTilesTest, TilesGoThroughTheRecordsPlugin)
{
    CVar var;
    ASSERT_TRUE(var.Create(VarID_FileConfig, "hff"));
    auto* cfg = static_cast<CFileConfig*>(var.GetDataPtr());
    cfg->FileExt = "hff";
    cfg->IsPluginFormat = true;
    cfg->PluginName = "FakeHFF";
    auto format = CFileConfigTileFormat::FromVar(&var);
    ASSERT_TRUE(format);

    CMapWrap map;
    ASSERT_TRUE(map.InitMosaic(64, 64, 32, MAPTYPE_HF, "HF", (m_Env.Log.Env.Root() / "HF.mmf").string(), format.get(), 1.0f, false, false));
    EXPECT_EQ(map.GetSettings()->GetItemTypeA("FileFormat"), VarID_varlist);
    EXPECT_EQ(map.GetSettings()->GetItemTypeA("FileFormat.hff"), VarID_FileConfig);

    const float v = 17.0f;
    // With tiles of 32 pixels, 40 / 32 = 1 and 10 / 32 = 0, so only tile x1y0 changes. That is why
    // one save is counted and the file is HF_x1y0.hff.
    ASSERT_TRUE(map.SetPixel(40, 10, &v));
    ASSERT_TRUE(map.GetMosaic()->SaveMosaic());
    EXPECT_EQ(m_Plugin.Saves, 1);
    EXPECT_EQ(m_Plugin.FormatExt, "hff");
    EXPECT_TRUE(std::filesystem::exists(m_Env.Log.Env.Root() / "HF_x1y0.hff"));
    float out = 0;
    ASSERT_TRUE(map.GetPixel(40, 10, &out));
    EXPECT_EQ(out, 17.0f);

    // Without its plug-in the record cannot write, and says why.
    SetFormatPluginLookup(nullptr);
    // The pixel is written again so that the next save has a changed tile to write.
    ASSERT_TRUE(map.SetPixel(40, 10, &v));
    EXPECT_FALSE(map.GetMosaic()->SaveMosaic());
    EXPECT_TRUE(m_Env.HasError("CFileConfig::SaveTileFile error:\r\n - plugin not found"));
    // The map is still in scope with a tile that was not saved, so the lookup is put back before
    // the map is destroyed.
    SetFormatPluginLookup(Lookup);
}
