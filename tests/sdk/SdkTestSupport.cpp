/*
 * Prepares the shared host state for one SDK test and clears it afterwards. The constructor
 * empties the settings tree and points the program's folders into a temporary root. A test then
 * calls BindInProcess for the linked-in SDK or Load for a built plug-in, and both register the
 * host functions first. The settings tree, program state and maps shell are shared by the whole
 * process, so two environments must not be alive together. Error queries look only at reports
 * after the mark set by ClearReports.
 */
#include "SdkTestSupport.h"

#include "base/ProgramState.h"
#include "host/CQelFunc.h"
#include "maps/MapsRegister.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"
#include "host/CExtDLL.h"

namespace sdk_test
{
bool RegisterTypesOnce()
{
    // The static runs the registrations once per process, and later calls return the same result.
    // With "&& ok" on the right, each registration runs even after an earlier one failed.
    static const bool done = []
    {
        bool ok = VARS_RegisterDataTypes();
        ok = HOST_RegisterTypes() && ok;
        ok = VARS_RegisterFileConfigType() && ok;
        ok = VARS_RegisterSelectorTypes() && ok;
        ok = MAPS_RegisterTypes() && ok;
        return ok;
    }();
    return done;
}

SdkEnv::SdkEnv()
{
    EXPECT_TRUE(RegisterTypesOnce());
    EXPECT_TRUE(Log.Opened());
    SettingsTree().DeleteAll();
    ProgramState().DebugPluginNames = false;
    ProgramState().TempDir = (Root() / "temp" / "M4TR").string();
    // The shell is a member of this object, so the destructor has to uninstall it before the
    // member is destroyed.
    InstallMapsShell(&Maps);
    ExtDir = Root() / "ext";
    const fs::path iniDir = Root() / "ini";
    fs::create_directories(ExtDir);
    fs::create_directories(iniDir);
    ProgramState().ExeDir = Root().string();
    ProgramState().UserlandDir = (Root() / "user").string();
    const std::string ext = ExtDir.string();
    const std::string ini = iniDir.string();
    EXPECT_TRUE(SetAppValue("Paths.M4TR.ExtDir", VarID_string, &ext));
    EXPECT_TRUE(SetAppValue("Paths.M4TR.IniDir", VarID_string, &ini));
}

SdkEnv::~SdkEnv()
{
    // The SDK lets go of the host while the manager still exists, and plug-ins are shut down
    // before release. The tree is emptied after that, since it holds the plug-in records,
    // including the one behind m_pID.
    qelUnloadAPI();
    Manager.ShutdownDlls();
    Manager.ReleaseDlls();
    InstallMapsShell(nullptr);
    SettingsTree().DeleteAll();
    ProgramState().DebugPluginNames = false;
}

qelFindFuncProc SdkEnv::HostFinder()
{
    Manager.RegisterHostFunctions();
    // The lookup works only after the registration above. The result may be null, which
    // BindInProcess checks.
    return reinterpret_cast<qelFindFuncProc>(Manager.GetFuncHandle("app.GetFuncHandle"));
}

bool SdkEnv::BindInProcess()
{
    qelFindFuncProc finder = HostFinder();
    if (!finder)
        return false;
    const std::string handlePath = std::string("Extensions.DllHandles.") + kInProcessName;
    void* pData = nullptr;
    // The first call creates the record; the second fetches the variable around it, whose address
    // serves as the plug-in's handle.
    if (!SettingsTree().CreateDataEx(VarID_ExtDLL, handlePath.c_str(), &pData) ||
        !SettingsTree().GetItemA(handlePath.c_str(), &m_pID))
        return false;
    // Formats are listed in the plug-in's entry of the plug-in list.
    const std::string infoPath = std::string("Extensions.DllInfo.") + kInProcessName + ".FileName";
    const std::string file = std::string(kInProcessName) + "_x64.qel";
    if (!SetAppValue(infoPath.c_str(), VarID_string, &file))
        return false;
    return qelInitAPI(finder, ToHandle(m_pID));
}

// For "SdkProbe" this lists "SdkProbe_x64.qel" under Extensions.DllInfo.SdkProbe. An older copy is
// overwritten, and a failed copy throws.
void SdkEnv::Install(const fs::path& built, const std::string& name)
{
    const fs::path target = ExtDir / (name + "_x64.qel");
    fs::copy_file(built, target, fs::copy_options::overwrite_existing);
    const std::string path = "Extensions.DllInfo." + name;
    const std::string file = name + "_x64.qel";
    const bool enable = true;
    EXPECT_TRUE(SetAppValue((path + ".FileName").c_str(), VarID_string, &file));
    EXPECT_TRUE(SetAppValue((path + ".EnableFlag").c_str(), VarID_bool, &enable));
}

bool SdkEnv::Load(const fs::path& built, const std::string& name)
{
    Manager.RegisterHostFunctions();
    Install(built, name);
    return Manager.LoadDLL(name.c_str());
}

CVar* SdkEnv::Var(const std::string& path)
{
    CVar* pVar = nullptr;
    return SettingsTree().GetItemA(path.c_str(), &pVar) ? pVar : nullptr;
}

CVar* SdkEnv::NewVar(VarID id, const std::string& name)
{
    const std::string path = "Test." + name;
    CVar* pVar = nullptr;
    return SettingsTree().CreateEx(id, path.c_str(), &pVar) ? pVar : nullptr;
}

bool SdkEnv::HasError(const std::string& text) const
{
    return CountErrors(text) > 0;
}

size_t SdkEnv::CountErrors(const std::string& text) const
{
    const auto errors = Errors();
    size_t n = 0;
    // Compares whole reports, so the text is given without the closing line break.
    for (size_t i = m_ErrorsCleared; i < errors.size(); ++i)
        if (errors[i] == text + "\r\n")
            ++n;
    return n;
}

bool SdkEnv::ErrorContains(const std::string& part) const
{
    const auto errors = Errors();
    for (size_t i = m_ErrorsCleared; i < errors.size(); ++i)
        if (errors[i].find(part) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> SdkEnv::BoxTexts() const
{
    return Log.Boxes.Texts();
}

void SdkEnv::ClearReports()
{
    // Moves the mark without deleting anything: after five reports, queries start at index 5. The
    // message boxes are really cleared.
    m_ErrorsCleared = Errors().size();
    Log.Boxes.Clear();
}
} // namespace sdk_test
