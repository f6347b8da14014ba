#pragma once
// The whole-map row passes of height fields (maps/MapRows.h) under the
// calculations' names; the pieces run on the workers of the maps shell,
// which in the program are the thread manager's.
#include "maps/MapRows.h"

// maps_RunHFRows.
[[nodiscard]] HFRowsResult calc_HF_RunRows(CMapWrap& map, const HFRowPass& pass);

// maps_IterateHFRows.
[[nodiscard]] bool calc_HF_IterateRows(CMapWrap& map, bool showProgress, const char* title,
                                       const std::function<void(float* alt, int count)>& kernelRow);
