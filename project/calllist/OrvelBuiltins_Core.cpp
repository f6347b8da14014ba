// Unit Core: variables, conditions, messages and small values.
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/ValueTypes.h"
#include "platform/MessageBox.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/OrvelBuiltins.h"
#include "vars/VarFactory.h"

using namespace orvel;

namespace
{
// The variable of the block named by the first argument; null after a report
// under fn when the name cannot be read or names nothing.
CVar* FindNamedVar(CVarList* pArgs, COrvelBlock* pBlock, const char* fn)
{
    std::string name;
    if (!ArgAt(pArgs, 0, VarID_string, &name, fn))
        return nullptr;
    CVar* pFound = nullptr;
    if (!pBlock || !pBlock->GetVar(name.c_str(), &pFound) || !pFound)
    {
        ReportError(FormatStr("%s error:\r\n - '%s' not found in current namespace", fn, name.c_str()));
        return nullptr;
    }
    return pFound;
}

bool bfunc_core_GetVar(CVar* pRetVal, CVarList* pArgs, COrvelBlock* pBlock)
{
    const char* fn = "bfunc_core_GetVar";
    CVar* pFound = FindNamedVar(pArgs, pBlock, fn);
    if (!pFound)
        return false;
    if (!pFound->CopyTo(pRetVal))
        return ReportFailure("bfunc_core_GetVar", "cannot copy variable");
    return true;
}

bool bfunc_core_GetVarPtr(CVar* pRetVal, CVarList* pArgs, COrvelBlock* pBlock)
{
    const char* fn = "bfunc_core_GetVarPtr";
    CVar* pFound = FindNamedVar(pArgs, pBlock, fn);
    if (!pFound)
        return false;
    // The result holds the address of the block's own variable together with its type id, not a
    // copy. It can be used only while that variable exists.
    const TypePtr result{pFound, pFound->GetTypeID()};
    return SetResult(pRetVal, VarID_VarTypePtr, &result, fn);
}

bool bfunc_core_CastVar(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_core_CastVar";
    const CVar* pFrom = HeldVar(ArgVarAt(pArgs, 0, VarID_variant, fn));
    VarID castType = VarID_none;
    if (!pFrom || !ArgAt(pArgs, 1, VarID_VarTypeID, &castType, fn))
        return false;
    CVar* pTo = HeldVar(pRetVal);
    if (!pTo)
        return ReportFailure("bfunc_core_CastVar", "invalid return value");
    // The variable held by the return variant is emptied and rebuilt with the requested type
    // first, since the cast writes into a variable that already has its type. With an int in Var
    // and float as CastType, pTo becomes a float and then receives the converted int.
    pTo->Clear();
    if (!pTo->Create(castType) || !VARFAC_CastVar(pFrom, pTo, false))
        return ReportFailure("bfunc_core_CastVar", "call to VARFAC_CastVar failed");
    return true;
}

COrvelBlock* BlockArg(const CVarList* pArgs, int index, const char* fn)
{
    CVar* pVar = ArgVarAt(pArgs, index, VarID_OrvelBlock, fn);
    void* pData = nullptr;
    // A wrong argument type is reported by ArgVarAt, but a block argument without data gives null
    // with no report. The returned pointer is the argument's own data, not a new block.
    if (!pVar || !pVar->GetData(&pData) || !pData)
        return nullptr;
    return static_cast<COrvelBlock*>(pData);
}

bool bfunc_core_If(CVar*, CVarList* pArgs, COrvelBlock* pBlock)
{
    const char* fn = "bfunc_core_If";
    bool statement = false;
    if (!ArgAt(pArgs, 0, VarID_bool, &statement, fn))
        return false;
    // The block is fetched even when the statement is false, so a bad second argument fails the
    // call whichever way the condition goes. A false statement with a valid block returns true
    // without running anything.
    COrvelBlock* pExpr = BlockArg(pArgs, 1, fn);
    if (!pExpr)
        return false;
    // A failing block fails the condition too, so the program stops.
    if (statement && !GetScriptEngine().ExecuteBlock(pExpr, pBlock))
        return ReportFailure("bfunc_core_If", "expression failed to evaluate");
    return true;
}

bool bfunc_core_IfElse(CVar*, CVarList* pArgs, COrvelBlock* pBlock)
{
    const char* fn = "bfunc_core_IfElse";
    bool statement = false;
    if (!ArgAt(pArgs, 0, VarID_bool, &statement, fn))
        return false;
    // Only the chosen branch is fetched: true takes argument 1 (Expr1), false takes argument 2
    // (Expr2). The other argument is not looked at.
    COrvelBlock* pExpr = BlockArg(pArgs, statement ? 1 : 2, fn);
    if (!pExpr)
        return false;
    if (!GetScriptEngine().ExecuteBlock(pExpr, pBlock))
        return ReportFailure("bfunc_core_IfElse", "expression failed to evaluate");
    return true;
}

bool bfunc_core_DynCreate(CVar*, CVarList* pArgs, COrvelBlock* pBlock)
{
    const char* fn = "bfunc_core_DynCreate";
    if (!CheckArgCount(pArgs, 3, fn))
        return false;
    std::string name;
    VarID type = VarID_none;
    if (!ArgAt(pArgs, 0, VarID_string, &name, fn) || !ArgAt(pArgs, 1, VarID_VarTypeID, &type, fn))
        return false;
    CVar* pVar = nullptr;
    // The name may already be in use, so the type is checked on whatever comes back; a variable of
    // another type fails the call instead of being written to. Once this step succeeds the
    // variable stays in the block's locals, even if reading the initial value fails further down.
    if (!pBlock || !pBlock->Locals().GetOrCreateEx(type, name.c_str(), &pVar) || !pVar || !pVar->IsType(type))
    {
        ReportError(FormatStr("bfunc_core_DynCreate error: cannot create list member '%s'", name.c_str()));
        return false;
    }
    // A void variable takes no value, so the call ends here without examining InitData, though the
    // count check above still requires that argument to be present.
    if (type == VarID_void)
        return true;
    void* pData = nullptr;
    if (!pVar->GetData(&pData) || !pData)
    {
        ReportError("bfunc_core_DynCreate error: error retrieving data pointer");
        return false;
    }
    // Asking for the item's type first keeps ArgVarAt from adding its own report for a third
    // argument that is not a variant. That case and a variant holding nothing both end in the
    // message below.
    CVar* pInit = HeldVar(pArgs->GetItemTypeI(2) == VarID_variant ? ArgVarAt(pArgs, 2, VarID_variant, fn) : nullptr);
    if (!pInit)
    {
        ReportError("bfunc_core_DynCreate error: error retrieving data argument");
        return false;
    }
    // Three cases follow. Equal types are assigned directly, as with an int value for an int
    // variable. A void or none value assigns nothing and leaves the variable as GetOrCreateEx gave
    // it. Any other type goes through the cast, as with an int value for a float variable, and a
    // failed cast fails the call.
    const VarID initType = pInit->GetTypeID();
    if (initType == type)
    {
        void* pInitData = nullptr;
        if (!pInit->GetData(&pInitData) || !pInitData || !pVar->SetValue(pInitData))
        {
            ReportError("bfunc_core_DynCreate error: assignment error");
            return false;
        }
    }
    else if (initType != VarID_void && initType != VarID_none && !VARFAC_CastVar(pInit, pVar, false))
        return ReportFailure("bfunc_core_DynCreate", "call to VARFAC_CastVar failed");
    return true;
}

bool bfunc_core_AppError(CVar*, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_core_AppError";
    std::string message;
    if (!CheckArgCount(pArgs, 1, fn) || !ArgAt(pArgs, 0, VarID_string, &message, fn))
        return false;
    ReportError(message); // the program's text, never a format
    return true;
}

bool bfunc_core_MessageBox(CVar*, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_core_MessageBox";
    std::string message;
    if (!CheckArgCount(pArgs, 1, fn) || !ArgAt(pArgs, 0, VarID_string, &message, fn))
        return false;
    platform::MessageBox(message, platform::MB_OK);
    return true;
}

// pData must point at a T, which nothing here can check. For int16_t the minus works on a promoted
// int, so the cast brings the result back to 16 bits: a short 5 becomes the int -5 and is stored
// as the short -5.
template <typename T>
void NegateValue(void* pData)
{
    T* pValue = static_cast<T*>(pData);
    *pValue = static_cast<T>(-*pValue);
}

bool bfunc_core_UnaryMinus(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_core_UnaryMinus";
    if (!CheckArgCount(pArgs, 1, fn, "operator"))
        return false;
    const CVar* pArg = HeldVar(ArgVarAt(pArgs, 0, VarID_variant, fn));
    CVar* pResult = HeldVar(pRetVal);
    if (!pArg || !pResult)
        return false;
    switch (pArg->GetTypeID())
    {
    case VarID_short:
    case VarID_int:
    case VarID_int64:
    case VarID_float:
    case VarID_double:
        break;
    default:
        ReportError("bfunc_core_UnaryMinus error: unsupported data type");
        return false;
    }
    void* pData = nullptr;
    // The copy is negated in place, which leaves the argument's own value alone and gives the
    // result the argument's type: a short 7 comes back as a short -7.
    if (!pArg->CopyTo(pResult) || !pResult->GetData(&pData) || !pData)
    {
        ReportError("bfunc_core_UnaryMinus error: cannot copy argument");
        return false;
    }
    switch (pResult->GetTypeID())
    {
    case VarID_short:
        NegateValue<int16_t>(pData);
        break;
    case VarID_int:
        NegateValue<int32_t>(pData);
        break;
    case VarID_int64:
        NegateValue<int64_t>(pData);
        break;
    case VarID_float:
        *static_cast<float*>(pData) *= -1.0f;
        break;
    // Only double is left for this case: the first switch lets five types through and the other
    // four are handled above. A type added to the first switch needs its own case here, or its
    // bytes would be treated as a double.
    default:
        *static_cast<double*>(pData) *= -1.0;
        break;
    }
    return true;
}

bool bfunc_core_Negate(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_core_Negate";
    bool value = false;
    if (!ArgAt(pArgs, 0, VarID_bool, &value, fn))
        return false;
    return SetBoolResult(pRetVal, !value, fn);
}

bool bfunc_core_SetVector3f(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_core_SetVector3f";
    vector3f v(0, 0, 0);
    if (!CheckArgCount(pArgs, 3, fn) || !ArgAt(pArgs, 0, VarID_float, &v.x, fn) ||
        !ArgAt(pArgs, 1, VarID_float, &v.y, fn) || !ArgAt(pArgs, 2, VarID_float, &v.z, fn))
        return false;
    return SetResult(pRetVal, VarID_vector3f, &v, fn);
}

bool bfunc_core_SetColour(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_core_SetColour";
    colour c{0, 0, 0};
    if (!CheckArgCount(pArgs, 3, fn) || !ArgAt(pArgs, 0, VarID_byte, &c.r, fn) ||
        !ArgAt(pArgs, 1, VarID_byte, &c.g, fn) || !ArgAt(pArgs, 2, VarID_byte, &c.b, fn))
        return false;
    return SetResult(pRetVal, VarID_colour, &c, fn);
}
} // namespace

bool OrvelBuiltins_RegisterCore(COrvelEngine& e)
{
    // Register stands on the right of &=, so a refused definition turns ok false while the later
    // ones are still registered. Chaining the calls with && would stop at the first refusal.
    bool ok = true;
    ok &= Register(e, "Core.GetVar", bfunc_core_GetVar, VarID_variant, {{VarID_string, "VarName"}});
    ok &= Register(e, "Core.GetVarPtr", bfunc_core_GetVarPtr, VarID_VarTypePtr, {{VarID_string, "VarName"}});
    ok &= Register(e, "Core.CastVar", bfunc_core_CastVar, VarID_variant,
                   {{VarID_variant, "Var"}, {VarID_VarTypeID, "CastType"}});
    ok &= Register(e, "Core.if", bfunc_core_If, VarID_void,
                   {{VarID_bool, "Statement"}, {VarID_OrvelBlock, "Expr"}});
    ok &= Register(e, "Core.ifelse", bfunc_core_IfElse, VarID_void,
                   {{VarID_bool, "Statement"}, {VarID_OrvelBlock, "Expr1"}, {VarID_OrvelBlock, "Expr2"}});
    // Both names run the same function, so an error raised through Core.ListCreate is still
    // reported under bfunc_core_DynCreate.
    for (const char* name : {"Core.DynCreate", "Core.ListCreate"})
        ok &=
            Register(e, name, bfunc_core_DynCreate, VarID_void,
                     {{VarID_string, "VarName"}, {VarID_VarTypeID, "VarType"}, {VarID_variant, "InitData"}});
    ok &= Register(e, "Core.AppError", bfunc_core_AppError, VarID_void, {{VarID_string, "MsgStr"}});
    ok &= Register(e, "Core.MessageBox", bfunc_core_MessageBox, VarID_void, {{VarID_string, "MsgStr"}});
    ok &= Register(e, "Core.UnaryMinus", bfunc_core_UnaryMinus, VarID_variant, {{VarID_variant, nullptr}});
    ok &= Register(e, "Core.Negate", bfunc_core_Negate, VarID_bool, {{VarID_bool, nullptr}});
    ok &= Register(e, "Core.SetVector3f", bfunc_core_SetVector3f, VarID_vector3f,
                   {{VarID_float, "x"}, {VarID_float, "y"}, {VarID_float, "z"}});
    ok &= Register(e, "Core.SetColour", bfunc_core_SetColour, VarID_colour,
                   {{VarID_byte, "r"}, {VarID_byte, "g"}, {VarID_byte, "b"}});
    return ok;
}
