// The plateaux.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_PlateauRows()
{
    return {};
}
