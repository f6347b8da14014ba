#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ErrorRecorder.h"
#include "support/XmlTestTypes.h"
#include "vars/CFileConfig.h"
#include "vars/CVarList.h"

using m4tr::test::ErrorRecorder;

namespace
{
// A plug-in that records the calls it gets.
struct FakePlugin : IMapFormatPlugin
{
    bool LoadMapFile(CVar* map, const char* file, int type, CVar* format, bool set, bool progress) override
    {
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
    bool Result = true;
};

FakePlugin* g_Loaded = nullptr; // the one plug-in "loaded", named "TestIO"

IMapFormatPlugin* Lookup(const std::string& name)
{
    return name == "TestIO" ? g_Loaded : nullptr;
}

class CFileConfigTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m4tr::test::EnsureXmlTypes();
        g_Loaded = &m_Plugin;
        SetFormatPluginLookup(Lookup);
    }
    void TearDown() override
    {
        SetFormatPluginLookup(nullptr);
        g_Loaded = nullptr;
    }

    ErrorRecorder m_Errors;
    FakePlugin m_Plugin;
};
} // namespace

TEST_F(CFileConfigTest, SummaryOfANewRecord)
{
    CFileConfig cfg;
    std::string text;
    ASSERT_TRUE(cfg.GetSummaryText(text));
    EXPECT_EQ(text, "Unknown format ()\r\n\r\nSupport: Native load and save\r\nMosaic: Yes");
}

TEST_F(CFileConfigTest, SummaryWithMarksPluginOptionsAndInfo)
{
    CFileConfig cfg;
    cfg.FullName = "Height field file";
    cfg.FileExt = "hff.tif";
    cfg.Default = true;
    cfg.IsActive = true;
    cfg.PluginName = "TestIO";
    cfg.Flags = FILECFG_LOAD | FILECFG_SAVE;
    cfg.InfoStr = "Some info";
    const int32_t level = 9;
    const std::string mode = "fast";
    ASSERT_TRUE(cfg.SetOptionValue("Level", VarID_int, &level));
    ASSERT_TRUE(cfg.SetOptionValue("Sub.Mode", VarID_string, &mode));
    std::string text;
    ASSERT_TRUE(cfg.GetSummaryText(text));
    EXPECT_EQ(text, "Height field file (HFF.TIF)\r\n\r\n"
                    ">> Default for this map type\r\n>> Used in this project\r\n\r\n"
                    "Plugin: 'TestIO'\r\n"
                    "Support: Import and/or export only\r\nMosaic: NO"
                    "\r\n\r\nOptions: \r\n- Level: 9\r\n- Sub\r\n    - Mode: \"fast\""
                    "\r\n\r\nSome info");
}

TEST_F(CFileConfigTest, SameAsComparesExtensionIgnoringCaseAndOptions)
{
    CFileConfig a, b;
    a.FileExt = "TIF";
    b.FileExt = "tif";
    b.FullName = "other name";
    EXPECT_TRUE(a.IsSameAs(&b));
    const int32_t one = 1, two = 2;
    ASSERT_TRUE(a.SetOptionValue("x", VarID_int, &one));
    EXPECT_FALSE(a.IsSameAs(&b));
    ASSERT_TRUE(b.SetOptionValue("x", VarID_int, &two));
    EXPECT_FALSE(a.IsSameAs(&b));
    ASSERT_TRUE(b.SetOptionValue("x", VarID_int, &one));
    EXPECT_TRUE(a.IsSameAs(&b));
    b.FileExt = "png";
    EXPECT_FALSE(a.IsSameAs(&b));
    EXPECT_FALSE(a.IsSameAs(nullptr));
}

TEST_F(CFileConfigTest, CopyOfAVariableIsDeepAndKeepsTheMarks)
{
    CVar src;
    void* pData = nullptr;
    ASSERT_TRUE(src.CreateAndGetData(VarID_FileConfig, "fmt", &pData));
    auto& cfg = *static_cast<CFileConfig*>(pData);
    cfg.FileExt = "hff";
    cfg.IsActive = true;
    cfg.IsPluginFormat = true;
    cfg.PluginName = "TestIO";
    cfg.Flags = 0x15;
    const int32_t v = 3;
    ASSERT_TRUE(cfg.SetOptionValue("Depth", VarID_int, &v));

    CVar dst;
    ASSERT_TRUE(src.CopyTo(&dst));
    auto& copy = *static_cast<CFileConfig*>(dst.GetDataPtr());
    EXPECT_TRUE(copy.IsActive);
    EXPECT_EQ(copy.PluginName, "TestIO");
    EXPECT_EQ(copy.Flags, 0x15);
    int32_t read = 0;
    ASSERT_TRUE(copy.GetOptionValue("Depth", VarID_int, &read));
    EXPECT_EQ(read, 3);
    const int32_t changed = 4;
    ASSERT_TRUE(copy.SetOptionValue("Depth", VarID_int, &changed));
    ASSERT_TRUE(cfg.GetOptionValue("Depth", VarID_int, &read));
    EXPECT_EQ(read, 3);
}

TEST_F(CFileConfigTest, PluginCallsRefuseWithTheirTexts)
{
    CFileConfig cfg;
    CVar map, format;
    EXPECT_FALSE(cfg.LoadMapFile(&map, "a.hff", 20, &format, false, false));
    EXPECT_TRUE(m_Errors.Saw("CFileConfig::LoadMapFile error:\r\n - format is not in a plugin"));

    cfg.IsPluginFormat = true;
    EXPECT_FALSE(cfg.SaveMapFile(&map, "a.hff", &format, false, false));
    EXPECT_TRUE(m_Errors.Saw("CFileConfig::SaveMapFile error:\r\n - invalid plugin name"));

    cfg.PluginName = "Absent";
    EXPECT_FALSE(cfg.LoadTileFile(&map, nullptr, "t.hff", &format));
    EXPECT_TRUE(m_Errors.Saw("CFileConfig::LoadTileFile error:\r\n - plugin not found"));

    cfg.PluginName = "TestIO";
    cfg.Flags = FILECFG_ALL & ~FILECFG_SAVETILE;
    EXPECT_FALSE(cfg.SaveTileFile(&map, nullptr, "t.hff", &format));
    EXPECT_TRUE(m_Errors.Saw(
        "CFileConfig::SaveTileFile error:\r\n - plugin 'TestIO' does not support 'SaveTile' operation"));
    cfg.Flags = 0;
    EXPECT_FALSE(cfg.LoadMapFile(&map, "a.hff", 20, &format, false, false));
    EXPECT_TRUE(m_Errors.Saw(
        "CFileConfig::LoadMapFile error:\r\n - plugin 'TestIO' does not support 'load' operation"));
    EXPECT_TRUE(m_Plugin.Calls.empty());
}

TEST_F(CFileConfigTest, PluginCallsPassTheirArgumentsAndResult)
{
    CFileConfig cfg;
    cfg.IsPluginFormat = true;
    cfg.PluginName = "TestIO";
    CVar map, format;
    MosaicTile* tile = reinterpret_cast<MosaicTile*>(&cfg);
    EXPECT_TRUE(cfg.LoadMapFile(&map, "a.hff", 20, &format, true, false));
    EXPECT_TRUE(cfg.SaveMapFile(&map, "b.hff", &format, false, true));
    EXPECT_TRUE(cfg.LoadTileFile(&map, tile, "t1.hff", &format));
    m_Plugin.Result = false;
    EXPECT_FALSE(cfg.SaveTileFile(&map, tile, "t2.hff", &format));
    EXPECT_EQ(m_Plugin.Calls, (std::vector<std::string>{"load a.hff 20 set", "save b.hff progress",
                                                        "loadtile t1.hff", "savetile t2.hff"}));
    EXPECT_EQ(m_Plugin.LastMap, &map);
    EXPECT_EQ(m_Plugin.LastFormat, &format);
    EXPECT_EQ(m_Plugin.LastTile, tile);
}

TEST_F(CFileConfigTest, CopiedRecordFindsThePluginByNameAtEachCall)
{
    CFileConfig cfg, copy;
    cfg.IsPluginFormat = true;
    cfg.PluginName = "TestIO";
    ASSERT_TRUE(cfg.CopyTo(&copy));
    CVar map, format;
    EXPECT_TRUE(copy.LoadMapFile(&map, "a.hff", 20, &format, false, false));

    // The plug-in goes away: the copy does not call into it any more.
    g_Loaded = nullptr;
    EXPECT_FALSE(copy.LoadMapFile(&map, "a.hff", 20, &format, false, false));
    EXPECT_TRUE(m_Errors.Saw("CFileConfig::LoadMapFile error:\r\n - plugin not found"));
    EXPECT_EQ(m_Plugin.Calls.size(), 1u);

    // And finds it again once it is back.
    g_Loaded = &m_Plugin;
    EXPECT_TRUE(copy.LoadMapFile(&map, "a.hff", 20, &format, false, false));
    EXPECT_EQ(m_Plugin.Calls.size(), 2u);
}
