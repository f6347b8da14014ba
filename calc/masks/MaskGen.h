#pragma once
// Mask maps: for every entry of a mask list (item 0 a mask generator, item 1
// a handle to the variable of its target map), a byte map saying (0..255)
// how well each place fits the generator: the weight of the pixel's land
// type times its range factors (altitude, slope, depth of the water table,
// salinity). Inputs are the project's "HF" and, when initialised, "AM", "WM"
// and "WS"; the masks take the attributes map's size when it is used (the
// height field interpolated at its pixels), else the height field's. The
// pixels are computed block by block on the thread manager's workers.
// Registered as "calc.MaskGen.ProcessList" and "calc.MaskGen.Process".
#include <vector>

class CMapGroup;
class CMaskGen;
class CVarList;

// The masks of the list, computed from the project's maps. True when every
// mask map was computed; then each carries IsReady. Every failure (a null
// project among them) is reported (a user's abort only logged) and gives
// false; masks written before it keep what they received and get no flags.
[[nodiscard]] bool calc_MaskGen_ProcessList(CMapGroup* pGroup, CVarList* pList);

// The weight of every attributes code (climate index + 256 x land-type
// index) for the generator over the project's climates, as the pixel pass
// indexes it. False after reporting each entry that could not be read.
[[nodiscard]] bool calc_MaskGen_TypeWeights(CMapGroup& group, const CMaskGen& mask,
                                            std::vector<float>& weights);
