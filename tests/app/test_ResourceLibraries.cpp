/*
 * Fills the climate, material and vegetation lists from their index files and from folder scans,
 * saves them again and checks names, stored paths and messages. The fixture builds on a settings
 * test: it creates the folders, sets the paths and then binds the application's list pointers to
 * lists in the settings tree. A test writes resource files and an index, calls the load functions
 * and reads the lists back through their getters. Loaders and getters share these lists, so a
 * second load in one test needs them emptied first.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ResourceTestEnv.h"
#include "SettingsTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/CVegType.h"
#include "app/ClimateFiles.h"
#include "app/ResourceLibraries.h"
#include "app/ResourceLists.h"
#include "app/SettingsFiles.h"
#include "vars/SettingsTree.h"

using m4tr::test::WriteFile;
using m4tr::test::ReadFile;

namespace fs = std::filesystem;

namespace
{
class LibraryTest : public m4tr::test::SettingsTest
{
  protected:
    // The folders and paths come from the base class, so its set-up runs first.
    void SetUp() override
    {
        SettingsTest::SetUp();
        m4tr::test::EnsureResourceTypes();
        Climates = ResDir / "Climates";
        fs::create_directories(Climates);
        fs::create_directories(ResDir / "Vegetation");
        fs::create_directories(IniDir);
        SetPaths(IniDir.string(), ResDir.string());
        CreateLists();
    }
    // An existing list is returned as it is, so calling this again renews the pointers but does
    // not empty the lists. A failed assertion leaves only this helper, not the test that called
    // it.
    static void CreateLists()
    {
        CM4TRApp& app = theApp();
        for (auto [field, name] : {std::pair{&app.ClimateList, "Climates"}, std::pair{&app.MaterialList, "Materials"},
                                   std::pair{&app.VegTypeList, "Vegetation"}})
        {
            void* pData = nullptr;
            ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, name, &pData));
            *field = static_cast<CVarList*>(pData);
        }
    }
    // Tests that must see nothing but the listed entries switch the scan off before loading.
    static void SetAutoScan(bool on) { ASSERT_TRUE(SetAppValue("Local.File.AutoScanForResources", VarID_bool, &on)); }

    // A climate file holding one land type.
    static void WriteClimate(const fs::path& path, const char* name)
    {
        CClimate c;
        c.Name = name;
        CLandType* pType = nullptr;
        ASSERT_TRUE(c.AddLandType(&pType));
        pType->Name = "Only";
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(SaveCLI_XML(path.string(), c));
    }
    // SaveMaterialFile takes no path; FileName decides where the file goes.
    static void WriteMaterial(const fs::path& path, const char* name)
    {
        CMaterial m;
        m.Name = name;
        m.FileName = path.string();
        ASSERT_TRUE(m.SaveMaterialFile());
    }
    // Gives the exact text of an index file, CRLF and tabs included, since it serves both as input
    // and as the expected result of a save. Entries are not escaped, so they must not hold
    // characters that are special in XML.
    static std::string Index(const char* listName, const std::vector<std::string>& entries)
    {
        std::string s = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"") + listName +
                        "\">\r\n";
        for (const std::string& e : entries)
            s += "\t<string>" + e + "</string>\r\n";
        return s + "</varlist>\r\n";
    }
    // Names come in list order, so comparing them also checks the order of loading.
    static std::vector<std::string> ClimateNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < GetClimateCount(); ++i)
        {
            CClimate* pC = nullptr;
            if (GetClimate(i, &pC))
                names.push_back(pC->Name);
        }
        return names;
    }
    int ErrorCount() const { return static_cast<int>(Log.LogView.Texts().size()); }

    fs::path Climates;
};

using Names = std::vector<std::string>;

TEST_F(LibraryTest, ListedAbsoluteAndRelativeClimatesLoad)
{
    WriteClimate(Climates / "Sub" / "A.cli.xml", "Alpha");
    const fs::path outside = Root / "elsewhere" / "B.cli.xml";
    WriteClimate(outside, "Beta");
    // The first entry uses a backslash and is relative to the Climates folder; the second is
    // absolute and lies outside it.
    WriteFile(IniDir / "climates.ini.xml", Index("ClimateList", {"Sub\\A.cli.xml", outside.string()}));
    SetAutoScan(false);
    LoadClimateIni();
    EXPECT_EQ(ClimateNames(), (Names{"Alpha", "Beta"}));
    CClimate* pA = nullptr;
    ASSERT_TRUE(GetClimate(0, &pA));
    EXPECT_EQ(pA->FilePath, (Climates / "Sub" / "A.cli.xml").string());
    // WriteClimate added one type, yet the count is 2: a climate has an entry at index 0 besides
    // its added types.
    EXPECT_EQ(pA->nLandTypes(), 2);
    EXPECT_TRUE(Logged("CM4TRApp::LoadClimateIni - 2 climates found in climates.ini.xml"));
    EXPECT_TRUE(Logged("CM4TRApp::LoadClimateIni - done!"));
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(LibraryTest, FolderScanAddsNewClimatesAndSkipsSameNames)
{
    WriteClimate(Climates / "A.cli.xml", "Alpha");
    WriteClimate(Climates / "Deep" / "C.cli.xml", "Gamma");
    // The name differs from Alpha only in case, which is enough for the scan to treat it as a
    // duplicate. D is left out although its file name is new.
    WriteClimate(Climates / "D.cli.xml", "ALPHA");
    WriteFile(IniDir / "climates.ini.xml", Index("ClimateList", {"A.cli.xml"}));
    LoadClimateIni();
    EXPECT_EQ(ClimateNames(), (Names{"Alpha", "Gamma"}));
    EXPECT_TRUE(Logged("CM4TRApp::LoadClimateIni --> climate name 'ALPHA' already loaded!"));
    EXPECT_TRUE(Logged("CM4TRApp::LoadClimateIni - added 'Gamma' OK"));
    // Starting at false shows that the true comes from the settings tree.
    bool autoScan = false;
    ASSERT_TRUE(GetAppValue("Local.File.AutoScanForResources", VarID_bool, &autoScan));
    EXPECT_TRUE(autoScan); // created when missing

    CreateLists();
    // Without this the names of the first load would still be in the list. With the scan off,
    // Gamma must then be absent, as only A is in the index.
    theApp().ClimateList->DeleteAll();
    SetAutoScan(false);
    LoadClimateIni();
    EXPECT_EQ(ClimateNames(), (Names{"Alpha"}));
}

TEST_F(LibraryTest, ClimatesNeedTheirSettingsFileButMaterialsAreScannedWithoutIt)
{
    WriteClimate(Climates / "A.cli.xml", "Alpha");
    WriteMaterial(Climates / "Mats" / "Grass.mat.xml", "Grass");
    // No index exists here. The climate loader gives up at that point, so A.cli.xml is not found
    // by a scan either.
    LoadClimateIni();
    EXPECT_EQ(GetClimateCount(), 0);
    EXPECT_TRUE(Reported("CM4TRApp::LoadClimatesIni error:\r\n - file not found at '" +
                         (ExeDir / "Settings (default)" / "climates.ini.xml").string() +
                         "'\r\n\r\nPlease correct your 'M4TR->Resources' path entry in the 'Settings->File "
                         "paths...'\r\nmenu option, and then re-start M4TR. (This is serious - you can't ignore it.)"));

    // The material loader reports its missing index too, but goes on to scan the Climates folder
    // and finds Grass.
    LoadMaterialIni();
    ASSERT_EQ(GetMaterialCount(), 1);
    EXPECT_TRUE(Reported("CM4TRApp::LoadMaterialIni error:\r\n - file not found at '" +
                         (ExeDir / "Settings (default)" / "materials.ini.xml").string() + "'."));
    CMaterial* pMat = nullptr;
    ASSERT_TRUE(GetMaterial(0, &pMat));
    EXPECT_EQ(pMat->Name, "Grass");
    // WriteMaterial stored an absolute name; after the scan it is relative to the Climates folder,
    // with forward slashes.
    EXPECT_EQ(pMat->FileName, "Mats/Grass.mat.xml");
}

TEST_F(LibraryTest, EmptyIndexNotifiesAndLoadsNothing)
{
    WriteClimate(Climates / "A.cli.xml", "Alpha");
    // The index is present but has no entries. A.cli.xml lies where a scan would find it, yet the
    // count below stays 0.
    WriteFile(IniDir / "climates.ini.xml", Index("ClimateList", {}));
    LoadClimateIni();
    EXPECT_EQ(GetClimateCount(), 0);
    const auto boxes = Log.Boxes.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().Text, "No climates were found in climates.ini.xml!");
    // The mask keeps bits 4 to 7 of the style, so the other bits do not affect the comparison.
    EXPECT_EQ(boxes.back().Style & 0xF0u, 0x30u);
}

TEST_F(LibraryTest, OldStyleAndMissingClimateEntries)
{
    WriteFile(Climates / "Old.cli", "x");
    WriteClimate(Climates / "New.cli.xml", "New");
    // The usable climate comes last, which shows that neither of the entries before it ends the
    // loading. An old-style file is reported as an error, a missing one only logged as a warning.
    WriteFile(IniDir / "climates.ini.xml", Index("ClimateList", {"Old.cli", "Missing.cli.xml", "New.cli.xml"}));
    SetAutoScan(false);
    LoadClimateIni();
    EXPECT_EQ(ClimateNames(), (Names{"New"}));
    EXPECT_TRUE(Reported("CM4TRApp::LoadClimateIni error:\r\n - Canot load climate '" + (Climates / "Old.cli").string() +
                         "' because old-style '.cli' climates are no longer supported."));
    EXPECT_TRUE(Logged("CM4TRApp::LoadClimateIni warning:\r\n - Climate file not found at '" +
                       (Climates / "Missing.cli.xml").string() + "'"));
}

TEST_F(LibraryTest, SavedListsAreRelativeInsideTheClimatesFolder)
{
    WriteClimate(Climates / "Sub" / "A.cli.xml", "Alpha");
    const fs::path outside = Root / "elsewhere" / "B.cli.xml";
    WriteClimate(outside, "Beta");
    WriteMaterial(Climates / "M" / "Sand.mat.xml", "Sand");
    const fs::path outsideMat = Root / "elsewhere" / "Ice.mat.xml";
    WriteMaterial(outsideMat, "Ice");
    WriteFile(IniDir / "climates.ini.xml", Index("ClimateList", {"Sub/A.cli.xml", outside.string()}));
    WriteFile(IniDir / "materials.ini.xml", Index("MaterialList", {"M/Sand.mat.xml", outsideMat.string()}));
    SetAutoScan(false);
    LoadMaterialIni();
    LoadClimateIni();
    ASSERT_EQ(GetClimateCount(), 2);
    ASSERT_EQ(GetMaterialCount(), 2);
    // With the files gone, whatever is read below must have been written by the save.
    fs::remove(IniDir / "climates.ini.xml");
    fs::remove(IniDir / "materials.ini.xml");

    SaveClimateIni();
    SaveMaterialIni();
    // The file inside the folder is saved relative to it, the one outside with its full path. The
    // comparison is exact, so a change of layout or line ends fails here.
    EXPECT_EQ(ReadFile(IniDir / "climates.ini.xml"), Index("ClimateList", {"Sub/A.cli.xml", outside.string()}));
    EXPECT_EQ(ReadFile(IniDir / "materials.ini.xml"), Index("MaterialList", {"M/Sand.mat.xml", outsideMat.string()}));
    EXPECT_TRUE(Logged("Saving climate list to '" + (IniDir / "climates.ini.xml").string() + "'"));

    // Emptying both lists makes the next load prove that the saved files can be read back.
    theApp().ClimateList->DeleteAll();
    theApp().MaterialList->DeleteAll();
    LoadMaterialIni();
    LoadClimateIni();
    EXPECT_EQ(ClimateNames(), (Names{"Alpha", "Beta"}));
    EXPECT_EQ(GetMaterialCount(), 2);
}

TEST_F(LibraryTest, SaveWithoutListReports)
{
    // The application object is shared between tests; CreateLists in the next SetUp sets the
    // pointer again.
    theApp().ClimateList = nullptr;
    SaveClimateIni();
    EXPECT_TRUE(Reported("CM4TRApp::SaveClimateIni error:\r\n - climate list is not initialised"));
}

TEST_F(LibraryTest, VegetationWithoutMaxBevelIsLeftOut)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"V\">\r\n"
                             "\t<string name=\"FileVer\">1.0</string>\r\n\t<string name=\"Species\">S</string>\r\n";
    // The AltRange list is left open on purpose, so that each file below can add MaxBevel or leave
    // it out before closing it.
    const std::string range = "\t<varlist name=\"AltRange\"><float name=\"Weighting\">1</float>"
                              "<bool name=\"MinFlag\">false</bool><float name=\"Min\">0</float>"
                              "<float name=\"MinBevel\">0</float><bool name=\"MaxFlag\">true</bool>"
                              "<float name=\"Max\">100</float>";
    WriteFile(ResDir / "Vegetation" / "Good.veg.xml",
              head + "\t<string name=\"TypeName\">Good</string>\r\n" + range +
                  "<float name=\"MaxBevel\">5</float></varlist>\r\n</varlist>\r\n");
    // This file differs from the good one only in its type name and the absent MaxBevel, so the
    // failure can be put down to that value.
    WriteFile(ResDir / "Vegetation" / "Bad.veg.xml",
              head + "\t<string name=\"TypeName\">Bad</string>\r\n" + range + "</varlist>\r\n</varlist>\r\n");
    WriteFile(IniDir / "vegetation.ini.xml", Index("VegetationList", {"Good.veg.xml", "Bad.veg.xml"}));
    LoadVegetationIni();
    ASSERT_EQ(GetVegTypeCount(), 1);
    CVegType* pVeg = nullptr;
    ASSERT_TRUE(GetVegType(0, &pVeg));
    EXPECT_EQ(pVeg->TypeName, "Good");
    EXPECT_EQ(pVeg->FileName, "Good.veg.xml");
    // One bad file gives two reports, the first from the vegetation type and the second from the
    // list loader, which adds the path. The good file stays loaded.
    EXPECT_TRUE(Reported("CVegType::LoadVegetationFile error:\r\n - cannot load alt range"));
    EXPECT_TRUE(Reported("CM4TRApp::LoadVegetationIni error:\r\n - LoadVegetationFile failed for '" +
                         (ResDir / "Vegetation" / "Bad.veg.xml").string() + "'"));
}

TEST_F(LibraryTest, ShippedResourcesLoadOnAFirstStart)
{
    // The program folder as the build lays it out; no path settings yet.
    const fs::path shipped = fs::path(M4TR_TEST_DATA_DIR) / ".." / ".." / "resources";
    fs::copy(shipped / "Resources (default)", ExeDir / "Resources (default)", fs::copy_options::recursive);
    // Without overwrite_existing the copy would throw on a file that is already in the target
    // folder.
    fs::copy(shipped / "Settings (default)", ExeDir / "Settings (default)",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // SetUp has already stored paths; they are removed so that LoadPathsIni starts without them,
    // as on a first start.
    ASSERT_TRUE(Tree().DeleteItemA("Paths"));
    LoadPathsIni(); // copies the resources into the user's resource folder
    LoadMaterialIni();
    LoadClimateIni();
    LoadVegetationIni();
    EXPECT_EQ(ErrorCount(), 0);
    // Prints the texts themselves, since the count above does not tell which resource failed.
    for (const auto& t : Log.LogView.Texts())
        ADD_FAILURE() << t;

    CClimate* pClimate = nullptr;
    ASSERT_TRUE(GetClimateByName("Temperate", &pClimate));
    std::vector<std::string> types;
    // Index 0 is skipped: it is the entry that a climate has besides its named types, so the six
    // names below start at index 1.
    for (int i = 1; i < pClimate->nLandTypes(); ++i)
    {
        CLandType* pType = nullptr;
        ASSERT_TRUE(pClimate->GetLandType(i, &pType));
        types.push_back(pType->Name);
        CMaterial* pMat = nullptr;
        // A land type refers to its material by name only, so this checks that the shipped climate
        // and material files agree.
        EXPECT_TRUE(GetMaterialByName(pType->MaterialName.c_str(), &pMat)) << pType->MaterialName;
    }
    EXPECT_EQ(types, (Names{"Sea floor", "Beach", "Grass", "Forest", "Rock", "Snow"}));
    EXPECT_EQ(GetMaterialCount(), 6);
    EXPECT_EQ(GetVegTypeCount(), 3);
    std::string res;
    VarID id = VarID_none;
    ASSERT_TRUE(GetPathSetting("M4TR.Resources", res, id));
    // The path must lead into the user's resource folder, not into the program folder the files
    // were copied from.
    EXPECT_EQ(pClimate->FilePath, res + "/Climates/Temperate.cli.xml");
    for (int i = 0; i < GetMaterialCount(); ++i)
    {
        CMaterial* pMat = nullptr;
        ASSERT_TRUE(GetMaterial(i, &pMat));
        std::string texture;
        // A material can be in the list while its image is absent, so the resolved texture name is
        // checked on disk.
        ASSERT_TRUE(pMat->GetSplatBaseFile(texture, false));
        EXPECT_TRUE(fs::exists(texture)) << texture;
    }
}
} // namespace
