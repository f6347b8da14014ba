#pragma once
// Window tests of plug-ins in a project: the plug-ins loaded as the program
// loads them, the program's local settings and presets (where plug-ins keep
// their choices), a private temporary folder, a resources folder and the
// plug-ins' function registry; all undone at the end.
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "DialogTestSupport.h"
#include "../project/PluginTestEnv.h"
#include "base/ProgramState.h"
#include "host/FunctionCalls.h"
#include "host/HostMapsShell.h"
#include "host/HostShell.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectHostShell.h"
#include "support/PluginHostServices.h"
#include "support/TestMapsShell.h"
#include "vars/SettingsTree.h"

namespace m4tr::test
{
class PluginProjectDialogTest : public DialogTest
{
  protected:
    void SetUp() override { DialogTest::SetUp(); }
    // Skips the test when one of the plug-ins is not built; else loads them
    // in this order into a new project that the plug-ins see through host.
    void StartPluginProject(std::initializer_list<std::string> plugins, CProjectHostShell& host)
    {
        for (const std::string& name : plugins)
        {
            if (const std::string missing = LoadedPlugins::Missing({name}); !missing.empty())
                GTEST_SKIP() << "the plug-in " << name << " is not built: " << missing;
        }
        ASSERT_TRUE(RegisterPluginHostServices());
        ProgramState().TempDir = MakePrivateTempDir(Env->Env.Root()).string();
        for (const char* root : {"Local", "Presets"})
        {
            CVar* pRoot = nullptr;
            if (!SettingsTree().GetItemA(root, &pRoot))
            {
                ASSERT_TRUE(SettingsTree().Create(VarID_varlist, root, &pRoot));
            }
        }
        // The script plug-in starts from the resources folder.
        Resources = (Env->Env.Root() / "resources").string();
        std::filesystem::create_directories(Resources);
        ASSERT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &Resources));
        m_Project = std::make_unique<ScopedProject>();
        m_Maps.Project = true;
        InstallMapsShell(&m_Maps);
        InstallHostShell(&host);
        ASSERT_TRUE(Plugins.Load(Env->Env.Root(), plugins));
        m_PreviousRegistry = GetFunctionRegistry();
        SetFunctionRegistry(Plugins.Manager());
        ASSERT_TRUE(m_Project->Group().InitMapList());
        ASSERT_TRUE(m_Project->Group().InitGroup());
    }
    // True when the test goes on after StartPluginProject.
    bool Started() const { return !IsSkipped() && !HasFatalFailure(); }
    void TearDown() override
    {
        if (m_PreviousRegistry)
            SetFunctionRegistry(m_PreviousRegistry);
        m_PreviousRegistry = nullptr;
        Plugins.Unload();
        InstallMapsShell(nullptr);
        InstallHostShell(nullptr);
        m_Project.reset();
        for (const char* root : {"Local", "Presets"})
            SettingsTree().DeleteItemA(root);
        DialogTest::TearDown();
    }

    LoadedPlugins Plugins;
    std::string Resources;
    std::unique_ptr<ScopedProject> m_Project;

  private:
    IFunctionRegistry* m_PreviousRegistry = nullptr;
    TestMapsShell<CHostMapsShell> m_Maps;
};
} // namespace m4tr::test
