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
    void SetUp() override
    {
        m_Env.Set("XDG_RUNTIME_DIR", (m_Env.Root() / "run").string());
        fs::create_directories(m_Env.Root() / "run");
        ::chmod((m_Env.Root() / "run").c_str(), 0700);
    }

    // Sends raw bytes to a process's mailslot.
    static bool Send(std::uint32_t target, const std::string& bytes, int& code)
    {
        const int w = platform::OpenMailslot(target, code);
        if (w < 0)
            return false;
        const bool ok = platform::WriteMailslot(w, bytes.data(), bytes.size(), code);
        platform::CloseMailslotWriter(w);
        return ok;
    }

    TempEnv m_Env;
};
} // namespace

TEST_F(Mailslot, MessageArrivesWholeWithTheSendersProcessAndUser)
{
    const auto self = static_cast<std::uint32_t>(::getpid());
    int code = 0;
    const int slot = platform::CreateMailslot(self, code);
    ASSERT_GE(slot, 0) << code;

    std::size_t size = 0;
    EXPECT_EQ(platform::PeekMailslot(slot, size, code), platform::MailslotPeek::Empty);

    const std::string message("42 hello there", 15); // with its zero byte
    ASSERT_TRUE(Send(self, message, code)) << code;
    ASSERT_EQ(platform::PeekMailslot(slot, size, code), platform::MailslotPeek::Message);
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

    std::string path;
    ASSERT_TRUE(platform::GetMailslotPath(self, path, code));
    EXPECT_TRUE(fs::exists(path));
    platform::CloseMailslot(slot, self);
    EXPECT_FALSE(fs::exists(path)) << "closing removes the mailslot's name";
}

TEST_F(Mailslot, LongerThan512BytesIsRefusedAndNothingArrives)
{
    const std::uint32_t id = 7;
    int code = 0;
    const int slot = platform::CreateMailslot(id, code);
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(Send(id, std::string(512, 'a'), code)) << "512 bytes, zero included, still fit";
    EXPECT_FALSE(Send(id, std::string(513, 'a'), code));
    EXPECT_EQ(code, EMSGSIZE);

    char buffer[600];
    std::size_t received = 0;
    platform::MailslotSender sender;
    ASSERT_TRUE(platform::ReadMailslot(slot, buffer, sizeof(buffer), received, sender, code));
    EXPECT_EQ(received, 512u);
    std::size_t size = 0;
    EXPECT_EQ(platform::PeekMailslot(slot, size, code), platform::MailslotPeek::Empty);
    platform::CloseMailslot(slot, id);
}

TEST_F(Mailslot, OpeningFailsWithoutAReaderEvenWhenANameIsLeftBehind)
{
    int code = 0;
    EXPECT_LT(platform::OpenMailslot(99, code), 0);
    EXPECT_EQ(code, ENOENT);

    // A name left by an ended process: nobody reads it, and a new mailslot of
    // that id replaces it.
    const int slot = platform::CreateMailslot(99, code);
    ASSERT_GE(slot, 0);
    ::close(slot); // ended without removing its name
    EXPECT_LT(platform::OpenMailslot(99, code), 0);
    EXPECT_EQ(code, ECONNREFUSED);
    const int again = platform::CreateMailslot(99, code);
    ASSERT_GE(again, 0) << code;
    EXPECT_TRUE(Send(99, "1 x", code));
    platform::CloseMailslot(again, 99);
}

TEST_F(Mailslot, FolderMustBePrivateToThisUser)
{
    std::string dir;
    int code = 0;
    ASSERT_TRUE(platform::GetMailslotDir(dir, code));
    EXPECT_EQ(dir, (m_Env.Root() / "run" / "m4tr").string());
    struct stat st{};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::chmod(dir.c_str(), 0755);
    EXPECT_FALSE(platform::GetMailslotDir(dir, code)) << "others may enter the folder";
    EXPECT_LT(platform::CreateMailslot(5, code), 0);
    EXPECT_EQ(code, EACCES);

    ::rmdir((m_Env.Root() / "run" / "m4tr").c_str());
    fs::create_directories(m_Env.Root() / "elsewhere");
    ::chmod((m_Env.Root() / "elsewhere").c_str(), 0700);
    fs::create_directory_symlink(m_Env.Root() / "elsewhere", m_Env.Root() / "run" / "m4tr");
    EXPECT_FALSE(platform::GetMailslotDir(dir, code)) << "a link may lead anywhere";
}

TEST_F(Mailslot, WithoutRuntimeFolderAPerUserFolderInTheTemporaryFolderServes)
{
    m_Env.Set("XDG_RUNTIME_DIR", std::nullopt);
    std::string dir;
    int code = 0;
    ASSERT_TRUE(platform::GetMailslotDir(dir, code));
    EXPECT_EQ(dir, (m_Env.Root() / "temp" / ("m4tr-" + std::to_string(::geteuid()))).string());
}
