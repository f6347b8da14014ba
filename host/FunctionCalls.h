#pragma once
// Calling registered functions by their dotted names ("QelGraph.RunGraph").
// The extension manager makes itself the registry when it starts and stops
// being it when it is destroyed; tests install a table of fakes. Without a
// registry no function is registered and no plug-in is listed.
#include <initializer_list>
#include <string>

#include "vars/VarTypes.h"

class CVar;
class CVarList;

// A registered function as its callers see it.
class IQelFunc
{
public:
    virtual ~IQelFunc() = default;
    // Calls the function with an argument list variable (type id 31, or null)
    // and a return variable (or null). True when the function returned true;
    // the registry reports failed calls itself.
    virtual bool CallFunction(CVar* pArgs, CVar* pRval) = 0;
    // The argument prototype: named, typed argument variables in the order
    // the function reads them. Null when the function declares none.
    virtual const CVarList* GetArgPrototype() const = 0;
};

class IFunctionRegistry
{
public:
    virtual ~IFunctionRegistry() = default;
    // The function registered under the name; null when there is none
    // (not reported: callers decide whether a missing function is an error).
    virtual IQelFunc* GetQelFunc(const std::string& name) = 0;
    // True when a plug-in of that name is listed.
    [[nodiscard]] virtual bool DllExists(const std::string& name) = 0;
};

// Installs the registry (null removes it). Done once at start-up, before any
// call; not synchronised with concurrent calls.
void SetFunctionRegistry(IFunctionRegistry* registry);
IFunctionRegistry* GetFunctionRegistry();

// The function of that name, or null when there is no registry or no such
// function. An empty name is reported.
IQelFunc* FN_GetQelFunc(const char* name);
[[nodiscard]] bool FN_QelFuncExists(const char* name);
[[nodiscard]] bool FN_DllExists(const char* name);
// Calls a function that takes no arguments for its bool result ("rval");
// false when the call fails or gives no bool, value then false.
[[nodiscard]] bool FN_CallForBool(IQelFunc& fn, bool& value);

// One argument of a function called by its registered name.
struct FnArg
{
    const char* Name;
    VarID ID;
    const void* Value;
};

// Calls the function of that name with the arguments in that order; true
// when the call succeeded and its bool result is true. A missing function is
// reported for the caller as "function '<name>' is not available", a failed
// argument list as "cannot create arg list".
[[nodiscard]] bool FN_CallByName(const std::string& caller, const char* name, std::initializer_list<FnArg> args);
