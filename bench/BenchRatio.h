#pragma once
// Ours beside a peer for the same work on the same input: each row records
// its rate under the work's name and its thread count; a row of ours whose
// peer ran before it carries the peer's rate and the ratio as counters, and
// the closing table pairs every row of ours with the peer rows of the same
// work: those on as many threads where there are, else every one (a peer
// that runs on one thread only against both our single- and all-thread rows).
//
// The table keeps the best of a row's printed runs (--benchmark_repetitions=N,
// best with --benchmark_enable_random_interleaving=true on a busy machine):
// it is filled by the display as it prints each run, never by the runs the
// library makes to settle an iteration count, and for rows on one thread it
// also compares rates by the process's CPU time, which waiting for a
// processor that others hold does not inflate. A row's own peer and ratio
// counters come from peer runs printed before it of the same work (which
// names the size) on as many threads, else from the peer's one-thread run,
// which "peer_threads" then says.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchMemcpy.h"
#include "MemcpyBaseline.h"

namespace bench_ratio
{
// The time of a row's runs: wall and this process's CPU seconds.
struct Times
{
    double Wall = 0.0;
    double Cpu = 0.0;
};

inline double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One run timed both ways; Stop adds to the row's times and gives the wall
// seconds of the run (for SetIterationTime).
class Lap
{
public:
    Lap() : m_Wall(std::chrono::steady_clock::now()), m_Cpu(ProcessCpuSeconds()) {}
    double Stop(Times& times) const
    {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Wall).count();
        times.Wall += wall;
        times.Cpu += ProcessCpuSeconds() - m_Cpu;
        return wall;
    }

private:
    std::chrono::steady_clock::time_point m_Wall;
    double m_Cpu;
};

struct Row
{
    std::string Work;
    std::string Who;
    int Threads = 1;
    double Rate = 0.0;    // per wall second, in the unit of the work
    double CpuRate = 0.0; // per CPU second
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

// The row of that work, author and thread count, made when missing, keeping
// the best rates of its calls.
inline Row& Record(std::vector<Row>& rows, const std::string& work, const std::string& who, int threads,
                   double rate, double cpuRate)
{
    for (Row& row : rows)
        if (row.Work == work && row.Who == who && row.Threads == threads)
        {
            row.Rate = std::max(row.Rate, rate);
            row.CpuRate = std::max(row.CpuRate, cpuRate);
            return row;
        }
    rows.push_back({work, who, threads, rate, cpuRate});
    return rows.back();
}

// Units of work per second of the times, over the runs.
inline double Rate(double unitsPerRun, double seconds, int64_t runs)
{
    return seconds > 0.0 ? unitsPerRun * static_cast<double>(runs) / seconds : 0.0;
}

// Whether a peer of the work ran on that many threads.
inline bool PeerOnThreads(const std::string& work, int threads)
{
    for (const Row& peer : Get().Peers)
        if (peer.Work == work && peer.Rate > 0.0 && peer.Threads == threads)
            return true;
    return false;
}

// The rows' names, by the "row" counter their runs carry to the display.
struct RowKey
{
    std::string Work;
    std::string Who;
    int Threads = 1;
    bool IsOurs = false;
};

inline std::vector<RowKey>& Keys()
{
    static std::vector<RowKey> keys;
    return keys;
}

inline int KeyIndex(const std::string& work, const std::string& who, int threads, bool ours)
{
    std::vector<RowKey>& keys = Keys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].Work == work && keys[i].Who == who && keys[i].Threads == threads && keys[i].IsOurs == ours)
            return static_cast<int>(i);
    keys.push_back({work, who, threads, ours});
    return static_cast<int>(keys.size()) - 1;
}

// The counters of a run: its rates by wall and by CPU time and its row.
inline void SetRunCounters(benchmark::State& state, const char* side, int row, int threads, double rate,
                           double cpuRate)
{
    state.counters["threads"] = threads;
    state.counters[std::string(side) + Get().Unit] = rate * Get().UnitScale;
    state.counters["cpu_" + Get().Unit] = cpuRate * Get().UnitScale;
    state.counters["row"] = row;
}

// A peer's runs of the work: unitsPerRun units in each of the state's runs.
inline void Peer(benchmark::State& state, const std::string& work, const std::string& peer, int threads,
                 double unitsPerRun, const Times& times)
{
    SetRunCounters(state, "peer_", KeyIndex(work, peer, threads, false), threads,
                   Rate(unitsPerRun, times.Wall, state.iterations()), Rate(unitsPerRun, times.Cpu, state.iterations()));
}

// The printed peer row to set beside a row of ours: the same work on as many
// threads, else the peer's one-thread row; null when none was printed yet.
inline const Row* PairedPeer(const std::string& work, int threads)
{
    const Row* single = nullptr;
    for (const Row& peer : Get().Peers)
        if (peer.Work == work && peer.Rate > 0.0)
        {
            if (peer.Threads == threads)
                return &peer;
            if (peer.Threads == 1 && !single)
                single = &peer;
        }
    return single;
}

// A plain copy of that many bytes as the peer of the work, on one thread:
// the row's runs copy them between warmed buffers (the copy row of
// BenchMemcpy.h), and its rate is that of the best copy of the baseline
// (MemcpyBaseline.h), as every benchmark's copy baseline is. The best copy
// is one that nothing interrupted, so its rate by CPU time is the same.
inline void CopyPeer(benchmark::State& state, const std::string& work, const std::string& peer, double unitsPerRun,
                     size_t bytes)
{
    m4tr::bench::TimeMemcpy(state, bytes);
    const double best = m4tr::bench::Memcpy().Seconds(bytes);
    const double rate = best > 0.0 ? unitsPerRun / best : 0.0;
    SetRunCounters(state, "peer_", KeyIndex(work, peer, 1, false), 1, rate, rate);
}

// Our runs of the work; the counters give the paired peer's rate and the
// ratio when one was printed before. A row of ours other than the usual one
// (a narrower kernel, say) names itself in who.
inline void Ours(benchmark::State& state, const std::string& work, int threads, double unitsPerRun,
                 const Times& times, const std::string& who = "ours")
{
    const double rate = Rate(unitsPerRun, times.Wall, state.iterations());
    SetRunCounters(state, "ours_", KeyIndex(work, who, threads, true), threads, rate,
                   Rate(unitsPerRun, times.Cpu, state.iterations()));
    if (const Row* peer = PairedPeer(work, threads))
    {
        state.counters["peer_" + Get().Unit] = peer->Rate * Get().UnitScale;
        if (peer->Threads != threads)
            state.counters["peer_threads"] = peer->Threads;
        state.counters["ratio"] = rate / peer->Rate;
    }
}

// Rates outside the table, for a benchmark's own closing lines: by name, the
// best of the printed runs that carried it (Summed), in the unit of the table.
inline std::vector<std::string>& SummaryNames()
{
    static std::vector<std::string> names;
    return names;
}

inline std::map<std::string, double>& SummaryRates()
{
    static std::map<std::string, double> rates;
    return rates;
}

// A run's rate under the name, shown as the counter of the table's unit.
inline void Summed(benchmark::State& state, const std::string& name, double rate)
{
    std::vector<std::string>& names = SummaryNames();
    const auto it = std::find(names.begin(), names.end(), name);
    state.counters["summary"] = static_cast<double>(it - names.begin());
    if (it == names.end())
        names.push_back(name);
    state.counters[Get().Unit] = rate * Get().UnitScale;
}

// The best printed rate under the name; 0 when no run of it was printed.
inline double PrintedRate(const std::string& name)
{
    const auto it = SummaryRates().find(name);
    return it != SummaryRates().end() ? it->second : 0.0;
}

// The console display, which files each printed run of a row into the table
// (the best of them) before printing it, and the summary rates likewise.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    // Colours on a terminal only, counters as name=value, as the library's
    // own display prints them.
    TableReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown = runs;
        for (Run& run : shown)
        {
            if (const auto summary = run.counters.find("summary"); summary != run.counters.end())
            {
                const auto index = static_cast<size_t>(summary->second.value);
                run.counters.erase(summary);
                const auto rate = run.counters.find(Get().Unit);
                if (run.run_type == Run::RT_Iteration && !run.error_occurred && index < SummaryNames().size() &&
                    rate != run.counters.end())
                {
                    double& best = SummaryRates()[SummaryNames()[index]];
                    best = std::max(best, rate->second.value / Get().UnitScale);
                }
            }
            const auto row = run.counters.find("row");
            if (row == run.counters.end())
                continue;
            const size_t index = static_cast<size_t>(row->second.value);
            run.counters.erase(row);
            if (run.run_type != Run::RT_Iteration || run.error_occurred || index >= Keys().size())
                continue;
            const RowKey& key = Keys()[index];
            const auto rate = run.counters.find((key.IsOurs ? "ours_" : "peer_") + Get().Unit);
            const auto cpu = run.counters.find("cpu_" + Get().Unit);
            if (rate == run.counters.end() || cpu == run.counters.end())
                continue;
            Record(key.IsOurs ? Get().Ours : Get().Peers, key.Work, key.Who, key.Threads,
                   rate->second.value / Get().UnitScale, cpu->second.value / Get().UnitScale);
        }
        ConsoleReporter::ReportRuns(shown);
    }
};

// The closing table: one line per row of ours and peer of the same work; the
// ratio by CPU time where both ran on one thread. Rates and ratios keep
// three significant digits, however far below 1.
inline void Print()
{
    const Table& t = Get();
    if (t.Ours.empty())
        return;
    using m4tr::bench::FigureText;
    const auto nameOf = [](const Row& ours) {
        return ours.Who == "ours" ? ours.Work : ours.Work + " [" + ours.Who + "]";
    };
    // The columns as wide as their longest name, so that the figures stay in line.
    int work = 28;
    int peers = 26;
    for (const Row& ours : t.Ours)
        work = std::max(work, static_cast<int>(nameOf(ours).size()));
    for (const Row& peer : t.Peers)
        peers = std::max(peers, static_cast<int>(peer.Who.size()));
    std::printf("\nBest of each row's printed runs; 'by CPU' compares rates per second of process CPU time (one thread "
                "each).\n");
    std::printf("%-*s %7s %11s  %-*s %7s %11s %9s %9s\n", work, "work", "threads", ("ours " + t.Unit).c_str(), peers,
                "peer", "threads", ("peer " + t.Unit).c_str(), "ratio", "by CPU");
    for (const Row& ours : t.Ours)
    {
        const std::string name = nameOf(ours);
        bool any = false;
        const bool sameThreads = PeerOnThreads(ours.Work, ours.Threads);
        for (const Row& peer : t.Peers)
            if (peer.Work == ours.Work && peer.Rate > 0.0 && (!sameThreads || peer.Threads == ours.Threads))
            {
                std::printf("%-*s %7d %11s  %-*s %7d %11s %9s", work, name.c_str(), ours.Threads,
                            FigureText(ours.Rate * t.UnitScale).c_str(), peers, peer.Who.c_str(), peer.Threads,
                            FigureText(peer.Rate * t.UnitScale).c_str(), FigureText(ours.Rate / peer.Rate).c_str());
                if (ours.Threads == 1 && peer.Threads == 1 && peer.CpuRate > 0.0)
                    std::printf(" %9s", FigureText(ours.CpuRate / peer.CpuRate).c_str());
                std::printf("\n");
                any = true;
            }
        if (!any)
            std::printf("%-*s %7d %11s  %s\n", work, name.c_str(), ours.Threads,
                        FigureText(ours.Rate * t.UnitScale).c_str(), "(no peer run)");
    }
}

// A peer that makes its output or working memory anew in each run (GDAL's
// tools, SAGA's) against ours writing into maps made once before the timing,
// or both sides allocating their targets: see m4tr::bench::KeepFreedMemory.
using m4tr::bench::KeepFreedMemory;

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

// Registers a row of n-sized work on one worker and on every worker (the
// second argument, 0 for all), timed by the benchmark itself.
inline benchmark::internal::Benchmark* RegisterOnOneAndAll(const char* name, void (*fn)(benchmark::State&), int n,
                                                          const char* second = "workers")
{
    return benchmark::RegisterBenchmark(name, fn)
        ->ArgNames({"size", second})
        ->Args({n, 1})
        ->Args({n, 0})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
}

// main() of a benchmark with a closing table.
inline int Main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter display;
    benchmark::RunSpecifiedBenchmarks(&display);
    benchmark::Shutdown();
    Print();
    return 0;
}

// main() of a benchmark whose peers come from GDAL, sizes 1024 and 4096
// (8192 with --with_8192).
template <typename RegisterFn> int GdalMain(int argc, char** argv, RegisterFn registerSizes)
{
    registerSizes(Sizes(argc, argv, {1024, 4096}, 8192));
#ifdef M4TR_HAVE_GDAL
    KeepFreedMemory();
#else
    std::printf("GDAL was absent at configure time: our figures alone\n");
#endif
    return Main(argc, argv);
}
} // namespace bench_ratio
