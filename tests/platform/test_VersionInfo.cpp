/*
 * Tests the reading of a version record from a section of an ELF file. The first test reads the
 * running test program itself, which carries a record embedded by the macro below. The second
 * builds small images in memory, damages some of them byte by byte, writes each to a temporary
 * file and compares the result code. Version parts and date are compared only where the reading is
 * expected to succeed.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "platform/Environment.h"
#include "platform/VersionInfo.h"
#include "support/ElfBuilder.h"
#include "support/TempEnv.h"

M4TR_EMBED_VERSION_RECORD();

using namespace m4tr::test;
using platform::FileVersion;
using platform::ReadFileVersion;
using platform::VersionReadResult;

TEST(VersionInfo, OwnExecutableCarriesTheBuildVersionAndDate)
{
    FileVersion version;
    ASSERT_EQ(ReadFileVersion(platform::GetProgramFilePath(), version), VersionReadResult::Ok);
    // Braces refuse a constant that does not fit 16 bits, so a version part above 65535 stops the
    // build here instead of being cut.
    const std::array<std::uint16_t, 4> expected = {M4TR_VERSION_MAJOR, M4TR_VERSION_MINOR, M4TR_VERSION_KIND,
                                                   M4TR_VERSION_BUILD};
    EXPECT_EQ(version.Parts, expected);
    // __DATE__ is the day this file was compiled, which matches because the record is embedded by
    // a macro in this same file.
    EXPECT_EQ(version.BuildDate, __DATE__);
}

namespace
{
ElfSection VersionSection(std::vector<std::uint8_t> data)
{
    return {".m4tr_version", std::move(data)};
}

// The terminating null is left out, so the bytes are exactly the visible characters.
std::vector<std::uint8_t> Text(const char* text)
{
    return std::vector<std::uint8_t>(text, text + std::strlen(text));
}
} // namespace

TEST(VersionInfo, ReadsRecordsAndRefusesDamagedFiles)
{
    const auto good = VersionRecordBytes(2, 9, 3, 1, "Mar  5 2012");
    std::vector<std::uint8_t> padded(8, 0xAB); // a record after other bytes of the section
    padded.insert(padded.end(), good.begin(), good.end());
    // 300 does not fit one byte and 65535 is the largest 16-bit value, so a reader that narrows a
    // part would be noticed.
    std::vector<std::uint8_t> wideParts = VersionRecordBytes(300, 9, 3, 65535, "Jan 10 2024");
    // Bytes 16 to 31 hold the date. Filling all of them with 'x' leaves no null inside the field
    // to end the text.
    std::vector<std::uint8_t> unterminatedDate = good;
    std::memset(unterminatedDate.data() + 16, 'x', 16);

    // An offset this close to the top of the 64-bit range lies far beyond the file, and adding a
    // large enough size to it would wrap round to a small number.
    auto hugeShoff = BuildElf({VersionSection(good)});
    PutLE(hugeShoff, kElf64ShoffOffset, 0xFFFFFFFFFFFF0000ull, 8);
    auto badNameIndex = BuildElf({VersionSection(good)});
    PutLE(badNameIndex, kElf64ShstrndxOffset, 99, 2);
    // Only the section's data is moved out, to 1 GiB, while the header table stays readable. That
    // is why this case expects NoRecord and not NotElf.
    auto sectionOutside = BuildElf({VersionSection(good)});
    // Section 1's offset field (headers start at the table; entry 1 at +64).
    PutLE(sectionOutside, static_cast<std::size_t>(sectionOutside[40] | sectionOutside[41] << 8) + 64 + 24,
          1u << 30, 8);
    auto truncated = BuildElf({VersionSection(good)});
    truncated.resize(truncated.size() - 10);

    const struct
    {
        const char* Label;
        std::vector<std::uint8_t> Image;
        VersionReadResult Result;
        std::array<std::uint16_t, 4> Parts;
        const char* Date;
    } cases[] = {
        {"64-bit",
         BuildElf({{".text", Text("code")}, VersionSection(good)}),
         VersionReadResult::Ok,
         {2, 9, 3, 1},
         "Mar  5 2012"},
        {"32-bit",
         BuildElf({VersionSection(good)}, false),
         VersionReadResult::Ok,
         {2, 9, 3, 1},
         "Mar  5 2012"},
        {"record after padding",
         BuildElf({VersionSection(padded)}),
         VersionReadResult::Ok,
         {2, 9, 3, 1},
         "Mar  5 2012"},
        {"16-bit parts kept whole",
         BuildElf({VersionSection(wideParts)}),
         VersionReadResult::Ok,
         {300, 9, 3, 65535},
         "Jan 10 2024"},
        {"empty file", {}, VersionReadResult::CannotReadFile, {}, ""},
        {"text file",
         Text("just some text, long enough to hold an ELF header and more of it......"),
         VersionReadResult::NotElf,
         {},
         ""},
        {"header cut short",
         std::vector<std::uint8_t>(good.begin(), good.begin() + 4),
         VersionReadResult::NotElf,
         {},
         ""},
        {"section table outside the file", hugeShoff, VersionReadResult::NotElf, {}, ""},
        {"section table cut short", truncated, VersionReadResult::NotElf, {}, ""},
        {"name table index out of range", badNameIndex, VersionReadResult::NotElf, {}, ""},
        {"no version section", BuildElf({{".text", Text("code")}}), VersionReadResult::NoRecord, {}, ""},
        {"similar section name", BuildElf({{".m4tr_versionx", good}}), VersionReadResult::NoRecord, {}, ""},
        {"wrong magic",
         BuildElf({VersionSection(VersionRecordBytes(2, 9, 3, 1, "Mar  5 2012", "M4TRVER0"))}),
         VersionReadResult::NoRecord,
         {},
         ""},
        {"date without end",
         BuildElf({VersionSection(unterminatedDate)}),
         VersionReadResult::NoRecord,
         {},
         ""},
        {"section data outside the file", sectionOutside, VersionReadResult::NoRecord, {}, ""},
    };

    TempEnv env;
    for (const auto& c : cases)
    {
        const auto path = env.Root() / "binary";
        WriteBytes(path, c.Image);
        FileVersion version;
        // No case expects sevens, so a reading that reports Ok without filling Parts fails the
        // comparison.
        version.Parts = {7, 7, 7, 7};
        EXPECT_EQ(ReadFileVersion(path.string(), version), c.Result) << c.Label;
        if (c.Result == VersionReadResult::Ok)
        {
            EXPECT_EQ(version.Parts, c.Parts) << c.Label;
            EXPECT_EQ(version.BuildDate, c.Date) << c.Label;
        }
    }
    FileVersion version;
    EXPECT_EQ(ReadFileVersion((env.Root() / "missing").string(), version), VersionReadResult::CannotReadFile);
    EXPECT_EQ(ReadFileVersion("", version), VersionReadResult::CannotReadFile);
    EXPECT_EQ(ReadFileVersion(env.Root().string(), version), VersionReadResult::CannotReadFile); // a folder
}
