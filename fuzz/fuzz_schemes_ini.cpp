// The user's display schemes ("schemes.ini"). What is read is written back;
// reading and writing that again must give the same text.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "FuzzSupport.h"
#include "app/SchemesFile.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

using m4tr::fuzz::Fail;

namespace
{
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Loads the file into fresh schemes and writes them back; the written text.
std::string LoadAndSave(const std::string& path)
{
    SettingsTree().DeleteItemA("Display");
    LoadSchemesIni();
    // Saved as a new file: replacing one waits for the disk on some file
    // systems, which would rule the pace.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    SaveSchemesIni();
    return ReadText(path);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = []
    {
        m4tr::fuzz::Init();
        const std::string iniDir = (m4tr::fuzz::WorkDir() / "ini").string();
        return VARS_RegisterDataTypes() && SetAppValue("Paths.M4TR.IniDir", VarID_string, &iniDir);
    }();
    if (!ready)
        Fail("the settings cannot be set up");

    const std::string path = m4tr::fuzz::WriteInput("ini/schemes.ini", data, size);
    const std::string first = LoadAndSave(path);
    if (LoadAndSave(path) != first)
        Fail("the schemes written from a written file differ from it");
    SettingsTree().DeleteItemA("Display");
    return 0;
}
