// The import, mosaic and export panes' rules as plain functions: the file
// kinds by extension, the design-map import's read-outs and limits, the
// power-of-two tile spin, the tile text, which formats a mosaic takes, the
// extension fix, the aspect lock and the folder of a bare export name.
#include <gtest/gtest.h>
#include <string>

#include "ProjectTestEnv.h"
#include "maps/MapDefs.h"
#include "ui/wizard/panes/ImportExportRules.h"
#include "vars/CComboSelector.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;

namespace
{
// Tests the panes' decisions through free functions; the fixture adds the one thing some of them
// look up by themselves, the heightfield formats in the settings tree. Tests that classify files
// or build the file filter first add records there, and the functions then read them without being
// handed a list. The design-map tests instead carry their state in an ImportDMValues: file size
// and down-sampling go in, ImportDM_SizeFromFile derives the map size, and the texts, limits and
// spins are computed from the result. The remaining tests pass plain arguments.
class ImportExportRules : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // SetUp runs again before each test, so the registration must also report success when the
        // type is already registered.
        ASSERT_TRUE(VARS_RegisterFileConfigType());
    }
    void TearDown() override
    {
        // Drops the whole branch, with whatever formats the test added, before the base class
        // tears down. Left in place, a record would show up in the next test's file filter and
        // classification.
        SettingsTree().DeleteItemA("Formats.Generic maps.HF");
        ProjectTest::TearDown();
    }
    // Creates the record under its extension in the settings tree and returns a pointer to the
    // tree's own data. The pointer is good until TearDown deletes the branch, and the test must
    // not free it.
    CFileConfig* AddHFFormat(const std::string& ext, int flags)
    {
        CVar* pVar = nullptr;
        EXPECT_TRUE(SettingsTree().CreateEx(VarID_FileConfig, ("Formats.Generic maps.HF." + ext).c_str(), &pVar));
        auto* cfg = static_cast<CFileConfig*>(pVar->GetDataPtr());
        cfg->FileExt = ext;
        cfg->Flags = flags;
        return cfg;
    }
};

// Gives values with the map size already derived from the file size. The other fields keep their
// defaults, on which the expected numbers of the callers rest.
ImportDMValues DMOfFile(int w, int h)
{
    ImportDMValues v;
    v.FileWidth = w;
    v.FileHeight = h;
    ImportDM_SizeFromFile(v);
    return v;
}
} // namespace

TEST_F(ImportExportRules, ImportKindGoesByTheTextAfterTheFirstDot)
{
    // The native flag makes the difference between the two records: tif can be imported directly,
    // raw needs options first.
    AddHFFormat("tif", FILECFG_NATIVE | FILECFG_LOAD);
    AddHFFormat("raw", FILECFG_LOAD | FILECFG_SAVE);
    // Matching ignores case but takes all the text after the first dot, so "terrain.hf.raw" is
    // looked up as "hf.raw" and is unknown although raw is registered. The mosaic extension is
    // recognised without a record in the tree.
    const struct
    {
        const char* file;
        ImportFileKind kind;
    } cases[] = {{"/m/hill.tif", ImportFileKind::Native},
                 {"/m/hill.TIF", ImportFileKind::Native},
                 {"/m/hill.raw", ImportFileKind::NeedsOptions},
                 {"/m/terrain.hf.raw", ImportFileKind::Unknown},
                 {"/m/big.mmf", ImportFileKind::Mosaic},
                 {"/m/BIG.MMF", ImportFileKind::Mosaic},
                 {"/m.v2/hill", ImportFileKind::Unknown},
                 {"", ImportFileKind::Unknown}};
    for (const auto& c : cases)
        EXPECT_EQ(ImportClassify(c.file), c.kind) << c.file;
    // The filter lists the extensions in the order the records were added, followed by the mosaic
    // one.
    EXPECT_EQ(ImportFileFilter(), "Supported formats|*.tif;*.raw;;*.mmf|All files (*.*)|*.*|");
}

TEST_F(ImportExportRules, MetreFormatsClearTheScaleValuesBox)
{
    CFileConfig* r32 = AddHFFormat("r32", FILECFG_LOAD);
    CFileConfig* raw = AddHFFormat("raw", FILECFG_LOAD);
    CFileConfig* png = AddHFFormat("png", FILECFG_LOAD);
    // Without options every format keeps the user's choice.
    EXPECT_TRUE(ImportImageScaleValues(*r32, true));
    const int32_t one = 1;
    ASSERT_TRUE(r32->SetOptionValue("Bits", VarID_int, &one));
    // png gets the same option as r32 and still keeps the box, so the extension decides and not
    // the option's presence alone.
    ASSERT_TRUE(png->SetOptionValue("Bits", VarID_int, &one));
    EXPECT_FALSE(ImportImageScaleValues(*r32, true));
    EXPECT_TRUE(ImportImageScaleValues(*png, true));
    // "raw" goes by the selected mode.
    CVarList* pOptions = nullptr;
    ASSERT_TRUE(raw->GetOptionList(&pOptions));
    void* pData = nullptr;
    // The mode selector is created inside the record's own option list, so the changes of
    // selection below reach the rule without being stored again.
    ASSERT_TRUE(pOptions->CreateData(VarID_combosel, "Mode", &pData));
    auto* pMode = static_cast<CComboSelector*>(pData);
    pMode->AddOptionA("BYTE (grey)");
    pMode->AddOptionA("USHORT (metres)");
    ASSERT_TRUE(pMode->SetCurSelI(0));
    EXPECT_TRUE(ImportImageScaleValues(*raw, true));
    // The rule reads the selection on each call: moving from the grey mode to the metres mode is
    // enough to change the answer for the same record.
    ASSERT_TRUE(pMode->SetCurSelI(1));
    EXPECT_FALSE(ImportImageScaleValues(*raw, true));
}

TEST_F(ImportExportRules, DesignMapReadOutsFollowFileDownSamplingAndRatio)
{
    // The defaults divide by 64 and multiply by 64 again, 1024 / 64 = 16 and 16 * 64 = 1024, which
    // is why the heightfield comes out as large as the file.
    ImportDMValues v = DMOfFile(1024, 768);
    EXPECT_EQ(v.DMWidth, 16);
    EXPECT_EQ(v.DMHeight, 12);
    EXPECT_EQ(ImportDM_InfoText(v), "File size: 1024 x 768\r\nDM size: 16 x 12\r\n"
                                    "HF size: 1024 x 768 pixels (768 kpxls)\r\nMap area: 10 x 8 kilometres");
    // The ratio acts on the heightfield only: 16 * 128 = 2048 and 12 * 128 = 1536, together
    // 3145728 pixels or 3.0 times 1024 squared. The design-map size need not be derived again.
    v.Ratio = 128;
    EXPECT_EQ(ImportDM_PixelText(v), "2048 x 1536 pixels (3.0 Mpxls)");
    // Sizes round up; the area is the file's at its scale.
    v = DMOfFile(1000, 999);
    v.DownSampling = 3;
    // Setting DownSampling does not change the stored map size, so it must be derived anew: 1000 /
    // 3 rounds up to 334 and 999 / 3 is exactly 333.
    ImportDM_SizeFromFile(v);
    EXPECT_EQ(v.DMWidth, 334);
    EXPECT_EQ(v.DMHeight, 333);
    v.Mosaic = true;
    // Tiles are counted on the heightfield, not on the design map: 334 * 64 = 21376 pixels, which
    // is 41.75 tiles of 512 and so 42. The other edge, 333 * 64 = 21312, rounds up to 42 too.
    EXPECT_EQ(ImportDM_TileText(v), "42 x 42 mosaic");
    // A tile far larger than the heightfield leaves a single tile, which is answered with a
    // question instead of a count.
    v.TileSize = 1 << 30;
    EXPECT_EQ(ImportDM_TileText(v), "mosaic with one tile?");
    v.Mosaic = false;
    EXPECT_EQ(ImportDM_TileText(v), "");
}

TEST_F(ImportExportRules, DesignMapLimitsCountInSixtyFourBits)
{
    const std::string mosaicText = "Maps larger than 8224 x 8224 heightfield pixels must be saved as mosaics.";
    const std::string limitText = "The output heightfield exceeds the size limit of 131072 x 131072 pixels.\r\n"
                                  "Please down-sample the design map, or decrease the DM->HF ratio.";
    // The heightfield edge is the map edge times the ratio, and the pixel count decides. In 32
    // bits both 65536 squared and 2^46 would wrap to 0 and look tiny, so the huge map would pass.
    // Only the mosaic flag differs between the first two rows: 256 * 64 = 16384 is too large for
    // one file but fine in tiles.
    const struct
    {
        int dmW, dmH, ratio;
        bool mosaic;
        int tile;
        ImportDMCheck result;
        std::string message;
    } cases[] = {
        {256, 256, 64, false, 512, ImportDMCheck::MosaicNeeded, mosaicText}, // 4096² / 16 at 64
        {256, 256, 64, true, 512, ImportDMCheck::Ok, ""},
        {128, 128, 64, false, 512, ImportDMCheck::Ok, ""},                  // 8192²
        {1028, 1028, 8, false, 512, ImportDMCheck::Ok, ""},                 // 8224² exactly
        {1024, 1024, 64, true, 512, ImportDMCheck::Ok, ""},                 // 65536² = 2^32 pixels
        {2048, 2048, 64, true, 512, ImportDMCheck::Ok, ""},                 // 131072² exactly
        {2049, 2048, 64, true, 512, ImportDMCheck::Refused, limitText},
        {65536, 65536, 128, true, 512, ImportDMCheck::Refused, limitText},  // 2^46 pixels
        {0, 12, 64, false, 512, ImportDMCheck::Refused, "Invalid design map size."},
        {256, 256, 64, true, 0, ImportDMCheck::Refused, "Mosaic tile size must be greater than or equal to 1."},
    };
    for (const auto& c : cases)
    {
        // The sizes are set directly, without ImportDM_SizeFromFile, so the check is tested apart
        // from any file size.
        ImportDMValues v;
        v.DMWidth = c.dmW;
        v.DMHeight = c.dmH;
        v.Ratio = c.ratio;
        v.Mosaic = c.mosaic;
        v.TileSize = c.tile;
        std::string message;
        EXPECT_EQ(ImportDM_Check(v, message), c.result) << c.dmW << "x" << c.dmH << " at " << c.ratio;
        EXPECT_EQ(message, c.message) << c.dmW << "x" << c.dmH;
    }
}

TEST_F(ImportExportRules, SpinsStepByPowersOfTwoWithinTheirBounds)
{
    // A delta of -1 goes up and 1 goes down, to the nearest power of two in that direction: 100
    // drops to 64 and 5000 rises to 8192. At either end the value stays and false is returned. The
    // lower bound of 64 holds for steps down only; from 0 or below a step up gives 1.
    const struct
    {
        int from, delta, to;
        bool stepped;
    } tiles[] = {{8192, -1, 8192, false}, {64, 1, 64, false}, {100, 1, 64, true},  {0, -1, 1, true},
                 {-5, -1, 1, true},       {512, -1, 1024, true}, {512, 1, 256, true}, {5000, -1, 8192, true},
                 {65, 1, 64, true}};
    for (const auto& c : tiles)
    {
        int tile = c.from;
        EXPECT_EQ(TileSizeStep(tile, c.delta), c.stepped) << c.from << " by " << c.delta;
        EXPECT_EQ(tile, c.to) << c.from << " by " << c.delta;
    }
    ImportDMValues v = DMOfFile(100, 40);
    v.DownSampling = 32;
    EXPECT_EQ(ImportDM_DownSamplingStep(v, -1), 40); // doubled, held to the smaller edge
    // The step returns the new value and leaves v alone, so this one starts from 32 again and not
    // from 40.
    EXPECT_EQ(ImportDM_DownSamplingStep(v, 1), 16);
    v.DownSampling = 1;
    EXPECT_EQ(ImportDM_DownSamplingStep(v, 1), 1);
    // Turning an item into its ratio and back must land on the same item, or the list would show
    // another ratio than the one chosen.
    for (int item = 0; item < 4; ++item)
        EXPECT_EQ(ImportDM_ItemOfRatio(ImportDM_RatioOfItem(item)), item);
    EXPECT_EQ(ImportDM_ItemOfRatio(50), 2);
}

TEST_F(ImportExportRules, MosaicTileTextAndQualifyingFormats)
{
    // Each edge is divided and rounded up by itself: 1025 / 1024 makes 2 tiles while 1000 / 1024
    // makes 1.
    EXPECT_EQ(MosaicTileText(1000, 1000, 512), "2 x 2 mosaic");
    EXPECT_EQ(MosaicTileText(1000, 1000, 1024), "One tile in mosaic?");
    EXPECT_EQ(MosaicTileText(1025, 1000, 1024), "2 x 1 mosaic");
    EXPECT_EQ(MosaicTileText(0, 1000, 512), "[map size unknown]");
    EXPECT_EQ(MosaicTileText(1000, 1000, 0), "Invalid tile size");
    EXPECT_TRUE(MosaicFormatQualifies(FILECFG_ALL, true));
    EXPECT_TRUE(MosaicFormatQualifies(FILECFG_MOSAIC | FILECFG_SAVETILE, false));
    // The same flags pass with false and fail with true, so true asks for more than these two. The
    // next two lines show that neither of the two can be missing.
    EXPECT_FALSE(MosaicFormatQualifies(FILECFG_MOSAIC | FILECFG_SAVETILE, true));
    EXPECT_FALSE(MosaicFormatQualifies(FILECFG_ALL & ~FILECFG_SAVETILE, false));
    EXPECT_FALSE(MosaicFormatQualifies(FILECFG_ALL & ~FILECFG_MOSAIC, false));
}

TEST_F(ImportExportRules, ExtensionFixReplacesOnlyTheLastExtension)
{
    // A dot counts only in the file name, so "/home/a.b/island" gets an extension appended. If the
    // extension already matches in any case, the name is kept as typed; "b3dx" is a different
    // extension and is replaced. A name that is empty or nothing but an extension has no base to
    // keep and stays unchanged.
    const struct
    {
        const char* name;
        const char* ext;
        const char* fixed;
    } cases[] = {{"my.terrain", "png", "my.png"},
                 {"my.terrain.raw", "png", "my.terrain.png"},
                 {"island", "bmp", "island.bmp"},
                 {"/home/a.b/island", "bmp", "/home/a.b/island.bmp"},
                 {"/home/a.b/island.hff", "mmf", "/home/a.b/island.mmf"},
                 {"C:\\maps.old\\x.png", "*", "C:\\maps.old\\x.*"},
                 {"hf.b3d", "B3D", "hf.b3d"},
                 {"/maps/hf.B3d", "B3D", "/maps/hf.B3d"},
                 {"hf.b3dx", "B3D", "hf.B3D"},
                 {".png", "bmp", ".png"},
                 {"", "png", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ExportExtensionFix(c.name, c.ext), c.fixed) << c.name;
}

TEST_F(ImportExportRules, AspectLockResizeTypesAndDefaultFolder)
{
    // The first two arguments are the map's edges, the third is the new first edge and the last
    // the present other edge: 768 * 512 / 1024 = 384. The last is returned only when the map's
    // edge is 0.
    EXPECT_EQ(ExportLockedEdge(1024, 768, 512, 768), 384);
    EXPECT_EQ(ExportLockedEdge(768, 1024, 384, 1024), 512);
    EXPECT_EQ(ExportLockedEdge(1000, 333, 10, 7), 3); // truncated
    EXPECT_EQ(ExportLockedEdge(0, 768, 512, 77), 77);  // a map without size divides by nothing
    for (const int t : {MAPTYPE_BYTE, MAPTYPE_WORD, MAPTYPE_RGB, MAPTYPE_RGBA, MAPTYPE_DWORD})
        EXPECT_TRUE(ExportCanResize(t)) << t;
    for (const int t : {MAPTYPE_USER, MAPTYPE_DM, MAPTYPE_HF, MAPTYPE_TN, MAPTYPE_AM, MAPTYPE_WM})
        EXPECT_FALSE(ExportCanResize(t)) << t;

    // The project's folder comes before the map's even though both are known here.
    ExportFolder f = ExportDefaultFolder("/p/island.proj", true, "/m/hf.hff", "/home/u");
    EXPECT_EQ(f.Path, "/p");
    EXPECT_EQ(f.Kind, "project");
    f = ExportDefaultFolder("", true, "/m/hf.hff", "/home/u");
    EXPECT_EQ(f.Path, "/m");
    EXPECT_EQ(f.Kind, "map");
    // The map's path is the same as before, but with the flag false it does not count and the
    // folder below the home directory is used.
    f = ExportDefaultFolder("", false, "/m/hf.hff", "/home/u");
    EXPECT_EQ(f.Path, "/home/u/M4TR/maps");
    EXPECT_EQ(f.Kind, "default");
}
