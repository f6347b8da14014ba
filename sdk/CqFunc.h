#pragma once
// Proxy of a registered function (type id 510): looks the function up by its
// dotted name, keeps an argument list built from the function's prototype and
// a return variable of its declared type, and calls it. The function's host
// variable belongs to the registry and is never deleted by the proxy.
#include "sdk/CqList.h"

#include <initializer_list>
#include <span>
#include <utility>

// Registers the plug-in's exported proc as the host function `name`, with a
// prototype list of the arguments in order (none: no list). Null when the
// host refuses it, as qfunc_Load.
qelVar qfunc_LoadWithArgs(const char* name, const char* procName, int32_t returnTypeId,
                          std::initializer_list<std::pair<const char*, int32_t>> args);

// One host function a plug-in registers, for a table of them: its dotted
// name, the plug-in's exported proc, the result type and the arguments.
struct qelFuncSpec
{
    const char* Name;
    const char* ProcName;
    int32_t ReturnTypeId;
    std::initializer_list<std::pair<const char*, int32_t>> Args;
};
// Registers each in order; false at the first one the host refused, which
// ends a start's registrations (the start rule, qelBinding.h).
bool qfunc_LoadAll(std::span<const qelFuncSpec> specs);
// Registers the exported proc as the host function `name`, without
// arguments, and inserts the item menuText that runs it into the host's menu
// `context`. False, and no item, when the host refuses the function.
bool qfunc_LoadMenuCommand(const char* name, const char* procName, int32_t returnTypeId, const char* menuText,
                           uint32_t context);

class CqFunc : public CqVar
{
  public:
    CqFunc() = default;
    ~CqFunc() override = default;

    bool GetFunc(const char* name);
    bool Attach(qelVar handle) override;

    // The host empties the list and adds one item per prototype argument.
    bool GetArgListPrototype(qelVar hList);
    // Argument index, null when no function is held.
    qelVar GetArg(int index) const;
    // Refused by the host when the type id is not the argument's.
    bool SetArgValue(int index, int32_t typeId, const void* pIn);
    // Sets a string argument.
    bool SetArgText(int index, const char* text);

    // Calls with args and rval; rval's handle on success, else null.
    qelVar Execute();
    // Calls with other arguments (or args) and the caller's return variable
    // (*ppRval when not null, else rval). Afterwards the result is in rval
    // either way, and a null *ppRval receives rval's handle.
    bool Execute2(qelVar hOtherArgs, qelVar* ppRval);

    CqList args;
    CqVar rval;
};
