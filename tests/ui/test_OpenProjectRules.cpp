// The open-project pane's file kinds and the calls it commits for each.
#include <gtest/gtest.h>

#include "CallListDump.h"
#include "ProjectTestEnv.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelProgram.h"
#include "ui/wizard/panes/OpenProjectRules.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;

namespace
{
// Gives each test two height-field formats in the settings tree and an empty "main" block to
// commit into. Both live outside the fixture, so TearDown has to remove them or they would reach
// the next test.
class OpenProjectRules : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // The type must be registered before AddHFFormat can create settings of it.
        ASSERT_TRUE(VARS_RegisterFileConfigType());
        // The flags, not the extension, make a format native: with all of them set, hff is
        // imported directly.
        AddHFFormat("hff", FILECFG_ALL);
        AddHFFormat("png", FILECFG_LOAD | FILECFG_SAVE); // not native: needs the import options
        ASSERT_TRUE(GetScriptEngine().CreateProgram("OpenTest", &Program));
        ASSERT_TRUE(Program->GetOrCreateBlock("main", &Main));
    }
    void TearDown() override
    {
        GetScriptEngine().DeleteProgram("OpenTest");
        // Removes the whole HF branch, and with it both formats.
        SettingsTree().DeleteItemA("Formats.Generic maps.HF");
        ProjectTest::TearDown();
    }
    void AddHFFormat(const std::string& ext, int flags)
    {
        CVar* pVar = nullptr;
        // A failed ASSERT leaves only this helper; SetUp would carry on with its next line.
        ASSERT_TRUE(SettingsTree().CreateEx(VarID_FileConfig, ("Formats.Generic maps.HF." + ext).c_str(), &pVar));
        // The cast holds because the item was created with VarID_FileConfig just above.
        auto* cfg = static_cast<CFileConfig*>(pVar->GetDataPtr());
        cfg->FileExt = ext;
        cfg->Flags = flags;
    }
    std::string Commit(const std::string& file)
    {
        // Without this the dump would also hold the calls of the files before.
        Main->Clear();
        AppendOpenCalls(*Main, file);
        return DumpBlock(*Main);
    }

    // Created and deleted through the script engine by name, so the fixture must not delete it.
    // Main belongs to this program and is of no use after TearDown.
    COrvelProgram* Program = nullptr;
    COrvelBlock* Main = nullptr;
};
} // namespace

TEST_F(OpenProjectRules, KindsFollowTheExtensionAfterTheLastDot)
{
    // Case is ignored, so PNG finds the format added as "png". Only a dot in the file name counts:
    // "/maps.v2/island" has no extension although its folder has a dot.
    const struct
    {
        const char* file;
        OpenFileKind kind;
    } cases[] = {{"/maps/island.proj", OpenFileKind::Project},
                 {"/maps/island.b2.proj", OpenFileKind::Project},
                 {"/maps/ISLAND.PROJ", OpenFileKind::Project},
                 {"/maps/old.mgf", OpenFileKind::Project},
                 {"/maps/x.qproj", OpenFileKind::Project},
                 {"/maps/big.mmf", OpenFileKind::Mosaic},
                 {"/maps/a.qmap", OpenFileKind::QMap},
                 {"/maps/hill.hff", OpenFileKind::HeightField},
                 {"/maps/hill.PNG", OpenFileKind::HeightFieldNonNative},
                 {"/maps/sea.wmf", OpenFileKind::WaterMap},
                 {"/maps/notes.txt", OpenFileKind::Unsupported},
                 {"/maps.v2/island", OpenFileKind::Unsupported},
                 {"", OpenFileKind::Unsupported}};
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyOpenFile(c.file), c.kind) << c.file;
}

TEST_F(OpenProjectRules, EachKindCommitsTheCallsThatOpenIt)
{
    // Mosaics, QMaps and water maps first free and initialise the project, then load into it;
    // project files and height fields need one call only. A water map is loaded before it is
    // shown. The png commits nothing because it still needs its import options.
    const struct
    {
        const char* file;
        const char* dump;
    } cases[] = {
        {"/maps/island.proj", "Project.proj_Open(FileName=\"/maps/island.proj\")\n"},
        {"/maps/island.b2.proj", "Project.proj_Open(FileName=\"/maps/island.b2.proj\")\n"},
        {"/maps/big.mmf",
         "Project.proj_Free()\nProject.proj_Init()\nProject.proj_LoadMosaic(FileName=\"/maps/big.mmf\")\n"},
        {"/maps/a.qmap", "Project.proj_Free()\nProject.proj_Init()\nProject.proj_LoadQMAP(FileName=\"/maps/a.qmap\")\n"},
        {"/maps/hill.hff", "Project.proj_ImportHF(FileName=\"/maps/hill.hff\")\n"},
        {"/maps/hill.png", ""},
        {"/maps/sea.wmf", "Project.proj_Free()\nProject.proj_Init()\n"
                          "Project.proj_LoadMap(FileName=\"/maps/sea.wmf\", MapName=\"WM\")\n"
                          "View.view_ShowMap(MapName=\"WM\")\n"},
        {"/maps/notes.txt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Commit(c.file), c.dump) << c.file;
    // An empty dump alone does not show that the unsupported file was reported, so the log is
    // checked as well.
    EXPECT_TRUE(LogContains("CWizardPane_Open::Commit error:\r\n - unhandled file type"));
}
