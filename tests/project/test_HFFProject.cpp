// A project whose heightfield is a mosaic in the HFF format of the real
// plug-in, loaded through the extension manager: saved, closed and opened
// again.
#include <filesystem>

#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "host/CExtManager.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using m4tr::test::LoadedPlugins;
using m4tr::test::ProjectTest;
namespace fs = std::filesystem;

namespace
{

// Runs the project tests with the plug-in M4TRio_HFF loaded. SetUp builds the project environment
// first, then the plug-in, then the map list, and TearDown undoes this in reverse. The test sets
// the format's options before the project exists, fills a mosaic, saves it, frees the project and
// reads the values back from the files.
class HFFProject : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // A plug-in that was not built skips the test. GTEST_SKIP returns from SetUp at once, but
        // TearDown still runs, so Unload is then called with nothing loaded.
        if (const std::string missing = LoadedPlugins::Missing({"M4TRio_HFF"}); !missing.empty())
            GTEST_SKIP() << "the plug-in M4TRio_HFF is not built: " << missing;
        // The static makes this run once per process, and the short circuit leaves out the
        // registration when VarID_ExtDLL is already known.
        static const bool types = VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes();
        ASSERT_TRUE(types);
        ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"M4TRio_HFF"}));
        ASSERT_TRUE(Group().InitMapList());
        AddAppClimate("Alpine");
    }
    void TearDown() override
    {
        Plugins.Unload();
        ProjectTest::TearDown();
    }
    CMapWrap* HF()
    {
        CMapWrap* pMap = nullptr;
        // Looks the map up anew at each call, so a pointer from before FreeGroup is not used after
        // the project is opened again.
        return GetMap("HF", &pMap) ? pMap : nullptr;
    }

    LoadedPlugins Plugins;
};
} // namespace

TEST_F(HFFProject, AHeightfieldMosaicInHFFSavesAndReopens)
{
    CVar* pFormat = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemA("Formats.Project maps.Heightfield.HFF (M4TR)", &pFormat));
    auto* cfg = static_cast<CFileConfig*>(pFormat->GetDataPtr());
    const int dataSize = 4;
    const bool isFloat = true;
    ASSERT_TRUE(cfg->SetOptionValue("DataSize", VarID_int, &dataSize)); // exact float samples
    ASSERT_TRUE(cfg->SetOptionValue("FloatFlag", VarID_bool, &isFloat));

    ASSERT_TRUE(Group().InitGroup());
    CMapWrap* pHF = HF();
    ASSERT_TRUE(Group().AutoInitMap(pHF, 64, 64, MAPTYPE_HF, 2.0f, false, true, 32, nullptr));
    ASSERT_EQ(pHF->GetFormat()->GetFileExt(), "hff");
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // Runs from -125.75 at (0, 63) to 189.25 at (63, 0). Quarters are exact in a float, so
            // the check after reopening can use equality.
            const float v = static_cast<float>(x * 3 - y * 2) + 0.25f;
            ASSERT_TRUE(pHF->SetPixel(x, y, &v));
        }
    const fs::path folder = Env.Env.Root() / "P";
    ASSERT_TRUE(Group().SaveGroupAs((folder / "T.proj").string().c_str()));
    EXPECT_TRUE(fs::exists(folder / "HF" / "T_HF.mmf"));
    // 64 samples in tiles of 32 give two tiles each way, so x1y1 is the last one.
    EXPECT_TRUE(fs::exists(folder / "HF" / "T_HF_x1y1.hff"));
    ASSERT_TRUE(Group().FreeGroup(true));

    ASSERT_TRUE(Group().OpenGroup((folder / "T.proj").string().c_str()));
    ASSERT_EQ(HF()->GetAllocMode(), MAPALLOC_MOSAIC);
    EXPECT_EQ(HF()->GetHorizScale(), 2.0f);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            float v = 0;
            ASSERT_TRUE(HF()->GetPixel(x, y, &v));
            ASSERT_EQ(v, static_cast<float>(x * 3 - y * 2) + 0.25f) << x << "," << y;
        }
}
