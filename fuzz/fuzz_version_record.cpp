// The version record of a plug-in file, read from its ELF section headers as
// the extension manager reads it before loading the plug-in. Every read must
// stay inside the file, and a record that is found has a terminated date.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "platform/VersionInfo.h"

using m4tr::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    m4tr::fuzz::Init();
    const std::string path = m4tr::fuzz::WriteInput("plugin_x64.qel", data, size);
    platform::FileVersion version;
    const platform::VersionReadResult result = platform::ReadFileVersion(path, version);
    if (result == platform::VersionReadResult::CannotReadFile && size > 0)
        Fail("a readable file was reported unreadable");
    if (result == platform::VersionReadResult::Ok)
    {
        if (version.BuildDate.size() >= sizeof(platform::VersionRecord::BuildDate))
            Fail("the build date is longer than its field");
        // The record found is one the file holds.
        const void* magic = ::memmem(data, size, platform::kVersionMagic, sizeof(platform::kVersionMagic));
        if (!magic)
            Fail("a record was found in a file without its magic");
    }
    return 0;
}
