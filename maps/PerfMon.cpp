/*
 * Reads processor and memory figures from text files below a folder, /proc unless another root is
 * given, and joins them into a report line. The perfmon_ functions forward to one shared
 * CProcFigures, whose memory methods open and scan the file again for each key, so two figures of
 * one calculation can stem from slightly different moments. What lasts between calls is the
 * previous processor sample and the two map memory counters, each pair under its own lock. The
 * report reads its values through IMemoryFigures, so it can also be fed with figures from
 * elsewhere.
 */
#include "maps/PerfMon.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <utility>

#include "base/CmyCriticalSection.h"
#include "base/Log.h"
#include "base/TextUtils.h"

namespace
{
// Returns the -1 that stands for a missing figure, so a caller can report and return in one
// statement.
int64_t Fail(const char* name)
{
    ReportError(std::string(name) + " error:\r\n - function failed");
    return -1;
}

// Only negative values count as missing; a figure of 0 passes through as valid.
int64_t Figure(const char* name, int64_t value)
{
    return value < 0 ? Fail(name) : value;
}

// The address space the process may use: its limit, else the user half of
// a 48-bit address space.
int64_t AddressSpace()
{
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        return static_cast<int64_t>(lim.rlim_cur);
    // 2^47 is 140737488355328 bytes, or 128 TiB.
    return int64_t{1} << 47;
}

// Feeds the report from the live perfmon_ functions. A failed GetMemoryLoad arrives as 0xFFFFFFFF,
// and the cast to int turns it back into -1.
class ProcMemoryFigures : public IMemoryFigures
{
public:
    int64_t GetWorkingSetSize() override { return perfmon_GetWorkingSetSize(); }
    int64_t GetAvailPhys() override { return perfmon_GetAvailPhys(); }
    int64_t GetTotalPhys() override { return perfmon_GetTotalPhys(); }
    int64_t GetAvailVirtual() override { return perfmon_GetAvailVirtual(); }
    int64_t GetCommitTotal() override { return perfmon_GetCommitTotal(); }
    int GetMemoryLoad() override { return static_cast<int>(perfmon_GetMemoryLoad()); }
    int GetProcMemoryLoad() override { return static_cast<int>(perfmon_GetProcMemoryLoad()); }
};

// One object serves the whole process, so all callers of perfmon_GetCurCPU share one previous
// sample: a call from one place shortens the interval that the next caller measures.
CProcFigures& Machine()
{
    static CProcFigures* figures = new CProcFigures(); // never destroyed: read until exit
    return *figures;
}
} // namespace

CProcFigures::CProcFigures(std::string root) : m_Root(std::move(root))
{
    m_SampleLock.SetName("perfmon::m_SampleLock");
}

// Scans for the first line that starts with the key and takes the number after the colon. The unit
// is not looked at: "VmRSS:   12 kB" gives 12 * 1024 = 12288.
int64_t CProcFigures::ReadKb(const char* file, const char* key) const
{
    std::ifstream in(m_Root + "/" + file);
    if (!in)
        return -1;
    const size_t keyLen = std::strlen(key);
    std::string line;
    while (std::getline(in, line))
    {
        // The colon must follow the key directly, so a longer key with the same beginning does not
        // match; the size test keeps line[keyLen] inside the text.
        if (line.compare(0, keyLen, key) != 0 || line.size() <= keyLen || line[keyLen] != ':')
            continue;
        long long value = -1;
        if (std::sscanf(line.c_str() + keyLen + 1, "%lld", &value) != 1 || value < 0)
            return -1;
        return value * 1024;
    }
    return -1;
}

bool CProcFigures::IsReady() const
{
    return ReadKb("meminfo", "MemTotal") > 0;
}

// The numbers in the "cpu" line are running totals since boot, so the load comes from the
// difference to the previous call. The first call on an object subtracts zeros and thus gives the
// average since boot.
int32_t CProcFigures::GetCurCPU()
{
    std::ifstream in(m_Root + "/stat");
    std::string label;
    uint64_t v[8] = {};
    if (!(in >> label) || label != "cpu")
        return static_cast<int32_t>(Fail("perfmon_GetCurCPU"));
    for (uint64_t& x : v)
        if (!(in >> x))
            return static_cast<int32_t>(Fail("perfmon_GetCurCPU"));
    uint64_t total = 0;
    for (uint64_t x : v)
        total += x;
    // Fields 3 and 4 are idle and iowait; time spent waiting for the disk counts as idle here.
    const uint64_t idle = v[3] + v[4];
    CmySingleLock lock;
    if (!lock.Lock(&m_SampleLock, "perfmon_GetCurCPU"))
        return -1;
    const uint64_t dTotal = total - m_PrevTotal;
    const uint64_t dIdle = idle - m_PrevIdle;
    m_PrevTotal = total;
    m_PrevIdle = idle;
    // Two calls within one clock tick see the same totals; this avoids a division by zero.
    if (dTotal == 0)
        return 0;
    // With 200 more ticks in total and 150 of them idle, the load is (200 - 150) * 100 / 200 = 25.
    return static_cast<int32_t>((dTotal - dIdle) * 100 / dTotal);
}

int64_t CProcFigures::GetAvailVirtual() const
{
    const int64_t used = ReadKb("self/status", "VmSize");
    if (used < 0)
        return Fail("perfmon_GetAvailVirtual");
    const int64_t avail = AddressSpace() - used;
    // Stops at 0, because a negative result would read as a missing figure.
    return avail > 0 ? avail : 0;
}

int64_t CProcFigures::GetCommitTotal() const
{
    return Figure("perfmon_GetCommitTotal", ReadKb("meminfo", "Committed_AS"));
}

int64_t CProcFigures::GetWorkingSetSize() const
{
    return Figure("perfmon_GetWorkingSetSize", ReadKb("self/status", "VmRSS"));
}

int64_t CProcFigures::GetTotalPhys() const
{
    return Figure("perfmon_GetTotalPhys", ReadKb("meminfo", "MemTotal"));
}

int64_t CProcFigures::GetAvailPhys() const
{
    return Figure("perfmon_GetAvailPhys", ReadKb("meminfo", "MemAvailable"));
}

int64_t CProcFigures::GetAvailPage() const
{
    const int64_t limit = ReadKb("meminfo", "CommitLimit");
    const int64_t committed = ReadKb("meminfo", "Committed_AS");
    if (limit < 0 || committed < 0)
        return Fail("perfmon_GetAvailPage");
    // With overcommit the system can promise more than CommitLimit; that gives 0, not a negative
    // value that would look like a failure.
    return limit > committed ? limit - committed : 0;
}

uint32_t CProcFigures::GetMemoryLoad() const
{
    const int64_t total = ReadKb("meminfo", "MemTotal");
    const int64_t avail = ReadKb("meminfo", "MemAvailable");
    // A total of 0 is refused as well, since it is the divisor below.
    if (total <= 0 || avail < 0)
        return static_cast<uint32_t>(Fail("perfmon_GetMemoryLoad"));
    const int64_t used = total > avail ? total - avail : 0;
    // Rounds down: 16000 in total with 4100 available gives 11900 * 100 / 16000 = 74.
    return static_cast<uint32_t>(used * 100 / total);
}

int64_t CProcFigures::GetProcCommitTotal() const
{
    const int64_t data = ReadKb("self/status", "VmData");
    const int64_t stack = ReadKb("self/status", "VmStk");
    if (data < 0 || stack < 0)
        return Fail("perfmon_GetProcCommitTotal");
    return data + stack;
}

int64_t CProcFigures::GetProcCommitLimit() const
{
    // A limit set on the address space takes precedence over the system's commit limit.
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        return static_cast<int64_t>(lim.rlim_cur);
    return Figure("perfmon_GetProcCommitLimit", ReadKb("meminfo", "CommitLimit"));
}

// Computes used / (used + available), with the counter of map bytes in RAM as a second measure of
// use. All four figures are fetched before the check, so each unreadable one gets its own report.
int64_t CProcFigures::GetProcMemoryLoad() const
{
    const int64_t availVirtual = GetAvailVirtual();
    const int64_t availPhys = GetAvailPhys();
    const int64_t counter = GetGlobalMemCounter(1);
    const int64_t workingSet = GetWorkingSetSize();
    // A missing figure gives no figure, not a share computed from -1.
    if (availVirtual < 0 || availPhys < 0 || counter < 0 || workingSet < 0)
        return -1;
    // The scarcer of the two resources bounds what the process can still get.
    const int64_t available = availPhys < availVirtual ? availPhys : availVirtual;
    // The larger value is taken, not the sum, because map bytes that are resident are already part
    // of the working set. With 2 GB used and 6 GB available the result is 25.
    const int64_t used = counter > workingSet ? counter : workingSet;
    const float whole = static_cast<float>(used) + static_cast<float>(available);
    if (!(whole > 0.0f))
        return -1;
    return static_cast<int64_t>(static_cast<float>(used) * 100.0f / whole);
}

bool perfmon_IsReady() { return Machine().IsReady(); }
int32_t perfmon_GetCurCPU() { return Machine().GetCurCPU(); }
int64_t perfmon_GetTotalVirtual() { return AddressSpace(); }
int64_t perfmon_GetAvailVirtual() { return Machine().GetAvailVirtual(); }
int64_t perfmon_GetCommitTotal() { return Machine().GetCommitTotal(); }
int64_t perfmon_GetWorkingSetSize() { return Machine().GetWorkingSetSize(); }
int64_t perfmon_GetTotalPhys() { return Machine().GetTotalPhys(); }
int64_t perfmon_GetAvailPhys() { return Machine().GetAvailPhys(); }
int64_t perfmon_GetAvailPage() { return Machine().GetAvailPage(); }
uint32_t perfmon_GetMemoryLoad() { return Machine().GetMemoryLoad(); }
int64_t perfmon_GetProcCommitTotal() { return Machine().GetProcCommitTotal(); }
int64_t perfmon_GetProcCommitLimit() { return Machine().GetProcCommitLimit(); }
int64_t perfmon_GetProcMemoryLoad() { return Machine().GetProcMemoryLoad(); }

namespace
{
std::mutex g_CounterLock; // guards the two counters
int64_t g_RamMapBytes = 0;
int64_t g_PagedMapBytes = 0;
} // namespace

// A negative byte count lowers the counter.
void IncrGlobalMemCounter(int counter, int64_t bytes)
{
    std::lock_guard<std::mutex> guard(g_CounterLock);
    if (counter == 1)
        g_RamMapBytes += bytes;
    else if (counter == 2)
        g_PagedMapBytes += bytes;
}

int64_t GetGlobalMemCounter(int counter)
{
    // Read under the lock too: the counters change on worker threads.
    std::lock_guard<std::mutex> guard(g_CounterLock);
    if (counter == 1)
        return g_RamMapBytes;
    if (counter == 2)
        return g_PagedMapBytes;
    return -1;
}

// Returns true even when figures are missing; those show up in the text, not in the result.
bool FormatMemoryReport(std::string& out)
{
    ProcMemoryFigures figures;
    FormatMemoryReport(&figures, out);
    return true;
}

void FormatMemoryReport(IMemoryFigures* f, std::string& out)
{
    // The order of the sizes must match that of the labels in names below.
    int64_t sizes[5] = {-1, -1, -1, -1, -1};
    int sysLoad = -1, procLoad = -1;
    if (f)
    {
        sizes[0] = f->GetWorkingSetSize();
        sizes[1] = f->GetAvailPhys();
        sizes[2] = f->GetTotalPhys();
        sizes[3] = f->GetAvailVirtual();
        sizes[4] = f->GetCommitTotal();
        sysLoad = f->GetMemoryLoad();
        procLoad = f->GetProcMemoryLoad();
    }
    static const char* const names[] = {"WORK_SET = ", ", AVAIL_PHYS = ", ", TOTAL_PHYS = ", ", AVAIL_VIRT = ",
                                        ", COMMIT = "};
    out.clear();
    for (int i = 0; i < 5; ++i)
    {
        std::string s;
        FormatByteSize(sizes[i], s);
        out += names[i];
        out += s;
    }
    out += ", SYSLOAD = " + std::to_string(sysLoad) + "%";
    out += ", PROCLOAD = " + std::to_string(procLoad) + "%";
}
