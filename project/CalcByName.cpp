/*
 * Looks a calculation up by name, packs the arguments into a list variable in the order given, and
 * calls it with a bool return variable.
 */
#include "project/CalcByName.h"

#include "base/Log.h"
#include "base/TextUtils.h"
#include "host/FunctionCalls.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

bool CallCalc(const std::string& caller, const char* function, std::initializer_list<CalcArg> args)
{
    IQelFunc* pFunc = FN_GetQelFunc(function);
    if (!pFunc)
        return ReportFailure(caller, FormatStr("function '%s' is not available", function));
    CVar argVar;
    CVar rval;
    if (!argVar.Create(VarID_varlist, "args") || !argVar.GetList() || !rval.Create(VarID_bool, "rval"))
        return ReportFailure(caller, "cannot create arg list");
    for (const CalcArg& arg : args)
        if (!argVar.GetList()->AddValue(arg.ID, arg.Name, arg.Value))
            return ReportFailure(caller, "cannot create arg list");
    bool result = false;
    // Evaluated left to right: the result is read only after a successful call, and a calculation
    // that answers false looks the same as one that failed.
    return pFunc->CallFunction(&argVar, &rval) && rval.GetValue(&result) && result;
}
