/*
 * Appends calls to a wizard program's block and looks up settings lists in it, passing each
 * failure to ReportFailure under the pane's own class name. A null block is handled as one more
 * failure and not as a precondition.
 */
#include "ui/wizard/panes/PaneCalls.h"

#include <cstdint>
#include <string>

#include "base/Log.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "vars/CVarList.h"
#include "vars/VarTypes.h"

namespace
{
bool Fail(const char* paneClass, const char* reason)
{
    std::string caller = paneClass;
    caller += "::Commit";
    return ReportFailure(caller, reason);
}
} // namespace

bool PaneCalls_AppendRegSettings(COrvelBlock* pBlock, const char* paneClass)
{
    COrvelFunc* pFunc = nullptr;
    if (!pBlock || !pBlock->AddFuncCall("Project.proj_RegSettingsEx", &pFunc) || !pFunc)
        return Fail(paneClass, "cannot create function");
    // Arguments the new call may come with are cleared, so that the nested GetVar is the sole one.
    pFunc->Args().DeleteAll();
    void* pData = nullptr;
    if (!pFunc->Args().CreateData(VarID_OrvelFunc, nullptr, &pData) || !pData)
        return Fail(paneClass, "cannot create function");
    auto* pGetVar = static_cast<COrvelFunc*>(pData);
    const std::string name = "Settings";
    // The item is an empty call until InitByName ties it to GetVar in the block's program; only
    // then is its argument filled in.
    if (!pGetVar->InitByName("GetVar", pBlock->GetProgram()) ||
        !pGetVar->Args().SetItemValueI(0, VarID_string, &name))
        return Fail(paneClass, "cannot create function");
    return true;
}

bool PaneCalls_AppendRunThreadCalc(COrvelBlock* pBlock, const char* funcName, int code, const char* paneClass,
                                   const char* argFailure)
{
    COrvelFunc* pFunc = nullptr;
    if (!pBlock || !pBlock->AddFuncCall(funcName, &pFunc) || !pFunc)
        return Fail(paneClass, "cannot create Func");
    const int32_t value = code;
    if (!pFunc->Args().SetItemValueI(0, VarID_int, &value))
        return Fail(paneClass, argFailure);
    return true;
}

bool PaneCalls_GetSettings(COrvelBlock* pBlock, const char* path, const char* paneClass, CVarList** ppList)
{
    void* pData = nullptr;
    if (!pBlock || !pBlock->Locals().GetOrCreateDataEx(VarID_varlist, path, &pData) || !pData)
        return Fail(paneClass, "cannot get or create AutoCalc settings");
    *ppList = static_cast<CVarList*>(pData);
    // ppList is set only on this path, so on a false result the caller's pointer keeps its earlier
    // value.
    return true;
}
