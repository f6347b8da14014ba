/*
 * Loads an uncompressed, little-endian TIFF and turns its pixels into rows of scaled floats. The
 * calls build on each other: Open measures the file, ReadDirectory fills the image description and
 * keeps the raw entries of the array tags, ReadDataTable turns those entries into strip or tile
 * offsets, and CheckPixelLayout narrows the layouts to the ones Decode handles. After that the row
 * methods compute file positions from the offsets, read, and scale. They share one stream, the
 * length measured at opening and one scratch buffer, so two reads must not overlap on the same
 * reader. Failures are reported through the channel and come back as false.
 */
#include "TiffReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/RegularFile.h"

namespace tiff
{
namespace
{
// The first two prefixes differ only by the colon before the line break, so merging them would
// change the reported text.
const char* const kLoad = "CM4TRio_TIFF::LoadMapFile error:\r\n - ";
const char* const kLoadPixel = "CM4TRio_TIFF::LoadMapFile error\r\n - ";
const char* const kPixel = "CM4TRio_TIFF::ReadTiffPixel error\r\n - ";

// Builds the value low byte first whatever the host's byte order or the pointer's alignment: bytes
// 2A 00 give 42.
uint16_t U16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift, because a top byte of 128 or more shifted
    // by 24 would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::string N(uint64_t value)
{
    return std::to_string(value);
}

// The name line of a tag, in the order of the tag numbers.
const char* TagName(uint16_t tag)
{
    // Tag 273 is the one case that yields null, and ReadEntry returns before its shared log call
    // for that tag. Another null case would need the same early return.
    switch (tag)
    {
    case 254: return " - NewSubfileType";
    case 256: return " - nx";
    case 257: return " - ny";
    case 258: return " - bits/sample";
    case 259: return " - compression";
    case 262: return " - PhotometricInterpretation";
    case 269: return " - docname";
    case 273: return nullptr; // logged with its position
    case 274: return " - Orientation";
    case 277: return " - Samples/pixel";
    case 278: return " - Rows/strip";
    case 279: return " - Strip byte counts";
    case 282: return " - X res";
    case 283: return " - Y res";
    case 284: return " - PlanarConfig";
    case 296: return " - Res units";
    case 322: return " - TileWidth";
    case 323: return " - TileLength";
    case 324: return " - TileOffsets";
    case 325: return " - TileByteCounts";
    case 339: return " - Sample format";
    case 33550: return " - ModelPixelScale (GeoTIFF)";
    case 33922: return " - ModelTiepoint (GeoTIFF)";
    case 34735: return " - GeoKeyDirectory";
    case 34736: return " - GeoDoubleParams";
    case 34737: return " - GeoAsciiParams";
    case 42113: return " - GDAL NODATA value";
    default: return " - Unknown tag";
    }
}
} // namespace

// Lower case, without prefix or padding. Eight digits and the terminator are the longest result,
// well inside the buffer.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}

// The reader owns the stream that Open released from its smart pointer, so this is where it gets
// closed.
Reader::~Reader()
{
    if (m_File)
        std::fclose(m_File);
}

// A size of 0 marks a type that is not known here, and ReadRaw refuses an entry with that size.
uint32_t Reader::TypeSize(uint16_t type)
{
    switch (type)
    {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4: // LONG
    case 9: // SLONG
    case 11: // FLOAT
        return 4;
    case 5: // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
        return 8;
    default:
        return 0;
    }
}

// The result is false in every case, so a caller can report and leave in one statement.
bool Reader::Fail(const std::string& reason)
{
    m_Channel.Report(kLoad + reason);
    return false;
}

bool Reader::Open(const std::string& path)
{
    std::string refusal;
    // release() hands the stream over to this object. From here on the destructor must close it.
    m_File = platform::OpenRegularFileStream(path, refusal).release();
    if (!m_File)
        return Fail(refusal.empty() ? "cannot open file '" + path + "' for reading" : refusal);
    m_Channel.Log("CM4TRio_TIFF is loading '" + path + "'");
    const bool measured = fseeko(m_File, 0, SEEK_END) == 0;
    // A length that cannot be measured ends up as 0 and Open still succeeds. ReadAt then refuses
    // any read of one byte or more, so loading stops in ReadDirectory.
    const off_t length = measured ? ftello(m_File) : -1;
    m_Length = length > 0 ? static_cast<uint64_t>(length) : 0;
    m_Channel.Log("File length is " + N(m_Length));
    fseeko(m_File, 0, SEEK_SET);
    return true;
}

// Seeks to an absolute position each time, so no caller depends on where the last read ended. The
// result may be shorter than asked. Only the start is held against the file length; a caller that
// must stop at that length has to cut the size itself.
uint64_t Reader::ReadSome(uint64_t pos, void* out, uint64_t size)
{
    if (!m_File || pos > m_Length || fseeko(m_File, static_cast<off_t>(pos), SEEK_SET) != 0)
        return 0;
    return std::fread(out, 1, static_cast<size_t>(size), m_File);
}

bool Reader::ReadAt(uint64_t pos, void* out, uint64_t size)
{
    // All or nothing, unlike ReadSome. Testing pos first keeps m_Length - pos from wrapping, and
    // comparing with the difference avoids a sum that could overflow. A size of 0 succeeds without
    // touching the file.
    return size == 0 || (pos <= m_Length && size <= m_Length - pos && ReadSome(pos, out, size) == size);
}

// The optional flag separates two failures: false means the type or the size was unacceptable,
// true together with a false result means the read itself failed. Callers choose their message by
// it.
bool Reader::ReadRaw(const Entry& entry, std::vector<unsigned char>& out, bool* bounded)
{
    out.clear();
    const uint32_t size = TypeSize(entry.Type);
    const uint64_t bytes = static_cast<uint64_t>(entry.Count) * size;
    // The limit is checked before the buffer is made, so a huge count cannot ask for more memory
    // than the file's own length.
    const bool fits = size != 0 && (bytes <= 4 || bytes <= m_Length);
    if (bounded)
        *bounded = fits;
    if (!fits)
        return false;
    out.resize(static_cast<size_t>(bytes));
    if (bytes <= 4)
    {
        // Values of 4 bytes or fewer sit in the entry itself. Value was put together low byte
        // first, so shifting it gives back the file's bytes in order: 0x00020001 becomes 01 00 02
        // 00, which reads as the SHORTs 1 and 2.
        for (uint64_t i = 0; i < bytes; ++i)
            out[static_cast<size_t>(i)] = static_cast<unsigned char>(entry.Value >> (8 * i));
        return true;
    }
    return ReadAt(entry.Value, out.data(), bytes);
}

// Widens elements of 1, 2 or 4 bytes to unsigned numbers; signed and float types would come
// through as their bare bits, so callers that care test the type first. An 8-byte type is refused
// before ReadRaw runs and leaves the flag as the caller set it. A count of 0 succeeds with an
// empty list.
bool Reader::ReadValues(const Entry& entry, std::vector<uint64_t>& out, bool* bounded)
{
    std::vector<unsigned char> raw;
    const uint32_t size = TypeSize(entry.Type);
    out.clear();
    if (size > 4 || !ReadRaw(entry, raw, bounded))
        return false;
    out.resize(entry.Count);
    for (uint32_t i = 0; i < entry.Count; ++i)
    {
        const unsigned char* p = raw.data() + static_cast<size_t>(i) * size;
        out[i] = size == 1 ? p[0] : size == 2 ? U16(p) : U32(p);
    }
    return true;
}

// Walks the one directory that the header points to. Entries are only noted during the walk, since
// an array can depend on tags that come later; the data tables are read afterwards by
// ReadDataTable.
bool Reader::ReadDirectory()
{
    unsigned char head[8];
    // Both marks consist of two equal bytes, so they can be compared before the byte order is
    // known.
    if (ReadSome(0, head, 2) != 2 || (U16(head) != 0x4949 && U16(head) != 0x4D4D))
        return Fail("File is not valid TIFF (invalid byte order code)");
    if (U16(head) == 0x4D4D)
        return Fail("Motorola byte order is not supported");
    if (!ReadAt(2, head + 2, 2) || U16(head + 2) != 42)
        return Fail("File is not valid TIFF (invalid magic number)");
    if (!ReadAt(4, head + 4, 4))
        return Fail("Cannot read index offset");
    const uint64_t ifd = U32(head + 4);
    if (ifd > m_Length)
        return Fail("Seek failed for IFD");
    unsigned char countBytes[2];
    if (!ReadAt(ifd, countBytes, 2))
        return Fail("Cannot read index count");
    const uint32_t count = U16(countBytes);
    if (count == 0)
        return Fail("invalid item count in IFD");
    static const char* const kFields[] = {"Cannot read tag name", "Cannot read tag type", "Cannot read tag count",
                                          "Cannot read tag offset"};
    for (uint32_t i = 0; i < count; ++i)
    {
        unsigned char e[12];
        // Entries are 12 bytes each and follow the 2-byte count. With the directory at 8, entry 2
        // starts at 8 + 2 + 24 = 34.
        const uint64_t got = ReadSome(ifd + 2 + 12ull * i, e, 12);
        // The number of bytes received tells which field was cut off: the fields end at 2, 4, 8
        // and 12, so 5 bytes means the count is incomplete.
        if (got < 12)
            return Fail(kFields[got < 2 ? 0 : got < 4 ? 1 : got < 8 ? 2 : 3]);
        const uint16_t tag = U16(e);
        const uint16_t type = U16(e + 2);
        const uint32_t entryCount = U32(e + 4);
        const uint32_t value = U32(e + 8);
        m_Channel.Log("TIFF tag " + N(tag) + " (" + Hex(tag) + ".H), type " + N(type) + ", count " +
                      N(entryCount) + ", offset " + N(value));
        if (!ReadEntry(tag, type, entryCount, value, m_BitsList, m_StripOffsets, m_StripByteCounts, m_TileOffsets,
                       m_TileByteCounts))
            return false;
    }
    // With several samples, ReadEntry could only store the entry's field as a number, and for
    // three SHORTs (6 bytes) that field is a file position. The real depth is taken from the list
    // here, provided all samples agree.
    if (m_BitsList.Present && m_BitsList.Count > 1)
    {
        if (m_BitsList.Type != 1 && m_BitsList.Type != 3 && m_BitsList.Type != 4)
            return Fail("unsupported tag type for bits per sample list");
        std::vector<uint64_t> bits;
        if (!ReadValues(m_BitsList, bits))
            return Fail("Seek failed for bits per sample list");
        for (uint64_t b : bits)
            if (b != bits[0])
                return Fail("layers of unequal bits/sample are not supported");
        m_Image.BitsPerSample = static_cast<uint32_t>(bits[0]);
    }
    return true;
}

// Single-number tags are checked and stored at once. Array tags keep their whole entry for a later
// step, and tags without a case are logged and skipped. A false result ends the directory walk.
bool Reader::ReadEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t raw, Entry& bitsList,
                       Entry& stripOffsets, Entry& stripByteCounts, Entry& tileOffsets, Entry& tileByteCounts)
{
    // The whole field stays in the entry (it may hold several short values);
    // as one number, a SHORT is its low half and a BYTE its low byte.
    const Entry entry{true, type, count, raw};
    // A field holding two SHORTs of 8 is 0x00080008 in raw; as one number it must be 8.
    const uint32_t value = type == 3 ? (raw & 0xFFFF) : type == 1 ? (raw & 0xFF) : raw;
    Image& im = m_Image;
    switch (tag)
    {
    case 256:
        // With both sides limited to INT32_MAX, width times height stays below 2^62 and cannot
        // wrap in 64-bit arithmetic.
        if (value == 0 || value > INT32_MAX)
            return Fail("invalid width");
        im.Width = value;
        break;
    case 257:
        if (value == 0 || value > INT32_MAX)
            return Fail("invalid height");
        im.Height = value;
        break;
    case 258:
        im.BitsPerSample = value;
        if (count > 1)
            bitsList = entry;
        break;
    case 259:
        // Pixel positions are computed directly from row and column, which works only for
        // uncompressed data.
        if (value != 1)
            return Fail("unsupported compression mode");
        break;
    case 262:
        if (value == 3)
            return Fail("palettised images are not supported");
        if (value != 1 && value != 2)
            return Fail("unsupported photometric interpretation");
        im.Photometric = value;
        break;
    case 273:
        // SHORT offsets are common for small files.
        if (type != 4 && type != 3)
            return Fail("unsupported strip offset type");
        // Above 4 bytes the field is the position of the offset list and can be checked here.
        // Otherwise, as with one LONG or two SHORTs, it holds the offsets themselves, and
        // ReadStripTable checks them one by one.
        if (static_cast<uint64_t>(count) * TypeSize(type) > 4 && value > m_Length)
            return Fail("strip offset position is greater than file length (" + N(value) + " > " +
                        N(m_Length) + ")");
        stripOffsets = entry;
        m_Channel.Log(" - Strip offset pos = " + N(value) + ", type = " + N(type) + ", count = " + N(count));
        // Leaves early because this tag has logged its own line and has no name in TagName.
        return true;
    case 277:
        im.SamplesPerPixel = value;
        break;
    case 278:
        // The row count is a divisor whenever a row is located in its strip.
        if (value == 0)
            return Fail("invalid rows per strip");
        im.RowsPerStrip = value;
        break;
    case 279:
        stripByteCounts = entry;
        break;
    case 284:
        // Decode expects the three samples of a colour pixel side by side, which is what
        // configuration 1 means.
        if (value != 1)
            return Fail("unsupported planar configuration");
        break;
    case 322:
        im.TileWidth = value;
        break;
    case 323:
        im.TileLength = value;
        break;
    case 324:
        tileOffsets = entry;
        break;
    case 325:
        tileByteCounts = entry;
        break;
    case 339:
        im.SampleFormat = value;
        break;
    case 33550:
        im.Geo.PixelScale = entry;
        break;
    case 33922:
        im.Geo.Tiepoint = entry;
        break;
    case 34735:
        im.Geo.KeyDirectory = entry;
        break;
    case 34736:
        im.Geo.DoubleParams = entry;
        break;
    case 34737:
        im.Geo.AsciiParams = entry;
        break;
    default:
        break;
    }
    m_Channel.Log(TagName(tag));
    return true;
}

// Needs the entries collected by ReadDirectory. Strips win when a file describes both strips and
// tiles.
bool Reader::ReadDataTable()
{
    if (m_StripOffsets.Present && m_StripOffsets.Count > 0)
        return ReadStripTable(m_StripOffsets, m_StripByteCounts);
    // Both tile sides become divisors in ReadTileTable, so zero has to stop here.
    if (m_Image.TileWidth == 0 || m_Image.TileLength == 0)
        return Fail("strip count is zero, and tile size is not specified; no idea how data is formatted");
    return ReadTileTable(m_TileOffsets, m_TileByteCounts);
}

bool Reader::ReadStripTable(const Entry& offsets, const Entry& byteCounts)
{
    Image& im = m_Image;
    // ReadEntry refuses zero, so a zero here is a value no tag has set. A zero height would also
    // make the division below impossible.
    if (im.Width == 0 || im.Height == 0)
        return Fail(im.Width == 0 ? "invalid width" : "invalid height");
    if (offsets.Count == 1)
        m_Channel.Log("CM4TRio_TIFF::LoadMapFile - interpreting strip offset as literal (" + N(offsets.Value) +
                      ") for strip offset count of 1");
    bool bounded = false;
    if (!ReadValues(offsets, im.Offsets, &bounded))
        return Fail(bounded ? "Cannot read strip offsets" : "Cannot initialise strip offset buffer");
    for (size_t i = 0; i < im.Offsets.size(); ++i)
        if (im.Offsets[i] > m_Length)
            return Fail("strip offset[" + N(i) + "/" + N(im.Offsets.size()) +
                        "] is greater than file length (" + N(im.Offsets[i]) + " > " + N(m_Length) + ")");
    // Rows per strip above the height (2^32 - 1 is common) mean one strip.
    const uint64_t rps = std::min(im.RowsPerStrip, im.Height);
    // Rounds up so that a partial last strip counts: 100 rows at 32 per strip need (100 + 31) / 32
    // = 4. A longer offset list is accepted.
    const uint64_t needed = (im.Height + rps - 1) / rps;
    if (im.Offsets.size() < needed)
        return Fail("strip count " + N(im.Offsets.size()) + " is too small for " + N(im.Height) + " rows");
    // Byte counts are kept for the log only: the strips are uncompressed.
    if (byteCounts.Present && (byteCounts.Type == 3 || byteCounts.Type == 4) &&
        ReadValues(byteCounts, im.ByteCounts) && !im.ByteCounts.empty())
        m_Channel.Log(" - first strip byte count = " + N(im.ByteCounts[0]));
    im.ByteCounts.clear();
    // The clamped value replaces the one from the file, so the row methods divide by the same
    // figure that the strip count was checked with.
    im.RowsPerStrip = static_cast<uint32_t>(rps);
    im.Tiled = false;
    return true;
}

bool Reader::ReadTileTable(const Entry& offsets, const Entry& byteCounts)
{
    Image& im = m_Image;
    if (im.Width == 0 || im.Height == 0)
        return Fail(im.Width == 0 ? "invalid width" : "invalid height");
    // Rounded up to cover the image's edge: a width of 1000 with tiles of 256 gives 1255 / 256 = 4
    // tiles across.
    im.TilesAcross = (static_cast<uint64_t>(im.Width) + im.TileWidth - 1) / im.TileWidth;
    im.TilesDown = (static_cast<uint64_t>(im.Height) + im.TileLength - 1) / im.TileLength;
    const uint64_t total = im.TilesAcross * im.TilesDown;
    m_Channel.Log(N(im.TilesAcross) + " x " + N(im.TilesDown) + " tiles (" + N(total) + " total)");
    if (!offsets.Present || offsets.Value == 0 || (offsets.Type != 3 && offsets.Type != 4))
        return Fail("TileOffsets value is invalid!");
    if (!byteCounts.Present || byteCounts.Value == 0 || (byteCounts.Type != 3 && byteCounts.Type != 4))
        return Fail("TileByteCounts value is invalid!");
    bool bounded = false;
    // A list that was read but is too short keeps the flag true and is reported as a read failure.
    if (!ReadValues(offsets, im.Offsets, &bounded) || im.Offsets.size() < total)
        return Fail(!bounded ? "Cannot initialise tiler offset buffer" : "Cannot read tile offsets");
    // Unlike for strips, the byte counts are required: ReadRowsTo uses them to find out how each
    // tile is stored.
    if (!ReadValues(byteCounts, im.ByteCounts, &bounded) || im.ByteCounts.size() < total)
        return Fail(!bounded ? "Cannot initialise tiler size buffer" : "Cannot read tile byte counts");
    // Entries past the total are never used for reading, so they are not checked.
    for (size_t i = 0; i < total; ++i)
        if (im.Offsets[i] > m_Length)
            return Fail("tile offset[" + N(i) + "/" + N(total) + "] is greater than file length (" +
                        N(im.Offsets[i]) + " > " + N(m_Length) + ")");
    im.Tiled = true;
    return true;
}

// Sends two reports, first the reason and then the pixel with its file position. It returns
// nothing, so the caller has to return false itself.
void Reader::FailPixel(const std::string& pixelReason, uint64_t x, uint64_t y, uint64_t pos)
{
    m_Channel.Report(kPixel + pixelReason);
    m_Channel.Report(std::string(kLoadPixel) + "call to ReadTiffPixel failed on pixel " + N(x) + "," + N(y) +
                     " (size is " + N(m_Image.Width) + "x" + N(m_Image.Height) + "), file pos " + N(pos) + " / " +
                     N(m_Length));
}

// Accepts one sample of 8, 16 or 32 bits, or three samples of 8 bits. Decode and ShortReadReason
// treat every depth they do not name as 32-bit float, so a layout added here needs a branch in
// both.
bool Reader::CheckPixelLayout()
{
    const Image& im = m_Image;
    std::string reason;
    if (im.Photometric == 1)
    {
        if (im.SamplesPerPixel != 1)
            reason = "unsupported SamplesPerPixel count in PI 1 for HF";
        else if (im.BitsPerSample != 8 && im.BitsPerSample != 16 && im.BitsPerSample != 32)
            reason = "unsupported BitsPerSample in PI 1 for HF";
        else if (im.BitsPerSample == 16 && im.SampleFormat != 1 && im.SampleFormat != 2)
            reason = "unsupported sample format in BBP 16, PI 1 for HF";
        else if (im.BitsPerSample == 32 && im.SampleFormat != 3)
            reason = "unsupported sample format in BBP 32, PI 1 for HF";
    }
    else if (im.Photometric == 2)
    {
        if (im.SamplesPerPixel != 3)
            reason = "unsupported SamplesPerPixel count in PI 2 for HF";
        else if (im.BitsPerSample != 8)
            reason = "unsupported BitsPerSample in PI 2 for HF";
    }
    else
        reason = "unsupported photometric interpretation in HF";
    if (reason.empty())
    {
        // Uncompressed pixels must all be in the file: a size that claims
        // more is refused before a map is made for it.
        const uint64_t bytes = static_cast<uint64_t>(im.Width) * im.Height * im.BytesPerPixel();
        if (bytes <= m_Length)
            return true;
        return Fail("image of " + N(im.Width) + "x" + N(im.Height) + " pixels is larger than the file");
    }
    // No pixel has been read yet, so the report names pixel 0,0 and the first data offset, or 0 if
    // there is none.
    FailPixel(reason, 0, 0, im.Offsets.empty() ? 0 : im.Offsets[0]);
    return false;
}

// Follows the same choices as Decode, and only makes sense for a layout that CheckPixelLayout
// accepted.
std::string Reader::ShortReadReason() const
{
    const Image& im = m_Image;
    if (im.Photometric == 2)
        return "cannot read pixel in BBP 8, PI 2 for HF";
    if (im.BitsPerSample == 8)
        return "cannot read pixel in BBP 8, PI 1 for HF";
    if (im.BitsPerSample == 16)
        return im.SampleFormat == 2 ? "cannot read pixel in BBP 16/S, PI 1 for HF"
                                    : "cannot read pixel in BBP 16/US, PI 1 for HF";
    return "cannot read pixel in BBP 32, PI 1 for HF";
}

namespace
{
// values[i] *= scale, four at a time.
void ScaleInPlace(float* values, uint64_t count, float scale)
{
    using V4f = float __attribute__((vector_size(16)));
    uint64_t i = 0;
    // The copies in and out of the vector lift any alignment demand on the array. For a count of
    // 10, two rounds handle 8 values and the loop below the last 2.
    for (; i + 4 <= count; i += 4)
    {
        V4f v;
        std::memcpy(&v, values + i, sizeof(v));
        v *= scale;
        std::memcpy(values + i, &v, sizeof(v));
    }
    for (; i < count; ++i)
        values[i] *= scale;
}
} // namespace

// Expects count pixels packed without gaps, and room for as many floats. The source needs no
// alignment, since samples are put together from bytes or copied.
void Reader::Decode(const unsigned char* src, uint64_t count, float vertScale, float* out) const
{
    const Image& im = m_Image;
    if (im.Photometric == 2)
    {
        for (uint64_t i = 0; i < count; ++i, src += 3)
        {
            // The height is the mean of the three channels: 30, 60, 90 gives 10 + 20 + 30 = 60
            // before scaling.
            const float r = static_cast<float>(src[0]) / 3.0f;
            const float g = static_cast<float>(src[1]) / 3.0f;
            const float b = static_cast<float>(src[2]) / 3.0f;
            out[i] = (r + g + b) * vertScale;
        }
        return;
    }
    switch (im.BitsPerSample)
    {
    case 8:
        for (uint64_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(src[i]) * vertScale;
        break;
    case 16:
        // The same bytes differ by format: FF FF is -1 as signed and 65535 as unsigned.
        if (im.SampleFormat == 2)
            for (uint64_t i = 0; i < count; ++i)
                out[i] = static_cast<float>(static_cast<int16_t>(U16(src + 2 * i))) * vertScale;
        else
            for (uint64_t i = 0; i < count; ++i)
                out[i] = static_cast<float>(U16(src + 2 * i)) * vertScale;
        break;
    default:
        // The file's bytes are taken as floats unchanged, which relies on a host with
        // little-endian IEEE floats, the order ReadDirectory insists on.
        std::memcpy(out, src, count * sizeof(float));
        ScaleInPlace(out, count, vertScale);
        break;
    }
}

// Reads part of one row from a striped image. Tiled images and ranges outside the image return
// false without a report; a short read is reported.
bool Reader::ReadRowPart(uint32_t y, uint32_t x0, uint32_t count, float vertScale, float* out)
{
    const Image& im = m_Image;
    const uint64_t bpp = im.BytesPerPixel();
    if (im.Tiled || bpp == 0 || im.RowsPerStrip == 0 || y >= im.Height ||
        static_cast<uint64_t>(x0) + count > im.Width)
        return false;
    const uint64_t s = y / im.RowsPerStrip;
    if (s >= im.Offsets.size())
        return false;
    // Example with width 100, 8 rows per strip and 2 bytes per pixel: row 19, column 10 is row 3
    // of strip 2, so it lies 3 * 200 + 20 = 620 bytes after that strip's offset.
    const uint64_t pos = im.Offsets[s] + (y - s * im.RowsPerStrip) * im.Width * bpp + x0 * bpp;
    const uint64_t bytes = count * bpp;
    // Float samples are what Decode would copy as they are.
    const bool asIs = im.Photometric != 2 && im.BitsPerSample != 8 && im.BitsPerSample != 16 && bpp == sizeof(float);
    uint64_t got = 0;
    if (asIs)
    {
        // ReadSome does not limit the end of a read, so it is cut to the measured length here.
        const uint64_t available = pos <= m_Length ? std::min(bytes, m_Length - pos) : 0;
        got = available == 0 ? 0 : ReadSome(pos, out, available);
    }
    else
        got = Fetch(pos, bytes);
    if (got < bytes)
    {
        // Rounds down to the first incomplete pixel: 10 bytes of 4-byte pixels means column 2, 8
        // bytes in.
        const uint64_t col = got / bpp;
        FailPixel(ShortReadReason(), x0 + col, y, pos + col * bpp);
        return false;
    }
    // Float samples are already in the caller's array and m_Buffer was not filled, so scaling is
    // all that remains.
    if (asIs)
        ScaleInPlace(out, count, vertScale);
    else
        Decode(m_Buffer.data(), count, vertScale, out);
    return true;
}

// The same test as in ReadRowPart. It must stay true only for layouts that Decode would copy bit
// for bit, because reads then go straight to the output.
bool Reader::SamplesAsIs() const
{
    const Image& im = m_Image;
    return im.Photometric != 2 && im.BitsPerSample != 8 && im.BitsPerSample != 16 &&
           im.BytesPerPixel() == sizeof(float);
}

// Applies the checks and the position formula of ReadRowPart, so the two have to change together.
// On false, pos is left untouched.
bool Reader::RowPartPos(const RowPart& part, uint64_t& pos) const
{
    const Image& im = m_Image;
    const uint64_t bpp = im.BytesPerPixel();
    if (im.Tiled || bpp == 0 || im.RowsPerStrip == 0 || part.Y >= im.Height ||
        static_cast<uint64_t>(part.X0) + part.Count > im.Width)
        return false;
    const uint64_t s = part.Y / im.RowsPerStrip;
    if (s >= im.Offsets.size())
        return false;
    pos = im.Offsets[s] + (part.Y - s * im.RowsPerStrip) * im.Width * bpp + part.X0 * bpp;
    return true;
}

// Fills several buffers from one continuous stretch of the file. The lengths of the pieces must
// add up to bytes. The read carries its own position and leaves the stream's alone, so it can be
// mixed with ReadSome.
uint64_t Reader::ReadScattered(uint64_t pos, const iovec* pieces, int count, uint64_t bytes)
{
    if (!m_File || pos > m_Length)
        return 0;
    const int fd = fileno(m_File);
    // Never past the length measured at opening, as every other read.
    const uint64_t wanted = std::min(bytes, m_Length - pos);
    std::vector<iovec> rest;
    uint64_t got = 0;
    while (got < wanted)
    {
        // The pieces still to fill, the first one shortened by what it has.
        const iovec* iov = pieces;
        int n = count;
        if (got > 0)
        {
            rest.assign(pieces, pieces + count);
            uint64_t skip = got;
            size_t i = 0;
            // Cannot run off the end, since got is below the sum of all pieces. With three pieces
            // of 100 bytes and 150 received, it stops at the second with 50 to skip, leaving 50
            // bytes there and 2 pieces to read.
            while (skip >= rest[i].iov_len)
                skip -= rest[i++].iov_len;
            rest[i].iov_base = static_cast<char*>(rest[i].iov_base) + skip;
            rest[i].iov_len -= skip;
            iov = rest.data() + i;
            n = static_cast<int>(rest.size() - i);
        }
        const ssize_t r = preadv(fd, iov, n, static_cast<off_t>(pos + got));
        // A signal interrupted the call before any data arrived, so the same request is repeated.
        if (r < 0 && errno == EINTR)
            continue;
        // End of file and real errors both end the loop; the caller sees them as a short count.
        if (r <= 0)
            break;
        got += static_cast<uint64_t>(r);
    }
    // The pieces are not cut to the measured length, so a file that has grown since opening could
    // deliver more than wanted.
    return std::min(got, wanted);
}

// Joins parts that are neighbours in the file into single reads. Any order of parts works, but
// only adjacent ones in file order are joined. After a failure, parts from earlier reads have
// already been written.
bool Reader::ReadRowParts(const RowPart* parts, size_t count, float vertScale)
{
    const uint64_t bpp = m_Image.BytesPerPixel();
    const bool asIs = SamplesAsIs();
    // A read small enough that its pixels are still in the cache when they
    // are scaled or decoded.
    constexpr uint64_t kReadBytes = 256 * 1024;
    // The system limits how many buffers one preadv call may take.
    const int maxPieces = std::min(IOV_MAX, 1024);
    std::vector<iovec> pieces;
    for (size_t i = 0; i < count;)
    {
        uint64_t pos = 0;
        if (!RowPartPos(parts[i], pos))
            return false;
        // The parts from i on that follow one another in the file.
        size_t end = i;
        uint64_t bytes = 0;
        pieces.clear();
        while (end < count && static_cast<int>(pieces.size()) < maxPieces)
        {
            uint64_t next = 0;
            if (!RowPartPos(parts[end], next))
                return false;
            // The first part always passes, even when it alone exceeds the limit, so every round
            // makes progress. Full rows of 1000 floats take 4000 bytes each, so 65 of them fit in
            // one read.
            if (next != pos + bytes || (bytes > 0 && bytes + parts[end].Count * bpp > kReadBytes))
                break;
            const uint64_t partBytes = parts[end].Count * bpp;
            pieces.push_back({parts[end].Out, static_cast<size_t>(partBytes)});
            bytes += partBytes;
            ++end;
        }
        uint64_t got = 0;
        if (asIs)
            got = ReadScattered(pos, pieces.data(), static_cast<int>(pieces.size()), bytes);
        else
        {
            got = Fetch(pos, bytes);
            const unsigned char* src = m_Buffer.data();
            // Nothing is decoded from a short read; the loop condition skips straight to the
            // report.
            for (size_t k = i; k < end && got == bytes; ++k)
            {
                Decode(src, parts[k].Count, vertScale, parts[k].Out);
                src += parts[k].Count * bpp;
            }
        }
        if (got < bytes)
        {
            // The first pixel missing: its part, then its column.
            uint64_t before = 0;
            size_t k = i;
            // Stops inside the group because got is below its total. With parts of 400 bytes,
            // 4-byte pixels and 1000 bytes received, two parts are complete and column 50 of the
            // third is the first one missing.
            while (before + parts[k].Count * bpp <= got)
                before += parts[k++].Count * bpp;
            const uint64_t col = (got - before) / bpp;
            FailPixel(ShortReadReason(), parts[k].X0 + col, parts[k].Y, pos + before + col * bpp);
            return false;
        }
        // Scaling waits until the whole group has arrived, as it changes the values in place and
        // must happen exactly once.
        if (asIs)
            for (size_t k = i; k < end; ++k)
                ScaleInPlace(parts[k].Out, parts[k].Count, vertScale);
        i = end;
    }
    return true;
}

// Replaces the contents of m_Buffer, so the previous data must be decoded before the next call.
// The result can be less than asked, and callers must compare it.
uint64_t Reader::Fetch(uint64_t pos, uint64_t bytes)
{
    // Never more buffer than the file can fill.
    const uint64_t available = pos <= m_Length ? std::min(bytes, m_Length - pos) : 0;
    m_Buffer.resize(static_cast<size_t>(available));
    return available == 0 ? 0 : ReadSome(pos, m_Buffer.data(), available);
}

// Writes rows back to back, so out needs room for rows times the image width.
bool Reader::ReadRows(uint32_t y0, uint32_t rows, float vertScale, float* out)
{
    std::vector<float*> rowOut(rows);
    for (uint32_t r = 0; r < rows; ++r)
        rowOut[r] = out + static_cast<uint64_t>(r) * m_Image.Width;
    return ReadRowsTo(y0, rows, vertScale, rowOut.data());
}

// Row y0 + r goes to rowOut[r], which needs room for a full image width. Works for strips and
// tiles; a range past the last row returns false without a report.
bool Reader::ReadRowsTo(uint32_t y0, uint32_t rows, float vertScale, float* const* rowOut)
{
    const Image& im = m_Image;
    const uint64_t bpp = im.BytesPerPixel();
    const uint64_t width = im.Width;
    const uint64_t end = static_cast<uint64_t>(y0) + rows;
    if (bpp == 0 || end > im.Height)
        return false;
    // Each round covers the wanted rows of one strip or one row of tiles, then moves on by that
    // run, which is at least 1.
    for (uint64_t y = y0; y < end;)
    {
        if (!im.Tiled)
        {
            // Consecutive rows of one strip lie one after another.
            const uint64_t s = y / im.RowsPerStrip;
            const uint64_t first = s * im.RowsPerStrip;
            // With 8 rows per strip, asking for 10 rows from row 5 gives a run of 3 (rows 5 to 7)
            // and then one of 7 (rows 8 to 14).
            const uint64_t run = std::min(end, first + im.RowsPerStrip) - y;
            const uint64_t rowBytes = width * bpp;
            const uint64_t pos = im.Offsets[s] + (y - first) * rowBytes;
            const uint64_t bytes = run * rowBytes;
            const uint64_t got = Fetch(pos, bytes);
            if (got < bytes)
            {
                // With rows of 200 bytes and 2-byte pixels, 450 bytes received means row 2, column
                // 25 is the first pixel missing.
                const uint64_t row = got / rowBytes;
                const uint64_t col = (got % rowBytes) / bpp;
                FailPixel(ShortReadReason(), col, y + row, pos + row * rowBytes + col * bpp);
                return false;
            }
            for (uint64_t r = 0; r < run; ++r)
                Decode(m_Buffer.data() + r * rowBytes, width, vertScale, rowOut[y - y0 + r]);
            y += run;
            continue;
        }
        const uint64_t tw = im.TileWidth;
        const uint64_t tl = im.TileLength;
        const uint64_t tileRow = y / tl;
        const uint64_t r0 = y - tileRow * tl;
        const uint64_t run = std::min(end, (tileRow + 1) * tl) - y;
        // The last image row covered by this row of tiles, whatever rows were asked for, because
        // the stored size of a tile depends on the image and not on the request.
        const uint64_t lastY = std::min<uint64_t>(im.Height, (tileRow + 1) * tl) - 1;
        for (uint64_t tc = 0; tc < im.TilesAcross; ++tc)
        {
            const uint64_t m = tileRow * im.TilesAcross + tc;
            const uint64_t x0 = tc * tw;
            // The last column of tiles may be narrower: at width 1000 with tiles of 256, tile 3
            // starts at 768 and has 232 columns.
            const uint64_t cols = std::min(width, x0 + tw) - x0;
            // For a 1000 x 1000 image with 1-byte pixels and 256 x 256 tiles, the corner tile
            // takes 232 * 232 = 53824 bytes if clipped and 65536 if padded. The distance between
            // its rows is 232 or 256 bytes accordingly.
            const uint64_t expected = (lastY - tileRow * tl + 1) * cols * bpp;
            const uint64_t full = tw * tl * bpp;
            const uint64_t count = im.ByteCounts[m];
            // A tile is stored clipped to the image or padded to full size.
            uint64_t stride = 0;
            if (count == expected)
                stride = cols * bpp;
            else if (count >= full)
                stride = tw * bpp;
            else
            {
                // A size between the two forms gives no way to tell the row distance, so the tile
                // is refused rather than read skewed.
                m_Channel.Report(std::string(kLoadPixel) + "unexpected tile size on tile x" + N(tc) + "y" +
                                 N(tileRow) + " of " + N(im.TilesAcross) + "x" + N(im.TilesDown) + " tiles (tile " +
                                 N(m) + "), size = " + N(count) + " bytes (" + N(expected) + " expected).");
                return false;
            }
            const uint64_t pos = im.Offsets[m] + r0 * stride;
            // The last row counts only its visible columns, so padding missing at the end of the
            // file does not cause a failure.
            const uint64_t bytes = (run - 1) * stride + cols * bpp;
            const uint64_t got = Fetch(pos, bytes);
            if (got < bytes)
            {
                uint64_t row = got / stride;
                uint64_t col = (got % stride) / bpp;
                // The data ended within a row's padding, so that row is complete and the next one
                // holds the first missing pixel. With 232 columns in a 256-byte stride, 250 bytes
                // received points to row 1, column 0.
                if (col >= cols)
                {
                    ++row;
                    col = 0;
                }
                FailPixel(ShortReadReason(), x0 + col, y + row, pos + row * stride + col * bpp);
                return false;
            }
            // Steps through the buffer by the stored row distance but decodes only visible
            // columns, placing them at the tile's left edge in each output row.
            for (uint64_t r = 0; r < run; ++r)
                Decode(m_Buffer.data() + r * stride, cols, vertScale, rowOut[y - y0 + r] + x0);
        }
        y += run;
    }
    return true;
}
} // namespace tiff
