// The PNG and JPEG readers against damaged and forged files: data cut short
// is an error even when an end marker follows, and a small file whose
// header declares a huge image fails without the memory for that image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "JpegFile.h"
#include "PngFile.h"
#include "support/TempEnv.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using m4tr::test::ReadFile;
using m4tr::test::WriteFile;

namespace
{
// Pixels with detail everywhere, so that every part of the file carries
// rows of data.
Raster Noise(int32_t width, int32_t height, int32_t channels)
{
    Raster raster;
    std::string reason;
    EXPECT_TRUE(RASTER_Allocate(raster, width, height, channels, reason)) << reason;
    uint32_t seed = 12345;
    for (uint8_t& value : raster.Pixels)
    {
        seed = seed * 1103515245u + 12345u;
        value = static_cast<uint8_t>(seed >> 16);
    }
    return raster;
}

uint32_t PngCrc(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
    {
        crc ^= static_cast<uint8_t>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string Be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string PngChunk(const std::string& type, const std::string& data)
{
    return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(PngCrc(type + data));
}

// A PNG written by us with another size in its header (checksum made right).
std::string PngDeclaring(const std::string& png, uint32_t width, uint32_t height)
{
    std::string out = png;
    const std::string ihdr = "IHDR" + Be32(width) + Be32(height) + png.substr(24, 5);
    out.replace(12, 17, ihdr);
    out.replace(29, 4, Be32(PngCrc(ihdr)));
    return out;
}

using Reader = bool (*)(const std::string&, Raster&, std::string&);

struct Outcome
{
    bool Loaded = true;
    long GrowthKiB = 0;
    char Reason[512] = {};
};

// Reads the file in a child process, so that the growth of its peak memory
// is the read's own and a read that takes too much cannot take this process
// with it.
Outcome ReadInChild(Reader read, const fs::path& path)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(fds[0]);
        Outcome outcome;
        Raster raster;
        std::string reason;
        // A new process starts its peak at the memory it was forked with.
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        outcome.Loaded = read(path.string(), raster, reason);
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        outcome.GrowthKiB = after.ru_maxrss - before.ru_maxrss;
        std::strncpy(outcome.Reason, reason.c_str(), sizeof(outcome.Reason) - 1);
        const bool sent = ::write(fds[1], &outcome, sizeof(outcome)) == static_cast<ssize_t>(sizeof(outcome));
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    Outcome outcome;
    const ssize_t got = ::read(fds[0], &outcome, sizeof(outcome));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(got, static_cast<ssize_t>(sizeof(outcome))) << "the child ended with status " << status;
    return outcome;
}

class ImageFiles : public ::testing::Test
{
  protected:
    fs::path Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = Env.Root() / name;
        WriteFile(path, bytes);
        return path;
    }

    m4tr::test::TempEnv Env;
};
} // namespace

TEST_F(ImageFiles, JpegDataCutShortIsAnErrorEvenWithAnEndMarker)
{
    std::string reason;
    const fs::path good = Env.Root() / "good.jpg";
    ASSERT_TRUE(JPEG_WriteImage(good.string(), Noise(96, 64, 3), 90, reason)) << reason;
    const std::string bytes = ReadFile(good);
    Raster whole;
    ASSERT_TRUE(JPEG_ReadImage(good.string(), whole, reason)) << reason;

    const size_t scan = bytes.find("\xff\xda");
    ASSERT_NE(scan, std::string::npos);
    // Cuts in the first, middle and last rows of the entropy data.
    for (const size_t cut : {scan + 40, bytes.size() / 2, bytes.size() - 200})
    {
        SCOPED_TRACE(cut);
        const fs::path path = Write("cut.jpg", bytes.substr(0, cut) + "\xff\xd9");
        Raster raster;
        raster.Width = 7;
        EXPECT_FALSE(JPEG_ReadImage(path.string(), raster, reason));
        EXPECT_NE(reason.find("premature end of data segment"), std::string::npos) << reason;
        EXPECT_EQ(raster.Width, 7) << "a failed read changed its output";
    }
}

// Each file is a few hundred bytes or less of real data behind a header
// that declares 512 MiB to 1 GiB of pixels. A reader that allocated and
// filled the declared image before its data ran out would peak far above
// the bound.
TEST_F(ImageFiles, SmallFilesDeclaringHugeImagesFailWithoutTheirMemory)
{
    constexpr long kBoundKiB = 256 * 1024;
    std::string reason;
    const fs::path smallPng = Env.Root() / "small.png";
    ASSERT_TRUE(PNG_WriteImage(smallPng.string(), Noise(4, 4, 4), reason)) << reason;
    const std::string png = ReadFile(smallPng);
    const fs::path smallJpg = Env.Root() / "small.jpg";
    ASSERT_TRUE(JPEG_WriteImage(smallJpg.string(), Noise(16, 16, 3), 90, reason)) << reason;
    std::string jpg = ReadFile(smallJpg);

    // 16384 x 16384 RGBA in a file of a few dozen bytes.
    const std::string tinyPng = PngDeclaring(png, 16384, 16384);
    // 16384 x 8192 RGBA whose file is big enough to hold it, but through a
    // private chunk before the image data, which stops after four rows.
    std::string paddedPng = PngDeclaring(png, 16384, 8192);
    paddedPng.insert(33, PngChunk("prVt", std::string(600 * 1024, 'x')));
    // 65500 x 4098 colour: the start of frame's height and width, the data
    // cut after its first bytes and an end marker appended.
    const size_t sof = jpg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    jpg.replace(sof + 5, 4, std::string("\x10\x02\xff\xdc", 4));
    const std::string tinyJpg = jpg.substr(0, jpg.find("\xff\xda") + 30) + "\xff\xd9";

    struct Case
    {
        const char* what;
        Reader read;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"tiny PNG", PNG_ReadImage, tinyPng, "too small for an image of 16384 x 16384"},
        {"PNG with little image data", PNG_ReadImage, paddedPng, "invalid PNG data"},
        {"tiny JPEG", JPEG_ReadImage, tinyJpg, "premature end of data segment"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Outcome outcome = ReadInChild(c.read, Write("forged.img", c.bytes));
        EXPECT_FALSE(outcome.Loaded);
        EXPECT_NE(std::string(outcome.Reason).find(c.reason), std::string::npos) << outcome.Reason;
        EXPECT_LT(outcome.GrowthKiB, kBoundKiB) << "KiB more at the peak";
    }
}
