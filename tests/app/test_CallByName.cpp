/*
 * Checks the functions that reach scripts, the script editor, graphs and menus through functions
 * looked up by name. Each test that calls such a function registers a lambda in a fake registry,
 * which records the arguments and sets the answer; the test then compares arguments, call counts
 * and log texts. The registry is not passed to the code under test, so it has to exist before the
 * call. A shell is installed by hand where one is needed and must be taken out again, because it
 * is a local object.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "AppTestTypes.h"
#include "FakeFunctionRegistry.h"
#include "app/AppShell.h"
#include "app/CExtMenuOption.h"
#include "app/CM4TRApp.h"
#include "app/CallByName.h"
#include "platform/MessageBox.h"
#include "support/LogEnv.h"
#include "support/TestAppShell.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using m4tr::test::LogEnv;
using m4tr::test::DescribeArgs;
using m4tr::test::FakeFunctionRegistry;

namespace
{
// What the fake script function saw of its call.
struct ScriptCall
{
    std::string ArgsName;
    std::vector<std::string> Args;
    // Tests only compare this with null once the call is over; the list behind it is used only
    // while the script function runs.
    CVar* Options = nullptr;
};

// Keeps a reference to `seen`, which must therefore outlive the calls. The returned entry lets a
// test read how often the function ran.
m4tr::test::FakeQelFunc& AddScriptFunction(FakeFunctionRegistry& reg, ScriptCall& seen, bool result = true)
{
    return reg.Add("QelScript.RunScript2", [&seen, result](CVar* args, CVar*) {
        seen.ArgsName = args->GetName();
        seen.Args = DescribeArgs(args);
        // Cleared first, so that a handle from an earlier call cannot pass for one of this call.
        seen.Options = nullptr;
        EXPECT_TRUE(args->GetList()->GetItemValueA("hOptions", VarID_hvar, &seen.Options));
        // The script changes its options.
        if (seen.Options)
        {
            // The change is made whatever the result will be, so a failing run shows whether
            // changes are dropped.
            const std::string changed = "changed";
            EXPECT_TRUE(seen.Options->GetList()->SetItemValueA("FileName", VarID_string, &changed));
        }
        return result;
    });
}

// A missing item fails the test with its path in the message, but the test goes on with an empty
// string.
std::string StringAt(const CVarList& list, const char* path)
{
    std::string s;
    EXPECT_TRUE(list.GetItemValueA(path, VarID_string, &s)) << path;
    return s;
}
} // namespace

TEST(CallByName, RunScript2RunsTheHostLanguageInAnyCase)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    ScriptCall seen;
    auto& fn = AddScriptFunction(reg, seen);
    // Quotes, a comment sign and "%s" have to arrive unchanged; text used as a format string
    // somewhere on the way would break this.
    EXPECT_TRUE(RunScript2("QS", "view.ShowMap \"HF\" // 100%s", nullptr, nullptr));
    EXPECT_EQ(fn.Calls, 1);
    EXPECT_EQ(seen.ArgsName, "args");
    EXPECT_EQ(seen.Args, (std::vector<std::string>{"ScriptStr:11=view.ShowMap \"HF\" // 100%s", "hOptions:25=?"}));
    // The argument is passed even when there are no options, but its handle is null.
    EXPECT_EQ(seen.Options, nullptr);

    // The language is refused before anything is called, so the count stays at 1.
    EXPECT_FALSE(RunScript2("lua", "x", nullptr, nullptr));
    EXPECT_EQ(fn.Calls, 1);
    EXPECT_EQ(log.LogView.Texts(), (std::vector<std::string>{"RunScript2 error:\r\n - unrecognised language\r\n"}));
}

TEST(CallByName, ScriptOptionsAreCopiedBackOnlyAfterASuccessfulRun)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    ScriptCall seen;
    AddScriptFunction(reg, seen, true);
    CVarList options;
    const std::string name = "a.qs";
    ASSERT_TRUE(options.SetItemValueA("FileName", VarID_string, &name));
    EXPECT_TRUE(RunScript2("qs", "x", nullptr, &options));
    ASSERT_NE(seen.Options, nullptr);
    EXPECT_EQ(StringAt(options, "FileName"), "changed");

    // The registry made last answers the calls, so the same name now leads to the failing
    // function.
    FakeFunctionRegistry failing;
    AddScriptFunction(failing, seen, false);
    // The first run left "changed" here. Without the reset, the last check could not tell whether
    // the failed run had written to the list.
    ASSERT_TRUE(options.SetItemValueA("FileName", VarID_string, &name));
    EXPECT_FALSE(RunScript2("qs", "x", nullptr, &options));
    EXPECT_EQ(StringAt(options, "FileName"), "a.qs");
}

TEST(CallByName, RunScriptPassesFileNameAndFolderOnlyWhenGiven)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    std::vector<std::string> options;
    bool hadOptions = false;
    reg.Add("QelScript.RunScript2", [&](CVar* args, CVar*) {
        CVar* opts = nullptr;
        EXPECT_TRUE(args->GetList()->GetItemValueA("hOptions", VarID_hvar, &opts));
        hadOptions = opts != nullptr;
        options = DescribeArgs(opts);
        return true;
    });
    // With neither name nor folder no options list is made at all, rather than an empty one.
    EXPECT_TRUE(RunScript("qs", "x", nullptr, nullptr, nullptr));
    EXPECT_FALSE(hadOptions);
    EXPECT_TRUE(RunScript("qs", "x", nullptr, "/s/a.qs", "/s"));
    EXPECT_EQ(options, (std::vector<std::string>{"FileName:11=/s/a.qs", "WorkingDir:11=/s"}));
}

TEST(CallByName, MissingHostScriptFunctionIsAPlainLogLine)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    EXPECT_FALSE(RunScript2("qs", "x", nullptr, nullptr));
    // Nothing reaches the log view in this case, unlike the unrecognised language above; only the
    // log's own entries hold the line.
    EXPECT_TRUE(log.LogView.Texts().empty());
    EXPECT_EQ(log.ReadEntries(), "RunScript2 error:\r\n - QelScript.RunScript2 function cannot be retrieved\r\n");
}

TEST(CallByName, PythonScriptsNeedThePythonPlugin)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    m4tr::test::TestAppShell shell;
    InstallAppShell(&shell);
    EXPECT_FALSE(RunScript2("py", "print(1)", nullptr, nullptr));
    // Removed straight after the call, because a failing ASSERT below leaves the test at once and
    // would keep a pointer to a dead object installed.
    InstallAppShell(nullptr);
    auto boxes = log.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Python scripts cannot be run because the 'rjPython' plugin is not loaded.\r\n\r\n"
                             "Do you wish to download the plugin now?");
    EXPECT_EQ(boxes[0].Style, platform::MB_ICONQUESTION | platform::MB_OKCANCEL);
    ASSERT_EQ(shell.Links.size(), 1u); // the download page
    EXPECT_FALSE(shell.Links[0].empty());

    // From here on the plugin counts as loaded, so the call goes to its function instead of the
    // question.
    reg.AddDll("rjPython");
    std::vector<std::string> sent;
    CVar rval(VarID_int);
    reg.Add("rjPython.RunScript", [&](CVar* args, CVar* r) {
        sent = DescribeArgs(args);
        // The result of the whole call depends on this comparison, which proves that the caller's
        // own variable is handed on and not a copy.
        return r == &rval;
    });
    CVarList options;
    ASSERT_TRUE(options.Create(VarID_int, "x"));
    EXPECT_TRUE(RunScript2("Py", "print(1)", &rval, &options));
    // The options given to the call are not among the arguments: Python scripts get the text
    // alone.
    EXPECT_EQ(sent, (std::vector<std::string>{"ScriptStr:11=print(1)"}));
}

TEST(CallByName, RunScriptFileTakesTheLanguageFromTheExtension)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    ScriptCall seen;
    auto& fn = AddScriptFunction(reg, seen);
    const auto dir = log.Env.Root();
    // Binary mode keeps "\r\n" as written. The script function must then see plain "\n" line ends.
    std::ofstream(dir / "a.qs", std::ios::binary) << "line1\r\nline2\n";
    std::ofstream(dir / "b.old.qs", std::ios::binary) << "x";

    EXPECT_TRUE(RunScriptFile((dir / "a.qs").string(), nullptr));
    ASSERT_EQ(seen.Args.size(), 2u);
    EXPECT_EQ(seen.Args[0], "ScriptStr:11=line1\nline2\n");

    EXPECT_FALSE(RunScriptFile((dir / "missing.qs").string(), nullptr));
    // The last part of this name is "qs", yet with a second dot in the name the language is not
    // recognised.
    EXPECT_FALSE(RunScriptFile((dir / "b.old.qs").string(), nullptr));
    // Neither the missing file nor the refused language reached the script function.
    EXPECT_EQ(fn.Calls, 1);
    EXPECT_EQ(log.LogView.Texts(), (std::vector<std::string>{"RunScriptFile error:\r\n - file not found\r\n",
                                                             "RunScript2 error:\r\n - unrecognised language\r\n"}));
}

TEST(CallByName, EditScriptFillsTheEditorPrototypeByPosition)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    std::vector<std::string> sent;
    // Captured by reference, so the editor's reply can be changed between calls.
    int32_t answer = 0;
    auto& fn = reg.Add("UI.ScriptEditor.EditScriptUI", [&](CVar* args, CVar* rval) {
        sent = DescribeArgs(args);
        CVar* info = nullptr;
        // Index 2 is the third item of the prototype below. It has to be there for the plain
        // EditScript calls too, or the check after it fails.
        EXPECT_TRUE(args->GetList()->GetItemValueI(2, VarID_hvar, &info));
        const std::string edited = "edited";
        // The fake edits the text even when it answers -1, so an unchanged string later shows that
        // a cancelled edit is not copied back.
        EXPECT_TRUE(info && info->GetList()->SetItemValueA("Script", VarID_string, &edited));
        return rval->SetValue(&answer);
    });
    // The caller copies this list and fills in values by position, so the names come from here and
    // the order must match.
    fn.HasPrototype = true;
    ASSERT_TRUE(fn.Prototype.Create(VarID_string, "Script"));
    ASSERT_TRUE(fn.Prototype.Create(VarID_uint, "Flags"));
    ASSERT_TRUE(fn.Prototype.Create(VarID_hvar, "hReturnInfo"));

    EXPECT_TRUE(M4TRfns::EditScript("/s/a.qs", true, false));
    EXPECT_EQ(sent[0], "Script:11=/s/a.qs");
    // The first switch gives 5, which is bits 0 and 2; the second one, tried below, gives 16,
    // which is bit 4.
    EXPECT_EQ(sent[1], "Flags:106=5");
    EXPECT_TRUE(M4TRfns::EditScript("x", false, true));
    EXPECT_EQ(sent[1], "Flags:106=16");

    std::string text = "original";
    EXPECT_TRUE(M4TRfns::EditScriptModal(text));
    EXPECT_EQ(text, "edited");

    answer = -1; // cancelled: no report, text unchanged
    text = "original";
    EXPECT_FALSE(M4TRfns::EditScriptModal(text));
    EXPECT_EQ(text, "original");
    EXPECT_TRUE(log.LogView.Texts().empty());

    fn.HasPrototype = false;
    EXPECT_FALSE(M4TRfns::EditScript("x", false, false));
    EXPECT_EQ(log.LogView.Texts(),
              (std::vector<std::string>{"M4TRfns::EditScript error:\r\n - cannot copy arg list prototype\r\n"}));
}

TEST(CallByName, RunGraphLoadsThenRunsHereOrOnTheCalculationThread)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    std::vector<std::string> loaded;
    bool runResult = true;
    reg.Add("QelGraph.LoadGraphFile", [&](CVar* args, CVar* rval) {
        loaded = DescribeArgs(args);
        bool ok = true;
        // There are two results: the lambda's own says whether the call worked, the value put into
        // rval is the function's answer.
        return rval->SetValue(&ok);
    });
    auto& run = reg.Add("QelGraph.RunGraph", [&](CVar* args, CVar* rval) {
        EXPECT_EQ(args, nullptr);
        return rval->SetValue(&runResult);
    });
    EXPECT_TRUE(RunGraph("/g/a.qgraph", 0));
    EXPECT_EQ(loaded, (std::vector<std::string>{"FileName:11=/g/a.qgraph"}));
    EXPECT_EQ(run.Calls, 1);

    // The call itself still works and only its answer is false, which has a message of its own.
    runResult = false;
    EXPECT_FALSE(RunGraph("/g/a.qgraph", 0));
    EXPECT_EQ(log.LogView.Texts(),
              (std::vector<std::string>{"RunGraph error:\r\n - call to 'QelGraph.RunGraph' returned false\r\n"}));

    // Bit 0: the project runs the graph on its calculation thread.
    m4tr::test::TestAppShell ops;
    ops.Project = true;
    InstallAppShell(&ops);
    EXPECT_TRUE(RunGraph("/g/a.qgraph", 1));
    InstallAppShell(nullptr);
    EXPECT_EQ(ops.Scripts, (std::vector<std::string>{"QelGraph.RunGraph"}));
    // Still 2, from the two direct runs: the third was only handed to the shell by name.
    EXPECT_EQ(run.Calls, 2);
}

TEST(CallByName, EditGraphShowsTheWindowOnlyAfterANewOrLoadedGraph)
{
    LogEnv log;
    FakeFunctionRegistry reg;
    bool newResult = false;
    // The value is copied into the inner lambda, which is called long after this one has returned.
    // NewGraph uses a reference instead, since its answer changes during the test.
    auto ret = [](bool value) {
        return [value](CVar*, CVar* rval) { return rval->SetValue(&value); };
    };
    reg.Add("QelGraph.NewGraph", [&](CVar*, CVar* rval) { return rval->SetValue(&newResult); });
    auto& show = reg.Add("QelGraph.ShowWnd", ret(true));
    EXPECT_FALSE(EditGraph(nullptr));
    EXPECT_EQ(show.Calls, 0);
    newResult = true;
    EXPECT_TRUE(EditGraph(nullptr));
    EXPECT_EQ(show.Calls, 1);

    // A name asks for loading, null for a new graph. When loading fails the window must stay as it
    // is.
    EXPECT_FALSE(EditGraph("/g/b.qgraph")); // no loader registered
    EXPECT_EQ(show.Calls, 1);
    EXPECT_EQ(log.LogView.Texts(),
              (std::vector<std::string>{"EditGraph error:\r\n - call to 'QelGraph.NewGraph' returned false\r\n",
                                        "EditGraph error:\r\n - cannot get 'QelGraph.LoadGraphFile' function handle\r\n"}));
}

TEST(CallByName, AddMenuItemRegistersEachTreeItemOnce)
{
    LogEnv log;
    m4tr::test::EnsureServiceTypes();
    CVarList& root = SettingsTree();
    // The settings tree is shared beyond this test. Leftover menu entries would shift the expected
    // IDs, so the branch is removed here and again at the end.
    root.DeleteItemA("Qelmite");

    const int id = AddMenuItem("ops.Smooth", "Filters.Smooth", QMENU_CONTEXT_OPERATIONS, "ops.Update", nullptr);
    EXPECT_EQ(id, 0);
    // Neither a valid ID nor the failure value -1, so a read that stores nothing is noticed.
    int32_t treeId = -2;
    // The dot in the item's text makes a submenu level, and the leaf holds the ID, which is also
    // the index into the list of options.
    ASSERT_TRUE(root.GetItemValueA("Qelmite.Menu.Tree.Operations.Filters.Smooth", VarID_int, &treeId));
    EXPECT_EQ(treeId, 0);
    void* data = nullptr;
    ASSERT_TRUE(root.GetItemDataA("Qelmite.Menu.IDs", VarID_varlist, &data));
    void* optData = nullptr;
    ASSERT_TRUE(static_cast<CVarList*>(data)->GetItemDataI(0, VarID_ExtMenuOption, &optData));
    const auto* option = static_cast<CExtMenuOption*>(optData);
    EXPECT_EQ(option->Script, "ops.Smooth");
    EXPECT_EQ(option->UpdateScript, "ops.Update");
    EXPECT_EQ(option->Text, "Filters.Smooth");

    // The refused duplicate uses up no ID: the next item gets 1, not 2, and the first entry keeps
    // its 0.
    EXPECT_EQ(AddMenuItem("x", "Filters.Smooth", QMENU_CONTEXT_OPERATIONS, nullptr, nullptr), -1);
    EXPECT_EQ(AddMenuItem("y", "Import PNG", QMENU_CONTEXT_FILE_IMPORT, nullptr, nullptr), 1);
    ASSERT_TRUE(root.GetItemValueA("Qelmite.Menu.Tree.Operations.Filters.Smooth", VarID_int, &treeId));
    EXPECT_EQ(treeId, 0);

    // This context needs a plugin's handle, so null and a variable of another type are both turned
    // down.
    CVar notPlugin(VarID_int);
    EXPECT_EQ(AddMenuItem("x", "a", QMENU_CONTEXT_EXT_CUR, nullptr, nullptr), -1);
    EXPECT_EQ(AddMenuItem("x", "a", QMENU_CONTEXT_EXT_CUR, nullptr, &notPlugin), -1);
    EXPECT_EQ(AddMenuItem("x", "a", 5, nullptr, nullptr), -1);
    auto texts = log.LogView.Texts();
    // The lines are counted from the end, so earlier output does not matter. Fewer than four would
    // make the unsigned subtraction below wrap round.
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[texts.size() - 4], "AddMenuItem error:\r\n - cannot create menu option in tree\r\n");
    EXPECT_EQ(texts[texts.size() - 3], "AddMenuItem error:\r\n - invalid hID value for QMENU_CONTEXT_EXT_CUR\r\n");
    EXPECT_EQ(texts[texts.size() - 2], "AddMenuItem error:\r\n - invalid hID value for QMENU_CONTEXT_EXT_CUR\r\n");
    EXPECT_EQ(texts.back(), "AddMenuItem error:\r\n - unknown menu context\r\n");
    root.DeleteItemA("Qelmite");
}
