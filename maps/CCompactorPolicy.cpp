/*
 * Turns two memory loads, the program's and the system's, into one state and runs the compactors
 * of the project's mosaics to suit it. CalcCompactorState computes and publishes the state, and
 * GetCompactorState hands out a recent one. TestAndRunCompactor is the periodic driver: it limits
 * how often the state is tested and the compactors run, gives the memory warning and ends in
 * RunCompactor. The state and the settings are atomics, while the driver's own times are plain
 * fields, so it should be called from one thread.
 */
#include "maps/CCompactorPolicy.h"

#include <algorithm>

#include "base/Log.h"
#include "base/ProgramState.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapText.h"
#include "maps/MapsShell.h"
#include "maps/PerfMon.h"
#include "maps/ProjectMapList.h"
#include "platform/Time.h"

namespace
{
// One figure's verdict; an unknown figure neither expands nor purges.
int FigureState(int figure, int target, int maximum)
{
    // With target 70 and maximum 75, a load of 80 gives -1, 72 and 75 give 0, and 70 gives 1.
    if (figure < 0)
        return 0;
    if (maximum < figure)
        return -1;
    if (target < figure)
        return 0;
    return 1;
}
} // namespace

CCompactorPolicy::CCompactorPolicy()
{
    m_CompactorLock.SetName("CMapGroup::m_CompactorLock");
}

bool CCompactorPolicy::IsAppReady()
{
    const CProgramState& state = ProgramState();
    return state.InitComplete.load() && !state.ShuttingDown.load();
}

uint32_t CCompactorPolicy::GetTick()
{
    return platform::GetTickCount();
}

void CCompactorPolicy::ReadMemoryFigures(int& proc, int& sys)
{
    const int64_t p = perfmon_GetProcMemoryLoad();
    proc = p < 0 ? -1 : static_cast<int>(p);
    sys = static_cast<int>(perfmon_GetMemoryLoad());
}

bool CCompactorPolicy::GetMaps(std::vector<CMapWrap*>& maps)
{
    // The pointers are borrowed from the project's list. An empty list still returns true, and
    // entries without a map are skipped.
    maps.clear();
    CVarList* list = nullptr;
    if (!GetMapList(&list) || !list)
        return false;
    for (int i = 0; i < list->nItems(); ++i)
    {
        void* data = nullptr;
        if (list->GetItemDataI(i, VarID_map, &data) && data)
            maps.push_back(static_cast<CMapWrap*>(data));
    }
    return true;
}

void CCompactorPolicy::EnsureRamChartShown()
{
    MapsShell().EnsureRamChartShown();
}

int CCompactorPolicy::CalcCompactorState()
{
    if (!IsAppReady())
        return 0;
    const int old = m_State.load();
    if (AutoMode.load())
    {
        // Auto mode writes its values over the settings at each calculation, so values set by hand
        // last only while it is off.
        Enabled.store(true);
        Target.store(70);
        Maximum.store(75);
    }
    if (!Enabled.load())
    {
        m_State.store(0);
        return 0;
    }
    int t = std::clamp(Target.load(), 25, 90);
    const int m = std::clamp(Maximum.load(), 50, 90);
    // The target must stay below the maximum to leave a band for holding. Settings of 95 and 60
    // are clamped to 90 and 60, and the target then becomes 50.
    if (t >= m)
        t = m - 10;
    int p = -1;
    int s = -1;
    ReadMemoryFigures(p, s);
    // The smaller verdict wins: one figure is enough to purge, and both must allow it before the
    // caches expand.
    const int state = std::min(FigureState(p, t, m), FigureState(s, t, m));
    if (state != old)
        WriteLogStr(FormatStr("CMapGroup::CalcCompactorState - state change (%d->%d); sys %d%%, proc %d%%", old, state, s, p));
    // The state and its tick are stored before m_HaveState, so a thread that sees the flag set
    // also finds a computed state.
    m_State.store(state);
    m_LastStateTick.store(GetTick());
    m_HaveState.store(true);
    return state;
}

int CCompactorPolicy::GetCompactorState()
{
    if (!IsAppReady() || !Enabled.load())
        return 0;
    // The unsigned difference stays right when the tick counter wraps around.
    if (m_HaveState.load() && GetTick() - m_LastStateTick.load() <= 2)
        return m_State.load();
    return CalcCompactorState();
}

int CCompactorPolicy::TestAndRunCompactor()
{
    if (!IsAppReady() || !Enabled.load())
        return 0;
    if (m_Running.load())
        return 0;
    const uint32_t now = GetTick();
    if (m_HaveTested && now - m_LastTestTick < 2000)
        return 0;
    // The previous state is taken before CalcCompactorState overwrites m_State. The driver's own
    // copy is preferred because other threads may have refreshed m_State since the last test,
    // which would hide a change.
    const int old = m_HaveTested ? m_LastTestState : m_State.load();
    const int state = CalcCompactorState();
    m_LastTestTick = now;
    m_HaveTested = true;
    m_LastTestState = state;
    const uint32_t interval = state == 1 ? 30000 : 10000;
    // Turning to purge, or leaving expand, runs the compactor now.
    if ((state == -1 && old != -1) || (old == 1 && state == 0))
        m_HaveRun = false;
    if (m_HaveRun && now - m_LastRunTick < interval)
        return 0;
    int p = -1;
    int s = -1;
    ReadMemoryFigures(p, s);
    // A warning level of 0 or less turns the message off. The program's own load is looked at
    // first, so one message appears even when both are high.
    const int warning = Warning.load();
    if (!m_Warned.load() && warning > 0)
    {
        std::string time;
        GetTimeStr(time);
        bool warned = false;
        if (p > warning)
        {
            ReportError(FormatStr("\r\nCMapGroup::TestAndRunCompactor warning (%s):\r\n - Process address space usage is high (%d%%)\r\n",
                                    time.c_str(), p));
            warned = true;
        }
        else if (s > warning)
        {
            ReportError(FormatStr("\r\nCMapGroup::TestAndRunCompactor warning (%s):\r\n - System memory usage is high (%d%%).\r\n - Please "
                                    "consider closing other applications.\r\n",
                                    time.c_str(), s));
            warned = true;
        }
        if (warned)
        {
            m_Warned.store(true);
            EnsureRamChartShown();
        }
    }
    return RunCompactor();
}

int CCompactorPolicy::RunCompactor()
{
    std::vector<CMapWrap*> maps;
    if (!GetMaps(maps) || maps.empty() || m_Running.load())
        return 0;
    int p = -1;
    int s = -1;
    ReadMemoryFigures(p, s);
    const int state = m_State.load();
    WriteLogStr(FormatStr("\r\nCMapGroup::RunCompactor (state = %d, proc = %d%%, sys = %d%%)", state, p, s));
    const uint32_t start = GetTick();
    CmySingleLock lock;
    if (!lock.Lock(&m_CompactorLock, "CMapGroup::RunCompactor"))
    {
        ReportError("CMapGroup::RunCompactor error:\r\n - cannot get lock");
        return 0;
    }
    m_Running.store(true);
    // These are the limits while expanding. Purging raises the count to 16 and lowers the age to
    // 30 s, and holding raises just the count, to 8.
    int maxCount = 2;
    uint32_t minAge = 120000;
    if (state == -1)
    {
        maxCount = 16;
        minAge = 30000;
    }
    else if (state == 0)
    {
        maxCount = 8;
    }
    int total = 0;
    for (CMapWrap* map : maps)
    {
        if (!map->IsMosaic())
            continue;
        const int r = map->RunCompactor(maxCount, minAge, true);
        if (r < 0)
        {
            ReportError("CMapGroup::RunCompactor error:\r\n - call to CMapWrap::RunCompactor failed");
            // The run is not recorded on failure, so m_LastRunTick does not delay the next
            // attempt. The flag must be cleared here too, or later runs would be refused.
            m_Running.store(false);
            return r;
        }
        total += r;
    }
    m_Running.store(false);
    // The interval counts from the start of the run, not from its end.
    m_LastRunTick = start;
    m_HaveRun = true;
    WriteLogStr(FormatStr("CMapGroup::RunCompactor - done in %dms (%d tiles culled)", static_cast<int>(GetTick() - start), total));
    return total;
}
