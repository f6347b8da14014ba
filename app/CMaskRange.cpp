#include "app/CMaskRange.h"

#include <algorithm>

#include "vars/CVarList.h"
#include "vars/RecordHelpers.h"

bool CMaskRange::LoadVar(const CVarList* pList)
{
    if (!pList)
        return false;
    *this = CMaskRange();
    return RECORD_GetItem(*pList, "Weighting", VarID_float, &Weighting) &&
           RECORD_GetItem(*pList, "MinFlag", VarID_bool, &MinFlag) &&
           RECORD_GetItem(*pList, "Min", VarID_float, &Min) &&
           RECORD_GetItem(*pList, "MinBevel", VarID_float, &MinBevel) &&
           RECORD_GetItem(*pList, "MaxFlag", VarID_bool, &MaxFlag) &&
           RECORD_GetItem(*pList, "Max", VarID_float, &Max) &&
           RECORD_GetItem(*pList, "MaxBevel", VarID_float, &MaxBevel);
}

float CMaskRange::CalcWeight(float x) const
{
    float a = 1.0f;
    if (MaxFlag)
    {
        if (x > Max)
            a = 0.0f;
        else if (MaxBevel > 0.0f && x > Max - MaxBevel)
            a = 1.0f - (x - (Max - MaxBevel)) / MaxBevel;
    }
    // The lower ramp never lifts a factor the upper limit has cut.
    if (MinFlag)
    {
        if (x < Min)
            a = 0.0f;
        else if (MinBevel > 0.0f && x < Min + MinBevel)
            a = std::min(a, (x - Min) / MinBevel);
    }
    return (1.0f - Weighting) + Weighting * a;
}
