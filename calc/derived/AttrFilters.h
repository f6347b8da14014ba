#pragma once
// Collapse filters: an attributes-map code mapped to another code, many land
// types (chosen by name) folded into one land type of a named climate.
// Plug-ins and scripts call them pixel by pixel before they export a map;
// the host applies none itself.
//
// A filter list holds entries in order, each a list with
//   ExactMatch   (31, optional) strings equal to the land-type name in any
//                letter case, or "*" for every name
//   StringSearch (31, optional) strings the name contains in any letter
//                case, or "*"
//   ClimateName, TypeName (11)  the target land type
// The caller's buffer (65536 codes of 2 bytes, set up on first use) caches
// the answers: 0 means none known yet. Nobody but the caller empties it.
#include <cstdint>

class CBufferWrap;
class CMapGroup;
class CVar;
class CVarList;

// The application presets' list of the shared filters.
inline constexpr const char* kAM_CollapseFiltersPath = "Presets.Calcs.AM.CollapseFilters";

// Output is set to input first; an unmatched code stays unchanged (and is
// not cached). False, reported, when anything needed is missing; false
// without a report when there is no initialised project. May add the target
// climate to the project.
[[nodiscard]] bool calc_AM_FilterPixel(CMapGroup* pGroup, uint16_t input, uint16_t* pOutput,
                                       const CVarList* pFilter, CBufferWrap* pBuf);

// "calc.AM.GetFilterList": the handle of the presets' filter list, created
// when missing. "calc.AM.FilterPixel": the filtered code of InputCode.
bool qelfunc_calc_AM_GetFilterListH(CVar* pRval, CVar* pArgs);
bool qelfunc_calc_AM_FilterPixel(CVar* pRval, CVar* pArgs);
