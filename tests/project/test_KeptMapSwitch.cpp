// A file mosaic of the project replaced by a new map is a switch of files that
// a crash may cut short at any step. Each state the switch can leave on disk
// is built here from a real keep-aside, then the project is opened as the
// program opens it: it shows the former map or the complete new one, byte for
// byte, tells once when it gave the former back, and no kept file outlives
// the next save. A switch left unfinished in a session keeps every former
// file from a second keep, and a restore that cannot rename a file back says
// which and where and tries again later.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ProjectFilesTestEnv.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"
#include "project/KeptMap.h"
#include "support/TestFiles.h"

using m4tr::test::ProjectFilesTest;
using m4tr::test::ReadFile;
using m4tr::test::WriteFile;
namespace fs = std::filesystem;

namespace
{
using Files = std::map<std::string, std::string>; // name -> bytes

constexpr int kOldW = 96, kOldH = 64;  // 3 x 2 tiles, one never written
constexpr int kNewW = 128, kNewH = 96; // 4 x 3 tiles
constexpr int kTile = 32;
const char* const kGivenBack = "Map 'HF' was being replaced when the program stopped, before its new content was "
                               "complete. Its former content has been given back.";

class KeptMapSwitch : public ProjectFilesTest
{
  protected:
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeNewFiles());
    }

    static CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }
    static void FillHF(CMapWrap& map, float base, bool skipLastTile)
    {
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                if (skipLastTile && x >= 2 * kTile && y >= kTile)
                    continue; // that tile is never written: its file does not exist
                const float v = base + static_cast<float>(x * 7 + y * 131);
                ASSERT_TRUE(map.SetPixel(x, y, &v));
            }
    }
    static Files FilesIn(const fs::path& dir)
    {
        Files files;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file())
                files[entry.path().filename().string()] = ReadFile(entry.path());
        return files;
    }
    // The names of the folder that a switch leaves behind.
    static std::vector<std::string> Leftovers(const fs::path& dir)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
        {
            const std::string name = entry.path().filename().string();
            if (name.find(".m4tr-kept") != std::string::npos || name.find(".m4tr-switch") != std::string::npos)
                names.push_back(name);
        }
        return names;
    }

    // The new map's files as its writer leaves them: the master as the map's
    // initialisation writes it (every tile free), then the tiles, then the
    // master of the whole map; and its pixels.
    void MakeNewFiles()
    {
        const fs::path dir = Root() / "scratch";
        fs::create_directories(dir);
        CMapWrap map;
        map.SetName("HF");
        ASSERT_TRUE(map.InitMosaic(kNewW, kNewH, kTile, MAPTYPE_HF, "HF", (dir / "P_HF").string(), nullptr, 2.0f,
                                   false, true));
        NewInitMaster = ReadFile(dir / "P_HF.mmf");
        ASSERT_FALSE(NewInitMaster.empty());
        FillHF(map, 5000.0f, false);
        ASSERT_TRUE(map.FlushMosaic(false));
        NewPixels = PixelBytes(map);
        NewFiles = FilesIn(dir);
        ASSERT_EQ(NewFiles.size(), 13u) << "a master and 12 tiles";
        ASSERT_NE(NewFiles["P_HF.mmf"], NewInitMaster);
        ASSERT_TRUE(map.FreeMap(true));
    }
    // The saved project P with its height field a mosaic of the project, with
    // its mip-maps saved too.
    void MakeOldProject()
    {
        ASSERT_TRUE(Group().InitGroup());
        ASSERT_TRUE(Group().SaveGroupAs(ProjectFile().string().c_str()));
        CMapWrap* pHF = Map("HF");
        ASSERT_TRUE(Group().AutoInitMap(pHF, kOldW, kOldH, MAPTYPE_HF, 2.0f, false, true, kTile, nullptr));
        FillHF(*pHF, 0.0f, true);
        ASSERT_TRUE(mxMip_GenMipMaps(pHF, 2, 4, false));
        ASSERT_TRUE(Group().SaveAll(true));
        ASSERT_NE(ReadFile(ProjectFile()).find("MipMaps"), std::string::npos) << "the project loads them";
        ASSERT_TRUE(pHF->GetMosaic());
        EXPECT_EQ(fs::path(pHF->GetMosaic()->GetMasterPath()), Folder() / "HF" / "P_HF");
        OldPixels = PixelBytes(*pHF);
        OldFiles = FilesIn(Folder() / "HF");
        ASSERT_EQ(OldFiles.size(), 6u) << "a master and 5 tiles";
        ASSERT_TRUE(fs::exists(Folder() / "MipMaps" / "HF"));
    }
    // Keeps the height field aside and makes the new one in its place, its
    // tiles still in memory.
    void KeepAndReplace(CKeptMap& kept)
    {
        ASSERT_TRUE(kept.Keep("HF", true));
        CMapWrap* pHF = Map("HF");
        ASSERT_TRUE(pHF->InitMosaic(kNewW, kNewH, kTile, MAPTYPE_HF, "HF", InMap("P_HF").string(), nullptr, 2.0f,
                                    false, true));
        FillHF(*pHF, 5000.0f, false);
    }
    fs::path Folder() const { return Root() / "P"; }
    fs::path ProjectFile() const { return Folder() / "P.proj"; }
    fs::path InMap(const std::string& name) const { return Folder() / "HF" / name; }
    fs::path Aside(const std::string& name) const { return InMap(name + ".m4tr-kept"); }
    fs::path Record() const { return InMap("P_HF.mmf.m4tr-switch"); }

    // Opens the project as the program does; the boxes it showed.
    std::vector<std::string> Open()
    {
        EXPECT_TRUE(Group().FreeGroup(true));
        Env.Boxes.Clear();
        EXPECT_TRUE(Group().OpenGroup(ProjectFile().string().c_str())) << (Errors().empty() ? "" : Errors().back());
        return Env.Boxes.Texts();
    }
    void ExpectOld()
    {
        CMapWrap* pHF = Map("HF");
        ASSERT_TRUE(pHF && pHF->IsInitialised());
        EXPECT_EQ(pHF->GetWidth(), kOldW);
        EXPECT_TRUE(PixelBytes(*pHF) == OldPixels) << "the former map, pixel for pixel";
        const Files now = FilesIn(Folder() / "HF");
        for (const auto& [name, bytes] : OldFiles)
        {
            ASSERT_TRUE(now.count(name)) << name;
            EXPECT_TRUE(now.at(name) == bytes) << name << " byte for byte";
        }
    }
    void ExpectNew()
    {
        CMapWrap* pHF = Map("HF");
        ASSERT_TRUE(pHF && pHF->IsInitialised());
        EXPECT_EQ(pHF->GetWidth(), kNewW);
        EXPECT_TRUE(PixelBytes(*pHF) == NewPixels) << "the complete new map, pixel for pixel";
    }

    std::string NewInitMaster;
    Files NewFiles, OldFiles;
    std::vector<char> NewPixels, OldPixels;
};

// Where the switch stood when it was cut short.
enum class Renamed
{
    None,   // the record written, nothing renamed
    Some,   // the master and two tiles renamed aside
    All,
};
enum class NewMaster
{
    None,
    AtInit, // as the new map's initialisation writes it: every tile free
    Whole,
};
struct State
{
    const char* Name;
    Renamed Aside;
    int NewTiles; // of the new map's 12 tiles, written under their names
    NewMaster Master;
    bool Stands = false; // the record marks the new map as written whole
    int KeptLeft = 6;    // of the former's 6 files, still aside
};

const State kStates[] = {
    {"before the renames", Renamed::None, 0, NewMaster::None},
    {"part-way through the renames", Renamed::Some, 0, NewMaster::None},
    {"renamed, nothing new", Renamed::All, 0, NewMaster::None},
    {"renamed, new master of the initialisation", Renamed::All, 0, NewMaster::AtInit},
    {"renamed, some new tiles", Renamed::All, 5, NewMaster::AtInit},
    {"renamed, some new tiles, no new master", Renamed::All, 5, NewMaster::None},
    {"renamed, every new tile, master of the initialisation", Renamed::All, 12, NewMaster::AtInit},
    {"renamed, every new tile and the whole master, not marked", Renamed::All, 12, NewMaster::Whole},
    {"new map marked as standing, every kept file left", Renamed::All, 12, NewMaster::Whole, true, 6},
    {"new map marked as standing, some kept files left", Renamed::All, 12, NewMaster::Whole, true, 2},
    {"new map marked as standing, no kept file left", Renamed::All, 12, NewMaster::Whole, true, 0},
};

TEST_F(KeptMapSwitch, EveryStateACrashLeavesOpensAsTheFormerMapOrTheCompleteNewOne)
{
    for (const State& s : kStates)
    {
        SCOPED_TRACE(s.Name);
        ASSERT_NO_FATAL_FAILURE(MakeOldProject());
        {
            // The real keep-aside writes the record and renames the files.
            CKeptMap kept;
            ASSERT_TRUE(kept.Keep("HF", true));
            ASSERT_TRUE(kept.Holds());
            ASSERT_TRUE(fs::exists(Record()));
            EXPECT_FALSE(fs::exists(Folder() / "MipMaps" / "HF")) << "the former's mip-maps are not kept for another map";
            for (const auto& [name, bytes] : OldFiles)
                ASSERT_TRUE(fs::exists(Aside(name))) << name;
            // Then the files are put where the cut left them.
            std::vector<std::string> names;
            for (const auto& entry : OldFiles)
                names.push_back(entry.first);
            for (const std::string& name : names)
            {
                const bool stillAside = s.Aside == Renamed::All ||
                                        (s.Aside == Renamed::Some && (name == "P_HF.mmf" || name == "P_HF_x0y0.tst" ||
                                                                      name == "P_HF_x1y0.tst"));
                if (!stillAside)
                    fs::rename(Aside(name), InMap(name));
            }
            int written = 0;
            for (const auto& [name, bytes] : NewFiles)
                if (name != "P_HF.mmf" && written++ < s.NewTiles)
                    WriteFile(InMap(name), bytes);
            if (s.Master == NewMaster::AtInit)
                WriteFile(InMap("P_HF.mmf"), NewInitMaster);
            else if (s.Master == NewMaster::Whole)
                WriteFile(InMap("P_HF.mmf"), NewFiles["P_HF.mmf"]);
            if (s.Stands)
            {
                std::string text = ReadFile(Record());
                const size_t at = text.find("State\tunfinished");
                ASSERT_NE(at, std::string::npos);
                text.replace(at, 16, "State\tstands");
                WriteFile(Record(), text);
                int left = 6;
                for (const std::string& name : names)
                    if (left-- > s.KeptLeft)
                        fs::remove(Aside(name));
            }
            // The session ends here without a word to the object.
        }

        const std::vector<std::string> boxes = Open();
        if (s.Stands)
        {
            ASSERT_NO_FATAL_FAILURE(ExpectNew());
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        }
        else
        {
            ASSERT_NO_FATAL_FAILURE(ExpectOld());
            EXPECT_EQ(boxes, std::vector<std::string>{kGivenBack});
        }
        EXPECT_TRUE(Leftovers(Folder() / "HF").empty()) << Leftovers(Folder() / "HF").front();
        EXPECT_FALSE(Map("HF")->GetMipMapsEnabled()) << "no mip-maps of another map were loaded";
        ASSERT_TRUE(Group().SaveAll(false));
        EXPECT_TRUE(Leftovers(Folder() / "HF").empty());

        // Told once: the next opening finds nothing to give back.
        EXPECT_TRUE(Open().empty());
        if (s.Stands)
            ExpectNew();
        else
            ExpectOld();
        EXPECT_TRUE(Errors().empty()) << Errors().front();
        ASSERT_TRUE(Group().FreeGroup(true));
        fs::remove_all(Folder());
    }
}

TEST_F(KeptMapSwitch, ASecondKeepAfterAnUnfinishedSwitchKeepsEveryFormerFileAndSaysWhereTheyAre)
{
    ASSERT_NO_FATAL_FAILURE(MakeOldProject());
    {
        CKeptMap kept;
        ASSERT_TRUE(kept.Keep("HF", true));
        // The replacement got as far as its master and two tiles.
        WriteFile(InMap("P_HF.mmf"), NewInitMaster);
        WriteFile(InMap("P_HF_x0y0.tst"), NewFiles["P_HF_x0y0.tst"]);
        WriteFile(InMap("P_HF_x3y2.tst"), NewFiles["P_HF_x3y2.tst"]);
        // Dropped without a word, as after a restore that failed.
    }
    // Another start over the half-made map, in the same session.
    CMapWrap* pHF = Map("HF");
    ASSERT_TRUE(pHF->LoadMosaic(InMap("P_HF.mmf").string()));
    CKeptMap second;
    EXPECT_FALSE(second.Keep("HF", true));
    EXPECT_FALSE(second.Holds());
    EXPECT_TRUE(pHF->IsInitialised()) << "the map is left as it is";
    EXPECT_TRUE(ErrorContains("the former files of map 'HF' are still kept aside"));
    EXPECT_TRUE(ErrorContains("'P_HF.mmf.m4tr-kept' and 5 more in '" + (Folder() / "HF").string() + "'"));
    for (const auto& [name, bytes] : OldFiles)
        EXPECT_EQ(ReadFile(Aside(name)), bytes) << name;
    ASSERT_TRUE(pHF->FreeMap(true));

    EXPECT_EQ(Open(), std::vector<std::string>{kGivenBack});
    ExpectOld();
    EXPECT_TRUE(Leftovers(Folder() / "HF").empty());
}

TEST_F(KeptMapSwitch, ARestoreThatCannotRenameAFileBackSaysWhichAndWhereAndKeepsItForTheNextTry)
{
    ASSERT_NO_FATAL_FAILURE(MakeOldProject());
    CKeptMap kept;
    ASSERT_NO_FATAL_FAILURE(KeepAndReplace(kept));
    CMapWrap* pHF = Map("HF");
    ASSERT_TRUE(pHF->FlushMosaic(true));
    // Something that cannot be deleted holds one of the former's names.
    fs::remove(InMap("P_HF_x1y0.tst"));
    WriteFile(InMap("P_HF_x1y0.tst") / "in-the-way", "x");

    EXPECT_FALSE(kept.Restore());
    EXPECT_TRUE(kept.Holds()) << "what is not back stays held";
    EXPECT_TRUE(ErrorContains("cannot delete '" + InMap("P_HF_x1y0.tst").string() + "'"));
    EXPECT_TRUE(ErrorContains("cannot give map 'HF' all its files back: they stay 'P_HF.mmf.m4tr-kept' and 1 more in '" +
                              (Folder() / "HF").string() + "'"));
    EXPECT_FALSE(LogContains("given its former content back"));
    EXPECT_TRUE(fs::exists(Aside("P_HF_x1y0.tst")));
    EXPECT_TRUE(fs::exists(Aside("P_HF.mmf"))) << "the master waits for its tiles";
    EXPECT_TRUE(fs::exists(Record()));
    EXPECT_FALSE(pHF->IsInitialised());

    fs::remove_all(InMap("P_HF_x1y0.tst"));
    EXPECT_TRUE(kept.Restore());
    EXPECT_FALSE(kept.Holds());
    EXPECT_TRUE(LogContains("Map 'HF' given its former content back"));
    ExpectOld();
    EXPECT_TRUE(Leftovers(Folder() / "HF").empty());
    for (const auto& entry : NewFiles)
    {
        const std::string& name = entry.first;
        EXPECT_TRUE(OldFiles.count(name) || !fs::exists(InMap(name))) << name << ": the replacement's tile goes";
    }
}

TEST_F(KeptMapSwitch, ANewMapThatCannotBeWrittenWholeDoesNotStandAndTheFormerComesBack)
{
    ASSERT_NO_FATAL_FAILURE(MakeOldProject());
    CKeptMap kept;
    ASSERT_NO_FATAL_FAILURE(KeepAndReplace(kept));
    // One of its tiles cannot be written.
    fs::create_directories(InMap("P_HF_x3y2.tst"));

    EXPECT_FALSE(kept.Drop());
    EXPECT_TRUE(kept.Holds());
    EXPECT_TRUE(ErrorContains("the new map 'HF' cannot be made to stand (its files cannot be written); its former "
                              "content is still kept"));
    for (const auto& [name, bytes] : OldFiles)
        EXPECT_EQ(ReadFile(Aside(name)), bytes) << name;
    EXPECT_TRUE(fs::exists(Record()));

    EXPECT_TRUE(kept.Restore());
    ExpectOld();
    EXPECT_TRUE(Leftovers(Folder() / "HF").empty());
    EXPECT_FALSE(fs::exists(Record()));
}

TEST_F(KeptMapSwitch, ARecordThatCannotBeReadIsReportedAndNothingIsDeleted)
{
    ASSERT_NO_FATAL_FAILURE(MakeOldProject());
    {
        CKeptMap kept;
        ASSERT_TRUE(kept.Keep("HF", true));
    }
    const std::string text = ReadFile(Record());
    WriteFile(Record(), text.substr(0, text.size() / 2));
    ASSERT_TRUE(Group().FreeGroup(true));
    EXPECT_FALSE(Group().OpenGroup(ProjectFile().string().c_str())) << "the map has no master under its name";
    EXPECT_TRUE(ErrorContains("map 'HF' was being replaced, but the record '" + Record().string() +
                              "' cannot be used (it is not whole)"));
    EXPECT_TRUE(fs::exists(Record()));
    for (const auto& [name, bytes] : OldFiles)
        EXPECT_EQ(ReadFile(Aside(name)), bytes) << name;
}
} // namespace
