#pragma once
// Map-format plug-ins loaded through the extension manager from an
// extensions folder in the work folder, as the program loads them, for the
// targets that import files through a plug-in. Header-only, because only
// targets that link the plug-in host and the project use it.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "ProjectSetup.h"
#include "ScriptRunnerStandIn.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/FunctionCalls.h"
#include "host/HostShell.h"
#include "project/calllist/HostFn_Common.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

namespace m4tr::fuzz
{
// What the load reported, for the message of a failed check.
inline std::string Reports(const CReportCollector& reports)
{
    std::string text;
    for (const std::string& report : reports.Texts())
        text += "\n" + report;
    return text;
}

inline CExtManager& PluginManager()
{
    static CExtManager manager;
    return manager;
}

// The script plug-in's one-line runner as the SDK's services use it (the
// temporary folder, a new id), the tests' stand-in: the script language
// itself is not what these targets read.
inline bool InstallOneLineScripts()
{
    m4tr::test::ScriptRegistry() = &PluginManager();
    CVar proto;
    return proto.Create(VarID_varlist, "Args") && proto.GetList()->Create(VarID_string, "ScriptStr") &&
           proto.GetList()->Create(VarID_hvar, "hOptions") &&
           PluginManager().LoadQelFuncLocal(&m4tr::test::RunOneLineScript, "QelScript.RunScript2", VarID_void, &proto) !=
               nullptr;
}

// Each plug-in as its name and its built file; false when one cannot be
// loaded. The caller has registered the types and installed its shells.
inline bool LoadPlugins(std::initializer_list<std::pair<const char*, const char*>> plugins)
{
    ProgramState().TempDir = (WorkDir() / "temp" / "M4TR").string();
    ProgramState().ExeDir = WorkDir().string();
    ProgramState().UserlandDir = (WorkDir() / "user").string();
    const std::filesystem::path extDir = WorkDir() / "ext";
    std::filesystem::create_directories(extDir);
    std::filesystem::create_directories(WorkDir() / "ini");
    const std::string ext = extDir.string();
    const std::string ini = (WorkDir() / "ini").string();
    bool ok = SetAppValue("Paths.M4TR.ExtDir", VarID_string, &ext) &&
              SetAppValue("Paths.M4TR.IniDir", VarID_string, &ini);
    CExtManager& manager = PluginManager();
    manager.RegisterHostFunctions();
    // The host's calls by name (the application and project functions a
    // plug-in asks for) go through the manager, as in the program.
    SetFunctionRegistry(&manager);
    for (const auto& [name, built] : plugins)
    {
        const std::string file = std::string(name) + "_x64.qel";
        std::filesystem::copy_file(built, extDir / file, std::filesystem::copy_options::overwrite_existing);
        const bool enable = true;
        const std::string key = std::string("Extensions.DllInfo.") + name;
        ok = ok && SetAppValue((key + ".FileName").c_str(), VarID_string, &file) &&
             SetAppValue((key + ".EnableFlag").c_str(), VarID_bool, &enable) && manager.LoadDLL(name);
    }
    return ok;
}

// What the targets that import a file into a project share: the project as
// the program has it after start-up, the project's host functions, the
// plug-ins, and the SDK's one-line scripts (its project calls run as
// scripts), and the session's temporary folder, where the mosaics a big
// map becomes keep their tiles. A target that answers for the project itself (its settings in a
// list of its own) passes its host shell, installed before the plug-ins load.
inline bool SetupProjectWithPlugins(std::initializer_list<std::pair<const char*, const char*>> plugins,
                                    IHostShell* pHostShell = nullptr)
{
    bool ok = SetupProject() && PROJECT_RegisterHostFunctions();
    if (pHostShell)
        InstallHostShell(pHostShell);
    ok = ok && LoadPlugins(plugins) && InstallOneLineScripts();
    std::string temp;
    return ok && !theApp().GetTempDir(temp, true).empty();
}

// Mosaics leave their tile folders in the temporary folder; it is made
// again, private, when the next one asks for it.
inline void RemoveMosaicTiles()
{
    std::error_code ec;
    std::filesystem::remove_all(WorkDir() / "temp" / "M4TR", ec);
}

// The format record at the path in the settings tree; null when missing.
inline CVar* FormatRecord(const std::string& path)
{
    CVar* pRecord = nullptr;
    return SettingsTree().GetItemA(path.c_str(), &pRecord) && FileConfigOf(pRecord) ? pRecord : nullptr;
}
} // namespace m4tr::fuzz
