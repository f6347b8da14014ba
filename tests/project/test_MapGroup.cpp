// The project object: settings, operation flags, climates, project path,
// recent projects, the modified test and the working list.
#include "ProjectTestEnv.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "vars/SettingsTree.h"

using m4tr::test::ProjectTest;

namespace
{
using MapGroupSettings = ProjectTest;

// A missing key is an ordinary answer, false without a report, so callers can keep their default.
// A key of another type is a mistake and is reported, with the requested type named before the
// stored one.
TEST_F(MapGroupSettings, MissingKeyIsSilentAndOtherTypeNamesRequestedTypeFirst)
{
    // 42 is a marker: both failed reads below must leave the caller's variable as it was.
    int value = 42;
    EXPECT_FALSE(Group().Settings().Get("HF.Perlin.nOctaves", VarID_int, &value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(Errors().empty());

    const float scale = 2.5f;
    ASSERT_TRUE(Group().Settings().Set("HF.HorizScale", VarID_float, &scale));
    EXPECT_FALSE(Group().Settings().Get("HF.HorizScale", VarID_int, &value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(HasError("CMapGroup::GetGroupSetting error:\r\n - incorrect data type ('int' instead of 'float')"));
}

// Setting a dotted key creates the lists on its way, here "HF" and "HF.Perlin", and only the last
// part holds the value.
TEST_F(MapGroupSettings, ThreePartKeyCreatesIntermediateListsAndRefusesAnotherType)
{
    const int octaves = 8;
    ASSERT_TRUE(Group().Settings().Set("HF.Perlin.nOctaves", VarID_int, &octaves));
    EXPECT_EQ(Group().Settings().GetType("HF"), VarID_varlist);
    EXPECT_EQ(Group().Settings().GetType("HF.Perlin"), VarID_varlist);
    int read = 0;
    EXPECT_TRUE(Group().Settings().Get("HF.Perlin.nOctaves", VarID_int, &read));
    EXPECT_EQ(read, 8);

    const bool flag = true;
    // The key already holds an int. A setting keeps the type it was created with, so writing a
    // bool fails instead of replacing it.
    EXPECT_FALSE(Group().Settings().Set("HF.Perlin.nOctaves", VarID_bool, &flag));
    EXPECT_TRUE(HasError("CMapGroup::SetGroupSetting error:\r\n - can neither get nor create setting variable"));
    EXPECT_EQ(Group().Settings().GetType("HF.Missing"), VarID_none);
}

// Null and empty names are told apart in the reports, and Set, Get and GetType each report under
// their own name.
TEST_F(MapGroupSettings, NullAndEmptyKeysAreReported)
{
    int value = 0;
    EXPECT_FALSE(Group().Settings().Set(nullptr, VarID_int, &value));
    EXPECT_FALSE(Group().Settings().Set("", VarID_int, &value));
    EXPECT_FALSE(Group().Settings().Get(nullptr, VarID_int, &value));
    EXPECT_FALSE(Group().Settings().Get("", VarID_int, &value));
    EXPECT_EQ(Group().Settings().GetType(""), VarID_none);
    EXPECT_TRUE(HasError("CMapGroup::SetGroupSetting error:\r\n - NULL name argument"));
    EXPECT_TRUE(HasError("CMapGroup::SetGroupSetting error:\r\n - zzero-length name argument"));
    EXPECT_TRUE(HasError("CMapGroup::GetGroupSetting error:\r\n - NULL name argument"));
    EXPECT_TRUE(HasError("CMapGroup::GetGroupSetting error:\r\n - zero-length name argument"));
    EXPECT_TRUE(HasError("CMapGroup::GetSettingType error:\r\n - zero-length name argument"));
}

TEST_F(MapGroupSettings, AccessorsRefuseNonPositiveValues)
{
    // A refused value is not stored: the getters still answer 10 and -1, as for a project where
    // nothing was set. Zero is refused as well as negative values.
    EXPECT_FALSE(Group().SetCurHorizScaleHF(0.0f));
    EXPECT_FLOAT_EQ(Group().GetCurHorizScaleHF(), 10.0f);
    EXPECT_FALSE(Group().SetCurTileSizeDM(-5));
    EXPECT_EQ(Group().GetCurTileSizeDM(), -1);
    EXPECT_TRUE(Group().SetCurTileSizeDM(16));
    EXPECT_EQ(Group().GetCurTileSizeDM(), 16);
}

// --- Operation flags ----------------------------------------------------------------

using MapGroupOpFlags = ProjectTest;

// The test sets and checks the flags of exactly these steps. A step left out here would go
// unchecked, even if a case lists it as cleared.
const char* const kAllSteps[] = {"GenDM", "GenHF", "FloodSea", "FloodLakes", "WaterTable",
                                 "GenAM", "GenTN", "GenLM",   "GenTX",      "GenAlpha"};
// "SH" has no step of its own: in the cases below it is marked together with "LM", whenever GenLM
// is cleared.
const char* const kAllMaps[] = {"DM", "HF", "WM", "AM", "TN", "SH", "LM", "TX"};

// One run of DelOpsFollowing. Both lists are complete: whatever they leave out must keep its flag
// or stay unmarked. Their order has no meaning, as they are only searched.
struct OpCase
{
    const char* step;
    bool useWM;
    bool useLM;
    std::vector<std::string> cleared;
    std::vector<std::string> marked;
};

TEST_F(MapGroupOpFlags, DelOpsFollowingClearsExactlyTheDependentStepsAndMaps)
{
    // The two switches add dependencies. FloodLakes clears GenLM only with useWM, and GenLM clears
    // GenTX only with useLM. The step itself is not cleared by its own call, and "genhf" shows
    // that step names match in any case.
    const OpCase cases[] = {
        {"GenHF",
         false,
         true,
         {"FloodSea", "FloodLakes", "WaterTable", "GenAM", "GenTX", "GenAlpha", "GenTN", "GenLM"},
         {"WM", "AM", "TX", "TN", "LM", "SH"}},
        {"genhf", true, false, {"FloodSea", "FloodLakes", "WaterTable", "GenAM", "GenTX", "GenAlpha", "GenTN", "GenLM"},
         {"WM", "AM", "TX", "TN", "LM", "SH"}},
        {"GenDM",
         false,
         false,
         {"GenHF", "FloodSea", "FloodLakes", "WaterTable", "GenAM", "GenTX", "GenAlpha", "GenTN", "GenLM"},
         {"HF", "WM", "AM", "TX", "TN", "LM", "SH"}},
        {"FloodLakes", false, false, {"WaterTable", "GenAM", "GenTX", "GenAlpha"}, {"AM", "TX"}},
        {"FloodLakes", true, false, {"WaterTable", "GenAM", "GenTX", "GenAlpha", "GenLM"}, {"AM", "TX", "SH", "LM"}},
        {"GenLM", false, false, {}, {}},
        {"GenLM", false, true, {"GenTX"}, {"TX"}},
        {"GenTX", true, true, {}, {}},
    };
    for (const OpCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.step) + (c.useWM ? " UseWM" : "") + (c.useLM ? " UseLM" : ""));
        // The cases share one project, so each has to undo the last: every map loses its invalid
        // mark and every step flag is set again.
        for (const char* map : kAllMaps)
        {
            ASSERT_NE(MakeMap(map, 0), nullptr);
            ASSERT_TRUE(SetMapFlag(map, MAPFLAG_INVALID, false));
        }
        for (const char* step : kAllSteps)
            Group().Settings().SetOpFlag(step, true);
        // Written even when false, since the value of the case before would otherwise still be in
        // the settings.
        ASSERT_TRUE(Group().Settings().Set("LM.UseWM", VarID_bool, &c.useWM));
        ASSERT_TRUE(Group().Settings().Set("TX.UseLM", VarID_bool, &c.useLM));

        Group().Settings().DelOpsFollowing(c.step);

        for (const char* step : kAllSteps)
        {
            // The list holds std::string, so find compares the text and not the pointers.
            const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), step) != c.cleared.end();
            EXPECT_EQ(Group().Settings().GetOpFlag(step), !cleared) << step;
        }
        for (const char* map : kAllMaps)
        {
            const bool marked = std::find(c.marked.begin(), c.marked.end(), map) != c.marked.end();
            EXPECT_EQ(GetMapFlag(map, MAPFLAG_INVALID), marked) << map;
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MapGroupOpFlags, UnknownStepIsReportedAndMissingMapsAreSkipped)
{
    Group().Settings().SetOpFlag("GenAM", true);
    // An unrecognised step is reported and clears nothing, which the flag of GenAM shows.
    Group().Settings().DelOpsFollowing("GenSH");
    EXPECT_TRUE(HasError("CMapGroup::DelOpsFollowing error:\r\n - Unrecognised OpName"));
    EXPECT_TRUE(Group().Settings().GetOpFlag("GenAM"));

    Group().Settings().SetOpFlag("GenTX", true);
    // The step flags are cleared whether or not the maps exist. The error count of 1 below is the
    // report about "GenSH" alone, so the absent maps added none.
    Group().Settings().DelOpsFollowing("GenAM"); // no map "TX" exists
    EXPECT_FALSE(Group().Settings().GetOpFlag("GenTX"));
    EXPECT_TRUE(Group().Settings().GetOpFlag("GenAM"));
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(MapGroupOpFlags, FlagsAreBoolSettingsUnderOps)
{
    // The flag is stored as an ordinary bool setting named "Ops." plus the step, so the general
    // settings calls can read it too.
    Group().Settings().SetOpFlag("GenHF", true);
    bool value = false;
    EXPECT_TRUE(Group().Settings().Get("Ops.GenHF", VarID_bool, &value));
    EXPECT_TRUE(value);
    // Deleting removes the setting itself rather than storing false. GetOpFlag answers false for a
    // missing one.
    Group().Settings().DelOpFlag("GenHF");
    EXPECT_FALSE(Group().Settings().Exists("Ops.GenHF"));
    Group().Settings().DelOpFlag("GenHF"); // missing: no report
    EXPECT_FALSE(Group().Settings().GetOpFlag("GenHF"));
    EXPECT_TRUE(Errors().empty());
}

// --- Climates -------------------------------------------------------------------------

using MapGroupClimates = ProjectTest;

// AddClimate takes an index into the application's list, while GetClimateIndex gives the place in
// the project's own list. Desert is 1 in the first but was added first, so it is 0 in the second.
TEST_F(MapGroupClimates, AddingTheSameClimateTwiceKeepsOneReference)
{
    AddAppClimate("Temperate");
    AddAppClimate("Desert");
    EXPECT_TRUE(Group().AddClimate(1));
    EXPECT_TRUE(Group().AddClimate(1));
    EXPECT_TRUE(Group().AddClimate(0));
    ASSERT_EQ(Group().nClimates(), 2);
    EXPECT_EQ(Group().GetClimateIndex("Desert"), 0);
    EXPECT_EQ(Group().GetClimateIndex("Temperate"), 1);

    // With two climates in the application the valid indexes are 0 and 1. The report gives the
    // index and then the count, so the first one past the end reads "2/2".
    EXPECT_FALSE(Group().AddClimate(-1));
    EXPECT_FALSE(Group().AddClimate(2));
    EXPECT_TRUE(HasError("CMapGroup::AddClimate error:\r\n - Climate index out of range (-1/2)"));
    EXPECT_TRUE(HasError("CMapGroup::AddClimate error:\r\n - Climate index out of range (2/2)"));

    // Clearing the references leaves the application's climates alone.
    Group().ClearClimates();
    EXPECT_EQ(Group().nClimates(), 0);
    EXPECT_EQ(theApp().ClimateList->nItems(), 2);
}

// Adding "TEMPERATE" finds the application's "Temperate", and the project then knows it by that
// spelling. Looking up an index needs the exact name, and -1 means not found.
TEST_F(MapGroupClimates, IndexLookupIsCaseSensitiveWhileAddByNameIsNot)
{
    AddAppClimate("Temperate");
    EXPECT_TRUE(Group().AddClimateByName("TEMPERATE"));
    EXPECT_EQ(Group().GetClimateIndex("Temperate"), 0);
    EXPECT_EQ(Group().GetClimateIndex("temperate"), -1);
    EXPECT_EQ(Group().GetClimateIndex(""), -1);
    CClimate* pClimate = nullptr;
    EXPECT_TRUE(Group().GetClimateByName("Temperate", &pClimate));
    EXPECT_NE(pClimate, nullptr);

    EXPECT_FALSE(Group().AddClimateByName("Arctic"));
    EXPECT_TRUE(HasError("CMapGroup::AddClimate error:\r\n - climate 'Arctic' not found"));
}

// --- Project path, recent projects, document ------------------------------------------------

using MapGroupPath = ProjectTest;

TEST_F(MapGroupPath, ExtensionIsTakenAtTheLastDot)
{
    struct Case
    {
        const char* path;
        bool accepted;
        const char* base;
    } const cases[] = {
        {"/maps/alps.proj", true, "/maps/alps"},
        {"/maps/a.old.proj", true, "/maps/a.old"},
        {"/maps/my.a.proj", true, "/maps/my.a"},
        {"/maps/ALPS.QPROJ", true, "/maps/ALPS"},
        {"/maps/old.mgf", true, "/maps/old"},
        {"/maps/alps.proj.txt", false, ""},
        {"/maps.d/alps", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // All cases run on one project, so the refused paths come after accepted ones. The empty
        // base path shows that a refusal also drops the path set before.
        EXPECT_EQ(Group().SetProjectPath(c.path), c.accepted);
        EXPECT_EQ(Group().GetProjectBasePath(), c.base);
        EXPECT_EQ(Group().HasProjectPath(), c.accepted);
    }
    EXPECT_TRUE(HasError("CMapGroup::SetProjectPath error:\r\n - invalid file extension"));
}

TEST_F(MapGroupPath, NullClearsThePathAndTheRecentListNeedsOne)
{
    ASSERT_TRUE(Group().SetProjectPath("/maps/alps.proj"));
    // Null is the way to clear the path and succeeds. An empty string further down is an error
    // instead.
    EXPECT_TRUE(Group().SetProjectPath(nullptr));
    EXPECT_FALSE(Group().HasProjectPath());
    EXPECT_FALSE(Group().AddProjectToMRU());
    EXPECT_TRUE(HasError("CMapGroup::AddProjectToMRU error:\r\n - Project path is invalid"));
    EXPECT_FALSE(Group().SetProjectPath(""));
    EXPECT_TRUE(HasError("CMapGroup::SetProjectPath error:\r\n - zero-length file name"));
}

TEST_F(MapGroupPath, RecentListPutsTheLatestProjectFirstAndKeysEntriesByFullPath)
{
    // SetProjectPath adds to the recent list by itself. Four calls make three entries:
    // "/b/alps.proj" finds the name "alps" taken by another path and becomes "alps (2)", and the
    // second "/a/my.b.proj" moves its entry to the front instead of adding one.
    ASSERT_TRUE(Group().SetProjectPath("/a/alps.proj"));
    ASSERT_TRUE(Group().SetProjectPath("/a/my.b.proj"));
    ASSERT_TRUE(Group().SetProjectPath("/b/alps.proj"));
    ASSERT_TRUE(Group().SetProjectPath("/a/my.b.proj"));
    CVarList* pMRU = nullptr;
    void* pData = nullptr;
    // The list is kept in the application's settings tree, not in the project: each item has the
    // project name as its name and the full path as its value.
    ASSERT_TRUE(SettingsTree().GetItemDataA("MRU", VarID_varlist, &pData));
    pMRU = static_cast<CVarList*>(pData);
    // The same-named project of another folder keeps an entry of its own.
    const std::pair<const char*, const char*> expected[] = {
        {"my.b", "/a/my.b.proj"}, {"alps (2)", "/b/alps.proj"}, {"alps", "/a/alps.proj"}};
    ASSERT_EQ(pMRU->nItems(), 3);
    for (int i = 0; i < 3; ++i)
    {
        std::string name, path;
        ASSERT_TRUE(pMRU->GetItemNameI(i, name));
        ASSERT_TRUE(pMRU->GetItemValueI(i, VarID_string, &path));
        EXPECT_EQ(name, expected[i].first);
        EXPECT_EQ(path, expected[i].second);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MapGroupPath, DocumentTakesThePathAndResetsToUntitled)
{
    // Without a project path there is no name to give the document, so the call fails.
    EXPECT_FALSE(Group().UpdateDocName());
    EXPECT_TRUE(HasError("CMapGroup::UpdateDocName error:\r\n - invalid doc name"));
    ASSERT_TRUE(Group().SetProjectPath("/maps/alps.proj"));
    // Forgets the calls recorded so far, so that the comparison sees only those of UpdateDocName.
    Document.Calls.clear();
    EXPECT_TRUE(Group().UpdateDocName());
    EXPECT_EQ(Document.Calls, (std::vector<std::string>{"SetPathName:/maps/alps.proj", "SetTitle:alps.proj"}));
    Document.Calls.clear();
    Group().ResetDocName();
    EXPECT_FALSE(Group().HasProjectPath());
    // The comparison includes the order: the document is emptied and started anew before it gets
    // its title.
    EXPECT_EQ(Document.Calls, (std::vector<std::string>{"DeleteContents", "OnNewDocument", "SetTitle:Untitled"}));
}

// --- Modified test, lifecycle -------------------------------------------------------------------

using MapGroupLifecycle = ProjectTest;

TEST_F(MapGroupLifecycle, ModifiedOnlyWhenAnInitialisedMapIsUnsavedOrChanged)
{
    // Maps made with type 0 are not initialised. They hold nothing to save, so the test passes
    // over them and only logs why.
    ASSERT_NE(MakeMap("DM", 0), nullptr);
    ASSERT_NE(MakeMap("HF", 0), nullptr);
    EXPECT_FALSE(Group().IsModified());
    EXPECT_TRUE(LogContains(" - 'DM' (not initialised)"));
    EXPECT_TRUE(LogContains(" - 'HF' (not initialised)"));

    CMapWrap* pWM = MakeMap("WM", 4, 4, 50);
    ASSERT_NE(pWM, nullptr);
    ASSERT_TRUE(pWM->SetMapFlag(MAPFLAG_SAVED, true));
    EXPECT_FALSE(Group().IsModified());
    EXPECT_TRUE(LogContains(" - 'WM' (not changed)"));
    // The saved flag is still set here, so a change counts even for a map that has been saved
    // before.
    ASSERT_TRUE(pWM->SetMapFlag(MAPFLAG_MODIFIED, true));
    EXPECT_TRUE(Group().IsModified());
    EXPECT_TRUE(LogContains(" - 'WM' (changed)"));
}

TEST_F(MapGroupLifecycle, InitAndFreeKeepMapsAsVariablesAndSettingsUntilTheNextInit)
{
    const int value = 3;
    // A setting from before the project was opened. InitGroup must drop it and put the default
    // settings in its place.
    ASSERT_TRUE(Group().Settings().Set("Old.Setting", VarID_int, &value));
    EXPECT_TRUE(Group().InitGroup());
    EXPECT_TRUE(Group().IsInit());
    EXPECT_FALSE(Group().Settings().Exists("Old.Setting"));
    std::string palette;
    EXPECT_TRUE(Group().Settings().Get("MapViewOptions.SH.IndexedPalette", VarID_string, &palette));
    EXPECT_EQ(palette, "InverseBoolean");

    CMapWrap* pHF = MakeMap("HF", 4, 4, 20);
    ASSERT_NE(pHF, nullptr);
    ASSERT_TRUE(pHF->SetMapFlag(MAPFLAG_SAVED, true));
    ASSERT_TRUE(Group().SetProjectPath("/maps/alps.proj"));
    AddAppClimate("Temperate");
    ASSERT_TRUE(Group().AddClimate(0));

    // Freeing empties the project but keeps its frame: map data, map flags, path and climates go,
    // while the map variables and the settings stay. That is why pHF may still be used below.
    EXPECT_TRUE(Group().FreeGroup(true));
    EXPECT_FALSE(Group().IsInit());
    EXPECT_FALSE(pHF->IsInitialised());
    EXPECT_FALSE(pHF->GetMapFlag(MAPFLAG_SAVED));
    CMapWrap* pStill = nullptr;
    EXPECT_TRUE(GetMap("HF", &pStill));
    EXPECT_FALSE(Group().HasProjectPath());
    EXPECT_EQ(Group().nClimates(), 0);
    EXPECT_TRUE(Group().Settings().Exists("MapViewOptions.HF.IndexedPalette"));

    // A second InitGroup on an open project warns and frees it first.
    EXPECT_TRUE(Group().InitGroup());
    EXPECT_TRUE(Group().InitGroup());
    bool warned = false;
    // Searches every message box shown, so others before or after the warning do no harm.
    for (const auto& box : Env.Boxes.Boxes())
        warned |= box.Text == "CMapGroup::InitGroup warning\r\nProject is not empty";
    EXPECT_TRUE(warned);
}
} // namespace
