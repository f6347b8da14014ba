// The attributes map of the project: tiling and block sizes, the run over
// the thread manager's workers (independent of their number and of the
// map's storage), the refusal of an invalid height field, what a success
// marks stale, and the calculation-thread step that runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/LocalSettings.h"
#include "app/ResourceLists.h"
#include "calc/derived/AttrGenMap.h"
#include "calc/derived/AttrPixel.h"
#include "calc/derived/TileJobs.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/steps/CalcSteps.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/CCalcThread.h"
#include "vars/SettingsTree.h"
#include "support/ProcessorCount.h"

using namespace m4tr::test;

namespace
{
// The rows agree with a block size of the longer side divided by 64, at least 1, before any
// halving, and with tile and grid counts rounded up, so that a partial tile or block at the edge
// still counts.
TEST(AttrTilePlan, TilesBlocksAndTheProgressGridFollowTheMapSize)
{
    // First row: 1000 / 64 gives blocks of 15, 1000 / 512 rounds up to 2 tiles, and 1000 / 15 and
    // 600 / 15 give a grid of 67 by 40. Last row: 4096 / 64 gives 64, more than the tile of 48, so
    // it is halved to 32; 4096 / 48 then rounds up to 86 tiles.
    const struct
    {
        int nx, ny, mosaicTile;
        AMTilePlan expected;
    } cases[] = {
        {1000, 600, 0, {512, 15, 2, 2, 67, 40}},
        {64, 64, 0, {512, 1, 1, 1, 64, 64}},
        {100, 30, 0, {512, 1, 1, 1, 100, 30}},
        {8192, 4096, 0, {512, 128, 16, 8, 64, 32}},
        {8192, 8192, 64, {64, 64, 128, 128, 128, 128}}, // 128 halved to the tile
        {4096, 4096, 48, {48, 32, 86, 86, 128, 128}},   // 64 halved once
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + ", tile " + std::to_string(c.mosaicTile));
        const AMTilePlan p = calc_AM_PlanTiles(c.nx, c.ny, c.mosaicTile);
        EXPECT_EQ(p.TileSize, c.expected.TileSize);
        EXPECT_EQ(p.BlockSize, c.expected.BlockSize);
        EXPECT_EQ(p.TilesX, c.expected.TilesX);
        EXPECT_EQ(p.TilesY, c.expected.TilesY);
        EXPECT_EQ(p.GridX, c.expected.GridX);
        EXPECT_EQ(p.GridY, c.expected.GridY);
    }
    // The second argument divides the block size: 128 / 4 is 32, while 2 / 4 would be 0 and is
    // held at 1.
    EXPECT_EQ(calc_AM_SurveyBlockSize(128, 4), 32);
    EXPECT_EQ(calc_AM_SurveyBlockSize(2, 4), 1);
    EXPECT_EQ(calc_AM_SurveyBlockSize(15, 1), 15);
}

// The project with its file formats (a mosaic attributes map needs one), on
// eight processors whatever the machine has.
class AttrGenMapTest : public ProjectFilesTest
{
protected:
    // 8 processors, whatever the machine has.
    m4tr::test::ProcessorCount Processors{8};
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        const bool on = true;
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on));
        // The registry passes the arguments first and the return variable second, the table's
        // function takes them the other way round, so the lambda swaps them. It captures the name
        // by value, because the loop variable is gone when a run makes the call.
        for (const char* name : {"calc.AM.GenMap", "calc.AM.GenTile"})
            Registry.Add(name, [name](CVar* pArgs, CVar* pRval) { return Calc_FindRow(name)->Fn(pRval, pArgs); });
        // These start at 0 by 0, as mere entries in the project's list. Terrain gives the input
        // maps their real size and type, and the attributes map is left for the run to build.
        for (const char* name : {"DM", "HF", "AM", "WM", "WS", "TX"})
            ASSERT_NE(MakeMap(name, 0, 0, MAPTYPE_HF), nullptr);
        // Two climates of three land types each, chosen by altitude, slope
        // and water, with noise, so that every input shows in the result.
        for (const char* name : {"Grass", "Rock"})
        {
            CClimate* pClimate = nullptr;
            ASSERT_TRUE(AddClimate(&pClimate));
            pClimate->Name = name;
            for (int i = 0; i < 3; ++i)
            {
                CLandType* pLT = nullptr;
                ASSERT_TRUE(pClimate->AddLandType(&pLT));
                // Red tells the land types apart (40, 100, 160) and green the climates, while blue
                // is 90 throughout. Any mean of these colours keeps a blue of 90, which the
                // progress grid test relies on.
                pLT->DisplayCol = colour{static_cast<uint8_t>(40 + 60 * i), static_cast<uint8_t>(name[0]), 90};
                pLT->RandAmp = 0.3f;
                pLT->Noise1Amp = 0.4f;
                pLT->Noise1Freq = 0.05f;
                pLT->Noise1nOct = 3;
            }
            CLandType* pLT = nullptr;
            // Added land types count from 1, because index 0 holds the placeholder.
            ASSERT_TRUE(pClimate->GetLandType(1, &pLT));
            pLT->MaxAltFlag = true;
            pLT->MaxAlt1 = 300.0f; // reversed on purpose
            pLT->MaxAlt2 = 250.0f;
            ASSERT_TRUE(pClimate->GetLandType(2, &pLT));
            pLT->Grad = 1.0f;
            ASSERT_TRUE(pClimate->GetLandType(3, &pLT));
            pLT->Water = 2.0f;
            // The climate just added is the last in the application's list. Adding it to the
            // project at once makes Grass climate 0 and Rock climate 1, the numbers used by the
            // design map and the codes.
            ASSERT_TRUE(Group().AddClimate(GetClimateCount() - 1));
        }
    }

    void TearDown() override
    {
        // The settings tree is not a member of the fixture, so the multithreading switch and the
        // thread limit could carry over to the next test if the branch stayed. A negative index
        // means that there is none.
        const int index = SettingsTree().FindItemA("Local");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
        ProjectFilesTest::TearDown();
    }

    // Limits the threads of the runs that follow. A failed ASSERT in a helper leaves only the
    // helper, and the calling test goes on.
    static void Workers(int32_t count)
    {
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &count));
    }

    // EXPECT is used because ASSERT cannot stand in a function that returns a value. Callers use
    // the pointer at once, so the name must be one that is in the list.
    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetMap(name, &pMap));
        return pMap;
    }

    // Hilly ground with a lake, climate 1 on the right half of the design map.
    void Terrain(int nx, int ny, bool water)
    {
        CMapWrap* pHF = Map("HF");
        pHF->FreeMap(true);
        ASSERT_TRUE(pHF->InitMap2(nx, ny, MAPTYPE_HF, 10.0f, false, MAPALLOC_RAM, 0));
        // Heights lie between 30 and 270. Over a full wave, about 90 pixels across, the ground
        // both drops below the water level of 120 and climbs past 250, where the upper altitude
        // ramp of land type 1 begins.
        m4tr::test::Fill(*pHF, [](int x, int y) { return 150.0f + 120.0f * std::sin(x * 0.07f) * std::cos(y * 0.05f); });
        CMapWrap* pDM = Map("DM");
        pDM->FreeMap(true);
        // One design pixel spans 8 height pixels a side: 1000 by 600 becomes 125 by 75, and 80
        // units a pixel against 10 keeps both maps over the same ground. The max keeps at least
        // one design pixel on very small maps.
        ASSERT_TRUE(pDM->InitMap2(std::max(nx / 8, 1), std::max(ny / 8, 1), MAPTYPE_DM, 80.0f, false, MAPALLOC_RAM, 0));
        const DMPixel zero;
        for (int y = 0; y < pDM->GetHeight(); ++y)
            for (int x = 0; x < pDM->GetWidth(); ++x)
                ASSERT_TRUE(pDM->SetPixel(x, y, &zero));
        for (int y = 0; y < pDM->GetHeight(); ++y)
            for (int x = pDM->GetWidth() / 2; x < pDM->GetWidth(); ++x)
            {
                DMPixel px;
                px.Climate = 1;
                ASSERT_TRUE(pDM->SetPixel(x, y, &px));
            }
        if (!water)
            return;
        CMapWrap* pWM = Map("WM");
        pWM->FreeMap(true);
        ASSERT_TRUE(pWM->InitMap2(nx, ny, MAPTYPE_WM, 10.0f, false, MAPALLOC_RAM, 0));
        CMapWrap* pWS = Map("WS");
        pWS->FreeMap(true);
        ASSERT_TRUE(pWS->InitMap2(nx, ny, MAPTYPE_HF, 10.0f, false, MAPALLOC_RAM, 0));
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                uint8_t px[8] = {};
                px[2] = 90; // water table: wet, so interpolation carries the level
                const float level = 120.0f;
                // The pixel is passed as raw bytes with the level as a float in bytes 4 to 7;
                // memcpy puts it there without breaking the aliasing rules.
                std::memcpy(px + 4, &level, sizeof level);
                ASSERT_TRUE(pWM->SetPixel(x, y, px));
                // The value grows with x, from 0 to 0.95 over 96 columns, so a lookup in the wrong
                // column reads something else.
                const float salt = x * 0.01f;
                ASSERT_TRUE(pWS->SetPixel(x, y, &salt));
            }
    }

    // The error reports so far, for a failure's message.
    std::string Reports()
    {
        std::string all;
        for (const std::string& e : Errors())
            all += e + "\n";
        return all;
    }

    // Sets the number of attributes pixels along each side of a height pixel: with 3, a height
    // field of 96 by 80 gives a map of 288 by 240.
    void Ratio(int32_t ratio) { ASSERT_TRUE(Group().Settings().Set("AM.AM_in_HF", VarID_int, &ratio)); }

    // Reads row by row, so pixel x, y stands at y * width + x, which the per-pixel tests count on.
    // The result is a copy and outlasts the next run over the same map.
    static std::vector<uint16_t> Codes(CMapWrap& am)
    {
        std::vector<uint16_t> codes;
        for (int y = 0; y < am.GetHeight(); ++y)
            for (int x = 0; x < am.GetWidth(); ++x)
            {
                uint16_t code = 0;
                EXPECT_TRUE(am.GetPixel(x, y, &code));
                codes.push_back(code);
            }
        return codes;
    }

    // Every land type of both climates occurs, and no pixel lacks one.
    static void ExpectEveryLandType(const std::vector<uint16_t>& codes)
    {
        // A code holds the climate in its low byte and the land type in its high byte: climate 1
        // with land type 2 is 513.
        for (int cli = 0; cli < 2; ++cli)
            for (int lt = 1; lt <= 3; ++lt)
                EXPECT_NE(std::find(codes.begin(), codes.end(), uint16_t(cli + 256 * lt)), codes.end())
                    << "climate " << cli << ", land type " << lt;
        for (uint16_t code : codes)
            ASSERT_NE(code >> 8, 0);
    }
};

TEST_F(AttrGenMapTest, AThousandBySixHundredMapRunsOnAGridOfItsBlocks)
{
    // The tile border at 512 falls inside a block of 15 in both directions, yet the grid must
    // still have one cell for each block.
    Terrain(1000, 600, false);
    ASSERT_TRUE(calc_AM_GenMap(Group())) << Reports();
    CMapWrap* pAM = Map("AM");
    ASSERT_EQ(pAM->GetWidth(), 1000);
    ASSERT_EQ(pAM->GetHeight(), 600);
    ExpectEveryLandType(Codes(*pAM));
    CVar* pGridVar = nullptr;
    ASSERT_TRUE(Group().WorkList().GetItem("ProgressGridMap", &pGridVar));
    auto* pGrid = static_cast<CMapWrap*>(pGridVar->GetDataPtr());
    ASSERT_NE(pGrid, nullptr);
    EXPECT_EQ(pGrid->GetWidth(), 67);
    EXPECT_EQ(pGrid->GetHeight(), 40);
    // Every block ended in the mean colour of its samples, none in red.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 67; ++x)
        {
            colour c{};
            ASSERT_TRUE(pGrid->GetPixel(x, y, &c));
            ASSERT_EQ(c.b, 90) << x << ", " << y;
        }
    // The workers only read the land types: the reversed pair was put in
    // order before they started.
    CClimate* pClimate = nullptr;
    CLandType* pLT = nullptr;
    ASSERT_TRUE(Group().GetClimate(0, &pClimate));
    ASSERT_TRUE(pClimate->GetLandType(1, &pLT));
    // SetUp stored 300 and 250. The exchange shows in the project's own land type, so the run
    // changes its input here and not a private copy.
    EXPECT_EQ(pLT->MaxAlt1, 250.0f);
    EXPECT_EQ(pLT->MaxAlt2, 300.0f);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AttrGenMapTest, OneWorkerAndAllWorkersMakeTheSameMapWithTheSurvey)
{
    Terrain(96, 80, true);
    Ratio(3);
    Workers(1);
    ASSERT_TRUE(calc_AM_GenMap(Group())) << Reports();
    CMapWrap* pAM = Map("AM");
    ASSERT_EQ(pAM->GetWidth(), 288);
    ASSERT_EQ(pAM->GetHeight(), 240);
    const std::vector<uint16_t> one = Codes(*pAM);
    ExpectEveryLandType(one);
    // The log entry proves that the survey took place, so the comparison with eight workers covers
    // it as well.
    EXPECT_TRUE(LogContains("Completed survey AM"));

    Workers(8);
    ASSERT_TRUE(calc_AM_GenMap(Group())) << Reports();
    EXPECT_EQ(Codes(*Map("AM")), one);
    EXPECT_TRUE(Errors().empty());
}

// 1300 / 64 gives the blocks of 20. The one over columns 500 to 519 is cut at 512 and the one over
// 1020 to 1039 at 1024, so tiles that begin or end inside a block are compared too.
TEST_F(AttrGenMapTest, TheTilesNoiseByBandsChoosesAsEveryPixelAlone)
{
    // Blocks of 20 (two bands of rows each), split by the tiles at 512 and
    // 1024, and two noise terms that decide between land types of equal base.
    Terrain(1300, 70, true);
    for (int cli = 0; cli < 2; ++cli)
    {
        CClimate* pClimate = nullptr;
        ASSERT_TRUE(Group().GetClimate(cli, &pClimate));
        for (int lt = 1; lt <= 3; ++lt)
        {
            CLandType* pLT = nullptr;
            ASSERT_TRUE(pClimate->GetLandType(lt, &pLT));
            // These amplitudes are far above the 0.4 of SetUp, so a small difference between the
            // two ways of making noise can change the winning land type and show up in the code.
            pLT->Noise1Amp = 2.0f;
            pLT->Noise2Amp = 1.5f;
            pLT->Noise2Freq = 0.13f;
            pLT->Noise2nOct = 5;
        }
    }
    ASSERT_TRUE(calc_AM_GenMap(Group())) << Reports();
    const std::vector<uint16_t> codes = Codes(*Map("AM"));
    ExpectEveryLandType(codes);
    int mismatches = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 1300; ++x)
        {
            uint16_t alone = 0;
            ASSERT_TRUE(calc_AM_GenPixel(Group(), x, y, &alone, Map("DM"), Map("HF"), Map("WM"), Map("WS")));
            // The short circuit raises the counter only when the codes differ. It goes on counting
            // past 3, while only the first three positions are printed.
            if (alone != codes[static_cast<size_t>(y * 1300 + x)] && ++mismatches <= 3)
                ADD_FAILURE() << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(AttrGenMapTest, RowsChooseAsEveryPixelAloneWithEveryTermOfTheScore)
{
    // Rows of blocks score each land type along the row: lower and upper
    // altitude ramps together, curvature, a disabled land type and one that
    // no pixel of some rows may take must choose as each pixel alone does.
    Terrain(1300, 70, true);
    for (int cli = 0; cli < 2; ++cli)
    {
        CClimate* pClimate = nullptr;
        ASSERT_TRUE(Group().GetClimate(cli, &pClimate));
        CLandType* pLT = nullptr;
        ASSERT_TRUE(pClimate->GetLandType(1, &pLT));
        // Land type 1 already has an upper ramp of 250 to 300 from SetUp; with this lower one of
        // 60 to 160 a pixel has to pass both.
        pLT->MinAltFlag = true;
        pLT->MinAlt1 = 60.0f;
        pLT->MinAlt2 = 160.0f;
        ASSERT_TRUE(pClimate->GetLandType(2, &pLT));
        pLT->Curv = 40.0f;
        pLT->MaxAltFlag = true;
        // Equal ends make a ramp of no width, the case in which a formula dividing by the width
        // would divide by zero.
        pLT->MaxAlt1 = 200.0f;
        pLT->MaxAlt2 = 200.0f;
        ASSERT_TRUE(pClimate->GetLandType(3, &pLT));
        // Climate 1 loses its third land type, so code 769 must not be expected and
        // ExpectEveryLandType would fail in this test.
        pLT->Enabled = cli == 0;
    }
    ASSERT_TRUE(calc_AM_GenMap(Group())) << Reports();
    const std::vector<uint16_t> codes = Codes(*Map("AM"));
    int mismatches = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 1300; ++x)
        {
            uint16_t alone = 0;
            ASSERT_TRUE(calc_AM_GenPixel(Group(), x, y, &alone, Map("DM"), Map("HF"), Map("WM"), Map("WS")));
            if (alone != codes[static_cast<size_t>(y * 1300 + x)] && ++mismatches <= 3)
                ADD_FAILURE() << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(mismatches, 0);
    // Each of the land types so limited still wins somewhere.
    for (uint16_t code : {uint16_t(0 + 256 * 1), uint16_t(0 + 256 * 2), uint16_t(1 + 256 * 2)})
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
}

TEST_F(AttrGenMapTest, AMosaicAttributesMapEqualsTheOneInMemory)
{
    Terrain(120, 72, true);
    ASSERT_TRUE(calc_AM_GenMap(Group())) << Reports();
    const std::vector<uint16_t> ram = Codes(*Map("AM"));
    // If the first map were a mosaic too, the comparison below would say nothing about storage.
    ASSERT_FALSE(Map("AM")->IsMosaic());

    ASSERT_TRUE(Group().SetProjectPath((Root() / "P" / "T.proj").string().c_str()));
    const bool mosaic = true;
    // Tiles of 32 do not divide 120 by 72: the map needs 4 by 3 of them, the last column 24 pixels
    // wide and the last row 8 high, so partial tiles are compared as well.
    const int32_t tile = 32;
    ASSERT_TRUE(Group().Settings().Set("AM.MosaicFlag", VarID_bool, &mosaic));
    ASSERT_TRUE(Group().Settings().Set("AM.MosaicSize", VarID_int, &tile));
    ASSERT_TRUE(calc_AM_GenMap(Group())) << Reports();
    ASSERT_TRUE(Map("AM")->IsMosaic());
    EXPECT_EQ(Codes(*Map("AM")), ram);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AttrGenMapTest, AnInvalidHeightFieldIsRefusedWithAWarningAndTheOldMapKept)
{
    Terrain(32, 32, false);
    ASSERT_TRUE(calc_AM_GenMap(Group())) << Reports();
    const std::vector<uint16_t> before = Codes(*Map("AM"));
    // Only the flag changes and the heights stay as they were, so the refusal has to come from the
    // flag.
    Map("HF")->SetMapFlag(MAPFLAG_INVALID, true);
    EXPECT_FALSE(calc_AM_GenMap(Group()));
    const auto boxes = Env.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Heightfield data has been invalidated\r\nPlease re-calculate map before proceeding");
    // The icon constants share bits, so the masked style is compared with the full value; a test
    // for non-zero would accept another icon.
    EXPECT_EQ(boxes[0].Style & platform::MB_ICONWARNING, platform::MB_ICONWARNING);
    ASSERT_TRUE(Map("AM")->IsInitialised());
    EXPECT_EQ(Codes(*Map("AM")), before);
    EXPECT_FALSE(Map("HF")->GetBusyFlag());
}

TEST_F(AttrGenMapTest, SuccessMarksTheTextureAndAlphaMapsStaleAndRecordsTheStep)
{
    Terrain(32, 32, false);
    ASSERT_TRUE(MakeMap("TX", 8, 8, MAPTYPE_RGB));
    ASSERT_TRUE(MakeMap("AlphaA", 8, 8, MAPTYPE_BYTE));
    ASSERT_TRUE(MakeMap("AlphaB", 8, 8, MAPTYPE_BYTE));
    ASSERT_TRUE(MakeMap("Other", 8, 8, MAPTYPE_BYTE));
    // The list names two maps that exist and one that does not: the run has to pass over Missing
    // and still succeed. Other exists but is not listed, so it must stay valid.
    CVar* pImages = nullptr;
    ASSERT_TRUE(Group().Settings().List().CreateEx(VarID_varlist, "Alpha.Images", &pImages));
    ASSERT_TRUE(pImages->GetList()->Create(VarID_string, "AlphaA"));
    ASSERT_TRUE(pImages->GetList()->Create(VarID_string, "AlphaB"));
    ASSERT_TRUE(pImages->GetList()->Create(VarID_string, "Missing"));

    ASSERT_TRUE(calc_AM_GenMap(Group())) << Reports();
    for (const char* name : {"TX", "AlphaA", "AlphaB"})
        EXPECT_TRUE(Map(name)->GetMapFlag(MAPFLAG_INVALID)) << name;
    EXPECT_FALSE(Map("Other")->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_TRUE(Group().Settings().GetOpFlag("GenAM"));
    bool dirty = false;
    EXPECT_TRUE(Group().Settings().Get("Alpha.TypeListIsDirty", VarID_bool, &dirty));
    EXPECT_TRUE(dirty);
    CMapWrap* pAM = Map("AM");
    EXPECT_TRUE(pAM->GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(pAM->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_TRUE(pAM->GetMapFlag(MAPFLAG_MODIFIED));
    for (const char* name : {"DM", "HF", "AM"})
        EXPECT_FALSE(Map(name)->GetBusyFlag()) << name;
    // Starting at -1 makes a value that was never filled in fail the range check.
    float seconds = -1.0f;
    EXPECT_TRUE(Group().Settings().Get("CalcTimers.AM.GenMap", VarID_float, &seconds));
    EXPECT_GE(seconds, 0.0f);
}

TEST_F(AttrGenMapTest, ABusyMapOrAMissingTileFunctionFailsAndFreesNothingTaken)
{
    Terrain(32, 32, false);
    // The test itself holds this flag, in place of another user of the map, and clears it
    // afterwards so that the second failure has a different cause.
    ASSERT_TRUE(Map("DM")->SetBusyFlag(true));
    EXPECT_FALSE(calc_AM_GenMap(Group()));
    EXPECT_TRUE(HasError("calc_AM_GenMap error\r\n - Design map is busy"));
    Map("DM")->SetBusyFlag(false);
    EXPECT_FALSE(Map("HF")->GetBusyFlag());

    // While this registry lives, the lookup of the tile function finds nothing. That failure comes
    // from a later stage than the busy check, so the flags of all three maps are checked for
    // release.
    FakeRegistry empty; // no tile function
    EXPECT_FALSE(calc_AM_GenMap(Group()));
    EXPECT_TRUE(HasError("calc_AM_GenMap2 error\r\n - Cannot retrieve tile function)"));
    EXPECT_FALSE(Map("AM")->IsInitialised());
    for (const char* name : {"DM", "HF", "AM"})
        EXPECT_FALSE(Map(name)->GetBusyFlag()) << name;
}

// The list grows item by item, and each call must stop at the first item still lacking. The steps
// follow the order of the function's own checks, so moving one changes the message to expect.
TEST_F(AttrGenMapTest, TheTileFunctionChecksItsTileInfoList)
{
    Terrain(16, 16, false);
    const HostFnRow* pRow = Calc_FindRow("calc.AM.GenTile");
    ASSERT_NE(pRow, nullptr);
    CVar rval;
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    CVar args;
    ASSERT_TRUE(args.Create(VarID_varlist, "tile"));
    CVarList& l = *args.GetList();
    // Each refusal reports its own reason last.
    const auto fails = [&](const char* reason) {
        // The count proves that this very call added a report. The same reason is expected more
        // than once, so an older message could otherwise pass for a new one.
        const size_t before = Errors().size();
        EXPECT_FALSE(pRow->Fn(&rval, &args)) << reason;
        const auto errors = Errors();
        ASSERT_GT(errors.size(), before) << reason;
        EXPECT_EQ(errors.back(), std::string("qelfunc_calc_AM_GenTile error\r\n - ") + reason);
    };
    EXPECT_FALSE(pRow->Fn(&rval, nullptr));
    EXPECT_TRUE(HasError("qelfunc_calc_AM_GenTile error\r\n - invalid arg list handle"));
    fails("cannot retrieve attributes map");
    CVar* pVar = nullptr;
    CMapWrap am;
    ASSERT_TRUE(am.InitMap(16, 16, MAPTYPE_AM));
    ASSERT_TRUE(l.CreateEx(VarID_map, "maps.pAM", &pVar));
    // The map is attached by address, so what the tile writes can be read back through am.
    pVar->AttachData(&am, true, false);
    fails("cannot retrieve heightfield");
    ASSERT_TRUE(l.CreateEx(VarID_map, "maps.pHF", &pVar));
    pVar->AttachData(Map("HF"), true, false);
    fails("cannot retrieve area.x1");
    // x1 must not exceed x2, and both ends belong to the tile: once x2 becomes 15, columns 5 to 15
    // make 11.
    const int32_t x1 = 5, x2 = 4, y1 = 0, y2 = 15;
    ASSERT_TRUE(l.AddValue(VarID_int, "area.x1", &x1));
    ASSERT_TRUE(l.AddValue(VarID_int, "area.x2", &x2));
    ASSERT_TRUE(l.AddValue(VarID_int, "area.y1", &y1));
    ASSERT_TRUE(l.AddValue(VarID_int, "area.y2", &y2));
    fails("invalid x1/x2 coords");
    const int32_t wide = 15;
    ASSERT_TRUE(l.SetItemValueA("area.x2", VarID_int, &wide));
    // No climate or land type of the project gives this code, so a pixel that still holds it was
    // not written. It is set before the refusals to show that none of them writes.
    const uint16_t marker = 0xBEEF;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_TRUE(am.SetPixel(x, y, &marker));
    fails("invalid run context");

    // Counters named by address, as a script could write them, are refused
    // whether they come as the old four items or in place of the run's id.
    uint64_t count = 0, maximum = 100;
    int32_t sleepCount = 0, sleepMax = 256;
    const char* names[] = {"prog.pProgCnt64", "prog.pProgMax64", "prog.pSleepCnt32", "prog.pSleepMax32"};
    void* pointers[] = {&count, &maximum, &sleepCount, &sleepMax};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(l.AddValue(VarID_voidptr, names[i], &pointers[i]));
    fails("invalid run context");
    ASSERT_TRUE(l.AddValue(VarID_voidptr, "prog.RunID", &pointers[0]));
    fails("invalid run context");
    EXPECT_EQ(count, 0u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint16_t code = 0;
            ASSERT_TRUE(am.GetPixel(x, y, &code));
            ASSERT_EQ(code, marker) << x << ", " << y;
        }

    // The pointer has to go first, since the real id is added under the same name.
    ASSERT_TRUE(l.DeleteItemA("prog.RunID"));
    // The id counts only while this object lives, so it stays in scope until the tile has run and
    // the counters are read.
    const CTileRun run(Group(), 100, 256);
    const int32_t id = run.Id();
    ASSERT_TRUE(l.AddValue(VarID_int, "prog.RunID", &id));
    fails("cannot retrieve params.AM_in_HF");
    const int32_t one = 1;
    ASSERT_TRUE(l.AddValue(VarID_int, "params.AM_in_HF", &one));
    fails("cannot retrieve params.BlockSize");
    ASSERT_TRUE(l.AddValue(VarID_int, "params.BlockSize", &one));

    // With a live run the tile calculates exactly its own columns.
    EXPECT_TRUE(pRow->Fn(&rval, &args)) << Reports();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint16_t code = 0;
            ASSERT_TRUE(am.GetPixel(x, y, &code));
            ASSERT_EQ(code == marker, x < 5) << x << ", " << y;
        }
    EXPECT_EQ(run.Counters().ProgCnt.load(), 11u * 16u); // one block per pixel
    EXPECT_EQ(count, 0u); // the addresses in the list were never written
}

TEST_F(AttrGenMapTest, TheAttributesStepRunsFromTheCalculationThread)
{
    ASSERT_TRUE(CALC_RegisterMainSteps());
    Terrain(40, 24, false);
    ASSERT_TRUE(Group().Calc().Begin(CALC_AM_GENMAP));
    // Begin only starts the step and Join waits for the thread to end, so the steps are
    // unregistered and the results read after it, not before.
    Group().Calc().Join();
    CALC_UnregisterMainSteps();
    EXPECT_FALSE(ErrorContains("not available"));
    EXPECT_TRUE(Errors().empty());
    ASSERT_TRUE(Map("AM")->IsInitialised());
    EXPECT_EQ(Map("AM")->GetWidth(), 40);
    EXPECT_TRUE(Group().Settings().GetOpFlag("GenAM"));

    // The project saves and reopens with the same attributes map.
    const auto am = Codes(*Map("AM"));
    const std::string path = (Root() / "P" / "T.proj").string();
    std::filesystem::create_directories(Root() / "P");
    ASSERT_TRUE(Group().SaveGroupAs(path.c_str())) << Reports();
    // Freeing the project and finding the map empty proves that the codes compared at the end were
    // read back from the saved files.
    ASSERT_TRUE(Group().FreeGroup(true));
    EXPECT_FALSE(Map("AM")->IsInitialised());
    ASSERT_TRUE(Group().OpenGroup(path.c_str())) << Reports();
    ASSERT_TRUE(Map("AM")->IsInitialised());
    EXPECT_EQ(Map("AM")->GetMapType(), MAPTYPE_AM);
    EXPECT_EQ(Codes(*Map("AM")), am);
}
} // namespace
