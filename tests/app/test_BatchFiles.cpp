/*
 * Tests how batch files and patch files change the global settings tree. Run files and single map
 * definition files add CBatchDef entries to the BatchList item, while patch files set or delete
 * variables by path. Each test writes its input files under a temporary root, loads them, then
 * compares the tree and the logged texts with what is expected. Some messages reach the log view
 * and others only the log entries, so the tests look at both. The tree is shared by the whole
 * process, so the fixture clears what the tests put there.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "AppTestTypes.h"
#include "app/BatchFiles.h"
#include "app/CBatchDef.h"
#include "app/CM4TRApp.h"
#include "support/LogEnv.h"
#include "support/TestFiles.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace fs = std::filesystem;
using m4tr::test::LogEnv;
using m4tr::test::WriteFile;

namespace
{
// A map definition file: "bad" is no variable file at all, "bare" has no
// settings list, any other text gives Settings.Source = the text.
void WriteDef(const fs::path& p, const std::string& text)
{
    if (text == "bad")
        return WriteFile(p, text);
    fs::create_directories(p.parent_path());
    CVar root;
    if (text == "bare")
        ASSERT_TRUE(root.Create(VarID_int, "Other"));
    else
    {
        // A failed ASSERT here leaves only this helper, not the test that called it. The test then
        // goes on without the definition file and fails later, so look at the first failure
        // reported.
        ASSERT_TRUE(root.Create(VarID_varlist, "Settings"));
        ASSERT_TRUE(root.GetList()->SetItemValueA("Source", VarID_string, &text));
    }
    ASSERT_TRUE(M4TRxml_WriteFile(p.string().c_str(), &root));
}

// Gives a test an empty queue and a folder path under the temporary root. The folder itself comes
// into being when the first file is written to it.
class BatchFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m4tr::test::EnsureServiceTypes();
        // Another test in the same process may have left a queue in the shared tree, and its
        // entries would upset the counts checked here.
        SettingsTree().DeleteItemA("BatchList");
        m_Dir = m_Log.Env.Root() / "batch";
    }
    void TearDown() override
    {
        SettingsTree().DeleteItemA("BatchList");
        // The patch tests write their variables below Local, so this branch has to go as well as
        // the queue.
        SettingsTree().DeleteItemA("Local");
    }

    // Returns the queued entries in list order, or nothing when BatchList does not exist. The
    // pointers lead into the settings tree, so they must not be used after BatchList has been
    // deleted.
    std::vector<CBatchDef*> Entries()
    {
        std::vector<CBatchDef*> out;
        void* data = nullptr;
        if (!SettingsTree().GetItemDataA("BatchList", VarID_varlist, &data))
            return out;
        auto* list = static_cast<CVarList*>(data);
        for (int i = 0; i < list->nItems(); ++i)
        {
            void* entry = nullptr;
            // EXPECT is used because ASSERT returns without a value and so does not compile in a
            // function that returns one.
            EXPECT_TRUE(list->GetItemDataI(i, VarID_BatchDef, &entry));
            out.push_back(static_cast<CBatchDef*>(entry));
        }
        return out;
    }
    // Reads back the marker text that WriteDef stored, which tells a test which definition file an
    // entry was filled from.
    std::string Source(const CBatchDef& entry)
    {
        std::string s;
        entry.Settings.GetItemValueA("Source", VarID_string, &s);
        return s;
    }
    // The run file has the same name at each call and lies directly in m_Dir, the folder in which
    // the relative paths in its text are looked up.
    std::string WriteRun(const std::string& text)
    {
        WriteFile(m_Dir / "jobs.run", text);
        return (m_Dir / "jobs.run").string();
    }

    LogEnv m_Log;
    fs::path m_Dir;
};

} // namespace

TEST_F(BatchFiles, RunFileFillsEntriesFromItsKeys)
{
    WriteDef(m_Dir / "maps" / "a.def.xml", "A");
    WriteDef(m_Dir / "b.def.xml", "B");
    WriteFile(m_Dir / "scripts" / "done.qs", "x");
    // Each "Map definition" line begins a new entry, and the keys after it belong to that entry.
    // The text mixes both kinds of line end, uses backslashes as path separators and has a blank
    // line, none of which may disturb the reading.
    const std::string run = WriteRun("Map definition: maps\\a.def.xml\r\n"
                                     "Directory: /out/a\r\n"
                                     "Root name: my map\r\n"
                                     "Number of copies: 3\r\n"
                                     "Completion script: scripts\\done.qs\r\n"
                                     "\r\n"
                                     "Map definition: other\\b.def.xml\n"
                                     "Root name: \"my map\"\n"
                                     "Directory : /ignored\n"
                                     "Unknown: value\n");
    EXPECT_TRUE(LoadRUN(run));
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->MapDefinition, (m_Dir / "maps" / "a.def.xml").string());
    EXPECT_EQ(Source(*entries[0]), "A");
    EXPECT_EQ(entries[0]->OutputDir, "/out/a");
    // A value without quotes ends at the first space, so "my map" gives "my". The second entry has
    // the name in quotes and keeps both words.
    EXPECT_EQ(entries[0]->RootName, "my");
    EXPECT_EQ(entries[0]->nCopies, 3);
    EXPECT_EQ(entries[0]->CompletionScript, (m_Dir / "scripts" / "done.qs").string());
    // A relative path that does not exist falls back to the bare name.
    EXPECT_EQ(entries[1]->MapDefinition, (m_Dir / "b.def.xml").string());
    EXPECT_EQ(entries[1]->RootName, "my map");
    EXPECT_EQ(entries[1]->OutputDir, ""); // "Directory " matches no key
    // Without a "Number of copies" line an entry is made once.
    EXPECT_EQ(entries[1]->nCopies, 1);
    // Keys that match nothing are passed over silently: they neither fail the load nor leave a
    // report.
    EXPECT_TRUE(m_Log.LogView.Texts().empty());
}

TEST_F(BatchFiles, AFailingEntryStopsReadingAndIsNotQueued)
{
    WriteDef(m_Dir / "a.def.xml", "A");
    WriteDef(m_Dir / "b.def.xml", "B");
    // The first entry is complete when the second "Map definition" line is read, so it is queued.
    // Zero copies then fails the second entry, which is dropped, and the last line is not reached.
    // The queue therefore ends with one entry, not three.
    const std::string run = WriteRun("Map definition: a.def.xml\n"
                                     "Map definition: b.def.xml\n"
                                     "Number of copies: 0\n"
                                     "Map definition: a.def.xml\n");
    EXPECT_FALSE(LoadRUN(run));
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Source(*entries[0]), "A");
    EXPECT_EQ(m_Log.LogView.Texts(), (std::vector<std::string>{"LoadRUN error\r\n - cannot make 0 copies\r\n"}));
}

TEST_F(BatchFiles, RunFileErrorsNameTheirCause)
{
    WriteDef(m_Dir / "a.def.xml", "A");
    WriteDef(m_Dir / "bad.def.xml", "bad");
    WriteDef(m_Dir / "bare.def.xml", "bare");
    // Seen from the run file this definition does exist at ../outside.def.xml. The case below
    // expects it not to be found, because the path is cut to its bare name and looked for in
    // m_Dir.
    WriteDef(m_Log.Env.Root() / "outside.def.xml", "O");
    // The reader of variable files reports an unreadable file in two lines
    // of its own before the batch file's report.
    // A definition that cannot be found is named by the path it was looked
    // for at, so that the user sees where that was.
    const auto notFound = [&](const char* name) {
        // The reported path is m_Dir plus the bare name, even when the run file gives a folder:
        // sub/none.def.xml is reported as none.def.xml in m_Dir.
        return "LoadRUN error\r\n - map definition '" + (m_Dir / name).string() + "' cannot be found\r\n";
    };
    const std::string noBatch = "LoadRUN error\r\n - '" + (m_Dir / "jobs.run").string() +
                                "' defines no batch: a batch file names each map in a line \"Map definition: "
                                "<file>\"\r\n";
    // Queued is the number of entries left after the load, and Reports is how many texts the log
    // view gains. An empty Error means that only the opening of the last text is compared.
    const struct
    {
        const char* Run;
        std::string Error;
        size_t Queued;
        size_t Reports;
    } cases[] = {
        {"Root name: x\n", "LoadRUN error\r\n - batch handle is NULL (map not defined)\r\n", 0, 1},
        {"Map definition: none.def.xml\n", notFound("none.def.xml"), 0, 1},
        {"Map definition: sub/none.def.xml\n", notFound("none.def.xml"), 0, 1},
        {"Map definition: ../outside.def.xml\n", notFound("outside.def.xml"), 0, 1},
        {"Map definition: bad.def.xml\n", "", 0, 3},
        {"Map definition: bare.def.xml\n", "", 0, 1},
        {"Map definition: a.def.xml\nCompletion script: none.qs\n", "", 0, 1},
        // Nothing queued is an error of the file, told while it is opened.
        {"", noBatch, 0, 1},
        {"\x01\x7f garbage\r\nmap definition a.def.xml\n", noBatch, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Run);
        SettingsTree().DeleteItemA("BatchList");
        // The view keeps the texts of the earlier cases, so the new ones are counted from here.
        const size_t before = m_Log.LogView.Texts().size();
        EXPECT_FALSE(LoadRUN(WriteRun(c.Run)));
        EXPECT_EQ(Entries().size(), c.Queued);
        auto texts = m_Log.LogView.Texts();
        // This must stop the test on a mismatch, since back() below needs at least one text.
        ASSERT_EQ(texts.size(), before + c.Reports);
        if (!c.Error.empty())
            EXPECT_EQ(texts.back(), c.Error);
        else
            EXPECT_EQ(texts.back().rfind("LoadRUN error\r\n - ", 0), 0u) << texts.back();
    }
    EXPECT_FALSE(LoadRUN((m_Dir / "missing.run").string()));
    EXPECT_EQ(m_Log.LogView.Texts().back(), "LoadRUN error\n - cannot open '" + (m_Dir / "missing.run").string() + "'\r\n");
}

TEST_F(BatchFiles, UnrecognisedMapDefinitionTypeIsReportedAndReadingGoesOn)
{
    // The type is taken from the first dot of the name onwards: x.map.def.xml has the type
    // map.def.xml, not def.xml. The entry is still queued, with empty settings, and the keys after
    // it still apply.
    WriteDef(m_Dir / "x.map.def.xml", "X");
    const std::string run = WriteRun("Map definition: x.map.def.xml\nRoot name: r\n");
    EXPECT_TRUE(LoadRUN(run));
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->RootName, "r");
    EXPECT_EQ(entries[0]->Settings.nItems(), 0);
    EXPECT_EQ(m_Log.LogView.Texts(),
              (std::vector<std::string>{"LoadRUN error\r\n - unrecognised map definition file type 'map.def.xml'\r\n"}));
}

TEST_F(BatchFiles, LoadBatchFileDispatchesByExtension)
{
    // The capitals check that the extension is matched without regard to case.
    WriteDef(m_Dir / "one.DEF.XML", "ONE");
    WriteDef(m_Dir / "bad.def.xml", "bad");
    EXPECT_TRUE(LoadBatchFile((m_Dir / "one.DEF.XML").string()));
    EXPECT_FALSE(LoadBatchFile((m_Dir / "bad.def.xml").string()));
    // No x.txt has been written, yet the report below concerns its extension and not a missing
    // file, so the extension is judged first.
    EXPECT_FALSE(LoadBatchFile((m_Dir / "x.txt").string()));
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Source(*entries[0]), "ONE");
    EXPECT_EQ(entries[0]->nCopies, 1);
    // An entry loaded straight from a definition file has its settings filled but no definition
    // path, unlike one from a run file.
    EXPECT_EQ(entries[0]->MapDefinition, "");
    EXPECT_EQ(m_Log.LogView.Texts(),
              (std::vector<std::string>{"M4TRxml_ReadDecl warning:\r\n - XML declaration not found\r\n",
                                        "M4TRxml_ReadFile error:\r\n - unsupported XML version (\"\")\r\n",
                                        "LoadBatchFile error:\r\n - error loading map definition xml file\r\n",
                                        "Error loading '" + (m_Dir / "x.txt").string() +
                                            "' - unknown extension (txt)\r\n"}));
}

TEST_F(BatchFiles, PatchLinesSetAndDeleteSettings)
{
    const fs::path patch = m_Dir / "a.patch.txt";
    // A line holds an operation, a path, a type and an optional value. The operation may be in
    // capitals, quotes keep words together or give an empty value, and // starts a comment. A set
    // without a value creates the variable with its default, as the bool line does.
    WriteFile(patch, "set Local.Test.Value int 5 // comment\r\n"
                 "SET Local.Test.Name string \"two words\"\r\n"
                 "set Local.Test.Empty string \"\"\r\n"
                 "set Local.Test.Path string \"a // b\"\r\n"
                 "\r\n"
                 "del Local.Missing\n"
                 "set Local.Test.Bool bool\n");
    EXPECT_TRUE(M4TRio_LoadPatchFile(patch.string()));
    CVarList& root = SettingsTree();
    int32_t value = 0;
    EXPECT_TRUE(root.GetItemValueA("Local.Test.Value", VarID_int, &value));
    EXPECT_EQ(value, 5);
    std::string s;
    EXPECT_TRUE(root.GetItemValueA("Local.Test.Name", VarID_string, &s));
    EXPECT_EQ(s, "two words");
    EXPECT_TRUE(root.GetItemValueA("Local.Test.Empty", VarID_string, &s));
    EXPECT_EQ(s, "");
    EXPECT_TRUE(root.GetItemValueA("Local.Test.Path", VarID_string, &s));
    EXPECT_EQ(s, "a "); // the comment is cut inside the quotes too
    EXPECT_EQ(root.GetItemTypeA("Local.Test.Bool"), VarID_bool);
    // Deleting the absent Local.Missing does not fail the patch. Its message goes to the log
    // entries only, so the view stays empty.
    EXPECT_TRUE(m_Log.LogView.Texts().empty());
    const std::string entries = m_Log.ReadEntries();
    EXPECT_NE(entries.find("\r\nLoading patch file '" + patch.string() + "'\r\n"), std::string::npos);
    EXPECT_NE(entries.find("1| set Local.Test.Value int 5 // comment\r\n"), std::string::npos);
    EXPECT_NE(entries.find("M4TRio_LoadPatchFile error:\r\n - variable not found\r\n"), std::string::npos);

    // The second line fails because Name already exists as a string and cannot be set as a float.
    // The lines on either side of it are valid, so they would leave a trace if the patch were
    // applied in part.
    WriteFile(patch, "del Local.Test.Value\nset Local.Test.Name float 2\nset Local.Test.Bool bool true\n");
    EXPECT_FALSE(M4TRio_LoadPatchFile(patch.string()));
    EXPECT_TRUE(root.ItemExistsA("Local.Test.Value")); // a failing patch changes nothing
    EXPECT_EQ(root.GetItemTypeA("Local.Test.Name"), VarID_string);
    // Starts as true so that the false found below must have come from the tree.
    bool flag = true;
    EXPECT_TRUE(root.GetItemValueA("Local.Test.Bool", VarID_bool, &flag));
    EXPECT_FALSE(flag); // the line after the failure was not applied
    EXPECT_EQ(m_Log.LogView.Texts().back(), "M4TRio_LoadPatchFile error:\r\n - can niether get nor create variable\r\n");
}

TEST_F(BatchFiles, PatchFilesStopAtBadLinesAndAtByteFF)
{
    const fs::path patch = m_Dir / "b.patch.txt";
    CVarList& root = SettingsTree();
    // The % in an Error stands for the path of the patch file. The argid in the first case counts
    // words from 0: set, Local.A, int and 1 are 0 to 3, so "extra" is 4.
    const struct
    {
        std::string Text;
        bool Ok;
        const char* Error; // reported, or "" for a plain log line
    } cases[] = {
        {"set Local.A int 1 extra\n", false,
         "M4TRio_LoadPatchFile error:\r\n - invalid arg count on line 1 in patch file '%' (argid = 4)\r\n"},
        {"set Local.A nosuchtype 1\n", false, "M4TRio_LoadPatchFile error:\r\n - unrecognised var type\r\n"},
        {"set Local.A int\nset Local.B colour 1\n", false,
         "M4TRio_LoadPatchFile error:\r\n - cannot interpret data string\r\n"},
        {"copy Local.A\n", false, ""},
        {std::string("set Local.C int 7\n\xFFset Local.D int 8\n"), true, ""},
        {"set\nset Local.E int 2 // only a comment follows\n// set Local.F int 1\n", true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Text);
        WriteFile(patch, c.Text);
        const size_t before = m_Log.LogView.Texts().size();
        EXPECT_EQ(M4TRio_LoadPatchFile(patch.string()), c.Ok);
        auto texts = m_Log.LogView.Texts();
        if (*c.Error)
        {
            std::string expected = c.Error;
            if (auto pct = expected.find('%'); pct != std::string::npos)
                expected.replace(pct, 1, patch.string());
            ASSERT_GT(texts.size(), before);
            EXPECT_EQ(texts.back(), expected);
        }
        else
            EXPECT_EQ(texts.size(), before);
    }
    // Byte FF ends the reading without an error: C stands before it and is set, while D stands
    // after it and is not.
    EXPECT_TRUE(root.ItemExistsA("Local.C"));
    EXPECT_FALSE(root.ItemExistsA("Local.D"));
    // A bare "set" line and a line holding only a comment are both skipped, so the line between
    // them still applies.
    EXPECT_TRUE(root.ItemExistsA("Local.E"));
    EXPECT_FALSE(root.ItemExistsA("Local.F"));
    // An unknown operation fails the patch, but its message is written to the log entries and not
    // shown in the view.
    EXPECT_NE(m_Log.ReadEntries().find("M4TRio_LoadPatchFile error:\r\n - unrecognised patch operation\r\n"),
              std::string::npos);

    EXPECT_FALSE(M4TRio_LoadPatchFile((m_Dir / "none.txt").string()));
    EXPECT_NE(m_Log.ReadEntries().find("M4TRio_LoadPatchFile error:\r\n - cannot find patch file at '"),
              std::string::npos);
}

TEST(BatchList, ClearBatchListDeletesTheQueue)
{
    LogEnv log;
    // An empty list will do, since the check is that the item itself disappears and not just its
    // contents.
    ASSERT_TRUE(SettingsTree().CreateEx(VarID_varlist, "BatchList"));
    ClearBatchList();
    EXPECT_FALSE(SettingsTree().ItemExistsA("BatchList"));
    ClearBatchList(); // nothing to delete
    EXPECT_TRUE(log.LogView.Texts().empty());
}

TEST_F(BatchFiles, APatchIsCheckedWholeBeforeAnyLineApplies)
{
    const fs::path patch = m_Dir / "c.patch.txt";
    CVarList& root = SettingsTree();
    const int32_t one = 1;
    // Gives the del line something real to delete, so a patch applied in part would be noticed.
    ASSERT_TRUE(root.SetItemValueA("Local.Keep", VarID_int, &one));
    // The bad line comes after lines that would succeed, and after a line
    // that a later one depends on: none of them may reach the settings.
    WriteFile(patch, "set Local.New.A int 7\n"
                     "del Local.Keep\n"
                     "set Local.New.B int 8\n"
                     "set Local.New.A.Inner int 1 // A is no list\n");
    std::vector<PatchLine> lines;
    EXPECT_FALSE(M4TRio_ReadPatchFile(patch.string(), lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(M4TRio_LoadPatchFile(patch.string()));
    EXPECT_FALSE(root.ItemExistsA("Local.New"));
    EXPECT_TRUE(root.ItemExistsA("Local.Keep"));

    // A good patch is read without a change, described, then applied whole;
    // lines may build on earlier ones.
    WriteFile(patch, "set Local.New.List varlist\nset Local.New.List.X float 2.5\ndel Local.Keep\n");
    ASSERT_TRUE(M4TRio_ReadPatchFile(patch.string(), lines));
    EXPECT_FALSE(root.ItemExistsA("Local.New"));
    EXPECT_TRUE(root.ItemExistsA("Local.Keep"));
    EXPECT_EQ(M4TRio_DescribePatch(lines), "set Local.New.List (varlist)\r\nset Local.New.List.X (float) = \"2.5\"\r\n"
                                           "delete Local.Keep\r\n");
    // The second argument limits how many lines are described: of three lines one is written out
    // and the other two are only counted.
    EXPECT_EQ(M4TRio_DescribePatch(lines, 1), "set Local.New.List (varlist)\r\n... and 2 more\r\n");
    ASSERT_TRUE(M4TRio_ApplyPatch(lines));
    float x = 0;
    EXPECT_TRUE(root.GetItemValueA("Local.New.List.X", VarID_float, &x));
    // 2.5 has an exact float value, so comparing with == is sound here.
    EXPECT_EQ(x, 2.5f);
    EXPECT_FALSE(root.ItemExistsA("Local.Keep"));
}
