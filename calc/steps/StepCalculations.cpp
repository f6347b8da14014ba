/*
 * Keeps one process-wide table of calculations and points its slots at this layer's functions.
 * Steps call through the slots, so replacing one changes what they run.
 */
#include "calc/steps/StepCalculations.h"

#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/derived/AttrGenMap.h"
#include "calc/derived/Light.h"
#include "calc/derived/Normals.h"
#include "calc/derived/Texture.h"
#include "calc/heightfield/Inflate.h"
#include "calc/heightfield/MapAreas.h"
#include "calc/heightfield/NewMaps.h"
#include "calc/heightfield/RangeOps.h"
#include "calc/heightfield/SmoothFilters.h"

CStepCalculations& StepCalculations()
{
    // Built on the first call, so code running during static initialisation can already use it.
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
    table.TNLM_GenMap = calc_TNLM_GenMap;
    table.TX_GenMap = calc_TX_GenMapAA;
    table.HF_ClampMap = calc_HF_ClampMap;
    table.HF_ScaleMap = calc_HF_ScaleMap;
    table.HF_ShiftMap = calc_HF_ShiftMap;
    table.HF_ClipMap = calc_HF_ClipMap;
    table.HF_GradFilter = calc_HF_GradFilter;
    table.HF_CurvFilter = calc_HF_CurvFilter;
    table.HF_Inflate = calc_HF_Inflate;
    table.HF_InflateMosaic = calc_HF_InflateMosaic;
    table.map_Resize = calc_map_Resize;
    table.map_CopyArea = calc_map_CopyArea;
}

bool StepCalculationMissing(const std::string& caller, const char* name)
{
    return ReportFailure(caller, FormatStr("operation '%s' is not available", name));
}
