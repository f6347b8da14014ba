/*
 * Runs host functions through a proxy that keeps an argument list and a return variable ready.
 * Attach fills args from the function's prototype and gives rval the declared return type, so it
 * has to succeed before arguments are set by index and Execute or Execute2 is called. The free
 * functions at the end work the other way and register functions with the host.
 */
#include "sdk/CqFunc.h"

#include "sdk/qelBinding.h"
#include "sdk/qelServices.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

bool CqFunc::GetFunc(const char* name)
{
    return AttachFound(qfunc_GetFunc(name));
}

bool CqFunc::Attach(qelVar handle)
{
    if (!CqVar::Attach(handle))
        return false;
    // The handle is already held here, so a variable that is no function, or whose prototype
    // cannot be read, has to be let go again.
    if (!IsType(qVarID_qelfunc) || !GetArgListPrototype(args.GetHandle()))
    {
        CqVar::Detach();
        return false;
    }
    const int32_t returnType = qfunc_GetReturnTypeID(hvar);
    // rval outlives a change of function: it is re-initialised only if its type differs and
    // created only if there is none yet.
    if (rval.GetHandle())
    {
        if (rval.GetTypeID() != returnType && !rval.ReInit(returnType))
            return qelReportFailure("CqFunc::Attach", "cannot reinit rval");
    }
    else if (!rval.Create(returnType))
    {
        qelReportError("CqFunc::Attach error:\r\n - cannot create rval");
        return false;
    }
    return true;
}

bool CqFunc::GetArgListPrototype(qelVar hList)
{
    return hvar && qfunc_GetArgListPrototype(hvar, hList);
}

qelVar CqFunc::GetArg(int index) const
{
    return hvar ? args.GetItemI(index) : nullptr;
}

bool CqFunc::SetArgValue(int index, int32_t typeId, const void* pIn)
{
    return hvar && args.SetItemValueI(index, typeId, pIn);
}

bool CqFunc::SetArgText(int index, const char* text)
{
    qelVar arg = GetArg(index);
    return arg && qstr_SetText(arg, text);
}

qelVar CqFunc::Execute()
{
    if (!hvar)
        return nullptr;
    qelVar result = rval.GetHandle();
    if (!qfunc_Execute(hvar, args.GetHandle(), &result))
        return nullptr;
    // The variable still belongs to rval, and the next run uses it again for its result.
    return rval.GetHandle();
}

bool CqFunc::Execute2(qelVar hOtherArgs, qelVar* ppRval)
{
    if (!hvar)
        return false;
    qelVar arguments = hOtherArgs ? hOtherArgs : args.GetHandle();
    // Both a null ppRval and a pointer to a null handle count as no variable from the caller; the
    // result then goes to rval.
    const bool callersRval = ppRval && *ppRval;
    qelVar result = callersRval ? *ppRval : rval.GetHandle();
    if (!qfunc_Execute(hvar, arguments, &result))
        return false;
    if (!callersRval)
    {
        // The caller receives rval's own handle here, not a copy.
        if (ppRval)
            *ppRval = rval.GetHandle();
        return true;
    }
    // The host may have re-created the caller's variable with the declared
    // type; the copy follows whatever type it has now.
    const int32_t type = qvar_GetTypeID(*ppRval);
    // The type is matched first so that the copy goes between variables of one type; afterwards
    // rval holds the result in this case too.
    if (rval.GetTypeID() != type && !rval.ReInit(type))
        return qelReportFailure("CqFunc::Execute2", "cannot re-initialise local rval");
    if (!rval.CopyValue(*ppRval))
        return qelReportFailure("CqFunc::Execute2", "cannot copy rval back to local instance");
    return true;
}

qelVar qfunc_LoadWithArgs(const char* name, const char* procName, int32_t returnTypeId,
                          std::initializer_list<std::pair<const char*, int32_t>> args)
{
    CqList prototype;
    for (const auto& [argName, typeId] : args)
        prototype.CreateItem(typeId, argName);
    // The prototype's items follow the order of args; an empty list passes null instead of an
    // empty prototype.
    return qfunc_Load(name, procName, returnTypeId, args.size() ? prototype.GetHandle() : nullptr);
}

bool qfunc_LoadMenuCommand(const char* name, const char* procName, int32_t returnTypeId, const char* menuText,
                           uint32_t context)
{
    if (!qfunc_Load(name, procName, returnTypeId, nullptr))
        return false;
    // Reached only once the function is loaded, as the menu item refers to it by name.
    qmenu_InsertItem(name, menuText, context, 0);
    return true;
}

bool qfunc_LoadAll(std::span<const qelFuncSpec> specs)
{
    // Stops at the first function refused; those loaded before it are not unloaded here.
    for (const qelFuncSpec& spec : specs)
        if (!qfunc_LoadWithArgs(spec.Name, spec.ProcName, spec.ReturnTypeId, spec.Args))
            return false;
    return true;
}
