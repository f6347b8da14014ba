#include "MapsTestSupport.h"
#include "maps/CCompactorPolicy.h"
#include "platform/Time.h"

using namespace maps_test;

namespace
{
// The policy with a clock, memory figures and a map list of the test's own.
class TestPolicy : public CCompactorPolicy
{
public:
    uint32_t Tick = 100000;
    int Proc = 10;
    int Sys = 10;
    std::vector<CMapWrap*> Maps;
    int RamChartShown = 0;
    int FigureReads = 0;
    int Runs = 0; // the map list is only asked for by a run

protected:
    bool IsAppReady() override { return true; }
    uint32_t GetTick() override { return Tick; }
    void ReadMemoryFigures(int& proc, int& sys) override
    {
        ++FigureReads;
        proc = Proc;
        sys = Sys;
    }
    bool GetMaps(std::vector<CMapWrap*>& maps) override
    {
        ++Runs;
        maps = Maps;
        return true;
    }
    void EnsureRamChartShown() override { ++RamChartShown; }
};

class CompactorPolicyTest : public MapsTest
{
protected:
    void SetUp() override
    {
        MapsTest::SetUp();
        m_Map = MakeFileMosaic(m_Env->Root(), 64, 64, 16, 16, true, std::make_shared<TestTileFormat::Shared>());
        ASSERT_TRUE(m_Map);
        m_Policy.Maps = {m_Map.get()};
    }
    // Loads four tiles, which the compactor then finds loaded.
    void LoadTiles()
    {
        for (int k = 0; k < 4; ++k)
            ASSERT_TRUE(m_Map->GetMosaic()->PrepareTile(k));
    }
    std::unique_ptr<CMapWrap> m_Map;
    TestPolicy m_Policy;
};
} // namespace

TEST_F(CompactorPolicyTest, StateFollowsTheTargetAndMaximum)
{
    m_Policy.AutoMode = false;
    struct Case
    {
        int target, maximum, proc, sys, state;
    };
    const Case cases[] = {
        {70, 75, 20, 78, -1}, {70, 75, 72, 72, 0}, {70, 75, 50, 50, 1},
        // 95 and 40 are taken as 90 and 50, and then the target as 40.
        {95, 40, 45, 10, 0}, {95, 40, 55, 10, -1}, {95, 40, 35, 35, 1},
        // Equal values: the target drops to 10 below the maximum.
        {80, 80, 75, 10, 0}, {80, 80, 65, 10, 1}, {80, 80, 85, 10, -1},
    };
    for (const Case& c : cases)
    {
        m_Policy.Target = c.target;
        m_Policy.Maximum = c.maximum;
        m_Policy.Proc = c.proc;
        m_Policy.Sys = c.sys;
        EXPECT_EQ(m_Policy.CalcCompactorState(), c.state) << c.target << "/" << c.maximum << " p" << c.proc << " s" << c.sys;
    }
}

TEST_F(CompactorPolicyTest, AutoModeResetsTheThresholds)
{
    m_Policy.Target = 20;
    m_Policy.Maximum = 30;
    m_Policy.Enabled = false;
    m_Policy.Proc = 72;
    EXPECT_EQ(m_Policy.CalcCompactorState(), 0);
    EXPECT_EQ(m_Policy.Target.load(), 70);
    EXPECT_EQ(m_Policy.Maximum.load(), 75);
    EXPECT_TRUE(m_Policy.Enabled.load());
}

TEST_F(CompactorPolicyTest, AnUnreadableFigureHoldsAndNeverPurges)
{
    m_Policy.Proc = -1;
    m_Policy.Sys = 10;
    EXPECT_EQ(m_Policy.CalcCompactorState(), 0);
    m_Policy.Sys = -1;
    EXPECT_EQ(m_Policy.CalcCompactorState(), 0);
    m_Policy.Sys = 90; // the figure that can be read still counts
    EXPECT_EQ(m_Policy.CalcCompactorState(), -1);
}

TEST_F(CompactorPolicyTest, FrequentStateReadsDoNotHoldOffThePeriodicRun)
{
    m_Policy.Sys = 80; // purge: a run every 10 s
    m_Policy.TestAndRunCompactor();
    EXPECT_EQ(m_Policy.Runs, 1);
    const int reads = m_Policy.FigureReads;
    // Allocating workers read the state every millisecond for 12 s...
    for (int i = 0; i < 12000; ++i)
    {
        ++m_Policy.Tick;
        m_Policy.GetCompactorState();
    }
    EXPECT_GT(m_Policy.FigureReads, reads);
    // ...and the periodic test still runs once its own interval has passed.
    m_Policy.TestAndRunCompactor();
    EXPECT_EQ(m_Policy.Runs, 2);
}

TEST_F(CompactorPolicyTest, RunsAreSpacedUnlessTheStateTurnsToPurgeOrLeavesExpand)
{
    struct Step
    {
        uint32_t advance;
        int sys;
        int runs;
    };
    const Step steps[] = {
        {0, 10, 1},     // expand: runs, then every 30 s
        {2500, 10, 1},  // too soon
        {2500, 80, 2},  // turned to purge: runs at once
        {2500, 80, 2},  // purge runs every 10 s
        {1000, 80, 2},  // a test within 2 s of the last is skipped
        {10100, 80, 3}, // 10 s after the last run
        {2500, 10, 3},  // back to expand: no hurry
        {2500, 72, 4},  // leaving expand for hold runs at once
        {2500, 72, 4},
    };
    int i = 0;
    for (const Step& step : steps)
    {
        m_Policy.Tick += step.advance;
        m_Policy.Sys = step.sys;
        m_Policy.TestAndRunCompactor();
        EXPECT_EQ(m_Policy.Runs, step.runs) << "step " << i++;
    }
}

TEST_F(CompactorPolicyTest, TheMemoryWarningIsGivenOncePerCalculation)
{
    m_Policy.Sys = 95;
    m_Policy.TestAndRunCompactor();
    m_Policy.Tick += 15000;
    m_Policy.TestAndRunCompactor();
    EXPECT_EQ(m_Reports->Count(" - System memory usage is high (95%).\r\n - Please consider closing other applications."), 1u);
    EXPECT_EQ(m_Policy.RamChartShown, 1);

    m_Policy.ClearWarned();
    m_Policy.Proc = 93;
    m_Policy.Tick += 15000;
    m_Policy.TestAndRunCompactor();
    EXPECT_EQ(m_Reports->Count(" - Process address space usage is high (93%)"), 1u);
}

TEST_F(CompactorPolicyTest, TheStateTellsTheCacheHowManyIdleTilesToRelease)
{
    struct Case
    {
        int sys, idleMs, left;
    };
    // Expand: 2 tiles idle for 2 minutes; hold: 8 such tiles; purge: 16 idle for 30 s.
    const Case cases[] = {{10, 200000, 2}, {72, 200000, 0}, {72, 60000, 4}, {80, 60000, 0}};
    for (const Case& c : cases)
    {
        LoadTiles();
        CMosaicMap& mosaic = *m_Map->GetMosaic();
        for (int k = 0; k < 4; ++k)
            mosaic.GetTilePtr(k)->LastUseTick = platform::GetTickCount() - static_cast<uint32_t>(c.idleMs);
        m_Policy.Sys = c.sys;
        m_Policy.CalcCompactorState();
        const int freed = m_Policy.RunCompactor();
        EXPECT_EQ(mosaic.GetMemTable().nActiveTiles(), c.left) << c.sys << " " << c.idleMs;
        EXPECT_EQ(freed > 0, c.left < 4);
        EXPECT_TRUE(mosaic.FreeMosaic(false, false));
    }
    m_Policy.Sys = 10;
    m_Policy.Tick += 10;
    EXPECT_EQ(m_Policy.GetCompactorState(), 1);
}
