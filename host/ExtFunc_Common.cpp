/*
 * Turns the handles a plug-in passes into typed objects and sends failure texts to the error
 * report. Lookups form one chain: handle to variable, type check, then data pointer, and a null
 * from an early step is passed down to the caller. ReportPluginFailure builds its text and goes
 * through ReportPluginError, so both follow the same rule about handles already refused.
 */
#include <string>

#include "base/Log.h"
#include "host/CExtDLL.h"
#include "host/ExtFunc.h"
#include "vars/CVar.h"
#include "vars/VarTypeTable.h"

namespace m4tr::host
{
void ReportPluginError(qelVar hID, const std::string& text)
{
    // A handle this call refused has been reported; what failed for want of
    // its object needs no second report.
    if (RawCallRefusedHandle())
        return;
    CVar* pID = FromHandle(hID);
    if (!pID)
    {
        ReportError(text + " (in core)");
        return;
    }
    CExtDLL* pDll = PluginOf(hID);
    if (!pDll)
    {
        ReportError(text + " (invalid DLL handle too?)");
        return;
    }
    ReportError(text + " (in " + pDll->GetFileName() + ")");
}

bool ReportPluginFailure(qelVar hID, const char* caller, const char* reason)
{
    ReportPluginError(hID, std::string(caller) + " error:\r\n - " + reason);
    return false;
}

CVar* VarOfType(qelVar hVar, VarID id)
{
    CVar* pVar = FromHandle(hVar);
    return pVar && pVar->IsType(id) ? pVar : nullptr;
}

void* DataOfTypeImpl(qelVar hVar, VarID id)
{
    CVar* pVar = VarOfType(hVar, id);
    return pVar ? pVar->GetDataPtr() : nullptr;
}

bool IsPlainValueType(VarID id)
{
    const m4tr::vars::TypeDesc* d = m4tr::vars::FindType(id);
    // An id that the type table does not know is not plain, so a copy of unknown layout is
    // refused.
    if (!d)
        return false;
    switch (d->kind)
    {
    case m4tr::vars::Kind::Plain:
    case m4tr::vars::Kind::PlainNoCompare:
    case m4tr::vars::Kind::TypePtr:
        return true;
    default:
        return false;
    }
}

CExtDLL* PluginOf(qelVar hID)
{
    return DataOfType<CExtDLL>(hID, VarID_ExtDLL);
}

void LogRawException(const char* function)
{
    WriteLogStr(std::string("ExtFunc exception in '") + function + "', call failed");
}
} // namespace m4tr::host
