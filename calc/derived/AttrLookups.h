#pragma once
// The attributes map stores codes, not land types: a code is the climate's
// index in the project's climate list plus 256 x the land type's index in
// that climate, land type 0 being the climate's placeholder ("no land type").
// These lookups turn a code into its climate, land type, display colour and
// names, and a colour or names back into a code. They only read, so the
// tile workers call them concurrently while nobody edits the climates.
//
// A packed display colour is red + 256 x green + 65536 x blue. The project
// (group) holds the climates that the codes index.
#include <cstdint>
#include <string>

#include "base/ValueTypes.h"

class CClimate;
class CLandType;
class CMapGroup;
class CMapWrap;

// The project climate of the code's low byte.
[[nodiscard]] bool calc_AM_GetClimate(CMapGroup& group, uint16_t code, CClimate** ppClimate);
// The land type of the code's high byte in that climate.
[[nodiscard]] bool calc_AM_GetLandType(CMapGroup& group, uint16_t code, CLandType** ppLandType);
// The packed display colour of the code's land type.
[[nodiscard]] bool calc_AM_GetPixelColour(CMapGroup& group, uint16_t code, uint32_t* pColour);
// The same for the code of one pixel of an attributes map (null: the
// project's "AM"), by linear index or by (x, y), which a wrapping map wraps.
[[nodiscard]] bool calc_AM_GetPixelColourByIndex(CMapGroup& group, CMapWrap* pAM, int64_t index,
                                                 uint32_t* pColour);
[[nodiscard]] bool calc_AM_GetPixelColourAt(CMapGroup& group, CMapWrap* pAM, int x, int y, uint32_t* pColour);
// The code of the project's first land type of that display colour (climates
// in list order, land types from 1); 0 when none.
uint16_t calc_AM_GetIDfromColour(CMapGroup& group, uint8_t red, uint8_t green, uint8_t blue);
// The code of the land type of those names (any letter case) in the project.
[[nodiscard]] bool calc_AM_GetID(CMapGroup& group, const char* climateName, const char* typeName, uint16_t* pCode);
// The names of the first land type of that display colour: with flag bit 0
// among the project's climates, else among every climate of the application.
// False, without a report, when none has it.
[[nodiscard]] bool calc_AM_GetNameFromColour(CMapGroup& group, const colour& c, uint32_t flags,
                                             std::string& climateName, std::string& typeName);
