// The range operations: scale, slope, clip, shift, clamp.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_RangeRows()
{
    return {};
}
