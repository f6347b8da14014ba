// The fractal inflation of height fields.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_InflateRows()
{
    return {};
}
