#pragma once
// Helpers shared by the script's built-in commands (intrinsics and the
// standard library), and their registration. Each family of built-ins lives
// in a file of its own and defines its exports with QEL_BUILTIN.
#include <cstdint>
#include <string>

#include "sdk/qelSDK.h"

class CqCodeBlock;
class CqScript;

namespace QelBuiltin
{
// Reports "QelScript::<tag> error:\r\n - <reason>"; false.
bool Fail(const char* tag, const std::string& reason);
// Argument index of the list, or null.
qelVar Arg(qelVar args, int index);
// The variable that a variant argument holds; null when the item is no
// variant or holds nothing.
qelVar Held(qelVar hVariant);
// Reads argument index as exactly typeId.
bool ArgValue(qelVar args, int index, int32_t typeId, void* pOut);
// The text of a string argument, null when it is no string.
const char* ArgText(qelVar args, int index);
// The host's name of a type id; the number when it has none.
std::string TypeName(int32_t typeId);
// The two variant operands of the arithmetic and comparison built-ins: v1
// is what arg1 holds, its type is the operation's type T, and op2 is arg2's
// value as T (arg2's own variable, or temp holding the conversion).
// castMessage is the whole report of a failed conversion, with %s for T's
// name. Reports with tag and answers false on failure.
struct Operands
{
    qelVar V1 = nullptr;
    qelVar Op2 = nullptr;
    int32_t Type = 0;
    std::string TypeName;
    CqVar Temp;
};
bool GetOperands(qelVar args, const char* tag, const char* castMessage, Operands& out);
// Replaces the single %s of format with text.
std::string Format(const char* format, const std::string& text);

// The context prologue of the intrinsics: argument 0 is the run id of the
// executing call; reports with tag and answers null on failure.
// ppBlock, when given, receives the executing call block.
CqScript* ContextOf(qelVar args, const char* tag, CqCodeBlock** ppBlock = nullptr);

// Registers the intrinsics and the standard library in their table order.
bool RegisterBuiltins();
} // namespace QelBuiltin

// The same with the call written out, on the entry point's (rval, args):
//   QEL_BUILTIN_CALL(ExtAdd, Binary(rval, args, Op::Add))
#define QEL_BUILTIN_CALL(Export, ...) extern "C" QEL_GUARDED_ENTRY(QelScript, Export, __VA_ARGS__)
#define QEL_BUILTIN(Export, Body) extern "C" QEL_GUARDED_ENTRY(QelScript, Export, Body(rval, args))
