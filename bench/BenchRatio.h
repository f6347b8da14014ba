#pragma once
// Ours beside a peer for the same work on the same input: each row records
// its rate under the work's name and its thread count; a row of ours whose
// peer ran before it carries the peer's rate and the ratio as counters, and
// the closing table pairs every row of ours with the peer rows of the same
// work: those on as many threads where there are, else every one (a peer
// that runs on one thread only against both our single- and all-thread rows).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench_ratio
{
struct Row
{
    std::string Work;
    std::string Who;
    int Threads = 1;
    double Rate = 0.0; // per second, in the unit of the work
};

struct Table
{
    std::string Unit = "Mpx/s";
    double UnitScale = 1e-6;
    std::vector<Row> Ours;
    std::vector<Row> Peers;
};

inline Table& Get()
{
    static Table table;
    return table;
}

// The unit of every rate (printed as rate * scale).
inline void SetUnit(const char* unit, double scale)
{
    Get().Unit = unit;
    Get().UnitScale = scale;
}

// A peer's rate for the work, replacing an earlier one of that peer and
// thread count.
inline void Peer(benchmark::State& state, const std::string& work, const std::string& peer, int threads, double rate)
{
    state.counters["threads"] = threads;
    state.counters["peer_" + Get().Unit] = rate * Get().UnitScale;
    for (Row& row : Get().Peers)
        if (row.Work == work && row.Who == peer && row.Threads == threads)
        {
            row.Rate = rate;
            return;
        }
    Get().Peers.push_back({work, peer, threads, rate});
}

// The peer row of the work to set beside ours: the first on as many threads,
// else the first at all; null when none ran.
inline const Row* PeerOf(const std::string& work, int threads)
{
    const Row* any = nullptr;
    for (const Row& peer : Get().Peers)
        if (peer.Work == work && peer.Rate > 0.0)
        {
            if (peer.Threads == threads)
                return &peer;
            if (!any)
                any = &peer;
        }
    return any;
}

// Whether a peer of the work ran on that many threads.
inline bool PeerOnThreads(const std::string& work, int threads)
{
    for (const Row& peer : Get().Peers)
        if (peer.Work == work && peer.Rate > 0.0 && peer.Threads == threads)
            return true;
    return false;
}

// Our rate for the work; the counters give the peer's (PeerOf) and the
// ratio.
inline void Ours(benchmark::State& state, const std::string& work, int threads, double rate)
{
    state.counters["threads"] = threads;
    state.counters["ours_" + Get().Unit] = rate * Get().UnitScale;
    if (const Row* peer = PeerOf(work, threads))
    {
        state.counters["peer_" + Get().Unit] = peer->Rate * Get().UnitScale;
        state.counters["ratio"] = rate / peer->Rate;
    }
    for (Row& row : Get().Ours)
        if (row.Work == work && row.Threads == threads)
        {
            row.Rate = rate;
            return;
        }
    Get().Ours.push_back({work, "ours", threads, rate});
}

// Rate of a manual-time run: units of work per iteration over the mean
// iteration time.
inline double Rate(double unitsPerRun, double seconds, int64_t runs)
{
    return seconds > 0.0 ? unitsPerRun * static_cast<double>(runs) / seconds : 0.0;
}

// The closing table: one line per row of ours and peer of the same work.
inline void Print()
{
    const Table& t = Get();
    if (t.Ours.empty())
        return;
    std::printf("\n%-36s %7s %12s  %-28s %7s %12s %8s\n", "work", "threads", ("ours " + t.Unit).c_str(), "peer",
                "threads", ("peer " + t.Unit).c_str(), "ratio");
    for (const Row& ours : t.Ours)
    {
        bool any = false;
        const bool sameThreads = PeerOnThreads(ours.Work, ours.Threads);
        for (const Row& peer : t.Peers)
            if (peer.Work == ours.Work && peer.Rate > 0.0 && (!sameThreads || peer.Threads == ours.Threads))
            {
                std::printf("%-36s %7d %12.2f  %-28s %7d %12.2f %8.2f\n", ours.Work.c_str(), ours.Threads,
                            ours.Rate * t.UnitScale, peer.Who.c_str(), peer.Threads, peer.Rate * t.UnitScale,
                            ours.Rate / peer.Rate);
                any = true;
            }
        if (!any)
            std::printf("%-36s %7d %12.2f  %-28s\n", ours.Work.c_str(), ours.Threads, ours.Rate * t.UnitScale,
                        "(no peer run)");
    }
}

// The map sizes of a run: the default ones, and the big one too when the
// command line has --with_<big> (taken out of the arguments).
inline std::vector<int> Sizes(int& argc, char** argv, std::vector<int> sizes, int big)
{
    const std::string flag = "--with_" + std::to_string(big);
    for (int i = 1; i < argc; ++i)
        if (flag == argv[i])
        {
            sizes.push_back(big);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    return sizes;
}

// main() of a benchmark with a closing table.
inline int Main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Print();
    return 0;
}
} // namespace bench_ratio
