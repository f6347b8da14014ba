#pragma once
// The vegetation masks: for every vegetation type the project lists in
// "VM.TypeList", a byte map "VegMask-<name>" of the attributes map's size
// saying (0..255) how well the type suits each place: the type's weight of
// the pixel's land type times its four range weights (altitude, slope,
// height above the water level, salinity, CMaskRange::CalcWeight). Inputs
// come from the project's "HF", "AM", "WM" and, when it is a height field,
// "WS", at the attributes map's resolution ("AM.AM_in_HF" attributes pixels
// per height-field pixel). The masks are file mosaics under the session's
// temporary folder ("VM/<name>/<name>.mmf", the name reduced to one safe
// path component), computed tile by tile on the thread manager's workers.
// Registered as "calc.VM.GenMasks".
#include <string>
#include <vector>

class CMapGroup;

// Every failure is reported and gives false; masks made before it stay with
// what they received. Types the application does not hold are dropped from
// the project's list, with a report, and the rest go on.
[[nodiscard]] bool calc_VM_GenMasks(CMapGroup* pGroup);

// The type weight of every attributes code (climate index + 256 x land-type
// index) for the vegetation type of that name, as the masks use it. False
// (reported) when the application has no such type or an entry cannot be
// read.
[[nodiscard]] bool calc_VM_TypeWeights(CMapGroup& group, const std::string& typeName, std::vector<float>& weights);
