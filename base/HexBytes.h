#pragma once
// Byte buffers as text of hexadecimal digits, as settings files store them.
#include <string>

// Two upper-case digits per byte, no separators. False (and empty text) for a
// null buffer or a count below 1.
[[nodiscard]] bool BytesToHexStr(const void* bytes, int count, std::string& out);
// Decodes the letters and digits of the text in pairs, skipping everything
// else (spaces, line breaks). On success *outBuffer is a new buffer from
// malloc that the caller releases with free(). On failure nothing is returned.
[[nodiscard]] bool HexStrToBytes(const std::string& text, unsigned char** outBuffer, int* outSize);
