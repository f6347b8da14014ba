// Opening, saving and saving-as of whole projects on disk.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/OperationBox.h"
#include "support/HoldingLogView.h"
#include "ProjectFilesTestEnv.h"
#include "app/CM4TRApp.h"
#include "project/CmdLineFiles.h"
#include "base/ProgramState.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/HostFnSeams.h"
#include "support/TestFiles.h"
#include "vars/SettingsTree.h"

using m4tr::test::ProjectFilesTest;
namespace fs = std::filesystem;

namespace
{
// Drives whole projects through creation, saving, freeing and reopening on real files below
// Root(), then checks what came back and what the user was told. A test either builds a project
// with MakeAndSaveProject or starts an empty one with InitGroup, and then works on the shared
// Group(). The failing cases record maps, path and recent list beforehand and compare them
// afterwards. Boxes, document calls and reported errors pile up in the fixture during a test, so a
// step that counts them has to clear them or note their number first.
class ProjectLifecycle : public ProjectFilesTest
{
protected:
    // Opens a file as the user hands it over once start-up is complete: as
    // the document (a dropped file) or on the command line.
    void OpenAsUser(const fs::path& file, bool document)
    {
        // The flag lives in the global program state, so it is put back by a destructor: a failing
        // ASSERT_TRUE below returns early from this function and would skip a plain reset at its
        // end.
        struct StartUpComplete
        {
            StartUpComplete() { ProgramState().InitComplete = true; }
            ~StartUpComplete() { ProgramState().InitComplete = false; }
        } complete;
        // True from the document route means that the file was taken up, not that it opened:
        // callers pass missing and unreadable files and still expect true. The command line route
        // gives no result to check. Whether the opening worked has to be judged from the boxes and
        // from Group() after the call.
        if (document)
            EXPECT_TRUE(OpenDocumentFile(file.string()));
        else
        {
            const std::string path = file.string();
            ASSERT_TRUE(SettingsTree().SetItemValueA("CmdLineFile", VarID_string, &path));
            ProcessDeferredCmdLine();
        }
    }
    // Null when GetMap does not find the name. Most callers dereference the result at once, so
    // pass names of maps the group holds. A freed group still finds "HF", as a map that is not
    // initialised.
    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }
    // A project of a heightfield mosaic, a RAM design map, settings and a
    // climate, saved as <folder>/T.proj.
    void MakeAndSaveProject(const fs::path& folder)
    {
        // An ASSERT that fails in here leaves this helper only, and the calling test runs on. The
        // first failure printed is then the one to look at, as later ones may merely follow from
        // it.
        ASSERT_TRUE(Group().InitGroup());
        CMapWrap* pHF = Map("HF");
        // With a tile size of 32, the 96 x 64 pixels make 3 x 2 tiles, so saving and reopening
        // have to deal with several tile files.
        ASSERT_TRUE(Group().AutoInitMap(pHF, 96, 64, MAPTYPE_HF, 2.0f, false, true, 32, nullptr));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x)
            {
                // The value is computed from the position, so a tile that came back in the wrong
                // place could show up when the pixel bytes are compared.
                const float v = Fill(x, y);
                ASSERT_TRUE(pHF->SetPixel(x, y, &v));
            }
        ASSERT_TRUE(FilledMap("DM", 12, 8, MAPTYPE_DM));
        ASSERT_TRUE(Group().SetCurHorizScaleHF(2.0f));
        const int nx = 96;
        const std::string text = "kept";
        // One integer and one string, so both kinds of value make the trip through the settings
        // file. Each must be read back with the same VarID it was set with, since the value
        // travels as an untyped pointer.
        ASSERT_TRUE(Group().Settings().Set("HF.nx", VarID_int, &nx));
        ASSERT_TRUE(Group().Settings().Set("Custom.Name", VarID_string, &text));
        ASSERT_TRUE(Group().AddClimate(1));
        // Comes last because it writes the state built up above. The folder need not exist:
        // SaveGroupAs creates it. The stem of the project file becomes the prefix of the map
        // files, so "T.proj" gives T_HF and T_DM, and of the settings file T.def.xml.
        ASSERT_TRUE(Group().SaveGroupAs((folder / "T.proj").string().c_str()));
    }
};
} // namespace

TEST_F(ProjectLifecycle, AProjectSavesClosesAndReopensWithItsMapsAndSettings)
{
    const fs::path folder = Root() / "new";
    MakeAndSaveProject(folder);
    EXPECT_TRUE(fs::exists(folder / "HF" / "T_HF.mmf")); // mosaics get a folder of their own
    EXPECT_TRUE(fs::exists(folder / "T_DM.tst"));
    EXPECT_TRUE(fs::exists(folder / "T.def.xml"));
    // The bytes are copied before FreeGroup, which leaves the maps without pixels to compare with.
    const std::vector<char> hf = PixelBytes(*Map("HF"));
    const std::vector<char> dm = PixelBytes(*Map("DM"));

    ASSERT_TRUE(Group().FreeGroup(true));
    EXPECT_FALSE(Group().IsInit());
    // Freeing empties the map but keeps its entry, so Map("HF") can still be dereferenced. The
    // saved flag has to go with the pixels, or an empty map would pass for one with a file.
    EXPECT_FALSE(Map("HF")->IsInitialised());
    EXPECT_FALSE(Map("HF")->GetMapFlag(MAPFLAG_SAVED));
    EXPECT_EQ(Group().nClimates(), 0);

    // Forgets what was shown while the project was built, so that ShownMaps() below lists only
    // what the opening itself brings up.
    View.Shown.clear();
    ASSERT_TRUE(Group().OpenGroup((folder / "T.proj").string().c_str()));
    EXPECT_TRUE(Group().IsInit());
    CMapWrap* pHF = Map("HF");
    // How a map is held is part of the project: the mosaic returns as a mosaic with its tile size,
    // the other map as plain memory.
    EXPECT_EQ(pHF->GetAllocMode(), MAPALLOC_MOSAIC);
    EXPECT_EQ(pHF->GetMosaicTileSize(), 32);
    EXPECT_EQ(PixelBytes(*pHF), hf);
    EXPECT_EQ(Map("DM")->GetAllocMode(), MAPALLOC_RAM);
    EXPECT_EQ(PixelBytes(*Map("DM")), dm);
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_SAVED));
    // This map was not filled before saving, so the opening must not mark it as one with a file.
    // The flag is set per map, not for the whole project.
    EXPECT_FALSE(Map("WM")->GetMapFlag(MAPFLAG_SAVED));
    int nx = 0;
    std::string text;
    ASSERT_TRUE(Group().Settings().Get("HF.nx", VarID_int, &nx));
    ASSERT_TRUE(Group().Settings().Get("Custom.Name", VarID_string, &text));
    EXPECT_EQ(nx, 96);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(Group().GetCurHorizScaleHF(), 2.0f);
    ASSERT_EQ(Group().nClimates(), 1);
    EXPECT_EQ(View.ShownMaps(), (std::vector<std::string>{"DM"})); // the loaded map nearest the front
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_TRUE(fs::exists(Root() / "ini" / "MRU.ini.xml"));

    // Saving again writes the modified map only and keeps the project whole.
    char px[10] = {};
    // A pixel of this map is passed as raw bytes in a 10-byte buffer, and the test sets and checks
    // the float at its start. It is copied with memcpy because a char array may not be aligned for
    // a float.
    const float v = -1.0f;
    std::memcpy(px, &v, sizeof v);
    ASSERT_TRUE(Map("DM")->SetPixel(0, 0, px));
    Map("DM")->SetMapFlag(MAPFLAG_MODIFIED, true); // as a calculation marks its map
    // The count is taken just before SaveAll. A rise of exactly one shows that the mosaic, which
    // has no modified flag, was not written again.
    const int saves = Plugin.MapSaves;
    ASSERT_TRUE(Group().SaveAll(false));
    EXPECT_EQ(Plugin.MapSaves, saves + 1);
    EXPECT_EQ(Map("HF")->GetAllocMode(), MAPALLOC_MOSAIC);
    // Cleared by hand so that finding it true afterwards can be put down to LoadAll.
    Group().FitViewFlag = false;
    ASSERT_TRUE(Group().LoadAll());
    EXPECT_TRUE(Group().FitViewFlag.load());
    char back[10] = {};
    ASSERT_TRUE(Map("DM")->GetPixel(0, 0, back));
    float first = 0;
    std::memcpy(&first, back, sizeof first);
    EXPECT_EQ(first, -1.0f);
}

// Three different refusals: a known extension that is not handled, an unknown extension, and a
// proper extension without a file. OpenGroup adds its own error to that of LoadProjectFile, so
// both texts are expected for the first file.
TEST_F(ProjectLifecycle, OpeningRefusesUnhandledFilesAndKeepsTheOpenProject)
{
    ASSERT_TRUE(Group().InitGroup());
    const fs::path mgf = Root() / "alps.mgf";
    std::ofstream(mgf) << "old";
    EXPECT_FALSE(Group().OpenGroup(mgf.string().c_str()));
    EXPECT_TRUE(HasError("CMapGroup::LoadProjectFile error:\r\n - unhandled file type"));
    EXPECT_TRUE(HasError("CMapGroup::OpenGroup error:\r\n - Error loading project file"));
    EXPECT_TRUE(Group().IsInit()); // refused before the open project is freed

    const fs::path other = Root() / "alps.xyz";
    std::ofstream(other) << "x";
    EXPECT_FALSE(Group().LoadProjectFile(other.string().c_str()));
    EXPECT_TRUE(HasError("CMapGroup::LoadProjectFile error:\r\n - unsupported file extension 'xyz'"));
    // The extension is a supported one here, so the message is about the missing file and not
    // about its type.
    EXPECT_FALSE(Group().LoadProjectFile((Root() / "none.proj").string().c_str()));
    EXPECT_TRUE(HasError("CMapGroup::LoadProjectFile error:\r\n - file not found"));
}

TEST_F(ProjectLifecycle, ProjectTheUserCannotOpenIsShownInAnErrorBoxAndLeavesNoProjectOpen)
{
    const fs::path folder = Root() / "folder.proj";
    fs::create_directories(folder);
    m4tr::test::WriteFile(Root() / "empty.proj", "");
    m4tr::test::WriteFile(Root() / "garbage.proj", "\x01\x02 not a project <varlist name=\"");
    // Four files by two routes make eight passes. The folder is named like a project file, so it
    // passes for one by its extension and has to be told apart on disk.
    for (const fs::path& file : {Root() / "missing.proj", folder, Root() / "empty.proj", Root() / "garbage.proj"})
        for (const bool document : {false, true})
        {
            SCOPED_TRACE(file.filename().string() + (document ? " as the document" : " on the command line"));
            // Both records are emptied in every pass, as the checks below expect one box and look
            // at title changes of this opening alone.
            Env.Boxes.Clear();
            Document.Calls.clear();
            // After start-up a document opens at once instead of being kept for later.
            OpenAsUser(file, document);
            const auto boxes = Env.Boxes.Boxes();
            // An ASSERT rather than an EXPECT, because boxes[0] is read next and must exist.
            ASSERT_EQ(boxes.size(), 1u);
            const std::string& text = boxes[0].Text;
            // A file that is there but no project is named once; the
            // reader's details stay in the log file.
            if (file.filename() == "empty.proj" || file.filename() == "garbage.proj")
                EXPECT_EQ(text, "The file '" + file.string() + "' is not a project M4TR can read.");
            else
            {
                // With a start position of 0, rfind can match only at the very beginning, so the
                // comparison with 0 means "starts with". The rest of the text, which holds the
                // collected reports, is searched with find.
                EXPECT_EQ(text.rfind("M4TR cannot open the file '" + file.string() + "'.\r\n\r\n", 0), 0u) << text;
                EXPECT_NE(text.find("CMapGroup::OpenGroup error:\r\n - Error loading project file"),
                          std::string::npos)
                    << text;
            }
            if (file == folder)
            {
                EXPECT_NE(text.find("CMapGroup::LoadProjectFile error:\r\n - '" + folder.string() +
                                    "' is a folder, not a project file"),
                          std::string::npos)
                    << text;
            }
            EXPECT_EQ(boxes[0].Style, unsigned(platform::MB_ICONERROR));
            EXPECT_FALSE(Group().IsInit());
            // The path must go too: one left behind would tie the next save to a file that could
            // not be opened.
            EXPECT_FALSE(Group().HasProjectPath());
            // Searches backwards for the last title set, since that is the one the window ends up
            // with. No title call at all is fine as well. The message dereferences the iterator
            // only when the check fails, and it cannot fail when the iterator is at rend().
            const auto title = std::find_if(Document.Calls.rbegin(), Document.Calls.rend(),
                                            [](const std::string& c) { return c.rfind("SetTitle:", 0) == 0; });
            EXPECT_TRUE(title == Document.Calls.rend() || *title == "SetTitle:Untitled")
                << "the window keeps its title: " << *title;
        }
}

// A project saved before it held maps: its one warning box is all the user
// sees of the failed opening, by the command line or by the document.
TEST_F(ProjectLifecycle, AProjectWithoutMapsIsToldByItsWarningAlone)
{
    const fs::path folder = Root() / "bare";
    fs::create_directories(folder);
    ASSERT_TRUE(Group().InitGroup());
    const fs::path file = folder / "bare.proj";
    // No map was filled, so this writes a valid project file with an empty map list. The folder is
    // made by hand above.
    ASSERT_TRUE(Group().SaveGroupAs(file.string().c_str()));
    ASSERT_TRUE(Group().FreeGroup(true));
    for (const bool document : {false, true})
    {
        SCOPED_TRACE(document ? "as the document" : "on the command line");
        Env.Boxes.Clear();
        // A new view in each pass, so its pop-up count starts afresh. A count of zero proves that
        // the log window did not come up next to the warning box.
        m4tr::test::HoldingLogView view;
        OpenAsUser(file, document);
        const auto boxes = Env.Boxes.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, "The project '" + file.string() + "' contains no maps.");
        EXPECT_EQ(boxes[0].Style, unsigned(platform::MB_ICONWARNING));
        EXPECT_EQ(view.PopUps(), 0);
        EXPECT_TRUE(LogContains("CMapGroup::LoadPROJ_Aux1 error\r\n - no maps in project"));
    }
}

TEST_F(ProjectLifecycle, MapsThatFailToLoadMakeTheOpeningFail)
{
    const fs::path folder = Root() / "broken";
    MakeAndSaveProject(folder);
    ASSERT_TRUE(Group().FreeGroup(true));
    // The project file still lists this map, so reading the project succeeds and the failure comes
    // later, when its maps are loaded.
    fs::remove(folder / "T_DM.tst");
    EXPECT_FALSE(Group().OpenGroup((folder / "T.proj").string().c_str()));
    EXPECT_TRUE(HasError("CMapGroup::OpenGroup error:\r\n - 1 map(s) of the project could not be loaded"));
    EXPECT_TRUE(LogContains("CMapGroup::OpenGroup error:\r\n - call to AutoLoadMap failed"));
    // OpenGroup returning false therefore does not mean that no project is open. A bad project
    // file is refused before anything changes, but a map that fails to load leaves a partly loaded
    // project behind.
    EXPECT_TRUE(Group().IsInit()); // what did load stays open
    EXPECT_TRUE(Map("HF")->IsInitialised());
    // With both maps loaded the other one is shown; with its file gone the view falls back to the
    // map that did load.
    EXPECT_EQ(View.ShownMaps().back(), "HF");
}

TEST_F(ProjectLifecycle, SaveAllFailsWhenTheProjectFileCannotBeWritten)
{
    ASSERT_TRUE(Group().InitGroup());
    ASSERT_TRUE(FilledMap("DM", 4, 4, MAPTYPE_DM));
    fs::create_directories(Root() / "q");
    // Setting the path does not check the extension. It is SaveProjectFile that refuses "qproj",
    // and SaveAll has to pass this on with an error of its own.
    ASSERT_TRUE(Group().SetProjectPath((Root() / "q" / "a.qproj").string().c_str()));
    EXPECT_FALSE(Group().SaveAll(true));
    EXPECT_TRUE(HasError("CMapGroup::SaveProjectFile error:\r\n - Project file format not supported ('qproj')"));
    EXPECT_TRUE(HasError("CMapGroup::SaveAll error:\r\n - call to SaveProjectFile failed"));
}

TEST_F(ProjectLifecycle, AnOldFormatPathIsSavedAsProjOnlyWhenTheUserAgrees)
{
    ASSERT_TRUE(Group().InitGroup());
    ASSERT_TRUE(FilledMap("DM", 4, 4, MAPTYPE_DM));
    const fs::path mgf = Root() / "old" / "alps.mgf";
    // The answer is used up by the next box. After a cancel nothing may have changed: no path is
    // set and the folder "old" has not been created.
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    EXPECT_FALSE(Group().SaveGroupAs(mgf.string().c_str()));
    EXPECT_FALSE(Group().HasProjectPath());
    EXPECT_FALSE(fs::exists(Root() / "old"));
    // No answer is queued this time and the save goes ahead, under the ".proj" name and with that
    // name as the project path.
    ASSERT_TRUE(Group().SaveGroupAs(mgf.string().c_str()));
    EXPECT_EQ(Group().GetProjectPath(), (Root() / "old" / "alps.proj").string());
    EXPECT_TRUE(fs::exists(Root() / "old" / "alps.proj"));

    // A project opened from an old file keeps its path; saving writes ".proj".
    ASSERT_TRUE(Group().SetProjectPath(mgf.string().c_str()));
    // Removed first, so that finding the file again proves that SaveProjectFile wrote it and that
    // it is not left over from the save above.
    fs::remove(Root() / "old" / "alps.proj");
    ASSERT_TRUE(Group().SaveProjectFile());
    EXPECT_TRUE(fs::exists(Root() / "old" / "alps.proj"));
    EXPECT_TRUE(fs::exists(Root() / "old" / "alps.def.xml"));
    EXPECT_EQ(Group().GetProjectPath(), mgf.string());
}

TEST_F(ProjectLifecycle, SaveDialogMakesAProjectFolderWhenAsked)
{
    ASSERT_TRUE(Group().InitGroup());
    ASSERT_TRUE(FilledMap("DM", 4, 4, MAPTYPE_DM));
    // Given without an extension, as a user would type it; the save has to add ".proj" itself. The
    // lambda captures the string by reference, so it must outlive both dialog calls.
    std::string chosen = (Root() / "maps" / "alps").string();
    Shell.Dialog = [&](bool open, const std::string&, const std::string&, const std::string& filter, std::string& path) {
        EXPECT_FALSE(open);
        EXPECT_EQ(filter, "M4TR project files (*.proj)|*.proj|");
        path = chosen;
        return true;
    };
    fs::create_directories(Root() / "maps");
    ASSERT_TRUE(Group().SaveGroupAsDialog());
    // Starts as true, the opposite of the expected value, so the check cannot pass merely because
    // the variable was left untouched.
    bool autoDir = true;
    ASSERT_TRUE(GetAppValue("Local.File.AutoMakeProjDir", VarID_bool, &autoDir));
    EXPECT_FALSE(autoDir); // created as false
    EXPECT_EQ(Group().GetProjectPath(), (Root() / "maps" / "alps.proj").string());

    autoDir = true;
    ASSERT_TRUE(SetAppValue("Local.File.AutoMakeProjDir", VarID_bool, &autoDir));
    // The same choice in the dialog now leads one folder deeper: "maps/alps" becomes
    // maps/alps/alps.proj instead of maps/alps.proj, and the map files go there too.
    ASSERT_TRUE(Group().SaveGroupAsDialog());
    EXPECT_EQ(Group().GetProjectPath(), (Root() / "maps" / "alps" / "alps.proj").string());
    EXPECT_TRUE(fs::exists(Root() / "maps" / "alps" / "alps.proj"));
    EXPECT_TRUE(fs::exists(Root() / "maps" / "alps" / "alps_DM.tst"));
    const auto boxes = Env.Boxes.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().Text, "Project saved as '" + (Root() / "maps" / "alps" / "alps.proj").string() + "'");

    // Cancelling the question must come back as false, so that the caller can tell it from a
    // finished save.
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    EXPECT_FALSE(Group().DemandSaveGroup());
}


TEST_F(ProjectLifecycle, AFailedOpenOrSaveAsLeavesTheProjectItsTitleAndTheRecentListAsTheyWere)
{
    const fs::path folder = Root() / "kept";
    MakeAndSaveProject(folder);
    const std::string path = (folder / "T.proj").string();
    // Copied before the failures and required to hold something, since comparing two empty lists
    // would prove nothing.
    const std::vector<std::string> recent = RecentProjects();
    ASSERT_FALSE(recent.empty());
    const std::vector<char> hf = PixelBytes(*Map("HF"));

    // Files that cannot be opened, opened as File > Open does it: each is
    // read and checked before the open project is freed and told once in one
    // box naming it; the reader's reports reach the log file only and the
    // window stays down.
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"ProjectData\">\r\n";
    // A valid entry, used by the rows that need one good map, so that they fail for the reason
    // they name and not for an empty map list.
    const std::string hfEntry = "<varlist name=\"HF\"><string name=\"Filename\">T_HF.tst</string>"
                                "<string name=\"MapType\">HF</string></varlist>";
    // Each row gives the file, its text, the end of the box text, the box style and the line
    // expected in the log. The first row is no XML at all; the others are well-formed and fail at
    // a later check each.
    const struct
    {
        const char* name;
        std::string text;
        std::string box; // after the file's path
        unsigned style;
        std::string logged;
    } cases[] = {
        {"notes.proj", "milk, eggs\r\n", "' is not a project M4TR can read.", platform::MB_ICONERROR,
         "CMapGroup::LoadPROJ error\r\n - file load failed"},
        {"nomaps.proj", head + "<int name=\"FileVersion\">1</int><varlist name=\"Maps\">\r\n</varlist></varlist>\r\n",
         "' contains no maps.", platform::MB_ICONWARNING, "CMapGroup::LoadPROJ_Aux1 error\r\n - no maps in project"},
        {"v2.proj", head + "<int name=\"FileVersion\">2</int></varlist>\r\n",
         "' cannot be opened: unsupported file version (2).", platform::MB_ICONERROR,
         "CMapGroup::LoadPROJ error\r\n - unsupported file version (2)"},
        {"type.proj",
         head + "<int name=\"FileVersion\">1</int><varlist name=\"Maps\">" + hfEntry +
             "<varlist name=\"DM\"><string name=\"Filename\">T_DM.tst</string><string name=\"MapType\">XYZ</string>"
             "</varlist></varlist></varlist>\r\n",
         "' cannot be opened: unrecognised map type string 'XYZ'.", platform::MB_ICONERROR,
         "CMapGroup::LoadPROJ_Aux1 error\r\n - unrecognised map type string 'XYZ'"},
        {"nosettings.proj", head + "<int name=\"FileVersion\">1</int><varlist name=\"Maps\">" + hfEntry +
                                "</varlist></varlist>\r\n",
         "' cannot be opened: error loading map definition xml file.", platform::MB_ICONERROR,
         "CMapGroup::LoadProjectFile warning\r\n - error loading map definition xml file"},
    };
    // Found through the stem it shares with nosettings.proj. It is readable XML, but its list is
    // called "Other", so this row tests settings with the wrong content rather than a missing
    // file.
    m4tr::test::WriteFile(Root() / "nosettings.def.xml",
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<varlist name=\"Other\">\r\n\t<int name=\"x\">1</int>\r\n"
                          "</varlist>\r\n");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path file = Root() / c.name;
        m4tr::test::WriteFile(file, c.text);
        Document.Calls.clear();
        Env.Boxes.Clear();
        {
            m4tr::test::HoldingLogView view;
            {
                // Declared in an inner block so that the command is over before the pop-ups are
                // counted. ShowOperationReports returns false as the box has already told the
                // user; true would mean a second message.
                COperationReport command;
                EXPECT_FALSE(Group().OpenGroup(file.string().c_str()));
                EXPECT_FALSE(ShowOperationReports(command)); // told already
            }
            EXPECT_EQ(view.PopUps(), 0);
            for (const std::string& text : view.Texts())
                EXPECT_EQ(text.find("M4TRxml"), std::string::npos) << text;
        }
        ASSERT_EQ(Env.Boxes.Count(), 1u);
        // Text that is not a project is called "The file", the other cases "The project". The name
        // is compared through std::string because comparing two char pointers would compare
        // addresses.
        EXPECT_EQ(Env.Boxes.Boxes()[0].Text, (c.name == std::string("notes.proj") ? "The file '" : "The project '") +
                                                 file.string() + c.box);
        EXPECT_EQ(Env.Boxes.Boxes()[0].Style, c.style);
        EXPECT_TRUE(LogContains(c.logged));
        EXPECT_TRUE(Group().IsInit());
        EXPECT_EQ(Group().GetProjectPath(), path);
        EXPECT_EQ(PixelBytes(*Map("HF")), hf);
        EXPECT_FALSE(Map("HF")->GetMapFlag(MAPFLAG_MODIFIED));
        EXPECT_EQ(RecentProjects(), recent);
        // Not even a title call is allowed, as the window belongs to the project that stays open.
        EXPECT_TRUE(Document.Calls.empty()) << Document.Calls.front();
    }
    // Comes from notes.proj, the one case whose text lacks the declaration. The reader's own
    // report has to be in the log although the box leaves it out.
    EXPECT_TRUE(LogContains("XML declaration not found"));

    // Save as where a file stands in the way of the new folder.
    m4tr::test::WriteFile(Root() / "blocked", "x");
    // Noted before the attempt, because the save has to put this flag back and not simply set or
    // clear it.
    const bool dmSaved = Map("DM")->GetMapFlag(MAPFLAG_SAVED);
    Document.Calls.clear();
    Shell.Dialog = [&](bool, const std::string&, const std::string&, const std::string&, std::string& chosen) {
        chosen = (Root() / "blocked" / "U.proj").string();
        return true;
    };
    Env.Boxes.Clear();
    // Errors() still holds those of the cases above, so its present size is the index of the first
    // error this save will report. The box must quote exactly that one.
    const size_t reported = Errors().size();
    EXPECT_FALSE(Group().SaveGroupAsDialog());
    EXPECT_TRUE(HasError("CMapGroup::SaveGroupAs error\r\n - Cannot create directory"));
    EXPECT_EQ(Group().GetProjectPath(), path);
    EXPECT_EQ(RecentProjects(), recent);
    ASSERT_FALSE(Document.Calls.empty());
    // Unlike a refused opening, a failed save may touch the title on its way, so the last call
    // counts: it has to name the old project again.
    EXPECT_EQ(Document.Calls.back(), "SetTitle:T.proj");
    EXPECT_EQ(Map("DM")->GetMapFlag(MAPFLAG_SAVED), dmSaved);
    // One box: the failure and its first report.
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text.rfind("Save failed\r\n\r\n", 0), 0u) << Env.Boxes.Boxes()[0].Text;
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text.substr(std::strlen("Save failed\r\n\r\n")), Errors().at(reported));
}
