// The climate dialogs' rules without windows: the file name OK keeps, the
// land-type list's texts and name checks, the managers' names and buttons,
// and Apply against a real project: what it writes, what it refuses, how a
// failed write leaves the lists, and how the project's climates are
// re-mapped. Saved climates are read back through the climate-file reader.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "ProjectTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ClimateFiles.h"
#include "app/ClimateTypes.h"
#include "app/ResourceLists.h"
#include "platform/MessageBox.h"
#include "ui/resources/climates/ClimateRules.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace climates
{
namespace
{
// The climate stays in the list and the pointer is for filling it in, so callers must not delete
// it. The cast relies on VarID_climate data being a CClimate, which is why the type has to be
// registered first.
CClimate* AddTo(CVarList& list, const std::string& name, const std::string& file = "")
{
    void* pData = nullptr;
    EXPECT_TRUE(list.CreateData(VarID_climate, nullptr, &pData));
    auto* pClimate = static_cast<CClimate*>(pData);
    pClimate->Name = name;
    pClimate->FilePath = file;
    return pClimate;
}

// Entries that yield no climate are skipped, so the result can be shorter than the list and its
// indices need not match.
std::vector<std::string> Names(const CVarList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.nItems(); ++i)
        if (const CClimate* pClimate = ClimateAt(list, i))
            names.push_back(pClimate->Name);
    return names;
}

CLandType* AddLandType(CClimate& climate, const std::string& name)
{
    CLandType* pLandType = nullptr;
    EXPECT_TRUE(climate.AddLandType(&pLandType));
    pLandType->Name = name;
    return pLandType;
}

class ClimateRules : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The registration outlives a single test, so it is done only when the type is not there
        // yet. Without it AddTo could not create climates.
        if (!VARFAC_IsTypeRegistered(VarID_climate))
        {
            ASSERT_TRUE(APP_RegisterClimateTypes());
        }
    }
};
} // namespace

TEST_F(ClimateRules, FileNameGetsTheClimateSuffixAndTheClimatesFolder)
{
    // A complete ".cli.xml" is recognised in any case and kept as typed, and a plain ".xml" is
    // replaced. Only relative names get the folder in front. The dot in "/abs/dir.v2/arid" belongs
    // to a folder and must not be taken for the start of an extension.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"desert", "/res/Climates/desert.cli.xml"},
        {"desert.xml", "/res/Climates/desert.cli.xml"},
        {"DESERT.CLI.XML", "/res/Climates/DESERT.CLI.XML"},
        // A dot inside the name is part of the name: it must not become "my.cli.xml".
        {"my.desert.cli.xml", "/res/Climates/my.desert.cli.xml"},
        {"my.desert.xml", "/res/Climates/my.desert.cli.xml"},
        {"/abs/dir.v2/arid", "/abs/dir.v2/arid.cli.xml"},
        {"sub/hot.cli.xml", "/res/Climates/sub/hot.cli.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormaliseClimateFileName(c.in, "/res"), c.out) << c.in;
    // Without a resources folder the name stays relative.
    EXPECT_EQ(NormaliseClimateFileName("desert", ""), "desert.cli.xml");
}

TEST_F(ClimateRules, LandTypeNamesAreCheckedInAnyCaseAgainstEveryOtherEntry)
{
    CClimate climate;
    AddLandType(climate, "Sand");
    AddLandType(climate, "Rock");
    // Two were added but three are counted: entry 0 is the placeholder "[INVALID LAND TYPE]", so
    // Sand is 1 and Rock is 2.
    ASSERT_EQ(climate.nLandTypes(), 3);
    EXPECT_TRUE(IsLandTypeNameInUse(climate, "[INVALID LAND TYPE]", -1));
    EXPECT_TRUE(IsLandTypeNameInUse(climate, "sand", -1));
    // The last argument is the index to leave out, with -1 for none. Leaving out Sand at 1 still
    // finds Rock at 2, whereas looking for "sand" with the same index finds nothing.
    EXPECT_TRUE(IsLandTypeNameInUse(climate, "ROCK", 1));
    EXPECT_FALSE(IsLandTypeNameInUse(climate, "sand", 1)); // renaming Sand itself
    EXPECT_FALSE(IsLandTypeNameInUse(climate, "", -1));
    EXPECT_FALSE(IsLandTypeNameInUse(climate, "Grass", -1));

    CLandType* pRock = nullptr;
    ASSERT_TRUE(climate.GetLandType(2, &pRock));
    EXPECT_EQ(LandTypeEntry(2, *pRock), "2: Rock");
    pRock->Enabled = false;
    EXPECT_EQ(LandTypeEntry(2, *pRock), "2: /* Rock */");
}

TEST_F(ClimateRules, ButtonsFollowTheSelection)
{
    // Editor: n counts the placeholder; 3 land types -> n = 4.
    const struct
    {
        // Entry 0 cannot be edited or passed by a move, so Up starts at 2 and Down ends before n -
        // 1: with n = 4, entry 1 has only Down and entry 3 only Up. The last caption names the
        // action, so a disabled type shows "Enable".
        int s;
        bool enabled;
        const char* add;
        bool edit, up, down;
        const char* enable;
    } editor[] = {
        {-1, true, "Create", false, false, false, "Enable"}, {0, true, "Create", false, false, false, "Enable"},
        {1, true, "Copy", true, false, true, "Disable"},     {2, false, "Copy", true, true, true, "Enable"},
        {3, true, "Copy", true, true, false, "Disable"},
    };
    for (const auto& c : editor)
    {
        const EditorButtonState b = EditorButtons(c.s, 4, c.enabled);
        EXPECT_STREQ(b.AddCaption, c.add) << c.s;
        EXPECT_EQ(b.Edit, c.edit) << c.s;
        EXPECT_EQ(b.Rename && b.Delete && b.Enable, c.edit) << c.s;
        EXPECT_EQ(b.Up, c.up) << c.s;
        EXPECT_EQ(b.Down, c.down) << c.s;
        EXPECT_STREQ(b.EnableCaption, c.enable) << c.s;
    }
    // Manager with 2 climates; "Go!" only with a calculation chosen.
    EXPECT_STREQ(ManagerButtons(0, 2, 0).FirstCaption, "Create");
    EXPECT_FALSE(ManagerButtons(0, 2, 0).Edit);
    EXPECT_TRUE(ManagerButtons(1, 2, 0).Down);
    EXPECT_FALSE(ManagerButtons(1, 2, 0).Up);
    EXPECT_TRUE(ManagerButtons(2, 2, 0).Up);
    EXPECT_FALSE(ManagerButtons(2, 2, 0).Down);
    EXPECT_FALSE(ManagerButtons(1, 2, 0).Go);
    for (int entry = 1; entry <= 4; ++entry)
    {
        EXPECT_TRUE(ManagerButtons(1, 2, entry).Go);
        // Entries 1 to 4 stand for the codes 4 to 7. Entry 0, no calculation, has to stay 0 and is
        // not shifted.
        EXPECT_EQ(CalcCodeOf(entry), entry + 3);
    }
    EXPECT_EQ(CalcCodeOf(0), 0);
}

TEST_F(ClimateRules, ManagerLayoutFollowsTheTable)
{
    const ManagerPlaces p = ArrangeClimateManager(400, 300, 27, ManagerLayoutValues{});
    // The sums show how the pieces share the window: a width of 400 leaves 297 for the list after
    // the 75 wide button column, the gap of 8 and a margin of 10 on each side.
    EXPECT_EQ(p.List.cx, 400 - 75 - 8 - 20);
    EXPECT_EQ(p.List.cy, 300 - 8 - 20 - 27);
    EXPECT_EQ(p.Cancel.x + p.Cancel.cx, 390);
    EXPECT_EQ(p.Cancel.y + p.Cancel.cy, 290);
    EXPECT_EQ(p.Down.x, p.Up.x + p.Up.cx + 8);
    // Up and Down share one button's width with a gap of 8 between them; integer division makes
    // each 33 wide, (75 - 8) / 2.
    EXPECT_EQ(p.Up.cx, (75 - 8) / 2);
    EXPECT_EQ(p.Scan.y, 8 + 5 * (25 + 8));
    EXPECT_EQ(p.Go.x, 10 + 100 + 2);
    EXPECT_EQ(p.Go.y, 300 - 10 - 27);
}

TEST_F(ClimateRules, MakeNamesUniqueUsesTheEarlierNameAndTheNextFreeNumber)
{
    CVarList list;
    AddTo(list, "Desert");
    AddTo(list, "Tundra");
    AddTo(list, "desert");
    AddTo(list, "Desert (copy)");
    AddTo(list, "Desert (copy)");
    AddTo(list, "DESERT");
    // The first holder of a name keeps it, and later ones take its spelling plus a number:
    // "desert" becomes "Desert-2". "DESERT" finds that taken and becomes "Desert-3". The return
    // value counts the renamed entries.
    EXPECT_EQ(MakeNamesUnique(list), 3);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Desert", "Tundra", "Desert-2", "Desert (copy)",
                                                     "Desert (copy)-2", "Desert-3"}));
    // Names that are already unique stay untouched, so a second call changes nothing.
    EXPECT_EQ(MakeNamesUnique(list), 0);
}

class ClimateApply : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // The folder lies below the root that the base fixture provides, so the base SetUp has to
        // run first.
        Folder = Env.Env.Root() / "res" / "Climates";
        fs::create_directories(Folder);
    }
    std::string File(const std::string& name) const { return (Folder / name).string(); }
    // A climate of the application's library, in the project.
    CClimate* AddProjectClimate(const std::string& name, const std::string& file)
    {
        CVarList* pApp = nullptr;
        EXPECT_TRUE(GetClimateList(&pApp));
        CClimate* pClimate = AddTo(*pApp, name, file);
        // The project takes the climate by name, so it must already be in the application's
        // library at this point.
        EXPECT_TRUE(Group().AddClimateByName(name.c_str()));
        return pClimate;
    }
    // Reads the names through the project's own climates, so it shows what they point to after a
    // re-mapping.
    std::vector<std::string> ProjectNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < Group().nClimates(); ++i)
        {
            CClimate* pClimate = nullptr;
            if (Group().GetClimate(i, &pClimate))
                names.push_back(pClimate->Name);
        }
        return names;
    }
    std::vector<std::string> AppNames()
    {
        CVarList* pApp = nullptr;
        EXPECT_TRUE(GetClimateList(&pApp));
        return Names(*pApp);
    }
    fs::path Folder;
};

TEST_F(ClimateApply, WritesEveryFileAndTheClimatesReadBackTheSame)
{
    AddProjectClimate("Old", File("old.cli.xml"));
    CVarList working;
    CClimate* pDesert = AddTo(working, "Desert", File("desert.cli.xml"));
    // 0.25 here and 0.5 below are exact in binary, which lets the values read back be compared
    // with EXPECT_EQ without a tolerance.
    pDesert->GlobalGrad = 0.25f;
    pDesert->DisplayCol = 0x00336699;
    AddLandType(*pDesert, "Sand")->BaseProb = 0.5f;
    CLandType* pRock = AddLandType(*pDesert, "Rock");
    pRock->Enabled = false;
    pRock->MaterialName = "Granite";
    // The folder "sub" is not created by the test, so Apply has to make it before writing the
    // file.
    AddTo(working, "Tundra", File("sub/tundra.cli.xml"));
    ASSERT_TRUE(ApplyClimates(working));

    EXPECT_EQ(AppNames(), (std::vector<std::string>{"Desert", "Tundra"}));
    CClimate back;
    ASSERT_TRUE(LoadCLI_XML(File("desert.cli.xml"), back, false));
    EXPECT_EQ(back.Name, "Desert");
    EXPECT_EQ(back.GlobalGrad, 0.25f);
    EXPECT_EQ(back.DisplayCol, 0x00336699u);
    ASSERT_EQ(back.nLandTypes(), pDesert->nLandTypes());
    // Starts at 1 because entry 0 is the placeholder. The count was asserted first, so each index
    // exists in both climates.
    for (int i = 1; i < back.nLandTypes(); ++i)
    {
        CLandType *pA = nullptr, *pB = nullptr;
        ASSERT_TRUE(back.GetLandType(i, &pA));
        // pDesert points into the working list, which Apply must therefore leave intact.
        ASSERT_TRUE(pDesert->GetLandType(i, &pB));
        EXPECT_EQ(pA->Name, pB->Name);
        EXPECT_EQ(pA->Enabled, pB->Enabled);
        EXPECT_EQ(pA->BaseProb, pB->BaseProb);
        EXPECT_EQ(pA->MaterialName, pB->MaterialName);
    }
    EXPECT_TRUE(fs::exists(File("sub/tundra.cli.xml")));
    // "Old" is gone from the library: the project's climate goes to the first one.
    EXPECT_EQ(ProjectNames(), (std::vector<std::string>{"Desert"}));
    // One lost climate gives exactly one warning, which names the first climate of the new list as
    // the replacement.
    ASSERT_EQ(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes()[0].Text,
              "Warning: The climate 'Old' is used in this project, but is no longer found in the application's "
              "climate list.\r\nThis climate will be re-mapped to the default 'Desert' climate.");
}

TEST_F(ClimateApply, ProjectClimatesFollowTheirNameOrTheirFile)
{
    AddProjectClimate("Desert", File("desert.cli.xml"));
    AddProjectClimate("Tundra", File("tundra.cli.xml"));
    CVarList working;
    // Neither project climate matches Steppe. It stands first so that a wrong fall-back to the
    // default would show up as "Steppe" in the names.
    AddTo(working, "Steppe", File("steppe.cli.xml"));
    // The name "Desert" is gone, so the match comes from the file, compared without regard to
    // case. Tundra below is matched by name although its file differs. Both are found, hence no
    // warning box.
    AddTo(working, "Arid", File("DESERT.cli.xml")); // renamed, same file
    AddTo(working, "TUNDRA", File("t2.cli.xml"));   // same name, new file
    ASSERT_TRUE(ApplyClimates(working));
    EXPECT_EQ(ProjectNames(), (std::vector<std::string>{"Arid", "TUNDRA"}));
    EXPECT_EQ(Env.Boxes.Count(), 0u);
}

TEST_F(ClimateApply, RefusalsAndFailedWritesKeepTheOldLists)
{
    AddProjectClimate("Desert", File("desert.cli.xml"));
    CVarList working;
    EXPECT_FALSE(ApplyClimates(working));
    EXPECT_TRUE(HasError("CClimateManager_dlg::Apply error:\r\n - climate list is empty! (cannot proceed)"));

    // A climate without a file is refused before any file is written.
    AddTo(working, "Steppe", File("steppe.cli.xml"));
    // Steppe comes first and is valid, so finding its file absent afterwards proves that the whole
    // list is checked before the first write.
    AddTo(working, "Nameless file", "");
    EXPECT_FALSE(ApplyClimates(working));
    EXPECT_FALSE(fs::exists(File("steppe.cli.xml")));

    // The second file cannot be written (its folder is a file).
    std::ofstream(Folder / "blocked") << "x";
    // Index 1 is the climate without a file; removing it lets Apply get past the checks to the
    // writing stage.
    ASSERT_TRUE(working.DeleteItemI(1));
    AddTo(working, "Tundra", File("blocked/tundra.cli.xml"));
    EXPECT_FALSE(ApplyClimates(working));
    // Asserted because back() on an empty list of boxes would be undefined.
    ASSERT_GE(Env.Boxes.Count(), 1u);
    EXPECT_EQ(Env.Boxes.Boxes().back().Text,
              "Cannot save climate 'Tundra' to file '" + File("blocked/tundra.cli.xml") + "'");
    // The library and the project still hold Desert, so the lists may change only after every file
    // has been written.
    EXPECT_EQ(AppNames(), (std::vector<std::string>{"Desert"}));
    EXPECT_EQ(ProjectNames(), (std::vector<std::string>{"Desert"}));
}

TEST_F(ClimateApply, OnlyAFolderSettingCountsAsTheResourcesFolder)
{
    std::string dir;
    EXPECT_EQ(ReadResourcesFolder(dir), ResourcesSetting::Missing);
    const std::string text = "/somewhere";
    // The setting exists now but holds plain text, which is reported differently from a missing
    // one and is not accepted as a folder.
    ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &text));
    EXPECT_EQ(ReadResourcesFolder(dir), ResourcesSetting::WrongType);
    // Removes the whole "Paths" branch, so the setting is created afresh with the folder type
    // instead of meeting the old string.
    SettingsTree().DeleteItemI(SettingsTree().FindItemA("Paths"));
    // The selector types must be known before a value of type VarID_dirsel can be stored.
    ASSERT_TRUE(VARS_RegisterSelectorTypes());
    CDirSelector folder;
    folder.Path = "/res";
    ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_dirsel, &folder));
    EXPECT_EQ(ReadResourcesFolder(dir), ResourcesSetting::Folder);
    EXPECT_EQ(dir, "/res");
}
} // namespace climates
