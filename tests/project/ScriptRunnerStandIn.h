#pragma once
// A stand-in of the script plug-in's runner "QelScript.RunScript2" for
// plug-in tests: the one-line scripts the SDK's services send are the names
// of host functions, one per line. A function named with arguments after it
// gets its argument prototype with the prototype's values (as a NULL
// argument leaves them); without any it is called without arguments.
#include <string>
#include <vector>

#include "host/CExtManager.h"
#include "host/FunctionCalls.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace m4tr::test
{
// The registry the lines are looked up in: the extension manager's.
inline IFunctionRegistry*& ScriptRegistry()
{
    static IFunctionRegistry* registry = nullptr;
    return registry;
}

// Runs each line of the script as a host function called without
// arguments; the last line's value is the script's.
inline bool RunOneLineScript(CVar* pRval, CVar* pArgs)
{
    std::string script;
    if (!pArgs || !pArgs->GetList() || !pArgs->GetList()->GetItemValueA("ScriptStr", VarID_string, &script))
        return false;
    std::vector<std::string> lines(1);
    std::vector<bool> hasArgs(1, false);
    for (char c : script)
    {
        if (c == '\n')
        {
            lines.emplace_back();
            hasArgs.push_back(false);
        }
        else if (c == ' ')
            hasArgs.back() = hasArgs.back() || !lines.back().empty();
        else if (c != '\r' && !hasArgs.back())
            lines.back() += c;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    bool ok = !lines.empty();
    for (size_t i = 0; ok && i < lines.size(); ++i)
    {
        IQelFunc* pFunc = ScriptRegistry() ? ScriptRegistry()->GetQelFunc(lines[i]) : nullptr;
        CVar scratch;
        CVar* pTarget = i + 1 == lines.size() && pRval ? pRval : &scratch;
        if (pTarget == &scratch && !scratch.Create(VarID_bool, "scratch"))
            return false;
        CVar args;
        if (pFunc && hasArgs[i] && pFunc->GetArgPrototype())
        {
            if (!args.Create(VarID_varlist, "Args") || !args.GetList()->CopyList(pFunc->GetArgPrototype()))
                return false;
        }
        ok = pFunc && pFunc->CallFunction(args.GetList() ? &args : nullptr, pTarget);
    }
    return ok;
}

// Registers the stand-in in the manager as "QelScript.RunScript2", with the
// runner's arguments, its lines looked up in the same manager.
inline bool InstallOneLineScriptRunner(CExtManager& manager)
{
    ScriptRegistry() = &manager;
    CVar proto;
    return proto.Create(VarID_varlist, "Args") && proto.GetList()->Create(VarID_string, "ScriptStr") &&
           proto.GetList()->Create(VarID_hvar, "hOptions") &&
           manager.LoadQelFuncLocal(&RunOneLineScript, "QelScript.RunScript2", VarID_void, &proto) != nullptr;
}
} // namespace m4tr::test
