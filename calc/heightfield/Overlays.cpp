// The overlays and the combination of maps.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_OverlayRows()
{
    return {};
}
