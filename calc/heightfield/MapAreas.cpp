// The map area operations: zero, resize, copy.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_MapAreaRows()
{
    return {};
}
