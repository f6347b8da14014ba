// Unit Var: editing a variable in its type's dialog.
#include "base/Log.h"
#include "host/HostShell.h"
#include "project/calllist/OrvelBuiltins.h"

using namespace orvel;

namespace
{
bool bfunc_var_EditUI(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_var_EditUI";
    TypePtr target{};
    if (!ArgAt(pArgs, 0, VarID_VarTypePtr, &target, fn))
        return false;
    if (!target.pData)
    {
        ReportError("bfunc_var_EditUI error:\r\ninvalid variable handle");
        return false;
    }
    // The argument is a handle, and the dialog is given the variable behind it, not a copy. Its
    // answer becomes the result, so a dialog that is not confirmed gives false and is no failed
    // call.
    const bool confirmed = HostShell().EditVarUI(*static_cast<CVar*>(target.pData), std::string(), nullptr);
    return SetBoolResult(pRetVal, confirmed, fn);
}
} // namespace

bool OrvelBuiltins_RegisterVar(COrvelEngine& e)
{
    bool ok = true;
    // The parameter has no name; the handler reads it by place.
    ok &= Register(e, "Var.var_EditUI", bfunc_var_EditUI, VarID_bool, {{VarID_VarTypePtr, nullptr}});
    return ok;
}
