// Readers open only regular files: a FIFO, a device or a folder is refused
// at once with a text naming it, a missing file fails as before.
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "platform/RegularFile.h"
#include "support/TempEnv.h"
#include "support/TestFiles.h"
#include "support/WaitingFifo.h"

namespace fs = std::filesystem;

TEST(RegularFile, ARegularFileIsReadWhole)
{
    m4tr::test::TempEnv env;
    const fs::path file = env.Root() / "map.hff";
    // With "end" added the file has 200003 bytes. The different tail shows up a read that stops
    // early, which a run of equal bytes alone would make harder to spot in a failure text.
    const std::string bytes(200000, '\x7f');
    m4tr::test::WriteFile(file, bytes + "end");
    std::string read, refusal;
    ASSERT_TRUE(platform::ReadRegularFile(file.string(), read, refusal));
    EXPECT_EQ(read, bytes + "end");
    EXPECT_EQ(refusal, "");
    const platform::ReadFilePtr stream = platform::OpenRegularFileStream(file.string(), refusal);
    ASSERT_TRUE(stream);
    // The first byte read is the first byte of the file: the checks made while opening have not
    // moved the stream's position.
    char first = 0;
    EXPECT_EQ(std::fread(&first, 1, 1, stream.get()), 1u);
    EXPECT_EQ(first, '\x7f');
    EXPECT_TRUE(platform::NoIrregularFileAt(file.string(), refusal));
}

TEST(RegularFile, FifosDevicesAndFoldersAreRefusedAtOnceAndMissingFilesFailAsBefore)
{
    m4tr::test::TempEnv env;
    // Opening a FIFO for reading normally waits until a writer opens it. A reader that opened the
    // path in the plain way could therefore hang here where a refusal is expected.
    m4tr::test::WaitingFifo fifo(env.Root() / "x.hff");
    ASSERT_TRUE(fifo.Made());
    // A link to a FIFO is judged by what it leads to.
    fs::create_symlink(fifo.Path(), env.Root() / "link.hff");
    const struct
    {
        fs::path Path;
        const char* What;
    } cases[] = {
        {fifo.Path(), "a FIFO"},
        {env.Root() / "link.hff", "a FIFO"},
        {"/dev/null", "a device"},
        {env.Root(), "a folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Path);
        // The text names the path as it was asked for, so a link appears under its own name and
        // not its target's. For the third case it reads: '/dev/null' is a device, not a regular
        // file.
        const std::string expected = "'" + c.Path.string() + "' is " + c.What + ", not a regular file";
        // Filled beforehand, to show that a refused read does not leave old contents for the
        // caller to take as the file's.
        std::string refusal, bytes = "old";
        EXPECT_EQ(platform::OpenRegularFile(c.Path.string(), refusal), -1);
        EXPECT_EQ(refusal, expected);
        EXPECT_FALSE(platform::OpenRegularFileStream(c.Path.string(), refusal));
        EXPECT_EQ(refusal, expected);
        EXPECT_FALSE(platform::ReadRegularFile(c.Path.string(), bytes, refusal));
        EXPECT_EQ(refusal, expected);
        EXPECT_EQ(bytes, "");
        // This check fails for an irregular file only: for the missing path below it answers true,
        // as nothing irregular is there.
        EXPECT_FALSE(platform::NoIrregularFileAt(c.Path.string(), refusal));
        EXPECT_EQ(refusal, expected);
    }

    const std::string missing = (env.Root() / "missing.hff").string();
    // Stale text and a zero errno make sure that what is compared below was set by the call. A
    // missing file is told apart from a refused one by errno, which has to be looked at before
    // another call changes it.
    std::string refusal = "stale";
    errno = 0;
    EXPECT_EQ(platform::OpenRegularFile(missing, refusal), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(refusal, "");
    EXPECT_TRUE(platform::NoIrregularFileAt(missing, refusal));
    EXPECT_EQ(refusal, "");
}
