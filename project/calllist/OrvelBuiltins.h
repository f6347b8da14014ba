#pragma once
// The built-in functions of the call-list engine, one registration function
// per unit, called by COrvelEngine::Init in this order. Each built-in reads
// its arguments from the evaluated argument list with the prototype's type,
// writes its result into the call's return variable and returns true; a
// failing operation gives a false result value, while a failed argument read
// or a wrong argument count fails the call (and stops the block).
#include <initializer_list>
#include <string>

#include "project/calllist/COrvelEngine.h"
#include "vars/CVarList.h"

class CMapGroup;
class CMapWrap;
class IProjectView;

// Each registers one unit of built-ins; false when any was refused.
[[nodiscard]] bool OrvelBuiltins_RegisterCore(COrvelEngine& engine);
[[nodiscard]] bool OrvelBuiltins_RegisterProject(COrvelEngine& engine);
[[nodiscard]] bool OrvelBuiltins_RegisterView(COrvelEngine& engine);
[[nodiscard]] bool OrvelBuiltins_RegisterMapMembers(COrvelEngine& engine);
[[nodiscard]] bool OrvelBuiltins_RegisterVar(COrvelEngine& engine);

// Helpers shared by the built-in units.
namespace orvel
{
struct BuiltinArgument
{
    VarID id;
    const char* name; // null: an unnamed prototype item
};

// Builds the prototype (items with their types' default values) and
// registers the definition.
[[nodiscard]] bool Register(COrvelEngine& engine, const char* name, OrvelFuncPtr pFunc, VarID retType,
              std::initializer_list<BuiltinArgument> args);

// Reads argument i (or the argument of that name) with a type check;
// failures are reported as "<fn> error:\r\n - cannot get argument ...".
[[nodiscard]] bool ArgAt(const CVarList* pArgs, int index, VarID id, void* pOut, const char* fn);
[[nodiscard]] bool ArgNamed(const CVarList* pArgs, const char* name, VarID id, void* pOut, const char* fn);
// The variable of argument i with the type, or null (reported).
CVar* ArgVarAt(const CVarList* pArgs, int index, VarID id, const char* fn);
CVar* ArgVarNamed(const CVarList* pArgs, const char* name, VarID id, const char* fn);
// The variable a variant holds, or null.
CVar* HeldVar(const CVar* pVariant);

// Sets the return value (of the return variable's declared type).
[[nodiscard]] bool SetResult(CVar* pRetVal, VarID id, const void* pValue, const char* fn);
[[nodiscard]] bool SetBoolResult(CVar* pRetVal, bool value, const char* fn);

// The open project or the map view; reported as "<fn> error:\r\n - cannot
// get group" / "cannot get view" when missing.
CMapGroup* Group(const char* fn);
IProjectView* View(const char* fn);
// The map of a typeptr argument: it must carry type id 60 and a pointer.
CMapWrap* MapFromTypePtr(const CVar* pPtr, const char* wrongTypeText, const char* nullText);
// "<fn> error: function does not take %d arguments" unless the count fits.
[[nodiscard]] bool CheckArgCount(const CVarList* pArgs, int count, const char* fn, const char* what = "function");
} // namespace orvel
