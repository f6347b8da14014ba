/*
 * Checks the calls that hand map and tile files from a format record to the plug-in it names. A
 * call goes through only if the record is marked as a plug-in format, its name is found by the
 * installed lookup and its flags allow the operation; otherwise it fails with a text of its own.
 * The lookup returns a recording fake through a global pointer, so a test can take the plug-in
 * away and bring it back between calls.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/MapFormatPlugins.h"
#include "support/ErrorRecorder.h"
#include "support/XmlTestTypes.h"
#include "vars/CFileConfig.h"

using m4tr::test::ErrorRecorder;

namespace
{
// A plug-in that records the calls it gets.
struct FakePlugin : IMapFormatPlugin
{
    bool LoadMapFile(CVar* map, const char* file, int type, CVar* format, bool set, bool progress) override
    {
        // Only flags that are true add a word, so "load a.hff 20 set" means type 20, set on and
        // progress off.
        Calls.push_back("load " + std::string(file) + " " + std::to_string(type) + (set ? " set" : "") +
                        (progress ? " progress" : ""));
        LastMap = map;
        LastFormat = format;
        return Result;
    }
    bool SaveMapFile(CVar* map, const char* file, CVar* format, bool set, bool progress) override
    {
        Calls.push_back("save " + std::string(file) + (set ? " set" : "") + (progress ? " progress" : ""));
        LastMap = map;
        LastFormat = format;
        return Result;
    }
    bool LoadTileFile(CVar*, MosaicTile* tile, const char* file, CVar*) override
    {
        Calls.push_back("loadtile " + std::string(file));
        LastTile = tile;
        return Result;
    }
    bool SaveTileFile(CVar*, MosaicTile* tile, const char* file, CVar*) override
    {
        Calls.push_back("savetile " + std::string(file));
        LastTile = tile;
        return Result;
    }

    std::vector<std::string> Calls;
    CVar* LastMap = nullptr;
    CVar* LastFormat = nullptr;
    MosaicTile* LastTile = nullptr;
    // Returned by all four calls; a test sets it to false to see a failure handed back.
    bool Result = true;
};

FakePlugin* g_Loaded = nullptr; // the one plug-in "loaded", named "TestIO"

IMapFormatPlugin* LookupFormatPlugin(const std::string& name)
{
    return name == "TestIO" ? g_Loaded : nullptr;
}

class MapFormatPlugins : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m4tr::test::EnsureXmlTypes();
        g_Loaded = &m_Plugin;
        SetFormatPluginLookup(LookupFormatPlugin);
    }
    void TearDown() override
    {
        SetFormatPluginLookup(nullptr);
        // The fake dies with the fixture, so the global must not keep its address.
        g_Loaded = nullptr;
    }

    ErrorRecorder m_Errors;
    FakePlugin m_Plugin;
};
} // namespace

TEST_F(MapFormatPlugins, PluginCallsRefuseWithTheirTexts)
{
    CFileConfig cfg;
    CVar map, format;
    // A new record is not marked as a plug-in format. The steps below remove one obstacle at a
    // time, so each call gets as far as the next check.
    EXPECT_FALSE(FORMAT_LoadMapFile(cfg, &map, "a.hff", 20, &format, false, false));
    EXPECT_TRUE(m_Errors.Saw("CFileConfig::LoadMapFile error:\r\n - format is not in a plugin"));

    cfg.IsPluginFormat = true;
    EXPECT_FALSE(FORMAT_SaveMapFile(cfg, &map, "a.hff", &format, false, false));
    EXPECT_TRUE(m_Errors.Saw("CFileConfig::SaveMapFile error:\r\n - invalid plugin name"));

    cfg.PluginName = "Absent";
    EXPECT_FALSE(FORMAT_LoadTileFile(cfg, &map, nullptr, "t.hff", &format));
    EXPECT_TRUE(m_Errors.Saw("CFileConfig::LoadTileFile error:\r\n - plugin not found"));

    cfg.PluginName = "TestIO";
    // Only the flag for saving tiles is missing, so this refusal depends on that flag alone.
    cfg.Flags = FILECFG_ALL & ~FILECFG_SAVETILE;
    EXPECT_FALSE(FORMAT_SaveTileFile(cfg, &map, nullptr, "t.hff", &format));
    EXPECT_TRUE(m_Errors.Saw(
        "CFileConfig::SaveTileFile error:\r\n - plugin 'TestIO' does not support 'SaveTile' operation"));
    cfg.Flags = 0;
    EXPECT_FALSE(FORMAT_LoadMapFile(cfg, &map, "a.hff", 20, &format, false, false));
    EXPECT_TRUE(m_Errors.Saw(
        "CFileConfig::LoadMapFile error:\r\n - plugin 'TestIO' does not support 'load' operation"));
    // All the refusals came before the plug-in was called.
    EXPECT_TRUE(m_Plugin.Calls.empty());
}

TEST_F(MapFormatPlugins, PluginCallsPassTheirArgumentsAndResult)
{
    CFileConfig cfg;
    cfg.IsPluginFormat = true;
    cfg.PluginName = "TestIO";
    CVar map, format;
    // The address only serves as a recognisable value. The fake stores the pointer and never reads
    // through it, so no real tile is needed.
    MosaicTile* tile = reinterpret_cast<MosaicTile*>(&cfg);
    EXPECT_TRUE(FORMAT_LoadMapFile(cfg, &map, "a.hff", 20, &format, true, false));
    EXPECT_TRUE(FORMAT_SaveMapFile(cfg, &map, "b.hff", &format, false, true));
    EXPECT_TRUE(FORMAT_LoadTileFile(cfg, &map, tile, "t1.hff", &format));
    m_Plugin.Result = false;
    EXPECT_FALSE(FORMAT_SaveTileFile(cfg, &map, tile, "t2.hff", &format));
    EXPECT_EQ(m_Plugin.Calls, (std::vector<std::string>{"load a.hff 20 set", "save b.hff progress",
                                                        "loadtile t1.hff", "savetile t2.hff"}));
    // The fake's tile calls do not note map or format, so these two values come from the save of
    // "b.hff".
    EXPECT_EQ(m_Plugin.LastMap, &map);
    EXPECT_EQ(m_Plugin.LastFormat, &format);
    EXPECT_EQ(m_Plugin.LastTile, tile);
}

TEST_F(MapFormatPlugins, CopiedRecordFindsThePluginByNameAtEachCall)
{
    CFileConfig cfg, copy;
    cfg.IsPluginFormat = true;
    cfg.PluginName = "TestIO";
    // The copy takes over the mark and the name, and the plug-in is looked up from them when a
    // call is made.
    ASSERT_TRUE(cfg.CopyTo(&copy));
    CVar map, format;
    EXPECT_TRUE(FORMAT_LoadMapFile(copy, &map, "a.hff", 20, &format, false, false));

    // The plug-in goes away: the copy does not call into it any more.
    g_Loaded = nullptr;
    EXPECT_FALSE(FORMAT_LoadMapFile(copy, &map, "a.hff", 20, &format, false, false));
    EXPECT_TRUE(m_Errors.Saw("CFileConfig::LoadMapFile error:\r\n - plugin not found"));
    // Still one call: the refused load did not reach the fake, although the fake object itself
    // still exists.
    EXPECT_EQ(m_Plugin.Calls.size(), 1u);

    // And finds it again once it is back.
    g_Loaded = &m_Plugin;
    EXPECT_TRUE(FORMAT_LoadMapFile(copy, &map, "a.hff", 20, &format, false, false));
    EXPECT_EQ(m_Plugin.Calls.size(), 2u);
}
