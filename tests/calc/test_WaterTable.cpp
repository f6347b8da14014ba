// The water table and salinity: the initial table, the neighbour candidates,
// salinity from the sea, an abort, clearing the table again, and the sweeps
// split into bands on several workers against the plain sweeps.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <vector>

#include "AbortingProgressWindow.h"
#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "app/LocalSettings.h"
#include "calc/water/WaterPixels.h"
#include "calc/water/WaterTable.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/CWaterBody.h"
#include "vars/SettingsTree.h"
#include "support/ProcessorCount.h"

using namespace m4tr::test;

namespace
{
// Making the test and salinity maps afresh needs the map formats of the
// project-files fixture.
class WaterTableTest : public ProjectFilesTest
{
protected:
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        ASSERT_TRUE(Group().InitGroup());
    }
    void Maps(int nx, int ny, float scale = 10.0f)
    {
        // A case of a table starts from fresh maps.
        for (const char* name : {"DM", "HF", "WM", "AuxWM", "WS"})
        {
            CMapWrap* pMap = nullptr;
            if (GetMap(name, &pMap) && pMap && pMap->IsInitialised())
                pMap->FreeMap(true);
        }
        HF = MakeMap("HF", nx, ny, MAPTYPE_HF);
        WM = MakeMap("WM", nx, ny, MAPTYPE_WM);
        WS = MakeMap("WS", nx, ny, MAPTYPE_HF);
        ASSERT_TRUE(HF && WM && WS);
        for (CMapWrap* m : {HF, WM, WS})
        {
            ASSERT_TRUE(m->SetHorizScale(scale));
            m->SetWrapFlag(false);
        }
    }
    // One key of the settings list "WM.Wtable".
    template <typename T>
    void Wtable(const char* key, VarID id, T value)
    {
        ASSERT_TRUE(Group().Settings().List().SetItemValueA((std::string("WM.Wtable.") + key).c_str(), id, &value));
    }
    void Water(int x, int y, uint16_t id, uint8_t type, float level)
    {
        const WMPixel px{id, type, 0, level};
        ASSERT_TRUE(WM->SetPixel(x, y, &px));
    }
    void Dry()
    {
        for (int y = 0; y < WM->GetHeight(); ++y)
            for (int x = 0; x < WM->GetWidth(); ++x)
                Water(x, y, 0, WATER_NONE, 0.0f);
    }
    WMPixel At(int x, int y)
    {
        WMPixel px;
        EXPECT_TRUE(WM->GetPixel(x, y, &px));
        return px;
    }
    float Salinity(int x, int y)
    {
        float s = 0.0f;
        EXPECT_TRUE(WS->GetPixel(x, y, &s));
        return s;
    }
    void AddBody(int id, uint8_t type)
    {
        CWaterBody* pWB = nullptr;
        ASSERT_TRUE(Group().WBL_AddWB(id, &pWB));
        pWB->Type = type;
    }
    int Count(uint8_t type)
    {
        int n = 0;
        for (int y = 0; y < WM->GetHeight(); ++y)
            for (int x = 0; x < WM->GetWidth(); ++x)
                n += At(x, y).Type == type;
        return n;
    }

    CMapWrap* HF = nullptr;
    CMapWrap* WM = nullptr;
    CMapWrap* WS = nullptr;
};

float Slope(int x, int y)
{
    return 3.0f * x - 2.0f * y + 5.0f * std::sin(x * 0.7f + y * 0.3f);
}

TEST_F(WaterTableTest, NoIterationsModelNothingAndStillSucceed)
{
    Maps(16, 12);
    m4tr::test::Fill(*HF, Slope);
    Wtable("nIter", VarID_int, int32_t{0});
    ASSERT_TRUE(MapGroup_WM_FloodWaterTable(Group()));
    EXPECT_EQ(Count(WATER_NONE), 16 * 12);
    EXPECT_TRUE(Group().Settings().GetOpFlag("WaterTable"));
}

TEST_F(WaterTableTest, OneIterationOnADryMapPutsTheTableAtMaxDepthUnderEveryPixel)
{
    Maps(21, 13);
    m4tr::test::Fill(*HF, Slope);
    Wtable("nIter", VarID_int, int32_t{1});
    Wtable("Wtable.MaxDepth", VarID_float, 2.5f);
    ASSERT_TRUE(MapGroup_WM_FloodWaterTable(Group()));
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 21; ++x)
        {
            const WMPixel px = At(x, y);
            ASSERT_EQ(px.Type, WATER_TABLE) << x << ", " << y;
            EXPECT_EQ(px.WaterBodyID, 0);
            EXPECT_FLOAT_EQ(px.Level, Alt(*HF, x, y) - 2.5f) << x << ", " << y;
        }
    EXPECT_TRUE(Group().Settings().GetOpFlag("WaterTable"));
    EXPECT_TRUE(Group().Settings().Exists("CalcTimers.WM.FloodWtable"));
    EXPECT_FALSE(WS->IsInitialised()); // no salinity asked for
    EXPECT_TRUE(Errors().empty());
}

// A lake beside a pixel 2 m higher, everything else high ground whose water
// can only fall towards that pixel: the pixel takes the lake's candidate.
TEST_F(WaterTableTest, ALakeNeighbourRaisesTheTableByRiseLessTheLossOfItsDistance)
{
    const struct
    {
        const char* Name;
        int LakeX;
        int LakeY;
        float Factor;
    } cases[] = {{"beside (N0)", 0, 1, 1.0f}, {"diagonal (N1, N2)", 0, 0, 1.414f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Maps(2, 2);
        Group().WBL_FreeList();
        m4tr::test::Fill(*HF, [&](int x, int y) { return x == c.LakeX && y == c.LakeY ? 0.0f : x == 1 && y == 1 ? 2.0f : 1000.0f; });
        Dry();
        Water(c.LakeX, c.LakeY, 3, WATER_LAKE, 1.0f);
        Wtable("nIter", VarID_int, int32_t{1});
        Wtable("Wtable.RiseParam", VarID_float, 1.5f);
        Wtable("Wtable.LossParam", VarID_float, 50.0f); // 0.5 m per 10 m pixel
        ASSERT_TRUE(MapGroup_WM_FloodWaterTable(Group()));
        const WMPixel px = At(1, 1);
        EXPECT_EQ(px.Type, WATER_TABLE);
        EXPECT_EQ(px.WaterBodyID, 3);
        EXPECT_NEAR(px.Level, 1.0f + 2.0f * 1.5f - c.Factor * 0.5f, 1e-4);
        // The lake keeps its water.
        EXPECT_EQ(At(c.LakeX, c.LakeY).Type, WATER_LAKE);
        EXPECT_EQ(At(c.LakeX, c.LakeY).Level, 1.0f);
        ASSERT_TRUE(Group().Settings().Delete("WM.Wtable"));
    }
}

TEST_F(WaterTableTest, SalinitySpreadsFromTheSeaAndFadesInland)
{
    Maps(24, 8);
    m4tr::test::Fill(*HF, [](int x, int) { return x < 4 ? -5.0f : 0.5f * x; });
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            Water(x, y, 1, WATER_SEA, 0.0f);
    AddBody(1, WATER_SEA);
    Wtable("nIter", VarID_int, int32_t{2});
    Wtable("Salin.EnableFlag", VarID_bool, true);
    Wtable("Salin.LossParam", VarID_float, 500.0f); // 5 points per pixel
    ASSERT_TRUE(MapGroup_WM_FloodWaterTable(Group()));
    ASSERT_TRUE(WS->IsInitialised());
    EXPECT_FLOAT_EQ(Salinity(0, 3), 1.0f);
    EXPECT_GT(Salinity(4, 3), 0.0f);
    EXPECT_LT(Salinity(4, 3), 1.0f);
    EXPECT_LT(Salinity(20, 3), Salinity(4, 3));
    EXPECT_FALSE(WS->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_FALSE(LogContains("The salinity map is empty."));
}

TEST_F(WaterTableTest, SalinityNeedsASeaBodyAndAnEmptySalinityMapIsOfferedForClosing)
{
    Maps(8, 8);
    m4tr::test::Fill(*HF, 3.0f);
    Wtable("nIter", VarID_int, int32_t{1});
    Wtable("Salin.EnableFlag", VarID_bool, true);
    // A lake only: salinity is switched off, the map freed.
    AddBody(2, WATER_LAKE);
    ASSERT_TRUE(MapGroup_WM_FloodWaterTable(Group()));
    EXPECT_FALSE(WS->IsInitialised());
    EXPECT_FALSE(LogContains("The salinity map is empty."));

    // A sea body without sea water: the map stays all zero, and the default
    // answer closes it.
    AddBody(3, WATER_SEA);
    ASSERT_TRUE(MapGroup_WM_FloodWaterTable(Group()));
    EXPECT_TRUE(LogContains("Query: 'The salinity map is empty."));
    EXPECT_TRUE(LogContains("Do you want to close this map and free memory?' returned IDYES"));
    EXPECT_FALSE(WS->IsInitialised());
}

TEST_F(WaterTableTest, AnAbortRemovesTheTableAndInvalidatesTheSalinity)
{
    Maps(32, 32);
    m4tr::test::Fill(*HF, [](int x, int y) { return x < 3 ? -5.0f : Slope(x, y) + 200.0f; });
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 3; ++x)
            Water(x, y, 1, WATER_SEA, 0.0f);
    Water(20, 20, 2, WATER_LAKE, 50.0f);
    AddBody(1, WATER_SEA);
    Wtable("nIter", VarID_int, int32_t{3});
    Wtable("Salin.EnableFlag", VarID_bool, true);
    // The user cancels as the second iteration begins (level 9 of 24).
    AbortingProgressWindow window(Group(), "Flooding water table (level 9 of");
    Shell.Progress = &window;
    EXPECT_FALSE(MapGroup_WM_FloodWaterTable(Group()));
    Shell.Progress = &Progress;
    EXPECT_TRUE(window.Cancelled);
    EXPECT_EQ(Count(WATER_TABLE), 0);
    EXPECT_EQ(Count(WATER_SEA), 3 * 32);
    EXPECT_EQ(At(20, 20).Type, WATER_LAKE);
    // Salinity had been written from the sea before the abort.
    ASSERT_TRUE(WS->IsInitialised());
    EXPECT_TRUE(WS->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_FALSE(Group().Settings().GetOpFlag("WaterTable"));
}

TEST_F(WaterTableTest, ClearingDriesTheTableAndLeavesSeaAndLakes)
{
    Maps(6, 4);
    Water(0, 0, 1, WATER_SEA, 0.0f);
    Water(1, 0, 1, WATER_SEASHORE, 0.0f);
    Water(2, 0, 4, WATER_LAKE, 7.0f);
    WMPixel table{4, WATER_TABLE, 0x5A, 3.0f};
    ASSERT_TRUE(WM->SetPixel(3, 2, &table));
    Water(4, 3, 0, WATER_TABLE, -2.0f);
    Group().Settings().SetOpFlag("WaterTable", true);
    ASSERT_TRUE(WM_ClearWaterTable(Group()));

    EXPECT_EQ(Count(WATER_TABLE), 0);
    const WMPixel cleared = At(3, 2);
    EXPECT_EQ(cleared.Type, WATER_NONE);
    EXPECT_EQ(cleared.WaterBodyID, 0);
    EXPECT_EQ(cleared.Level, -1.0e10f);
    EXPECT_EQ(cleared.Spare, 0x5A);
    EXPECT_EQ(At(4, 3).Level, -1.0e10f);
    EXPECT_EQ(At(0, 0).Type, WATER_SEA);
    EXPECT_EQ(At(1, 0).Type, WATER_SEASHORE);
    EXPECT_EQ(At(2, 0).Level, 7.0f);
    EXPECT_TRUE(WS->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_FALSE(Group().Settings().GetOpFlag("WaterTable"));

    // A busy water map is refused.
    ASSERT_TRUE(WM->SetBusyFlag(true));
    EXPECT_FALSE(WM_ClearWaterTable(Group()));
    EXPECT_TRUE(HasError("CMapGroup::WM_ClearWaterTable error:\r\n - Water map is busy"));
    WM->SetBusyFlag(false);
}

TEST_F(WaterTableTest, WithoutAHeightfieldTheRefusalReadsAsOneReport)
{
    EXPECT_FALSE(MapGroup_WM_FloodWaterTable(Group()));
    EXPECT_TRUE(HasError("CMapGroup::WM_FloodWaterTable error\n - heightfield isn't initialised"));
}
// The sweeps in bands on several workers against the same sweeps as one
// piece on one worker: a coast, a lake and rough ground whose table keeps
// changing over both iterations, on a map whose sides are no multiple of the
// blocks, the bands or the chunks, in RAM and as a mosaic of small tiles.
class WaterTableSplitTest : public WaterTableTest
{
  protected:
    // 8 processors, whatever the machine has.
    m4tr::test::ProcessorCount Processors{8};
    void SetUp() override
    {
        WaterTableTest::SetUp();
        const bool on = true;
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on));
    }
    void TearDown() override
    {
        const int index = SettingsTree().FindItemA("Local");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
        WaterTableTest::TearDown();
    }

    struct Result
    {
        std::vector<uint8_t> Water;
        std::vector<float> Salinity;
    };

    // One pass over fresh maps, split as asked, on that many workers.
    Result Pass(bool mosaic, int rows, int cols, int32_t workers)
    {
        constexpr int kW = 83;
        constexpr int kH = 61;
        Maps(kW, kH);
        if (mosaic)
            for (CMapWrap* m : {HF, WM, WS})
            {
                const int type = m->GetMapType();
                EXPECT_TRUE(m->FreeMap(true));
                EXPECT_TRUE(m->InitMap2(kW, kH, type, 10.0f, false, MAPALLOC_VIRTUAL, 16));
                EXPECT_TRUE(m->IsMosaic());
            }
        Group().WBL_FreeList();
        m4tr::test::Fill(*HF,
                         [](int x, int y)
                         {
                             if (x < 5 + y / 9)
                                 return -4.0f;
                             return 0.6f * x + 9.0f * std::sin(x * 0.37f) * std::cos(y * 0.23f) +
                                    4.0f * std::sin(x * 1.3f + y * 2.1f);
                         });
        Dry();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < 5 + y / 9; ++x)
                Water(x, y, 1, WATER_SEA, 0.0f);
        for (int y = 30; y < 36; ++y)
            for (int x = 50; x < 57; ++x)
                Water(x, y, 2, WATER_LAKE, Alt(*HF, x, y) + 3.0f);
        AddBody(1, WATER_SEA);
        AddBody(2, WATER_LAKE);
        Wtable("nIter", VarID_int, int32_t{2});
        Wtable("Wtable.MaxDepth", VarID_float, 6.0f);
        Wtable("Wtable.RiseParam", VarID_float, 0.8f);
        Wtable("Wtable.FallParam", VarID_float, 0.97f);
        Wtable("Wtable.LossParam", VarID_float, 20.0f);
        Wtable("Wtable.Tolerance", VarID_float, 0.001f);
        Wtable("Salin.EnableFlag", VarID_bool, true);
        Wtable("Salin.LossParam", VarID_float, 50.0f);
        Wtable("Salin.GradExpon", VarID_float, 0.5f);
        EXPECT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &workers));
        EXPECT_TRUE(MapGroup_WM_FloodWaterTable(Group(), rows, cols));
        Result r;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                const WMPixel px = At(x, y);
                uint8_t bytes[sizeof px];
                std::memcpy(bytes, &px, sizeof px);
                r.Water.insert(r.Water.end(), bytes, bytes + sizeof px);
                r.Salinity.push_back(Salinity(x, y));
            }
        EXPECT_TRUE(Errors().empty());
        return r;
    }
};

TEST_F(WaterTableSplitTest, BandsOnSeveralWorkersGiveTheMapsOfThePlainSweeps)
{
    for (const bool mosaic : {false, true})
    {
        SCOPED_TRACE(mosaic ? "mosaic" : "RAM");
        const Result plain = Pass(mosaic, -1, 0, 1);
        // The table rose and fell and the salt went inland: a pass that
        // settles at once would compare nothing.
        int tables = 0;
        int salty = 0;
        for (size_t i = 0; i < plain.Salinity.size(); ++i)
        {
            tables += plain.Water[i * sizeof(WMPixel) + 2] == WATER_TABLE;
            salty += plain.Salinity[i] > 0.0f && plain.Salinity[i] < 1.0f;
        }
        ASSERT_GT(tables, 3000);
        ASSERT_GT(salty, 200);
        const struct
        {
            int Rows;
            int Cols;
            int32_t Workers;
        } splits[] = {
            {1, 1, 4}, // the smallest chunks: every block borders another chunk
            {3, 2, 4}, // bands higher than their chunks are wide
            {2, 5, 3},
            {4, 3, 1}, // one worker takes the chunks in the queue's order
        };
        for (const auto& split : splits)
        {
            SCOPED_TRACE(testing::Message() << split.Rows << " x " << split.Cols << " on " << split.Workers);
            const Result banded = Pass(mosaic, split.Rows, split.Cols, split.Workers);
            EXPECT_TRUE(banded.Water == plain.Water);
            EXPECT_TRUE(banded.Salinity == plain.Salinity);
        }
    }
}
} // namespace
