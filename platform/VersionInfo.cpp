/*
 * Finds the version record inside an ELF file by walking its section headers. ReadFileVersion
 * opens the file through FileReader, checks the identification bytes, takes the section table's
 * place from the header, then loads that table and the section names. Sections with the wanted
 * name are searched by FindRecord, and the first valid record ends the walk. Later stages rely on
 * limits proved earlier, so the checks must stay ahead of the buffers and reads they guard.
 */
#include "platform/VersionInfo.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/RegularFile.h"

namespace platform
{
namespace
{
// An open file read by offset; every read is checked against the file's size,
// so damaged headers cannot send us outside it.
class FileReader
{
  public:
    // An empty path, a refused file or a failed fstat leaves m_Size at 0, so IsOpen answers false.
    explicit FileReader(const std::string& path)
    {
        if (path.empty())
            return;
        // Only a regular file is opened: a FIFO would wait for a writer.
        std::string refusal;
        m_Fd = OpenRegularFile(path, refusal);
        struct stat st
        {
        };
        if (m_Fd >= 0 && ::fstat(m_Fd, &st) == 0)
            m_Size = static_cast<std::uint64_t>(st.st_size);
    }
    ~FileReader()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    // A copy would close the same descriptor a second time.
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // An empty file counts as not open, which makes ReadFileVersion answer CannotReadFile rather
    // than NotElf.
    bool IsOpen() const { return m_Fd >= 0 && m_Size > 0; }
    std::uint64_t Size() const { return m_Size; }

    bool Read(std::uint64_t offset, void* buffer, std::uint64_t length) const
    {
        // Written as a subtraction because offset + length could wrap. With 100 bytes, offset 90
        // and length 20, 20 exceeds the 10 left.
        if (offset > m_Size || length > m_Size - offset)
            return false;
        auto* out = static_cast<char*>(buffer);
        while (length > 0)
        {
            // pread may deliver less than asked, so the loop goes on from where it stopped; 0
            // means the file ended early.
            ssize_t got = ::pread(m_Fd, out, length, static_cast<off_t>(offset));
            if (got <= 0)
                return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::uint64_t>(got);
        }
        return true;
    }

  private:
    int m_Fd = -1;
    std::uint64_t m_Size = 0;
};

// Little-endian fields of the ELF headers, read from raw bytes.
std::uint64_t Field(const unsigned char* p, int size)
{
    std::uint64_t value = 0;
    // Starts at the last, most significant byte: 34 12 gives 0x12, then 0x1234, whatever the
    // host's byte order.
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

struct Section
{
    std::uint32_t Name = 0;
    std::uint32_t Type = 0;
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint32_t Link = 0;
};

// A section of this type takes no bytes in the file, so there is nothing to read at its offset.
constexpr std::uint32_t kShtNobits = 8;
constexpr std::uint64_t kShnXindex = 0xffff;
constexpr std::uint64_t kMaxSections = 1u << 20;
constexpr std::uint64_t kMaxNameTable = 64u << 20;
constexpr std::uint64_t kMaxVersionSection = 1u << 16;

// Name and type sit alike in both classes; the wider flags and address of the 64-bit form push the
// offset from 16 to 24.
Section ParseSection(const unsigned char* p, bool is64)
{
    Section s;
    s.Name = static_cast<std::uint32_t>(Field(p, 4));
    s.Type = static_cast<std::uint32_t>(Field(p + 4, 4));
    if (is64)
    {
        s.Offset = Field(p + 24, 8);
        s.Size = Field(p + 32, 8);
        s.Link = static_cast<std::uint32_t>(Field(p + 40, 4));
    }
    else
    {
        s.Offset = Field(p + 16, 4);
        s.Size = Field(p + 20, 4);
        s.Link = static_cast<std::uint32_t>(Field(p + 24, 4));
    }
    return s;
}

bool FindRecord(const std::vector<unsigned char>& data, FileVersion& out)
{
    // Records are embedded with 8-byte alignment, so only multiples of 8 are tried: 0 and 8 in a
    // 40-byte section.
    for (std::size_t at = 0; at + sizeof(VersionRecord) <= data.size(); at += 8)
    {
        VersionRecord record;
        std::memcpy(&record, data.data() + at, sizeof(record));
        if (std::memcmp(record.Magic, kVersionMagic, sizeof(kVersionMagic)) != 0)
            continue;
        // The date needs a terminator within its 16 bytes, because the string assignment below
        // reads up to it.
        const void* end = std::memchr(record.BuildDate, '\0', sizeof(record.BuildDate));
        if (!end)
            continue;
        for (int i = 0; i < 4; ++i)
            out.Parts[i] = record.Parts[i];
        out.BuildDate = record.BuildDate;
        return true;
    }
    return false;
}
} // namespace

VersionReadResult ReadFileVersion(const std::string& path, FileVersion& out)
{
    FileReader file(path);
    if (!file.IsOpen())
        return VersionReadResult::CannotReadFile;

    unsigned char ident[64] = {};
    // The literal is split because \x7f would otherwise take the E as a further hex digit.
    if (!file.Read(0, ident, 16) || std::memcmp(ident,
                                                "\x7f"
                                                "ELF",
                                                4) != 0)
        return VersionReadResult::NotElf;
    const bool is64 = ident[4] == 2;
    if ((ident[4] != 1 && ident[4] != 2) || ident[5] != 1) // 32/64-bit, little-endian
        return VersionReadResult::NotElf;
    const std::uint64_t headerSize = is64 ? 64 : 52;
    if (!file.Read(0, ident, headerSize))
        return VersionReadResult::NotElf;

    const std::uint64_t shoff = is64 ? Field(ident + 40, 8) : Field(ident + 32, 4);
    const std::uint64_t shentsize = Field(ident + (is64 ? 58 : 46), 2);
    std::uint64_t shnum = Field(ident + (is64 ? 60 : 48), 2);
    std::uint64_t shstrndx = Field(ident + (is64 ? 62 : 50), 2);
    const std::uint64_t minEntry = is64 ? 64 : 40;
    if (shoff == 0)
        return VersionReadResult::NoRecord; // no section table at all
    // A larger entry is accepted and serves as the stride; a smaller one would let ParseSection
    // read past its end.
    if (shentsize < minEntry)
        return VersionReadResult::NotElf;

    std::vector<unsigned char> entry(shentsize);
    // Files with very many sections keep the real counts in section 0.
    if (shnum == 0 || shstrndx == kShnXindex)
    {
        if (!file.Read(shoff, entry.data(), shentsize))
            return VersionReadResult::NotElf;
        const Section first = ParseSection(entry.data(), is64);
        if (shnum == 0)
            shnum = first.Size;
        if (shstrndx == kShnXindex)
            shstrndx = first.Link;
    }
    if (shnum == 0 || shnum > kMaxSections || shstrndx >= shnum)
        return VersionReadResult::NotElf;
    // The product cannot overflow: at most 2^20 sections times a 16-bit entry size stays below
    // 2^36.
    if (shoff > file.Size() || shnum * shentsize > file.Size() - shoff)
        return VersionReadResult::NotElf;

    std::vector<unsigned char> table(shnum * shentsize);
    if (!file.Read(shoff, table.data(), table.size()))
        return VersionReadResult::NotElf;
    auto sectionAt = [&](std::uint64_t index)
    { return ParseSection(table.data() + index * shentsize, is64); };

    const Section names = sectionAt(shstrndx);
    // Checked against the file before the buffer is made: a damaged header
    // must not cost an allocation the file cannot fill.
    if (names.Type == kShtNobits || names.Size == 0 || names.Size > kMaxNameTable || names.Size > file.Size() ||
        names.Offset > file.Size() - names.Size)
        return VersionReadResult::NotElf;
    std::vector<char> nameTable(names.Size);
    if (!file.Read(names.Offset, nameTable.data(), nameTable.size()))
        return VersionReadResult::NotElf;

    const std::size_t wantedLength = std::strlen(kVersionSectionName);
    for (std::uint64_t i = 0; i < shnum; ++i)
    {
        const Section s = sectionAt(i);
        if (s.Type == kShtNobits || s.Name >= nameTable.size())
            continue;
        const std::size_t room = nameTable.size() - s.Name;
        const char* name = nameTable.data() + s.Name;
        // Comparing one byte more than the 13 of the name includes the terminator, so a longer
        // name with the same beginning does not match. The test of room keeps those 14 bytes
        // inside the table.
        if (room <= wantedLength || std::memcmp(name, kVersionSectionName, wantedLength + 1) != 0)
            continue;
        if (s.Size < sizeof(VersionRecord) || s.Size > kMaxVersionSection || s.Size > file.Size() ||
            s.Offset > file.Size() - s.Size)
            continue;
        std::vector<unsigned char> data(s.Size);
        if (!file.Read(s.Offset, data.data(), data.size()))
            continue;
        if (FindRecord(data, out))
            return VersionReadResult::Ok;
    }
    return VersionReadResult::NoRecord;
}
} // namespace platform
