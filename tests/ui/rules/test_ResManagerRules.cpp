// The resource manager's and the resource menus' rules without windows: the
// manager's buttons, which stored paths count as inside a kind's folder (the
// test before a file is deleted), the preferred script editor's checks and
// its start with an argument vector, and the enable rules of the numbered
// menu items.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "support/LogEnv.h"
#include "support/TestFiles.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/ResourceCommands.h"
#include "ui/resources/ResManagerRules.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace resman
{
namespace
{
TEST(ResManagerRules, ButtonsFollowTheSelection)
{
    struct Case
    {
        int Sel, N;
        bool LoadOnNew;
        bool Up, Down, Remove, Edit;
        std::string Create;
    };
    const Case cases[] = {
        {-1, 0, false, false, false, false, false, "Load"}, // nothing selected loads
        {0, 0, false, false, false, false, false, "Create"},
        {0, 2, true, false, false, false, false, "Load"}, // a preferred editor loads on the new entry too
        {1, 1, false, false, false, true, true, "Load"},  // the only entry: no moves
        {1, 3, false, false, true, true, true, "Load"},   // first: down only
        {2, 3, false, true, true, true, true, "Load"},
        {3, 3, false, true, false, true, true, "Load"}, // last: up only
    };
    for (const Case& c : cases)
    {
        const Buttons b = ButtonState(c.Sel, c.N, c.LoadOnNew);
        EXPECT_EQ(b.Up, c.Up) << c.Sel << "/" << c.N;
        EXPECT_EQ(b.Down, c.Down) << c.Sel << "/" << c.N;
        EXPECT_EQ(b.Remove, c.Remove) << c.Sel << "/" << c.N;
        EXPECT_EQ(b.Edit, c.Edit) << c.Sel << "/" << c.N;
        EXPECT_EQ(b.CreateText, c.Create) << c.Sel << "/" << c.N;
    }
}

TEST(ResManagerRules, EntriesMoveOnlyBetweenTheFirstAndLastRow)
{
    struct Case
    {
        int Row, Step, To;
        std::string Order;
    };
    // Rows: 0 is the new-entry row, 1..3 the entries a, b, c.
    const Case cases[] = {
        {2, -1, 1, "bac"},  {1, 1, 2, "bac"},   {3, -1, 2, "acb"}, // moves
        {1, -1, -1, "abc"}, {3, 1, -1, "abc"},                     // past either end
        {0, 1, -1, "abc"},  {-1, 1, -1, "abc"},                    // the new-entry row and no row
    };
    for (const Case& c : cases)
    {
        CVarList list;
        for (const char* name : {"a", "b", "c"})
        {
            const std::string path = std::string(name) + ".qs";
            ASSERT_TRUE(list.SetItemValueA(name, VarID_string, &path));
        }
        EXPECT_EQ(MoveListedEntry(list, c.Row, c.Step), c.To) << c.Row << " by " << c.Step;
        std::string order;
        for (int i = 0; i < list.nItems(); ++i)
        {
            std::string name;
            ASSERT_TRUE(list.GetItemNameI(i, name));
            order += name;
        }
        EXPECT_EQ(order, c.Order) << c.Row << " by " << c.Step;
    }
}

TEST(ResManagerRules, OnlyFilesBelowTheKindsFolderCountAsInside)
{
    LogEnv log;
    const fs::path res = log.Env.Root() / "res";
    const fs::path scripts = res / "Scripts";
    fs::create_directories(scripts / "sub");
    fs::create_directories(res / "Scripts2");
    fs::create_directories(log.Env.Root() / "elsewhere");
    fs::create_symlink(log.Env.Root() / "elsewhere", scripts / "link");
    const std::string folder = KindFolder(res.string(), "Scripts");
    struct Case
    {
        std::string Value;
        bool Inside;
    };
    const Case cases[] = {
        {(scripts / "a.qs").string(), true},
        {(scripts / "sub" / "b.qs").string(), true},
        {"sub/c.qs", true},  // relative to the kind's folder
        {"sub\\d.qs", true}, // as written on Windows
        {"../Scripts2/e.qs", false},
        {(res / "Scripts2" / "f.qs").string(), false}, // a name that merely begins like the folder
        {(scripts / ".." / "g.qs").string(), false},
        {(scripts / "link" / "h.qs").string(), false}, // a link that leads out
        {scripts.string(), false},                     // the folder itself
        {(scripts / "sub" / "..").string(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiesInside(ResolveValue(c.Value, res.string(), true, "Scripts"), folder), c.Inside)
            << c.Value;
    // Without the resources folder a relative value stays as it is.
    EXPECT_EQ(ResolveValue("x.qs", "", false, "Scripts"), "x.qs");
    EXPECT_EQ(EntryName("/a/b/My.script.qs"), "My");
}

class ResEditorRules : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(VARS_RegisterSelectorTypes()); }
    void TearDown() override { SettingsTree().DeleteItemA("Local.PreferredApps"); }
    void SetEditor(const fs::path& path)
    {
        CFileSelector selector;
        selector.FileName = path.string();
        ASSERT_TRUE(SetAppValue("Local.PreferredApps.ScriptEditor", VarID_filesel, &selector));
    }
    LogEnv Log;
};

TEST_F(ResEditorRules, OnlyAnExecutableFileIsAnEditorAndItGetsTheScriptAsOneArgument)
{
    std::string editor;
    EXPECT_FALSE(PreferredScriptEditor(editor)); // not set
    const fs::path dir = Log.Env.Root() / "bin";
    fs::create_directories(dir);
    SetEditor(dir / "missing");
    EXPECT_FALSE(PreferredScriptEditor(editor));
    SetEditor(dir); // a folder
    EXPECT_FALSE(PreferredScriptEditor(editor));
    const fs::path plain = dir / "plain";
    std::ofstream(plain) << "x";
    SetEditor(plain);
    EXPECT_FALSE(PreferredScriptEditor(editor));

    // A program that writes its arguments, one a line.
    const fs::path args = dir / "args.txt";
    const fs::path tool = dir / "editor";
    std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << args.string()
                        << ".tmp\"\nmv \"" << args.string() << ".tmp\" \"" << args.string() << "\"\n";
    fs::permissions(tool, fs::perms::owner_all);
    SetEditor(tool);
    ASSERT_TRUE(PreferredScriptEditor(editor));
    EXPECT_EQ(editor, tool.string());
    // Quotes, blanks and a shell's special characters reach it untouched.
    const std::string script = "/tmp/my \"odd\" $(name); x.qs";
    ASSERT_TRUE(StartScriptEditor(editor, script, "Test"));
    for (int i = 0; i < 200 && !fs::exists(args); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(ReadFile(args), script + "\n");

    // A start that fails names the command line.
    EXPECT_FALSE(StartScriptEditor((dir / "gone").string(), "/s.qs", "Test"));
    ASSERT_FALSE(Log.LogView.Texts().empty());
    EXPECT_EQ(Log.LogView.Texts().back(),
              "Test error:\r\n - call to preferred text editor failed\r\n - WinExec arg was "
              "'\"" +
                  (dir / "gone").string() + "\" \"/s.qs\"'\r\n");
}

TEST(ResourceMenuRules, NumberedItemsNeedTheirEntry)
{
    CFrameState s;
    s.Ready = true;
    s.ScriptCount = 3;
    s.GraphCount = 11;
    s.ClimateCount = 1;
    s.MaterialCount = 0;
    const auto on = [&s](int id) { return UpdateResourceCmd_BuiltItem(s, id).Enable == CmdTri::On; };
    EXPECT_TRUE(on(ID_SCRIPT_FIRST + 2));
    EXPECT_FALSE(on(ID_SCRIPT_FIRST + 3));
    EXPECT_TRUE(on(ID_SCRIPT_MORE));
    EXPECT_TRUE(on(ID_GRAPH_MORE));
    EXPECT_TRUE(on(ID_CLIMATE_FIRST));
    EXPECT_FALSE(on(ID_CLIMATE_FIRST + 1));
    EXPECT_FALSE(on(ID_MATERIAL_FIRST));
    // A calculation stops graphs and climates, not scripts.
    s.Busy = true;
    EXPECT_TRUE(on(ID_SCRIPT_FIRST));
    EXPECT_FALSE(on(ID_GRAPH_FIRST));
    EXPECT_FALSE(on(ID_CLIMATE_FIRST));
    // Without a scripts list, "More scripts..." is off; before start-up, all.
    s.Busy = false;
    s.ScriptCount = -1;
    EXPECT_FALSE(on(ID_SCRIPT_MORE));
    s.Ready = false;
    EXPECT_FALSE(on(ID_GRAPH_FIRST));

    // The graph editor needs its plug-in and is checked while shown.
    CFrameState g;
    g.HasProject = true;
    EXPECT_EQ(UpdateResourceCmd_GraphEditor(g).Enable, CmdTri::Off);
    g.HasFunction = [](const std::string&) { return true; };
    g.FunctionResult = [](const std::string& name) { return name == "QelGraph.IsShown"; };
    EXPECT_EQ(UpdateResourceCmd_GraphEditor(g).Enable, CmdTri::On);
    EXPECT_EQ(UpdateResourceCmd_GraphEditor(g).Check, CmdTri::On);
    // New and edit mask are only ever switched off.
    EXPECT_EQ(UpdateResourceCmd_MaskEdit(g).Enable, CmdTri::Untouched);
    g.Busy = true;
    EXPECT_EQ(UpdateResourceCmd_MaskEdit(g).Enable, CmdTri::Off);
}
} // namespace
} // namespace resman
