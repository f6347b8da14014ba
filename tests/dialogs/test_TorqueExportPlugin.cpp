// The TER plug-in's interactive exports, loaded through the extension
// manager and called by their registered names as the program's menus call
// them; the export dialog driven through its real controls and rendered to
// a PNG under the build folder.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>

#include "DialogTestSupport.h"
#include "../project/PluginTestEnv.h"
#include "../project/ScriptRunnerStandIn.h"
#include "app/SchemesFile.h"
#include "app/ServiceTypes.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/FunctionCalls.h"
#include "host/HostFunctionTable.h"
#include "host/HostMapsShell.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/widgets/ShellLinkCtrl.h"
#include "project/CMapGroup.h"
#include "project/HostFn_Common.h"
#include "project/ProjectHostShell.h"
#include "support/TestMapsShell.h"
#include "support/gui/RecordingWindows.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramSeams.h"
#include "ui/view/M4TRView.h"
#include "ui/view/Palettes.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"
#include "vars/dialogs/VarUI.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// The numbers are the only link between the tests and the dialog's controls: the helpers look
// controls up by id, so an id changed in the plug-in's dialog must be changed here too.
enum TedIds
{
    TED_FILE = 5000,
    TED_TEXPATH = 5002,
    TED_AUTO = 5003,
    TED_GAMEDIR = 5004,
    TED_MIS = 5007,
    TED_MTL = 5008,
    TED_WATER = 5009,
    TED_SPLIT = 5010,
    TED_TILES = 5024,
    TED_SIZE = 5025,
};

// Binary mode keeps the \r\n line ends and the raw bytes as they were written, which the
// comparisons of mission text and terrain samples rely on. A file that cannot be opened gives an
// empty string, not an error, so a missing mission file shows up as text not found.
std::string TedRead(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The project as the plug-in host sees it, with the program's own editor of
// host variables (the file choices).
class TedHostShell : public CProjectHostShell
{
  public:
    // An empty title is passed on as a null pointer, not as an empty string. The import's file
    // choice is expected to come up as a real chooser, which the tests then drive like any other
    // dialog.
    bool EditVarUI(CVar& var, const std::string& title, CVarList* pOptions) override
    {
        return VarUI_EditVar(&var, title.empty() ? nullptr : title.c_str(), pOptions);
    }
};

// The fixture sets up one project, one plug-in manager and one game folder for each test. A test
// fills the project with MakeProject, has Run call an export or import while a step works the
// dialog, then checks the boxes that were shown, the files under Game and the stored settings.
// SetUp installs pointers to members of this object in program-wide places, and TearDown has to
// take them out before the object goes.
class TorqueExportPlugin : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Skipping returns from SetUp at once, before anything below is made. Googletest still
        // calls TearDown then, so m_PreviousRegistry and m_Project must start out null.
        for (const char* name : {"M4TRio_Image", "M4TRio_ZevoveDAV"})
            if (const std::string missing = LoadedPlugins::Missing({name}); !missing.empty())
                GTEST_SKIP() << "the plug-in " << name << " is not built: " << missing;
        // Registration lasts for the whole process, so the static runs it once, for the first test
        // that gets here. Each part first asks whether another fixture in the same program has
        // already registered it, and the result, good or bad, is kept for the tests that follow.
        static const bool registered =
            (VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes()) &&
            (VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes()) &&
            (HOSTFN_GetProvided("application.GetPath") || PROJECT_RegisterHostFunctions());
        ASSERT_TRUE(registered);
        const fs::path temp = Env->Env.Root() / "temp";
        fs::create_directories(temp);
        // Without an option, permissions replaces the mode: the owner gets full access and group
        // and others get none.
        fs::permissions(temp, fs::perms::owner_all);
        ProgramState().TempDir = temp.string();
        // The project must exist before the first call of Group(), which dereferences this pointer
        // without a check.
        m_Project = std::make_unique<ScopedProject>();
        Maps.Project = true;
        InstallMapsShell(&Maps);
        InstallHostShell(&m_HostShell);
        ASSERT_TRUE(Plugins.Load(Env->Env.Root(), {"M4TRio_Image", "M4TRio_ZevoveDAV"}));
        // The registry in force is saved before the plug-in manager takes its place, so that
        // TearDown can put it back. While the manager is installed, functions called by name are
        // looked up among the loaded plug-ins.
        m_PreviousRegistry = GetFunctionRegistry();
        SetFunctionRegistry(Plugins.Manager());
        ASSERT_TRUE(Group().InitMapList());
        ASSERT_TRUE(Group().InitGroup());
        // The local settings, where the dialog remembers its choices.
        const std::string language = "en-au";
        ASSERT_TRUE(SetAppValue("Local.Language", VarID_string, &language));
        // Only the game folder itself is made. The data and terrain folders below it are left to
        // the export, or to a test that wants them there beforehand.
        Game = Env->Env.Root() / "Game";
        fs::create_directories(Game);
    }
    void TearDown() override
    {
        // The old registry goes back before the plug-ins are unloaded, so the program is not left
        // with a registry whose plug-ins are gone. The shells are taken out next, and the project
        // is released while the base fixture is still up.
        SetFunctionRegistry(m_PreviousRegistry);
        Plugins.Unload();
        InstallMapsShell(nullptr);
        InstallHostShell(nullptr);
        m_Project.reset();
        DialogTest::TearDown();
    }
    // Valid from the middle of SetUp until TearDown resets the project.
    CMapGroup& Group() { return m_Project->Group(); }

    // A 256 x 256 field from 0 m (left) to 100 m (right), one alpha layer.
    void MakeProject()
    {
        CMapWrap* pHF = nullptr;
        ASSERT_TRUE(GetOrCreateMap("HF", &pHF));
        ASSERT_TRUE(pHF->InitMap(256, 256, MAPTYPE_HF, 1.0f, false));
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
            {
                // Height depends on the column alone: column 0 is 0 m, column 128 is 50.196 m and
                // column 255 is exactly 100 m. The tests work out the expected lowest sample, the
                // spawn height and the right edge from this formula, so a change here changes
                // their numbers.
                const float v = static_cast<float>(x) * 100.0f / 255.0f;
                ASSERT_TRUE(pHF->SetPixel(x, y, &v));
            }
        CMapWrap* pAlpha = nullptr;
        ASSERT_TRUE(GetOrCreateMap("Alpha_1", &pAlpha));
        // The alpha map gets a size and a type but no pixels of its own here. The import test
        // later marks this map busy to hold up the freeing of the project.
        ASSERT_TRUE(pAlpha->InitMap(256, 256, MAPTYPE_RGBA, 1.0f, false));
        auto& s = Group().Settings();
        SetOneTexturedAlphaLayer(s, (Env->Env.Root() / "grass.png").string());
    }

    // Runs the registered command; the dialog step drives the dialog.
    bool Run(const char* name, const ModalDriver::Step& step)
    {
        // The step has to be queued before the command is called, because the call does not return
        // until its modal dialog has closed.
        ModalDriver driver;
        driver.Then(step);
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc(name);
        // EXPECT is used because the function returns a bool, and an ASSERT macro can only leave a
        // void function. The next line therefore tests the pointer again before it is used.
        EXPECT_NE(pFunc, nullptr) << name;
        // The result says that the command ran, not that a file was written: the tests expect true
        // after a cancelled dialog as well.
        const bool called = pFunc && pFunc->CallFunction(nullptr, nullptr);
        // Fails when the dialog never came up. Without this check the expectations inside the step
        // would be passed over in silence.
        EXPECT_TRUE(driver.Done());
        return called;
    }

    // The texts stand in the order the boxes were shown, so tests can index them, and include
    // those of questions as well as reports.
    std::vector<std::string> BoxTexts()
    {
        return Boxes().Texts();
    }

    LoadedPlugins Plugins;
    fs::path Game;
    // Its Point member is a hook that is called with the name of a place in the map code. The
    // import test uses it to act while a map is waiting to be freed.
    TestMapsShell<CHostMapsShell> Maps;

    // The boxes recorded as the fixture's recorder does; the question whose
    // text is given first runs the action (a moment the test needs to act
    // in), then takes its answer.
    class BoxesWith final : public platform::IMessageBoxSink
    {
      public:
        // The current sink is read in the initialiser list, before the body installs this object.
        // The other way round, m_Recorder would point at this object and Show would call itself
        // without end.
        BoxesWith(std::string text, std::function<void()> action)
            : m_Text(std::move(text)), m_Action(std::move(action)), m_Recorder(platform::GetMessageBoxSink())
        {
            platform::SetMessageBoxSink(this);
        }
        // Puts back the sink that was found at construction, so nested objects of this class must
        // go in the reverse order of their making.
        ~BoxesWith() override { platform::SetMessageBoxSink(m_Recorder); }
        // The program holds the address of this very object, and a copy's destructor would put the
        // old sink back too early.
        BoxesWith(const BoxesWith&) = delete;
        BoxesWith& operator=(const BoxesWith&) = delete;
        int Show(const std::string& text, const std::string& caption, unsigned style) override
        {
            // The action is moved out of m_Action before it is called, so it runs at most once,
            // even if the same question comes again or is raised from within the action.
            if (text == m_Text && m_Action)
                std::exchange(m_Action, nullptr)();
            // The recorder still stores the text and gives the answer, so Boxes() and QueueAnswer
            // work as they do without this class.
            return m_Recorder->Show(text, caption, style);
        }

      private:
        std::string m_Text;
        std::function<void()> m_Action;
        // Not owned. The recorder must outlive this object, which calls it for each box.
        platform::IMessageBoxSink* m_Recorder;
    };

  private:
    IFunctionRegistry* m_PreviousRegistry = nullptr;
    std::unique_ptr<ScopedProject> m_Project;
    TedHostShell m_HostShell;
};
} // namespace

// The dialog is opened with no remembered choices but with a file name in the project's settings.
// It is checked field by field, changed a little and then cancelled, which must leave the settings
// as they were.
TEST_F(TorqueExportPlugin, FirstUseOpensWithTheDefaultsAndTheProjectsLastFileName)
{
    MakeProject();
    // Backslashes and two dots are chosen on purpose: the dialog should show forward slashes, and
    // the two dots show where the name is cut for the texture folder.
    const std::string last = "C:\\Game\\data\\old.map.ter";
    ASSERT_TRUE(Group().Settings().Set("ZevoveDAV.FileName", VarID_string, &last));
    const bool done = Run("Torque.M4TRio_ZevoveDAV.TGEA.ExportTer5_UI",
                          [&](wxDialog& dlg)
                          {
                              EXPECT_EQ(dlg.GetTitle(), "Export to Torque TER");
                              EXPECT_EQ(TextOf(&dlg, TED_FILE), "C:/Game/data/old.map.ter");
                              // The texture folder takes the file name up to its first dot, so
                              // old.map.ter gives old. It is put under ../terrains/ although the
                              // file itself lies in a folder called data.
                              EXPECT_EQ(TextOf(&dlg, TED_TEXPATH), "../terrains/old");
                              // Greyed because the automatic path is ticked. Clearing that tick
                              // further down must enable the field.
                              EXPECT_FALSE(IsEnabled(&dlg, TED_TEXPATH));
                              EXPECT_EQ(TextOf(&dlg, TED_GAMEDIR), "");
                              for (int id : {TED_AUTO, TED_MIS, TED_MTL, TED_WATER})
                                  EXPECT_TRUE(platform::gui::IsDlgButtonChecked(&dlg, id)) << id;
                              EXPECT_FALSE(platform::gui::IsDlgButtonChecked(&dlg, TED_SPLIT));
                              // With a field of 256 x 256 the tests expect nothing to split and
                              // nothing to choose: the size list holds the single entry 256 and is
                              // disabled too.
                              EXPECT_FALSE(IsEnabled(&dlg, TED_SPLIT));
                              EXPECT_FALSE(IsEnabled(&dlg, TED_SIZE));
                              auto* sizes = platform::gui::GetDlgItemAs<wxChoice>(&dlg, TED_SIZE);
                              ASSERT_NE(sizes, nullptr);
                              ASSERT_EQ(sizes->GetCount(), 1u);
                              EXPECT_EQ(sizes->GetStringSelection(), "256");
                              EXPECT_EQ(TextOf(&dlg, TED_TILES), "");
                              // The link is found by its window name. The cast gives null if a
                              // window of another class has that name.
                              auto* link = dynamic_cast<CShellLinkCtrl*>(dlg.FindWindowByName("ShellLinkCtrl"));
                              ASSERT_NE(link, nullptr);
                              EXPECT_EQ(link->GetWindowText(), "On-line help");
                              EXPECT_TRUE(link->HasTarget());
                              // The link's top edge must lie in the lowest quarter of the dialog,
                              // so 301 or more in a client area 400 high.
                              EXPECT_GT(link->GetPosition().y, dlg.GetClientSize().y * 3 / 4);
                              // The texture path follows every keystroke.
                              TypeText(&dlg, TED_FILE, "My Map");
                              // A name without a dot is taken whole, with its space.
                              EXPECT_EQ(TextOf(&dlg, TED_TEXPATH), "../terrains/My Map");
                              EXPECT_FALSE(SaveSnapshot(&dlg, "CTorqueExportDlg").empty());
                              // Unticked, the path is the user's.
                              SetCheck(&dlg, TED_AUTO, false);
                              EXPECT_TRUE(IsEnabled(&dlg, TED_TEXPATH));
                              // The step must close the dialog itself, otherwise the modal loop
                              // and with it Run would not end.
                              Click(&dlg, platform::IDCANCEL);
                          });
    EXPECT_TRUE(done);
    EXPECT_TRUE(Boxes().Boxes().empty());
    // Cancelled: nothing remembered.
    CVar* pPresets = nullptr;
    // The TGEA export keeps its choices under v5, the TGE export under v3. Here the whole v5
    // branch must be absent, not only empty.
    EXPECT_FALSE(SettingsTree().GetItemA("Local.Plugins.M4TRio_ZevoveDAV.v5", &pPresets));
}

TEST_F(TorqueExportPlugin, FilesOutsideTheGameFolderAreRefusedAndTheDialogStaysOpen)
{
    MakeProject();
    // The folder's name begins with the name of the game folder. A comparison of the bare strings
    // would take GameData/x.ter for a file inside Game.
    fs::create_directories(Env->Env.Root() / "GameData");
    const std::string game = Game.string();
    const bool done = Run("Torque.M4TRio_ZevoveDAV.TGE.ExportTer3_UI",
                          [&](wxDialog& dlg)
                          {
                              // The slash at the end is typed on purpose. The messages checked
                              // below name the folder without it, so the dialog has to trim it.
                              TypeText(&dlg, TED_GAMEDIR, game + "/");
                              // The second path starts with the game folder as text but leaves it
                              // through the two dots, so it is refused only if the path is
                              // resolved before the comparison.
                              for (const fs::path& outside :
                                   {Env->Env.Root() / "GameData" / "x.ter", Game / ".." / "x.ter"})
                              {
                                  TypeText(&dlg, TED_FILE, outside.string());
                                  Click(&dlg, platform::IDOK);
                                  EXPECT_TRUE(dlg.IsShown());
                              }
                              // Inside, but with a texture path of its own.
                              TypeText(&dlg, TED_FILE, "x");
                              // The tick has to go first, because the texture path cannot be
                              // edited while it is automatic.
                              SetCheck(&dlg, TED_AUTO, false);
                              TypeText(&dlg, TED_TEXPATH, "/abs");
                              Click(&dlg, platform::IDOK);
                              EXPECT_TRUE(dlg.IsShown());
                              // The completed name stays in the field although this OK was refused
                              // for the texture path.
                              EXPECT_EQ(TextOf(&dlg, TED_FILE), game + "/data/terrains/x.ter");
                              Click(&dlg, platform::IDCANCEL);
                          });
    EXPECT_TRUE(done);
    const std::vector<std::string> texts = BoxTexts();
    // One box for each refused OK: two for the file, then one for the texture path.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2], "Please enter a relative texture path.");
    // A result of 0 from rfind with start 0 means that the text begins with the given words. The
    // file name that follows is left out of the comparison.
    for (const std::string& text : {texts[0], texts[1]})
        EXPECT_EQ(text.rfind("Terrain files must be exported into your game folder, or a subdirectory "
                             "thereof.\r\n\r\nGame folder is:\r\n" +
                                 game + "\r\n\r\nCurrent file name is:\r\n",
                             0),
                  0u)
            << text;
    EXPECT_FALSE(fs::exists(Env->Env.Root() / "GameData" / "x.ter"));
}

TEST_F(TorqueExportPlugin, ATgeTexturePathOutsideTheGameFolderIsRefusedBeforeAnyFolderIsMade)
{
    MakeProject();
    const std::string game = Game.string();
    // The file lies directly in the game folder, not in data/terrains. The automatic path
    // ../terrains/x therefore climbs out of Game and ends in a terrains folder beside it.
    const fs::path file = Game / "x.ter";
    const bool done = Run("Torque.M4TRio_ZevoveDAV.TGE.ExportTer3_UI",
                          [&](wxDialog& dlg)
                          {
                              TypeText(&dlg, TED_GAMEDIR, game);
                              TypeText(&dlg, TED_FILE, file.string());
                              EXPECT_EQ(TextOf(&dlg, TED_TEXPATH), "../terrains/x");
                              Click(&dlg, platform::IDOK);
                              EXPECT_TRUE(dlg.IsShown());
                              EXPECT_FALSE(SaveSnapshot(&dlg, "CTorqueExportDlg_TexturesOutsideGame").empty());
                              Click(&dlg, platform::IDCANCEL);
                          });
    EXPECT_TRUE(done);
    const std::vector<std::string> texts = BoxTexts();
    // A single box means the refusal came without a question about creating the texture folder
    // first.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Textures must be exported into your game folder, or a subdirectory thereof.\r\n\r\nGame "
                        "folder is:\r\n" +
                            game + "\r\n\r\nTexture folder is:\r\n" +
                            (Env->Env.Root() / "terrains" / "x").string());
    // The parent folder is tested, so even a half-made texture path would be noticed.
    EXPECT_FALSE(fs::exists(Env->Env.Root() / "terrains"));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(TorqueExportPlugin, TgeaExportWritesTheTerAndMissionFilesAndRemembersTheChoices)
{
    MakeProject();
    const std::string game = Game.string();
    // The answer must be waiting before the command runs, because the question appears while OK is
    // being handled.
    Boxes().QueueAnswer(platform::IDYES); // create the texture folder
    const bool done = Run("Torque.M4TRio_ZevoveDAV.TGEA.ExportTer5_UI",
                          [&](wxDialog& dlg)
                          {
                              TypeText(&dlg, TED_GAMEDIR, game);
                              TypeText(&dlg, TED_FILE, "My Map");
                              SetCheck(&dlg, TED_MTL, false);
                              Click(&dlg, platform::IDOK);
                          });
    EXPECT_TRUE(done) << Env->ReadLog();
    // For TGEA a bare name goes to scriptsAndAssets/data/terrains, where the TGE export uses
    // data/terrains.
    const fs::path folder = Game / "scriptsAndAssets" / "data" / "terrains";
    const fs::path ter = folder / "My Map.ter";
    ASSERT_TRUE(fs::exists(ter)) << Env->ReadLog();
    // The texture path ../terrains/My Map starts from the terrain file's folder, so it goes up to
    // data and back down into terrains/My Map.
    EXPECT_TRUE(fs::is_directory(Game / "scriptsAndAssets" / "data" / "terrains" / "My Map"));
    const std::string bytes = TedRead(ter);
    ASSERT_GT(bytes.size(), 5u);
    EXPECT_EQ(bytes[0], 5);
    // 0 m lifted by 16 m: the lowest sample is 512.
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]) | (static_cast<uint8_t>(bytes[2]) << 8), 512);

    const std::string mission = TedRead(folder / "My Map.mis");
    EXPECT_NE(mission.find("\t\tterrainFile = \"./My Map.ter\";\r\n"), std::string::npos);
    EXPECT_NE(mission.find("\tnew WaterBlock() {\r\n\t\tposition = \"0 0 16.000000\";\r\n"), std::string::npos);
    char spawn[64];
    // The spawn point stands at the height of column 128, the middle of the field: 50.196 m, plus
    // the lift of 16 m, plus 5 m above the ground, about 71.196. The sum is written in float, as
    // the text must match to six decimals.
    std::snprintf(spawn, sizeof spawn, "\t\t\tposition = \"0 0 %f\";\r\n", 128.0f * 100.0f / 255.0f + 16.0f + 5.0f);
    EXPECT_NE(mission.find(spawn), std::string::npos) << spawn;
    // The closing line is 26 characters long and must be the very end of the file, with no line
    // break after it.
    EXPECT_EQ(mission.substr(mission.size() - 26), "//--- OBJECT WRITE END ---");

    const std::vector<std::string> texts = BoxTexts();
    // Only the question about the folder and the final report are expected. No mission file was
    // there before, so none is asked about.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("The textures will be exported to the following folder:", 0), 0u);
    EXPECT_EQ(texts[1], "Torque TER export succeeded!");

    std::string stored;
    EXPECT_TRUE(Group().Settings().Get("ZevoveDAV.FileName", VarID_string, &stored));
    // The project remembers the completed path, not the short name that was typed.
    EXPECT_EQ(stored, ter.string());
    std::string gameDir;
    EXPECT_TRUE(GetAppValue("Local.Plugins.M4TRio_ZevoveDAV.v5.GameDir", VarID_string, &gameDir));
    EXPECT_EQ(gameDir, game);
    // Starts as true so that a value left unread cannot pass for the stored false.
    bool materials = true;
    EXPECT_TRUE(
        GetAppValue("Local.Plugins.M4TRio_ZevoveDAV.v5.ExportMtlFlag", VarID_bool, &materials));
    EXPECT_FALSE(materials);
    std::string script;
    EXPECT_TRUE(Group().Settings().Get("ZevoveDAV.HeightfieldScript", VarID_string, &script));
    // The double backslash in the source stands for one backslash followed by the letter t, so the
    // script is expected to be stored with its tabs written out as escapes.
    EXPECT_EQ(script.rfind("General\\tTab_general", 0), 0u);
}

TEST_F(TorqueExportPlugin, CancellingTheImportsFileChoiceLeavesTheProjectAlone)
{
    MakeProject();
    const bool done = Run("Torque.M4TRio_ZevoveDAV.ImportTerUI",
                          [](wxDialog& chooser)
                          {
                              // The import opens with a file chooser, not with a dialog of the
                              // plug-in's own, and it is ended directly with the cancel code.
                              EXPECT_NE(dynamic_cast<wxFileDialog*>(&chooser), nullptr);
                              chooser.EndModal(wxID_CANCEL);
                          });
    EXPECT_TRUE(done);
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetMap("HF", &pHF));
    float v = 0.0f;
    // Column 255 holds the field's highest value, exactly 100 m, so a replaced or cleared field
    // would show here.
    ASSERT_TRUE(pHF->GetPixel(255, 0, &v));
    EXPECT_FLOAT_EQ(v, 100.0f);
    EXPECT_TRUE(Boxes().Boxes().empty());
}

TEST_F(TorqueExportPlugin, TheMainFramesTorquePopUpRunsTheTgeaExportThroughTheDialog)
{
    MakeProject();
    // The script plug-in's runner: the pop-up's one-line script calls the
    // export by name.
    ASSERT_TRUE(InstallOneLineScriptRunner(*Plugins.Manager()));
    ProgramState().InitComplete = true;
    auto* frame = new CMainFrame;
    ProgramObjects().MainFrame = frame;
    std::vector<std::pair<int, std::string>> offered;
    // Stands in for the pop-up menu: it notes the entries offered and returns the id of the chosen
    // one. It refers to a local variable, so it is taken out again before the test ends.
    TestWindows().PopupChooser = [&offered](const std::vector<std::pair<int, std::string>>& entries)
    {
        offered = entries;
        return 33144; // "Export to TGEA legacy terrain"
    };
    const std::string game = Game.string();
    // Run is not used here, because the export has to be reached through the frame's command. The
    // driver is set up the same way, before the call that blocks.
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& dlg)
        {
            EXPECT_EQ(dlg.GetTitle(), "Export to Torque TER");
            TypeText(&dlg, TED_GAMEDIR, game);
            TypeText(&dlg, TED_FILE, "island");
            SetCheck(&dlg, TED_MTL, false);
            Click(&dlg, platform::IDOK);
        });
    Boxes().QueueAnswer(platform::IDYES); // create the texture folder
    // The whole chain runs inside this call: the pop-up, the script, the export and its dialog.
    EXPECT_TRUE(frame->RunCommand(313));
    EXPECT_TRUE(driver.Done());
    TestWindows().PopupChooser = nullptr;
    // The frame is taken out of the program's objects before it is destroyed, so nothing can reach
    // it through them while it goes.
    ProgramObjects().MainFrame = nullptr;
    frame->Destroy();
    ProgramState().InitComplete = false;

    // The comparison covers the ids, the labels and their order.
    EXPECT_EQ(offered, (std::vector<std::pair<int, std::string>>{{33141, "Export to T3D"},
                                                                 {33143, "Export to TGEA MegaTerrain"},
                                                                 {33144, "Export to TGEA legacy terrain"},
                                                                 {33145, "Export to TGE"}}));
    const fs::path folder = Game / "scriptsAndAssets" / "data" / "terrains";
    EXPECT_TRUE(fs::exists(folder / "island.ter")) << Env->ReadLog();
    const std::string mission = TedRead(folder / "island.mis");
    EXPECT_NE(mission.find("\t\tterrainFile = \"./island.ter\";\r\n"), std::string::npos) << Env->ReadLog();
    EXPECT_EQ(BoxTexts().back(), "Torque TER export succeeded!");
}

TEST_F(TorqueExportPlugin, TgeExportAsksBeforeReplacingAMissionFileAndNamesItUpToTheLastDot)
{
    MakeProject();
    const fs::path folder = Game / "data" / "terrains";
    fs::create_directories(folder / "my"); // the texture folder
    // Another terrain's mission file that a cut at the first dot would hit.
    const fs::path other = folder / "my.mis";
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    std::ofstream(other) << "other";
    const fs::path mission = folder / "my.map.mis";
    const std::string game = Game.string();
    // Runs one full export. Without an answer no question is expected and one box must appear;
    // with an answer there must be two, the question about the mission file and then the report.
    // The boxes are cleared first, so each count belongs to its own export.
    auto exportOnce = [&](std::optional<int> answer)
    {
        Boxes().Clear();
        if (answer)
            Boxes().QueueAnswer(*answer); // replace the mission file?
        const bool done = Run("Torque.M4TRio_ZevoveDAV.TGE.ExportTer3_UI",
                              [&](wxDialog& dlg)
                              {
                                  TypeText(&dlg, TED_GAMEDIR, game);
                                  TypeText(&dlg, TED_FILE, "my.map.ter");
                                  // The two names are cut at different places: my.map.ter gives
                                  // the texture folder my, cut at the first dot, but the mission
                                  // file my.map.mis, cut at the last.
                                  EXPECT_EQ(TextOf(&dlg, TED_TEXPATH), "../terrains/my");
                                  SetCheck(&dlg, TED_MTL, false);
                                  Click(&dlg, platform::IDOK);
                              });
        EXPECT_TRUE(done) << Env->ReadLog();
        EXPECT_EQ(BoxTexts().size(), answer ? 2u : 1u);
        EXPECT_EQ(BoxTexts().back(), "Torque TER export succeeded!");
        if (answer)
        {
            EXPECT_NE(BoxTexts()[0].find("already exists. Overwrite it?"), std::string::npos) << BoxTexts()[0];
        }
    };

    exportOnce(std::nullopt);
    EXPECT_TRUE(fs::exists(folder / "my.map.ter"));
    const std::string text = TedRead(mission);
    EXPECT_NE(text.find("\t\tterrainFile = \"./my.map.ter\";\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\tposition = \"0 0 16.000000\";\r\n\t\trotation"), std::string::npos);
    EXPECT_NE(text.find("\t\ttile = \"0\";"), std::string::npos);

    // Marks the mission file with text of its own, so it can be told afterwards whether the export
    // wrote over it.
    std::ofstream(mission) << "mine";
    // Declining keeps the mission file only: the export itself still goes on and ends with its
    // success report.
    exportOnce(platform::IDNO);
    EXPECT_EQ(TedRead(mission), "mine");
    exportOnce(platform::IDYES);
    // Replacing must give the same text as the first export, with nothing left of the old file.
    EXPECT_EQ(TedRead(mission), text);
    EXPECT_EQ(TedRead(other), "other");
}

// File > Import > "Import Torque TER" of the project's own TGE export, over
// the project changed since, while the view shows an alpha map: the host's
// save question comes first, and with a region of the map queued to draw
// as it comes (as a calculation leaves it), the view draws nothing of the
// old project's maps, also when it ticks in the middle of the import (while
// the import waits for the game folder). Neither the export nor the import
// reports anything.
TEST_F(TorqueExportPlugin, TerImportOverAChangedProjectAsksToSaveAndTheViewDrawsNoFreedMap)
{
    MakeProject();
    // The script plug-in's runner: the plug-in reaches the project through
    // one-line scripts.
    ASSERT_TRUE(InstallOneLineScriptRunner(*Plugins.Manager()));
    const fs::path folder = Game / "data" / "terrains";
    fs::create_directories(folder / "alps"); // the texture folder
    const std::string game = Game.string();
    const bool exported = Run("Torque.M4TRio_ZevoveDAV.TGE.ExportTer3_UI",
                              [&](wxDialog& dlg)
                              {
                                  TypeText(&dlg, TED_GAMEDIR, game);
                                  TypeText(&dlg, TED_FILE, "alps.ter");
                                  SetCheck(&dlg, TED_MTL, false);
                                  Click(&dlg, platform::IDOK);
                              });
    ASSERT_TRUE(exported) << Env->ReadLog();
    ASSERT_TRUE(fs::exists(folder / "alps.ter"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Torque TER export succeeded!"});
    // The dialog's first use finds no file name of an earlier export.
    EXPECT_EQ(Env->ReadLog().find("CqVar::Attach error"), std::string::npos) << Env->ReadLog();

    // The program's window with its view, showing an alpha map made since
    // the export.
    CProgramProjectShell shell;
    InstallProjectShell(&shell);
    ProgramState().InitComplete = true;
    InitDefaultSchemes();
    View_LoadPalettes();
    auto* frame = new CMainFrame;
    ProgramObjects().MainFrame = frame;
    // The window goes whatever the test's outcome.
    struct Closer
    {
        CMainFrame* Frame;
        // Destroying a top-level window only marks it for deletion. The events are pumped so that
        // the deletion happens while the project shell is still installed and start-up still
        // counts as complete.
        ~Closer()
        {
            ProgramObjects().MainFrame = nullptr;
            Frame->Destroy();
            PumpEvents(5);
            ProgramState().InitComplete = false;
            InstallProjectShell(nullptr);
        }
    } closer{frame};
    frame->SetClientSize(480, 360);
    frame->Show();
    CM4TRView* view = frame->GetView();
    ASSERT_NE(view, nullptr);
    CMapWrap* pAlpha = nullptr;
    ASSERT_TRUE(GetOrCreateMap("Alpha_2", &pAlpha));
    // A mosaic, as the program makes alpha maps of large projects, its tiles
    // in the image plug-in's PNG files.
    CVar* pFormats = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemA("Formats.Generic maps.RGBA", &pFormats) && pFormats->GetList());
    // Leaves PNG as the one active format for RGBA maps: each entry is switched on or off by its
    // extension. Entries of another type are passed over, which also makes the cast below valid.
    for (int i = 0; i < pFormats->GetList()->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (pFormats->GetList()->GetItemI(i, &pItem) && pItem->IsType(VarID_FileConfig))
        {
            auto* cfg = static_cast<CFileConfig*>(pItem->GetDataPtr());
            cfg->IsActive = cfg->FileExt == "png";
        }
    }
    ASSERT_TRUE(Group().AutoInitMap(pAlpha, 256, 256, MAPTYPE_RGBA, 1.0f, false, true, 64, nullptr))
        << Env->ReadLog();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            // Red holds the column and green the row, so no two pixels are alike. Both run from 0
            // to 255 and just fit a byte.
            const uint8_t px[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255};
            ASSERT_TRUE(pAlpha->SetPixel(x, y, px));
        }
    pAlpha->SetMapFlag(MAPFLAG_READY, true);
    ASSERT_TRUE(view->ShowMap("Alpha_2", true, false));
    // Does by hand what the timer and the window would do: one tick, one drawing of the view into
    // a bitmap, then the waiting events. Calling it directly lets the test choose the moment and
    // does not depend on the window being visible.
    const auto tickAndPaint = [&]
    {
        view->OnTimerId(CM4TRView::TIMER_TICK);
        wxBitmap picture(480, 360, 24);
        wxMemoryDC dc(picture);
        view->DrawView(dc);
        PumpEvents(2);
    };
    // Waits until the map is on display and the calculation thread is idle. Otherwise a
    // preparation begun earlier could still be running when the import starts.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            tickAndPaint();
            return view->GetShownMapName() == "Alpha_2" && view->MapDisplayIsOK() && !Group().Calc().IsBusy();
        }));

    // The import, without the remembered game folder, so that it stops for
    // the folder once it has freed the open project.
    SettingsTree().DeleteItemA("Local.Plugins.M4TRio_ZevoveDAV.v3.GameDir");
    Boxes().Clear();
    // Counts what was reported so far, so that only later reports are held against the import.
    const size_t reported = Env->LogView.Texts().size();
    // With No the import goes on and drops the open project without saving it.
    Boxes().QueueAnswer(platform::IDNO); // Save changes?
    // As the question comes, a calculation has just left a region of the
    // shown map to draw, and another alpha map is busy, so that freeing it
    // waits: the window paints in that moment, as it does behind the
    // progress box of a mosaic's save, with the shown map not yet freed.
    CMapWrap* pBusy = nullptr;
    ASSERT_TRUE(GetMap("Alpha_1", &pBusy));
    // Placed over the recorder so that the test can act just as the question appears, after the
    // import has started but before the project is freed. The action refers to local variables of
    // this test.
    BoxesWith asked("Save changes?",
                    [&]
                    {
                        view->FlagMapRedrawRegion(0, 0, 255, 255, false);
                        ASSERT_TRUE(pBusy->SetBusyFlag(true));
                    });
    bool drewWhileFreed = false;
    int waits = 0;
    // Called from inside the map code. Only the point where a map waits to be freed matters, and
    // the counter rises for that name alone. The first such wait runs the attempt to draw, and
    // later ones are merely counted.
    Maps.Point = [&](const char* point)
    {
        if (std::string(point) != "CMapWrap::FreeMap waiting" || waits++ > 0)
            return;
        // The end of the log is noted so that the search below sees only lines written by this
        // attempt, not those from the first display of the map.
        const size_t before = Env->ReadLog().size();
        view->RedrawMap(true);
        tickAndPaint();
        // A display preparation begun reads the maps on the calculation thread.
        drewWhileFreed = Env->ReadLog().find("Beginning calc thread (code = 3001)", before) != std::string::npos;
        (void)pBusy->SetBusyFlag(false);
    };
    // The steps are used up in order: the file chooser first, then the folder browser that appears
    // because the game folder was forgotten.
    ModalDriver driver;
    driver
        .Then(
            [&](wxDialog& chooser)
            {
                auto* files = dynamic_cast<wxFileDialog*>(&chooser);
                ASSERT_NE(files, nullptr);
                files->SetPath(wxString::FromUTF8((folder / "alps.ter").string()));
                // The chooser may take up a new path late, so the dialog is closed only once it
                // really holds the file.
                ASSERT_TRUE(WaitForChooserPath(chooser, (folder / "alps.ter").string()));
                files->EndModal(wxID_OK);
            })
        .Then(
            [&](wxDialog& browser)
            {
                // The old project is freed and a new one begun: the view
                // ticks and paints as its timer and the window would.
                EXPECT_FALSE(pAlpha->IsInitialised());
                for (int i = 0; i < 5; ++i)
                    tickAndPaint();
                // Giving no folder does not make the import fail: the call below is still expected
                // to return true.
                browser.EndModal(wxID_CANCEL);
            });
    IQelFunc* pImport = Plugins.Manager()->GetQelFunc("Torque.M4TRio_ZevoveDAV.ImportTerUI");
    ASSERT_NE(pImport, nullptr);
    EXPECT_TRUE(pImport->CallFunction(nullptr, nullptr)) << Env->ReadLog();
    // The hook refers to local variables, so it is removed as soon as the import is over.
    Maps.Point = nullptr;
    EXPECT_TRUE(driver.Done());
    // Exactly one wait proves that the critical moment did occur. With none, the check after it
    // would pass without having tested anything.
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(drewWhileFreed) << "the view began drawing the project's maps while they were freed";
    for (int i = 0; i < 5; ++i)
        tickAndPaint();
    (void)WaitUntil([&] { return !Group().Calc().IsBusy(); });

    const std::vector<std::string> texts = BoxTexts();
    ASSERT_GE(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Save changes?");
    const std::vector<std::string> reports = Env->LogView.Texts();
    for (size_t i = reported; i < reports.size(); ++i)
        ADD_FAILURE() << "reported during the import: " << reports[i];
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetMap("HF", &pHF));
    EXPECT_EQ(pHF->GetWidth(), 256); // the imported height field
}
