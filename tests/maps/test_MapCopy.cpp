// Whole-map operations: copies between storages, export as a mosaic of
// another tile size, split and combine, clearing and the emptiness test.
#include <filesystem>
#include <fstream>

#include "MapsTestSupport.h"
#include "maps/MapDefs.h"

using namespace maps_test;
namespace fs = std::filesystem;

namespace
{
// A format that asks for the whole map before it writes a mosaic.
class FullMapTileFormat : public TestTileFormat
{
public:
    using TestTileFormat::TestTileFormat;
    // The clone has to be of the derived class: a plain TestTileFormat copy would lose both the
    // full-map option and the "tsf" extension.
    std::shared_ptr<CMosaicTileFormat> Clone() const override { return std::make_shared<FullMapTileFormat>(*this); }
    std::string GetFileExt() const override { return "tsf"; }
    // Only this one option is answered; for other names the caller's default is handed back
    // unchanged.
    bool GetBoolOption(const char* name, bool def) const override
    {
        return std::string(name) == "MosaicExportNeedsFullMap" ? true : def;
    }
};

// Wires the test shell so that maps get their tile format by extension: "tsf" gives the format
// that needs the full map, anything else the plain test format. RamHF supplies known pixels and
// SamePixels compares maps through GetPixel, whatever their storage.
class MapCopyTest : public MapsTest
{
protected:
    void SetUp() override
    {
        MapsTest::SetUp();
        // The local copy lets the lambda hold the shared counters by value, without capturing the
        // fixture itself.
        auto stats = m_Stats;
        auto provide = [stats](const std::string&, int, const std::string& ext) -> std::shared_ptr<CMosaicTileFormat> {
            if (ext == "tsf")
                return std::make_shared<FullMapTileFormat>(stats);
            return std::make_shared<TestTileFormat>(stats);
        };
        m_Shell.ByExt = provide;
        // Requests without an extension go through the same provider as "tst" and so get the plain
        // format.
        m_Shell.Default = [provide](const std::string& name, int type) { return provide(name, type, "tst"); };
    }
    // A RAM heightfield whose pixels are Expected(x, y).
    std::unique_ptr<CMapWrap> RamHF(int nx, int ny)
    {
        auto map = std::make_unique<CMapWrap>();
        EXPECT_TRUE(map->InitMap2(nx, ny, MAPTYPE_HF, 10.0f, false, MAPALLOC_RAM, 0));
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                const float v = Expected(x, y);
                EXPECT_TRUE(map->SetPixel(x, y, &v));
            }
        return map;
    }
    static bool SamePixels(CMapWrap& a, CMapWrap& b)
    {
        if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
            return false;
        for (int y = 0; y < a.GetHeight(); ++y)
            for (int x = 0; x < a.GetWidth(); ++x)
            {
                // The start values differ, so a GetPixel that reports success without writing a
                // value still counts as a mismatch. Values are compared exactly, with no
                // tolerance, so the storage must be lossless.
                float va = 0, vb = 1;
                if (!a.GetPixel(x, y, &va) || !b.GetPixel(x, y, &vb) || va != vb)
                    return false;
            }
        return true;
    }

    // One set of counters is shared by the formats of a test, so a test that checks writes must
    // note the count beforehand and compare with that.
    std::shared_ptr<TestTileFormat::Shared> m_Stats = std::make_shared<TestTileFormat::Shared>();
};
} // namespace

TEST_F(MapCopyTest, SplitGivesAFileMosaicWithTheSamePixelsAndCombineGivesThemBack)
{
    auto map = RamHF(300, 200);
    // Splitting converts the map in place, so a second map with the same pixels is needed for
    // comparison.
    auto original = RamHF(300, 200);
    float lo = 0, hi = 0;
    ASSERT_TRUE(map->GetMinMaxAlt(&lo, &hi));
    TestTileFormat format(m_Stats);
    // Given without an extension: SplitToMosaic adds ".mmf" itself, whereas ExportMosaic and
    // CopyMosaic in the other tests are given the full file name.
    const fs::path path = m_Env->Root() / "split" / "HF";
    ASSERT_TRUE(map->SplitToMosaic(128, "HF", path.string(), &format));
    EXPECT_EQ(map->GetAllocMode(), MAPALLOC_MOSAIC);
    // Partly filled tiles count: 300 pixels at 128 a tile need 3 columns, the last one 44 wide,
    // and 200 need 2 rows.
    EXPECT_EQ(map->GetMosaicTilesX(), 3);
    EXPECT_EQ(map->GetMosaicTilesY(), 2);
    for (int flag : {MAPFLAG_READY, MAPFLAG_SAVED, MAPFLAG_MOSAIC})
        EXPECT_TRUE(map->GetMapFlag(flag)) << flag;
    EXPECT_TRUE(fs::exists(path.string() + ".mmf"));
    EXPECT_TRUE(SamePixels(*map, *original));

    ASSERT_TRUE(map->CombineMosaic());
    EXPECT_EQ(map->GetAllocMode(), MAPALLOC_RAM);
    // Although the pixels are unchanged and the files stay on disk, the combined map counts as
    // modified and no longer as saved.
    EXPECT_FALSE(map->GetMapFlag(MAPFLAG_SAVED));
    EXPECT_TRUE(map->GetMapFlag(MAPFLAG_MODIFIED));
    // Asked before GetMinMaxAlt, which can work out the range by itself and would then hide that
    // it had been lost.
    EXPECT_TRUE(map->IsMinMaxValid());
    float lo2 = 0, hi2 = 0;
    ASSERT_TRUE(map->GetMinMaxAlt(&lo2, &hi2));
    EXPECT_EQ(lo2, lo);
    EXPECT_EQ(hi2, hi);
    EXPECT_TRUE(SamePixels(*map, *original));
    EXPECT_TRUE(fs::exists(path.string() + ".mmf")); // the files stay

    EXPECT_TRUE(map->CombineMosaic()); // a RAM map only warns
    EXPECT_TRUE(m_Reports->Has("CMapWrap::CombineMosaic warning:\r\n - Map not allocated as a mosaic"));
}

TEST_F(MapCopyTest, CopyMapKeepsTheStorageKindAndRefusesFileMosaics)
{
    auto ram = RamHF(40, 30);
    ram->SetMapFlag(MAPFLAG_SEAMFIX, true);
    CMapWrap copy;
    ASSERT_TRUE(copy.CopyMap(ram.get()));
    EXPECT_EQ(copy.GetAllocMode(), MAPALLOC_RAM);
    // The scale of 10 comes from RamHF and shows that CopyMap takes over more than the pixels.
    EXPECT_EQ(copy.GetHorizScale(), 10.0f);
    EXPECT_TRUE(copy.GetSettings()->IsSameAs(*ram->GetSettings()));
    EXPECT_TRUE(SamePixels(copy, *ram));

    CMapWrap virt;
    ASSERT_TRUE(virt.InitMap2(100, 70, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 32));
    // The corners are inclusive, so 0 to 39 by 0 to 29 is the whole 40 x 30 source. With tiles of
    // 32 it reaches into two columns of one row, and the rest of the virtual map stays unwritten,
    // so the copy has to cope with both.
    ASSERT_TRUE(virt.CopyArea(0, 0, ram.get(), 0, 0, 39, 29));
    CMapWrap virtCopy;
    ASSERT_TRUE(virtCopy.CopyMap(&virt));
    EXPECT_EQ(virtCopy.GetAllocMode(), MAPALLOC_VIRTUAL);
    EXPECT_EQ(virtCopy.GetMosaicTileSize(), 32);
    EXPECT_TRUE(SamePixels(virtCopy, virt));

    auto mosaic = MakeFileMosaic(m_Env->Root(), 64, 64, 32, 16, false, m_Stats);
    CMapWrap refused;
    EXPECT_FALSE(refused.CopyMap(mosaic.get()));
    EXPECT_TRUE(m_Reports->Has("CMapWrap::CopyMap error:\r\n - cannot clone mosaic"));
    // A refused copy must leave the target uninitialised, not half set up.
    EXPECT_FALSE(refused.IsInitialised());
}

TEST_F(MapCopyTest, CopyAreaCopiesTheRectangleOnlyAndRefusesAnotherType)
{
    auto src = RamHF(100, 100);
    CMapWrap dst;
    ASSERT_TRUE(dst.InitMap2(50, 50, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    const float marker = -7.0f;
    // The source columns 10 to 19 land on 0 to 9, so x = 10 is the first column outside the
    // rectangle. Treating the end corner as one pixel further would overwrite the marker.
    ASSERT_TRUE(dst.SetPixel(10, 0, &marker));
    ASSERT_TRUE(dst.CopyArea(0, 0, src.get(), 10, 10, 19, 19));
    float v = 0;
    ASSERT_TRUE(dst.GetPixel(9, 9, &v));
    EXPECT_EQ(v, Expected(19, 19));
    ASSERT_TRUE(dst.GetPixel(10, 0, &v));
    EXPECT_EQ(v, marker);
    EXPECT_TRUE(dst.GetMapFlag(MAPFLAG_MODIFIED));

    // The same through the pixel path: a mosaic source.
    auto mosaicSrc = MakeFileMosaic(m_Env->Root(), 100, 100, 32, 16, false, m_Stats);
    ASSERT_TRUE(mosaicSrc->CopyArea(0, 0, src.get(), 0, 0, 99, 99));
    CMapWrap dst2;
    ASSERT_TRUE(dst2.InitMap2(50, 50, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    // Source pixels 30 to 40 are 11 in each direction and land on 5 to 15, so (15, 15) is the last
    // one copied. The range also crosses the tile edge at 32, so several tiles have to be read.
    ASSERT_TRUE(dst2.CopyArea(5, 5, mosaicSrc.get(), 30, 30, 40, 40));
    ASSERT_TRUE(dst2.GetPixel(15, 15, &v));
    EXPECT_EQ(v, Expected(40, 40));

    CMapWrap bytes;
    ASSERT_TRUE(bytes.InitMap2(50, 50, MAPTYPE_BYTE, 1.0f, false, MAPALLOC_RAM, 0));
    // The type is checked before anything is written, which is why the byte map is still empty
    // afterwards.
    EXPECT_FALSE(bytes.CopyArea(0, 0, src.get(), 0, 0, 9, 9));
    EXPECT_TRUE(m_Reports->Has("CMapWrap::CopyArea error\r\n - map type mismatch"));
    EXPECT_TRUE(bytes.IsEmpty());
}

TEST_F(MapCopyTest, CopyAreaPassesAFailedWriteOn)
{
    auto dst = MakeFileMosaic(m_Env->Root(), 64, 64, 32, 16, false, m_Stats);
    const float v = 1.0f;
    ASSERT_TRUE(dst->SetPixel(0, 0, &v));
    // The flush must come before the file is damaged; a tile still waiting to be written could
    // replace the damaged file with a good one.
    ASSERT_TRUE(dst->FlushMosaic(true));
    // A damaged tile file cannot be read back, so the tile cannot be written.
    std::ofstream(m_Env->Root() / "mosaic" / "HF_x0y0.tst", std::ios::binary | std::ios::trunc) << "x";
    auto src = RamHF(10, 10);
    // The first pixel copied, (0, 0), lies in the damaged tile, so the copy stops there and the
    // message names that position.
    EXPECT_FALSE(dst->CopyArea(0, 0, src.get(), 0, 0, 9, 9));
    EXPECT_TRUE(m_Reports->Has("CMapWrap::CopyArea error\r\n - cannot set pixel (0, 0)"));
}

TEST_F(MapCopyTest, ExportAtAnotherTileSizeLeavesTheSourceUntouched)
{
    auto mosaic = MakeFileMosaic(m_Env->Root(), 100, 80, 64, 16, false, m_Stats);
    auto ram = RamHF(100, 80);
    ASSERT_TRUE(mosaic->CopyArea(0, 0, ram.get(), 0, 0, 99, 79));
    // Writes the tiles out first, so that the tile file exists when its time stamp is read and no
    // pending write of the source can change it during the export.
    ASSERT_TRUE(mosaic->FlushMosaic(true));
    const std::string before = mosaic->GetFilePath();
    const auto writes = m_Stats->Writes.load();
    const auto stamp = fs::last_write_time(m_Env->Root() / "mosaic" / "HF_x0y0.tst");

    TestTileFormat format(m_Stats);
    const fs::path target = m_Env->Root() / "export" / "small.mmf";
    ASSERT_TRUE(mosaic->ExportMosaic(target.string(), &format, "HF", 32));
    EXPECT_EQ(mosaic->GetFilePath(), before);
    EXPECT_EQ(mosaic->GetMosaicTileSize(), 64);
    EXPECT_TRUE(mosaic->GetMapFlag(MAPFLAG_SAVED));
    EXPECT_EQ(fs::last_write_time(m_Env->Root() / "mosaic" / "HF_x0y0.tst"), stamp);
    // 100 pixels at 32 a tile make 4 columns and 80 make 3 rows. The counter is shared, so the
    // check is a lower bound that allows for further writes.
    EXPECT_GE(m_Stats->Writes.load(), writes + 12); // 4 x 3 new tiles
    // Loading into a fresh map makes the comparison test the exported files and not the tiles held
    // by the source.
    CMapWrap exported;
    ASSERT_TRUE(exported.LoadMosaic(target.string()));
    EXPECT_EQ(exported.GetMosaicTileSize(), 32);
    EXPECT_TRUE(SamePixels(exported, *ram));
}

TEST_F(MapCopyTest, AFormatThatNeedsTheFullMapIsExportedThroughATemporaryMosaic)
{
    auto ram = RamHF(40, 40);
    FullMapTileFormat format(m_Stats);
    const fs::path target = m_Env->Root() / "full" / "HF.mmf";
    ASSERT_TRUE(ram->ExportMosaic(target.string(), &format, "HF", 16));
    // 40 pixels at 16 a tile make 3 x 3 tiles counted from zero, so x2y2 is the last corner.
    EXPECT_TRUE(fs::exists(target.parent_path() / "HF_x2y2.tsf"));
    // The exported pixels would be the same without the detour, so the ".mmf" left in the temp
    // folder is the evidence that it was taken.
    bool temporary = false;
    for (const auto& entry : fs::recursive_directory_iterator(m_Env->Root() / "temp"))
        temporary |= entry.path().string().find("ExportMosaic") != std::string::npos && entry.path().extension() == ".mmf";
    EXPECT_TRUE(temporary);
    CMapWrap exported;
    ASSERT_TRUE(exported.LoadMosaic(target.string()));
    EXPECT_TRUE(SamePixels(exported, *ram));
}

TEST_F(MapCopyTest, CopyMosaicMakesASavedMosaicWithTheSourcesSettingsAndFormat)
{
    auto src = MakeFileMosaic(m_Env->Root(), 64, 64, 32, 16, false, m_Stats);
    auto ram = RamHF(64, 64);
    ASSERT_TRUE(src->CopyArea(0, 0, ram.get(), 0, 0, 63, 63));
    const int marker = 5;
    // A value added only to the source's settings shows that CopyMosaic carries them over instead
    // of creating default ones.
    ASSERT_TRUE(src->GetSettings()->SetItemValueA("Custom.Value", VarID_int, &marker));
    CMapWrap copy;
    const fs::path path = m_Env->Root() / "copy" / "HF.mmf";
    ASSERT_TRUE(copy.CopyMosaic(src.get(), path.string()));
    EXPECT_EQ(copy.GetAllocMode(), MAPALLOC_MOSAIC);
    EXPECT_TRUE(copy.GetMapFlag(MAPFLAG_SAVED));
    // CopyMosaic is given no format, so the extension can only match if the format follows the
    // source.
    EXPECT_EQ(copy.GetFormat()->GetFileExt(), "tst");
    int value = 0;
    ASSERT_TRUE(copy.GetSettings()->GetItemValueA("Custom.Value", VarID_int, &value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(SamePixels(copy, *ram));
}

TEST_F(MapCopyTest, EmptinessFollowsThePixelsAndZeroMapClears)
{
    CMapWrap map;
    EXPECT_TRUE(map.IsEmpty()); // not initialised
    ASSERT_TRUE(map.InitMap2(30, 20, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    EXPECT_TRUE(map.IsEmpty());
    const float v = 0.5f;
    // Only the very last pixel is set, so a test for emptiness that stopped short of the final row
    // or column would miss it.
    ASSERT_TRUE(map.SetPixel(29, 19, &v));
    EXPECT_FALSE(map.IsEmpty());
    ASSERT_TRUE(map.SetBusyFlag(true));
    EXPECT_FALSE(map.IsEmpty()); // a busy map is not tested
    // The flag has to go before the checks below: IsEmpty answers false for a busy map even when
    // its pixels are all zero.
    map.SetBusyFlag(false);
    EXPECT_TRUE(map.ZeroMap());
    EXPECT_TRUE(map.IsEmpty());
    // Clearing counts as a change to the map, just as writing pixels does.
    EXPECT_TRUE(map.GetMapFlag(MAPFLAG_MODIFIED));
}
