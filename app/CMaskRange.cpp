/*
 * Moves a range between its struct and a variable list, item by item. Both directions run through
 * one && chain, so the first failure ends the work and the keys after it are not tried.
 */
#include "app/CMaskRange.h"

#include "vars/CVarList.h"
#include "vars/RecordHelpers.h"

bool CMaskRange::LoadVar(const CVarList* pList)
{
    if (!pList)
        return false;
    *this = CMaskRange();
    // After a failure the fields from the failing key's successors onward hold the defaults of the
    // reset, not the old values.
    return RECORD_GetItem(*pList, "Weighting", VarID_float, &Weighting) &&
           RECORD_GetItem(*pList, "MinFlag", VarID_bool, &MinFlag) &&
           RECORD_GetItem(*pList, "Min", VarID_float, &Min) &&
           RECORD_GetItem(*pList, "MinBevel", VarID_float, &MinBevel) &&
           RECORD_GetItem(*pList, "MaxFlag", VarID_bool, &MaxFlag) &&
           RECORD_GetItem(*pList, "Max", VarID_float, &Max) &&
           RECORD_GetItem(*pList, "MaxBevel", VarID_float, &MaxBevel);
}

bool CMaskRange::SaveVar(CVarList* pList) const
{
    if (!pList)
        return false;
    // Items set before a failure stay in the list.
    return pList->SetItemValueA("Weighting", VarID_float, &Weighting) &&
           pList->SetItemValueA("MinFlag", VarID_bool, &MinFlag) &&
           pList->SetItemValueA("Min", VarID_float, &Min) &&
           pList->SetItemValueA("MinBevel", VarID_float, &MinBevel) &&
           pList->SetItemValueA("MaxFlag", VarID_bool, &MaxFlag) &&
           pList->SetItemValueA("Max", VarID_float, &Max) &&
           pList->SetItemValueA("MaxBevel", VarID_float, &MaxBevel);
}
