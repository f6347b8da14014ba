// Raw functions of the families "app", "func", "script" and "project": the
// finder, the error report and event log, the function registry, scripts and
// the open project.
#include <string>

#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "host/CQelFunc.h"
#include "host/ExtFunc.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

using namespace m4tr::host;

namespace
{
// The text a plug-in sends, with its name in front when the user asked for
// plug-in names in the log. The text is data: it is never a format.
std::string PluginText(qelVar hID, const char* text)
{
    // A null text becomes an empty one, because a std::string must not be built from null.
    const std::string body = text ? text : "";
    CVar* pID = FromHandle(hID);
    // An unusable hID costs only the prefix; the message itself still goes out.
    if (!pID || !ProgramState().DebugPluginNames)
        return body;
    // With the setting on, the plug-in "Foo" sending "done" gives "Foo> done".
    return pID->GetName() + "> " + body;
}

CQelFunc* FuncOf(qelVar hFunc)
{
    return DataOfType<CQelFunc>(hFunc, VarID_qelfunc);
}

} // namespace

extern "C" {

// --- app -------------------------------------------------------------------------

qelProc ExtFunc_app_GetFuncHandle(qelVar hID, const char* Name)
{
    return Guarded("app.GetFuncHandle", qelProc{}, [&]() -> qelProc {
        CVar* pID = FromHandle(hID);
        if (!pID)
        {
            // Stays quiet when this call has already refused a handle, so one bad hID gives one
            // report.
            if (!RawCallRefusedHandle())
                ReportError("ExtFunc_GetFuncHandle error:\r\n - invalid hID");
            return nullptr;
        }
        CExtManager* pManager = GetExtManager();
        // A missing manager and an unknown name both give a null address and end in the report
        // below.
        RawFuncAddr address = pManager ? pManager->GetFuncHandle(Name) : nullptr;
        if (!address)
        {
            ReportError("ExtFunc_GetFuncHandle error:\r\n - Plugin '" + pID->GetName() + "' requestied function '" +
                        std::string(Name ? Name : "") + "', which was not found");
            return nullptr;
        }
        // The address goes out as a generic function pointer. The plug-in has to cast it back to
        // the function's exact type before calling it.
        return reinterpret_cast<qelProc>(address);
    });
}

void ExtFunc_app_ReportError(qelVar hID, const char* Text)
{
    GuardedVoid("app.ReportError", [&] { ReportError(PluginText(hID, Text)); });
}

void ExtFunc_app_WriteToLog(qelVar hID, const char* Text)
{
    GuardedVoid("app.WriteToLog", [&] { WriteLogStr(PluginText(hID, Text)); });
}

// --- func ------------------------------------------------------------------------

qelVar ExtFunc_func_Load(qelVar hID, const char* Name, const char* ProcName, int32_t ReturnTypeID,
                         qelVar hPrototype)
{
    return Guarded("func.Load", qelVar{}, [&]() -> qelVar {
        CExtManager* pManager = GetExtManager();
        if (!pManager)
            return nullptr;
        // A null prototype is not refused here; LoadQelFuncEx decides what it means.
        return ToHandle(pManager->LoadQelFuncEx(FromHandle(hID), Name, ProcName, ReturnTypeID, FromHandle(hPrototype)));
    });
}

// The plug-in handle is ignored: a function is found by its name, whoever asks.
qelVar ExtFunc_func_GetFunc(qelVar, const char* Name)
{
    return Guarded("func.GetFunc", qelVar{}, [&]() -> qelVar {
        CExtManager* pManager = GetExtManager();
        return pManager ? ToHandle(pManager->GetQelFuncVar(Name)) : nullptr;
    });
}

int32_t ExtFunc_func_GetReturnTypeID(qelVar, qelVar hFunc)
{
    CQelFunc* pFunc = FuncOf(hFunc);
    return pFunc ? pFunc->GetReturnTypeID() : 0;
}

// Rebuilds the caller's list from the types and names of the function's arguments. Create gets no
// value, so none is carried over.
bool ExtFunc_func_GetArgListPrototype(qelVar, qelVar hFunc, qelVar hList)
{
    return Guarded("func.GetArgListPrototype", false, [&] {
        CQelFunc* pFunc = FuncOf(hFunc);
        CVarList* pList = DataOfType<CVarList>(hList, VarID_varlist);
        if (!pFunc || !pList)
            return false;
        // Both handles are checked before this point, so a wrong one leaves the caller's list
        // untouched. From here on the old items are gone, even if a later step fails.
        pList->DeleteAll();
        const CVarList& proto = pFunc->GetPrototype();
        for (int i = 0; i < proto.nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (!proto.GetItemI(i, &pItem) || !pList->Create(pItem->GetTypeID(), pItem->GetName().c_str()))
                return false;
        }
        return true;
    });
}

// phRval chooses where the result goes: null drops it, a pointer to a handle has that variable
// filled, and a pointer to a null handle receives the function's own return variable.
bool ExtFunc_func_Execute(qelVar, qelVar hFunc, qelVar hArgs, qelVar* phRval)
{
    return Guarded("func.Execute", false, [&] {
        CQelFunc* pFunc = FuncOf(hFunc);
        if (!pFunc)
            return false;
        CVar* pArgs = FromHandle(hArgs);
        // A missing argument list is allowed and reaches CallFunction as null; a variable of
        // another type is refused.
        if (pArgs && !pArgs->IsType(VarID_varlist))
            return false;
        if (!phRval)
            return pFunc->CallFunction(pArgs, nullptr);
        if (*phRval)
            return pFunc->CallFunction(pArgs, FromHandle(*phRval));
        // *phRval is set only after the call has succeeded, so on failure it stays null.
        if (!pFunc->CallFunction(pArgs, nullptr))
            return false;
        *phRval = ToHandle(pFunc->GetOwnReturnVar());
        return true;
    });
}

// --- script ----------------------------------------------------------------------

bool ExtFunc_script_Execute(qelVar, const char* Language, const char* ScriptText, qelVar hRval)
{
    return Guarded("script.Execute", false, [&] {
        // A null language or text reaches the shell as an empty string.
        return HostShell().RunScript(Language ? Language : "", ScriptText ? ScriptText : "", FromHandle(hRval));
    });
}

// --- project ---------------------------------------------------------------------

bool ExtFunc_project_GetHeightfieldRange(qelVar, float* pMin, float* pMax)
{
    return Guarded("project.GetHeightfieldRange", false, [&] {
        CMapWrap* pMap = nullptr;
        if (!pMin || !pMax || !HostShell().HasProject() || !GetMap("HF", &pMap))
            return false;
        // Locals take the answer first, so the caller's floats change only on success.
        float lo = 0.0f;
        float hi = 0.0f;
        if (!pMap->GetMinMaxAlt(&lo, &hi))
            return false;
        *pMin = lo;
        *pMax = hi;
        return true;
    });
}

qelVar ExtFunc_project_GetMap(qelVar, const char* MapName)
{
    return Guarded("project.GetMap", qelVar{}, [&]() -> qelVar {
        // An empty name would leave a path that ends in a dot and names no map.
        if (!MapName || !*MapName)
            return nullptr;
        CVar* pVar = nullptr;
        const std::string path = std::string("Qelmite.mem.shared.project.maps.") + MapName;
        // "HF" is looked up as "Qelmite.mem.shared.project.maps.HF". An item of another type, or a
        // map variable without data, gives null.
        if (!SettingsTree().GetItemA(path.c_str(), &pVar) || !pVar->IsType(VarID_map) || !pVar->GetDataPtr())
            return nullptr;
        return ToHandle(pVar);
    });
}

const char* ExtFunc_project_GetProjectFilename(qelVar)
{
    return Guarded("project.GetProjectFilename", static_cast<const char*>(nullptr), [&]() -> const char* {
        return HostShell().GetProjectPath();
    });
}

bool ExtFunc_project_GetSettingsList(qelVar, qelVar hList)
{
    return Guarded("project.GetSettingsList", false, [&] {
        // AttachData is called on the variable itself, so this needs the CVar and not the CVarList
        // inside it.
        CVar* pList = VarOfType(hList, VarID_varlist);
        CVarList* pSettings = HostShell().GetProjectSettings();
        if (!pList || !pSettings)
            return false;
        pList->AttachData(pSettings, true, false);
        return true;
    });
}

} // extern "C"
