#pragma once
// The byte layout of TER files of versions 3 and 5: a 256 x 256 block of
// 16-bit heights (TerHeight.h), a material group map, eight material names
// with one alpha block per named slot, two scripts and, in version 5, the
// file names of the two neighbouring blocks. Little-endian, no padding.
//
// The writer builds the whole file in memory; the reader reads a stream
// block by block, a failure naming the block it broke in. The import reads
// the whole file before it touches the project.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ter
{
constexpr int kSide = 256;
constexpr int kSamples = kSide * kSide;
constexpr int kSlots = 8;

struct TerBlock
{
    int Version = 3;                                                   // 3 or 5
    std::vector<uint16_t> Heights = std::vector<uint16_t>(kSamples);   // sample (x, y) at y * 256 + x
    std::vector<uint8_t> MaterialMap = std::vector<uint8_t>(kSamples); // carried unchanged
    std::array<std::string, kSlots> Names;                             // empty: an unused slot
    std::array<std::vector<uint8_t>, kSlots> Alpha;                    // 65536 weights per named slot
    std::string TextureScript;
    std::string HeightfieldScript;
    std::string NeighbourX; // version 5 only
    std::string NeighbourY;
};

// The file's bytes. False with a reason when a name does not fit its length
// byte or a named slot lacks its alpha block.
[[nodiscard]] bool WriteTerBlock(const TerBlock& block, std::string& out, std::string& reason);

// Reads the blocks of one file in order from a stream positioned just after
// the version byte. Each step gives false with the reason naming the block
// that could not be read. Counts are checked against the bytes left before
// anything is allocated for them.
class TerReader
{
  public:
    TerReader(std::FILE* file, int version);

    [[nodiscard]] bool ReadHeights(std::vector<uint16_t>& heights, std::string& reason);
    [[nodiscard]] bool ReadMaterialMap(std::vector<uint8_t>& map, std::string& reason);
    [[nodiscard]] bool ReadNames(std::array<std::string, kSlots>& names, std::string& reason);
    [[nodiscard]] bool ReadAlpha(std::vector<uint8_t>& weights, std::string& reason);
    [[nodiscard]] bool ReadScripts(std::string& textureScript, std::string& heightfieldScript,
                                   std::string& reason);
    // Version 5: the neighbour names are optional; a name cut short by the
    // end of the file is kept as far as it goes.
    void ReadNeighbours(std::string& x, std::string& y);

  private:
    bool ReadExact(void* data, std::size_t size);
    // The same; failure becomes the reason when the bytes are not all there.
    bool ReadExact(void* data, std::size_t size, const std::string& failure, std::string& reason);
    bool ReadScript(std::string& text, const char* what, std::string& reason);
    std::FILE* m_File;
    int m_Version;
    uint64_t m_Left = 0;
};

// The whole block from a stream positioned after the version byte, for
// callers that need no partial result (the fuzz target, tests).
[[nodiscard]] bool ReadTerBlock(std::FILE* file, int version, TerBlock& block, std::string& reason);
} // namespace ter
