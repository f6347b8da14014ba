#pragma once
// SHA-1 (FIPS 180-1), used to tell whether two texture files hold the same
// bytes. Not for anything that must resist a forger.
#include <cstddef>
#include <cstdint>
#include <string>

class CSha1Digest
{
  public:
    CSha1Digest() { Reset(); }
    void Reset();
    void Update(const void* data, std::size_t count);
    // Pads the message and makes the digest; Update needs a Reset after it.
    void Final();
    const uint8_t* Digest() const { return m_Digest; }
    // Appends the 20 bytes as upper-case hex pairs separated by blanks.
    void ReportHex(std::string& text) const;

  private:
    void Transform(const uint8_t block[64]);

    uint32_t m_State[5] = {};
    uint32_t m_CountLow = 0; // message length in bits
    uint32_t m_CountHigh = 0;
    uint8_t m_Buffer[64] = {};
    uint8_t m_Digest[20] = {};
};
