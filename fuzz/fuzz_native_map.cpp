// M4TR map files through the native format plug-in's own reader: a file
// that is accepted holds exactly the rows its header promises, and writing
// those rows back gives the same bytes.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "NativeFile.h"

using m4tr::fuzz::Fail;

// Each input goes to disk, the reader checks its header and then its pixels, and the rows are
// copied one by one through the writer into a second file. Input that fails either check ends the
// run quietly with 0; after that point a mismatch or a failed step is reported through Fail.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();

    const std::string path = m4tr::fuzz::WriteInput("native/in.m4m", data, size);
    m4m::Reader reader;
    if (!reader.Open(path))
        Fail("the input file cannot be opened");
    m4m::Header header;
    if (reader.ReadHeader(header) != m4m::Status::Ok || reader.VerifyPixels(header) != m4m::Status::Ok)
        return 0;
    // The cast comes first so that the product is formed in size_t: a width of 3 with 2-byte
    // pixels gives 6 bytes a row.
    const size_t rowBytes = size_t{header.Width} * header.PixelSize;
    if (header.PixelSize != m4m::PixelSizeOf(header.MapType) || m4m::kHeaderSize + rowBytes * header.Height != size)
        Fail("an accepted file is not as long as its header says");

    const std::string copy = (m4tr::fuzz::WorkDir() / "native" / "out.m4m").string();
    m4m::Writer writer;
    if (!writer.Open(copy, header))
        Fail("the copy cannot be started");
    std::vector<unsigned char> row(rowBytes);
    // One buffer serves all rows, so each must be written before the next is read.
    for (uint32_t y = 0; y < header.Height; ++y)
        if (!reader.ReadRows(row.data(), row.size()) || !writer.WriteRows(row.data(), row.size()))
            Fail("a row of an accepted file cannot be read or copied");
    if (!writer.Commit(false))
        Fail("the copy cannot be committed");
    // Read back only after Commit has succeeded; the comparison below covers length as well as
    // content.
    std::ifstream in(copy, std::ios::binary);
    const std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (written != std::vector<uint8_t>(data, data + size))
        Fail("an accepted file is not written back byte for byte");
    return 0;
}
