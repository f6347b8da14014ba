// The File menu's project commands and the Edit menu's commands on the
// program's main window over a real project: the user's answers scripted
// (file dialogs, questions, the folder browser, the open wizard), the
// backup plug-in stood in for by registered functions, both menus chosen
// through their items, and pictures of each menu open over the main window
// (program-images/project_commands_menu.png, edit_commands_menu.png).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "ViewDriving.h"
#include "support/gui/MenuPicture.h"
#include "support/gui/RecordingWindows.h"
#include "support/gui/WindowSnapshot.h"
#include "ProjectFilesTestEnv.h"
#include "app/CBatchDef.h"
#include "app/SchemesFile.h"
#include "app/ServiceTypes.h"
#include "base/ProgramState.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "project/thread/CCalcThread.h"
#include "project/model/CMapGroup.h"
#include "project/calllist/HostFnSeams.h"
#include "ui/frame/M4TRDoc.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/frame/ProjectCommands.h"
#include "ui/program/ProgramObjects.h"
#include "ui/view/M4TRView.h"
#include "ui/view/Palettes.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/CWizardPane_Open.h"
#include "ui/wizard/panes/LightTextureFinalOpenPanes.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace fs = std::filesystem;

namespace
{
// These are command numbers, not menu item ids: the helpers below turn them into ids with
// MenuIdFromCommand, while RunCommand takes them as they are. kSaveAsKey is run directly because
// the menu's own Save as item has another number, 32841.
constexpr int kRunBatch = 32904, kOpen = 57601, kReload = 32825, kSave = 32801, kSaveAsKey = 57604,
              kClose = 32809;
constexpr int kCopy = 57634, kPaste = 57637, kSelectAll = 57642, kDeselect = 253, kUndo = 57643,
              kEnableUndo = 33106, kClearHistory = 33107, kBackup = 293;

// Set on the calculation thread and polled on the test's thread, hence atomic. A test sets it back
// to false before Begin; a true left from an earlier run would end the wait before the new step
// had started.
std::atomic<bool> g_StepStarted{false};
// Stands in for a long calculation step. It raises the flag, then reports progress every
// millisecond until SetProgress returns false, which is how it learns of the abort. It returns
// false, so the aborted step does not report success.
bool RunUntilAborted(CMapGroup& group, CVarList*)
{
    g_StepStarted = true;
    while (group.Calc().SetProgress(1, 10))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

// The batch queue as the calculation thread found it.
struct QueuedBatch
{
    // Copies of the strings, so the test can compare them after the queue's own definitions have
    // changed or gone.
    std::string OutputDir, RootName, CompletionScript;
};
// Not guarded: the calculation thread fills it, so a test clears it before the command and reads
// it only after joining that thread.
std::vector<QueuedBatch> g_Queue;
std::atomic<bool> g_QueueRan{false};
// Replaces the step that would run the batch queue. It copies each definition it finds in the
// settings item "BatchList" and runs none of them. With no such list it still succeeds and leaves
// g_Queue empty.
bool RecordQueue(CMapGroup&, CVarList*)
{
    void* data = nullptr;
    if (SettingsTree().GetItemDataA("BatchList", VarID_varlist, &data) && data)
    {
        auto* list = static_cast<CVarList*>(data);
        for (int i = 0; i < list->nItems(); ++i)
        {
            void* entry = nullptr;
            // An entry that is not a batch definition is passed over, so the size of g_Queue
            // counts the definitions rather than the list's items.
            if (list->GetItemDataI(i, VarID_BatchDef, &entry) && entry)
            {
                const auto* def = static_cast<CBatchDef*>(entry);
                g_Queue.push_back({def->OutputDir, def->RootName, def->CompletionScript});
            }
        }
    }
    // Raised after the copying, so true means the record is complete.
    g_QueueRan = true;
    return true;
}

// Gives the map's content as bytes, row by row from y = 0, for comparing a map before saving and
// after loading. A 12 x 8 map gives 96 times the pixel size. A pixel that GetPixel refuses adds
// nothing, so an unreadable map gives a shorter result and not one padded with old bytes.
std::vector<char> Pixels(CMapWrap& map)
{
    std::vector<char> out, px(static_cast<size_t>(map.GetPixelSize()));
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
            if (map.GetPixel(x, y, px.data()))
                out.insert(out.end(), px.begin(), px.end());
    return out;
}

// Runs the program's main frame over the project that ProjectFilesTest provides. A test scripts
// the user's answers first (Env.Boxes for questions, DialogAnswer for file dialogs, TestWindows()
// for the folder browser and the wizard), then chooses a command and checks the boxes, dialogs,
// files and project state it left.
class ProjectEditCommands : public m4tr::test::ProjectFilesTest
{
  protected:
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        // Window metrics are global to the process. They are installed only when there are none,
        // and m_OwnMetrics remembers this so that TearDown removes only what this fixture put
        // there.
        if (!platform::GetWindowMetrics())
        {
            platform::SetWindowMetrics(&m_Metrics);
            m_OwnMetrics = true;
        }
        ASSERT_TRUE(UI_RegisterLightTextureFinalOpenWizardPanes());
        // Both settings are stored before the frame is built, so the frame, and a wizard opened
        // later, find them already off.
        const bool off = false;
        ASSERT_TRUE(SetAppValue("Local.UI.Wizards.Animation", VarID_bool, &off));
        ASSERT_TRUE(SetAppValue("Local.Wthru.Enabled", VarID_bool, &off));
        ASSERT_TRUE(Group().InitGroup());
        ProgramState().InitComplete = true;
        InitDefaultSchemes();
        View_LoadPalettes();
        Frame = new CMainFrame;
        // Published before the frame is sized and shown, so that code run by those events can
        // already reach it through ProgramObjects().
        ProgramObjects().MainFrame = Frame;
        Frame->SetClientSize(800, 560);
        Frame->Show();
        // Pending window events are handled before the published view is fetched below.
        Settle();
        // The project shows its maps in the frame's view, as in the program.
        Shell.View = static_cast<IProjectView*>(View_GetPublished());
        // Answers both kinds of file dialog. It notes the kind and the filter, as in "save M4TR
        // project files (*.proj)|*.proj|", and returns DialogAnswer. Returning false for an empty
        // answer is what the caller sees as Cancel.
        Shell.Dialog = [this](bool open, const std::string&, const std::string&, const std::string& filter,
                              std::string& path) {
            Dialogs.push_back(std::string(open ? "open " : "save ") + filter);
            path = DialogAnswer;
            return !path.empty();
        };
    }
    void TearDown() override
    {
        // These hooks can hold lambdas that capture a test's local variables by reference. Those
        // variables are gone once the test body has ended, so the hooks are dropped before
        // anything else can call them.
        m4tr::test::TestWindows().FolderChooser = nullptr;
        m4tr::test::TestWindows().WizardWalk = nullptr;
        // Back to the fixture's own view while the frame still exists; otherwise the shell would
        // keep a pointer to a view that goes away with its frame.
        Shell.View = &View;
        ProgramObjects().MainFrame = nullptr;
        // wxWidgets does not delete a top-level window inside Destroy but later, from the event
        // loop. Settling here lets that happen before the settings and the metrics are taken away.
        Frame->Destroy();
        Settle();
        ProgramState().InitComplete = false;
        if (CVarList* pScripts = GetScriptEngine().GetProgramList())
            pScripts->DeleteAll();
        // The settings tree outlives a single test. These items are deleted so that the next test
        // does not start with, for example, the definitions left in "BatchList".
        for (const char* item : {"BatchList", "View", "Display", "Presets"})
            SettingsTree().DeleteItemA(item);
        if (m_OwnMetrics)
            platform::SetWindowMetrics(nullptr);
        // Comes last because the steps above still use the environment that the base class set up.
        ProjectFilesTest::TearDown();
    }

    // Handles waiting window events. It yields ten times because one handled event may post
    // another. The argument true makes Yield return quietly when a yield is already under way,
    // instead of reporting a recursive call.
    static void Settle()
    {
        for (int i = 0; i < 10; ++i)
            wxTheApp->Yield(true);
    }
    // Null when GetMap finds no such map. A map that is found may still hold no data, as after
    // closing a project, so callers check IsInitialised() as well.
    static CMapWrap* Map(const char* name)
    {
        CMapWrap* map = nullptr;
        return GetMap(name, &map) ? map : nullptr;
    }
    // The menus' items brought up to date, as opening a menu does.
    void UpdateMenus()
    {
        wxMenuBar* bar = Frame->GetMenuBar();
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            bar->GetMenu(i)->UpdateUI(Frame);
    }
    // Brings the menus up to date first, because an item's enabled state is otherwise the one left
    // by the last update and not the one that fits the project now.
    bool Offered(int command)
    {
        UpdateMenus();
        return Frame->GetMenuBar()->IsEnabled(MenuIdFromCommand(command));
    }
    // The item's full label, or an empty string when there is no such item. wxWidgets includes the
    // shortcut text in it, which is why the Undo checks compare only the beginning, using
    // rfind(text, 0) == 0.
    std::string Label(int command)
    {
        UpdateMenus();
        wxMenuItem* item = Frame->GetMenuBar()->FindItem(MenuIdFromCommand(command));
        return item ? item->GetItemLabel().utf8_string() : std::string();
    }
    // Chooses a menu item as the user does.
    void Choose(int command)
    {
        // The event goes straight to the frame, and sending it does not look at whether the item
        // is enabled. A test that cares about this asks Offered() beforehand.
        wxCommandEvent event(wxEVT_MENU, MenuIdFromCommand(command));
        event.SetEventObject(Frame);
        Frame->ProcessWindowEvent(event);
        Settle();
    }
    std::string AllBoxTexts()
    {
        // Joins the texts as "[first][second]" for failure messages, so that an unexpected box can
        // be read there.
        std::string all;
        for (const std::string& text : BoxTexts())
            all += "[" + text + "]";
        return all;
    }
    std::vector<std::string> BoxTexts()
    {
        return Env.Boxes.Texts();
    }
    // Counts over the whole log, not since the last command. Tests therefore expect a running
    // total or compare with a count taken beforehand.
    int LogCount(const std::string& line)
    {
        const std::string log = Env.ReadLog();
        int count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    }
    // False at once when the view refuses the map; otherwise it waits until the view really shows
    // it, since showing need not be finished when ShowMap returns.
    bool Shown(const std::string& name)
    {
        CM4TRView* view = Frame->GetView();
        if (!view->ShowMap(name, true, false))
            return false;
        return m4tr::test::WaitViewShows(*view, Group(), name);
    }
    // Starts a calculation that runs until it is aborted.
    void StartCalculation()
    {
        // The step already registered under this number is taken off first, so that the one below
        // takes its place.
        CCalcThread::UnregisterStep(CALC_HF_GENMAP);
        ASSERT_TRUE(CCalcThread::RegisterStep(CALC_HF_GENMAP, &RunUntilAborted));
        g_StepStarted = false;
        // Begin only starts the thread. Waiting for the flag makes sure the step is running when
        // the caller goes on; without it, a check of the busy menus could come too early.
        ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
        while (!g_StepStarted.load())
            std::this_thread::yield();
    }
    void StopCalculation()
    {
        // The order matters: Abort makes the step's SetProgress return false, Join waits for the
        // thread to end, and only then is the step unregistered, when nothing runs it any more.
        Group().Calc().Abort();
        Group().Calc().Join();
        CCalcThread::UnregisterStep(CALC_HF_GENMAP);
    }

    CMainFrame* Frame = nullptr;
    std::string DialogAnswer; // the file dialog's choice; empty cancels it
    // One entry per file dialog shown, so its size also tells whether a command asked for a file
    // at all.
    std::vector<std::string> Dialogs;

  private:
    // Installed by address, so it has to live as long as the frame; as a member it does, and
    // TearDown withdraws it before it is destroyed.
    platform::gui::CWxWindowMetrics m_Metrics;
    bool m_OwnMetrics = false;
};

} // namespace

// --- File menu -------------------------------------------------------------------------

TEST_F(ProjectEditCommands, SaveWithNothingModifiedWritesTheProjectFileAndAsksOnlyWhenForcedSavesAreAllowed)
{
    const fs::path file = Root() / "kept" / "kept.proj";
    fs::create_directories(file.parent_path());
    // With a path set, Save has no need to ask where. The file itself does not exist yet, so
    // finding it afterwards proves that the command wrote it.
    ASSERT_TRUE(Group().SetProjectPath(file.string().c_str()));
    ASSERT_FALSE(Group().IsModified());

    Choose(kSave);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(LogCount("CMainFrame::OnFileSaveGroup - done!"), 1);
    EXPECT_TRUE(BoxTexts().empty()) << "nothing is asked";
    // Starts as true so that the check for false below can pass only if the stored value was
    // really read.
    bool allow = true;
    ASSERT_TRUE(GetAppBool("Local.File.AllowForceSave", allow)) << "the setting is created";
    EXPECT_FALSE(allow);

    // Allowed: the user is asked; Cancel saves as usual.
    ASSERT_TRUE(SetAppBool("Local.File.AllowForceSave", true));
    // Removed so that its return shows a second write, not what the first save left behind. The
    // log count goes to 2 for the same reason.
    fs::remove(file);
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    Choose(kSave);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"None of the maps have been modified since last saved.\r\nSave anyway?"});
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(LogCount("CMainFrame::OnFileSaveGroup - done!"), 2);
}

TEST_F(ProjectEditCommands, SaveOffersTheNewFormatOnlyForOldFormatPaths)
{
    const std::string question = "M4TR no longer supports the .mgf file format.\r\nUpdate to .proj format?";
    const struct
    {
        // The path given to the project before Save. "old.mgf" answered with OK is written as
        // old.proj and the project takes that path; "kept.mgf" answered with Cancel writes
        // nothing, so kept.proj must not appear.
        const char* Name;
        std::vector<int> Answers;
        std::vector<std::string> Asked;
        const char* SavedAs; // "" when nothing is written
    } cases[] = {
        {"old.mgf", {platform::IDOK}, {question}, "old.proj"},
        {"kept.mgf", {platform::IDCANCEL}, {question}, ""},
        {"island.b2.proj", {}, {}, "island.b2.proj"}, // a dot in the name is no old format
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const fs::path folder = Root() / "formats";
        fs::create_directories(folder);
        ASSERT_TRUE(Group().SetProjectPath((folder / c.Name).string().c_str()));
        // The box texts add up over the rounds; without clearing them the second case would also
        // see the first case's question.
        Env.Boxes.Clear();
        for (int answer : c.Answers)
            Env.Boxes.QueueAnswer(answer);
        Choose(kSave);
        EXPECT_EQ(BoxTexts(), c.Asked);
        // Looks at the first character: an empty SavedAs marks the case where nothing may be
        // written.
        if (*c.SavedAs)
        {
            EXPECT_TRUE(fs::exists(folder / c.SavedAs));
            EXPECT_EQ(Group().GetProjectPath(), (folder / c.SavedAs).string());
        }
        else
        {
            EXPECT_FALSE(fs::exists(folder / "kept.proj"));
        }
    }
}

TEST_F(ProjectEditCommands, SaveProjectSettingsWritesTheProjectFileWhereTheUserChooses)
{
    // The project needs a map with content here; otherwise the check that no map file is written
    // would pass without proving anything.
    ASSERT_NE(FilledMap("DM", 12, 8, MAPTYPE_DM), nullptr);
    const fs::path folder = Root() / "settings";
    fs::create_directories(folder);
    DialogAnswer = (folder / "plain").string(); // the dialog may leave the extension off
    ASSERT_TRUE(Offered(32820));
    Choose(32820);
    ASSERT_EQ(Dialogs, std::vector<std::string>{"save M4TR project files (*.proj)|*.proj|"});
    EXPECT_EQ(Shell.Captions, std::vector<std::string>{"Save project file as..."});
    EXPECT_TRUE(fs::exists(folder / "plain.proj"));
    EXPECT_EQ(Group().GetProjectPath(), (folder / "plain.proj").string());
    EXPECT_FALSE(fs::exists(folder / "plain_DM.tst")) << "no maps";

    // With a path it writes there without asking.
    fs::remove(folder / "plain.proj");
    // The file was removed just above, so it can only come from this second save, while the dialog
    // count stays at 1.
    Choose(32820);
    EXPECT_EQ(Dialogs.size(), 1u);
    EXPECT_TRUE(fs::exists(folder / "plain.proj"));
}

TEST_F(ProjectEditCommands, SaveAsAsksBeforeSavingDuringACalculationAlsoFromItsKey)
{
    StartCalculation();
    EXPECT_FALSE(Offered(32841)) << "the menu item is not offered";
    EXPECT_TRUE(Offered(kSave)) << "save is, after its question";
    const std::string busy =
        "File input / output operations are not recommended during calculations.\r\n\r\nDo you want to save anyway?";
    Env.Boxes.QueueAnswer(platform::IDCANCEL);
    // Runs the command as its key does, past the disabled menu item, so the question is the only
    // thing standing between the user and the save.
    EXPECT_TRUE(Frame->RunCommand(kSaveAsKey));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{busy});
    EXPECT_TRUE(Dialogs.empty()) << "Cancel ends the command";

    // DialogAnswer is still empty, so the save dialog is reached but cancelled. Only the step from
    // the question to the dialog is checked, and nothing is written while the calculation runs.
    Env.Boxes.QueueAnswer(platform::IDOK);
    EXPECT_TRUE(Frame->RunCommand(kSaveAsKey));
    EXPECT_EQ(Dialogs.size(), 1u) << "OK goes on to the save dialog";
    StopCalculation();
}

// What a calculation step does before it waits to be aborted.
std::function<void()> g_StepChanges;
// Makes the changes before RunUntilAborted raises g_StepStarted. A test that has seen the flag
// therefore knows the changes are complete and that the step now only waits.
bool ChangeThenRunUntilAborted(CMapGroup& group, CVarList* args)
{
    if (g_StepChanges)
        g_StepChanges();
    return RunUntilAborted(group, args);
}

TEST_F(ProjectEditCommands, WhileACalculationRunsTheMenusShowTheProjectAsItWasBeforeIt)
{
    // A running calculation adds maps and changes flags and settings as it
    // goes; the menus must not walk them meanwhile, and show what they were.
    ASSERT_NE(FilledMap("DM", 8, 8, MAPTYPE_DM), nullptr);
    ASSERT_NE(FilledMap("HF", 64, 64, MAPTYPE_HF), nullptr);
    // The ready flags and the setting below are the state before the calculation. They make both
    // menu items checked, which the step then tries to undo.
    ASSERT_TRUE(Map("DM")->SetMapFlag(MAPFLAG_READY, true));
    ASSERT_TRUE(Map("HF")->SetMapFlag(MAPFLAG_READY, true));
    const bool on = true;
    ASSERT_TRUE(Group().Settings().Set("Ops.FloodSea", VarID_bool, &on));
    const auto checked = [this](int command) {
        UpdateMenus();
        return Frame->GetMenuBar()->IsChecked(MenuIdFromCommand(command));
    };
    constexpr int kGenDM = 32776, kFloodSea = 32792;
    ASSERT_TRUE(checked(kGenDM));
    ASSERT_TRUE(checked(kFloodSea));

    // Runs on the calculation thread. It reverses each thing the menus show: the design map's
    // ready flag, the list of maps and the flood setting.
    g_StepChanges = [this] {
        EXPECT_TRUE(Map("DM")->SetMapFlag(MAPFLAG_READY, false));
        EXPECT_NE(MakeMap("Extra", 8, 8, MAPTYPE_HF), nullptr);
        const bool off = false;
        EXPECT_TRUE(Group().Settings().Set("Ops.FloodSea", VarID_bool, &off));
    };
    CCalcThread::UnregisterStep(CALC_HF_GENMAP);
    ASSERT_TRUE(CCalcThread::RegisterStep(CALC_HF_GENMAP, &ChangeThenRunUntilAborted));
    g_StepStarted = false;
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    while (!g_StepStarted.load())
        std::this_thread::yield();

    // The project itself has already changed at this point: DM is not ready, Extra exists and the
    // setting is off. The state taken while busy must still give the earlier values.
    const CFrameState during = Frame->TakeState();
    EXPECT_TRUE(during.Busy);
    EXPECT_TRUE(during.Map("DM").Done()) << "the design map as it was";
    EXPECT_EQ(during.Layers.count("Extra"), 0u) << "the map list as it was";
    EXPECT_TRUE(during.SettingTrue("Ops.FloodSea")) << "the setting as it was";
    EXPECT_TRUE(checked(kGenDM));
    EXPECT_TRUE(checked(kFloodSea));
    EXPECT_FALSE(Offered(kFloodSea)) << "nothing that changes the project while it runs";

    StopCalculation();
    // Dropped once the thread has been joined, because the function captures this test object,
    // which a later test must not reach.
    g_StepChanges = nullptr;
    // With the calculation over, the state is read from the project again, so each value that was
    // held back now shows the step's change.
    const CFrameState after = Frame->TakeState();
    EXPECT_FALSE(after.Busy);
    EXPECT_FALSE(after.Map("DM").Done());
    EXPECT_EQ(after.Layers.count("Extra"), 1u);
    EXPECT_FALSE(after.SettingTrue("Ops.FloodSea"));
    EXPECT_FALSE(checked(kGenDM));
    EXPECT_FALSE(checked(kFloodSea));
}

TEST_F(ProjectEditCommands, ReloadAndCloseGoOnOnlyWhenTheSaveBeforeThemSucceeds)
{
    // Each row pairs the answer to "Save changes?" with the save dialog's answer. Yes with an
    // empty SaveTo means a cancelled save, which must keep the project; Yes with a path, or No,
    // lets the close go through.
    const struct
    {
        const char* What;
        int Command;
        int Answer;
        std::string SaveTo; // the save dialog's answer
        bool Dropped;       // the project was closed or reloaded
    } cases[] = {
        {"close, Yes, save cancelled", kClose, platform::IDYES, "", false},
        {"close, Cancel", kClose, platform::IDCANCEL, "", false},
        {"reload, Yes, save cancelled", kReload, platform::IDYES, "", false},
        {"close, Yes, saved", kClose, platform::IDYES, (Root() / "c" / "C.proj").string(), true},
        {"close, No", kClose, platform::IDNO, "", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        if (!Group().IsInit())
        {
            // A case that closed the project leaves the group uninitialised, so it is set up again
            // for the next one.
            ASSERT_TRUE(Group().InitGroup());
        }
        // Without a project path the save has to open its dialog, so SaveTo decides whether it
        // succeeds.
        Group().SetProjectPath(nullptr);
        // After a case that kept the project, DM still holds its data. It is freed so that every
        // case starts from a newly filled map.
        if (CMapWrap* old = Map("DM"); old && old->IsInitialised())
            old->FreeMap(true);
        CMapWrap* dm = FilledMap("DM", 12, 8, MAPTYPE_DM);
        ASSERT_NE(dm, nullptr);
        dm->SetMapFlag(MAPFLAG_SAVED, true); // reload is offered once a map was saved
        dm->SetMapFlag(MAPFLAG_MODIFIED, true);
        ASSERT_TRUE(Group().IsModified());
        if (!c.SaveTo.empty())
            fs::create_directories(fs::path(c.SaveTo).parent_path());
        DialogAnswer = c.SaveTo;
        Env.Boxes.Clear();
        // Taken before the command, because the log still holds the lines of earlier cases.
        const int reloads = LogCount("CMapGroup::LoadAll\r\n");
        Env.Boxes.QueueAnswer(c.Answer);
        ASSERT_TRUE(Offered(c.Command));
        Choose(c.Command);
        ASSERT_FALSE(BoxTexts().empty());
        EXPECT_EQ(BoxTexts().front(), "Save changes?");
        if (c.Command == kReload)
        {
            EXPECT_EQ(LogCount("CMapGroup::LoadAll\r\n"), reloads) << "not reloaded";
        }
        else
        {
            EXPECT_EQ(!Group().IsInit(), c.Dropped);
        }
        EXPECT_EQ(Map("DM")->IsInitialised(), !c.Dropped);
        if (!c.SaveTo.empty())
        {
            EXPECT_TRUE(fs::exists(c.SaveTo));
        }
    }
    EXPECT_EQ(Frame->GetDocument()->GetTitle(), "Untitled");
}

TEST_F(ProjectEditCommands, RunBatchPutsRelativeOutputFoldersInsideTheChosenFolderAndAsksAboutScripts)
{
    // The type factory is shared by the whole process, and another test may have registered the
    // type already, so it is registered only when missing.
    if (!VARFAC_IsTypeRegistered(VarID_BatchDef))
    {
        ASSERT_TRUE(APP_RegisterServiceTypes());
    }
    const fs::path batch = Root() / "batch";
    fs::create_directories(batch);
    {
        // Writes a small but real settings file, since the batch files below name it as their map
        // definition. The block ends the variable's life as soon as the file is written.
        CVar root;
        ASSERT_TRUE(root.Create(VarID_varlist, "Settings"));
        const std::string source = "from the batch";
        ASSERT_TRUE(root.GetList()->SetItemValueA("Source", VarID_string, &source));
        ASSERT_TRUE(M4TRxml_WriteFile((batch / "island.def.xml").string().c_str(), &root));
    }
    std::ofstream(batch / "done.qs") << "// done\n";
    std::ofstream(batch / "jobs.run") << "Map definition: island.def.xml\nDirectory: out\nCompletion script: done.qs\n";
    std::ofstream(batch / "escape.run") << "Map definition: island.def.xml\nDirectory: ../../escape\n";
    const fs::path chosen = Root() / "x";
    // A value the program would not pass. Finding it replaced by an empty string at the end proves
    // both that the folder browser was asked and that it was given no starting folder.
    std::string startedAt = "unset";
    m4tr::test::TestWindows().FolderChooser = [&](const std::string& start, std::string& folder) {
        startedAt = start;
        folder = chosen.string();
        return true;
    };
    CCalcThread::UnregisterStep(CALC_RUNBATCHQUEUE);
    ASSERT_TRUE(CCalcThread::RegisterStep(CALC_RUNBATCHQUEUE, &RecordQueue));
    g_Queue.clear();
    g_QueueRan = false;

    // A file that names no map says so in its box, and nothing runs.
    std::ofstream(batch / "garbage.run") << "\x01 no batch here\n";
    DialogAnswer = (batch / "garbage.run").string();
    Choose(kRunBatch);
    ASSERT_EQ(BoxTexts().size(), 1u) << AllBoxTexts();
    EXPECT_EQ(BoxTexts()[0], "Error loading '" + DialogAnswer + "'\r\n\r\nLoadRUN error\r\n - '" + DialogAnswer +
                                 "' defines no batch: a batch file names each map in a line \"Map definition: <file>\"");
    // Read without joining a thread, since a refused file must not start the calculation at all.
    // The flag is atomic, so the check is sound even if one did start.
    EXPECT_FALSE(g_QueueRan.load());
    Env.Boxes.Clear();

    // A folder leading out of the chosen one is refused and nothing runs.
    DialogAnswer = (batch / "escape.run").string();
    // Answers the first box, about the relative output path. The refusal then follows as the
    // second box, after the folder has been chosen.
    Env.Boxes.QueueAnswer(platform::IDOK);
    Choose(kRunBatch);
    ASSERT_EQ(BoxTexts().size(), 2u) << AllBoxTexts();
    EXPECT_EQ(BoxTexts()[1], "Error: the output path '../../escape' of a batch definition leads outside '" +
                                 chosen.string() + "'.");
    EXPECT_FALSE(g_QueueRan.load());
    void* data = nullptr;
    // The list itself must still exist; only its entries are gone.
    ASSERT_TRUE(SettingsTree().GetItemDataA("BatchList", VarID_varlist, &data));
    EXPECT_EQ(static_cast<CVarList*>(data)->nItems(), 0) << "the refused file's definitions leave the queue";

    // A relative folder lands inside the chosen one; the script needs a yes.
    Env.Boxes.Clear();
    DialogAnswer = (batch / "jobs.run").string();
    // The answers are used in the order they are queued: OK to choosing a folder for the relative
    // path, then No to running the completion script.
    Env.Boxes.QueueAnswer(platform::IDOK);
    Env.Boxes.QueueAnswer(platform::IDNO);
    Choose(kRunBatch);
    // The queue runs on the calculation thread. Joining it makes g_Queue complete and readable
    // here, and the recording step can then be unregistered.
    Group().Calc().Join();
    CCalcThread::UnregisterStep(CALC_RUNBATCHQUEUE);
    ASSERT_TRUE(g_QueueRan.load());
    ASSERT_EQ(g_Queue.size(), 1u);
    // "Directory: out" joined to the chosen folder x gives x/out, and the root name "island" is
    // what remains of island.def.xml without its extension.
    EXPECT_EQ(g_Queue[0].OutputDir, (chosen / "out").string());
    EXPECT_EQ(g_Queue[0].RootName, "island");
    EXPECT_EQ(g_Queue[0].CompletionScript, "") << "the user said no";
    EXPECT_EQ(startedAt, "");
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 2u) << AllBoxTexts();
    EXPECT_EQ(texts[0].rfind("The output path of one or more batch definitions", 0), 0u);
    // The batch file names only done.qs; the question must show the full path next to the batch
    // file, so the user can see which script is meant.
    EXPECT_NE(texts[1].find((batch / "done.qs").string()), std::string::npos) << texts[1];
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back(), "open Supported file types|*.run;*.def;*.def.xml|Batch files (*.run)|*.run|XML map definitions "
                              "(*.def.xml)|*.def.xml|");
}

TEST_F(ProjectEditCommands, FileMenuSavesClosesAndOpensAProjectWithItsMaps)
{
    // The error list grows over the whole test. The number at the start lets the check after
    // reopening tell new errors from earlier ones.
    const size_t errors = Errors().size();
    ASSERT_NE(FilledMap("DM", 12, 8, MAPTYPE_DM), nullptr);
    ASSERT_TRUE(Group().AddClimate(0));
    // Kept from before saving, because closing the project frees the map they are compared with
    // later.
    const std::vector<char> pixels = Pixels(*Map("DM"));
    EXPECT_FALSE(Offered(kReload)) << "no map was ever saved";
    EXPECT_TRUE(Offered(kSave));
    m4tr::test::SaveOpenMenuPicture(*Frame, "&File", "&Save", fs::path(M4TR_BINARY_DIR) / "program-images",
                                    "project_commands_menu");

    // Without a project path Save asks where, as Save as does.
    fs::path file = Root() / "trip" / "T.proj";
    fs::create_directories(file.parent_path());
    DialogAnswer = file.string();
    Choose(kSave);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0], "save M4TR project files (*.proj)|*.proj|");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Group().GetProjectPath(), file.string());
    EXPECT_TRUE(Offered(kReload));

    Choose(kClose);
    EXPECT_FALSE(Group().IsInit());
    EXPECT_FALSE(Map("DM")->IsInitialised());
    EXPECT_FALSE(Offered(kSave));
    EXPECT_FALSE(Offered(kClose));
    ASSERT_TRUE(Offered(kOpen));

    // Takes the user's place in the open wizard: it enters the path on the first pane, lets the
    // change be handled, then goes on. It captures file by reference, so the second Open below
    // enters whatever path the variable holds by then.
    m4tr::test::TestWindows().WizardWalk = [&](CWizardDlg& dlg) {
        auto* edit =
            platform::gui::GetDlgItemAs<wxTextCtrl>(dlg.GetPane(0)->GetPaneWnd(), CWizardPaneDlg_Open::IDC_FILENAME);
        // EXPECT and an if are used because ASSERT returns without a value, which a function that
        // returns a result does not allow.
        EXPECT_NE(edit, nullptr);
        if (edit)
            edit->SetValue(wxString::FromUTF8(file.string()));
        Settle();
        dlg.GoNext();
        return dlg.GetResult();
    };
    Choose(kOpen);
    EXPECT_TRUE(Group().IsInit());
    ASSERT_TRUE(Map("DM")->IsInitialised());
    EXPECT_EQ(Pixels(*Map("DM")), pixels);
    EXPECT_EQ(Errors().size(), errors) << Errors().back();

    // A folder named like a project is refused in a box that says so first,
    // and the open project stays.
    const fs::path folder = Root() / "trip" / "dir.proj";
    fs::create_directories(folder);
    // The wizard function reads this variable when it runs, so the next Open is given the folder.
    file = folder;
    Env.Boxes.Clear();
    // Open is not offered while what the opened project started in the
    // background still runs (on a loaded machine it can outlast Settle).
    ASSERT_TRUE(m4tr::test::WaitUntil([&] { return Offered(kOpen); })) << "the opened project stays busy";
    Choose(kOpen);
    m4tr::test::TestWindows().WizardWalk = nullptr;
    ASSERT_EQ(BoxTexts().size(), 1u) << AllBoxTexts();
    EXPECT_EQ(BoxTexts()[0].rfind("CMapGroup::LoadProjectFile error:\r\n - '" + folder.string() +
                                      "' is a folder, not a project file",
                                  0),
              0u)
        << BoxTexts()[0];
    EXPECT_TRUE(Group().IsInit());
    EXPECT_TRUE(Map("DM")->IsInitialised());
}

// --- Edit menu -------------------------------------------------------------------------

// The backup plug-in: records, their names and flags, the automatic backup
// flag, and what was called.
struct FakeBackup
{
    // Registers functions that work directly on this object's fields, so a test sees at once what
    // the program changed. The registry is held by reference and must outlive this object.
    explicit FakeBackup(m4tr::test::FakeRegistry& registry) : m_Registry(registry)
    {
        // Its functions capture it: they leave the registry with it.
        auto reg = Registering{*this};
        reg.Add("M4TRio_Backup.GetRecordCount", [this](CVar*, CVar* rval) { return rval->SetValue(&Records); });
        reg.Add("M4TRio_Backup.GetRecordName", [this](CVar* args, CVar* rval) {
            int32_t index = -1;
            // A call without an index fails instead of naming a record that was not asked for.
            if (!args || !args->GetList() || !args->GetList()->GetItemValueA("index", VarID_int, &index))
                return false;
            // Indexes count from 0, so with three records the newest is "record 2".
            const std::string name = "record " + std::to_string(index);
            return rval->SetValue(&name);
        });
        reg.Add("M4TRio_Backup.GetRecordFlags", [](CVar*, CVar* rval) {
            const uint32_t flags = 0;
            return rval->SetValue(&flags);
        });
        reg.Add("M4TRio_Backup.GetAutoBackupFlag", [this](CVar*, CVar* rval) { return rval->SetValue(&Auto); });
        reg.Add("M4TRio_Backup.SetAutoBackupFlag", [this](CVar* args, CVar* rval) {
            // Reads the new flag straight into Auto and hands back whether the argument was there;
            // without it, the function reports false in its result.
            const bool ok = args && args->GetList() && args->GetList()->GetItemValueA("AutoBackupFlag", VarID_bool, &Auto);
            return rval->SetValue(&ok);
        });
        reg.Add("M4TRio_Backup.ClearRecords", [this](CVar*, CVar*) {
            Records = 0;
            return true;
        });
        // These succeed without being noted in Calls, so that list holds just the two backup
        // commands registered below.
        for (const char* name : {"M4TRio_Backup.Undo", "M4TRio_Backup.Restore", "M4TRio_Backup.BackupActiveMap",
                                 "M4TRio_Backup.BackupSelArea"})
            reg.Add(name, [](CVar*, CVar*) { return true; });
        reg.Add("M4TRio_Backup.BackupActiveMapUI", [this](CVar*, CVar*) {
            Calls.push_back("whole layer");
            return true;
        });
        reg.Add("M4TRio_Backup.BackupSelAreaUI", [this](CVar*, CVar*) {
            Calls.push_back("selected area");
            return true;
        });
    }
    // The registered functions hold a pointer to this object, so each must be removed before the
    // object is gone; a later menu update would otherwise call into freed memory.
    ~FakeBackup()
    {
        for (const std::string& name : m_Names)
            m_Registry.Remove(name);
    }
    // A copy would remove the same names a second time, while the registered functions kept
    // pointing at the first object.
    FakeBackup(const FakeBackup&) = delete;
    FakeBackup& operator=(const FakeBackup&) = delete;

    int32_t Records = 3;
    bool Auto = false;
    std::vector<std::string> Calls;

private:
    // Adds to the registry and keeps the name.
    struct Registering
    {
        // The object being built, which holds the names. Each Add notes the name there, so the
        // destructor finds all that was registered.
        FakeBackup& Owner;
        void Add(const std::string& name, m4tr::test::FakeRegistry::Body body)
        {
            Owner.m_Names.push_back(name);
            Owner.m_Registry.Add(name, std::move(body));
        }
    };
    m4tr::test::FakeRegistry& m_Registry;
    std::vector<std::string> m_Names;
};

TEST_F(ProjectEditCommands, EditMenuSelectsCopiesAndWorksTheUndoHistory)
{
    // The size gives the expected selection below: corners are inclusive, so 1024 x 512 selected
    // whole runs from 0, 0 to 1023, 511.
    ASSERT_NE(MakeMap("HF", 1024, 512, MAPTYPE_HF), nullptr);
    Map("HF")->SetMapFlag(MAPFLAG_READY, true);
    ASSERT_NE(MakeMap("DM", 16, 16, MAPTYPE_DM), nullptr);
    // Selecting works on the layer the view shows, so HF has to be on view before the commands are
    // tried.
    ASSERT_TRUE(Shown("HF"));
    CM4TRView* view = Frame->GetView();

    ASSERT_TRUE(Offered(kSelectAll));
    EXPECT_FALSE(Offered(kCopy)) << "no selection yet";
    Choose(kSelectAll);
    const rect32 all = view->GetSelArea();
    EXPECT_EQ((std::vector<int>{all.x1, all.y1, all.x2, all.y2}), (std::vector<int>{0, 0, 1023, 511}));

    // Copy is offered without a clipboard plug-in and then only logs.
    ASSERT_TRUE(Offered(kCopy));
    EXPECT_FALSE(Offered(kPaste));
    // Copy reports the missing plug-in only in the log; exactly one more error than before, and no
    // box, is expected.
    const size_t errors = Errors().size();
    Choose(kCopy);
    ASSERT_EQ(Errors().size(), errors + 1);
    EXPECT_EQ(Errors().back(), "Error: Copy/Paste plugin not available!");
    EXPECT_TRUE(BoxTexts().empty());

    // Backup: a selection on this layer backs up the area, one on another
    // layer the whole layer.
    FakeBackup backup(Registry);
    ASSERT_TRUE(Offered(kBackup));
    Choose(kBackup);
    // The view still shows HF while the selection now lies on DM, which is the case that backs up
    // the whole layer.
    ASSERT_TRUE(view->SetSelArea2("DM", 0, 0, 3, 3));
    Choose(kBackup);
    EXPECT_EQ(backup.Calls, (std::vector<std::string>{"selected area", "whole layer"}));
    Choose(kDeselect);
    EXPECT_FALSE(Offered(kDeselect));
    EXPECT_FALSE(Offered(kCopy));

    // Undo follows the automatic backup flag and names the newest record.
    EXPECT_EQ(Label(kUndo).rfind("Undo is disabled", 0), 0u) << Label(kUndo);
    EXPECT_FALSE(Offered(kUndo));
    // Switching undo on asks first. This OK answers that question, and the message that undo is
    // enabled is the second box.
    Env.Boxes.QueueAnswer(platform::IDOK);
    Choose(kEnableUndo);
    EXPECT_TRUE(backup.Auto);
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1], "Undo is enabled.");
    UpdateMenus();
    EXPECT_TRUE(Frame->GetMenuBar()->IsChecked(MenuIdFromCommand(kEnableUndo)));
    EXPECT_TRUE(Offered(kUndo));
    // Three records with indexes 0 to 2 make record 2 the newest, while the label for clearing
    // shows the count, 3.
    EXPECT_EQ(Label(kUndo).rfind("Undo (record 2)", 0), 0u) << Label(kUndo);
    EXPECT_EQ(Label(kClearHistory), "Clear undo history (3)");
    m4tr::test::SaveOpenMenuPicture(*Frame, "Edit", nullptr, fs::path(M4TR_BINARY_DIR) / "program-images",
                                    "edit_commands_menu");

    // Clearing asks nothing; then there is nothing to clear or undo.
    Env.Boxes.Clear();
    // The boxes were emptied just above, so the check that clearing asks nothing, and the one
    // after undo is switched off, see only their own texts.
    Choose(kClearHistory);
    EXPECT_EQ(backup.Records, 0);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(Label(kClearHistory), "Clear undo history (0)");
    EXPECT_FALSE(Offered(kClearHistory));
    EXPECT_EQ(Label(kUndo).rfind("Nothing to undo", 0), 0u) << Label(kUndo);

    // Switching it off again says so.
    Choose(kEnableUndo);
    // No answer is queued here: unlike switching it on, switching it off shows a single box, the
    // message itself.
    EXPECT_FALSE(backup.Auto);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Undo is disabled."});
}
