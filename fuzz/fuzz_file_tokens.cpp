// The token reader of the plain-text files: blank-separated tokens with
// double quotes, and text up to a delimiter. The first byte picks the
// reading and the delimiters; the readers must account for every byte they
// consume and end at the end of the file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "base/FileTokens.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    std::FILE* file = ::fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
    if (!file)
        Fail("fmemopen failed");
    // The delimiters the batch file reader uses, or one taken from the input.
    const char batchDelims[] = ":\n\r";
    const char ownDelim[] = {static_cast<char>(mode >> 2)};
    size_t total = 0;
    std::string token;
    for (;;)
    {
        int consumed = 0;
        switch (mode & 3)
        {
        case 0:
        case 1:
            consumed = M4TRio_fread_str(file, token);
            break;
        case 2:
            consumed = M4TRio_fread_delim(file, token, batchDelims, 3);
            break;
        default:
            consumed = M4TRio_fread_delim(file, token, ownDelim, 1);
            break;
        }
        if (consumed < 0 || token.size() > static_cast<size_t>(consumed))
            Fail("a token is longer than the bytes consumed for it");
        total += static_cast<size_t>(consumed);
        if (static_cast<long>(total) != std::ftell(file))
            Fail("the bytes consumed do not match the position in the file");
        if (consumed == 0)
            break;
    }
    if (total != size - 1)
        Fail("reading stopped before the end of the file");
    std::fclose(file);
    return 0;
}
