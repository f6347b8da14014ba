// Nothing is lost when a map is regenerated, and the undo list holds only
// changes: a height field kept as a file mosaic comes back tile for tile from
// a cancelled, failed or aborted regeneration, with the undo history as it
// was; a regeneration that stands leaves one record, which one Undo reverts;
// a refused flood leaves no record; and an Undo gives back the calculated
// state (steps done, maps marked invalid) the record was made in.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BackupPluginEnv.h"
#include "app/UndoWrappers.h"
#include "calc/steps/CalcSteps.h"
#include "calc/water/FloodOps.h"
#include "calc/water/WaterPixels.h"
#include "calc/water/WaterSteps.h"
#include "project/CCalcThread.h"
#include "project/CMapGroup.h"
#include "project/KeptMap.h"
#include "support/TestFiles.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
enum class RgEnd
{
    Stands,
    Cancelled, // the progress window's Cancel: the generator gives up
    Fails,
    Aborted, // the abort comes after the generator said it succeeded
};

const char* RgEndName(RgEnd end)
{
    switch (end)
    {
    case RgEnd::Stands:
        return "stands";
    case RgEnd::Cancelled:
        return "cancelled";
    case RgEnd::Fails:
        return "fails";
    case RgEnd::Aborted:
        return "aborted";
    }
    return "?";
}

float RgFormer(int x, int y)
{
    return static_cast<float>((x * 7 + y * 13) % 251);
}

class RegenerationUndo : public BackupPluginTest
{
  protected:
    void SetUp() override
    {
        BackupPluginTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string perlin = "Perlin";
        ASSERT_TRUE(Group().Settings().Set("HF.Algorithm", VarID_string, &perlin));
        // The generator writes a new, larger mosaic over the old one's names,
        // as the real one does, then ends as the test asks.
        Calcs.HF_NewPerlinMap = [this](CMapGroup& group) {
            CMapWrap* pHF = Map("HF");
            const fs::path master = Elsewhere.empty() ? Master : Elsewhere / "P_HF";
            if (!pHF || !pHF->InitMosaic(kNewSize, kNewSize, kTile, MAPTYPE_HF, "HF", master.string(), nullptr, 2.0f,
                                         false, true))
                return false;
            for (int y = 0; y < kNewSize; ++y)
                for (int x = 0; x < kNewSize; ++x)
                {
                    const float v = 999.0f;
                    pHF->SetPixel(x, y, &v);
                }
            if (!Elsewhere.empty())
            {
                // Its tiles written, the mosaic loses its tile format: the
                // names of its tile files can no longer be had.
                if (!pHF->FlushMosaic(true))
                    return false;
                pHF->SetTileFormatDirect(nullptr);
                ElsewhereFiles = FilesIn(Elsewhere);
            }
            if (FullTemporaryFolder)
                WriteScratchIntoAFullFolder();
            if (End == RgEnd::Cancelled || End == RgEnd::Aborted)
                group.Calc().Abort();
            return End == RgEnd::Stands || End == RgEnd::Aborted;
        };
        ASSERT_TRUE(CALC_RegisterMainSteps(Calcs));
        // The project P: its height field mosaic lives where it puts it.
        ASSERT_TRUE(Group().SetProjectPath((Env.Env.Root() / "project" / "P.proj").string().c_str()));
        Master = Env.Env.Root() / "project" / "HF" / "P_HF";
    }
    void TearDown() override
    {
        Group().Calc().Join();
        CALC_UnregisterMainSteps();
        BackupPluginTest::TearDown();
    }

    // The height field as a file mosaic of 256² in 64² tiles.
    void FormerMosaic()
    {
        CMapWrap* pHF = Map("HF");
        if (pHF && pHF->IsInitialised())
        {
            ASSERT_TRUE(pHF->FreeMap(true));
        }
        fs::remove_all(Master.parent_path());
        fs::create_directories(Master.parent_path());
        ASSERT_TRUE(GetOrCreateMap("HF", &pHF));
        ASSERT_TRUE(pHF->InitMosaic(kSize, kSize, kTile, MAPTYPE_HF, "HF", Master.string(), nullptr, 25.0f, false,
                                    true));
        m4tr::test::Fill(*pHF, RgFormer);
        ASSERT_TRUE(pHF->SetMapFlag(MAPFLAG_READY, true));
        const int32_t mine = 7;
        ASSERT_TRUE(pHF->GetSettings()->AddValue(VarID_int, "Mine", &mine));
        ASSERT_TRUE(pHF->FlushMosaic(false));
    }
    // Starts the regeneration as the height-field command does when it
    // replaces a height field that is there; false when it did not start.
    bool Regenerate(RgEnd end)
    {
        End = end;
        ReplacedMap hf;
        hf.Name = "HF";
        hf.Backup = [] { M4TRundo_AutoBackup("HF", "Calc HF", 0, "test.restored \"HF\""); };
        hf.AskWithoutRecord = true;
        std::vector<ReplacedMap> replaced;
        replaced.push_back(std::move(hf));
        const bool started = Group().Calc().Begin(CALC_HF_GENMAP, nullptr, std::move(replaced));
        Group().Calc().Join();
        return started;
    }
    // A working mosaic of the session's temporary folder, as a generator's
    // scratch map is, whose folder takes no file, as when that folder is
    // full: each tile it lets go of cannot be written.
    static void WriteScratchIntoAFullFolder()
    {
        CMapWrap scratch;
        scratch.SetName("Scratch");
        if (!scratch.InitMap2(256, 256, MAPTYPE_HF, 1.0f, false, MAPALLOC_TEMPMOSAIC, 64))
        {
            ADD_FAILURE() << "cannot make the scratch mosaic";
            return;
        }
        const fs::path dir = fs::path(scratch.GetFilePath()).parent_path();
        fs::remove_all(dir);
        fs::create_directories(dir.parent_path());
        std::ofstream(dir) << "no room";
        (void)scratch.GetMosaic()->SetCacheSize(2);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
            {
                const float v = static_cast<float>(x + y);
                (void)scratch.SetPixel(x, y, &v);
            }
        (void)scratch.FreeMap(true);
    }
    // The folder the backup plug-in keeps its records in, once it made one.
    fs::path RecordsFolder()
    {
        for (const auto& entry : fs::recursive_directory_iterator(Env.Env.Root()))
            if (entry.is_directory() && entry.path().filename() == "Records")
                return entry.path();
        return {};
    }
    static std::vector<std::string> FilesIn(const fs::path& dir)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> FilesOnDisk() { return FilesIn(Master.parent_path()); }
    void ExpectFormerMosaic(const std::vector<float>& former, const std::vector<std::string>& files)
    {
        CMapWrap* pHF = Map("HF");
        ASSERT_TRUE(pHF && pHF->IsInitialised());
        EXPECT_EQ(pHF->GetAllocMode(), MAPALLOC_MOSAIC);
        EXPECT_EQ(pHF->GetMosaicTileSize(), kTile);
        EXPECT_FLOAT_EQ(pHF->GetHorizScale(), 25.0f);
        EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_READY));
        EXPECT_TRUE(pHF->GetSettings()->ItemExistsA("Mine")) << "the map settings come back too";
        EXPECT_EQ(m4tr::test::Changed(m4tr::test::Pixels(*pHF), former), 0);
        EXPECT_EQ(FilesOnDisk(), files) << "its own files: nothing left aside, nothing of the new map";
    }

    static constexpr int kSize = 256;
    static constexpr int kNewSize = 320;
    static constexpr int kTile = 64;
    CMainCalculations Calcs;
    RgEnd End = RgEnd::Stands;
    fs::path Master;
    // Where the generator writes its mosaic instead of over the former's
    // names (then without a tile format at the end), and the files it left.
    fs::path Elsewhere;
    std::vector<std::string> ElsewhereFiles;
    bool FullTemporaryFolder = false;
};
} // namespace

TEST_F(RegenerationUndo, AFileMosaicComesBackTileForTileFromARegenerationThatDoesNotStand)
{
    for (const bool undo : {true, false})
        for (const RgEnd end : {RgEnd::Cancelled, RgEnd::Fails, RgEnd::Aborted})
        {
            SCOPED_TRACE(std::string(RgEndName(end)) + (undo ? ", undo on" : ", undo off"));
            ASSERT_TRUE(M4TRundo_SetAutoBackupFlag(undo));
            ASSERT_NO_FATAL_FAILURE(FormerMosaic());
            const std::vector<float> former = m4tr::test::Pixels(*Map("HF"));
            const std::vector<std::string> files = FilesOnDisk();
            ASSERT_EQ(files.size(), 17u) << "a master file and 16 tiles";
            ASSERT_TRUE(M4TRundo_BackupMaps("WM", "older change", 0, "")) << "an older record stays";
            ASSERT_EQ(Count(), 1);

            ASSERT_TRUE(Regenerate(end));
            ExpectFormerMosaic(former, files);
            EXPECT_EQ(Count(), 1) << "no undo step for a regeneration that changed nothing";
            EXPECT_EQ(RecordName(0), "older change");
            EXPECT_TRUE(LogContains("Map 'HF' kept aside until its replacement stands"));
            EXPECT_FALSE(LogContains("is a file mosaic: it is freed"));
            ASSERT_TRUE(CallVoid("ClearRecords"));
        }
}

TEST_F(RegenerationUndo, ARegenerationThatStandsLeavesOneRecordAndOneUndoGivesTheMosaicBack)
{
    ASSERT_TRUE(M4TRundo_SetAutoBackupFlag(true));
    ASSERT_NO_FATAL_FAILURE(FormerMosaic());
    const std::vector<float> former = m4tr::test::Pixels(*Map("HF"));
    const std::vector<std::string> files = FilesOnDisk();

    ASSERT_TRUE(Regenerate(RgEnd::Stands));
    EXPECT_FLOAT_EQ(Pixel("HF", 10, 300), 999.0f);
    ASSERT_TRUE(Map("HF")->FlushMosaic(false));
    const std::vector<std::string> newFiles = FilesOnDisk();
    EXPECT_EQ(newFiles.size(), 26u) << "the new map's files alone: the former ones are deleted";
    for (const std::string& name : files)
        EXPECT_TRUE(std::binary_search(newFiles.begin(), newFiles.end(), name)) << name;
    ASSERT_EQ(Count(), 1) << "one command, one undo record";
    EXPECT_EQ(RecordName(0), "Calc HF");

    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Count(), 0);
    CMapWrap* pHF = Map("HF");
    ASSERT_TRUE(pHF && pHF->IsMosaic());
    EXPECT_EQ(m4tr::test::Changed(m4tr::test::Pixels(*pHF), former), 0);

    // Without undo the new map stands all the same and nothing is recorded.
    ASSERT_TRUE(M4TRundo_SetAutoBackupFlag(false));
    ASSERT_TRUE(Regenerate(RgEnd::Stands));
    EXPECT_FLOAT_EQ(Pixel("HF", 0, 0), 999.0f);
    EXPECT_EQ(Count(), 0);
    ASSERT_TRUE(Map("HF")->FlushMosaic(false));
    EXPECT_EQ(FilesOnDisk(), newFiles);
}

// Undo on and no room for the undo record (its folder cannot be made, as on
// a full disk): the regeneration asks before it replaces the map. No leaves
// the map and the undo list as they were; Yes replaces the map, unrecorded.
TEST_F(RegenerationUndo, AnUndoRecordThatCannotBeWrittenAsksBeforeTheMapIsReplaced)
{
    ASSERT_TRUE(M4TRundo_SetAutoBackupFlag(true));
    ASSERT_NO_FATAL_FAILURE(FormerMosaic());
    const std::vector<float> former = m4tr::test::Pixels(*Map("HF"));
    const std::vector<std::string> files = FilesOnDisk();
    ASSERT_TRUE(M4TRundo_BackupMaps("WM", "older change", 0, ""));
    const fs::path records = RecordsFolder();
    ASSERT_FALSE(records.empty());
    const fs::path away = records.string() + "-away";
    fs::rename(records, away);
    std::ofstream(records) << "no room";
    Boxes.Clear();

    Boxes.QueueAnswer(platform::IDNO);
    EXPECT_FALSE(Regenerate(RgEnd::Stands));
    EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"The undo backup of map 'HF' could not be made, so the change "
                                                      "cannot be undone.\r\nChange the map anyway?"});
    ExpectFormerMosaic(former, files);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(RecordName(0), "older change");

    Boxes.QueueAnswer(platform::IDYES);
    EXPECT_TRUE(Regenerate(RgEnd::Stands));
    EXPECT_EQ(Boxes.Count(), 2u);
    EXPECT_FLOAT_EQ(Pixel("HF", 10, 300), 999.0f);
    EXPECT_EQ(Count(), 1) << "the change made without a record adds none";
    fs::remove(records);
    fs::rename(away, records);
}

// A regeneration whose scratch tiles cannot be written to the full temporary
// folder is no success, though its generator says so: the former map comes
// back, the undo list is as it was, and the run ends in one report that says
// why.
TEST_F(RegenerationUndo, AFullTemporaryFolderGivesTheFormerMapBackWithOneReport)
{
    for (const bool undo : {true, false})
    {
        SCOPED_TRACE(undo ? "undo on" : "undo off");
        ASSERT_TRUE(M4TRundo_SetAutoBackupFlag(undo));
        ASSERT_NO_FATAL_FAILURE(FormerMosaic());
        const std::vector<float> former = m4tr::test::Pixels(*Map("HF"));
        const std::vector<std::string> files = FilesOnDisk();
        const int records = Count();
        Boxes.Clear();

        FullTemporaryFolder = true;
        ASSERT_TRUE(Regenerate(RgEnd::Stands));
        FullTemporaryFolder = false;
        ExpectFormerMosaic(former, files);
        EXPECT_EQ(Count(), records);
        std::string text;
        ASSERT_TRUE(Group().Calc().TakeFailure(text));
        EXPECT_EQ(text.rfind("The calculation could not write ", 0), 0u) << text;
        EXPECT_FALSE(Group().Calc().TakeFailure(text)) << "one report";
        EXPECT_EQ(Boxes.Count(), 0u);
    }
}

TEST_F(RegenerationUndo, AFileMosaicThatCannotBeSetAsideStaysAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(FormerMosaic());
    const std::vector<float> former = m4tr::test::Pixels(*Map("HF"));
    const std::vector<std::string> files = FilesOnDisk();
    // A folder in the way of a tile's aside name: that rename fails.
    const auto it = std::find_if(files.begin(), files.end(),
                                 [](const std::string& name) { return name.find("_x1y2.") != std::string::npos; });
    ASSERT_NE(it, files.end());
    const fs::path tile = Master.parent_path() / *it;
    fs::create_directories(CKeptMap::AsideName(tile.string()) + "/in-the-way");
    CKeptMap kept;
    EXPECT_FALSE(kept.Keep("HF", false));
    EXPECT_FALSE(kept.Holds());
    fs::remove_all(CKeptMap::AsideName(tile.string()));
    ExpectFormerMosaic(former, files);
}

// The replacement's files are deleted only when they are known to lie under
// the former's names: a replacement written elsewhere whose file list cannot
// be read to its end keeps every file, and the former comes back.
TEST_F(RegenerationUndo, AReplacementWhoseFilesCannotBeListedKeepsThemAll)
{
    ASSERT_TRUE(M4TRundo_SetAutoBackupFlag(false));
    ASSERT_NO_FATAL_FAILURE(FormerMosaic());
    const std::vector<float> former = m4tr::test::Pixels(*Map("HF"));
    const std::vector<std::string> files = FilesOnDisk();
    Elsewhere = Master.parent_path().parent_path() / "HF-elsewhere";
    fs::remove_all(Elsewhere);
    fs::create_directories(Elsewhere);

    ASSERT_TRUE(Regenerate(RgEnd::Fails));
    ASSERT_EQ(ElsewhereFiles.size(), 26u) << "the generator ran: a master file and 25 tiles";
    EXPECT_EQ(FilesIn(Elsewhere), ElsewhereFiles) << "nothing of a list read half-way is deleted";
    EXPECT_TRUE(LogContains("cannot list the files of the replacement of map 'HF'"));
    ExpectFormerMosaic(former, files);
}

// A height field opened from another folder's mosaic is the user's: a
// regeneration that fails gives it back from its own files, one that stands
// writes the new map into the project, and that folder keeps every file as
// it was either way.
TEST_F(RegenerationUndo, AHeightFieldOpenedFromAnotherFoldersMosaicLeavesEveryFileOfThatFolder)
{
    ASSERT_TRUE(M4TRundo_SetAutoBackupFlag(false));
    const fs::path other = Env.Env.Root() / "Other" / "HF";
    fs::create_directories(other);
    {
        CMapWrap mosaic;
        mosaic.SetName("HF");
        ASSERT_TRUE(mosaic.InitMosaic(kSize, kSize, kTile, MAPTYPE_HF, "HF", (other / "Other_HF").string(), nullptr,
                                      25.0f, false, true));
        m4tr::test::Fill(mosaic, RgFormer);
        ASSERT_TRUE(mosaic.FlushMosaic(true));
    }
    auto contents = [&other] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& name : FilesIn(other))
            files.emplace_back(name, m4tr::test::ReadFile(other / name));
        return files;
    };
    const auto before = contents();
    ASSERT_EQ(before.size(), 17u) << "a master file and 16 tiles";
    for (const RgEnd end : {RgEnd::Fails, RgEnd::Stands})
    {
        SCOPED_TRACE(RgEndName(end));
        CMapWrap* pHF = Map("HF");
        ASSERT_TRUE(pHF->FreeMap(true));
        // As opening the .mmf does.
        ASSERT_TRUE(Group().LoadMosaic((other / "Other_HF.mmf").string().c_str()));
        const std::vector<float> former = m4tr::test::Pixels(*pHF);

        Regenerate(end);
        EXPECT_EQ(contents(), before);
        ASSERT_TRUE(pHF->GetMosaic());
        if (end == RgEnd::Fails)
        {
            EXPECT_EQ(fs::path(pHF->GetMosaic()->GetMasterPath()), other / "Other_HF");
            EXPECT_EQ(m4tr::test::Changed(m4tr::test::Pixels(*pHF), former), 0);
        }
        else
        {
            EXPECT_EQ(fs::path(pHF->GetMosaic()->GetMasterPath()), Master);
            EXPECT_FLOAT_EQ(Pixel("HF", 5, 5), 999.0f);
        }
        EXPECT_TRUE(LogContains("file mosaic of another folder: its files stay where they are"));
    }
}

// Undo of a whole-map record of a map held in memory tiles, after the map
// was made again at another size and tile layout (as a new height field
// is): the record's load takes the map's place, every byte as it was.
TEST_F(RegenerationUndo, UndoOfAWholeMapRecordOverAMapInMemoryTilesGivesBackEveryByte)
{
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetOrCreateMap("HF", &pHF));
    if (pHF->IsInitialised())
    {
        ASSERT_TRUE(pHF->FreeMap(true));
    }
    ASSERT_TRUE(pHF->InitMap2(300, 200, MAPTYPE_HF, 25.0f, false, MAPALLOC_VIRTUAL, 64));
    m4tr::test::Fill(*pHF, RgFormer);
    ASSERT_TRUE(pHF->SetMapFlag(MAPFLAG_READY, true));
    const std::vector<float> former = m4tr::test::Pixels(*pHF);
    ASSERT_TRUE(M4TRundo_BackupMaps("HF", "Calc HF", 0, ""));

    ASSERT_TRUE(pHF->FreeMap(true));
    ASSERT_TRUE(pHF->InitMap2(410, 170, MAPTYPE_HF, 2.0f, false, MAPALLOC_VIRTUAL, 128));
    m4tr::test::Fill(*pHF, [](int x, int y) { return static_cast<float>(x - y) * 0.5f; });
    ASSERT_TRUE(pHF->SetMapFlag(MAPFLAG_READY, true));

    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Count(), 0);
    ASSERT_EQ(Map("HF"), pHF) << "the map itself stays in the project";
    ASSERT_EQ(pHF->GetWidth(), 300);
    ASSERT_EQ(pHF->GetHeight(), 200);
    EXPECT_FLOAT_EQ(pHF->GetHorizScale(), 25.0f);
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_READY));
    const std::vector<float> back = m4tr::test::Pixels(*pHF);
    ASSERT_EQ(back.size(), former.size());
    EXPECT_EQ(std::memcmp(back.data(), former.data(), former.size() * sizeof(float)), 0) << "byte for byte";
}

TEST_F(RegenerationUndo, ARefusedFloodLeavesTheUndoListAsItWas)
{
    const bool registered = CALC_RegisterWaterSteps();
    ASSERT_TRUE(M4TRundo_SetAutoBackupFlag(true));
    CMapWrap* pHF = FillMap("HF", 16, 16, [](int x, int) { return static_cast<float>(x); });
    ASSERT_NE(MakeMap("WM", 16, 16, MAPTYPE_WM), nullptr);
    ASSERT_TRUE(pHF->SetMapFlag(MAPFLAG_INVALID, true)); // the flood is refused
    ASSERT_TRUE(MapGroup_WM_FloodManual(Group(), 3, 3, 5.0f, 0, 0, WATER_LAKE, 1, 0, false, [] {
        M4TRundo_AutoBackup("WM", "Water flood tool", 1, M4TRundo_ShowMapScript("WM"));
    }));
    Group().Calc().Join();
    if (registered)
        CALC_UnregisterWaterSteps();
    EXPECT_TRUE(LogContains("Heightfield data has been invalidated"));
    EXPECT_EQ(Count(), 0);
}

TEST_F(RegenerationUndo, UndoGivesBackTheCalculatedStateTheRecordWasMadeIn)
{
    // The flood tool's record holds the project settings too; a calculation's
    // record does not.
    for (const unsigned flags : {1u, 0u})
    {
        SCOPED_TRACE(flags);
        // A project whose attributes map is calculated from its water map.
        FreeMap("AM", true);
        FreeMap("TX", true);
        ASSERT_NE(FillMap("WM", 8, 8, [](int, int) { return 0.0f; }), nullptr);
        CMapWrap* pAM = MakeMap("AM", 8, 8, MAPTYPE_AM);
        ASSERT_NE(pAM, nullptr);
        ASSERT_TRUE(pAM->SetMapFlag(MAPFLAG_READY, true));
        ASSERT_TRUE(SetMapFlag("AM", MAPFLAG_INVALID, false));
        ASSERT_NE(MakeMap("TX", 8, 8, MAPTYPE_RGB), nullptr);
        ASSERT_TRUE(SetMapFlag("TX", MAPFLAG_INVALID, true)); // stale already: stays so
        Group().Settings().SetOpFlag("WaterTable", true);
        Group().Settings().SetOpFlag("GenAM", true);

        // The record, then what a flood does: the water map changes and what
        // was made from it is marked for recalculation.
        ASSERT_TRUE(M4TRundo_BackupMaps("WM", "Water flood tool", flags, ""));
        FillMap("WM", 8, 8, [](int x, int) { return static_cast<float>(x); });
        Group().Settings().DelOpFlag("WaterTable");
        Group().Settings().DelOpsFollowing("WaterTable");
        ASSERT_TRUE(GetMapFlag("AM", MAPFLAG_INVALID));
        ASSERT_FALSE(Group().Settings().GetOpFlag("GenAM"));

        ASSERT_TRUE(CallVoid("Undo"));
        EXPECT_EQ(Count(), 0);
        EXPECT_FLOAT_EQ(Pixel("WM", 5, 5), 0.0f);
        EXPECT_FALSE(GetMapFlag("AM", MAPFLAG_INVALID)) << "the alpha maps' check finds the attributes map valid";
        EXPECT_TRUE(GetMapFlag("TX", MAPFLAG_INVALID));
        EXPECT_TRUE(Group().Settings().GetOpFlag("WaterTable"));
        EXPECT_TRUE(Group().Settings().GetOpFlag("GenAM"));
    }
}

TEST_F(RegenerationUndo, AStrokesUndoGivesBackTheHeightFieldTheEditInvalidated)
{
    ASSERT_NE(FillMap("DM", 16, 16, [](int, int) { return 1.0f; }), nullptr);
    ASSERT_NE(FillMap("HF", 16, 16, [](int x, int) { return static_cast<float>(x); }), nullptr);
    ASSERT_TRUE(SetMapFlag("HF", MAPFLAG_INVALID, false));
    ArgList init;
    init.Str("design map stroke", "RecordName").Str("DM", "MapNames").Int(-1, "EditMaskRes").Uint(0, "Flags");
    init.Str("", "RestoreScript");
    ASSERT_EQ(CallBool("EditRecord.Init", init), true);
    // What an edit of the design map does: its pixels change and the height
    // field made from it is marked for recalculation.
    ArgList area;
    area.Int(2, "x1").Int(2, "y1").Int(3, "x2").Int(3, "y2");
    ASSERT_EQ(CallBool("EditRecord.AddMapArea", area), true);
    const float edited = 9.0f;
    ASSERT_TRUE(Map("DM")->SetPixel(2, 3, &edited));
    ASSERT_TRUE(SetMapFlag("HF", MAPFLAG_INVALID, true));
    ArgList none;
    ASSERT_EQ(CallBool("EditRecord.Finalise", none), true);
    ASSERT_EQ(Count(), 1);

    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_FLOAT_EQ(Pixel("DM", 2, 3), 1.0f);
    EXPECT_FALSE(GetMapFlag("HF", MAPFLAG_INVALID));
}
