/*
 * Converts between a Ter7Block in memory and the bytes of a version 7 TER file. Writing assembles
 * the whole file in a string and leaves saving it to the caller; reading takes over a stream whose
 * version byte the caller has already consumed. Both return false with a reason text on bad input,
 * and no state is kept between calls. A failed write leaves the output string as it was, but a
 * failed read can leave the block partly filled, so it must not be used then.
 */
#include "Ter7File.h"

#include "TerExportText.h"
#include "TerHeight.h"

namespace ter
{
namespace
{
void Put7U32(std::string& out, uint32_t v)
{
    // Shifting gives the file's low-byte-first order on any host: 258 is written as 02 01 00 00.
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

bool Fail7(std::string& reason, const char* text)
{
    reason = text;
    return false;
}

bool Read7Exact(std::FILE* file, void* data, std::size_t size)
{
    // A size of 0 succeeds without touching the stream, which is what an empty material name
    // needs.
    return size == 0 || std::fread(data, 1, size, file) == size;
}

bool Read7I32(std::FILE* file, int32_t& v)
{
    unsigned char b[4];
    if (!Read7Exact(file, b, 4))
        return false;
    // The casts come before the shifts: a byte of 128 or more moved up by 24 bits would not fit a
    // signed int.
    v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
}
} // namespace

std::string Ter7Head(int32_t n)
{
    std::string out(1, static_cast<char>(kTer7Version));
    Put7U32(out, static_cast<uint32_t>(n));
    return out;
}

bool Ter7NameRecords(const std::vector<std::string>& names, std::string& out, std::string& reason)
{
    out.clear();
    Put7U32(out, static_cast<uint32_t>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        // The length has a single byte to live in; 256 would be stored as 0 and the reader would
        // lose its place. On this failure out already holds the earlier records, which is why
        // WriteTer7Block collects them in a string of its own.
        if (names[i].size() > 255)
        {
            reason = "material name " + std::to_string(i) + " is longer than 255 bytes";
            return false;
        }
        out.push_back(static_cast<char>(names[i].size()));
        out += names[i];
    }
    return true;
}

bool WriteTer7Block(const Ter7Block& block, std::string& out, std::string& reason)
{
    if (!IsPowerOfTwo(block.N) || block.N > kTer7MaxSide)
        return Fail7(reason, "heightfield size is not a power of two");
    const std::size_t samples = static_cast<std::size_t>(block.N) * static_cast<std::size_t>(block.N);
    if (block.Heights.size() != samples || block.MaterialMap.size() != samples)
        return Fail7(reason, "sample counts do not match the terrain size");
    std::string names;
    if (!Ter7NameRecords(block.Names, names, reason))
        return false;
    out = Ter7Head(block.N);
    // One version byte and four for N, then two bytes per height and one per index: a side of 256
    // takes 5 + 196608 bytes before the names.
    out.reserve(5 + 3 * samples + names.size());
    AppendSamples(out, block.Heights.data(), samples);
    out.append(reinterpret_cast<const char*>(block.MaterialMap.data()), samples);
    out += names;
    return true;
}

namespace
{
// The reason for a file that ends after `got` bytes of the samples and the
// count that follow the side: the first value that is not there.
std::string ShortSamplesReason(int32_t n, uint64_t got)
{
    const uint64_t samples = static_cast<uint64_t>(n) * static_cast<uint64_t>(n);
    if (got < 2 * samples)
    {
        // An odd last byte does not count as a value. With n = 256 and 1030 bytes read, k is 515
        // and the text names x3y2.
        const uint64_t k = got / 2;
        return "cannot read heightfield value for x" + std::to_string(k % static_cast<uint64_t>(n)) + "y" +
               std::to_string(k / static_cast<uint64_t>(n));
    }
    if (got < 3 * samples)
        return "read material map value";
    return "cannot read material count";
}
} // namespace

bool ReadTer7Block(std::FILE* file, Ter7Block& block, std::string& reason)
{
    const long start = std::ftell(file);
    if (start < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return Fail7(reason, "cannot get file size");
    const long end = std::ftell(file);
    if (end < start || std::fseek(file, start, SEEK_SET) != 0)
        return Fail7(reason, "cannot get file size");
    // Counted from just after the version byte, so it still includes the four bytes of the side
    // read next.
    const uint64_t left = static_cast<uint64_t>(end - start);

    int32_t n = 0;
    if (!Read7I32(file, n))
        return Fail7(reason, "cannot read map size from v7 TER file");
    if (!IsPowerOfTwo(n) || n > kTer7MaxSide)
        return Fail7(reason, "terrain size is not a power of two up to 16384");
    const uint64_t samples = static_cast<uint64_t>(n) * static_cast<uint64_t>(n);
    // The samples and the count of names must all be there before anything
    // is allocated for them.
    if (left < 4 || left - 4 < 3 * samples + 4)
    {
        // Below 4, the unsigned subtraction would wrap to a huge count, hence the test before it.
        reason = ShortSamplesReason(n, left < 4 ? 0 : left - 4);
        return false;
    }
    block.N = n;
    // Every sample is read below: the old values need no clearing first.
    block.Heights.resize(samples);
    block.MaterialMap.resize(samples);
    if (const std::size_t got = std::fread(block.Heights.data(), 1, 2 * samples, file); got != 2 * samples)
    {
        reason = ShortSamplesReason(n, got);
        return false;
    }
    SamplesFromFile(block.Heights.data(), samples);
    if (const std::size_t got = std::fread(block.MaterialMap.data(), 1, samples, file); got != samples)
    {
        // The heights were read in full by now, so their 2 * samples bytes are added to what the
        // material map yielded.
        reason = ShortSamplesReason(n, 2 * samples + got);
        return false;
    }
    int32_t m = 0;
    if (!Read7I32(file, m))
        return Fail7(reason, "cannot read material count");
    if (m < 0)
        return Fail7(reason, "material count is negative");
    // Keeps the file's own count even when fewer names are stored, so that a caller can tell: a
    // count of 300 leaves NamesInFile at 300 and 256 entries in Names.
    block.NamesInFile = m;
    block.Names.clear();
    // Only the first names are read; whatever follows them is not looked at.
    for (int32_t i = 0; i < m && i < kTer7MaxNames; ++i)
    {
        unsigned char length = 0;
        std::string name;
        if (!Read7Exact(file, &length, 1))
            return Fail7(reason, "cannot read material string length");
        name.resize(length);
        if (!Read7Exact(file, name.data(), length))
            return Fail7(reason, "cannot read material string buffer");
        block.Names.push_back(std::move(name));
    }
    return true;
}
} // namespace ter
