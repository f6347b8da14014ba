/*
 * Checks how the lists of scripts, graphs and masks are filled and saved. A load takes the list
 * from the settings file when there is one and otherwise scans the resource folder, and the result
 * goes into a shared list in the settings tree, which the Library helper reads back. Paths are
 * full in memory, while in the file those inside the library's own folder are written relative to
 * it. The resource folder setting must be in place first, since both scans and loads depend on it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "SettingsTestEnv.h"
#include "app/ScriptLibraries.h"

using m4tr::test::WriteFile;
using m4tr::test::ReadFile;

namespace fs = std::filesystem;
using m4tr::test::SettingsTest;

namespace
{
const std::string kLibraryDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

class ScriptLibraries : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        SetPaths(IniDir.string(), ResDir.string());
    }

    // Name -> path of the library list, empty when it does not exist.
    std::map<std::string, std::string> Library(const char* shared)
    {
        // A map sorts its entries by name, so the comparisons do not depend on the order in which
        // a folder was scanned.
        std::map<std::string, std::string> out;
        CVar* pFiles = nullptr;
        if (!Tree().GetItemA((std::string(shared) + ".files").c_str(), &pFiles))
            return out;
        const CVarList& list = *pFiles->GetList();
        for (int i = 0; i < list.nItems(); ++i)
        {
            std::string name, path;
            EXPECT_TRUE(list.GetItemNameI(i, name));
            EXPECT_TRUE(list.GetItemValueI(i, VarID_string, &path));
            out[name] = path;
        }
        return out;
    }
};
} // namespace

TEST_F(ScriptLibraries, WithoutASettingsFileTheLibraryIsTheFolderScan)
{
    // A scripts folder holding only "py" scripts lists them, and both kinds
    // are listed when both are present.
    WriteFile(ResDir / "Scripts" / "only.py", "x");
    LoadScriptsIni();
    // An entry is named after the file without its extension and holds the full path.
    EXPECT_EQ(Library("Qelmite.mem.shared.scripts"),
              (std::map<std::string, std::string>{{"only", (ResDir / "Scripts" / "only.py").string()}}));

    WriteFile(ResDir / "Scripts" / "sub" / "erode.qs", "x");
    LoadScriptsIni();
    // The second load scans again and finds the new script one folder deeper. The script listed
    // before is there once, not twice, so the size is 2.
    EXPECT_EQ(Library("Qelmite.mem.shared.scripts").size(), 2u);

    // Two graphs of one name in different sub-folders give one entry.
    WriteFile(ResDir / "Graphs" / "a" / "g.qgraph", "x");
    WriteFile(ResDir / "Graphs" / "b" / "g.qgraph", "x");
    WriteFile(ResDir / "Graphs" / "other.txt", "x");
    LoadGraphsIni();
    const auto graphs = Library("Qelmite.mem.shared.graphs");
    // Must be fatal, since the next line dereferences begin().
    ASSERT_EQ(graphs.size(), 1u);
    EXPECT_EQ(graphs.begin()->first, "g");

    WriteFile(ResDir / "Masks" / "rock.mask.xml", "x");
    // A mask needs the whole double extension: rock.mask.xml is listed as "rock", while plain.xml
    // is passed over.
    WriteFile(ResDir / "Masks" / "plain.xml", "x");
    LoadMasksIni();
    EXPECT_EQ(Library("Qelmite.mem.shared.masks"),
              (std::map<std::string, std::string>{{"rock", (ResDir / "Masks" / "rock.mask.xml").string()}}));
}

TEST_F(ScriptLibraries, SavedListsAreRelativeAndLoadBackFull)
{
    const fs::path outside = Root / "elsewhere" / "far.qgraph";
    // The two graphs exist on disk because a load drops entries whose file is missing.
    WriteFile(ResDir / "Graphs" / "sub" / "near.qgraph", "x");
    WriteFile(outside, "x");
    // A settings file written on Windows: relative entries with backslashes,
    // an entry whose file is gone, one that points outside the folder.
    WriteFile(IniDir / "graphs.ini.xml",
              kLibraryDecl +
                  "<varlist name=\"files\">\r\n"
                  "\t<string name=\"near\">sub\\near.qgraph</string>\r\n"
                  "\t<string name=\"far\">" +
                  outside.string() +
                  "</string>\r\n"
                  "\t<string name=\"gone\">gone.qgraph</string>\r\n"
                  "\t<string name=\"escape\">../../elsewhere/far.qgraph</string>\r\n"
                  "</varlist>\r\n");
    LoadGraphsIni();
    // The backslash in "near" becomes a slash and the library's folder is put in front. A place
    // outside that folder is accepted as a full path, as with "far", but not through a relative
    // path that climbs out with "..", so "escape" is dropped.
    EXPECT_EQ(Library("Qelmite.mem.shared.graphs"),
              (std::map<std::string, std::string>{{"near", (ResDir / "Graphs" / "sub/near.qgraph").string()},
                                                  {"far", outside.string()}}));
    // The report gives the full path, so the relative entry was resolved before its file was
    // looked for.
    EXPECT_TRUE(Logged("CM4TRApp::LoadGraphsIni error:\r\n - graph '" +
                       (ResDir / "Graphs" / "gone.qgraph").string() + "' not found; removing from list"));

    ASSERT_TRUE(SaveGraphsIni());
    // Saving turns the load round: "near" is cut back to a path relative to the Graphs folder, now
    // with a forward slash, and "far" stays full. The two entries dropped by the load are gone
    // from the file as well.
    EXPECT_EQ(ReadFile(IniDir / "graphs.ini.xml"), kLibraryDecl +
                                                       "<varlist name=\"files\">\r\n"
                                                       "\t<string name=\"near\">sub/near.qgraph</string>\r\n"
                                                       "\t<string name=\"far\">" +
                                                       outside.string() +
                                                       "</string>\r\n"
                                                       "</varlist>\r\n");
    EXPECT_TRUE(Logged("Saving graphs list to '" + (IniDir / "graphs.ini.xml").string() + "'"));

    // Removes the lists from memory so that the next load has to make the full path again from the
    // relative one.
    Tree().DeleteItemA("Qelmite");
    LoadGraphsIni();
    EXPECT_EQ(Library("Qelmite.mem.shared.graphs").at("near"),
              (ResDir / "Graphs" / "sub/near.qgraph").string());
}

TEST_F(ScriptLibraries, SettingsFileWithoutFilesListLeavesTheLibraryAlone)
{
    WriteFile(ResDir / "Masks" / "rock.mask.xml", "x");
    LoadMasksIni();
    ASSERT_EQ(Library("Qelmite.mem.shared.masks").size(), 1u);
    // With the mask file gone a new scan would find nothing, so a size of 1 after the second load
    // can only be the old list left in place.
    fs::remove(ResDir / "Masks" / "rock.mask.xml");
    // The settings file exists and is well formed, which rules out the scan, but its list is not
    // called "files". That is accepted without a report.
    WriteFile(IniDir / "masks.ini.xml", kLibraryDecl + "<varlist name=\"other\"></varlist>\r\n");
    LoadMasksIni();
    EXPECT_EQ(Library("Qelmite.mem.shared.masks").size(), 1u);
    EXPECT_TRUE(Log.LogView.Texts().empty());
}

TEST_F(ScriptLibraries, ScansNeedTheResourceFolderSetting)
{
    // Without this setting there is no folder to scan. The two scan functions return false and the
    // load has no result to give back, so each is recognised by the name in its report.
    Tree().DeleteItemA("Paths.M4TR.Resources");
    CVarList list;
    EXPECT_FALSE(M4TRfns::ScanScriptFolder(list));
    EXPECT_TRUE(Reported("M4TRfns::ScanScriptFolder error:\r\n - cannot get ResDir"));
    EXPECT_FALSE(M4TRfns::ScanResourceFolder(list, "Palettes", "png"));
    EXPECT_TRUE(Reported("M4TRfns::ScanResourceFolder error:\r\n - cannot get ResDir"));
    LoadScriptsIni();
    EXPECT_TRUE(Reported("CM4TRApp::LoadScriptsIni error:\r\n - cannot get ResDir"));
}
