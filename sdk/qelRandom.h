#pragma once
// A small seedable random generator for plug-ins (PCG32: 64-bit state, one
// odd increment). Each object keeps its own state, so two generators never
// disturb each other and a given seed always gives the same sequence. Every
// seed is usable, 0 included. Not for secrets.
#include <cstdint>

class CqRandom
{
  public:
    // The largest value of Next15, as the 15-bit generators of the host give.
    static constexpr int kMax15 = 32767;

    explicit CqRandom(std::uint64_t seed = 0) { Seed(seed); }

    void Seed(std::uint64_t seed)
    {
        m_State = 0;
        m_Inc = (kStream << 1u) | 1u;
        Next32(); // stir the state; the number itself is not wanted
        m_State += seed;
        Next32(); // stir the state; the number itself is not wanted
    }

    std::uint32_t Next32()
    {
        const std::uint64_t old = m_State;
        m_State = old * 6364136223846793005ULL + m_Inc;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<std::uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    // An integer from 0 to 32767.
    int Next15() { return static_cast<int>(Next32() >> 17u); }

  private:
    static constexpr std::uint64_t kStream = 0x4d34545253ULL;
    std::uint64_t m_State = 0;
    std::uint64_t m_Inc = 1;
};
