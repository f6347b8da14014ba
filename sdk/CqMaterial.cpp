#include "sdk/CqMaterial.h"

#include "sdk/CqFunc.h"
#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace
{
// Made on first use, not at load time: a function proxy creates host
// variables, which needs the binding. Plain pointers, so that nothing is
// destroyed after the binding is gone (at unload they are released first).
CqFunc* g_GetMaterialA = nullptr;
CqFunc* g_GetString = nullptr;

// The shared proxy for a host function, bound once; a failed binding is not
// retried (every later call fails at its first step).
CqFunc* SharedFunc(CqFunc*& slot, const char* name, bool& boundNow)
{
    boundNow = false;
    if (!slot)
    {
        slot = new CqFunc();
        qel_detail::AtUnload(&CqMaterial::ReleaseSharedFuncs);
        boundNow = true;
        if (!slot->GetFunc(name))
            return nullptr;
    }
    return slot;
}
} // namespace

void CqMaterial::ReleaseSharedFuncs()
{
    delete g_GetMaterialA;
    g_GetMaterialA = nullptr;
    delete g_GetString;
    g_GetString = nullptr;
}

bool CqMaterial::Attach(qelVar handle)
{
    if (!handle || qvar_GetTypeID(handle) != qVarID_material)
        return qelReportFailure("CqMaterial::Attach", "no material var attached");
    if (!CqVar::Attach(handle))
        return qelReportFailure("CqMaterial::Attach", "call to CqVar::Attach failed");
    return true;
}

bool CqMaterial::GetMaterialA(const char* name)
{
    auto fail = [](const char* reason) { return qelReportFailure("CqMaterial::GetMaterialA", reason); };
    bool boundNow = false;
    CqFunc* func = SharedFunc(g_GetMaterialA, "material.GetMaterialA", boundNow);
    if (!func)
        return fail("cannot get qelfunc");
    if (!func->SetArgText(0, name ? name : ""))
        return fail("cannot set arg0");
    if (!func->Execute())
        return fail("call to CqFunc::Execute failed");
    qelVar hMaterial = nullptr;
    if (!func->rval.GetValueEx(qVarID_hvar, &hMaterial) || !hMaterial)
        return fail("cannot get rval");
    if (!Attach(hMaterial))
        return fail("call to CqMaterial::Attach failed");
    return true;
}

bool CqMaterial::GetString(const char* paramName, qelVar hResult)
{
    if (!hvar)
        return false;
    auto fail = [](const char* reason) { return qelReportFailure("CqMaterial::GetString", reason); };
    bool boundNow = false;
    CqFunc* func = SharedFunc(g_GetString, "material.GetString", boundNow);
    if (!func && boundNow)
        return fail("cannot get qelfunc");
    qelVar hMaterial = hvar;
    if (!func || !func->SetArgValue(0, qVarID_hvar, &hMaterial))
        return fail("cannot set arg0");
    if (!func->SetArgText(1, paramName ? paramName : ""))
        return fail("cannot set arg1");
    if (!func->Execute())
        return fail("call to CqFunc::Execute failed");
    if (!hResult || !qvar_CopyValue(hResult, func->rval.GetHandle()))
        return fail("cannot copy rval");
    return true;
}
