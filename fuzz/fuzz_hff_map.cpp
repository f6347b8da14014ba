// HFF map files, loaded through the plug-in into a map variable. A load
// writes the file's layout into the format record; the record's options are
// put back after every input.
#include <cstdint>
#include <string>

#include "HffSetup.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"

using m4tr::fuzz::Fail;

namespace
{
// Get and Set must keep the same names, type ids and member types, because a value goes through an
// untyped pointer and only the id tells the record what it points at.
struct Options
{
    int DataSize = 0;
    int TileSize = 0;
    bool FloatFlag = false;

    // Reading stops at the first option that fails and leaves the later members at their defaults,
    // so the values count only when this returns true.
    bool Get(const CFileConfig& record)
    {
        return record.GetOptionValue("DataSize", VarID_int, &DataSize) &&
               record.GetOptionValue("TileSize", VarID_int, &TileSize) &&
               record.GetOptionValue("FloatFlag", VarID_bool, &FloatFlag);
    }
    // A failure part-way leaves the options before it already written to the record.
    bool Set(CFileConfig& record) const
    {
        return record.SetOptionValue("DataSize", VarID_int, &DataSize) &&
               record.SetOptionValue("TileSize", VarID_int, &TileSize) &&
               record.SetOptionValue("FloatFlag", VarID_bool, &FloatFlag);
    }
};

CVar* g_pRecord = nullptr;
// Read once, before any input is loaded, and not changed afterwards, so each input starts from the
// same options.
Options g_Initial;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_pRecord = m4tr::fuzz::SetupHff();
    if (!g_pRecord || !g_Initial.Get(*FileConfigOf(g_pRecord)))
        Fail("the HFF plug-in cannot be loaded");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFileConfig& record = *FileConfigOf(g_pRecord);

    const std::string path = m4tr::fuzz::WriteInput("hff/in.hff", data, size);
    CVar* pMapVar = nullptr;
    if (!SettingsTree().CreateEx(VarID_map, "Fuzz.Map", &pMapVar) || !pMapVar)
        Fail("a map variable cannot be created");
    // A refused file is a normal outcome and skips the checks; only a load that reports success
    // must leave pixels.
    if (FORMAT_LoadMapFile(record, pMapVar, path.c_str(), 20, g_pRecord, false, false))
    {
        const auto* pMap = static_cast<const CMapWrap*>(pMapVar->GetDataPtr());
        if (!pMap || !pMap->IsInitialised() || pMap->GetWidth() < 1 || pMap->GetHeight() < 1)
            Fail("a file was loaded into a map without pixels");
    }
    // Deleting the parent takes "Fuzz.Map" with it, so pMapVar must not be used from here on.
    SettingsTree().DeleteItemA("Fuzz");
    // This runs after a refused load as well, since a load may fail after it has changed the
    // record.
    if (!g_Initial.Set(record))
        Fail("the record's options cannot be put back");
    return 0;
}
