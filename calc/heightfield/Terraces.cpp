// The terraces.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_TerraceRows()
{
    return {};
}
