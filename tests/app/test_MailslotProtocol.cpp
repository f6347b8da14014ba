#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/AppShell.h"
#include "app/AppShutdown.h"
#include "app/CM4TRApp.h"
#include "app/MailslotProtocol.h"
#include "base/ProgramState.h"
#include "platform/Mailslot.h"
#include "platform/Processes.h"
#include "support/LogEnv.h"
#include "support/TestAppShell.h"

namespace fs = std::filesystem;
using m4tr::test::LogEnv;
using namespace std::chrono_literals;

namespace
{
// The application's identity in these tests: its mailslot is named after a
// made-up id, while every message it sends really comes from this process.
constexpr std::uint32_t kAppId = 3999999;

// A second endpoint in this process: the mailslot of this process's own id,
// in the application's mailslot folder.
class Peer
{
  public:
    Peer() : m_Id(static_cast<std::uint32_t>(::getpid()))
    {
        int code = 0;
        m_Slot = platform::CreateMailslot(theApp().MailslotDir, m_Id, code);
    }
    ~Peer() { platform::CloseMailslot(theApp().MailslotDir, m_Slot, m_Id); }
    bool Ok() const { return m_Slot >= 0; }
    std::uint32_t Id() const { return m_Id; }

    // Raw bytes into a mailslot.
    static bool SendRaw(std::uint32_t target, const std::string& bytes)
    {
        int code = 0;
        const int w = platform::OpenMailslot(theApp().MailslotDir, target, code);
        if (w < 0)
            return false;
        const bool ok = platform::WriteMailslot(w, bytes.data(), bytes.size(), code);
        platform::CloseMailslotWriter(w);
        return ok;
    }
    bool Send(const std::string& text) { return SendRaw(kAppId, text + '\0'); }
    // The next message to the peer, or "" when none is waiting.
    std::string Next()
    {
        std::size_t size = 0;
        int code = 0;
        if (platform::PeekMailslot(m_Slot, size, code) != platform::MailslotPeek::Message)
            return std::string();
        std::string buffer(size, '\0');
        std::size_t received = 0;
        platform::MailslotSender sender;
        if (!platform::ReadMailslot(m_Slot, buffer.data(), size, received, sender, code))
            return std::string();
        return std::string(buffer.c_str());
    }

  private:
    std::uint32_t m_Id;
    int m_Slot = -1;
};

class Mailslot : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A folder of this test's own: tests running at the same time never
        // meet there.
        CM4TRApp& app = theApp();
        app.MailslotDir = (m_Log.Env.Root() / "slots").string();
        app.ProcessID = kAppId;
        int code = 0;
        app.MailslotHandle = platform::CreateMailslot(app.MailslotDir, kAppId, code);
        ASSERT_GE(app.MailslotHandle, 0) << code;
        ProgramState().InitComplete = true;
        InstallAppShell(&m_Host);
        m_Peer.emplace();
        ASSERT_TRUE(m_Peer->Ok());
    }
    void TearDown() override
    {
        m_Peer.reset();
        CM4TRApp& app = theApp();
        platform::CloseMailslot(app.MailslotDir, app.MailslotHandle, kAppId);
        app.MailslotHandle = -1;
        app.ProcessID = 0;
        app.MailslotDir.clear();
        ProgramState().InitComplete = false;
        InstallAppShell(nullptr);
    }

    std::string Prefix() const { return std::to_string(m_Peer->Id()) + " "; }

    LogEnv m_Log;
    // The main window's close and about requests, and the project's busy state.
    m4tr::test::TestAppShell m_Host;
    std::optional<Peer> m_Peer; // made once the mailslot folder is set
};
} // namespace

TEST_F(Mailslot, ShutdownQueryIsAnsweredWithTheSessionsState)
{
    struct Case
    {
        bool InitComplete;
        bool Busy;
        const char* Reply;
    };
    const Case cases[] = {
        {false, false, "ShutdownQueryReply Deny:Initialising"},
        {true, false, "ShutdownQueryReply OK"},
        {true, true, "ShutdownQueryReply Deny:Calculating"},
        {false, true, "ShutdownQueryReply Deny:Calculating"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Reply);
        ProgramState().InitComplete = c.InitComplete;
        m_Host.Busy = c.Busy;
        ASSERT_TRUE(m_Peer->Send(Prefix() + "ShutdownQuery"));
        EXPECT_EQ(theApp().ProcessMailslot(), 1);
        EXPECT_EQ(m_Peer->Next(), std::to_string(kAppId) + " " + c.Reply);
    }
    EXPECT_EQ(m_Host.Closes, 0);
}

TEST_F(Mailslot, ShutdownClosesTheMainWindowButLowerCaseIsIgnored)
{
    ASSERT_TRUE(m_Peer->Send(Prefix() + "shutdown"));
    EXPECT_EQ(theApp().ProcessMailslot(), 1) << "read and passed over";
    EXPECT_EQ(m_Host.Closes, 0);
    EXPECT_EQ(m_Peer->Next(), "");
    EXPECT_FALSE(theApp().DispatchMailslotMessage(static_cast<std::int32_t>(m_Peer->Id()), "shutdown"));

    ASSERT_TRUE(m_Peer->Send(Prefix() + "Shutdown"));
    EXPECT_EQ(theApp().ProcessMailslot(), 1);
    EXPECT_EQ(m_Host.Closes, 1);
    EXPECT_NE(m_Log.ReadEntries().find("Preparing to force shutdown"), std::string::npos);
}

TEST_F(Mailslot, ThreeWaitingQueriesAreAnsweredInOnePoll)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_Peer->Send(Prefix() + "ShutdownQuery"));
    EXPECT_EQ(theApp().ProcessMailslot(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_Peer->Next(), std::to_string(kAppId) + " ShutdownQueryReply OK");
    EXPECT_EQ(m_Peer->Next(), "");
    EXPECT_EQ(theApp().ProcessMailslot(), -8) << "nothing waiting";
}

TEST_F(Mailslot, MalformedAndForgedMessagesAreDropped)
{
    int32_t sender = -1;
    std::string payload = "x";
    const std::string forgedId = "123"; // not the process that sends it
    const std::string messages[] = {
        "ShutdownQuery",                  // no sender id
        "0 ShutdownQuery",                // id 0
        "-5 ShutdownQuery",               // not a positive number
        Prefix(),                         // empty payload
        forgedId + " ShutdownQuery",      // a sender id this process does not have
        std::to_string(kAppId) + " Shutdown", // the receiver's own id
    };
    for (const std::string& m : messages)
    {
        SCOPED_TRACE(m);
        ASSERT_TRUE(m_Peer->Send(m));
        EXPECT_EQ(theApp().CheckMailslot(sender, payload), -9);
        EXPECT_EQ(sender, 0);
        EXPECT_EQ(payload, "");
    }
    EXPECT_EQ(m_Host.Closes, 0);
    EXPECT_EQ(m_Peer->Next(), "") << "no reply to anything dropped";
    EXPECT_NE(m_Log.ReadEntries().find("message claims to come from process 123 but was sent by process " +
                                       std::to_string(::getpid())),
              std::string::npos);
}

TEST_F(Mailslot, MessageWithoutTerminatingZeroEndsAtItsOwnEnd)
{
    ASSERT_TRUE(Peer::SendRaw(kAppId, Prefix() + "ShutdownQuery")); // no zero byte
    int32_t sender = 0;
    std::string payload;
    EXPECT_EQ(theApp().CheckMailslot(sender, payload), 0);
    EXPECT_EQ(sender, static_cast<int32_t>(m_Peer->Id()));
    EXPECT_EQ(payload, "ShutdownQuery");
}

TEST_F(Mailslot, FailuresGiveTheirResultCodes)
{
    CM4TRApp& app = theApp();
    int32_t sender = 0;
    std::string payload;
    std::string reply;
    EXPECT_EQ(app.CheckMailslot(sender, payload), -8);
    EXPECT_EQ(app.PostToMailslot(0, "ShutdownQuery"), -1);
    EXPECT_EQ(app.PostToMailslot(m_Peer->Id(), ""), -1);
    EXPECT_EQ(app.PostToMailslot(4000123, "ShutdownQuery"), -2) << "no such mailslot";
    EXPECT_EQ(app.PostToMailslot(m_Peer->Id(), std::string(600, 'x')), -3) << "longer than a mailslot takes";
    EXPECT_EQ(app.PostToMailslotAndWaitForReply(4000123, "ShutdownQuery", reply, 100), -2);
    EXPECT_EQ(app.PostToMailslotAndWaitForReply(m_Peer->Id(), "ShutdownQuery", reply, 50), -7) << "nobody answers";
    EXPECT_EQ(m_Peer->Next(), std::to_string(kAppId) + " ShutdownQuery");

    const int handle = app.MailslotHandle;
    app.MailslotHandle = -1;
    EXPECT_EQ(app.CheckMailslot(sender, payload), -5);
    EXPECT_EQ(app.ProcessMailslot(), -5);
    app.MailslotHandle = handle;
}

namespace
{
// Another session of this program: a child process with its own mailslot
// (in the application's mailslot folder) that answers the first query with
// the given text, to the application's process id, and then waits for
// "Shutdown", which ends it with exit code 0. Given a folder, the child runs
// with its runtime and temporary folders there, as a session started from
// another login or launcher does.
class ChildSession
{
  public:
    explicit ChildSession(const std::string& reply, bool answer = true, const fs::path& ownFolders = {})
    {
        const std::string slots = theApp().MailslotDir;
        const std::uint32_t asker = theApp().ProcessID;
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_Pid = ::fork();
        if (m_Pid == 0)
        {
            ::close(ready[0]);
            if (!ownFolders.empty())
            {
                ::setenv("XDG_RUNTIME_DIR", (ownFolders / "run").c_str(), 1);
                ::setenv("TMPDIR", (ownFolders / "tmp").c_str(), 1);
                ::setenv("TEMP", (ownFolders / "tmp").c_str(), 1);
            }
            const auto self = static_cast<std::uint32_t>(::getpid());
            int code = 0;
            const int slot = platform::CreateMailslot(slots, self, code);
            const char ok = slot >= 0 ? 'y' : 'n';
            if (::write(ready[1], &ok, 1) != 1 || slot < 0)
                ::_exit(2);
            bool answered = !answer;
            for (int i = 0; i < 20000; ++i)
            {
                std::size_t size = 0;
                if (platform::PeekMailslot(slot, size, code) != platform::MailslotPeek::Message)
                {
                    ::usleep(1000);
                    continue;
                }
                char buffer[600] = {};
                std::size_t received = 0;
                platform::MailslotSender sender;
                if (!platform::ReadMailslot(slot, buffer, sizeof(buffer) - 1, received, sender, code))
                    ::_exit(3);
                const std::string text(buffer);
                const std::string body = text.substr(text.find(' ') + 1);
                if (body == "ShutdownQuery" && !answered)
                {
                    answered = true;
                    const std::string out = std::to_string(self) + " " + reply;
                    const int w = platform::OpenMailslot(slots, asker, code);
                    if (w < 0 || !platform::WriteMailslot(w, out.c_str(), out.size() + 1, code))
                        ::_exit(4);
                    platform::CloseMailslotWriter(w);
                }
                else if (body == "Shutdown")
                {
                    platform::CloseMailslot(slots, slot, self);
                    ::_exit(0);
                }
            }
            ::_exit(5);
        }
        ::close(ready[1]);
        char ok = 0;
        m_Ready = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
    }
    ~ChildSession()
    {
        if (m_Pid > 0 && !m_Reaped)
        {
            ::kill(m_Pid, SIGKILL);
            ::waitpid(m_Pid, nullptr, 0);
        }
    }
    bool Ready() const { return m_Pid > 0 && m_Ready; }
    std::uint32_t Id() const { return static_cast<std::uint32_t>(m_Pid); }
    // The wait status when the child has ended already.
    std::optional<int> StatusNow()
    {
        int status = 0;
        if (::waitpid(m_Pid, &status, WNOHANG) != m_Pid)
            return std::nullopt;
        m_Reaped = true;
        return status;
    }
    // The wait status once the child has ended (bounded wait).
    std::optional<int> Status()
    {
        for (int i = 0; i < 1000; ++i)
        {
            int status = 0;
            if (::waitpid(m_Pid, &status, WNOHANG) == m_Pid)
            {
                m_Reaped = true;
                return status;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

  private:
    pid_t m_Pid = -1;
    bool m_Ready = false;
    bool m_Reaped = false;
};

std::string BusyBox(const std::string& middle)
{
    return "A session of M4TR is already running, and is busy" + middle +
           ". Starting another session may cause conflicts with shared settings or resources.\r\n\r\nThis session "
           "will now exit.";
}
} // namespace

TEST_F(Mailslot, WaitingForAReplyStillAnswersOtherSessions)
{
    ChildSession child("ShutdownQueryReply OK");
    ASSERT_TRUE(child.Ready());
    // Already waiting before the wait begins: a query from a third session.
    ASSERT_TRUE(m_Peer->Send(Prefix() + "ShutdownQuery"));
    std::string reply;
    EXPECT_EQ(theApp().PostToMailslotAndWaitForReply(child.Id(), "ShutdownQuery", reply, 10000), 0);
    EXPECT_EQ(reply, "ShutdownQueryReply OK");
    EXPECT_EQ(m_Peer->Next(), std::to_string(kAppId) + " ShutdownQueryReply OK");
}

TEST_F(Mailslot, DenyingSessionEndsThisStartWithItsReason)
{
    struct Case
    {
        const char* Reply;
        std::string Box;
    };
    const Case cases[] = {
        {"ShutdownQueryReply Deny:Busy", BusyBox(" (reason = 'Busy')")},
        {"ShutdownQueryReply Deny", BusyBox(" (reason = 'Deny')")},
        {"ShutdownQueryReply Deny:", BusyBox("")},
        {"ShutdownQueryReply Deny:Initialising", BusyBox(" initialising")},
        {"ShutdownQueryReply Deny:Calculating", BusyBox(" performing a calculation")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Reply);
        m_Log.Boxes.Clear();
        ChildSession child(c.Reply);
        ASSERT_TRUE(child.Ready());
        EXPECT_FALSE(theApp().CheckOtherSessionsAmong({child.Id()}));
        const auto boxes = m_Log.Boxes.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, c.Box);
        EXPECT_EQ(boxes[0].Style, platform::MB_ICONWARNING | platform::MB_OK);
    }
}

TEST_F(Mailslot, IdleSessionIsAskedToShutDownAndWaitedFor)
{
    ChildSession child("ShutdownQueryReply ok"); // the word in any case
    ASSERT_TRUE(child.Ready());
    m_Log.Boxes.QueueAnswer(platform::IDOK);
    EXPECT_TRUE(theApp().CheckOtherSessionsAmong({child.Id()}));
    const auto boxes = m_Log.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Style, platform::MB_OKCANCEL);
    EXPECT_NE(boxes[0].Text.find("Would you like to terminate the other session and proceed?"), std::string::npos);
    // The check returned only once the other session had ended.
    const auto status = child.StatusNow();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "it got \"Shutdown\"";
}

TEST_F(Mailslot, CancelKeepsTheOtherSessionAndEndsThisStart)
{
    ChildSession child("ShutdownQueryReply OK");
    ASSERT_TRUE(child.Ready());
    m_Log.Boxes.QueueAnswer(platform::IDCANCEL);
    EXPECT_FALSE(theApp().CheckOtherSessionsAmong({child.Id()}));
    EXPECT_EQ(::kill(static_cast<pid_t>(child.Id()), 0), 0) << "still running";
}

TEST_F(Mailslot, UnexpectedReplyOffersToEndTheOtherProcess)
{
    {
        ChildSession child("Hello");
        ASSERT_TRUE(child.Ready());
        m_Log.Boxes.QueueAnswer(platform::IDCANCEL);
        EXPECT_FALSE(theApp().CheckOtherSessionsAmong({child.Id()}));
        const auto boxes = m_Log.Boxes.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Style, platform::MB_ICONWARNING | platform::MB_OKCANCEL);
        EXPECT_NE(boxes[0].Text.find("Shall we terminate the other process and continue?"), std::string::npos);
    }
    m_Log.Boxes.Clear();
    ChildSession child("Hello");
    ASSERT_TRUE(child.Ready());
    m_Log.Boxes.QueueAnswer(platform::IDOK);
    EXPECT_TRUE(theApp().CheckOtherSessionsAmong({child.Id()}));
    const auto status = child.Status();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status)) << "ended from outside";
}

namespace
{
// This process as a session in the user's own mailslot folder, as the
// program is: its real process id, its mailslot where every session of the
// user looks.
class UserFolderSession : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CM4TRApp& app = theApp();
        app.MailslotDir.clear();
        app.ProcessID = static_cast<std::uint32_t>(::getpid());
        int code = 0;
        app.MailslotHandle = platform::CreateMailslot(app.MailslotDir, app.ProcessID, code);
        ASSERT_GE(app.MailslotHandle, 0) << code;
        ProgramState().InitComplete = true;
        InstallAppShell(&m_Host);
        // Never end a process unless a test says so.
        m_Log.Boxes.SetDefaultAnswer(platform::IDCANCEL);
    }
    void TearDown() override
    {
        CM4TRApp& app = theApp();
        platform::CloseMailslot(app.MailslotDir, app.MailslotHandle, app.ProcessID);
        app.MailslotHandle = -1;
        app.ProcessID = 0;
        ProgramState().InitComplete = false;
        InstallAppShell(nullptr);
    }
    // Points this process's runtime and temporary folders into the test's
    // folder under the name.
    fs::path Folders(const std::string& name)
    {
        const fs::path root = m_Log.Env.Root() / name;
        fs::create_directories(root / "run");
        fs::create_directories(root / "tmp");
        ::chmod((root / "run").c_str(), 0700);
        return root;
    }

    LogEnv m_Log;
    m4tr::test::TestAppShell m_Host;
};
} // namespace

// A session started with other runtime and temporary folders is reached
// and asked; an idle one is offered a shutdown request, never a forced end.
TEST_F(UserFolderSession, SessionWithOtherRuntimeAndTemporaryFoldersIsAskedNotEnded)
{
    const fs::path first = Folders("first");
    const fs::path second = Folders("second");
    m_Log.Env.Set("XDG_RUNTIME_DIR", (second / "run").string());
    m_Log.Env.Set("TMPDIR", (second / "tmp").string());
    m_Log.Env.Set("TEMP", (second / "tmp").string());
    for (const int answer : {platform::IDCANCEL, platform::IDOK})
    {
        SCOPED_TRACE(answer);
        m_Log.Boxes.Clear();
        ChildSession child("ShutdownQueryReply OK", true, first);
        ASSERT_TRUE(child.Ready());
        m_Log.Boxes.QueueAnswer(answer);
        EXPECT_EQ(theApp().CheckOtherSessionsAmong({child.Id()}), answer == platform::IDOK);
        const auto boxes = m_Log.Boxes.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Style, platform::MB_OKCANCEL);
        EXPECT_NE(boxes[0].Text.find("Would you like to terminate the other session and proceed?"),
                  std::string::npos);
        if (answer == platform::IDCANCEL)
        {
            EXPECT_EQ(::kill(static_cast<pid_t>(child.Id()), 0), 0) << "still running";
            // Closed as a session closes, so that no name is left in the
            // user's folder.
            EXPECT_EQ(theApp().PostToMailslot(child.Id(), "Shutdown"), 0);
        }
        const auto status = child.Status();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "it closed itself on \"Shutdown\"";
    }
}

// A process of this program whose mailslot cannot be reached is no session
// to ask or to end; one that can be reached is found and asked.
TEST_F(Mailslot, ProcessWithoutAReachableMailslotIsNotOfferedForEnding)
{
    // A child of this test runs this program file as this user, without a
    // mailslot (one made in another folder cannot be reached either).
    struct Silent
    {
        pid_t Pid = ::fork();
        ~Silent()
        {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
    } child;
    if (child.Pid == 0)
    {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child.Pid, 0);
    const pid_t silent = child.Pid;
    ASSERT_TRUE(platform::IsSessionOfThisProgram(static_cast<std::uint32_t>(silent)));
    m_Log.Boxes.SetDefaultAnswer(platform::IDCANCEL); // never end a process by mistake
    EXPECT_TRUE(theApp().CheckOtherSessions());
    EXPECT_EQ(m_Log.Boxes.Texts(), std::vector<std::string>{});
    EXPECT_EQ(::kill(silent, 0), 0) << "still running";

    // Beside it, a session that can be reached is asked: its answer ends
    // this start.
    ChildSession busy("ShutdownQueryReply Deny:Calculating");
    ASSERT_TRUE(busy.Ready());
    EXPECT_FALSE(theApp().CheckOtherSessions());
    EXPECT_EQ(m_Log.Boxes.Texts(), std::vector<std::string>{BusyBox(" performing a calculation")});
    EXPECT_EQ(::kill(silent, 0), 0) << "still running";
}
