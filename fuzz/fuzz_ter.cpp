// TER files of versions 3, 5 and 7 through the terrain plug-in's readers: a
// file that is read writes back to the same bytes as far as the reader
// looked, and a refused one says why.
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "Ter7File.h"
#include "TerFile.h"

using m4tr::fuzz::Fail;

namespace
{
int FuzzTer7(const uint8_t* data, size_t size)
{
    const std::string path = m4tr::fuzz::WriteInput("ter/in7.ter", data, size);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        Fail("the input cannot be opened");
    ter::Ter7Block block;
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
    std::string bytes;
    if (!ter::WriteTer7Block(block, bytes, reason))
        Fail("a version-7 block that was read cannot be written: " + reason);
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
    const std::string path = m4tr::fuzz::WriteInput("ter/in.ter", data, size);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        Fail("the input cannot be opened");
    ter::TerBlock block;
    std::string reason;
    const bool read = std::fseek(file, 1, SEEK_SET) == 0 && ter::ReadTerBlock(file, data[0], block, reason);
    std::fclose(file);
    if (!read)
    {
        if (reason.empty())
            Fail("a refused TER file gave no reason");
        return 0;
    }
    std::string bytes;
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
