#pragma once
// The byte layout of TER files of version 7: the version byte, the side N,
// N x N 16-bit heights (TerHeight.h), N x N material indices, the count of
// material names and the names, each behind its length byte. Samples are
// row by row, sample (x, y) at y * N + x. Little-endian, no padding.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ter
{
constexpr int kTer7Version = 7;
// The largest side a reader accepts: a file of that side is 768 MiB.
constexpr int32_t kTer7MaxSide = 16384;
// A reader keeps at most this many names; the writer's limit is lower.
constexpr int32_t kTer7MaxNames = 256;

struct Ter7Block
{
    int32_t N = 0;
    std::vector<uint16_t> Heights;    // N * N
    std::vector<uint8_t> MaterialMap; // N * N material indices
    std::vector<std::string> Names;   // index order
    int32_t NamesInFile = 0;          // the file's count; the reader keeps at most kTer7MaxNames
};

// The first five bytes: the version and N.
std::string Ter7Head(int32_t n);
// The count and the name records that end the file; false with a reason
// when a name does not fit its length byte.
[[nodiscard]] bool Ter7NameRecords(const std::vector<std::string>& names, std::string& out, std::string& reason);

// The whole file; false with a reason when N is not a power of two or the
// sample counts do not match it.
[[nodiscard]] bool WriteTer7Block(const Ter7Block& block, std::string& out, std::string& reason);

// Reads a file from a stream positioned just after its version byte. N must
// be a power of two up to kTer7MaxSide and the file long enough for its
// samples before anything is allocated for them. Of a count of names that is
// not negative, the first kTer7MaxNames names are read and must be present;
// further names and any bytes after the last name read are ignored.
[[nodiscard]] bool ReadTer7Block(std::FILE* file, Ter7Block& block, std::string& reason);
} // namespace ter
