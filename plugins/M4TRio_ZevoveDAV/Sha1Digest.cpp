/*
 * Computes a SHA-1 digest over data that may arrive in pieces of different sizes. Update collects
 * bytes in a 64-byte buffer and hands each full block to Transform, which folds it into the five
 * state words. Final pads through Update itself and then copies the state into the digest that
 * ReportHex prints, so the order is Reset, Update as often as needed, Final, then reading.
 */
#include "Sha1Digest.h"

#include <cstdio>
#include <cstring>

namespace
{
// bits must lie between 1 and 31, because a shift by 32 is undefined for a 32-bit value.
uint32_t Sha1Rotl(uint32_t v, int bits)
{
    return (v << bits) | (v >> (32 - bits));
}
} // namespace

void CSha1Digest::Reset()
{
    m_State[0] = 0x67452301u;
    m_State[1] = 0xEFCDAB89u;
    m_State[2] = 0x98BADCFEu;
    m_State[3] = 0x10325476u;
    m_State[4] = 0xC3D2E1F0u;
    m_CountLow = m_CountHigh = 0;
    std::memset(m_Buffer, 0, sizeof(m_Buffer));
    std::memset(m_Digest, 0, sizeof(m_Digest));
}

void CSha1Digest::Transform(const uint8_t block[64])
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = static_cast<uint32_t>(block[4 * t]) << 24 | static_cast<uint32_t>(block[4 * t + 1]) << 16 |
               static_cast<uint32_t>(block[4 * t + 2]) << 8 | static_cast<uint32_t>(block[4 * t + 3]);
    for (int t = 16; t < 80; ++t)
        w[t] = Sha1Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = m_State[0], b = m_State[1], c = m_State[2], d = m_State[3], e = m_State[4];
    for (int t = 0; t < 80; ++t)
    {
        uint32_t f = 0;
        uint32_t k = 0;
        if (t < 20)
        {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        }
        else if (t < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        }
        else if (t < 60)
        {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        // Computed before the words move along, since it needs the old a to e; the sums wrap
        // modulo 2^32 as SHA-1 requires.
        const uint32_t temp = Sha1Rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = Sha1Rotl(b, 30);
        b = a;
        a = temp;
    }
    m_State[0] += a;
    m_State[1] += b;
    m_State[2] += c;
    m_State[3] += d;
    m_State[4] += e;
}

void CSha1Digest::Update(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The count is in bits, so after 67 bytes it is 536, and 536 >> 3 & 63 gives buffer position
    // 3.
    std::size_t used = (m_CountLow >> 3) & 63;
    const uint64_t bits = static_cast<uint64_t>(count) << 3;
    const uint32_t before = m_CountLow;
    m_CountLow += static_cast<uint32_t>(bits);
    // A low word smaller than before has wrapped, which carries 1 into the high word.
    m_CountHigh += static_cast<uint32_t>(bits >> 32) + (m_CountLow < before ? 1u : 0u);
    while (count > 0)
    {
        const std::size_t take = count < 64 - used ? count : 64 - used;
        std::memcpy(m_Buffer + used, bytes, take);
        used += take;
        bytes += take;
        count -= take;
        if (used == 64)
        {
            Transform(m_Buffer);
            used = 0;
        }
    }
}

void CSha1Digest::Final()
{
    // The length is saved before padding, because the padding goes through Update and raises the
    // counters.
    uint8_t length[8];
    for (int k = 0; k < 4; ++k)
    {
        length[k] = static_cast<uint8_t>(m_CountHigh >> (24 - 8 * k));
        length[4 + k] = static_cast<uint8_t>(m_CountLow >> (24 - 8 * k));
    }
    const uint8_t marker = 0x80;
    Update(&marker, 1);
    const uint8_t zero = 0;
    // Zeros run until 8 bytes are left in the block. After a 3-byte message and the marker that
    // takes 52 zeros; after 60 bytes the padding spills into a second block.
    while (((m_CountLow >> 3) & 63) != 56)
        Update(&zero, 1);
    Update(length, 8);
    for (int i = 0; i < 20; ++i)
        m_Digest[i] = static_cast<uint8_t>(m_State[i / 4] >> (24 - 8 * (i % 4)));
}

void CSha1Digest::ReportHex(std::string& text) const
{
    char pair[4];
    for (int i = 0; i < 20; ++i)
    {
        std::snprintf(pair, sizeof(pair), i == 0 ? "%02X" : " %02X", m_Digest[i]);
        text += pair;
    }
}
