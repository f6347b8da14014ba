#pragma once
// The one list of the host's programming interface: every raw function (from
// qel_api.h) and every named host function with its return type and argument
// prototype. Subsystems built above the host provide the callbacks of their
// named functions by name before the extension manager starts; the manager
// registers exactly the named functions whose callbacks were provided.
#include <span>
#include <string_view>

#include "host/CExtManager.h"
#include "vars/VarTypes.h"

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

// Provides the callback of a named host function. Refused (reported) for a
// name the table does not list, a null callback, or a name provided already.
// Call from the subsystem's start-up registration, on the user-interface
// thread, before CExtManager::Init.
[[nodiscard]] bool HOSTFN_Provide(const char* name, HostFuncProc pFunc);
// The provided callback, or null.
HostFuncProc HOSTFN_GetProvided(const char* name);
// Forgets every provided callback (tests start from a clean table).
void HOSTFN_ResetProvided();

// Registers the raw functions with the manager (AddFuncHandle), in order.
void HOST_RegisterRawFunctions(CExtManager& manager);
// Whether a raw function of qel_api.h waits for its subsystem (not registered).
[[nodiscard]] bool HOSTFN_IsRawPending(const char* name);
// The number of raw functions qel_api.h lists.
int HOSTFN_RawFunctionCount();
