#pragma once
// The plug-in host in a temporary user environment: a fresh settings tree, an
// open event log, a message-box recorder, an extensions folder and one
// extension manager. Test plug-ins (built beside the tests) are copied into
// the extensions folder under the names a test wants.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

#include "base/ProgramState.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "host/CQelFunc.h"
#include "host/HostFunctionTable.h"
#include "host/HostMapsShell.h"
#include "maps/MapsRegister.h"
#include "maps/MapsShell.h"
#include "support/BuildDirs.h"
#include "support/LogEnv.h"
#include "support/TestMapsShell.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace host_test
{
namespace fs = std::filesystem;

// Object types of subsystems that are not part of these tests: the host's
// prototypes name them, so they need to exist.
inline void* NewStandIn()
{
    return new char[1];
}
inline void FreeStandIn(void* p)
{
    delete[] static_cast<char*>(p);
}

// The maps' shell of the host tests: the format lists' tile formats and the
// expand state; tests may give it a project for mip-maps.
inline m4tr::test::TestMapsShell<CHostMapsShell>& HostTestMapsShell()
{
    static m4tr::test::TestMapsShell<CHostMapsShell> shell;
    return shell;
}

inline bool RegisterTypesOnce()
{
    static const bool done = [] {
        bool ok = HOST_RegisterTypes();
        ok = VARS_RegisterFileConfigType() && ok;
        ok = VARS_RegisterSelectorTypes() && ok;
        ok = MAPS_RegisterTypes() && ok;
        ok = VARS_RegisterDataTypes() && ok;
        for (VarID id : {VarID_buffer, VarID_climate, VarID_landtype, VarID_maskgen})
        {
            if (VARFAC_IsTypeRegistered(id))
                continue;
            VarTypeOps ops{};
            ops.Create = &NewStandIn;
            ops.Free = &FreeStandIn;
            ok = VARFAC_RegisterType(id, ops) && ok;
        }
        InstallMapsShell(&HostTestMapsShell());
        return ok;
    }();
    return done;
}

class HostEnv
{
public:
    HostEnv()
    {
        EXPECT_TRUE(RegisterTypesOnce());
        EXPECT_TRUE(Log.Opened());
        SettingsTree().DeleteAll();
        ProgramState().DebugPluginNames = false;
        ExtDir = Log.Env.Root() / "ext";
        IniDir = Log.Env.Root() / "ini";
        fs::create_directories(ExtDir);
        fs::create_directories(IniDir);
        ProgramState().ExeDir = Log.Env.Root().string();
        ProgramState().UserlandDir = (Log.Env.Root() / "user").string();
        const std::string ext = ExtDir.string();
        const std::string ini = IniDir.string();
        EXPECT_TRUE(SetAppValue("Paths.M4TR.ExtDir", VarID_string, &ext));
        EXPECT_TRUE(SetAppValue("Paths.M4TR.IniDir", VarID_string, &ini));
    }
    ~HostEnv()
    {
        // A failing test shows what the host reported, which is usually why.
        if (::testing::Test::HasFailure())
            for (std::string e : Errors())
            {
                e.erase(std::remove(e.begin(), e.end(), '\r'), e.end());
                std::cout << "[host report] " << e;
            }
        Manager.ShutdownDlls();
        Manager.ReleaseDlls();
        SettingsTree().DeleteAll();
        ProgramState().DebugPluginNames = false;
    }
    HostEnv(const HostEnv&) = delete;
    HostEnv& operator=(const HostEnv&) = delete;

    static fs::path FixturePath(const std::string& fixture)
    {
        return m4tr::test::BinaryDir() / "tests" / "host_plugins" / (fixture + "_x64.qel");
    }
    // Copies the fixture into the extensions folder as "<name>_x64.qel".
    fs::path Copy(const std::string& fixture, const std::string& name, const fs::path& subFolder = {})
    {
        const fs::path folder = ExtDir / subFolder;
        fs::create_directories(folder);
        const fs::path target = folder / (name + "_x64.qel");
        fs::copy_file(FixturePath(fixture), target, fs::copy_options::overwrite_existing);
        return target;
    }
    // Copies the fixture and lists it in "Extensions.DllInfo".
    void Install(const std::string& fixture, const std::string& name, bool enable = true)
    {
        Copy(fixture, name);
        const std::string path = "Extensions.DllInfo." + name;
        const std::string file = name + "_x64.qel";
        EXPECT_TRUE(SetAppValue((path + ".FileName").c_str(), VarID_string, &file));
        EXPECT_TRUE(SetAppValue((path + ".EnableFlag").c_str(), VarID_bool, &enable));
    }
    bool EnableFlag(const std::string& name)
    {
        bool value = false;
        EXPECT_TRUE(GetAppValue(("Extensions.DllInfo." + name + ".EnableFlag").c_str(), VarID_bool, &value));
        return value;
    }
    // What the test plug-ins recorded, in order ("<plug-in>:<entry>").
    std::vector<std::string> Calls()
    {
        std::vector<std::string> calls;
        void* pData = nullptr;
        if (!SettingsTree().GetItemDataA("Qelmite.mem.shared.TestCalls", VarID_varlist, &pData))
            return calls;
        auto* pList = static_cast<CVarList*>(pData);
        for (int i = 0; i < pList->nItems(); ++i)
        {
            std::string text;
            if (pList->GetItemValueI(i, VarID_string, &text))
                calls.push_back(text);
        }
        return calls;
    }
    bool Called(const std::string& call)
    {
        const auto calls = Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    std::string LogText() const { return Log.ReadEntries(); }
    // The error reports so far, each ending in "\r\n".
    std::vector<std::string> Errors() const { return Log.LogView.Texts(); }
    bool HasError(const std::string& text) const
    {
        const auto errors = Errors();
        return std::find(errors.begin(), errors.end(), text + "\r\n") != errors.end();
    }
    bool ErrorContains(const std::string& part) const
    {
        for (const std::string& e : Errors())
            if (e.find(part) != std::string::npos)
                return true;
        return false;
    }
    size_t ErrorCount() const { return Errors().size(); }

    m4tr::test::LogEnv Log;
    fs::path ExtDir;
    fs::path IniDir;
    // The host functions this test provides, and the manager that registers
    // them.
    CHostFnTable Functions;
    CExtManager Manager{Functions};
};

// A variable list built in a test: arguments and results of probe calls.
inline CVarList* ListOf(CVar& var)
{
    return var.GetList();
}
} // namespace host_test
