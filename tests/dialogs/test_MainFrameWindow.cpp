// The main window in this process: the title handed over from other
// threads, the questions before closing, the foreground and minimise
// logging, the menus walked through their update rules, the event log
// window toggled from its menu item, the help menu, the text entry dialog
// driven through its controls, and pictures of the main window with a map,
// the log window and the text entry dialog under the build folder
// (program-images).
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/wx.h>

#include "support/gui/RecordingWindows.h"
#include "DialogTestSupport.h"
#include "app/CM4TRApp.h"
#include "app/SchemesFile.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "base/ProgramState.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/thread/CCalcThread.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectShell.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/LogView.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramSeams.h"
#include "ui/view/M4TRView.h"
#include "ui/view/Palettes.h"
#include "vars/CFileSelector.h"
#include "vars/DisplaySchemes.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
namespace fs = std::filesystem;
using platform::gui::GetDlgItem;
using platform::gui::GetDlgItemAs;

namespace
{
// Fixture that gives each test a fresh main frame registered in ProgramObjects(), where program
// code can look it up. A test may let the frame close itself or drop it early; it must then set
// Frame to null or go through DropFrame, because TearDown destroys whatever Frame still points to.
class MainFrameTest : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        NewFrame();
    }
    void TearDown() override
    {
        // The frame goes first, while the base fixture is still set up, because DropFrame pumps
        // events.
        DropFrame();
        // Tests point these hooks at their own local variables, which are gone by now. Clearing
        // them keeps the next test from calling into a dead object.
        m4tr::test::TestWindows().Foreground = nullptr;
        m4tr::test::TestWindows().Launcher = nullptr;
        DialogTest::TearDown();
    }
    // Overwrites Frame without destroying an earlier one, so Frame must be null on entry.
    void NewFrame()
    {
        Frame = new CMainFrame;
        ProgramObjects().MainFrame = Frame;
    }
    void DropFrame()
    {
        // Null after a test has closed or dropped the frame itself, so a second call does nothing.
        if (!Frame)
            return;
        // Unregistered before it is destroyed, so that nothing run by the event pump below finds a
        // dying frame through ProgramObjects().
        ProgramObjects().MainFrame = nullptr;
        Frame->Destroy();
        Frame = nullptr;
        // wxWidgets only schedules the deletion of a top-level window in Destroy(); the frame is
        // really deleted once events are processed.
        PumpEvents();
    }
    // Calls the view's timer handler directly, so tests decide when a tick happens and need not
    // wait for a real timer.
    void Tick() { Frame->GetView()->OnTimerId(CM4TRView::TIMER_TICK); }
    int LogCount(const std::string& line) const
    {
        const std::string log = Env->ReadLog();
        int count = 0;
        // Counts occurrences of the text anywhere in the log, not whole lines. The search resumes
        // one character further on, so overlapping matches count too: "aa" is found twice in
        // "aaa".
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    }
    // Sends the update event of a command as an open menu does.
    wxUpdateUIEvent Update(int command)
    {
        wxUpdateUIEvent event(MenuIdFromCommand(command));
        event.SetEventObject(Frame->GetMenuBar()->GetMenu(0));
        Frame->ProcessWindowEvent(event);
        return event;
    }

    CMainFrame* Frame = nullptr;
};

// --- Title ---------------------------------------------------------------------------

TEST_F(MainFrameTest, TitleFromAWorkerAppearsAtTheNextViewTickAndTheLastOneWins)
{
    CProgramState& program = ProgramState();
    // The version fields are overwritten below and put back at the end. The checks in between are
    // EXPECTs, which do not leave the test, so a failed one does not skip the restore.
    const auto saved = std::make_tuple(program.VersionMajor, program.VersionMinor, program.BuildKind,
                                       program.BuildNumber);
    program.VersionMajor = 3;
    program.VersionMinor = 1;
    // Kind 1 is shown as "beta" and kind 2 as "RC". Build 1 of a beta is left out, build 2 gives
    // "beta 2", and build 4 of an RC is joined on as "RC4". The version 3 and 1 is padded to
    // "03.01".
    const struct
    {
        int Kind, Build;
        const char* Title;
    } cases[] = {{1, 1, "Untitled - M4TR 03.01 beta (x64)"},
                 {1, 2, "Untitled - M4TR 03.01 beta 2 (x64)"},
                 {2, 4, "Untitled - M4TR 03.01 RC4 (x64)"}};
    for (const auto& c : cases)
    {
        program.BuildKind = static_cast<std::uint8_t>(c.Kind);
        program.BuildNumber = static_cast<std::uint8_t>(c.Build);
        // Joining first means the worker has finished before the title is compared, so an
        // unchanged title shows that it is waiting for the tick and not that the thread was slow.
        std::thread([this] { Frame->UpdateTitle("Untitled"); }).join();
        EXPECT_NE(Frame->GetTitle(), c.Title) << "nothing is applied outside the user-interface thread";
        Tick();
        EXPECT_EQ(Frame->GetTitle(), c.Title);
    }
    // Two titles before a tick: the second replaces the first.
    std::thread([this] {
        // SetPendingTitle takes the text as it is, while UpdateTitle adds the program name and
        // version. The expected title below is therefore just "second".
        Frame->SetPendingTitle("first");
        Frame->SetPendingTitle("second");
    }).join();
    Tick();
    EXPECT_EQ(Frame->GetTitle(), "second");
    std::tie(program.VersionMajor, program.VersionMinor, program.BuildKind, program.BuildNumber) = saved;
}

// --- Closing -------------------------------------------------------------------------

std::atomic<bool> g_StepStarted{false};
// Set on the calculation thread and read by the test, hence atomic like the flag above.
std::atomic<bool> g_StepStopped{false};

// Runs until the calculation is aborted.
bool RunUntilAborted(CMapGroup& group, CVarList*)
{
    // Raised before the loop, so the test can hold back its close request until the step is really
    // running.
    g_StepStarted = true;
    // SetProgress returning false is the signal to stop; until then the step keeps the calculation
    // busy with the same progress value.
    while (group.Calc().SetProgress(1, 10))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_StepStopped = true;
    return false;
}

// Runs a table of close attempts against one modified project. Answers for the message boxes are
// queued beforehand, then the test compares whether the frame closed, which questions were asked
// and whether the calculation was aborted.
TEST_F(MainFrameTest, CloseAsksAboutTheCalculationAndTheUnsavedChanges)
{
    ScopedProject project;
    CProgramProjectShell shell; // the calculation thread reports to the frame's view
    // Guard that also cleans up when an ASSERT leaves the test early. It is declared after the
    // shell and the project and so destroyed before them: the shell pointer is withdrawn while the
    // shell still exists.
    struct Installed
    {
        explicit Installed(IProjectShell* s) { InstallProjectShell(s); }
        ~Installed()
        {
            CCalcThread::UnregisterStep(CALC_HF_GENMAP);
            InstallProjectShell(nullptr);
        }
    } installed(&shell);
    ASSERT_TRUE(project.Group().InitMapList());
    ASSERT_TRUE(CCalcThread::RegisterStep(CALC_HF_GENMAP, &RunUntilAborted));
    CMapWrap* hf = nullptr;
    ASSERT_TRUE(GetOrCreateMap("HF", &hf));
    ASSERT_TRUE(hf->InitMap(8, 8, MAPTYPE_HF)); // new, so never saved: modified
    // A project file under a plain file cannot be written; the other path
    // is never saved to in these cases.
    const fs::path blocker = Env->Env.Root() / "not-a-folder";
    // The temporary stream closes at the end of the statement, leaving a plain file on disk. Using
    // it as a parent folder makes the save fail whatever rights the user running the test has.
    std::ofstream(blocker) << "x";
    const std::string unwritable = (blocker / "terrain.proj").string();
    const std::string writable = (Env->Env.Root() / "terrain.proj").string();

    const char* const kBusy = "A calculation is in progress. Are you really sure you want to quit now?";
    const char* const kSave = "Save changes before exit?";
    struct Case
    {
        const char* What;
        bool Busy;
        const char* ProjectPath;
        // One answer for each expected question, in the order the questions appear.
        std::vector<int> Answers;
        bool StaysOpen;
        bool Aborted;
        std::vector<std::string> Questions;
    };
    // In the first case No to the busy question ends the attempt, so the save question never comes
    // and the calculation goes on. In the second, Yes aborts the calculation and leads to the save
    // question, where No closes without saving. A save that fails keeps the window open just as
    // Cancel does.
    const Case cases[] = {
        {"busy, No", true, writable.c_str(), {platform::IDNO}, true, false, {kBusy}},
        {"busy, Yes, then No", true, writable.c_str(), {platform::IDYES, platform::IDNO}, false, true,
         {kBusy, kSave}},
        {"modified, Cancel", false, writable.c_str(), {platform::IDCANCEL}, true, false, {kSave}},
        {"modified, Yes, the save fails", false, unwritable.c_str(), {platform::IDYES}, true, false, {kSave}},
        {"modified, No", false, writable.c_str(), {platform::IDNO}, false, false, {kSave}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        // The second case closes its frame, so the third starts with a new one; cases that stay
        // open pass their frame on.
        if (!Frame)
            NewFrame();
        // Holds for each case only because neither a refused close, a failed save nor closing
        // without saving clears the modified state.
        ASSERT_TRUE(project.Group().IsModified());
        ASSERT_TRUE(project.Group().SetProjectPath(c.ProjectPath));
        if (c.Busy)
        {
            // Reset before Begin: an earlier busy case left them true, and resetting them later
            // could wipe out the signal of the new step.
            g_StepStarted = false;
            g_StepStopped = false;
            ASSERT_TRUE(project.Group().Calc().Begin(CALC_HF_GENMAP));
            ASSERT_TRUE(WaitUntil([] { return g_StepStarted.load(); }));
        }
        Boxes().Clear();
        for (int answer : c.Answers)
            Boxes().QueueAnswer(answer);

        // False lets the close handler veto the request, and Close then returns false; with true
        // the window could not refuse.
        const bool closed = Frame->Close(false);
        EXPECT_EQ(closed, !c.StaysOpen);
        const std::vector<std::string> asked = Boxes().Texts();
        EXPECT_EQ(asked, c.Questions);
        if (c.Busy)
        {
            // The end of the thread clears the abort flag, so an aborted
            // step may already have stopped.
            EXPECT_EQ(project.Group().Calc().IsAborted() || g_StepStopped.load(), c.Aborted);
            // After "busy, No" the step is still looping and would never end by itself. It is
            // stopped and joined here so that the next case can begin its own calculation.
            project.Group().Calc().Abort();
            project.Group().Calc().Join();
        }
        if (closed)
        {
            // Null keeps TearDown from destroying the frame again and tells the next case to make
            // a new one.
            Frame = nullptr; // the frame destroys itself
            PumpEvents();
        }
        EXPECT_FALSE(fs::exists(writable)) << "nothing was saved";
    }
}

// --- Foreground and minimise --------------------------------------------------------

TEST_F(MainFrameTest, ForegroundChangesAndMinimisingAreLoggedOnceEach)
{
    const std::uint32_t self = theApp().ProcessID;
    std::optional<std::uint32_t> owner = self;
    // Captures owner by reference, so each assignment below is what the next CheckForeground sees.
    m4tr::test::TestWindows().Foreground = [&owner] { return owner; };
    const char* const kLost = "CMainFrame::CheckForeground - app has lost foreground";
    const char* const kBack = "CMainFrame::CheckForeground - app is now foreground";

    // Our own process is in front from the start, so this call must log nothing; otherwise the
    // count of kBack at the end would be 2.
    Frame->CheckForeground();
    // Any id other than our own will do. The repeated call checks that only the change is logged,
    // not the state.
    owner = self + 7;
    Frame->CheckForeground();
    Frame->CheckForeground();
    owner = std::nullopt; // no foreground window: nothing changes
    Frame->CheckForeground();
    owner = self;
    Frame->CheckForeground();
    Frame->CheckForeground();
    EXPECT_EQ(LogCount(kLost), 1);
    EXPECT_EQ(LogCount(kBack), 1);
    // Equal counts alone would not show the order: the loss has to be logged before the return.
    EXPECT_LT(Env->ReadLog().find(kLost), Env->ReadLog().find(kBack));

    // Minimising is only followed while there is a project.
    Frame->HandleActivate(true);
    // The ignored call must not be remembered either. Had it marked the frame as minimised, the
    // first call with a project would see no change and log nothing.
    EXPECT_EQ(LogCount("CMainFrame::OnActivate - minimise"), 0);
    ScopedProject project;
    Frame->HandleActivate(true);
    Frame->HandleActivate(true);
    EXPECT_TRUE(Frame->IsMinimised());
    EXPECT_EQ(LogCount("CMainFrame::OnActivate - minimise"), 1);
    Frame->HandleActivate(false);
    Frame->HandleActivate(false);
    EXPECT_FALSE(Frame->IsMinimised());
    EXPECT_EQ(LogCount("CMainFrame::OnActivate - restore"), 1);
}

// --- Menus and the event log window --------------------------------------------------

TEST_F(MainFrameTest, MenusFollowTheirRulesAndTheEventLogItemTogglesTheWindow)
{
    CLogView logView(nullptr);
    // The program now reports to a local object, so the pointer must be set back before this test
    // ends. Keep the checks in between as EXPECTs: an ASSERT would return and leave it dangling.
    EventLog().LogView = &logView;
    ProgramState().InitComplete = true;

    // Every menu walked as it opens: nothing asserts, and the items follow
    // the table.
    wxMenuBar* bar = Frame->GetMenuBar();
    // IsEnabled and IsChecked below only read what is stored in the items. The update rules run
    // here, so a state read without a preceding UpdateUI would be out of date.
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        bar->GetMenu(i)->UpdateUI(Frame);
    const auto enabled = [bar](int command) { return bar->IsEnabled(MenuIdFromCommand(command)); };
    EXPECT_TRUE(enabled(ID_APP_ABOUT));
    EXPECT_TRUE(enabled(ID_OPTIONS_ERRORLOG));
    EXPECT_TRUE(enabled(ID_HELP_TUTORIAL));
    EXPECT_FALSE(enabled(32821)) << "the texture command has no handler yet";
    EXPECT_FALSE(enabled(ID_MULTITHREADSETTINGS)) << "no project";
    EXPECT_FALSE(bar->IsChecked(MenuIdFromCommand(ID_OPTIONS_ERRORLOG)));
    EXPECT_TRUE(bar->IsChecked(MenuIdFromCommand(ID_VIEW_TOOLBAR)));

    // The menu item shows the window and checks itself; again hides it.
    wxCommandEvent choose(wxEVT_MENU, MenuIdFromCommand(ID_OPTIONS_ERRORLOG));
    Frame->ProcessWindowEvent(choose);
    EXPECT_TRUE(logView.IsShown());
    // Choosing the command shows the window but the check mark only follows when the menu's rules
    // run again, as they do when a user opens it.
    bar->GetMenu(MENU_UTILITIES)->UpdateUI(Frame);
    EXPECT_TRUE(bar->IsChecked(MenuIdFromCommand(ID_OPTIONS_ERRORLOG)));
    Frame->ProcessWindowEvent(choose);
    EXPECT_FALSE(logView.IsShown());
    bar->GetMenu(MENU_UTILITIES)->UpdateUI(Frame);
    EXPECT_FALSE(bar->IsChecked(MenuIdFromCommand(ID_OPTIONS_ERRORLOG)));

    // A disabled command does nothing, also from a key.
    ProgramState().InitComplete = false;
    // RunCommand applies the enabling rule itself and returns false, so a command reached without
    // opening a menu is held back as well.
    EXPECT_FALSE(Frame->RunCommand(ID_FILE_PREFERENCES));
    EXPECT_FALSE(Update(ID_FILE_PREFERENCES).GetEnabled());

    // The toolbar hides and shows from its item.
    EXPECT_TRUE(Frame->RunCommand(ID_VIEW_TOOLBAR));
    EXPECT_FALSE(Frame->GetToolBar()->IsShown());
    EXPECT_TRUE(Frame->RunCommand(ID_VIEW_TOOLBAR));
    EXPECT_TRUE(Frame->GetToolBar()->IsShown());

    // The view's timer refreshes the window: an error pops it up.
    ReportError("a failure");
    Tick();
    EXPECT_TRUE(logView.IsShown());
    EXPECT_NE(logView.GetShownText().find("a failure\r\n"), std::string::npos);
    // The log view was constructed with nullptr, yet its window ends up with the main frame as
    // parent.
    EXPECT_EQ(logView.GetWindow()->GetParent(), Frame);

    ProgramState().InitComplete = false;
    EventLog().LogView = &Env->LogView;
}

// --- Help ----------------------------------------------------------------------------

class RecordingLauncher final : public IHelpLauncher
{
  public:
    // The prefix records which method was called, so a single list shows both the kind of request
    // and the order. Returning true makes the caller see a successful launch.
    bool OpenUrl(const std::string& url) override
    {
        Opened.push_back("url:" + url);
        return true;
    }
    bool OpenFile(const std::string& path) override
    {
        Opened.push_back("file:" + path);
        return true;
    }
    std::vector<std::string> Opened;
};

// Adds the "Paths." prefix: "M4TR.Website.Home" is stored as "Paths.M4TR.Website.Home". The ASSERT
// leaves only this helper, so after a failure the calling test still goes on.
void SetPath(const char* name, const std::string& value)
{
    ASSERT_TRUE(SettingsTree().SetItemValueA((std::string("Paths.") + name).c_str(), VarID_string, &value));
}

TEST_F(MainFrameTest, HelpOpensTheLocalGuideWhenItIsThereElseTheWebOnlyWebAddresses)
{
    RecordingLauncher launcher;
    m4tr::test::TestWindows().Launcher = &launcher;
    const fs::path guide = Env->Env.Root() / "Docs" / "start.html";
    fs::create_directories(guide.parent_path());
    std::ofstream(guide) << "<html></html>";
    CFileSelector local;
    local.FileName = guide.string();
    // The type tag has to fit the object behind the pointer: a CFileSelector goes with
    // VarID_filesel, a std::string with VarID_string.
    ASSERT_TRUE(SettingsTree().SetItemValueA("Paths.M4TR.User-guide.Local", VarID_filesel, &local));
    SetPath("M4TR.User-guide.Web", "https://guide.example.org/docs/doku.php?id=m4tr:userguide");
    SetPath("M4TR.Website.Home", "https://www.example.org/M4TR/");
    // A file address where a web address belongs: the forums command must refuse it and report an
    // error instead of opening it.
    SetPath("M4TR.Website.Forums", "file:///etc/passwd");

    EXPECT_TRUE(Frame->RunCommand(ID_HELP_TUTORIAL));
    // With the file gone but its setting still there, the same command falls back to the web
    // guide.
    fs::remove(guide);
    EXPECT_TRUE(Frame->RunCommand(ID_HELP_TUTORIAL));
    EXPECT_TRUE(Frame->RunCommand(ID_HELP_ONLINE));
    EXPECT_TRUE(Frame->RunCommand(ID_HELP_FORUMS));
    // Four commands give three entries, since the forums address was refused. RunCommand still
    // returned true for it: the result tells that the command ran, not that something was opened.
    EXPECT_EQ(launcher.Opened, (std::vector<std::string>{"file:" + guide.string(),
                                                         "url:https://guide.example.org/docs/doku.php?id=m4tr:userguide",
                                                         "url:https://www.example.org/M4TR/"}));
    EXPECT_EQ(Env->LogView.Texts().back(),
              "CMainFrame::OnHelpM4TRForums error:\r\n - not a web address: 'file:///etc/passwd'\r\n");
    EXPECT_EQ(LogCount("OnHelpUserguide (CMainFrame)"), 2);

    // Without the local guide's setting nothing is opened at all.
    launcher.Opened.clear();
    // A missing setting is not treated like a missing file. The web address is still set, but
    // there is no fallback to it, only an error report.
    ASSERT_TRUE(SettingsTree().DeleteItemA("Paths.M4TR.User-guide.Local"));
    EXPECT_TRUE(Frame->RunCommand(ID_HELP_TUTORIAL));
    EXPECT_TRUE(launcher.Opened.empty());
    EXPECT_EQ(Env->LogView.Texts().back(),
              "CMainFrame::OnHelpTutorial error:\r\n - cannot find local userguuide path\r\n");
}

// A bool setting as 0 or 1; -1 when missing.
int BoolSetting(const char* path)
{
    // Keeping "missing" apart from false lets a test tell a setting that was written as off from
    // one that was never written.
    bool value = false;
    return GetAppBool(path, value) ? static_cast<int>(value) : -1;
}

// Settings are passed by address, so the value needs a named object.
const bool kTrue = true;

TEST_F(MainFrameTest, WalkThroughToggleSwitchesTheGuideOnFirstAndBackOnTheSecond)
{
    // Fresh settings: missing counts as off, so the first choice turns it on.
    ASSERT_TRUE(SettingsTree().SetItemValueA("Local.Wthru.PageFlags.Seen", VarID_bool, &kTrue));
    EXPECT_TRUE(Frame->RunCommand(ID_HELP_WALKTHROUGH));
    EXPECT_EQ(BoolSetting("Local.Wthru.Enabled"), 1);
    EXPECT_EQ(BoolSetting("Local.Wthru.FirstShow"), 0);
    EXPECT_FALSE(SettingsTree().ItemExistsA("Local.Wthru.PageFlags")) << "every page shows again";
    Frame->GetMenuBar()->GetMenu(MENU_HELP)->UpdateUI(Frame);
    EXPECT_TRUE(Frame->GetMenuBar()->IsChecked(MenuIdFromCommand(ID_HELP_WALKTHROUGH)));
    PumpEvents(); // the guide's first page has nothing to show here

    EXPECT_TRUE(Frame->RunCommand(ID_HELP_WALKTHROUGH));
    EXPECT_EQ(BoolSetting("Local.Wthru.Enabled"), 0);
    Frame->GetMenuBar()->GetMenu(MENU_HELP)->UpdateUI(Frame);
    EXPECT_FALSE(Frame->GetMenuBar()->IsChecked(MenuIdFromCommand(ID_HELP_WALKTHROUGH)));

    // Twice returns to the former value.
    EXPECT_TRUE(Frame->RunCommand(ID_HELP_WALKTHROUGH));
    // From 0 the first choice gives 1 and the second gives 0 again.
    EXPECT_TRUE(Frame->RunCommand(ID_HELP_WALKTHROUGH));
    EXPECT_EQ(BoolSetting("Local.Wthru.Enabled"), 0);
    PumpEvents();
}

TEST_F(MainFrameTest, RecentFileIsEnabledOnlyWhileTheListHasEntries)
{
    ProgramState().InitComplete = true;
    wxMenuBar* bar = Frame->GetMenuBar();
    // Runs the rules of the first menu before reading the item, so each call reflects the settings
    // at that moment.
    const auto recentEnabled = [&] {
        bar->GetMenu(0)->UpdateUI(Frame);
        return bar->IsEnabled(MenuIdFromCommand(57616));
    };
    // The result is not checked, because there may be no list to delete.
    SettingsTree().DeleteItemA("MRU");
    EXPECT_FALSE(recentEnabled());
    const std::string path = (Env->Env.Root() / "alps.proj").string();
    // One entry in the settings is enough to enable the item; the test does not create the file it
    // names.
    ASSERT_TRUE(SettingsTree().SetItemValueA("MRU.alps", VarID_string, &path));
    EXPECT_TRUE(recentEnabled());
    SettingsTree().DeleteItemA("MRU");
    ProgramState().InitComplete = false;
}

// --- Text entry dialog ---------------------------------------------------------------

// Presses Return in a single-line field the way the toolkit does: the
// field hands the key to the window's default button when it activates
// the default.
bool PressReturnIn(wxDialog& dlg, int id)
{
    using GetFn = int (*)(void* entry);
    using ActivateFn = int (*)(void* window);
    // Looks up the GTK functions among the libraries already loaded, so no GTK header is needed. A
    // name that is not found gives null, and the helper then returns false.
    auto activatesDefault = reinterpret_cast<GetFn>(dlsym(RTLD_DEFAULT, "gtk_entry_get_activates_default"));
    auto activateDefault = reinterpret_cast<ActivateFn>(dlsym(RTLD_DEFAULT, "gtk_window_activate_default"));
    wxWindow* field = GetDlgItem(&dlg, id);
    // The order matters: both function pointers and the field are tested for null before the field
    // is asked whether Return goes to the default button.
    if (!activatesDefault || !activateDefault || !field || !activatesDefault(field->GetHandle()))
        return false;
    return activateDefault(dlg.GetHandle()) != 0;
}

TEST_F(MainFrameTest, TextEntrySingleLineFixedReturnPressesOK)
{
    CTextEdit_dlg dlg(Frame);
    dlg.Text = "old";
    // DoModal blocks until the dialog ends, so the steps are handed to the driver beforehand and
    // run inside the modal loop. Results come back through variables captured by reference.
    ModalDriver driver;
    bool pressed = false;
    driver.Then([&pressed](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Type something now!");
        EXPECT_FALSE(GetDlgItem(&d, CTextEdit_dlg::IDC_TEXT)->HasFlag(wxTE_MULTILINE));
        EXPECT_EQ(d.GetMinSize(), d.GetMaxSize()) << "a fixed window cannot be dragged to another size";
        TypeText(&d, CTextEdit_dlg::IDC_TEXT, "typed");
        pressed = PressReturnIn(d, CTextEdit_dlg::IDC_TEXT);
        // If Return did not close the dialog, something else must, or DoModal would never return.
        // The test then fails on the checks below and does not hang.
        if (!pressed)
            Click(&d, platform::IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(pressed) << "Return did not reach the default button";
    EXPECT_EQ(dlg.Text, "typed");
}

TEST_F(MainFrameTest, TextEntryMultiLineFillsItsWindowAndLeavesALineForTheInfo)
{
    for (const bool info : {false, true})
    {
        SCOPED_TRACE(info ? "with info" : "without info");
        CTextEdit_dlg dlg(Frame);
        dlg.Multiline = true;
        dlg.Resizable = true;
        dlg.InfoText = info ? "PageID: 'Wthru.Algorithms.1'" : "";
        dlg.Text = "line one\nline two";
        dlg.WndCx = 400;
        dlg.WndCy = 300;
        ModalDriver driver;
        driver.Then([&dlg, info](wxDialog& d) {
            const wxSize client = d.GetClientSize();
            // The layout counts one more than the client height, so a client height of 299 gives H
            // = 300.
            const int H = client.y + 1;
            const wxRect text = GetDlgItem(&d, CTextEdit_dlg::IDC_TEXT)->GetRect();
            wxWindow* infoBox = GetDlgItem(&d, CTextEdit_dlg::IDC_INFO);
            EXPECT_EQ(infoBox->IsShown(), info);
            EXPECT_EQ(text.y, dlg.Margin);
            if (info)
            {
                // For example, with H 300, margin 10, spacing 5 and line height 20, the text is
                // 300 - 20 - 5 - 20 = 255 high and ends at 265. The info line starts at 300 - 10 -
                // 20 = 270, exactly the spacing below it.
                EXPECT_EQ(text.height, H - 2 * dlg.Margin - dlg.Spacing - dlg.LineHeight);
                EXPECT_EQ(infoBox->GetRect().y, H - dlg.Margin - dlg.LineHeight);
                EXPECT_EQ(infoBox->GetRect().height, dlg.LineHeight);
            }
            else
                EXPECT_EQ(text.height, H - 2 * dlg.Margin);
            EXPECT_TRUE(GetDlgItem(&d, CTextEdit_dlg::IDC_TEXT)->HasFlag(wxTE_MULTILINE));
            if (info)
                SaveSnapshotIn(&d, "program-images", "text_entry_dialog");
            Click(&d, platform::IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), platform::IDOK);
        // The line break must come back as the single "\n" that was put in, whatever the control
        // uses inside.
        EXPECT_EQ(dlg.Text, "line one\nline two");
    }
}

TEST_F(MainFrameTest, TextEntryAppliesOnlyAPlacedPositionAndCancelKeepsTextAndSize)
{
    struct Case
    {
        // (0, 0) counts as not placed. One coordinate other than zero is enough, so (43, 0) is
        // applied although Y is 0.
        int X, Y;
        bool Applied;
    };
    // The owner away from the corner: a dialog opens centred on it.
    Frame->SetSize(300, 200, 500, 400);
    Frame->Show();
    PumpEvents();
    for (const Case& c : {Case{0, 0, false}, Case{43, 0, true}})
    {
        SCOPED_TRACE(c.X);
        CTextEdit_dlg dlg(Frame);
        dlg.Resizable = true;
        dlg.WndX = c.X;
        dlg.WndY = c.Y;
        ModalDriver driver;
        wxPoint where;
        int width = 0;
        driver.Then([&where, &width](wxDialog& d) {
            where = d.GetPosition();
            TypeText(&d, CTextEdit_dlg::IDC_TEXT, "kept on cancel");
            d.SetSize(d.GetSize().x + 60, d.GetSize().y);
            // Read back after the resize, so it is the width the window really got and not the one
            // asked for.
            width = d.GetSize().x;
            Click(&d, platform::IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
        if (c.Applied)
            EXPECT_EQ(where.x, c.X);
        else
            EXPECT_GT(where.x, 300) << "(0, 0) leaves the window where a dialog opens";
        // Cancel changes only the return value: the typed text is still copied out of the control.
        EXPECT_EQ(dlg.Text, "kept on cancel");
        EXPECT_EQ(dlg.WndCx, width) << "the size the window had when it closed";
        // Rules out that the stored width is merely the minimum, which would also match if the
        // resize had no effect.
        EXPECT_GT(width, dlg.MinCx);
    }
}

// --- Pictures ------------------------------------------------------------------------

TEST_F(MainFrameTest, PicturesOfTheMainWindowWithAMapAndOfTheEventLog)
{
    ScopedProject project;
    CProgramProjectShell shell;
    InstallProjectShell(&shell);
    ProgramState().InitComplete = true;
    InitDefaultSchemes();
    View_LoadPalettes();
    ASSERT_TRUE(project.Group().InitGroup());
    CMapWrap* hf = nullptr;
    ASSERT_TRUE(GetOrCreateMap("HF", &hf));
    ASSERT_TRUE(hf->InitMap(256, 192, MAPTYPE_HF));
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
        {
            // A diagonal ramp from 0 in one corner to 255 + 191 = 446 in the opposite one, so the
            // picture shows a range of heights.
            const float alt = static_cast<float>(x + y);
            ASSERT_TRUE(hf->SetPixel(x, y, &alt));
        }
    hf->SetMapFlag(MAPFLAG_READY, true);
    Frame->UpdateTitle("Terrain");
    Frame->SetClientSize(800, 560);
    Frame->Show();
    CM4TRView* view = Frame->GetView();
    ASSERT_TRUE(view->ShowMap("HF", true, false));
    // Each poll also ticks the view. The picture has to wait until the map is the one shown, no
    // calculation is busy, the display is valid and no render is running; otherwise it could catch
    // a half-finished view.
    EXPECT_TRUE(WaitUntil([&] {
        Tick();
        return view->GetShownMapName() == "HF" && !project.Group().Calc().IsBusy() && view->MapDisplayIsOK() &&
               !view->Buffer().Flags.RenderRunning.load();
    }));
    view->OnTimerId(CM4TRView::TIMER_SIZING);
    // rfind with position 0 is a prefix test: 0 means the title starts with this text. The version
    // after it is left open.
    EXPECT_EQ(Frame->GetTitle().utf8_string().rfind("Terrain - M4TR", 0), 0u);
    EXPECT_FALSE(SaveSnapshotIn(Frame, "program-images", "main_window_with_map").empty());

    CLogView logView(nullptr);
    EventLog().LogView = &logView;
    ReportError("CMainFrame::OnHelpTutorial error:\r\n - cannot find web userguide path");
    ReportError("An example of a second report");
    // The reports alone are not enough; the tick makes the log view catch up, and its window is
    // needed right below.
    Tick();
    ASSERT_NE(logView.GetWindow(), nullptr);
    logView.GetWindow()->SetClientSize(520, 240);
    EXPECT_FALSE(SaveSnapshotIn(logView.GetWindow(), "program-images", "event_log_window").empty());

    // Set back before logView goes out of scope, so later reports do not reach a destroyed object.
    EventLog().LogView = &Env->LogView;
    ProgramState().InitComplete = false;
    // Dropped here and not left to TearDown, so the shell is still installed while the frame goes
    // away. TearDown then finds Frame null and skips it.
    DropFrame();
    InstallProjectShell(nullptr);
}
} // namespace
