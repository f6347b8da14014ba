#pragma once
// What the start-up's hardware report says about the machine: processor
// names and speeds (/proc/cpuinfo), physical memory and the operating system;
// and the processors the process may use.
#include <cstdint>
#include <string>
#include <vector>

namespace platform
{
struct ProcessorInfo
{
    std::string Name; // empty when the entry names no model
    int MHz = -1;     // -1 when the entry gives no speed
};

// One entry per logical processor, in the order the system lists them.
std::vector<ProcessorInfo> GetProcessorInfo();
// The same from the text of a cpuinfo file (blocks separated by empty lines,
// "key : value" lines).
std::vector<ProcessorInfo> ParseCpuInfo(const std::string& text);

// The processors this process may run on: the set bits among the first 64 of
// its affinity mask; 1 when the mask cannot be read.
int GetAffinityProcessorCount();

// Total physical memory in bytes; 0 when unknown.
std::uint64_t GetTotalPhysicalMemory();

struct OsVersionInfo
{
    int Major = 0;           // kernel version, first part
    int Minor = 0;           // kernel version, second part
    std::string Name;        // distribution name ("Debian GNU/Linux 12 (bookworm)"), else the kernel name
    std::string Machine;     // hardware architecture ("x86_64")
};
[[nodiscard]] bool GetOsVersionInfo(OsVersionInfo& out);
} // namespace platform
