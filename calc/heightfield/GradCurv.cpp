// The gradient and curvature maps.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_GradCurvRows()
{
    return {};
}
