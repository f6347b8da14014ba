// The water operations on the project: the sea from the design map's seeds
// (checked by properties: no water above its level, every flooded pixel
// joined to a seed, every shore beside its water), the manual flood's
// verdicts, deleting a body across blocks and the map's edge, and the
// flood-all step (on one worker and on four against stored digests).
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
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/water/FloodEngine.h"
#include "calc/water/FloodOps.h"
#include "calc/water/FloodOutcome.h"
#include "calc/water/WaterPixels.h"
#include "calc/water/WaterSteps.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CCalcThread.h"
#include "vars/CVarList.h"
#include "vars/CWaterBody.h"

using namespace m4tr::test;

namespace
{
// Making the test and salinity maps afresh needs the map formats of the
// project-files fixture.
class FloodOpsTest : public ProjectFilesTest
{
protected:
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        // A fatal failure inside SetUp keeps the test body from running, so the tests can use
        // Group() without checking it again.
        ASSERT_TRUE(Group().InitGroup());
    }
    // Frees the maps left by an earlier round, then makes four of one size, scale and wrap
    // setting. DM is freed too but not made again, so a test that needs it assigns DesignMap's
    // result to DM after this call and before Seed.
    void Maps(int nx, int ny, float scale = 10.0f, bool wrap = false)
    {
        // A case of a table starts from fresh maps.
        for (const char* name : {"DM", "HF", "WM", "AuxWM", "WS"})
        {
            CMapWrap* pMap = nullptr;
            // On the first round the maps do not exist yet; the chain of conditions then stops
            // early and nothing is freed.
            if (GetMap(name, &pMap) && pMap && pMap->IsInitialised())
                pMap->FreeMap(true);
        }
        HF = MakeMap("HF", nx, ny, MAPTYPE_HF);
        WM = MakeMap("WM", nx, ny, MAPTYPE_WM);
        Aux = MakeMap("AuxWM", nx, ny, MAPTYPE_AUXWM);
        // The salinity map has the heightfield's type, so Alt can read it the same way as HF when
        // the digest is taken.
        WS = MakeMap("WS", nx, ny, MAPTYPE_HF);
        ASSERT_TRUE(HF && WM && Aux && WS);
        for (CMapWrap* m : {HF, WM, Aux, WS})
        {
            ASSERT_TRUE(m->SetHorizScale(scale));
            m->SetWrapFlag(wrap);
        }
    }
    // Writes a default pixel to the whole map, so the seeds and lakes a test adds later are the
    // only ones there. It returns the map without storing it in DM; the caller does that.
    CMapWrap* DesignMap(int nx, int ny)
    {
        CMapWrap* pDM = MakeMap("DM", nx, ny, MAPTYPE_DM);
        const DMPixel zero;
        for (int w = 0; w < ny; ++w)
            for (int u = 0; u < nx; ++u)
                EXPECT_TRUE(pDM->SetPixel(u, w, &zero));
        return pDM;
    }
    // Marks a design map pixel as a sea seed. It reads the pixel first and changes one field, so a
    // Lakes value already there stays. The coordinates are in design map pixels: with 8 pixels
    // over a heightfield of 64, (2, 6) stands for the middle of its square, 2 * 8 + 4 = 20 and 6 *
    // 8 + 4 = 52.
    void Seed(int u, int w)
    {
        DMPixel px;
        ASSERT_TRUE(DM->GetPixel(u, w, &px));
        px.Special = 1;
        ASSERT_TRUE(DM->SetPixel(u, w, &px));
    }
    // Writes a water pixel directly and adds no body to the list. A test that counts bodies
    // therefore still starts from 0, and one that deletes a body has to add the list entry itself.
    void Water(int x, int y, uint16_t id, uint8_t type, float level)
    {
        const WMPixel px{id, type, 0, level};
        ASSERT_TRUE(WM->SetPixel(x, y, &px));
    }
    // A failed read is reported without ending the test, since a function that returns a value
    // cannot use the fatal assertions; the caller then gets a default pixel.
    WMPixel At(int x, int y)
    {
        WMPixel px;
        EXPECT_TRUE(WM->GetPixel(x, y, &px));
        return px;
    }
    // Pixels come row by row, so pixel (x, y) is at index y * width + x. Two copies of the same
    // map can be compared index by index, as the before and after checks do.
    std::vector<WMPixel> AllWater()
    {
        std::vector<WMPixel> out;
        for (int y = 0; y < WM->GetHeight(); ++y)
            for (int x = 0; x < WM->GetWidth(); ++x)
                out.push_back(At(x, y));
        return out;
    }
    // Checks one body by its properties; gives its pixel count (water and
    // shore).
    int CheckBody(uint16_t id, uint8_t type, float level, int sx, int sy)
    {
        const int W = WM->GetWidth();
        const int H = WM->GetHeight();
        std::vector<bool> reached(static_cast<size_t>(W) * H, false);
        // A breadth-first walk from the seed over the eight neighbours, kept to pixels with this
        // id. It finds what is joined to the seed independently of the engine's own flood.
        std::queue<std::pair<int, int>> q;
        EXPECT_EQ(At(sx, sy).WaterBodyID, id);
        q.emplace(sx, sy);
        reached[static_cast<size_t>(sy) * W + sx] = true;
        while (!q.empty())
        {
            const auto [x, y] = q.front();
            q.pop();
            if (At(x, y).Type != type) // shores do not pass water on
                continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    // Fresh copies for each neighbour, because WrapCoords changes its arguments in
                    // place: on a wrapped map x = -1 becomes the last column.
                    int nx = x + dx;
                    int ny = y + dy;
                    // WrapCoords has to come first. It refuses a neighbour off the map, and the
                    // index into reached is in range only after it has succeeded.
                    if (!WM->WrapCoords(nx, ny) || reached[static_cast<size_t>(ny) * W + nx] ||
                        At(nx, ny).WaterBodyID != id)
                        continue;
                    // Marked when queued rather than when taken out, so a pixel with several water
                    // neighbours enters the queue once.
                    reached[static_cast<size_t>(ny) * W + nx] = true;
                    q.emplace(nx, ny);
                }
        }
        // The second pass looks at the whole map and not just at what the walk found, so a stray
        // pixel with this id far from the seed fails the test instead of being missed.
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                const WMPixel px = At(x, y);
                if (px.WaterBodyID != id)
                    continue;
                ++n;
                EXPECT_TRUE(reached[static_cast<size_t>(y) * W + x]) << "not joined to the seed: " << x << ", " << y;
                EXPECT_EQ(px.Level, level);
                const float h = Alt(*HF, x, y);
                // Ground exactly at the level counts as water; a shore has to lie strictly above
                // it. A shore's type is the water type plus one, so a lake pixel at -1 has
                // LAKESHORE neighbours on ground higher than -1.
                if (px.Type == type)
                    EXPECT_LE(h, level) << x << ", " << y;
                else
                {
                    EXPECT_EQ(px.Type, type + 1) << x << ", " << y;
                    EXPECT_GT(h, level) << x << ", " << y;
                    bool besideWater = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                        {
                            int nx = x + dx;
                            int ny = y + dy;
                            // The middle pixel is looked at too but cannot count for itself,
                            // because a shore's type differs from the water's.
                            besideWater |= WM->WrapCoords(nx, ny) && At(nx, ny).Type == type;
                        }
                    EXPECT_TRUE(besideWater) << "shore apart from water: " << x << ", " << y;
                }
            }
        return n;
    }
    // The manual flood request as the view's tool stores it.
    void Request(int i, int j, float level, int minArea, int maxArea, uint8_t type)
    {
        // The flood takes no arguments and reads its request from this list. Limits of 0 mean no
        // limit, as the last row of the outcome table shows. UpdateView is off here; the redraw
        // test turns it on afterwards.
        CVarList& s = Group().Settings().List();
        const uint8_t zero = 0;
        const bool update = false;
        ASSERT_TRUE(s.SetItemValueA("Temp.ManualFlood.i", VarID_int, &i));
        ASSERT_TRUE(s.SetItemValueA("Temp.ManualFlood.j", VarID_int, &j));
        ASSERT_TRUE(s.SetItemValueA("Temp.ManualFlood.WaterLevel", VarID_float, &level));
        ASSERT_TRUE(s.SetItemValueA("Temp.ManualFlood.MinArea", VarID_int, &minArea));
        ASSERT_TRUE(s.SetItemValueA("Temp.ManualFlood.MaxArea", VarID_int, &maxArea));
        ASSERT_TRUE(s.SetItemValueA("Temp.ManualFlood.WaterType", VarID_byte, &type));
        ASSERT_TRUE(s.SetItemValueA("Temp.ManualFlood.TestMode", VarID_byte, &zero));
        ASSERT_TRUE(s.SetItemValueA("Temp.ManualFlood.FailTestType", VarID_byte, &zero));
        ASSERT_TRUE(s.SetItemValueA("Temp.ManualFlood.UpdateView", VarID_bool, &update));
    }

    CMapWrap* DM = nullptr;
    CMapWrap* HF = nullptr;
    CMapWrap* WM = nullptr;
    CMapWrap* Aux = nullptr;
    CMapWrap* WS = nullptr;
};

// Low ground (-10) in the west, a pit in the east and one in the last
// corner pixel, high ground between.
float Coast(int x, int y)
{
    // The low ground rises from -10 at y = 0 to about -3.7 at y = 63, so a level of -1 or 0 floods
    // the whole of it, while -5 floods it as far as about y = 50.
    if (x < 20 || (x < 30 && y > 40))
        return -10.0f + 0.1f * y;
    // The strict comparisons give a pit of x = 51 to 57 and y = 11 to 19, which is 7 * 9 = 63
    // pixels. The tests' area limits are chosen around this number.
    if ((x > 50 && x < 58 && y > 10 && y < 20) || (x == 63 && y == 63))
        return -3.0f;
    // At least 14 (at x = 20), above the flood levels used with this terrain, so the basins stay
    // apart.
    return 10.0f + 0.2f * x;
}

// Having nothing to flood is a success and not a failure: the step counts as done, the water map
// is ready, the salinity map is marked invalid and the auxiliary map is released.
TEST_F(FloodOpsTest, ADesignMapWithoutSeedsGivesASuccessfulSeaFloodWithNoWater)
{
    Maps(64, 64);
    DM = DesignMap(8, 8);
    m4tr::test::Fill(*HF, Coast);
    ASSERT_TRUE(MapGroup_WM_FloodSea(Group()));
    for (const WMPixel& px : AllWater())
        ASSERT_EQ(px.Type, WATER_NONE);
    EXPECT_EQ(Group().WBL_nBodies(), 0);
    EXPECT_TRUE(Group().Settings().GetOpFlag("FloodSea"));
    EXPECT_TRUE(WM->GetMapFlag(MAPFLAG_READY));
    EXPECT_TRUE(WS->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_FALSE(Aux->IsInitialised());
}

TEST_F(FloodOpsTest, TwoSeedsInOneSeaGiveOneBodyAndAPitWithoutSeedStaysDry)
{
    Maps(64, 64);
    DM = DesignMap(8, 8);
    m4tr::test::Fill(*HF, Coast);
    Seed(0, 0); // heightfield pixel (4, 4)
    Seed(2, 6); // (20, 52), joined to the first through the low ground
    Seed(7, 7); // high ground: floods nothing
    ASSERT_TRUE(MapGroup_WM_FloodSea(Group()));
    ASSERT_EQ(Group().WBL_nBodies(), 1);
    CWaterBody* pWB = nullptr;
    ASSERT_TRUE(Group().WBL_GetWB(0, &pWB));
    EXPECT_EQ(pWB->Type, WATER_SEA);
    const int n = CheckBody(pWB->WaterID, WATER_SEA, 0.0f, 4, 4);
    EXPECT_EQ(pWB->nPixels, n - 1); // the seed is claimed before the flood counts
    EXPECT_EQ(At(20, 52).WaterBodyID, pWB->WaterID);
    // The pit's ground at -3 is below the sea level of 0. It stays dry because neither the low
    // ground nor a seed reaches it, so height alone does not make sea.
    EXPECT_EQ(At(54, 15).Type, WATER_NONE); // the pit
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FloodOpsTest, AFailedSeaFloodKeepsTheWaterMapItFound)
{
    Maps(64, 64);
    DM = DesignMap(8, 8);
    m4tr::test::Fill(*HF, Coast);
    Seed(0, 0);
    // Water from before the flood, with an id that has no entry in the body list. It shows whether
    // the failed run put the map back or cleared it.
    Water(54, 15, 9, WATER_LAKE, -2.0f);
    // The abort is asked for before the flood starts and is still in force when the flood looks
    // for it, so the test needs no second thread or timing.
    Group().Calc().Abort();
    EXPECT_FALSE(MapGroup_WM_FloodSea(Group()));
    ASSERT_TRUE(WM->IsInitialised());
    EXPECT_EQ(At(54, 15).Type, WATER_LAKE);
    EXPECT_EQ(At(54, 15).WaterBodyID, 9);
    // This is the pixel that Seed(0, 0) would have flooded, so no part of the sea may be left
    // behind either.
    EXPECT_EQ(At(4, 4).Type, WATER_NONE);
    EXPECT_EQ(Group().WBL_nBodies(), 0);
    EXPECT_FALSE(Group().Settings().GetOpFlag("FloodSea"));
}

TEST_F(FloodOpsTest, APlaneFloodMakesABodyOfEveryBasinBelowItsLevel)
{
    Maps(64, 64);
    m4tr::test::Fill(*HF, Coast);
    ASSERT_TRUE(MapGroup_WM_FloodPlane(Group(), WATER_LAKE, -1.0f));
    // The western ground, the pit and the single corner pixel (63, 63) at -3 lie apart from one
    // another and below -1, which makes three bodies.
    ASSERT_EQ(Group().WBL_nBodies(), 3);
    const uint16_t west = At(0, 0).WaterBodyID;
    const uint16_t pit = At(54, 15).WaterBodyID;
    EXPECT_NE(west, pit);
    CheckBody(west, WATER_LAKE, -1.0f, 0, 0);
    CheckBody(pit, WATER_LAKE, -1.0f, 54, 15);
    EXPECT_EQ(At(63, 63).Type, WATER_LAKE);
    // A basin of one pixel still gets a shore: (62, 62) is high ground that touches the corner
    // pixel diagonally.
    EXPECT_EQ(At(62, 62).Type, WATER_LAKESHORE);
    // Below every ground: nothing, and still a success.
    ASSERT_TRUE(MapGroup_WM_FloodPlane(Group(), WATER_SEA, -100.0f));
    // The lowest ground is -10, so a plane at -100 adds no body, and the three from the first
    // flood are kept.
    EXPECT_EQ(Group().WBL_nBodies(), 3);
}

TEST_F(FloodOpsTest, TheManualFloodTellsWhyALakeFailedAndLeavesTheWaterMap)
{
    // Each row fails for one reason. From (10, 10) the ground up to -5 leads to the sea pixel at
    // (2, 2). The pit's 63 water pixels pass a maximum of 50, and even with its shore it has 99,
    // under a minimum of 1000. At (40, 40) the ground is 18, above the level of 5.
    const struct
    {
        const char* Name;
        int I;
        int J;
        float Level;
        int MinArea;
        int MaxArea;
        const char* Message;
    } cases[] = {
        {"reaches the sea", 10, 10, -5.0f, 0, 0, "Flood failed:\r\nLakes cannot overflood sea"},
        {"too large", 54, 15, -1.0f, 0, 50, "Flood failed:\r\nMaximum area exceeded ("},
        {"too small", 54, 15, -2.0f, 1000, 0, "Flood failed:\r\nLake area did not reach minimum threshold"},
        {"dry seed", 40, 40, 5.0f, 0, 0, "Flood failed:\r\nWater-level is under either water or land height"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // The fresh maps keep one row's water from changing the next row's verdict. The scale of
        // 100 m matters to the area text checked after the loop.
        Maps(64, 64, 100.0f);
        m4tr::test::Fill(*HF, Coast);
        // The sea that the first row runs into. The pit and the high ground are cut off from it,
        // so it does not affect the other rows.
        Water(2, 2, 1, WATER_SEA, 0.0f);
        const std::vector<WMPixel> before = AllWater();
        Request(c.I, c.J, c.Level, c.MinArea, c.MaxArea, WATER_LAKE);
        EXPECT_FALSE(MapGroup_WM_ManualFloodCalc(Group())); // not done
        // The text is matched from its beginning only; the row with the open bracket leaves out
        // the areas, which are checked once after the loop.
        EXPECT_TRUE(LogContains(std::string("Notification: '") + c.Message));
        const std::vector<WMPixel> after = AllWater();
        for (size_t k = 0; k < before.size(); ++k)
            ASSERT_EQ(after[k].Type, before[k].Type) << "pixel " << k;
        EXPECT_EQ(Group().WBL_nBodies(), 0);
    }
    // 100 m pixels: 50 pixels are 0.5 sq. km.
    EXPECT_TRUE(LogContains(" sq. km / 0.5 sq. km)'"));

    // A map in use elsewhere: the flood says so, and nothing changed.
    const std::vector<WMPixel> before = AllWater();
    // With the limits off, this request would flood the pit, so the held map is the one reason
    // left for it to fail.
    Request(54, 15, -1.0f, 0, 0, WATER_LAKE);
    CMapBusyHold elsewhere;
    // The hold is taken after the first copy of the water and before the flood. Reading pixels
    // still works while it lasts, which the second copy relies on.
    ASSERT_TRUE(elsewhere.Take(*WM));
    EXPECT_FALSE(MapGroup_WM_ManualFloodCalc(Group()));
    EXPECT_TRUE(LogContains("Notification: 'Flood failed:\r\nA required map was busy'"));
    EXPECT_EQ(Group().WBL_nBodies(), 0);
    const std::vector<WMPixel> after = AllWater();
    for (size_t k = 0; k < before.size(); ++k)
        ASSERT_EQ(after[k].Type, before[k].Type) << "pixel " << k;
}

// A Cancel ends the flood as the user asked: logged, no box, no lake, and
// the step does not count as done.
TEST_F(FloodOpsTest, ACancelledManualFloodShowsNoBoxAndIsNotDone)
{
    Maps(64, 64);
    m4tr::test::Fill(*HF, Coast);
    const std::vector<WMPixel> before = AllWater();
    Request(54, 15, -1.0f, 0, 0, WATER_LAKE); // a lake, were it not cancelled
    // The log may already hold notifications from before, so its length is noted and only the text
    // added from here on is searched.
    const size_t logged = Env.ReadLog().size();
    Group().Calc().Abort();
    EXPECT_FALSE(MapGroup_WM_ManualFloodCalc(Group()));
    const std::string log = Env.ReadLog().substr(logged);
    EXPECT_EQ(log.find("Notification:"), std::string::npos) << log;
    EXPECT_NE(log.find("CMapGroup::WM_ManualFloodCalc - Flood cancelled by the user"), std::string::npos) << log;
    EXPECT_EQ(Group().WBL_nBodies(), 0);
    const std::vector<WMPixel> after = AllWater();
    for (size_t k = 0; k < before.size(); ++k)
        ASSERT_EQ(after[k].Type, before[k].Type) << "pixel " << k;
    // A cancel takes the same way out as a finished flood as far as the auxiliary map goes: it is
    // released in both.
    EXPECT_FALSE(Aux->IsInitialised());
}

// Each engine result and area verdict becomes its own outcome, and each
// outcome its own words: a Cancel is no busy map, a failed write no "done".
TEST(FloodOutcome, EachOutcomeSaysWhatHappened)
{
    // Result is either a special code or a pixel count. The counts try both sides of each limit:
    // 51 is over a maximum of 50, 9 is under a minimum of 10, and 10 and 50 themselves are
    // accepted. With both limits 0 a lake of 7 pixels is fine.
    const struct
    {
        int Result;
        int MinArea;
        int MaxArea;
        FloodOutcome Outcome;
        const char* Text;
    } cases[] = {
        {kFloodCancelled, 0, 0, FloodOutcome::Cancelled, "Flood cancelled by the user"},
        {kFloodMetSea, 0, 0, FloodOutcome::MetSea, "Flood failed:\r\nLakes cannot overflood sea"},
        {kFloodNoMap, 0, 0, FloodOutcome::StorageFailed, "Flood failed:\r\nA map could not be made, read or written"},
        {kFloodPixelFailed, 0, 0, FloodOutcome::StorageFailed,
         "Flood failed:\r\nA map could not be made, read or written"},
        {0, 0, 0, FloodOutcome::NothingFlooded, "Flood failed:\r\nWater-level is under either water or land height"},
        {51, 0, 50, FloodOutcome::AreaLimit, "Flood failed:\r\nMaximum area exceeded (2.5 sq. km / 2.0 sq. km)"},
        {9, 10, 50, FloodOutcome::BelowMinimum, "Flood failed:\r\nLake area did not reach minimum threshold"},
        {10, 10, 50, FloodOutcome::Done, ""},
        {50, 10, 50, FloodOutcome::Done, ""},
        {7, 0, 0, FloodOutcome::Done, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Result);
        EXPECT_EQ(FloodOutcomeOf(c.Result, c.MinArea, c.MaxArea), c.Outcome);
        // The two areas appear in the text of AreaLimit alone. The other rows get the same pair
        // and show that their words do not change with it.
        EXPECT_EQ(FloodOutcomeText(c.Outcome, {2.5, 2.0}), c.Text);
    }
    // A busy map does not come from an engine result in the table above, so its words are checked
    // separately, and without areas.
    EXPECT_EQ(FloodOutcomeText(FloodOutcome::MapBusy), "Flood failed:\r\nA required map was busy");
}

TEST_F(FloodOpsTest, AManualLakeBecomesABodyOfItsOwn)
{
    Maps(64, 64);
    m4tr::test::Fill(*HF, Coast);
    // Set beforehand so that the check below can see the flood take it back: a new lake makes an
    // earlier water table out of date.
    Group().Settings().SetOpFlag("WaterTable", true);
    // The pit with its shore has 99 pixels, between the limits of 10 and 500.
    Request(54, 15, -1.0f, 10, 500, WATER_LAKE);
    ASSERT_TRUE(MapGroup_WM_ManualFloodCalc(Group()));
    ASSERT_EQ(Group().WBL_nBodies(), 1);
    CWaterBody* pWB = nullptr;
    ASSERT_TRUE(Group().WBL_GetWB(0, &pWB));
    EXPECT_EQ(pWB->Type, WATER_LAKE);
    EXPECT_EQ(pWB->WaterLevel, -1.0f);
    const int n = CheckBody(pWB->WaterID, WATER_LAKE, -1.0f, 54, 15);
    EXPECT_EQ(n, 7 * 9 + 2 * 9 + 2 * 7 + 4); // the pit and its shore ring
    EXPECT_EQ(At(0, 0).Type, WATER_NONE);
    EXPECT_FALSE(Group().Settings().GetOpFlag("WaterTable"));
    EXPECT_TRUE(WS->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_FALSE(Aux->IsInitialised());
}

// A view showing the water map redraws the 64 x 64 squares the flood
// reached; any other view is asked to show the water map.
TEST_F(FloodOpsTest, AManualFloodRedrawsOnlyTheSquaresItReached)
{
    for (int display : {500, 200})
    {
        // At 160 x 100 the map spans several redraw squares, so a redraw of everything would
        // differ from a redraw of what was reached. The pit and its shore, x = 50 to 58 and y = 10
        // to 20, lie in the first square, hence the single region 0, 0, 63, 63.
        Maps(160, 100);
        m4tr::test::Fill(*HF, Coast);
        // Maps leaves the body list alone. Without this the second round would find the first
        // round's lake as well and count 2.
        Group().WBL_FreeList();
        Request(54, 15, -1.0f, 10, 500, WATER_LAKE);
        const bool update = true;
        // Has to follow Request, which sets the same item to false.
        ASSERT_TRUE(Group().Settings().List().SetItemValueA("Temp.ManualFlood.UpdateView", VarID_bool, &update));
        View.Display = display;
        View.Regions.clear();
        View.Shown.clear();
        ASSERT_TRUE(MapGroup_WM_ManualFloodCalc(Group()));
        ASSERT_EQ(Group().WBL_nBodies(), 1) << display;
        if (display == 500)
        {
            EXPECT_EQ(View.Regions, (std::vector<std::array<int, 4>>{{0, 0, 63, 63}}));
            EXPECT_TRUE(View.Shown.empty());
        }
        else
        {
            EXPECT_TRUE(View.Regions.empty());
            EXPECT_EQ(View.Shown, std::vector<std::string>{"WM"});
        }
    }
}

TEST_F(FloodOpsTest, DeletingABodyFollowsItAcrossBlocksCornersAndTheWrap)
{
    Maps(200, 100, 10.0f, true);
    // Body 7: row 20 from x = 170 over the edge to x = 20, then a diagonal
    // through the block corner (63, 63) / (64, 64).
    for (int x = 170; x < 200; ++x)
        Water(x, 20, 7, WATER_LAKE, 1.0f);
    for (int x = 0; x <= 20; ++x)
        Water(x, 20, 7, WATER_LAKE, 1.0f);
    // The first pixel, (20, 20), overwrites the end of the row, which joins the two parts. The
    // last is (90, 90), well past the block corner, so its deletion proves that the corner was
    // crossed diagonally.
    for (int k = 0; k <= 70; ++k)
        Water(20 + k, 20 + k, 7, WATER_LAKESHORE, 1.0f);
    // A second body that has to survive, so clearing the whole map would not pass.
    Water(100, 10, 8, WATER_LAKE, 2.0f);
    CWaterBody* pWB = nullptr;
    ASSERT_TRUE(Group().WBL_AddWB(7, &pWB));
    // The deletion starts from the position in the list, which must be a pixel of that body.
    // Starting at x = 180 makes it go over the map's edge to reach x = 0 to 20.
    pWB->xCoord = 180;
    pWB->yCoord = 20;
    ASSERT_TRUE(Group().WBL_AddWB(8, &pWB));
    pWB->xCoord = 100;
    pWB->yCoord = 10;

    ASSERT_TRUE(MapGroup_WM_DeleteWaterBody(Group(), 7));
    for (const WMPixel& px : AllWater())
        ASSERT_NE(px.WaterBodyID, 7);
    // A deleted pixel loses its level as well as its id and type; this very low value is the level
    // of dry ground.
    EXPECT_EQ(At(0, 20).Level, -1.0e10f);
    EXPECT_EQ(At(90, 90).Type, WATER_NONE);
    EXPECT_EQ(At(100, 10).WaterBodyID, 8);
    EXPECT_FALSE(Group().WBL_GetWB_by_ID(7));
    EXPECT_TRUE(Group().WBL_GetWB_by_ID(8));
    EXPECT_TRUE(WS->GetMapFlag(MAPFLAG_INVALID));

    // The first call removed the list entry, so the same id is now unknown and is refused.
    EXPECT_FALSE(MapGroup_WM_DeleteWaterBody(Group(), 7));
    EXPECT_TRUE(HasError("CMapGroup::WM_DeleteWaterBody error:\r\n - Invalid water body ID"));
    ASSERT_TRUE(Group().WBL_GetWB_by_ID(8, &pWB));
    // Pixel (0, 10) holds no water of body 8, so the stored position no longer matches the map and
    // the deletion is refused.
    pWB->xCoord = 0;
    EXPECT_FALSE(MapGroup_WM_DeleteWaterBody(Group(), 8));
    EXPECT_TRUE(HasError("CMapGroup::WM_DeleteWaterBody error:\r\n - Position in WBL is incorrect"));
}

// Adds the registration of the water steps, which lets the tests start them by code through
// Calc().Run instead of calling the operations directly. TearDown undoes it before the base
// fixture is taken down.
class WaterStepsTest : public FloodOpsTest
{
protected:
    void SetUp() override
    {
        FloodOpsTest::SetUp();
        ASSERT_TRUE(CALC_RegisterWaterSteps());
    }
    void TearDown() override
    {
        CALC_UnregisterWaterSteps();
        FloodOpsTest::TearDown();
    }
    // Switches off the parts of the step and sets the clear flag as asked. The plane's type and
    // level are stored although the plane is off, because the step refuses to run when a setting
    // is missing.
    void FloodAllSettings(bool clear)
    {
        const bool no = false;
        const int32_t type = WATER_LAKE;
        const float level = 0.0f;
        ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.ClearFlag", VarID_bool, &clear));
        ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.WplaneFlag", VarID_bool, &no));
        ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.WplaneType", VarID_int, &type));
        ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.WplaneLevel", VarID_float, &level));
        ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.SeaFlag", VarID_bool, &no));
        ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.LakesFlag", VarID_bool, &no));
        ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.WtableFlag", VarID_bool, &no));
    }
};

TEST_F(WaterStepsTest, FloodAllWithOnlyTheClearFlagEmptiesTheWater)
{
    Maps(32, 32);
    Water(3, 3, 1, WATER_SEA, 0.0f);
    CWaterBody* pWB = nullptr;
    ASSERT_TRUE(Group().WBL_AddWB(1, &pWB));
    // Both flags are set first, so finding them off afterwards shows that clearing the water also
    // took back the steps that had made it.
    Group().Settings().SetOpFlag("FloodSea", true);
    Group().Settings().SetOpFlag("WaterTable", true);
    FloodAllSettings(true);
    std::vector<int> guides;
    // Records the guide pages the step asks for. It refers to the local vector, so it is taken off
    // again right after the run.
    Shell.Guide = [&guides](int page) {
        guides.push_back(page);
        return true;
    };
    ASSERT_TRUE(Group().Calc().Run(CALC_WM_FLOODALL, nullptr));
    Shell.Guide = nullptr;
    EXPECT_EQ(guides, std::vector<int>{10});
    // The clear frees the maps rather than filling them with dry pixels, so At cannot be used
    // after this run.
    EXPECT_FALSE(WM->IsInitialised());
    EXPECT_FALSE(WS->IsInitialised());
    EXPECT_EQ(Group().WBL_nBodies(), 0);
    EXPECT_TRUE(Group().Settings().GetOpFlag("FloodAll"));
    EXPECT_FALSE(Group().Settings().GetOpFlag("FloodSea"));
    EXPECT_FALSE(Group().Settings().GetOpFlag("WaterTable"));
}

TEST_F(WaterStepsTest, FloodAllNeedsEverySetting)
{
    Maps(8, 8);
    FloodAllSettings(false);
    // Removes one setting that is otherwise just a switch set to off. The step has to fail rather
    // than take a missing switch as off.
    ASSERT_TRUE(Group().Settings().Delete("WM.FloodAll.WtableFlag"));
    EXPECT_FALSE(Group().Calc().Run(CALC_WM_FLOODALL, nullptr));
    EXPECT_TRUE(HasError("CMapGroup::WM_FloodAll error:\r\n - cannot get group setting"));
    EXPECT_FALSE(Group().Settings().GetOpFlag("FloodAll"));
}

TEST_F(WaterStepsTest, TheWaterCodesRunTheirOperations)
{
    Maps(16, 16);
    // Level ground at 5 is above the sea level of 0, and the design map has no seeds, so the sea
    // step succeeds without leaving water in the way of the water table.
    m4tr::test::Fill(*HF, 5.0f);
    DM = DesignMap(2, 2);
    ASSERT_TRUE(Group().Calc().Run(CALC_WM_FLOODSEA, nullptr));
    EXPECT_TRUE(Group().Settings().GetOpFlag("FloodSea"));
    const int32_t nIter = 1;
    ASSERT_TRUE(Group().Settings().List().SetItemValueA("WM.Wtable.nIter", VarID_int, &nIter));
    ASSERT_TRUE(Group().Calc().Run(CALC_WM_WATERTABLE, nullptr));
    EXPECT_EQ(At(3, 3).Type, WATER_TABLE);
    // A level of 1 under ground of 5 floods nothing. The failed flood thus leaves the water table
    // in place for the clearing below.
    Request(3, 3, 1.0f, 0, 0, WATER_LAKE);
    EXPECT_FALSE(Group().Calc().Run(CALC_WM_MANUALFLOOD, nullptr)); // nothing flooded
    EXPECT_TRUE(LogContains("Flood failed:\r\nWater-level is under either water or land height"));
    ASSERT_TRUE(MapGroup_OnClearWaterTable(Group()));
    EXPECT_EQ(At(3, 3).Type, WATER_NONE);
}
} // namespace

namespace
{
// The whole flood-all step (sea, lakes, water table with salinity) on
// terrains with a coast, a flat plain, pits and a slope to the map's edge,
// at sizes that are and are not multiples of the flood and table blocks, on
// one worker and on four: every run gives the same water, salinity and
// bodies to the bit, and these digests are what the passes gave when each
// ran on one thread.
class WaterStepDigestTest : public WaterStepsTest
{
protected:
    void SetUp() override
    {
        WaterStepsTest::SetUp();
        UseEightProcessors();
    }
    void TearDown() override
    {
        ForgetProcessors();
        WaterStepsTest::TearDown();
    }
    void Settings()
    {
        const bool yes = true, no = false;
        // Comes first because it switches the parts off; the three lines after it switch sea,
        // lakes and water table on again. The clear flag also empties the body list, which Maps
        // does not, so the second run's digest holds no bodies of the first.
        FloodAllSettings(true);
        ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.SeaFlag", VarID_bool, &yes));
        ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.LakesFlag", VarID_bool, &yes));
        ASSERT_TRUE(Group().Settings().Set("WM.FloodAll.WtableFlag", VarID_bool, &yes));
        CVarList& s = Group().Settings().List();
        // These values shape the water table and salinity, so the stored digests hold for this set
        // of them.
        const int32_t nIter = 2;
        const float maxDepth = 4.0f, rise = 0.8f, fall = 0.98f, loss = 10.0f, tol = 0.01f;
        const float salLoss = 5.0f, expon = 0.05f, lakeLoss = 0.0f, salTol = 0.0005f;
        ASSERT_TRUE(s.SetItemValueA("WM.Wtable.nIter", VarID_int, &nIter));
        ASSERT_TRUE(s.SetItemValueA("WM.Wtable.ClearWtableBeforeCalc", VarID_bool, &no));
        ASSERT_TRUE(s.SetItemValueA("WM.Wtable.Wtable.MaxDepth", VarID_float, &maxDepth));
        ASSERT_TRUE(s.SetItemValueA("WM.Wtable.Wtable.RiseParam", VarID_float, &rise));
        ASSERT_TRUE(s.SetItemValueA("WM.Wtable.Wtable.FallParam", VarID_float, &fall));
        ASSERT_TRUE(s.SetItemValueA("WM.Wtable.Wtable.LossParam", VarID_float, &loss));
        ASSERT_TRUE(s.SetItemValueA("WM.Wtable.Wtable.Tolerance", VarID_float, &tol));
        ASSERT_TRUE(s.SetItemValueA("WM.Wtable.Salin.EnableFlag", VarID_bool, &yes));
        ASSERT_TRUE(s.SetItemValueA("WM.Wtable.Salin.LossParam", VarID_float, &salLoss));
        ASSERT_TRUE(s.SetItemValueA("WM.Wtable.Salin.GradExpon", VarID_float, &expon));
        ASSERT_TRUE(s.SetItemValueA("WM.Wtable.Salin.LakeLoss", VarID_float, &lakeLoss));
        ASSERT_TRUE(s.SetItemValueA("WM.Wtable.Salin.Tolerance", VarID_float, &salTol));
    }
    static void Add(uint64_t& sum, const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i)
            sum = (sum ^ b[i]) * 1099511628211ull; // FNV-1a
    }
    // The water map's pixels, the salinity map's (when made) and the bodies.
    uint64_t Digest()
    {
        uint64_t sum = 1469598103934665603ull;
        // The raw bytes are summed, so a level that differs in its last bit already gives another
        // digest.
        for (const WMPixel& px : AllWater())
            Add(sum, &px, sizeof px);
        if (WS->IsInitialised())
            for (int y = 0; y < WS->GetHeight(); ++y)
                for (int x = 0; x < WS->GetWidth(); ++x)
                {
                    const float s = Alt(*WS, x, y);
                    Add(sum, &s, sizeof s);
                }
        // The order of the list counts too: the same bodies found in another order would give
        // another sum.
        for (int i = 0; i < Group().WBL_nBodies(); ++i)
        {
            CWaterBody* pWB = nullptr;
            EXPECT_TRUE(Group().WBL_GetWB(i, &pWB) && pWB);
            if (!pWB)
                continue;
            // The fields are widened into one array of equal integers, so no padding bytes of the
            // body get into the sum. The level is a float and is added separately, with its exact
            // bits.
            const int64_t fields[] = {pWB->WaterID, pWB->Type, pWB->xCoord, pWB->yCoord, pWB->nPixels};
            Add(sum, fields, sizeof fields);
            Add(sum, &pWB->WaterLevel, sizeof pWB->WaterLevel);
        }
        return sum;
    }
};

// A coast in the west (sea seeds on it), a flat plain at 3 in the middle
// rows, round pits under the design map's lakes, hills between, and ground
// that falls to the eastern edge.
float Terrain(int x, int y, int W, int H)
{
    // The same shapes at every size.
    const float fx = static_cast<float>(x) * 64.0f / static_cast<float>(W);
    const float fy = static_cast<float>(y) * 64.0f / static_cast<float>(H);
    // At a width of 64 this is x = 0 to 11. The ground runs from -8 to about -4.9, below the sea
    // level of 0 from north to south.
    if (x < W / 5)
        return -8.0f + 0.05f * fy;
    // Seven rows, 29 to 35 at a height of 64, from the coast to the middle of the map. Their equal
    // heights give the passes ties to settle.
    if (y >= H / 2 - 3 && y <= H / 2 + 3 && x < W / 2)
        return 3.0f;
    float h = 60.0f + 20.0f * std::sin(fx * 0.21f) * std::cos(fy * 0.17f) + 0.03f * fx;
    for (const auto& [px, py] : {std::pair{38.0f, 16.0f}, std::pair{25.0f, 48.0f}, std::pair{52.0f, 54.0f}})
    {
        const float d = std::hypot(fx - px, fy - py);
        // The pit is a cone from 1 at its centre to nearly 55 at its rim. Taking the lower of cone
        // and hill keeps the rim from standing up as a wall where the hill is lower.
        if (d < 9.0f)
            h = std::min(h, 1.0f + 6.0f * d);
    }
    // The last five columns drop by 2 per pixel, from 2 at x = W - 5 to 10 at x = W - 1.
    if (x > W - 6)
        h -= 2.0f * static_cast<float>(x - (W - 6));
    return h;
}

TEST_F(WaterStepDigestTest, TheStepGivesTheSameWaterOnAnyNumberOfWorkers)
{
    struct Case
    {
        int W, H, DMW, DMH;
        uint64_t Sum;
    };
    // A design map pixel covers 8 heightfield pixels in the first two cases. In the third, 130
    // rows over 16 give 8.125, so the two maps do not divide evenly there.
    const Case cases[] = {{64, 64, 8, 8, 1862126007525594042ull},
                          {96, 80, 12, 10, 13536524225298144790ull},
                          {136, 130, 17, 16, 15726625427269535169ull}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
        std::vector<uint64_t> sums;
        for (int32_t workers : {1, 4})
        {
            SetWorkers(workers);
            Maps(c.W, c.H);
            m4tr::test::Fill(*HF, [&c](int x, int y) { return Terrain(x, y, c.W, c.H); });
            DM = DesignMap(c.DMW, c.DMH);
            // The two seeds stand at the north and south ends of the coast, which is one stretch
            // of low ground.
            Seed(0, 0);
            Seed(0, c.DMH - 1);
            for (int w = 0; w < c.DMH; ++w)
                for (int u = 0; u < c.DMW; ++u)
                {
                    DMPixel px;
                    ASSERT_TRUE(DM->GetPixel(u, w, &px));
                    // Lakes begin at a quarter of the width, clear of the coast: with 8 columns, u
                    // = 0 and 1 get 0. The rest vary from 100 to 140 along the diagonals, for
                    // example 130 at u = 2, w = 1. The pixel was read first, so the seeds set
                    // above are kept.
                    px.Lakes = static_cast<uint8_t>(u >= c.DMW / 4 ? 100 + 10 * ((u + w) % 5) : 0);
                    ASSERT_TRUE(DM->SetPixel(u, w, &px));
                }
            Settings();
            ASSERT_TRUE(Group().Calc().Run(CALC_WM_FLOODALL, nullptr));
            // Every kind of water is there.
            int sea = 0, lake = 0, table = 0;
            for (const WMPixel& px : AllWater())
            {
                sea += px.Type == WATER_SEA;
                lake += px.Type == WATER_LAKE;
                table += px.Type == WATER_TABLE;
            }
            // Two runs that made no water would agree with each other as well, so the presence of
            // sea, lake and water table is checked before the digests are compared.
            EXPECT_GT(sea, 0);
            EXPECT_GT(lake, 0);
            EXPECT_GT(table, 0);
            EXPECT_TRUE(WS->IsInitialised());
            sums.push_back(Digest());
        }
        // The two checks tell different things. A failure here means the result depends on the
        // number of workers; a failure of the next one alone means it has changed in the same way
        // for both.
        EXPECT_EQ(sums[1], sums[0]);
        EXPECT_EQ(sums[0], c.Sum);
    }
}
} // namespace
