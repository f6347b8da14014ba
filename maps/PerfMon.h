#pragma once
// Processor and memory figures of the machine and of this process, read from
// /proc. Each wrapper returns -1 (for the unsigned memory load the same bits)
// when its figure cannot be read, and reports why; callers that only want
// meaningful figures ask perfmon_IsReady first.
#include <cstdint>
#include <string>

// True when the figures can be read.
bool perfmon_IsReady();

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

// Makes these figures the source of the application's memory report.
void perfmon_InstallMemoryFigures();

// Reads the figures below another folder than /proc ("meminfo", "stat" and
// "self/status" inside it); an empty text restores /proc. For tests.
void perfmon_SetProcRoot(const std::string& root);
