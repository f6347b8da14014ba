// The value filters: phase, power, exponential, min, max.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_ValueFilterRows()
{
    return {};
}
