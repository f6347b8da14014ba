// The volcanoes.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_VolcanoRows()
{
    return {};
}
