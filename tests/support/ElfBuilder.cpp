/*
 * Assembles ELF images and version records as byte vectors in memory, then writes such vectors to
 * disk. Numeric fields go through PutLE, so the result doesn't depend on the byte order of the
 * machine. BuildElf appends contents first and fills in the offsets afterwards, once the place of
 * the section header table is known.
 */
#include "support/ElfBuilder.h"

#include <algorithm>
#include <fstream>

namespace m4tr::test
{
// Writes the low size bytes of value, lowest first: 0x1234 with size 2 gives 34 12. The image
// grows with zeros when the field ends past it. Size must not exceed 8, the width of value.
void PutLE(std::vector<std::uint8_t>& image, std::size_t offset, std::uint64_t value, int size)
{
    const std::size_t end = offset + static_cast<std::size_t>(size);
    if (image.size() < end)
        image.resize(end);
    for (int i = 0; i < size; ++i)
        image[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> BuildElf(const std::vector<ElfSection>& sections, bool is64)
{
    const std::size_t headerSize = is64 ? 64 : 52;
    const std::size_t entrySize = is64 ? 64 : 40;
    std::vector<std::uint8_t> image(headerSize, 0);
    image[0] = 0x7f;
    image[1] = 'E';
    image[2] = 'L';
    image[3] = 'F';
    image[4] = is64 ? 2 : 1; // class
    image[5] = 1;            // little-endian
    image[6] = 1;            // version
    PutLE(image, 16, 2, 2);  // ET_EXEC
    PutLE(image, 18, is64 ? 62 : 3, 2);
    PutLE(image, 20, 1, 4);

    struct Placed
    {
        std::uint32_t NameOffset;
        std::uint64_t Offset;
        std::uint64_t Size;
        std::uint32_t Type;
    };
    std::vector<Placed> placed;
    // Starts with a zero byte so that name offset 0 is the empty name, which the null section
    // uses.
    std::string names(1, '\0');
    for (const ElfSection& s : sections)
    {
        // Rounds up to a multiple of 8: 69 becomes 72, and 72 stays.
        image.resize((image.size() + 7) & ~std::size_t(7));
        // Both offsets are taken before the name and data are appended, so they point at their
        // first bytes.
        placed.push_back({static_cast<std::uint32_t>(names.size()), image.size(), s.Data.size(), s.Type});
        names += s.Name;
        names += '\0';
        image.insert(image.end(), s.Data.begin(), s.Data.end());
    }
    const std::uint32_t tableName = static_cast<std::uint32_t>(names.size());
    names += ".shstrtab";
    names += '\0';
    // Recorded only after its own name is in the table, so the size covers that name too.
    placed.push_back({tableName, image.size(), names.size(), 3}); // SHT_STRTAB
    image.insert(image.end(), names.begin(), names.end());

    image.resize((image.size() + 7) & ~std::size_t(7));
    const std::size_t shoff = image.size();
    const std::size_t count = placed.size() + 1;
    // The zero fill also makes entry 0 the null section, which is why the loop below writes from
    // entry 1. One 5-byte section named ".ver" in a 64-bit image has data at 64, names at 69 and
    // this table at 88, with a count of 3.
    image.resize(shoff + count * entrySize, 0);
    for (std::size_t i = 0; i < placed.size(); ++i)
    {
        const std::size_t at = shoff + (i + 1) * entrySize;
        PutLE(image, at, placed[i].NameOffset, 4);
        PutLE(image, at + 4, placed[i].Type, 4);
        if (is64)
        {
            PutLE(image, at + 24, placed[i].Offset, 8);
            PutLE(image, at + 32, placed[i].Size, 8);
        }
        else
        {
            PutLE(image, at + 16, placed[i].Offset, 4);
            PutLE(image, at + 20, placed[i].Size, 4);
        }
    }
    if (is64)
    {
        PutLE(image, 40, shoff, 8);
        PutLE(image, 52, headerSize, 2);
        PutLE(image, 58, entrySize, 2);
        PutLE(image, 60, count, 2);
        // The name table was placed last, so its index is count - 1.
        PutLE(image, 62, count - 1, 2);
    }
    else
    {
        PutLE(image, 32, shoff, 4);
        PutLE(image, 40, headerSize, 2);
        PutLE(image, 46, entrySize, 2);
        PutLE(image, 48, count, 2);
        PutLE(image, 50, count - 1, 2);
    }
    return image;
}

std::vector<std::uint8_t> VersionRecordBytes(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                                             std::uint16_t d, const std::string& buildDate,
                                             const std::string& magic)
{
    std::vector<std::uint8_t> bytes(32, 0);
    // Longer text is cut to its field and shorter text stays padded with zeros; a text that fills
    // the field has no terminator.
    std::copy_n(magic.begin(), std::min<std::size_t>(magic.size(), 8), bytes.begin());
    PutLE(bytes, 8, a, 2);
    PutLE(bytes, 10, b, 2);
    PutLE(bytes, 12, c, 2);
    PutLE(bytes, 14, d, 2);
    std::copy_n(buildDate.begin(), std::min<std::size_t>(buildDate.size(), 16), bytes.begin() + 16);
    return bytes;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
} // namespace m4tr::test
