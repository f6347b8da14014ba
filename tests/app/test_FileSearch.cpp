/*
 * Checks the file search on a small temporary folder tree: which names a pattern or extension
 * matches, in what order they land in the list, and how repeated searches add to it.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "app/FileSearch.h"
#include "support/LogEnv.h"
#include "support/TestFiles.h"
#include "vars/CVarList.h"

namespace fs = std::filesystem;
using m4tr::test::LogEnv;
using m4tr::test::WriteFile;

namespace
{
std::vector<std::string> Strings(const CVarList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.nItems(); ++i)
    {
        std::string s;
        EXPECT_TRUE(list.GetItemValueI(i, VarID_string, &s));
        out.push_back(s);
    }
    return out;
}
} // namespace

TEST(FileSearch, FindFileMatchesTheWholeExtensionAndSearchesSubfolders)
{
    LogEnv log;
    const fs::path dir = log.Env.Root() / "find";
    WriteFile(dir / "a.xml", "x");
    WriteFile(dir / "x.cli.xml", "x");
    WriteFile(dir / "B.XML", "x");
    WriteFile(dir / "sub" / "c.xml", "x");
    WriteFile(dir / "sub" / "note.txt", "x");
    const std::string d = dir.string();

    CVarList list;
    EXPECT_EQ(FindFile(d, "*.xml", 0, list), 3);
    // The order counts too: upper case comes before lower case, and the subfolder's file follows.
    // x.cli.xml is absent because its extension is taken from the first dot, as cli.xml.
    EXPECT_EQ(Strings(list), (std::vector<std::string>{d + "/B.XML", d + "/a.xml", d + "/sub/c.xml"}));

    // Results are appended, never cleared; bit 0 stays in the folder.
    EXPECT_EQ(FindFile(d, "*.*", FINDFILE_THIS_FOLDER_ONLY, list), 3);
    // The 3 from before plus a.xml, B.XML and x.cli.xml; the two files in sub are left out.
    EXPECT_EQ(list.nItems(), 6);

    CVarList one;
    EXPECT_EQ(FindFile(d, "NOTE.TXT", 0, one), 1);
    EXPECT_EQ(FindFile(d + "/missing", "*.*", 0, one), 0);

    CVarList climates;
    EXPECT_EQ(RecursiveFindByExt(d, "cli.xml", climates), 1);
    EXPECT_EQ(Strings(climates), (std::vector<std::string>{d + "/x.cli.xml"}));
    EXPECT_TRUE(log.LogView.Texts().empty());
}
