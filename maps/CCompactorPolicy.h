#pragma once
// The memory compactor policy of the open project: from the memory load of
// the system and of the program it decides whether the tile caches of the
// project's mosaics may grow (1 expand), should hold (0) or must shrink
// (-1 purge), and runs their compactors accordingly. The view's timer calls
// TestAndRunCompactor; tile allocation and the tile workers read the state
// through GetCompactorState from any thread.
//
// The project object owns one, and the project's maps shell reads its
// GetCompactorState; the project supplies its map list and the RAM chart by
// overriding the virtual hooks. A memory figure that cannot be read counts as
// "hold".
#include <atomic>
#include <cstdint>
#include <vector>

#include "base/CmyCriticalSection.h"

class CMapWrap;

class CCompactorPolicy
{
public:
    CCompactorPolicy();
    ~CCompactorPolicy() = default;
    CCompactorPolicy(const CCompactorPolicy&) = delete;
    CCompactorPolicy& operator=(const CCompactorPolicy&) = delete;

    // Recomputes the state from the memory figures.
    int CalcCompactorState();
    // The state, recomputed unless it is at most 2 ms old.
    int GetCompactorState();
    // Called every 50 ms: recomputes the state at most every 2 s and runs the
    // compactors when the state asks for it; the tiles freed.
    int TestAndRunCompactor();
    // Runs the compactor of every mosaic of the project for the current
    // state; the tiles freed, negative when a map's compactor failed.
    int RunCompactor();
    // The memory warning is given once per calculation command.
    void ClearWarned() { m_Warned.store(false); }
    int GetState() const { return m_State.load(); }

    // Settings ("Local.MosaicCache.*"); auto mode resets the others.
    std::atomic<bool> AutoMode{true};
    std::atomic<bool> Enabled{true};
    std::atomic<int> Target{70};  // percent: above it, hold
    std::atomic<int> Maximum{75}; // percent: above it, purge
    std::atomic<int> Warning{90}; // percent: warn once above it

protected:
    // Start-up is complete and shutdown has not begun.
    virtual bool IsAppReady();
    virtual uint32_t GetTick();
    // The program's share and the system's load in percent; -1 when unknown.
    virtual void ReadMemoryFigures(int& proc, int& sys);
    // The maps of the project; false when there is no list.
    [[nodiscard]] virtual bool GetMaps(std::vector<CMapWrap*>& maps);
    // Opens the RAM chart window through the maps' shell.
    virtual void EnsureRamChartShown();

private:
    std::atomic<int> m_State{0};
    // When the state was last computed (for the 2 ms reuse by any thread).
    std::atomic<uint32_t> m_LastStateTick{0};
    std::atomic<bool> m_HaveState{false};
    // The periodic test keeps its own time and state, so that frequent
    // state reads by allocating workers cannot hold it off.
    uint32_t m_LastTestTick = 0;
    bool m_HaveTested = false;
    int m_LastTestState = 0;
    uint32_t m_LastRunTick = 0;
    bool m_HaveRun = false;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_Warned{false};
    CmyCriticalSection m_CompactorLock;
};
