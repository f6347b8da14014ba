#pragma once
// The program's state for the plug-in benchmarks, in a temporary folder:
// types registered, settings paths, an event log kept to its file, the
// extension manager with the host interface, a stand-in of the script
// plug-in's runner for the SDK's one-line-script services, and the given
// plug-ins loaded from their own extensions folder, as the program loads
// them.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "base/ILogViewSink.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "host/FunctionCalls.h"
#include "host/HostMapsShell.h"
#include "host/HostShell.h"
#include "maps/MapsRegister.h"
#include "maps/MapsShell.h"
#include "project/calllist/HostFn_Common.h"
#include "project/model/ProjectHostShell.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

namespace bench_plugins
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

class ExpandState : public CHostMapsShell
{
  public:
    bool GetCompactorState(int& state) override
    {
        state = 1;
        return true;
    }
};

// The log file is enough: no event log window here.
class QuietLogView : public ILogViewSink
{
  public:
    void AddErrorStr(const std::string&) override {}
};

// Each one-line script the SDK's services send is a host function called
// by name without arguments.
inline bool RunOneLine(CVar* pRval, CVar* pArgs)
{
    std::string script;
    if (!pArgs || !pArgs->GetList() || !pArgs->GetList()->GetItemValueA("ScriptStr", VarID_string, &script))
        return false;
    script.erase(script.find_last_not_of("\r\n ") + 1);
    IQelFunc* pFunc = FN_GetQelFunc(script.c_str());
    return pFunc && pFunc->CallFunction(nullptr, pRval);
}

class PluginHost
{
  public:
    // tag names the temporary folder; plugins are loaded in this order.
    PluginHost(const char* tag, std::initializer_list<const char*> plugins)
    {
        m_Root = fs::temp_directory_path() / (std::string("m4tr-bench-") + tag + "-" + std::to_string(::getpid()));
        for (const char* sub : {"ext", "ini", "logs", "temp"})
            fs::create_directories(m_Root / sub);
        InstallMapsShell(&m_Expand);
        // Scripts (the plug-ins' temporary-folder services) run through the
        // host's script runner, which finds the stand-in by name.
        InstallHostShell(&m_HostShell);
        SetFunctionRegistry(&Manager);
        fs::permissions(m_Root / "temp", fs::perms::owner_all);
        CProgramState& state = ProgramState();
        state.ExeDir = m_Root.string();
        state.UserlandDir = (m_Root / "user").string();
        state.TempDir = (m_Root / "temp").string();
        CEventLog& log = EventLog();
        log.LogDir = (m_Root / "logs").string();
        log.LogView = &m_LogView;
        // Binding reports the host functions not built yet: to the log, not
        // to the console.
        if (!log.InitLogFile())
            return;
        static const bool registered = VARS_RegisterDataTypes() && HOST_RegisterTypes() &&
                                       VARS_RegisterFileConfigType() && VARS_RegisterSelectorTypes() &&
                                       MAPS_RegisterTypes() && PROJECT_RegisterHostFunctions();
        if (!registered)
            return;
        const std::string ext = (m_Root / "ext").string();
        const std::string ini = (m_Root / "ini").string();
        if (!SetAppValue("Paths.M4TR.ExtDir", VarID_string, &ext) || !SetAppValue("Paths.M4TR.IniDir", VarID_string, &ini))
            return;
        Manager.RegisterHostFunctions();
        CVar proto;
        if (!proto.Create(VarID_varlist, "Args") || !proto.GetList()->Create(VarID_string, "ScriptStr") ||
            !proto.GetList()->Create(VarID_hvar, "hOptions") ||
            !Manager.LoadQelFuncLocal(&RunOneLine, "QelScript.RunScript2", VarID_void, &proto))
            return;
        for (const char* plugin : plugins)
        {
            const std::string file = std::string(plugin) + "_x64.qel";
            const std::string info = std::string("Extensions.DllInfo.") + plugin;
            const bool enable = true;
            std::error_code ec;
            fs::copy_file(fs::path(M4TR_EXTENSIONS_BUILD_DIR) / file, m_Root / "ext" / file,
                          fs::copy_options::overwrite_existing, ec);
            if (ec || !SetAppValue((info + ".FileName").c_str(), VarID_string, &file) ||
                !SetAppValue((info + ".EnableFlag").c_str(), VarID_bool, &enable) || !Manager.LoadDLL(plugin))
                return;
        }
        m_Ready = true;
    }
    ~PluginHost()
    {
        Manager.ShutdownDlls();
        Manager.ReleaseDlls();
        SettingsTree().DeleteAll();
        EventLog().LogFileReady = false;
        EventLog().LogView = nullptr;
        InstallMapsShell(nullptr);
        InstallHostShell(nullptr);
        SetFunctionRegistry(nullptr);
        std::error_code ec;
        fs::remove_all(m_Root, ec);
    }
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    bool Ready() const { return m_Ready; }
    const fs::path& Root() const { return m_Root; }
    // What the host reported, for a run that failed.
    void PrintLog() const
    {
        std::ifstream in(m_Root / "logs" / "log.txt", std::ios::binary);
        std::cerr << std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    CExtManager Manager;

  private:
    fs::path m_Root;
    ExpandState m_Expand;
    QuietLogView m_LogView;
    CProjectHostShell m_HostShell;
    bool m_Ready = false;
};
} // namespace bench_plugins
