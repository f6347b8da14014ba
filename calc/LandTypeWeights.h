#pragma once
// The land-type weights of vegetation masks and mask generators: one weight
// per attributes code (climate index + 256 x land-type index) from a list of
// entries, each an unnamed variable list with "CliName", "TypeName" (empty
// matches every name; otherwise a part of the name in any letter case, or
// the whole name with its exact flag), "Param" and "Flags" (1: exact
// climate, 2: exact land type, 4: multiply the weight so far by Param
// instead of replacing it). Entries apply in their order.
#include <string>
#include <vector>

class CMapGroup;
class CVarList;

// Fills weights (65,536 entries) for the project's climates; no entries
// weigh every code 1. Climates and land types beyond the 256 a code can
// name are left out. False after reporting, through fail, each entry that
// could not be read (the others still apply); listName names the list in
// those reports.
[[nodiscard]] bool calc_FillLandTypeWeights(CMapGroup& group, const CVarList* pEntries, const char* listName,
                                            bool (*fail)(const char* reason), std::vector<float>& weights);
