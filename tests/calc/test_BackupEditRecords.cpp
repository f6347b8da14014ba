// Edit records of the backup plug-in: a brush stroke's maps saved block by
// block and undone like any record.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "BackupPluginEnv.h"

using m4tr::test::ArgList;
using m4tr::test::BackupPluginTest;
using m4tr::test::Rval;
using m4tr::test::WaitFor;
namespace fs = std::filesystem;

namespace
{
float EdRamp(int x, int y)
{
    return static_cast<float>(x + 1000 * y);
}

class BackupEditRecords : public BackupPluginTest
{
  protected:
    std::optional<bool> Init(const std::string& names, int res = -1)
    {
        ArgList args;
        args.Str("brush stroke", "RecordName")
            .Str(names, "MapNames")
            .Int(res, "EditMaskRes")
            .Uint(0, "Flags");
        args.Str("", "RestoreScript");
        return CallBool("EditRecord.Init", args);
    }
    std::optional<bool> Add(int x1, int y1, int x2, int y2)
    {
        ArgList args;
        args.Int(x1, "x1").Int(y1, "y1").Int(x2, "x2").Int(y2, "y2");
        return CallBool("EditRecord.AddMapArea", args);
    }
    std::optional<bool> Finalise()
    {
        ArgList none;
        return CallBool("EditRecord.Finalise", none);
    }
    // The open edit record (a list with "Dir") and mask (a map) among the
    // plug-in's own variables.
    CVar* OpenVar(VarID id)
    {
        CVar* pTemp = nullptr;
        if (!SettingsTree().GetItemA("Qelmite.mem.temp.M4TRio_Backup", &pTemp) || !pTemp->GetList())
            return nullptr;
        for (int i = 1; i < pTemp->GetList()->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (pTemp->GetList()->GetItemI(i, &pItem) && pItem->IsType(id) &&
                (id != VarID_varlist || pItem->GetList()->FindItemA("Dir") >= 0))
                return pItem;
        }
        return nullptr;
    }
    CVarList* OpenRecord()
    {
        CVar* pVar = OpenVar(VarID_varlist);
        return pVar ? pVar->GetList() : nullptr;
    }
    int OpenEntries()
    {
        CVar* pList = nullptr;
        return OpenRecord() && OpenRecord()->GetItemA("MapList", &pList) ? pList->GetList()->nItems() : 0;
    }
    CVarList* OpenEntry(int i)
    {
        CVar* pList = nullptr;
        CVar* pEntry = nullptr;
        return OpenRecord() && OpenRecord()->GetItemA("MapList", &pList) &&
                       pList->GetList()->GetItemI(i, &pEntry)
                   ? pEntry->GetList()
                   : nullptr;
    }
    void Scribble(const char* name, int nx, int ny)
    {
        FillMap(name, nx, ny, [](int, int) { return -7.0f; });
    }
    // The plug-in's variables of its own (its record list, blocks, masks).
    int Temporaries()
    {
        CVar* pTemp = nullptr;
        return SettingsTree().GetItemA("Qelmite.mem.temp.M4TRio_Backup", &pTemp) && pTemp->GetList()
                   ? pTemp->GetList()->nItems()
                   : -1;
    }
    // The error reports since the mark that contain the text.
    int ErrorsSince(size_t mark, const std::string& part)
    {
        const std::vector<std::string> all = Errors();
        return static_cast<int>(std::count_if(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end(),
                                              [&](const std::string& e) { return e.find(part) != std::string::npos; }));
    }
};
} // namespace

TEST_F(BackupEditRecords, TheMaskFollowsTheFirstMapAndSecondMapsGetScaledBlocks)
{
    FillMap("HF", 1024, 1024, EdRamp);
    FillMap("H4", 4096, 256, EdRamp);
    ASSERT_EQ(Init("HF|H4"), true);
    CVar* pMask = OpenVar(VarID_map);
    ASSERT_NE(pMask, nullptr);
    CMapWrap* pMaskMap = static_cast<CMapWrap*>(pMask->GetDataPtr());
    EXPECT_EQ(pMaskMap->GetWidth(), 16);
    EXPECT_EQ(pMaskMap->GetHeight(), 16);

    // One row of cells over the whole width: columns 0..15 of both maps.
    ASSERT_EQ(Add(0, 0, 1023, 0), true);
    ASSERT_EQ(OpenEntries(), 32);
    const std::string dir = Text(OpenRecord(), "Dir");
    for (int bx = 0; bx < 16; ++bx)
    {
        CVarList* pHF = OpenEntry(bx);
        CVarList* pH4 = OpenEntry(16 + bx);
        EXPECT_EQ(Item<int32_t>(pHF, "Offset.X", VarID_int), bx * 64);
        EXPECT_EQ(Item<int32_t>(pH4, "Offset.X", VarID_int), bx * 256);
        const std::string file = Text(pHF, "FileName");
        EXPECT_EQ(fs::path(file).parent_path().string(), dir);
        EXPECT_EQ(fs::path(file).stem().string(), "HF_" + std::to_string(bx) + "_0");
        // Kept in memory while the stroke paints; written when it ends.
        EXPECT_FALSE(fs::exists(file));
    }
    // Column 2 holds pixel 128.
    ASSERT_EQ(Add(128, 64, 128, 64), true);
    EXPECT_EQ(OpenEntries(), 34);
    EXPECT_EQ(Item<int32_t>(OpenEntry(32), "Offset.X", VarID_int), 128);
    // The same rectangle again saves nothing.
    ASSERT_EQ(Add(0, 0, 1023, 0), true);
    EXPECT_EQ(OpenEntries(), 34);

    ASSERT_EQ(Finalise(), true);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(OpenRecord(), nullptr);
    EXPECT_EQ(EntryCount(0), 34);
    // Deleting the record waits for its files: they were all written.
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_FALSE(ErrorContains("cannot write block file"));
}

// The stroke paints between taking its blocks and its end, as a brush does:
// the record holds the pixels from before the paint.
TEST_F(BackupEditRecords, AStrokeUndoesToTheExactFormerPixelsOfEveryMap)
{
    FillMap("HF", 1024, 64, EdRamp);
    FillMap("H3", 1000, 60, EdRamp);
    ASSERT_EQ(Init("HF|H3"), true);
    ASSERT_EQ(Add(-5, -5, 2000, 70), true);
    Scribble("HF", 1024, 64);
    Scribble("H3", 1000, 60);
    ASSERT_EQ(Finalise(), true);
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Count(), 0);
    // The second map's blocks cover every column and row, the last included.
    for (const auto& [x, y] : {std::pair{0, 0}, {991, 59}, {992, 0}, {999, 59}, {500, 30}})
        EXPECT_EQ(Pixel("H3", x, y), EdRamp(x, y)) << x << "," << y;
    for (const auto& [x, y] : {std::pair{0, 0}, {1023, 63}, {640, 17}})
        EXPECT_EQ(Pixel("HF", x, y), EdRamp(x, y)) << x << "," << y;
}

TEST_F(BackupEditRecords, AWrappedStrokeSavesTheCellsItReachesRound)
{
    CMapWrap* pMap = nullptr;
    ASSERT_TRUE(GetOrCreateMap("HF", &pMap));
    ASSERT_TRUE(pMap->InitMap2(128, 128, MAPTYPE_HF, 1.0f, true, MAPALLOC_RAM, 0));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const float v = EdRamp(x, y);
            pMap->SetPixel(x, y, &v);
        }
    ASSERT_EQ(Init("HF"), true);
    ASSERT_EQ(Add(-10, -3, 5, 5), true);
    ASSERT_EQ(OpenEntries(), 4);
    std::set<std::pair<int, int>> offsets;
    for (int i = 0; i < 4; ++i)
        offsets.insert({Item<int32_t>(OpenEntry(i), "Offset.X", VarID_int),
                        Item<int32_t>(OpenEntry(i), "Offset.Y", VarID_int)});
    EXPECT_EQ(offsets, (std::set<std::pair<int, int>>{{0, 0}, {64, 0}, {0, 64}, {64, 64}}));
    ASSERT_EQ(Finalise(), true);
}

// Blocks whose files cannot be written once the stroke has ended (a folder
// stands where the file goes, as a full or read-only disk refuses it) stay
// in memory: the failure is told once, in words, and Undo gives back every
// byte, also of a stroke none of whose blocks reached the disk. Undo and the
// record's deletion free the blocks kept.
TEST_F(BackupEditRecords, BlocksThatCannotBeWrittenAreKeptForUndo)
{
    constexpr int kW = 256, kH = 128; // 4 x 2 blocks
    const struct
    {
        const char* Name;
        std::vector<int> Blocked; // entries whose file cannot be written
        bool Undo;                // else the record is cleared
    } cases[] = {
        {"the first block", {0}, true},
        {"the last block", {7}, true},
        {"every block", {0, 1, 2, 3, 4, 5, 6, 7}, true},
        {"every block, the record cleared", {0, 1, 2, 3, 4, 5, 6, 7}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        FillMap("HF", kW, kH, EdRamp);
        const int temporaries = Temporaries();
        ASSERT_EQ(Init("HF"), true);
        ASSERT_EQ(Add(0, 0, kW - 1, kH - 1), true);
        ASSERT_EQ(OpenEntries(), 8);
        for (const int k : c.Blocked)
            fs::create_directories(fs::path(Text(OpenEntry(k), "FileName")) / "in the way");
        Scribble("HF", kW, kH);
        const size_t mark = Errors().size();
        ASSERT_EQ(Finalise(), true);
        ASSERT_EQ(Count(), 1);
        // The writer tells once it has given up on the stroke.
        const std::string told = "could not be written to the disk";
        ASSERT_TRUE(WaitFor([&] { return ErrorsSince(mark, told) > 0; })) << "the failure is reported";
        EXPECT_EQ(ErrorsSince(mark, told), 1) << "once";
        EXPECT_EQ(ErrorsSince(mark, "Undo still takes the whole stroke back"), 1);
        if (c.Undo)
        {
            ASSERT_TRUE(CallVoid("Undo"));
            EXPECT_EQ(Count(), 0);
            int wrong = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    wrong += Pixel("HF", x, y) != EdRamp(x, y);
            EXPECT_EQ(wrong, 0) << "Undo gives back every pixel";
        }
        else
            ASSERT_TRUE(CallVoid("ClearRecords"));
        EXPECT_EQ(Temporaries(), temporaries) << "no block is left in memory";
    }
}

namespace
{
// The host's map files as the project writes them, except that the first
// block file of a record waits (on the writer's thread) until the log says
// that an undo waits for it.
struct HeldFirstBlockShell final : CProjectHostShell
{
    std::function<bool()> Release;
    std::atomic<int> Saved{0};
    std::atomic<bool> Entered{false};
    bool SaveMapFile(CMapWrap& map, const char* fileName, CVar* pFormatVar, bool setAsMapFile,
                     bool showProgress) override
    {
        if (std::string(fileName).find("/Records/") != std::string::npos && Saved++ == 0)
        {
            Entered = true;
            (void)WaitFor(Release);
        }
        return CProjectHostShell::SaveMapFile(map, fileName, pFormatVar, setAsMapFile, showProgress);
    }
};
} // namespace

// Undo right after a stroke waits for the block being written and no more:
// the blocks not yet on the disk come from memory, every pixel comes back,
// and the writer leaves the rest of the undone stroke unwritten.
TEST_F(BackupEditRecords, UndoRightAfterAStrokeWaitsOnlyForTheBlockBeingWritten)
{
    constexpr int kW = 512, kH = 256; // 8 x 4 blocks
    FillMap("HF", kW, kH, EdRamp);
    HeldFirstBlockShell shell;
    shell.Release = [&] { return LogContains("M4TRio_Backup - waiting for the block of 'brush stroke'"); };
    InstallHostShell(&shell);
    struct Reinstall
    {
        CProjectHostShell& Own;
        ~Reinstall() { InstallHostShell(&Own); }
    } reinstall{ShellForHost};
    ASSERT_EQ(Init("HF"), true);
    ASSERT_EQ(Add(0, 0, kW - 1, kH - 1), true);
    ASSERT_EQ(OpenEntries(), 32);
    Scribble("HF", kW, kH);
    ASSERT_EQ(Finalise(), true);
    ASSERT_TRUE(WaitFor([&] { return shell.Entered.load(); })) << "the writer starts";
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(shell.Saved.load(), 1) << "the undone stroke's other blocks are not written";
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            wrong += Pixel("HF", x, y) != EdRamp(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(ErrorContains("could not be written"));
}

TEST_F(BackupEditRecords, InitTakesFourMapsAndFinaliseWithoutInitAddsNothing)
{
    EXPECT_EQ(Finalise(), true);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Add(0, 0, 1, 1), false);
    EXPECT_EQ(Init("HF", 0), false);
    EXPECT_TRUE(ErrorContains("invalid mask resolution"));

    for (const char* name : {"HF", "WM", "AM", "TX", "TN"})
        FillMap(name, 8, 8, EdRamp);
    const size_t before = Errors().size();
    ASSERT_EQ(Init("HF|WM|AM|TX|TN"), true);
    const std::vector<std::string> errors = Errors();
    EXPECT_EQ(std::count_if(errors.begin() + static_cast<long>(before), errors.end(),
                            [](const std::string& e)
                            { return e.find("max map count reached") != std::string::npos; }),
              1);
    // A second stroke cannot open while this one is open.
    EXPECT_EQ(Init("HF"), false);
    EXPECT_TRUE(ErrorContains("edit record is already initialised"));
    ASSERT_EQ(Finalise(), true);
    EXPECT_EQ(Count(), 1);
}

TEST_F(BackupEditRecords, AnInitThatFailsHalfWayLeavesNoRecordOpen)
{
    FillMap("HF", 64, 64, EdRamp);
    ASSERT_EQ(Backup("HF"), true);
    const fs::path records = fs::path(Text(Record(0), "Dir")).parent_path();
    ASSERT_TRUE(CallVoid("ClearRecords"));
    // A file where the records folder belongs: no record folder can be made.
    fs::remove_all(records);
    std::ofstream(records) << "in the way";
    EXPECT_EQ(Init("HF"), false);
    EXPECT_EQ(OpenRecord(), nullptr);
    EXPECT_EQ(OpenVar(VarID_map), nullptr);
    fs::remove(records);
    ASSERT_EQ(Init("HF"), true);
    ASSERT_EQ(Add(0, 0, 10, 10), true);
    ASSERT_EQ(Finalise(), true);
    EXPECT_EQ(Count(), 1);
}

TEST_F(BackupEditRecords, APaintAfterItsStrokeWasClosedGoesIntoANewRecord)
{
    FillMap("HF", 256, 64, EdRamp);
    const float mark = -7;
    ASSERT_EQ(Init("HF"), true);
    ASSERT_EQ(Add(0, 0, 10, 10), true);
    Map("HF")->SetPixel(5, 5, &mark);
    ASSERT_EQ(Finalise(), true);
    ASSERT_EQ(Count(), 1);

    // The stroke goes on after its record was closed: the paint is not
    // refused, and its change can be undone on its own.
    ASSERT_EQ(Add(200, 0, 210, 10), true);
    EXPECT_NE(OpenRecord(), nullptr);
    EXPECT_EQ(OpenEntries(), 1);
    Map("HF")->SetPixel(205, 5, &mark);
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(OpenRecord(), nullptr);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Pixel("HF", 205, 5), EdRamp(205, 5));
    EXPECT_EQ(Pixel("HF", 5, 5), mark);
    ASSERT_TRUE(CallVoid("Undo"));
    EXPECT_EQ(Pixel("HF", 5, 5), EdRamp(5, 5));

    // Such a record still open when the next stroke starts joins the list
    // first, so the new stroke is not refused either.
    ASSERT_EQ(Add(0, 0, 1, 1), true);
    ASSERT_EQ(Init("HF"), true);
    EXPECT_EQ(Count(), 1);
    ASSERT_EQ(Finalise(), true);
    EXPECT_EQ(Count(), 2);

    // A stroke that got no record has no record to fill: the last stroke's
    // maps are not saved for it.
    EXPECT_EQ(Init("NoSuchMap"), false);
    EXPECT_EQ(Add(0, 0, 1, 1), false);
    EXPECT_EQ(OpenRecord(), nullptr);
    EXPECT_EQ(Count(), 2);
}

namespace
{
// An area exporter that only counts its calls: a stroke's blocks never go
// through it.
int g_Exports = 0;

bool CountingExport(CVar* pRval, CVar*)
{
    ++g_Exports;
    const bool done = false;
    return pRval->SetValue(&done);
}

class BackupEditRecordsWithoutExporter : public BackupEditRecords
{
  protected:
    BackupEditRecordsWithoutExporter() { WithAreaExporter = false; }
    void SetUp() override
    {
        BackupEditRecords::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        g_Exports = 0;
        CVar prototype;
        ASSERT_TRUE(prototype.Create(VarID_varlist, "args"));
        ASSERT_NE(Plugins.Manager()->LoadQelFuncLocal(&CountingExport, "map.ExportArea2", VarID_bool, &prototype),
                  nullptr);
    }
};
} // namespace

// Painting never waits on a file: the blocks are kept in memory and written
// by the backup itself once the stroke has ended, so the area exporter is
// not needed, and the stroke still undoes to the last pixel.
TEST_F(BackupEditRecordsWithoutExporter, AStrokeKeepsItsBlocksWithoutTheAreaExporter)
{
    FillMap("HF", 200, 100, EdRamp);
    ASSERT_EQ(Init("HF"), true);
    ASSERT_EQ(Add(10, 10, 150, 20), true);
    ASSERT_EQ(Add(60, 70, 199, 99), true);
    Scribble("HF", 200, 100);
    ASSERT_EQ(Finalise(), true);
    EXPECT_EQ(g_Exports, 0);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(EntryCount(0), 3 + 4);
    ASSERT_TRUE(CallVoid("Undo"));
    for (const auto& [x, y] : {std::pair{0, 0}, {150, 20}, {199, 99}, {0, 64}, {191, 63}})
        EXPECT_EQ(Pixel("HF", x, y), EdRamp(x, y)) << x << "," << y;
    EXPECT_EQ(Pixel("HF", 195, 10), -7.0f) << "a cell the stroke never reached is not saved";
}
