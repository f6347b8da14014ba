/*
 * Succeeds only with a project, an nx argument and a return variable.
 */
#include "calc/CalcCallProject.h"
using orvel::ArgNamed;
bool bfunc_calc_Resample(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    CMapGroup* pGroup = CalcBuiltinProject("bfunc_calc_Resample");
    int nx = 0;
    return pGroup && ArgNamed(pArgs, "nx", &nx) && pRetVal;
}
