/*
 * Builds a host inside the test process and wraps the graph plug-ins' calls for the tests. The
 * constructor prepares host functions, resources folder, shell and map group; LoadAll then loads
 * the plug-ins and creates Graph, which Add and Connect work on. Classes and CallBool instead
 * reach registered functions by name. Failures come back as false, a negative number or an empty
 * result.
 */
#include "QgTestEnv.h"

#include <fstream>

#include "project/CMapGroup.h"
#include "project/HostFn_Common.h"
#include "vars/VarFactory.h"

namespace qg_test
{
QgEnv::QgEnv()
{
    EXPECT_TRUE(PROJECT_RegisterHostFunctions(Env.Functions));
    EXPECT_TRUE(Env.BindInProcess());
    Resources = Env.Root() / "res";
    fs::create_directories(Resources);
    const std::string res = Resources.string();
    EXPECT_TRUE(SetAppValue("Paths.M4TR.Resources", VarID_string, &res));
    InstallHostShell(&Shell);
    // Map files are loaded and saved through the project.
    static const bool types = VARFAC_IsTypeRegistered(VarID_MapGroup) || PROJECT_RegisterTypes();
    EXPECT_TRUE(types && Project_CreateAppMapGroup());
}

QgEnv::~QgEnv()
{
    // Undone in the reverse order of the constructor: the map group goes while the shell is still
    // installed.
    Project_DeleteAppMapGroup();
    InstallHostShell(nullptr);
}

bool QgEnv::Load(const std::string& name)
{
    return Env.Load(m4tr::test::ExtensionsBuildDir() / (name + "_x64.qel"), name);
}

bool QgEnv::LoadAll()
{
    // Loading follows this order and stops at the first plug-in that fails.
    for (const char* name : {"QelScript", "QelGraph", "QG_fileio", "QG_script", "QG_var"})
        if (!Load(name))
            return false;
    return BindFactory() && Graph.Create();
}

fs::path QgEnv::Write(const std::string& relative, const std::string& text) const
{
    const fs::path path = Resources / relative;
    fs::create_directories(path.parent_path());
    // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
    // statement, so the file is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::vector<std::string> QgEnv::Classes()
{
    std::vector<std::string> names;
    CqFunc func;
    if (!func.GetFunc("QelGraph.EnumerateClasses"))
        return names;
    const qelVar hList = func.Execute();
    // A null list is treated as empty.
    for (int i = 0; hList && i < qlist_nItems(hList); ++i)
        names.push_back(QgText(qlist_GetItemI(hList, i)));
    return names;
}

bool QgEnv::CallBool(const char* name, std::vector<std::string> args, bool* pResult)
{
    CqFunc func;
    if (!func.GetFunc(name))
        return false;
    // Arguments are set as text by position. If one is refused, the function is not run and
    // *pResult is left untouched.
    for (size_t i = 0; i < args.size(); ++i)
        if (!func.SetArgText(static_cast<int>(i), args[i].c_str()))
            return false;
    const bool ok = func.Execute2(nullptr, nullptr);
    if (pResult)
    {
        *pResult = false;
        (void)func.rval.GetValueEx(qVarID_bool, pResult);
    }
    return ok;
}

bool QgEnv::Add(const char* className, CqFilter& filter)
{
    // A negative index means that no filter was added, and the filter is then not looked up.
    const int index = Graph.AddFilter(className, 0);
    return index >= 0 && Graph.GetFilter(filter, index);
}

int QgEnv::Connect(CqFilter& from, int out, CqFilter& to, int in)
{
    CqPin o, i;
    // -100 says that one of the pins was not found and no connection was tried.
    if (!from.GetOPin(o, out) || !to.GetIPin(i, in))
        return -100;
    // The input pin goes first here, the reverse of this method's own from-to order.
    return Graph.ConnectPins(&i, &o);
}

std::string QgText(qelVar hVar)
{
    // A variable that is not a string, or has no text, gives an empty string.
    const char* text = qvar_IsType(hVar, qVarID_string) ? qstr_GetText(hVar) : nullptr;
    return text ? text : "";
}

std::vector<std::string> QgPinNames(CqFilter& filter, int32_t direction)
{
    std::vector<std::string> names;
    const int n = direction == QF_PIN_INPUT ? filter.nIPins() : filter.nOPins();
    for (int i = 0; i < n; ++i)
    {
        CqPin pin;
        // A pin without a name still takes a place as an empty string, but one that cannot be
        // fetched is left out, and later names move up.
        if (direction == QF_PIN_INPUT ? filter.GetIPin(pin, i) : filter.GetOPin(pin, i))
            names.push_back(pin.GetName() ? pin.GetName() : "");
    }
    return names;
}
} // namespace qg_test
