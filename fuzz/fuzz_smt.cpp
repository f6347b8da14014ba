// SMT tile files: a header that is accepted promises no more records than
// the file holds, and every record it counts reads and decodes, opaque but
// for the transparent index of three-colour blocks.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SmtRules.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    smt::Header header;
    std::string reason;
    if (!smt::ReadHeader(in, size, header, reason))
    {
        if (reason.empty())
            Fail("a refused header gives no reason");
        return 0;
    }
    if (header.TileSize != smt::kTileSize || header.nTiles < 0 ||
        static_cast<uint64_t>(smt::kHeaderBytes) + static_cast<uint64_t>(smt::kTileRecordBytes) * header.nTiles > size)
        Fail("a header was accepted with records the file does not hold");
    std::vector<uint8_t> record(smt::kTileRecordBytes);
    std::vector<uint8_t> pixels(smt::kTileSize * smt::kTileSize * 4);
    for (int32_t k = 0; k < header.nTiles && k < 64; ++k)
    {
        in.seekg(smt::kHeaderBytes + static_cast<std::streamoff>(smt::kTileRecordBytes) * k);
        if (!in.read(reinterpret_cast<char*>(record.data()), smt::kTileRecordBytes))
            Fail("a record the header counts cannot be read");
        smt::DecodeTileLevel0(record.data(), pixels.data());
        // DXT1 has two modes: a block whose first end-point colour is not
        // above the second has three colours, and its index 3 is
        // transparent black. Every other pixel is opaque.
        for (int block = 0; block < 64; ++block)
        {
            const uint8_t* b = record.data() + 8 * block;
            const bool threeColours = (b[0] | b[1] << 8) <= (b[2] | b[3] << 8);
            for (int k = 0; k < 16; ++k)
            {
                const int index = (b[4 + k / 4] >> (2 * (k % 4))) & 3;
                const int row = 4 * (block / 8) + k / 4, column = 4 * (block % 8) + k % 4;
                const uint8_t alpha = pixels[4 * (row * smt::kTileSize + column) + 3];
                if (alpha != (threeColours && index == 3 ? 0 : 255))
                    Fail("a DXT1 block decoded to the wrong transparency");
            }
        }
    }
    return 0;
}
