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

// A second endpoint in this process: the mailslot of this process's own id.
class Peer
{
  public:
    Peer() : m_Id(static_cast<std::uint32_t>(::getpid()))
    {
        int code = 0;
        m_Slot = platform::CreateMailslot(m_Id, code);
    }
    ~Peer() { platform::CloseMailslot(m_Slot, m_Id); }
    bool Ok() const { return m_Slot >= 0; }
    std::uint32_t Id() const { return m_Id; }

    // Raw bytes into a mailslot.
    static bool SendRaw(std::uint32_t target, const std::string& bytes)
    {
        int code = 0;
        const int w = platform::OpenMailslot(target, code);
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
        const fs::path run = m_Log.Env.Root() / "run";
        fs::create_directories(run);
        ::chmod(run.c_str(), 0700);
        m_Log.Env.Set("XDG_RUNTIME_DIR", run.string());
        CM4TRApp& app = theApp();
        app.ProcessID = kAppId;
        int code = 0;
        app.MailslotHandle = platform::CreateMailslot(kAppId, code);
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
        platform::CloseMailslot(app.MailslotHandle, kAppId);
        app.MailslotHandle = -1;
        app.ProcessID = 0;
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
// that answers the first query with the given text and then waits for
// "Shutdown", which ends it with exit code 0.
class ChildSession
{
  public:
    explicit ChildSession(const std::string& reply, bool answer = true)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_Pid = ::fork();
        if (m_Pid == 0)
        {
            ::close(ready[0]);
            const auto self = static_cast<std::uint32_t>(::getpid());
            int code = 0;
            const int slot = platform::CreateMailslot(self, code);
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
                    const int w = platform::OpenMailslot(kAppId, code);
                    if (w < 0 || !platform::WriteMailslot(w, out.c_str(), out.size() + 1, code))
                        ::_exit(4);
                    platform::CloseMailslotWriter(w);
                }
                else if (body == "Shutdown")
                {
                    platform::CloseMailslot(slot, self);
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
