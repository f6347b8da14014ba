// The Settings menu's tree editors and the update notice windows, on a real
// main window: enable rules without a project, the local settings' round
// trip through the tree dialog, the Help menu's update text, the alert's
// countdown, the Update Manager's bold unread items and the period dialog.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "base/ProgramState.h"
#include "host/FunctionCalls.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/frame/UpdateNoticeWindows.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramWindows.h"
#include "ui/view/M4TRView.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsTree.h"
#include "vars/VarsShell.h"
#include "vars/dialogs/CVarListTree_dlg.h"
#include "vars/dialogs/VarsDialogs.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// Sends the menu event synchronously, so the command's handler, including any modal dialog it
// opens, has finished when this returns. A test that expects a dialog must therefore queue its
// ModalDriver steps before calling it.
void SuwRunCommand(CMainFrame& frame, int command)
{
    wxCommandEvent event(wxEVT_MENU, MenuIdFromCommand(command));
    event.SetEventObject(&frame);
    frame.ProcessWindowEvent(event);
}

// A registry holding only the download function, which copies local files.
class SuwRegistry final : public IFunctionRegistry
{
  public:
    // Plays the part of a download: the URL picks a result code and a local file, and the code
    // goes back as the function's return value.
    class Download final : public IQelFunc
    {
      public:
        explicit Download(SuwRegistry& owner) : m_Owner(owner) {}
        bool CallFunction(CVar* pArgs, CVar* pRval) override
        {
            std::string url, dest;
            pArgs->GetList()->GetItemValueA("lpUrl", VarID_string, &url);
            pArgs->GetList()->GetItemValueA("lpDestFile", VarID_string, &dest);
            // A URL without an entry in Codes gives 0, which means success here. The count() test
            // keeps the lookup from adding an entry.
            std::int32_t code = m_Owner.Codes.count(url) ? m_Owner.Codes[url] : 0;
            std::error_code ec;
            // Only code 0 copies the file, so a simulated error leaves the destination untouched.
            // Passing ec keeps a failed copy from throwing.
            if (code == 0)
                fs::copy_file(m_Owner.Files[url], dest, fs::copy_options::overwrite_existing, ec);
            return pRval->SetValue(&code);
        }
        const CVarList* GetArgPrototype() const override { return nullptr; }

      private:
        SuwRegistry& m_Owner;
    };
    // Installs itself for its own lifetime and puts the previous registry back at the end, so
    // nested instances must be destroyed in reverse order.
    SuwRegistry() : m_Previous(GetFunctionRegistry()) { SetFunctionRegistry(this); }
    ~SuwRegistry() override { SetFunctionRegistry(m_Previous); }
    // Enabled is read at each lookup, so clearing it hides the function from later lookups. The
    // returned pointer belongs to this registry and dies with it.
    IQelFunc* GetQelFunc(const std::string& name) override
    {
        return name == "qURL.DownloadFile" && Enabled ? &m_Download : nullptr;
    }
    bool DllExists(const std::string&) override { return false; }

    bool Enabled = true;
    // Maps a URL to the local file that is served for it. The key must match the requested URL
    // exactly.
    std::map<std::string, fs::path> Files;
    std::map<std::string, std::int32_t> Codes;

  private:
    IFunctionRegistry* m_Previous;
    // Keeps a reference back to this registry, through which it reads Files and Codes at call
    // time.
    Download m_Download{*this};
};

class SettingsUpdateWindows : public DialogTest
{
  protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below take their folder from Env.
        DialogTest::SetUp();
        InstallVarsShell(&m_Shell);
        ProgramState().TempDir = (Env->Env.Root() / "temp").string();
        fs::create_directories(ProgramState().TempDir);
        // The session folder must be the user's alone, as the program makes it.
        fs::permissions(ProgramState().TempDir, fs::perms::owner_all, fs::perm_options::replace);
        ProgramState().BuildDate = "1-Jan-2024";
        ProgramState().InitComplete = true;
        // A raw pointer is enough: a wxWidgets top-level window is released through Destroy() in
        // TearDown, not by delete.
        Frame = new CMainFrame;
        ProgramObjects().MainFrame = Frame;
        TheUpdateManager().SetWindows(&ProgramUpdateWindows());
    }
    void TearDown() override
    {
        // The global pointer is cleared before the frame goes, so nothing can reach a dying window
        // through it.
        ProgramObjects().MainFrame = nullptr;
        Frame->Destroy();
        // Destroy() on a frame only schedules the deletion; handling events here lets it happen
        // while the update windows and the shell are still installed.
        PumpEvents();
        TheUpdateManager().SetWindows(nullptr);
        ProgramState().InitComplete = false;
        ProgramState().TempDir.clear();
        InstallVarsShell(nullptr);
        DialogTest::TearDown();
    }

    // Stores a channel with messages (id, title, read), highest id first.
    void StoreChannel(const std::string& name,
                      const std::vector<std::tuple<std::uint32_t, std::string, bool>>& msgs,
                      const std::string& url = "https://m4tr.example.org/news")
    {
        // Everything about a channel lives under one settings path: its URL, its SkipFlag and its
        // ChannelData.MessageList.
        const std::string base = std::string(CUpdateManager::kChannels) + "." + name;
        const std::string channelUrl = "https://m4tr.example.org/" + name + ".xml";
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with a
        // half-stored channel.
        ASSERT_TRUE(SettingsTree().SetItemValueA((base + ".URL").c_str(), VarID_string, &channelUrl));
        const std::uint8_t skip = 0;
        ASSERT_TRUE(SettingsTree().SetItemValueA((base + ".SkipFlag").c_str(), VarID_bool, &skip));
        void* pData = nullptr;
        // The message list is created inside the settings tree, which keeps it; pData is only a
        // borrowed pointer.
        ASSERT_TRUE(SettingsTree().GetOrCreateDataEx(VarID_varlist,
                                                     (base + ".ChannelData.MessageList").c_str(), &pData));
        auto& list = *static_cast<CVarList*>(pData);
        for (const auto& [id, title, read] : msgs)
        {
            CVar* pMsg = nullptr;
            // Messages are appended unnamed, so their order in the list is the order of msgs and
            // callers must pass the highest id first.
            ASSERT_TRUE(list.Create(VarID_varlist, nullptr, &pMsg));
            // The date is the same for each message and the text derives from the title: "three"
            // gets "About three".
            const std::string date = "5-Mar-2024", text = "About " + title;
            ASSERT_TRUE(pMsg->GetList()->AddValue(VarID_uint, "ID", &id));
            ASSERT_TRUE(pMsg->GetList()->AddValue(VarID_string, "Title", &title));
            ASSERT_TRUE(pMsg->GetList()->AddValue(VarID_string, "Date", &date));
            ASSERT_TRUE(pMsg->GetList()->AddValue(VarID_string, "Message", &text));
            ASSERT_TRUE(pMsg->GetList()->AddValue(VarID_string, "URL", &url));
            // Read or new is recorded with the update manager under channel name and id, not as a
            // field of the message.
            if (read)
                TheUpdateManager().SetReadFlag(name, id);
            else
                TheUpdateManager().SetNewFlag(name, id);
        }
    }
    std::string HelpItemText()
    {
        wxMenuItem* item = Frame->GetMenuBar()->FindItem(MenuIdFromCommand(ID_HELP_CHECKFORUPDATES));
        return item ? item->GetItemLabelText().utf8_string() : std::string("<none>");
    }

    // Valid between SetUp and TearDown; released there with Destroy().
    CMainFrame* Frame = nullptr;
    // Installed by address, so it has to outlive its use; TearDown uninstalls it before the
    // fixture is destroyed.
    CVarsDialogsShell m_Shell;
};
} // namespace

TEST_F(SettingsUpdateWindows, WithoutAProjectTheProjectCommandsAreGreyAndFilePathsOpensEmpty)
{
    // One snapshot of the frame's state serves both loops, so the commands are judged under the
    // same conditions.
    const CFrameState state = Frame->TakeState();
    for (const int id : {32960, 306})
        EXPECT_EQ(EvaluateCommand(*FindCommandRow(id), state).Enable, CmdTri::Off) << id;
    // These stay enabled with no project open. The streamed id tells which command failed.
    for (const int id : {32999, 32949, 32963, 32976, 33001, 33088, 33178})
        EXPECT_EQ(EvaluateCommand(*FindCommandRow(id), state).Enable, CmdTri::On) << id;

    // The step is queued first because the command blocks in the dialog's modal loop until the
    // step clicks a button.
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle(), "Edit file paths");
            wxTreeCtrl* tree = TreeOf(&d, CVarListTree_dlg::IDC_TREE);
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem()), 0u);
            SaveSnapshot(&d, "EditFilePaths");
            Click(&d, platform::IDCANCEL);
        });
    SuwRunCommand(*Frame, 32949);
    EXPECT_TRUE(driver.Done());
    // Even though the dialog was cancelled, opening it has left an empty "Paths" list in the
    // settings.
    EXPECT_EQ(SettingsTree().GetItemTypeA("Paths"), VarID_varlist);

    // Strings show their names and types, not their values.
    const std::string hello = "Hello there";
    // Setting the dotted path also creates the "Strings" list that the editor shows.
    ASSERT_TRUE(SettingsTree().SetItemValueA("Strings.Greeting", VarID_string, &hello));
    ModalDriver strings;
    strings.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle(), "Edit strings");
            wxTreeCtrl* tree = TreeOf(&d, CVarListTree_dlg::IDC_TREE);
            // The label ends after the type, unlike "CompactorThreshold (int) = 75" in the local
            // settings' tree.
            EXPECT_TRUE(HasTreeItem(tree, "Greeting (string)"));
            Click(&d, platform::IDCANCEL);
        });
    SuwRunCommand(*Frame, 33001);
    EXPECT_TRUE(strings.Done());
}

TEST_F(SettingsUpdateWindows, LocalSettingsApplyTheCompactorThresholdOnlyOnOK)
{
    ScopedProject project;
    // The live value the tree has to show; the steps below find the item by a label that contains
    // 75.
    project.Group().Compactor.Maximum.store(75);
    // Cancel has to run first: it leaves 75 in place for the second pass. After OK the value is
    // 60, and a label with "= 75" would no longer be found.
    for (const bool ok : {false, true})
    {
        // Three steps for two nested dialogs: the tree opens, the text editor opens on top of it,
        // and the tree is driven again once the editor has closed.
        ModalDriver driver;
        driver
            .Then(
                [](wxDialog& d)
                {
                    EXPECT_EQ(d.GetTitle(), "Edit local settings");
                    wxTreeCtrl* tree = TreeOf(&d, CVarListTree_dlg::IDC_TREE);
                    const wxTreeItemId cache = FindTreeItem(tree, "MosaicCache (varlist)");
                    ASSERT_TRUE(cache.IsOk());
                    EXPECT_FALSE(tree->IsExpanded(cache)); // lists start collapsed
                    tree->Expand(cache);
                    // Activating the item opens the text editor, which the next step handles.
                    ActivateTreeItem(tree, FindTreeItem(tree, "CompactorThreshold (int) = 75"));
                })
            .Then(
                [](wxDialog& d)
                {
                    TypeText(&d, CTextEdit_dlg::IDC_TEXT, "60");
                    // The editor is confirmed in both passes, so only the button of the outer tree
                    // dialog decides whether 60 reaches the project.
                    Click(&d, platform::IDOK);
                })
            .Then(
                [ok](wxDialog& d)
                {
                    if (ok)
                        SaveSnapshot(&d, "EditLocalSettings");
                    Click(&d, ok ? platform::IDOK : platform::IDCANCEL);
                });
        SuwRunCommand(*Frame, 32999);
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(project.Group().Compactor.Maximum.load(), ok ? 60 : 75) << (ok ? "OK" : "Cancel");
    }

    // The project settings open once the project is initialised.
    EXPECT_EQ(EvaluateCommand(*FindCommandRow(32960), Frame->TakeState()).Enable, CmdTri::Off);
    // Having a project is not enough for command 32960: it is still Off just before this call and
    // On just after it.
    ASSERT_TRUE(project.Group().InitGroup());
    EXPECT_EQ(EvaluateCommand(*FindCommandRow(32960), Frame->TakeState()).Enable, CmdTri::On);
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle(), "Edit project settings");
            Click(&d, platform::IDCANCEL);
        });
    SuwRunCommand(*Frame, 32960);
    EXPECT_TRUE(driver.Done());
}

TEST_F(SettingsUpdateWindows, TheHelpMenuCountsUnreadMessages)
{
    // With no channel stored there is nothing unread, which gives the plain label.
    Frame->UpdateAlertMenuText();
    EXPECT_EQ(HelpItemText(), "Check for updates...");
    // Message 3 is read and message 2 is not, so one is left and the singular text is expected.
    StoreChannel("News", {{3, "three", true}, {2, "two", false}});
    Frame->UpdateAlertMenuText();
    EXPECT_EQ(HelpItemText(), "An update / alert is available!");
    // The count runs across channels: one unread in "News" plus one in "Other" makes 2 and the
    // plural text.
    StoreChannel("Other", {{1, "one", false}});
    // The view's timer reaches it through the frame's services.
    ProgramWindows().FrameServices().UpdateAlertMenuText();
    EXPECT_EQ(HelpItemText(), "2 updates / alerts are available!");
    EXPECT_EQ(FindCommandRow(ID_HELP_CHECKFORUPDATES)->Id, 309);
}

TEST_F(SettingsUpdateWindows, TheAlertCountsDownAndClosesItselfAfterTenSeconds)
{
    // Two unread messages, which the alert's title reports as "2 updates" once the first tick has
    // run.
    StoreChannel("News", {{2, "two", false}, {1, "one", false}});
    ProgramUpdateWindows().ShowAlert();
    CUpdateAlertDlg* alert = ProgramUpdateWindows().GetAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->IsShown());
    EXPECT_EQ(alert->GetTitle(), "Update notification"); // the first second keeps the resource texts
    EXPECT_EQ(platform::gui::GetDlgItemText(alert, CUpdateAlertDlg::IDC_IGNORE), "Ignore");
    EXPECT_TRUE(alert->GetTimer().IsRunning());
    EXPECT_EQ(alert->GetTimer().GetInterval(), 1000);

    // The timer's ticks, given one by one. No event is handled meanwhile, so
    // the running timer cannot add a tick of its own however slow the
    // machine.
    std::vector<std::string> ignore;
    // The countdown starts at 10 and each tick takes one off before the button is relabelled: tick
    // 1 shows 9, tick 9 shows 1.
    for (int tick = 1; tick <= 9; ++tick)
    {
        alert->Tick();
        ignore.push_back(platform::gui::GetDlgItemText(alert, CUpdateAlertDlg::IDC_IGNORE));
        if (tick == 1)
        {
            EXPECT_EQ(alert->GetTitle(), "2 updates are available!");
        }
    }
    EXPECT_EQ(ignore,
              (std::vector<std::string>{"Ignore (9)", "Ignore (8)", "Ignore (7)", "Ignore (6)", "Ignore (5)",
                                        "Ignore (4)", "Ignore (3)", "Ignore (2)", "Ignore (1)"}));
    EXPECT_TRUE(alert->IsShown());
    // The tenth tick brings the countdown from 1 to 0, which hides the window and stops its timer.
    alert->Tick();
    EXPECT_FALSE(alert->IsShown());
    EXPECT_FALSE(alert->GetTimer().IsRunning());

    // Shown again, it starts from 10: its picture after the first tick.
    ProgramUpdateWindows().ShowAlert();
    // The pointer from GetAlert() is still good: closing only hid the window, and showing it again
    // resets the countdown.
    EXPECT_EQ(alert->GetCountdown(), 10);
    alert->Tick();
    // Pending paint events are handled before the picture is taken.
    PumpEvents();
    SaveSnapshot(alert, "UpdateAlert");

    // Ignore hides it at once.
    Click(alert, CUpdateAlertDlg::IDC_IGNORE);
    EXPECT_FALSE(alert->IsShown());
    EXPECT_FALSE(alert->GetTimer().IsRunning());

    // Continue... hides it and opens the Update Manager.
    ProgramUpdateWindows().ShowAlert();
    PumpEvents(); // the window is up before anyone can press a button of it
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle(), "Update Manager");
            Click(&d, platform::IDOK);
        });
    // The click returns only after the Update Manager has been closed by the step queued above.
    Click(alert, CUpdateAlertDlg::IDC_CONTINUE);
    EXPECT_TRUE(driver.Done());
    EXPECT_FALSE(alert->IsAlertShown());
    EXPECT_FALSE(alert->IsShown());

    // Left alone, the real timer closes it ten seconds after it was shown.
    const auto start = std::chrono::steady_clock::now();
    ProgramUpdateWindows().ShowAlert();
    // The 20 second limit ends the loop if the timer never closes the window; the test then fails
    // instead of hanging.
    while (alert->IsShown() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    {
        // Timer events arrive only while events are handled, so the wait has to yield rather than
        // just sleep.
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(alert->IsShown());
    // Ten ticks of 1000 ms make about 10 s; the bound leaves half a second for timer inaccuracy.
    EXPECT_GE(elapsed, std::chrono::milliseconds(9500));
}

TEST_F(SettingsUpdateWindows, ReadingMessagesClearsBoldAndCountsInTheManager)
{
    // Two unread and one read message: the channel line must say "2 unread", although the channel
    // holds three.
    StoreChannel("News", {{3, "three", false}, {2, "two", false}, {1, "one", true}});
    StoreChannel("Odd", {{4, "local link", false}}, "file:///etc/passwd");
    ModalDriver driver;
    driver.Then(
        [](wxDialog& dlg)
        {
            // The cast to a reference throws if another dialog came up, so the step cannot go on
            // with the wrong window.
            auto& d = dynamic_cast<CUpdateManagerDlg&>(dlg);
            wxTreeCtrl* tree = d.Tree();
            EXPECT_EQ(d.GetPaneText(), "No message selected");
            EXPECT_EQ(d.GetLinkCaption(), "N/A");
            const wxTreeItemId news = FindTreeItem(tree, "News (2 unread)");
            ASSERT_TRUE(news.IsOk());
            EXPECT_TRUE(tree->IsBold(news));
            EXPECT_TRUE(tree->IsExpanded(news));
            // A message's label is its date and title joined by " - ", and it is bold while
            // unread.
            const wxTreeItemId three = FindTreeItem(tree, "5-Mar-2024 - three");
            EXPECT_TRUE(tree->IsBold(three));
            EXPECT_FALSE(tree->IsBold(FindTreeItem(tree, "5-Mar-2024 - one")));
            PumpEvents();
            SaveSnapshot(&d, "UpdateManager");

            // Selecting a message marks it as read at once: its own bold goes, and the channel
            // falls from 2 to 1 unread but stays bold.
            SelectTreeItem(tree, three);
            EXPECT_FALSE(tree->IsBold(three));
            EXPECT_EQ(tree->GetItemText(news), "News (1 unread)");
            EXPECT_TRUE(tree->IsBold(news));
            EXPECT_EQ(d.GetPaneText(), "Title: three\r\nDate: 5-Mar-2024\r\n\r\nAbout three");
            EXPECT_EQ(d.GetLinkCaption(), "https://m4tr.example.org/news");
            EXPECT_EQ(d.GetLinkTarget(), "https://m4tr.example.org/news");
            PumpEvents();
            SaveSnapshot(&d, "UpdateManagerMessage");

            // This was the last unread message in "News", so the label loses its count and its
            // bold together.
            SelectTreeItem(tree, FindTreeItem(tree, "5-Mar-2024 - two"));
            EXPECT_EQ(tree->GetItemText(news), "News");
            EXPECT_FALSE(tree->IsBold(news));

            // Selecting the channel itself shows a summary. It counts the stored messages, read or
            // not, hence 3, and offers no link.
            SelectTreeItem(tree, news);
            EXPECT_EQ(d.GetPaneText(), "Channel: 'News'\r\nMessages: 3");
            EXPECT_EQ(d.GetLinkCaption(), "N/A");

            // An address that is not a web address is shown but opens nothing.
            SelectTreeItem(tree, FindTreeItem(tree, "5-Mar-2024 - local link"));
            EXPECT_EQ(d.GetLinkCaption(), "file:///etc/passwd");
            // The caption still shows the address, but the target, which is what a click would
            // use, stays empty.
            EXPECT_EQ(d.GetLinkTarget(), "");
            Click(&d, platform::IDOK);
        });
    ProgramUpdateWindows().RunManagerDialog();
    EXPECT_TRUE(driver.Done());
    // The flags outlast the dialog: they are set in the update manager, not just in the tree's
    // display.
    EXPECT_TRUE(TheUpdateManager().GetReadFlag("News", 3));
    EXPECT_TRUE(TheUpdateManager().GetReadFlag("News", 2));
}

TEST_F(SettingsUpdateWindows, ThePeriodDialogMapsStoredPeriodsToItsEntries)
{
    // 10 is not the value behind any entry that this test selects; the dialog shows it as
    // "Fortnightly", and OK then stores 14 in its place.
    const int ten = 10;
    ASSERT_TRUE(SetAppValue(CUpdateManager::kPeriod, VarID_int, &ten));
    // Builds a driver step that picks an entry and presses a button. A null entry leaves the
    // selection alone. The entry is captured as a pointer, so it must be a string that outlives
    // the step, such as a literal.
    const auto choose = [](const char* entry, int button)
    {
        return [entry, button](wxDialog& d)
        {
            auto* list = platform::gui::GetDlgItemAs<wxChoice>(&d, CUpdateManagerSettingsDlg::IDC_PERIOD);
            ASSERT_NE(list, nullptr);
            if (entry)
                list->SetStringSelection(entry);
            Click(&d, button);
        };
    };
    {
        ModalDriver driver;
        driver.Then(
            [](wxDialog& d)
            {
                auto* list = platform::gui::GetDlgItemAs<wxChoice>(&d, CUpdateManagerSettingsDlg::IDC_PERIOD);
                EXPECT_EQ(list->GetStringSelection(), "Fortnightly");
                EXPECT_EQ(list->GetCount(), 6u);
                SaveSnapshot(&d, "UpdateSettings");
                Click(&d, platform::IDOK);
            });
        CUpdateManagerSettingsDlg dlg(Frame);
        EXPECT_EQ(dlg.DoModal(), platform::IDOK);
        EXPECT_EQ(ReadAppInt(CUpdateManager::kPeriod), 14);
    }
    // The rows build on each other: cancelling "Never" keeps the 14 stored above, confirming it
    // stores -1, and "Each session" stores 0. The int casts give the tuples one common type, which
    // the braced list needs.
    for (const auto& [entry, button, expected] :
         {std::tuple{"Never", int(platform::IDCANCEL), 14}, std::tuple{"Never", int(platform::IDOK), -1},
          std::tuple{"Each session", int(platform::IDOK), 0}})
    {
        ModalDriver driver;
        driver.Then(choose(entry, button));
        CUpdateManagerSettingsDlg dlg(Frame);
        dlg.DoModal();
        EXPECT_EQ(ReadAppInt(CUpdateManager::kPeriod), expected) << entry;
    }
}

TEST_F(SettingsUpdateWindows, TheManualCheckNeedsTheDownloadFunctionAndOpensTheManager)
{
    // Without the download function the check refuses at once.
    SuwRunCommand(*Frame, ID_HELP_CHECKFORUPDATES);
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text,
              "M4TR cannot check for updates because the 'qURL' plugin is not installed or enabled");

    // From here to the end of the test the download function can be found, so the same command
    // gets past its first check.
    SuwRegistry registry;
    TheUpdateManager().InitChannels();
    // Must equal the URL the check requests, because the registry looks it up as an exact string.
    const std::string alerts = "https://m4tr.example.org/M4TR/downloads/updates/alerts.xml";
    // Builds the file to be downloaded, with the same ChannelData.MessageList layout that
    // StoreChannel uses in the settings.
    CVar root;
    ASSERT_TRUE(root.Create(VarID_varlist, "Root"));
    void* pData = nullptr;
    ASSERT_TRUE(root.GetList()->GetOrCreateDataEx(VarID_varlist, "ChannelData.MessageList", &pData));
    CVar* pMsg = nullptr;
    ASSERT_TRUE(static_cast<CVarList*>(pData)->Create(VarID_varlist, nullptr, &pMsg));
    const std::uint32_t id = 9;
    const std::string title = "Version 2", text = "Out now", date = "2-Mar-2024";
    pMsg->GetList()->AddValue(VarID_uint, "ID", &id);
    pMsg->GetList()->AddValue(VarID_string, "Title", &title);
    pMsg->GetList()->AddValue(VarID_string, "Message", &text);
    pMsg->GetList()->AddValue(VarID_string, "Date", &date);
    const fs::path file = Env->Env.Root() / "alerts.xml";
    ASSERT_TRUE(M4TRxml_WriteFile(file.string().c_str(), &root));
    registry.Files[alerts] = file;

    // A connection error with nothing unread ends the check without the manager.
    registry.Codes[alerts] = 6;
    // Drops the earlier box, so the count of 1 below belongs to this run alone.
    Boxes().Clear();
    SuwRunCommand(*Frame, ID_HELP_CHECKFORUPDATES);
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_NE(Boxes().Boxes()[0].Text.find("Cannot resolve address for hostname 'm4tr.example.org'"),
              std::string::npos);

    // A check that finds something opens the manager, and the menu counts it.
    registry.Codes.clear();
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle(), "Update Manager");
            // Nothing in the test flagged message 9, so a newly downloaded message counts as
            // unread by itself.
            EXPECT_TRUE(HasTreeItem(TreeOf(&d, CUpdateManagerDlg::IDC_TREE), "Alerts (1 unread)"));
            Click(&d, platform::IDOK);
        });
    SuwRunCommand(*Frame, ID_HELP_CHECKFORUPDATES);
    EXPECT_TRUE(driver.Done());
    // The step closed the manager without selecting the message, so it is still unread and the
    // menu reports one.
    EXPECT_EQ(HelpItemText(), "An update / alert is available!");
}
