// The finalisation pane's records, list texts, buttons, stored file names
// and commit, and that what it commits runs through the project's
// finalisation runner.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "CallListDump.h"
#include "ProjectTestEnv.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelProgram.h"
#include "ui/wizard/panes/FinalisationActions.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// Gives each test a program of its own with a "main" block for the commit to append to, and an
// action list that starts empty because gtest builds a new fixture object per test.
class FinalisationActions : public ProjectTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the script engine is used right after it. A failed
        // ASSERT here keeps the test body from running with a null Program or Main.
        ProjectTest::SetUp();
        ASSERT_TRUE(GetScriptEngine().CreateProgram("FinalisationTest", &Program));
        ASSERT_TRUE(Program->GetOrCreateBlock("main", &Main));
    }
    void TearDown() override
    {
        GetScriptEngine().DeleteProgram("FinalisationTest");
        ProjectTest::TearDown();
    }
    CVarList* Record(int i)
    {
        CVar* pItem = nullptr;
        return Actions.GetItemI(i, &pItem) && pItem ? pItem->GetList() : nullptr;
    }
    std::string Text(int i)
    {
        // The marker differs from every text the cases expect, the empty one included, so an
        // unreadable record cannot pass as one without settings.
        std::string text = "<unreadable>";
        CVarList* pRecord = Record(i);
        if (pRecord && !FinalisationSettingsText(*pRecord, text))
            text = "<unreadable>";
        return text;
    }

    COrvelProgram* Program = nullptr;
    COrvelBlock* Main = nullptr;
    CVarList Actions;
};
} // namespace

TEST_F(FinalisationActions, RecordsCarryTypeFlagsAndAParameterWhereOneBelongs)
{
    for (const std::string& type : FinalisationActionTypes())
        ASSERT_TRUE(AddFinalisationAction(Actions, type));
    ASSERT_EQ(Actions.nItems(), 7);
    // The chooser offers no message box.
    for (const std::string& type : FinalisationActionTypes())
        EXPECT_NE(type, "MessageBox");
    // SaveProject and SystemSleep end after Flags, while the other five carry an unnamed third
    // value that starts as an empty string.
    EXPECT_EQ(DumpList(Actions), "{Type=\"SaveProject\", Flags=0u}, {Type=\"SaveProjectAs\", Flags=0u, \"\"}, "
                                 "{Type=\"RunScript\", Flags=0u, \"\"}, {Type=\"RunScriptFile\", Flags=0u, \"\"}, "
                                 "{Type=\"RunGraphFile\", Flags=0u, \"\"}, {Type=\"PlayWAV\", Flags=0u, \"\"}, "
                                 "{Type=\"SystemSleep\", Flags=0u}");
}

TEST_F(FinalisationActions, SettingsColumnShowsParametersAndTheFirstLineOfAScript)
{
    // For a script, leading blanks go, the text ends at the first line break and "..." marks that
    // more follows: "   first();\r\n second();" shows as "first();...", without the carriage
    // return. "Beep()" has a single line and stays whole.
    const struct
    {
        const char* type;
        const char* param;
        const char* text;
    } cases[] = {{"SaveProject", nullptr, ""},
                 {"SystemSleep", nullptr, ""},
                 {"RunScriptFile", "", "[ not set ]"},
                 {"RunScriptFile", "sub/a.qs", "sub/a.qs"},
                 {"SaveProjectAs", "/p/x.proj", "/p/x.proj"},
                 {"RunScript", "", "[ not set ]"},
                 {"RunScript", "Beep()", "Beep()"},
                 {"RunScript", "   first();\r\n second();", "first();..."},
                 {"RunScript", "a\nb\nc", "a..."}};
    // Each case appends one record to a list that began empty, so case i sits at index i.
    int i = 0;
    for (const auto& c : cases)
    {
        CVarList* pRecord = nullptr;
        ASSERT_TRUE(AddFinalisationAction(Actions, c.type, &pRecord));
        // A null param skips the setter, for the types that have no parameter; an empty string is
        // a real call that sets an empty one.
        if (c.param)
        {
            ASSERT_TRUE(SetFinalisationParam(*pRecord, c.param));
        }
        EXPECT_EQ(Text(i++), c.text) << c.type << " " << (c.param ? c.param : "");
    }
    // A record without its parameter cannot be shown.
    CVarList* pBroken = nullptr;
    // Built by hand with a Type alone, since AddFinalisationAction would also add the parameter
    // that has to be absent here.
    ASSERT_TRUE(Actions.CreateData(VarID_varlist, nullptr, reinterpret_cast<void**>(&pBroken)));
    const std::string type = "PlayWAV";
    ASSERT_TRUE(pBroken->AddValue(VarID_string, "Type", &type));
    std::string text;
    EXPECT_FALSE(FinalisationSettingsText(*pBroken, text));
}

TEST_F(FinalisationActions, ButtonsFollowTheSelection)
{
    // Rows count from 0 and n is the number of actions, so row n is the "<< New >>" row. With n =
    // 3, row 2 has Down off because 2 + 1 = 3 leaves no action below it.
    const struct
    {
        int row, n;
        const char* type;
        const char* editText;
        bool edit, del, up, down;
    } cases[] = {
        {-1, 3, "", "New", true, false, false, false},         // no selection
        {2, 3, "RunScript", "Edit", true, true, true, false},   // the last action: Down off
        {0, 3, "RunScript", "Edit", true, true, false, true},   // the first: Up off
        {1, 3, "SystemSleep", "Edit", false, true, true, true}, // no editor
        {1, 3, "SaveProject", "Edit", false, true, true, true},
        {3, 3, "", "New", true, false, false, false}, // "<< New >>"
        {0, 0, "", "New", true, false, false, false}, // "<< New >>" of an empty list
    };
    for (const auto& c : cases)
    {
        const FinalisationButtons b = FinalisationButtonStates(c.row, c.n, c.type);
        EXPECT_EQ(b.EditText, c.editText) << c.row;
        EXPECT_EQ(b.Edit, c.edit) << c.row << " " << c.type;
        EXPECT_EQ(b.Delete, c.del) << c.row;
        EXPECT_EQ(b.Up, c.up) << c.row;
        EXPECT_EQ(b.Down, c.down) << c.row;
    }
}

TEST_F(FinalisationActions, ResourceFilesAreStoredInTheFormTheRunnerResolves)
{
    const std::string resources = MakeResources();
    const std::string scripts = FinalisationResourceFolder("Scripts");
    EXPECT_EQ(scripts, (fs::path(resources) / "Scripts").string());
    // A file below the Scripts folder loses the folder and the slash; others keep their full path.
    // "Scripts2" starts with the same characters as "Scripts", so the match has to end at a folder
    // boundary or its file would be stored under a wrong name.
    const struct
    {
        std::string chosen, stored;
    } cases[] = {{scripts + "/sub/a.qs", "sub/a.qs"},
                 {scripts + "/a.qs", "a.qs"},
                 {resources + "/Scripts2/a.qs", resources + "/Scripts2/a.qs"},
                 {"/elsewhere/b.qs", "/elsewhere/b.qs"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(StoredResourceFile(c.chosen, scripts), c.stored) << c.chosen;
        // The file dialog starts where the file was chosen.
        EXPECT_EQ(InitialResourceFile(c.stored, scripts), c.chosen) << c.chosen;
    }
    EXPECT_EQ(InitialResourceFile("", scripts), "");
}

TEST_F(FinalisationActions, AnEmptyListAppendsNothing)
{
    // An empty list counts as success, and the block gets neither the add nor the run call.
    ASSERT_TRUE(CommitFinalisationActions(*Main, Actions));
    EXPECT_EQ(DumpBlock(*Main), "");
}

TEST_F(FinalisationActions, CommitHandsTheListToTheProjectAndRunsIt)
{
    ASSERT_TRUE(AddFinalisationAction(Actions, "SaveProject"));
    CVarList* pRecord = nullptr;
    ASSERT_TRUE(AddFinalisationAction(Actions, "RunScriptFile", &pRecord));
    ASSERT_TRUE(SetFinalisationParam(*pRecord, "sub/a.qs"));
    ASSERT_TRUE(CommitFinalisationActions(*Main, Actions));
    // One call hands over the whole list as its OpList argument, and the run call has to come
    // after it.
    EXPECT_EQ(DumpBlock(*Main), "Project.proj_AddFinalisationList(OpList={{Type=\"SaveProject\", Flags=0u}, "
                                "{Type=\"RunScriptFile\", Flags=0u, \"sub/a.qs\"}})\n"
                                "Project.proj_RunFinalisationList()\n");
}

// The records the pane writes are what the project's runner reads: a sleep
// and a sound (recorded) run when the committed program runs.
TEST_F(FinalisationActions, CommittedRecordsRunThroughTheFinalisationRunner)
{
    ASSERT_TRUE(AddFinalisationAction(Actions, "SystemSleep"));
    CVarList* pRecord = nullptr;
    ASSERT_TRUE(AddFinalisationAction(Actions, "PlayWAV", &pRecord));
    ASSERT_TRUE(SetFinalisationParam(*pRecord, "/sounds/done.wav"));
    ASSERT_TRUE(CommitFinalisationActions(*Main, Actions));
    ASSERT_TRUE(GetScriptEngine().ExecuteProgram("FinalisationTest", false));
    // The sleep and the sound go to the same recorder, so this compares their order with the list
    // order too.
    const std::vector<std::string> expected = {"Suspend", "Play:/sounds/done.wav"};
    EXPECT_EQ(Sound.Calls(), expected);
    // The sleep may report itself through the error list, so a first entry with that message is
    // accepted as well as no entry.
    EXPECT_TRUE(Errors().empty() || Errors().front().find("Entering system sleep mode") != std::string::npos);
}
