#pragma once
// The fixed palette of numbered display colours used by the view and the
// progress windows.
#include <cstdint>

#include "base/ValueTypes.h"

// The colour of a key as a Windows colour value; an unknown key is reported
// and gives 0 (black).
COLORREF GetColour(std::uint8_t key);
