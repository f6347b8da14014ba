// Mosaic master files: the writer's exact bytes, the reader's rules and
// refusals, tile file names, and the operations that rewrite all tiles.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "MapsTestSupport.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"

using namespace maps_test;
namespace fs = std::filesystem;

namespace
{
// Opens in binary mode so that carriage returns survive on every platform; the comparisons depend
// on exact line breaks. A file that cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A second in-process format, to change or export into.
class OtherTileFormat : public TestTileFormat
{
public:
    using TestTileFormat::TestTileFormat;
    // Returns the derived type, so a holder that keeps a clone still writes files with the
    // extension "tsu".
    std::shared_ptr<CMosaicTileFormat> Clone() const override { return std::make_shared<OtherTileFormat>(*this); }
    std::string GetFileExt() const override { return "tsu"; }
};

// Chooses the tile format by the extension, as loading a master file requires, and offers helpers
// to fill and compare whole maps.
class MasterFileTest : public MapsTest
{
protected:
    void SetUp() override
    {
        MapsTest::SetUp();
        auto stats = m_Stats;
        // An extension other than these two gets a null format. The counters are captured by
        // value, so the formats share them without pointing at the fixture.
        m_Shell.ByExt = [stats](const std::string&, int, const std::string& ext) -> std::shared_ptr<CMosaicTileFormat> {
            if (ext == "tst")
                return std::make_shared<TestTileFormat>(stats);
            if (ext == "tsu")
                return std::make_shared<OtherTileFormat>(stats);
            return nullptr;
        };
    }
    // A reader fixture copied into the test's folder, with a file for each
    // tile of its 2 x 2 layout that holds 4 x 4 floats of the tile's number.
    fs::path Fixture(const char* name)
    {
        const fs::path dir = m_Env->Root() / "in";
        fs::create_directories(dir);
        const fs::path master = dir / "HF.mmf";
        // The copy always takes the name HF.mmf, so a second call in one test overwrites the
        // first. Tests that loop over fixtures have to load each one before asking for the next.
        fs::copy_file(fs::path(M4TR_TEST_DATA_DIR) / "mmf" / name, master, fs::copy_options::overwrite_existing);
        for (int k = 0; k < 4; ++k)
        {
            // Tile k sits in column k % 2 and row k / 2. Tile 3 becomes HF_x1y1.tst and holds
            // sixteen times 4.0, so any pixel tells which tile it came from.
            std::ofstream out(dir / ("HF_x" + std::to_string(k % 2) + "y" + std::to_string(k / 2) + ".tst"), std::ios::binary);
            const float v = static_cast<float>(k + 1);
            for (int i = 0; i < 16; ++i)
                out.write(reinterpret_cast<const char*>(&v), sizeof v);
        }
        return master;
    }
    // The round goes into the expected value, so a check has to use the same round as the fill
    // before it. A failed write ends only this helper, not the test.
    void Fill(CMapWrap& map, int round = 0)
    {
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                const float v = Expected(x, y, round);
                ASSERT_TRUE(map.SetPixel(x, y, &v));
            }
    }
    void ExpectFilled(CMapWrap& map, int round = 0)
    {
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                // Starts from -1 so that a read which reports success without delivering a value
                // does not go unnoticed by chance.
                float v = -1.0f;
                ASSERT_TRUE(map.GetPixel(x, y, &v));
                ASSERT_EQ(v, Expected(x, y, round)) << x << "," << y;
            }
    }

    std::shared_ptr<TestTileFormat::Shared> m_Stats = std::make_shared<TestTileFormat::Shared>();
};
} // namespace

TEST_F(MasterFileTest, WriterProducesTheExactLinesTabsAndLineBreaks)
{
    CMapWrap map;
    TestTileFormat format(m_Stats);
    const fs::path master = m_Env->Root() / "out" / "HF.mmf";
    // 300 x 200 pixels in tiles of 128 need 3 x 2 tiles, with the last column and row only partly
    // used.
    ASSERT_TRUE(map.InitMosaic(300, 200, 128, MAPTYPE_HF, "HF", master.string(), &format, 10.0f, false, true));
    ASSERT_TRUE(fs::exists(master)); // written at once when asked
    const float v = 1.0f;
    // Touches the first tile only, so the master file has to record saved and empty tiles side by
    // side.
    ASSERT_TRUE(map.SetPixel(10, 10, &v));
    ASSERT_TRUE(map.GetMosaic()->SaveMosaic());
    // The range and the flag are set after the tiles are saved, and then only the master is
    // written again. It has to take both from memory.
    map.GetMosaic()->SetGlobalMinMaxAlt(-5.5f, 120.25f);
    map.SetMapFlag(MAPFLAG_SEAMFIX, true);
    ASSERT_TRUE(map.GetMosaic()->SaveMosaicMaster());
    // Compares the whole file byte for byte. Another order of lines, a different number format or
    // a bare line feed makes this fail.
    EXPECT_EQ(ReadBytes(master), ReadBytes(fs::path(M4TR_TEST_DATA_DIR) / "mmf" / "writer_hf.mmf"));
}

TEST_F(MasterFileTest, ReaderTakesEveryTileAsSavedWithoutATileList)
{
    CMapWrap map;
    ASSERT_TRUE(map.LoadMosaic(Fixture("no_tilestate.mmf").string()));
    CMosaicMap* mosaic = map.GetMosaic();
    EXPECT_EQ(map.GetAllocMode(), MAPALLOC_MOSAIC);
    // A freshly opened mosaic matches its files, so it counts as saved and ready but not as
    // modified.
    EXPECT_TRUE(map.GetMapFlag(MAPFLAG_SAVED));
    EXPECT_TRUE(map.GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(map.GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_EQ(mosaic->GetHorizScale(), 2.5f);
    EXPECT_FALSE(map.GetWrapFlag());
    EXPECT_FALSE(mosaic->IsUnifiedScale());
    for (int k = 0; k < 4; ++k)
    {
        // Without a list of tile states, each tile is expected to have a file.
        EXPECT_EQ(mosaic->GetTileState(k), TILE_SAVED) << k;
        EXPECT_TRUE(mosaic->GetTilePtr(k)->Exists) << k;
    }
    float v = 0;
    // (7, 5) lies in tile (1, 1), number 3, whose file is filled with 4.0.
    ASSERT_TRUE(map.GetPixel(7, 5, &v));
    EXPECT_EQ(v, 4.0f);
}

// Calculation workers take slopes of a loaded mosaic side by side; under the
// thread checker any write in the scale's getter shows as a race.
TEST_F(MasterFileTest, LoadedMosaicsScaleIsReadBySeveralWorkersAtOnceAndSetThroughTheWrapper)
{
    CMapWrap map;
    ASSERT_TRUE(map.LoadMosaic(Fixture("no_tilestate.mmf").string()));
    float v = 0.0f;
    for (int k = 0; k < 4; ++k) // the tiles are in the cache before the workers start
        ASSERT_TRUE(map.GetPixel((k % 2) * 4, (k / 2) * 4, &v));
    // Column 3 is the last of tile 0 (all 1), column 4 the first of tile 1
    // (all 2): a rise of 1 over two pixel steps of 2.5.
    std::atomic<int> wrong{0};
    // The threads only count mismatches in an atomic, and the one assertion follows after all have
    // finished.
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
            {
                float d = 0.0f;
                if (map.GetHorizScale() != 2.5f || !mxHF_xDiff(&map, 3, 1, &d) || d != 0.2f)
                    ++wrong;
            }
        });
    // The threads refer to the local map and counter, so they must end before the scale is changed
    // below and before the test returns.
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(wrong.load(), 0);

    // The wrapper and the mosaic have to agree whichever of them is set. A second copy of the
    // scale in the wrapper would go stale at 7.5.
    ASSERT_TRUE(map.SetHorizScale(5.0f));
    EXPECT_EQ(map.GetHorizScale(), 5.0f);
    EXPECT_EQ(map.GetMosaic()->GetHorizScale(), 5.0f);
    ASSERT_TRUE(map.GetMosaic()->SetHorizScale(7.5f)); // as the mosaic's own scale tools do
    EXPECT_EQ(map.GetHorizScale(), 7.5f);
}

TEST_F(MasterFileTest, ReaderNeedsTheLayoutBeforeTheTileList)
{
    CMapWrap map;
    // The list of tile states needs an array sized by the tile layout, so a list that comes first
    // cannot be stored and the load fails.
    EXPECT_FALSE(map.LoadMosaic(Fixture("tilestate_first.mmf").string()));
    EXPECT_TRUE(m_Reports->Has("CMosaicMap::LoadMosaicMaster error\r\n - Cannot allocate boolean array (mosaic size invalid or unknown)"));
    EXPECT_FALSE(map.IsInitialised());
}

TEST_F(MasterFileTest, ReaderDefaultsTheScaleAndIgnoresATileIndexBeyondTheMap)
{
    CMapWrap map;
    ASSERT_TRUE(map.LoadMosaic(Fixture("no_horizscale.mmf").string()));
    CMosaicMap* mosaic = map.GetMosaic();
    EXPECT_EQ(mosaic->GetHorizScale(), 10.0f);
    // An index beyond the map is only a warning: that entry is skipped, the load succeeds and the
    // valid entries still count.
    EXPECT_TRUE(m_Reports->Has("CMosaicMap::LoadMosaicMaster warning\r\n - TileState index exceeds map size"));
    // This file does have a list, so tiles it does not name are empty, unlike in the file without
    // any list.
    const int expected[] = {TILE_SAVED, TILE_EMPTY, TILE_SAVED, TILE_EMPTY};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(mosaic->GetTileState(k), expected[k]) << k;
}

// The layout and the counts come from the file: they must describe a mosaic
// this program would make, of no more tiles than a mosaic may have, and the
// names must be plain names. Each is refused before the mosaic is set up,
// so a small file cannot make it allocate tile records.
TEST_F(MasterFileTest, ReaderRefusesLayoutsAndNamesThatDoNotFit)
{
    // In the first case 8 x 6 pixels in tiles of 4 need 2 x 2 tiles, not 3 x 2. In the second the
    // product is 4 * 10^18, far beyond 32 bits, so it has to be taken in a wider type. In the
    // third 8192 * 8192 is 67108864 tiles. The last name contains path parts.
    const std::pair<const char*, const char*> cases[] = {
        {"bad_layout.mmf", "CMosaicMap::LoadMosaicMaster error\r\n - tile layout 3 x 2 does not fit a mosaic of 8 x 6 pixels in tiles of 4"},
        {"huge_layout.mmf", "CMosaicMap::LoadMosaicMaster error\r\n - tile layout 2000000000 x 2000000000 has more than the 1048576 tiles a "
                            "mosaic may have"},
        {"one_pixel_tiles.mmf", "CMosaicMap::LoadMosaicMaster error\r\n - a mosaic of 8192 x 8192 pixels in tiles of 1 would have 8192 x "
                                "8192 tiles, more than the 1048576 a mosaic may have"},
        {"unsafe_name.mmf", "CMosaicMap::LoadMosaicMaster error\r\n - invalid mosaic name '../../HF'"},
    };
    for (const auto& [file, text] : cases)
    {
        // Clears the reports so that a text left by an earlier case cannot satisfy this one.
        m_Reports->Clear();
        CMapWrap map;
        EXPECT_FALSE(map.LoadMosaic(Fixture(file).string())) << file;
        EXPECT_TRUE(m_Reports->Has(text)) << file;
        // No report may mention InitMosaic, which shows that the refusal came before the setup was
        // tried.
        EXPECT_FALSE(m_Reports->Has("InitMosaic")) << file;
        EXPECT_FALSE(map.IsInitialised()) << file;
    }
}

TEST_F(MasterFileTest, FlagTokensReadWithoutRegardToCase)
{
    const fs::path master = Fixture("no_tilestate.mmf");
    for (const auto& [wrapText, unifiedText, expect] :
         {std::make_tuple("FALSE", "false", false), std::make_tuple("true", "tRuE", true), std::make_tuple("TRUE", "TRUE", true)})
    {
        // Starts from the untouched fixture on each turn, so both search texts are there to be
        // found. The counts 16 and 20 are the lengths of those texts with their tab; a changed
        // fixture line would make replace throw.
        std::string text = ReadBytes(master);
        text.replace(text.find("#WrapFlag:\tFALSE"), 16, std::string("#WrapFlag:\t") + wrapText);
        // The two range lines go in together with the flag, because a unified mosaic takes its
        // minimum and maximum from the master file.
        text.replace(text.find("#UnifiedScale:\tfalse"), 20,
                     std::string("#UnifiedScale:\t") + unifiedText + "\r\n#GlobalMinAlt:\t-1.0\r\n#GlobalMaxAlt:\t9.5");
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the map is loaded.
        std::ofstream(master.parent_path() / "flags.mmf", std::ios::binary) << text;
        CMapWrap map;
        ASSERT_TRUE(map.LoadMosaic((master.parent_path() / "flags.mmf").string()));
        EXPECT_EQ(map.GetWrapFlag(), expect) << wrapText;
        EXPECT_EQ(map.GetMosaic()->IsUnifiedScale(), expect) << unifiedText;
        float lo = 0, hi = 0;
        if (expect)
        {
            EXPECT_TRUE(map.IsMinMaxValid());
            ASSERT_TRUE(map.GetMinMaxAlt(&lo, &hi));
            EXPECT_EQ(lo, -1.0f);
            EXPECT_EQ(hi, 9.5f);
        }
    }
}

TEST_F(MasterFileTest, TileNamesFollowTheMasterPath)
{
    auto map = MakeFileMosaic(m_Env->Root(), 8, 8, 4, 16, false, m_Stats);
    ASSERT_TRUE(map);
    std::string out;
    // The name is built from the path given, without its .mmf, and from the extension given.
    // Neither the mosaic's own path nor the "tst" of its format appears in it.
    ASSERT_TRUE(map->GetMosaic()->GetTileNameEx(2, 3, out, "hff", "/maps/HF.mmf"));
    EXPECT_EQ(out, "/maps/HF_x2y3.hff");
    // A path without an extension gives the same form of name.
    ASSERT_TRUE(map->GetMosaic()->GetTileNameEx(0, 1, out, "hff", "/maps/HF"));
    EXPECT_EQ(out, "/maps/HF_x0y1.hff");
}

// Tiles written with "InvertY" are named by the flipped row; reading them
// uses the same mapping, so the mosaic opens with every row in place.
TEST_F(MasterFileTest, InvertYNamesTilesByTheFlippedRowWhenWrittenAndWhenRead)
{
    const fs::path master = m_Env->Root() / "inv" / "HF.mmf";
    {
        CMapWrap map;
        TestTileFormat format(m_Stats, 0x3F, true);
        ASSERT_TRUE(map.InitMosaic(8, 16, 4, MAPTYPE_HF, "HF", master.string(), &format, 1.0f, false, true));
        Fill(map);
        // Writes the tiles out while the map still exists, so the file can be compared now and
        // reopened later.
        ASSERT_TRUE(map.FlushMosaic(true));
        // The top row (y 0) of four rows is the file of row 3.
        const float first = Expected(0, 0);
        // 16 / 4 = 4 rows of tiles, and 4 - 1 - 0 = 3. Only the name is flipped: the first four
        // bytes are still pixel (0, 0), so the rows inside the tile keep their order.
        EXPECT_EQ(ReadBytes(master.parent_path() / "HF_x0y3.tst").substr(0, 4), std::string(reinterpret_cast<const char*>(&first), 4));
    }
    // The fixture's own factory makes formats without the flip. Reopening with one of those would
    // look for row 0 in the file of row 3.
    m_Shell.ByExt = [stats = m_Stats](const std::string&, int, const std::string&) {
        return std::make_shared<TestTileFormat>(stats, 0x3F, true);
    };
    CMapWrap reopened;
    ASSERT_TRUE(reopened.LoadMosaic(master.string()));
    ExpectFilled(reopened);
}

TEST_F(MasterFileTest, AMosaicNameWithBlanksIsWrittenQuotedAndReadWhole)
{
    const fs::path master = m_Env->Root() / "named" / "HF.mmf";
    {
        CMapWrap map;
        TestTileFormat format(m_Stats);
        ASSERT_TRUE(map.InitMosaic(8, 6, 4, MAPTYPE_HF, "My height field", master.string(), &format, 1.0f, false, true));
    }
    // The quotes keep the blanks inside one value. They belong to the file only, and the name read
    // back below has none.
    EXPECT_NE(ReadBytes(master).find("#MosaicName:\t\"My height field\"\r\n"), std::string::npos);
    CMapWrap map;
    ASSERT_TRUE(map.LoadMosaic(master.string()));
    EXPECT_EQ(map.GetName(), "My height field");
}

TEST_F(MasterFileTest, SaveMosaicAsMovesTheMosaicAndLeavesTheOldFiles)
{
    const fs::path oldMaster = m_Env->Root() / "a" / "HF.mmf";
    CMapWrap map;
    TestTileFormat format(m_Stats);
    ASSERT_TRUE(map.InitMosaic(8, 8, 4, MAPTYPE_HF, "HF", oldMaster.string(), &format, 1.0f, false, true));
    const float v = 7.0f;
    ASSERT_TRUE(map.SetPixel(1, 1, &v)); // tile (0, 0) only
    const fs::path newBase = m_Env->Root() / "b" / "new";
    // The path has no extension, and saving adds .mmf. From here on the map belongs to the new
    // files.
    ASSERT_TRUE(map.SaveMosaic(newBase.string()));
    EXPECT_EQ(map.GetFilePath(), newBase.string() + ".mmf");
    EXPECT_TRUE(map.GetMapFlag(MAPFLAG_SAVED));
    EXPECT_TRUE(fs::exists(m_Env->Root() / "b" / "new.mmf"));
    EXPECT_TRUE(fs::exists(m_Env->Root() / "b" / "new_x0y0.tst"));
    EXPECT_FALSE(fs::exists(m_Env->Root() / "b" / "new_x1y0.tst")); // empty tiles get no file
    // Moving copies and does not clean up: the old tile stays beside the old master.
    EXPECT_TRUE(fs::exists(m_Env->Root() / "a" / "HF_x0y0.tst"));
    float out = 0;
    // The pixel must still be readable now that the mosaic looks for its tiles under the new name.
    ASSERT_TRUE(map.GetPixel(1, 1, &out));
    EXPECT_EQ(out, 7.0f);
}

TEST_F(MasterFileTest, ChangedFormatIsRecordedEvenWhenTheLastTileIsEmpty)
{
    const fs::path master = m_Env->Root() / "c" / "HF.mmf";
    CMapWrap map;
    TestTileFormat format(m_Stats);
    ASSERT_TRUE(map.InitMosaic(8, 8, 4, MAPTYPE_HF, "HF", master.string(), &format, 1.0f, false, true));
    const float v = 3.0f;
    // Only tile (0, 0) gets data. The last tile stays empty and writes no file, so the new
    // extension must reach the master without relying on a write of that tile.
    ASSERT_TRUE(map.SetPixel(0, 0, &v));
    OtherTileFormat other(m_Stats);
    ASSERT_TRUE(map.SetFormat(&other));
    EXPECT_EQ(map.GetFormat()->GetFileExt(), "tsu");
    // The master is read from disk right after the change, with no further save, so SetFormat
    // itself has to write it.
    EXPECT_NE(ReadBytes(master).find("#FileExt:\ttsu"), std::string::npos);
    EXPECT_TRUE(fs::exists(m_Env->Root() / "c" / "HF_x0y0.tsu"));
    EXPECT_TRUE(fs::exists(m_Env->Root() / "c" / "HF_x0y0.tst")); // old files stay
    EXPECT_FALSE(fs::exists(m_Env->Root() / "c" / "HF_x1y1.tsu"));

    // 0x3D lacks the bit 0x02 of the 0x3F used elsewhere, and with it the format is refused for
    // mosaics. The message names 'tsu' twice because the mosaic already uses that extension.
    OtherTileFormat notForMosaics(m_Stats, 0x3D);
    EXPECT_FALSE(map.GetMosaic()->ChangeMosaicFormat(&notForMosaics));
    EXPECT_TRUE(m_Reports->Has("CMosaicMap::ChangeMosaicFormat error\r\n - File format 'tsu' is not mosaic-friendly. Reverting to 'tsu'."));
}

TEST_F(MasterFileTest, ExportWritesEveryTileElsewhereAndLeavesTheMosaicWhereItIs)
{
    const fs::path master = m_Env->Root() / "src" / "HF.mmf";
    CMapWrap map;
    TestTileFormat format(m_Stats);
    ASSERT_TRUE(map.InitMosaic(8, 8, 4, MAPTYPE_HF, "HF", master.string(), &format, 1.0f, false, true));
    // Fills all four tiles, since empty ones would not be certain to show up as files.
    Fill(map);
    OtherTileFormat other(m_Stats);
    const fs::path target = m_Env->Root() / "dst" / "copy.mmf";
    ASSERT_TRUE(map.GetMosaic()->ExportMosaic(target.string(), "Copy", &other));
    for (const char* tile : {"copy_x0y0.tsu", "copy_x1y0.tsu", "copy_x0y1.tsu", "copy_x1y1.tsu"})
        EXPECT_TRUE(fs::exists(target.parent_path() / tile)) << tile;
    EXPECT_NE(ReadBytes(target).find("#MosaicName:\tCopy\r\n"), std::string::npos);
    // Export differs from saving under a new name: the path and the format of the source stay as
    // they were.
    EXPECT_EQ(map.GetFilePath(), master.string());
    EXPECT_EQ(map.GetFormat()->GetFileExt(), "tst");
    CMapWrap copy;
    ASSERT_TRUE(copy.LoadMosaic(target.string()));
    // Reading the copy back pixel by pixel also shows that its master names the extension "tsu",
    // from which the factory picks the matching format.
    ExpectFilled(copy);
}

TEST_F(MasterFileTest, UnifyingTheRangePassesTileWriteFailuresOn)
{
    auto map = MakeFileMosaic(m_Env->Root(), 8, 8, 4, 16, false, m_Stats);
    ASSERT_TRUE(map);
    Fill(*map);
    // The tiles are already on disk and unchanged, yet setting a common range has to write them
    // again. That is why the failure below is met at tile 0.
    ASSERT_TRUE(map->GetMosaic()->SaveMosaic());
    m_Stats->FailWrites = true;
    EXPECT_FALSE(map->GetMosaic()->UnifyMosaicScaleSet(0.0f, 100.0f));
    EXPECT_TRUE(m_Reports->Has("CMosaicMap::UnifyMosaicScaleSet error:\r\n - cannot save tile 0"));
    // The flag may be set only when every tile was written, or the mosaic would claim a common
    // range that its files do not have.
    EXPECT_FALSE(map->GetMosaic()->IsUnifiedScale());
    m_Stats->FailWrites = false;
    // The same call succeeds once writing works, so the failed attempt has left the mosaic usable.
    EXPECT_TRUE(map->GetMosaic()->UnifyMosaicScaleSet(0.0f, 100.0f));
    EXPECT_TRUE(map->GetMosaic()->IsUnifiedScale());
}
