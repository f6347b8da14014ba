// The backup plug-in's record store, backups of maps and areas, undo and
// restore, in a temporary project with real map formats and the script
// plug-in.
#include <filesystem>
#include <fstream>
#include <set>

#include "BackupPluginEnv.h"
#include "project/calllist/HostFnSeams.h"
#include "support/QuietMapView.h"
#include "../../plugins/M4TRio_Backup/ScriptEscape.h"

using m4tr::test::ArgList;
using m4tr::test::BackupPluginTest;
using m4tr::test::Rval;
namespace fs = std::filesystem;

namespace
{
float BkRamp(int x, int y)
{
    return static_cast<float>(x + 100 * y);
}

// The view as the backup plug-in asks it: the shown map and its selection.
class BkView final : public m4tr::test::QuietMapView
{
  public:
    bool ShowMap(const std::string& name, bool, bool) override
    {
        Shown.push_back(name);
        return true;
    }
    bool RefreshMap(const std::string& name) override { return ShowMap(name, false, false); }

    std::vector<std::string> Shown;
};

void BkSetMax(int max)
{
    ASSERT_TRUE(SetAppValue("Presets.M4TRio_Backup.MaxRecordCount", VarID_int, &max));
}
} // namespace

TEST(BackupScriptEscape, EscapesWhatWouldEndOrBendAQuotedScriptString)
{
    const struct
    {
        std::string in, out;
    } cases[] = {
        {std::string("a\0b", 3), "a\\0b"},
        {"a\tb", "a\\tb"},
        {"a\nb", "a\\nb"},
        {"a\rb", "a\\rb"},
        {"C:\\Maps\\HF", "C:\\\\Maps\\\\HF"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"plain 'HF'", "plain 'HF'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeScriptText(c.in), c.out) << c.in;
}

TEST_F(BackupPluginTest, RecordsAreNamedByIdAndPresetsAreCreatedOnFirstRead)
{
    int max = 0;
    bool autoBackup = false;
    EXPECT_FALSE(GetAppValue("Presets.M4TRio_Backup.MaxRecordCount", VarID_int, &max));
    ArgList none;
    EXPECT_EQ(CallBool("GetAutoBackupFlag", none), true);
    ASSERT_EQ(Backup("NoSuchMap"), true);
    ASSERT_EQ(Backup("NoSuchMap", "Named"), true);
    ASSERT_EQ(Backup("NoSuchMap", ""), true);
    EXPECT_TRUE(GetAppValue("Presets.M4TRio_Backup.MaxRecordCount", VarID_int, &max));
    EXPECT_EQ(max, 20);
    EXPECT_TRUE(GetAppValue("Presets.M4TRio_Backup.AutoBackupFlag", VarID_bool, &autoBackup));
    EXPECT_TRUE(autoBackup);

    // An empty record name defaults to the function's own; the edit record's
    // and the plain InitRecord's default is numbered by ID.
    EXPECT_EQ(RecordName(0), "map list (NoSuchMap)");
    EXPECT_EQ(RecordName(1), "Named");
    ArgList init;
    init.Str("", "RecordName").Str("NoSuchMap", "MapNames").Int(-1, "EditMaskRes").Uint(0, "Flags");
    init.Str("", "RestoreScript");
    EXPECT_EQ(CallBool("EditRecord.Init", init), false);
    EXPECT_TRUE(ErrorContains("no maps in record"));

    ArgList bad;
    bad.Int(7, "index");
    Rval<std::string> rval(VarID_string);
    EXPECT_FALSE(Func("GetRecordName")->CallFunction(bad.Get(), rval.Get()));
    EXPECT_TRUE(ErrorContains("M4TRio_Backup::ExtGetRecordName error:\r\n - cannot retrieve record"));

    ArgList off;
    off.Bool(false, "AutoBackupFlag");
    EXPECT_EQ(CallBool("SetAutoBackupFlag", off), true);
    EXPECT_EQ(CallBool("GetAutoBackupFlag", none), false);
}

// BackupMap takes its text as one map's name; BackupMapList2 splits it at
// '|' (empty pieces name no map) and refuses an empty text.
TEST_F(BackupPluginTest, NamedMapBackupsTakeOneNameOrAListOfNames)
{
    const struct
    {
        const char* function;
        const char* names;
        bool done;
        const char* record;               // the default record name; none when refused
        std::vector<std::string> entries; // the maps of the record
    } cases[] = {
        {"BackupMap", "NoSuchMap", true, "map (NoSuchMap)", {"NoSuchMap"}},
        {"BackupMap", "A|B", true, "map (A|B)", {"A|B"}},
        {"BackupMapList2", "A||B", true, "map list (A||B)", {"A", "B"}},
        {"BackupMapList2", "", false, nullptr, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.function) + " '" + c.names + "'");
        ASSERT_TRUE(CallVoid("ClearRecords"));
        ArgList args;
        args.Str(c.names).Str("", "RecordName").Uint(0, "Flags").Str("", "RestoreScript");
        EXPECT_EQ(CallBool(c.function, args), c.done);
        if (!c.record)
        {
            EXPECT_TRUE(
                ErrorContains("M4TRio_Backup::ExtBackupMapList2 error:\r\n - map names string is empty"));
            EXPECT_EQ(Count(), 0);
            continue;
        }
        ASSERT_EQ(Count(), 1);
        EXPECT_EQ(RecordName(0), c.record);
        ASSERT_EQ(EntryCount(0), static_cast<int>(c.entries.size()));
        for (size_t i = 0; i < c.entries.size(); ++i)
            EXPECT_EQ(Text(Entry(0, static_cast<int>(i)), "MapName"), c.entries[i]);
    }
}

TEST_F(BackupPluginTest, TrimmingKeepsOneMoreThanTheMaximumAndStopsAtAnOldestRestorePoint)
{
    BkSetMax(20);
    for (int i = 0; i < 22; ++i)
        ASSERT_EQ(Backup("NoSuchMap", "R" + std::to_string(i)), true);
    // The check runs before the append: 21 stay, the oldest went first.
    EXPECT_EQ(Count(), 21);
    EXPECT_EQ(RecordName(0), "R1");
    EXPECT_EQ(RecordName(20), "R21");

    // Plain records older than a restore point go; once the restore point
    // is the oldest, nothing is trimmed, whatever the count, so every record
    // between it and now stays.
    ASSERT_TRUE(CallVoid("ClearRecords"));
    BkSetMax(2);
    ASSERT_EQ(Backup("NoSuchMap", "Old"), true);
    ASSERT_EQ(Backup("NoSuchMap", "Point", 2), true);
    for (const char* name : {"A", "B", "C", "D"})
        ASSERT_EQ(Backup("NoSuchMap", name), true);
    ASSERT_EQ(Count(), 5);
    const char* kept[] = {"Point", "A", "B", "C", "D"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(RecordName(i), kept[i]);
    // Edit records are trimmed by the same rule when they join the list.
    FillMap("HF", 8, 8, BkRamp);
    ArgList init;
    init.Str("stroke", "RecordName").Str("HF", "MapNames").Int(-1, "EditMaskRes").Uint(0, "Flags");
    init.Str("", "RestoreScript");
    ASSERT_EQ(CallBool("EditRecord.Init", init), true);
    ArgList none;
    ASSERT_EQ(CallBool("EditRecord.Finalise", none), true);
    EXPECT_EQ(Count(), 6);
    EXPECT_EQ(RecordName(0), "Point");

    for (int max : {0, -1})
    {
        ASSERT_TRUE(CallVoid("ClearRecords"));
        BkSetMax(max);
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(Backup("NoSuchMap"), true);
        EXPECT_EQ(Count(), 25) << max;
    }
}

TEST_F(BackupPluginTest, RecordFoldersAreOursAloneAndGoWithTheirRecords)
{
    // A folder of the old numbering, or the user's own, is never touched.
    ASSERT_EQ(Backup("NoSuchMap"), true);
    const std::string dir = Text(Record(0), "Dir");
    ASSERT_TRUE(fs::is_directory(dir));
    const fs::path base = fs::path(dir).parent_path();
    EXPECT_EQ(base.filename(), "Records");
    fs::create_directories(base / "0");
    std::ofstream(base / "0" / "keep.txt") << "user data";
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Backup("NoSuchMap"), true);
    std::set<std::string> dirs;
    for (int i = 0; i < Count(); ++i)
        dirs.insert(Text(Record(i), "Dir"));
    EXPECT_EQ(dirs.size(), 4u);
    EXPECT_FALSE(dirs.contains((base / "0").string()));

    ASSERT_TRUE(CallVoid("ClearRecords"));
    EXPECT_EQ(Count(), 0);
    for (const std::string& d : dirs)
        EXPECT_FALSE(fs::exists(d)) << d;
    EXPECT_TRUE(fs::exists(base / "0" / "keep.txt"));
}

TEST_F(BackupPluginTest, WholeMapBackupsNameTheirFilesAndNoteAbsentMaps)
{
    FillMap("HF", 16, 8, BkRamp);
    ASSERT_EQ(Backup("HF|HF"), true);
    ASSERT_EQ(EntryCount(0), 2);
    const std::string dir = Text(Record(0), "Dir");
    const std::string file = Text(Entry(0, 0), "FileName");
    EXPECT_EQ(file, Text(Entry(0, 1), "FileName"));
    EXPECT_EQ(fs::path(file).parent_path().string(), dir);
    EXPECT_EQ(fs::path(file).stem(), "HF");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(Item<bool>(Entry(0, 0), "WholeMapFlag", VarID_bool));
    EXPECT_EQ(Item<int32_t>(Entry(0, 0), "OrigMap.nx", VarID_int), 16);
    EXPECT_EQ(Item<int32_t>(Entry(0, 0), "OrigMap.ny", VarID_int), 8);
    EXPECT_FALSE(Item<bool>(Entry(0, 0), "OrigMap.MosaicFlag", VarID_bool));

    // A missing map: its name and the free flag only. Empty pieces are left
    // out.
    ASSERT_EQ(Backup("HF||WM|"), true);
    ASSERT_EQ(EntryCount(1), 2);
    CVarList* pAbsent = Entry(1, 1);
    ASSERT_NE(pAbsent, nullptr);
    EXPECT_EQ(pAbsent->nItems(), 2);
    EXPECT_EQ(Text(pAbsent, "MapName"), "WM");
    EXPECT_TRUE(Item<bool>(pAbsent, "FreeMapFlag", VarID_bool));
}

TEST_F(BackupPluginTest, MosaicsAreBackedUpAsMosaicsInASubFolder)
{
    const fs::path master = Env.Env.Root() / "proj" / "HF" / "HF.mmf";
    CMapWrap* pMap = FillMosaic("HF", master, BkRamp);
    ASSERT_NE(pMap, nullptr);
    ASSERT_EQ(Backup("HF"), true);
    const std::string dir = Text(Record(0), "Dir");
    EXPECT_EQ(Text(Entry(0, 0), "FileName"), dir + "/HF/HF.mmf");
    EXPECT_TRUE(fs::exists(dir + "/HF/HF.mmf"));
    EXPECT_TRUE(Item<bool>(Entry(0, 0), "OrigMap.MosaicFlag", VarID_bool));
    EXPECT_EQ(Item<int32_t>(Entry(0, 0), "OrigMap.TileSize", VarID_int), 16);
    EXPECT_EQ(Text(Entry(0, 0), "OrigMap.FileName"), master.string());

    // Re-tiled and resized since: undo rebuilds the old mosaic under its own
    // master file, and dropping the record leaves the map whole.
    ASSERT_TRUE(pMap->FreeMap(false));
    ASSERT_TRUE(pMap->InitMap2(8, 8, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(fs::exists(dir));
    ASSERT_TRUE(pMap->IsMosaic());
    EXPECT_EQ(pMap->GetWidth(), 40);
    EXPECT_EQ(pMap->GetHeight(), 24);
    EXPECT_EQ(pMap->GetMosaicTileSize(), 16);
    EXPECT_EQ(pMap->GetFilePath(), master.string());
    for (const auto& [x, y] : {std::pair{0, 0}, {39, 23}, {17, 5}})
        EXPECT_EQ(Pixel("HF", x, y), BkRamp(x, y));

    // An area of a mosaic goes to a mosaic of its own and comes back into
    // the map's tiles.
    ASSERT_EQ(BackupArea("HF", 14, 4, 20, 10), true);
    const std::string areaDir = Text(Record(0), "Dir");
    EXPECT_EQ(Text(Entry(0, 0), "FileName"), areaDir + "/HF/HF.mmf");
    const float minus = -1;
    pMap->SetPixel(14, 4, &minus);
    pMap->SetPixel(33, 13, &minus);
    pMap->SetPixel(34, 13, &minus);
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Pixel("HF", 14, 4), BkRamp(14, 4));
    EXPECT_EQ(Pixel("HF", 33, 13), BkRamp(33, 13));
    EXPECT_EQ(Pixel("HF", 34, 13), -1);
    EXPECT_FALSE(fs::exists(areaDir));

    // The same shape: the pixels go back into the map's own tiles.
    ASSERT_EQ(Backup("HF"), true);
    const float zero = 0;
    pMap->SetPixel(3, 3, &zero);
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(pMap->GetFilePath(), master.string());
    EXPECT_EQ(Pixel("HF", 3, 3), BkRamp(3, 3));
}

TEST_F(BackupPluginTest, AreaBackupsClipToTheMapAndDropAFailedRecord)
{
    FillMap("HF", 32, 16, BkRamp);
    ASSERT_EQ(BackupArea("HF", -10, 2, 20, 3), true);
    ASSERT_EQ(EntryCount(0), 1);
    EXPECT_EQ(Item<int32_t>(Entry(0, 0), "Offset.X", VarID_int), 0);
    EXPECT_EQ(Item<int32_t>(Entry(0, 0), "Offset.Y", VarID_int), 2);
    const std::string file = Text(Entry(0, 0), "FileName");
    EXPECT_EQ(file, Text(Record(0), "Dir") + "/HF." + fs::path(file).extension().string().substr(1));
    // The file holds columns 0..9 of rows 2..4.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const float v = -1;
            Map("HF")->SetPixel(x, y, &v);
        }
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Pixel("HF", 0, 2), BkRamp(0, 2));
    EXPECT_EQ(Pixel("HF", 9, 4), BkRamp(9, 4));
    EXPECT_EQ(Pixel("HF", 10, 2), -1);
    EXPECT_EQ(Pixel("HF", 0, 5), -1);
    EXPECT_EQ(Pixel("HF", 0, 1), -1);

    // An empty area fails and leaves no record behind for Undo to consume.
    const struct
    {
        int cx, cy;
        const char* error;
    } bad[] = {{0, 4, "x coords are invalid"}, {4, 0, "y coords are invalid"}};
    for (const auto& b : bad)
    {
        EXPECT_EQ(BackupArea("HF", 1, 1, b.cx, b.cy), false);
        EXPECT_TRUE(ErrorContains(std::string("M4TRio_Backup::AddMapAreaToRecord error:\r\n - ") + b.error));
        EXPECT_EQ(Count(), 0);
    }
}

TEST_F(BackupPluginTest, UndoRevertsTheNewestRecordAndFreesMapsMadeSince)
{
    Boxes.Clear();
    EXPECT_TRUE(CallVoid("Undo"));
    ASSERT_EQ(Boxes.Count(), 1u);
    EXPECT_EQ(Boxes.Boxes()[0].Text, "Nothing to undo");

    FillMap("HF", 8, 8, BkRamp);
    ASSERT_EQ(Backup("HF|WM"), true);
    FillMap("HF", 8, 8, [](int, int) { return 5.0f; });
    MakeMap("WM", 8, 8, MAPTYPE_HF);
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Pixel("HF", 7, 7), BkRamp(7, 7));
    EXPECT_FALSE(Map("WM")->IsInitialised());

    // A map that has vanished since has nothing to free; the undo goes on.
    ASSERT_EQ(Backup("Gone|HF"), true);
    FillMap("HF", 8, 8, [](int, int) { return 5.0f; });
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Pixel("HF", 1, 1), BkRamp(1, 1));
}

TEST_F(BackupPluginTest, RestoreRevertsDownToTheRestorePointAndKeepsIt)
{
    auto set = [&](float v) { FillMap("HF", 8, 8, [v](int, int) { return v; }); };
    set(1);
    ASSERT_EQ(Backup("HF", "R0", 2), true);
    set(2);
    ASSERT_EQ(Backup("HF", "R1"), true);
    set(3);
    ASSERT_EQ(Backup("HF", "R2"), true);
    set(4);
    ASSERT_TRUE(CallVoid("Restore"));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(RecordName(0), "R0");
    EXPECT_EQ(Pixel("HF", 0, 0), 1);

    // Undo of a restore point keeps it, so it can be reverted again.
    set(9);
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Pixel("HF", 0, 0), 1);
    set(9);
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Pixel("HF", 0, 0), 1);
    EXPECT_EQ(Count(), 1);

    ASSERT_TRUE(CallVoid("ClearRecords"));
    ASSERT_EQ(Backup("HF"), true);
    Boxes.Clear();
    EXPECT_TRUE(CallVoid("Restore"));
    ASSERT_EQ(Boxes.Count(), 1u);
    EXPECT_EQ(Boxes.Boxes()[0].Text, "No backup/restore point has been made.");
    EXPECT_EQ(Count(), 1);
}

TEST_F(BackupPluginTest, AFailedRevertIsReturnedAndTheBrokenRecordMayBeDropped)
{
    // A map that did not come back, or a restore script that failed after
    // the maps did: either way the record is not restored.
    const struct
    {
        bool removeFile;
        const char* script;
        const char* error;
        float afterFailure; // the pixels the failed restore leaves
    } cases[] = {
        {true, "", "M4TRio_Backup::RevertRecord error:\r\n - cannot load map file (1)", 3},
        {false, "no.such.function \"x\"", "M4TRio_Backup::RevertRecord error:\r\n - restore script failed", 2},
    };
    auto set = [&](float v) { FillMap("HF", 8, 8, [v](int, int) { return v; }); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        ASSERT_TRUE(CallVoid("ClearRecords"));
        set(1);
        ASSERT_EQ(Backup("HF", "Point", 2), true);
        set(2);
        ASSERT_EQ(Backup("HF", "Newer", 0, c.script), true);
        if (c.removeFile)
            fs::remove(Text(Entry(1, 0), "FileName"));
        set(3);

        // Restore stops at the broken record and applies nothing older.
        Boxes.QueueAnswer(7); // No: keep it
        EXPECT_FALSE(CallVoid("Restore"));
        EXPECT_TRUE(ErrorContains(c.error));
        EXPECT_TRUE(ErrorContains("CM4TRio_BackupApp::Restore error:\r\n - cannot revert record"));
        EXPECT_EQ(Count(), 2);
        EXPECT_EQ(Pixel("HF", 1, 1), c.afterFailure);
        ASSERT_GE(Boxes.Count(), 1u);
        EXPECT_NE(Boxes.Boxes().back().Text.find("'Newer'"), std::string::npos);

        // Undo keeps it too, until the user drops it.
        Boxes.QueueAnswer(7);
        EXPECT_FALSE(CallVoid("Undo"));
        EXPECT_EQ(Count(), 2);
        Boxes.QueueAnswer(6); // Yes: drop it
        EXPECT_FALSE(CallVoid("Undo"));
        EXPECT_EQ(Count(), 1);
        EXPECT_TRUE(CallVoid("Restore"));
        EXPECT_EQ(Pixel("HF", 1, 1), 1);
    }
}

TEST_F(BackupPluginTest, TheRecordsFolderGoesWithItsLastRecordUnlessItHoldsMore)
{
    FillMap("HF", 8, 8, BkRamp);
    ASSERT_EQ(Backup("HF"), true);
    ASSERT_EQ(Backup("HF"), true);
    const fs::path records = fs::path(Text(Record(0), "Dir")).parent_path();
    ASSERT_EQ(records.filename(), "Records");
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_TRUE(fs::is_directory(records));
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(fs::exists(records));

    // Anything else in it keeps it.
    ASSERT_EQ(Backup("HF"), true);
    std::ofstream(records / "note.txt") << "the user's";
    ASSERT_TRUE(CallVoid("ClearRecords"));
    EXPECT_TRUE(fs::exists(records / "note.txt"));
}

TEST_F(BackupPluginTest, ProjectSettingsAndTheRestoreScriptComeBackLast)
{
    FillMap("HF", 8, 8, BkRamp);
    ASSERT_EQ(Backup("HF", "With script", 1, "test.restored \"a \\\"quoted\\\" name\"\ntest.restored \"2\""),
              true);
    EXPECT_NE(Record(0)->FindItemA("ProjectSettings"), -1);
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_FALSE(ErrorContains("restore script failed"));
    EXPECT_EQ(m4tr::test::RestoredTexts(), (std::vector<std::string>{"a \"quoted\" name", "2"}));
}

TEST_F(BackupPluginTest, RestorePointsOfTheShownMapStartAFreshHistoryAndShowItAgain)
{
    BkView view;
    Shell.View = &view;
    Boxes.Clear();
    EXPECT_TRUE(CallVoid("BackupActiveMapUI"));
    ASSERT_EQ(Boxes.Count(), 1u);
    EXPECT_EQ(Boxes.Boxes()[0].Text, "No active map");

    // A name with quotes stays one name through the script line and the
    // restore script.
    const std::string name = "Odd \"name\"";
    FillMap(name.c_str(), 16, 16, BkRamp);
    ASSERT_EQ(Backup(name), true);
    view.Active = name;
    EXPECT_TRUE(CallVoid("BackupActiveMapUI"));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(RecordName(0), "Restore point for '" + name + "'");
    EXPECT_EQ(Item<uint32_t>(Record(0), "Flags", VarID_uint), 3u);
    EXPECT_EQ(Text(Record(0), "RestoreScript"), "view.ShowMap \"Odd \\\"name\\\"\"");
    FillMap(name.c_str(), 16, 16, [](int, int) { return 0.0f; });
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Pixel(name.c_str(), 15, 15), BkRamp(15, 15));
    EXPECT_EQ(view.Shown, std::vector<std::string>{name});
    EXPECT_EQ(Count(), 1);

    // The selection, several rows tall, as an area restore point.
    Boxes.Clear();
    EXPECT_TRUE(CallVoid("BackupSelAreaUI"));
    ASSERT_EQ(Boxes.Count(), 1u);
    EXPECT_EQ(Boxes.Boxes()[0].Text, "No area selected");
    view.SelMap = name;
    view.Sel.Set(2, 3, 6, 9);
    EXPECT_TRUE(CallVoid("BackupSelAreaUI"));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(RecordName(0), "Restore point for '" + name + "' area");
    EXPECT_EQ(Item<int32_t>(Entry(0, 0), "Offset.X", VarID_int), 2);
    EXPECT_EQ(Item<int32_t>(Entry(0, 0), "Offset.Y", VarID_int), 3);
    FillMap(name.c_str(), 16, 16, [](int, int) { return 0.0f; });
    ASSERT_TRUE(CallVoid("Restore"));
    EXPECT_EQ(Pixel(name.c_str(), 2, 3), BkRamp(2, 3));
    EXPECT_EQ(Pixel(name.c_str(), 6, 9), BkRamp(6, 9));
    EXPECT_EQ(Pixel(name.c_str(), 7, 9), 0.0f);
    EXPECT_EQ(Pixel(name.c_str(), 6, 10), 0.0f);
    Shell.View = &View;
}
