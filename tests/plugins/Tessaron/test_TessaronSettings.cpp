// The renderer's settings list and file: defaults for missing keys, the
// stored values that win, the far-distance floor, the default colour, file
// selector defaults and the file written whole.
#include <filesystem>
#include <fstream>

#include "TessaronSettings.h"
#include "TessaronTestEnv.h"
#include "sdk/qelSDK.h"

using tessaron_test::TessaronTest;
namespace fs = std::filesystem;

namespace
{
// Fixture for the settings tests. ReadSettings fills Config from a settings list that Settings
// holds in memory, and SaveSettings writes that list to File(). A test that wants stored values
// has to call WriteFile before its first ReadSettings, because a later read works on the list
// already in memory.
class SettingsTest : public TessaronTest
{
  protected:
    fs::path File() const { return IniDir() / "Tessaron.ini.xml"; }

    // Writes a settings file holding the values set by fill.
    template <typename F> void WriteFile(F fill)
    {
        // The helper returns void because the ASSERT macros need that, so fill hands its values
        // over through the list reference. The item is created inside root first and then
        // attached, so what fill sets lands in the "Settings" item that is saved.
        CqList root;
        qelVar settings = root.CreateItem(qVarID_varlist, "Settings");
        ASSERT_NE(settings, nullptr);
        CqList list;
        ASSERT_TRUE(list.Attach(settings));
        fill(list);
        ASSERT_TRUE(qXML_Save(File().string().c_str(), settings));
    }

    // The file's settings list, read back.
    template <typename T> bool FileValue(const char* key, int32_t type, T& out)
    {
        // Loads the file into a fresh list on each call, so the value comes from disk and not from
        // the list that Settings holds.
        CqList root;
        if (!qXML_Load(File().string().c_str(), root.GetHandle()))
            return false;
        // The loaded root holds one list named "Settings", so "Timers.Loop" is looked up as
        // "Settings.Timers.Loop". T has to match type: int32_t for an int, char for a char, an
        // array of three uint8_t for a colour.
        return root.GetItemValueA((std::string("Settings.") + key).c_str(), type, &out);
    }

    // gtest builds a new fixture object for each test, so no test starts with a list or a Config
    // filled by another.
    CTessaronSettings Settings;
    TessaronConfig Config;
};
} // namespace

TEST_F(SettingsTest, WithoutAFileEveryKeyGetsItsDefaultAndTheSaveWritesThemAll)
{
    ASSERT_FALSE(fs::exists(File()));
    // With no file to load, the read still succeeds and puts the defaults into the list in memory.
    // The file appears with SaveSettings, which the two existence checks around it pin down.
    ASSERT_TRUE(Settings.ReadSettings(Config));
    EXPECT_FALSE(fs::exists(File())) << "reading writes nothing to disk";
    ASSERT_TRUE(Settings.SaveSettings());
    ASSERT_TRUE(fs::exists(File()));

    struct Key
    {
        const char* Name;
        int32_t Type;
    };
    // A sample of keys from each group with the type each must be stored under. The type matters
    // as much as the presence, since a default created under the wrong type would still be found
    // by name.
    const Key keys[] = {
        {"UI.StartMaximised", qVarID_bool},
        {"UI.ShowHUD", qVarID_bool},
        {"UI.MouseSpeed", qVarID_float},
        {"UI.ShowDebugMessages", qVarID_bool},
        {"Timers.Loop", qVarID_int},
        {"Terrain.FarDistance", qVarID_int},
        {"Terrain.ROAM.PatchSize", qVarID_int},
        {"Terrain.ROAM.MinFrameVariance", qVarID_float},
        {"Terrain.ROAM.BruteForcePatchRenderingForEditor", qVarID_bool},
        {"Terrain.Texture.TotalVram", qVarID_int},
        {"Terrain.Texture.MinUsedVram", qVarID_int},
        {"Terrain.Texture.SmoothRuntimeLightNormals", qVarID_bool},
        {"Terrain.DefaultColour", qVarID_colour},
        {"Terrain.ElevLUT.FileName", qVarID_filesel},
        {"Terrain.DetailMap.FileName", qVarID_filesel},
        {"Atmosphere.SkyColour", qVarID_colour},
        {"Atmosphere.FogDistanceFactorMin", qVarID_float},
        {"WaterMap.Texture", qVarID_filesel},
        {"WaterMap.TextureAlpha", qVarID_float},
        {"Lighting.EnableFlag", qVarID_bool},
        {"Camera.ViewportAngle", qVarID_float},
        {"Camera.Speed.UnitMode", qVarID_int},
        {"Skybox.IsShown", qVarID_bool},
        {"Skybox.Textures.front_ypos", qVarID_filesel},
        {"Skybox.Textures.bottom_zneg", qVarID_filesel},
        {"UI.Keys.Forward", qVarID_char},
        {"UI.Keys.SkyboxRotRgt", qVarID_char},
        {"UI.CursorMesh.FileName", qVarID_filesel},
        {"UI.CursorMesh.IsShown", qVarID_bool},
        {"UI.CursorMesh.Scale", qVarID_vector3f},
    };
    CqList root;
    ASSERT_TRUE(qXML_Load(File().string().c_str(), root.GetHandle()));
    for (const Key& k : keys)
    {
        qelVar item = root.GetItemA((std::string("Settings.") + k.Name).c_str());
        ASSERT_NE(item, nullptr) << k.Name;
        EXPECT_EQ(qvar_GetTypeID(item), k.Type) << k.Name;
    }
    int32_t loop = 0, total = 0;
    char forward = 0, zoomIn = 0, turbo = 0;
    uint8_t sky[3] = {};
    EXPECT_TRUE(FileValue("Timers.Loop", qVarID_int, loop));
    EXPECT_TRUE(FileValue("Terrain.Texture.TotalVram", qVarID_int, total));
    EXPECT_TRUE(FileValue("UI.Keys.Forward", qVarID_char, forward));
    EXPECT_TRUE(FileValue("UI.Keys.ZoomIn", qVarID_char, zoomIn));
    EXPECT_TRUE(FileValue("UI.Keys.TurboToggle", qVarID_char, turbo));
    EXPECT_TRUE(FileValue("Atmosphere.SkyColour", qVarID_colour, sky));
    EXPECT_EQ(loop, 10);
    // 100 * 1024 * 1024.
    EXPECT_EQ(total, 104857600);
    EXPECT_EQ(forward, 'w');
    EXPECT_EQ(zoomIn, 33);
    EXPECT_EQ(turbo, 9);
    EXPECT_EQ(sky[0], 153);
    EXPECT_EQ(sky[1], 179);
    EXPECT_EQ(sky[2], 230);
}

TEST_F(SettingsTest, StoredValuesWinAndAFarDistanceBelowTheFloorIsRaisedOnlyInTheWindow)
{
    WriteFile([](CqList& list) {
        const int32_t far = 100, loop = 25;
        const bool hud = false;
        ASSERT_TRUE(list.SetItemValueA("Terrain.FarDistance", qVarID_int, &far));
        ASSERT_TRUE(list.SetItemValueA("Timers.Loop", qVarID_int, &loop));
        ASSERT_TRUE(list.SetItemValueA("UI.ShowHUD", qVarID_bool, &hud));
    });
    ASSERT_TRUE(Settings.ReadSettings(Config));
    // The floor of 256 is applied on the way into Config. The stored 100 stays in the list, which
    // is why the save further down writes 100 back and not 256.
    EXPECT_EQ(Config.FarDistance, 256);
    EXPECT_EQ(Config.TimerLoop, 25);
    EXPECT_FALSE(Config.ShowHUD);
    // A key missing from the file takes its default.
    EXPECT_EQ(Config.PatchSize, 64);

    // The save writes the merged list: the values that came from the file, and the defaults that
    // the read added for missing keys such as the patch size.
    ASSERT_TRUE(Settings.SaveSettings());
    int32_t far = 0, patch = 0;
    EXPECT_TRUE(FileValue("Terrain.FarDistance", qVarID_int, far));
    EXPECT_TRUE(FileValue("Terrain.ROAM.PatchSize", qVarID_int, patch));
    EXPECT_EQ(far, 100);
    EXPECT_EQ(patch, 64);
}

TEST_F(SettingsTest, TheFileIsReadOncePerLoad)
{
    WriteFile([](CqList& list) {
        const int32_t loop = 25;
        ASSERT_TRUE(list.SetItemValueA("Timers.Loop", qVarID_int, &loop));
    });
    ASSERT_TRUE(Settings.ReadSettings(Config));
    CqList list;
    // This list shares its items with the one inside Settings, so a value set through it is what
    // the next ReadSettings sees.
    ASSERT_TRUE(Settings.GetSettingsList(list));
    const int32_t changed = 40;
    ASSERT_TRUE(list.SetItemValueA("Timers.Loop", qVarID_int, &changed));
    // The file still says 25 at this point. A second load from disk would bring that back and lose
    // the 40, along with other changes not yet saved.
    ASSERT_TRUE(Settings.ReadSettings(Config));
    EXPECT_EQ(Config.TimerLoop, 40);
}

TEST_F(SettingsTest, DefaultColourIsCreatedFromTheFloatsAndReadBackAsFloats)
{
    ASSERT_TRUE(Settings.ReadSettings(Config));
    CqList list;
    ASSERT_TRUE(Settings.GetSettingsList(list));
    // The list keeps the colour as three bytes while Config keeps floats. The first read creates
    // the bytes; once the item exists, reads go the other way and the bytes set Config.
    uint8_t rgb[3] = {};
    ASSERT_TRUE(list.GetItemValueA("Terrain.DefaultColour", qVarID_colour, rgb));
    EXPECT_EQ(rgb[0], 153);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 76);

    // Black is handy here because byte 0 converts to exactly 0.0f, so the comparisons need no
    // tolerance.
    const uint8_t black[3] = {0, 0, 0};
    ASSERT_TRUE(list.SetItemValueA("Terrain.DefaultColour", qVarID_colour, black));
    ASSERT_TRUE(Settings.ReadSettings(Config));
    EXPECT_EQ(Config.DefaultColour[0], 0.0f);
    EXPECT_EQ(Config.DefaultColour[1], 0.0f);
    EXPECT_EQ(Config.DefaultColour[2], 0.0f);
}

TEST_F(SettingsTest, FileSelectorDefaultsNeedTheirFileExceptTheCursorMesh)
{
    // Only the detail image is shipped in this resources folder.
    fs::create_directories(fs::path(Resources) / "Tessaron");
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before ReadSettings looks for it.
    std::ofstream(fs::path(Resources) / "Tessaron" / "detail.jpg") << "x";
    ASSERT_TRUE(Settings.ReadSettings(Config));

    CqList list;
    ASSERT_TRUE(Settings.GetSettingsList(list));
    // Returns the path held by a file selector in the list, to compare with the copy in Config. A
    // missing item also gives an empty string, but the EXPECT_NE has then already failed, so it
    // cannot pass as an empty default.
    const auto selected = [&](const char* key) {
        CqStr path;
        qelVar item = list.GetItemA(key);
        EXPECT_NE(item, nullptr) << key;
        return item && qfilesel_GetPathA(item, path.GetHandle()) && path.GetText() ? std::string(path.GetText())
                                                                                     : std::string();
    };
    const std::string detail = (fs::path(Resources) / "Tessaron" / "detail.jpg").string();
    EXPECT_EQ(Config.DetailMapFile, detail);
    EXPECT_EQ(selected("Terrain.DetailMap.FileName"), detail);
    EXPECT_EQ(Config.WaterTexture, "");
    EXPECT_EQ(selected("WaterMap.Texture"), "");
    EXPECT_EQ(Config.SkyboxFaces[0], "");
    // The test creates no such mesh file, yet the path is filled in, unlike the water texture and
    // the skybox faces, which stay empty when their default file is absent.
    EXPECT_EQ(Config.CursorMeshFile, (fs::path(Resources) / "Meshes" / "ArmyMan2.qmesh").string());

    // A file the user picks later is used at the next read.
    ASSERT_TRUE(qfilesel_Init(list.GetItemA("WaterMap.Texture"), true, "/somewhere/water.png", "", "png", ""));
    // This test does not create /somewhere/water.png either. The check for an existing file
    // applies to defaults, and a path already stored in the selector is passed on as it stands.
    ASSERT_TRUE(Settings.ReadSettings(Config));
    EXPECT_EQ(Config.WaterTexture, "/somewhere/water.png");
}

TEST_F(SettingsTest, ADeletedSettingGetsItsDefaultBackAndTheOthersKeepTheirs)
{
    ASSERT_TRUE(Settings.ReadSettings(Config));
    CqList list;
    ASSERT_TRUE(Settings.GetSettingsList(list));
    const float angle = 60.0f;
    ASSERT_TRUE(list.SetItemValueA("Camera.ViewportAngle", qVarID_float, &angle));
    // Removes the item from the shared list in memory, so the next read meets a missing key
    // although the settings were loaded long ago.
    ASSERT_TRUE(qlist_DelItemA(list.GetHandle(), "Terrain.ROAM.PatchSize"));
    Config.PatchSize = 64;
    ASSERT_TRUE(Settings.ReadSettings(Config));
    int32_t patch = 0;
    // The list was attached before the deletion, so finding the key here shows that the read put
    // the item back into the same list and did not swap in a new one.
    EXPECT_TRUE(list.GetItemValueA("Terrain.ROAM.PatchSize", qVarID_int, &patch));
    EXPECT_EQ(patch, 64);
    EXPECT_EQ(Config.ViewportAngle, 60.0f);
}
