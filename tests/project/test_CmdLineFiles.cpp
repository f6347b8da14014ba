/*
 * Drives the handling of files named on the command line or opened as documents, and checks what
 * is called, shown and logged for each kind of file. CommandLine stores a path in the settings
 * tree and runs ProcessDeferredCmdLine, while documents go straight to OpenDocumentFile; both act
 * on the fixture's RecordingOps, which only notes the calls. The tests set the project's state in
 * its fields beforehand and compare its Calls and the recorded message boxes afterwards. Both
 * records pile up within a test, so they are cleared between steps, and an answer to a question
 * must be queued before the call that asks it.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "../app/FakeFunctionRegistry.h"
#include "../app/SettingsTestEnv.h"
#include "app/AppShell.h"
#include "app/AppShutdown.h"
#include "app/CM4TRApp.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "maps/CMapWrap.h"
#include "maps/MapsRegister.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/batch/CmdLineFiles.h"
#include "support/BuildDirs.h"
#include "support/RecordingView.h"
#include "support/TestAppShell.h"
#include "support/TestProjectShell.h"
#include "vars/CFileConfig.h"
#include "vars/VarFactory.h"

using m4tr::test::WriteFile;

namespace fs = std::filesystem;
using m4tr::test::FakeFunctionRegistry;

namespace
{
// Records every call on the project and the windows as one line
// ("OpenProject a.proj"); the project's state is the fields the test sets.
// With FailWith set, the opening operations report it and fail.
class RecordingOps final : public ICmdLineProject, public m4tr::test::TestProjectShell
{
  public:
    // The four state queries return plain fields that no recorded call changes. After FreeProject
    // an Open project still counts as open, which matters wherever a test makes several calls in a
    // row.
    bool HasProject() override { return Project; }
    bool IsProjectOpen() override { return Open; }
    bool IsProjectModified() override { return Modified; }
    bool ProjectHasPath() override { return HasPath; }
    void SaveProject() override { Calls.push_back("SaveProject"); }
    void SaveProjectAs(const std::string& path) override { Calls.push_back("SaveProjectAs " + path); }
    void FreeProject() override { Calls.push_back("FreeProject"); }
    void InitProject() override { Calls.push_back("InitProject"); }
    bool OpenProject(const std::string& path) override { return Opening("OpenProject " + path); }
    bool LoadMosaic(const std::string& path) override { return Opening("LoadMosaic " + path); }
    bool LoadQMAP(const std::string& path, std::string& mapName) override
    {
        // The name is set before the outcome is known, so a failed load hands back "Imported" as
        // well. That lets a test prove that the caller goes by the return value and not by the
        // name.
        mapName = "Imported";
        return Opening("LoadQMAP " + path);
    }
    bool LoadProjectFile(const std::string& path) override { return Opening("LoadProjectFile " + path); }
    bool ImportHeightfield(const std::string& path) override { return Opening("ImportHeightfield " + path); }
    void StartBatchQueue() override { Calls.push_back("StartBatchQueue"); }
    bool LoadMapFile(const std::string& mapName, const std::string& path, int mapType) override
    {
        // FailWith has no effect here: a map load is recorded and succeeds. The map type is
        // written as its number at the end of the line.
        Calls.push_back("LoadMapFile " + mapName + " " + path + " " + std::to_string(mapType));
        return true;
    }
    bool AskProjectSavePath(std::string& path) override
    {
        Calls.push_back("AskProjectSavePath");
        path = SavePath;
        // An empty SavePath plays the user cancelling the dialog; any other value is the path
        // chosen.
        return !SavePath.empty();
    }
    void RunImportWizard(const std::string& path) override { Calls.push_back("RunImportWizard " + path); }

    bool Project = false;
    bool Open = false;
    bool Modified = false;
    bool HasPath = false;
    std::string SavePath;
    std::string FailWith;
    std::vector<std::string> Calls;

  private:
    bool Opening(const std::string& call)
    {
        // The call is recorded before FailWith is looked at, so an attempt that fails still
        // appears in Calls.
        Calls.push_back(call);
        if (FailWith.empty())
            return true;
        ReportError(FailWith);
        return false;
    }
};

// Gives each test a started-up program with an existing but closed project, two height-field
// formats, and fakes in place of the project and application shells. A test changes the fields of
// Ops to get another starting state.
class CmdLineFiles : public m4tr::test::SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        SetPaths(IniDir.string(), ResDir.string());
        // With Project false, files are ignored without a call or a box, so the other tests depend
        // on this being set.
        Ops.Project = true;
        InstallProjectShell(&Ops);
        InstallAppShell(&App);
        // While InitComplete is false, OpenDocumentFile merely stores the path for later; the
        // tests that expect a document to be opened need it true.
        ProgramState().InitComplete = true;
        // One native and one non-native format of the same map: hff is imported directly, png goes
        // to the import wizard.
        AddFormat("Heightfield", "hff", true);
        AddFormat("Heightfield", "png", false);
    }
    void TearDown() override
    {
        // The shells point at members of this fixture, so they are uninstalled before those
        // members are destroyed.
        InstallAppShell(nullptr);
        InstallProjectShell(nullptr);
        CM4TRApp& app = theApp();
        // The program state and the application object outlive the fixture. The restart fields are
        // reset too, since the plug-in test fills them and a later test would otherwise start with
        // a restart pending.
        ProgramState().InitComplete = false;
        app.RestartOnExit = false;
        app.RestartArgv.clear();
        app.RestartCmdLine.clear();
        SettingsTest::TearDown();
    }

    static void AddFormat(const char* map, const char* ext, bool native)
    {
        // The node's path ends in the extension, e.g. "Formats.Project maps.Heightfield.hff", and
        // the same extension is also put in FileExt.
        const std::string path = std::string("Formats.Project maps.") + map + "." + ext;
        void* pData = nullptr;
        ASSERT_TRUE(Tree().CreateDataEx(VarID_FileConfig, path.c_str(), &pData));
        auto* pFormat = static_cast<CFileConfig*>(pData);
        pFormat->FileExt = ext;
        // A non-native format keeps every flag of FILECFG_ALL except FILECFG_NATIVE, so the two
        // kinds differ in that one property.
        pFormat->Flags = native ? FILECFG_ALL : (FILECFG_ALL & ~FILECFG_NATIVE);
    }

    // Handles the file as the command-line file of a starting session.
    void CommandLine(const std::string& path)
    {
        // The path travels through the tree item "CmdLineFile", the same item in which
        // OpenDocumentFile leaves a document that arrives too early.
        ASSERT_TRUE(Tree().SetItemValueA("CmdLineFile", VarID_string, &path));
        ProcessDeferredCmdLine(Ops);
    }

    std::vector<std::string> BoxTexts() const
    {
        return Log.Boxes.Texts();
    }

    RecordingOps Ops;
    // Takes the main window's close requests of a restart.
    m4tr::test::TestAppShell App;
};

using Calls = std::vector<std::string>;
} // namespace

TEST_F(CmdLineFiles, CommandLineFileIsHandledByItsExtension)
{
    struct Case
    {
        const char* File;
        Calls Expected;
    };
    // Upper-case extensions take the same route as lower-case ones, and the path is handed on with
    // its spelling unchanged. Mosaic and qmap files are loaded into a freshly initialised project,
    // hence FreeProject and InitProject first, even though no project is open here; the other
    // kinds go to a single call.
    const Case cases[] = {
        {"/d/terrain.PROJ", {"OpenProject /d/terrain.PROJ"}},
        {"/d/old.mgf", {"OpenProject /d/old.mgf"}},
        {"/d/big.mmf", {"FreeProject", "InitProject", "LoadMosaic /d/big.mmf"}},
        {"/d/p.qproj", {"LoadProjectFile /d/p.qproj"}},
        {"/d/m.qmap", {"FreeProject", "InitProject", "LoadQMAP /d/m.qmap"}},
        {"/d/h.HFF", {"ImportHeightfield /d/h.HFF"}},   // a native height-field format
        {"/d/photo.png", {"RunImportWizard /d/photo.png"}}, // not native: the wizard
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.File);
        Ops.Calls.clear();
        CommandLine(c.File);
        EXPECT_EQ(Ops.Calls, c.Expected);
        EXPECT_TRUE(Logged(std::string("Processing command line: [") + c.File + "]"));
    }
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(CmdLineFiles, FileThatCannotBeOpenedShowsTheReportsOfTheAttemptInAnErrorBox)
{
    Ops.FailWith = "CMapGroup::OpenGroup error:\r\n - Error loading project file";
    for (const std::string file : {"/d/t.proj", "/d/big.mmf", "/d/p.qproj", "/d/m.qmap", "/d/h.hff"})
        for (const bool document : {false, true})
        {
            SCOPED_TRACE(file + (document ? " as the document" : " on the command line"));
            Log.Boxes.Clear();
            Ops.Calls.clear();
            // True means that the document was dealt with, not that it opened: it is returned
            // although the opening fails and a box is shown.
            if (document)
                EXPECT_TRUE(OpenDocumentFile(Ops, file));
            else
                CommandLine(file);
            const auto boxes = Log.Boxes.Boxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Text, "M4TR cannot open the file '" + file + "'.\r\n\r\n" + Ops.FailWith);
            EXPECT_EQ(boxes[0].Style, platform::MB_ICONERROR);
            // The log gives the box style as a decimal number; 16 is MB_ICONERROR.
            EXPECT_TRUE(Logged("Notification: '" + boxes[0].Text + "', style = 16"));
        }

    // A batch file that cannot be read: nothing starts, and its own reports
    // are in the box.
    Log.Boxes.Clear();
    Ops.Calls.clear();
    CommandLine("/d/nothing.run");
    EXPECT_TRUE(Ops.Calls.empty());
    ASSERT_EQ(Log.Boxes.Count(), 1u);
    const std::string text = Log.Boxes.Boxes()[0].Text;
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the text begins with this prefix. The next check then asks for more text after it, without
    // fixing the wording of the reason.
    EXPECT_EQ(text.rfind("M4TR cannot open the file '/d/nothing.run'.\r\n\r\n", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("M4TR cannot open the file '/d/nothing.run'.\r\n\r\n").size()) << text;

    // An empty batch file says so in the box, before any run starts.
    const std::string empty = (IniDir / "empty.run").string();
    WriteFile(empty, "");
    for (const bool document : {false, true})
    {
        Log.Boxes.Clear();
        if (document)
            EXPECT_TRUE(OpenDocumentFile(Ops, empty));
        else
            CommandLine(empty);
        EXPECT_TRUE(Ops.Calls.empty());
        ASSERT_EQ(Log.Boxes.Count(), 1u);
        EXPECT_EQ(Log.Boxes.Boxes()[0].Text, "M4TR cannot open the file '" + empty + "'.\r\n\r\nLoadRUN error\r\n - '" +
                                                 empty + "' defines no batch: a batch file names each map in a line "
                                                 "\"Map definition: <file>\"");
    }
}

TEST_F(CmdLineFiles, DottedNameIsNotAProjectAndUnknownExtensionsAreReported)
{
    // The type of "my.map.proj" is taken as "map.proj", not as the part after the last dot, so it
    // does not count as a project. The same rule lets endings such as "qs.txt" and "patch.txt" be
    // types of their own.
    CommandLine("/d/my.map.proj");
    EXPECT_TRUE(Ops.Calls.empty());
    EXPECT_TRUE(Logged("CM4TRApp::ProcessDeferredCmdLine error:\r\n - unrecognised file type 'map.proj' for file "
                       "'/d/my.map.proj'"));
    const auto boxes = Log.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The box shows the bare file name, while the log line above carries the full path.
    EXPECT_EQ(boxes[0].Text, "M4TR cannot load the file 'my.map.proj' from the command line or via "
                             "drag-and-drop.\r\n\r\nThe file format 'map.proj' is not supported for this action.");
    EXPECT_EQ(boxes[0].Style, platform::MB_ICONERROR);

    // Opened as a document after start-up, the same file is "not a valid
    // project file".
    Log.Boxes.Clear();
    EXPECT_TRUE(OpenDocumentFile(Ops, "/d/my.map.proj"));
    ASSERT_EQ(Log.Boxes.Count(), 1u);
    EXPECT_EQ(Log.Boxes.Boxes()[0].Text, "The file '/d/my.map.proj' is not a valid project file");
    EXPECT_EQ(Log.Boxes.Boxes()[0].Style, platform::MB_ICONWARNING);
}

// The texture map's own list holds no image format: an image is opened
// through the formats of its map type.
TEST_F(CmdLineFiles, ImageOpensAsTheTextureMapThroughTheFormatsOfItsMapType)
{
    // A static local is initialised once per process, and the types are registered only if
    // VarID_map is not known yet, so repeating the test does not register them twice.
    static const bool maps = VARFAC_IsTypeRegistered(VarID_map) || MAPS_RegisterTypes();
    ASSERT_TRUE(maps);
    CVar* pOwnList = nullptr;
    // Creates the texture map's own format list without entries, so the first pass below meets a
    // list that exists but is empty.
    ASSERT_TRUE(Tree().GetOrCreateEx(VarID_varlist, "Formats.Project maps.Texture map", &pOwnList));
    for (const char* ext : {"jpg", "bmp"})
    {
        void* pData = nullptr;
        ASSERT_TRUE(Tree().CreateDataEx(VarID_FileConfig, (std::string("Formats.Generic maps.RGB.") + ext).c_str(),
                                        &pData));
        static_cast<CFileConfig*>(pData)->FileExt = ext;
        static_cast<CFileConfig*>(pData)->Flags = FILECFG_LOAD | FILECFG_SAVE;
    }
    CMapWrap* pTX = nullptr;
    ASSERT_TRUE(GetOrCreateMap("TX", &pTX));
    Ops.Open = true;

    // The list empty, and holding a format of the texture map's own.
    for (const bool own : {false, true})
    {
        if (own)
            AddFormat("Texture map", "m4m", true);
        for (const char* file : {"/d/photo.JPG", "/d/old.bmp"})
        {
            SCOPED_TRACE(file + std::string(own ? " beside an own format" : ""));
            Ops.Calls.clear();
            CommandLine(file);
            EXPECT_EQ(Ops.Calls, (Calls{std::string("LoadMapFile TX ") + file + " 3"}));
        }
    }
    // The message is built only when the check fails, that is, when there is at least one text, so
    // index 0 exists.
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
}

TEST_F(CmdLineFiles, LoadedMapIsShownInTheViewWhenThereIsOne)
{
    m4tr::test::RecordingView view;
    Ops.View = &view;
    CommandLine("/d/m.qmap");
    // The name shown is the one LoadQMAP returned, not one derived from the file m.qmap.
    EXPECT_EQ(view.ShownMaps(), (Calls{"Imported"}));
    Ops.FailWith = "CMapGroup::LoadQMAP error";
    CommandLine("/d/n.qmap");
    EXPECT_EQ(view.ShownMaps(), (Calls{"Imported"})) << "a map that did not load is not shown";
    // The view is local to this test and is destroyed before Ops, so the pointer is cleared before
    // it would dangle.
    Ops.View = nullptr;
}

TEST_F(CmdLineFiles, DocumentBeforeStartUpCompleteIsStoredAndHandledLater)
{
    ProgramState().InitComplete = false;
    Ops.Open = true;
    EXPECT_TRUE(OpenDocumentFile(Ops, "/d/first.proj"));
    EXPECT_TRUE(OpenDocumentFile(Ops, "/d/second.proj"));
    // FreeProject appears once per document, because Open stays true in the fake after the first.
    EXPECT_EQ(Ops.Calls, (Calls{"FreeProject", "FreeProject"})) << "an open project is freed, nothing opened";
    std::string stored;
    ASSERT_TRUE(Tree().GetItemValueA("CmdLineFile", VarID_string, &stored));
    EXPECT_EQ(stored, "/d/second.proj") << "a later file replaces an earlier one";

    Ops.Calls.clear();
    ProgramState().InitComplete = true;
    // Open is still true, yet only OpenProject is expected: the deferred path does not free the
    // project first as OpenDocumentFile does.
    ProcessDeferredCmdLine(Ops);
    EXPECT_EQ(Ops.Calls, (Calls{"OpenProject /d/second.proj"}));
}

TEST_F(CmdLineFiles, ModifiedProjectIsSavedOrKeptAsTheUserAnswers)
{
    Ops.Open = Ops.Modified = true;
    Log.Boxes.QueueAnswer(platform::IDCANCEL);
    OpenDocumentFile(Ops, "/d/a.proj");
    EXPECT_TRUE(Ops.Calls.empty()) << "cancel: the project stays";

    Log.Boxes.QueueAnswer(platform::IDYES); // save, without a path: the dialog, cancelled
    OpenDocumentFile(Ops, "/d/a.proj");
    EXPECT_EQ(Ops.Calls, (Calls{"AskProjectSavePath"}));

    Ops.Calls.clear();
    Ops.SavePath = "/d/saved.proj";
    Log.Boxes.QueueAnswer(platform::IDYES);
    OpenDocumentFile(Ops, "/d/a.proj");
    // The order protects the user's work: the project is saved before it is freed, and freed
    // before the next one opens.
    EXPECT_EQ(Ops.Calls, (Calls{"AskProjectSavePath", "SaveProjectAs /d/saved.proj", "FreeProject",
                                "OpenProject /d/a.proj"}));

    Ops.Calls.clear();
    // With a path known, the save goes straight to SaveProject; SavePath is still set from the
    // step before, but the dialog is not asked.
    Ops.HasPath = true;
    Log.Boxes.QueueAnswer(platform::IDYES);
    OpenDocumentFile(Ops, "/d/a.proj");
    EXPECT_EQ(Ops.Calls, (Calls{"SaveProject", "FreeProject", "OpenProject /d/a.proj"}));

    Ops.Calls.clear();
    Log.Boxes.QueueAnswer(platform::IDNO);
    OpenDocumentFile(Ops, "/d/a.mmf");
    // The first FreeProject closes the open project for the new document, the second belongs to
    // the mosaic route, which starts with FreeProject and InitProject. No save call comes before
    // them, as the answer was No.
    EXPECT_EQ(Ops.Calls, (Calls{"FreeProject", "FreeProject", "InitProject", "LoadMosaic /d/a.mmf"}));
}

// A mesh format is written by an export but never read: the file is refused
// in one box before a wizard, a new project or a save question starts, and
// an open project stays as it is.
TEST_F(CmdLineFiles, FormatThatIsOnlyWrittenIsRefusedBeforeAnythingStarts)
{
    const std::string path = "Formats.Project maps.Heightfield.obj";
    void* pData = nullptr;
    ASSERT_TRUE(Tree().CreateDataEx(VarID_FileConfig, path.c_str(), &pData));
    static_cast<CFileConfig*>(pData)->FileExt = "obj";
    // Without FILECFG_LOAD the format can be written but not read, which is what leads to the
    // refusal.
    static_cast<CFileConfig*>(pData)->Flags = FILECFG_SAVE;

    // An open, modified project would normally bring up the save question, so its absence shows
    // that the format is checked earlier.
    Ops.Open = Ops.Modified = true;
    CommandLine("/d/mesh.OBJ");
    OpenDocumentFile(Ops, "/d/mesh.obj");
    EXPECT_TRUE(Ops.Calls.empty());
    ASSERT_EQ(Log.Boxes.Count(), 2u) << "one box each, and no save question";
    for (const auto& box : Log.Boxes.Boxes())
    {
        EXPECT_EQ(box.Style, platform::MB_ICONERROR);
        // The search text stops after "mesh." because the two files differ in the case of their
        // extension. The format itself is named 'obj' in both boxes.
        EXPECT_NE(box.Text.find("cannot open the file 'mesh."), std::string::npos) << box.Text;
        EXPECT_NE(box.Text.find("writes files of the 'obj' format"), std::string::npos) << box.Text;
    }
}

TEST_F(CmdLineFiles, NoProjectObjectMeansNothingIsDone)
{
    Ops.Project = false;
    CommandLine("/d/terrain.proj");
    OpenDocumentFile(Ops, "/d/terrain.proj");
    EXPECT_TRUE(Ops.Calls.empty());
    EXPECT_EQ(Log.Boxes.Count(), 0u);
}

TEST_F(CmdLineFiles, ScriptsAndGraphsGoToTheirPluginsByName)
{
    CommandLine("/d/a.py");
    CommandLine("/d/b.qs");
    CommandLine("/d/c.qgraph");
    // The boxes of the three files add up in the order of the calls; each kind of file has its own
    // message when its plug-in is absent.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"rjPython plugin not found",
                                                    "'QelScript.RunScriptFile' function not found",
                                                    "QelGraph plugin not found"}));

    FakeFunctionRegistry registry;
    std::string given;
    // The script function gets its file in an argument list named "args", under "FileName", and a
    // null result pointer, so a real function of this name must cope with having nowhere to put a
    // result.
    registry.Add("QelScript.RunScriptFile", [&](CVar* pArgs, CVar* pRval) {
        EXPECT_EQ(pRval, nullptr);
        EXPECT_EQ(pArgs->GetName(), "args");
        EXPECT_TRUE(pArgs->GetList()->GetItemValueA("FileName", VarID_string, &given));
        return true;
    });
    // The reference is read after a second function has been added, so Add must return references
    // that later additions leave valid.
    auto& load = registry.Add("QelGraph.LoadGraphFile");
    auto& show = registry.Add("QelGraph.ShowWnd");
    CommandLine("/d/s.qs.txt");
    EXPECT_EQ(given, "/d/s.qs.txt");
    CommandLine("/d/g.qgraph");
    EXPECT_EQ(load.Calls, 1);
    EXPECT_EQ(show.Calls, 1);
}

TEST_F(CmdLineFiles, PatchFileIsAppliedOnlyWhenConfirmed)
{
    const fs::path patch = Root / "p.patch.txt";
    WriteFile(patch, "garbage that is not a patch line\r\n");
    Log.Boxes.QueueAnswer(platform::IDNO);
    CommandLine(patch.string());
    // Comparing the whole list also proves that no second box, such as a report about the
    // unreadable content, came after the question.
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Are you really sure you want to apply the patch file '" + patch.string() +
                                        "'?"}))
        << "no answer but Yes applies anything, and nothing follows";
}

TEST_F(CmdLineFiles, PluginFileIsInstalledAsThePluginListSays)
{
    // HOST_RegisterTypes runs only if the plug-in type is not registered yet.
    ASSERT_TRUE(VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes());
    const fs::path ext = ExeDir / "Extensions";
    const std::string extDir = ext.string();
    const std::string file = extDir + "/kvRoads_x64.qel";
    fs::create_directories(ext);
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before it is used.
    std::ofstream(file) << "stands in for a plug-in file";
    CM4TRApp& app = theApp();
    CExtManager manager;
    manager.RegisterHostFunctions();
    // The application holds a plain pointer to this local manager, so it is set back to null
    // before the test ends.
    app.ExtManager = &manager;
    // Returns the file name stored for a plug-in, or "(not listed)" when the tree has no such
    // item, so one comparison covers both the presence and the value.
    const auto listed = [](const std::string& name) {
        std::string fileName;
        const bool found =
            Tree().GetItemValueA(("Extensions.DllInfo." + name + ".FileName").c_str(), VarID_string, &fileName);
        return found ? fileName : std::string("(not listed)");
    };
    // Being listed in the settings and being loaded are separate facts; this one asks the manager
    // whether it holds a handle under the plug-in's name.
    const auto loaded = [&manager](const char* name) {
        CVarList* handles = nullptr;
        return manager.GetDllHandleList(&handles) && handles && handles->FindItemA(name) >= 0;
    };
    const auto list = [](const std::string& name, const std::string& fileName) {
        ASSERT_TRUE(Tree().SetItemValueA(("Extensions.DllInfo." + name + ".FileName").c_str(), VarID_string,
                                         &fileName));
    };

    // Listed with this very file: nothing changes.
    list("kvRoads_x64", "sub/../kvRoads_x64.qel");
    // The stored name and the given path differ as text. They meet only when the name is taken
    // relative to the Extensions folder and "sub/.." is folded away. The stored spelling is then
    // left as it was.
    CommandLine(file);
    EXPECT_EQ(listed("kvRoads_x64"), "sub/../kvRoads_x64.qel");
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Plugin 'kvRoads_x64' is already installed."}));

    // Listed with another file: replaced after confirmation, loaded only
    // after a restart.
    Log.Boxes.Clear();
    list("kvRoads_x64", "/elsewhere/kvRoads_x64.qel");
    Log.Boxes.QueueAnswer(platform::IDYES);
    CommandLine(file);
    // The new entry is relative to the Extensions folder: "<ExeDir>/Extensions/kvRoads_x64.qel" is
    // stored as "kvRoads_x64.qel".
    EXPECT_EQ(listed("kvRoads_x64"), "kvRoads_x64.qel");
    EXPECT_FALSE(loaded("kvRoads_x64"));
    // The first box is the question, the second the result.
    ASSERT_EQ(Log.Boxes.Count(), 2u);
    EXPECT_EQ(BoxTexts()[1], "Plugin loaded OK. M4TR will now restart.");
    EXPECT_TRUE(app.RestartOnExit);
    EXPECT_EQ(app.RestartArgv, (std::vector<std::string>{ExeDir.string() + "/M4TR_x64", "/restart"}));
    // The restart asks the main window to close once; the arguments above are what the program is
    // to be started with afterwards.
    EXPECT_EQ(App.Closes, 1);

    // A new plug-in refused at the question: nothing changes.
    app.CancelRestart();
    // Clears the restart left pending by the replacement, so that the later check for no restart
    // speaks only of the new plug-in.
    Log.Boxes.Clear();
    // A real plug-in is needed from here on, since the accepted case below actually loads it; the
    // text file used above would not do.
    fs::copy_file(m4tr::test::BinaryDir() / "tests" / "host_plugins" / "Probe_x64.qel", ext / "New_x64.qel");
    Log.Boxes.QueueAnswer(platform::IDNO);
    CommandLine(extDir + "/New_x64.qel");
    EXPECT_EQ(listed("New_x64"), "(not listed)");
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Please confirm loading of new plugin 'New_x64'."}));

    // A new plug-in accepted and loaded in this session.
    Log.Boxes.Clear();
    Log.Boxes.QueueAnswer(platform::IDYES);
    CommandLine(extDir + "/New_x64.qel");
    EXPECT_EQ(listed("New_x64"), "New_x64.qel");
    EXPECT_TRUE(loaded("New_x64"));
    EXPECT_EQ(BoxTexts().back(), "Plugin loaded OK.");
    EXPECT_FALSE(app.RestartOnExit);

    // One that does not load is taken off the list again and the program
    // restarts.
    Log.Boxes.Clear();
    std::ofstream(ext / "Bad_x64.qel") << "no plug-in at all";
    Log.Boxes.QueueAnswer(platform::IDYES);
    CommandLine(extDir + "/Bad_x64.qel");
    // The failed plug-in must not stay listed. Its entry is gone even though the user had agreed
    // to it.
    EXPECT_EQ(listed("Bad_x64"), "(not listed)");
    EXPECT_EQ(BoxTexts().back(), "Plugin installation failed. M4TR will now restart.");
    EXPECT_TRUE(app.RestartOnExit);

    // The plug-ins are shut down before they are released, and the application lets go of the
    // manager last, while it still exists.
    manager.ShutdownDlls();
    manager.ReleaseDlls();
    app.ExtManager = nullptr;
}
