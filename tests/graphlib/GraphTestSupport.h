#pragma once
// Graphs of small test filter classes. The classes are bound to C++
// functions registered in the real host; the in-process SDK binding reaches
// them as a plug-in would.
//
// Each class "Graph.<Name>" gets its pins from a table kept by the fixture;
// its notify handler records every notification and answers what the test
// set for that class.
#include <map>
#include <string>
#include <vector>

#include "SdkTestSupport.h"
#include "graphlib/CqFilter.h"
#include "graphlib/CqFilterFactory.h"
#include "graphlib/CqGraph.h"
#include "graphlib/CqPin.h"
#include "sdk/qelSDK.h"

namespace graph_test
{
struct PinDef
{
    std::string name;
    int32_t direction;
    int32_t type;
};

struct OptionDef
{
    std::string name;
    int32_t type;
};

struct ClassDef
{
    std::vector<PinDef> pins;
    std::vector<OptionDef> options;
    // Answer of the notify handler to code 2 (connect).
    int32_t connectAnswer = 1;
    bool notify = true;
    // The notify function fails as a call.
    bool notifyFails = false;
    // The class has the options function, which records its filter.
    bool optionsFunc = false;
};

struct Notice
{
    uint32_t uid;
    uint32_t code;
    qelVar param;
};

inline ClassDef ClassWith(std::vector<PinDef> pins, std::vector<OptionDef> options = {})
{
    ClassDef def;
    def.pins = std::move(pins);
    def.options = std::move(options);
    return def;
}

class GraphEnv
{
  public:
    GraphEnv();
    ~GraphEnv();
    // Binds the SDK, creates the shared class list and registers the
    // handler functions and the XML file functions of the host; false when
    // any of that fails.
    bool Start();
    bool AddClass(const std::string& name, ClassDef def);
    // Registers the graph plug-in's own classes ("General.CastType",
    // "General.CastType2") with their handlers bound in this binary.
    bool AddBuiltinClasses();
    // The macro pin classes ("Advanced.MacroExport", "Advanced.MacroImport")
    // with the plug-in's exported macro handlers, as a macro editor would
    // register them.
    bool AddMacroClasses();

    // Adds a filter of the class to the graph and attaches the accessor.
    bool Add(CqGraph& graph, const std::string& className, CqFilter& filter);

    sdk_test::SdkEnv Env;
    CqVar ClassList;
};

// Shared with the handler functions.
std::map<std::string, ClassDef>& Classes();
std::vector<Notice>& Notices();
// The filters the options function was called for.
std::vector<qelVar>& OptionCalls();

// Pins of a filter by id.
CqPin IPin(CqFilter& filter, int id);
CqPin OPin(CqFilter& filter, int id);
} // namespace graph_test
