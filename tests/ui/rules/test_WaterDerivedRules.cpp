// What the water, attributes-map and normals panes write into block "main"
// of a wizard's program, as tables of the block's text: the settings they
// commit and the calls they append with and without a calculation-queue
// pane; the water-table tree's labels and the bump-mapping rule.
#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "ProjectTestEnv.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"
#include "ui/wizard/panes/DerivedPaneRules.h"
#include "ui/wizard/panes/PaneCalls.h"
#include "ui/wizard/panes/WaterPaneRules.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;

namespace
{
// The registered name of a call's definition ("Project.proj_RunThreadCalc").
bool DefName(const CVarList& list, const void* pDef, const std::string& prefix, std::string& out)
{
    // Depth-first search that recognises the definition by the address of its data, not by name.
    // The names met on the way down are joined with dots, so an item "proj_RunThreadCalc" in the
    // list "Project" comes out as "Project.proj_RunThreadCalc". The output is written on a match
    // alone, so the caller's default survives a failed search.
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (!list.GetItemI(i, &pVar) || !pVar)
            continue;
        // An empty prefix marks the top level, where no dot may lead the name.
        const std::string path = prefix.empty() ? pVar->GetName() : prefix + "." + pVar->GetName();
        if (pVar->IsType(VarID_OrvelFunc) && pVar->GetDataPtr() == pDef)
        {
            out = path;
            return true;
        }
        // A match below ends the search on every level above, so the first one found in index
        // order wins.
        if (pVar->GetList() && DefName(*pVar->GetList(), pDef, path, out))
            return true;
    }
    return false;
}

// Declared ahead because the two functions call each other: an argument can itself be a call, as
// in proj_RegSettingsEx(Core.GetVar(string Settings)).
std::string Call(const COrvelFunc& f);

std::string Value(const CVar& v)
{
    // Tested first so that a nested call is written out with its own arguments and not as a type
    // and a data text.
    if (v.IsType(VarID_OrvelFunc))
        return Call(*static_cast<const COrvelFunc*>(v.GetDataPtr()));
    std::string text;
    (void)VARFAC_FormatDataStr(&v, text, false); // an unprintable value shows as its type alone
    return VARFAC_TypeName(v.GetTypeID()) + " " + text;
}

std::string Call(const COrvelFunc& f)
{
    // Stays "?" when the definition isn't found in the tree, so the mismatch shows in the compared
    // text and the dump still completes.
    std::string name = "?";
    CVar* pRoot = nullptr;
    // The search starts with an empty prefix, which keeps "OrvelScript.FuncDef" itself out of the
    // name.
    if (SettingsTree().GetItemA("OrvelScript.FuncDef", &pRoot) && pRoot && pRoot->GetList())
        DefName(*pRoot->GetList(), f.GetDefinition(), "", name);
    std::string text = name + "(";
    for (int i = 0; i < f.Args().nItems(); ++i)
    {
        CVar* pArg = nullptr;
        if (f.Args().GetItemI(i, &pArg) && pArg)
            text += (i ? ", " : "") + Value(*pArg);
    }
    return text + ")";
}

// Flattens a tree of lists into one line per leaf. The prefix brings its own trailing dot, unlike
// the one DefName takes. A list writes no line of its own, so an empty one leaves no trace in the
// text. Lines follow the index order, which means the expected texts below also pin the order of
// the settings.
void Vars(const CVarList& list, const std::string& prefix, std::ostringstream& out)
{
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (!list.GetItemI(i, &pVar) || !pVar)
            continue;
        const std::string path = prefix + pVar->GetName();
        if (pVar->GetList())
            Vars(*pVar->GetList(), path + ".", out);
        else
            out << path << " = " << Value(*pVar) << "\n";
    }
}

// The block's variables as "path = type value" lines, then its calls.
std::string Dump(const COrvelBlock& block)
{
    // Variables come before calls whatever order they were written in, so the text from the first
    // "call " onwards is the complete list of calls.
    std::ostringstream out;
    Vars(block.Locals(), "", out);
    for (int i = 0; i < block.Calls().nItems(); ++i)
    {
        CVar* pCall = nullptr;
        if (block.Calls().GetItemI(i, &pCall) && pCall && pCall->IsType(VarID_OrvelFunc))
            out << "call " << Call(*static_cast<const COrvelFunc*>(pCall->GetDataPtr())) << "\n";
    }
    return out.str();
}

// Gives each test a program with an empty block "main" for the commit functions to write into. The
// tests then compare the block's dump with the expected text, and most of them never run the
// program.
class PaneCommits : public ProjectTest
{
  protected:
    void SetUp() override
    {
        // An ASSERT that fails here leaves SetUp at once, and the test body is then skipped, so
        // the tests can use Main without checking it for null.
        ProjectTest::SetUp();
        ASSERT_TRUE(GetScriptEngine().CreateProgram("PaneCommits", &Program));
        ASSERT_TRUE(Program->GetOrCreateBlock("main", &Main));
    }
    void TearDown() override
    {
        // Undone in reverse order: the program goes while the project environment it was made in
        // still stands.
        GetScriptEngine().DeleteProgram("PaneCommits");
        ProjectTest::TearDown();
    }
    // Needed before each table row, since commits append their calls: without it the calls of the
    // row before would still be in the dump.
    void Reset() { Main->Clear(); }
    COrvelProgram* Program = nullptr;
    COrvelBlock* Main = nullptr;
};

// The argument is itself a call, kept unevaluated in the block. It is resolved when the program
// runs, which the last test of this fixture relies on.
const char* const kRegSettings = "call Project.proj_RegSettingsEx(Core.GetVar(string Settings))\n";

// Ratio and tile size are filled in even when their flag is off, so the tables can show that a
// commit then disregards them.
CResTilingFields Tiling(bool hiRes, int ratio, bool mosaic, int tile)
{
    CResTilingFields f;
    f.HiResFlag = hiRes;
    f.Ratio = ratio;
    f.MosaicFlag = mosaic;
    f.TileSize = tile;
    return f;
}
} // namespace

TEST_F(PaneCommits, FloodingWritesItsSettingsAndStartsCodeThreeWithoutAQueue)
{
    // LakesFlag and WtableFlag are left alone here, yet the text below expects both as true: it
    // pins their defaults too.
    FloodValues v;
    v.ClearFlag = true;
    v.WplaneFlag = true;
    v.WplaneLevel = 12.5f;
    v.WplaneType = WPLANE_LAKE;
    v.SeaFlag = false;
    // Shared by both rows, because the queue flag changes the calls and not the settings.
    const std::string settings = "Settings.WM.FloodAll.ClearFlag = bool true\n"
                                 "Settings.WM.FloodAll.WplaneFlag = bool true\n"
                                 "Settings.WM.FloodAll.WplaneLevel = float 12.5\n"
                                 "Settings.WM.FloodAll.WplaneType = int 30\n"
                                 "Settings.WM.FloodAll.SeaFlag = bool false\n"
                                 "Settings.WM.FloodAll.LakesFlag = bool true\n"
                                 "Settings.WM.FloodAll.WtableFlag = bool true\n";
    const struct
    {
        bool Queue;
        std::string Expected;
    } cases[] = {
        {false, settings + kRegSettings + "call Project.proj_RunThreadCalc(int 3)\n"},
        {true, settings},
    };
    for (const auto& c : cases)
    {
        Reset();
        EXPECT_TRUE(FloodCommit(*Main, v, c.Queue));
        EXPECT_EQ(Dump(*Main), c.Expected) << "queue " << c.Queue;
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PaneCommits, WaterTableAppendsNothingBehindTheFloodingPane)
{
    // Holds the bare parameters; the commit puts them below "Settings.WM.Wtable".
    CVarList params;
    WaterTableDefaults(params);
    // The doubled "Wtable.Wtable" is right: the first belongs to the path the commit writes to,
    // the second is a sub-list of the parameters, next to "Salin".
    const std::string settings = "Settings.WM.Wtable.nIter = int 3\n"
                                 "Settings.WM.Wtable.ClearWtableBeforeCalc = bool false\n"
                                 "Settings.WM.Wtable.Wtable.MaxDepth = float 100\n"
                                 "Settings.WM.Wtable.Wtable.RiseParam = float 0.8\n"
                                 "Settings.WM.Wtable.Wtable.FallParam = float 0.98\n"
                                 "Settings.WM.Wtable.Wtable.LossParam = float 10\n"
                                 "Settings.WM.Wtable.Wtable.Tolerance = float 0.01\n"
                                 "Settings.WM.Wtable.Salin.EnableFlag = bool true\n"
                                 "Settings.WM.Wtable.Salin.LossParam = float 5\n"
                                 "Settings.WM.Wtable.Salin.GradExpon = float 0.05\n"
                                 "Settings.WM.Wtable.Salin.LakeLoss = float 0\n"
                                 "Settings.WM.Wtable.Salin.Tolerance = float 5e-04\n";
    // All four combinations of the two flags. Either one is enough to suppress the calls, and
    // calculation 303 starts only when both are off.
    const struct
    {
        bool Queue, Follows;
        std::string Expected;
    } cases[] = {
        {false, false, settings + kRegSettings + "call Project.proj_RunThreadCalc(int 303)\n"},
        // The flooding pane's registration carries these settings (its GetVar
        // runs when the program does) and its calculation models the table:
        // a second registration would merge while the thread reads.
        {false, true, settings},
        {true, false, settings},
        {true, true, settings},
    };
    for (const auto& c : cases)
    {
        Reset();
        EXPECT_TRUE(WaterTableCommit(*Main, params, c.Queue, c.Follows));
        EXPECT_EQ(Dump(*Main), c.Expected) << "queue " << c.Queue << " follows " << c.Follows;
    }

    // Flooding then the following table pane: one registration, one start.
    Reset();
    // Default values will do, since this part looks at the calls and at one water-table setting.
    FloodValues flood;
    EXPECT_TRUE(FloodCommit(*Main, flood, false));
    // The queue flag is off in both commits, so it is the "follows" flag that holds back the
    // second pair of calls.
    EXPECT_TRUE(WaterTableCommit(*Main, params, false, true));
    const std::string dump = Dump(*Main);
    EXPECT_NE(dump.find("Settings.WM.Wtable.nIter = int 3\n"), std::string::npos);
    // Compares everything from the first call on, so a repeated registration or a start of 303
    // would fail it. With no call at all, find gives npos and substr throws, which also fails the
    // test.
    EXPECT_EQ(dump.substr(dump.find("call ")), std::string(kRegSettings) + "call Project.proj_RunThreadCalc(int 3)\n");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PaneCommits, AttributesMapRegistersItsClimateOnlyWhereItCanBeChosen)
{
    const std::string tiled = "Settings.AM.Climate = string Alpine\n"
                              "Settings.AM.AM_in_HF = int 2\n"
                              "Settings.AM.MosaicFlag = bool true\n"
                              "Settings.AM.MosaicSize = int 1024\n";
    // Expected as a pair and in this order, the clearing ahead of the registration.
    const std::string climate = "call Project.proj_ClearClimates()\n"
                                "call Project.proj_RegClimate(string Alpine)\n";
    const std::string run = std::string(kRegSettings) + "call Project.proj_RunThreadCalc(int 4)\n";
    // The two flags work independently: Selectable decides on the climate calls, Queue on the
    // registration and start. The first four rows cover their combinations. In the third the
    // climate calls are appended although a queue is present, and the climate setting itself is
    // written in every row.
    const struct
    {
        CResTilingFields Fields;
        bool Selectable, Queue;
        std::string Expected;
    } cases[] = {
        {Tiling(true, 2, true, 1024), true, false, tiled + climate + run},
        {Tiling(true, 2, true, 1024), false, false, tiled + run},
        {Tiling(true, 2, true, 1024), true, true, tiled + climate},
        {Tiling(true, 2, true, 1024), false, true, tiled},
        // Without high resolution the ratio is 1; without tiles no tile size.
        {Tiling(false, 8, false, 1024), false, true,
         "Settings.AM.Climate = string Alpine\nSettings.AM.AM_in_HF = int 1\nSettings.AM.MosaicFlag = bool false\n"},
    };
    for (const auto& c : cases)
    {
        Reset();
        EXPECT_TRUE(AMCommit(*Main, "Alpine", c.Fields, c.Selectable, c.Queue));
        EXPECT_EQ(Dump(*Main), c.Expected) << "selectable " << c.Selectable << " queue " << c.Queue;
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PaneCommits, NormalsWriteTheirSettingsAndStartCodeFive)
{
    // One row has everything on, the other everything off. In the second the ratio 4 is written as
    // 1 and the tile size 512 is left out.
    const struct
    {
        NormalsFlags Flags;
        CResTilingFields Fields;
        bool Queue;
        std::string Expected;
    } cases[] = {
        {{true, true}, Tiling(true, 4, true, 512), false,
         "Settings.TN.BumpMapping = bool true\nSettings.TN.TangentFlag = bool true\nSettings.TN.TN_in_HF = int 4\n"
         "Settings.TN.MosaicFlag = bool true\nSettings.TN.MosaicSize = int 512\n" +
             std::string(kRegSettings) + "call Project.proj_RunThreadCalc(int 5)\n"},
        {{false, false}, Tiling(false, 4, false, 512), true,
         "Settings.TN.BumpMapping = bool false\nSettings.TN.TangentFlag = bool false\nSettings.TN.TN_in_HF = int 1\n"
         "Settings.TN.MosaicFlag = bool false\n"},
    };
    for (const auto& c : cases)
    {
        Reset();
        EXPECT_TRUE(TNCommit(*Main, c.Flags, c.Fields, c.Queue));
        EXPECT_EQ(Dump(*Main), c.Expected) << "queue " << c.Queue;
    }

    // The hand-over to the light-map pane, and the attributes map's to the normals.
    CVarList autoCalc;
    // Writes the same keys as the commit does, but into a bare list and without the leading
    // "Settings.".
    TNWriteAutoCalc(autoCalc, {true, false}, Tiling(true, 2, true, 1024));
    // Both hand-overs can share one list because each keeps to its own branch, "TN" or "AM". No
    // climate is passed on here.
    AMWriteAutoCalc(autoCalc, Tiling(false, 2, false, 1024));
    std::ostringstream out;
    Vars(autoCalc, "", out);
    EXPECT_EQ(out.str(), "TN.BumpMapping = bool true\nTN.TangentFlag = bool false\nTN.TN_in_HF = int 2\n"
                         "TN.MosaicFlag = bool true\nTN.MosaicSize = int 1024\n"
                         "AM.AM_in_HF = int 1\nAM.MosaicFlag = bool false\n");
}

TEST_F(PaneCommits, CommittedSettingsReachTheProjectWhenTheProgramRuns)
{
    // The nested GetVar reads "Settings" when the program runs, so settings
    // written after the registration was appended still reach the project.
    FloodValues flood;
    flood.WplaneLevel = 7.0f;
    // With the queue flag set the commit adds no calls, so the registration can be placed by hand
    // between the two commits.
    ASSERT_TRUE(FloodCommit(*Main, flood, true));
    ASSERT_TRUE(PaneCalls_AppendRegSettings(Main, "PaneCommits"));
    CVarList params;
    WaterTableDefaults(params);
    // Again no call of its own: these settings enter the block after the registration was
    // appended.
    ASSERT_TRUE(WaterTableCommit(*Main, params, true, false));
    // The block holds no start of a calculation, so there is no thread to wait for before reading
    // the settings.
    ASSERT_TRUE(GetScriptEngine().ExecuteProgram("PaneCommits", false));
    // Start values that differ from the expected 7 and 3, so a Get that leaves its output
    // untouched is noticed.
    float level = 0.0f;
    int32_t nIter = 0;
    EXPECT_TRUE(Group().Settings().Get("WM.FloodAll.WplaneLevel", VarID_float, &level));
    EXPECT_EQ(level, 7.0f);
    EXPECT_TRUE(Group().Settings().Get("WM.Wtable.nIter", VarID_int, &nIter));
    // The decisive check: this value was not yet in the block when the registration call was
    // appended.
    EXPECT_EQ(nIter, 3);
    EXPECT_TRUE(Errors().empty());
}

TEST(WaterTableTree, LabelsShowNameAndValue)
{
    CVarList params;
    WaterTableDefaults(params);
    const struct
    {
        const char* Path;
        const char* Label;
    } cases[] = {{"nIter", "nIter = 3"},
                 {"ClearWtableBeforeCalc", "ClearWtableBeforeCalc = false"},
                 {"Salin.EnableFlag", "EnableFlag = true"},
                 {"Wtable.RiseParam", "RiseParam = 0.8"}};
    // The path finds the item, but the label carries the item's own name: "Salin.EnableFlag" gives
    // "EnableFlag = true". The type isn't shown, unlike in the dumps above.
    for (const auto& c : cases)
    {
        CVar* pVar = nullptr;
        ASSERT_TRUE(params.GetItemA(c.Path, &pVar));
        EXPECT_EQ(WaterTableItemLabel(*pVar), c.Label);
    }
    // Without a name the type in brackets takes its place.
    CVar unnamed(VarID_float);
    const float f = 1.5f;
    ASSERT_TRUE(unnamed.SetValue(&f));
    EXPECT_EQ(WaterTableItemLabel(unnamed), "(float) = 1.5");
    CVar marker;
    // A void item has no value, so the label ends after the name, without " = ".
    ASSERT_TRUE(marker.Create(VarID_void, "Marker"));
    EXPECT_EQ(WaterTableItemLabel(marker), "Marker");
}

TEST(NormalsBumpRule, AsksOnlyWhenNoAttributesMapWillExist)
{
    // The flags in braces stand, in order, for a new project, a calculation queue, an
    // attributes-map pane and a valid map in the project. For a new project the last two don't
    // count: {true, false, true, true} still lacks the map, while {true, true, false, false} has
    // the queue to make it. With bump mapping off the answer is false even when there is no
    // source.
    const struct
    {
        bool Bump;
        BumpSources Sources;
        bool Lacks;
    } cases[] = {
        {true, {false, false, false, false}, true},
        {true, {false, false, true, false}, false},  // an attributes-map pane in the wizard
        {true, {false, false, false, true}, false},  // the project's map is ready and valid
        {true, {true, false, true, true}, true},     // a new project has no map; only the queue makes one
        {true, {true, true, false, false}, false},
        {false, {false, false, false, false}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BumpMappingLacksAM(c.Bump, c.Sources), c.Lacks);
}
