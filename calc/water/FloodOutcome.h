#pragma once
// What a manual flood came to, and what it tells the user. Only Done made a
// lake; every other outcome left the water map as it was.
#include <string>

enum class FloodOutcome
{
    Done,           // the lake stands as a water body of its own
    Cancelled,      // the user cancelled the calculation
    MapBusy,        // a map the flood needs was in use
    AreaLimit,      // the lake would be larger than the maximum area
    BelowMinimum,   // the lake did not reach the minimum area
    MetSea,         // the lake's water reached the sea
    NothingFlooded, // the level lies under the water or ground at the start
    StorageFailed,  // a map could not be made, read or written
};

// The outcome of a flood engine's result (a count of pixels, or one of its
// codes, FloodEngine.h) against the request's area bounds in pixels (0: no
// bound).
FloodOutcome FloodOutcomeOf(int result, int minArea, int maxArea);

// The areas an area-limit outcome names, in square kilometres.
struct FloodAreas
{
    double Flooded = 0.0;
    double Limit = 0.0;
};

// What the outcome says: for Cancelled the line the log keeps, for Done
// nothing, for the others the text of the box that tells the user.
std::string FloodOutcomeText(FloodOutcome outcome, const FloodAreas& areas = {});
