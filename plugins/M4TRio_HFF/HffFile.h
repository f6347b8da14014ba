#pragma once
// The HFF file: a 64-byte little-endian header and width x height samples of
// 1, 2 or 4 bytes, grouped in square blocks of the header's tile size (1 or 0
// for plain rows). Integer samples are unsigned; on reading, every sample
// becomes raw x vertical scale + vertical offset.
//
// Files are written whole or not at all (platform/ReplacingFile.h), so a
// failed or killed save leaves the old file as it was.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ReplacingFile.h"
#include "sdk/CqInFile.h"

namespace hff
{
constexpr uint16_t kVersion = 300;
constexpr size_t kHeaderSize = 64;

struct Header
{
    uint16_t HeaderLength = kHeaderSize;
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint8_t DataSize = 2;
    uint8_t FloatFlag = 0;
    float VertScale = 1.0f;
    float VertOffset = 0.0f;
    float HorizScale = 1.0f;
    uint16_t TileSize = 0;
    uint8_t WrapFlag = 0;
};

// The 64 bytes of a header as written (header length 64).
void EncodeHeader(const Header& header, unsigned char out[kHeaderSize]);

// File order: blocks of tileSize x tileSize (plain rows when 0 or 1), block
// rows from the top, blocks from the left, rows and columns inside each
// block. Samples move a band at a time: whole rows of the map, row-major. A
// band of a file in blocks is one row of blocks; a band of plain rows is as
// many rows as fill a buffer of modest size.
//
// Stored samples are 32-bit floats, or (value - offset) / scale rounded to
// the nearest integer and clamped to 0 .. 255 or 0 .. 65535, with NaN stored
// as 0.

// The number of rows of the band that starts at row y0.
int32_t BandRows(const Header& header, int32_t y0);
// The stored samples of a band of rows x Width values, in file order:
// rows x Width x DataSize bytes into out.
void EncodeBand(const Header& header, const float* values, int32_t rows, unsigned char* out);
// The values of a band's stored samples, row-major.
void DecodeBand(const Header& header, const unsigned char* in, int32_t rows, float* values);

// Why a header could not be read.
enum class HeaderStatus
{
    Ok,
    Truncated,
    BadMagic,
    BadVersion,
    BadTag,
    BadLength,
};

// The file opened and read through its base.
class Reader : public CqInFile
{
  public:
    // Reads and checks the magic, version, tag and length, then the rest of
    // the header; tag receives the 8 tag bytes read.
    HeaderStatus ReadHeader(Header& header, std::string& tag);
    // True when the file holds every sample the header promises.
    bool HoldsSamples(const Header& header) const;
    // The next bytes of samples; false at the end of the file.
    bool ReadSamples(unsigned char* out, size_t bytes);
};

class Writer
{
  public:
    // Creates the temporary file for the target path.
    bool Open(const std::string& path);
    bool Write(const void* data, size_t bytes);
    // Puts the file in place of the target. False when any write failed or
    // the file cannot be put in place. A durable commit also waits until the
    // contents are on the disk before the file replaces the old one.
    bool Commit(bool durable);

  private:
    // Discarded with the writer unless committed.
    platform::ReplacingFile m_File;
};
} // namespace hff
