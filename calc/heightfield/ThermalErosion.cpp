// The thermal erosion.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_ThermalRows()
{
    return {};
}
