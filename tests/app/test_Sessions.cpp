/*
 * Checks how sessions running side by side share one temporary folder through numeric ids kept in
 * sid.dat. GetSID takes the smallest free id and records it, GetTempDir makes a sub-folder named
 * after it, ReleaseSID takes it out of the file, and DeleteSessionTempDir removes the sub-folder
 * at exit. The id and the folder flag are global state, so the fixture resets them around each
 * test, with -1 for no id held. One test forks real processes to show that ids stay distinct when
 * taken at the same moment.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "app/AppShutdown.h"
#include "app/CM4TRApp.h"
#include "app/Sessions.h"
#include "base/ProgramState.h"
#include "support/LogEnv.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using m4tr::test::LogEnv;

namespace
{
class Sessions : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The folder lies under the test's own root, so the ids of real sessions are never
        // touched.
        m_Temp = m_Log.Env.Root() / "tmp" / "M4TR";
        MakeTemp();
        ProgramState().TempDir = m_Temp.string();
        ProgramState().SID = -1;
        theApp().SessionDirCreated = false;
    }
    void TearDown() override
    {
        ProgramState().TempDir.clear();
        ProgramState().SID = -1;
        theApp().SessionDirCreated = false;
    }

    // Private to the user, as start-up makes it.
    void MakeTemp() const
    {
        fs::create_directories(m_Temp);
        // Sets the mode outright, whatever the umask gave. GetSID keeps its id in memory only when
        // the folder is open to others, so without this no sid.dat would be written.
        fs::permissions(m_Temp, fs::perms::owner_all);
    }
    void WriteSid(const std::string& text)
    {
        // Needed again here because a test may have removed the whole folder since SetUp.
        MakeTemp();
        m4tr::test::WriteFile(m_Temp / "sid.dat", text);
    }
    std::string ReadSid() const { return m4tr::test::ReadFile(m_Temp / "sid.dat"); }

    LogEnv m_Log;
    fs::path m_Temp;
};
} // namespace

TEST_F(Sessions, NewSessionTakesSmallestFreeIdAndAppendsIt)
{
    struct Case
    {
        const char* File; // null: no file
        int Id;
        const char* Written;
    };
    // The file is written anew from the ids that could be read, so LF becomes CRLF and whatever
    // follows the last readable number is lost. With 1, 2 and 4 taken the gap 3 is chosen, and it
    // goes at the end, since the file is not sorted. "2x" does not count as a number, so 2 is
    // still free in that row.
    const Case cases[] = {
        {nullptr, 1, "1\r\n"},
        {"1\r\n2\r\n4\r\n", 3, "1\r\n2\r\n4\r\n3\r\n"},
        {"2\n3\n", 1, "2\r\n3\r\n1\r\n"},
        {"not a number\r\n1\r\n", 1, "1\r\n"}, // reading stops at the first non-number
        {"1\r\n2x\r\n", 2, "1\r\n2\r\n"},
        {"1 1\t3\r\n", 2, "1\r\n3\r\n2\r\n"}, // a repeated id is held once
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.File ? c.File : "(no file)");
        // In the first row nothing is put back afterwards, so GetSID has to make the folder as
        // well as the file.
        fs::remove_all(m_Temp);
        if (c.File)
            WriteSid(c.File);
        ProgramState().SID = -1;
        EXPECT_EQ(theApp().GetSID(), c.Id);
        EXPECT_EQ(ReadSid(), c.Written);
        EXPECT_EQ(theApp().GetSID(), c.Id) << "the id is taken once";
        EXPECT_EQ(ReadSid(), c.Written);
    }
    EXPECT_NE(m_Log.ReadEntries().find("Session ID is 2\r\n"), std::string::npos);
}

TEST_F(Sessions, ReleaseRemovesOnlyThisSessionsId)
{
    WriteSid("1\r\n2\r\n4\r\n3\r\n");
    ProgramState().SID = 2;
    theApp().ReleaseSID();
    // The ids of the other sessions keep their order, with 3 still after 4.
    EXPECT_EQ(ReadSid(), "1\r\n4\r\n3\r\n");
    EXPECT_EQ(ProgramState().SID, 2) << "the session keeps its id";
    EXPECT_NE(m_Log.ReadEntries().find("Session ID 2 released"), std::string::npos);

    WriteSid("1\r\n");
    ProgramState().SID = 1;
    theApp().ReleaseSID();
    EXPECT_TRUE(fs::exists(m_Temp / "sid.dat")) << "an empty file stays";
    EXPECT_EQ(ReadSid(), "");
}

TEST_F(Sessions, ReleasingAnIdNotInTheFileReportsAndLeavesTheFile)
{
    WriteSid("1\r\n4\r\n");
    // The session holds 2 but the file does not list it. The ids 1 and 4 belong to other sessions
    // and must survive the failed release.
    ProgramState().SID = 2;
    theApp().ReleaseSID();
    EXPECT_EQ(ReadSid(), "1\r\n4\r\n");
    const auto errors = m_Log.LogView.Texts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "CM4TRApp::ReleaseSID error:\r\n - SID is not in file\r\n");

    ProgramState().SID = -1;
    theApp().ReleaseSID();
    EXPECT_EQ(m_Log.LogView.Texts().size(), 1u) << "no id held: nothing to release";
}

TEST_F(Sessions, SessionFolderLiesInsideTheTemporaryFolder)
{
    WriteSid("1\r\n2\r\n");
    std::string dir;
    // Asking for the shared folder alone needs no id. The next call wants the session's own
    // folder, and with 1 and 2 taken it gets 3.
    EXPECT_EQ(theApp().GetTempDir(dir, false), m_Temp.string());
    EXPECT_EQ(theApp().GetTempDir(dir, true), (m_Temp / "3").string()) << "takes an id first";
    EXPECT_TRUE(fs::is_directory(m_Temp / "3"));
    EXPECT_TRUE(theApp().SessionDirCreated);
}

TEST_F(Sessions, TemporaryFolderThatIsNotPrivateIsRefusedAndTheIdKeptInMemoryOnly)
{
    const fs::path elsewhere = m_Log.Env.Root() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    struct Case
    {
        const char* label;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a file", [&] { m4tr::test::WriteFile(m_Temp, "a file where the folder should be"); }, "is not a folder"},
        // Planted while the session runs: nothing is written where it leads.
        {"a link", [&] { fs::create_directory_symlink(elsewhere, m_Temp); }, "is a symbolic link"},
        {"open to others", [&] { fs::create_directories(m_Temp); fs::permissions(m_Temp, fs::perms::all); },
         "is open to other users (its mode must be 0700)"},
    };
    for (const Case& c : cases)
    {
        // Removing a link this way deletes the link and not what it points to, so "elsewhere"
        // survives from one case to the next.
        fs::remove_all(m_Temp);
        c.make();
        ProgramState().SID = -1;
        // The session still gets an id and can go on running, although none is recorded on disk.
        EXPECT_EQ(theApp().GetSID(), 1) << c.label;
        const std::string report =
            "CM4TRApp::GetTempDir error:\r\n - temporary folder '" + m_Temp.string() + "' " + c.reason + "\r\n";
        const auto texts = m_Log.LogView.Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), report), texts.end()) << c.label;
        // Starts with text in it to show that the refused call returns an empty string whatever
        // the variable held.
        std::string dir = "unchanged";
        EXPECT_EQ(theApp().GetTempDir(dir, true), "") << c.label;
    }
    // Had sid.dat or a session folder been written through the link, it would have ended up here.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(Sessions, SessionsStartingTogetherNeverShareAnId)
{
    fs::create_directories(m_Temp);
    constexpr int kSessions = 8;
    // The go pipe holds the children back until the parent writes to it, and the results pipe
    // carries their ids home.
    int go[2];
    int results[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(results), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kSessions; ++i)
    {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit in every branch, so it never returns into the test runner
        // or runs the fixture's tear-down on the folder shared with its siblings.
        if (pid == 0)
        {
            ::close(go[1]);
            char c = 0;
            // All wait here until the parent lets them go at once.
            if (::read(go[0], &c, 1) != 1)
                ::_exit(2);
            // The id is written in one call. POSIX keeps pipe writes this small whole, so ids from
            // different children cannot mix.
            const std::int32_t id = theApp().GetSID();
            ::_exit(::write(results[1], &id, sizeof(id)) == sizeof(id) ? 0 : 3);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(results[1]);
    // One byte for each child: every child reads exactly one, so eight bytes release all eight.
    const std::string start(kSessions, 'g');
    ASSERT_EQ(::write(go[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
    ::close(go[1]);

    std::set<std::int32_t> ids;
    std::int32_t id = 0;
    // Ends when read returns 0, which happens once every write end is closed. The parent has
    // closed its own above, and the children's close as they exit.
    while (::read(results[0], &id, sizeof(id)) == sizeof(id))
        ids.insert(id);
    ::close(results[0]);
    for (pid_t pid : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The set drops duplicates, so a shared id would make it smaller than 8. Eight distinct ids
    // with 1 as the smallest and 8 as the largest must be 1 to 8 without a gap.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kSessions));
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), kSessions);
    // The children recorded their ids in whatever order they got through, so the file is sorted
    // before it is compared with the ordered set.
    auto inFile = ParseSessionIds(ReadSid());
    std::sort(inFile.begin(), inFile.end());
    EXPECT_EQ(std::vector<std::int32_t>(ids.begin(), ids.end()), inFile);
}

TEST_F(Sessions, OnlyTheFolderThisSessionCreatedIsDeletedAtExit)
{
    ProgramState().SID = 3;
    // Left by someone else: kept.
    fs::create_directories(m_Temp / "3" / "keep");
    // SetUp cleared SessionDirCreated and nothing has set it since, so the folder does not count
    // as this session's own even though its name matches the id.
    EXPECT_FALSE(DeleteSessionTempDir());
    EXPECT_TRUE(fs::exists(m_Temp / "3" / "keep"));

    fs::remove_all(m_Temp / "3");
    std::string dir;
    // The id is still 3 and the folder is now absent, so this call makes it and the deletion below
    // is allowed.
    theApp().GetTempDir(dir, true);
    std::ofstream(fs::path(dir) / "work.tmp") << "x";
    EXPECT_TRUE(DeleteSessionTempDir());
    EXPECT_FALSE(fs::exists(m_Temp / "3"));
    EXPECT_TRUE(fs::exists(m_Temp)) << "the temporary folder itself stays";

    // A folder replaced by a link to elsewhere is not followed.
    fs::create_directories(m_Log.Env.Root() / "precious");
    std::ofstream(m_Log.Env.Root() / "precious" / "data") << "x";
    // The session takes its folder again before the swap, so the path is one it made itself. The
    // link now found there must still stop the deletion.
    theApp().GetTempDir(dir, true);
    fs::remove_all(dir);
    fs::create_directory_symlink(m_Log.Env.Root() / "precious", dir);
    EXPECT_FALSE(DeleteSessionTempDir());
    EXPECT_TRUE(fs::exists(m_Log.Env.Root() / "precious" / "data"));
}
