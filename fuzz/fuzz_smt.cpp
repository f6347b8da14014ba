// SMT tile files: a header that is accepted promises no more records than
// the file holds, and every record it counts reads and decodes.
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
        for (size_t p = 3; p < pixels.size(); p += 4)
            if (pixels[p] != 255)
                Fail("a DXT1 colour block decoded to a pixel that is not opaque");
    }
    return 0;
}
