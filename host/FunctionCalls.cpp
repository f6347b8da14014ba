/*
 * Keeps one process-wide registry pointer and looks up functions and plug-ins through it by name.
 * Each lookup loads the pointer once into a local, so the null test and the use see the same
 * value. The registry is borrowed: nothing here deletes it, so it must outlive the calls made
 * through it.
 */
#include "host/FunctionCalls.h"

#include <atomic>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/VarTypes.h"

namespace
{
std::atomic<IFunctionRegistry*> g_Registry{nullptr};
}

void SetFunctionRegistry(IFunctionRegistry* registry)
{
    g_Registry.store(registry);
}

IFunctionRegistry* GetFunctionRegistry()
{
    return g_Registry.load();
}

IQelFunc* FN_GetQelFunc(const char* name)
{
    if (!name || !*name)
        return ReportFailure("CExtManager::GetQelFuncVar", "invalid function name"), nullptr;
    IFunctionRegistry* reg = g_Registry.load();
    return reg ? reg->GetQelFunc(name) : nullptr;
}

bool FN_QelFuncExists(const char* name)
{
    if (!name || !*name)
        return false;
    IFunctionRegistry* reg = g_Registry.load();
    return reg && reg->GetQelFunc(name) != nullptr;
}

bool FN_DllExists(const char* name)
{
    IFunctionRegistry* reg = g_Registry.load();
    return reg && name && *name && reg->DllExists(name);
}

bool FN_CallForBool(IQelFunc& fn, bool& value)
{
    value = false;
    CVar rval;
    // Storing false first means that a function which leaves the return variable untouched reads
    // as false.
    if (!rval.Create(VarID_bool, "rval") || !rval.SetValue(&value) || !fn.CallFunction(nullptr, &rval))
        return false;
    // The type is tested again after the call, so a callee that leaves another type there counts
    // as a failure.
    return rval.IsType(VarID_bool) && rval.GetValue(&value);
}

bool FN_CallByName(const std::string& caller, const char* name, std::initializer_list<FnArg> args)
{
    IQelFunc* pFunc = FN_GetQelFunc(name);
    if (!pFunc)
        return ReportFailure(caller, FormatStr("function '%s' is not available", name));
    CVar argVar;
    CVar rval;
    if (!argVar.Create(VarID_varlist, "args") || !argVar.GetList() || !rval.Create(VarID_bool, "rval"))
        return ReportFailure(caller, "cannot create arg list");
    for (const FnArg& arg : args)
        if (!argVar.GetList()->AddValue(arg.ID, arg.Name, arg.Value))
            return ReportFailure(caller, "cannot create arg list");
    bool result = false;
    // A failed call and a function that returned false look the same to the caller.
    return pFunc->CallFunction(&argVar, &rval) && rval.GetValue(&result) && result;
}
