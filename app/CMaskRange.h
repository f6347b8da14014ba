#pragma once
// A range criterion of vegetation types and mask generators: limits on a
// terrain value (altitude, gradient, water table, salinity) with bevels over
// which the limit factor ramps, and a weighting of how strongly the range
// acts. How a value becomes a factor belongs to the calculations; this is the
// record, its seven keys ("Weighting", "MinFlag", "Min", "MinBevel",
// "MaxFlag", "Max", "MaxBevel").
#include <algorithm>

class CVarList;

struct CMaskRange
{
    bool MinFlag = false;
    bool MaxFlag = false;
    float Min = 0.0f;
    float Max = 0.0f;
    float MinBevel = 0.0f;
    float MaxBevel = 0.0f;
    float Weighting = 1.0f;

    // Resets the range, then reads the seven keys in file order, stopping with
    // false at the first one missing or of another type; the values read
    // before it stay. A null list fails and leaves the range untouched.
    [[nodiscard]] bool LoadVar(const CVarList* pList);
    // Sets the seven keys in the same order, creating them; false at the
    // first one that cannot be set.
    [[nodiscard]] bool SaveVar(CVarList* pList) const;

    // The factor of value x: 1 inside the limits, 0 beyond a limit that
    // applies, ramping linearly over the bevels inside them; where the lower
    // ramp reaches x it replaces what the upper limit gave (stored files and
    // vegetation masks are tuned to that). Weighted: (1 - Weighting) +
    // Weighting x factor.
    // Inline: the masks call it per pixel.
    float CalcWeight(float x) const
    {
        float a = 1.0f;
        if (MaxFlag)
        {
            if (x > Max)
                a = 0.0f;
            else if (MaxBevel > 0.0f && x > Max - MaxBevel)
                a = 1.0f - (x - (Max - MaxBevel)) / MaxBevel;
        }
        if (MinFlag)
        {
            if (x < Min)
                a = 0.0f;
            else if (MinBevel > 0.0f && x < Min + MinBevel)
                a = (x - Min) / MinBevel;
        }
        return (1.0f - Weighting) + Weighting * a;
    }
};
