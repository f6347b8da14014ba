// The project file in its versions, the ".qproj" variant and the project
// settings file.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProjectFilesTestEnv.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "vars/M4TRxml.h"

using m4tr::test::ProjectFilesTest;
namespace fs = std::filesystem;

namespace
{
// Writes project and settings files below Root(), reads them back either as plain variable lists
// or through the map group, and checks what was kept, changed or refused. Fixture files supply
// inputs that the writer would not produce. The tests share one order of steps: the project path
// is set first, because default file names are built from it, then maps are made and saved, and
// only then is the project written, since it lists saved maps only. Loading works on the group's
// live map list, so several tests delete maps or free the group first to be sure that a result
// came from the file.
class ProjectFile : public ProjectFilesTest
{
protected:
    std::string Fixture(const char* name) const { return (fs::path(M4TR_TEST_DATA_DIR) / "proj" / name).string(); }
    // The "ProjectData" list of a written project file.
    bool ReadBack(const fs::path& path, CVarList& file, CVarList** ppData)
    {
        void* data = nullptr;
        if (!M4TRxml_ReadFile(path.string().c_str(), &file, 0) || !file.GetItemDataA("ProjectData", VarID_varlist, &data))
            return false;
        *ppData = static_cast<CVarList*>(data);
        return true;
    }
    // Gives null for an unknown name. Tests that use the result directly rely on the map being in
    // the group already.
    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }
};
} // namespace

TEST_F(ProjectFile, WriterListsOnlySavedMapsAndNeedsTheStandardMaps)
{
    const fs::path path = Root() / "P" / "T.proj";
    ASSERT_TRUE(Group().SetProjectPath(path.string().c_str()));
    fs::create_directories(path.parent_path());
    // The third value says whether the map is saved; "WM" exists in the group but is not saved,
    // and so must be missing from the file.
    for (const auto& [name, type, save] : {std::make_tuple("DM", MAPTYPE_DM, true), std::make_tuple("HF", MAPTYPE_HF, true),
                                           std::make_tuple("WM", MAPTYPE_WM, false)})
    {
        ASSERT_TRUE(MakeMap(name, 8, 8, type));
        if (save)
        {
            ASSERT_TRUE(Group().AutoSaveMap(name));
        }
    }
    ASSERT_TRUE(Group().AddClimate(1));
    ASSERT_TRUE(Group().SavePROJ(path.string().c_str()));
    CVarList file;
    CVarList* data = nullptr;
    ASSERT_TRUE(ReadBack(path, file, &data));
    int version = 0;
    ASSERT_TRUE(data->GetItemValueA("FileVersion", VarID_int, &version));
    EXPECT_EQ(version, 1);
    std::string text;
    // The dotted name walks down nested lists: "Maps", then "HF", then "Filename". The stored name
    // is made of project name, underscore and map name, and has no folder, so the project folder
    // can be moved.
    ASSERT_TRUE(data->GetItemValueA("Maps.HF.Filename", VarID_string, &text));
    EXPECT_EQ(text, "T_HF.tst");
    ASSERT_TRUE(data->GetItemValueA("Maps.DM.MapType", VarID_string, &text));
    EXPECT_EQ(text, "DM");
    EXPECT_FALSE(data->ItemExistsA("Maps.WM"));
    EXPECT_TRUE(data->ItemExistsA("Climates.Desert.Filename"));
    int nx = 0;
    ASSERT_TRUE(data->GetItemValueA("MapInfo.Terrain.nx", VarID_int, &nx));
    EXPECT_EQ(nx, 8);

    // Without the texture map's variable there is no project file to write.
    CVarList* pMaps = nullptr;
    // GetMapList gives the group's own list, so deleting "TX" from it really removes that variable
    // from the group.
    ASSERT_TRUE(GetMapList(&pMaps));
    pMaps->DeleteItemI(pMaps->FindItemA("TX"));
    // The count is taken before the attempt because the refusal is silent: SavePROJ returns false
    // and adds no error.
    const size_t reports = Errors().size();
    EXPECT_FALSE(Group().SavePROJ((Root() / "P" / "U.proj").string().c_str()));
    EXPECT_EQ(Errors().size(), reports);
}

// A map name may hold dots: its entry is named after it and does not go
// into the entry of the map whose name comes before the dot.
TEST_F(ProjectFile, MapNamesWithDotsAreWrittenAndReadAsTheyStand)
{
    const fs::path path = Root() / "P" / "D.proj";
    ASSERT_TRUE(Group().SetProjectPath(path.string().c_str()));
    fs::create_directories(path.parent_path());
    struct Entry
    {
        const char* name;
        const char* file;
    };
    // "HF.Filename" is the hardest name here: taken as a path, it would land on the file name
    // entry of "HF" itself. A null file means that the map is saved under its default name.
    const Entry entries[] = {{"DM", nullptr}, {"HF", nullptr}, {"HF.Filename", "D_HF_Filename.tst"}, {"HF.v2", "D_HFv2.tst"}};
    for (const Entry& e : entries)
    {
        CMapWrap* pMap = MakeMap(e.name, 8, 8, e.name[0] == 'D' ? MAPTYPE_DM : MAPTYPE_HF);
        ASSERT_NE(pMap, nullptr) << e.name;
        if (!e.file)
        {
            ASSERT_TRUE(Group().AutoSaveMap(e.name)) << e.name;
            continue;
        }
        // Saved under a file name of its own (the default one would end at the dot).
        pMap->SetFilePath((path.parent_path() / e.file).string());
        // The writer goes by this flag, so the path and the flag are enough to get the map listed;
        // no pixel file is written for it.
        pMap->SetMapFlag(MAPFLAG_SAVED, true);
    }
    CVarList* pMaps = nullptr;
    ASSERT_TRUE(GetMapList(&pMaps));
    // Counted while all four maps are present, for the comparison after loading.
    const int mapCount = pMaps->nItems();
    ASSERT_TRUE(Group().SavePROJ(path.string().c_str()));
    CVarList file;
    CVarList* data = nullptr;
    ASSERT_TRUE(ReadBack(path, file, &data));
    CVar* pMapsVar = nullptr;
    ASSERT_TRUE(data->GetItemA("Maps", &pMapsVar));
    // Four entries side by side; if the dotted names had gone into the entry of "HF", there would
    // be only "DM" and "HF".
    EXPECT_EQ(pMapsVar->GetList()->nItems(), 4);

    // Only the dotted maps are removed. The load therefore has to create these two anew, while it
    // must reuse "DM" and "HF", which are still in the list.
    for (const Entry& e : entries)
        if (e.file)
            pMaps->DeleteItemI(pMaps->FindItemA(e.name));
    ASSERT_TRUE(Group().LoadPROJ(path.string().c_str()));
    for (const Entry& e : entries)
    {
        CMapWrap* pMap = Map(e.name);
        ASSERT_NE(pMap, nullptr) << e.name;
        EXPECT_EQ(pMap->GetName(), e.name);
        EXPECT_TRUE(pMap->GetMapFlag(MAPFLAG_SAVED)) << e.name;
        // Maps without a file of their own get the default name back, for example "D_HF.tst" for
        // project "D" and map "HF".
        EXPECT_EQ(fs::path(pMap->GetFilePath()).filename().string(),
                  e.file ? std::string(e.file) : std::string("D_") + e.name + ".tst");
    }
    EXPECT_EQ(pMaps->nItems(), mapCount); // none doubled
}

// Each map of a project saved under its default file name and read back
// after the project is reopened holds its own pixels: no two maps of one
// project share a file, whatever their names and the project's name.
TEST_F(ProjectFile, EachMapSavedByDefaultNameReadsBackItsOwnPixels)
{
    const std::string longName(200, 'L');
    struct Case
    {
        std::string project;
        std::vector<std::string> maps;
        bool mosaic = false;
    };
    const std::vector<Case> cases = {
        {"D", {"HF", "HF.v2", "HF.v3"}},             // a dot in the map name is no extension
        {"D", {"HF", "HF.tst", "HF.tst.tst"}},       // nor a name ending like the format
        {"D", {"HF", "HF_v2", "HF.v2"}},             // no character is replaced
        {"D", {"HF", "hf"}},                         // names differ by case
        {"D", {"HF", longName + "1", longName + "2"}}, // long names are not cut
        {"my.v2", {"HF", "DM", "WM"}},               // a dotted project name
        {"D", {"HF", "WBL", "WM"}},                  // the water-body list beside a map of its name
        {"D", {"HF", "HF.v2"}, true},                // mosaics, each in a folder of its own
        {"my.v2", {"HF", "DM"}, true},
    };
    // Shifts the pattern by 100000 for each map index, so the same pixel differs between any two
    // maps of a case: map 2 lies 200000 above map 0. A map that read another one's file would fail
    // at its first pixel.
    auto value = [](size_t map, int x, int y) { return static_cast<float>(map * 100000 + Fill(x, y)); };
    // One case's failure leaves the project closed for the next.
    auto check = [&](size_t c)
    {
        const Case& k = cases[c];
        // Each case has its own folder, so a file left by an earlier case cannot stand in for one
        // that was not written.
        const fs::path path = Root() / ("case" + std::to_string(c)) / (k.project + ".proj");
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(Group().InitGroup());
        ASSERT_TRUE(Group().SetProjectPath(path.string().c_str()));
        for (size_t m = 0; m < k.maps.size(); ++m)
        {
            // A mosaic map is made with width 0 here and gets its size of 6 by 4 from AutoInitMap
            // below.
            CMapWrap* pMap = MakeMap(k.maps[m].c_str(), k.mosaic ? 0 : 6, 4, MAPTYPE_HF);
            ASSERT_NE(pMap, nullptr) << k.maps[m];
            if (k.mosaic)
            {
                ASSERT_TRUE(Group().AutoInitMap(pMap, 6, 4, MAPTYPE_HF, 1.0f, false, true, 2, nullptr)) << k.maps[m];
            }
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x)
                {
                    const float v = value(m, x, y);
                    ASSERT_TRUE(pMap->SetPixel(x, y, &v));
                }
        }
        // All maps are filled before the first one is saved, and all are saved before any is read.
        // If two maps shared a file, the later save would overwrite the earlier one and the
        // comparison would show it.
        for (const std::string& name : k.maps)
            ASSERT_TRUE(Group().AutoSaveMap(name.c_str())) << name;
        ASSERT_TRUE(Group().SavePROJ(path.string().c_str()));

        // Drops the maps from memory, so that the pixels compared below can only come from the
        // files.
        ASSERT_TRUE(Group().FreeGroup(false));
        ASSERT_TRUE(Group().InitGroup());
        ASSERT_TRUE(Group().SetProjectPath(path.string().c_str()));
        ASSERT_TRUE(Group().LoadPROJ(path.string().c_str()));
        for (size_t m = 0; m < k.maps.size(); ++m)
        {
            const std::string& name = k.maps[m];
            ASSERT_TRUE(Group().AutoLoadMap(name.c_str())) << name;
            CMapWrap* pMap = Map(name.c_str());
            // Fatal, because the pixel loops below rely on a map of exactly this size; the null
            // test comes first so that the size is not asked of a missing map.
            ASSERT_TRUE(pMap && pMap->GetWidth() == 6 && pMap->GetHeight() == 4) << name;
            EXPECT_EQ(pMap->GetAllocMode() == MAPALLOC_MOSAIC, k.mosaic) << name;
            float v = 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x)
                {
                    ASSERT_TRUE(pMap->GetPixel(x, y, &v));
                    // Stops at the first wrong pixel instead of reporting up to 24 for one map.
                    // The comparison is exact, so saving and loading must not alter a float.
                    ASSERT_EQ(v, value(m, x, y)) << name << " at " << x << "," << y;
                }
        }
    };
    for (size_t c = 0; c < cases.size(); ++c)
    {
        // Naming the second map is possible because every case lists at least two.
        SCOPED_TRACE(cases[c].project + ": " + cases[c].maps[1]);
        check(c);
        // A failed ASSERT inside check only leaves the lambda, and a successful run ends with the
        // project open, so the group is freed here in either case.
        ASSERT_TRUE(Group().FreeGroup(false));
    }
}

TEST_F(ProjectFile, ReaderRefusesOtherVersionsAndReadsAMissingVersionAsZero)
{
    EXPECT_FALSE(Group().LoadPROJ(Fixture("version2.proj").c_str()));
    EXPECT_TRUE(HasError("CMapGroup::LoadPROJ error\r\n - unsupported file version (2)"));

    ASSERT_TRUE(Group().LoadPROJ(Fixture("version0.proj").c_str()));
    EXPECT_EQ(Group().GetCurHorizScaleHF(), 25.0f);
    EXPECT_TRUE(Group().ProjectWrapFlag);
    CMapWrap* pHF = Map("HF");
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MOSAIC));
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_SAVED));
    // A mosaic lies in a subfolder named after its map, and the path is completed with the folder
    // of the project file that was read.
    EXPECT_EQ(pHF->GetFilePath(), (fs::path(M4TR_TEST_DATA_DIR) / "proj" / "HF" / "T_HF.mmf").string());
    EXPECT_FALSE(Map("DM")->GetMapFlag(MAPFLAG_MOSAIC));
    EXPECT_EQ(Group().nClimates(), 1); // "alpine" found; "Tundra" reported in a box
    EXPECT_EQ(Env.Boxes.Count(), 1u);
}

TEST_F(ProjectFile, MapTypesResolveByNameAndAnUnknownOneFailsTheReadingWithNothingTaken)
{
    EXPECT_FALSE(Group().LoadPROJ(Fixture("maptypes.proj").c_str()));
    EXPECT_TRUE(HasError("CMapGroup::LoadPROJ_Aux1 error\r\n - unrecognised map type string 'XYZ'"));
    // The file is checked whole before any of it is taken.
    EXPECT_FALSE(Map("DM")->GetMapFlag(MAPFLAG_SAVED));
    EXPECT_FALSE(Map("DM")->GetMipMapsEnabled());

    // The same file without its unknown entry.
    std::ifstream in(Fixture("maptypes.proj"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t from = text.find("\t\t<varlist name=\"Extra\">");
    const size_t to = text.find("</varlist>", from);
    // Has to be fatal: erase throws when its start lies beyond the end of the text, as npos would.
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    // Removes everything from the tabs before the entry to the line end after its closing tag. The
    // first closing tag found is taken, so this works only while "Extra" holds no list of its own.
    text.erase(from, to + std::strlen("</varlist>\n") - from);
    const fs::path known = Root() / "known" / "maptypes.proj";
    fs::create_directories(known.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before LoadPROJ opens it.
    std::ofstream(known, std::ios::binary) << text;
    ASSERT_TRUE(Group().LoadPROJ(known.string().c_str()));
    CMapWrap* pHF = Map("HF");
    EXPECT_EQ(pHF->GetNominalType(), MAPTYPE_HF); // "float"
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MOSAIC)); // "MMF"
    EXPECT_FALSE(pHF->GetMipMapsEnabled());       // Max 0
    CMapWrap* pDM = Map("DM");
    EXPECT_EQ(pDM->GetNominalType(), MAPTYPE_DM);
    EXPECT_EQ(pDM->GetFilePath(), "/data/elsewhere/dm.tst"); // a full path is not joined to the folder
    EXPECT_TRUE(pDM->GetMipMapsEnabled());
    EXPECT_EQ(pDM->GetMipIncrement(), 2);
    EXPECT_EQ(pDM->GetMipMaxStep(), 16);
}

TEST_F(ProjectFile, NamesFromTheFileStayInsideTheProjectFolder)
{
    EXPECT_FALSE(Group().LoadPROJ(Fixture("outside.proj").c_str()));
    EXPECT_TRUE(HasError("CMapGroup::LoadPROJ_Aux1 error\r\n - map file name '../../secret.tst' is not a file of the project folder"));
    // A refused file leaves "HF" unmarked, just as an unknown map type leaves "DM".
    EXPECT_FALSE(Map("HF")->GetMapFlag(MAPFLAG_SAVED));
    // Map names become part of file names, so a slash in one is refused as well, even if it would
    // lead to a folder below the project's.
    EXPECT_FALSE(Group().LoadPROJ(Fixture("badname.proj").c_str()));
    EXPECT_TRUE(HasError("CMapGroup::LoadPROJ_Aux1 error\r\n - invalid map name 'sub/HF'"));
}

TEST_F(ProjectFile, SettingsFileCarriesItsVersionAndLeavesTemporaryItemsOut)
{
    const fs::path path = Root() / "P" / "T.proj";
    ASSERT_TRUE(Group().SetProjectPath(path.string().c_str()));
    const int value = 7;
    ASSERT_TRUE(Group().Settings().Set("HF.nx", VarID_int, &value));
    // Everything below "temp-no-save" and "Temp" is left out on saving, so the whole groups are
    // missing from the file and not just these two items.
    ASSERT_TRUE(Group().Settings().Set("temp-no-save.AutoCalc", VarID_int, &value));
    ASSERT_TRUE(Group().Settings().Set("Temp.X", VarID_int, &value));
    ASSERT_TRUE(Group().SaveSettingsFile());
    // The version is added for the file only; neither saving nor loading leaves it among the live
    // settings.
    EXPECT_FALSE(Group().Settings().Exists("SettingsVersion"));
    CVarList file;
    // The settings file lies beside the project and takes its name from it: "T.proj" gives
    // "T.def.xml".
    ASSERT_TRUE(M4TRxml_ReadFile((Root() / "P" / "T.def.xml").string().c_str(), &file, 0));
    int version = 0;
    ASSERT_TRUE(file.GetItemValueA("Settings.SettingsVersion", VarID_int, &version));
    EXPECT_EQ(version, 2540);
    EXPECT_TRUE(file.ItemExistsA("Settings.HF.nx"));
    EXPECT_FALSE(file.ItemExistsA("Settings.temp-no-save"));
    EXPECT_FALSE(file.ItemExistsA("Settings.Temp"));

    // Null deletes all settings, so the 7 read below can only come from the file.
    Group().Settings().Delete(nullptr);
    ASSERT_TRUE(Group().LoadSettingsFile(path.string().c_str()));
    int nx = 0;
    ASSERT_TRUE(Group().Settings().Get("HF.nx", VarID_int, &nx));
    EXPECT_EQ(nx, 7);
    EXPECT_FALSE(Group().Settings().Exists("SettingsVersion"));
}

TEST_F(ProjectFile, OldSettingsAreUpdatedAndNewerOnesAreUsedAsTheyAre)
{
    const fs::path path = Root() / "old" / "A.proj";
    fs::create_directories(path.parent_path());
    {
        // The braces around the stream close the file before it is loaded. The text has no
        // "SettingsVersion", which is what makes the reader treat it as old.
        std::ofstream out(Root() / "old" / "A.def.xml", std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"Settings\">\r\n"
               "\t<varlist name=\"HF\">\r\n\t\t<string name=\"Algorithm\">Fractal</string>\r\n\t</varlist>\r\n"
               "\t<varlist name=\"DM\">\r\n\t\t<int name=\"nx\">64</int>\r\n\t\t<byte name=\"SeaLand\">9</byte>\r\n\t</varlist>\r\n"
               "\t<varlist name=\"Perlin\">\r\n\t\t<int name=\"nx\">1024</int>\r\n\t</varlist>\r\n</varlist>\r\n";
    }
    ASSERT_TRUE(Group().LoadSettingsFile(path.string().c_str()));
    int nx = 0;
    ASSERT_TRUE(Group().Settings().Get("HF.nx", VarID_int, &nx));
    EXPECT_EQ(nx, 1024); // the Perlin size wins over the scaled design-map size
    EXPECT_FALSE(Group().Settings().Exists("Perlin.nx"));
    // The update also changes the type: "SeaLand" is stored as a byte and comes out as an int with
    // its value 9 intact.
    EXPECT_EQ(Group().Settings().GetType("DM.SeaLand"), VarID_int);
    int seaLand = 0;
    ASSERT_TRUE(Group().Settings().Get("DM.SeaLand", VarID_int, &seaLand));
    EXPECT_EQ(seaLand, 9);
    EXPECT_TRUE(LogContains("updating settings from v2.5.3 or earlier"));

    {
        std::ofstream out(Root() / "old" / "A.def.xml", std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"Settings\">\r\n"
               "\t<int name=\"SettingsVersion\">2600</int>\r\n\t<byte name=\"Kept\">1</byte>\r\n</varlist>\r\n";
    }
    // Forgets the boxes of the first load, so the count of 1 below belongs to the newer file
    // alone.
    Env.Boxes.Clear();
    ASSERT_TRUE(Group().LoadSettingsFile(path.string().c_str()));
    // Version 2600 is above the 2540 that is written now, so no update runs and the byte stays a
    // byte. The load still succeeds and only a box tells the user.
    EXPECT_EQ(Group().Settings().GetType("Kept"), VarID_byte);
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_NE(Env.Boxes.Boxes()[0].Text.find("detected settings version 2600, which is not supported"), std::string::npos);
}

// The design-map size and its factor both come from the file.
TEST_F(ProjectFile, AnOldDesignMapSizeThatCannotBeScaledIsReportedAndNotCopied)
{
    const fs::path path = Root() / "old" / "B.proj";
    fs::create_directories(path.parent_path());
    {
        std::ofstream out(Root() / "old" / "B.def.xml", std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"Settings\">\r\n"
               "\t<varlist name=\"HF\">\r\n\t\t<string name=\"Algorithm\">InflateDM64</string>\r\n\t</varlist>\r\n"
               "\t<varlist name=\"DM\">\r\n\t\t<int name=\"HF_in_DM\">64</int>\r\n\t\t<int name=\"nx\">100000000</int>\r\n"
               "\t\t<int name=\"ny\">4</int>\r\n\t</varlist>\r\n</varlist>\r\n";
    }
    ASSERT_TRUE(Group().LoadSettingsFile(path.string().c_str()));
    // 100000000 times 64 is 6400000000, beyond the 2147483647 that an int can hold, so no value is
    // stored instead of a wrapped one.
    EXPECT_FALSE(Group().Settings().Exists("HF.nx"));
    int ny = 0;
    ASSERT_TRUE(Group().Settings().Get("HF.ny", VarID_int, &ny));
    // Each size is judged by itself: 4 times 64 is 256, which fits and is still copied. The load
    // as a whole succeeds too.
    EXPECT_EQ(ny, 256);
    EXPECT_TRUE(HasError("CMapGroup::LoadProjectFile warning:\r\n - 'DM.nx' (100000000) scaled by 64 is out of range; "
                         "'HF.nx' is not set"));
}

// The water absorption moves to its new name when the project is read, and
// a project that has both keeps the new one.
TEST_F(ProjectFile, AnOldWaterAbsorptionIsMovedToItsNewNameOnReading)
{
    const fs::path path = Root() / "old" / "W.proj";
    fs::create_directories(path.parent_path());
    const float oldAbs[3] = {1.5f, 2.5f, 3.5f};
    const float newAbs[3] = {7.0f, 8.0f, 9.0f};
    // The second pass writes over the same file and loads it on top of the first pass's settings,
    // so its values must replace those already there.
    for (const bool withNew : {false, true})
    {
        CVar root;
        ASSERT_TRUE(root.Create(VarID_varlist, "Settings"));
        ASSERT_TRUE(root.GetList()->AddValue(VarID_vector3f, "LM.WaterAbs", oldAbs));
        if (withNew)
        {
            ASSERT_TRUE(root.GetList()->AddValue(VarID_vector3f, "LM.AbsRGB", newAbs));
        }
        ASSERT_TRUE(M4TRxml_WriteFile((Root() / "old" / "W.def.xml").string().c_str(), &root));
        ASSERT_TRUE(Group().LoadSettingsFile(path.string().c_str()));
        float abs[3] = {};
        ASSERT_TRUE(Group().Settings().Get("LM.AbsRGB", VarID_vector3f, abs));
        const float* expected = withNew ? newAbs : oldAbs;
        EXPECT_EQ(abs[0], expected[0]);
        EXPECT_EQ(abs[2], expected[2]);
        // The old name goes away only when its value was moved. If the file has both names, the
        // old item stays beside the new one.
        EXPECT_EQ(Group().Settings().Exists("LM.WaterAbs"), withNew);
    }
}

TEST_F(ProjectFile, QprojProjectsAreReadByTheirPlugin)
{
    const std::string path = (Root() / "Q.qproj").string();
    // Nothing is registered under "file.QPROJ.Load" yet, so the group cannot read this kind of
    // project by itself.
    EXPECT_FALSE(Group().LoadQPROJ(path.c_str()));
    EXPECT_TRUE(HasError("CMapGroup::LoadQPROJ error:\r\n - plugin not found"));
    std::string passed;
    // The plugin answers in two ways: the returned bool says whether the call worked, and the
    // value put into pRval is the result of the load. No file is ever written at this path, so
    // reading it is left entirely to the plugin.
    Registry.Add("file.QPROJ.Load", [&](CVar* pArgs, CVar* pRval) {
        EXPECT_TRUE(pArgs->GetList()->GetItemValueA("FileName", VarID_string, &passed));
        const bool result = true;
        return pRval->SetValue(&result);
    });
    EXPECT_TRUE(Group().LoadQPROJ(path.c_str()));
    EXPECT_EQ(passed, path);
}
