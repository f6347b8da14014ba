// What the main-road wizard panes and commands write into block "main" of a
// wizard's program, compared as program dumps, and a committed blank project
// run through the engine.
#include <gtest/gtest.h>

#include "ProjectTestEnv.h"
#include "WizardProgramDump.h"
#include "app/CM4TRApp.h"
#include "calc/steps/CalcBuiltins.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelProgram.h"
#include "ui/wizard/panes/PaneCommits.h"

using namespace m4tr::test;
using namespace m4tr::test::progdump;
using namespace wizpanes;
using Lines = std::vector<std::string>;

namespace
{
// The dump of the call that hands the program's whole Settings list to the project. It is spelled
// once because nearly every expected call list below contains it.
const char* const kRegSettings = "Project.proj_RegSettingsEx(ArgList=Core.GetVar(VarName=\"Settings\"))";

// Each test calls commit functions straight on block "main" of an empty program, without any
// window, and compares two dumps: the Settings list the commit leaves among the block's locals and
// the calls it appends.
class WizardCommits : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // A call can only be appended when its function is known, so the built-ins have to be
        // registered before the first commit.
        ASSERT_TRUE(CALC_RegisterBuiltins()); // the design steps' built-ins
        ASSERT_TRUE(GetScriptEngine().CreateProgram("NewMapWizard", &Program));
        // The engine owns the program and the program owns its block; both pointers are borrowed.
        // After the program is deleted or has been run with deletion, neither may be used.
        Main = MainBlock(Program);
        ASSERT_NE(Main, nullptr);
    }
    void TearDown() override
    {
        GetScriptEngine().DeleteProgram("NewMapWizard");
        ProjectTest::TearDown();
    }
    // The hand-over values the size pane leaves for the design pane.
    void SizePaneNext(int n = 512, float scale = 10.0f)
    {
        HFValues v;
        // Width and height are always equal here. Tests that need a different height pass it to
        // the commit itself.
        v.Nx = v.Ny = n;
        v.Scale = scale;
        HFWriteAutoCalc(*Main, v);
    }
    Lines Calls() { return DumpCalls(*Main); }
    // Only the list called Settings is dumped. The hand-over values that SizePaneNext writes are
    // in the separate list AutoCalc and so do not show up in these comparisons.
    Lines Settings() { return DumpLocals(*Main, "Settings"); }

    COrvelProgram* Program = nullptr;
    COrvelBlock* Main = nullptr;
};
} // namespace

TEST_F(WizardCommits, SizePaneCommitsSettingsAndABlankHeightfield)
{
    HFValues v;
    v.Mosaic = true;
    v.Tile = 256;
    HFCommitMode mode;
    mode.BlankHF = true;
    // The temporary folder matters for a mosaic, which is kept in a file: the expected FileName is
    // this folder followed by BlankHF/HF.mmf.
    mode.SessionTempDir = "/tmp/session-1";
    ASSERT_TRUE(HFCommit(*Main, v, mode));
    EXPECT_EQ(Settings(), (Lines{"Settings.HF.nx = int 512", "Settings.HF.ny = int 512", "Settings.HF.HorizScale = float 10",
                                 "Settings.HF.MosaicFlag = bool true", "Settings.HF.MosaicSize = int 256",
                                 "Settings.WrapFlag = bool false"}));
    EXPECT_EQ(Calls(), (Lines{"Project.proj_Free()", "Project.proj_Init()", kRegSettings,
                              "MemberFunc.map.InitMosaic(pMap=Project.proj_GetMap_TP(MapName=\"HF\"), nx=int 512, "
                              "ny=int 512, MapType=int 20, HorizScale=float 10, WrapFlag=bool false, "
                              "FileName=\"/tmp/session-1/BlankHF/HF.mmf\", TileSize=int 256, pFormat=hvar, "
                              "MapName=\"HF\")",
                              "View.view_EditMap(MapName=\"HF\")"}));
}

TEST_F(WizardCommits, SizePaneCallsDependOnItsModes)
{
    // The three counts build on each other: 0 calls leaves only settings, 3 are free, init and
    // register settings, and 5 add the making of the map and the view that edits it. With a queue
    // the last two are left off.
    const struct
    {
        bool blank, design, queue;
        size_t calls;
    } cases[] = {
        {false, false, false, 0}, // only the settings
        {true, true, false, 0},   // design-map mode suppresses the blank height field
        {true, false, true, 3},   // the queue starts what follows
        {true, false, false, 5},  // free, init, settings, map init, edit
    };
    for (const auto& c : cases)
    {
        // Commits append to the block, so without clearing it the calls of one case would be
        // counted in the next.
        Main->Clear();
        HFCommitMode mode;
        mode.BlankHF = c.blank;
        mode.DesignMode = c.design;
        mode.HasQueue = c.queue;
        ASSERT_TRUE(HFCommit(*Main, HFValues{}, mode));
        // The settings are written in every mode, also when no call follows: nx, ny, HorizScale,
        // MosaicFlag, MosaicSize and WrapFlag.
        EXPECT_EQ(Settings().size(), 6u);
        EXPECT_EQ(Calls().size(), c.calls) << c.blank << c.design << c.queue;
    }
}

TEST_F(WizardCommits, DesignPaneCommitsSizeInflationAndItsStart)
{
    SizePaneNext();
    // The braces hold the height field's size, the ratio and whether the design map starts blank.
    // The last argument says whether a queue pane follows. Here 512 / 64 gives a map of 8 x 8, and
    // with no queue the commit starts the calculation itself.
    ASSERT_TRUE(DMSizeCommit(*Main, {512, 512, 64, false}, false));
    EXPECT_EQ(Settings(), (Lines{"Settings.DM.Algorithm = \"PeakDM\"", "Settings.DM.HF_in_DM = int 64",
                                 "Settings.DM.nx = int 8", "Settings.DM.ny = int 8",
                                 "Settings.HF.Algorithm = \"InflateDM64\""}));
    EXPECT_EQ(Calls(), (Lines{"Project.proj_Free()", "Project.proj_Init()", kRegSettings,
                              "Project.proj_RunThreadCalc(CalcID=int 1)"}));

    Main->Clear();
    SizePaneNext(1024, 2.0f);
    // A blank design map is made and opened for editing instead of being calculated. Its size is
    // 1024 / 64 = 16 by 960 / 64 = 15, and as one of its pixels covers 64 of the height field, its
    // scale is 2 x 64 = 128.
    ASSERT_TRUE(DMSizeCommit(*Main, {1024, 960, 64, true}, false));
    EXPECT_EQ(Calls(), (Lines{"Project.proj_Free()", "Project.proj_Init()", kRegSettings,
                              "Project.proj_RegClimateByID(CliID=byte 0)",
                              "MemberFunc.map.Init(pMap=Project.proj_GetMap_TP(MapName=\"DM\"), nx=int 16, ny=int 15, "
                              "MapType=int 10, HorizScale=float 128, WrapFlag=bool false)",
                              "View.view_EditMap(MapName=\"DM\")"}));

    // A size pane's settings follow the size the design map inflates to.
    Main->Clear();
    SizePaneNext(1000);
    // The size pane commits first and leaves 1000 x 992. The design pane then has to overwrite
    // those two entries where they stand, which is why they are still looked up at index 0 and 1.
    ASSERT_TRUE(HFCommit(*Main, HFValues{1000, 992, 10.0f, false, 512, false}, HFCommitMode{}));
    ASSERT_TRUE(DMSizeCommit(*Main, {1024, 960, 64, false}, true));
    const Lines settings = Settings();
    EXPECT_EQ(settings[0], "Settings.HF.nx = int 1024");
    EXPECT_EQ(settings[1], "Settings.HF.ny = int 960");

    Main->Clear();
    SizePaneNext();
    // With a queue behind it the pane stops after registering the settings. The queue starts the
    // calculation, and a start from here as well would run it twice.
    ASSERT_TRUE(DMSizeCommit(*Main, {512, 512, 32, false}, true));
    EXPECT_EQ(Calls(), (Lines{"Project.proj_Free()", "Project.proj_Init()", kRegSettings}));
}

TEST_F(WizardCommits, DesignPaneRefusesWhatItCannotInflate)
{
    SizePaneNext();
    // There is no inflation for a ratio of 48, so its algorithm name would be empty. The commit
    // has to refuse before it appends anything, or a half-made program would be left behind.
    EXPECT_FALSE(DMSizeCommit(*Main, {512, 512, 48, false}, false));
    EXPECT_TRUE(ErrorContains("invalid design map resolution"));
    EXPECT_TRUE(Calls().empty());
    Main->Clear(); // no size pane went before: its hand-over values are missing
    EXPECT_FALSE(DMSizeCommit(*Main, {512, 512, 64, false}, false));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WizardCommits, DesignParametersLeaveAnExistingMapsShapeAlone)
{
    DMParams p;
    int frac = 0, peak = 0;
    // Strength and shape at 100 give a fractal roughness of 100 and a peak roughness of 0, the two
    // values expected in the list below.
    DMRoughness(100, 100, frac, peak);
    p.FracRough = frac;
    p.PeakRough = peak;
    p.Climate = "Temperate";
    ASSERT_TRUE(DMParamsCommit(*Main, p));
    EXPECT_EQ(Settings(), (Lines{"Settings.DM.SeaLand = int 75", "Settings.DM.FlatSteep = int 50",
                                 "Settings.DM.FeatureScale = int 50", "Settings.DM.FracRough = int 100",
                                 "Settings.DM.PeakRough = int 0", "Settings.DM.Cliffs = int 50",
                                 "Settings.DM.Erosion = int 5", "Settings.DM.Lakes = int 25",
                                 "Settings.DM.Climate = \"Temperate\""}));
    Main->Clear();
    p.ExistingMap = true;
    p.Climate.clear();
    ASSERT_TRUE(DMParamsCommit(*Main, p));
    // A new map gets nine settings. With an existing map and an empty climate name five are left,
    // so that registering them cannot replace the stored shape of the map with the pane's
    // defaults.
    EXPECT_EQ(Settings().size(), 5u);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WizardCommits, FractalAndPerlinStartCodeTwoWithoutAQueue)
{
    // The size is passed as a power of two: 2 to the 9th is 512 in both directions.
    FractalWriteAutoCalc(*Main, 9);
    EXPECT_EQ(DumpLocals(*Main, "AutoCalc"),
              (Lines{"AutoCalc.ProjType = \"HF\"", "AutoCalc.HF.nx = int 512", "AutoCalc.HF.ny = int 512"}));
    ASSERT_TRUE(FractalCommit(*Main, FractalValues{}, false));
    EXPECT_EQ(Calls(), (Lines{"Project.proj_Free()", "Project.proj_Init()", kRegSettings,
                              "Project.proj_RunThreadCalc(CalcID=int 2)"}));
    EXPECT_EQ(Settings().front(), "Settings.HF.Algorithm = \"Fractal\"");

    Main->Clear();
    // The last argument stands for a queue behind the pane. The Perlin commit then stops after
    // free and init, because QueueCommit begins with the call that registers the settings.
    ASSERT_TRUE(PerlinCommit(*Main, PerlinValues{}, true));
    EXPECT_EQ(Calls(), (Lines{"Project.proj_Free()", "Project.proj_Init()"}));
    EXPECT_EQ(Settings(), (Lines{"Settings.HF.Algorithm = \"Perlin\"", "Settings.HF.Perlin.MeanAlt = float 0",
                                 "Settings.HF.Perlin.AltRange = float 500", "Settings.HF.Perlin.Persistence = float 0.42",
                                 "Settings.HF.Perlin.FeatureScale = float 0.2", "Settings.HF.Perlin.nOctaves = int 6"}));
}

TEST_F(WizardCommits, QueueRegistersItsFlagsAndStartsAutoComplete)
{
    // Writes one flag per step and always starts it as false. A later call replaces the whole
    // list, as the empty choice below shows.
    QueueWriteOps(*Main, {"GenDM", "GenHF"});
    EXPECT_EQ(DumpLocals(*Main, "AutoCalc"), (Lines{"AutoCalc.Ops.GenDM = bool false", "AutoCalc.Ops.GenHF = bool false"}));
    QueueWriteOps(*Main, {}); // an empty choice empties the list
    EXPECT_EQ(DumpLocals(*Main, "AutoCalc"), (Lines{"AutoCalc.Ops = []"}));
    ASSERT_TRUE(QueueCommit(*Main, {"GenDM", "GenHF"}));
    EXPECT_EQ(Calls(), (Lines{kRegSettings,
                              "Project.proj_RegSettings(ArgList=[\"temp-no-save.AutoCalc\", [GenDM=bool false, "
                              "GenHF=bool false]])",
                              "Project.proj_RunThreadCalc(CalcID=int 9)"}));
}

TEST_F(WizardCommits, CommandsAppendTheirCallsInOrder)
{
    // The expected list is compared as a whole, so a call that is missing, added or moved fails
    // the test. The settings and the climate come before the sub-sampling, and the map is shown
    // last, when it exists.
    ASSERT_TRUE(AppendDMfromHFCalls(*Main, 32));
    EXPECT_EQ(Calls(), (Lines{"Project.proj_RegSettings(ArgList=[\"DM\", Core.GetVar(VarName=\"Settings.DM\")])",
                              "Project.proj_RegClimate(CliName=Core.GetVar(VarName=\"Settings.DM.Climate\"))",
                              "Calc.calc_DM_CreateFromHF_SubSample(HF_in_DM=int 32)",
                              "View.view_ShowMap(MapName=\"DM\")"}));
    Main->Clear();
    ASSERT_TRUE(AppendModParamsCalls(*Main));
    EXPECT_EQ(Calls(), (Lines{"Project.proj_RegSettingsEx(ArgList=[DM=Core.GetVar(VarName=\"Settings.DM\")])",
                              "Calc.calc_DM_GenAuxLayers()", "View.view_ShowMap(MapName=\"DM\")"}));
}

TEST_F(WizardCommits, ABlankHeightfieldProgramMakesTheProject)
{
    HFValues v;
    // Width and height differ on purpose: with a square map a commit or a call that swapped the
    // two would go unnoticed.
    v.Nx = 256;
    v.Ny = 384;
    v.Scale = 2.0f;
    HFCommitMode mode;
    mode.BlankHF = true;
    ASSERT_TRUE(HFCommit(*Main, v, mode));
    ASSERT_TRUE(Group().InitMapList()); // as the program's start-up does
    // The second argument has the engine delete the program after the run, which the last check
    // confirms. Program and Main point to nothing from here on.
    ASSERT_TRUE(GetScriptEngine().ExecuteProgram("NewMapWizard", true)) << ::testing::PrintToString(Errors());
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetMap("HF", &pHF) && pHF);
    EXPECT_EQ(pHF->GetWidth(), 256);
    EXPECT_EQ(pHF->GetHeight(), 384);
    int32_t nx = 0;
    float scale = 0;
    // The variable called nx receives the height here, hence 384 and not 256.
    EXPECT_TRUE(Group().Settings().Get("HF.ny", VarID_int, &nx));
    EXPECT_EQ(nx, 384);
    EXPECT_TRUE(Group().Settings().Get("HF.HorizScale", VarID_float, &scale));
    EXPECT_FLOAT_EQ(scale, 2.0f);
    COrvelProgram* pGone = nullptr;
    EXPECT_FALSE(GetScriptEngine().GetProgram("NewMapWizard", &pGone));
}
