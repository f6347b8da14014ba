#pragma once
// Builds small little-endian ELF images with chosen sections, so the version
// reader can be tried on good, missing and damaged records without relying on
// any binary of the system.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace m4tr::test
{
struct ElfSection
{
    std::string Name;
    std::vector<std::uint8_t> Data;
    std::uint32_t Type = 1; // SHT_PROGBITS
};

// Layout: file header, the section contents, the name table, then the section
// header table (section 0 is the null section, the name table comes last).
std::vector<std::uint8_t> BuildElf(const std::vector<ElfSection>& sections, bool is64 = true);

// Offset of the section header table field in the file header.
inline constexpr std::size_t kElf64ShoffOffset = 40;
inline constexpr std::size_t kElf64ShstrndxOffset = 62;

// The bytes of one version record.
std::vector<std::uint8_t> VersionRecordBytes(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                                             std::uint16_t d, const std::string& buildDate,
                                             const std::string& magic = "M4TRVER1");

void PutLE(std::vector<std::uint8_t>& image, std::size_t offset, std::uint64_t value, int size);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
} // namespace m4tr::test
