/*
 * Drives a mailslot from both ends inside one process: a reader creates a slot for a process id in
 * a folder, a writer opens it by the same folder and id and sends a message, and the reader peeks
 * and then reads. Failures come back as errno values in the code argument. Besides the plain
 * exchange, the tests cover the size limit, names that outlive their reader, the rights of the
 * folder, and the user's folder that separate sessions share. A slot is closed with the folder and
 * id it was created with, as that removes its name.
 */
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Mailslot.h"
#include "support/TempEnv.h"

namespace fs = std::filesystem;
using m4tr::test::TempEnv;

namespace
{
class Mailslot : public ::testing::Test
{
  protected:
    // Each test has a folder of its own, so that tests running at the same
    // time never meet in the user's folder with their made-up process ids.
    void SetUp() override { m_Dir = (m_Env.Root() / "slots").string(); }

    // Sends raw bytes to a process's mailslot.
    bool Send(std::uint32_t target, const std::string& bytes, int& code) const
    {
        const int w = platform::OpenMailslot(m_Dir, target, code);
        if (w < 0)
            return false;
        // The result is kept while the writer is closed, so that a failed write gives its
        // descriptor back as well. The caller sees the code of the step that failed, opening or
        // writing.
        const bool ok = platform::WriteMailslot(w, bytes.data(), bytes.size(), code);
        platform::CloseMailslotWriter(w);
        return ok;
    }

    TempEnv m_Env;
    // SetUp fills in the path without making the folder; CreateMailslot makes it, which the test
    // on the folder's rights relies on.
    std::string m_Dir;
};
} // namespace

TEST_F(Mailslot, MessageArrivesWholeWithTheSendersProcessAndUser)
{
    const auto self = static_cast<std::uint32_t>(::getpid());
    int code = 0;
    const int slot = platform::CreateMailslot(m_Dir, self, code);
    ASSERT_GE(slot, 0) << code;

    std::size_t size = 0;
    EXPECT_EQ(platform::PeekMailslot(slot, size, code), platform::MailslotPeek::Empty);

    // The text has 14 characters and its zero byte makes 15. The length must be given, because a
    // string built from the literal alone would stop before the zero byte.
    const std::string message("42 hello there", 15); // with its zero byte
    ASSERT_TRUE(Send(self, message, code)) << code;
    ASSERT_EQ(platform::PeekMailslot(slot, size, code), platform::MailslotPeek::Message);
    // Peeking tells the size and leaves the message in the slot, so the read below still finds it.
    EXPECT_EQ(size, message.size());

    char buffer[64] = {};
    std::size_t received = 0;
    platform::MailslotSender sender;
    ASSERT_TRUE(platform::ReadMailslot(slot, buffer, sizeof(buffer), received, sender, code));
    EXPECT_EQ(std::string(buffer, received), message);
    EXPECT_TRUE(sender.Known);
    EXPECT_EQ(sender.ProcessId, self);
    EXPECT_EQ(sender.UserId, static_cast<std::uint32_t>(::geteuid()));
    EXPECT_EQ(platform::PeekMailslot(slot, size, code), platform::MailslotPeek::Empty);

    // The path is asked for while the slot is open, to show that the name exists before closing
    // and is gone after it.
    std::string path;
    ASSERT_TRUE(platform::GetMailslotPath(m_Dir, self, path, code));
    EXPECT_TRUE(fs::exists(path));
    platform::CloseMailslot(m_Dir, slot, self);
    EXPECT_FALSE(fs::exists(path)) << "closing removes the mailslot's name";
}

TEST_F(Mailslot, LongerThan512BytesIsRefusedAndNothingArrives)
{
    // A made-up id will do: the slot is found by its number, and no process with that id has to be
    // running.
    const std::uint32_t id = 7;
    int code = 0;
    const int slot = platform::CreateMailslot(m_Dir, id, code);
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(Send(id, std::string(512, 'a'), code)) << "512 bytes, zero included, still fit";
    EXPECT_FALSE(Send(id, std::string(513, 'a'), code));
    EXPECT_EQ(code, EMSGSIZE);

    // Larger than the limit and than the refused message, so that the 512 received below is the
    // true length and not a cut made by the buffer.
    char buffer[600];
    std::size_t received = 0;
    platform::MailslotSender sender;
    ASSERT_TRUE(platform::ReadMailslot(slot, buffer, sizeof(buffer), received, sender, code));
    EXPECT_EQ(received, 512u);
    std::size_t size = 0;
    // One message was read and the slot is empty: the refused 513 bytes left nothing behind, not
    // even a shortened message.
    EXPECT_EQ(platform::PeekMailslot(slot, size, code), platform::MailslotPeek::Empty);
    platform::CloseMailslot(m_Dir, slot, id);
}

TEST_F(Mailslot, OpeningFailsWithoutAReaderEvenWhenANameIsLeftBehind)
{
    int code = 0;
    // No slot was made for 99 yet, so the name itself is missing and the code is ENOENT. Further
    // down the name exists without a reader, which gives ECONNREFUSED; the two codes tell these
    // states apart.
    EXPECT_LT(platform::OpenMailslot(m_Dir, 99, code), 0);
    EXPECT_EQ(code, ENOENT);

    // A name left by an ended process: nobody reads it, and a new mailslot of
    // that id replaces it.
    const int slot = platform::CreateMailslot(m_Dir, 99, code);
    ASSERT_GE(slot, 0);
    ::close(slot); // ended without removing its name
    EXPECT_LT(platform::OpenMailslot(m_Dir, 99, code), 0);
    EXPECT_EQ(code, ECONNREFUSED);
    const int again = platform::CreateMailslot(m_Dir, 99, code);
    ASSERT_GE(again, 0) << code;
    EXPECT_TRUE(Send(99, "1 x", code));
    platform::CloseMailslot(m_Dir, again, 99);
}

TEST_F(Mailslot, FolderMustBePrivateToThisUser)
{
    int code = 0;
    const int slot = platform::CreateMailslot(m_Dir, 5, code);
    ASSERT_GE(slot, 0) << code;
    // Closing takes the slot's name out of the folder. The rmdir further down needs that, as it
    // removes only empty folders.
    platform::CloseMailslot(m_Dir, slot, 5);
    struct stat st{};
    ASSERT_EQ(::stat(m_Dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "made private";

    ::chmod(m_Dir.c_str(), 0755);
    // Mode 0755 lets others list and enter the folder. Creating and opening both check this, so
    // neither a reader nor a writer will use it.
    EXPECT_LT(platform::CreateMailslot(m_Dir, 5, code), 0) << "others may enter the folder";
    EXPECT_EQ(code, EACCES);
    EXPECT_LT(platform::OpenMailslot(m_Dir, 5, code), 0);
    EXPECT_EQ(code, EACCES);

    ::rmdir(m_Dir.c_str());
    // This folder belongs to the user and has mode 0700, so it would pass if the link were
    // followed. Being reached through a link is the one thing wrong with it.
    const fs::path elsewhere = m_Env.Root() / "elsewhere";
    fs::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    fs::create_directory_symlink(elsewhere, m_Dir);
    EXPECT_LT(platform::CreateMailslot(m_Dir, 5, code), 0) << "a link may lead anywhere";
    EXPECT_EQ(code, EACCES);
}

// The user's folder depends on the user alone: a session started with other
// runtime and temporary folders (another login, a desktop launcher) finds
// the mailslot of this one, made under different settings.
TEST_F(Mailslot, SessionsWithOtherRuntimeAndTemporaryFoldersMeetInTheUsersFolder)
{
    // Points the runtime and temporary folders at places below a root of the given name, as
    // another login might. The run folder is really made, with mode 0700; the tmp folder is only
    // named.
    const auto setFolders = [this](const std::string& name) {
        const fs::path root = m_Env.Root() / name;
        fs::create_directories(root / "run");
        ::chmod((root / "run").c_str(), 0700);
        m_Env.Set("XDG_RUNTIME_DIR", (root / "run").string());
        m_Env.Set("TMPDIR", (root / "tmp").string());
        m_Env.Set("TEMP", (root / "tmp").string());
    };
    // This test uses the user's shared folder and not m_Dir, so the slot carries the real process
    // id to keep clear of other tests running at the same time.
    const auto self = static_cast<std::uint32_t>(::getpid());
    int code = 0;
    setFolders("first");
    std::string first;
    ASSERT_TRUE(platform::GetMailslotDir(first, code)) << code;
    const int slot = platform::CreateMailslot("", self, code);
    ASSERT_GE(slot, 0) << code;

    // The slot stays open from here on while the settings change, so the open below has to find it
    // from different variables.
    setFolders("second");
    std::string second;
    ASSERT_TRUE(platform::GetMailslotDir(second, code)) << code;
    EXPECT_EQ(first, second);
    // The path is built from the effective user id alone: user 1000 gets /tmp/m4tr-1000 under
    // either setting.
    EXPECT_EQ(second, "/tmp/m4tr-" + std::to_string(::geteuid()));
    m_Env.Set("XDG_RUNTIME_DIR", std::nullopt);
    const int w = platform::OpenMailslot("", self, code);
    ASSERT_GE(w, 0) << "the second session cannot reach the first: " << code;
    // Three characters and the zero byte make the 4 bytes that the peek below reports.
    EXPECT_TRUE(platform::WriteMailslot(w, "1 x", 4, code));
    platform::CloseMailslotWriter(w);
    std::size_t size = 0;
    EXPECT_EQ(platform::PeekMailslot(slot, size, code), platform::MailslotPeek::Message);
    EXPECT_EQ(size, 4u);

    struct stat st{};
    // lstat does not follow links, so a link at this path would fail the folder check below and
    // not pass for its target.
    ASSERT_EQ(::lstat(second.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    platform::CloseMailslot("", slot, self);
}
