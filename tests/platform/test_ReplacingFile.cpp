#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ReplacingFile.h"
#include "support/KilledSaves.h"
#include "support/TempEnv.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using m4tr::test::FolderListing;
using m4tr::test::ReadFile;
using m4tr::test::WriteFile;

namespace
{
// Every test runs with unnamed temporary files (where the file system has
// them) and with named ones.
class ReplacingFileTest : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override
    {
        Dir = Env.Root() / "files";
        fs::create_directories(Dir);
    }

    static platform::TempFile Kind()
    {
        return GetParam() ? platform::TempFile::UnnamedWherePossible : platform::TempFile::Named;
    }
    static bool Save(const fs::path& file, const std::string& text)
    {
        int code = 0;
        return platform::WriteFileReplacing(file.string(), text.data(), text.size(), false, code, Kind());
    }
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(Dir), {})); }
    // A file of mode 0600 in a folder of its own, beside the test's folder.
    fs::path PrivateFileElsewhere(const std::string& name, const std::string& bytes) const
    {
        const fs::path file = Env.Root() / "elsewhere" / name;
        WriteFile(file, bytes);
        EXPECT_EQ(::chmod(file.c_str(), 0600), 0);
        return file;
    }
    static mode_t ModeOf(const fs::path& file)
    {
        struct stat st{};
        return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // Saves through saveTo (the file or a link to it) in a child process
    // killed at random points; the file stays whole.
    static void RunKilledSavesThrough(const fs::path& saveTo, const fs::path& file)
    {
        // Large enough that kills land inside saves.
        const std::string texts[] = {std::string(1 << 20, 'a'), std::string((1 << 20) + 333, 'b')};
        m4tr::test::KilledSaves how;
        how.Save = [&](int v) {
            int code = 0;
            return platform::WriteFileReplacing(saveTo.string(), texts[v].data(), texts[v].size(), false, code,
                                                Kind());
        };
        m4tr::test::RunKilledSaves(file, how);
    }

    m4tr::test::TempEnv Env;
    fs::path Dir;
};

bool FolderTakesUnnamedFiles(const fs::path& dir)
{
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
} // namespace

TEST_P(ReplacingFileTest, ReplacesOnlyWithAWholeFileAndLeavesNothingBeside)
{
    const fs::path file = Dir / "data.bin";
    ASSERT_TRUE(Save(file, "first")) << "a new file";
    ASSERT_TRUE(Save(file, "second, longer"));
    EXPECT_EQ(ReadFile(file), "second, longer");

    {
        // Given up half written: the old file stays.
        platform::ReplacingFile half(Kind());
        int code = 0;
        ASSERT_TRUE(half.Open(file.string(), code));
        ASSERT_TRUE(half.Write("par", 3, code));
        EXPECT_EQ(ReadFile(file), "second, longer");
        // An unnamed file is not in the folder at all until it is committed.
        EXPECT_EQ(Entries(), GetParam() && FolderTakesUnnamedFiles(Dir) ? 1u : 2u) << FolderListing(Dir);
    }
    EXPECT_EQ(ReadFile(file), "second, longer");

    // A durable commit, written in parts.
    platform::ReplacingFile parts(Kind());
    int code = 0;
    ASSERT_TRUE(parts.Open(file.string(), code));
    ASSERT_TRUE(parts.Write("ab", 2, code));
    ASSERT_TRUE(parts.Write("cd", 2, code));
    ASSERT_TRUE(parts.Commit(true, code));
    EXPECT_EQ(ReadFile(file), "abcd");
    EXPECT_EQ(Entries(), 1u) << FolderListing(Dir);
}

TEST_P(ReplacingFileTest, WriteAtOverwritesWrittenBytesOnlyAndWritingGoesOnAtTheEnd)
{
    const fs::path file = Dir / "header.bin";
    platform::ReplacingFile out(Kind());
    int code = 0;
    ASSERT_TRUE(out.Open(file.string(), code));
    ASSERT_TRUE(out.Write("....body", 8, code));
    ASSERT_TRUE(out.WriteAt(0, "HEAD", 4, code));
    ASSERT_TRUE(out.Write("+tail", 5, code));
    ASSERT_TRUE(out.Commit(false, code));
    EXPECT_EQ(ReadFile(file), "HEADbody+tail");

    // Beyond what was written: refused, and the file is given up.
    platform::ReplacingFile beyond(Kind());
    ASSERT_TRUE(beyond.Open(file.string(), code));
    ASSERT_TRUE(beyond.Write("ab", 2, code));
    EXPECT_FALSE(beyond.WriteAt(1, "xyz", 3, code));
    EXPECT_EQ(code, EINVAL);
    EXPECT_FALSE(beyond.Commit(false, code));
    EXPECT_EQ(ReadFile(file), "HEADbody+tail");
    EXPECT_EQ(Entries(), 1u) << FolderListing(Dir);
}

TEST_P(ReplacingFileTest, FailuresLeaveTheTargetAndNothingElse)
{
    // A folder in the way of the file.
    fs::create_directories(Dir / "taken" / "inside");
    int code = 0;
    EXPECT_FALSE(platform::WriteFileReplacing((Dir / "taken").string(), "x", 1, false, code, Kind()));
    EXPECT_NE(code, 0);
    EXPECT_TRUE(fs::is_directory(Dir / "taken" / "inside"));
    EXPECT_EQ(Entries(), 1u) << FolderListing(Dir);

    // A missing folder.
    code = 0;
    EXPECT_FALSE(platform::WriteFileReplacing((Dir / "missing" / "f").string(), "x", 1, false, code, Kind()));
    EXPECT_EQ(code, ENOENT);

    // Nothing to commit.
    platform::ReplacingFile unopened(Kind());
    EXPECT_FALSE(unopened.Commit(false, code));
    EXPECT_EQ(code, EBADF);
}

TEST_P(ReplacingFileTest, NextSaveRemovesWhatAKilledSaveLeftOfThatFileOnly)
{
    const fs::path file = Dir / "map.hff";
    WriteFile(Dir / ".map.hff.m4trtmp", "left by a killed save");
    const std::string kept[] = {".other.hff.m4trtmp", "map.hff.m4trtmp", ".map.hff.m4trtmp2"};
    for (const std::string& name : kept)
        WriteFile(Dir / name, "kept");

    ASSERT_TRUE(Save(file, "saved"));
    EXPECT_EQ(ReadFile(file), "saved");
    EXPECT_FALSE(fs::exists(Dir / ".map.hff.m4trtmp"));
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(Dir / name)) << name;
}

TEST_P(ReplacingFileTest, SavesOfOneFileAtTheSameTimeAllSucceedAndNeverMix)
{
    const fs::path file = Dir / "shared.bin";
    constexpr int kThreads = 4;
    std::vector<std::string> texts;
    for (int t = 0; t < kThreads; ++t)
        texts.push_back(std::string(20000 + t, static_cast<char>('a' + t)));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < 50; ++n)
                if (!Save(file, texts[t]))
                    ++failures;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_NE(std::find(texts.begin(), texts.end(), ReadFile(file)), texts.end());
    EXPECT_EQ(Entries(), 1u) << FolderListing(Dir);
}

TEST_P(ReplacingFileTest, AKilledSaveLeavesTheOldOrTheNewFileAndNothingAfterTheNextSave)
{
    const fs::path file = Dir / "killed.bin";
    RunKilledSavesThrough(file, file);
}

TEST_P(ReplacingFileTest, ASaveKeepsTheRightsOfTheFileItReplaces)
{
    // A private file stays private; a file open to the group stays so.
    for (const mode_t mode : {0600, 0640, 0604})
    {
        SCOPED_TRACE(mode);
        const fs::path file = Dir / ("file" + std::to_string(mode));
        WriteFile(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        platform::ReplacingFile save(Kind());
        int code = 0;
        ASSERT_TRUE(save.Open(file.string(), code)) << code;
        ASSERT_TRUE(save.Write("new", 3, code));
        if (!GetParam())
        {
            // The bytes on their way are never more open than the old ones.
            EXPECT_EQ(ModeOf(Dir / ("." + file.filename().string() + ".m4trtmp")), mode);
        }
        ASSERT_TRUE(save.Commit(false, code)) << code;
        EXPECT_EQ(ModeOf(file), mode);
        EXPECT_EQ(ReadFile(file), "new");
    }
}

TEST_P(ReplacingFileTest, ASaveOverALinkReplacesTheFileItLeadsToAndKeepsTheLink)
{
    // The link lives in another folder than its target, through a second
    // link with a relative target.
    const fs::path target = PrivateFileElsewhere("real.bin", "old bytes");
    const fs::path elsewhere = target.parent_path();
    fs::create_symlink("real.bin", elsewhere / "hop");
    const fs::path link = Dir / "link.bin";
    fs::create_symlink(elsewhere / "hop", link);

    ASSERT_TRUE(Save(link, "new bytes"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(elsewhere / "hop"));
    EXPECT_EQ(ReadFile(target), "new bytes");
    EXPECT_EQ(ModeOf(target), 0600u);
    EXPECT_EQ(Entries(), 1u) << FolderListing(Dir);
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), {}), 2) << FolderListing(elsewhere);

    // A link whose file is missing: the save makes that file.
    fs::create_symlink(elsewhere / "later.bin", Dir / "dangling");
    ASSERT_TRUE(Save(Dir / "dangling", "made"));
    EXPECT_TRUE(fs::is_symlink(Dir / "dangling"));
    EXPECT_EQ(ReadFile(elsewhere / "later.bin"), "made");

    // A loop of links is refused and nothing is written.
    fs::create_symlink(Dir / "loop2", Dir / "loop1");
    fs::create_symlink(Dir / "loop1", Dir / "loop2");
    int code = 0;
    EXPECT_FALSE(platform::WriteFileReplacing((Dir / "loop1").string(), "x", 1, false, code, Kind()));
    EXPECT_EQ(code, ELOOP);
    EXPECT_TRUE(fs::is_symlink(Dir / "loop1"));
}

TEST_P(ReplacingFileTest, AKilledSaveThroughALinkLeavesTheLinkAndItsFileWhole)
{
    const fs::path file = PrivateFileElsewhere("killed.bin", "first");
    const fs::path link = Dir / "link.bin";
    fs::create_symlink(file, link);
    RunKilledSavesThrough(link, file);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ModeOf(file), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Unnamed, ReplacingFileTest, ::testing::Values(true));
INSTANTIATE_TEST_SUITE_P(Named, ReplacingFileTest, ::testing::Values(false));
