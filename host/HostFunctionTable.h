#pragma once
// The one list of the host's programming interface: every raw function (from
// qel_api.h) and every named host function with its return type and argument
// prototype. Subsystems built above the host provide the callbacks of their
// named functions by name before the extension manager starts; the manager
// registers exactly the named functions whose callbacks were provided.
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "vars/VarTypes.h"

class CExtManager;
class CVar;

// A host callback of a named function (see CQelFunc.h).
using HostFuncProc = bool (*)(CVar* pRval, CVar* pArgs);

struct HostFuncDef
{
    const char* Name;     // dotted name
    VarID ReturnID;       // declared return type
    const char* Args;     // prototype "name:VarID,..." in call order; "" for none
    bool NoPrototype;     // registered without a prototype list at all
};

// The named host functions in registration order.
std::span<const HostFuncDef> HOSTFN_GetNamedTable();
// The definition of a dotted name, or null.
const HostFuncDef* HOSTFN_Find(const char* name);

// The entry at a position of a prototype text ("name:VarID,..."): its name
// and type id. False past the end or for a malformed entry.
[[nodiscard]] bool HOSTFN_PrototypeEntry(std::string_view prototype, int index, std::string_view& name, VarID& id);

// The callbacks provided for named host functions, by name. The program has
// one, which its subsystems fill at start-up and its extension manager reads;
// a test that wants a table of its own makes one and hands it to the
// registrations and the manager it makes.
class CHostFnTable
{
public:
    CHostFnTable() = default;
    CHostFnTable(const CHostFnTable&) = delete;
    CHostFnTable& operator=(const CHostFnTable&) = delete;

    // Provides the callback of a named host function. Refused (reported) for
    // a name the list does not hold, a null callback, or a name provided
    // already.
    [[nodiscard]] bool Provide(const char* name, HostFuncProc pFunc);
    // The provided callback, or null.
    HostFuncProc GetProvided(const char* name) const;

private:
    mutable std::mutex m_Lock;
    std::map<std::string, HostFuncProc> m_Callbacks;
};

// The program's table.
CHostFnTable& HOSTFN_ProgramTable();
// Provide and GetProvided of the program's table. Provide from the
// subsystem's start-up registration, on the user-interface thread, before
// CExtManager::Init.
[[nodiscard]] bool HOSTFN_Provide(const char* name, HostFuncProc pFunc);
HostFuncProc HOSTFN_GetProvided(const char* name);

// Registers the raw functions with the manager (AddFuncHandle), in order.
void HOST_RegisterRawFunctions(CExtManager& manager);
// Whether a raw function of qel_api.h waits for its subsystem (not registered).
[[nodiscard]] bool HOSTFN_IsRawPending(const char* name);
// The number of raw functions qel_api.h lists.
int HOSTFN_RawFunctionCount();
