#pragma once
// A registered function: a dotted name in the registry "Extensions.Functions.
// Qelmite", a declared return type, an argument prototype and the code to
// call, either a host callback or an export of a plug-in. Every call by name
// in the program ends here. A CQelFunc is the data of a variable of type id
// 510; the registry variable owns it.
#include <memory>
#include <mutex>
#include <string>

#include "host/FunctionCalls.h"
#include "host/qel_api.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

class CExtDLL;

// A host callback: writes its result into pRval and reads its arguments from
// pArgs (a list variable, or null). Note the order: return variable first.
using HostFuncProc = bool (*)(CVar* pRval, CVar* pArgs);

class CQelFunc final : public IQelFunc
{
public:
    CQelFunc();
    ~CQelFunc() override;
    CQelFunc(const CQelFunc&) = delete;
    CQelFunc& operator=(const CQelFunc&) = delete;

    // Binds a host callback. A null callback unbinds the record (and fails).
    // The prototype's items are copied by type and name with fresh values.
    [[nodiscard]] bool Create(HostFuncProc pFunc, const char* name, VarID returnID, const CVarList* pPrototype);
    // Binds the export exportName (plain, else its decorated form) of the
    // plug-in whose handle variable (type id 500) is pDllVar; the owner
    // becomes the plug-in's name.
    [[nodiscard]] bool LoadFromDLL(CVar* pDllVar, const char* exportName, VarID returnID, const CVarList* pPrototype);
    // A null name gives the empty owner.
    bool SetOwner(const char* owner);

    // Calls the function with pArgs (a list variable or null) and pRval (or
    // null: the call then gets a fresh return variable of its own, which is
    // published as GetOwnReturnVar() afterwards). A return variable of the
    // wrong type is re-created with the declared type (with a warning).
    // An exception in the function asks the user; "No" passes it on.
    bool CallFunction(CVar* pArgs, CVar* pRval) override;
    // Runs CallFunction on a thread of its own and returns without waiting.
    // With deleteArgs the argument variable is disposed of after the call.
    // False (reported) when the thread cannot be started.
    bool CallFunctionThreaded(CVar* pArgs, CVar* pRval, bool deleteArgs, int priority);

    // Refuses further calls: used when the plug-in that exports the function
    // is shut down. The record keeps its name, owner and prototype.
    void Unload();
    bool IsLoaded() const;
    const CExtDLL* GetPlugin() const { return m_pDll; }

    VarID GetReturnTypeID() const { return m_ReturnID; }
    const CVarList& GetPrototype() const { return m_Prototype; }
    const CVarList* GetArgPrototype() const override { return &m_Prototype; }
    const std::string& GetName() const { return m_Name; }
    const std::string& GetOwner() const { return m_Owner; }
    // The function's own return variable ("rval"): the result of the latest
    // call that was made without a return variable. Lent; its value changes
    // with each such call.
    CVar* GetOwnReturnVar() { return &m_Rval; }

private:
    [[nodiscard]] bool CreateImpl(HostFuncProc pHost, qelFuncProc pPlugin, const char* name, VarID returnID,
                    const CVarList* pPrototype);
    bool HasCode() const { return m_pHostFunc || m_pPluginFunc; }
    [[nodiscard]] bool Invoke(CVar* pRval, CVar* pArgs);
    [[nodiscard]] bool MakeReturnVar(CVar& rval, bool& created);

    VarID m_ReturnID = VarID_void;
    CVar m_Rval;
    CVarList m_Prototype;
    std::string m_Name;
    std::string m_Owner;
    const CExtDLL* m_pDll = nullptr;
    HostFuncProc m_pHostFunc = nullptr;
    qelFuncProc m_pPluginFunc = nullptr;
    // Guards the code pointers against Unload, and the publication of a
    // result into m_Rval.
    mutable std::mutex m_Lock;
};

// The record a threaded call hands to its thread.
struct QelfuncThreadRecord
{
    CQelFunc* pFunc = nullptr;
    CVar* pArgs = nullptr;
    CVar* pRval = nullptr;
    bool deleteArgs = false;
};
// The thread's body; frees the record. Exit code 0, or -1 for a missing record
// or function.
int QelfuncThreadProc(QelfuncThreadRecord* pRecord);

// The registered-function type (510) for the type factory.
[[nodiscard]] bool HOST_RegisterFunctionType();
