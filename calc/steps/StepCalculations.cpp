#include "calc/steps/StepCalculations.h"

#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/derived/AttrGenMap.h"
#include "calc/derived/Light.h"
#include "calc/derived/Normals.h"
#include "calc/derived/Texture.h"
#include "calc/heightfield/NewMaps.h"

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
