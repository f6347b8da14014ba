// The update notices without windows: merging channel files by message id,
// counting with the build date's ageing, a check broken off by a connection
// error, the automatic check's decisions (with an injected clock), the Help
// menu's text and the period list. Also the patch file command's
// all-or-nothing confirmation.
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ProjectTestEnv.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "platform/MessageBox.h"
#include "support/TestFiles.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/UpdateManager.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsTree.h"

using m4tr::test::ProjectTest;
namespace fs = std::filesystem;

namespace
{
struct UpdMsg
{
    // Without a value Serve writes no ID item at all, which is how a message without an id gets
    // into a channel file.
    std::optional<std::uint32_t> Id;
    const char* Title;
    const char* Date; // null: no date
};

// Notes each window request instead of opening anything, so a test can compare the exact list of
// windows asked for.
class UpdRecordingWindows final : public IUpdateNoticeWindows
{
  public:
    void ShowAlert() override { Calls.push_back("Alert"); }
    void RunManagerDialog() override { Calls.push_back("Manager"); }
    std::vector<std::string> Calls;
};

// A fixed "today": noon of 20 March 2024, local time.
std::time_t UpdToday()
{
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
    tm.tm_year = 124;
    tm.tm_mon = 2;
    tm.tm_mday = 20;
    tm.tm_hour = 12;
    // A negative value lets mktime work out whether daylight saving applies, so noon stays noon in
    // any time zone.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Runs a real CUpdateManager against a replaced download command, a fixed clock and recording
// windows. Tests fill Files and Codes to decide what each URL delivers, then read Downloads,
// Windows and the message boxes to see what the manager did.
class UpdateNotices : public ProjectTest
{
  protected:
    void SetUp() override
    {
        // The base class goes first, because the paths and the registry used below belong to its
        // environment.
        ProjectTest::SetUp();
        // Both values are process-wide, so they are kept before being overwritten and put back in
        // TearDown.
        m_OldTemp = ProgramState().TempDir;
        m_OldBuild = ProgramState().BuildDate;
        ProgramState().TempDir = (Env.Env.Root() / "temp").string();
        fs::create_directories(ProgramState().TempDir);
        // The session folder must be the user's alone, as the program makes it.
        fs::permissions(ProgramState().TempDir, fs::perms::owner_all, fs::perm_options::replace);
        ProgramState().BuildDate = "10-Mar-2024";
        Mgr.Clock = &UpdToday;
        Mgr.SetWindows(&Windows);
        // Stands in for the download plugin. It reads the two arguments by name, logs the URL, and
        // either returns the failure code set for it or copies the served file to the destination.
        // The result goes back through pRval, where 0 means success.
        Registry.Add("qURL.DownloadFile",
                     [this](CVar* pArgs, CVar* pRval)
                     {
                         std::string url, dest;
                         EXPECT_TRUE(pArgs->GetList()->GetItemValueA("lpUrl", VarID_string, &url));
                         EXPECT_TRUE(pArgs->GetList()->GetItemValueA("lpDestFile", VarID_string, &dest));
                         // Logged before the code is looked up, so a failed attempt appears in
                         // Downloads too.
                         Downloads.push_back(url);
                         std::int32_t code = Codes.count(url) ? Codes[url] : 0;
                         if (code == 0)
                         {
                             std::error_code ec;
                             // The error_code form turns a failed copy, such as for a URL nobody
                             // served, into code 23 instead of throwing out of the command.
                             // Overwriting is allowed because a channel may be fetched to the same
                             // destination more than once.
                             fs::copy_file(Files[url], dest, fs::copy_options::overwrite_existing, ec);
                             if (ec)
                                 code = 23;
                         }
                         return pRval->SetValue(&code);
                     });
    }
    void TearDown() override
    {
        ProgramState().TempDir = m_OldTemp;
        ProgramState().BuildDate = m_OldBuild;
        // Some tests switch this to 0 in the shared log, and later tests expect a user to be
        // present.
        EventLog().Interactive = 1;
        // The settings tree outlives the fixture, so channels, read flags and dates left in it
        // would leak into the next test.
        SettingsTree().DeleteItemA("Local");
        SettingsTree().DeleteItemA("Temp");
        ProjectTest::TearDown();
    }

    // Writes a channel file and serves it at url.
    void Serve(const std::string& url, const std::vector<UpdMsg>& messages)
    {
        CVar root;
        ASSERT_TRUE(root.Create(VarID_varlist, "Root"));
        void* pData = nullptr;
        ASSERT_TRUE(root.GetList()->GetOrCreateDataEx(VarID_varlist, "ChannelData.MessageList", &pData));
        auto& list = *static_cast<CVarList*>(pData);
        for (const UpdMsg& m : messages)
        {
            CVar* pMsg = nullptr;
            ASSERT_TRUE(list.Create(VarID_varlist, nullptr, &pMsg));
            CVarList& msg = *pMsg->GetList();
            if (m.Id)
            {
                // The address of the value inside the optional is valid only because the check
                // above found one.
                ASSERT_TRUE(msg.AddValue(VarID_uint, "ID", &*m.Id));
            }
            const std::string title = m.Title, text = std::string("Text of ") + m.Title;
            ASSERT_TRUE(msg.AddValue(VarID_string, "Title", &title));
            ASSERT_TRUE(msg.AddValue(VarID_string, "Message", &text));
            if (m.Date)
            {
                const std::string date = m.Date;
                ASSERT_TRUE(msg.AddValue(VarID_string, "Date", &date));
            }
        }
        const fs::path file = Env.Env.Root() / ("served" + std::to_string(Files.size()) + ".xml");
        ASSERT_TRUE(M4TRxml_WriteFile(file.string().c_str(), &root));
        Files[url] = file;
    }
    void AddChannel(const std::string& name, const std::string& url)
    {
        ASSERT_TRUE(SettingsTree().SetItemValueA(
            (std::string(CUpdateManager::kChannels) + "." + name + ".URL").c_str(), VarID_string, &url));
        // The flag is written explicitly as 0, so the channel takes part in checks over all
        // channels.
        const std::uint8_t skip = 0;
        ASSERT_TRUE(SettingsTree().SetItemValueA(
            (std::string(CUpdateManager::kChannels) + "." + name + ".SkipFlag").c_str(), VarID_bool, &skip));
    }
    // Returns the ids in stored order, so tests can check sorting as well as content. A missing
    // channel or message list gives an empty vector.
    std::vector<std::uint32_t> StoredIds(const std::string& channel)
    {
        std::vector<std::uint32_t> ids;
        CVarList* ch = Mgr.GetChannel(channel);
        CVar* pList = nullptr;
        if (!ch || !ch->GetItemA("ChannelData.MessageList", &pList))
            return ids;
        for (int i = 0; i < pList->GetList()->nItems(); ++i)
        {
            CVar* pMsg = nullptr;
            if (pList->GetList()->GetItemI(i, &pMsg))
                ids.push_back(UpdateMsg_ReadId(*pMsg).value_or(999));
        }
        return ids;
    }
    std::vector<std::string> BoxTexts()
    {
        return Env.Boxes.Texts();
    }
    int Period() { return ReadAppInt(CUpdateManager::kPeriod); }
    static int ReadAppInt(const char* path)
    {
        // -99 marks a value that is not set. It has to differ from -1, which is a real period
        // meaning never.
        int value = -99;
        return GetAppValue(path, VarID_int, &value) ? value : -99;
    }

    CUpdateManager Mgr;
    UpdRecordingWindows Windows;
    // The file each URL delivers; a later entry for the same URL takes the place of the earlier
    // one.
    std::map<std::string, fs::path> Files;
    // The download result for each URL; a URL without an entry succeeds if its file can be copied.
    std::map<std::string, std::int32_t> Codes;
    // The URLs in the order they were tried, which shows where a check stopped.
    std::vector<std::string> Downloads;

  private:
    std::string m_OldTemp;
    std::string m_OldBuild;
};

const char* const kUpdUrlA = "https://a.example.org/a.xml";
const char* const kUpdUrlB = "https://b.example.org/b.xml";
} // namespace

TEST_F(UpdateNotices, ChannelFilesMergeByIdHighestFirstAndSkipMessagesWithoutId)
{
    AddChannel("News", kUpdUrlA);
    Serve(kUpdUrlA,
          {{3, "three", "19-Mar-2024"}, {std::nullopt, "no id", "19-Mar-2024"}, {1, "one", "19-Mar-2024"}});
    ASSERT_EQ(Mgr.UpdateChannel("News"), 0);
    EXPECT_EQ(StoredIds("News"), (std::vector<std::uint32_t>{3, 1}));

    // The same file again adds nothing; an edited message is not replaced.
    Serve(kUpdUrlA, {{3, "three edited", "19-Mar-2024"}, {1, "one", "19-Mar-2024"}});
    ASSERT_EQ(Mgr.UpdateChannel("News"), 0);
    EXPECT_EQ(StoredIds("News"), (std::vector<std::uint32_t>{3, 1}));
    CVar* pFirst = nullptr;
    ASSERT_TRUE(Mgr.GetChannel("News")->GetItemA("ChannelData.MessageList", &pFirst));
    // The pointer is used twice: it gives the list first and is then overwritten with that list's
    // first message.
    ASSERT_TRUE(pFirst->GetList()->GetItemI(0, &pFirst));
    EXPECT_EQ(UpdateMgr_MessageLabel(*pFirst->GetList()), "19-Mar-2024 - three");

    // New ids go in id order, highest first, wherever they stand in the file.
    Serve(kUpdUrlA, {{2, "two", "19-Mar-2024"}, {7, "seven", "19-Mar-2024"}, {3, "three", "19-Mar-2024"}});
    ASSERT_EQ(Mgr.UpdateChannel("News"), 0);
    EXPECT_EQ(StoredIds("News"), (std::vector<std::uint32_t>{7, 3, 2, 1}));
    EXPECT_TRUE(Mgr.IsNewMessage("News", 7));

    // An error page of the server and a missing channel are local failures.
    const fs::path page = Env.Env.Root() / "page.xml";
    m4tr::test::WriteFile(page, "<HTML><body>Not found</body></HTML>");
    // The download itself still succeeds here, so the failure has to come from reading content
    // that is not a channel file.
    Files[kUpdUrlA] = page;
    EXPECT_EQ(Mgr.UpdateChannel("News"), -1);
    EXPECT_EQ(Mgr.UpdateChannel("Nothing"), -1);
    // Neither failure may cost the user the four messages already stored.
    EXPECT_EQ(StoredIds("News").size(), 4u);
}

TEST_F(UpdateNotices, CountingMarksMessagesPostedTwoDaysBeforeTheBuildAsRead)
{
    AddChannel("News", kUpdUrlA);
    Serve(kUpdUrlA, {{1, "two days before", "8-Mar-2024"},
                  {2, "one day before", "9-Mar-2024"},
                  {3, "after", "15-Mar-2024"},
                  {4, "no date", nullptr},
                  {5, "bad date", "sometime"}});
    ASSERT_EQ(Mgr.UpdateChannel("News"), 0);
    UpdateCounts counts;
    ASSERT_TRUE(Mgr.CountChannelMessages("News", counts));
    EXPECT_EQ(counts.Total, 5);
    // The build date is 10 March. Message 1, posted on the 8th, is exactly two days older and gets
    // marked as read; message 2, at one day, does not. Messages with a missing or unreadable date
    // stay unread, which leaves 2, 3, 4 and 5.
    EXPECT_EQ(counts.New, 4);
    EXPECT_EQ(counts.Unread, 4);
    EXPECT_TRUE(Mgr.GetReadFlag("News", 1));
    EXPECT_FALSE(Mgr.GetReadFlag("News", 2));

    // Reading a message takes it out of both counts; the sum over channels
    // marks nothing by itself.
    Mgr.SetReadFlag("News", 3);
    ASSERT_TRUE(Mgr.CountMessages(counts));
    EXPECT_EQ(counts.Total, 5);
    EXPECT_EQ(counts.Unread, 3);
    EXPECT_EQ(counts.New, 3);
}

TEST_F(UpdateNotices, AConnectionErrorWithNothingUnreadBreaksTheCheckOff)
{
    AddChannel("First", kUpdUrlA);
    AddChannel("Second", kUpdUrlB);
    Serve(kUpdUrlB, {{1, "one", "19-Mar-2024"}});
    // Code 7 is taken as a connection error: the check stops at once, shows one box with the
    // server's name and never tries the second channel.
    Codes[kUpdUrlA] = 7;
    EXPECT_EQ(Mgr.UpdateChannels(), -1);
    EXPECT_EQ(Downloads, (std::vector<std::string>{kUpdUrlA}));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Cannot connect to server 'a.example.org'."}));
    // A check that reached no channel is not a check: the date stays unset.
    EXPECT_FALSE(SettingsTree().ItemExistsA(CUpdateManager::kLastCheck));

    // Other failures go on with the next channel, whose messages count.
    Codes[kUpdUrlA] = 60;
    Downloads.clear();
    EXPECT_EQ(Mgr.UpdateChannels(), 1);
    EXPECT_EQ(Downloads, (std::vector<std::string>{kUpdUrlA, kUpdUrlB}));
    std::string date;
    EXPECT_TRUE(GetAppValue(CUpdateManager::kLastCheck, VarID_string, &date));
    // The date comes from the injected clock and is stored as day-month-year, the form the
    // automatic check reads back.
    EXPECT_EQ(date, "20-03-2024");

    // When a channel counted before the error has unread messages, the
    // broken-off check reports what it found.
    Serve(kUpdUrlA, {{5, "five", "19-Mar-2024"}});
    Codes[kUpdUrlA] = 0;
    Codes[kUpdUrlB] = 7;
    // The first channel is fetched before the second fails, and its unread message 5 turns what
    // would be -1 into 1.
    EXPECT_EQ(Mgr.UpdateChannels(), 1);
}

// Each row sets up period, last check and consent, then runs one automatic check. With today at 20
// March, a check on the 17th is 3 days old and not due for a period of 14, while one on the 13th
// is 7 days old and just due for a period of 7. Refusal, or nobody there to answer, sets the
// period to -1.
TEST_F(UpdateNotices, TheAutomaticCheckDecidesByPeriodDateAndConsent)
{
    const struct
    {
        const char* Label;
        int Period;
        const char* LastCheck; // null: never checked
        bool First;
        bool Interactive;
        int Answer;       // the consent box's answer
        bool NewMessages; // the channel has a message never seen
        // The function returns true only for new messages found after consent was settled earlier.
        // On the first check it reports the outcome itself, by a box or the manager, and returns
        // false.
        bool Result;
        int PeriodAfter;
        const char* Box;    // the information shown, "" for none
        const char* Window; // "Manager", "" for none
        bool Downloaded;
    } cases[] = {
        {"never", -1, nullptr, true, true, platform::IDYES, true, false, -1, "", "", false},
        {"not due", 14, "17-03-2024", false, true, platform::IDYES, true, false, 14, "", "", false},
        {"due", 7, "13-03-2024", false, true, platform::IDYES, true, true, 7, "", "", true},
        {"every start, nothing new", 0, "20-03-2024", false, true, platform::IDYES, false, false, 0, "", "",
         true},
        {"missing date is due, consent refused", 14, nullptr, true, true, platform::IDNO, true, false, -1,
         "Okay, M4TR won't check for updates automatically.\r\n\r\nNote: You may still check for updates "
         "manually "
         "using the 'Help->Check for updates' menu option.",
         "", false},
        {"no user refuses", 14, nullptr, true, false, platform::IDYES, true, false, -1, "", "", false},
        {"first, nothing new", 14, nullptr, true, true, platform::IDYES, false, false, 14,
         "No new updates or alerts were found.", "", true},
        {"first, new messages open the manager", 14, nullptr, true, true, platform::IDYES, true, false, 14,
         "", "Manager", true},
        {"unreadable date is due", 14, "the other day", false, true, platform::IDYES, true, true, 14, "", "",
         true},
        {"no download plugin: no question", 14, nullptr, true, true, platform::IDYES, true, false, 14, "", "",
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Label);
        // All rows share one tree and one manager, so the state of the row before must go first.
        SettingsTree().DeleteItemA("Local");
        SettingsTree().DeleteItemA("Temp");
        Env.Boxes.Clear();
        Windows.Calls.clear();
        Downloads.clear();
        AddChannel("News", kUpdUrlA);
        Serve(kUpdUrlA, {{1, "old", "19-Mar-2024"}});
        // Stores message 1 ahead of the check, so a row without new messages finds only what is
        // already known and read.
        ASSERT_EQ(Mgr.UpdateChannel("News"), 0);
        if (!c.NewMessages)
            Mgr.SetReadFlag("News", 1);
        SettingsTree().DeleteItemA("Temp");
        if (c.NewMessages)
            Serve(kUpdUrlA, {{2, "new", "19-Mar-2024"}, {1, "old", "19-Mar-2024"}});
        SetAppValue(CUpdateManager::kPeriod, VarID_int, &c.Period);
        if (c.LastCheck)
        {
            const std::string last = c.LastCheck;
            SetAppValue(CUpdateManager::kLastCheck, VarID_string, &last);
        }
        // An unset flag reads as true, so only rows past their first check need to write it.
        if (!c.First)
            SetAppBool(CUpdateManager::kFirstCheck, false);
        EventLog().Interactive = c.Interactive ? 1 : 0;
        // The preparing update above also went through the download command; only the check's own
        // downloads may count.
        Downloads.clear();
        // The row is recognised by the start of its label, so changing that label changes what the
        // row tests.
        const bool noPlugin = std::string(c.Label).rfind("no download plugin", 0) == 0;
        if (noPlugin)
            Registry.Remove("qURL.DownloadFile");
        if (c.Interactive)
            Env.Boxes.QueueAnswer(c.Answer);

        EXPECT_EQ(Mgr.AutoCheckForUpdates(), c.Result);
        EXPECT_EQ(Period(), c.PeriodAfter);
        std::vector<std::string> infos;
        // The consent question is left out here, since only information boxes are compared with
        // the row's text.
        for (const auto& box : Env.Boxes.Boxes())
            if (box.Style & platform::MB_ICONINFORMATION)
                infos.push_back(box.Text);
        EXPECT_EQ(infos, *c.Box ? std::vector<std::string>{c.Box} : std::vector<std::string>{});
        EXPECT_EQ(Windows.Calls, *c.Window ? std::vector<std::string>{c.Window} : std::vector<std::string>{});
        EXPECT_EQ(!Downloads.empty(), c.Downloaded);
        // Consent is asked once, when a check is due and can run.
        const bool asked =
            c.Period >= 0 && !noPlugin && !(c.LastCheck && std::string(c.LastCheck) == "17-03-2024");
        // The flag is used up even when no user was there to answer, because that counts as a
        // refusal.
        EXPECT_EQ(GetAppBoolOr(CUpdateManager::kFirstCheck, true), c.First && !asked);
        // The count is tested first, so an empty list is never indexed. The question has to be the
        // first box shown.
        EXPECT_EQ(Env.Boxes.Count() > 0 && (Env.Boxes.Boxes()[0].Style & platform::MB_ICONQUESTION),
                  c.First && asked && c.Interactive);
        EventLog().Interactive = 1;
    }
}

TEST(UpdateNoticeTexts, MenuTextPeriodsAndDays)
{
    EXPECT_EQ(UpdateMgr_MenuText(0, true), "Check for updates...");
    EXPECT_EQ(UpdateMgr_MenuText(1, true), "An update / alert is available!");
    EXPECT_EQ(UpdateMgr_MenuText(2, true), "2 updates / alerts are available!");
    EXPECT_EQ(UpdateMgr_MenuText(2, false), "Check for updates...");

    // A period that matches no choice goes up to the next longer one: 2 becomes weekly and is
    // written back as 7, 8 becomes 14, and 15 becomes 30. Negative values all mean never.
    const struct
    {
        int Read;
        const char* Selected;
        int Written;
    } periods[] = {{-5, "Never", -1}, {0, "Each session", 0}, {1, "Daily", 1},         {2, "Weekly", 7},
                   {7, "Weekly", 7},  {8, "Fortnightly", 14}, {14, "Fortnightly", 14}, {15, "Monthly", 30}};
    for (const auto& p : periods)
    {
        const int choice = UpdatePeriod_ToChoice(p.Read);
        EXPECT_STREQ(kUpdatePeriodNames[choice], p.Selected) << p.Read;
        EXPECT_EQ(UpdatePeriod_FromChoice(choice), p.Written) << p.Read;
    }
    EXPECT_EQ(UpdatePeriod_FromChoice(-1), 7); // nothing chosen

    // The result is negative when the second date is the earlier one. The two dates may also be
    // written in different forms.
    EXPECT_EQ(UpdateMgr_DaysBetween("10-Mar-2024", "8-03-2024"), -2);
    // 29 February lies between them, so the distance is 2 and not 1.
    EXPECT_EQ(UpdateMgr_DaysBetween("28-02-2024", "1 Mar 2024"), 2); // a leap year
    EXPECT_EQ(UpdateMgr_DaysBetween("10-Mar-2024", "32-03-2024"), std::nullopt);
    EXPECT_EQ(UpdateMgr_HostOf("https://h.example.org/x/y"), "h.example.org");
    EXPECT_EQ(UpdateMgr_HostOf("h.example.org/x"), "h.example.org");
}

// The patch must pass as a whole before the user is asked, and nothing is written until the user
// agrees. A bad second line therefore also keeps the good first line out of the settings.
TEST_F(UpdateNotices, APatchIsShownAndAppliedOnlyWhenTheUserAgrees)
{
    const fs::path patch = Env.Env.Root() / "p.patch.txt";
    const struct
    {
        const char* Label;
        const char* Text;
        int Answer; // 0: no question expected
        bool Interactive;
        bool Applied;
        const char* LastBox;
    } cases[] = {
        {"five words on line 2", "set Local.P.A int 1\nset Local.P.B int 2 extra\n", 0, true, false,
         "Patch failed!"},
        {"refused", "set Local.P.A int 1\n", platform::IDNO, true, false, nullptr},
        {"no user", "set Local.P.A int 1\n", platform::IDYES, false, false, nullptr},
        {"agreed", "set Local.P.A int 1\n", platform::IDYES, true, true, "Patch succeeded!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Label);
        // Without this, a value applied by one row would make the next row look applied too.
        SettingsTree().DeleteItemA("Local.P");
        Env.Boxes.Clear();
        m4tr::test::WriteFile(patch, c.Text);
        EventLog().Interactive = c.Interactive ? 1 : 0;
        if (c.Answer && c.Interactive)
            Env.Boxes.QueueAnswer(c.Answer);
        EXPECT_EQ(SettingsCmd_ApplyPatchFile(patch.string()), c.Applied);
        // Put back before the ASSERT lines below, which may leave the test early.
        EventLog().Interactive = 1;
        EXPECT_EQ(SettingsTree().ItemExistsA("Local.P.A"), c.Applied);
        const auto texts = BoxTexts();
        if (c.Answer && c.Interactive)
        {
            ASSERT_FALSE(texts.empty());
            // The question has to show the item, its type and its new value, so the user knows
            // what is being agreed to.
            EXPECT_NE(texts[0].find("set Local.P.A (int) = \"1\""), std::string::npos);
        }
        if (c.LastBox)
        {
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.back(), c.LastBox);
        }
    }
    // This comes from the first row, whose second line has five words where its first line has
    // four.
    EXPECT_TRUE(ErrorContains("invalid arg count on line 2"));
}
