/*
 * Converts a TerBlock to and from the byte layout of TER versions 3 and 5. WriteTerBlock assembles
 * the whole file in a string, while ReadTerBlock takes an open file through a TerReader section by
 * section. The layout has no tags or offsets, so both sides must keep the same order: heights,
 * material map, names, alpha maps, scripts, then the neighbours of version 5. TerReader tracks how
 * many bytes are left and uses that to bound the script lengths.
 */
#include "TerFile.h"

#include <cstdint>

#include "TerHeight.h"

namespace ter
{
namespace
{
// Shifts the bytes out lowest first, so the result does not depend on the host's byte order: 258
// becomes 02 01 00 00.
void PutU32(std::string& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// The length takes one byte, hence the limit of 255. Nothing is appended on refusal, and an empty
// text still writes its zero length.
bool PutShortText(std::string& out, const std::string& text)
{
    if (text.size() > 255)
        return false;
    out.push_back(static_cast<char>(text.size()));
    out += text;
    return true;
}
} // namespace

// The checks before the clear leave out untouched, but later failures leave a partial file in it.
// Callers must discard out when this returns false.
bool WriteTerBlock(const TerBlock& block, std::string& out, std::string& reason)
{
    if (block.Version != 3 && block.Version != 5)
    {
        reason = "unsupported file version";
        return false;
    }
    if (block.Heights.size() != kSamples || block.MaterialMap.size() != kSamples)
    {
        reason = "heightfield or material group map is not 256 x 256";
        return false;
    }
    if (block.TextureScript.size() > UINT32_MAX || block.HeightfieldScript.size() > UINT32_MAX)
    {
        reason = "script too long for the TER format";
        return false;
    }
    out.clear();
    // Only a capacity to avoid repeated growth; longer names and scripts still fit.
    out.reserve(196627 + 8 * kSamples);
    out.push_back(static_cast<char>(block.Version));
    AppendSamples(out, block.Heights.data(), block.Heights.size());
    out.append(reinterpret_cast<const char*>(block.MaterialMap.data()), kSamples);
    for (int i = 0; i < kSlots; ++i)
    {
        if (!PutShortText(out, block.Names[i]))
        {
            reason = "material name of layer " + std::to_string(i) + " is longer than 255 bytes";
            return false;
        }
    }
    for (int i = 0; i < kSlots; ++i)
    {
        // A layer without a name has no alpha map in the file, and its zero length tells the
        // reader to expect none. Weights held for such a layer are not written.
        if (block.Names[i].empty())
            continue;
        if (block.Alpha[i].size() != kSamples)
        {
            reason = "alpha map of layer " + std::to_string(i) + " is missing";
            return false;
        }
        out.append(reinterpret_cast<const char*>(block.Alpha[i].data()), kSamples);
    }
    PutU32(out, static_cast<uint32_t>(block.TextureScript.size()));
    out += block.TextureScript;
    PutU32(out, static_cast<uint32_t>(block.HeightfieldScript.size()));
    out += block.HeightfieldScript;
    if (block.Version == 5)
    {
        if (!PutShortText(out, block.NeighbourX) || !PutShortText(out, block.NeighbourY))
        {
            reason = "neighbour file name is longer than 255 bytes";
            return false;
        }
    }
    return true;
}

TerReader::TerReader(std::FILE* file, int version) : m_File(file), m_Version(version)
{
    // The bytes left from here on bound every count read later.
    const long here = std::ftell(file);
    // Measures the distance to the end, then returns to the starting position so that reading
    // continues where the caller left off.
    if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0)
    {
        const long end = std::ftell(file);
        if (end >= here)
            m_Left = static_cast<uint64_t>(end - here);
        // If the position cannot be restored, zero bytes left makes ReadScript refuse every script
        // that is not empty.
        if (std::fseek(file, here, SEEK_SET) != 0)
            m_Left = 0;
    }
}

bool TerReader::ReadExact(void* data, std::size_t size)
{
    // Empty names and scripts ask for zero bytes and must succeed without touching the file.
    if (size == 0)
        return true;
    const std::size_t got = std::fread(data, 1, size, m_File);
    // The count is unsigned, so it stops at 0 instead of wrapping round.
    m_Left = got >= m_Left ? 0 : m_Left - got;
    return got == size;
}

bool TerReader::ReadExact(void* data, std::size_t size, const std::string& failure, std::string& reason)
{
    if (ReadExact(data, size))
        return true;
    reason = failure;
    return false;
}

bool TerReader::ReadHeights(std::vector<uint16_t>& heights, std::string& reason)
{
    heights.resize(kSamples);
    if (!ReadExact(heights.data(), 2 * static_cast<std::size_t>(kSamples), "cannot read heightfield value",
                   reason))
        return false;
    // The samples arrive as raw file bytes and are converted in place, only after the whole block
    // was read.
    SamplesFromFile(heights.data(), kSamples);
    return true;
}

bool TerReader::ReadMaterialMap(std::vector<uint8_t>& map, std::string& reason)
{
    map.resize(kSamples);
    return ReadExact(map.data(), map.size(), "read material group map value", reason);
}

bool TerReader::ReadNames(std::array<std::string, kSlots>& names, std::string& reason)
{
    for (std::string& name : names)
    {
        uint8_t length = 0;
        if (!ReadExact(&length, 1, "cannot read material string length", reason))
            return false;
        name.assign(length, '\0');
        if (!ReadExact(name.data(), length, "cannot read material string buffer", reason))
            return false;
    }
    return true;
}

bool TerReader::ReadAlpha(std::vector<uint8_t>& weights, std::string& reason)
{
    weights.resize(kSamples);
    return ReadExact(weights.data(), weights.size(), "cannot read alpha map value", reason);
}

bool TerReader::ReadScript(std::string& text, const char* what, std::string& reason)
{
    uint8_t raw[4] = {};
    if (!ReadExact(raw, 4, std::string("cannot read ") + what + " script length", reason))
        return false;
    // The top byte is widened before the shift, because from 0x80 up it would not fit a signed
    // int.
    const uint32_t count = raw[0] | (raw[1] << 8) | (raw[2] << 16) | (static_cast<uint32_t>(raw[3]) << 24);
    // A count from the file is only believed as far as the file reaches.
    // The largest count leaves no room for the text's terminator: no buffer
    // can be made for it at all.
    if (count == UINT32_MAX)
    {
        reason = std::string("cannot initialise ") + what + " script buffer";
        return false;
    }
    // Tested before the allocation: a length of 1000 with 40 bytes left fails here without
    // reserving anything.
    if (count > m_Left)
    {
        reason = std::string("cannot read ") + what + " script buffer";
        return false;
    }
    text.assign(count, '\0');
    return ReadExact(text.data(), count, std::string("cannot read ") + what + " script buffer", reason);
}

bool TerReader::ReadScripts(std::string& textureScript, std::string& heightfieldScript, std::string& reason)
{
    return ReadScript(textureScript, "texture", reason) &&
           ReadScript(heightfieldScript, "heightfield", reason);
}

// The neighbour names are optional, so a file that ends early is no error and leaves them empty or
// short.
void TerReader::ReadNeighbours(std::string& x, std::string& y)
{
    x.clear();
    y.clear();
    if (m_Version != 5)
        return;
    for (std::string* name : {&x, &y})
    {
        uint8_t length = 0;
        if (!ReadExact(&length, 1) || length == 0)
            return;
        name->assign(length, '\0');
        // Reads directly instead of through ReadExact, because a name cut off by the end of the
        // file is kept at the length that arrived.
        const std::size_t got = std::fread(name->data(), 1, length, m_File);
        name->resize(got);
        m_Left = got >= m_Left ? 0 : m_Left - got;
    }
}

// The caller must already have read the version byte that WriteTerBlock puts first, since reading
// starts at the heights.
bool ReadTerBlock(std::FILE* file, int version, TerBlock& block, std::string& reason)
{
    block.Version = version;
    TerReader reader(file, version);
    if (!reader.ReadHeights(block.Heights, reason) || !reader.ReadMaterialMap(block.MaterialMap, reason) ||
        !reader.ReadNames(block.Names, reason))
        return false;
    for (int i = 0; i < kSlots; ++i)
    {
        // Clears weights left from an earlier use of the block, so that a layer without a name
        // ends up with none. The names had to be read first because they decide which maps follow.
        block.Alpha[i].clear();
        if (!block.Names[i].empty() && !reader.ReadAlpha(block.Alpha[i], reason))
            return false;
    }
    if (!reader.ReadScripts(block.TextureScript, block.HeightfieldScript, reason))
        return false;
    reader.ReadNeighbours(block.NeighbourX, block.NeighbourY);
    return true;
}
} // namespace ter
