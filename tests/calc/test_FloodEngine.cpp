// The flooding engine: body floods checked against the connected region
// below the level (no flooded pixel above it, every one joined to the seed,
// every shore pixel beside its water), sea conflicts, area limits, the wrap,
// RAM against mosaic maps, the corner marks of a tile, the test map reset,
// and the sea flood on the workers against the tiled flood.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "calc/water/FloodEngine.h"
#include "calc/water/PixelFlood.h"
#include "calc/water/WaterPixels.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"

using namespace m4tr::test;

namespace
{
// Rolling ground with several basins, the same on every map it fills.
float Terrain(int x, int y)
{
    return 20.0f * std::sin(x * 0.11f) * std::cos(y * 0.07f) + 0.05f * static_cast<float>(x + y);
}

class FloodEngineTest : public CalcTest
{
protected:
    // An open project: the bodies become water-body records.
    void SetUp() override
    {
        CalcTest::SetUp();
        ASSERT_TRUE(Group().InitGroup());
    }
    void Maps(int nx, int ny, bool wrap = false)
    {
        HF = MakeMap("HF", nx, ny, MAPTYPE_HF);
        WM = MakeMap("WM", nx, ny, MAPTYPE_WM);
        Aux = MakeMap("AuxWM", nx, ny, MAPTYPE_AUXWM);
        ASSERT_TRUE(HF && WM && Aux);
        for (CMapWrap* m : {HF, WM, Aux})
            m->SetWrapFlag(wrap);
    }
    std::vector<WMPixel> Water(CMapWrap& wm)
    {
        std::vector<WMPixel> out;
        for (int y = 0; y < wm.GetHeight(); ++y)
            for (int x = 0; x < wm.GetWidth(); ++x)
            {
                WMPixel px;
                EXPECT_TRUE(wm.GetPixel(x, y, &px));
                out.push_back(px);
            }
        return out;
    }
    // The region a flood of level L from the seed must cover: the 8-connected
    // ground at or below L, and the dry pixels beside it as shore (1 water,
    // 2 shore, 0 dry).
    std::vector<int> Expected(int sx, int sy, float L)
    {
        const int W = HF->GetWidth();
        const int H = HF->GetHeight();
        std::vector<int> region(static_cast<size_t>(W) * H, 0);
        std::queue<std::pair<int, int>> q;
        region[static_cast<size_t>(sy) * W + sx] = 1;
        q.emplace(sx, sy);
        while (!q.empty())
        {
            const auto [x, y] = q.front();
            q.pop();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    int nx = x + dx;
                    int ny = y + dy;
                    if (!HF->WrapCoords(nx, ny))
                        continue;
                    int& r = region[static_cast<size_t>(ny) * W + nx];
                    if (r != 0)
                        continue;
                    r = Alt(*HF, nx, ny) <= L ? 1 : 2;
                    if (r == 1)
                        q.emplace(nx, ny);
                }
        }
        return region;
    }
    // Compares the water map with the expected region for one body.
    void CheckBody(int sx, int sy, float L, uint8_t type, uint16_t id, int count)
    {
        const std::vector<int> region = Expected(sx, sy, L);
        const std::vector<WMPixel> water = Water(*WM);
        int claimed = 0;
        for (size_t i = 0; i < region.size(); ++i)
        {
            const uint8_t want = region[i] == 1 ? type : region[i] == 2 ? type + 1 : 0;
            ASSERT_EQ(water[i].Type, want) << "pixel " << i;
            if (want == 0)
                continue;
            ++claimed;
            EXPECT_EQ(water[i].WaterBodyID, id);
            EXPECT_EQ(water[i].Level, L);
        }
        // The seed is claimed before the flood counts.
        EXPECT_EQ(count, claimed - 1);
    }
    int SeaFlood(int sx, int sy, float L, CMapWrap& tiles)
    {
        EXPECT_EQ(calc_WM_TestPixelFlood(HF, WM, Aux, sx, sy, WATER_SEA, L, false, 9, true), 1);
        FloodBox box{sx, sx, sy, sy};
        return MapGroup_WM_RunFlood_Tiled(Group(), HF, WM, Aux, box, &tiles, 0);
    }

    CMapWrap* HF = nullptr;
    CMapWrap* WM = nullptr;
    CMapWrap* Aux = nullptr;
};

TEST_F(FloodEngineTest, ABodyFillsTheConnectedGroundBelowItsLevelWithAShore)
{
    Maps(200, 150);
    Fill(*HF, Terrain);
    // The lowest pixel of the first basin.
    const int sx = 43;
    const int sy = 0;
    ASSERT_LT(Alt(*HF, sx, sy), 0.0f);
    uint16_t id = 0;
    const int count = MapGroup_WM_FloodLake(Group(), HF, WM, Aux, sx, sy, 5.0f, 0, 0, WATER_LAKE, 0, 0, nullptr, &id);
    ASSERT_GT(count, 100);
    EXPECT_EQ(id, 1);
    CheckBody(sx, sy, 5.0f, WATER_LAKE, id, count);
    EXPECT_TRUE(Errors().empty());

    // The same level again admits nothing.
    EXPECT_EQ(MapGroup_WM_FloodLake(Group(), HF, WM, Aux, sx, sy, 5.0f, 0, 0, WATER_LAKE, 0, 0), 0);
}

TEST_F(FloodEngineTest, RefusedSeedsAndTypesFloodNothing)
{
    Maps(64, 64);
    Fill(*HF, 10.0f);
    const std::vector<WMPixel> before = Water(*WM);
    EXPECT_EQ(MapGroup_WM_FloodLake(Group(), HF, WM, Aux, 5, 5, 5.0f, 0, 0, WATER_LAKE, 0, 0), 0); // above the level
    EXPECT_EQ(MapGroup_WM_FloodLake(Group(), HF, WM, Aux, 5, 5, 50.0f, 0, 0, WATER_LAKESHORE, 0, 0), 0);
    const std::vector<WMPixel> after = Water(*WM);
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(after[i].Type, 0);
    EXPECT_EQ(Group().WBL_nBodies(), 0); // the refused seed's body was taken back
}

TEST_F(FloodEngineTest, ALakeThatReachesTheSeaFailsAndWritesNothing)
{
    Maps(128, 64);
    Fill(*HF, [](int x, int) { return x < 100 ? 0.0f : 50.0f; });
    const WMPixel sea{3, WATER_SEA, 0, 0.0f};
    ASSERT_TRUE(WM->SetPixel(90, 40, &sea));
    for (uint8_t mode : {2, 1, 0}) // the write mode last: it leaves its water
    {
        SCOPED_TRACE(mode);
        EXPECT_EQ(MapGroup_WM_FloodLake(Group(), HF, WM, Aux, 5, 5, 2.0f, 0, 0, WATER_LAKE, mode, 0), -1);
    }
    // The test map is reset; only the write mode left its water.
    AuxWMPixel aux;
    ASSERT_TRUE(Aux->GetPixel(6, 6, &aux));
    EXPECT_EQ(aux.State, 0);
    EXPECT_EQ(aux.Type, 0);
    WMPixel px;
    ASSERT_TRUE(WM->GetPixel(90, 40, &px));
    EXPECT_EQ(px.Type, WATER_SEA);
}

TEST_F(FloodEngineTest, AnAreaLimitStopsSoonAfterItAndFails)
{
    Maps(256, 128);
    // A 100 x 50 basin of 5000 pixels in high ground.
    Fill(*HF, [](int x, int y) { return x >= 20 && x < 120 && y >= 30 && y < 80 ? 0.0f : 100.0f; });
    const int count = MapGroup_WM_FloodLake(Group(), HF, WM, Aux, 25, 35, 1.0f, 0, 1000, WATER_LAKE, 1, 0);
    EXPECT_GT(count, 1000);
    EXPECT_LT(count, 5000);
    for (const WMPixel& px : Water(*WM))
        ASSERT_EQ(px.Type, 0);
    // Without the limit the whole basin and its shore.
    const int all = MapGroup_WM_FloodLake(Group(), HF, WM, Aux, 25, 35, 1.0f, 0, 0, WATER_LAKE, 1, 0);
    EXPECT_EQ(all, 5000 + 2 * 102 + 2 * 50 - 1);
}

// A caller that clears only the tiles within a flood's bounds leaves the
// flood-tile map as clean as a whole clearing would: whole basins, a flood
// stopped by its limit, one that met the sea, one across the wrap.
TEST_F(FloodEngineTest, AFloodMarksNoTileOutsideTheBoundsItGives)
{
    // The lowest ground of the rolling terrain, where its deepest basin lies.
    int lx = 0;
    int ly = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            if (Terrain(x, y) < Terrain(lx, ly))
            {
                lx = x;
                ly = y;
            }
    const float low = Terrain(lx, ly);
    struct Case
    {
        const char* What;
        bool Wrap;
        int X, Y, Limit;
        float Level;
        bool Sea; // sea water beside the seed
    };
    const Case cases[] = {
        {"basin", false, lx, ly, 0, low + 4.0f, false},
        {"limit", false, lx, ly, 300, low + 30.0f, false},
        {"sea", false, lx, ly, 0, low + 4.0f, true},
        {"wrap", true, 2, 45, 0, 1.0f, false},
    };
    Maps(200, 120);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        for (CMapWrap* m : {HF, WM, Aux})
            m->SetWrapFlag(c.Wrap);
        ASSERT_TRUE(WM->ZeroMap() && Aux->ZeroMap());
        if (c.Wrap)
            Fill(*HF, [](int, int y) { return y >= 40 && y <= 50 ? 0.0f : 10.0f; });
        else
            Fill(*HF, Terrain);
        const WMPixel sea{7, WATER_SEA, 0, -50.0f};
        if (c.Sea)
        {
            ASSERT_TRUE(WM->SetPixel(c.X + 2, c.Y, &sea));
        }
        CMapWrap tiles;
        ASSERT_TRUE(tiles.InitMap(25, 15, MAPTYPE_BYTE, 8.0f, c.Wrap));
        FloodBox marked;
        const int count = MapGroup_WM_FloodLake(Group(), HF, WM, Aux, c.X, c.Y, c.Level, 0, c.Limit, WATER_LAKE, 2, 0,
                                                &tiles, nullptr, &marked);
        if (c.Sea)
            EXPECT_EQ(count, -1);
        else if (c.Limit > 0)
            EXPECT_GT(count, c.Limit);
        else
            EXPECT_GT(count, 20);
        ASSERT_LE(marked.x0, marked.x1);
        int touched = 0;
        for (int ty = 0; ty < tiles.GetHeight(); ++ty)
            for (int tx = 0; tx < tiles.GetWidth(); ++tx)
            {
                uint8_t state = 0;
                ASSERT_TRUE(tiles.GetPixel(tx, ty, &state));
                if (state == 0)
                    continue;
                ++touched;
                EXPECT_TRUE(tx >= marked.x0 / 8 && tx <= marked.x1 / 8 && ty >= marked.y0 / 8 && ty <= marked.y1 / 8)
                    << tx << "," << ty;
            }
        EXPECT_GT(touched, c.Sea ? 0 : 1);
    }
}

// A tile that runs again in a flood starts from the pixels it skipped and
// those the water entered it at since, not from a reading of the whole
// tile: both give the same floods, to the byte, also where an area limit
// stops a flood part way and where the test map held pixels in state 1
// before (one without water, which every run skips, and one of a lake).
TEST_F(FloodEngineTest, ATileRunningAgainFloodsAsAWholeReadingOfItWould)
{
    struct Case
    {
        const char* What;
        bool Wrap;
        int X, Y;
        float Level;
        int Limit;
        uint8_t Mode;
    };
    const Case cases[] = {
        {"committed", false, 60, 40, 12.0f, 0, 1},
        {"limit, test", false, 60, 40, 25.0f, 700, 2},
        {"limit, committed", false, 120, 90, 25.0f, 2500, 1},
        {"written straight", false, 120, 90, 26.0f, 0, 0},
        {"wrap, limit", true, 3, 60, 22.0f, 1500, 1},
    };
    auto bytes = [](CMapWrap& map) {
        std::vector<uint8_t> out;
        std::vector<uint8_t> px(static_cast<size_t>(map.GetPixelSize()));
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                EXPECT_TRUE(map.GetPixel(x, y, px.data()));
                out.insert(out.end(), px.begin(), px.end());
            }
        return out;
    };
    struct Result
    {
        int Count = 0;
        FloodBox Marked;
        uint16_t Id = 0;
        std::vector<uint8_t> Water, Tests, Tiles;
    };
    Maps(200, 120);
    Fill(*HF, Terrain);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Result results[2];
        for (int whole = 0; whole < 2; ++whole)
        {
            for (CMapWrap* m : {HF, WM, Aux})
                m->SetWrapFlag(c.Wrap);
            ASSERT_TRUE(WM->ZeroMap() && Aux->ZeroMap());
            Group().WBL_FreeList();
            AuxWMPixel held;
            held.State = FLOOD_SPREAD;
            ASSERT_TRUE(Aux->SetPixel(c.X + 9, c.Y + 3, &held));
            held.Type = WATER_LAKE;
            held.Level = c.Level;
            ASSERT_TRUE(Aux->SetPixel(c.X - 17, c.Y + 11, &held));
            CMapWrap tiles;
            ASSERT_TRUE(tiles.InitMap(25, 15, MAPTYPE_BYTE, 8.0f, c.Wrap));
            Result& r = results[whole];
            r.Count = MapGroup_WM_FloodLake(Group(), HF, WM, Aux, c.X, c.Y, c.Level, 0, c.Limit, WATER_LAKE, c.Mode, 0,
                                            &tiles, &r.Id, &r.Marked, whole == 1);
            r.Water = bytes(*WM);
            r.Tests = bytes(*Aux);
            r.Tiles = bytes(tiles);
        }
        EXPECT_GT(results[0].Count, c.Limit > 0 ? c.Limit : 200);
        EXPECT_EQ(results[0].Count, results[1].Count);
        EXPECT_EQ(results[0].Id, results[1].Id);
        EXPECT_EQ(results[0].Marked.x0, results[1].Marked.x0);
        EXPECT_EQ(results[0].Marked.x1, results[1].Marked.x1);
        EXPECT_EQ(results[0].Marked.y0, results[1].Marked.y0);
        EXPECT_EQ(results[0].Marked.y1, results[1].Marked.y1);
        EXPECT_TRUE(results[0].Water == results[1].Water);
        EXPECT_TRUE(results[0].Tests == results[1].Tests);
        EXPECT_TRUE(results[0].Tiles == results[1].Tiles);
    }
}

TEST_F(FloodEngineTest, OnAWrappingMapWaterCrossesTheEdgeAndTheBoxSpansTheWidth)
{
    Maps(160, 96, true);
    // A trough along the rows 40..50 through both side edges.
    Fill(*HF, [](int, int y) { return y >= 40 && y <= 50 ? 0.0f : 10.0f; });
    ASSERT_EQ(calc_WM_TestPixelFlood(HF, WM, Aux, 2, 45, WATER_SEA, 1.0f, false, 4, true), 1);
    CMapWrap tiles;
    FloodBox box{2, 2, 45, 45};
    const int count = MapGroup_WM_RunFlood_Tiled(Group(), HF, WM, Aux, box, &tiles, 0);
    EXPECT_EQ(count, 160 * 13 - 1);
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.x1, 159);
    WMPixel px;
    ASSERT_TRUE(WM->GetPixel(158, 45, &px));
    EXPECT_EQ(px.Type, WATER_SEA);
    EXPECT_EQ(px.WaterBodyID, 4);
    EXPECT_EQ(tiles.GetWidth(), 3); // ceil(160 / 64)
}

TEST_F(FloodEngineTest, RamAndMosaicMapsFloodAlike)
{
    Maps(300, 200);
    Fill(*HF, Terrain);
    CMapWrap ramTiles;
    const int ramCount = SeaFlood(43, 0, 2.0f, ramTiles);
    ASSERT_GT(ramCount, 0);
    const std::vector<WMPixel> ramWater = Water(*WM);

    CMapWrap hf;
    CMapWrap wm;
    CMapWrap aux;
    ASSERT_TRUE(hf.InitMap2(300, 200, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 64));
    ASSERT_TRUE(wm.InitMap2(300, 200, MAPTYPE_WM, 1.0f, false, MAPALLOC_VIRTUAL, 64));
    ASSERT_TRUE(aux.InitMap2(300, 200, MAPTYPE_AUXWM, 1.0f, false, MAPALLOC_VIRTUAL, 64));
    ASSERT_TRUE(wm.IsMosaic());
    Fill(hf, Terrain);
    HF = &hf;
    WM = &wm;
    Aux = &aux;
    CMapWrap tiles;
    EXPECT_EQ(SeaFlood(43, 0, 2.0f, tiles), ramCount);
    const std::vector<WMPixel> mosaicWater = Water(wm);
    ASSERT_EQ(mosaicWater.size(), ramWater.size());
    for (size_t i = 0; i < ramWater.size(); ++i)
    {
        ASSERT_EQ(mosaicWater[i].Type, ramWater[i].Type) << "pixel " << i;
        ASSERT_EQ(mosaicWater[i].WaterBodyID, ramWater[i].WaterBodyID) << "pixel " << i;
        ASSERT_EQ(mosaicWater[i].Level, ramWater[i].Level) << "pixel " << i;
    }
    CheckBody(43, 0, 2.0f, WATER_SEA, 9, ramCount);
}

TEST_F(FloodEngineTest, WaterCrossingATileCornerMarksTheSideAndDiagonalTiles)
{
    Maps(128, 128);
    Fill(*HF, 100.0f);
    const float low = 0.0f;
    ASSERT_TRUE(HF->SetPixel(63, 63, &low));
    ASSERT_TRUE(HF->SetPixel(64, 64, &low));
    // Every other neighbour of (63, 63) already holds higher water.
    const WMPixel higher{5, WATER_LAKE, 0, 500.0f};
    for (const auto& p : {std::pair{62, 62}, {63, 62}, {64, 62}, {62, 63}, {64, 63}, {62, 64}, {63, 64}})
        ASSERT_TRUE(WM->SetPixel(p.first, p.second, &higher));
    ASSERT_EQ(calc_WM_TestPixelFlood(HF, WM, Aux, 63, 63, WATER_LAKE, 1.0f, false, 2, true), 1);
    CMapWrap tiles;
    ASSERT_TRUE(tiles.InitMap(2, 2, MAPTYPE_BYTE, 64.0f, false));
    FloodBox box{63, 63, 63, 63};
    EXPECT_EQ(MapGroup_WM_FloodTile(Group(), HF, WM, Aux, 0, 0, box, 0, &tiles), 1);
    uint8_t state[4] = {};
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(tiles.GetPixel(k % 2, k / 2, &state[k]));
    EXPECT_EQ(state[0], 2); // done
    EXPECT_EQ(state[1], 1); // beside
    EXPECT_EQ(state[2], 0); // below: nothing reached it
    EXPECT_EQ(state[3], 1); // diagonal
    EXPECT_EQ(box.x1, 64);
    EXPECT_EQ(box.y1, 64);
}

// File mosaics whose cache holds two tiles: the flood's tiles leave memory
// and come back from their files while it runs, and what it wrote with them
// stays, as on maps in RAM.
using FloodFileMosaicTest = ProjectFilesTest;

TEST_F(FloodFileMosaicTest, ALakeOnFileMosaicsWithATinyCacheMatchesTheOneInRam)
{
    ASSERT_TRUE(Group().InitGroup());
    constexpr int kW = 150;
    constexpr int kH = 110;
    struct Set
    {
        CMapWrap HF, WM, Aux;
    };
    auto flood = [this](Set& set) {
        m4tr::test::Fill(set.HF, Terrain);
        Group().WBL_FreeList();
        uint16_t id = 0;
        const int count = MapGroup_WM_FloodLake(Group(), &set.HF, &set.WM, &set.Aux, 43, 0, 2.0f, 0, 0, WATER_LAKE, 1, 0,
                                                nullptr, &id);
        EXPECT_EQ(id, 1);
        return count;
    };
    auto bytes = [](CMapWrap& map) {
        std::vector<uint8_t> out;
        std::vector<uint8_t> px(static_cast<size_t>(map.GetPixelSize()));
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                EXPECT_TRUE(map.GetPixel(x, y, px.data()));
                out.insert(out.end(), px.begin(), px.end());
            }
        return out;
    };

    Set ram;
    ASSERT_TRUE(ram.HF.InitMap(kW, kH, MAPTYPE_HF));
    ASSERT_TRUE(ram.WM.InitMap(kW, kH, MAPTYPE_WM));
    ASSERT_TRUE(ram.Aux.InitMap(kW, kH, MAPTYPE_AUXWM));
    const int ramCount = flood(ram);
    ASSERT_GT(ramCount, 500);

    Set files;
    const std::pair<CMapWrap*, int> maps[] = {{&files.HF, MAPTYPE_HF}, {&files.WM, MAPTYPE_WM}, {&files.Aux, MAPTYPE_AUXWM}};
    for (const auto& [pMap, type] : maps)
    {
        const char* name = type == MAPTYPE_HF ? "HF" : type == MAPTYPE_WM ? "WM" : "AuxWM";
        auto format = CFileConfigTileFormat::FromVar(GetFormatByExt(name, 0, "tst"));
        ASSERT_TRUE(format) << name;
        const std::string path = (Root() / "m" / name).string() + ".mmf";
        ASSERT_TRUE(pMap->InitMosaic(kW, kH, 32, type, name, path, format.get(), 1.0f, false, true)) << name;
        ASSERT_TRUE(pMap->GetMosaic()->SetCacheSize(2));
    }
    EXPECT_EQ(flood(files), ramCount);
    EXPECT_EQ(bytes(files.WM), bytes(ram.WM));
    EXPECT_EQ(bytes(files.Aux), bytes(ram.Aux));
    for (CMapWrap* pMap : {&files.HF, &files.WM, &files.Aux})
        EXPECT_TRUE(pMap->FreeMap(true));
}

// The test map is made in the format of its map type.
using ClearTestsTest = ProjectFilesTest;

TEST_F(ClearTestsTest, ClearingTheTestsMakesAFreshTestMap)
{
    CMapWrap* pHF = MakeMap("HF", 100, 60, MAPTYPE_HF);
    ASSERT_TRUE(pHF && MakeMap("WM", 100, 60, MAPTYPE_WM));
    ASSERT_TRUE(MapGroup_WM_ClearTests(Group()));
    CMapWrap* pAux = nullptr;
    ASSERT_TRUE(GetMap("AuxWM", &pAux) && pAux);
    EXPECT_TRUE(pAux->IsInitialisedAs(MAPTYPE_AUXWM));
    EXPECT_EQ(pAux->GetWidth(), 100);
    AuxWMPixel px;
    px.State = 2;
    ASSERT_TRUE(pAux->SetPixel(4, 4, &px));
    ASSERT_TRUE(MapGroup_WM_ClearTests(Group()));
    ASSERT_TRUE(pAux->GetPixel(4, 4, &px));
    EXPECT_EQ(px.State, 0);
}
} // namespace

namespace
{
// The sea pass's flood on the workers against the tiled flood, tile after
// tile: the same water map, test map and count to the bit.
class SplitFloodTest : public FloodEngineTest
{
protected:
    void SetUp() override
    {
        FloodEngineTest::SetUp();
        UseEightProcessors();
        SetWorkers(4);
    }
    void TearDown() override
    {
        ForgetProcessors();
        FloodEngineTest::TearDown();
    }
    template <typename Px> static std::vector<uint8_t> Bytes(CMapWrap& map)
    {
        std::vector<uint8_t> out;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                Px px{};
                EXPECT_TRUE(map.GetPixel(x, y, &px));
                const auto* b = reinterpret_cast<const uint8_t*>(&px);
                out.insert(out.end(), b, b + sizeof px);
            }
        return out;
    }
};

TEST_F(SplitFloodTest, TheSeaFloodOnWorkersGivesWhatTheTiledFloodGives)
{
    // Several seas (a second seed in a sea already flooded, one in a basin
    // of its own), water already there (a higher lake the sea must leave,
    // water table it takes), flat ground at the level, the wrap, mosaics,
    // and flood-tile maps that do not reach the maps' last rows and columns.
    struct Case
    {
        int W, H;
        bool Wrap;
        int Mode;
        int TilesW, TilesH, T;
    };
    const Case cases[] = {{160, 120, false, MAPALLOC_RAM, 20, 15, 8},
                          {150, 130, false, MAPALLOC_VIRTUAL, 3, 3, 64},
                          {150, 130, false, MAPALLOC_RAM, 9, 8, 16},
                          {150, 130, true, MAPALLOC_RAM, 18, 16, 8},
                          {97, 61, true, MAPALLOC_VIRTUAL, 7, 4, 16}};
    const std::pair<int, int> seeds[] = {{3, 5}, {40, 30}, {120, 100}, {90, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << ", wrap " << c.Wrap << ", T " << c.T);
        std::vector<std::vector<uint8_t>> water, tests;
        std::vector<std::vector<int>> counts;
        for (const bool split : {false, true})
        {
            CMapWrap hf, wm, aux, tiles;
            const int edge = c.Mode == MAPALLOC_RAM ? 0 : 32;
            ASSERT_TRUE(hf.InitMap2(c.W, c.H, MAPTYPE_HF, 1.0f, c.Wrap, c.Mode, edge));
            ASSERT_TRUE(wm.InitMap2(c.W, c.H, MAPTYPE_WM, 1.0f, c.Wrap, c.Mode, edge));
            ASSERT_TRUE(aux.InitMap2(c.W, c.H, MAPTYPE_AUXWM, 1.0f, c.Wrap, c.Mode, edge));
            ASSERT_TRUE(tiles.InitMap(c.TilesW, c.TilesH, MAPTYPE_BYTE, static_cast<float>(c.T), c.Wrap));
            Fill(hf, [](int x, int y) { return y > 50 && y < 56 ? 2.0f : 0.5f * Terrain(x, y) - 3.0f; });
            HF = &hf;
            WM = &wm;
            Aux = &aux;
            for (int y = 20; y < 40; ++y)
                for (int x = 60; x < 80; ++x)
                {
                    const WMPixel px{7, static_cast<uint8_t>((x + y) % 3 == 0 ? WATER_TABLE : WATER_LAKE), 0,
                                     (x + y) % 3 == 0 ? -5.0f : 50.0f};
                    ASSERT_TRUE(wm.SetPixel(x, y, &px));
                }
            std::vector<int> n;
            uint16_t id = 20;
            for (auto [sx, sy] : seeds)
            {
                sx %= c.W;
                sy %= c.H;
                if (calc_WM_TestPixelFlood(HF, WM, Aux, sx, sy, WATER_SEA, 2.0f, false, 0, true) <= 0)
                {
                    n.push_back(-100);
                    continue;
                }
                WMPixel px;
                ASSERT_TRUE(wm.GetPixel(sx, sy, &px));
                px.WaterBodyID = ++id;
                ASSERT_TRUE(wm.SetPixel(sx, sy, &px));
                FloodBox box{sx, sx, sy, sy};
                n.push_back(split ? MapGroup_WM_RunFlood_Split(Group(), HF, WM, Aux, sx, sy, &tiles)
                                  : MapGroup_WM_RunFlood_Tiled(Group(), HF, WM, Aux, box, &tiles, 0));
            }
            water.push_back(Bytes<WMPixel>(wm));
            tests.push_back(Bytes<AuxWMPixel>(aux));
            counts.push_back(n);
        }
        EXPECT_EQ(counts[1], counts[0]);
        EXPECT_GT(*std::max_element(counts[0].begin(), counts[0].end()), 100);
        EXPECT_TRUE(water[1] == water[0]);
        EXPECT_TRUE(tests[1] == tests[0]);
    }
}
} // namespace
