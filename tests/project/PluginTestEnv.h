#pragma once
// Our own plug-ins, as built, loaded through the extension manager into a
// test's temporary folders: copied into a fresh extensions folder, listed
// enabled in the application settings and loaded. Unload() deletes the
// project first (its maps may save through a plug-in), then the plug-ins and
// the settings trees they filled.
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/CExtManager.h"
#include "support/BuildDirs.h"
#include "host/FunctionCalls.h"
#include "project/CMapGroup.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace m4tr::test
{
#if defined(__SANITIZE_THREAD__)
// The thread checker leaves the toolkit's libraries unwatched
// (tests/tsan.supp) and stops the program when one of them is unloaded; a
// plug-in with windows brings them in and would take them along when it is
// unloaded, so the system libraries stay mapped once loaded.
inline int KeepSystemLibraryMapped(dl_phdr_info* info, size_t, void*)
{
    const std::string name = info->dlpi_name ? info->dlpi_name : "";
    if (name.starts_with("/lib/") || name.starts_with("/usr/lib/"))
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
#endif

class LoadedPlugins
{
public:
    static std::filesystem::path Built(const std::string& name)
    {
        return m4tr::test::PluginForTests(name);
    }
    // The first of the plug-ins that is not built, or "".
    static std::string Missing(std::initializer_list<std::string> names)
    {
        for (const std::string& name : names)
            if (!std::filesystem::exists(Built(name)))
                return Built(name).string();
        return "";
    }

    // Loads the plug-ins with root as the folder for the extension and ini
    // folders. The host types must be registered. functions: the host
    // functions the manager registers (null: the program's).
    ::testing::AssertionResult Load(const std::filesystem::path& root, std::initializer_list<std::string> names,
                                    const CHostFnTable* functions = nullptr)
    {
        if (!VARS_RegisterFileConfigType())
            return ::testing::AssertionFailure() << "file config type";
        const std::filesystem::path ext = root / "ext";
        const std::filesystem::path ini = root / "ini";
        std::filesystem::create_directories(ext);
        std::filesystem::create_directories(ini);
        const std::string extText = ext.string(), iniText = ini.string();
        if (!SetAppValue("Paths.M4TR.ExtDir", VarID_string, &extText) ||
            !SetAppValue("Paths.M4TR.IniDir", VarID_string, &iniText))
            return ::testing::AssertionFailure() << "paths";
        m_Manager = std::make_unique<CExtManager>(functions ? *functions : HOSTFN_ProgramTable());
        m_Manager->RegisterHostFunctions();
        for (const std::string& name : names)
        {
            const std::string file = name + "_x64.qel";
            std::filesystem::copy_file(Built(name), ext / file);
            const bool enable = true;
            if (!SetAppValue(("Extensions.DllInfo." + name + ".FileName").c_str(), VarID_string, &file) ||
                !SetAppValue(("Extensions.DllInfo." + name + ".EnableFlag").c_str(), VarID_bool, &enable))
                return ::testing::AssertionFailure() << "settings of " << name;
            if (!m_Manager->LoadDLL(name.c_str()))
                return ::testing::AssertionFailure() << "cannot load " << name;
        }
#if defined(__SANITIZE_THREAD__)
        dl_iterate_phdr(KeepSystemLibraryMapped, nullptr);
#endif
        return ::testing::AssertionSuccess();
    }

    CExtManager* Manager() { return m_Manager.get(); }

    // restore: the function registry to install before the manager goes (it
    // may be the registry in use); null keeps the one in use.
    void Unload(IFunctionRegistry* restore = nullptr)
    {
        Project_DeleteAppMapGroup();
        CVarList& tree = SettingsTree();
        const int maps = tree.FindItemA("Qelmite");
        if (maps >= 0)
            tree.DeleteItemI(maps);
        if (m_Manager)
        {
            if (restore)
                SetFunctionRegistry(restore);
            m_Manager->ShutdownDlls();
            m_Manager->ReleaseDlls();
            m_Manager.reset();
        }
        for (const char* name : {"Formats", "Extensions", "Local"})
        {
            const int index = tree.FindItemA(name);
            if (index >= 0)
                tree.DeleteItemI(index);
        }
    }

private:
    std::unique_ptr<CExtManager> m_Manager;
};
// The project settings of alpha maps with one image "Alpha_1" of four
// layers per image and one layer textured with texFile, as the engine exports
// read them.
inline void SetOneTexturedAlphaLayer(CProjectSettings& settings, const std::string& texFile)
{
    const bool yes = true;
    const int one = 1;
    const int four = 4;
    ASSERT_TRUE(settings.Set("Ops.GenAlpha", VarID_bool, &yes));
    ASSERT_TRUE(settings.Set("Alpha.HiResRatio", VarID_int, &one));
    ASSERT_TRUE(settings.Set("Alpha.LayerCount", VarID_int, &one));
    ASSERT_TRUE(settings.Set("Alpha.nAlphasPerImage", VarID_int, &four));
    ASSERT_TRUE(settings.Set("Alpha.Images.Alpha_1.Layer 1.TexFile", VarID_string, &texFile));
}

} // namespace m4tr::test
