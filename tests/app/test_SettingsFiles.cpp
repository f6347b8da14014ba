/*
 * Checks how the settings files are found, loaded into the settings tree and written back. A load
 * looks in the chosen settings folder, then in the user's own Settings folder, then in the
 * defaults delivered beside the program, while a save goes to the chosen folder or, when that is
 * empty, to the user's. Order matters: LoadPathsIni settles where the others look and so runs
 * before LoadSettings, and the extensions are loaded before the formats that are checked against
 * them. Between simulated starts the tree is reset, so that what follows comes from disk.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "ResourceTestEnv.h"
#include "SettingsTestEnv.h"
#include "app/SchemesFile.h"
#include "app/SettingsFiles.h"
#include "base/Version.h"
#include "host/HostSettingsFiles.h"
#include "vars/CFileConfig.h"
#include "vars/DataTypes.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsFile.h"
#include "vars/SettingsTree.h"

using m4tr::test::WriteFile;
using m4tr::test::ReadFile;

namespace fs = std::filesystem;
using m4tr::test::SettingsTest;

namespace
{
const std::string kSettingsDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// Must match the writer's output to the byte, tab and CRLF included, because the save tests
// compare it with the file on disk. The text goes in without XML escaping, so it must not hold
// characters such as & or <.
std::string OverlaysFile(const std::string& source)
{
    return kSettingsDecl + "<varlist name=\"Overlays\">\r\n\t<string name=\"Source\">" + source +
           "</string>\r\n</varlist>\r\n";
}

// A missing value fails the test with the path in the message but does not stop it, so the checks
// that follow still run.
std::string StringAt(const char* path)
{
    std::string s;
    EXPECT_TRUE(SettingsTree().GetItemValueA(path, VarID_string, &s)) << path;
    return s;
}

class SettingsFiles : public SettingsTest
{
};
} // namespace

TEST_F(SettingsFiles, FileIsReadFromTheFirstOfItsThreePlaces)
{
    SetPaths(IniDir.string(), ResDir.string());
    // Listed in the reverse of the search order. In the second round, for example, both the
    // delivered file and the user's exist, and the user's must be the one that is read.
    const struct
    {
        fs::path place;
        const char* source;
    } places[] = {
        {ExeDir / "Settings (default)" / "overlays.ini.xml", "defaults"},
        {UserDir / "Settings" / "overlays.ini.xml", "user"},
        {IniDir / "overlays.ini.xml", "ini dir"},
    };
    // Each place added in turn wins over the ones before.
    for (const auto& p : places)
    {
        WriteFile(p.place, OverlaysFile(p.source));
        LoadOverlaysIni();
        EXPECT_EQ(StringAt("Overlays.Source"), p.source);
        EXPECT_TRUE(Logged("M4TRxml_ReadFile - reading '" + p.place.string() + "'"));
    }
    // The log shows the contents with plain LF line ends although the file itself has CRLF.
    EXPECT_TRUE(Logged("Contents of '" + (IniDir / "overlays.ini.xml").string() + "' follows:\n" +
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<varlist name=\"Overlays\">"));

    // Nowhere: reported with the last place tried, and the tree is kept.
    for (const auto& p : places)
        fs::remove(p.place);
    LoadOverlaysIni();
    EXPECT_TRUE(Reported("CM4TRApp::LoadOverlaysIni error:\r\n - file not found at '" +
                         (ExeDir / "Settings (default)" / "overlays.ini.xml").string() + "'"));
    EXPECT_EQ(StringAt("Overlays.Source"), "ini dir");
}

// A file that is there but cannot be read is reported under the name the
// operation's other reports give it, which for the extensions is not the
// name of the file on disk.
TEST_F(SettingsFiles, UnreadableFilesAreReportedUnderTheirOwnNames)
{
    SetPaths(IniDir.string(), ResDir.string());
    const struct
    {
        void (*Load)();
        const char* File;
        const char* Report;
    } cases[] = {
        {LoadExtensionsIni, "extensions_x64.ini.xml", "CM4TRApp::LoadExtensionsIni error:\r\n - could not load extensions.ini.xml"},
        {LoadWindowsIni, "windows.ini.xml", "CM4TRApp::LoadWindowsIni error:\r\n - could not load windows.ini.xml"},
        {LoadMruIni, "MRU.ini.xml", "CM4TRApp::LoadMruIni error:\r\n - could not load MRU.ini.xml"},
        {LoadOverlaysIni, "overlays.ini.xml", "CM4TRApp::LoadOverlaysIni error:\r\n - could not load overlays.ini.xml"},
    };
    for (const auto& c : cases)
    {
        // The root element is never closed, so the file is found but cannot be parsed. That gives
        // "could not load" rather than the "file not found" of a missing file.
        WriteFile(IniDir / c.File, kSettingsDecl + "<varlist name=\"Unclosed\">\r\n");
        c.Load();
        EXPECT_TRUE(Reported(c.Report)) << c.File;
    }
}

TEST_F(SettingsFiles, SavesGoToTheSettingsFolderOrTheUsersSettingsFolder)
{
    SetPaths(IniDir.string(), ResDir.string());
    const std::string text = "x";
    ASSERT_TRUE(Tree().SetItemValueA("Overlays.Source", VarID_string, &text));
    ASSERT_TRUE(SaveOverlaysIni());
    EXPECT_EQ(ReadFile(IniDir / "overlays.ini.xml"), OverlaysFile("x"));
    EXPECT_TRUE(Logged("Saving overlay list to '" + (IniDir / "overlays.ini.xml").string() + "'"));

    // An empty settings folder sends the save to Settings under the user's folder.
    SetPaths("", ResDir.string());
    ASSERT_TRUE(SaveOverlaysIni());
    EXPECT_EQ(ReadFile(UserDir / "Settings" / "overlays.ini.xml"), OverlaysFile("x"));
}

TEST_F(SettingsFiles, FailedSaveIsReportedAndKeepsTheOldFile)
{
    // A file where the settings folder should be: nothing can be written.
    WriteFile(IniDir, "not a folder");
    // Making "sub" would need IniDir to be a folder, and it is a plain file, so the target cannot
    // be created.
    SetPaths((IniDir / "sub").string(), ResDir.string());
    const std::string text = "x";
    ASSERT_TRUE(Tree().SetItemValueA("Overlays.Source", VarID_string, &text));
    EXPECT_FALSE(SaveOverlaysIni());
    EXPECT_TRUE(Reported("CM4TRApp::SaveOverlaysIni error\r\n - Call to M4TRxml_WriteFile failed"));

    // An unwritable value leaves the existing file whole.
    SetPaths(IniDir.string() + "2", ResDir.string());
    // This is the folder set just above, written out from Root. IniDir itself cannot be used any
    // more because it is now a file.
    WriteFile(Root / "ini2" / "overlays.ini.xml", OverlaysFile("old"));
    // The XML writer does not take a rect32, so the save fails although Source in the same list is
    // fine. The old text must survive, so the target may not be replaced before the new contents
    // are complete.
    ASSERT_TRUE(Tree().CreateEx(VarID_rect32, "Overlays.Rect"));
    EXPECT_FALSE(SaveOverlaysIni());
    EXPECT_EQ(ReadFile(Root / "ini2" / "overlays.ini.xml"), OverlaysFile("old"));
}

TEST_F(SettingsFiles, FormatsOfAbsentOrDisabledPluginsAreDropped)
{
    SetPaths(IniDir.string(), ResDir.string());
    WriteFile(ExeDir / "Settings (default)" / "extensions_x64.ini.xml", Fixture("extensions_x64.ini.xml"));
    WriteFile(ExeDir / "Settings (default)" / "formats.ini.xml", Fixture("formats.ini.xml"));
    // The extensions must be in the tree first, because the format check looks up each format's
    // plugin there.
    LoadExtensionsIni();
    LoadFormatsIni();

    CVarList* pGeneric = nullptr;
    void* pData = nullptr;
    ASSERT_TRUE(Tree().GetItemDataA("Formats.Generic maps.HF", VarID_varlist, &pData));
    pGeneric = static_cast<CVarList*>(pData);
    // Dropped formats leave no gap, so the two that stay are found at 0 and 1.
    ASSERT_EQ(pGeneric->nItems(), 2);
    std::string name;
    ASSERT_TRUE(pGeneric->GetItemNameI(0, name));
    EXPECT_EQ(name, "native");
    ASSERT_TRUE(pGeneric->GetItemNameI(1, name));
    EXPECT_EQ(name, "enabled");
    // Project map formats go through the same check as the generic ones: "own" stays, and "gone"
    // is removed because its plugin is not found.
    EXPECT_TRUE(Tree().ItemExistsA("Formats.Project maps.Heightfield.own"));
    EXPECT_FALSE(Tree().ItemExistsA("Formats.Project maps.Heightfield.gone"));

    EXPECT_TRUE(
        Logged("ValidateFormatList notification:\r\n - deleting format 'off'; plugin 'OffIO' not found"));
    EXPECT_TRUE(
        Logged("ValidateFormatList notification:\r\n - deleting format 'gone'; plugin 'GoneIO' not found"));
    EXPECT_EQ(Log.ReadEntries().find("deleting format 'raw'"), std::string::npos);
    // A file that loads is not written back.
    EXPECT_FALSE(fs::exists(IniDir / "formats.ini.xml"));
}

TEST_F(SettingsFiles, MissingFormatsFileGivesFreshProjectMapLists)
{
    SetPaths(IniDir.string(), ResDir.string());
    LoadFormatsIni();
    // A first start: notes, no error.
    EXPECT_TRUE(Logged("CM4TRApp::LoadFormatsIni note:\r\n - formats ini not found; fresh lists are made"));
    EXPECT_FALSE(Logged("CM4TRApp::LoadFormatsIni error:\r\n - file not found in ini dir settings"));
    for (const char* map : {"Design map", "Heightfield", "Water map", "Salinity map", "Attributes map",
                            "Terrain normals", "Light map", "Texture map"})
        EXPECT_EQ(Tree().GetItemTypeA(("Formats.Project maps." + std::string(map)).c_str()), VarID_varlist)
            << map;
    CVarList back;
    // Unlike a load that finds its file, this one also writes the lists it made, and reading the
    // file back shows that they arrived.
    ASSERT_TRUE(M4TRxml_ReadFile((IniDir / "formats.ini.xml").c_str(), &back, 0));
    EXPECT_TRUE(back.ItemExistsA("Formats.Project maps.Texture map"));
}

TEST_F(SettingsFiles, MruListDropsDeletedFilesThenKeepsItsLimit)
{
    SetPaths(IniDir.string(), ResDir.string());
    // The file gets thirteen projects, f0 to f12, and an int, fourteen items in all. Every project
    // exists on disk except p1, the one behind f1.
    std::string mru = kSettingsDecl + "<varlist name=\"MRU\">\r\n";
    for (int k = 0; k < 13; ++k)
    {
        const fs::path project = Root / "projects" / ("p" + std::to_string(k) + ".proj");
        if (k != 1) // p1 was deleted
            WriteFile(project, "x");
        mru += "\t<string name=\"f" + std::to_string(k) + "\">" + project.string() + "</string>\r\n";
    }
    mru += "\t<int name=\"NotAFile\">5</int>\r\n</varlist>\r\n";
    WriteFile(IniDir / "MRU.ini.xml", mru);

    LoadMruIni();
    int maxMru = 0;
    ASSERT_TRUE(Tree().GetItemValueA("Local.File.MaxMRU", VarID_int, &maxMru));
    // The limit is 10 here without the test having set one.
    EXPECT_EQ(maxMru, 10);
    CVar* pMru = nullptr;
    ASSERT_TRUE(Tree().GetItemA("MRU", &pMru));
    // f1 goes first because its file is missing, and the limit then keeps f0 and f2 to f10. If the
    // limit came first, it would keep f0 to f9 and f10 would be lost.
    ASSERT_EQ(pMru->GetList()->nItems(), 10);
    EXPECT_FALSE(pMru->GetList()->ItemExistsA("f1"));
    EXPECT_TRUE(pMru->GetList()->ItemExistsA("f10"));
    EXPECT_FALSE(pMru->GetList()->ItemExistsA("f11"));

    // MaxMRU 0 keeps every entry.
    Tree().DeleteItemA("MRU");
    // The tree's own value is used when it is already set, so 0 is not put back to 10 by the load.
    const int zero = 0;
    ASSERT_TRUE(Tree().SetItemValueA("Local.File.MaxMRU", VarID_int, &zero));
    LoadMruIni();
    ASSERT_TRUE(Tree().GetItemA("MRU", &pMru));
    // One fewer than the fourteen items in the file, and above the earlier limit of 10.
    EXPECT_EQ(pMru->GetList()->nItems(), 13);
}

TEST_F(SettingsFiles, PresetsOfBothLayoutsLandInPresetsWizards)
{
    SetPaths(IniDir.string(), ResDir.string());
    // The two fixtures hold different octave counts, 6 and 7. The second load must therefore
    // replace the value left by the first, not merely leave it standing.
    WriteFile(IniDir / "presets.ini.xml", Fixture("presets-old.ini.xml"));
    LoadPresetsIni();
    int octaves = 0;
    ASSERT_TRUE(Tree().GetItemValueA("Presets.Wizards.Fractal.Octaves", VarID_int, &octaves));
    EXPECT_EQ(octaves, 6);

    WriteFile(IniDir / "presets.ini.xml", Fixture("presets-new.ini.xml"));
    LoadPresetsIni();
    ASSERT_TRUE(Tree().GetItemValueA("Presets.Wizards.Fractal.Octaves", VarID_int, &octaves));
    EXPECT_EQ(octaves, 7);
    EXPECT_TRUE(Tree().ItemExistsA("Presets.Version"));

    // Presets are saved under the new layout.
    ASSERT_TRUE(SavePresetsIni());
    // The saved text equals the new-layout fixture byte for byte, so loading and saving lose
    // nothing.
    EXPECT_EQ(ReadFile(IniDir / "presets.ini.xml"), Fixture("presets-new.ini.xml"));
}

TEST_F(SettingsFiles, SavingAnEmptyExtensionListDeletesTheFileOnlyWhenAsked)
{
    SetPaths(IniDir.string(), ResDir.string());
    WriteFile(IniDir / "extensions_x64.ini.xml", Fixture("extensions_x64.ini.xml"));
    LoadExtensionsIni();
    // With plugins in the list the save writes them as they were read, and the flag plays no part.
    ASSERT_TRUE(SaveExtensionsIni(false));
    EXPECT_EQ(ReadFile(IniDir / "extensions_x64.ini.xml"), Fixture("extensions_x64.ini.xml"));

    CVar* pInfo = nullptr;
    ASSERT_TRUE(Tree().GetItemA("Extensions.DllInfo", &pInfo));
    pInfo->GetList()->DeleteAll();
    // The int keeps the list from being empty in the plain sense, yet it does not count as a
    // plugin. With false the old file is left alone, with true it is deleted, and both calls
    // return true.
    ASSERT_TRUE(pInfo->GetList()->Create(VarID_int, "NotAPlugin")); // only lists count
    ASSERT_TRUE(SaveExtensionsIni(false));
    EXPECT_TRUE(fs::exists(IniDir / "extensions_x64.ini.xml"));
    ASSERT_TRUE(SaveExtensionsIni(true));
    EXPECT_FALSE(fs::exists(IniDir / "extensions_x64.ini.xml"));
}

TEST_F(SettingsFiles, FreshUserStartsFromTheDeliveredDefaults)
{
    // The delivered folders: settings and resources.
    WriteFile(ExeDir / "Settings (default)" / "overlays.ini.xml", OverlaysFile("delivered"));
    WriteFile(ExeDir / "Resources (default)" / "Climates" / "a.cli.xml", "climate");
    const fs::path profile = Log.Env.Root() / "profile";

    // No paths file exists in any place yet, so this call makes the settings itself and copies the
    // delivered resources into the profile.
    LoadPathsIni();
    std::string text;
    VarID id = VarID_none;
    ASSERT_TRUE(GetPathSetting("M4TR.IniDir", text, id));
    EXPECT_EQ(id, VarID_dirsel);
    EXPECT_EQ(text, (UserDir / "Settings").string());
    ASSERT_TRUE(GetPathSetting("M4TR.Resources", text, id));
    // The folder is named after the program's version, so the resources of different versions lie
    // side by side.
    const fs::path resources = profile / "M4TR" / "Resources" / GetVersionFolderName();
    EXPECT_EQ(text, resources.string());
    EXPECT_EQ(ReadFile(resources / "Climates" / "a.cli.xml"), "climate");
    // The delivered resources have no masks, but the mask editor saves there.
    EXPECT_TRUE(fs::is_directory(resources / "Masks"));
    ASSERT_TRUE(GetPathSetting("M4TR.User-guide.Local", text, id));
    EXPECT_EQ(id, VarID_filesel);
    EXPECT_EQ(text, (ExeDir / "Docs" / "start.html").string());

    LoadSettings();
    EXPECT_EQ(StringAt("Overlays.Source"), "delivered");
    // LoadSettings brings in the resource libraries as well, so the climate list has to exist by
    // now.
    EXPECT_NE(theApp().ClimateList, nullptr);

    SaveSettings();
    // The value was read from the delivered defaults but is saved under the user's folder, where
    // the next load finds it before the defaults.
    EXPECT_EQ(ReadFile(UserDir / "Settings" / "overlays.ini.xml"), OverlaysFile("delivered"));
    EXPECT_TRUE(fs::exists(UserDir / "Settings" / "paths.ini.xml"));
    EXPECT_TRUE(fs::exists(UserDir / "Settings" / "formats.ini.xml"));

    // The next start reads the user's paths file.
    m4tr::test::ResetSettingsTree();
    CDirSelector moved;
    moved.Path = (Root / "moved").string();
    ASSERT_TRUE(Tree().SetItemValueA("Paths.M4TR.Resources", VarID_dirsel, &moved));
    // The fresh tree has no settings folder, so the file goes to Settings under the user's folder.
    // The reset that follows leaves that file as the one source of the moved path.
    ASSERT_TRUE(SavePathsIni());
    m4tr::test::ResetSettingsTree();
    LoadPathsIni();
    ASSERT_TRUE(GetPathSetting("M4TR.Resources", text, id));
    EXPECT_EQ(text, moved.Path);

    // Without a resource setting, a resource folder that has climates of its
    // own is not copied over again.
    fs::remove(UserDir / "Settings" / "paths.ini.xml");
    fs::remove(resources / "Climates" / "a.cli.xml");
    // The user's climate lies one folder deeper and still counts. The delivered a.cli.xml was
    // deleted above, so a second copy would show by bringing it back.
    WriteFile(resources / "Climates" / "Mine" / "b.cli.xml", "mine");
    m4tr::test::ResetSettingsTree();
    LoadPathsIni();
    ASSERT_TRUE(GetPathSetting("M4TR.Resources", text, id));
    EXPECT_EQ(text, resources.string());
    EXPECT_FALSE(fs::exists(resources / "Climates" / "a.cli.xml"));
}

TEST_F(SettingsFiles, ResourcesFolderWithoutClimatesIsFilledEvenWhenItsSettingExists)
{
    // An earlier start stored the setting but left the folder without
    // climates (it failed, or the user emptied it); a file of the user's is
    // kept.
    WriteFile(ExeDir / "Resources (default)" / "Climates" / "a.cli.xml", "climate");
    WriteFile(ExeDir / "Resources (default)" / "Vegetation" / "v.veg.xml", "veg");
    // Has the same name as a delivered file but other contents, so an overwrite by the copy would
    // show.
    WriteFile(ResDir / "Vegetation" / "v.veg.xml", "user's own");
    // An empty Climates folder is there on purpose: the folder alone must not count as having
    // climates.
    fs::create_directories(ResDir / "Climates");
    SetPaths((UserDir / "Settings").string(), ResDir.string());
    fs::create_directories(UserDir / "Settings");
    ASSERT_TRUE(SavePathsIni());
    m4tr::test::ResetSettingsTree();
    // Clears what the set-up may have shown, so that the count below belongs to the load alone.
    Log.Boxes.Clear();

    LoadPathsIni();
    std::string text;
    VarID id = VarID_none;
    ASSERT_TRUE(GetPathSetting("M4TR.Resources", text, id));
    EXPECT_EQ(text, ResDir.string());
    EXPECT_EQ(ReadFile(ResDir / "Climates" / "a.cli.xml"), "climate");
    // The copy adds what is missing and does not overwrite what is already there.
    EXPECT_EQ(ReadFile(ResDir / "Vegetation" / "v.veg.xml"), "user's own");
    EXPECT_EQ(Log.Boxes.Count(), 0u);
    EXPECT_TRUE(Log.LogView.Texts().empty());
}

TEST_F(SettingsFiles, FailedResourceCopyIsShownOnceWithWhatToDo)
{
    struct Case
    {
        const char* Name;
        bool Delivered;      // "Resources (default)" beside the program
        const char* Report;  // the error report
    };
    // Both cases leave the user's folder without climates, but for different reasons. In the first
    // there is nothing to copy from, and in the second a delivered folder exists that holds only
    // vegetation.
    const Case cases[] = {
        {"delivered folder missing", false, "Error copying resources folder (code 2, 0x2)"},
        {"delivered folder without climates", true, "the delivered resources hold no climates"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        fs::remove_all(ExeDir / "Resources (default)");
        // Each round starts from an empty place, so files copied in one case cannot help the next.
        fs::remove_all(ResDir);
        if (c.Delivered)
            WriteFile(ExeDir / "Resources (default)" / "Vegetation" / "v.veg.xml", "veg");
        m4tr::test::ResetSettingsTree();
        SetPaths("", ResDir.string());
        Log.Boxes.Clear();

        LoadPathsIni();
        const auto shown = Log.Boxes.Boxes();
        // One box and no more, and fatal because the checks below index the first entry.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].Style, unsigned(platform::MB_OK | platform::MB_ICONERROR));
        EXPECT_NE(shown[0].Text.find("could not copy its default resources"), std::string::npos) << shown[0].Text;
        EXPECT_NE(shown[0].Text.find((ExeDir / "Resources (default)").string()), std::string::npos);
        EXPECT_NE(shown[0].Text.find("then start M4TR again"), std::string::npos);
        // The box gives the same advice in both cases, and the exact cause is found only in the
        // report.
        EXPECT_TRUE(Reported(std::string("CM4TRApp::LoadPathsIni error:\r\n - ") + c.Report));
    }
}

TEST_F(SettingsFiles, ShippedDefaultsGiveACleanFirstStart)
{
    // Climbs two levels from the test data folder to reach the shipped resources. The macro must
    // not end in a slash, because parent_path would then strip just the slash the first time.
    const fs::path shipped =
        fs::path(M4TR_TEST_DATA_DIR).parent_path().parent_path() / "resources" / "Settings (default)";
    ASSERT_TRUE(fs::is_directory(shipped));
    // Each shipped file is exactly what the writer makes of it (the schemes
    // file is checked below, after the load).
    int files = 0;
    for (const auto& entry : fs::directory_iterator(shipped))
    {
        // The schemes file is plain text and not XML, so the reader used here cannot take it.
        if (entry.path().filename() == "schemes.ini")
            continue;
        CVarList list;
        ASSERT_TRUE(M4TRxml_ReadFile(entry.path().c_str(), &list, 0)) << entry.path();
        CVar* pRoot = nullptr;
        ASSERT_TRUE(list.GetItemI(0, &pRoot));
        std::string text;
        ASSERT_TRUE(M4TRxml_WriteString(pRoot, text));
        // Compares text and not meaning, so a shipped file edited by hand into another layout
        // fails here even if it loads.
        EXPECT_EQ(text, ReadFile(entry.path())) << entry.path();
        ++files;
    }
    // An empty folder would pass the loop with nothing checked.
    EXPECT_GT(files, 0);

    // The old folder goes first because fs::copy fails on a file that already exists. Without the
    // recursive option it takes only the files directly inside, which is why the resources below
    // ask for it.
    fs::remove_all(ExeDir / "Settings (default)");
    fs::copy(shipped, ExeDir / "Settings (default)");
    // The start-up load reads the resource libraries too: the delivered
    // resources go with the settings.
    ASSERT_NO_FATAL_FAILURE(m4tr::test::EnsureResourceTypes());
    // Registration runs only when the type is not known yet, since an earlier test in the same
    // process may have done it.
    ASSERT_TRUE(VARFAC_IsTypeRegistered(VarID_SchemeDM) || VARS_RegisterDataTypes());
    fs::copy(shipped.parent_path() / "Resources (default)", ExeDir / "Resources (default)",
             fs::copy_options::recursive);
    LoadPathsIni();
    LoadSettings();
    // Compared with an empty list, rather than tested with empty(), so that a failure prints the
    // reports that came up.
    EXPECT_EQ(Log.LogView.Texts(), std::vector<std::string>{});
    EXPECT_TRUE(Tree().ItemExistsA("Formats.Generic maps.HF"));
    EXPECT_TRUE(Tree().ItemExistsA("Display.Windows.Dialogs.DLU.StdDlg.Margin"));
    EXPECT_TRUE(Tree().ItemExistsA("Extensions.DllInfo"));
    // The shipped schemes file is what the writer makes of the built-in schemes.
    std::string iniDir;
    ASSERT_TRUE(GetIniDir(iniDir));
    // SaveSchemesIni needs a folder to write to, and nothing in this test has saved there before.
    fs::create_directories(iniDir);
    SaveSchemesIni();
    // Only the built-in schemes exist at this point and they are not written, so the shipped file
    // must be the bare header.
    EXPECT_EQ(ReadFile(fs::path(iniDir) / "schemes.ini"), ReadFile(shipped / "schemes.ini"));
}
