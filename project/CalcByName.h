#pragma once
// Calculations of the layer above, reached by their registered names: the
// project cannot link them, and a missing provider must fail plainly rather
// than pass for success.
#include <initializer_list>
#include <string>

#include "vars/VarTypes.h"

// One argument of a calculation called by its registered name.
struct CalcArg
{
    const char* Name;
    VarID ID;
    const void* Value;
};

// Calls a calculation of the calc family; true when the call succeeded and
// its bool result is true. A missing function is reported for the caller as
// "function '<name>' is not available".
[[nodiscard]] bool CallCalc(const std::string& caller, const char* function, std::initializer_list<CalcArg> args);
