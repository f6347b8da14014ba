// The SMT layout and the DXT1 blocks without the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <set>

#include "SmtRules.h"

using namespace smt;

TEST(SmtHeader, WritesMagicVersionCountSizeAndCompressionLittleEndian)
{
    // The bytes of this count all differ, so a wrong byte order would show: the low byte 4 has to
    // come first.
    const auto bytes = HeaderBytes(MakeHeader(0x01020304));
    // The length is given because the text has 15 characters and its closing zero is the sixteenth
    // byte of the field. Without the length the string would end before that zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 16), std::string("spring tilefile\0", 16));
    const std::uint8_t rest[16] = {1, 0, 0, 0, 4, 3, 2, 1, 32, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_TRUE(std::equal(rest, rest + 16, bytes.begin() + 16));

    Header odd;
    // This fills the field to its last byte and leaves no closing zero, so the text has to end
    // with the field and not at a terminator.
    std::memcpy(odd.Magic, "spring tilefilesXYZ", 16);
    EXPECT_FALSE(MagicIsValid(odd));
    EXPECT_EQ(MagicText(odd), "spring tilefiles");
    EXPECT_TRUE(MagicIsValid(MakeHeader(1)));
}

TEST(SmtHeader, RecordsMustFitTheFileAndTilesMustBe32Pixels)
{
    // A record takes 680 bytes after the 32-byte header, so 4 tiles need 32 + 4 * 680 = 2752 bytes
    // and 2751 is one too few. The largest count needs a product wider than 32 bits: wrapped to a
    // signed int it would be -680 and would seem to fit.
    const struct
    {
        std::int32_t nTiles, TileSize;
        std::uint64_t FileSize;
        bool Fits;
        const char* Reason;
    } cases[] = {
        {4, 32, 2752, true, ""},
        {4, 32, 2751, false, "File is incomplete"},
        {0, 32, 32, true, ""},
        {1, 64, 10000, false, "unsupported tile size ('64')"},
        {-1, 32, 10000, false, "invalid tile count ('-1')"},
        {0x7fffffff, 32, 100000, false, "File is incomplete"},
    };
    for (const auto& c : cases)
    {
        Header h = MakeHeader(c.nTiles);
        h.TileSize = c.TileSize;
        std::string reason;
        EXPECT_EQ(HeaderFitsFile(h, c.FileSize, reason), c.Fits) << c.nTiles;
        EXPECT_EQ(reason, c.Reason);
    }
}

TEST(SmtTiles, GridCountsPartTilesAndIndicesRunAlongFileRows)
{
    const struct
    {
        int W, H, Cols, Rows;
    } cases[] = {{64, 64, 2, 2}, {33, 1, 2, 1}, {1, 1, 1, 1}, {32, 96, 1, 3}};
    for (const auto& c : cases)
    {
        int cols = 0, rows = 0;
        TileGrid(c.W, c.H, cols, rows);
        EXPECT_EQ(cols, c.Cols) << c.W;
        EXPECT_EQ(rows, c.Rows) << c.H;
    }
    // The first argument is the row and the second the column: row 1, column 1 in a grid of 3
    // columns gives 1 * 3 + 1 = 4.
    EXPECT_EQ(TileIndex(0, 0, 2), 0);
    EXPECT_EQ(TileIndex(1, 0, 2), 2);
    EXPECT_EQ(TileIndex(1, 1, 3), 4);
}

TEST(SmtTiles, BlocksPointSampleTheirLevelAndPadWithWhite)
{
    // Each pixel carries its column and row.
    const PixelFetch fetch = [](int x, int row, std::uint8_t rgb[3])
    {
        rgb[0] = static_cast<std::uint8_t>(x);
        rgb[1] = static_cast<std::uint8_t>(row);
        rgb[2] = 7;
        return true;
    };
    std::uint8_t rgba[64];
    // Level 3 of a full tile: columns and rows 0, 8, 16, 24.
    ASSERT_TRUE(GatherBlock(fetch, 64, 64, 32, 0, 3, 0, 0, rgba));
    // The pixels run along the rows of the block. For k = 6, column 2 and row 1, red is 32 + 16 =
    // 48, counted from the tile's left edge at 32, and green is 8.
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ(rgba[4 * k], 32 + 8 * (k % 4)) << k;
        EXPECT_EQ(rgba[4 * k + 1], 8 * (k / 4)) << k;
        EXPECT_EQ(rgba[4 * k + 3], 255);
    }
    // A 1 x 1 texture: the pixel and 15 white ones; other blocks all white.
    ASSERT_TRUE(GatherBlock(fetch, 1, 1, 0, 0, 2, 0, 0, rgba));
    EXPECT_EQ(rgba[2], 7);
    // Blue tells texture from padding, since the fetch gives 7 and white gives 255.
    for (int k = 1; k < 16; ++k)
        EXPECT_EQ(rgba[4 * k + 2], 255) << k;
    ASSERT_TRUE(GatherBlock(fetch, 1, 1, 0, 0, 0, 1, 1, rgba));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(rgba[4 * k], 255);
    // A failing read fails the block.
    const PixelFetch failing = [](int, int, std::uint8_t*) { return false; };
    // The texture is 8 x 8 here so that the block lies inside it and its pixels have to be read;
    // padding alone needs no fetch.
    EXPECT_FALSE(GatherBlock(failing, 8, 8, 0, 0, 0, 0, 0, rgba));
}

TEST(SmtTiles, ATileRecordIs680BytesAndDecodesToItsColoursWithinDxt1Precision)
{
    const PixelFetch fetch = [](int x, int row, std::uint8_t rgb[3])
    {
        rgb[0] = static_cast<std::uint8_t>(x < 16 ? 200 : 40);
        rgb[1] = static_cast<std::uint8_t>(row < 16 ? 100 : 180);
        rgb[2] = 60;
        return true;
    };
    std::uint8_t record[kTileRecordBytes];
    ASSERT_TRUE(EncodeTile(fetch, 32, 32, 0, 0, record));
    // Level 0, block row 5, column 1: x 4..7, rows 20..23.
    std::uint8_t rgba[64];
    // Level 0 has 8 blocks in a row, so this is block 41 at byte 328. If row and column were
    // swapped, red would be 40 and green 100.
    DecompressBlock(record + 8 * (8 * 5 + 1), rgba);
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_NEAR(rgba[4 * k], 200, 8);
        EXPECT_NEAR(rgba[4 * k + 1], 180, 8);
        EXPECT_NEAR(rgba[4 * k + 2], 60, 8);
        EXPECT_EQ(rgba[4 * k + 3], 255);
    }
    // Level 3 is the last 8 bytes: the whole tile at every 8th pixel, so a
    // tile that changes at column 16 shows the change between its
    // second and third sample columns.
    const PixelFetch columns = [](int x, int, std::uint8_t rgb[3])
    {
        rgb[0] = static_cast<std::uint8_t>(x < 16 ? 200 : 40);
        rgb[1] = 90;
        rgb[2] = 90;
        return true;
    };
    ASSERT_TRUE(EncodeTile(columns, 32, 32, 0, 0, record));
    // The larger levels hold 64 + 16 + 4 = 84 blocks of 8 bytes, which puts this one at byte 672.
    DecompressBlock(record + 672, rgba);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(rgba[4 * (4 * r + c)], c < 2 ? 200 : 40, 8) << r << "," << c;
}

TEST(SmtBlocks, ADecodedBlockHoldsAtMostFourColours)
{
    std::uint8_t rgba[64];
    // Red alone differs in all 16 pixels, so 16 colours go in. A DXT1 block stores two colours and
    // derives at most two more from them.
    for (int k = 0; k < 16; ++k)
    {
        rgba[4 * k] = static_cast<std::uint8_t>(k * 16);
        rgba[4 * k + 1] = static_cast<std::uint8_t>(255 - k * 9);
        rgba[4 * k + 2] = static_cast<std::uint8_t>((k * 37) % 256);
        rgba[4 * k + 3] = 255;
    }
    std::uint8_t block[8];
    CompressBlock(rgba, block);
    std::uint8_t out[64];
    DecompressBlock(block, out);
    std::set<std::tuple<int, int, int>> colours;
    for (int k = 0; k < 16; ++k)
        colours.insert({out[4 * k], out[4 * k + 1], out[4 * k + 2]});
    EXPECT_LE(colours.size(), 4u);
}

TEST(SmtMinimap, LevelsFollowOneAnotherAndTheLastBlockSamplesEvery256thPixel)
{
    // Level 0 has 256 x 256 blocks and each later level a quarter of the one before, so level 2
    // starts at 65536 + 16384 = 81920.
    const int first[9] = {0, 65536, 81920, 86016, 87040, 87296, 87360, 87376, 87380};
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(MinimapFirstItem(n), first[n]) << n;
    EXPECT_EQ(MinimapFirstItem(8) + 1, kMinimapBlocks);
    EXPECT_EQ(MinimapBlocksPerSide(8), 1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            int column = 0, row = 0;
            MinimapSample(8, 0, 0, r, c, column, row);
            EXPECT_EQ(column, 256 * c);
            EXPECT_EQ(row, 256 * r);
        }
    int column = 0, row = 0;
    // At level 1 the samples are 2 pixels apart and a block spans 8. The block row is passed
    // before the block column, but the column is returned first: column 28, row 18.
    MinimapSample(1, 2, 3, 1, 2, column, row);
    EXPECT_EQ(column, 8 * 3 + 2 * 2);
    EXPECT_EQ(row, 8 * 2 + 2);
}
