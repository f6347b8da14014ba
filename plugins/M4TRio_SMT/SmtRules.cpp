/*
 * Converts between textures and SMT tile files through pixel callbacks, so no texture type appears
 * here. When writing, EncodeTile walks the mip levels of one tile, GatherBlock picks 16 pixels for
 * a block and CompressBlock appends its 8 bytes to the record. When reading, ReadTileFile checks
 * the header, the indices and the data before StoreTile decodes a record and hands its pixels to
 * the callback. The minimap functions only compute block counts and sample positions. No state is
 * kept between calls; failures come back as false, with a reason text from the header and file
 * readers.
 */
#include "SmtRules.h"

#include <cstring>
#include <squish.h>

namespace smt
{
namespace
{
// Fifteen characters plus the terminating zero fill the 16 bytes exactly, so the zero is part of
// the magic that is written and compared.
const char kMagic[16] = "spring tilefile";

void PutInt(std::uint8_t* out, std::int32_t value)
{
    // Going through unsigned keeps the shifts well defined for negative values. The low byte comes
    // first whatever the host's byte order: 680 (0x2A8) becomes A8 02 00 00.
    const auto v = static_cast<std::uint32_t>(value);
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
    out[3] = static_cast<std::uint8_t>(v >> 24);
}
} // namespace

Header MakeHeader(std::int32_t nTiles)
{
    Header h;
    std::memcpy(h.Magic, kMagic, sizeof(h.Magic));
    h.Version = 1;
    h.nTiles = nTiles;
    h.TileSize = kTileSize;
    h.Compression = 1;
    return h;
}

std::array<std::uint8_t, kHeaderBytes> HeaderBytes(const Header& header)
{
    // Each field is placed at its own offset instead of copying the struct, so host byte order
    // cannot leak into the file. 16 magic bytes and four 4-byte integers make up the 32.
    std::array<std::uint8_t, kHeaderBytes> out{};
    std::memcpy(out.data(), header.Magic, 16);
    PutInt(out.data() + 16, header.Version);
    PutInt(out.data() + 20, header.nTiles);
    PutInt(out.data() + 24, header.TileSize);
    PutInt(out.data() + 28, header.Compression);
    return out;
}

std::string MagicText(const Header& header)
{
    size_t n = 0;
    // A magic read from a foreign file may hold no zero byte, so the bound is tested before the
    // character.
    while (n < 16 && header.Magic[n])
        ++n;
    return std::string(header.Magic, n);
}

bool MagicIsValid(const Header& header)
{
    return std::memcmp(header.Magic, kMagic, 16) == 0;
}

bool HeaderFitsFile(const Header& header, std::uint64_t fileSize, std::string& reason)
{
    if (header.TileSize != kTileSize)
    {
        reason = "unsupported tile size ('" + std::to_string(header.TileSize) + "')";
        return false;
    }
    // This has to come before the size computation: a negative count converted to unsigned 64-bit
    // would give a meaningless size.
    if (header.nTiles < 0)
    {
        reason = "invalid tile count ('" + std::to_string(header.nTiles) + "')";
        return false;
    }
    // Computed in 64 bits so that large counts do not overflow: 10 tiles need 32 + 680 * 10 = 6832
    // bytes. A longer file is accepted.
    const std::uint64_t need =
        static_cast<std::uint64_t>(kHeaderBytes) + static_cast<std::uint64_t>(kTileRecordBytes) * header.nTiles;
    if (fileSize < need)
    {
        reason = "File is incomplete";
        return false;
    }
    return true;
}

namespace
{
bool ReadLittleInt(std::istream& in, std::int32_t& value)
{
    // Leaves the value untouched on a short read. The bytes are widened to unsigned before
    // shifting, because a top byte of 128 or more shifted by 24 would not fit a signed int.
    std::uint8_t b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4))
        return false;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                      (static_cast<std::uint32_t>(b[2]) << 16) |
                                      (static_cast<std::uint32_t>(b[3]) << 24));
    return true;
}
} // namespace

bool ReadHeader(std::istream& in, std::uint64_t fileSize, Header& header, std::string& reason)
{
    // Each branch of the chain runs only when the earlier ones passed, so the first failure sets
    // the reason and stops reading. On success exactly 32 bytes are consumed, which leaves the
    // stream at the first record for ReadTileFile.
    header = Header{};
    if (!in.read(header.Magic, 16))
        reason = "cannot read magic number";
    else if (!MagicIsValid(header))
        reason = "incorrect magic block ('" + MagicText(header) + "')";
    else if (!ReadLittleInt(in, header.Version))
        reason = "cannot read version number";
    else if (header.Version != 1)
        reason = "unsupported file version ('" + std::to_string(header.Version) + "')";
    else if (!ReadLittleInt(in, header.nTiles))
        reason = "cannot read nTiles";
    else if (!ReadLittleInt(in, header.TileSize))
        reason = "cannot read tile size";
    else if (!ReadLittleInt(in, header.Compression))
        reason = "cannot compression number";
    else if (header.Compression != 1)
        reason = "unsupported compression ('" + std::to_string(header.Compression) + "')";
    else
        // The records are read where the header says they are: a header
        // that promises more than the file holds is refused here.
        return HeaderFitsFile(header, fileSize, reason);
    return false;
}

void DecodeTileLevel0(const std::uint8_t record[kTileRecordBytes], std::uint8_t rgba[kTileSize * kTileSize * 4])
{
    for (int br = 0; br < 8; ++br)
        for (int bc = 0; bc < 8; ++bc)
        {
            // Level 0 is the first 64 blocks of the record, 8 by 8 in row order. Block (1, 2) lies
            // at byte 8 * 10 = 80, and its first row goes to pixel 4 * 32 + 8 = 136, byte 544.
            // Each copy moves one block row of four RGBA pixels.
            std::uint8_t block[64];
            DecompressBlock(record + 8 * (8 * br + bc), block);
            for (int r = 0; r < 4; ++r)
                std::memcpy(rgba + 4 * ((4 * br + r) * kTileSize + 4 * bc), block + 16 * r, 16);
        }
}

bool ReadTileFile(std::istream& in, std::uint64_t fileSize, const std::vector<std::uint32_t>& indices,
                  TileFile& file, std::string& reason)
{
    file = TileFile{};
    if (!ReadHeader(in, fileSize, file.header, reason))
        return false;
    // The count is known not to be negative here, so the cast is exact. With zero tiles, any index
    // at all is refused.
    for (const std::uint32_t index : indices)
        if (index >= static_cast<std::uint32_t>(file.header.nTiles))
        {
            reason = "File is incomplete";
            return false;
        }
    // The header promised no more than the file holds, so this much is there.
    file.records.resize(static_cast<size_t>(kTileRecordBytes) * static_cast<size_t>(file.header.nTiles));
    if (!file.records.empty() &&
        !in.read(reinterpret_cast<char*>(file.records.data()), static_cast<std::streamsize>(file.records.size())))
    {
        reason = "File is incomplete";
        return false;
    }
    return true;
}

bool StoreTile(const TileFile& file, std::uint32_t index, int i, int j, const PixelStore& store)
{
    // The bound comes from the records actually held, so an empty TileFile refuses every index.
    if (index >= file.records.size() / kTileRecordBytes)
        return false;
    // All 1024 pixels go to the callback without clipping, even where the tile reaches past the
    // texture's edge. Tile (1, 2) starts at column 64, file row 32. Pixels stored before a failed
    // write stay written.
    std::vector<std::uint8_t> pixels(kTileSize * kTileSize * 4);
    DecodeTileLevel0(file.records.data() + static_cast<size_t>(kTileRecordBytes) * index, pixels.data());
    for (int r = 0; r < kTileSize; ++r)
        for (int c = 0; c < kTileSize; ++c)
            if (!store(j * kTileSize + c, i * kTileSize + r, &pixels[4 * (r * kTileSize + c)]))
                return false;
    return true;
}

void TileGrid(int width, int height, int& cols, int& rows)
{
    // Rounds up so that a partial tile at the edge counts: 100 pixels give 131 / 32 = 4 columns,
    // 96 give 3.
    cols = (width + kTileSize - 1) / kTileSize;
    rows = (height + kTileSize - 1) / kTileSize;
}

bool GatherBlock(const PixelFetch& fetch, int width, int height, int x0, int row0, int level, int br, int bc,
                 std::uint8_t rgba[64])
{
    // Higher levels pick every step-th pixel instead of averaging. At level 1 with x0 = 32, block
    // column 3 and pixel 2 read column 32 + 24 + 4 = 60.
    const int step = 1 << level;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const int x = x0 + 4 * step * bc + step * c;
            const int row = row0 + 4 * step * br + step * r;
            std::uint8_t* p = rgba + 4 * (4 * r + c);
            // White is set before the fetch, so pixels outside the texture keep it without a read.
            // The fetch supplies three channels, which leaves alpha at 255; libsquish treats DXT1
            // pixels with alpha below 128 as transparent.
            p[0] = p[1] = p[2] = 255;
            p[3] = 255;
            if (x < width && row < height && !fetch(x, row, p))
                return false;
        }
    return true;
}

void CompressBlock(const std::uint8_t rgba[64], std::uint8_t block[8])
{
    squish::Compress(rgba, block, squish::kDxt1);
}

void DecompressBlock(const std::uint8_t block[8], std::uint8_t rgba[64])
{
    squish::Decompress(rgba, block, squish::kDxt1);
}

bool EncodeTile(const PixelFetch& fetch, int width, int height, int i, int j, std::uint8_t record[kTileRecordBytes])
{
    // Levels are stored one after another with 64, 16, 4 and 1 blocks: 85 blocks of 8 bytes make
    // 680. When a fetch fails, the record is left partly filled and must not be used.
    int offset = 0;
    for (int level = 0; level < kTileLevels; ++level)
    {
        const int perSide = 8 >> level;
        for (int br = 0; br < perSide; ++br)
            for (int bc = 0; bc < perSide; ++bc)
            {
                std::uint8_t rgba[64];
                if (!GatherBlock(fetch, width, height, j * kTileSize, i * kTileSize, level, br, bc, rgba))
                    return false;
                CompressBlock(rgba, record + offset);
                offset += 8;
            }
    }
    return offset == kTileRecordBytes;
}

int MinimapBlocksPerSide(int level)
{
    return 256 >> level;
}

int MinimapFirstItem(int level)
{
    // Adds up the blocks of all larger levels: level 0 starts at 0, level 1 at 65536, level 2 at
    // 65536 + 16384 = 81920. Passing 9 gives 87381, the total kMinimapBlocks.
    int first = 0;
    for (int n = 0; n < level; ++n)
        first += MinimapBlocksPerSide(n) * MinimapBlocksPerSide(n);
    return first;
}

void MinimapSample(int level, int br, int bc, int r, int c, int& column, int& row)
{
    // Same stepping as GatherBlock, with the origin at 0. At level 2, block column 1 and pixel 3
    // sample column 16 + 12 = 28; at level 8 the single block samples columns 0, 256, 512 and 768.
    const int step = 1 << level;
    column = 4 * step * bc + step * c;
    row = 4 * step * br + step * r;
}
} // namespace smt
