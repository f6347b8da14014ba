/*
 * Fills colour factors from a record and turns a blend text into its number; whatever the input
 * lacks keeps its earlier value, so callers set defaults first.
 */
#include "app/CColourMod.h"

#include "base/TextUtils.h"
#include "vars/CVarList.h"
#include "vars/RecordHelpers.h"

void CColourMod::ReadColourMod(const CVarList& record, bool withIntensity)
{
    RECORD_GetItem(record, "ColMod.Enabled", VarID_bool, &ColModEnabled);
    RECORD_GetItem(record, "ColMod.r", VarID_float, &ColModR);
    RECORD_GetItem(record, "ColMod.g", VarID_float, &ColModG);
    RECORD_GetItem(record, "ColMod.b", VarID_float, &ColModB);
    // Without withIntensity, ColModI stays untouched even if the record holds it.
    if (withIntensity)
        RECORD_GetItem(record, "ColMod.I", VarID_float, &ColModI);
}

void ReadBlendMode(const std::string& text, int32_t& mode)
{
    if (EqualNoCase(text, "ADD"))
        mode = 0;
    else if (EqualNoCase(text, "MOD"))
        mode = 1;
}
