// TER files of versions 3 and 5: fixtures written by hand from the layout,
// compared byte for byte with what the writer makes and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TerFile.h"
#include "TerHeight.h"

namespace
{
// Low byte first: 3200 is 0x0C80 and gives the bytes 80 0C. The braces build the string from a
// list of characters, so zero bytes are kept.
std::string TfLe16(uint16_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string TfLe32(uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
            static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

// A block whose every sample says where it is, so that a swapped order shows.
ter::TerBlock TfBlock(int version)
{
    ter::TerBlock block;
    block.Version = version;
    for (int k = 0; k < ter::kSamples; ++k)
    {
        // 7 is odd, so the products, cut to 16 bits, still differ for all 65536 samples. They wrap
        // from k = 9363 on, where 65541 is stored as 5.
        block.Heights[k] = static_cast<uint16_t>(k * 7);
        // 251 does not divide 256, so neighbouring rows differ; with k % 256 they would be the
        // same.
        block.MaterialMap[k] = static_cast<uint8_t>(k % 251);
    }
    return block;
}

// The same block spelled out field by field as the layout gives it.
std::string TfFixture(const ter::TerBlock& block)
{
    // Heights and material map are computed again here, not taken from the block, so the fixture
    // fits blocks whose two arrays are still as TfBlock left them. Names, alpha blocks, scripts
    // and neighbours do come from the block.
    std::string bytes(1, static_cast<char>(block.Version));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            bytes += TfLe16(static_cast<uint16_t>((y * 256 + x) * 7));
    for (int k = 0; k < 65536; ++k)
        bytes += static_cast<char>(k % 251);
    // An empty slot still writes its length byte, so without names the scripts begin at 1 + 131072
    // + 65536 + 8 = 196617.
    for (const std::string& name : block.Names)
        bytes += static_cast<char>(name.size()) + name;
    // The alpha blocks come after the last name, one for each slot that has a name. Such a slot
    // must hold 65536 alpha bytes, as that many are read from it here.
    for (int i = 0; i < 8; ++i)
        if (!block.Names[i].empty())
            bytes.append(reinterpret_cast<const char*>(block.Alpha[i].data()), 65536);
    bytes += TfLe32(static_cast<uint32_t>(block.TextureScript.size())) + block.TextureScript;
    bytes += TfLe32(static_cast<uint32_t>(block.HeightfieldScript.size())) + block.HeightfieldScript;
    if (block.Version == 5)
        bytes += static_cast<char>(block.NeighbourX.size()) + block.NeighbourX +
                 static_cast<char>(block.NeighbourY.size()) + block.NeighbourY;
    return bytes;
}

// Reads bytes as the import does: the version byte already consumed.
bool TfRead(const std::string& bytes, ter::TerBlock& block, std::string& reason)
{
    // The stream ends where the string ends, so a shortened string acts as a shortened file. Mode
    // rb does not write to the buffer, so the const_cast leaves the string unchanged. bytes must
    // not be empty, since its first byte is passed as the version.
    std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    EXPECT_NE(file, nullptr);
    const bool read = std::fseek(file, 1, SEEK_SET) == 0 &&
                      ter::ReadTerBlock(file, static_cast<uint8_t>(bytes[0]), block, reason);
    std::fclose(file);
    return read;
}
} // namespace

TEST(TerFile, EmptyNamesAndScriptsGiveTheBareLayoutOfEachVersion)
{
    // 196617 bytes up to the scripts plus two 4-byte counts make 196625; version 5 adds two length
    // bytes for the neighbours.
    for (const auto& [version, size] : {std::pair{3, 196625u}, std::pair{5, 196627u}})
    {
        const ter::TerBlock block = TfBlock(version);
        std::string bytes;
        std::string reason;
        ASSERT_TRUE(ter::WriteTerBlock(block, bytes, reason)) << reason;
        EXPECT_EQ(bytes.size(), size);
        // Compared through a bool, so that a mismatch does not print two strings of about 196 kB.
        EXPECT_TRUE(bytes == TfFixture(block)) << "version " << version;
        // A zero script count is followed directly by the next field.
        EXPECT_EQ(bytes.substr(196617, 8), std::string(8, '\0'));
    }
}

TEST(TerFile, NamedSlotsCarryTheirAlphaBlocksInSlotOrderAndReadBack)
{
    for (const int version : {3, 5})
    {
        ter::TerBlock block = TfBlock(version);
        block.Names[0] = "textures/grass";
        block.Names[5] = "textures/rock";
        block.Alpha[0].assign(ter::kSamples, 11);
        block.Alpha[5].assign(ter::kSamples, 55);
        block.Alpha[5][1] = 99;
        block.TextureScript = "tex \"script\"";
        block.HeightfieldScript = "hf";
        if (version == 5)
        {
            block.NeighbourX = "tiles/t_1_0.ter";
            block.NeighbourY = "tiles/t_0_1.ter";
        }
        std::string bytes;
        std::string reason;
        ASSERT_TRUE(ter::WriteTerBlock(block, bytes, reason)) << reason;
        ASSERT_TRUE(bytes == TfFixture(block)) << "version " << version;
        // The length bytes are already part of 196617, so 14 and 13 are the letters of the two
        // names.
        const std::size_t alpha = 196617 + 14 + 13;
        EXPECT_EQ(bytes[alpha], 11);
        // Slot 5 follows slot 0 at once; the empty slots between them take no room.
        EXPECT_EQ(bytes[alpha + 65536], 55);
        EXPECT_EQ(bytes[alpha + 65537], 99);

        ter::TerBlock back;
        ASSERT_TRUE(TfRead(bytes + "trailing bytes", back, reason)) << reason;
        EXPECT_EQ(back.Heights, block.Heights);
        EXPECT_EQ(back.MaterialMap, block.MaterialMap);
        EXPECT_EQ(back.Names, block.Names);
        EXPECT_EQ(back.Alpha[0], block.Alpha[0]);
        EXPECT_EQ(back.Alpha[5], block.Alpha[5]);
        EXPECT_TRUE(back.Alpha[1].empty());
        EXPECT_EQ(back.TextureScript, block.TextureScript);
        EXPECT_EQ(back.HeightfieldScript, block.HeightfieldScript);
        EXPECT_EQ(back.NeighbourX, block.NeighbourX);
        EXPECT_EQ(back.NeighbourY, block.NeighbourY);
    }
}

TEST(TerFile, VersionFiveEndingAfterTheScriptsReadsWithEmptyNeighbours)
{
    ter::TerBlock block = TfBlock(5);
    block.NeighbourX = "right.ter";
    std::string bytes;
    std::string reason;
    ASSERT_TRUE(ter::WriteTerBlock(block, bytes, reason)) << reason;
    // Names and scripts are empty, so the neighbours start at 196625. The first cut leaves nothing
    // of them, the second the length byte 9 alone, the third that byte and 196630 - 196626 = 4
    // letters, which read back as "righ".
    for (const std::size_t cut : {std::size_t(196625), std::size_t(196626), std::size_t(196630)})
    {
        ter::TerBlock back;
        ASSERT_TRUE(TfRead(bytes.substr(0, cut), back, reason)) << "cut at " << cut << ": " << reason;
        EXPECT_EQ(back.NeighbourX, std::string("right.ter").substr(0, cut > 196626 ? cut - 196626 : 0));
        EXPECT_TRUE(back.NeighbourY.empty());
    }
}

TEST(TerFile, ShortOrForgedFilesFailAtTheBlockTheyCannotComplete)
{
    ter::TerBlock block = TfBlock(3);
    block.Names[0] = "a";
    block.Alpha[0].assign(ter::kSamples, 1);
    std::string bytes;
    std::string reason;
    ASSERT_TRUE(ter::WriteTerBlock(block, bytes, reason)) << reason;
    // One name of one letter and its alpha block move the scripts on by 1 + 65536 bytes.
    const std::size_t scripts = 196617 + 1 + 65536;
    // The first five cuts end inside a field. Heights end at 131073 and the material map at
    // 196609; 196617 + 20 covers the one letter of the name and 19 bytes of its alpha block.
    const struct
    {
        std::string Bytes;
        const char* Reason;
    } cases[] = {
        {bytes.substr(0, 1000), "cannot read heightfield value"},
        {bytes.substr(0, 131073 + 10), "read material group map value"},
        {bytes.substr(0, 196609 + 3), "cannot read material string length"},
        {bytes.substr(0, 196617 + 20), "cannot read alpha map value"},
        {bytes.substr(0, scripts + 2), "cannot read texture script length"},
        // Counts are checked against the bytes left before anything is
        // allocated for them; the largest count leaves no room for a buffer.
        {bytes.substr(0, scripts) + TfLe32(0xFFFFFFFFu) + "abc", "cannot initialise texture script buffer"},
        {bytes.substr(0, scripts) + TfLe32(0xFFFFFFFEu) + "abc", "cannot read texture script buffer"},
        {bytes.substr(0, scripts) + TfLe32(1000) + std::string(10, 'x'), "cannot read texture script buffer"},
        {bytes.substr(0, scripts) + TfLe32(0) + TfLe32(5) + "abcd", "cannot read heightfield script buffer"},
        {bytes.substr(0, scripts) + TfLe32(0) + TfLe32(0xFFFFFFFFu), "cannot initialise heightfield script buffer"},
    };
    for (const auto& c : cases)
    {
        ter::TerBlock back;
        std::string why;
        EXPECT_FALSE(TfRead(c.Bytes, back, why));
        EXPECT_EQ(why, c.Reason);
    }
}

TEST(TerFile, NamesThatDoNotFitTheirLengthByteAreRefused)
{
    ter::TerBlock block = TfBlock(5);
    // A length byte holds up to 255; 256 would be stored as 0.
    block.Names[2] = std::string(256, 'n');
    block.Alpha[2].assign(ter::kSamples, 0);
    std::string bytes;
    std::string reason;
    EXPECT_FALSE(ter::WriteTerBlock(block, bytes, reason));
    EXPECT_NE(reason.find("longer than 255 bytes"), std::string::npos) << reason;
    block.Names[2] = std::string(255, 'n');
    EXPECT_TRUE(ter::WriteTerBlock(block, bytes, reason)) << reason;
    // Names[2] fits by now, so this refusal comes from NeighbourY.
    block.NeighbourY = std::string(256, 'y');
    EXPECT_FALSE(ter::WriteTerBlock(block, bytes, reason));
}

TEST(TerHeight, EncodingTruncatesClampsAndDecodes)
{
    // Stored is (Height + Offset) x Scale x 32 with the fraction dropped: 100.04 gives 3201.28 and
    // so 3201. A value that truncates into the range does not count as clamped: -0.01 gives -0.32
    // and then 0, while -0.5 gives -16 and is clamped. 2048 m gives 65536, one more than 16 bits
    // hold.
    const struct
    {
        float Height;
        float Offset;
        float Scale;
        uint16_t Stored;
        bool Clamped;
    } cases[] = {
        {100.0f, 0.0f, 1.0f, 3200, false},
        {100.04f, 0.0f, 1.0f, 3201, false},
        {4000.0f, 0.0f, 0.5f, 64000, false},
        {90.0f, 10.0f, 1.0f, 3200, false}, // offset before scale
        {-0.01f, 0.0f, 1.0f, 0, false},    // truncates to 0 itself
        {2047.96875f, 0.0f, 1.0f, 65535, false},
        {2048.0f, 0.0f, 1.0f, 65535, true},
        {-1.0f, 0.0f, 1.0f, 0, true},
        {-0.5f, 0.0f, 1.0f, 0, true},
        {100.0f, 0.0f, -1.0f, 0, true},
        {5.0f, 10.0f, 2.0f, 960, false}, // (5 + 10) x 2 x 32
        {0.03f, 0.0f, 1.0f, 0, false},
    };
    for (const auto& c : cases)
    {
        bool clamped = false;
        EXPECT_EQ(ter::EncodeHeight(c.Height, c.Offset, c.Scale, clamped), c.Stored) << c.Height << " m";
        EXPECT_EQ(clamped, c.Clamped) << c.Height << " m";
    }
    // Multiples of 1/32 up to this size are exact in a float, so plain equality holds.
    EXPECT_EQ(ter::DecodeHeight(65535), 2047.96875f);
    EXPECT_EQ(ter::DecodeHeight(1), 0.03125f);
}
