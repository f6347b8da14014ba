#pragma once
// Blocks of a sequential block walk run on the workers with the walk's own
// result. A block's work reads and writes only within its own area and a
// reach around it, so two blocks further apart than reach (in blocks, D,
// along either axis) never touch the same pixels and commute. A block starts
// once every block before it in the walk's order within D of it along both
// axes is done; blocks are handed out in that order, so a block waited for
// is running or done, and no later block within D starts before it ends.
// Every pixel thus sees the values it would see with the blocks taken one
// after the other, and the result is the same to the bit.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "calc/CalcTileJob.h"

// order: the blocks (i, k) in walk order, each once, with i in [0, bw) and k
// in [k0, k0 + rows). run(i, k) returns false to stop: blocks not started
// then are skipped. True when every block ran and returned true. The
// workers take perItem consecutive blocks of the order at a time (fewer
// hand-overs), each block still waiting for its own earlier neighbours.
template <typename Run>
bool calc_RunBlocksInOrder(const std::vector<std::pair<int, int>>& order, int bw, int k0, int rows, int D, Run&& run,
                           int perItem = 1)
{
    if (order.empty())
        return true;
    // Per block of the grid: its place in the order, or -1.
    std::vector<int> place(static_cast<size_t>(bw) * static_cast<size_t>(rows), -1);
    for (size_t n = 0; n < order.size(); ++n)
        place[static_cast<size_t>(order[n].second - k0) * static_cast<size_t>(bw) + static_cast<size_t>(order[n].first)] =
            static_cast<int>(n);
    std::vector<std::atomic<uint8_t>> done(order.size());
    std::atomic<bool> stopped{false};
    const auto block = [&](int n) {
        const auto [i, k] = order[static_cast<size_t>(n)];
        for (int dk = -D; dk <= D; ++dk)
        {
            const int kk = k + dk - k0;
            if (kk < 0 || kk >= rows)
                continue;
            for (int di = -D; di <= D; ++di)
            {
                const int ii = i + di;
                if (ii < 0 || ii >= bw)
                    continue;
                const int before = place[static_cast<size_t>(kk) * static_cast<size_t>(bw) + static_cast<size_t>(ii)];
                if (before < 0 || before >= n)
                    continue;
                while (!done[static_cast<size_t>(before)].load(std::memory_order_acquire))
                {
                    if (stopped.load(std::memory_order_relaxed))
                        return false;
                    std::this_thread::yield();
                }
            }
        }
        const bool ok = run(i, k);
        done[static_cast<size_t>(n)].store(1, std::memory_order_release);
        if (!ok)
            stopped.store(true, std::memory_order_relaxed);
        return ok;
    };
    const int per = std::max(perItem, 1);
    const int total = static_cast<int>(order.size());
    const auto item = [&](int m) {
        const int end = static_cast<int>(std::min<int64_t>(int64_t{m} * per + per, total));
        for (int n = m * per; n < end; ++n)
            if (!block(n))
                return false;
        return true;
    };
    return calc_RunTileJobs((total + per - 1) / per, item) && !stopped.load();
}
