#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_NormalsRows()
{
    return {};
}
