/*
 * Turns raw bytes into hexadecimal text and back, with no state shared between the two directions.
 * Text made by BytesToHexStr decodes to the same bytes, while the decoder also takes lower-case
 * digits and separators.
 */
#include "base/HexBytes.h"

#include <climits>
#include <cstdlib>

namespace
{
bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

bool BytesToHexStr(const void* bytes, int count, std::string& out)
{
    static const char kDigits[] = "0123456789ABCDEF";
    out.clear();
    if (!bytes || count < 1)
        return false;
    const auto* p = static_cast<const unsigned char*>(bytes);
    out.reserve(size_t(count) * 2);
    for (int i = 0; i < count; ++i)
    {
        // The high half comes first: 0xAF gives 'A' (10), then 'F' (15).
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 0x0F];
    }
    return out.size() == size_t(count) * 2;
}

bool HexStrToBytes(const std::string& text, unsigned char** outBuffer, int* outSize)
{
    if (!outBuffer || !outSize)
        return false;
    // Letters beyond F are kept too, so that "12GH34" is refused at the digit check instead of
    // decoding to 12 34.
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (IsAsciiAlnum(c))
            digits += c;
    // The size travels as an int: a text that decodes to more is refused.
    if (digits.empty() || digits.size() % 2 != 0 || digits.size() / 2 > size_t(INT_MAX))
        return false;
    // At least 1 here, since empty text was refused above.
    const size_t size = digits.size() / 2;
    auto* buffer = static_cast<unsigned char*>(std::malloc(size));
    if (!buffer)
        return false;
    for (size_t i = 0; i < size; ++i)
    {
        const int hi = HexValue(digits[2 * i]);
        const int lo = HexValue(digits[2 * i + 1]);
        if (hi < 0 || lo < 0)
        {
            std::free(buffer);
            return false;
        }
        // The caller's pointers are written only after the last pair has decoded, so a failure
        // leaves them as they were.
        buffer[i] = static_cast<unsigned char>((hi << 4) | lo);
    }
    *outBuffer = buffer;
    *outSize = int(size);
    return true;
}
