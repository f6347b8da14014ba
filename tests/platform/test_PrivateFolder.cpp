/*
 * Checks that MakePrivateFolder makes a folder which its user alone can enter, and that it turns
 * down whatever else it finds at the path. The first test goes from a missing path to a ready
 * folder and repeats the call; the second sets up unsuitable entries and compares status, code and
 * what is left on disk.
 */
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/PrivateFolder.h"
#include "support/TempEnv.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using platform::PrivateFolderStatus;

namespace
{
// Permission bits of the entry itself, since lstat does not follow a link. The mask 07777 keeps
// the set-id and sticky bits too, so an unexpected one makes the comparison fail. If lstat fails,
// the failure is recorded and the result is 0.
mode_t ModeOf(const fs::path& path)
{
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}
} // namespace

TEST(PrivateFolder, IsMadeForThisUserOnly)
{
    m4tr::test::TempEnv env;
    // Two levels are missing here, so the call has to make the parent as well.
    const fs::path dir = env.Root() / "missing parent" / "mine";
    int code = -1;
    ASSERT_EQ(platform::MakePrivateFolder(dir.string(), code), PrivateFolderStatus::Ready);
    EXPECT_EQ(ModeOf(dir), 0700u);
    // Once made, it passes again as it is.
    EXPECT_EQ(platform::MakePrivateFolder(dir.string(), code), PrivateFolderStatus::Ready);
    EXPECT_EQ(code, 0);
}

TEST(PrivateFolder, AnythingElseAtThePathIsRefusedAndLeftAlone)
{
    m4tr::test::TempEnv env;
    const fs::path root = env.Root();
    // The link's target is private and owned by this user, so the link itself is the only ground
    // for refusal.
    fs::create_directories(root / "elsewhere");
    ::chmod((root / "elsewhere").c_str(), 0700);
    fs::create_directory_symlink(root / "elsewhere", root / "link");
    fs::create_directories(root / "open");
    ::chmod((root / "open").c_str(), 0750);
    m4tr::test::WriteFile(root / "file", "x");
    struct Case
    {
        const char* name;
        PrivateFolderStatus status;
    };
    const Case cases[] = {
        {"link", PrivateFolderStatus::Link},
        {"open", PrivateFolderStatus::OpenToOthers},
        {"file", PrivateFolderStatus::NotAFolder},
    };
    for (const Case& c : cases)
    {
        int code = 0;
        EXPECT_EQ(platform::MakePrivateFolder((root / c.name).string(), code), c.status) << c.name;
        // The code is the same for the three cases; the status is what tells them apart.
        EXPECT_EQ(code, EACCES) << c.name;
    }
    EXPECT_EQ(ModeOf(root / "open"), 0750u) << "the rights of a refused folder are not changed";
    EXPECT_TRUE(fs::is_symlink(root / "link"));

    // Another user's folder; only a process that may give files away can
    // make one.
    fs::create_directories(root / "theirs");
    ::chmod((root / "theirs").c_str(), 0700);
    // The group argument of -1 leaves the group as it is. Where chown is not permitted, this case
    // is skipped without a failure.
    if (::chown((root / "theirs").c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) == 0)
    {
        int code = 0;
        EXPECT_EQ(platform::MakePrivateFolder((root / "theirs").string(), code), PrivateFolderStatus::OtherOwner);
    }

    int code = 0;
    // The parent in this path is a regular file, so no folder can be made below it and the code is
    // ENOTDIR.
    EXPECT_EQ(platform::MakePrivateFolder((root / "file" / "below").string(), code),
              PrivateFolderStatus::CannotCreate);
    EXPECT_EQ(code, ENOTDIR);
}
