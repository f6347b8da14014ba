// The registered names of the masks: "calc.MaskGen.ProcessList",
// "calc.MaskGen.Process" and "maskgen.LoadFile". Each call succeeds once its
// arguments are accepted and its return value set; the work's own success
// travels in the return value.
#include <string>

#include "app/CMaskGen.h"
#include "base/Log.h"
#include "calc/CalcCallProject.h"
#include "calc/CalcWrapper.h"
#include "calc/masks/MaskGen.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
bool SetResult(CVar* pRval, bool result, const char* fn)
{
    if (!pRval || !pRval->SetValue2(VarID_bool, &result))
        return ReportFailure(fn, "cannot set rval");
    return true;
}

// The argument list, or null after the report of the wrapper fn.
CVarList* ArgList(CVar* pArgs, const char* fn)
{
    if (!pArgs)
    {
        ReportFailure(fn, "invalid arg list var handle");
        return nullptr;
    }
    CVarList* pList = pArgs->GetList();
    if (!pList)
        ReportFailure(fn, "cannot get arg list");
    return pList;
}

bool qelfunc_calc_MaskGen_ProcessList(CVar* pRval, CVar* pArgs)
{
    static const char* const kFn = "qelfunc_calc_MaskGen_ProcessList";
    CVarList* pList = ArgList(pArgs, kFn);
    if (!pList)
        return false;
    CVarList* pMasks = nullptr;
    if (!pList->GetItemDataI(0, VarID_varlist, reinterpret_cast<void**>(&pMasks)) || !pMasks)
        return ReportFailure(kFn, "cannot get arg0 data");
    return SetResult(pRval, calc_MaskGen_ProcessList(CalcCallProject(kFn, pRval, pArgs), pMasks), kFn);
}

bool qelfunc_calc_MaskGen_Process(CVar* pRval, CVar* pArgs)
{
    static const char* const kFn = "qelfunc_calc_MaskGen_Process";
    CVarList* pList = ArgList(pArgs, kFn);
    if (!pList)
        return false;
    if (pList->nItems() != 2)
        return ReportFailure(kFn, "invalid argument count");
    if (pList->GetItemTypeI(0) != VarID_maskgen)
        return ReportFailure(kFn, "invalid arg0 type");
    if (pList->GetItemTypeI(1) != VarID_hvar)
        return ReportFailure(kFn, "invalid arg1 type");
    // A list of one entry: a copy of the arguments, generator first.
    CVarList masks;
    CVar* pEntry = nullptr;
    if (!masks.Create(VarID_varlist, nullptr, &pEntry) || !pEntry || !pEntry->GetList())
        return ReportFailure(kFn, "cannot create list container");
    if (!pEntry->GetList()->CopyList(pList))
        return ReportFailure(kFn, "cannot copy arg list");
    return SetResult(pRval, calc_MaskGen_ProcessList(CalcCallProject(kFn, pRval, pArgs), &masks), kFn);
}

const HostFnRow kRows[] = {
    CalcRow("calc.MaskGen.ProcessList", qelfunc_calc_MaskGen_ProcessList, "qelfunc_calc_MaskGen_ProcessList"),
    CalcRow("calc.MaskGen.Process", qelfunc_calc_MaskGen_Process, "qelfunc_calc_MaskGen_Process"),
    CalcRow("maskgen.LoadFile", qelfunc_classes_MaskGen_LoadFile, "qelfunc_classes_MaskGen_LoadFile"),
};
} // namespace

std::span<const HostFnRow> Calc_MaskGenRows()
{
    return kRows;
}
