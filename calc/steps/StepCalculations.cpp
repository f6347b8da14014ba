#include "calc/steps/StepCalculations.h"

#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/derived/AttrGenMap.h"
#include "calc/derived/Light.h"
#include "calc/derived/Normals.h"
#include "calc/derived/Texture.h"
#include "calc/heightfield/NewMaps.h"
#include "host/FunctionCalls.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

bool CallCalc(const std::string& caller, const char* function, std::initializer_list<CalcArg> args)
{
    IQelFunc* pFunc = FN_GetQelFunc(function);
    if (!pFunc)
        return ReportFailure(caller, FormatStr("function '%s' is not available", function));
    CVar argVar;
    CVar rval;
    if (!argVar.Create(VarID_varlist, "args") || !argVar.GetList() || !rval.Create(VarID_bool, "rval"))
        return ReportFailure(caller, "cannot create arg list");
    for (const CalcArg& arg : args)
        if (!argVar.GetList()->AddValue(arg.ID, arg.Name, arg.Value))
            return ReportFailure(caller, "cannot create arg list");
    bool result = false;
    return pFunc->CallFunction(&argVar, &rval) && rval.GetValue(&result) && result;
}

CStepCalculations& StepCalculations()
{
    static CStepCalculations s_Calculations;
    return s_Calculations;
}

void CALC_FillStepCalculations()
{
    CStepCalculations& table = StepCalculations();
    table.DM_GenMapRandom = MapGroup_DM_GenMapRandom;
    table.HF_NewFractalMap = MapGroup_HF_NewFractalMap;
    table.HF_NewPerlinMap = MapGroup_HF_NewPerlinMap;
    table.AM_GenMap = calc_AM_GenMap;
    table.TN_GenMap = calc_TN_GenMap;
    table.LM_GenMap = calc_LM_GenMap;
    table.TX_GenMap = calc_TX_GenMapAA;
}

bool RunStepCalculation(const char* caller, const char* name, const std::function<bool(CMapGroup&)>& calculation,
                        CMapGroup& group)
{
    if (!calculation)
        return ReportFailure(caller, FormatStr("operation '%s' is not available", name));
    return calculation(group);
}
