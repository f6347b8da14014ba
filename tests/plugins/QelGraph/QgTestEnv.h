#pragma once
// The graph plug-in and the filter plug-ins loaded by the real extension
// manager, with the resources folder in a temporary folder. The test binds
// its own SDK in process and builds graphs with its own copy of the graph
// library, as a filter plug-in does.
#include <functional>
#include <string>
#include <vector>

#include "SdkTestSupport.h"
#include "graphlib/CqFilter.h"
#include "graphlib/CqFilterFactory.h"
#include "graphlib/CqGraph.h"
#include "graphlib/CqPin.h"
#include "project/model/ProjectHostShell.h"
#include "sdk/qelSDK.h"

namespace qg_test
{
namespace fs = std::filesystem;

// The project's shell with the host's value editor recorded: each edit
// gives its title, and Answer (when set) plays the user.
class QgShell : public CProjectHostShell
{
  public:
    bool EditVarUI(CVar& var, const std::string& title, CVarList*) override
    {
        Titles.push_back(title);
        return Answer ? Answer(var) : false;
    }
    std::vector<std::string> Titles;
    std::function<bool(CVar&)> Answer;
};

class QgEnv
{
  public:
    QgEnv();
    ~QgEnv();
    // Loads "<name>_x64.qel" from the build's extensions folder.
    bool Load(const std::string& name);
    // The graph plug-in and the three filter plug-ins, in that order, with
    // the script language; binds Factory and creates Graph.
    bool LoadAll();
    bool BindFactory() { return QelGraph::GetClassFactoryVar(Factory); }

    // A file below the resources folder.
    fs::path Write(const std::string& relative, const std::string& text) const;

    // The class names "QelGraph.EnumerateClasses" gives.
    std::vector<std::string> Classes();
    // Calls a registered function with string arguments; the bool result
    // in *pResult when given. The call's success flag is returned.
    bool CallBool(const char* name, std::vector<std::string> args = {}, bool* pResult = nullptr);

    // Adds a filter of the class to Graph and attaches the accessor.
    bool Add(const char* className, CqFilter& filter);
    // Connects output pin `out` of `from` to input pin `in` of `to`.
    int Connect(CqFilter& from, int out, CqFilter& to, int in);

    sdk_test::SdkEnv Env;
    // Map files and the script language, as the program answers them.
    QgShell Shell;
    fs::path Resources;
    CqFilterFactory Factory;
    CqGraph Graph;
};

std::string QgText(qelVar hVar);
std::vector<std::string> QgPinNames(CqFilter& filter, int32_t direction);
} // namespace qg_test
