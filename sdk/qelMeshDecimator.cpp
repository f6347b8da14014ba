/*
 * Hands a height field to the decimator plug-in through its registered function and brings the
 * result back into the caller's mesh proxy. The inputs are checked first, then the four arguments
 * are set, the call is made and its bool answer read. Problems found before the call are reported,
 * while a failed call, a false answer or an unloadable mesh is only logged.
 */
#include "sdk/qelMeshDecimator.h"

#include <string>

#include "sdk/CqFunc.h"
#include "sdk/CqMesh.h"
#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace
{
constexpr const char* kFn = "kvMeshDecimator_DecimateHF_UI";

bool Report(const char* reason)
{
    return qelReportFailure(kFn, reason);
}

bool Log(const char* reason)
{
    qelLogFailure(kFn, reason);
    return false;
}
} // namespace

bool kvMeshDecimator_DecimateHF_UI(qelVar hHF, CqMesh* mesh, uint32_t flags, qelVar hOptions)
{
    if (!mesh)
        return Report("invalid mesh handle");
    if (!mesh->GetHandle() && !mesh->Create())
        return Report("cannot create mesh");
    if (!hHF || qmap_GetMapType(hHF) != qMapType_HF)
        return Report("heightfield is not initialised");
    CqFunc func;
    if (!func.GetFunc("UI.MeshDecimator.DecimateUI"))
        return Report("cannot get function handle");
    qelVar hMesh = mesh->GetHandle();
    func.SetArgValue(0, qVarID_hvar, &hHF);
    func.SetArgValue(1, qVarID_hvar, &hMesh);
    func.SetArgValue(2, qVarID_uint, &flags);
    func.SetArgValue(3, qVarID_hvar, &hOptions);
    if (!func.Execute2(nullptr, nullptr))
        return Log("call to extension function failed");
    bool result = false;
    if (!func.rval.GetValueEx(qVarID_bool, &result))
        return Report("cannot get function rval");
    // False is the decimator's answer to a cancelled dialog: logged only.
    if (!result)
        return Log("call to extension function returned false");
    // The decimator works on the record behind hMesh, so the proxy has to fetch its buffer handles
    // again before they are read through it.
    if (!mesh->LoadHandles())
        return Log("cannot load mesh handles (invalid mesh)");
    return true;
}
