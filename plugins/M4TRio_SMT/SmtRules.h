#pragma once
// The SMT tile file and the minimap block chain without the host: the file
// header, the tile grid, which pixels each DXT1 block samples, and the
// compression of single blocks through libsquish.
#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace smt
{
inline constexpr int kTileSize = 32;
inline constexpr int kHeaderBytes = 32;
inline constexpr int kTileRecordBytes = 680;
inline constexpr int kTileLevels = 4;
inline constexpr int kMinimapSide = 1024;
inline constexpr int kMinimapLevels = 9;
inline constexpr int kMinimapBlocks = 87381;

struct Header
{
    char Magic[16] = {};
    std::int32_t Version = 0;
    std::int32_t nTiles = 0;
    std::int32_t TileSize = 0;
    std::int32_t Compression = 0;
};

// The header a writer puts first: magic, version 1, 32-pixel tiles, DXT1.
Header MakeHeader(std::int32_t nTiles);
std::array<std::uint8_t, kHeaderBytes> HeaderBytes(const Header& header);
// The magic bytes as text: up to the first zero byte, at most 16 characters.
std::string MagicText(const Header& header);
bool MagicIsValid(const Header& header);
// Whether a file of `fileSize` bytes holds every record the header counts
// with the tile size the records are laid out for; a reason when not.
bool HeaderFitsFile(const Header& header, std::uint64_t fileSize, std::string& reason);

// Reads and checks the header of a file of `fileSize` bytes in file order
// (magic, version, count, tile size, compression), then whether the records
// fit; false with the reason of the first check that failed.
bool ReadHeader(std::istream& in, std::uint64_t fileSize, Header& header, std::string& reason);
// The level-0 pixels of a tile record: 32 x 32 RGBA, row by row from the
// tile's first image row.
void DecodeTileLevel0(const std::uint8_t record[kTileRecordBytes], std::uint8_t rgba[kTileSize * kTileSize * 4]);

// An SMT file read whole: its checked header and every record it counts.
struct TileFile
{
    Header header;
    std::vector<std::uint8_t> records;
};
// Reads and checks the header, then every record, and checks that each
// record index of the tile map (`indices`) lies in the file; false with the
// reason of the first failed check, and nothing to write into a texture
// until it all holds.
bool ReadTileFile(std::istream& in, std::uint64_t fileSize, const std::vector<std::uint32_t>& indices,
                  TileFile& file, std::string& reason);

// A texture pixel by column and file row, RGBA; false when the write failed.
using PixelStore = std::function<bool(int x, int fileRow, const std::uint8_t rgba[4])>;
// Decodes level 0 of record `index` (a checked one) and stores it as the
// tile of file tile row i, column j; false at the first failed write.
bool StoreTile(const TileFile& file, std::uint32_t index, int i, int j, const PixelStore& store);

// Tile columns and rows of a W x H texture.
void TileGrid(int width, int height, int& cols, int& rows);
// The index the writer gives the tile of file tile row i, column j.
inline int TileIndex(int i, int j, int cols)
{
    return j + i * cols;
}

// A pixel of the texture by column and file row (row 0 is the first image
// row, the map's last row); false when the read failed.
using PixelFetch = std::function<bool(int x, int fileRow, std::uint8_t rgb[3])>;

// The 16 pixels (RGBA, alpha 255) that block (br, bc) of level `level`
// samples with step 2^level, starting at (x0, row0): pixels beyond the
// texture (width, height) are white. False when a read failed.
bool GatherBlock(const PixelFetch& fetch, int width, int height, int x0, int row0, int level, int br, int bc,
                 std::uint8_t rgba[64]);

// DXT1 of 16 RGBA pixels (libsquish, defaults), and back.
void CompressBlock(const std::uint8_t rgba[64], std::uint8_t block[8]);
void DecompressBlock(const std::uint8_t block[8], std::uint8_t rgba[64]);

// The 680-byte record of the tile at file tile row i, column j.
bool EncodeTile(const PixelFetch& fetch, int width, int height, int i, int j, std::uint8_t record[kTileRecordBytes]);

// The minimap chain: the first item of each level, and the pixel (column,
// image row) that pixel (r, c) of block (br, bc) of a level samples.
int MinimapFirstItem(int level);
int MinimapBlocksPerSide(int level);
void MinimapSample(int level, int br, int bc, int r, int c, int& column, int& row);
} // namespace smt
