#pragma once
// The plug-in host. It keeps the list of known plug-ins ("Extensions.DllInfo")
// and the loaded ones ("Extensions.DllHandles"), loads them at start in list
// order behind a crash marker each, adds and removes them at run time, shuts
// them down in reverse order, and holds the two registries through which
// everything is called by name: the named functions ("Extensions.Functions.
// Qelmite") and the raw host interface ("Extensions.Functions.Core"). All of
// its state lives in the settings tree.
//
// Kept light on purpose: the application object holds a pointer to one.
#include <string>

#include "host/FunctionCalls.h"
#include "host/HostFunctionTable.h"
#include "vars/VarTypes.h"

class CExtDLL;
class CQelFunc;
class CVar;
class CVarList;

// A raw function's address, as stored in the raw registry.
using RawFuncAddr = void (*)(void);

class CExtManager final : public IFunctionRegistry
{
public:
    // functions: the callbacks of the named host functions it registers.
    explicit CExtManager(const CHostFnTable& functions = HOSTFN_ProgramTable()) : m_pFunctions(&functions) {}
    ~CExtManager() override;
    CExtManager(const CExtManager&) = delete;
    CExtManager& operator=(const CExtManager&) = delete;

    // Start-up: logs the interface version, registers the host interface,
    // installs this manager as the program's function registry, then loads
    // every enabled plug-in.
    void Init();
    // Registers the raw functions and the named host functions whose
    // callbacks are provided (HostFunctionTable.h). Once per run.
    void RegisterHostFunctions();

    // Plug-in list and handles.
    bool LoadAllDlls();
    [[nodiscard]] bool AddDll(const char* path);
    [[nodiscard]] bool LoadDLL(const char* name);
    bool RemoveDll(const char* name);
    bool ShutdownDlls();
    bool ReleaseDlls();
    [[nodiscard]] bool GetDllInfoList(CVarList** ppList);
    [[nodiscard]] bool GetDllHandleList(CVarList** ppList);
    [[nodiscard]] bool DllExists(const char* name);
    [[nodiscard]] bool GetDllInfo(const char* name, CVarList** ppInfo);
    [[nodiscard]] bool GetDllHandle(const char* name, CExtDLL** ppDll);
    [[nodiscard]] bool CrashFlagExists(const char* name);
    bool GetCrashFlag(const char* name);
    bool ClearCrashFlag(const char* name);

    // The extensions folder ("Paths.M4TR.ExtDir", else "<program>/Extensions").
    std::string GetExtDir();

    // Named-function registry.
    CVar* LoadQelFuncLocal(HostFuncProc pFunc, const char* name, VarID returnID, CVar* pPrototype);
    CVar* LoadQelFuncEx(CVar* pDllVar, const char* name, const char* exportName, VarID returnID, CVar* pPrototype);
    CVar* GetQelFuncVar(const char* name);
    [[nodiscard]] bool GetQelFunc(const char* name, CQelFunc** ppFunc);
    [[nodiscard]] bool QelFuncExists(const char* name);
    [[nodiscard]] bool GetQelFuncList(CVarList** ppList);
    [[nodiscard]] bool GetQelFuncListVar(CVar** ppVar);

    // Raw host interface.
    bool AddFuncHandle(const char* name, RawFuncAddr address);
    RawFuncAddr GetFuncHandle(const char* name);

    // Called by a plug-in record before its library is released: the
    // plug-in's named functions stop accepting calls and raw entries that
    // point into the library are removed.
    void OnPluginUnloading(const CExtDLL& dll, void* libHandle);

    // IFunctionRegistry (the application layer's view of the registry).
    IQelFunc* GetQelFunc(const std::string& name) override;
    [[nodiscard]] bool DllExists(const std::string& name) override;

    // Whether RegisterHostFunctions has run.
    [[nodiscard]] bool HostFunctionsRegistered() const { return m_Registered; }

private:
    bool m_Registered = false;
    const CHostFnTable* m_pFunctions;
};

// The manager whose finder plug-ins hold: set by CExtManager::Init and
// RegisterHostFunctions, cleared when that manager is destroyed. Raw
// functions that register or look up named functions use it.
CExtManager* GetExtManager();

// Registers the plug-in host's variable types (plug-in 500, registered
// function 510, progress box 600) with the type factory. Once per run,
// from start-up; repeated calls do nothing.
[[nodiscard]] bool HOST_RegisterTypes();
