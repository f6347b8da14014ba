#pragma once
// Our own reader of the small part of baseline TIFF that height fields use:
// little-endian files, the first image file directory only, uncompressed
// chunky grey (8, 16 and 32 bits) or RGB (8 bits) pixels, in strips or tiles.
//
// Every count and offset comes from the file, so each is bounded by the
// file's length before anything is allocated for it, and sizes are computed
// in 64 bits. The reader knows nothing of the host: its reports and log
// lines go to a channel, its pixels into the caller's float rows.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/uio.h>
#include <vector>

namespace tiff
{
// The value in lower-case hexadecimal, as the log lines name tags and keys.
std::string Hex(uint32_t value);

// Where the reader's log lines and error reports go.
class Channel
{
  public:
    virtual ~Channel() = default;
    virtual void Log(const std::string& text) = 0;
    // A failure of the caller, in the kit's one form of a report.
    virtual void Report(const char* caller, const std::string& reason) = 0;
};

// One directory entry as it stands in the file.
struct Entry
{
    bool Present = false;
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint32_t Value = 0;
};

// The GeoTIFF entries, kept for the georeferencing step.
struct GeoEntries
{
    Entry PixelScale;    // 33550
    Entry Tiepoint;      // 33922
    Entry KeyDirectory;  // 34735
    Entry DoubleParams;  // 34736
    Entry AsciiParams;   // 34737
};

struct Image
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t BitsPerSample = 8;
    uint32_t Photometric = 1;
    uint32_t SamplesPerPixel = 1;
    // The format's default: one strip for the whole image.
    uint32_t RowsPerStrip = UINT32_MAX;
    uint32_t TileWidth = 0;
    uint32_t TileLength = 0;
    uint32_t SampleFormat = 1;
    bool Tiled = false;
    uint64_t TilesAcross = 0;
    uint64_t TilesDown = 0;
    // Strip or tile data positions and (for tiles) byte counts.
    std::vector<uint64_t> Offsets;
    std::vector<uint64_t> ByteCounts;
    GeoEntries Geo;

    uint32_t BytesPerPixel() const { return SamplesPerPixel * BitsPerSample / 8; }
};

class Reader
{
  public:
    explicit Reader(Channel& channel) : m_Channel(channel) {}
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens the file and measures it.
    bool Open(const std::string& path);
    // The header and the first directory, then the BitsPerSample list.
    bool ReadDirectory();
    // The strip or tile table.
    bool ReadDataTable();
    // Whether the pixels can be decoded into heights; reported as the
    // failure of the first pixel.
    bool CheckPixelLayout();
    // The image rows y0 .. y0 + rows - 1, width floats each, each raw value
    // times vertScale. Reports the first pixel that cannot be read.
    bool ReadRows(uint32_t y0, uint32_t rows, float vertScale, float* out);
    // The same rows, row r into rowOut[r] (width floats).
    bool ReadRowsTo(uint32_t y0, uint32_t rows, float vertScale, float* const* rowOut);
    // Pixels x0 .. x0 + count - 1 of image row y of a striped image, as
    // ReadRows gives them; float samples are read straight into out and
    // scaled there. Reports the first pixel that cannot be read.
    bool ReadRowPart(uint32_t y, uint32_t x0, uint32_t count, float vertScale, float* out);
    // Several such row parts, in the file's order, as ReadRowPart would give
    // them one by one. Parts that follow one another in the file are read in
    // one call, float samples straight into their targets.
    struct RowPart
    {
        uint32_t Y = 0;
        uint32_t X0 = 0;
        uint32_t Count = 0;
        float* Out = nullptr;
    };
    bool ReadRowParts(const RowPart* parts, size_t count, float vertScale);

    const Image& GetImage() const { return m_Image; }
    uint64_t FileLength() const { return m_Length; }

    // Count values of an integer TIFF type from an entry: inline when they fit in its
    // value field, else from the position the field gives. False when they
    // lie outside the file or cannot be read; 'bounded' says whether the
    // list fits the file at all.
    bool ReadValues(const Entry& entry, std::vector<uint64_t>& out, bool* bounded = nullptr);
    // The raw bytes of an entry's values, inline or from the file, on the
    // same terms.
    bool ReadRaw(const Entry& entry, std::vector<unsigned char>& out, bool* bounded = nullptr);
    // Bytes at a position; false unless all were read.
    bool ReadAt(uint64_t pos, void* out, uint64_t size);
    // Bytes of a file position into a buffer; the number read.
    uint64_t ReadSome(uint64_t pos, void* out, uint64_t size);

    static uint32_t TypeSize(uint16_t type);

  private:
    bool Fail(const std::string& reason);
    void FailPixel(const std::string& pixelReason, uint64_t x, uint64_t y, uint64_t pos);
    std::string ShortReadReason() const;
    bool ReadEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value, Entry& bitsList,
                   Entry& stripOffsets, Entry& stripByteCounts, Entry& tileOffsets, Entry& tileByteCounts);
    bool ReadStripTable(const Entry& offsets, const Entry& byteCounts);
    bool ReadTileTable(const Entry& offsets, const Entry& byteCounts);
    // Reads up to bytes at pos into the buffer; the number read.
    uint64_t Fetch(uint64_t pos, uint64_t bytes);
    void Decode(const unsigned char* src, uint64_t count, float vertScale, float* out) const;
    // Whether samples are floats, read as they are and scaled in place.
    bool SamplesAsIs() const;
    // The file position of a row part of a striped image; false outside it.
    bool RowPartPos(const RowPart& part, uint64_t& pos) const;
    // Bytes at pos into the pieces, as far as the file (of the measured
    // length) holds them; the number read.
    uint64_t ReadScattered(uint64_t pos, const iovec* pieces, int count, uint64_t bytes);

    Channel& m_Channel;
    std::FILE* m_File = nullptr;
    uint64_t m_Length = 0;
    Image m_Image;
    Entry m_StripOffsets, m_StripByteCounts, m_TileOffsets, m_TileByteCounts, m_BitsList;
    std::vector<unsigned char> m_Buffer;
};
} // namespace tiff
