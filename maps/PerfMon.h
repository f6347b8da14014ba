#pragma once
// Processor and memory figures of the machine and of this process, read from
// /proc. Each wrapper returns -1 (for the unsigned memory load the same bits)
// when its figure cannot be read, and reports why; callers that only want
// meaningful figures ask perfmon_IsReady first.
#include <cstdint>
#include <string>

#include "base/CmyCriticalSection.h"

// True when the figures can be read.
[[nodiscard]] bool perfmon_IsReady();

int32_t perfmon_GetCurCPU();             // processor load since the last call, percent
int64_t perfmon_GetAvailVirtual();       // unused address space of the process, bytes
int64_t perfmon_GetTotalVirtual();       // address space of the process, bytes
int64_t perfmon_GetCommitTotal();        // memory committed by the system, bytes
int64_t perfmon_GetWorkingSetSize();     // resident memory of the process, bytes
int64_t perfmon_GetTotalPhys();          // physical memory, bytes
int64_t perfmon_GetAvailPhys();          // available physical memory, bytes
int64_t perfmon_GetAvailPage();          // commit that can still be had, bytes
uint32_t perfmon_GetMemoryLoad();        // system memory in use, percent
int64_t perfmon_GetProcCommitTotal();    // private memory of the process, bytes
int64_t perfmon_GetProcCommitLimit();    // what the process may commit, bytes

// The process's share of the memory it could use, in percent; -1 when a
// figure it needs is missing.
int64_t perfmon_GetProcMemoryLoad();

// The same figures read below one folder laid out as /proc ("meminfo",
// "stat" and "self/status"): the perfmon_ functions read the machine's own;
// another folder holds the figures of a snapshot taken elsewhere.
class CProcFigures
{
public:
    explicit CProcFigures(std::string root = "/proc");
    CProcFigures(const CProcFigures&) = delete;
    CProcFigures& operator=(const CProcFigures&) = delete;

    [[nodiscard]] bool IsReady() const;
    int32_t GetCurCPU(); // since the previous call on this object
    int64_t GetAvailVirtual() const;
    int64_t GetCommitTotal() const;
    int64_t GetWorkingSetSize() const;
    int64_t GetTotalPhys() const;
    int64_t GetAvailPhys() const;
    int64_t GetAvailPage() const;
    uint32_t GetMemoryLoad() const;
    int64_t GetProcCommitTotal() const;
    int64_t GetProcCommitLimit() const;
    int64_t GetProcMemoryLoad() const;

private:
    // A "Key:   value kB" line of a file below the root, in bytes; -1 when missing.
    int64_t ReadKb(const char* file, const char* key) const;

    std::string m_Root;
    CmyCriticalSection m_SampleLock; // guards the previous processor sample
    uint64_t m_PrevTotal = 0;
    uint64_t m_PrevIdle = 0;
};

// The two map memory counters of the process: 1 counts the bytes held by maps
// in RAM, 2 the bytes of mosaic tiles that are not in memory. Safe from any
// thread; an unknown counter number reads -1 and is not changed.
void IncrGlobalMemCounter(int counter, int64_t bytes);
int64_t GetGlobalMemCounter(int counter);

// The figures of a memory report.
class IMemoryFigures
{
public:
    virtual ~IMemoryFigures() = default;
    virtual int64_t GetWorkingSetSize() = 0;
    virtual int64_t GetAvailPhys() = 0;
    virtual int64_t GetTotalPhys() = 0;
    virtual int64_t GetAvailVirtual() = 0;
    virtual int64_t GetCommitTotal() = 0;
    virtual int GetMemoryLoad() = 0;
    virtual int GetProcMemoryLoad() = 0;
};
// "WORK_SET = 1.500kB, AVAIL_PHYS = ..., PROCLOAD = 7%" of this process and
// machine.
[[nodiscard]] bool FormatMemoryReport(std::string& out);
// The same of the figures given; without figures each reads -1.
void FormatMemoryReport(IMemoryFigures* figures, std::string& out);
