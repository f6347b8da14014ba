#pragma once
// The HFF plug-in loaded through the extension manager from an extensions
// folder in the work folder, as the program loads it, for the targets that
// read HFF files through it. Header-only, because only targets that link the
// plug-in host use it.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/HostMapsShell.h"
#include "maps/MapsRegister.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

namespace m4tr::fuzz
{
// The format records' tile formats; mosaics may grow.
class HffMapsShell final : public CHostMapsShell
{
  public:
    bool GetCompactorState(int& state) override
    {
        state = 1;
        return true;
    }
};

// The height-field record of the plug-in; null when it cannot be loaded.
// The targets call it from LLVMFuzzerInitialize, so that the fuzzer counts
// the plug-in's code, loaded with it, from the start.
inline CVar* SetupHff()
{
    Init();
    bool ok = VARS_RegisterDataTypes() && VARS_RegisterFileConfigType() && VARS_RegisterSelectorTypes() &&
              HOST_RegisterTypes() && MAPS_RegisterTypes();
    ProgramState().TempDir = (WorkDir() / "temp" / "M4TR").string();
    ProgramState().ExeDir = WorkDir().string();
    ProgramState().UserlandDir = (WorkDir() / "user").string();
    static HffMapsShell shell;
    InstallMapsShell(&shell);
    const std::filesystem::path extDir = WorkDir() / "ext";
    std::filesystem::create_directories(extDir);
    std::filesystem::create_directories(WorkDir() / "ini");
    std::filesystem::copy_file(M4TR_HFF_PLUGIN_FILE, extDir / "M4TRio_HFF_x64.qel",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string ext = extDir.string();
    const std::string ini = (WorkDir() / "ini").string();
    const std::string file = "M4TRio_HFF_x64.qel";
    const bool enable = true;
    ok = ok && SetAppValue("Paths.M4TR.ExtDir", VarID_string, &ext) &&
         SetAppValue("Paths.M4TR.IniDir", VarID_string, &ini) &&
         SetAppValue("Extensions.DllInfo.M4TRio_HFF.FileName", VarID_string, &file) &&
         SetAppValue("Extensions.DllInfo.M4TRio_HFF.EnableFlag", VarID_bool, &enable);
    static CExtManager manager;
    manager.RegisterHostFunctions();
    if (!ok || !manager.LoadDLL("M4TRio_HFF"))
        return nullptr;
    CVar* pRecord = nullptr;
    return SettingsTree().GetItemA("Formats.Project maps.Heightfield.HFF (M4TR)", &pRecord) &&
                   FileConfigOf(pRecord)
               ? pRecord
               : nullptr;
}
} // namespace m4tr::fuzz
