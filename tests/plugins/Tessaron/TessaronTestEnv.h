#pragma once
// A project test with the renderer plug-in loaded through the extension
// manager, and the renderer's own code in this process bound to the same
// host as a plug-in of its own ("TessaronTest"), so both the registered
// functions and the classes behind them run against the real host.
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "PluginTestEnv.h"
#include "RendererHostSetup.h"
#include "ProjectTestEnv.h"
#include "host/CExtDLL.h"
#include "host/CQelFunc.h"
#include "app/ServiceTypes.h"
#include "host/HostFunctionTable.h"
#include "project/HostFn_Common.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace tessaron_test
{
class TessaronTest : public m4tr::test::ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        if (const std::string missing = m4tr::test::LoadedPlugins::Missing({"Tessaron"}); !missing.empty())
            GTEST_SKIP() << "the renderer plug-in is not built: " << missing;
        tessaron_test::RegisterRendererHost(Functions);
        if (HasFatalFailure())
            return;
        Resources = MakeResources();
        ASSERT_TRUE(Plugins.Load(Env.Env.Root() / "plugins", {"Tessaron"}, &Functions));
        ASSERT_TRUE(BindInProcess());
    }
    void TearDown() override
    {
        qelUnloadAPI();
        Plugins.Unload();
        ProjectTest::TearDown();
    }

    bool BindInProcess()
    {
        auto finder = reinterpret_cast<qelFindFuncProc>(Plugins.Manager()->GetFuncHandle("app.GetFuncHandle"));
        if (!finder)
            return false;
        const char* path = "Extensions.DllHandles.TessaronTest";
        void* pData = nullptr;
        CVar* pID = nullptr;
        const std::string file = "TessaronTest_x64.qel";
        return SettingsTree().CreateDataEx(VarID_ExtDLL, path, &pData) && SettingsTree().GetItemA(path, &pID) &&
               SetAppValue("Extensions.DllInfo.TessaronTest.FileName", VarID_string, &file) &&
               qelInitAPI(finder, ToHandle(pID));
    }

    // The settings folder the plug-in writes "Tessaron.ini.xml" into.
    std::filesystem::path IniDir() const { return Env.Env.Root() / "plugins" / "ini"; }

    // Calls a registered function with positional arguments (the list's
    // items) and a return variable of the type given.
    bool Call(const std::string& name, CVar* pArgs, CVar* pRval)
    {
        CQelFunc* pFunc = nullptr;
        if (!Plugins.Manager()->GetQelFunc(name.c_str(), &pFunc))
        {
            ADD_FAILURE() << "no function " << name;
            return false;
        }
        return pFunc->CallFunction(pArgs, pRval);
    }

    std::string Resources;
    // The host functions of this test, and the plug-ins that bind to them.
    CHostFnTable Functions;
    m4tr::test::LoadedPlugins Plugins;
};

// An argument list built item by item.
class Args
{
  public:
    Args() { EXPECT_TRUE(m_List.Create(VarID_varlist, "args")); }
    template <typename T> Args& Add(VarID type, T value)
    {
        CVar* pItem = nullptr;
        const std::string name = "arg" + std::to_string(m_List.GetList()->nItems());
        EXPECT_TRUE(m_List.GetList()->Create(type, name.c_str(), &pItem));
        if constexpr (std::is_same_v<T, const char*>)
        {
            const std::string text = value;
            EXPECT_TRUE(pItem->SetValue(&text));
        }
        else
            EXPECT_TRUE(pItem->SetValue(&value));
        return *this;
    }
    CVar* Get() { return &m_List; }

  private:
    CVar m_List;
};
} // namespace tessaron_test
