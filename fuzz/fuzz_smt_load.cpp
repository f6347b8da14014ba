// The SMT load as the plug-in runs it: a tile map (its size and record
// indices from the input's first bytes) and an SMT file (the rest). A file
// that is accepted holds every record the tile map names, and its tiles then
// fill the texture exactly, each pixel once; a refused one gives a reason.
//
// Input: byte 0 and 1 give the tile columns and rows (1 to 8 each), then one
// byte per tile (its record index, file tile order), then the SMT file.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SmtRules.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int cols = data[0] % 8 + 1, rows = data[1] % 8 + 1;
    const size_t tiles = static_cast<size_t>(cols) * rows;
    if (size < 2 + tiles)
        return 0;
    std::vector<uint32_t> indices(data + 2, data + 2 + tiles);
    const size_t fileSize = size - 2 - tiles;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 2 + tiles), fileSize), std::ios::binary);
    smt::TileFile file;
    std::string reason;
    if (!smt::ReadTileFile(in, fileSize, indices, file, reason))
    {
        if (reason.empty())
            Fail("a refused file gives no reason");
        return 0;
    }
    const uint64_t need = smt::kHeaderBytes + static_cast<uint64_t>(smt::kTileRecordBytes) * file.header.nTiles;
    if (file.header.nTiles < 0 || need > fileSize || file.records.size() + smt::kHeaderBytes != need)
        Fail("a file was accepted with records it does not hold");
    for (const uint32_t index : indices)
        if (index >= static_cast<uint32_t>(file.header.nTiles))
            Fail("a file was accepted whose tile map names a record past its end");

    const int W = smt::kTileSize * cols, H = smt::kTileSize * rows;
    std::vector<uint8_t> written(static_cast<size_t>(W) * H, 0);
    const smt::PixelStore store = [&](int x, int fileRow, const uint8_t*)
    {
        if (x < 0 || x >= W || fileRow < 0 || fileRow >= H)
            Fail("a tile wrote a pixel outside the texture");
        ++written[static_cast<size_t>(fileRow) * W + x];
        return true;
    };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (!smt::StoreTile(file, indices[static_cast<size_t>(i) * cols + j], i, j, store))
                Fail("an accepted tile could not be stored");
    for (const uint8_t count : written)
        if (count != 1)
            Fail("the tiles did not cover the texture exactly once");
    // A record past the end is refused by the tile itself too.
    if (smt::StoreTile(file, static_cast<uint32_t>(file.header.nTiles), 0, 0, store))
        Fail("a record past the file's end was stored");
    return 0;
}
