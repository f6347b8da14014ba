#pragma once
// The M4TR map file (".m4m"): one map, or one tile of a mosaic, with its
// pixels exactly as the host keeps them. All numbers little-endian.
//
//   offset size
//    0      8   magic "M4TRMAP" and 0x1A
//    8      2   format version (1)
//   10      2   header length (40)
//   12      4   map type code
//   16      4   width in pixels
//   20      4   height in pixels
//   24      4   bytes per pixel (must be the map type's)
//   28      4   flags: bit 0 the map wraps; the other bits are 0
//   32      4   horizontal scale (32-bit float, > 0)
//   36      4   CRC-32 of bytes 0 .. 35 followed by all pixel bytes
//   40          height rows of width x pixel-size bytes, from the top
//
// A file is exactly as long as its header says: a shorter one is truncated,
// a longer one damaged. Files are written whole or not at all
// (platform/ReplacingFile.h).
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ReplacingFile.h"
#include "sdk/CqInFile.h"

namespace m4m
{
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 40;
constexpr uint32_t kFlagWrap = 1;

struct Header
{
    uint32_t MapType = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t PixelSize = 0;
    uint32_t Flags = 0;
    float HorizScale = 1.0f;
    uint32_t Crc = 0;
};

// The bytes per pixel of a map type this format holds; 0 for the others.
uint32_t PixelSizeOf(uint32_t mapType);

void EncodeHeader(const Header& header, unsigned char out[kHeaderSize]);

// Why a file was refused.
enum class Status
{
    Ok,
    Truncated,
    BadMagic,
    BadVersion,
    BadHeaderLength,
    BadType,
    BadPixelSize,
    BadSize,
    BadFlags,
    BadScale,
    TooLong,
    BadChecksum,
};
// The reason as the error report words it.
std::string StatusText(Status status, const Header& header);

// The rows of a band of a map of this width and pixel size: about 1 MB.
int32_t BandRows(uint32_t width, uint32_t pixelSize, int32_t rowsLeft);
// The same for bands of about bandBytes.
int32_t BandRows(uint32_t width, uint32_t pixelSize, int32_t rowsLeft, uint64_t bandBytes);

// The file opened and read through its base.
class Reader : public CqInFile
{
  public:
    // Reads and checks every header field, and the file's length against it.
    Status ReadHeader(Header& header);
    // Reads all pixel bytes once against the header's checksum, then goes
    // back to the first row: nothing is handed out of a damaged file.
    Status VerifyPixels(const Header& header);
    // The next bytes of pixel rows.
    bool ReadRows(unsigned char* out, size_t bytes);

    // One pass over the pixels, for a reader that puts them straight where
    // they belong: ReadChecked reads the next bytes and adds them to the
    // checksum, FinishChecked compares it once every byte is read. The
    // caller throws away what it read when that fails.
    void StartChecked();
    bool ReadChecked(unsigned char* out, size_t bytes);
    Status FinishChecked(const Header& header) const;

  private:
    unsigned char m_Head[kHeaderSize] = {};
    uint32_t m_Crc = 0;
};

class Writer
{
  public:
    // Creates the temporary file for the target and writes the header with
    // the checksum still open.
    bool Open(const std::string& path, const Header& header);
    bool WriteRows(const unsigned char* data, size_t bytes);
    // Puts the checksum into the header and the file in place of the
    // target. A durable commit waits until the contents are on the disk.
    bool Commit(bool durable);

  private:
    platform::ReplacingFile m_File;
    Header m_Header;
    uint32_t m_Crc = 0;
    bool m_Ok = false;
};
} // namespace m4m
