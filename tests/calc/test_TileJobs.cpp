// The tile jobs of the per-pixel maps: the tile info lists as built and read,
// a test tile function run by the thread manager (each pixel of a tile's area
// exactly once, whatever the blocks), the refused lists, abort and throttle.
#include <atomic>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "calc/derived/TileJobs.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/thread/CThreadManager.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

using namespace m4tr::test;

namespace
{
// Opens the tile function's reports: the refusal test expects this text, a line break, " - " and
// then the reason.
constexpr const char* kHeading = "qelfunc_test_GenTile error";
// The flag marks the output map, without which a list is refused; pIn is optional and stays null
// in all lists built here.
const TileMapDesc kMaps[] = {{"pOut", "output map", true}, {"pIn", "input map", false}};
const TileFnDesc kDesc{kHeading, kMaps};

// A map's tile function in miniature: adds 1 to each pixel of the output map
// it visits, so a pixel visited twice shows.
class CountingTile final : public IQelFunc
{
public:
    // calc_TileFunction reads the info list by kDesc and hands the lambda a TileInfo; the lambda's
    // result comes back as ok. One object serves all workers, so calls may overlap and share only
    // the atomics and OnPixel.
    bool CallFunction(CVar* pArgs, CVar* pRval) override
    {
        const bool ok = calc_TileFunction(kDesc, pRval, pArgs, [this](const TileInfo& tile) {
            int32_t bs = 0;
            // Read before the walk starts, so a list without BlockSize fails with Pixels still at
            // 0.
            if (!tile.Param(kDesc, "BlockSize", VarID_int, &bs))
                return false;
            // Maps follows the order of kMaps, so index 0 is pOut.
            CMapWrap& out = *tile.Maps[0];
            TileWalk walk;
            // Differs from kHeading on purpose of the checks: a search for kHeading does not match
            // a report made under this heading.
            walk.Heading = "test_GenTile2 error:";
            walk.BlockSize = bs;
            walk.Width = out.GetWidth();
            walk.Height = out.GetHeight();
            // The lock names the tile's own area, not the whole map, as other tiles write to the
            // same map at the same time.
            walk.Locks = {{&out, "OUT", tile.Area}};
            return calc_WalkTile(tile, walk, [&](int x, int y) {
                // Counted before the hook and the write, so the pixel that triggers an abort is
                // included in Pixels.
                ++Pixels;
                if (OnPixel)
                    OnPixel();
                uint8_t v = 0;
                if (!out.GetPixel(x, y, &v))
                    return false;
                // Read, add and write are separate steps without an atomic; the counts hold
                // because the areas in one list never overlap.
                ++v;
                return out.SetPixel(x, y, &v);
            });
        });
        // One call adds to exactly one of the two counters, so their sum is the number of tiles
        // called.
        ++(ok ? Passed : Failed);
        return ok;
    }
    const CVarList* GetArgPrototype() const override { return nullptr; }

    // Set it before the run starts. It is called on the worker threads, possibly by several at
    // once, so it must synchronise whatever it touches.
    std::function<void()> OnPixel;
    std::atomic<int> Pixels{0};
    std::atomic<int> Passed{0};
    std::atomic<int> Failed{0};
};

class TileJobsTest : public CalcWorkersTest
{
protected:
    // Returns null if the map cannot be made; otherwise all pixels start at 0, which lets a
    // pixel's value serve as its visit count.
    CMapWrap* Output(int nx, int ny)
    {
        CMapWrap* pOut = MakeMap("Out", nx, ny, MAPTYPE_BYTE);
        if (pOut)
            Clear(*pOut);
        return pOut;
    }
    static void Clear(CMapWrap& map)
    {
        const uint8_t zero = 0;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
                EXPECT_TRUE(map.SetPixel(x, y, &zero));
    }
    // A tile list over these areas of the output map.
    std::unique_ptr<CVar> Tiles(const std::vector<TileArea>& areas, CMapWrap* pOut, int32_t blockSize,
                                const CTileRun& run, CMapWrap* pGrid = nullptr)
    {
        // Two levels: the outer list holds one info list per area, in the order of areas, so item
        // 0 belongs to areas[0].
        auto pTiles = std::make_unique<CVar>();
        EXPECT_TRUE(pTiles->Create(VarID_varlist, "Tiles"));
        // Local to this call while the returned list lives on, so the tile infos must not depend
        // on it after the return.
        CVar params;
        EXPECT_TRUE(params.Create(VarID_varlist, "params"));
        EXPECT_TRUE(params.GetList()->AddValue(VarID_int, "BlockSize", &blockSize));
        // The run is passed by its id alone. The CTileRun must therefore outlive the tiles'
        // execution, or they are refused with "invalid run context".
        const TileCommon common{{{"pOut", pOut}, {"pIn", nullptr}}, params.GetList(), pGrid, run.Id()};
        for (const TileArea& area : areas)
            EXPECT_TRUE(calc_AddTileInfo(*pTiles->GetList(), common, area));
        return pTiles;
    }
    // Row by row, so pixel (x, y) is at index y * width + x.
    static std::vector<int> Counts(CMapWrap& map)
    {
        std::vector<int> counts;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                uint8_t v = 0;
                EXPECT_TRUE(map.GetPixel(x, y, &v));
                counts.push_back(v);
            }
        return counts;
    }
    // Calls the tile function on one tile info list as the thread manager does.
    static bool CallTile(IQelFunc& fn, CVar* pInfo, bool& rval)
    {
        CVar rv;
        EXPECT_TRUE(rv.Create(VarID_bool, "rval"));
        // The return value starts as true, so a false seen afterwards was written by the tile
        // function.
        const bool yes = true;
        EXPECT_TRUE(rv.SetValue2(VarID_bool, &yes));
        const bool result = fn.CallFunction(pInfo, &rv);
        uint8_t v = 1;
        EXPECT_TRUE(rv.GetValue(&v));
        rval = v != 0;
        return result;
    }
};

TEST_F(TileJobsTest, TileAreasAreClippedToTheMapInRowOrderOrReversed)
{
    // Fields are x1, x2, y1, y2 with both ends included. With tiles of 512 on 1000 x 600, the
    // second column is cut to 512..999 and the second row to 512..599.
    const std::vector<TileArea> expected = {
        {0, 511, 0, 511}, {512, 999, 0, 511}, {0, 511, 512, 599}, {512, 999, 512, 599}};
    EXPECT_EQ(calc_TileAreas(1000, 600, 512, 512), expected);
    EXPECT_EQ(calc_TileAreas(1000, 600, 512, 512, true),
              std::vector<TileArea>(expected.rbegin(), expected.rend()));
    // An empty map or a tile side of 0 yields no areas at all.
    EXPECT_TRUE(calc_TileAreas(0, 600, 512, 512).empty());
    EXPECT_TRUE(calc_TileAreas(10, 10, 0, 512).empty());
}

TEST_F(TileJobsTest, ATileInfoListHoldsTheKeysAndOnlyBorrowsItsMaps)
{
    CMapWrap* pOut = Output(6, 4);
    // One grid pixel per block: 6 x 4 pixels in blocks of 4 need 2 x 1.
    CMapWrap* pGrid = Group().Calc().ProgMapInit2(2, 1, MAPTYPE_RGB, false);
    ASSERT_TRUE(pGrid);
    const CTileRun run(Group(), 2, 256);
    {
        // The inner scope destroys the list before the maps are checked again below.
        auto pTiles = Tiles({{1, 4, 0, 3}}, pOut, 4, run, pGrid);
        ASSERT_EQ(pTiles->GetList()->nItems(), 1);
        CVar* pInfo = nullptr;
        ASSERT_TRUE(pTiles->GetList()->GetItemI(0, &pInfo));
        const CVarList& info = *pInfo->GetList();
        void* pData = nullptr;
        ASSERT_TRUE(info.GetItemDataA("maps.pOut", VarID_map, &pData));
        EXPECT_EQ(pData, pOut);
        EXPECT_FALSE(info.ItemExistsA("maps.pIn")); // an absent optional input has no item
        ASSERT_TRUE(info.GetItemDataA("prog.hProgMap", VarID_map, &pData));
        EXPECT_EQ(pData, pGrid);
        struct Key
        {
            const char* Path;
            int32_t Value;
        };
        for (const Key& key : {Key{"area.x1", 1}, Key{"area.x2", 4}, Key{"area.y1", 0}, Key{"area.y2", 3},
                               Key{"params.BlockSize", 4}, Key{"prog.RunID", run.Id()}, Key{"TileStateFlag", 0}})
        {
            // Starts at -1, which no key expects, so a value left unwritten cannot pass for one of
            // the zeros.
            int32_t v = -1;
            EXPECT_TRUE(info.GetItemValueA(key.Path, VarID_int, &v)) << key.Path;
            EXPECT_EQ(v, key.Value) << key.Path;
        }
    }
    // The list is gone; the maps it named are not.
    EXPECT_TRUE(pOut->IsInitialised());
    EXPECT_TRUE(pGrid->IsInitialised());
}

TEST_F(TileJobsTest, TilesCalculateExactlyTheirOwnPixelsWhateverTheBlocks)
{
    // 11 x 9 with blocks of 4: the first two tiles share block column 0, the
    // third is unaligned, the fourth a single pixel, the last reaches past
    // the map's corner.
    const std::vector<TileArea> areas = {{1, 2, 1, 5}, {3, 6, 1, 5}, {7, 9, 6, 7}, {0, 0, 0, 0}, {10, 40, 8, 20}};
    // Blocks touched per tile, on a grid aligned to the map. The second tile, x 3..6 and y 1..5,
    // meets columns 0 and 1 and rows 0 and 1, hence 4; the last is clipped to pixel (10, 8), hence
    // 1.
    const uint64_t blocks = 2 + 4 + 2 + 1 + 1;
    CMapWrap* pOut = Output(11, 9);
    ASSERT_TRUE(pOut);
    for (int32_t workers : {1, 3})
    {
        SCOPED_TRACE(workers);
        Workers(workers);
        // The map is reused for both worker counts; without this the second round would count up
        // from 1.
        Clear(*pOut);
        // 11 x 9 pixels in blocks of 4 round up to 3 x 3.
        CMapWrap* pGrid = Group().Calc().ProgMapInit2(3, 3, MAPTYPE_RGB, false);
        ASSERT_TRUE(pGrid);
        // Black beforehand, so a grid pixel that no tile reports on can be recognised by its
        // colour.
        const colour black{0, 0, 0};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                ASSERT_TRUE(pGrid->SetPixel(x, y, &black));
        const CTileRun run(Group(), blocks, 256);
        auto pTiles = Tiles(areas, pOut, 4, run, pGrid);
        CountingTile fn;
        EXPECT_TRUE(threadman_RunTiles(&fn, pTiles->GetList()));
        EXPECT_EQ(fn.Passed.load(), 5);

        std::vector<int> expected(11 * 9, 0);
        // The areas are cut at the last column, 10, and the last row, 8, as the tile function has
        // to do itself for the fifth tile.
        for (const TileArea& a : areas)
            for (int y = a.y1; y <= std::min(a.y2, 8); ++y)
                for (int x = a.x1; x <= std::min(a.x2, 10); ++x)
                    expected[static_cast<size_t>(y * 11 + x)] = 1;
        EXPECT_EQ(Counts(*pOut), expected);
        // Progress advances per block, and a block shared by two tiles counts once for each of
        // them.
        EXPECT_EQ(run.Counters().ProgCnt.load(), blocks);

        // Visited blocks end in the finished colour; block (2, 0) was never visited.
        colour c{};
        // Block (1, 1) is entered by two tiles: the second at x 4..6, y 4..5, and the third at x
        // 7, y 6..7.
        ASSERT_TRUE(pGrid->GetPixel(1, 1, &c));
        EXPECT_EQ((std::vector<int>{c.r, c.g, c.b}), (std::vector<int>{0, 255, 0}));
        ASSERT_TRUE(pGrid->GetPixel(2, 0, &c));
        EXPECT_EQ((std::vector<int>{c.r, c.g, c.b}), (std::vector<int>{0, 0, 0}));
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(TileJobsTest, MalformedTileListsAreRefusedWithTheirReason)
{
    CMapWrap* pOut = Output(8, 8);
    // A run that is already destroyed when its id is used: a stale id must be refused like a
    // missing one.
    auto ended = std::make_unique<CTileRun>(Group(), 1, 256);
    const int32_t endedId = ended->Id();
    ended.reset();
    const CTileRun run(Group(), 4, 256);

    struct Case
    {
        const char* Reason;
        // Damages one item of an otherwise valid list, so the reported reason can only stem from
        // that item.
        std::function<void(CVarList&)> Spoil;
    };
    const auto setInt = [](const char* path, int32_t v) {
        return [=](CVarList& info) { EXPECT_TRUE(info.SetItemValueA(path, VarID_int, &v)); };
    };
    const auto drop = [](const char* path) { return [=](CVarList& info) { EXPECT_TRUE(info.DeleteItemA(path)); }; };
    // The area is x 3..5, y 1..6, so x2 = 2 and y2 = 0 each put the end before the start.
    const Case cases[] = {
        {"invalid x1/x2 coords", setInt("area.x2", 2)},
        {"invalid y1/y2 coords", setInt("area.y2", 0)},
        {"cannot retrieve area.y1", drop("area.y1")},
        {"cannot retrieve output map", drop("maps.pOut")},
        {"cannot retrieve params.BlockSize", drop("params.BlockSize")},
        {"invalid run context", drop("prog.RunID")},
        {"invalid run context", setInt("prog.RunID", endedId)},
        {"invalid run context", setInt("prog.RunID", 0x7ffe1234)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Reason);
        auto pTiles = Tiles({{3, 5, 1, 6}}, pOut, 2, run);
        CVar* pInfo = nullptr;
        ASSERT_TRUE(pTiles->GetList()->GetItemI(0, &pInfo));
        c.Spoil(*pInfo->GetList());
        // Errors pile up over the cases, so each case is judged by the growth of the list and its
        // last entry.
        const size_t before = Errors().size();
        CountingTile fn;
        bool rval = true;
        EXPECT_FALSE(CallTile(fn, pInfo, rval));
        EXPECT_FALSE(rval);
        EXPECT_EQ(fn.Pixels.load(), 0);
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), before + 1); // one report, the tile function's
        const std::string expected = std::string(kHeading).append("\r\n - ").append(c.Reason);
        EXPECT_EQ(errors.back(), expected);
    }
    CountingTile fn;
    bool rval = true;
    // A null info list is refused too, under the same heading, instead of being read.
    EXPECT_FALSE(CallTile(fn, nullptr, rval));
    EXPECT_TRUE(HasError(std::string(kHeading) + "\r\n - invalid arg list handle"));
}

TEST_F(TileJobsTest, TheTileStateFlagChangesNothing)
{
    CMapWrap* pOut = Output(4, 4);
    const CTileRun run(Group(), 4, 256);
    for (int step = 0; step < 2; ++step)
    {
        // Step 0 covers rows 0 and 1, step 1 rows 2 and 3, both in columns 0 and 1, which gives
        // the left half of ones expected at the end.
        auto pTiles = Tiles({{0, 1, step * 2, step * 2 + 1}}, pOut, 2, run);
        CVar* pInfo = nullptr;
        ASSERT_TRUE(pTiles->GetList()->GetItemI(0, &pInfo));
        if (step == 0)
        {
            // First tile without the flag, second with a value other than the initial 0: both must
            // run as usual.
            EXPECT_TRUE(pInfo->GetList()->DeleteItemA("TileStateFlag"));
        }
        else
        {
            const int32_t odd = 17;
            EXPECT_TRUE(pInfo->GetList()->SetItemValueA("TileStateFlag", VarID_int, &odd));
        }
        CountingTile fn;
        bool rval = false;
        EXPECT_TRUE(CallTile(fn, pInfo, rval));
        EXPECT_TRUE(rval);
    }
    EXPECT_EQ(Counts(*pOut), (std::vector<int>{1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0}));
}

TEST_F(TileJobsTest, AnAbortEndsEveryTileAndTheRunFails)
{
    Workers(3);
    CMapWrap* pOut = Output(24, 16);
    std::vector<TileArea> areas = calc_TileAreas(24, 16, 4, 8); // 12 tiles of 32 pixels
    // A 4 x 8 tile has 2 x 4 blocks of 2, so 12 tiles make 96.
    const CTileRun run(Group(), 96, 256);
    auto pTiles = Tiles(areas, pOut, 2, run);
    CountingTile fn;
    std::once_flag aborted;
    // The first pixel of the run aborts it; every other pixel waits until it has.
    fn.OnPixel = [&] { std::call_once(aborted, [&] { Group().Calc().Abort(); }); };
    EXPECT_FALSE(threadman_RunTiles(&fn, pTiles->GetList()));
    // No tile may pass, not even one that starts after the abort.
    EXPECT_EQ(fn.Passed.load(), 0);
    EXPECT_GE(fn.Failed.load(), 1);
    // A tile that saw the abort stops within one pixel: at most the pixel under
    // way and the next.
    EXPECT_LE(fn.Pixels.load(), 2 * fn.Failed.load());
    EXPECT_FALSE(ErrorContains(kHeading)); // an abort is not the tiles' to report
    EXPECT_TRUE(ErrorContains("calculation aborted following errors"));
}

TEST_F(TileJobsTest, TheThrottleCountsPixelsOnlyWhileASleepTimeIsSet)
{
    // A single worker visits the seven pixels one after another, so the final count is
    // predictable.
    Workers(1);
    CMapWrap* pOut = Output(7, 1);
    struct Case
    {
        int32_t Sleep;
        int32_t Step;
        int32_t Interval;
        int32_t Count; // after 7 pixels
    };
    // Sleep 0: untouched. A long interval: one count per pixel. Interval 4 at
    // step 1: the fifth pixel sleeps and restarts the count, two more follow.
    for (const Case& c : {Case{0, 1, 4, 0}, Case{1, 1000000, 256, 7}, Case{1, 1, 4, 2}})
    {
        SCOPED_TRACE(c.Count);
        Group().ThrottleSleep.store(c.Sleep);
        Group().ThrottleStep.store(c.Step);
        // The third argument is the interval the count is held against; the single 7 x 1 tile fits
        // in one block of 8.
        const CTileRun run(Group(), 1, c.Interval);
        auto pTiles = Tiles({{0, 6, 0, 0}}, pOut, 8, run);
        CountingTile fn;
        EXPECT_TRUE(threadman_RunTiles(&fn, pTiles->GetList()));
        EXPECT_EQ(run.Counters().SleepCnt.load(), c.Count);
    }
    // Leaves the group without a throttle, as the last case set one.
    Group().ThrottleSleep.store(0);
}
} // namespace
