#pragma once
// A tiny little-endian TIFF writer for test fixtures: data blocks first,
// then one image file directory whose entries hold their values inline when
// they fit in four bytes and point to arrays after the directory otherwise.
// It writes what it is told, valid or not, so tests can build broken files.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace m4tr::test
{
class TiffWriter
{
  public:
    using Bytes = std::vector<uint8_t>;
    enum : uint16_t
    {
        BYTE = 1,
        ASCII = 2,
        SHORT = 3,
        LONG = 4,
        DOUBLE = 12,
    };

    // A block of bytes after the header; its file position.
    uint32_t Block(const Bytes& bytes)
    {
        const uint32_t pos = static_cast<uint32_t>(8 + m_Body.size());
        m_Body.insert(m_Body.end(), bytes.begin(), bytes.end());
        return pos;
    }

    // An entry with its values' bytes (count values of the type).
    TiffWriter& Raw(uint16_t tag, uint16_t type, uint32_t count, const Bytes& values)
    {
        m_Entries.push_back({tag, type, count, values, false, 0});
        return *this;
    }
    // An entry whose value field is given as it stands.
    TiffWriter& Field(uint16_t tag, uint16_t type, uint32_t count, uint32_t field)
    {
        m_Entries.push_back({tag, type, count, {}, true, field});
        return *this;
    }
    TiffWriter& Short(uint16_t tag, std::vector<uint16_t> values)
    {
        Bytes b;
        for (uint16_t v : values)
            Put16(b, v);
        return Raw(tag, SHORT, static_cast<uint32_t>(values.size()), b);
    }
    TiffWriter& Long(uint16_t tag, std::vector<uint32_t> values)
    {
        Bytes b;
        for (uint32_t v : values)
            Put32(b, v);
        return Raw(tag, LONG, static_cast<uint32_t>(values.size()), b);
    }
    TiffWriter& Double(uint16_t tag, std::vector<double> values)
    {
        Bytes b(values.size() * 8);
        std::memcpy(b.data(), values.data(), b.size());
        return Raw(tag, DOUBLE, static_cast<uint32_t>(values.size()), b);
    }
    TiffWriter& Ascii(uint16_t tag, const std::string& text)
    {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        return Raw(tag, ASCII, static_cast<uint32_t>(b.size()), b);
    }
    // Byte-order mark and magic number, for broken headers.
    TiffWriter& Header(uint16_t order, uint16_t magic)
    {
        m_Order = order;
        m_Magic = magic;
        return *this;
    }
    // Appends a second directory after the first, linked from it.
    TiffWriter& NextDirectory(const TiffWriter& next)
    {
        m_Next.push_back(next);
        return *this;
    }

    Bytes Build() const
    {
        Bytes out;
        Put16(out, m_Order);
        Put16(out, m_Magic);
        Put32(out, 0); // directory position, below
        out.insert(out.end(), m_Body.begin(), m_Body.end());
        const uint32_t ifd = static_cast<uint32_t>(out.size());
        out[4] = static_cast<uint8_t>(ifd);
        out[5] = static_cast<uint8_t>(ifd >> 8);
        out[6] = static_cast<uint8_t>(ifd >> 16);
        out[7] = static_cast<uint8_t>(ifd >> 24);
        WriteDirectory(out, ifd);
        return out;
    }

    void Save(const std::filesystem::path& path) const
    {
        std::filesystem::create_directories(path.parent_path());
        const Bytes bytes = Build();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static void Put16(Bytes& b, uint16_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void Put32(Bytes& b, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

  private:
    struct Entry
    {
        uint16_t Tag;
        uint16_t Type;
        uint32_t Count;
        Bytes Values;
        bool Literal;
        uint32_t FieldValue;
    };

    // Writes this directory at ifd (== out.size()), its arrays after it and
    // then the directories that follow.
    void WriteDirectory(Bytes& out, uint32_t ifd) const
    {
        std::vector<Entry> entries = m_Entries;
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.Tag < b.Tag; });
        const uint32_t dirSize = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
        uint32_t arrays = ifd + dirSize;
        Bytes extra;
        Put16(out, static_cast<uint16_t>(entries.size()));
        for (const Entry& e : entries)
        {
            Put16(out, e.Tag);
            Put16(out, e.Type);
            Put32(out, e.Count);
            if (e.Literal)
                Put32(out, e.FieldValue);
            else if (e.Values.size() <= 4)
            {
                Bytes field = e.Values;
                field.resize(4, 0);
                out.insert(out.end(), field.begin(), field.end());
            }
            else
            {
                Put32(out, arrays + static_cast<uint32_t>(extra.size()));
                extra.insert(extra.end(), e.Values.begin(), e.Values.end());
                if (extra.size() % 2)
                    extra.push_back(0);
            }
        }
        const size_t nextField = out.size();
        Put32(out, 0);
        out.insert(out.end(), extra.begin(), extra.end());
        for (const TiffWriter& next : m_Next)
        {
            const uint32_t at = static_cast<uint32_t>(out.size());
            for (int i = 0; i < 4; ++i)
                out[nextField + i] = static_cast<uint8_t>(at >> (8 * i));
            next.WriteDirectory(out, at);
        }
    }

    uint16_t m_Order = 0x4949;
    uint16_t m_Magic = 42;
    Bytes m_Body;
    std::vector<Entry> m_Entries;
    std::vector<TiffWriter> m_Next;
};
} // namespace m4tr::test
