#pragma once
// The import plug-ins loaded through the extension manager into a project
// test, with the HFF plug-in for the mosaics' tiles and a stand-in of the
// script plug-in's runner for the SDK's one-line-script services.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "PluginTestEnv.h"
#include "ScriptRunnerStandIn.h"
#include "ProjectTestEnv.h"
#include "app/ServiceTypes.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "project/calllist/HostFn_Common.h"
#include "vars/VarFactory.h"

namespace m4tr::test
{
class ImportPluginTest : public ProjectTest
{
  protected:
    // plugins: the import plug-ins this test needs.
    void LoadPlugins(std::initializer_list<std::string> plugins)
    {
        std::vector<std::string> names = {"M4TRio_HFF"};
        names.insert(names.end(), plugins.begin(), plugins.end());
        for (const std::string& name : names)
            if (const std::string missing = LoadedPlugins::Missing({name}); !missing.empty())
                GTEST_SKIP() << "the plug-in " << name << " is not built: " << missing;
        static const bool types = VARFAC_IsTypeRegistered(VarID_ExtDLL) || HOST_RegisterTypes();
        static const bool functions = PROJECT_RegisterHostFunctions();
        // The plug-ins add menu items, which need the menu option type.
        static const bool services = VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes();
        ASSERT_TRUE(types && functions && services);
        ASSERT_TRUE(LoadList(names));
        // The host's own calls by name (the script runner) reach the plug-ins.
        ScriptRegistry() = Plugins.Manager();
        SetFunctionRegistry(Plugins.Manager());
        // The one-line scripts run through a stand-in of the script plug-in's
        // runner: these tests need no script plug-in with its resources folder.
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_string, "ScriptStr"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_hvar, "hOptions"));
        ASSERT_NE(Plugins.Manager()->LoadQelFuncLocal(&RunOneLineScript, "QelScript.RunScript2", VarID_void, &proto),
                  nullptr);
        ASSERT_TRUE(Group().InitMapList());
        // The program's temporary folder is private to the user.
        const std::filesystem::path temp = Env.Env.Root() / "temp";
        std::filesystem::create_directories(temp);
        std::filesystem::permissions(temp, std::filesystem::perms::owner_all);
        ProgramState().TempDir = temp.string();
    }
    void TearDown() override
    {
        Plugins.Unload(&Registry);
        ProjectTest::TearDown();
    }

    LoadedPlugins Plugins;

  private:
    ::testing::AssertionResult LoadList(const std::vector<std::string>& names)
    {
        switch (names.size())
        {
        case 2: return Plugins.Load(Env.Env.Root(), {names[0], names[1]});
        case 3: return Plugins.Load(Env.Env.Root(), {names[0], names[1], names[2]});
        case 4: return Plugins.Load(Env.Env.Root(), {names[0], names[1], names[2], names[3]});
        case 5: return Plugins.Load(Env.Env.Root(), {names[0], names[1], names[2], names[3], names[4]});
        default: return ::testing::AssertionFailure() << "unexpected plug-in count";
        }
    }
};
} // namespace m4tr::test
