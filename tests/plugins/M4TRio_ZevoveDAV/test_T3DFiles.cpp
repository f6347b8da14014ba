// The version-7 TER layout, the SHA-1 digest and the materials.cs text of
// the terrain plug-in, without the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MaterialsCsText.h"
#include "Sha1Digest.h"
#include "Ter7File.h"

namespace
{
// Reads bytes as a file through the reader (after the version byte).
bool ReadBytes7(const std::string& bytes, ter::Ter7Block& block, std::string& reason)
{
    // The temporary file is removed by the C library when it is closed, so no test leaves one
    // behind.
    std::FILE* file = std::tmpfile();
    if (!file)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // The reader expects to stand behind the version byte. The seek is also what the C standard
    // asks for between writing and reading on the same stream.
    std::fseek(file, 1, SEEK_SET);
    const bool read = ter::ReadTer7Block(file, block, reason);
    std::fclose(file);
    return read;
}

// Final has to come after the last Update and before ReportHex. The text is upper-case hex with a
// blank between the bytes.
std::string Sha1Text(const std::string& message)
{
    CSha1Digest digest;
    digest.Update(message.data(), message.size());
    digest.Final();
    std::string text;
    digest.ReportHex(text);
    return text;
}

// Lowest byte first. The shift works on the unsigned value, so negative numbers are well defined:
// -4 gives FC FF FF FF, and 300 gives 2C 01 00 00.
std::string Le32(int32_t v)
{
    std::string out;
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF));
    return out;
}
} // namespace

TEST(Ter7File, OneSampleWithOneNameIsFourteenBytesFieldByField)
{
    ter::Ter7Block block;
    // The smallest possible block: version 1 byte, side 4, height 2, material index 1, name count
    // 4, name length 1 and the name itself 1, together 14.
    block.N = 1;
    block.Heights = {0x1234};
    block.MaterialMap = {0};
    block.Names = {"a"};
    std::string bytes;
    std::string reason;
    ASSERT_TRUE(ter::WriteTer7Block(block, bytes, reason)) << reason;
    // The length is given because the text contains zero bytes. The literal is split before "a"
    // because a hex escape would otherwise take that letter as one more digit.
    EXPECT_EQ(bytes, std::string("\x07\x01\0\0\0\x34\x12\x00\x01\0\0\0\x01" "a", 14));
}

TEST(Ter7File, SamplesAreRowMajorAndReadBackWithTheirNames)
{
    ter::Ter7Block block;
    block.N = 256;
    block.Heights.resize(65536);
    block.MaterialMap.resize(65536);
    for (int k = 0; k < 65536; ++k)
    {
        // The product passes 65535 and wraps, from k = 9363 on (65541 becomes 5), so both bytes of
        // a height get used. The material index runs through the three names set below.
        block.Heights[k] = static_cast<uint16_t>(k * 7);
        block.MaterialMap[k] = static_cast<uint8_t>(k % 3);
    }
    // The empty name in the middle checks that a length of 0 keeps its place and does not shift
    // the names behind it.
    block.Names = {"grass", "", "rock"};
    std::string bytes;
    std::string reason;
    ASSERT_TRUE(ter::WriteTer7Block(block, bytes, reason)) << reason;
    // 9 bytes are version, side and count; each sample takes 2 bytes of height and 1 of material;
    // each name takes 1 length byte plus its text.
    ASSERT_EQ(bytes.size(), 9u + 3 * 65536 + 3 + 5 + 0 + 4);
    // Sample (x = 2, y = 1) is element 258; the count stands at 196613.
    EXPECT_EQ(static_cast<uint8_t>(bytes[5 + 2 * 258]), (258 * 7) & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[131077 + 258]), 258 % 3);
    EXPECT_EQ(bytes.substr(196613, 4), Le32(3));
    EXPECT_EQ(bytes.substr(196617), std::string("\x05grass\x00\x04rock", 12));

    ter::Ter7Block back;
    // The reader stops behind the last name it counts, so further bytes in the file do no harm.
    ASSERT_TRUE(ReadBytes7(bytes + "trailing", back, reason)) << reason;
    EXPECT_EQ(back.N, 256);
    EXPECT_EQ(back.Heights, block.Heights);
    EXPECT_EQ(back.MaterialMap, block.MaterialMap);
    EXPECT_EQ(back.Names, block.Names);
}

TEST(Ter7File, ForgedSizesAndCountsAreRefusedBeforeAllocation)
{
    const std::string tail = std::string(3, '\0') + Le32(0); // N = 1: one sample, no names
    const struct
    {
        // With a side of 16384, 100 bytes are 50 heights, so x50y0 is the first one missing. With
        // a side of 2, 7 bytes end inside the fourth height, 9 bytes hold all heights and one
        // material index, and 12 bytes hold both maps but no count.
        std::string Bytes;
        const char* Reason;
    } cases[] = {
        {"\x07" + Le32(-4), "terrain size is not a power of two up to 16384"},
        {"\x07" + Le32(0), "terrain size is not a power of two up to 16384"},
        {"\x07" + Le32(3), "terrain size is not a power of two up to 16384"},
        {"\x07" + Le32(32768), "terrain size is not a power of two up to 16384"},
        {"\x07" + Le32(1 << 30), "terrain size is not a power of two up to 16384"},
        // A file too short for its side fails at the first value missing.
        {"\x07" + Le32(16384) + std::string(100, '\0'), "cannot read heightfield value for x50y0"},
        {"\x07" + Le32(2) + std::string(7, '\0'), "cannot read heightfield value for x1y1"},
        {"\x07" + Le32(2) + std::string(9, '\0'), "read material map value"},
        {"\x07" + Le32(2) + std::string(12, '\0'), "cannot read material count"},
        {"\x07" + Le32(1) + std::string(3, '\0') + Le32(-1), "material count is negative"},
        {"\x07" + Le32(1) + std::string(3, '\0') + Le32(2) + "\x01" "a", "cannot read material string length"},
        {"\x07" + Le32(1) + std::string(3, '\0') + Le32(1) + "\x05" "ab", "cannot read material string buffer"},
        {"\x07\x01\0", "cannot read map size from v7 TER file"},
    };
    for (const auto& c : cases)
    {
        ter::Ter7Block block;
        std::string reason;
        EXPECT_FALSE(ReadBytes7(c.Bytes, block, reason)) << c.Reason;
        // The whole text is compared, so changing a message in the reader means changing it here
        // too.
        EXPECT_EQ(reason, c.Reason);
    }
    ter::Ter7Block block;
    std::string reason;
    // A count of 0 is valid and gives a block without names.
    EXPECT_TRUE(ReadBytes7("\x07" + Le32(1) + tail, block, reason)) << reason;
    EXPECT_TRUE(block.Names.empty());

    // More names than the reader keeps: the first 256 are read, the rest is
    // not looked at, and the file's count is kept beside them.
    std::string names;
    for (int i = 0; i < 256; ++i)
        names += "\x01" + std::string(1, static_cast<char>('a' + i % 26));
    // The count says 300 and the 257th name claims 9 bytes but has 3. A reader that went on past
    // 256 names would fail here for lack of bytes.
    EXPECT_TRUE(ReadBytes7("\x07" + Le32(1) + std::string(3, '\0') + Le32(300) + names + "\x09" "cut", block, reason))
        << reason;
    ASSERT_EQ(block.Names.size(), 256u);
    // 255 % 26 is 21, and the letter 21 places after "a" is "v".
    EXPECT_EQ(block.Names[255], "v");
    EXPECT_EQ(block.NamesInFile, 300);
}

TEST(Ter7File, WriterRefusesBadSidesAndLongNames)
{
    ter::Ter7Block block;
    std::string bytes;
    std::string reason;
    // The sample vectors are still empty here, and the reason nevertheless names the side: it is
    // checked first.
    for (const int n : {0, 3, -4})
    {
        block.N = n;
        EXPECT_FALSE(ter::WriteTer7Block(block, bytes, reason)) << n;
        EXPECT_EQ(reason, "heightfield size is not a power of two");
    }
    block.N = 1;
    block.Heights = {0};
    block.MaterialMap = {0};
    // A name's length is stored in one byte, so 255 is the longest that fits; 256 would be written
    // as 0. The reason gives the index of the name.
    block.Names = {std::string(256, 'x')};
    EXPECT_FALSE(ter::WriteTer7Block(block, bytes, reason));
    EXPECT_EQ(reason, "material name 0 is longer than 255 bytes");
}

TEST(Sha1Digest, StandardVectorsAndPiecewiseInput)
{
    EXPECT_EQ(Sha1Text("abc"), "A9 99 3E 36 47 06 81 6A BA 3E 25 71 78 50 C2 6C 9C D0 D8 9D");
    EXPECT_EQ(Sha1Text(""), "DA 39 A3 EE 5E 6B 4B 0D 32 55 BF EF 95 60 18 90 AF D8 07 09");
    // 56 bytes: the length needs a block of its own.
    EXPECT_EQ(Sha1Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84 98 3E 44 1C 3B D2 6E BA AE 4A A1 F9 51 29 E5 E5 46 70 F1");
    const std::string million(1000000, 'a');
    EXPECT_EQ(Sha1Text(million), "34 AA 97 3C D4 C4 DA A4 F6 1E EB 2B DB AD 27 31 65 34 01 6F");
    CSha1Digest pieces;
    // 1023 is no multiple of the 64-byte SHA-1 block: each piece starts one byte earlier within a
    // block than the one before, so the buffering between calls is used at many fill levels. The
    // last piece has only 529 bytes.
    for (std::size_t at = 0; at < million.size(); at += 1023)
        pieces.Update(million.data() + at, std::min<std::size_t>(1023, million.size() - at));
    pieces.Final();
    std::string text;
    pieces.ReportHex(text);
    EXPECT_EQ(text, Sha1Text(million));
}

TEST(MaterialsCsText, ReadsKeysHowEverTheyAreWritten)
{
    // The text mixes CR LF and LF, tabs and blanks, quoted and bare values. Lines that are
    // commented out give no key, and a brace or equals sign inside quotes has no meaning for the
    // block.
    const std::string text = "// comment = not a key\r\n"
                             "new TerrainMaterial()\r\n"
                             "{\r\n"
                             "\tinternalName = \"grass\";\r\n"
                             "detailSize=10;\n"
                             "   Enabled = 1;\n"
                             "\t// detailMap = \"commented/out\";\n"
                             "\tnote = \"a } b = c\"; // trailing remark\n"
                             "\tquoted = \"say \\\"hi\\\" \\\\ there\";\n"
                             "\tbad key = \"x\";\n"
                             "};\n"
                             "new TerrainMaterial(named)\n"
                             "{\n"
                             "\tinternalName = \"ignored\";\n"
                             "}\n"
                             "new TerrainMaterial()\n"
                             "{\n"
                             "\tinternalName = \"\";\n"
                             "\tlast = \"no line end\"";
    const std::vector<ter::CsBlock> blocks = ter::ParseMaterialsCs(text);
    // The block with a name between its parentheses is skipped together with its keys. The last
    // one counts although the text ends before its closing brace.
    ASSERT_EQ(blocks.size(), 2u);
    // Keys keep the order of the file. Bare values lose their semicolon, escapes are undone, and
    // "bad key" is missing because of the blank in it.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"internalName", "grass"}, {"detailSize", "10"}, {"Enabled", "1"}, {"note", "a } b = c"},
        {"quoted", "say \"hi\" \\ there"}};
    ASSERT_EQ(blocks[0].Keys.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(blocks[0].Keys[i].Key, expected[i].first);
        EXPECT_EQ(blocks[0].Keys[i].Value, expected[i].second) << expected[i].first;
    }
    // An empty value still makes a key, and the last line needs neither a semicolon nor a line
    // end.
    ASSERT_EQ(blocks[1].Keys.size(), 2u);
    EXPECT_EQ(blocks[1].Keys[0].Value, "");
    EXPECT_EQ(blocks[1].Keys[1].Value, "no line end");
}

TEST(MaterialsCsText, WrittenLinesEscapeValuesAndReadBack)
{
    std::string line;
    ASSERT_TRUE(ter::MaterialsCsKeyLine("internalName", "grass", line));
    EXPECT_EQ(line, "\tinternalName = \"grass\";\r\n");
    // A name that would end the string and run script is kept inside it.
    const std::string hostile = "x\"; quit(); //\\";
    // Quotes and backslashes are both escaped. Without the second, the backslash at the end of the
    // name would escape the closing quote of the line.
    ASSERT_TRUE(ter::MaterialsCsKeyLine("internalName", hostile, line));
    EXPECT_EQ(line, "\tinternalName = \"x\\\"; quit(); //\\\\\";\r\n");
    // The line goes into a block without a name, the kind the parser reads, and must give back
    // exactly the text that went in.
    const auto blocks = ter::ParseMaterialsCs("new TerrainMaterial()\r\n{\r\n" + line + "};\r\n");
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].Keys.size(), 1u);
    EXPECT_EQ(blocks[0].Keys[0].Value, hostile);

    // Control characters, the tab among them, are refused instead of escaped, so a value stays on
    // its line.
    for (const char* value : {"line\nbreak", "tab\there", "cr\r"})
        EXPECT_FALSE(ter::MaterialsCsKeyLine("internalName", value, line)) << value;
    // A key is written without quotes, so nothing could protect a blank, quote or semicolon in it;
    // an empty key is refused too.
    for (const char* key : {"a b", "x\"", "", "k;"})
        EXPECT_FALSE(ter::MaterialsCsKeyLine(key, "v", line)) << key;
    EXPECT_EQ(ter::MaterialsCsHeader(), "//\r\n// materials.cs exported by M4TR\r\n//\r\n\r\n");
}
