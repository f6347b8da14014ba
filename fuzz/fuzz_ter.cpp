// TER files of versions 3, 5 and 7 through the terrain plug-in's readers: a
// file that is read writes back to the same bytes as far as the reader
// looked, and a refused one says why. The readers take a stream: the input
// is one in memory, so no file is written per input. The blocks and the
// written bytes are kept from one input to the next, as a program reading
// file after file would: a file is a few hundred kilobytes, and new buffers
// of that size for every input cost more than reading them.
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "Ter7File.h"
#include "TerFile.h"

using m4tr::fuzz::Fail;

namespace
{
// The input as a read-only stream; it is never empty here.
std::FILE* OpenInput(const uint8_t* data, size_t size)
{
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        Fail("the input cannot be opened as a stream");
    return file;
}

int FuzzTer7(const uint8_t* data, size_t size)
{
    std::FILE* file = OpenInput(data, size);
    static ter::Ter7Block block;
    std::string reason;
    const bool read = std::fseek(file, 1, SEEK_SET) == 0 && ter::ReadTer7Block(file, block, reason);
    std::fclose(file);
    if (!read)
    {
        if (reason.empty())
            Fail("a refused version-7 file gave no reason");
        return 0;
    }
    if (block.Names.size() > static_cast<size_t>(ter::kTer7MaxNames))
        Fail("a version-7 file gave more names than the reader keeps");
    if (block.NamesInFile < static_cast<int32_t>(block.Names.size()) ||
        (block.NamesInFile > static_cast<int32_t>(block.Names.size()) &&
         block.Names.size() != static_cast<size_t>(ter::kTer7MaxNames)))
        Fail("a version-7 file's count of names disagrees with the names read");
    static std::string bytes;
    if (!ter::WriteTer7Block(block, bytes, reason))
        Fail("a version-7 block that was read cannot be written: " + reason);
    // The writer counts the names kept; the file may name more.
    const size_t countAt = 5 + 3 * static_cast<size_t>(block.N) * static_cast<size_t>(block.N);
    if (bytes.size() >= countAt + 4 && size >= countAt + 4)
        bytes.replace(countAt, 4, reinterpret_cast<const char*>(data) + countAt, 4);
    // Bytes after the last name are ignored by the reader.
    if (bytes.size() > size || bytes.compare(0, bytes.size(), reinterpret_cast<const char*>(data), bytes.size()) != 0)
        Fail("a version-7 file read and written again differs");
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();
    if (size >= 1 && data[0] == ter::kTer7Version)
        return FuzzTer7(data, size);
    if (size < 1 || (data[0] != 3 && data[0] != 5))
        return 0;
    std::FILE* file = OpenInput(data, size);
    static ter::TerBlock block;
    std::string reason;
    const bool read = std::fseek(file, 1, SEEK_SET) == 0 && ter::ReadTerBlock(file, data[0], block, reason);
    std::fclose(file);
    if (!read)
    {
        if (reason.empty())
            Fail("a refused TER file gave no reason");
        return 0;
    }
    static std::string bytes;
    if (!ter::WriteTerBlock(block, bytes, reason))
        Fail("a TER block that was read cannot be written: " + reason);
    // Trailing bytes are ignored, and version 5 neighbour names may be cut
    // short, so the written file is a prefix-equal copy up to the scripts.
    const std::size_t scriptsEnd = 196625 + [&]
    {
        std::size_t extra = block.TextureScript.size() + block.HeightfieldScript.size();
        for (int i = 0; i < ter::kSlots; ++i)
            extra += block.Names[i].size() + (block.Names[i].empty() ? 0 : ter::kSamples);
        return extra;
    }();
    if (bytes.size() < scriptsEnd || size < scriptsEnd ||
        bytes.compare(0, scriptsEnd, reinterpret_cast<const char*>(data), scriptsEnd) != 0)
        Fail("a TER file read and written again differs");
    return 0;
}
