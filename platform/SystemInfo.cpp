/*
 * Gathers facts about the machine, partly by reading system text files whole and picking out their
 * "key" lines, partly from system calls. Every query asks afresh and keeps no state. A file that
 * cannot be opened reads as empty text, so it ends in the same defaults as a missing key.
 */
#include "platform/SystemInfo.h"

#include <cmath>
#include <sched.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform
{
namespace
{
std::string Trim(const std::string& s)
{
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return std::string();
    const auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

std::string ReadWholeFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value of a "KEY=value" line of os-release, quotes removed.
std::string OsReleaseValue(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // Matches only at the start of the line: looking for NAME does not stop at PRETTY_NAME.
        if (line.rfind(key + "=", 0) != 0)
            continue;
        std::string value = Trim(line.substr(key.size() + 1));
        // Quotes go only as a matching pair; the size test keeps a lone quote from counting as
        // both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::string();
}
} // namespace

// A "processor" line opens an entry and a blank line closes it. Keys outside an entry are dropped,
// so a later block about something else cannot alter the last processor.
std::vector<ProcessorInfo> ParseCpuInfo(const std::string& text)
{
    std::vector<ProcessorInfo> out;
    std::istringstream lines(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line))
    {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
        {
            if (Trim(line).empty())
                inEntry = false;
            continue;
        }
        const std::string key = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (key == "processor")
        {
            out.emplace_back();
            inEntry = true;
            continue;
        }
        if (!inEntry)
            continue;
        if (key == "model name")
            out.back().Name = value;
        else if (key == "cpu MHz")
        {
            char* end = nullptr;
            const double mhz = std::strtod(value.c_str(), &end);
            // When no number was parsed, end still points at the start and MHz keeps its -1. A
            // value of 2399.998 is rounded to 2400.
            if (end != value.c_str() && mhz > 0)
                out.back().MHz = static_cast<int>(std::lround(mhz));
        }
    }
    return out;
}

std::vector<ProcessorInfo> GetProcessorInfo()
{
    return ParseCpuInfo(ReadWholeFile("/proc/cpuinfo"));
}

std::uint64_t GetTotalPhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 for an unknown value, which the casts below would turn into a huge
    // number.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

bool GetOsVersionInfo(OsVersionInfo& out)
{
    out = {};
    utsname names{};
    if (::uname(&names) != 0)
        return false;
    char* end = nullptr;
    // For a release of "6.1.0-18" the first parse gives 6 and stops at the dot, and the second
    // gives 1. Without a dot Minor stays 0.
    out.Major = static_cast<int>(std::strtol(names.release, &end, 10));
    if (end && *end == '.')
        out.Minor = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    out.Machine = names.machine;
    out.Name = OsReleaseValue(ReadWholeFile("/etc/os-release"), "PRETTY_NAME");
    if (out.Name.empty())
        out.Name = names.sysname;
    return true;
}
int GetAffinityProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    // The mask the program works with has 64 bits.
    int n = 0;
    for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            ++n;
    // A process confined to processors beyond the first 64 counts none here, so callers still get
    // at least 1.
    return n > 0 ? n : 1;
}
} // namespace platform
