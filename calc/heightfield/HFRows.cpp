/*
 * Forwards both row passes unchanged to the maps layer, handing back its results without logic of
 * its own.
 */
#include "calc/heightfield/HFRows.h"

HFRowsResult calc_HF_RunRows(CMapWrap& map, const HFRowPass& pass)
{
    return maps_RunHFRows(map, pass);
}

bool calc_HF_IterateRows(CMapWrap& map, bool showProgress, const char* title,
                         const std::function<void(float* alt, int count)>& kernelRow)
{
    return maps_IterateHFRows(map, showProgress, title, kernelRow);
}
