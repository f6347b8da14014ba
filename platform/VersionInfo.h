#pragma once
// The version record of our own binaries. Each executable and plug-in compiles
// in one record (M4TR_EMBED_VERSION_RECORD) that lands in the ELF section
// ".m4tr_version"; ReadFileVersion() finds it again by reading the file's
// section headers, the way the Windows build reads its version resource.
#include <array>
#include <cstdint>
#include <string>

#include "m4tr_version_config.h" // generated: M4TR_VERSION_MAJOR ... _BUILD

namespace platform
{
inline constexpr char kVersionSectionName[] = ".m4tr_version";
inline constexpr char kVersionMagic[8] = {'M', '4', 'T', 'R', 'V', 'E', 'R', '1'};

// The record as stored in the file (little-endian, packed by layout: 8 + 8 +
// 16 bytes).
struct VersionRecord
{
    char Magic[8];
    std::uint16_t Parts[4]; // a.b.c.d, most significant first
    char BuildDate[16];     // the compiler's date text, "Mar  5 2012"
};
static_assert(sizeof(VersionRecord) == 32);

struct FileVersion
{
    std::array<std::uint16_t, 4> Parts{}; // a.b.c.d
    std::string BuildDate;                // as recorded, "Mar  5 2012"
};

enum class VersionReadResult
{
    Ok,
    CannotReadFile, // missing, unreadable or empty file
    NotElf,         // not an ELF file, or its headers do not fit the file
    NoRecord,       // no version section, or no valid record in it
};

// Reads the version record of an executable or shared library.
[[nodiscard]] VersionReadResult ReadFileVersion(const std::string& path, FileVersion& out);
} // namespace platform

#if defined(__has_attribute)
#if __has_attribute(retain)
#define M4TR_VERSION_RETAIN __attribute__((retain))
#endif
#endif
#ifndef M4TR_VERSION_RETAIN
#define M4TR_VERSION_RETAIN
#endif

// Place once in one source file of each executable or plug-in (at namespace
// scope). The record is kept even when nothing refers to it, and stays local
// to its binary so that a plug-in never sees the program's record.
#define M4TR_EMBED_VERSION_RECORD()                                                                          \
    __attribute__((section(".m4tr_version"), used, aligned(8)))                                              \
    M4TR_VERSION_RETAIN static const ::platform::VersionRecord m4tr_version_record = {                       \
        {'M', '4', 'T', 'R', 'V', 'E', 'R', '1'},                                                            \
        {M4TR_VERSION_MAJOR, M4TR_VERSION_MINOR, M4TR_VERSION_KIND, M4TR_VERSION_BUILD},                     \
        __DATE__}
