/*
 * Checks path functions that work on text alone, then those that touch the disk. The text tests
 * run tables of paths with both separators and drive letters, so Windows forms are covered on
 * other platforms too. The disk tests work below the root folder that LogEnv provides and read its
 * log view or log entries to check what was reported. LogEnv therefore has to be created before
 * the calls whose messages are examined.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "base/PathUtils.h"
#include "support/LogEnv.h"

namespace fs = std::filesystem;
using m4tr::test::LogEnv;

namespace
{
// Makes a one-byte file. The parent folders come first because ofstream does not create them and
// would fail without a sign; the temporary stream closes the file at the end of its statement.
void Touch(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}
} // namespace

TEST(PathUtils, PathPartsFollowTheFirstDotAndEitherSeparator)
{
    const struct
    {
        const char* Path;
        const char* Dir;
        const char* Name;
        const char* Ext;
        const char* Stripped;
    } cases[] = {
        {"/data/climates/a.cli.xml", "/data/climates", "a.cli.xml", "cli.xml", "/data/climates/a"},
        {"a.def.xml", "", "a.def.xml", "def.xml", "a"},
        {"/f.b/name", "/f.b", "name", "", "/f.b/name"},
        {"/file.txt", "", "file.txt", "txt", "/file"},
        {"C:\\maps\\hf.tif", "C:\\maps", "hf.tif", "tif", "C:\\maps\\hf"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(GetFileDir(c.Path), c.Dir);
        EXPECT_EQ(GetFileName(c.Path), c.Name);
        EXPECT_EQ(GetFileExt(c.Path), c.Ext);
        EXPECT_EQ(StripFileExt(c.Path), c.Stripped);
    }
}

TEST(PathUtils, AbsolutePathsStartWithASeparatorOrADriveRoot)
{
    EXPECT_TRUE(IsAbsolutePath("/home/x"));
    EXPECT_TRUE(IsAbsolutePath("\\\\server\\share"));
    EXPECT_TRUE(IsAbsolutePath("C:\\maps"));
    // A drive letter alone is not enough: without a separator after the colon, Windows reads the
    // path from the drive's current folder.
    EXPECT_FALSE(IsAbsolutePath("C:maps"));
    EXPECT_FALSE(IsAbsolutePath("maps/C:\\x"));
    EXPECT_FALSE(IsAbsolutePath(""));
    // The cast settles the argument type as const char*; null counts as not absolute, like the
    // empty string.
    EXPECT_FALSE(IsAbsolutePath(static_cast<const char*>(nullptr)));
}

TEST(PathUtils, StripDirPrefixStripsOnlyAtAFolderBoundary)
{
    const struct
    {
        const char* Path;
        const char* Dir;
        const char* Expected;
    } cases[] = {
        {"/res/Climates/a.cli.xml", "/res/Climates", "a.cli.xml"},
        {"/RES/climates/sub/a.cli.xml", "/res/Climates", "sub/a.cli.xml"},
        {"/res/Climates2/a.cli.xml", "/res/Climates", "/res/Climates2/a.cli.xml"},
        {"/res/Climates/a.cli.xml", "/res/Climates/", "a.cli.xml"},
        {"/res/Climates", "/res/Climates", ""},
        {"/res", "/res/Climates", "/res"},
        {"/other/a", "/res", "/other/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripDirPrefix(c.Path, c.Dir), c.Expected) << c.Path << " in " << c.Dir;
}

TEST(PathUtils, ResolvePathDotsRemovesEachCancelledStep)
{
    const struct
    {
        const char* Path;
        const char* Expected;
    } cases[] = {
        {"/a/b/../c", "/a/c"},
        {"/a/b/c/../../d", "/a/d"},
        {"/a/b/..", "/a"},
        {"/a/..", "/"},
        {"/..", "/.."},
        {"../x", "../x"},
        {"C:\\..", "C:\\.."},
        {"C:\\a\\..\\b", "C:\\b"},
        {"/a/b..c/d", "/a/b..c/d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePathDots(c.Path), c.Expected) << c.Path;
}

TEST(PathUtils, GetRelativePathWalksUpFromTheFolder)
{
    LogEnv log;
    const struct
    {
        const char* File;
        const char* Dir;
        const char* Expected;
    } cases[] = {
        {"/a/c/d.txt", "/a/b", "../c/d.txt"},
        {"/a/b/c.txt", "/a/b", "c.txt"},
        {"/a/b/c.txt", "/a/b/", "c.txt"},
        {"/a/b/c/d/e.txt", "/a/b", "c/d/e.txt"},
        {"/x/y.txt", "/a/b/c", "../../../x/y.txt"},
        {"D:\\maps\\a.tif", "C:\\maps", "D:\\maps\\a.tif"},
        {"/a/B/c.txt", "/a/b", "../B/c.txt"},
    };
    for (const auto& c : cases)
    {
        std::string out = "old";
        ASSERT_TRUE(GetRelativePath(c.File, c.Dir, out)) << c.File;
        EXPECT_EQ(out, c.Expected) << c.File << " from " << c.Dir;
    }
    std::string out = "untouched";
    // Each call breaks one argument, so the log must name the file first and the folder second.
    EXPECT_FALSE(GetRelativePath("rel/a.txt", "/a", out));
    EXPECT_FALSE(GetRelativePath("/a/b.txt", "rel", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(log.LogView.Texts(),
              (std::vector<std::string>{"GetRelativePath error:\r\n - lpFileName must be an absolute path\r\n",
                                        "GetRelativePath error:\r\n - lpDir must be an absolute path\r\n"}));
}

TEST(PathUtils, CreateDirMakesEveryMissingParent)
{
    LogEnv log;
    const fs::path root = log.Env.Root() / "made";
    const std::string deep = (root / "a" / "b" / "c").string();
    EXPECT_TRUE(CreateDir(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(CreateDir(deep)); // exists already
    // A doubled separator and a trailing one are accepted and add no folders.
    EXPECT_TRUE(CreateDir((root / "x//y/").string()));
    EXPECT_TRUE(fs::is_directory(root / "x" / "y"));

    // A file in the way of a parent is reported.
    Touch(root / "file");
    EXPECT_FALSE(CreateDir((root / "file" / "sub").string()));
    // An existing file is not taken for an existing folder, so this fails where the repeated call
    // on the folder succeeded.
    EXPECT_FALSE(CreateDir((root / "file").string()));
    auto texts = log.LogView.Texts();
    ASSERT_EQ(texts.size(), 2u);
    // Only the start is compared, which leaves the reported path and error code open for this
    // case.
    EXPECT_EQ(texts[0].rfind("CreateDir error:\r\n - call to _mkdir failed for '", 0), 0u);
    EXPECT_EQ(texts[1], "CreateDir error:\r\n - call to _mkdir failed for '" + (root / "file").string() +
                            "' (error code 17: 'File exists').\r\n");
}

TEST(PathUtils, DeleteDirRemovesATreeButRefusesDangerousPaths)
{
    LogEnv log;
    const fs::path dir = log.Env.Root() / "gone";
    Touch(dir / "a" / "b.txt");
    EXPECT_TRUE(DeleteDir(dir.string()));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_NE(log.ReadEntries().find("DeleteDir(\"" + dir.string() + "\")\r\n"), std::string::npos);
    EXPECT_FALSE(DeleteDir(dir.string())); // nothing left to delete

    const std::string home = (log.Env.Root() / "profile").string();
    Touch(fs::path(home) / "keep.txt");
    // The profile folder is spelled three ways: plain, with a trailing slash, and with a step that
    // ".." cancels. The last entry is a 5000-character path, which is why the failure message
    // prints just 40 characters.
    for (const std::string& path : {std::string(), std::string("/"), std::string("C:\\"), home, home + "/",
                                    home + "/sub/..", std::string(5000, 'a')})
        EXPECT_FALSE(DeleteDir(path)) << path.substr(0, 40);
    // A false result alone would not rule out a partial deletion, so the file inside must still be
    // there.
    EXPECT_TRUE(fs::exists(fs::path(home) / "keep.txt"));
}

TEST(PathUtils, PathsExistAndFoldersAreRecognised)
{
    LogEnv log;
    const fs::path f = log.Env.Root() / "f.txt";
    Touch(f);
    EXPECT_TRUE(myPathFileExists(f.string()));
    EXPECT_FALSE(myPathIsDir(f.string()));
    EXPECT_TRUE(myPathIsDir(log.Env.Root().string()));
    EXPECT_TRUE(myPathIsDir("/"));
    EXPECT_FALSE(myPathFileExists((log.Env.Root() / "none").string()));
    EXPECT_FALSE(myPathFileExists(""));
}
