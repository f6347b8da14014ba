#pragma once
// The host side of the raw interface: one C function ExtFunc_<family>_<name>
// per entry of qel_api.h, with exactly the type declared there (a differing
// definition does not compile), and the helpers they share. Internal to the
// host library.
#include <string>
#include <type_traits>

#include "host/qel_api.h"
#include "vars/VarTypes.h"

class CExtDLL;
class CVar;

extern "C" {
#define M4TR_DECLARE_RAW(family, name, sdkSlot) std::remove_pointer_t<qel_##family##_##name##_fn> ExtFunc_##family##_##name;
QEL_RAW_FUNCTIONS(M4TR_DECLARE_RAW)
#undef M4TR_DECLARE_RAW
}

namespace m4tr::host
{
// Reports a raw function's text with the place of the failure appended:
// " (in core)" for a null hID, " (invalid DLL handle too?)" for an hID that is
// not a plug-in, else " (in <plug-in file name>)".
void ReportPluginError(qelVar hID, const std::string& text);
// Reports "<caller> error:" with the reason below, as ReportPluginError does.
// Returns false, for `return ReportPluginFailure(...)`.
bool ReportPluginFailure(qelVar hID, const char* caller, const char* reason);

// The variable behind a handle when it has the type id, else null.
CVar* VarOfType(qelVar hVar, VarID id);
// The data of a handle of that type id, else null.
template <typename T>
T* DataOfType(qelVar hVar, VarID id);
// Only values without C++ objects cross the C boundary by copy: numbers,
// vectors, colours, handles, pointers. Strings, lists and other objects have
// their own functions.
bool IsPlainValueType(VarID id);
// The plug-in record of an hID, or null when hID is not a plug-in.
CExtDLL* PluginOf(qelVar hID);

// Raw functions never let an exception reach the plug-in: one is logged with
// the function's name and becomes the failure value.
void LogRawException(const char* function);

template <typename R, typename F>
R Guarded(const char* function, R failure, F&& body) noexcept
{
    try
    {
        return body();
    }
    catch (...)
    {
        try
        {
            LogRawException(function);
        }
        catch (...)
        {
        }
        return failure;
    }
}

template <typename F>
void GuardedVoid(const char* function, F&& body) noexcept
{
    try
    {
        body();
    }
    catch (...)
    {
        try
        {
            LogRawException(function);
        }
        catch (...)
        {
        }
    }
}

// Implementation of DataOfType (needs only the variable's own accessors).
void* DataOfTypeImpl(qelVar hVar, VarID id);
template <typename T>
T* DataOfType(qelVar hVar, VarID id)
{
    return static_cast<T*>(DataOfTypeImpl(hVar, id));
}

// Runs call on the T a variable of type id holds, guarded; failure when it
// holds none.
template <typename T, typename R, typename Call>
R OnDataOfType(const char* function, qelVar hVar, VarID id, R failure, Call&& call) noexcept
{
    return Guarded(function, failure,
                   [&]() -> R
                   {
                       T* p = DataOfType<T>(hVar, id);
                       return p ? call(*p) : failure;
                   });
}
} // namespace m4tr::host
