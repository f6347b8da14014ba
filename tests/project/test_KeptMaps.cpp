// A map that a calculation replaces is kept aside from the start of the
// calculation to its end: a refused start, a failure and an abort leave the
// former map as it was, pixel for pixel; a calculation that stands drops it.
// A person's calculation that finds the view preparing its display ends that
// preparation and starts.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ProjectTestEnv.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "project/model/KeptMap.h"
#include "project/thread/CCalcThread.h"

using m4tr::test::Gate;
using m4tr::test::ProjectTest;

namespace
{
enum class Outcome
{
    Stands,
    Fails,
    Aborted,
};

// What the regenerating step does: which map, how it gives up the old one,
// and how it ends.
std::string g_Map;
std::atomic<bool> g_ByDerivedInit{false};
std::atomic<Outcome> g_Outcome{Outcome::Stands};
std::atomic<Gate*> g_KeptArrival{nullptr};
std::atomic<Gate*> g_KeptRelease{nullptr};

void Fill(CMapWrap& map, int seed)
{
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
        {
            uint8_t pixel[16] = {};
            for (int b = 0; b < map.GetPixelSize(); ++b)
                pixel[b] = static_cast<uint8_t>(seed + x * 7 + y * 13 + b * 3);
            ASSERT_TRUE(map.SetPixel(x, y, pixel));
        }
}

// A map's size, type and bytes, to compare a map with what it was.
struct Snapshot
{
    int Width = 0, Height = 0, Type = 0;
    float Scale = 0.0f;
    std::vector<uint8_t> Bytes;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Snap(const char* name)
{
    Snapshot s;
    CMapWrap* pMap = nullptr;
    if (!GetMap(name, &pMap) || !pMap || !pMap->IsInitialised())
        return s;
    s.Width = pMap->GetWidth();
    s.Height = pMap->GetHeight();
    s.Type = pMap->GetMapType();
    s.Scale = pMap->GetHorizScale();
    for (int y = 0; y < s.Height; ++y)
        for (int x = 0; x < s.Width; ++x)
        {
            uint8_t pixel[16] = {};
            EXPECT_TRUE(pMap->GetPixel(x, y, pixel));
            s.Bytes.insert(s.Bytes.end(), pixel, pixel + pMap->GetPixelSize());
        }
    return s;
}

// Gives up the map as the real calculations do, writes a new one of another
// size, then ends as the test asks.
bool RegenerateStep(CMapGroup& group, CVarList*)
{
    CMapWrap* pMap = nullptr;
    if (!GetMap(g_Map.c_str(), &pMap) || !pMap)
        return false;
    const int type = pMap->GetNominalType();
    if (g_ByDerivedInit.load())
    {
        if (!group.AutoInitAM())
            return false;
    }
    else if (!group.Calc().KeepMap(g_Map.c_str(), true) || !pMap->InitMap(5, 3, type, 2.0f, false))
        return false;
    Fill(*pMap, 200);
    pMap->SetMapFlag(MAPFLAG_READY, true);
    if (Gate* pArrival = g_KeptArrival.load())
        pArrival->Arrive();
    if (g_Outcome.load() == Outcome::Aborted)
        while (group.Calc().SetProgress(1, 2))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Gate* pRelease = g_KeptRelease.load())
        pRelease->Wait();
    // An aborted step may still say it worked: the abort decides.
    return g_Outcome.load() != Outcome::Fails;
}

bool WaitStep(CMapGroup&, CVarList*)
{
    if (Gate* pArrival = g_KeptArrival.load())
        pArrival->Arrive();
    if (Gate* pRelease = g_KeptRelease.load())
        pRelease->Wait();
    return true;
}

// A view whose display preparation runs until it is aborted.
class SlowView final : public IProjectView
{
public:
    bool ShowMap(const std::string&, bool, bool) override { return true; }
    bool OnToolsEditActive(const std::string&) override { return true; }
    void Refresh(bool) override {}
    bool RedrawBufferThreadProc() override
    {
        Started.Arrive();
        CMapGroup* pGroup = MapGroupOrNull();
        while (pGroup && pGroup->Calc().SetProgress(1, 2))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Ended = true;
        return false;
    }
    void SetWaterMixFlags(bool, bool) override {}
    Gate Started;
    std::atomic<bool> Ended{false};
};

class KeptMaps : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(Group().InitMapList());
        g_ByDerivedInit = false;
        g_Outcome = Outcome::Stands;
        g_KeptArrival = nullptr;
        g_KeptRelease = nullptr;
        CCalcThread::UnregisterStep(CALC_HF_GENMAP);
        CCalcThread::UnregisterStep(CALC_TN_GENMAP);
        ASSERT_TRUE(CCalcThread::RegisterStep(CALC_HF_GENMAP, RegenerateStep));
        ASSERT_TRUE(CCalcThread::RegisterStep(CALC_TN_GENMAP, WaitStep));
    }
    void TearDown() override
    {
        Release.Open();
        Group().Calc().Join();
        g_KeptArrival = nullptr;
        g_KeptRelease = nullptr;
        CCalcThread::UnregisterStep(CALC_HF_GENMAP);
        CCalcThread::UnregisterStep(CALC_TN_GENMAP);
        ProjectTest::TearDown();
    }
    // A done map with a pattern and a map setting of its own.
    CMapWrap* Former(const char* name, int type, int alloc = MAPALLOC_RAM)
    {
        CMapWrap* pMap = nullptr;
        EXPECT_TRUE(GetOrCreateMap(name, &pMap) && pMap);
        if (!pMap || !pMap->InitMap2(12, 9, type, 1.0f, false, alloc, alloc == MAPALLOC_RAM ? 0 : 4))
            return nullptr;
        EXPECT_EQ(pMap->GetAllocMode(), alloc);
        Fill(*pMap, 17);
        EXPECT_TRUE(pMap->SetHorizScale(25.0f));
        EXPECT_TRUE(pMap->SetMapFlag(MAPFLAG_READY, true));
        const int32_t mine = 7;
        EXPECT_TRUE(pMap->GetSettings()->AddValue(VarID_int, "Mine", &mine));
        return pMap;
    }
    static bool HasSetting(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) && pMap && pMap->GetSettings() && pMap->GetSettings()->ItemExistsA("Mine");
    }
    // Starts the regeneration: the starter gives the map up (the design map
    // and the height field commands), or the step does (derived maps).
    bool Start(bool byStarter, bool clearSettings)
    {
        std::vector<ReplacedMap> replaced;
        if (byStarter)
            replaced.push_back({g_Map, clearSettings, [this] { Backups.push_back(Snap(g_Map.c_str())); }});
        return Group().Calc().Begin(CALC_HF_GENMAP, nullptr, std::move(replaced));
    }

    Gate Arrival, Release;
    std::vector<Snapshot> Backups;
};

struct Case
{
    const char* Map;
    int Type;
    bool ByStarter;    // kept by the starter, else by the derived map's initialisation
    bool ClearSettings; // what the starter asks for
    int Alloc;          // how the former map is stored
};
const Case kCases[] = {
    {"HF", MAPTYPE_HF, true, false, MAPALLOC_RAM},
    {"DM", MAPTYPE_DM, true, true, MAPALLOC_RAM},
    {"AM", MAPTYPE_AM, false, true, MAPALLOC_RAM},
    {"HF", MAPTYPE_HF, true, false, MAPALLOC_VIRTUAL}, // memory tiles: copied aside
};

TEST_F(KeptMaps, ARefusedStartAFailureAndAnAbortLeaveTheFormerMapPixelForPixel)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.Map) + " stored as " + std::to_string(c.Alloc));
        g_Map = c.Map;
        g_ByDerivedInit = !c.ByStarter;
        if (!c.ByStarter)
        {
            ASSERT_NE(Former("HF", MAPTYPE_HF), nullptr); // what the derived map is made from
        }
        ASSERT_NE(Former(c.Map, c.Type, c.Alloc), nullptr);
        const Snapshot before = Snap(c.Map);
        ASSERT_EQ(before.Width, 12);

        // Refused: a person's calculation runs.
        Gate arrived, release;
        g_KeptArrival = &arrived;
        g_KeptRelease = &release;
        ASSERT_TRUE(Group().Calc().Begin(CALC_TN_GENMAP));
        arrived.WaitArrived();
        Env.Boxes.Clear();
        Backups.clear();
        EXPECT_FALSE(Start(c.ByStarter, c.ClearSettings));
        EXPECT_EQ(Env.Boxes.Texts(),
                  std::vector<std::string>{"Calculation aborted: Thread already in use (code = 5)"});
        EXPECT_TRUE(Backups.empty()) << "no undo record of a calculation that never started";
        EXPECT_EQ(Snap(c.Map), before);
        release.Open();
        Group().Calc().Join();
        g_KeptArrival = nullptr;
        g_KeptRelease = nullptr;

        // Failed, and aborted after it wrote a new map.
        for (Outcome outcome : {Outcome::Fails, Outcome::Aborted})
        {
            g_Outcome = outcome;
            Gate written;
            g_KeptArrival = &written;
            Backups.clear();
            ASSERT_TRUE(Start(c.ByStarter, c.ClearSettings));
            written.WaitArrived();
            if (outcome == Outcome::Aborted)
                Group().Calc().Abort();
            Group().Calc().Join();
            g_KeptArrival = nullptr;
            EXPECT_EQ(Snap(c.Map), before) << static_cast<int>(outcome);
            EXPECT_TRUE(GetMapFlag(c.Map, MAPFLAG_READY));
            EXPECT_TRUE(HasSetting(c.Map)) << "the map settings come back too";
            if (c.ByStarter)
            {
                EXPECT_EQ(Backups, std::vector<Snapshot>{before}) << "the backup saw the map itself";
            }
        }
        EXPECT_FALSE(Group().Calc().KeepsMap(c.Map));
        FreeMap(c.Map, false);
        FreeMap("HF", false);
    }
}

TEST_F(KeptMaps, ACalculationThatStandsDropsTheFormerMap)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.Map) + " stored as " + std::to_string(c.Alloc));
        g_Map = c.Map;
        g_ByDerivedInit = !c.ByStarter;
        g_Outcome = Outcome::Stands;
        if (!c.ByStarter)
        {
            ASSERT_NE(Former("HF", MAPTYPE_HF), nullptr);
        }
        ASSERT_NE(Former(c.Map, c.Type, c.Alloc), nullptr);
        const Snapshot before = Snap(c.Map);
        ASSERT_TRUE(Start(c.ByStarter, c.ClearSettings));
        Group().Calc().Join();
        const Snapshot after = Snap(c.Map);
        EXPECT_NE(after, before);
        EXPECT_FALSE(after.Bytes.empty());
        EXPECT_FALSE(Group().Calc().KeepsMap(c.Map));
        FreeMap(c.Map, false);
        FreeMap("HF", false);
    }
}

TEST_F(KeptMaps, APersonsCalculationEndsTheDisplayPreparationInsteadOfBeingRefused)
{
    SlowView view;
    Shell.View = &view;
    g_Map = "HF";
    ASSERT_NE(Former("HF", MAPTYPE_HF), nullptr);
    ASSERT_TRUE(Group().Calc().Begin(CALC_VIEW_REDRAWBUFFER));
    view.Started.WaitArrived();
    Env.Boxes.Clear();
    g_Outcome = Outcome::Stands;
    EXPECT_TRUE(Start(true, false));
    EXPECT_TRUE(view.Ended.load());
    Group().Calc().Join();
    EXPECT_EQ(Env.Boxes.Count(), 0u);
    EXPECT_EQ(Snap("HF").Width, 5) << "the calculation ran";

    // The display preparation itself never asks a person: it is refused
    // quietly while a calculation runs.
    Gate arrived;
    g_KeptArrival = &arrived;
    g_KeptRelease = &Release;
    ASSERT_TRUE(Group().Calc().Begin(CALC_TN_GENMAP));
    arrived.WaitArrived();
    EXPECT_FALSE(Group().Calc().Begin(CALC_VIEW_REDRAWBUFFER));
    EXPECT_EQ(Env.Boxes.Count(), 0u);
    EXPECT_TRUE(LogContains("Display preparation not started: calculation 5 is running"));
    Release.Open();
    Group().Calc().Join();
    Shell.View = &View;
}

TEST_F(KeptMaps, AMapThatCannotBeGivenUpRefusesTheStartAndKeepsTheOthers)
{
    ASSERT_NE(Former("DM", MAPTYPE_DM), nullptr);
    CMapWrap* pHF = Former("HF", MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    const Snapshot dm = Snap("DM");
    ASSERT_TRUE(pHF->SetBusyFlag(true));
    std::vector<ReplacedMap> replaced{{"DM", true, nullptr}, {"HF", false, nullptr}};
    Env.Boxes.Clear();
    EXPECT_FALSE(Group().Calc().Begin(CALC_HF_GENMAP, nullptr, std::move(replaced)));
    pHF->SetBusyFlag(false);
    EXPECT_EQ(Snap("DM"), dm);
    EXPECT_TRUE(HasSetting("DM"));
    EXPECT_FALSE(Group().Calc().IsBusy());
    EXPECT_EQ(Errors().size(), 1u) << "one report says why";
    EXPECT_TRUE(ErrorContains("map 'HF' is busy"));
}
} // namespace
