#pragma once
// The plug-in SDK in a temporary user environment with the real plug-in host:
// a fresh settings tree, an open event log, a message-box recorder and one
// extension manager with the host interface registered.
//
// Two ways to reach the SDK:
//  - in process: the copy of the SDK linked into this test binary binds to
//    the host as the plug-in "SdkTest" would (a plug-in record without a
//    library), so proxies and wrappers run against the real host functions;
//  - as plug-ins: SdkProbe and M4TRio_HFF are copied into the extensions
//    folder and loaded by the extension manager, each with its own binding.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/BuildDirs.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "host/HostFunctionTable.h"
#include "host/HostMapsShell.h"
#include "maps/MapsShell.h"
#include "support/LogEnv.h"
#include "support/TestMapsShell.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace sdk_test
{
namespace fs = std::filesystem;

bool RegisterTypesOnce();

// The name of the in-process plug-in.
inline constexpr const char* kInProcessName = "SdkTest";

class SdkEnv
{
  public:
    SdkEnv();
    ~SdkEnv();
    SdkEnv(const SdkEnv&) = delete;
    SdkEnv& operator=(const SdkEnv&) = delete;

    // Registers the host interface and binds the in-process SDK to it.
    bool BindInProcess();
    // The in-process plug-in's record variable (its hID).
    CVar* InProcessID() const { return m_pID; }
    // The real finder of the host.
    qelFindFuncProc HostFinder();

    // Copies a built plug-in into the extensions folder as "<name>_x64.qel"
    // and lists it in "Extensions.DllInfo".
    void Install(const fs::path& built, const std::string& name);
    // Installs and loads a plug-in; false when the manager refuses it.
    bool Load(const fs::path& built, const std::string& name);
    static fs::path ProbePlugin() { return m4tr::test::BinaryDir() / "tests" / "sdk_plugins" / "SdkProbe_x64.qel"; }
    static fs::path HffPlugin() { return m4tr::test::ExtensionsBuildDir() / "M4TRio_HFF_x64.qel"; }

    // A variable of the settings tree at a dotted path, or null.
    static CVar* Var(const std::string& path);
    // A new variable of the type at "Test.<name>".
    static CVar* NewVar(VarID id, const std::string& name);

    std::string LogText() const { return Log.ReadEntries(); }
    std::vector<std::string> Errors() const { return Log.LogView.Texts(); }
    // Error reports since the last ClearReports.
    size_t ErrorCount() const { return Errors().size() - m_ErrorsCleared; }
    bool HasError(const std::string& text) const;
    size_t CountErrors(const std::string& text) const;
    bool ErrorContains(const std::string& part) const;
    std::vector<std::string> BoxTexts() const;
    void ClearReports();

    fs::path Root() const { return Log.Env.Root(); }

    m4tr::test::LogEnv Log;
    fs::path ExtDir;
    // The host functions this test provides, and the manager that registers
    // them.
    CHostFnTable Functions;
    CExtManager Manager{Functions};
    // The format lists' tile formats and the expand state.
    m4tr::test::TestMapsShell<CHostMapsShell> Maps;

  private:
    CVar* m_pID = nullptr;
    size_t m_ErrorsCleared = 0;
};
} // namespace sdk_test
