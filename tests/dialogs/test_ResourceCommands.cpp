// The Scripts, Graphs and Resources menus on a real main window: the
// numbered items built from the lists (pictures of the open menus under the
// build folder), running them, the new-climate and new-material naming
// loops, editing a material after a name clash, the masks rescan after a
// file went missing, and the pick list's size settings.
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/wx.h>

#include "../app/FakeFunctionRegistry.h"
#include "DialogTestSupport.h"
#include "app/AppShell.h"
#include "app/CClimate.h"
#include "app/CM4TRApp.h"
#include "app/CMaskGen.h"
#include "app/CMaterial.h"
#include "app/ClimateTypes.h"
#include "app/ResourceLists.h"
#include "app/ScriptLibraries.h"
#include "app/SettingsFiles.h"
#include "base/ProgramState.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "support/BuildDirs.h"
#include "support/TestFiles.h"
#include "support/gui/MenuPicture.h"
#include "ui/frame/CalcCommands.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/frame/ResourceCommands.h"
#include "ui/resources/CResManager_dlg.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramSeams.h"
#include "ui/resources/CMaskEditDlg.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"
#include "vars/dialogs/CSelectVarDlg.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// The editors of climates, materials and masks answer as the test says.
class ResCmdShell final : public CAppShellDefaults
{
  public:
    // Each queued function plays one visit to the climate editor: it may change the object, and
    // its result stands for OK (true) or Cancel (false). With the queue empty the editor counts as
    // cancelled.
    std::deque<std::function<bool(CClimate&)>> Climates;
    std::deque<std::function<bool(CMaterial&)>> Materials;
    int MaskEdits = 0;
    std::vector<std::string> EditedMasks; // the names of the masks edited, in order
    bool Project = false;
    std::vector<std::string> CalcScripts;
    bool HasProject() override { return Project; }
    // Records the script name and reports success without running anything, so a test can check
    // what would have gone to the calculation.
    bool RunCalcScript(const std::string& script) override
    {
        CalcScripts.push_back(script);
        return true;
    }
    bool EditClimate(CClimate& climate) override
    {
        if (Climates.empty())
            return false;
        // The answer is moved off the queue before it runs, so an empty queue afterwards proves
        // that the editor was opened as often as the test planned.
        auto answer = Climates.front();
        Climates.pop_front();
        return answer(climate);
    }
    bool EditMaterial(CMaterial& material) override
    {
        if (Materials.empty())
            return false;
        auto answer = Materials.front();
        Materials.pop_front();
        return answer(material);
    }
    bool EditMask(CMaskGen& mask) override
    {
        ++MaskEdits;
        EditedMasks.push_back(mask.Name);
        // The visit is recorded above in either mode. With the flag off this returns false, which
        // the commands take as a cancelled editor, and the real one is not opened.
        return RealMaskEditor && CProgramAppShell().EditMask(mask);
    }
    bool RealMaskEditor = false; // the program's own mask editor edits the masks
};

// The texts of a menu's items ("-" for a separator).
std::vector<std::string> ResMenuTexts(wxMenu* menu)
{
    std::vector<std::string> texts;
    // GetItemLabelText leaves out mnemonic marks and accelerators, so the tests can compare plain
    // words.
    for (wxMenuItem* item : menu->GetMenuItems())
        texts.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().utf8_string());
    return texts;
}

// Gives each test a main window whose settings, resource folders and ini folder lie under the
// test's own root. Tests put entries into the settings tree or the app's lists, rebuild a menu
// with one of the frame's update calls, send a command with Run, and then look at menus, message
// boxes, log entries and files. A command that opens a dialog blocks until it closes, so a
// ModalDriver must be in place before Run.
class ResourceCommands : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The registration outlives a single test, so a later test in the same process must not
        // repeat it.
        if (!VARFAC_IsTypeRegistered(VarID_climate))
        {
            ASSERT_TRUE(APP_RegisterClimateTypes());
        }
        ASSERT_TRUE(VARS_RegisterSelectorTypes());
        Resources = Env->Env.Root() / "res";
        IniDir = Env->Env.Root() / "ini";
        fs::create_directories(Resources / "Climates");
        fs::create_directories(Resources / "Masks");
        fs::create_directories(Resources / "Scripts");
        fs::create_directories(IniDir);
        const std::string res = Resources.string();
        // The commands find their folders through these settings, so they are set before the frame
        // exists.
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &res));
        CDirSelector ini;
        ini.Path = IniDir.string();
        ASSERT_TRUE(SetAppValue("Paths.M4TR.IniDir", VarID_dirsel, &ini));
        void* pData = nullptr;
        // The two lists are data of the settings tree. The app gets plain pointers to them, which
        // TearDown clears without deleting anything.
        ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, "Climates", &pData));
        theApp().ClimateList = static_cast<CVarList*>(pData);
        ASSERT_TRUE(SettingsTree().GetOrCreateData(VarID_varlist, "Materials", &pData));
        theApp().MaterialList = static_cast<CVarList*>(pData);
        // The shell is installed before the frame is made, so editor calls from the frame reach
        // the queued answers from the start.
        InstallAppShell(&Shell);
        ProgramState().InitComplete = true;
        Frame = new CMainFrame;
        ProgramObjects().MainFrame = Frame;
    }
    // Undoes SetUp from the window outwards. Destroy puts off deleting a top-level window until
    // events are handled, so PumpEvents runs while the shell and the lists are still in place.
    void TearDown() override
    {
        ProgramObjects().MainFrame = nullptr;
        Frame->Destroy();
        PumpEvents();
        ProgramState().InitComplete = false;
        InstallAppShell(nullptr);
        theApp().ClimateList = nullptr;
        theApp().MaterialList = nullptr;
        DialogTest::TearDown();
    }
    // Sends the command as a menu click would, after turning the command number into its wx id.
    // The event is handled before this returns, and whether the item is enabled or even exists is
    // not checked.
    void Run(int command)
    {
        wxCommandEvent event(wxEVT_MENU, MenuIdFromCommand(command));
        event.SetEventObject(Frame);
        Frame->ProcessWindowEvent(event);
    }
    wxMenu* Menu(int position) const { return Frame->GetMenuBar()->GetMenu(static_cast<size_t>(position)); }
    // Position 0 is the climates submenu and 1 the materials submenu.
    wxMenu* Resource(int position) const
    {
        return Menu(MENU_RESOURCES)->FindItemByPosition(static_cast<size_t>(position))->GetSubMenu();
    }
    // Registers the paths of Script1 up to the given count without writing any file. Names already
    // there are set again, so a call with 10 and then one with 11 leaves 11 entries, not 21.
    void AddScripts(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "Script" + std::to_string(i + 1);
            const std::string path = (Resources / "Scripts" / (name + ".qs")).string();
            ASSERT_TRUE(SettingsTree().SetItemValueA(("Qelmite.mem.shared.scripts.files." + name).c_str(),
                                                     VarID_string, &path));
        }
    }
    CClimate* AddAppClimate(const std::string& name)
    {
        CClimate* pClimate = nullptr;
        EXPECT_TRUE(AddClimate(&pClimate));
        // The pointer leads to the entry in the app's list, so the name set here is the one the
        // menu and the clash checks see.
        pClimate->Name = name;
        return pClimate;
    }
    CMaterial* AddAppMaterial(const std::string& name)
    {
        CMaterial* pMaterial = nullptr;
        EXPECT_TRUE(AddMaterial(&pMaterial));
        pMaterial->Name = name;
        // A bare file name without a folder. The clash test looks for the saved file in the
        // Climates folder.
        pMaterial->FileName = name + ".mat.xml";
        return pMaterial;
    }
    // Keeps the order of the list, which lets a test take the last name as the newest climate.
    std::vector<std::string> ClimateNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < GetClimateCount(); ++i)
            if (CClimate* p = nullptr; GetClimate(i, &p) && p)
                names.push_back(p->Name);
        return names;
    }
    static fs::path PictureDir() { return BinaryDir() / "program-images"; }
    // "New mask..." in the program's own editor: OK asks to save, and the
    // mask is saved as "ridge" in the folder the save chooser starts in,
    // which is returned. Given a name, a picture of the chooser as it opened
    // is kept under it.
    std::string NewMaskSavedWhereTheChooserStarts(const std::string& picture = {})
    {
        // Stays on for the rest of the test, so later mask edits open the real editor too.
        Shell.RealMaskEditor = true;
        std::string chooserDir;
        ModalDriver driver;
        // The steps follow the order in which the dialogs come up: the editor, the save chooser
        // opened from inside the editor's OK, then the editor again. The chooser step therefore
        // runs while the first click is still in progress.
        driver
            .Then(
                [&](wxDialog& editor)
                {
                    // Has to be queued before the click, because the question comes up while OK is
                    // being handled.
                    Boxes().QueueAnswer(platform::IDYES); // "Save mask?"
                    Click(&editor, platform::IDOK);       // the save dialog runs in here
                })
            .Then(
                [&](wxDialog& d)
                {
                    auto* files = dynamic_cast<wxFileDialog*>(&d);
                    ASSERT_NE(files, nullptr);
                    chooserDir = files->GetDirectory().utf8_string();
                    if (!picture.empty())
                    {
                        EXPECT_NE(SaveSnapshot(&d, picture), "");
                    }
                    // No extension is given here. The callers find the file as ridge.mask.xml, so
                    // the program adds the rest.
                    const std::string path = (fs::path(chooserDir) / "ridge").string();
                    files->SetPath(wxString::FromUTF8(path));
                    // Waits for the chooser to take over the path, since closing it earlier could
                    // hand back the previous selection.
                    ASSERT_TRUE(WaitForChooserPath(d, path));
                    files->EndModal(wxID_OK);
                })
            .Then([](wxDialog& editor) { Click(&editor, platform::IDOK); });
        // This command is "New mask...", and it returns once all the dialogs above have closed.
        Run(33163);
        EXPECT_TRUE(driver.Done());
        return chooserDir;
    }
    // The masks "Generate masks..." offers in its pick list.
    std::vector<std::string> MasksOfferedByGenerateMasks()
    {
        // Reads the list and then cancels, so no mask is generated. An empty result together with
        // a failed Done() means the pick list never opened.
        std::vector<std::string> offered;
        ModalDriver pick;
        pick.Then(
            [&](wxDialog& d)
            {
                EXPECT_EQ(d.GetTitle().utf8_string(), "Select masks");
                // Dialog ids are turned into wx ids by DlgId before a window can be looked up.
                auto* list =
                    dynamic_cast<wxListBox*>(d.FindWindow(platform::gui::DlgId(CSelectVarDlg::IDC_LIST)));
                ASSERT_NE(list, nullptr);
                for (unsigned i = 0; i < list->GetCount(); ++i)
                    offered.push_back(list->GetString(i).utf8_string());
                Click(&d, platform::IDCANCEL);
            });
        CalcCmd_Maskgen(*Frame);
        EXPECT_TRUE(pick.Done());
        return offered;
    }

    ResCmdShell Shell;
    CMainFrame* Frame = nullptr;
    fs::path Resources, IniDir;
};
} // namespace

TEST_F(ResourceCommands, ScriptsMenuListsTenScriptsAndOffersTheRestThroughMore)
{
    // No list: the five fixed items alone, no separator after them.
    Frame->OnUpdateScriptMenu();
    EXPECT_EQ(ResMenuTexts(Menu(MENU_SCRIPTS)),
              (std::vector<std::string>{"Script manager...", "-", "New script...", "Edit script...",
                                        "Set preferred editor..."}));
    AddScripts(10);
    Frame->OnUpdateScriptMenu();
    std::vector<std::string> texts = ResMenuTexts(Menu(MENU_SCRIPTS));
    // Five fixed items, one separator and ten scripts make 16.
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[5], "-");
    EXPECT_EQ(texts[6], "1 - Script1");
    // The entries keep the order in which they were added. Sorted by text, Script10 would come
    // before Script2.
    EXPECT_EQ(texts[15], "10 - Script10");
    AddScripts(11);
    Frame->OnUpdateScriptMenu();
    texts = ResMenuTexts(Menu(MENU_SCRIPTS));
    // The eleventh script gets no numbered item of its own: the 16 items grow by a separator and
    // "More scripts..." to 18.
    ASSERT_EQ(texts.size(), 18u);
    EXPECT_EQ(texts[16], "-");
    EXPECT_EQ(texts[17], "More scripts...");
    EXPECT_EQ(Menu(MENU_SCRIPTS)->FindItemByPosition(17)->GetId(), ID_SCRIPT_MORE);
    SaveOpenMenuPicture(*Frame, "Scripts", nullptr, PictureDir(), "scripts_menu");

    // The eleventh script through the pick list; the run reports the missing
    // script plug-in, and the pick list keeps its size.
    ModalDriver driver;
    // The step closes the list with Cancel, so no script is started from it. What counts here is
    // the title, the picture and the stored size.
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle().utf8_string(), "Select script to run");
            SaveSnapshotIn(&d, "program-images", "script_pick_list");
            Click(&d, platform::IDCANCEL);
        });
    Run(ID_SCRIPT_MORE);
    EXPECT_TRUE(driver.Done());
    // A width above 0 shows that the size is stored even when the list is cancelled.
    EXPECT_GT(ReadAppInt("Display.Windows.Dialogs.96DPI.ScriptPick.cx"), 0);
}

TEST_F(ResourceCommands, NumberedScriptRunsItsOwnFile)
{
    AddScripts(3);
    // Of the three registered scripts this one alone gets a file, which lets the log tell the
    // second item from the third.
    std::ofstream(Resources / "Scripts" / "Script2.qs") << "x = 1\n";
    Frame->OnUpdateScriptMenu();
    // The second entry's file exists: the run gets past reading it and stops
    // at the missing script plug-in.
    Run(ID_SCRIPT_FIRST + 1);
    // Taken before the third script runs, because that run adds the "file not found" entry whose
    // absence is checked here.
    std::string log = Env->ReadEntries();
    EXPECT_NE(log.find("OnScriptRun (CMainFrame)"), std::string::npos);
    EXPECT_NE(log.find("QelScript.RunScript2 function cannot be retrieved"), std::string::npos) << log;
    EXPECT_EQ(log.find("file not found"), std::string::npos);
    // The third one's does not.
    Run(ID_SCRIPT_FIRST + 2);
    EXPECT_NE(Env->ReadEntries().find("RunScriptFile error:\r\n - file not found"), std::string::npos);
    // An entry beyond the list has no item and does nothing.
    log = Env->ReadEntries();
    // Three scripts use the offsets 0 to 2, so offset 5 belongs to no entry. The log must be the
    // same before and after.
    Run(ID_SCRIPT_FIRST + 5);
    EXPECT_EQ(Env->ReadEntries(), log);
}

TEST_F(ResourceCommands, ClimatesMenuEndsInMoreClimatesAfterTen)
{
    for (int i = 0; i < 12; ++i)
        AddAppClimate("Climate " + std::to_string(i + 1));
    for (int i = 0; i < 2; ++i)
        AddAppMaterial("Material " + std::to_string(i + 1));
    Frame->OnUpdateClimateMenu();
    Frame->OnUpdateMaterialMenu();
    const std::vector<std::string> texts = ResMenuTexts(Resource(0));
    // Two fixed items, a separator, ten climates, another separator and "More climates..." make
    // 15. Climates 11 and 12 are reached through that last item.
    ASSERT_EQ(texts.size(), 15u);
    EXPECT_EQ(texts[0], "Climate manager...");
    EXPECT_EQ(texts[1], "New climate...");
    EXPECT_EQ(texts[2], "-");
    EXPECT_EQ(texts[3], "1 - Climate 1");
    EXPECT_EQ(texts[12], "10 - Climate 10");
    EXPECT_EQ(texts[13], "-");
    EXPECT_EQ(texts[14], "More climates...");
    // Ten entries or fewer end the menu without a second separator or a "More" item.
    EXPECT_EQ(ResMenuTexts(Resource(1)), (std::vector<std::string>{"Material manager...", "New material...",
                                                                   "-", "1 - Material 1", "2 - Material 2"}));
    // Without a project the manager is not offered, under either item.
    Resource(0)->UpdateUI(Frame);
    EXPECT_FALSE(Resource(0)->FindItemByPosition(0)->IsEnabled());
    EXPECT_FALSE(Resource(0)->FindItemByPosition(14)->IsEnabled());

    // With one, "More climates..." opens the climate manager.
    ScopedProject project;
    SaveOpenMenuPicture(*Frame, "Resources", "Climates", PictureDir(), "resources_climates_menu");
    // The items were last updated by hand without a project. No such call follows here, so this
    // check relies on the steps just above having refreshed them.
    EXPECT_TRUE(Resource(0)->FindItemByPosition(14)->IsEnabled());
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle().utf8_string(), "Climate Manager");
            d.EndModal(wxID_CANCEL);
        });
    // The id is read from the item itself, so the test follows whatever command the menu gave it.
    wxCommandEvent event(wxEVT_MENU, Resource(0)->FindItemByPosition(14)->GetId());
    event.SetEventObject(Frame);
    Frame->ProcessWindowEvent(event);
    EXPECT_TRUE(driver.Done());
}

TEST_F(ResourceCommands, NewClimateTakesTheNextFreeNameAndCancelLeavesNoTrace)
{
    // With the plain name and "(2)" both taken, the next proposal has to be "New climate (3)".
    AddAppClimate("New climate");
    AddAppClimate("New climate (2)");
    Frame->OnUpdateClimateMenu();
    const std::vector<std::string> menuBefore = ResMenuTexts(Resource(0));
    std::vector<std::string> seen;
    // First visit: accepts a name that differs from an existing one in case alone. The command
    // must refuse it and open the editor again.
    Shell.Climates.push_back(
        [&](CClimate& c)
        {
            seen.push_back(c.Name);
            c.Name = "NEW CLIMATE"; // taken, in another case
            return true;
        });
    // Second visit: notes the name it was given and cancels. That name is the refused one, so the
    // user corrects the entry instead of starting over.
    Shell.Climates.push_back(
        [&](CClimate& c)
        {
            seen.push_back(c.Name);
            return false;
        });
    Run(33170);
    EXPECT_EQ(seen, (std::vector<std::string>{"New climate (3)", "NEW CLIMATE"}));
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text,
              "The name 'NEW CLIMATE' is already taken by another climate.\r\nPlease enter a new name.");
    // The new climate must leave the list on Cancel, although the first visit had ended with OK.
    EXPECT_EQ(ClimateNames(), (std::vector<std::string>{"New climate", "New climate (2)"}));
    EXPECT_EQ(ResMenuTexts(Resource(0)), menuBefore);
    // A cancelled climate does not cause the list to be saved either. The same file must exist
    // after the accepted one below.
    EXPECT_FALSE(fs::exists(IniDir / "climates.ini.xml"));

    // Accepted under a free name: saved, listed and in the menu.
    const fs::path file = Resources / "Climates" / "Fresh.cli.xml";
    // The editor sets the path as well as the name, and the climate is expected in exactly this
    // file.
    Shell.Climates.push_back(
        [&](CClimate& c)
        {
            c.Name = "Fresh";
            c.FilePath = file.string();
            return true;
        });
    Run(33170);
    EXPECT_EQ(ClimateNames().back(), "Fresh");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(IniDir / "climates.ini.xml"));
    // Two climates were there before, so the new one is number 3 and the menu was rebuilt without
    // a call from the test.
    EXPECT_EQ(ResMenuTexts(Resource(0)).back(), "3 - Fresh");
}

TEST_F(ResourceCommands, MaterialEditedIntoANameClashAndCancelledKeepsItsValues)
{
    AddAppMaterial("Grass");
    CMaterial* pRock = AddAppMaterial("Rock");
    pRock->SpecStrength = 0.2f;
    Frame->OnUpdateMaterialMenu();
    // Changes the material itself, and the name clashes with "Grass" when case is ignored. The
    // command now has to ask again while the strength already reads 0.9.
    Shell.Materials.push_back(
        [](CMaterial& m)
        {
            m.Name = "grass";
            m.SpecStrength = 0.9f;
            return true;
        });
    Shell.Materials.push_back([](CMaterial&) { return false; });
    // Offset 1 is the second entry, "Rock".
    Run(ID_MATERIAL_FIRST + 1);
    // Both answers were used, so the editor was opened a second time after the clash.
    EXPECT_TRUE(Shell.Materials.empty());
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text,
              "The name 'grass' is already taken by another material.\r\nPlease enter a new name.");
    // Cancel on the second visit goes back to the values from before the first one. Going back one
    // visit would leave "grass" and 0.9.
    EXPECT_EQ(pRock->Name, "Rock");
    EXPECT_FLOAT_EQ(pRock->SpecStrength, 0.2f);
    EXPECT_FALSE(fs::exists(Resources / "Climates" / "Rock.mat.xml"));

    // A new material that is cancelled is gone again.
    Shell.Materials.push_back(
        [](CMaterial& m)
        {
            // No material has this name yet, so the proposal carries no number.
            EXPECT_EQ(m.Name, "New material");
            return false;
        });
    Run(33169);
    // "Grass" and "Rock" remain, so the cancelled entry was removed from the list.
    EXPECT_EQ(GetMaterialCount(), 2);
}

TEST_F(ResourceCommands, MaskRescanDropsAFileDeletedOutsideTheProgram)
{
    const fs::path kept = Resources / "Masks" / "kept.mask.xml";
    const fs::path gone = Resources / "Masks" / "gone.mask.xml";
    // Both masks are registered, but the file is written below for "kept" alone. The entry "gone"
    // plays the deleted file.
    for (const fs::path& path : {kept, gone})
    {
        const std::string value = path.string();
        // Cuts at the first dot, so "kept.mask.xml" becomes "kept". The path's stem would still be
        // "kept.mask".
        const std::string name = path.filename().string().substr(0, path.filename().string().find('.'));
        ASSERT_TRUE(SettingsTree().SetItemValueA(("Qelmite.mem.shared.masks.files." + name).c_str(),
                                                 VarID_string, &value));
    }
    CMaskGen mask;
    ASSERT_TRUE(mask.SaveFileAs(kept.string().c_str()));
    ScopedProject project; // the mask commands need a project
    // The shell's editor answers as cancelled here, so the changes checked below come from the
    // rescan and not from a new mask.
    Run(33163);
    EXPECT_EQ(Shell.MaskEdits, 1);
    CVar* pVar = nullptr;
    // Looked up after the command, so the list is read as the rescan left it.
    ASSERT_TRUE(SettingsTree().GetItemA("Qelmite.mem.shared.masks.files", &pVar));
    CVarList* files = pVar->GetList();
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->nItems(), 1);
    std::string name;
    files->GetItemNameI(0, name);
    EXPECT_EQ(name, "kept");
    EXPECT_NE(Env->ReadEntries().find("CMainFrame::OnMasksNewmask error:\r\n - mask '" + gone.string() +
                                      "' not found; removing from list"),
              std::string::npos);
    // The shortened list is saved even though the editor was cancelled.
    EXPECT_TRUE(fs::exists(IniDir / "masks.ini.xml"));
}

// A mask made with "New mask..." in the program's own editor and saved where
// its save dialog starts is offered by "Generate masks...".
TEST_F(ResourceCommands, NewMaskSavedFromTheEditorIsOfferedByGenerateMasks)
{
    ScopedProject project;
    EXPECT_EQ(fs::path(NewMaskSavedWhereTheChooserStarts()), Resources / "Masks");
    // Checks the file by its full name, as the chooser was given "ridge" alone.
    EXPECT_TRUE(fs::exists(Resources / "Masks" / "ridge.mask.xml"));
    EXPECT_EQ(MasksOfferedByGenerateMasks(), std::vector<std::string>{"ridge"});
}

// On a fresh profile (no resources folder yet) the first start makes the
// masks folder; "New mask..." saves where its chooser starts, which is that
// folder, and "Generate masks..." offers the mask.
TEST_F(ResourceCommands, NewMaskOnAFreshProfileIsOfferedByGenerateMasks)
{
    // The program as delivered, and a user who never started it.
    const fs::path exe(ProgramState().ExeDir);
    // The folder beside the executable from which the first start fills the user's resources. One
    // climate file is enough to show the copy.
    WriteFile(exe / "Resources (default)" / "Climates" / "a.cli.xml", "climate");
    // SetUp had pointed this setting at a prepared folder. Removing it makes LoadPathsIni work out
    // the folder itself.
    ASSERT_TRUE(SettingsTree().DeleteItemA("Paths.M4TR.Resources"));
    LoadPathsIni();
    std::string res;
    VarID type = VarID_none;
    ASSERT_TRUE(GetPathSetting("M4TR.Resources", res, type));
    const fs::path fresh(res);
    // The folder from SetUp already contains Masks, so finding the same one again would prove
    // nothing about the first start.
    ASSERT_NE(fresh, Resources);
    ASSERT_TRUE(fs::is_directory(fresh / "Climates")) << "the delivered resources were copied";
    EXPECT_TRUE(fs::is_directory(fresh / "Masks")) << "made at the first start";
    // Comes after LoadPathsIni, since the masks are looked for under the resources folder it has
    // just set.
    LoadMasksIni();

    ScopedProject project;
    // The given name keeps a picture of the chooser as it opened in the new folder.
    EXPECT_EQ(fs::path(NewMaskSavedWhereTheChooserStarts("new_mask_save_as_fresh_profile")), fresh / "Masks");
    EXPECT_TRUE(fs::exists(fresh / "Masks" / "ridge.mask.xml"));
    EXPECT_EQ(MasksOfferedByGenerateMasks(), std::vector<std::string>{"ridge"});
    // Only the editor's question: no error, no "No masks are installed!".
    EXPECT_EQ(Boxes().Texts(), std::vector<std::string>{"Save mask?"});
}

TEST_F(ResourceCommands, EditMaskOffersEveryLoadableMaskAndEditsThePickedOnesOwnFile)
{
    ScopedProject project; // the mask commands need a project
    // An empty list: only the notice, no pick list.
    CVarList* files = nullptr;
    // Creates the list if needed and hands out its pointer, so the command meets an existing list
    // with no entries.
    ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist, "Qelmite.mem.shared.masks.files",
                                                 reinterpret_cast<void**>(&files)));
    ASSERT_NE(files, nullptr);
    {
        ModalDriver unexpected;
        // This step is there to fail the test and close the dialog should one appear. Done() is
        // not asked for, because the step is meant to stay unused.
        unexpected.Then(
            [](wxDialog& d)
            {
                ADD_FAILURE() << "no pick list without masks";
                d.EndModal(wxID_CANCEL);
            });
        Run(33164);
    }
    EXPECT_EQ(Boxes().Texts(), std::vector<std::string>{"No masks found!"});
    EXPECT_EQ(Shell.MaskEdits, 0);

    // Listed out of order, one file not a mask: the list shows the two good
    // ones sorted, and each line edits its own file.
    for (const char* name : {"beta", "alpha", "broken"})
    {
        const fs::path path = Resources / "Masks" / (std::string(name) + ".mask.xml");
        // The file exists but is not readable as a mask, so it has to drop out when loading is
        // tried, not in the search for missing files.
        if (std::string(name) == "broken")
            std::ofstream(path) << "<not a mask";
        else
        {
            CMaskGen mask;
            ASSERT_TRUE(mask.SaveFileAs(path.string().c_str()));
        }
        const std::string value = path.string();
        ASSERT_TRUE(SettingsTree().SetItemValueA(("Qelmite.mem.shared.masks.files." + std::string(name)).c_str(),
                                                 VarID_string, &value));
    }
    for (const auto& [line, edited] : {std::pair{0, "alpha.mask.xml"}, std::pair{1, "beta.mask.xml"}})
    {
        Shell.EditedMasks.clear();
        ModalDriver driver;
        driver.Then(
            [line](wxDialog& d)
            {
                EXPECT_EQ(d.GetTitle().utf8_string(), "Select mask to edit");
                auto* list = dynamic_cast<wxListBox*>(d.FindWindow(platform::gui::DlgId(CSelectVarDlg::IDC_LIST)));
                ASSERT_NE(list, nullptr);
                // Two lines for three registered files: "broken" is left out and mentioned in the
                // log instead.
                ASSERT_EQ(list->GetCount(), 2u);
                EXPECT_EQ(list->GetString(0).utf8_string(), "alpha");
                EXPECT_EQ(list->GetString(1).utf8_string(), "beta");
                SelectListLines(&d, CSelectVarDlg::IDC_LIST, {line});
                Click(&d, platform::IDOK);
            });
        Run(33164);
        EXPECT_TRUE(driver.Done());
        // The name recorded by the shell is the file name with its extension, which tells which
        // file was loaded for the picked line.
        EXPECT_EQ(Shell.EditedMasks, std::vector<std::string>{edited}) << line;
    }
    EXPECT_NE(Env->ReadEntries().find("CMainFrame::OnMasksEditmask error:\r\n - cannot load mask"),
              std::string::npos);

    // Cancel edits nothing.
    Shell.EditedMasks.clear();
    ModalDriver driver;
    driver.Then([](wxDialog& d) { Click(&d, platform::IDCANCEL); });
    Run(33164);
    EXPECT_TRUE(driver.Done());
    // EditedMasks was emptied just before, so any entry here would come from the cancelled pick.
    EXPECT_TRUE(Shell.EditedMasks.empty());
}

TEST_F(ResourceCommands, EditScriptStartsThePreferredEditorOnThePickedScript)
{
    // The script's file is not written. The test follows its path to the editor, not its content.
    AddScripts(1);
    const fs::path args = Env->Env.Root() / "edit-args.txt";
    // The space in the name checks that the program's path is passed on whole when the editor is
    // started.
    const fs::path tool = Env->Env.Root() / "my editor";
    // A small shell script stands in for the editor and writes its arguments one per line. It
    // writes to a .tmp file and renames it, so the awaited file appears complete and the wait
    // below cannot read half of it.
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << args.string() << ".tmp\"\nmv \""
                        << args.string() << ".tmp\" \"" << args.string() << "\"\n";
    // Without the execute permission the script could not be started as a program.
    fs::permissions(tool, fs::perms::owner_all);
    CFileSelector selector;
    selector.FileName = tool.string();
    ASSERT_TRUE(SetAppValue("Local.PreferredApps.ScriptEditor", VarID_filesel, &selector));
    Frame->OnUpdateScriptMenu();
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle().utf8_string(), "Select script to edit");
            SelectListLines(&d, CSelectVarDlg::IDC_LIST, {0});
            Click(&d, platform::IDOK);
        });
    Run(32981);
    EXPECT_TRUE(driver.Done());
    // The editor runs as a process of its own and may finish later than the command. The wait
    // lasts up to 200 times 25 ms, about 5 seconds, and then the comparison below decides.
    for (int i = 0; i < 200 && !fs::exists(args); ++i)
        wxMilliSleep(25);
    // A single line means that the script's path arrived as one argument and that no other came
    // with it.
    EXPECT_EQ(ReadFile(args), (Resources / "Scripts" / "Script1.qs").string() + "\n");
    EXPECT_TRUE(Env->LogView.Texts().empty());
}

TEST_F(ResourceCommands, ScriptManagerOkRebuildsTheMenuAndSavesTheList)
{
    AddScripts(2);
    Frame->OnUpdateScriptMenu();
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle().utf8_string(), "Script Manager");
            SelectListLines(&d, CResManager_dlg::IDC_LIST, {2});
            Click(&d, CResManager_dlg::IDC_UP);
            Click(&d, platform::IDOK);
        });
    Run(32983);
    EXPECT_TRUE(driver.Done());
    const std::vector<std::string> texts = ResMenuTexts(Menu(MENU_SCRIPTS));
    // Five fixed items, a separator and the two scripts, now in their new order.
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[6], "1 - Script2");
    EXPECT_TRUE(fs::exists(IniDir / "scripts.ini.xml"));

    // Without the graph plug-in the graph editor is not offered; reached
    // anyway, it says what is missing.
    EXPECT_EQ(UpdateResourceCmd_GraphEditor(Frame->TakeState()).Enable, CmdTri::Off);
    // Called directly, because the menu would not offer the item in this state.
    ResourceCmd_OnGraphsGrapheditor(*Frame);
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text,
              "You must have the 'QelGraph' plugin installed/enabled to use this feature.");
}

TEST_F(ResourceCommands, GraphItemsRunTheirFileOnTheCalculationThreadAndTheEditorToggles)
{
    // Takes the place of the graph plug-in's functions, so the graph commands find something to
    // call without the plug-in.
    FakeFunctionRegistry registry;
    std::vector<std::string> loaded;
    // Notes the arguments and reports success through the result variable. Without such a variable
    // the call itself fails.
    registry.Add("QelGraph.LoadGraphFile",
                 [&](CVar* pArgs, CVar* pRval)
                 {
                     loaded.push_back(DescribeArgs(pArgs).at(0));
                     const bool ok = true;
                     return pRval && pRval->SetValue2(VarID_bool, &ok);
                 });
    // The fake captures this by reference, so changing it later changes what the plug-in says
    // about its window.
    bool shown = false;
    registry.Add("QelGraph.IsShown",
                 [&](CVar*, CVar* pRval) { return pRval && pRval->SetValue2(VarID_bool, &shown); });
    FakeQelFunc& show = registry.Add("QelGraph.ShowWnd");
    FakeQelFunc& hide = registry.Add("QelGraph.HideWnd");
    // The graph files are not created, since the fake loader notes the path and reads nothing.
    for (const char* name : {"Erode", "Lakes"})
    {
        const std::string path = (Resources / "Graphs" / (std::string(name) + ".qgraph")).string();
        ASSERT_TRUE(SettingsTree().SetItemValueA(
            (std::string("Qelmite.mem.shared.graphs.files.") + name).c_str(), VarID_string, &path));
    }
    // Lets the shell's HasProject answer yes for running a graph. The scoped project further down
    // is a separate matter and serves the editor item.
    Shell.Project = true;
    Frame->OnUpdateGraphMenu();
    EXPECT_EQ(
        ResMenuTexts(Menu(MENU_GRAPHS)),
        (std::vector<std::string>{"Graph manager...", "Graph editor...", "-", "1 - Erode", "2 - Lakes"}));
    // Offset 1 is the second graph, so "Lakes" has to be the file that is loaded.
    Run(ID_GRAPH_FIRST + 1);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_NE(loaded[0].find("Lakes.qgraph"), std::string::npos) << loaded[0];
    // Loading goes straight to the plug-in function, while the run itself is handed to the shell
    // as a calculation script.
    EXPECT_EQ(Shell.CalcScripts, (std::vector<std::string>{"QelGraph.RunGraph"}));

    // The editor item shows the window when hidden and hides it when shown.
    ScopedProject project;
    // The fake window is hidden at this point, so the command has to choose ShowWnd.
    Run(33127);
    EXPECT_EQ(show.Calls, 1);
    // The fake ShowWnd does not change this flag, so the test sets it to play a window that is now
    // open.
    shown = true;
    // The state is taken afresh after the change, and the check mark has to follow the plug-in's
    // answer.
    EXPECT_EQ(UpdateResourceCmd_GraphEditor(Frame->TakeState()).Check, CmdTri::On);
    Run(33127);
    // The same command now calls HideWnd, and its count of 1 shows that the first run did not call
    // it.
    EXPECT_EQ(hide.Calls, 1);
}

TEST_F(ResourceCommands, PreferredEditorIsChosenInAFileDialogThatShowsProgramsWithoutExtension)
{
    // A program without an extension, which a filter such as "*.exe" would hide.
    const fs::path tool = Env->Env.Root() / "bin" / "texteditor";
    fs::create_directories(tool.parent_path());
    std::ofstream(tool) << "#!/bin/sh\n";
    fs::permissions(tool, fs::perms::owner_all);
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            auto* files = dynamic_cast<wxFileDialog*>(&d);
            ASSERT_NE(files, nullptr);
            EXPECT_EQ(files->GetMessage().utf8_string(), "Select your preferred script editor");
            // The pattern is a bare "*", so names without a dot match as well.
            EXPECT_EQ(files->GetWildcard().utf8_string(), "Executable files (*)|*");
            files->SetPath(wxString::FromUTF8(tool.string()));
            // As with the mask chooser, the path has to be in place before the dialog ends.
            ASSERT_TRUE(WaitForChooserPath(d, tool.string()));
            files->EndModal(wxID_OK);
        });
    Run(33087);
    EXPECT_TRUE(driver.Done());
    void* pData = nullptr;
    // Reads the choice back from the settings tree, under the same key from which "Edit script..."
    // takes its editor.
    ASSERT_TRUE(SettingsTree().GetItemDataA("Local.PreferredApps.ScriptEditor", VarID_filesel, &pData));
    EXPECT_EQ(static_cast<CFileSelector*>(pData)->FileName, tool.string());
}
