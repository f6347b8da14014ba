// A new project from a heightfield file, a heightfield mosaic or a grey image.
#include <filesystem>

#include "ProjectFilesTestEnv.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/FormatLists.h"
#include "maps/MapClamp.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "vars/SettingsTree.h"

using m4tr::test::ProjectFilesTest;
namespace fs = std::filesystem;

namespace
{
// Feeds small files made by each test to the two import calls of the project and looks at the
// resulting heightfield. Image writes a grey picture, Args wraps its path in the argument list
// that HF_ImportFromImage takes, and Range reads back the altitudes of the current map. The mosaic
// tests build their source with a CMapWrap of their own instead.
class HFImport : public ProjectFilesTest
{
protected:
    CMapWrap* HF()
    {
        CMapWrap* pMap = nullptr;
        return GetMap("HF", &pMap) ? pMap : nullptr;
    }
    // An image whose grey values run from lo (first pixel) to hi (last).
    std::string Image(float lo, float hi)
    {
        const fs::path path = Root() / "img" / "grey.tst";
        // The callers pass 10 for lo and 200 or 300 for hi, so the fixed values between them never
        // become the minimum or maximum. Each call writes the same path again.
        WriteTestMap(path, 4, 2, {lo, 20, 30, 40, 50, 60, 70, hi});
        return path.string();
    }
    // Returns the member list, not a copy: a later call empties and refills it, so a reference
    // from an earlier call sees the new values. The altitude range is fixed at 0 to 1000, and a
    // test that needs another one overwrites the item afterwards.
    CVarList& Args(const std::string& file, bool doVScale)
    {
        m_Args.DeleteAll();
        const float scale = 5.0f, lo = 0.0f, hi = 1000.0f;
        const bool wrap = false;
        EXPECT_TRUE(m_Args.SetItemValueA("FileName", VarID_string, &file));
        EXPECT_TRUE(m_Args.SetItemValueA("HorizScale", VarID_float, &scale));
        EXPECT_TRUE(m_Args.SetItemValueA("WrapFlag", VarID_bool, &wrap));
        EXPECT_TRUE(m_Args.SetItemValueA("DoVscale", VarID_bool, &doVScale));
        EXPECT_TRUE(m_Args.SetItemValueA("MinAlt", VarID_float, &lo));
        EXPECT_TRUE(m_Args.SetItemValueA("MaxAlt", VarID_float, &hi));
        return m_Args;
    }
    std::pair<float, float> Range()
    {
        float lo = 0, hi = 0;
        EXPECT_TRUE(HF()->GetMinMaxAlt(&lo, &hi));
        return {lo, hi};
    }
    // The ASSERT sits in a void helper, so a failure leaves only this helper and the test goes on.
    void SetSpan(bool span) { ASSERT_TRUE(SetAppValue("Local.File.Import.Image.SpanGreyscaleRange", VarID_bool, &span)); }

    CVarList m_Args;
};
} // namespace

TEST_F(HFImport, ImageAltitudesAreRescaledByTheClampOntoTheRangeOrTheGreyScalesShare)
{
    // The rescale is the maps' clamp; here it only records its call.
    std::vector<std::pair<float, float>> ranges;
    // Returns true without touching the map, so the import takes the rescale as done and the test
    // sees just the range it asked for.
    ShellForMaps.Clamp = [&](CMapWrap* pMap, float lo, float hi, bool progress) {
        EXPECT_EQ(pMap, HF());
        EXPECT_FALSE(progress);
        ranges.emplace_back(lo, hi);
        return true;
    };
    ASSERT_TRUE(Group().HF_ImportFromImage(&Args(Image(10, 200), true)));
    // Starts as false, so the true expected below must have come from the settings tree, where the
    // first import left it.
    bool span = false;
    ASSERT_TRUE(GetAppValue("Local.File.Import.Image.SpanGreyscaleRange", VarID_bool, &span));
    EXPECT_TRUE(span); // created as true
    ASSERT_EQ(ranges.size(), 1u);
    // With the span on, the darkest grey goes to MinAlt and the brightest to MaxAlt, whatever
    // their values are.
    EXPECT_FLOAT_EQ(ranges[0].first, 0.0f);
    EXPECT_FLOAT_EQ(ranges[0].second, 1000.0f);

    SetSpan(false);
    ASSERT_TRUE(Group().HF_ImportFromImage(&Args(Image(10, 200), true)));
    ASSERT_EQ(ranges.size(), 2u);
    // With the span off, each grey keeps its share of the 8-bit scale: 10 / 255 * 1000 = 39.2157
    // and 200 / 255 * 1000 = 784.3137.
    EXPECT_NEAR(ranges[1].first, 39.2157f, 1e-3);
    EXPECT_NEAR(ranges[1].second, 784.3137f, 1e-3);

    // Values above 255 are read as 16-bit grey.
    ASSERT_TRUE(Group().HF_ImportFromImage(&Args(Image(10, 300), true)));
    ASSERT_EQ(ranges.size(), 3u);
    // The divisor is now 65535: 10 / 65535 * 1000 = 0.1526 and 300 / 65535 * 1000 = 4.5777.
    EXPECT_NEAR(ranges[2].first, 0.1526f, 1e-3);
    EXPECT_NEAR(ranges[2].second, 4.5777f, 1e-3);

    ASSERT_TRUE(Group().HF_ImportFromImage(&Args(Image(10, 200), false)));
    // Without DoVscale the clamp is not called, so the count stays at 3 and the greys 10 to 200
    // become the altitudes as they are.
    EXPECT_EQ(ranges.size(), 3u);
    EXPECT_FLOAT_EQ(Range().first, 10.0f);
    EXPECT_FLOAT_EQ(Range().second, 200.0f);
    EXPECT_EQ(HF()->GetHorizScale(), 5.0f);
}

TEST_F(HFImport, ImageImportWhoseRescaleFailsSaysSoAndKeepsTheGreyValues)
{
    CVarList& args = Args(Image(10, 200), true);
    const float empty = 0.0f; // MinAlt 0 to MaxAlt 0
    // Replaces the 1000 set by Args, which leaves a range of zero width.
    ASSERT_TRUE(args.SetItemValueA("MaxAlt", VarID_float, &empty));
    // A failed rescale does not fail the import: the call still answers true, and the failure
    // shows only in the error log.
    ASSERT_TRUE(Group().HF_ImportFromImage(&args));
    EXPECT_TRUE(HasError("calc_HF_ClampMap error:\r\n - invalid output range"));
    EXPECT_FLOAT_EQ(Range().first, 10.0f);
    EXPECT_FLOAT_EQ(Range().second, 200.0f);
}

TEST_F(HFImport, ImportStartsANewUnsavedProjectWithoutOperationFlags)
{
    ASSERT_TRUE(Group().InitGroup());
    // Set beforehand, so that the check after the import proves the old project's flag was
    // dropped.
    Group().Settings().SetOpFlag("GenHF", true);
    const fs::path file = Root() / "hf" / "in.tst";
    // 30 values are 6 times 5. The unequal sides would show a swap of HF.nx and HF.ny.
    WriteTestMap(file, 6, 5, std::vector<float>(30, 3.0f));
    ASSERT_TRUE(Group().HF_ImportFromFile(file.string().c_str()));
    EXPECT_FALSE(Group().Settings().GetOpFlag("GenHF"));
    EXPECT_TRUE(HF()->IsInitialisedAs(MAPTYPE_HF));
    EXPECT_FALSE(HF()->GetMapFlag(MAPFLAG_SAVED));
    int nx = 0, ny = 0;
    ASSERT_TRUE(Group().Settings().Get("HF.nx", VarID_int, &nx));
    ASSERT_TRUE(Group().Settings().Get("HF.ny", VarID_int, &ny));
    EXPECT_EQ(nx, 6);
    EXPECT_EQ(ny, 5);
    EXPECT_FALSE(Group().Settings().Exists("WrapFlag"));
    EXPECT_EQ(View.ShownMaps().back(), "HF");
    EXPECT_FALSE(Group().HasProjectPath());
}

TEST_F(HFImport, AMosaicOfAnotherMapTypeIsRefusedAndNoProjectStaysOpen)
{
    CMapWrap dm;
    auto format = CFileConfigTileFormat::FromVar(GetFormatByExt("DM", 0, "tst"));
    const fs::path master = Root() / "dm" / "DM.mmf";
    ASSERT_TRUE(dm.InitMosaic(32, 32, 16, MAPTYPE_DM, "DM", master.string(), format.get(), 1.0f, false, true));
    // Closes the source before the import opens its master file.
    ASSERT_TRUE(dm.FreeMap(true));
    EXPECT_FALSE(Group().HF_ImportFromFile(master.string().c_str()));
    EXPECT_TRUE(HasError("CMapGroup::HF_ImportFromFile error:\r\n - mosaic is not a heightfield"));
    // The refusal comes from the map type stored with the mosaic, and it must not leave a
    // half-made project behind.
    EXPECT_FALSE(Group().IsInit());
}

TEST_F(HFImport, AHeightfieldMosaicInAForeignFormatIsCopiedIntoTheNativeOne)
{
    auto foreign = CFileConfigTileFormat::FromVar(GetFormatByExt("HF", 0, "tsx"));
    const fs::path master = Root() / "user" / "HF.mmf";
    {
        // The inner scope destroys the source map before the import, which therefore reads what
        // the map left on disk.
        CMapWrap source;
        ASSERT_TRUE(source.InitMosaic(32, 32, 16, MAPTYPE_HF, "HF", master.string(), foreign.get(), 1.0f, false, true));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const float v = Fill(x, y);
                ASSERT_TRUE(source.SetPixel(x, y, &v));
            }
    }
    ASSERT_TRUE(Group().HF_ImportFromFile(master.string().c_str()));
    EXPECT_EQ(HF()->GetFormat()->GetFileExt(), "tst");
    // The user's own folder must get no tiles in the native format; the copy belongs to the
    // project.
    EXPECT_FALSE(fs::exists(Root() / "user" / "HF_x0y0.tst"));
    float v = 0;
    // With tiles of 16, sample 31 lies in tile 31 / 16 = 1 both ways, so this reads the last tile
    // and not the first.
    ASSERT_TRUE(HF()->GetPixel(31, 31, &v));
    EXPECT_EQ(v, Fill(31, 31));
    CVar* active = GetActiveFormat("HF", MAPTYPE_HF);
    ASSERT_TRUE(active);
    // The active format of the heightfield must also be the native one, not the one of the
    // imported file.
    EXPECT_EQ(static_cast<CFileConfig*>(active->GetDataPtr())->FileExt, "tst");
}
