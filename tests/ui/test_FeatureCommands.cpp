// The main window's plug-in commands and plug-in menus against the real
// frame: commands served by registered functions (present or missing), the
// georeferencing offer, the Torque export pop-up, the items of menu scripts
// with their update scripts, and the menu pictures and the program's icon.
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include "ProjectTestEnv.h"
#include "WizardTestSupport.h"
#include "app/CExtMenuOption.h"
#include "app/CallByName.h"
#include "app/ServiceTypes.h"
#include "base/ProgramState.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/thread/CCalcThread.h"
#include "support/gui/MenuPicture.h"
#include "support/gui/RecordingWindows.h"
#include "ui/frame/FeatureCommands.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/frame/MenuBitmaps.h"
#include "ui/program/ProgramObjects.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// Replaces the program's launcher in these tests. Both ways of opening append to one list and
// report success, so a test sees what would have been opened, in order, while nothing is really
// started.
class FcLauncher final : public IHelpLauncher
{
  public:
    bool OpenUrl(const std::string& url) override
    {
        Opened.push_back(url);
        return true;
    }
    bool OpenFile(const std::string& path) override
    {
        Opened.push_back(path);
        return true;
    }
    // Nothing empties this list within a test, so comparing its whole content also proves that an
    // earlier step opened nothing.
    std::vector<std::string> Opened;
};

// A calculation that stays busy until the test lets it end (at most ten
// seconds), so that the test sees it running however fast the thread is.
std::atomic<bool> g_FcRelease{false};
// Polls the release flag every 10 ms, at most 1000 times, and returns true either way. A test that
// never releases it therefore gets a normal end of the calculation after about ten seconds instead
// of a hang.
bool FcHeldStep(CMapGroup&, CVarList*)
{
    for (int i = 0; i < 1000 && !g_FcRelease.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}
// The held step borrows one of the program's own calculation codes. MakeBusy displaces any step
// registered under it, and TearDown unregisters it again.
constexpr int kFcBusyCode = CALC_RUNBATCHQUEUE;

// Runs the real frame on a project with registered functions, recorded message boxes and a
// recorded launcher. The tests steer the commands through three things: which functions are in the
// registry, whether a calculation is held, and the InitComplete flag.
class FeatureCommands : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(Group().InitMapList());
        ASSERT_TRUE(Group().InitGroup());
        // With this flag false the handlers refuse with "application not ready" and menu items are
        // greyed, so it has to be set before any command is tried.
        ProgramState().InitComplete = true;
        // Registered only when the type is still unknown, so a further test in the same process
        // does not register the service types twice.
        if (!VARFAC_IsTypeRegistered(VarID_ExtMenuOption))
        {
            ASSERT_TRUE(APP_RegisterServiceTypes());
        }
        // A plain pointer to a member of this fixture. TearDown has to reset it, or the global
        // would point to a destroyed launcher.
        TestWindows().Launcher = &Launcher;
        // Removed here as well as in TearDown, so that entries left by an earlier run that broke
        // off cannot influence this test.
        SettingsTree().DeleteItemA("Qelmite");
        Frame = new CMainFrame;
        ProgramObjects().MainFrame = Frame;
    }
    void TearDown() override
    {
        // Comes first because a failed assertion may leave a test between MakeBusy and EndBusy.
        // The calculation has to be over before its step is unregistered and the frame goes.
        EndBusy();
        CCalcThread::UnregisterStep(kFcBusyCode);
        // Cleared before the frame is destroyed, so that nothing reaches the dying window through
        // the program objects.
        ProgramObjects().MainFrame = nullptr;
        Frame->Destroy();
        // Destroy() on a top-level window only schedules the deletion, so the settling happens
        // here, while the launcher and the project are still in place.
        SettleWizard();
        TestWindows().Launcher = nullptr;
        TestWindows().PopupChooser = nullptr;
        SettingsTree().DeleteItemA("Qelmite");
        ProgramState().InitComplete = false;
        ProjectTest::TearDown();
    }
    // Makes an 8 x 8 map of the given type and marks it ready. A failed ASSERT leaves only this
    // helper, so the calling test records the failure and still runs on.
    void DoneMap(const char* name, int type)
    {
        ASSERT_NE(MakeMap(name, 8, 8, type), nullptr);
        ASSERT_TRUE(SetMapFlag(name, MAPFLAG_READY, true));
    }
    // A registered function that counts its calls without arguments.
    void Counting(const std::string& name, int& calls)
    {
        // The function keeps a reference to the caller's counter, so it must not be called after
        // that counter has gone out of scope. It also fails the test if a command passes arguments
        // or expects a result.
        Registry.Add(name,
                     [&calls](CVar* pArgs, CVar* pRval)
                     {
                         EXPECT_EQ(pArgs, nullptr);
                         EXPECT_EQ(pRval, nullptr);
                         ++calls;
                         return true;
                     });
    }
    // The script plug-in: records each script; run by the menu's update
    // scripts, it sets the values the script names ("check", "grey").
    void ScriptPlugin()
    {
        Registry.Add("QelScript.RunScript2",
                     [this](CVar* pArgs, CVar*)
                     {
                         CVarList* args = pArgs ? pArgs->GetList() : nullptr;
                         std::string script;
                         if (!args || !args->GetItemValueA("ScriptStr", VarID_string, &script))
                             return false;
                         // Recorded before the script takes effect, so a script that fails is
                         // listed too.
                         Scripts.push_back(script);
                         CVar* pOptions = nullptr;
                         CVar* hOptions = nullptr;
                         // The options arrive wrapped: "hOptions" is a variable whose value is a
                         // pointer to the variable that holds the options list. Without it the
                         // script is only recorded and succeeds, even when its text is "fail".
                         if (args->GetItemA("hOptions", &hOptions) && hOptions &&
                             hOptions->GetValue(&pOptions) && pOptions)
                         {
                             CVarList* options = pOptions->GetList();
                             const int one = 1;
                             const bool no = false;
                             // The line end belongs to the comparison: the text must arrive
                             // exactly as it was given to AddMenuItem. This script sets only the
                             // check value and "grey" only the enable value, so each test item
                             // shows the effect of one value alone.
                             if (script == "check\n")
                             {
                                 EXPECT_TRUE(options->SetItemValueA("ExternVars.MenuCheck", VarID_int, &one));
                             }
                             if (script == "grey\n")
                             {
                                 EXPECT_TRUE(
                                     options->SetItemValueA("ExternVars.MenuEnable", VarID_bool, &no));
                             }
                             if (script == "fail\n")
                                 return false;
                         }
                         return true;
                     });
    }
    std::vector<std::string> BoxTexts()
    {
        return Env.Boxes.Texts();
    }
    void MakeBusy()
    {
        // Reset before the calculation begins. After an earlier EndBusy the flag is still true,
        // and the step would return at once.
        g_FcRelease = false;
        CCalcThread::UnregisterStep(kFcBusyCode);
        ASSERT_TRUE(CCalcThread::RegisterStep(kFcBusyCode, &FcHeldStep));
        ASSERT_TRUE(Group().Calc().Begin(kFcBusyCode));
        ASSERT_TRUE(Group().Calc().IsBusy());
    }

    void EndBusy()
    {
        // Released before joining; the other way round Join would wait until the step gives up by
        // itself. Tests call this and TearDown calls it again, so it also runs when no calculation
        // is active.
        g_FcRelease = true;
        Group().Calc().Join();
    }

    // Created with new and released through Destroy(), as wxWidgets windows are; it must not be
    // deleted directly.
    CMainFrame* Frame = nullptr;
    FcLauncher Launcher;
    // Holds menu scripts and update scripts alike, in the order they ran. A test that wants only
    // the chosen item's script clears it first.
    std::vector<std::string> Scripts;
};
} // namespace

// Each row runs twice: first with its function absent, which must give the stated box or silence,
// then with a counting function registered, which must be called exactly once without any box.
TEST_F(FeatureCommands, RendererCommandsCallTheirFunctionOrSayItIsMissing)
{
    // The maps have to be ready so that the update rules allow the commands; otherwise a refusal
    // would come from the rule and not from the missing function.
    DoneMap("HF", MAPTYPE_HF);
    DoneMap("AM", MAPTYPE_AM);
    DoneMap("TX", MAPTYPE_RGB);
    const struct
    {
        int Command;
        const char* Function;
        const char* Missing;
    } cases[] = {
        {33072, "Tessaron.ShowWnd", "CMainFrame::OnToolbar3dView error:\r\n - cannot find Tessaron function"},
        {265, "Tessaron.EditHF", "CMainFrame::OnCalcHf3dedit error:\r\n - cannot find Tessaron function"},
        {307, "Tessaron.EditAM", "CMainFrame::OnCalcAm3dedit error:\r\n - cannot find Tessaron function"},
        {323, "Tessaron.EditTX", "CMainFrame::OnCalcTx3deditor error:\r\n - cannot find Tessaron function"},
        {259, "UI.FilterAM.AlphaExpress", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Function);
        Env.Boxes.Clear();
        // The rules do not ask for the plug-in: the command stays offered.
        if (c.Command != 259)
        {
            EXPECT_TRUE(Frame->RunCommand(c.Command));
        }
        else
            OnCalcAlphaexpress(*Frame);
        if (c.Missing)
        {
            ASSERT_EQ(BoxTexts(), std::vector<std::string>{c.Missing});
            // Only the information icon's bits are compared, so further style bits do not matter.
            EXPECT_EQ(Env.Boxes.Boxes()[0].Style & platform::MB_ICONINFORMATION,
                      platform::MB_ICONINFORMATION);
        }
        else
            EXPECT_TRUE(BoxTexts().empty()) << "a missing filter does nothing";

        int calls = 0;
        Counting(c.Function, calls);
        Env.Boxes.Clear();
        if (c.Command != 259)
        {
            EXPECT_TRUE(Frame->RunCommand(c.Command));
        }
        else
            OnCalcAlphaexpress(*Frame);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(BoxTexts().empty());
        // The counter lives only for this pass of the loop, so the function that refers to it has
        // to leave the registry with it.
        Registry.Remove(c.Function);
    }
}

TEST_F(FeatureCommands, SpringButtonFollowsTheWizardWindow)
{
    DoneMap("HF", MAPTYPE_HF);
    wxToolBar* toolbar = Frame->GetToolBar();
    const int id = MenuIdFromCommand(33093);
    // Tool states are recalculated on this call, so it is repeated after each change before the
    // state is read.
    toolbar->UpdateWindowUI();
    EXPECT_FALSE(toolbar->GetToolEnabled(id)) << "no wizard plug-in";
    EXPECT_FALSE(Frame->RunCommand(33093));

    // Both functions below share this variable: toggling flips it and the query reports it. The
    // button can thus be checked only if the frame really asks the query function.
    bool shown = false;
    Registry.Add("Spring.kvSpringWizard.ToggleWnd",
                 [&shown](CVar*, CVar*)
                 {
                     shown = !shown;
                     return true;
                 });
    Registry.Add("Spring.kvSpringWizard.IsShown",
                 [&shown](CVar*, CVar* pRval) { return pRval && pRval->SetValue(&shown); });
    toolbar->UpdateWindowUI();
    EXPECT_TRUE(toolbar->GetToolEnabled(id));
    EXPECT_FALSE(toolbar->GetToolState(id));
    EXPECT_TRUE(Frame->RunCommand(33093));
    EXPECT_TRUE(shown);
    toolbar->UpdateWindowUI();
    EXPECT_TRUE(toolbar->GetToolState(id)) << "checked while the wizard is shown";
}

TEST_F(FeatureCommands, GeoreferencingOffersThePluginPageOnlyWhenAsked)
{
    // The answer is queued before the command runs, because the box is asked and answered inside
    // RunCommand.
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    EXPECT_TRUE(Frame->RunCommand(33101));
    ASSERT_EQ(Env.Boxes.Boxes().size(), 1u);
    const auto box = Env.Boxes.Boxes()[0];
    EXPECT_EQ(box.Text,
              "You must have the 'kvGeoRef2' plugin installed to edit georeferencing settings.\r\n\r\n"
              "Would you like to download the plugin now?");
    EXPECT_EQ(box.Style & (platform::MB_ICONQUESTION | platform::MB_OKCANCEL),
              platform::MB_ICONQUESTION | platform::MB_OKCANCEL);
    EXPECT_TRUE(Launcher.Opened.empty()) << "Cancel opens nothing";

    Env.Boxes.QueueAnswer(platform::IDOK);
    EXPECT_TRUE(Frame->RunCommand(33101));
    EXPECT_EQ(Launcher.Opened, std::vector<std::string>{kGeoRefPluginPage});
    EXPECT_TRUE(IsWebAddress(kGeoRefPluginPage));

    int calls = 0;
    Counting("UI.GeoRef.EditProjGeoRefUI", calls);
    Env.Boxes.Clear();
    EXPECT_TRUE(Frame->RunCommand(33101));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(BoxTexts().empty());
    // Still the one page from the OK answer: with the function registered, the command calls it
    // and neither asks nor opens anything.
    EXPECT_EQ(Launcher.Opened.size(), 1u);
}

TEST_F(FeatureCommands, TorqueExportOffersTheRegisteredExportersAndRunsTheChosenOne)
{
    DoneMap("HF", MAPTYPE_HF);
    ScriptPlugin();
    std::vector<std::vector<std::pair<int, std::string>>> popups;
    // Stands for the user: it records the offered entries and picks the first by its id, or
    // returns 0 for an empty list.
    TestWindows().PopupChooser = [&popups](const std::vector<std::pair<int, std::string>>& entries)
    {
        popups.push_back(entries);
        return entries.empty() ? 0 : entries.front().first;
    };

    // None installed: a warning and no pop-up.
    EXPECT_TRUE(Frame->RunCommand(313));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No Torque plugins are installed."});
    EXPECT_TRUE(popups.empty());

    int t3d = 0;
    Counting("Torque.M4TRio_ZevoveDAV.T3D.ExportTer7_UI", t3d);
    EXPECT_TRUE(Frame->RunCommand(313));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], (std::vector<std::pair<int, std::string>>{{33141, "Export to T3D"}}));
    // The chosen exporter is not called directly. Its registered name reaches the script plug-in
    // as the script text, which is why ScriptPlugin had to be registered first.
    EXPECT_EQ(Scripts, std::vector<std::string>{"Torque.M4TRio_ZevoveDAV.T3D.ExportTer7_UI"})
        << "the exporter runs as a one-line script";

    int tge = 0;
    Counting("Torque.M4TRio_ZevoveDAV.TGE.ExportTer3_UI", tge);
    Counting("Torque.M4TRio_Dazud2.AtlasExportUI", tge);
    EXPECT_TRUE(Frame->RunCommand(313));
    ASSERT_EQ(popups.size(), 2u);
    // TGE was registered before Atlas but is listed after it: the pop-up keeps a fixed order, here
    // 33141, 33142, 33145, whatever the order of registration.
    EXPECT_EQ(popups[1],
              (std::vector<std::pair<int, std::string>>{
                  {33141, "Export to T3D"}, {33142, "Export to TGEA Atlas"}, {33145, "Export to TGE"}}));

    // While a calculation runs the command refuses before any pop-up.
    Env.Boxes.Clear();
    MakeBusy();
    // The handler is called directly, so the refusal tested is its own and not that of the
    // command's update rule.
    OnFileExportToDazud2(*Frame);
    EXPECT_TRUE(HasError("CMainFrame::OnFileExportToDazud2 error:\r\n - project is busy"));
    EXPECT_EQ(popups.size(), 2u);
    EndBusy();

    // The calculation has ended by now, so the start-up flag is the only reason left to refuse.
    // The count of two pop-ups shows that neither refusal offered anything.
    ProgramState().InitComplete = false;
    OnFileExportToDazud2(*Frame);
    EXPECT_TRUE(HasError("CMainFrame::OnFileExportToDazud2 error:\r\n - application not ready"));
    EXPECT_EQ(popups.size(), 2u);
}

TEST_F(FeatureCommands, MenuScriptItemsRunTheirScriptsAndTakeTheirStateFromUpdateScripts)
{
    ScriptPlugin();
    // AddMenuItem returns the record's index, and the menu id is 1000 plus that index: "Plain"
    // becomes 1000 and "Heightfield.Flatten", with index 4, becomes 1004.
    ASSERT_EQ(AddMenuItem("run()\n", "Plain", QMENU_CONTEXT_EXT, "", nullptr), 0);
    ASSERT_EQ(AddMenuItem("run()\n", "Checked", QMENU_CONTEXT_EXT, "check\n", nullptr), 1);
    ASSERT_EQ(AddMenuItem("run()\n", "Greyed", QMENU_CONTEXT_EXT, "grey\n", nullptr), 2);
    ASSERT_EQ(AddMenuItem("run()\n", "Failing", QMENU_CONTEXT_EXT, "fail\n", nullptr), 3);
    ASSERT_EQ(AddMenuItem("flatten()\n", "Heightfield.Flatten", QMENU_CONTEXT_OPERATIONS, "", nullptr), 4);
    Frame->UpdateExtensionMenu();
    wxMenu* extensions = Frame->GetMenuBar()->GetMenu(MENU_EXTENSIONS);
    // Four script items plus the menu's two fixed entries, the extension manager and a separator.
    // The fifth record belongs to the Operations menu and is not counted here.
    ASSERT_EQ(extensions->GetMenuItemCount(), 6u);

    extensions->UpdateUI(Frame);
    EXPECT_TRUE(extensions->IsEnabled(1000)) << "no update script: a project and no calculation";
    EXPECT_FALSE(extensions->FindItem(1000)->IsCheckable()) << "only an update script can check an item";
    EXPECT_TRUE(extensions->IsEnabled(1001));
    EXPECT_TRUE(extensions->IsChecked(1001));
    EXPECT_FALSE(extensions->IsEnabled(1002));
    EXPECT_FALSE(extensions->IsChecked(1002));
    EXPECT_TRUE(extensions->IsEnabled(1003)) << "a failed update script leaves the state";
    // One update runs each update script once, in menu order. "Plain" has none and so adds no
    // entry.
    EXPECT_EQ(Scripts, (std::vector<std::string>{"check\n", "grey\n", "fail\n"}));

    MakeBusy();
    extensions->UpdateUI(Frame);
    EXPECT_FALSE(extensions->IsEnabled(1000));
    EndBusy();
    ProgramState().InitComplete = false;
    extensions->UpdateUI(Frame);
    EXPECT_FALSE(extensions->IsEnabled(1001)) << "nothing is offered before start-up completes";
    ProgramState().InitComplete = true;
    extensions->UpdateUI(Frame);

    // Choosing an item runs its script; an id without a record says so.
    Scripts.clear();
    wxCommandEvent choose(wxEVT_MENU, 1004);
    Frame->ProcessWindowEvent(choose);
    EXPECT_EQ(Scripts, std::vector<std::string>{"flatten()\n"});
    // Only the indexes 0 to 4 exist, so 1500, which stands for index 500, has no record.
    wxCommandEvent unknown(wxEVT_MENU, 1500);
    Frame->ProcessWindowEvent(unknown);
    EXPECT_TRUE(HasError("CMainFrame::OnExtFunc error:\r\n - retrieve item (invalid ID?)"));

    Frame->Show();
    SettleWizard();
    SaveOpenMenuPicture(*Frame, "Extensions", nullptr, fs::path(M4TR_BINARY_DIR) / "program-images",
                        "extensions_menu");
    SaveOpenMenuPicture(*Frame, "&Operations", "&Heightfield", fs::path(M4TR_BINARY_DIR) / "program-images",
                        "operations_menu_script_item");
}

TEST_F(FeatureCommands, MenusShowOurPicturesAndWindowsCarryTheProgramIcon)
{
    wxMenuBar* bar = Frame->GetMenuBar();
    const struct
    {
        int Command;
        bool Picture;
    } items[] = {
        {32953, true},  {57601, true}, {32801, true},  {32937, true}, {57643, true},
        {33103, true},  {33120, true}, {33123, true},  {32980, true}, {33101, true},
        {33020, true},  {32861, false}, // a check item keeps its check mark alone
        {32841, false}, {33127, false}, // the graph editor's item is checked while the editor is open
    };
    for (const auto& item : items)
    {
        SCOPED_TRACE(item.Command);
        wxMenuItem* menuItem = bar->FindItem(MenuIdFromCommand(item.Command));
        ASSERT_NE(menuItem, nullptr);
        // Compared in both directions: an item listed with false must have no picture at all.
        EXPECT_EQ(menuItem->GetBitmap().IsOk(), item.Picture);
        if (item.Picture)
        {
            const wxImage image = menuItem->GetBitmap().ConvertToImage();
            EXPECT_EQ(image.GetSize(), wxSize(16, 16));
            EXPECT_TRUE(image.HasMask() || image.HasAlpha()) << "magenta is clear";
        }
    }
    // Checked before the icon hook is installed, so the frame must have received its icons by
    // itself.
    EXPECT_FALSE(Frame->GetIcons().IsEmpty());

    // Windows without an icon of their own get the program's when created.
    ProgramIcon_Install();
    auto* dialog = new wxDialog(Frame, wxID_ANY, "Any window");
    dialog->Show();
    // The dialog is given time to handle its pending events before its icons are read.
    SettleWizard();
    EXPECT_FALSE(dialog->GetIcons().IsEmpty());
    dialog->Destroy();
    ProgramIcon_Remove();

    Frame->Show();
    SettleWizard();
    SaveOpenMenuPicture(*Frame, "&File", "&Export", fs::path(M4TR_BINARY_DIR) / "program-images",
                        "menu_pictures_file");
    SaveOpenMenuPicture(*Frame, "&Operations", nullptr, fs::path(M4TR_BINARY_DIR) / "program-images",
                        "menu_pictures_operations");
    SaveOpenMenuPicture(*Frame, "Layers", "&Mirror", fs::path(M4TR_BINARY_DIR) / "program-images",
                        "menu_pictures_layers");
}
