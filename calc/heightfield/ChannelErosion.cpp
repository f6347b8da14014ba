// The channel erosion.
#include "calc/CalcWrapper.h"

std::span<const CalcFnRow> Calc_ChannelRows()
{
    return {};
}
