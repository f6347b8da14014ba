// The mountain and file overlays.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_MountainRows()
{
    return {};
}
