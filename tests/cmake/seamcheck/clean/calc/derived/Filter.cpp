/*
 * Hands calc_Filter the project that CalcCallProject finds for the call name.
 */
#include "calc/CalcCallProject.h"
bool calc_Filter(CMapGroup* pGroup);
bool qelfunc_calc_Filter(CVar* pRval, CVar* pArgs)
{
    return calc_Filter(CalcCallProject("calc.Filter", pRval, pArgs));
}
