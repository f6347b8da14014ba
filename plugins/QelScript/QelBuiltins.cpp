// The helpers of the built-in commands and the table that registers them.
#include "QelBuiltins.h"

#include <initializer_list>

#include "CqCodeBlock.h"
#include "CqScript.h"

namespace QelBuiltin
{
bool Fail(const char* tag, const std::string& reason)
{
    return qelReportFailure(std::string("QelScript::") + tag, reason);
}

qelVar Arg(qelVar args, int index)
{
    // A null list gives null without a host call. The index goes to the host unchecked, so callers
    // test the result.
    return args ? qlist_GetItemI(args, index) : nullptr;
}

qelVar Held(qelVar hVariant)
{
    // The type is tested before the data pointer is taken, because the cast holds only for a
    // variant, whose data is another variable. For an int it would pass off the address of a
    // number as a handle.
    if (!hVariant || !qvar_IsType(hVariant, qVarID_variant))
        return nullptr;
    return static_cast<qelVar>(qvar_GetDataPtr(hVariant));
}

bool ArgValue(qelVar args, int index, int32_t typeId, void* pOut)
{
    // pOut must point to the C++ type that belongs to typeId, as the void* in ContextOf does for
    // qVarID_voidptr.
    qelVar item = Arg(args, index);
    return item && qvar_GetValueEx(item, typeId, pOut);
}

const char* ArgText(qelVar args, int index)
{
    qelVar item = Arg(args, index);
    // A number gives null here, not its digits as text.
    return item && qvar_IsType(item, qVarID_string) ? qstr_GetText(item) : nullptr;
}

std::string TypeName(int32_t typeId)
{
    return qtype_NameOr(typeId, std::to_string(typeId));
}

std::string Format(const char* format, const std::string& text)
{
    std::string out = format;
    // Only the first %s is replaced, by plain insertion and not by printf, so a percent sign in
    // text stays as it is and a format without %s comes back unchanged.
    if (const size_t at = out.find("%s"); at != std::string::npos)
        out.replace(at, 2, text);
    return out;
}

// The checks go from the outside in: both items, then the variable each one holds, then the types,
// so that each failure has its own report. The first operand rules: with the literals 1.5 and 2
// the operation is in double and 2 is converted, with 2 and 1.5 it is in int64 and 1.5 is
// converted.
bool GetOperands(qelVar args, const char* tag, const char* castMessage, Operands& out)
{
    qelVar a1 = Arg(args, 0);
    if (!a1)
        return Fail(tag, "cannot get var1");
    qelVar a2 = Arg(args, 1);
    if (!a2)
        return Fail(tag, "cannot get var2");
    if (!(out.V1 = Held(a1)))
        return Fail(tag, "cannot get var1 data");
    qelVar v2 = Held(a2);
    if (!v2)
        return Fail(tag, "cannot get var2 data");
    out.Type = qvar_GetTypeID(out.V1);
    if (out.Type == qVarID_none)
        return Fail(tag, "Type of arg1 is invalid");
    out.TypeName = TypeName(out.Type);
    // With equal types Op2 is the argument's own variable, so writing through Op2 would change the
    // argument.
    if (qvar_GetTypeID(v2) == out.Type)
    {
        out.Op2 = v2;
        return true;
    }
    if (!out.Temp.Create(out.Type))
        return Fail(tag, "cannot create temp val2 for casting");
    if (!qvar_Cast(out.Temp.GetHandle(), out.Type, v2))
    {
        qelReportError(Format(castMessage, out.TypeName));
        return false;
    }
    // Op2 now refers to the variable in out.Temp and must not be used after the Operands object is
    // gone.
    out.Op2 = out.Temp.GetHandle();
    return true;
}

// Argument 0 must be the run id of a call that this thread is executing now;
// any other value (an address, a stale id, a call from outside a script) is
// refused.
CqScript* ContextOf(qelVar args, const char* tag, CqCodeBlock** ppBlock)
{
    // The value is only a key: this function passes it to QsFindRunBlock and never reads through
    // it.
    void* runId = nullptr;
    if (!ArgValue(args, 0, qVarID_voidptr, &runId))
    {
        Fail(tag, "cannot get hContext");
        return nullptr;
    }
    if (!runId)
    {
        Fail(tag, "null context handle");
        return nullptr;
    }
    CqCodeBlock* pBlock = QsFindRunBlock(runId);
    CqScript* pScript = nullptr;
    // The null test must come first, since GetScript is called on the block that was found.
    if (!pBlock || !pBlock->GetScript(&pScript))
    {
        Fail(tag, "cannot get script");
        return nullptr;
    }
    // Written only on success; after a null answer the caller's block pointer still has its
    // earlier value.
    if (ppBlock)
        *ppBlock = pBlock;
    return pScript;
}

namespace
{
using Param = std::pair<const char*, int32_t>;

// Several names with one return type and one argument list.
bool LoadAll(const char* prefix, std::initializer_list<std::pair<const char*, const char*>> names,
             int32_t returnType, std::initializer_list<Param> params)
{
    bool ok = true;
    // The load stands to the left of && so that the remaining names are still registered after one
    // has failed; with ok in front, the first failure would skip them. The prefix
    // "QelScript.stdlib." and the pair "and", "ExtAnd" register QelScript.stdlib.and.
    for (const auto& [name, exportName] : names)
        ok = qfunc_LoadWithArgs((std::string(prefix) + name).c_str(), exportName, returnType, params) !=
                 nullptr &&
             ok;
    return ok;
}
} // namespace

// The types in this table also steer the compiler: CompileStatement takes the number of arguments
// from the registered prototype, and CompileArg parses a literal as its parameter's type. Changing
// an entry therefore changes which scripts compile. ContextOf and GetOperands read by position, so
// the order within a list matters too.
bool RegisterBuiltins()
{
    // CompileStatement builds the same two prefixes for its look-up, so a change here must be made
    // there as well.
    constexpr const char* I = "QelScript.intrinsic.";
    constexpr const char* S = "QelScript.stdlib.";
    // This parameter leads the list of each intrinsic, because ContextOf reads argument 0 and
    // CompileStatement leaves the first prototype item out of its count: 'new' is registered with
    // two parameters and takes one in a script.
    constexpr Param ctx{"hContext", qVarID_voidptr};
    bool ok = true;
    // The varid type makes the compiler read the word after 'new' as a type name and store its id.
    ok = LoadAll(I, {{"new", "ExtNew"}}, qVarID_hvar, {ctx, {"type", qVarID_varid}}) && ok;
    ok = LoadAll(I, {{"delete", "ExtDel"}}, qVarID_void, {ctx, {"pvar", qVarID_hvar}}) && ok;
    ok = LoadAll(I, {{"isdef", "ExtIsDef"}}, qVarID_bool, {ctx, {"name", qVarID_string}}) && ok;
    ok = LoadAll(I, {{"GetLineNo", "ExtGetLineNo"}}, qVarID_int, {ctx}) && ok;
    ok = LoadAll(I, {{"GetWorkingDir", "ExtGetWorkingDir"}}, qVarID_string, {ctx}) && ok;
    ok = LoadAll(I, {{"SetWorkingDir", "ExtSetWorkingDir"}}, qVarID_bool,
                 {ctx, {"PathName", qVarID_string}}) &&
         ok;
    ok = LoadAll(I, {{"GetScriptFilename", "ExtGetScriptFilename"}}, qVarID_string, {ctx}) && ok;
    ok = LoadAll(I, {{"assert", "ExtAssert"}}, qVarID_void,
                 {ctx, {"Condition", qVarID_bool}, {"Message", qVarID_string}}) &&
         ok;
    ok = LoadAll(I, {{"return", "ExtReturn"}}, qVarID_void, {ctx, {"ReturnVar", qVarID_variant}}) && ok;
    ok = LoadAll(I, {{"RunScriptFile", "ExtLangRunScriptFile"}}, qVarID_bool,
                 {ctx, {"FileName", qVarID_string}, {"hReturnValue", qVarID_varref}}) &&
         ok;

    // From here on there is no context parameter, so the script's first argument is item 0.
    ok =
        LoadAll(S, {{"cast", "ExtCast"}}, qVarID_variant, {{"type", qVarID_varid}, {"var", qVarID_varref}}) &&
        ok;
    ok = LoadAll(S, {{"set", "ExtSetV"}}, qVarID_varref,
                 {{"var", qVarID_varref}, {"value", qVarID_variant}}) &&
         ok;
    ok = LoadAll(S, {{"not", "ExtNot"}}, qVarID_bool, {{"arg", qVarID_bool}}) && ok;
    ok = LoadAll(S, {{"and", "ExtAnd"}, {"or", "ExtOr"}, {"xor", "ExtXor"}}, qVarID_bool,
                 {{"arg1", qVarID_bool}, {"arg2", qVarID_bool}}) &&
         ok;
    // A variant parameter lets each literal choose its own type in CompileArgVariantLiteral, so
    // the two sides may arrive with different types.
    ok = LoadAll(S, {{"iseq", "ExtIsEq"}, {"isneq", "ExtIsNeq"}, {"isgt", "ExtIsGt"}, {"islt", "ExtIsLt"}},
                 qVarID_bool, {{"arg1", qVarID_variant}, {"arg2", qVarID_variant}}) &&
         ok;
    ok = LoadAll(S, {{"stresc", "ExtStresc"}}, qVarID_string, {{"Text", qVarID_string}}) && ok;
    ok = LoadAll(S, {{"strcat", "ExtStrcat"}}, qVarID_string,
                 {{"String1", qVarID_string}, {"String2", qVarID_string}}) &&
         ok;
    ok = LoadAll(S, {{"strlen", "ExtStrlen"}}, qVarID_int, {{"Text", qVarID_string}}) && ok;
    ok = LoadAll(S, {{"strcmp", "ExtStrcmp"}}, qVarID_int,
                 {{"String1", qVarID_string}, {"String2", qVarID_string}}) &&
         ok;
    ok = LoadAll(S, {{"strfind", "ExtStrfind"}}, qVarID_int,
                 {{"Text", qVarID_string}, {"TextToFind", qVarID_string}, {"StartAt", qVarID_int}}) &&
         ok;
    ok = LoadAll(S, {{"strreplace", "ExtStrreplace"}}, qVarID_string,
                 {{"Text", qVarID_string}, {"Old", qVarID_string}, {"New", qVarID_string}}) &&
         ok;
    ok = LoadAll(S, {{"strupper", "ExtStrupper"}, {"strlower", "ExtStrlower"}}, qVarID_string,
                 {{"Text", qVarID_string}}) &&
         ok;
    ok = LoadAll(S, {{"strsub", "ExtStrsub"}}, qVarID_string,
                 {{"Text", qVarID_string}, {"StartAt", qVarID_int}, {"nChars", qVarID_int}}) &&
         ok;
    ok = LoadAll(S, {{"strleft", "ExtStrleft"}, {"strright", "ExtStrright"}}, qVarID_string,
                 {{"Text", qVarID_string}, {"nChars", qVarID_int}}) &&
         ok;
    // CompileArgLiteral has no case for varref, so a bare literal such as 5 does not compile as
    // this argument.
    ok = LoadAll(S, {{"incr", "ExtIncr"}, {"decr", "ExtDecr"}}, qVarID_int64, {{"var", qVarID_varref}}) && ok;
    ok = LoadAll(S,
                 {{"add", "ExtAdd"},
                  {"sub", "ExtSub"},
                  {"mul", "ExtMul"},
                  {"div", "ExtDiv"},
                  {"mod", "ExtMod"},
                  {"max", "ExtMax"},
                  {"min", "ExtMin"}},
                 qVarID_variant, {{"arg1", qVarID_variant}, {"arg2", qVarID_variant}}) &&
         ok;
    ok = LoadAll(S, {{"and_bit", "ExtAndBit"}, {"or_bit", "ExtOrBit"}}, qVarID_uint,
                 {{"arg1", qVarID_uint}, {"arg2", qVarID_uint}}) &&
         ok;
    ok = LoadAll(S, {{"sin", "ExtMathSin"}, {"cos", "ExtMathCos"}, {"tan", "ExtMathTan"}}, qVarID_double,
                 {{"angle", qVarID_double}}) &&
         ok;
    ok = LoadAll(S, {{"asin", "ExtMathAsin"}, {"acos", "ExtMathAcos"}, {"atan", "ExtMathAtan"}},
                 qVarID_double, {{"value", qVarID_double}}) &&
         ok;
    ok = LoadAll(S, {{"pow", "ExtMathPow"}}, qVarID_double,
                 {{"base", qVarID_double}, {"expon", qVarID_double}}) &&
         ok;
    ok = LoadAll(S, {{"sqrt", "ExtMathSqrt"}, {"log", "ExtMathLog"}, {"log10", "ExtMathLog10"}},
                 qVarID_double, {{"value", qVarID_double}}) &&
         ok;
    ok = LoadAll(S, {{"DegToRad", "ExtMathDegToRad"}}, qVarID_double, {{"deg", qVarID_double}}) && ok;
    ok = LoadAll(S, {{"RadToDeg", "ExtMathRadToDeg"}}, qVarID_double, {{"rad", qVarID_double}}) && ok;
    ok = LoadAll(S, {{"srand", "ExtSrand"}}, qVarID_void, {{"seed", qVarID_uint}}) && ok;
    // With an empty list a script writes the bare name, or the name in angle brackets as an
    // argument.
    ok = LoadAll(S, {{"rand", "ExtRand"}}, qVarID_int, {}) && ok;
    ok = LoadAll(S, {{"frand", "ExtFrand"}, {"absrand", "ExtAbsrand"}}, qVarID_float, {}) && ok;
    ok = LoadAll(S, {{"ref", "ExtRef"}}, qVarID_hvar, {{"v", qVarID_varref}}) && ok;
    ok = LoadAll(S, {{"deref", "ExtDeref"}}, qVarID_varref, {{"hVar", qVarID_hvar}}) && ok;
    ok = LoadAll(S, {{"GetMap", "ExtGetMap"}}, qVarID_hvar, {{"MapName", qVarID_string}}) && ok;
    ok = LoadAll(S, {{"GetFormat", "ExtGetFormat"}}, qVarID_hvar,
                 {{"MapName", qVarID_string}, {"MapType", qVarID_mapid}, {"FileExt", qVarID_string}}) &&
         ok;
    ok = LoadAll(S, {{"GetVar", "ExtGetVar"}}, qVarID_hvar, {{"VarName", qVarID_string}}) && ok;
    return ok;
}
} // namespace QelBuiltin
