// Renames that never replace, the identity that a rename keeps and a
// rewrite does not, and the syncs of folders and file systems.
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "platform/DurableFiles.h"
#include "platform/ReplacingFile.h"
#include "support/TempEnv.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using m4tr::test::ReadFile;
using m4tr::test::WriteFile;

namespace
{
// Both tests on renames and the one on syncs work in a folder "files" below the root of a TempEnv.
// Env has to be declared before Dir, because members are initialised in the order of declaration
// and Dir's initialiser calls Env.Root().
class DurableFiles : public ::testing::Test
{
  protected:
    void SetUp() override { fs::create_directories(Dir); }
    m4tr::test::TempEnv Env;
    const fs::path Dir = Env.Root() / "files";
};

TEST_F(DurableFiles, ARenameNeverReplacesWhatHoldsTheNewName)
{
    // One kind of obstacle at the new name. MakeTarget holds a lambda without captures, which
    // converts to a plain function pointer; a lambda that captured something would not compile
    // here.
    struct Case
    {
        const char* What;
        void (*MakeTarget)(const fs::path& target);
    };
    const Case cases[] = {
        {"a file", [](const fs::path& t) { WriteFile(t, "theirs"); }},
        {"an empty folder", [](const fs::path& t) { fs::create_directories(t); }},
        {"a link to nowhere", [](const fs::path& t) { fs::create_symlink("nowhere", t); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        const fs::path from = Dir / "mine.tile";
        const fs::path to = Dir / "mine.tile.kept";
        WriteFile(from, "mine");
        c.MakeTarget(to);
        // Set to zero in each round, so that EEXIST must come from this call and cannot be left
        // from the case before.
        int code = 0;
        EXPECT_FALSE(platform::RenameNoReplace(from.string(), to.string(), code));
        EXPECT_EQ(code, EEXIST);
        EXPECT_EQ(ReadFile(from), "mine") << "the file keeps its name";
        // symlink_status looks at the name itself. A plain fs::exists(to) would follow the link to
        // nowhere and answer false although the link is still there.
        EXPECT_TRUE(fs::exists(fs::symlink_status(to)));
        if (fs::is_regular_file(fs::symlink_status(to)))
        {
            EXPECT_EQ(ReadFile(to), "theirs");
        }
        // The next case uses the same two names, so the folder is emptied and made again.
        // remove_all deletes a link itself and does not follow it.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
}

TEST_F(DurableFiles, ARenameToAFreeNameMovesTheFileWithItsIdentity)
{
    const fs::path from = Dir / "mine.tile";
    const fs::path to = Dir / "mine.tile.kept";
    WriteFile(from, "mine");
    platform::FileIdentity before, after;
    int code = 0;
    ASSERT_TRUE(platform::GetFileIdentity(from.string(), before, code));
    ASSERT_TRUE(platform::RenameNoReplace(from.string(), to.string(), code)) << code;
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(ReadFile(to), "mine");
    ASSERT_TRUE(platform::GetFileIdentity(to.string(), after, code));
    EXPECT_EQ(after, before) << "a rename keeps what tells the file apart";

    // A new file put in that name is another file, even with the same bytes.
    ASSERT_TRUE(platform::WriteFileReplacing(to.string(), "mine", 4, false, code));
    // The same variable is filled again, now from the file that WriteFileReplacing put at this
    // name. Its bytes equal the old ones, so the comparison below can differ only through the
    // identity.
    ASSERT_TRUE(platform::GetFileIdentity(to.string(), after, code));
    EXPECT_NE(after, before);

    // The first rename took this name away, so the source is missing and both calls that use it
    // report ENOENT. The folder further down does exist, which is why it gets EINVAL instead.
    EXPECT_FALSE(platform::RenameNoReplace(from.string(), (Dir / "other").string(), code));
    EXPECT_EQ(code, ENOENT);
    EXPECT_FALSE(platform::GetFileIdentity(from.string(), after, code));
    EXPECT_EQ(code, ENOENT);
    EXPECT_FALSE(platform::GetFileIdentity(Dir.string(), after, code)) << "a folder is no file";
    EXPECT_EQ(code, EINVAL);
}

TEST_F(DurableFiles, FoldersAndFileSystemsAreSyncedAndAMissingOneIsReported)
{
    WriteFile(Dir / "a", "x");
    int code = 0;
    EXPECT_TRUE(platform::SyncFolder(Dir.string(), code)) << code;
    EXPECT_TRUE(platform::SyncFileSystemOf(Dir.string(), code)) << code;
    // A file system can be named by a folder or by a file in it, while SyncFolder below refuses
    // the same file with ENOTDIR.
    EXPECT_TRUE(platform::SyncFileSystemOf((Dir / "a").string(), code)) << code;
    EXPECT_FALSE(platform::SyncFolder((Dir / "a").string(), code)) << "a file is no folder";
    EXPECT_EQ(code, ENOTDIR);
    EXPECT_FALSE(platform::SyncFolder((Dir / "none").string(), code));
    EXPECT_EQ(code, ENOENT);
    EXPECT_FALSE(platform::SyncFileSystemOf((Dir / "none").string(), code));
    EXPECT_EQ(code, ENOENT);
}
} // namespace
