/*
 * Maps the flood engine's single integer, either a pixel count or a code, to an outcome, and an
 * outcome to its text. The codes are sorted out first, so that the area bounds are compared with
 * real pixel counts.
 */
#include "calc/water/FloodOutcome.h"

#include "base/TextUtils.h"
#include "calc/water/FloodEngine.h"

FloodOutcome FloodOutcomeOf(int result, int minArea, int maxArea)
{
    switch (result)
    {
    case kFloodMetSea: return FloodOutcome::MetSea;
    case kFloodCancelled: return FloodOutcome::Cancelled;
    case kFloodNoMap:
    case kFloodPixelFailed: return FloodOutcome::StorageFailed;
    default: break;
    }
    // A negative result without a case above is still no area, so it counts as a storage failure.
    if (result < 0)
        return FloodOutcome::StorageFailed;
    if (result == 0)
        return FloodOutcome::NothingFlooded;
    // The bound itself is allowed: with maxArea 100, a result of 100 passes and 101 does not.
    if (maxArea > 0 && result > maxArea)
        return FloodOutcome::AreaLimit;
    if (minArea > 0 && result < minArea)
        return FloodOutcome::BelowMinimum;
    return FloodOutcome::Done;
}

std::string FloodOutcomeText(FloodOutcome outcome, const FloodAreas& areas)
{
    switch (outcome)
    {
    case FloodOutcome::Done: return {};
    case FloodOutcome::Cancelled: return "Flood cancelled by the user";
    case FloodOutcome::MapBusy: return "Flood failed:\r\nA required map was busy";
    case FloodOutcome::AreaLimit:
        // The one text that reads areas; other outcomes can leave it at its zeros.
        return FormatStr("Flood failed:\r\nMaximum area exceeded (%.1f sq. km / %.1f sq. km)", areas.Flooded,
                         areas.Limit);
    case FloodOutcome::BelowMinimum: return "Flood failed:\r\nLake area did not reach minimum threshold";
    case FloodOutcome::MetSea: return "Flood failed:\r\nLakes cannot overflood sea";
    case FloodOutcome::NothingFlooded: return "Flood failed:\r\nWater-level is under either water or land height";
    case FloodOutcome::StorageFailed: return "Flood failed:\r\nA map could not be made, read or written";
    }
    return {};
}
