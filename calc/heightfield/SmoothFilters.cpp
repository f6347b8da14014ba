// The gradient and curvature smoothing filters.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_SmoothFilterRows()
{
    return {};
}
