#pragma once
// The project's CPU throttle as the calculations apply it: while the user has
// set a sleep time, the calculating thread sleeps that long once every
// (pixel step x unit) steps, the unit being what one step of that
// calculation is worth (a block, a grid point).
#include <atomic>
#include <cstdint>

#include "platform/Time.h"
#include "project/model/CMapGroup.h"

class CalcThrottle
{
public:
    CalcThrottle(CMapGroup& group, int64_t unit) : m_pGroup(&group), m_Unit(unit) {}

    void Tick()
    {
        const int32_t sleepMs = m_pGroup->ThrottleSleep.load(std::memory_order_relaxed);
        if (sleepMs <= 0)
            return;
        const int64_t limit = int64_t{m_pGroup->ThrottleStep.load(std::memory_order_relaxed)} * m_Unit;
        if (m_Count++ >= limit)
        {
            platform::Sleep(static_cast<uint32_t>(sleepMs));
            m_Count = 0;
        }
    }

    // The same rule over a count that several workers share. With no sleep
    // time set, the count is not touched.
    static void TickShared(CMapGroup& group, std::atomic<int32_t>& count, int64_t unit)
    {
        const int32_t sleepMs = group.ThrottleSleep.load(std::memory_order_relaxed);
        if (sleepMs <= 0)
            return;
        const int64_t limit = int64_t{group.ThrottleStep.load(std::memory_order_relaxed)} * unit;
        if (count.fetch_add(1, std::memory_order_relaxed) >= limit)
        {
            platform::Sleep(static_cast<uint32_t>(sleepMs));
            count.store(0, std::memory_order_relaxed);
        }
    }

private:
    CMapGroup* m_pGroup;
    int64_t m_Unit;
    int64_t m_Count = 0;
};
