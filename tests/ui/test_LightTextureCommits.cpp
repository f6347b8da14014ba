// What the light-map and texture panes commit into block "main", and what
// they take from the hand-over list, compared as program dumps.
#include <gtest/gtest.h>

#include "CallListDump.h"
#include "ProjectTestEnv.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelProgram.h"
#include "ui/wizard/panes/LightTextureCommits.h"

using namespace m4tr::test;

namespace
{
// Fills plain value structs, passes them to the panes' commit, read and write functions, and
// compares the resulting block as dump text, so names, order and number format all count. The
// fixture creates a fresh program with a block "main" for each test and deletes it by name
// afterwards. Commits write under the local "Settings" and may append calls that register the
// settings and start a calculation. Tiling passed between panes travels in a second local,
// "AutoCalc", which the tests fill through Hand or let a pane function write.
class LightTextureCommits : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(GetScriptEngine().CreateProgram("LightTextureTest", &Program));
        ASSERT_TRUE(Program->GetOrCreateBlock("main", &Main));
    }
    void TearDown() override
    {
        GetScriptEngine().DeleteProgram("LightTextureTest");
        ProjectTest::TearDown();
    }
    // Looks the list up on each call and creates it when absent, so a test may delete "AutoCalc"
    // and simply go on handing values. A reference taken before such a deletion must not be used
    // after it.
    CVarList& AutoCalc()
    {
        CVar* pVar = nullptr;
        EXPECT_TRUE(Main->Locals().GetOrCreateEx(VarID_varlist, "AutoCalc", &pVar));
        return *pVar->GetList();
    }
    // The overload picks the type tag stored with the value, and the tag has to match what the
    // pointer points to.
    void Hand(const char* path, bool value) { ASSERT_TRUE(AutoCalc().AddValue(VarID_bool, path, &value)); }
    void Hand(const char* path, int32_t value) { ASSERT_TRUE(AutoCalc().AddValue(VarID_int, path, &value)); }

    // Both pointers are filled in by the engine and its program; the fixture deletes the program
    // by name, never through them.
    COrvelProgram* Program = nullptr;
    COrvelBlock* Main = nullptr;
};
} // namespace

TEST_F(LightTextureCommits, TheThreeLightPanesFillSettingsLMAndTheFirstStartsTheCalculation)
{
    LightMapValues sun;
    sun.Azim = 135.0f;
    LightMap2Values what;
    what.MosaicFlag = false; // no tile size then
    what.Ratio = 2;
    LMWaterValues water;
    water.AbsRGB[0] = 1.0f;
    ASSERT_TRUE(LightMapCommit(*Main, sun, false));
    ASSERT_TRUE(LightMap2Commit(*Main, what));
    ASSERT_TRUE(LMWaterCommit(*Main, water));
    // Azim=135, LM_in_HF=2 and the leading 1 of AbsRGB come from the values set above, the rest
    // are defaults. MosaicSize is absent because tiling is off. Three commits still give one
    // registration and one start, with the registration first.
    EXPECT_EQ(DumpBlock(*Main),
              "locals: Settings={LM={Sun=rgb(255,240,210), Amb=rgb(230,245,255), Spec=rgb(255,255,255), Azim=135, "
              "Elev=30, Brightness=1, SunAmbRatio=0.75, UseWM=true, ShadowFlag=true, SpecularFlag=true, "
              "RecalcShadowFlag=false, BumpMapping=false, MosaicFlag=false, LM_in_HF=2, AbsRGB=(1,50,100), "
              "DoFresnel=true, DefaultTx=1}}\n"
              "Project.proj_RegSettingsEx(Core.GetVar(VarName=\"Settings\"))\n"
              "Project.proj_RunThreadCalc(CalcID=6)\n");
}

// The last argument of the two commits tells them that a queue exists. The settings must still be
// written then, but no call may be added to the block.
TEST_F(LightTextureCommits, WithACalculationQueueThePanesOnlyWriteSettings)
{
    ASSERT_TRUE(LightMapCommit(*Main, LightMapValues{}, true));
    ASSERT_TRUE(TextureCommit(*Main, TextureValues{}, true));
    EXPECT_EQ(Main->Calls().nItems(), 0);
    EXPECT_TRUE(Main->Locals().ItemExistsA("Settings.LM.Sun"));
    EXPECT_TRUE(Main->Locals().ItemExistsA("Settings.TX.MaxRadAA"));
}

// Unlike the second light pane, which drops the size when tiling is off, the texture keeps
// MosaicSize=1024 beside MosaicFlag=false.
TEST_F(LightTextureCommits, TextureWritesItsTileSizeEvenWhenTilingIsOff)
{
    TextureValues tx;
    tx.MosaicFlag = false;
    tx.MosaicSize = 1024;
    tx.MaxRadAA = 0;
    tx.UseLM = false;
    ASSERT_TRUE(TextureCommit(*Main, tx, false));
    EXPECT_EQ(DumpBlock(*Main), "locals: Settings={TX={UseLM=false, UseTX=true, UseStrata=true, TX_in_HF=1, "
                                "MosaicFlag=false, MosaicSize=1024, MaxRadAA=0}}\n"
                                "Project.proj_RegSettingsEx(Core.GetVar(VarName=\"Settings\"))\n"
                                "Project.proj_RunThreadCalc(CalcID=7)\n");
}

// The hand-over list carries the size even with the flag off; it is for the reader to ignore it.
// Ratio travels under the name LM_in_HF.
TEST_F(LightTextureCommits, TheLightMapHandsItsTilingToTheTexture)
{
    LightMap2Values lm;
    lm.Ratio = 4;
    lm.MosaicFlag = false;
    lm.MosaicSize = 256;
    ASSERT_TRUE(LightMap2WriteAutoCalc(*Main, lm));
    EXPECT_EQ(DumpList(AutoCalc()), "LM={LM_in_HF=4, MosaicFlag=false, MosaicSize=256}");
}

// Sources of the texture's tiling in priority order; a source that is off
// leaves the tile size alone.
TEST_F(LightTextureCommits, TheTextureTakesItsTilingFromTheFirstSourceHandedOn)
{
    // The first three flags say which sources hand on a tiling, the last two what the texture must
    // end up with. In the second row LM is missing, so TN's 200 wins over AM's 300. In the last
    // row only HF is left and its flag is off, so the default 512 stays.
    const struct
    {
        bool lm, tn, am;
        bool mosaic;
        int size;
    } cases[] = {{true, true, true, true, 100}, {false, true, true, true, 200}, {false, false, true, true, 300},
                 {false, false, false, false, 512}};
    for (const auto& c : cases)
    {
        // Entries of the previous row would otherwise survive and win, such as LM's 100 in the
        // second row.
        Main->Locals().DeleteItemA("AutoCalc");
        Hand("HF.nx", int32_t(1000));
        Hand("HF.ny", int32_t(600));
        Hand("HF.MosaicFlag", false);
        Hand("HF.MosaicSize", int32_t(999)); // ignored while the flag is off
        if (c.am)
        {
            Hand("AM.MosaicFlag", true);
            Hand("AM.MosaicSize", int32_t(300));
        }
        if (c.tn)
        {
            Hand("TN.MosaicFlag", true);
            Hand("TN.MosaicSize", int32_t(200));
        }
        if (c.lm)
        {
            Hand("LM.MosaicFlag", true);
            Hand("LM.MosaicSize", int32_t(100));
            Hand("LM.LM_in_HF", int32_t(2));
        }
        TextureValues tx;
        const HandOver h = TextureReadAutoCalc(AutoCalc(), tx);
        EXPECT_TRUE(h.SizeKnown);
        EXPECT_EQ(h.nx, 1000);
        EXPECT_EQ(h.ny, 600);
        EXPECT_EQ(tx.MosaicFlag, c.mosaic) << c.lm << c.tn << c.am;
        EXPECT_EQ(tx.MosaicSize, c.size) << c.lm << c.tn << c.am;
        // Only LM hands on a ratio here, so without it the default 1 remains.
        EXPECT_EQ(tx.Ratio, c.lm ? 2 : 1);
    }
}

// AM is handed on first yet TN wins, so the order of adding does not matter. No HF size is in the
// list, hence SizeKnown is false.
TEST_F(LightTextureCommits, TheSecondLightPaneTakesTheNormalsTilingAndRatio)
{
    Hand("AM.MosaicFlag", true);
    Hand("AM.MosaicSize", int32_t(300));
    Hand("TN.MosaicFlag", true);
    Hand("TN.MosaicSize", int32_t(2048));
    Hand("TN.TN_in_HF", int32_t(4));
    LightMap2Values lm;
    const HandOver h = LightMap2ReadAutoCalc(AutoCalc(), lm);
    EXPECT_FALSE(h.SizeKnown);
    EXPECT_EQ(lm.MosaicSize, 2048);
    EXPECT_EQ(lm.Ratio, 4);
}

// Hiding the pane writes a top-level "LM" list, not Settings.LM, and adds no calls, so nothing is
// registered or started by it.
TEST_F(LightTextureCommits, TheWaterPaneLeavesItsValuesBesideTheSettingsOnHiding)
{
    ASSERT_TRUE(LMWaterWriteBlockVars(*Main, LMWaterValues{}));
    EXPECT_EQ(DumpBlock(*Main), "locals: LM={AbsRGB=(20,50,100), DoFresnel=true, DefaultTx=1}\n");
}
