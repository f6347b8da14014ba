// The peaks and pits.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_PeakRows()
{
    return {};
}
