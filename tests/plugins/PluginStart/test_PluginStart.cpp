// The start rule of the plug-ins' kit, over every plug-in this build makes: a
// host that refuses one of a plug-in's function registrations fails the
// plug-in's start, and the plug-in reports it once, naming itself and the
// function. The plug-ins come from the build's own list (the configuration
// writes it beside the tests), so a new plug-in is checked without being
// named here. A plug-in's functions come from a first start in a host that
// refuses nothing; then its first and its last are refused, each in a host
// of its own.
#include <fstream>
#include <sstream>

#include "SdkTestSupport.h"
#include "app/ServiceTypes.h"
#include "host/CQelFunc.h"
#include "project/calllist/HostFn_Common.h"
#include "vars/CFileConfig.h"
#include "vars/DataTypes.h"
#include "vars/VarFactory.h"

using namespace sdk_test;

namespace plugin_start
{
// A plug-in of the build and those its start needs loaded before it.
struct BuiltPlugin
{
    std::string Name;
    std::vector<std::string> After;
};

void PrintTo(const BuiltPlugin& plugin, std::ostream* os)
{
    *os << plugin.Name;
}

std::vector<BuiltPlugin> BuiltPlugins()
{
    std::vector<BuiltPlugin> plugins;
    std::ifstream in(m4tr::test::BinaryDir() / "tests" / "built_plugins.txt");
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        BuiltPlugin plugin;
        if (!(words >> plugin.Name))
            continue;
        for (std::string after; words >> after;)
            plugin.After.push_back(after);
        plugins.push_back(plugin);
    }
    return plugins;
}

fs::path PluginFile(const std::string& plugin)
{
    return m4tr::test::ExtensionsBuildDir() / (plugin + "_x64.qel");
}

// Calls fn(dotted name, variable) for every variable below the list;
// dotted names are lists within lists.
template <typename F> void ForEachVar(const CVarList& list, const std::string& prefix, F&& fn)
{
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (!list.GetItemI(i, &pVar))
            continue;
        const std::string name = prefix.empty() ? pVar->GetName() : prefix + "." + pVar->GetName();
        if (pVar->GetList())
            ForEachVar(*pVar->GetList(), name, fn);
        else
            fn(name, *pVar);
    }
}

// The host as the program starts the plug-ins: its own functions and the
// project's, and a resources folder.
class StartHost
{
  public:
    StartHost()
    {
        static const bool types = VARFAC_IsTypeRegistered(VarID_ExtMenuOption) || APP_RegisterServiceTypes();
        EXPECT_TRUE(types);
        EXPECT_TRUE(PROJECT_RegisterHostFunctions(Env.Functions));
        const std::string resources = (Env.Root() / "res").string();
        fs::create_directories(resources);
        EXPECT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &resources));
    }

    // Loads what the plug-in needs, then the plug-in: false when its start
    // fails (the others must start).
    bool Start(const BuiltPlugin& plugin)
    {
        for (const std::string& before : plugin.After)
            EXPECT_TRUE(Env.Load(PluginFile(before), before)) << Env.LogText();
        Env.ClearReports();
        return Env.Load(PluginFile(plugin.Name), plugin.Name);
    }

    // Another owner's function of this name: the host refuses the plug-in's.
    void TakeName(const std::string& name)
    {
        CVarList* pList = nullptr;
        CVar* pVar = nullptr;
        ASSERT_TRUE(Env.Manager.GetQelFuncList(&pList));
        ASSERT_TRUE(pList->CreateEx(VarID_qelfunc, name.c_str(), &pVar));
    }

    // The registered functions the plug-in owns, in the order it registered
    // them.
    std::vector<std::string> OwnedFunctions(const std::string& plugin)
    {
        std::vector<std::string> names;
        CVarList* pList = nullptr;
        if (Env.Manager.GetQelFuncList(&pList))
            ForEachVar(*pList, "",
                       [&](const std::string& name, CVar& var)
                       {
                           if (var.IsType(VarID_qelfunc) &&
                               static_cast<CQelFunc*>(var.GetDataPtr())->GetOwner() == plugin)
                               names.push_back(name);
                       });
        return names;
    }

    // The number of map formats the plug-in registered.
    static int OwnedFormats(const std::string& plugin)
    {
        int n = 0;
        if (CVar* pFormats = SdkEnv::Var("Formats"); pFormats && pFormats->GetList())
            ForEachVar(*pFormats->GetList(), "",
                       [&](const std::string&, CVar& var)
                       {
                           if (var.IsType(VarID_FileConfig) &&
                               static_cast<CFileConfig*>(var.GetDataPtr())->PluginName == plugin)
                               ++n;
                       });
        return n;
    }

    // The error reports since the plug-in's load began.
    std::vector<std::string> Reports() const
    {
        const std::vector<std::string> all = Env.Errors();
        return {all.end() - static_cast<std::ptrdiff_t>(Env.ErrorCount()), all.end()};
    }

    SdkEnv Env;
};

class PluginStart : public ::testing::TestWithParam<BuiltPlugin>
{
};
} // namespace plugin_start

using namespace plugin_start;

TEST(BuiltPlugins, AreListedByTheBuildAndEachIsBuilt)
{
    const std::vector<BuiltPlugin> plugins = BuiltPlugins();
    ASSERT_FALSE(plugins.empty());
    for (const BuiltPlugin& plugin : plugins)
        EXPECT_TRUE(fs::exists(PluginFile(plugin.Name))) << plugin.Name;
}

TEST_P(PluginStart, ARefusedRegistrationFailsTheStartWithOneReportNamingThePluginAndTheFunction)
{
    const BuiltPlugin& plugin = GetParam();
    std::vector<std::string> functions;
    {
        StartHost host;
        ASSERT_TRUE(host.Start(plugin)) << host.Env.LogText();
        EXPECT_EQ(host.Reports(), std::vector<std::string>{}) << host.Env.LogText();
        functions = host.OwnedFunctions(plugin.Name);
        // A plug-in that registers no function (a map format alone) has
        // nothing the host could refuse it.
        if (functions.empty())
        {
            EXPECT_GT(StartHost::OwnedFormats(plugin.Name), 0) << "registers nothing";
        }
    }
    std::vector<std::string> refused;
    if (!functions.empty())
        refused = {functions.front()};
    if (functions.size() > 1)
        refused.push_back(functions.back());
    for (const std::string& function : refused)
    {
        SCOPED_TRACE(function);
        StartHost host;
        host.TakeName(function);
        EXPECT_FALSE(host.Start(plugin));
        // The host's refusal, the plug-in's one report, the host's word that
        // the plug-in did not start; nothing else.
        const std::vector<std::string> expected = {
            "CExtManager::LoadQelFuncEx error:\r\n - function '" + function + "' already defined\r\n",
            plugin.Name + "::qelInitPlugin error:\r\n - the host refused to register the function '" +
                function + "'\r\n",
            "Plugin '" + plugin.Name + "_x64.qel' failed to initialise and has been disabled.\r\n"};
        EXPECT_EQ(host.Reports(), expected) << host.Env.LogText();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBuiltPlugin, PluginStart, ::testing::ValuesIn(BuiltPlugins()),
                         [](const ::testing::TestParamInfo<BuiltPlugin>& info) { return info.param.Name; });
